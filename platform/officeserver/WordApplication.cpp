/*
 * Presents a word processor as an application, its documents collection and its documents,
 * callable directly or by name through dispatch tables. TWordApplication owns the connection and
 * FOpen, the list of document wrappers that the collection fills through Adopt. Count and Item go
 * by the documents the connection reports, not by FOpen, and Item reuses an open wrapper or makes
 * one. Open and Add connect first, whereas Count answers 0 without a connection.
 */
#include "platform/officeserver/WordApplication.h"

#include <algorithm>

#include "platform/officeserver/detail/Document.h"

using namespace officeserver::detail;

namespace {

// A negative fileFormat means none was given, and the extension decides: "Report.DOCX" gets the
// XML filter, any other ending the 97 one. A number of 0 or more that is not listed raises instead
// of falling back to the extension.
const char16_t* FilterFor(const String& fileName, int fileFormat) {
  switch (fileFormat) {
    case wdFormatDocument:
    case wdFormatTemplate: return u"MS Word 97";
    case wdFormatXMLDocument:
    case wdFormatDocumentDefault: return u"MS Word 2007 XML";
    default: break;
  }
  if (fileFormat >= 0) throw EOleSysError(u"SaveAs: unknown FileFormat " + IntToStr(fileFormat), DISP_E_TYPEMISMATCH);
  const String lower = LowerCase(fileName);
  // The length test comes first because size() - 5 would wrap around for a shorter name.
  return lower.size() >= 5 && lower.compare(lower.size() - 5, 5, u".docx") == 0 ? u"MS Word 2007 XML" : u"MS Word 97";
}

}  // namespace

// ---- document ----

void TWordDocument::SaveAs(const String& fileName, int fileFormat) { SaveAsFilter(fileName, FilterFor(fileName, fileFormat)); }

// from and to count only with wdPrintFromTo; for the whole document the request keeps 0 and 0,
// first to last page. Other ranges raise before anything is sent.
void TWordDocument::PrintOut(int range, int from, int to, int copies, bool collate) {
  TPrintRequest r;
  if (range == wdPrintFromTo) {
    r.From = from;
    r.To = to;
  } else if (range != wdPrintAllDocument) {
    throw EOleSysError(u"PrintOut: only the whole document or a page range can be printed", E_NOTIMPL_CODE);
  }
  r.Copies = copies;
  r.Collate = collate;
  TOfficeDocument::PrintOut(r);
}

const TDispatchTable& TWordDocument::StaticDispatchTable() {
  static const TDispatchTable table = [] {
    TDispatchTable t(&TOfficeDocument::StaticDispatchTable());
    // Comes before the entries below, because adding a name again replaces the earlier entry:
    // SaveAs and PrintOut written here win over generated ones.
    Word::DocumentModel::AddMembers(t);
    t.Method(u"SaveAs", {u"FileName", u"FileFormat"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // -1 marks a FileFormat left out and makes FilterFor go by the file name.
      Self<TWordDocument>(s).SaveAs(a.Str(0), a.Int(1, -1));
      return OleVariant();
    });
    // The numbers passed to Int and Bool are positions in this list: 2 is Range, 4 From, 5 To, 7
    // Copies and 11 Collate. Inserting a name shifts those after it.
    t.Method(u"PrintOut",
             {u"Background", u"Append", u"Range", u"OutputFileName", u"From", u"To", u"Item", u"Copies", u"Pages",
              u"PageType", u"PrintToFile", u"Collate"},
             [](TOleDispatch& s, TDispatchArgs& a) {
               // From/To may come as strings ("2"), as the described calls pass them.
               Self<TWordDocument>(s).PrintOut(a.Int(2, wdPrintAllDocument), a.Int(4, 0), a.Int(5, 0), a.Int(7, 1),
                                               a.Bool(11, true));
               return OleVariant();
             });
    return t;
  }();
  return table;
}

const TDispatchTable& TWordDocument::DispatchTable() const { return StaticDispatchTable(); }

