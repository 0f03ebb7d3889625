// The late-bound members of the spreadsheet's objects: one table per class, resolved against
// the typed members (ExcelObjects.h), with the argument names of the described interface.
#include "platform/officeserver/ExcelObjects.h"

namespace Excel {

namespace {

// Gives script-style callers access to the spreadsheet objects by member name. Each class has a
// table, built at its first use, that ties a name to small functions which convert the variant
// arguments, call the typed member and wrap its result back into a variant. The functions capture
// nothing and receive the target object as an argument, so one table serves all instances of its
// class. Argument names are listed in the order of the indexes the functions read, so the two must
// change together. Object results pass through one helper that turns a null pointer into an empty
// variant.
template <class T>
OleVariant V(const std::shared_ptr<T>& p) {
  return p ? OleVariant(std::static_pointer_cast<TOleDispatch>(p)) : OleVariant();
}

// An argument as given: Empty when left out.
OleVariant Arg(const TDispatchArgs& a, std::size_t i) { return a.Has(i) ? a[i] : OleVariant(); }

// Unwraps an argument that must be a range. Another kind of object fails the dynamic cast and
// gives a type mismatch, so the typed member never receives a null range from here.
RangePtr AsRange(const OleVariant& v) {
  auto r = std::dynamic_pointer_cast<Range>(v.AsObject());
  if (!r) throw EOleSysError(u"A range was expected", DISP_E_TYPEMISMATCH);
  return r;
}

using M = TDispatchTable::MethodFn;

}  // namespace

// The table is a function-local static, so it is filled once, on the first lookup, and C++
// guarantees that concurrent first calls build it only once. The returned reference stays valid
// until the program ends.
const TDispatchTable& Range::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Value", [](TOleDispatch& s) { return Self<Range>(s).Value(); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Range>(s).SetValue(v); });
    t.Property(u"Value2", [](TOleDispatch& s) { return Self<Range>(s).Value2(); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Range>(s).SetValue2(v); });
    // Assigned values are turned into a string before they reach SetFormula, unlike Value and
    // Value2, whose setters receive the variant itself.
    t.Property(u"Formula", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Formula()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Range>(s).SetFormula(v.AsString()); });
    // Registered with a getter and no setter, like Row, Column, Count and Worksheet below:
    // late-bound callers can read these but have no typed setter behind an assignment.
    t.Property(u"Text", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Text()); });
    t.Property(u"Row", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Row()); });
    t.Property(u"Column", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Column()); });
    t.Property(u"Count", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Count()); });
    t.Property(u"Worksheet", [](TOleDispatch& s) { return V(Self<Range>(s).Worksheet()); });
    t.Method(u"Address", {u"RowAbsolute", u"ColumnAbsolute"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // The typed member takes one flag for both parts, and a left-out argument counts as true.
      // Address() therefore asks for the absolute form, and a false for either argument asks for
      // the relative one.
      return OleVariant(Self<Range>(s).Address(a.Bool(0, true) && a.Bool(1, true)));
    });
    // Left-out indexes default to 1, so Cells(3) means row 3, column 1, and Cells without
    // arguments means the range's first cell.
    t.IndexedProperty(u"Cells", {u"RowIndex", u"ColumnIndex"}, [](TOleDispatch& s, TDispatchArgs& a) {
      return V(Self<Range>(s).Cells(a.Int(0, 1), a.Int(1, 1)));
    });
    // The same call as Cells under a second name; a change to one belongs in the other too.
    t.IndexedProperty(u"Item", {u"RowIndex", u"ColumnIndex"}, [](TOleDispatch& s, TDispatchArgs& a) {
      return V(Self<Range>(s).Cells(a.Int(0, 1), a.Int(1, 1)));
    });
    t.Property(u"EntireRow", [](TOleDispatch& s) { return V(Self<Range>(s).EntireRow()); });
    t.Property(u"EntireColumn", [](TOleDispatch& s) { return V(Self<Range>(s).EntireColumn()); });
    // The typed member's result is not used; the late-bound call answers true once it returns, and
    // a failure travels as an exception instead. The other action methods of this table follow the
    // same pattern.
    t.Method(u"Select", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Range>(s).Select(); return OleVariant(true); });
    t.Method(u"Activate", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Range>(s).Activate(); return OleVariant(true); });
    t.Method(u"Copy", {u"Destination"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // The destination goes on as a variant, Empty when left out, so the typed member can tell a
      // copy without a destination from one with it.
      Self<Range>(s).Copy(Arg(a, 0));
      return OleVariant(true);
    });
    t.Method(u"ClearContents", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Range>(s).ClearContents(); return OleVariant(true); });
    t.Method(u"Clear", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Range>(s).Clear(); return OleVariant(true); });
    t.Method(u"AutoFill", {u"Destination", u"Type"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // Destination is needed and must be a range. A left-out Type becomes xlFillDefault (0), so a
      // caller may give the destination alone.
      Self<Range>(s).AutoFill(AsRange(a[0]), a.Int(1, xlFillDefault));
      return OleVariant(true);
    });
    t.Property(u"Locked", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Locked()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Range>(s).SetLocked(v.AsBool()); });
    // CopyOrigin is listed so that a call naming it can be matched, but only Shift is handed on.
    t.Method(u"Insert", {u"Shift", u"CopyOrigin"}, [](TOleDispatch& s, TDispatchArgs& a) {
      Self<Range>(s).Insert(Arg(a, 0));
      return OleVariant(true);
    });
    t.Method(u"Delete", {u"Shift"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // Shift stays a variant, so Empty reaches the typed member and the choice of a default
      // direction is made there, not in this table.
      Self<Range>(s).Delete(Arg(a, 0));
      return OleVariant(true);
    });
    // The position and size of a range are read-only here, while RowHeight and ColumnWidth below
    // also accept values. For shapes, by contrast, the same four names can be set.
    t.Property(u"Left", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Left()); });
    t.Property(u"Top", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Top()); });
    t.Property(u"Width", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Width()); });
    t.Property(u"Height", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).Height()); });
    t.Property(u"RowHeight", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).RowHeight()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Range>(s).SetRowHeight(v.AsDouble()); });
    t.Property(u"ColumnWidth", [](TOleDispatch& s) { return OleVariant(Self<Range>(s).ColumnWidth()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Range>(s).SetColumnWidth(v.AsDouble()); });
    return t;
  }();
  return table;
}

