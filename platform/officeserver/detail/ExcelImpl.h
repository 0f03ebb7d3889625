#pragma once
// The inside of the spreadsheet object model: the state behind Application, Workbook and
// Worksheet objects, and the event queue. Only .cpp files of platform/officeserver include it.
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/officeserver/ExcelObjects.h"
#include "platform/officeserver/detail/Connection.h"
#include "platform/officeserver/detail/Uno.h"

namespace officeserver::detail {

struct ExcelBook;
class ExcelListeners;

// One event from the office, kept until the GUI thread delivers it.
struct ExcelEvent {
  enum Kind { SheetActivate, Change, SelectionChange } What;
  std::weak_ptr<ExcelBook> Book;
  Reference<css::uno::XInterface> Subject;  // the sheet (activation), the changed range, the controller
  Excel::RangePtr Target;                   // a change made through this layer: known already
};

// Sinks of the wrappers: the application's sheet activation, a worksheet wrapper's changes.
struct ExcelSinks {
  std::function<void(const Excel::WorksheetPtr&)> SheetActivate;
  // (sheet the wrapper is connected to, target)
  std::function<void(const Excel::RangePtr&)> Change;
  std::function<void(const Excel::RangePtr&)> SelectionChange;
  std::function<Reference<css::sheet::XSpreadsheet>()> SheetOfInterest;  // for Change/SelectionChange
};

struct ExcelApp : std::enable_shared_from_this<ExcelApp> {
  ConnectionCore* Core = nullptr;  // null when not connected
  std::vector<std::shared_ptr<ExcelBook>> Books;
  bool DisplayAlerts = true;
  bool ScreenUpdating = true;
  bool FormulaBar = true;
  bool Visible = true;
  int WindowState = xlNormal;
  int ControllerHook = 0;

  ConnectionCore& C() const;
  template <class F>
  auto Call(std::u16string_view what, F&& f) -> decltype(f()) {
    return C().Call(what, std::forward<F>(f));
  }
  // A call that keeps held writes held (ConnectionCore::Lookup): sheet positions and the like.
  template <class F>
  auto Lookup(std::u16string_view what, F&& f) -> decltype(f()) {
    return C().Lookup(what, std::forward<F>(f));
  }
  std::shared_ptr<ExcelBook> Active();  // the book of the frame, else the last opened; may be null
  std::shared_ptr<ExcelBook> Adopt(const Reference<css::lang::XComponent>& doc);
  void Forget(const ExcelBook* b);

  // ---- events ----
  int AddSinks(ExcelSinks s);
  bool HasChangeSinks();
  void RemoveSinks(int id);
  // From any thread: keep the event and post its delivery to the GUI thread.
  void Post(ExcelEvent e);
  // On the GUI thread: deliver what is waiting, in order. Calls of this layer that cause
  // events run it before they return.
  void Deliver();

