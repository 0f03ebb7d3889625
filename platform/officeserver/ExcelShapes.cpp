// Shapes and pictures on a sheet: points outside, the office's 1/100 mm inside; placement as
// the anchor (a cell, moved or sized with it, or the sheet).
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/graphic/XGraphicProvider.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <filesystem>

#include "platform/officeserver/detail/ExcelImpl.h"

namespace Excel {

using namespace officeserver::detail;

namespace {

// Reads and changes the shapes on a sheet's draw page and puts new pictures there. Shapes finds or
// creates an office shape and hands it out in a Shape together with its sheet, which later moves,
// placement changes and deletion need. The office work runs inside FBook->Call under the name of
// the member concerned. Positions and sizes are converted between points and 1/100 mm at this
// border, and a shape anchored to a cell gets a new anchor when SetLeft or SetTop brings its
// corner over another cell.
Reference<css::drawing::XDrawPage> PageOf(const Reference<css::sheet::XSpreadsheet>& s) {
  // Marked deprecated in the IDL, yet the sheet's own draw page has no other way in.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return Reference<css::drawing::XDrawPageSupplier>(s, UNO_QUERY_THROW)->getDrawPage();
#pragma GCC diagnostic pop
}

// The cell whose area holds the point (1/100 mm from the sheet's corner).
Reference<css::table::XCell> CellAt(const Reference<css::sheet::XSpreadsheet>& s, sal_Int32 x, sal_Int32 y) {
  Reference<css::table::XColumnRowRange> cr(s, UNO_QUERY_THROW);
  // Adds up column widths or row heights from the start until the running end passes the point.
  // With widths of 2000 each, 1999 falls in item 0 and 2000 in item 1. A negative point gives the
  // first item, and one beyond the end gives the last.
  const auto walk = [](const Reference<css::container::XIndexAccess>& items, const char* size, sal_Int32 at) {
    sal_Int32 pos = 0;
    const sal_Int32 n = items->getCount();
    for (sal_Int32 i = 0; i < n; ++i) {
      sal_Int32 w = 0;
      Reference<css::beans::XPropertySet>(items->getByIndex(i), UNO_QUERY_THROW)->getPropertyValue(OUString::createFromAscii(size)) >>= w;
      if (at < pos + w) return i;
      pos += w;
    }
    return n - 1;
  };
  const sal_Int32 col = walk(Reference<css::container::XIndexAccess>(cr->getColumns(), UNO_QUERY_THROW), "Width", x);
  const sal_Int32 row = walk(Reference<css::container::XIndexAccess>(cr->getRows(), UNO_QUERY_THROW), "Height", y);
  return Reference<css::table::XCellRange>(s, UNO_QUERY_THROW)->getCellByPosition(col, row);
}

}  // namespace

}  // namespace Excel

namespace officeserver::detail {
// Placement of a shape, kept with the anchor: re-anchored where the shape moves to.
void Reanchor(const Reference<css::drawing::XShape>& shape, const Reference<css::sheet::XSpreadsheet>& sheet) {
  Reference<css::beans::XPropertySet> p(shape, UNO_QUERY_THROW);
  Reference<css::table::XCell> anchored;
  if (!(p->getPropertyValue("Anchor") >>= anchored) || !anchored.is()) return;  // on the sheet: free floating
  // The position is read before the anchor is touched, because it both picks the new cell and is
  // put back afterwards.
  const css::awt::Point at = shape->getPosition();
  const auto cell = Excel::CellAt(sheet, at.X, at.Y);
  Reference<css::sheet::XCellAddressable> a(anchored, UNO_QUERY), c(cell, UNO_QUERY);
  // When either address can't be obtained, the shape counts as moved and is anchored anew.
  const bool moved = !a.is() || !c.is() || a->getCellAddress().Column != c->getCellAddress().Column ||
                     a->getCellAddress().Row != c->getCellAddress().Row;
  if (moved) {
    bool resize = false;
    // Read before the anchor changes and written back at the end, so a move doesn't alter the
    // placement the user chose.
    p->getPropertyValue("ResizeWithCell") >>= resize;
    p->setPropertyValue("Anchor", Any(cell));
    shape->setPosition(at);  // the new anchor keeps the shape where it was put
    p->setPropertyValue("ResizeWithCell", Any(resize));
  }
}
}  // namespace officeserver::detail