// The geometry setters convert to floating point, so whole numbers and fractions both work, while
// Placement is converted to an integer and takes the xlMoveAndSize, xlMove and xlFreeFloating
// codes.
const TDispatchTable& Shape::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Name", [](TOleDispatch& s) { return OleVariant(Self<Shape>(s).Name()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Shape>(s).SetName(v.AsString()); });
    t.Property(u"Left", [](TOleDispatch& s) { return OleVariant(Self<Shape>(s).Left()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Shape>(s).SetLeft(v.AsDouble()); });
    t.Property(u"Top", [](TOleDispatch& s) { return OleVariant(Self<Shape>(s).Top()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Shape>(s).SetTop(v.AsDouble()); });
    t.Property(u"Width", [](TOleDispatch& s) { return OleVariant(Self<Shape>(s).Width()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Shape>(s).SetWidth(v.AsDouble()); });
    t.Property(u"Height", [](TOleDispatch& s) { return OleVariant(Self<Shape>(s).Height()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Shape>(s).SetHeight(v.AsDouble()); });
    t.Property(u"Placement", [](TOleDispatch& s) { return OleVariant(Self<Shape>(s).Placement()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Shape>(s).SetPlacement(v.AsInteger()); });
    // Returns an empty variant, whereas the range's Delete answers true.
    t.Method(u"Delete", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Shape>(s).Delete(); return OleVariant(); });
    return t;
  }();
  return table;
}

const TDispatchTable& Shapes::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Count", [](TOleDispatch& s) { return OleVariant(Self<Shapes>(s).Count()); });
    // The index is passed on unconverted, so its interpretation belongs to the typed Item.
    t.IndexedProperty(u"Item", {u"Index"}, [](TOleDispatch& s, TDispatchArgs& a) { return V(Self<Shapes>(s).Item(a[0])); });
    t.Method(u"AddPicture", {u"Filename", u"LinkToFile", u"SaveWithDocument", u"Left", u"Top", u"Width", u"Height"},
             [](TOleDispatch& s, TDispatchArgs& a) {
               // With a file name and a position only, the call becomes LinkToFile msoFalse (0),
               // SaveWithDocument msoTrue (-1) and -1 for both Width and Height. The typed member
               // sees -1 as the sign that a size was left out, so these defaults must stay in step
               // with it.
               return V(Self<Shapes>(s).AddPicture(a.Str(0), a.Int(1, msoFalse), a.Int(2, msoTrue), a.Dbl(3), a.Dbl(4),
                                                   a.Dbl(5, -1), a.Dbl(6, -1)));
             });
    return t;
  }();
  return table;
}

