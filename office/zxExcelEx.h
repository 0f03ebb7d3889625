#pragma once
// The spreadsheet host form: starts a private instance of the office's spreadsheet, takes its
// main window into PanelLeft with the form's display wishes applied, and gives the window and
// the office's own settings back when it closes. The unit serves one live form at a time (the
// hooks address ExcelFormInstance).
#include <functional>

#include "platform/officeserver/ExcelServer.h"
#include "platform/vcl/forms/Buttons.h"
#include "platform/vcl/forms/ComCtrls.h"
#include "platform/vcl/forms/Dialogs.h"
#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/Forms.h"
#include "platform/windows/WindowCalls.h"

using TOleEnum = int;
using TxlfSheetActivate = std::function<void(const String& SheetName)>;
using TxlfCellChange = std::function<void(int Row, int Col, const OleVariant& Value)>;

// Which buttons of the office's own preview window are enabled (older offices only).
struct TzxExcelPrintPrevBtnEnabled {
  bool BtnPrint = false;
  bool BtnPageSetup = false;
  bool BtnMargin = false;
  bool BtnPreview = false;
  bool BtnHelp = false;
};

class TzxExcelFormEx : public TForm {
 public:
  explicit TzxExcelFormEx(TComponent* AOwner);
  ~TzxExcelFormEx() override;
  String ClassName() const override { return u"TzxExcelFormEx"; }

  // Designed parts, in declaration order.
  TPanel* PanelRight = nullptr;
  TPanel* PanelLeft = nullptr;
  TCoolBar* CoolBar1 = nullptr;
  TSpeedButton* btnPrint = nullptr;
  TSpeedButton* btnFileOpen = nullptr;
  TSpeedButton* btnOverWrite = nullptr;
  TSpeedButton* btnFileSave = nullptr;
  TSpeedButton* btnZoomDown = nullptr;
  TSpeedButton* btnZoomUp = nullptr;
  TSpeedButton* btnZoomNormal = nullptr;
  TSpeedButton* btnHelp = nullptr;
  TSpeedButton* btnInfo = nullptr;
  TSpeedButton* btnClose = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;
  TSpeedButton* btnNewDoc = nullptr;

  // Properties.
  TExcelApplication* xlfExcelApp() const { return FxlfExcelApp; }
  TExcelWorkbook* xlfExcelBook() const { return FxlfExcelBook; }
  TExcelWorksheet* xlfExcelSheet() const { return FxlfExcelSheet; }
  String xlfExcelVersion() const { return FxlfExcelVersion; }
  int xlfExcelVersionNo() const { return FxlfExcelVersionNo; }
  // The connected worksheet's name (empty with no workbook).
  String xlfActiveSheetName();
  // Switches to the worksheet of that name when it differs from the name last written; the
  // name is kept for the next open either way.
  void SetxlfActiveSheetName(const String& Value);
  // Absolute A1 reference of the office's active cell (empty with no workbook).
  String xlfActiveCell();
  // Selects the cell now with a workbook open; kept for the next open either way.
  void SetxlfActiveCell(const String& Value);
  bool xlfDlgExcelFocused() const { return FxlfDlgExcelFocused; }
  void SetxlfDlgExcelFocused(bool v) { FxlfDlgExcelFocused = v; }
  String xlfBookFullPath() const { return FxlfBookFullPath; }
  void SetxlfBookFullPath(const String& v) { FxlfBookFullPath = v; }
  bool xlfDisplayFormulaBar() const { return FxlfDisplayFormulaBar; }
  void SetxlfDisplayFormulaBar(bool v) { FxlfDisplayFormulaBar = v; }
  bool xlfDisplayWorkBookTabs() const { return FxlfDisplayWorkBookTabs; }
  void SetxlfDisplayWorkBookTabs(bool v) { FxlfDisplayWorkBookTabs = v; }
  bool xlfDisplayGridLines() const { return FxlfDisplayGridLines; }
  void SetxlfDisplayGridLines(bool v) { FxlfDisplayGridLines = v; }
  bool xlfDisplayHeadings() const { return FxlfDisplayHeadings; }
  void SetxlfDisplayHeadings(bool v) { FxlfDisplayHeadings = v; }
  bool xlfDisplayPageBreaks() const { return FxlfDisplayPageBreaks; }
  void SetxlfDisplayPageBreaks(bool v) { FxlfDisplayPageBreaks = v; }
  String xlfScrollArea() const { return FxlfScrollArea; }
  void SetxlfScrollArea(const String& Value);
  bool xlfBookSaved() const;
  void SetxlfBookSaved(bool v);

