#pragma once
// The spreadsheet's object model as the spreadsheet host calls it: the application, workbooks,
// sheets, ranges and cells, rows and columns, shapes and pictures, protection, page set-up,
// windows and display settings, dialogs and events. Every object is reached through a shared
// pointer (an interface reference; nullptr is nil) and answers the late-bound call by name
// through its dispatch table, with the same members and argument names as declared here.
//
// Units, indices and codes are those of the described interface (ExcelConstants.h): 1-based
// indices, A1 references, points for shapes and cell geometry (the office's 1/100 mm are
// translated here), xl* codes. Arguments typed OleVariant may be left out (an Empty variant).
//
// Where the office has no counterpart, this layer does the closest sound thing:
// - Sheet Type: every sheet of the office is a worksheet (a chart sheet of an imported file
//   arrives as a sheet holding a chart), so Type is always xlWorksheet.
// - ScrollArea: the office cannot keep the cursor inside a range. The value is checked (an
//   empty text or a reference this layer can parse, else it raises), kept per sheet for the
//   life of the connection and read back; the view is not restricted. The saved file does not
//   carry it (the described application does not save it either).
// - DisplayPageBreaks is a setting of the view, not of the sheet: it reads and writes the
//   view's page-break display, whichever sheet is asked.
// - CutCopyMode: nothing to end; the clipboard keeps the block. Reads 0 (False).
// - DisplayAlerts: the office never asks during the calls of this layer (close never asks,
//   store never asks), so the flag is only kept and read back.
// - ScreenUpdating is kept and read back; writing False locks the controllers of the active
//   workbook (the office then repaints nothing) and True unlocks them.
// - Application.WindowState, Left, Top, Width, Height: the frame window's position and size
//   (pixels at 96 per inch, reported in points; a headless office keeps its windows at the
//   origin); WindowState is kept as set, since the embedded frame has no window-manager state.
// - DisplayFormulaBar is the view's input line: written through the view's command and read
//   back from the view's own state (the application's wish while no workbook is shown).
// - The office's sheet has 1,024 columns (the described one 16,384): whole rows and the whole
//   sheet are cut to them; a reference beyond them raises DISP_E_BADINDEX.
// - Protect(Contents := False) leaves the sheet unprotected (unprotects it when it was
//   protected with the same password): the office's sheet protection has no part that
//   protects only drawings or scenarios.
// - Formula reads and writes the office's formula text with "," as the argument separator;
//   references to other sheets keep the office's form ($'Sheet'.A1).
// - ConvertFormula converts the references of a formula text between A1 and R1C1 itself
//   (no office call); R1C1 relative references are taken relative to RelativeTo (A1 when
//   left out). A reference beyond the sheet's size raises.
// - ExecuteExcel4Macro knows "GET.DOCUMENT(50)" (the active sheet's page count when printed)
//   and "GET.DOCUMENT(50, name)"; other macros raise.
// - Dialogs: Item(8) is the print dialog, Item(222) the print preview, Item(54) the delete-
//   cells dialog. Show starts the office's dialog without blocking the caller and returns
//   False (the dialog runs on; a headless office shows none). The print preview replaces the
//   view; Window.ClosePrintPreview (or the preview's own close) leaves it, and the events
//   are attached again to the new view.
// - PrintOut prints the sheet's pages (the sheet alone, whatever is selected); a first page
//   past the sheet's page count prints nothing (the office would print a blank page).
// - Events (Application.OnSheetActivate, Worksheet.OnChange, Worksheet.OnSelectionChange)
//   run on the GUI thread (posted, see OfficeConnection.h). Those caused by a call of this
//   layer have run by the time that call returns, as the host expects of Add and Activate.
//   Change fires for cells written through this layer and for edits in the office's view.
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/String.h"
#include "platform/officeserver/ExcelConstants.h"
#include "platform/officeserver/OleVariant.h"