// Properties only, each readable and writable. The setters convert by kind: codes such as
// xlLandscape (2) or xlPaperA4 (9) as integers, margins as floating point, the centring switches
// as booleans and the print area as text.
const TDispatchTable& PageSetup::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Orientation", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).Orientation()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetOrientation(v.AsInteger()); });
    t.Property(u"PaperSize", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).PaperSize()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetPaperSize(v.AsInteger()); });
    t.Property(u"LeftMargin", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).LeftMargin()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetLeftMargin(v.AsDouble()); });
    t.Property(u"RightMargin", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).RightMargin()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetRightMargin(v.AsDouble()); });
    t.Property(u"TopMargin", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).TopMargin()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetTopMargin(v.AsDouble()); });
    t.Property(u"BottomMargin", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).BottomMargin()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetBottomMargin(v.AsDouble()); });
    // Converted to an integer on assignment, so this table passes on a number only; the page's
    // zoom is separate from the window's Zoom, which is registered in the window's own table.
    t.Property(u"Zoom", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).Zoom()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetZoom(v.AsInteger()); });
    t.Property(u"CenterHorizontally", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).CenterHorizontally()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetCenterHorizontally(v.AsBool()); });
    t.Property(u"CenterVertically", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).CenterVertically()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetCenterVertically(v.AsBool()); });
    t.Property(u"PrintArea", [](TOleDispatch& s) { return OleVariant(Self<PageSetup>(s).PrintArea()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<PageSetup>(s).SetPrintArea(v.AsString()); });
    return t;
  }();
  return table;
}

const TDispatchTable& Worksheet::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Name", [](TOleDispatch& s) { return OleVariant(Self<Worksheet>(s).Name()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Worksheet>(s).SetName(v.AsString()); });
    // Index and Type have getters only: a sheet's place and kind cannot be assigned through this
    // table, while its Name can.
    t.Property(u"Index", [](TOleDispatch& s) { return OleVariant(Self<Worksheet>(s).Index()); });
    t.Property(u"Type", [](TOleDispatch& s) { return OleVariant(Self<Worksheet>(s).Type()); });
    t.Method(u"Activate", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Worksheet>(s).Activate(); return OleVariant(); });
    // Replace is accepted by name but not read; the typed Select takes no arguments, so the call
    // acts the same whatever is passed.
    t.Method(u"Select", {u"Replace"}, [](TOleDispatch& s, TDispatchArgs&) { Self<Worksheet>(s).Select(); return OleVariant(); });
    t.Method(u"Delete", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Worksheet>(s).Delete(); return OleVariant(); });
    t.IndexedProperty(u"Range", {u"Cell1", u"Cell2"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // Cell1 is passed as given and Cell2 as Empty when left out, so the typed member can tell a
      // one-argument range from one spanned by two corners.
      return V(Self<Worksheet>(s).Range(a[0], Arg(a, 1)));
    });
    t.IndexedProperty(u"Cells", {u"RowIndex", u"ColumnIndex"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // Without a row index the result is the sheet's whole cell range, not a single cell. With
      // one, the column defaults to 1: Cells(4) becomes CellsItem(4, 1), and Cells(4, 2) becomes
      // CellsItem(4, 2). The range's own Cells differs, as it always returns a cell.
      if (!a.Has(0)) return V(Self<Worksheet>(s).Cells());
      return V(Self<Worksheet>(s).CellsItem(a.Int(0), a.Int(1, 1)));
    });
    t.Property(u"UsedRange", [](TOleDispatch& s) { return V(Self<Worksheet>(s).UsedRange()); });
    // A left-out index means the first row, and Columns does the same with the first column;
    // neither returns the full set when called without an argument.
    t.IndexedProperty(u"Rows", {u"RowIndex"}, [](TOleDispatch& s, TDispatchArgs& a) { return V(Self<Worksheet>(s).Rows(a.Int(0, 1))); });
    t.IndexedProperty(u"Columns", {u"ColumnIndex"}, [](TOleDispatch& s, TDispatchArgs& a) {
      return V(Self<Worksheet>(s).Columns(a.Int(0, 1)));
    });
    t.Property(u"DisplayPageBreaks", [](TOleDispatch& s) { return OleVariant(Self<Worksheet>(s).DisplayPageBreaks()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Worksheet>(s).SetDisplayPageBreaks(v.AsBool()); });
    t.Property(u"ScrollArea", [](TOleDispatch& s) { return OleVariant(Self<Worksheet>(s).ScrollArea()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Worksheet>(s).SetScrollArea(v.AsString()); });
    t.Method(u"Protect", {u"Password", u"DrawingObjects", u"Contents", u"Scenarios", u"UserInterfaceOnly"},
             [](TOleDispatch& s, TDispatchArgs& a) {
               // All five arguments travel as variants, so one that was left out stays
               // distinguishable from an explicit false, and the defaults are decided in the typed
               // member.
               Self<Worksheet>(s).Protect(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3), Arg(a, 4));
               return OleVariant();
             });
    t.Method(u"Unprotect", {u"Password"}, [](TOleDispatch& s, TDispatchArgs& a) {
      Self<Worksheet>(s).Unprotect(Arg(a, 0));
      return OleVariant();
    });
    // Read-only by design of the table: the state changes through Protect and Unprotect.
    t.Property(u"ProtectContents", [](TOleDispatch& s) { return OleVariant(Self<Worksheet>(s).ProtectContents()); });
    t.Property(u"Shapes", [](TOleDispatch& s) { return V(Self<Worksheet>(s).Shapes()); });
    t.Property(u"PageSetup", [](TOleDispatch& s) { return V(Self<Worksheet>(s).PageSetup()); });
    t.Method(u"PrintOut", {u"From", u"To", u"Copies", u"Preview", u"ActivePrinter", u"PrintToFile", u"Collate", u"PrToFileName"},
             [](TOleDispatch& s, TDispatchArgs& a) {
               // The eight arguments are passed by position in the order of the names above.
               // Swapping two names without swapping the indexes would, for example, send a From
               // page number in as To.
               Self<Worksheet>(s).PrintOut(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3), Arg(a, 4), Arg(a, 5), Arg(a, 6), Arg(a, 7));
               return OleVariant();
             });
    return t;
  }();
  return table;
}