// ---- documents ----

std::shared_ptr<TWordDocument> TWordDocuments::Adopt(const std::shared_ptr<DocumentCore>& core) {
  auto doc = std::make_shared<TWordDocument>(core);
  // The list shares ownership, so Item can return the same wrapper even after the caller has let
  // go of it.
  FApp.FOpen.push_back(doc);
  return doc;
}

int TWordDocuments::Count() const {
  if (!FApp.FConnection.Connected()) return 0;
  return static_cast<int>(FApp.FConnection.Core().Documents().size());
}

// Positions start at 1. A document that already has an open wrapper gets that one back, so two
// calls for it yield the same object and compare equal as variants.
std::shared_ptr<TWordDocument> TWordDocuments::Item(int index) const {
  auto& core = FApp.FConnection.Core();
  const auto docs = core.Documents();
  if (index < 1 || index > static_cast<int>(docs.size()))
    throw EOleSysError(u"Documents: no document " + IntToStr(index), DISP_E_BADINDEX);
  const auto& d = docs[static_cast<std::size_t>(index - 1)];
  FApp.Prune();
  for (auto& w : FApp.FOpen)
    if (!w->Closed() && w->Core().Doc() == d) return w;
  // The cast is needed because Adopt is not const; what it changes is the application's list, not
  // the collection.
  return const_cast<TWordDocuments*>(this)->Adopt(
      std::make_shared<DocumentCore>(FApp.FConnection.Core().shared_from_this(), d));
}

std::shared_ptr<TWordDocument> TWordDocuments::Open(const String& fileName, bool readOnly) {
  FApp.Connect();
  auto& core = FApp.FConnection.Core();
  auto args = Props({Prop("ReadOnly", Any(readOnly))});
  auto doc = core.LoadDocument(fileName, args);
  return Adopt(std::make_shared<DocumentCore>(core.shared_from_this(), doc));
}

std::shared_ptr<TWordDocument> TWordDocuments::Add(const String& templateName) {
  FApp.Connect();
  auto& core = FApp.FConnection.Core();
  Reference<css::lang::XComponent> doc;
  if (templateName.empty() || UpperCase(templateName) == u"NORMAL.DOT" || UpperCase(templateName) == u"NORMAL.DOTM") {
    // The normal template is the office's blank text document.
    doc = core.LoadDocument(u"private:factory/swriter", {});
  } else {
    // AsTemplate makes the office start a new untitled document from the file instead of opening
    // the file itself.
    doc = core.LoadDocument(templateName, Props({Prop("AsTemplate", Any(true))}));
  }
  return Adopt(std::make_shared<DocumentCore>(core.shared_from_this(), doc));
}

const TDispatchTable& TWordDocuments::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    t.Property(u"Count", [](TOleDispatch& s) { return OleVariant(Self<TWordDocuments>(s).Count()); });
    // An Index left out reads as 0, which Item refuses with DISP_E_BADINDEX.
    t.IndexedProperty(u"Item", {u"Index"}, [](TOleDispatch& s, TDispatchArgs& a) {
      return OleVariant(std::static_pointer_cast<TOleDispatch>(Self<TWordDocuments>(s).Item(a.Int(0))));
    });
    t.Method(u"Open", {u"FileName", u"ConfirmConversions", u"ReadOnly"}, [](TOleDispatch& s, TDispatchArgs& a) {
      return OleVariant(std::static_pointer_cast<TOleDispatch>(Self<TWordDocuments>(s).Open(a.Str(0), a.Bool(2))));
    });
    t.Method(u"Add", {u"Template", u"NewTemplate", u"DocumentType", u"Visible"}, [](TOleDispatch& s, TDispatchArgs& a) {
      return OleVariant(std::static_pointer_cast<TOleDispatch>(Self<TWordDocuments>(s).Add(a.Str(0))));
    });
    return t;
  }();
  return table;
}

