#pragma once
// zxPrev: the print-preview engine. Report pages are drawn through it in page units of 0.1 mm
// from the sheet's top-left corner, recorded as page images (enhanced metafiles), shown by the
// preview window and printed at their true size on the printer chosen in a printer-settings
// component.
//
// Two ways to make pages: one pass (BeginDoc, draw, NewPage, ..., EndDoc) keeps a copy of every
// page; on demand (ProcName + PageCount) runs the application's procedure whenever a page is
// wanted, with PageNumber set to that page.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Colors.h"
#include "platform/base/Geometry.h"
#include "platform/base/Set.h"
#include "platform/base/String.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/FormTypes.h"
#include "platform/vcl/Graphics.h"
#include "preview/TextUtils.h"
#include "preview/zxPrevButtons.h"

class TzxSetPrinter;
class TReader;
class TWriter;

enum TzxPrevZoomType { ztWholePage, ztPageWidth, ztOther };
// One pass; on demand by the drawing procedure; nothing recorded yet.
enum TzxPrevDrawType { dtCont, dtStat, dtNone };
#define HARBOR_PREV_BUTTON_OPTION(option, shown) option,
enum TzxPrevBtnOption { HARBOR_PREV_BUTTONS(HARBOR_PREV_BUTTON_OPTION) };
#undef HARBOR_PREV_BUTTON_OPTION
using TzxPrevBtnOptions = Set<TzxPrevBtnOption>;
#define HARBOR_PREV_BUTTON_COUNT(option, shown) +1
inline constexpr int kzxPrevBtnCount = 0 HARBOR_PREV_BUTTONS(HARBOR_PREV_BUTTON_COUNT);
#undef HARBOR_PREV_BUTTON_COUNT
// The buttons a new component shows.
constexpr TzxPrevBtnOptions DefaultBtnOptions() {
  TzxPrevBtnOptions s;
#define HARBOR_PREV_BUTTON_DEFAULT(option, shown) \
  if (shown) s.Include(option);
  HARBOR_PREV_BUTTONS(HARBOR_PREV_BUTTON_DEFAULT)
#undef HARBOR_PREV_BUTTON_DEFAULT
  return s;
}
enum TzxPrevFormWindowState { fwNormal, fwMaximized, fwMinimized, fwWorkArea, fwFullScreen };

// A page as printing and the preview window play it: the stored page image itself, not a copy
// replayed into the working image, with what is drawn under it (the paper, only in the
// preview) and over it (postal code fields, OnBeforeView) as metafiles of their own, played
// in that order into the same rectangle. It holds its own handles on them (the bytes are
// shared, not copied), so a window may keep showing it while the document changes.
class TzxPageImage : public TGraphic {
 public:
  int Width() const override;   // the page's, in pixels of the reference device
  int Height() const override;
  bool Empty() const override { return FLayers.empty(); }
  // Shown and printed only: a page image to keep or save is GetMetaImage's.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  void Draw(TCanvas& canvas, const TRect& r) override;
  const void* RenderingKey() const override { return this; }
  const std::vector<std::unique_ptr<TMetafile>>& Layers() const { return FLayers; }

 private:
  friend class TCustomzxPrev;
  std::vector<std::unique_ptr<TMetafile>> FLayers;
};

using TPrevProc = std::function<void()>;
using TzxPrevPageEvent = std::function<void(TObject* Sender, int Page)>;
using TzxPrintButtonEvent = std::function<void(TObject* Sender, bool& CanPrint)>;
using TStartDrawEvent = std::function<void(TObject* Sender, int& YPos)>;
using THeaderDrawEvent = std::function<void(TObject* Sender, int Page, int YPos)>;
using TComponentName = String;

class TCustomzxPrev : public TComponent {
 public:
  explicit TCustomzxPrev(TComponent* AOwner);
  ~TCustomzxPrev() override;

