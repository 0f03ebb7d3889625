/*
 * Gives an open office document its common operations: name and path, the modified flag, saving,
 * closing, page count, printing and undo. A TOfficeDocument holds a shared DocumentCore; its
 * methods query the core for the UNO interface they need and make the office calls through the
 * core's Call, under a label naming the operation. Printing builds on the page count, which in
 * turn needs the document's controller. Closing marks the core first and then hands the document
 * to the application. A dispatch table offers part of these operations by name.
 */
#include "platform/officeserver/OfficeDocument.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/view/XPrintable.hpp>

#include "platform/officeserver/detail/Document.h"

using namespace officeserver::detail;

namespace officeserver::detail {

// Raises once the reference is gone, so callers need no null test of their own.
const Reference<css::lang::XComponent>& DocumentCore::Doc() const {
  if (!FDoc.is()) throw EOleSysError(u"The document has been closed", RPC_E_DISCONNECTED);
  return FDoc;
}

// Null when there is no model or no current controller; PageCount turns that into an error.
Reference<css::frame::XController> DocumentCore::Controller() const {
  auto m = Model();
  if (!m.is()) return nullptr;
  return FApp->Call(u"Document.Controller", [&] { return m->getCurrentController(); });
}

}  // namespace officeserver::detail

// The core must not be null: the methods use it without a test.
TOfficeDocument::TOfficeDocument(std::shared_ptr<DocumentCore> core) : FCore(std::move(core)) {}
TOfficeDocument::~TOfficeDocument() = default;

DocumentCore& TOfficeDocument::Core() const { return *FCore; }

// A document that was never stored has an empty URL, which gives an empty path; Name tests for
// that.
String TOfficeDocument::FullName() const {
  auto m = FCore->Model();
  const OUString url = FCore->Call(u"Document.FullName", [&] { return m->getURL(); });
  return url.isEmpty() ? String() : UrlToPath(url);
}

String TOfficeDocument::Name() const {
  const String full = FullName();
  // For /home/a/b.odt the last slash is at 7, so the name starts at 8: b.odt. Without a slash,
  // npos + 1 wraps to 0 and the whole text is kept.
  if (!full.empty()) return full.substr(full.find_last_of(u'/') + 1);
  auto t = FCore->Query<css::frame::XTitle>();
  return t.is() ? FromOU(FCore->Call(u"Document.Name", [&] { return t->getTitle(); })) : String();
}

bool TOfficeDocument::Saved() const {
  auto m = FCore->Query<css::util::XModifiable>();
  return !FCore->Call(u"Document.Saved", [&] { return m->isModified(); });
}

// Only sets the flag: true marks the document unmodified but stores nothing, so a later Close with
// saveChanges would skip the saving.
void TOfficeDocument::SetSaved(bool saved) {
  auto m = FCore->Query<css::util::XModifiable>();
  FCore->Call(u"Document.Saved", [&] { m->setModified(!saved); });
}

void TOfficeDocument::Save() {
  auto s = FCore->Query<css::frame::XStorable>();
  FCore->Call(u"Document.Save", [&] {
    if (!s->hasLocation()) throw EOleException(u"The document has no file name yet: use SaveAs", DISP_E_EXCEPTION, u"harbor.officeserver");
    s->store();
  });
}

// storeAsURL makes the new file the document's own location, so FullName and a later Save follow
// it. An existing file is overwritten without a question.
void TOfficeDocument::SaveAsFilter(const String& fileName, const String& filterName) {
  auto s = FCore->Query<css::frame::XStorable>();
  const OUString url = PathToUrl(fileName);
  auto args = Props({Prop("FilterName", Any(ToOU(filterName))), Prop("Overwrite", Any(true))});
  FCore->Call(u"Document.SaveAs", [&] { s->storeAsURL(url, args); });
}

// A second call does nothing. If saving fails, as for a document with no file name, the error
// leaves before MarkClosed and the document stays open.
void TOfficeDocument::Close(bool saveChanges) {
  if (FCore->Closed()) return;
  if (saveChanges && !Saved()) Save();
  // A copy of the reference, so the document can still be handed over after MarkClosed.
  auto doc = FCore->Doc();
  FCore->MarkClosed();
  FCore->App().CloseDocument(doc);
}

bool TOfficeDocument::Closed() const { return FCore->Closed(); }

int TOfficeDocument::PageCount() const {
  auto c = FCore->Controller();
  if (!c.is()) throw EOleException(u"The document has no view", DISP_E_EXCEPTION, u"harbor.officeserver");
  return FCore->Call(u"Document.PageCount", [&]() -> int {
    Reference<css::beans::XPropertySet> props(c, UNO_QUERY);
    sal_Int32 n = 0;
    // The property is looked for first because reading an unknown one raises. A controller without
    // it is counted by the cursor below.
    if (props.is() && props->getPropertySetInfo()->hasPropertyByName("PageCount") &&
        (props->getPropertyValue("PageCount") >>= n))
      return n;
    // Through the view cursor, which is put back where it was.
    Reference<css::text::XTextViewCursorSupplier> vcs(c, UNO_QUERY_THROW);
    Reference<css::text::XPageCursor> pc(vcs->getViewCursor(), UNO_QUERY_THROW);
    const sal_Int16 page = pc->getPage();
    pc->jumpToLastPage();
    n = pc->getPage();
    pc->jumpToPage(page);
    return n;
  });
}