  TNotifyEvent OnBeforeExcelFileOpen;
  TNotifyEvent OnAfterExcelBookOpen;
  TNotifyEvent OnBeforeExcelBookSave;
  TNotifyEvent OnAfterExcelBookSave;
  TxlfSheetActivate OnBeforeSheetChange;
  TxlfSheetActivate OnAfterSheetChange;
  TxlfCellChange OnCellValueChange;
  TxlfCellChange OnCellPosChange;

  // The office's windows as the form found them (null when not embedded / no workbook).
  HWND ExcelHandle() const { return FxlfExcelHandle; }
  HWND ExcelDeskHandle() const { return FxlfExcelXLDESKHandle; }
  HWND ExcelBookHandle() const { return FxlfExcelBookHandle; }

  void xlfCancelInput();
  void xlfSetFocusExcel();
  void xlfSetBtnEnabled(TSpeedButton* Btn, bool AEnable);
  bool xlfCheckSheetName(const String& SheetName);
  String xlfExcelFileOpen(const String& OPenFilePath);

  // References: $B$6 for row 6, column 2; X the column and Y the row of a single cell. Both
  // empty (or 0, 0) with no workbook or for what the office cannot convert.
  String xlfToA1(int Row, int Col);
  TPoint xlfToR1C1(const String& A1);

  // Cells and sheets of the open workbook (each expects one to be open). References the
  // office does not accept make the range operations do nothing.
  void xlfSheetProtect(bool Value);
  void xlfLockRange(const String& FromA1, const String& ToA1, bool Flg);
  void xlfClearRange(const String& A1, const String& A2);
  // A different source cell is copied over the range; the range's own first cell is continued
  // as a series.
  void xlfCopyCells(const String& SourceA1, const String& FromA1, const String& ToA1);
  // 0 the office's delete dialog (its selection), 1 cell left, 2 cell up, 3 row, 4 column.
  void xlfDeleteRowCol(const String& A1, int DelType);
  void xlfInsertRow(const String& A1);
  void xlfInsertCol(const String& A1);
  bool xlfAddSheet(const String& ASheetName);
  // The name of the worksheet active afterwards; the only worksheet is never deleted.
  String xlfDeleteSheet(const String& ASheetName);
  void xlfChangeSheetName(const String& Src, const String& Dest);
  // A new last worksheet ADest holding a copy of every cell of ASource.
  void xlfCopySheet(const String& ASource, const String& ADest);
  // Pictures stored in the workbook, in points, moving with their cells; nil on failure.
  Excel::ShapePtr xlfInsertPicture(const String& AFile, const String& A1, int AWidth, int AHeight, int XSpace,
                                   int YSpace);
  // The largest size of the picture's proportions inside the block less the margins on both
  // sides, at the block's top-left corner plus the margins.
  Excel::ShapePtr xlfInsertPictureFitCell(const String& AFile, const String& FromA1, const String& ToA1, int XSpace,
                                          int YSpace);

  // Saving and printing.
  bool xlfExcelFileSave(const String& SavePath);
  void xlfExcelPrintOut(int FirstPage, int LastPage, int ACopies, bool CollateFlag, bool AllSheetPrintFlg);
  // The office's own print dialog; returns once it has closed (False: the office does not
  // say whether it printed).
  bool xlfExcelShowPrintDialog();
  // The office's print preview inside the embedding; returns once the user has closed it,
  // with the form back on the sheet.
  bool xlfExcelShowPrintPreview(const TzxExcelPrintPrevBtnEnabled& BtnEnabled);
  bool xlfExcelShowPrintPreview();

  // Hooks.
  void xlfStartHook();
  void xlfStopHook(bool MouseHookOnly);

  // Form handlers.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormDestroy(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  void btnFileOpenClick(TObject* Sender);
  void btnOverWriteClick(TObject* Sender);
  void btnFileSaveClick(TObject* Sender);
  void btnPrintClick(TObject* Sender);
  void btnZoomDownClick(TObject* Sender);
  void btnZoomUpClick(TObject* Sender);
  void btnZoomNormalClick(TObject* Sender);
  void btnNewDocClick(TObject* Sender);
  void btnHelpClick(TObject* Sender);
  void btnInfoClick(TObject* Sender);
  void CMShowingChanged() override;

 protected:
  void WMSysCommand(TWMSysCommand& Message) override;
  void WMNCLButtonDown(TWMNCLButtonDown& Message) override;
  void WndProc(TMessage& Message) override;
  // Gives the office's window back to the desktop without quitting the office; a derived form
  // that keeps the office running after the form is done calls it with RestoreAppWindow True.
  void ReleaseExcel(bool RestoreAppWindow);