  std::mutex EventLock;
  std::deque<ExcelEvent> Events;
  std::map<int, ExcelSinks> Sinks;
  int NextSink = 1;
  bool Delivering = false;
};

struct ExcelSheetRef {
  Reference<css::sheet::XSpreadsheet> Sheet;
};

struct ExcelShapeRef {
  Reference<css::drawing::XShape> Shape;
  Reference<css::sheet::XSpreadsheet> Sheet;
};

// Numbers written into cells, held for the end of the burst (ConnectionCore::Hold) and then
// written as blocks (setDataArray), per sheet in the order the sheets were first written.
struct HeldValues : ConnectionCore::HeldWrites {
  struct Sheet {
    Reference<css::sheet::XSpreadsheet> S;
    std::map<std::pair<int, int>, double> Cells;  // (row, column), 1-based
  };
  std::mutex Lock;
  std::vector<Sheet> Sheets;
  void Flush() override;
};

struct ExcelBook : std::enable_shared_from_this<ExcelBook> {
  std::weak_ptr<ExcelApp> App;
  Reference<css::lang::XComponent> Component;
  Reference<css::sheet::XSpreadsheetDocument> Doc;
  Reference<css::frame::XModel> Model;
  bool Open = true;
  String PrinterName;  // set by PrintOut's ActivePrinter
  // Scroll areas kept per sheet (the office has none).
  std::vector<std::pair<Reference<css::sheet::XSpreadsheet>, String>> ScrollAreas;
  ExcelListeners* Listeners = nullptr;  // owned through ListenerRef
  Reference<css::uno::XInterface> ListenerRef;
  Reference<css::frame::XController> HookedController;
  std::recursive_mutex AttachLock;
  String LastActivated;  // name of the sheet the last activation event reported
  Excel::CellBlock LastSelection{0, 0, 0, 0};
  Reference<css::sheet::XSpreadsheet> LastSelectionSheet;
  std::shared_ptr<HeldValues> Held = std::make_shared<HeldValues>();
  // Sheets found unprotected in the burst of that number (writes into them can be held).
  std::uint64_t UnprotectedBurst = 0;
  std::vector<Reference<css::sheet::XSpreadsheet>> Unprotected;

  std::shared_ptr<ExcelApp> A() const;
  template <class F>
  auto Call(std::u16string_view what, F&& f) -> decltype(f()) {
    CheckOpen();
    return A()->Call(what, std::forward<F>(f));
  }
  void CheckOpen() const;
  // The spreadsheet view, or null in the print preview.
  Reference<css::sheet::XSpreadsheetView> View();
  Reference<css::frame::XController> Controller();
  // Adds the listeners to the current controller when it is not the one they are on.
  void AttachListeners();
  void DetachListeners();

  Reference<css::sheet::XSpreadsheet> SheetAt(int index0);
  int SheetCount();
  int IndexOf(const Reference<css::sheet::XSpreadsheet>& s);  // 0-based, -1 when gone
  String NameOf(const Reference<css::sheet::XSpreadsheet>& s);
  Reference<css::sheet::XSpreadsheet> ActiveSheet();

  Excel::WorksheetPtr WorksheetOf(const Reference<css::sheet::XSpreadsheet>& s);
  Excel::RangePtr RangeOf(const Reference<css::uno::XInterface>& range);
};

// Runs an office command (".uno:PrintPreview") on the book's frame; with async on a thread of
// its own (commands that open a modal dialog), returning at once.
void DispatchCommand(const std::shared_ptr<ExcelBook>& b, const char* command,
                     const Sequence<css::beans::PropertyValue>& args = {}, bool async = false);

// The office makes a new object for a sheet at every request: sheets compare by position
// (which the objects keep up to date through moves and renames). Raw UNO calls: use inside Call.
int SheetIndex(const Reference<css::sheet::XSpreadsheet>& s);
bool SameSheet(const Reference<css::sheet::XSpreadsheet>& a, const Reference<css::sheet::XSpreadsheet>& b);

// The UNO range of a block on a sheet.
Reference<css::table::XCellRange> UnoRange(const Reference<css::sheet::XSpreadsheet>& s, const Excel::CellBlock& b);
// The block cut to the office's sheet size (it has fewer columns than the described one).
Excel::CellBlock ClampToSheet(const Reference<css::sheet::XSpreadsheet>& s, Excel::CellBlock b);
Excel::CellBlock BlockOf(const css::table::CellRangeAddress& a);
css::table::CellRangeAddress AddressOf(const Reference<css::sheet::XSpreadsheet>& s, const Excel::CellBlock& b);

// Points and the office's 1/100 mm.
inline int PointsToHmm(double pt) { return static_cast<int>(pt * 2540.0 / 72.0 + (pt >= 0 ? 0.5 : -0.5)); }
inline double HmmToPoints(double hmm) { return hmm * 72.0 / 2540.0; }

}  // namespace officeserver::detail