// The office describes the printer as a list of named values; without a "Name" entry the result is
// empty.
String TOfficeDocument::ActivePrinter() const {
  auto p = FCore->Query<css::view::XPrintable>();
  return FCore->Call(u"Document.ActivePrinter", [&] {
    for (const auto& v : p->getPrinter())
      if (v.Name == "Name") {
        OUString n;
        v.Value >>= n;
        return FromOU(n);
      }
    return String();
  });
}

void TOfficeDocument::SetActivePrinter(const String& name) {
  auto p = FCore->Query<css::view::XPrintable>();
  auto m = FCore->Query<css::util::XModifiable>();
  FCore->Call(u"Document.SetActivePrinter", [&] {
    // Choosing a printer is no change of the document's content.
    const bool modified = m->isModified();
    p->setPrinter(Props({Prop("Name", Any(ToOU(name)))}));
    // A flag that was already set stays, so unsaved edits are not forgotten.
    if (!modified) m->setModified(false);
  });
}

// The printer is set before the pages are counted, as it can change the layout. From and To of 0
// or less mean the first and the last page: 0 and 9 on 4 pages print 1 to 4. Reversed limits raise
// here, while Worksheet::PrintOut swaps them.
void TOfficeDocument::PrintOut(const TPrintRequest& r) {
  if (!r.Printer.empty()) SetActivePrinter(r.Printer);
  const int pages = PageCount();
  const int from = r.From > 0 ? r.From : 1;
  int to = r.To > 0 ? r.To : pages;
  if (from > pages)
    throw EOleException(u"The range starts after the last page (" + IntToStr(pages) + u")", DISP_E_EXCEPTION,
                        u"harbor.officeserver");
  if (to > pages) to = pages;
  if (to < from) throw EOleException(u"The range holds no page", DISP_E_EXCEPTION, u"harbor.officeserver");
  if (r.Copies < 1) throw EOleException(u"Copies must be 1 or more", DISP_E_EXCEPTION, u"harbor.officeserver");
  auto p = FCore->Query<css::view::XPrintable>();
  const PrintPages pages2 = PagesToPrint(from, to, r.Copies, r.Collate);
  auto args = Props({Prop("Pages", Any(ToOU(pages2.Range))), Prop("CopyCount", Any(static_cast<sal_Int16>(pages2.CopyCount))),
                      Prop("Collate", Any(r.Collate)), Prop("Wait", Any(true))});
  FCore->Call(u"Document.PrintOut", [&] { p->print(args); });
}

void TOfficeDocument::Undo(int times) {
  auto s = FCore->Query<css::document::XUndoManagerSupplier>();
  FCore->Call(u"Document.Undo", [&] {
    auto um = s->getUndoManager();
    // Stops early when nothing is left to undo, so a large count is no error; 0 or less does
    // nothing.
    for (int i = 0; i < times && um->isUndoPossible(); ++i) um->undo();
  });
}

// The table is built once, on the first call, and shared by all documents; its entries therefore
// get the object as an argument. Saved is the one property with a setter.
const TDispatchTable& TOfficeDocument::StaticDispatchTable() {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"FullName", [](TOleDispatch& s) { return OleVariant(Self<TOfficeDocument>(s).FullName()); });
    t.Property(u"Name", [](TOleDispatch& s) { return OleVariant(Self<TOfficeDocument>(s).Name()); });
    t.Property(
        u"Saved", [](TOleDispatch& s) { return OleVariant(Self<TOfficeDocument>(s).Saved()); },
        [](TOleDispatch& s, const OleVariant& v) { Self<TOfficeDocument>(s).SetSaved(v.AsBool()); });
    t.Method(u"Save", {}, [](TOleDispatch& s, TDispatchArgs&) {
      Self<TOfficeDocument>(s).Save();
      return OleVariant();
    });
    t.Method(u"Close", {u"SaveChanges"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // 0 do not save; -1 save; -2 would ask: nobody is asked here, so it does not save.
      Self<TOfficeDocument>(s).Close(a.Int(0, 0) == -1);
      return OleVariant();
    });
    t.Method(u"Undo", {u"Times"}, [](TOleDispatch& s, TDispatchArgs& a) {
      Self<TOfficeDocument>(s).Undo(a.Int(0, 1));
      return OleVariant(true);
    });
    return t;
  }();
  return table;
}

const TDispatchTable& TOfficeDocument::DispatchTable() const { return StaticDispatchTable(); }