// ---- application ----

TWordApplication::TWordApplication() : FConnection(TOfficeAppKind::WordProcessor), FDocuments(*this) {}

TWordApplication::~TWordApplication() = default;

// Drops only the list's share; a caller holding a closed wrapper keeps it.
void TWordApplication::Prune() {
  std::erase_if(FOpen, [](const auto& d) { return d->Closed(); });
}

// Lets the wrappers go without marking them closed, unlike Quit.
void TWordApplication::Disconnect() {
  FOpen.clear();
  FConnection.Disconnect();
}

void TWordApplication::Quit(int saveChanges) {
  if (FConnection.Connected() && saveChanges == wdSaveChanges) {
    // Going through Item also reaches documents that have no wrapper yet. Those without a path are
    // skipped, and a Save that raises leaves Quit before anything is marked closed or the office
    // is ended.
    for (int i = 1; i <= FDocuments.Count(); ++i) {
      auto d = FDocuments.Item(i);
      if (!d->Saved() && !d->FullName().empty()) d->Save();
    }
  }
  // Done before the list is cleared, since callers may still hold these wrappers.
  for (auto& d : FOpen) d->Core().MarkClosed();
  FOpen.clear();
  FConnection.Quit();
}

std::shared_ptr<TWordDocument> TWordApplication::ActiveDocument() {
  // An office that has gone raises here as in every other call: its documents went with it,
  // and "no document open" would misreport that.
  if (!FConnection.Connected()) FConnection.Core().Instance();
  // The last document in the list stands for the active one: with three documents, Item(3).
  const int n = FDocuments.Count();
  return n > 0 ? FDocuments.Item(n) : nullptr;
}

// The printer belongs to a document, so there is none to report or set while no document is open.
String TWordApplication::ActivePrinter() {
  auto d = ActiveDocument();
  if (!d) throw EOleException(u"No document is open", DISP_E_EXCEPTION, u"harbor.officeserver");
  return d->ActivePrinter();
}

void TWordApplication::SetActivePrinter(const String& name) {
  auto d = ActiveDocument();
  if (!d) throw EOleException(u"No document is open", DISP_E_EXCEPTION, u"harbor.officeserver");
  d->SetActivePrinter(name);
}

const TDispatchTable& TWordApplication::DispatchTable() const {
  static const TDispatchTable table = [] {
    TDispatchTable t;
    Word::ApplicationModel::AddMembers(t);
    t.Property(u"Version", [](TOleDispatch& s) { return OleVariant(Self<TWordApplication>(s).Version()); });
    // The pointer shares ownership of the application, which therefore lives as long as the
    // collection is held. shared_from_this needs the application to be owned by a shared_ptr.
    t.Property(u"Documents", [](TOleDispatch& s) {
      auto& app = Self<TWordApplication>(s);
      // The collection lives inside the application: hand out an aliasing pointer.
      return OleVariant(std::shared_ptr<TOleDispatch>(app.shared_from_this(), &app.Documents()));
    });
    // With no document open the null pointer turns into an Empty variant.
    t.Property(u"ActiveDocument", [](TOleDispatch& s) {
      return OleVariant(std::static_pointer_cast<TOleDispatch>(Self<TWordApplication>(s).ActiveDocument()));
    });
    t.Property(
        u"ActivePrinter", [](TOleDispatch& s) { return OleVariant(Self<TWordApplication>(s).ActivePrinter()); },
        [](TOleDispatch& s, const OleVariant& v) { Self<TWordApplication>(s).SetActivePrinter(v.AsString()); });
    t.Method(u"Quit", {u"SaveChanges", u"OriginalFormat", u"RouteDocument"}, [](TOleDispatch& s, TDispatchArgs& a) {
      // Leaving out SaveChanges ends the office without saving.
      Self<TWordApplication>(s).Quit(a.Int(0, wdDoNotSaveChanges));
      return OleVariant();
    });
    return t;
  }();
  return table;
}
