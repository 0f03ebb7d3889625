/*
 * Declares the form through which a host program shows and edits documents in an embedded word
 * processor. A host sets wdfFileFullPath and shows the form, which connects and opens that
 * document, or calls wdfWordFileOpen once the form is showing. Each opening starts a new instance,
 * so pointers and handles taken from the form go stale then and on closing. The private fields
 * track one connection and its document, and the variables at the end serve hooks, which cannot
 * carry a form pointer.
 */
#pragma once
// The word-processor host form: starts a private instance of the office's word processor,
// takes its main window into PanelLeft and offers a tool bar and public operations on the open
// document. The unit serves one live form at a time (the hooks address WordFormInstance).
#include <memory>

#include "platform/officeserver/WordApplication.h"
#include "platform/officeserver/WordObjects.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/forms/Buttons.h"
#include "platform/vcl/forms/ComCtrls.h"
#include "platform/vcl/forms/Dialogs.h"
#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/Forms.h"
#include "platform/windows/WindowCalls.h"

using TOleEnum = int;

// The key event the keyboard hook posts to the form: wParam the virtual key, lParam 1 with Alt.
inline constexpr UINT WM_KEYHOOKNOTIFY = WM_APP + 9;

class TzxWordFormEx : public TForm {
 public:
  explicit TzxWordFormEx(TComponent* AOwner);
  ~TzxWordFormEx() override;
  String ClassName() const override { return u"TzxWordFormEx"; }

  // Designed parts, in declaration order.
  TPanel* PanelRight = nullptr;
  // Parent of the word processor's frame, which FormResize keeps at the panel's size.
  TPanel* PanelLeft = nullptr;
  TCoolBar* CoolBar1 = nullptr;
  TSpeedButton* btnPrint = nullptr;
  TSpeedButton* btnNewDoc = nullptr;
  TSpeedButton* btnFileOpen = nullptr;
  TSpeedButton* btnOverWrite = nullptr;
  TSpeedButton* btnFileSave = nullptr;
  TSpeedButton* btnZoomDown = nullptr;
  TSpeedButton* btnZoomUp = nullptr;
  TSpeedButton* btnZoomPageWhole = nullptr;
  TSpeedButton* btnZoomPageWidth = nullptr;
  TSpeedButton* btnHelp = nullptr;
  TSpeedButton* btnInfo = nullptr;
  TSpeedButton* btnClose = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  TPrintDialog* PrintDialog1 = nullptr;

  // Properties.
  TWordApplication* wdfWordApp() const { return FwdfWordApp.get(); }
  // A borrowed pointer, null without a document. Opening, reconnecting and closing release the
  // object, so callers should fetch it anew instead of keeping it.
  TWordDocument* wdfWordDoc() const { return FwdfWordDoc.get(); }
  String wdfWordVersion() const { return FwdfWordVersion; }
  int wdfWordVersionNo() const { return FwdfWordVersionNo; }
  bool wdfDlgWordFocused() const { return FwdfDlgWordFocused; }
  // True makes the buttons and wdfWordFileOpen activate the word processor when they finish.
  // Closing the form sets it back to false.
  void SetwdfDlgWordFocused(bool v) { FwdfDlgWordFocused = v; }
  HWND wdfWordHandle() const { return FwdfWordHandle; }
  void SetwdfWordHandle(HWND v) { FwdfWordHandle = v; }
  int wdfPrinterNo() const { return FwdfPrinterNo; }
  // Starts as the index of the default printer, or -1 when none could be selected.
  void SetwdfPrinterNo(int v) { FwdfPrinterNo = v; }
  Word::ShapePtr wdfShape() const { return FwdfShape; }
  void SetwdfShape(Word::ShapePtr v) { FwdfShape = std::move(v); }
  Word::RangePtr wdfRange() const { return FwdfRange; }
  void SetwdfRange(Word::RangePtr v) { FwdfRange = std::move(v); }
  String wdfFileFullPath() const { return FwdfFileFullPath; }
  // Setting the path opens nothing by itself: it is read when the form is shown, and it is the
  // target of the overwrite button. Opening and saving replace it with the document's own full
  // name.
  void SetwdfFileFullPath(const String& v) { FwdfFileFullPath = v; }
  bool wdfHeaderFooterPrint() const { return FwdfHeaderFooterPrint; }
  void SetwdfHeaderFooterPrint(bool v) { FwdfHeaderFooterPrint = v; }
  String wdfFileExt() const { return FwdfFileExt; }
  // Written without the dot. wdfWordFileSave appends it unless the extension contains it: with
  // "doc", "a.txt" is saved as "a.txt.doc", while "a.docx" stays as it is because ".docx" contains
  // ".doc".
  void SetwdfFileExt(const String& v) { FwdfFileExt = v; }
  // Fires when the new instance is connected and the previous document is already released, so
  // wdfWordDoc() is null in the handler.
  TNotifyEvent OnBeforeWordFileOpen;
  // Fires only when a document is open afterwards; a refused path or a failed opening does not
  // reach it.
  TNotifyEvent OnAfterWordFileOpen;
  TNotifyEvent OnBeforeWordFileSave;
  // Fires after a failed save too, so a handler cannot take it as a sign of success. A save under
  // a new name without an open document returns before it.
  TNotifyEvent OnAfterWordFileSave;