namespace officeserver::detail {
struct ExcelApp;
struct ExcelBook;
struct ExcelSheetRef;
struct ExcelShapeRef;
}  // namespace officeserver::detail

namespace Excel {

class Application;
class Workbooks;
class Workbook;
class Sheets;
class Worksheet;
class Range;
class Shapes;
class Shape;
class Window;
class Dialogs;
class Dialog;
class PageSetup;

using ApplicationPtr = std::shared_ptr<Application>;
using WorkbooksPtr = std::shared_ptr<Workbooks>;
using WorkbookPtr = std::shared_ptr<Workbook>;
using SheetsPtr = std::shared_ptr<Sheets>;
using WorksheetPtr = std::shared_ptr<Worksheet>;
using RangePtr = std::shared_ptr<Range>;
using ShapesPtr = std::shared_ptr<Shapes>;
using ShapePtr = std::shared_ptr<Shape>;
using WindowPtr = std::shared_ptr<Window>;
using DialogsPtr = std::shared_ptr<Dialogs>;
using DialogPtr = std::shared_ptr<Dialog>;
using PageSetupPtr = std::shared_ptr<PageSetup>;

using Book = std::shared_ptr<officeserver::detail::ExcelBook>;
using SheetRef = std::shared_ptr<officeserver::detail::ExcelSheetRef>;

// A block of cells: 1-based rows and columns, inclusive.
struct CellBlock {
  int Row1 = 1, Col1 = 1, Row2 = 1, Col2 = 1;
  bool operator==(const CellBlock&) const = default;
};

// A1 references of this layer's own parser (no office call): "B6", "$B$6", "B6:F12", "A:C",
// "3:5". Raises EOleSysError(DISP_E_TYPEMISMATCH) for anything else.
CellBlock ParseA1(const String& ref);
// "B6", or "$B$6" when absolute; a block as "B6:F12".
String FormatA1(const CellBlock& b, bool absolute);
String ColumnLetters(int col);
// The references of a formula text converted between the styles (xlA1 / xlR1C1), as
// Application.ConvertFormula does; toAbsolute is an xlAbsolute... code.
String ConvertReferences(const String& formula, int fromStyle, int toStyle, int toAbsolute, int baseRow = 1,
                         int baseCol = 1);
// Rows and columns of a sheet.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

class Range : public TOleDispatch {
 public:
  Range(Book book, SheetRef sheet, CellBlock block) : FBook(std::move(book)), FSheet(std::move(sheet)), FBlock(block) {}
  const CellBlock& Block() const { return FBlock; }

  int Row() const { return FBlock.Row1; }
  int Column() const { return FBlock.Col1; }
  int Count() const { return (FBlock.Row2 - FBlock.Row1 + 1) * (FBlock.Col2 - FBlock.Col1 + 1); }
  String Address(bool absolute = true) const { return FormatA1(FBlock, absolute); }
  WorksheetPtr Worksheet() const;

  // One cell: its value (Double, String, Boolean, Date for date-formatted cells, Empty for an
  // empty cell). A block: an array of rows, each an array of cells.
  OleVariant Value();
  // Writing a single value fills every cell; an array of rows fills cell by cell.
  void SetValue(const OleVariant& v);
  // As Value, with dates as numbers.
  OleVariant Value2();
  void SetValue2(const OleVariant& v) { SetValue(v); }
  String Formula();
  void SetFormula(const String& f);
  // The first cell's text as shown.
  String Text();

  RangePtr Cells(int row, int col);  // relative to the range's first cell, 1-based
  RangePtr EntireRow();
  RangePtr EntireColumn();

  void Select();
  void Activate() { Select(); }
  // To the clipboard when Destination is left out; else into Destination (a Range), the
  // source repeated over it when it fits a whole number of times.
  void Copy(const OleVariant& Destination = {});
  void ClearContents();
  void Clear();
  // Fills Destination (which starts with this range) from this range, as a series or a copy.
  void AutoFill(const RangePtr& Destination, int Type = xlFillDefault);
  bool Locked();
  void SetLocked(bool on);
  // Shift: xlShiftDown / xlShiftToRight; left out: down for whole rows and wide blocks.
  void Insert(const OleVariant& Shift = {});
  // Shift: xlShiftUp / xlShiftToLeft.
  void Delete(const OleVariant& Shift = {});