  // --- Recording (one pass) ---
  virtual void BeginDoc();
  virtual void NewPage();  // nothing in on-demand mode
  virtual void EndDoc();   // nothing in on-demand mode
  // The page image of Page, owned by the component and replaced by the next call; null while
  // nothing has been recorded.
  virtual TMetafile* GetMetaImage(int Page);
  // The page as printing and the window play it (TzxPageImage), null while nothing has been
  // recorded. Runs for the page what GetMetaImage runs (the drawing procedure of an on-demand
  // page, OnNoPrintDraw, OnBeforeView) but plays a one-pass page's stored image as it is,
  // instead of replaying it into the working image first.
  std::unique_ptr<TzxPageImage> PageImage(int Page);
  // Memory held for a stored one-pass page (its records and their holder), as the engine
  // accounts it; 0 for a page that is not stored.
  std::size_t HeldPageBytes(int Page) const;
  // --- Printing ---
  virtual void Print();
  // Hook for derived classes that build their pages here; called before printing without a
  // visible preview window. The result is not used.
  virtual bool PrepareDocument() { return true; }

  // --- Geometry ---
  void CalcPaperSize();
  // Maps page units onto canvas: the printer's canvas gets the sheet at its true size (with
  // the print offset, turned for inverse printing); any other canvas is a page canvas.
  void SetPageMapping(TCanvas* ACanvas, bool Background);
  // Forces the sheet size (page units) of on-demand pages; 0 x 0 is ignored.
  void DesignedPaperSize(int W, int H);
  static int Roundoff(double X);

  // --- Printer settings as text (the text form of the settings component's stream) ---
  String SavePrinterSettings();  // empty on any error
  void LoadPrinterSettings(const String& Text);  // errors propagate

  // --- Width conversion ---
  static String ToZenkaku(const String& S);
  static String ToHankaku(const String& S);
  static String AlpToHank(const String& S);

  // --- Font, pen, brush ---
  void FontSize(double S);  // points
  void FontHeight(int V);
  void FontName(const TFontName& V);
  void FontColor(TColor V);
  void FontStyle(TFontStyles V);
  void FontCharset(TFontCharset V);
  void FontAssign(TFont* V);
  void PenColor(TColor V);
  void LineColor(TColor V) { PenColor(V); }
  void PenStyle(TPenStyle V);
  void LineStyle(TPenStyle V) { PenStyle(V); }
  void PenWidth(int V);
  void LineWidth(int V) { PenWidth(V); }
  void BrushColor(TColor V);
  void BrushStyle(TBrushStyle V);

  // --- Lines and shapes: rectangles take both X first, then both Y ---
  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Line(int X1, int X2, int Y1, int Y2);
  void Rectangle(int X1, int X2, int Y1, int Y2);
  void FillRect(int X1, int X2, int Y1, int Y2);
  void RectLine(int X1, int X2, int Y1, int Y2);
  void FrameRect(int X1, int X2, int Y1, int Y2);
  void Circle(int X, int Y, int D);
  void Ellipse(int X, int Y, int DX, int DY);