  // Connecting, focus, buttons.
  bool wdfWordAppConnect();
  void wdfCancelInput();
  void wdfSetFocusWord();
  void wdfSetBtnEnabled(TSpeedButton* Btn, bool AEnable);

  // Documents, printing, zoom.
  String wdfWordFileOpen(const String& OPenFilePath, bool IsTemplete);
  // True means that the caller may go on: there is no document, it has no changes, or the user
  // agreed to lose them. If the word processor has died, the form drops the document and disables
  // its buttons.
  bool wdfCheckNoFileSaved();
  // Saving to the current path goes through btnOverWriteClick; another path saves the active
  // document there and makes it the current one. Failures come back as false, not as an exception,
  // and leave the overwrite button disabled.
  bool wdfWordFileSave(const String& SavePath);
  void wdfWordPrintOut(int FirstPage, int LastPage, int ACopies, bool CollateFlag, bool HeaderPrintFlg);
  bool wdfWordShowPrintDialog();
  void btnPrintClick(TObject* Sender);
  void btnFileOpenClick(TObject* Sender);
  // Saves to a temporary file beside the document and then back to its own path; the temporary
  // file is removed even when a save throws.
  void btnOverWriteClick(TObject* Sender);
  void btnFileSaveClick(TObject* Sender);
  void btnZoomDownClick(TObject* Sender);
  void btnZoomUpClick(TObject* Sender);
  void btnZoomPageWholeClick(TObject* Sender);
  void btnZoomPageWidthClick(TObject* Sender);
  void PrintDialog1Show(TObject* Sender);
  void PrintDialog1Close(TObject* Sender);

  // Editing the open document (zxWordExEdit*.cpp). Each does nothing without a document
  // (false, an empty text); the last range or shape touched is left in wdfRange / wdfShape.
  void wdfReplaceString(const String& StrText, const String& UserStr);
  void wdfReplaceBookMark(const String& BookName, const String& UserStr);
  String wdfGetBookMarkText(const String& BookName);
  void wdfAddRow(int TblNo);
  void wdfAddRowCopy(int TblNo);
  void wdfAddTitleRowCopy(int TblNo);
  void wdfClearRow(int TblNo, int ARow);
  void wdfDeleteRow(int TblNo, int ARow);
  void wdfInsertRow(int TblNo, int ARow, int Direction);
  bool wdfGetSelectRowCol(int& ARow, int& ACol);
  void wdfPutCellText(int TblNo, int Row, int Col, const String& StrText);
  String wdfGetCellText(int TblNo, int Row, int Col);
  void wdfAddRowEx(int TblNo, int Row);
  void wdfClearRowEx(int TblNo, int ARow, int InnerRowCnt, int TitleRowCnt);
  void wdfDeleteRowEx(int TblNo, int ARow, int InnerRowCnt, int TitleRowCnt);
  void wdfInsertRowEx(int TblNo, int ARow, int InnerRowCnt, int TitleRowCnt, int Direction);
  bool wdfGetSelectRowColEx(int& ARow, int& ACol, int InnerRowCnt, int TitleRowCnt);
  bool wdfPutTextBox(int Item, const String& StrText);
  bool wdfPutTextBoxSP(const String& Item, const String& StrText);
  bool wdfPutTextBoxEx(int Item, int LineSpace, int FontSize, const String& FontName, int Alignment,
                       const String& StrText);
  bool wdfPutTextBoxExSP(const String& Item, int LineSpace, int FontSize, const String& FontName, int Alignment,
                         const String& StrText);
  String wdfGetTextBoxText(int Item);
  String wdfGetTextBoxTextSP(const String& Item);
  bool wdfPutShape(int Left, int Top, int Width, int Height, const String& FileName);
  void wdfPutLine(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color);
  void wdfPutBox(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color);
  void wdfPutCircle(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color);
  void wdfPutArrow(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color, bool BeginArrow,
                   bool EndArrow);
  void wdfJumpPage(int PageNo);
  void wdfInsertFile(const String& FileName, int InsertType);