  // Geometry in points, from the sheet's top-left corner.
  double Left();
  double Top();
  double Width();
  double Height();
  double RowHeight();
  void SetRowHeight(double points);
  double ColumnWidth();  // points here (the office has no character widths)
  void SetColumnWidth(double points);

  const TDispatchTable& DispatchTable() const override;
  String DefaultMember() const override { return u"Value"; }

  const Book& BookRef() const { return FBook; }
  const SheetRef& Sheet() const { return FSheet; }

 private:
  Book FBook;
  SheetRef FSheet;
  CellBlock FBlock;
};

class Shape : public TOleDispatch {
 public:
  Shape(Book book, std::shared_ptr<officeserver::detail::ExcelShapeRef> s) : FBook(std::move(book)), FShape(std::move(s)) {}
  String Name();
  void SetName(const String& n);
  double Left();
  void SetLeft(double points);
  double Top();
  void SetTop(double points);
  double Width();
  void SetWidth(double points);
  double Height();
  void SetHeight(double points);
  int Placement();
  void SetPlacement(int xlPlacement);
  void Delete();
  const TDispatchTable& DispatchTable() const override;

 private:
  Book FBook;
  std::shared_ptr<officeserver::detail::ExcelShapeRef> FShape;
};

class Shapes : public TOleDispatch {
 public:
  Shapes(Book book, SheetRef sheet) : FBook(std::move(book)), FSheet(std::move(sheet)) {}
  int Count();
  ShapePtr Item(const OleVariant& index);  // 1-based or by name
  // The picture is embedded (LinkToFile msoFalse, SaveWithDocument msoTrue); a linked picture
  // is refused. Width or Height -1: the picture's own size.
  ShapePtr AddPicture(const String& Filename, int LinkToFile, int SaveWithDocument, double Left, double Top,
                      double Width, double Height);
  const TDispatchTable& DispatchTable() const override;
  String DefaultMember() const override { return u"Item"; }

 private:
  Book FBook;
  SheetRef FSheet;
};

class PageSetup : public TOleDispatch {
 public:
  PageSetup(Book book, SheetRef sheet) : FBook(std::move(book)), FSheet(std::move(sheet)) {}
  int Orientation();
  void SetOrientation(int xlOrientation);
  int PaperSize();
  void SetPaperSize(int xlPaper);
  // Margins in points.
  double LeftMargin();
  void SetLeftMargin(double points);
  double RightMargin();
  void SetRightMargin(double points);
  double TopMargin();
  void SetTopMargin(double points);
  double BottomMargin();
  void SetBottomMargin(double points);
  // Percent; the described False (0) is not a percentage and is refused.
  int Zoom();
  void SetZoom(int percent);
  bool CenterHorizontally();
  void SetCenterHorizontally(bool on);
  bool CenterVertically();
  void SetCenterVertically(bool on);
  // "" for none, else an A1 block.
  String PrintArea();
  void SetPrintArea(const String& a1);
  const TDispatchTable& DispatchTable() const override;