// Serves the object returned by both Worksheets and Sheets of a workbook, which are the two ways
// late-bound callers get here.
const TDispatchTable& Sheets::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Count", [](TOleDispatch& s) { return OleVariant(Self<Sheets>(s).Count()); });
    // The variant's type matters to the typed Item: a string is looked up as an exact sheet name
    // and a number as a position from 1. Converting it here would lose that difference.
    t.IndexedProperty(u"Item", {u"Index"}, [](TOleDispatch& s, TDispatchArgs& a) { return V(Self<Sheets>(s).Item(a[0])); });
    t.Method(u"Add", {u"Before", u"After", u"Count", u"Type"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // Left-out arguments arrive as Empty, and Add then works out its own defaults: one worksheet
      // in front of the active sheet. The result is the worksheet that was added last, already
      // activated.
      return V(Self<Sheets>(s).Add(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3)));
    });
    return t;
  }();
  return table;
}

const TDispatchTable& Window::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // An empty variant comes back if the workbook has no sheet to offer, because the typed member
    // then returns null.
    t.Property(u"ActiveSheet", [](TOleDispatch& s) { return V(Self<Window>(s).ActiveSheet()); });
    t.Property(u"ActiveCell", [](TOleDispatch& s) { return V(Self<Window>(s).ActiveCell()); });
    // Range checks are left to the typed setters: an unknown window state throws there, as does a
    // Zoom outside 10 to 400 further down.
    t.Property(u"WindowState", [](TOleDispatch& s) { return OleVariant(Self<Window>(s).WindowState()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Window>(s).SetWindowState(v.AsInteger()); });
    // This and the next two switches belong to the workbook's view. Both reading and setting them
    // throw while the window shows the print preview, and setting them leaves the workbook's saved
    // state alone.
    t.Property(u"DisplayWorkbookTabs", [](TOleDispatch& s) { return OleVariant(Self<Window>(s).DisplayWorkbookTabs()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Window>(s).SetDisplayWorkbookTabs(v.AsBool()); });
    t.Property(u"DisplayGridlines", [](TOleDispatch& s) { return OleVariant(Self<Window>(s).DisplayGridlines()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Window>(s).SetDisplayGridlines(v.AsBool()); });
    t.Property(u"DisplayHeadings", [](TOleDispatch& s) { return OleVariant(Self<Window>(s).DisplayHeadings()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Window>(s).SetDisplayHeadings(v.AsBool()); });
    t.Property(u"Zoom", [](TOleDispatch& s) { return OleVariant(Self<Window>(s).Zoom()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Window>(s).SetZoom(v.AsInteger()); });
    return t;
  }();
  return table;
}

const TDispatchTable& Dialog::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // The typed Show's result is handed back to the caller, unlike most action methods in these
    // tables, which answer with a fixed value.
    t.Method(u"Show", {}, [](TOleDispatch& s, TDispatchArgs&) { return OleVariant(Self<Dialog>(s).Show()); });
    return t;
  }();
  return table;
}

const TDispatchTable& Dialogs::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    // The index is converted to an integer, so a dialog is chosen by its code, such as
    // xlDialogPrint (8) or xlDialogPrintPreview (222), and not by a name.
    t.IndexedProperty(u"Item", {u"Index"}, [](TOleDispatch& s, TDispatchArgs& a) { return V(Self<Dialogs>(s).Item(a.Int(0))); });
    return t;
  }();
  return table;
}