  // --- Text at a point: first letter horizontal anchor (L, C, R), second vertical (T, C, B) ---
  void TextOut(int X1, int Y1, const String& Text) { TextOutLT(X1, Y1, Text); }
  void TextOutLT(int X1, int Y1, const String& Text);
  void TextOutCT(int X1, int Y1, const String& Text);
  void TextOutRT(int X1, int Y1, const String& Text);
  void TextOutLC(int X1, int Y1, const String& Text);
  void TextOutCC(int X1, int Y1, const String& Text);
  void TextOutRC(int X1, int Y1, const String& Text);
  void TextOutLB(int X1, int Y1, const String& Text);
  void TextOutCB(int X1, int Y1, const String& Text);
  void TextOutRB(int X1, int Y1, const String& Text);
  // --- Text in a box, one line, clipped to it ---
  void TextRectLT(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectCT(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectRT(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectLC(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectCC(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectRC(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectLB(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectCB(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectRB(int X1, int X2, int Y1, int Y2, const String& Text);

  // --- Pictures ---
  void DrawPict(int X1, int Y1, const String& FileName);
  void StretchDrawPict(int X1, int X2, int Y1, int Y2, bool IsFit, const String& FileName);
  void StretchDrawBitmap(const TRect& ARect, TBitmap* Pict);
  void StretchDrawMetaFile(const TRect& ARect, TMetafile* Pict);

  // --- Text placed character by character (zxPrevText.cpp, zxPrevZip.cpp) ---
  // Spread (or squeezed) over the box's width; down the box in vertical writing.
  void TextRectJust(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectJustTate(int X1, int X2, int Y1, int Y2, const String& Text);
  // One character to each of Cnt equal cells (Cnt >= 1); a shorter text fills the last cells.
  void TextRectFit(int X1, int X2, int Y1, int Y2, int Cnt, const String& Text);
  // R: degrees counter-clockwise; V: character width in percent of the font's average.
  void TextSpecial(int X, int Y, int R, int V, const String& Text);
  // As TextRectLC / TextRectCC while the text fits, justified over the box when it does not.
  void TextRectLCEx(int X1, int X2, int Y1, int Y2, const String& Text);
  void TextRectCCEx(int X1, int X2, int Y1, int Y2, const String& Text);
  // Wraps the paragraphs of SL into the column; returns the top of the first unused row and
  // leaves in SL what did not fit.
  int StringListOut(TStringList& SL, TFormatOptions Options, int Xl, int Xr, int Yt, int Yb, int RowH, int KinsokuCnt);
  int TextOutFile(int Yt, int Xl, int Xr, int RowH, const String& FileName);
  // The postal code field, small and large.
  void ZipOut(const String& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY);
  void ZipOutEx(const String& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY);

  // --- Properties ---
  String AboutVCL() const { return FAboutVCL; }
  TzxSetPrinter* zxSetPrinter() const { return FzxSetPrinter; }
  void SetzxSetPrinter(TzxSetPrinter* Value);
  int TopMargin() const { return FTopMargin; }
  void SetTopMargin(int V) { SetMargin(1, V); }
  int BottomMargin() const { return FBottomMargin; }
  void SetBottomMargin(int V) { SetMargin(2, V); }
  int LeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(int V) { SetMargin(3, V); }
  int RightMargin() const { return FRightMargin; }
  void SetRightMargin(int V) { SetMargin(4, V); }
  int HeaderMargin() const { return FHeaderMargin; }
  void SetHeaderMargin(int V) { SetMargin(5, V); }
  int FooterMargin() const { return FFooterMargin; }
  void SetFooterMargin(int V) { SetMargin(6, V); }
  int PageCount() const { return FPageCount; }
  void SetPageCount(int Value);
  TzxPrevBtnOptions BtnOptions() const { return FBtnOptions; }
  void SetBtnOptions(TzxPrevBtnOptions V) { FBtnOptions = V; }
  String Title() const { return FTitle; }
  // The name of every print job of the component: its Title, else the application's title
  // followed by "印刷".
  String PrintJobTitle() const { return !FTitle.empty() ? FTitle : Application()->Title() + u"印刷"; }
  void SetTitle(const String& V) { FTitle = V; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor V) { FCursor = V; }
  int FormLeft() const { return FFormLeft; }
  void SetFormLeft(int V) { FFormLeft = V; }
  int FormTop() const { return FFormTop; }
  void SetFormTop(int V) { FFormTop = V; }
  int FormWidth() const { return FFormWidth; }
  void SetFormWidth(int V) { FFormWidth = V; }
  int FormHeight() const { return FFormHeight; }
  void SetFormHeight(int V) { FFormHeight = V; }
  TComponentName FormName() const { return FFormName; }
  void SetFormName(const TComponentName& V) { FFormName = V; }
  TIcon* FormIcon() const { return FFormIcon.get(); }
  void SetFormIcon(TIcon* Value);
  bool FormIconBar() const { return FFormIconBar; }
  void SetFormIconBar(bool V) { FFormIconBar = V; }
  TBorderIcons FormBorderIcons() const { return FFormBorderIcons; }
  void SetFormBorderIcons(TBorderIcons V) { FFormBorderIcons = V; }
  TFormBorderStyle FormBorderStyle() const { return FFormBorderStyle; }
  void SetFormBorderStyle(TFormBorderStyle V) { FFormBorderStyle = V; }
  TPosition FormPosition() const { return FFormPosition; }
  void SetFormPosition(TPosition V) { FFormPosition = V; }
  bool FormCanMove() const { return FFormCanMove; }
  void SetFormCanMove(bool V) { FFormCanMove = V; }
  bool FormCanResize() const { return FFormCanResize; }
  void SetFormCanResize(bool V) { FFormCanResize = V; }
  TzxPrevFormWindowState FormWindowState() const { return FFormWindowState; }
  void SetFormWindowState(TzxPrevFormWindowState V) { FFormWindowState = V; }
  bool FormStatusBar() const { return FFormStatusBar; }
  void SetFormStatusBar(bool V) { FFormStatusBar = V; }
  String StatusBarText() const { return FStatusBarText; }
  void SetStatusBarText(const String& V) { FStatusBarText = V; }
  TColor PaperColor() const { return FPaperColor; }
  void SetPaperColor(TColor V) { FPaperColor = V; }
  bool ViewClip() const { return FViewClip; }
  void SetViewClip(bool V) { FViewClip = V; }
  int PrintOffsetX() const { return FPrintOffsetX; }
  void SetPrintOffsetX(int V) { FPrintOffsetX = V; }
  int PrintOffsetY() const { return FPrintOffsetY; }
  void SetPrintOffsetY(int V) { FPrintOffsetY = V; }
  TzxPrevZoomType ZoomType() const { return FZoomtype; }
  void SetZoomType(TzxPrevZoomType V) { FZoomtype = V; }
  bool InversePrint() const { return FInversePrint; }
  void SetInversePrint(bool Value);
  bool ImageDrag() const { return FImageDrag; }
  void SetImageDrag(bool V) { FImageDrag = V; }
  bool ImageShade() const { return FImageShade; }
  void SetImageShade(bool V) { FImageShade = V; }
  // What the preview window shows; the window applies it when it is bound.
  bool ImageVisible() const { return FImageVisible; }
  void SetImageVisible(bool V);  // shows or hides the picture of a window in use
  TColor FormColor() const { return FFormColor; }
  void SetFormColor(TColor V) { FFormColor = V; }

  // Public, not stored with the form.
  TCanvas* Canvas() const { return FCanvas.get(); }
  bool AcrobatOut();
  TPrevProc ProcName() const { return FProcName; }
  void SetProcName(TPrevProc Value);
  TForm* Form() const { return FForm; }
  void SetForm(TForm* V) { FForm = V; }
  TWinControl* FormParent() const { return FFormParent; }
  void SetFormParent(TWinControl* V) { FFormParent = V; }
  double ViewPaperRatio() const;
  void SetViewPaperRatio(double V) { FViewPaperRatio = V; }
  double PaperRatio() const { return FPaperRatio; }
  int PrintFromPage() const { return FPrintFromPage; }
  void SetPrintFromPage(int V) { FPrintFromPage = V; }
  int PrintToPage() const { return FPrintToPage; }
  void SetPrintToPage(int V) { FPrintToPage = V; }
  int PageNumber() const { return FPageNumber; }
  void SetPageNumber(int V) { FPageNumber = V; }
  bool UseOriginPaperSize() const { return FUseOriginPaperSize; }
  void SetUseOriginPaperSize(bool V) { FUseOriginPaperSize = V; }
  int PaperWidth() const { return FPaperWidth; }
  int PaperHeight() const { return FPaperHeight; }
  int PageWidth() const { return FPageWidth; }
  int PageHeight() const { return FPageHeight; }
  int ViewWidth() const { return FViewWidth; }
  void SetViewWidth(int V) { if (V >= 0) FViewWidth = V; }
  int ViewHeight() const { return FViewHeight; }
  void SetViewHeight(int V) { if (V >= 0) FViewHeight = V; }
  int TopOffset() const { return FTopOffset; }
  int BottomOffset() const { return FBottomOffset; }
  int RightOffset() const { return FRightOffset; }
  int LeftOffset() const { return FLeftOffset; }
  int XResolution() const { return FXResolution; }
  int YResolution() const { return FYResolution; }
  bool Printing() const { return FPrinting; }
  TzxPrevDrawType DrawType() const { return FDrawType; }
  bool NoPrinter() const { return FNoPrinter; }
  // The names stored with the form (refreshed whenever the stored value is written).
  String StoredPrinterName() const { return FPrinterName; }
  String StoredPaperName() const { return FPaperName; }
  String StoredBinName() const { return FBinName; }
  int StoredPaperNumber() const { return FPaperNumber; }
  int StoredOrientation() const { return FOrientation; }

  // Events, called only when assigned, with the component as Sender.
  TNotifyEvent OnFormShow;
  TCloseEvent OnFormClose;
  TNotifyEvent OnClose;  // kept for the form's stream; never called
  TCloseQueryEvent OnFormCloseQuery;
  TNotifyEvent OnFormDestroy;
  TzxPrevPageEvent OnResize;
  TzxPrevPageEvent OnPrint;
  TNotifyEvent OnPrinterSetupDialog;
  TzxPrintButtonEvent OnPrintButtonClick;
  TzxPrevPageEvent OnBeforeView;
  TzxPrevPageEvent OnAfterView;
  TzxPrevPageEvent OnNoPrintDraw;

  // Streaming.
  String ClassName() const override { return u"TCustomzxPrev"; }
  void DefineProperties(TFiler& Filer) override;
  void Loaded() override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

  String FAboutVCL;
  int FDesignedPaperWidth = 0;
  int FDesignedPaperHeight = 0;
  // The preview window's side: which window is in use and whether it shows. The re-entry
  // guard is true while no show or display operation runs.
  bool fgDisplay = true;
  bool FAutoCreateForm = false;
  bool FIsPrevFormShow = false;
  bool PrintAbort = false;
  // Declared for derived report classes; nothing calls them yet.
  THeaderDrawEvent FOnHeader, FOnFooter;
  TStartDrawEvent FOnReportStart;
  THeaderDrawEvent FOnReportEnd;

 private:
  void SetMargin(int Index, int Value);
  void PreparePrinter();
  void CreatePageCanvas(bool New);
  void OpenPageCanvas(TMetafile& Image);
  // A stored page's number clamped as GetMetaImage clamps it; the page canvas must be closed.
  int StoredPageFor(int Page);
  static void FixFontWidth(TCanvas* ACanvas);
  void DrawPageBackground(TCanvas* ACanvas, int W, int H);
  void ClearPages();
  // Postal-code fields of one-pass pages: laid over a page each time its image is made, since
  // the preview and the print need them differently (zxPrevZip.cpp).
  struct TZipField;
  void PutZip(bool Large, const String& Zip, int OffsetX, int OffsetY, bool PrtOut, int DispOffsetY);
  void DrawZipFields(int Page);
  std::unique_ptr<TMetafile> CopyPageImage() const;
  void StorePage();
  HDC ReferenceDevice();
  bool IsPrinterCanvas(TCanvas* ACanvas);
  TCanvas& PageCanvas();
  void TextOutAt(int X1, int Y1, const String& Text, int HAnchor, int VAnchor);
  void TextRectAt(int X1, int X2, int Y1, int Y2, const String& Text, unsigned Format);
  void ReadDesignPaperValue(TReader& Reader);
  void WriteDesignPaperValue(TWriter& Writer);
  void ReadPrinterData(TStream& Stream);
  void WritePrinterData(TStream& Stream);

  bool FNoPrinter = false;
  bool FUseOriginPaperSize = false;
  TzxSetPrinter* FTempSetPrinter = nullptr;  // owned as a component
  String FPrinterName, FPaperName, FBinName;
  int FOrientation = 0;
  int FPaperNumber = 0;
  TzxSetPrinter* FzxSetPrinter = nullptr;
  String FSavePrinterNameStr;
  int PaperLO = 0, PaperTO = 0, PaperRO = 0, PaperBO = 0;
  TzxPrevBtnOptions FBtnOptions;
  std::unique_ptr<TMetafile> FMetaImage;
  std::vector<std::unique_ptr<TMetafile>> MetaImageList;
  std::vector<std::vector<std::shared_ptr<const TZipField>>> FZipFields;  // by page, one-pass mode
  bool FMakingPageImage = false;  // a one-pass page image is being made from the stored page
  std::unique_ptr<TMetafileCanvas> FCanvas;
  int MetaW = 0, MetaH = 0;
  TPrevProc FProcName;
  TCursor FCursor = crHourGlass;
  String FTitle;
  TCursor SaveCursor = crDefault;
  std::array<std::uint8_t, 256> KeyBoardState{};
  std::uint8_t DefaultKeyState = 0;
  TForm* FForm = nullptr;
  TComponentName FFormName;
  TWinControl* FFormParent = nullptr;
  int FFormLeft = 20, FFormTop = 20, FFormWidth = 0, FFormHeight = 0;
  TzxPrevFormWindowState FFormWindowState = fwNormal;
  std::unique_ptr<TIcon> FFormIcon;
  TBorderIcons FFormBorderIcons;
  TFormBorderStyle FFormBorderStyle = bsSizeable;
  TPosition FFormPosition = poDefault;
  bool FFormCanMove = true, FFormCanResize = true;
  bool FFormStatusBar = true;
  String FStatusBarText;
  bool FFormIconBar = true;
  TColor FFormColor = clBtnFace;
  TzxPrevDrawType FDrawType = dtNone;
  TColor FPaperColor = clWhite;
  TzxPrevZoomType FZoomtype = ztWholePage;
  int FzxPaperWidth = 0, FzxPaperHeight = 0;
  int FzxPageWidth = 0, FzxPageHeight = 0;
  int FXResolution = 0, FYResolution = 0;
  int FPaperWidth = 0, FPageWidth = 0, FPageHeight = 0, FPaperHeight = 0;
  int FTopOffset = 0, FBottomOffset = 0, FLeftOffset = 0, FRightOffset = 0;
  int FPrintOffsetX = 0, FPrintOffsetY = 0;
  int FPrintFromPage = 0, FPrintToPage = 0;
  double FPaperRatio = 0;
  double FViewPaperRatio = 0;
  int FViewWidth = 0, FViewHeight = 0;
  bool FViewClip = true;
  int FPageCount = 1, FPageNumber = 1;
  bool FImageDrag = true, FImageVisible = true, FImageShade = true;
  bool FInversePrint = false;
  int ScaleMode = 8;  // MM_ANISOTROPIC
  bool FPrinting = false;
  int FLeftMargin = 0, FTopMargin = 0, FRightMargin = 0, FBottomMargin = 0, FHeaderMargin = 0, FFooterMargin = 0;

  // ==== The preview window's side: showing, closing, displaying =============================
  // Only Show, ShowModal and Display are guarded against re-entry: while one of them runs (and
  // while a modal preview is open) the others do nothing. With a PDF-writer printer Show and
  // ShowModal print a one-pass document at once instead of showing it.
  // The window itself lives in the preview_window library; without it linked these find no
  // window (Display is false) and only the PDF short cut works.
 public:
  virtual void Show();
  virtual void ShowModal();
  virtual void Close();
  // Makes Page current and draws it in the visible window; false (nothing changed) for a page
  // outside 1..PageCount, without a visible window, or while the guard is busy.
  virtual bool Display(int Page);
  // Runs the window's print button as if pressed, with the component as Sender.
  virtual void PrintWithDialog();
  // The printer settings taken when recording started; printing from the window goes back to
  // them, the window's printer set-up replaces them.
  const String& SavedPrinterSettings() const { return FSavePrinterNameStr; }
  void SetSavedPrinterSettings(const String& Value) { FSavePrinterNameStr = Value; }

 private:
  friend class TzxPrevForm;
  friend struct TzxPrevShow;
  // Makes sure a window is in use; true when it is a preview window now bound to this one.
  bool MakePrevForm();
  // ==== end of the preview window's side ====================================================
};

// The component as the form designer sees it: every stored property published.
class TzxPrev : public TCustomzxPrev {
 public:
  explicit TzxPrev(TComponent* AOwner);
  String ClassName() const override { return u"TzxPrev"; }
  static const TPropertyTable& ClassPropertyTable();
  const TPropertyTable& PublishedProperties() const override { return ClassPropertyTable(); }
};