 private:
  Book FBook;
  SheetRef FSheet;
};

class Worksheet : public TOleDispatch {
 public:
  Worksheet(Book book, SheetRef sheet) : FBook(std::move(book)), FSheet(std::move(sheet)) {}
  String Name();
  void SetName(const String& n);
  int Index();
  int Type() const { return xlWorksheet; }
  void Activate();
  void Select() { Activate(); }
  void Delete();
  // Range(Cell1, Cell2): Cell1 an A1 reference or a Range; Cell2 optional, the other corner.
  RangePtr Range(const OleVariant& Cell1, const OleVariant& Cell2 = {});
  // Every cell of the sheet.
  RangePtr Cells();
  RangePtr CellsItem(int row, int col);
  RangePtr UsedRange();
  RangePtr Rows(int row);
  RangePtr Columns(int col);
  bool DisplayPageBreaks();
  void SetDisplayPageBreaks(bool on);
  String ScrollArea();
  void SetScrollArea(const String& a1);
  void Protect(const OleVariant& Password = {}, const OleVariant& DrawingObjects = {},
               const OleVariant& Contents = {}, const OleVariant& Scenarios = {},
               const OleVariant& UserInterfaceOnly = {});
  void Unprotect(const OleVariant& Password = {});
  bool ProtectContents();
  ShapesPtr Shapes();
  PageSetupPtr PageSetup();
  // Pages as the printer would give them.
  int PageCount();
  // Prints pages From..To (1-based, left out: all) of this sheet on ActivePrinter (left out:
  // the workbook's printer). Copies and Collate go to the print system; PrintToFile writes a
  // PDF of the pages to PrToFileName instead. Preview True shows the print preview instead.
  void PrintOut(const OleVariant& From = {}, const OleVariant& To = {}, const OleVariant& Copies = {},
                const OleVariant& Preview = {}, const OleVariant& ActivePrinter = {},
                const OleVariant& PrintToFile = {}, const OleVariant& Collate = {},
                const OleVariant& PrToFileName = {});

  const TDispatchTable& DispatchTable() const override;
  const Book& BookRef() const { return FBook; }
  const SheetRef& Sheet() const { return FSheet; }

 private:
  Book FBook;
  SheetRef FSheet;
};

// Worksheets and Sheets of a workbook (the same collection: every sheet is a worksheet).
class Sheets : public TOleDispatch {
 public:
  explicit Sheets(Book book) : FBook(std::move(book)) {}
  int Count();
  // By 1-based index or by name (exact); raises DISP_E_BADINDEX when there is none.
  WorksheetPtr Item(const OleVariant& index);
  // A new sheet before Before, after After, or before the active sheet; it becomes active.
  // Type must be xlWorksheet (or left out); Count more than 1 adds several and returns the last.
  WorksheetPtr Add(const OleVariant& Before = {}, const OleVariant& After = {}, const OleVariant& Count = {},
                   const OleVariant& Type = {});
  const TDispatchTable& DispatchTable() const override;
  String DefaultMember() const override { return u"Item"; }

 private:
  Book FBook;
};

class Window : public TOleDispatch {
 public:
  explicit Window(Book book) : FBook(std::move(book)) {}
  WorksheetPtr ActiveSheet();
  RangePtr ActiveCell();
  int WindowState();
  void SetWindowState(int s);
  bool DisplayWorkbookTabs();
  void SetDisplayWorkbookTabs(bool on);
  bool DisplayGridlines();
  void SetDisplayGridlines(bool on);
  bool DisplayHeadings();
  void SetDisplayHeadings(bool on);
  // Percent, 10..400 as the view accepts.
  int Zoom();
  void SetZoom(int percent);
  // True while the print preview replaces the view.
  bool InPrintPreview();
  void ClosePrintPreview();
  const TDispatchTable& DispatchTable() const override;

 private:
  Book FBook;
};

class Dialog : public TOleDispatch {
 public:
  Dialog(std::shared_ptr<officeserver::detail::ExcelApp> app, int number) : FApp(std::move(app)), FNumber(number) {}
  bool Show();
  const TDispatchTable& DispatchTable() const override;

 private:
  std::shared_ptr<officeserver::detail::ExcelApp> FApp;
  int FNumber;
};

class Dialogs : public TOleDispatch {
 public:
  explicit Dialogs(std::shared_ptr<officeserver::detail::ExcelApp> app) : FApp(std::move(app)) {}
  // Dialog numbers 8, 54 and 222; others raise DISP_E_BADINDEX.
  DialogPtr Item(int number);
  const TDispatchTable& DispatchTable() const override;
  String DefaultMember() const override { return u"Item"; }

