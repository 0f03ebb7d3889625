// Every member the spreadsheet host calls by name is in its object's late-bound table, with
// the argument names it passes (no office needed: the tables are static).
#include <gtest/gtest.h>

#include "platform/officeserver/ExcelObjects.h"

namespace {

// Checks that a late-bound caller can find the spreadsheet members it needs by name. Each entry
// pairs an object's dispatch table with the member names and leading argument names expected in
// it. The test builds one object of each kind, collects these entries in a list, then looks up
// every name in lower case and compares the arguments by position. Nothing is invoked on the
// objects beyond fetching their tables, so they need no live document behind them.
struct Expect {
  const char* Object;
  const TDispatchTable* Table;
  // An empty argument list checks only that the name exists; it does not claim that the member
  // takes no arguments.
  std::vector<std::pair<String, std::vector<String>>> Members;  // name, argument names
};

TEST(SpreadsheetDispatch, TheHostsMembersAreThere) {
  using namespace Excel;
  // The objects are locals of the test, so they outlive the table pointers gathered below and used
  // in the loop.
  Range range(nullptr, nullptr, {});
  Worksheet sheet(nullptr, nullptr);
  Sheets sheets(nullptr);
  Workbook book(nullptr);
  Workbooks books(nullptr);
  Application app(nullptr);
  Window window(nullptr);
  Dialogs dialogs(nullptr);
  Dialog dialog(nullptr, 8);
  Shapes shapes(nullptr, nullptr);
  Shape shape(nullptr, nullptr);
  PageSetup setup(nullptr, nullptr);
  // Argument names must stand in the table's own order, because they are compared by index: for
  // SaveAs, FileFormat has to be at index 1.
  const std::vector<Expect> all{
      {"Application", &app.DispatchTable(),
       {{u"Workbooks", {}}, {u"ActiveWorkbook", {}}, {u"ActiveWindow", {}}, {u"ActiveCell", {}}, {u"Dialogs", {}},
        {u"Version", {}}, {u"Visible", {}}, {u"WindowState", {}}, {u"Left", {}}, {u"Top", {}}, {u"Width", {}},
        {u"Height", {}}, {u"DisplayFormulaBar", {}}, {u"DisplayAlerts", {}}, {u"ScreenUpdating", {}},
        {u"CutCopyMode", {}}, {u"ExecuteExcel4Macro", {u"String"}},
        {u"ConvertFormula", {u"Formula", u"FromReferenceStyle", u"ToReferenceStyle", u"ToAbsolute"}},
        {u"SendKeys", {u"Keys"}}, {u"Quit", {}}}},
      {"Workbooks", &books.DispatchTable(), {{u"Open", {u"Filename"}}, {u"Count", {}}, {u"Item", {u"Index"}}}},
      {"Workbook", &book.DispatchTable(),
       {{u"Saved", {}}, {u"Name", {}}, {u"FullName", {}}, {u"Worksheets", {}}, {u"Sheets", {}}, {u"ActiveSheet", {}},
        {u"Save", {}},
        {u"SaveAs", {u"Filename", u"FileFormat", u"Password", u"WriteResPassword", u"ReadOnlyRecommended",
                     u"CreateBackup", u"AccessMode"}},
        {u"Close", {u"SaveChanges"}}}},
      {"Sheets", &sheets.DispatchTable(), {{u"Count", {}}, {u"Item", {u"Index"}}, {u"Add", {u"Before", u"After", u"Count", u"Type"}}}},
      {"Worksheet", &sheet.DispatchTable(),
       {{u"Name", {}}, {u"Index", {}}, {u"Type", {}}, {u"Activate", {}}, {u"Delete", {}}, {u"Range", {u"Cell1", u"Cell2"}},
        {u"Cells", {u"RowIndex", u"ColumnIndex"}}, {u"DisplayPageBreaks", {}}, {u"ScrollArea", {}},
        {u"Protect", {u"Password", u"DrawingObjects", u"Contents", u"Scenarios", u"UserInterfaceOnly"}},
        {u"Shapes", {}}, {u"PageSetup", {}},
        {u"PrintOut", {u"From", u"To", u"Copies", u"Preview", u"ActivePrinter", u"PrintToFile", u"Collate", u"PrToFileName"}}}},
      {"Range", &range.DispatchTable(),
       {{u"Row", {}}, {u"Column", {}}, {u"Value", {}}, {u"Value2", {}}, {u"Formula", {}}, {u"Text", {}},
        {u"Select", {}}, {u"Copy", {u"Destination"}}, {u"ClearContents", {}}, {u"AutoFill", {u"Destination", u"Type"}},
        {u"Locked", {}}, {u"EntireRow", {}}, {u"EntireColumn", {}}, {u"Insert", {u"Shift"}}, {u"Delete", {u"Shift"}},
        {u"Top", {}}, {u"Left", {}}, {u"Width", {}}, {u"Height", {}}, {u"Item", {u"RowIndex", u"ColumnIndex"}}}},
      {"Window", &window.DispatchTable(),
       {{u"ActiveSheet", {}}, {u"WindowState", {}}, {u"DisplayWorkbookTabs", {}}, {u"DisplayGridlines", {}},
        {u"DisplayHeadings", {}}, {u"Zoom", {}}}},
      {"Dialogs", &dialogs.DispatchTable(), {{u"Item", {u"Index"}}}},
      {"Dialog", &dialog.DispatchTable(), {{u"Show", {}}}},
      {"Shapes", &shapes.DispatchTable(),
       {{u"AddPicture", {u"Filename", u"LinkToFile", u"SaveWithDocument", u"Left", u"Top", u"Width", u"Height"}},
        {u"Count", {}}, {u"Item", {u"Index"}}}},
      {"Shape", &shape.DispatchTable(),
       {{u"Placement", {}}, {u"Top", {}}, {u"Left", {}}, {u"Width", {}}, {u"Height", {}}, {u"Name", {}}}},
      {"PageSetup", &setup.DispatchTable(), {{u"Orientation", {}}, {u"Zoom", {}}, {u"PrintArea", {}}, {u"LeftMargin", {}}}},
  };
  for (const Expect& e : all)
    for (const auto& [name, params] : e.Members) {
      // Names the member in a failure message, for example Range.AutoFill, since the assertions
      // below are shared by all entries.
      SCOPED_TRACE(std::string(e.Object) + "." + StringToUtf8(name));
      // Names resolve without regard to letter case, as late binding does.
      String lower = name;
      // Only A to Z are shifted, so Value2 is looked up as value2 with its digit untouched.
      for (auto& c : lower) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
      const auto* m = e.Table->Find(lower);
      // A missing member ends the whole test here, before the null result could be dereferenced;
      // entries after it are not checked in that run.
      ASSERT_NE(m, nullptr);
      // Only the listed arguments are compared, so a table entry may have further ones after them.
      for (size_t i = 0; i < params.size(); ++i) {
        // Stops before the index below would run past a shorter parameter list.
        ASSERT_LT(i, m->Params.size());
        EXPECT_EQ(m->Params[i], params[i]);
      }
    }
  // An unknown name must give null, otherwise the lookups above would prove nothing.
  EXPECT_EQ(app.DispatchTable().Find(u"NoSuchMember"), nullptr);
}

}  // namespace