 private:
  void CreateParts();
  void WMKeyHookNotify(TMessage& Message);
  void AddPrintDialogPanel(HWND Dlg);
  void RunKeyCommand(void (TzxExcelFormEx::*Handler)(TObject*));
  void NextSheet();
  void PriorSheet();
  void ArrangeButtons();
  bool ConfirmDiscard();
  bool CheckOpenFile(const String& Path);
  void AttachExcelInput(HWND Wnd, bool Attach);
  void EmbedExcelWindow(const OleVariant& SheetType);
  void RestoreExcelView(bool WithTabs);
  void ApplyFormView(bool WithTabs);
  void HandBack(TObject* Sender);
  String FilterForVersion() const;
  // A workbook is shown, in an office that is still there (its windows go when it dies).
  bool BookOpen() const { return FxlfExcelBookHandle != nullptr && IsWindow(FxlfExcelBookHandle); }
  Excel::RangePtr SheetRange(const String& A1, const String& A2);
  void ExcelSheetActivate(TObject* Sender, const Excel::WorksheetPtr& Sh);
  void SheetSelectionChange(TObject* Sender, const Excel::RangePtr& Target);
  void SheetChange(TObject* Sender, const Excel::RangePtr& Target);

  bool IsShowExcelPrintDialog = false;
  // The window procedure found an office dialog while IsShowExcelPrintDialog was set (it may
  // have come and gone between two looks of the waiting loop).
  bool PrintDialogSeen = false;
  bool IsCMShowingChanged = false;
  int OSVersionValueMajor = 0;
  int OSVersionValueMinor = 0;
  bool IsOSBeforeVista = false;
  bool KeyMouseHookReciveOK = false;
  TExcelApplication* FxlfExcelApp = nullptr;
  TExcelWorkbook* FxlfExcelBook = nullptr;
  TExcelWorksheet* FxlfExcelSheet = nullptr;
  HWND FxlfExcelHandle = nullptr;
  HWND FxlfExcelXLDESKHandle = nullptr;
  HWND FxlfExcelBookHandle = nullptr;
  String FxlfActiveSheetName;
  String FxlfActiveCell;
  bool FxlfDlgExcelFocused = false;
  String FxlfExcelVersion;
  int FxlfExcelVersionNo = 0;
  String FxlfBookFullPath;
  bool FxlfDisplayFormulaBar = false;
  bool FxlfDisplayWorkBookTabs = false;
  bool FxlfDisplayGridLines = false;
  bool FxlfDisplayHeadings = false;
  bool FxlfDisplayPageBreaks = false;
  String FxlfScrollArea;
  double fgOldWindowLeft = 0, fgOldWindowTop = 0, fgOldWindowWidth = 0, fgOldWindowHeight = 0;
  bool fgDisplayFormulaBar = false;
  bool fgDisplayWorkBookTabs = false;
  bool fgDisplayGridLines = false;
  bool fgDisplayHeadings = false;
  bool fgDisplayPageBreaks = false;
  String fgScrollArea;
  TOleEnum fgExcelWindowState = 0;
  TOleEnum fgExcelBookWindowState = 0;
};

// Unit-level state, one set for the program: one form at a time embeds the office.
namespace zxExcelEx {
// The key event the keyboard hook posts to the form: wParam the virtual key, lParam 1 with Alt.
inline constexpr UINT WM_KEYHOOKNOTIFY = WM_APP + 9;
extern TzxExcelFormEx* ExcelFormInstance;
extern DWORD ExcelThreadID, FormThreadID;
extern HHOOK MouseHookHandle, KeyHookHandle;
extern UINT MouseHookMsgID;
// The office's built-in dialogs by their window class; the one found last, and whether one was
// up at the form's last message.
inline constexpr const char16_t* ExcelDialogClass = u"bosa_sdm_XL9";
extern HWND ExcelDialogWnd;
extern bool ExcelDialogShown;
// The panel laid over the bottom-left corner of the office's print dialog while
// xlfExcelShowPrintDialog shows it (null otherwise).
extern TPanel* PrintDialogPanel;
// The print preview's state while xlfExcelShowPrintPreview runs: the office's preview window
// as the form's window procedure found it last, and whether it has seen this preview.
extern HWND PreviewWnd;
extern bool PreviewShown;
extern TzxExcelPrintPrevBtnEnabled PreviewButtonStates;
// The chords the keyboard hook keeps from the office.
bool ExcelKeySwallowed(DWORD vk, bool shift, bool ctrl, bool alt);
// The leading decimal digits of a version text as a number ("12.0" gives 12, "" 0).
int LeadingVersionNumber(const String& version);
}  // namespace zxExcelEx