// Name and FullName are read-only, since both follow from the document's URL; SaveAs is the member
// that changes them.
const TDispatchTable& Workbook::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Name", [](TOleDispatch& s) { return OleVariant(Self<Workbook>(s).Name()); });
    t.Property(u"FullName", [](TOleDispatch& s) { return OleVariant(Self<Workbook>(s).FullName()); });
    // Assigning true marks the document unmodified without storing it, so a later Close with
    // SaveChanges true and no file name skips the save.
    t.Property(u"Saved", [](TOleDispatch& s) { return OleVariant(Self<Workbook>(s).Saved()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Workbook>(s).SetSaved(v.AsBool()); });
    t.Property(u"Worksheets", [](TOleDispatch& s) { return V(Self<Workbook>(s).Worksheets()); });
    t.Property(u"Sheets", [](TOleDispatch& s) { return V(Self<Workbook>(s).Sheets()); });
    t.Property(u"ActiveSheet", [](TOleDispatch& s) { return V(Self<Workbook>(s).ActiveSheet()); });
    t.Method(u"Activate", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Workbook>(s).Activate(); return OleVariant(); });
    t.Method(u"Save", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Workbook>(s).Save(); return OleVariant(); });
    // Twelve argument names are accepted, so that calls written with the longer list still
    // resolve, but only the first seven are handed on. Filename is read as a string; the rest stay
    // variants, and an Empty FileFormat makes the typed member choose by the file's extension.
    t.Method(u"SaveAs",
             {u"Filename", u"FileFormat", u"Password", u"WriteResPassword", u"ReadOnlyRecommended", u"CreateBackup",
              u"AccessMode", u"ConflictResolution", u"AddToMru", u"TextCodepage", u"TextVisualLayout", u"Local"},
             [](TOleDispatch& s, TDispatchArgs& a) {
               Self<Workbook>(s).SaveAs(a.Str(0), Arg(a, 1), Arg(a, 2), Arg(a, 3), Arg(a, 4), Arg(a, 5), Arg(a, 6));
               return OleVariant();
             });
    // RouteWorkbook is accepted and not passed on. A left-out SaveChanges arrives as Empty, which
    // the typed Close treats like false: the workbook closes without saving and without asking.
    t.Method(u"Close", {u"SaveChanges", u"Filename", u"RouteWorkbook"}, [](TOleDispatch& s, TDispatchArgs& a) {
      Self<Workbook>(s).Close(Arg(a, 0), Arg(a, 1));
      return OleVariant();
    });
    return t;
  }();
  return table;
}

// Reaches the application's list of open books. Positions given to Item can shift after a close,
// because the typed members remove closed books before they count or look up.
const TDispatchTable& Workbooks::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Count", [](TOleDispatch& s) { return OleVariant(Self<Workbooks>(s).Count()); });
    t.IndexedProperty(u"Item", {u"Index"}, [](TOleDispatch& s, TDispatchArgs& a) { return V(Self<Workbooks>(s).Item(a[0])); });
    // Fifteen names are accepted and three are handed on. Of those, the typed Open acts on
    // Filename and ReadOnly; an Empty ReadOnly leaves the load property out altogether, which
    // differs from passing false.
    t.Method(u"Open",
             {u"Filename", u"UpdateLinks", u"ReadOnly", u"Format", u"Password", u"WriteResPassword", u"IgnoreReadOnlyRecommended",
              u"Origin", u"Delimiter", u"Editable", u"Notify", u"Converter", u"AddToMru", u"Local", u"CorruptLoad"},
             [](TOleDispatch& s, TDispatchArgs& a) { return V(Self<Workbooks>(s).Open(a.Str(0), Arg(a, 1), Arg(a, 2))); });
    // Without a template the typed member makes a blank workbook; a non-empty one is used as the
    // source of a new untitled document.
    t.Method(u"Add", {u"Template"}, [](TOleDispatch& s, TDispatchArgs& a) { return V(Self<Workbooks>(s).Add(Arg(a, 0))); });
    // Takes no arguments and closes every open workbook, dropping unsaved changes.
    t.Method(u"Close", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Workbooks>(s).Close(); return OleVariant(); });
    return t;
  }();
  return table;
}