  // Hooks.
  void wdfStartHook();
  // The file dialogs pass true and start the hooks again afterwards; connecting, closing and
  // destruction pass false.
  void wdfStopHook(bool MouseHookOnly);

  // Form handlers.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormDestroy(TObject* Sender);
  void btnCloseClick(TObject* Sender);
  // Opens the document named by wdfFileFullPath once per showing, after the base class has run
  // FormShow.
  void CMShowingChanged() override;

  // Buttons without a command of their own: the focus hand-back only.
  void btnNewDocClick(TObject* Sender);
  void btnHelpClick(TObject* Sender);
  void btnInfoClick(TObject* Sender);

  // State the hooks and tests read.
  bool wdfFileOpened() const { return FwdfFileOpened; }

 protected:
  void WndProc(TMessage& Message) override;
  void WMNCLButtonDown(TWMNCLButtonDown& Message) override;
  void WMKeyHookNotify(TMessage& Message);

 private:
  void CreateParts();
  void ArrangeButtons();
  void AttachWordInput(bool Attach);
  void EmbedWordWindow();
  void DropWordApp(bool giveWindowBack);
  // Decides whether a path may be opened and tells the user why not. An empty path is refused
  // silently, a missing file with a message, and the document already open needs a confirmation. A
  // read-only file is accepted before the check for use by others.
  bool CheckOpenFile(const String& Path);
  void HandBack(TObject* Sender);
  void SyncPrinterNo();
  void RunKeyCommand(void (TzxWordFormEx::*handler)(TObject*));
  Word::RangePtr LogicalRowRange(const Word::TablePtr& table, int p, int unit, int count);
  bool PutTextBoxIn(const OleVariant& Item, const String& StrText);
  bool PutTextBoxExIn(const OleVariant& Item, int LineSpace, int FontSize, const String& FontName, int Alignment,
                      const String& StrText);
  String TextBoxTextOf(const OleVariant& Item);
  void PutBoxShape(int type, int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color);
  void PutLineShape(int Xb, int Xe, int Yb, int Ye, int LineWidth, TPenStyle LineStyle, TColor Color);

  bool IsShowWordPrintDialog = false;
  // True from the first showing until the form closes; wdfWordFileOpen does nothing while it is
  // false.
  bool IsCMShowingChanged = false;
  int OSVersionValueMajor = 0, OSVersionValueMinor = 0;
  bool IsOSBeforeVista = false;
  bool KeyHookReciveOK = false;
  // True while the OldWord fields below describe the connected instance and its window still has
  // to be given back.
  bool OldWordPositionFlag = false;
  TOleEnum OldWordWindowState = 0;
  int OldWordLeft = 0, OldWordTop = 0, OldWordWidth = 0, OldWordHeight = 0;
  TWindowState FSelfWindowState = wsNormal;
  // Declared before the document, shape and range: members are destroyed in reverse order, so
  // those are released before the application.
  std::unique_ptr<TWordApplication> FwdfWordApp;
  std::shared_ptr<TWordDocument> FwdfWordDoc;
  bool FwdfDlgWordFocused = false;
  // The frame window belongs to the word processor's process; the form moves and styles it but
  // does not destroy it.
  HWND FwdfWordHandle = nullptr;
  String FwdfWordVersion;
  int FwdfWordVersionNo = 0;
  String FwdfFileExt;
  String FwdfFileFullPath;
  // Kept apart from FwdfWordDoc: after an opening it is taken from the instance's document count,
  // and it guards the commands that need a document.
  bool FwdfFileOpened = false;
  bool FwdfHeaderFooterPrint = false;
  int FwdfPrinterNo = 0;
  Word::ShapePtr FwdfShape;
  Word::RangePtr FwdfRange;
};

// Unit-level state (one set for the program).
extern TzxWordFormEx* WordFormInstance;
extern DWORD WordThreadID, FormThreadID;
// A child window of the frame, looked up once per showing before the document is opened. It
// decides how the form is refreshed when nothing was opened.
extern HWND WorkPaneWnd;
extern HHOOK MouseHookHandle, KeyHookHandle;
extern UINT MouseHookMsgID;
extern bool WordDialogShown;

// The leading decimal digits of a version text as a number ("12.0" gives 12, "" 0).
int LeadingVersionNumber(const String& version);