namespace Excel {

int Shapes::Count() {
  return FBook->Call(u"Shapes.Count", [&] { return static_cast<int>(PageOf(FSheet->Sheet)->getCount()); });
}

// A string looks for the exact name, case included, and the first match in page order wins. Other
// variants are taken as a number from 1 to Count. A miss leaves the reference empty and is raised
// as a bad index after the office call has returned.
ShapePtr Shapes::Item(const OleVariant& index) {
  auto shape = FBook->Call(u"Shapes.Item", [&] {
    auto page = PageOf(FSheet->Sheet);
    Reference<css::drawing::XShape> found;
    if (index.VarType() == varOleStr) {
      for (sal_Int32 i = 0; i < page->getCount() && !found.is(); ++i) {
        Reference<css::drawing::XShape> s(page->getByIndex(i), UNO_QUERY);
        Reference<css::container::XNamed> n(s, UNO_QUERY);
        if (n.is() && FromOU(n->getName()) == index.AsString()) found = s;
      }
    } else {
      const int i = index.AsInteger();
      if (i >= 1 && i <= page->getCount()) page->getByIndex(i - 1) >>= found;
    }
    return found;
  });
  if (!shape.is()) throw EOleSysError(u"No such shape", DISP_E_BADINDEX);
  return std::make_shared<Shape>(FBook, std::make_shared<ExcelShapeRef>(ExcelShapeRef{shape, FSheet->Sheet}));
}

ShapePtr Shapes::AddPicture(const String& Filename, int LinkToFile, int SaveWithDocument, double Left, double Top,
                            double Width, double Height) {
  if (LinkToFile != msoFalse || SaveWithDocument != msoTrue)
    throw EOleSysError(u"Pictures are stored in the workbook: LinkToFile msoFalse, SaveWithDocument msoTrue", E_NOTIMPL_CODE);
  // With the error code argument, a failing file check returns false instead of throwing, so it
  // ends in the same "does not exist" error.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(StringToUtf8(Filename)), ec))
    throw EOleException(Filename + u": the file does not exist", STG_E_FILENOTFOUND, u"harbor.officeserver");
  auto app = FBook->A();
  auto ctx = app->C().Instance()->Context();
  auto shape = FBook->Call(u"Shapes.AddPicture", [&] {
    Reference<css::graphic::XGraphicProvider> gp = css::graphic::GraphicProvider::create(ctx);
    Sequence<css::beans::PropertyValue> what(1);
    what.getArray()[0] = Prop("URL", Any(PathToUrl(Filename)));
    Reference<css::graphic::XGraphic> g = gp->queryGraphic(what);
    // Raised before a shape is created, so an unreadable file leaves no empty shape on the sheet.
    if (!g.is()) throw EOleException(Filename + u": not a picture the office can read", DISP_E_EXCEPTION, u"harbor.officeserver");
    Reference<css::lang::XMultiServiceFactory> f(FBook->Model, UNO_QUERY_THROW);
    Reference<css::drawing::XShape> s(f->createInstance("com.sun.star.drawing.GraphicObjectShape"), UNO_QUERY_THROW);
    auto page = PageOf(FSheet->Sheet);
    // Added before it is named, so the page count in the name already includes it: on an empty
    // page the first picture becomes "Picture 1".
    page->add(s);
    Reference<css::beans::XPropertySet> p(s, UNO_QUERY_THROW);
    p->setPropertyValue("Graphic", Any(g));
    css::awt::Size size;
    // A negative width or height asks for the picture's own measure on that axis. The other axis
    // keeps the value given, so the proportions are not adjusted to match.
    if (Width < 0 || Height < 0) {
      Reference<css::beans::XPropertySet> gprops(g, UNO_QUERY_THROW);
      css::awt::Size own;
      gprops->getPropertyValue("Size100thMM") >>= own;
      if (own.Width <= 0 || own.Height <= 0) {
        css::awt::Size px;
        gprops->getPropertyValue("SizePixel") >>= px;
        // Without a physical size, pixels are counted at 96 per inch, and an inch is 2540 units of
        // 1/100 mm: 192 pixels give 192 * 2540 / 96 = 5080.
        own = {px.Width * 2540 / 96, px.Height * 2540 / 96};
      }
      size = {Width < 0 ? own.Width : PointsToHmm(Width), Height < 0 ? own.Height : PointsToHmm(Height)};
    } else {
      size = {PointsToHmm(Width), PointsToHmm(Height)};
    }
    s->setSize(size);
    s->setPosition({PointsToHmm(Left), PointsToHmm(Top)});
    // Names as the described application gives them.
    Reference<css::container::XNamed>(s, UNO_QUERY_THROW)->setName(ToOU(u"Picture " + OleVariant(static_cast<int>(page->getCount())).AsString()));
    return s;
  });
  return std::make_shared<Shape>(FBook, std::make_shared<ExcelShapeRef>(ExcelShapeRef{shape, FSheet->Sheet}));
}

String Shape::Name() {
  return FBook->Call(u"Shape.Name", [&] { return FromOU(Reference<css::container::XNamed>(FShape->Shape, UNO_QUERY_THROW)->getName()); });
}
void Shape::SetName(const String& n) {
  FBook->Call(u"Shape.Name", [&] { Reference<css::container::XNamed>(FShape->Shape, UNO_QUERY_THROW)->setName(ToOU(n)); });
}

// The four getters fetch whole 1/100 mm inside the call and convert to points outside it.
double Shape::Left() { return HmmToPoints(FBook->Call(u"Shape.Left", [&] { return FShape->Shape->getPosition().X; })); }
double Shape::Top() { return HmmToPoints(FBook->Call(u"Shape.Top", [&] { return FShape->Shape->getPosition().Y; })); }
double Shape::Width() { return HmmToPoints(FBook->Call(u"Shape.Width", [&] { return FShape->Shape->getSize().Width; })); }
double Shape::Height() { return HmmToPoints(FBook->Call(u"Shape.Height", [&] { return FShape->Shape->getSize().Height; })); }

// Only X changes; Y is taken from the current position. Reanchor must come after setPosition,
// since it reads the shape's new place to find the cell.
void Shape::SetLeft(double pt) {
  FBook->Call(u"Shape.Left", [&] {
    auto p = FShape->Shape->getPosition();
    p.X = PointsToHmm(pt);
    FShape->Shape->setPosition(p);
    Reanchor(FShape->Shape, FShape->Sheet);
  });
}
void Shape::SetTop(double pt) {
  FBook->Call(u"Shape.Top", [&] {
    auto p = FShape->Shape->getPosition();
    p.Y = PointsToHmm(pt);
    FShape->Shape->setPosition(p);
    Reanchor(FShape->Shape, FShape->Sheet);
  });
}
// Zero is accepted, and a negative value is refused before the office is called. No new anchor is
// needed, as the anchor cell is chosen by the position, which isn't set here.
void Shape::SetWidth(double pt) {
  if (pt < 0) throw EOleSysError(u"A width is not negative", DISP_E_TYPEMISMATCH);
  FBook->Call(u"Shape.Width", [&] {
    auto s = FShape->Shape->getSize();
    s.Width = PointsToHmm(pt);
    FShape->Shape->setSize(s);
  });
}
void Shape::SetHeight(double pt) {
  if (pt < 0) throw EOleSysError(u"A height is not negative", DISP_E_TYPEMISMATCH);
  FBook->Call(u"Shape.Height", [&] {
    auto s = FShape->Shape->getSize();
    s.Height = PointsToHmm(pt);
    FShape->Shape->setSize(s);
  });
}

// The placement is derived from two properties: an anchor that isn't a cell means free floating,
// and for a cell anchor ResizeWithCell decides between move and move with size.
int Shape::Placement() {
  return FBook->Call(u"Shape.Placement", [&] {
    Reference<css::beans::XPropertySet> p(FShape->Shape, UNO_QUERY_THROW);
    Reference<css::table::XCell> cell;
    if (!(p->getPropertyValue("Anchor") >>= cell) || !cell.is()) return xlFreeFloating;
    bool resize = false;
    p->getPropertyValue("ResizeWithCell") >>= resize;
    return resize ? xlMoveAndSize : xlMove;
  });
}

void Shape::SetPlacement(int placement) {
  if (placement != xlMove && placement != xlMoveAndSize && placement != xlFreeFloating)
    throw EOleSysError(u"Unknown placement", DISP_E_TYPEMISMATCH);
  FBook->Call(u"Shape.Placement", [&] {
    Reference<css::beans::XPropertySet> p(FShape->Shape, UNO_QUERY_THROW);
    // Position and size are saved first and applied again once the anchor is set, so changing the
    // placement doesn't shift or resize the shape.
    const css::awt::Point at = FShape->Shape->getPosition();
    const css::awt::Size size = FShape->Shape->getSize();
    if (placement == xlFreeFloating) p->setPropertyValue("Anchor", Any(FShape->Sheet));
    else p->setPropertyValue("Anchor", Any(CellAt(FShape->Sheet, at.X, at.Y)));
    FShape->Shape->setPosition(at);
    FShape->Shape->setSize(size);
    // Written for cell anchors only, and after the size has been restored.
    if (placement != xlFreeFloating) p->setPropertyValue("ResizeWithCell", Any(placement == xlMoveAndSize));
  });
}

// Takes the shape off its sheet's page. This object still holds its reference afterwards, so
// callers should drop it.
void Shape::Delete() {
  FBook->Call(u"Shape.Delete", [&] { PageOf(FShape->Sheet)->remove(FShape->Shape); });
}

}  // namespace Excel