// The root of the object tree for late-bound callers: the Active members and Workbooks lead to the
// other classes. With no workbook open a null result is returned to the script as an empty variant
// rather than as an error.
const TDispatchTable& Application::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Workbooks", [](TOleDispatch& s) { return V(Self<Application>(s).Workbooks()); });
    t.Property(u"ActiveWorkbook", [](TOleDispatch& s) { return V(Self<Application>(s).ActiveWorkbook()); });
    t.Property(u"ActiveWindow", [](TOleDispatch& s) { return V(Self<Application>(s).ActiveWindow()); });
    t.Property(u"ActiveSheet", [](TOleDispatch& s) { return V(Self<Application>(s).ActiveSheet()); });
    t.Property(u"ActiveCell", [](TOleDispatch& s) { return V(Self<Application>(s).ActiveCell()); });
    t.Property(u"Dialogs", [](TOleDispatch& s) { return V(Self<Application>(s).Dialogs()); });
    // Without a setter, as are ActivePrinter and the object-valued members above; window geometry
    // and display switches below can be assigned.
    t.Property(u"Version", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).Version()); });
    t.Property(u"Visible", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).Visible()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetVisible(v.AsBool()); });
    t.Property(u"WindowState", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).WindowState()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetWindowState(v.AsInteger()); });
    t.Property(u"Left", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).Left()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetLeft(v.AsDouble()); });
    t.Property(u"Top", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).Top()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetTop(v.AsDouble()); });
    t.Property(u"Width", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).Width()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetWidth(v.AsDouble()); });
    t.Property(u"Height", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).Height()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetHeight(v.AsDouble()); });
    t.Property(u"DisplayFormulaBar", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).DisplayFormulaBar()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetDisplayFormulaBar(v.AsBool()); });
    t.Property(u"DisplayAlerts", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).DisplayAlerts()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetDisplayAlerts(v.AsBool()); });
    t.Property(u"ScreenUpdating", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).ScreenUpdating()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetScreenUpdating(v.AsBool()); });
    t.Property(u"CutCopyMode", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).CutCopyMode()); },
               [](TOleDispatch& s, const OleVariant& v) { Self<Application>(s).SetCutCopyMode(v.IsEmpty() ? 0 : v.AsInteger()); });
    t.Property(u"ActivePrinter", [](TOleDispatch& s) { return OleVariant(Self<Application>(s).ActivePrinter()); });
    t.Method(u"ExecuteExcel4Macro", {u"String"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // The typed member already returns a variant, as ConvertFormula does, so it is passed back
      // without wrapping.
      return Self<Application>(s).ExecuteExcel4Macro(a.Str(0));
    });
    t.Method(u"ConvertFormula", {u"Formula", u"FromReferenceStyle", u"ToReferenceStyle", u"ToAbsolute", u"RelativeTo"},
             [](TOleDispatch& s, TDispatchArgs& a) {
               // The source style defaults to xlA1 (1). The target style, ToAbsolute and
               // RelativeTo stay Empty when left out, so the typed member sees that no conversion
               // target was named instead of receiving a made-up code.
               return Self<Application>(s).ConvertFormula(a.Str(0), a.Int(1, xlA1), Arg(a, 2), Arg(a, 3), Arg(a, 4));
             });
    t.Method(u"SendKeys", {u"Keys", u"Wait"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // Wait is passed as a variant, so its default is settled by the typed member.
      Self<Application>(s).SendKeys(a.Str(0), Arg(a, 1));
      return OleVariant();
    });
    t.Method(u"Quit", {}, [](TOleDispatch& s, TDispatchArgs&) { Self<Application>(s).Quit(); return OleVariant(); });
    return t;
  }();
  return table;
}

}  // namespace Excel