 private:
  std::shared_ptr<officeserver::detail::ExcelApp> FApp;
};

class Workbook : public TOleDispatch {
 public:
  explicit Workbook(Book book) : FBook(std::move(book)) {}
  String Name();
  String FullName();
  bool Saved();
  void SetSaved(bool saved);
  SheetsPtr Worksheets();
  SheetsPtr Sheets() { return Worksheets(); }
  WorksheetPtr ActiveSheet();
  WindowPtr Window();
  void Activate();
  void Save();
  // FileFormat -4143 / 56: the classic workbook; 51: the XML workbook; left out: by the
  // extension. Passwords other than empty are refused (the layer does not encrypt).
  void SaveAs(const String& Filename, const OleVariant& FileFormat = {}, const OleVariant& Password = {},
              const OleVariant& WriteResPassword = {}, const OleVariant& ReadOnlyRecommended = {},
              const OleVariant& CreateBackup = {}, const OleVariant& AccessMode = {});
  // SaveChanges True saves first (Filename: save as); False or left out drops the changes.
  void Close(const OleVariant& SaveChanges = {}, const OleVariant& Filename = {});
  bool IsOpen() const;
  const TDispatchTable& DispatchTable() const override;
  const Book& BookRef() const { return FBook; }

 private:
  Book FBook;
};

class Workbooks : public TOleDispatch {
 public:
  explicit Workbooks(std::shared_ptr<officeserver::detail::ExcelApp> app) : FApp(std::move(app)) {}
  int Count();
  WorkbookPtr Item(const OleVariant& index);
  // Opens a workbook; every other argument of the described interface may be passed by name
  // and is ignored, except ReadOnly.
  WorkbookPtr Open(const String& Filename, const OleVariant& UpdateLinks = {}, const OleVariant& ReadOnly = {});
  // A new workbook with one sheet.
  WorkbookPtr Add(const OleVariant& Template = {});
  void Close();
  const TDispatchTable& DispatchTable() const override;
  String DefaultMember() const override { return u"Item"; }

 private:
  std::shared_ptr<officeserver::detail::ExcelApp> FApp;
};

class Application : public TOleDispatch {
 public:
  explicit Application(std::shared_ptr<officeserver::detail::ExcelApp> app) : FApp(std::move(app)) {}
  WorkbooksPtr Workbooks();
  WorkbookPtr ActiveWorkbook();
  WindowPtr ActiveWindow();
  WorksheetPtr ActiveSheet();
  RangePtr ActiveCell();
  DialogsPtr Dialogs();
  String Version();
  bool Visible();
  void SetVisible(bool v);
  int WindowState();
  void SetWindowState(int s);
  double Left();
  void SetLeft(double points);
  double Top();
  void SetTop(double points);
  double Width();
  void SetWidth(double points);
  double Height();
  void SetHeight(double points);
  bool DisplayFormulaBar();
  void SetDisplayFormulaBar(bool on);
  bool DisplayAlerts();
  void SetDisplayAlerts(bool on);
  bool ScreenUpdating();
  void SetScreenUpdating(bool on);
  int CutCopyMode() { return 0; }
  void SetCutCopyMode(int) {}
  String ActivePrinter();
  OleVariant ExecuteExcel4Macro(const String& macro);
  OleVariant ConvertFormula(const String& Formula, int FromReferenceStyle, const OleVariant& ToReferenceStyle = {},
                            const OleVariant& ToAbsolute = {}, const OleVariant& RelativeTo = {});
  // "^p" opens the print dialog; other keys raise.
  void SendKeys(const String& keys, const OleVariant& Wait = {});
  void Quit();
  const TDispatchTable& DispatchTable() const override;

  const std::shared_ptr<officeserver::detail::ExcelApp>& App() const { return FApp; }

 private:
  std::shared_ptr<officeserver::detail::ExcelApp> FApp;
};

}  // namespace Excel
