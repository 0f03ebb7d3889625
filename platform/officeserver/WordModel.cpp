// The object-model members of the document and the application.
#include "platform/officeserver/WordModel.h"

#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/awt/InvalidateStyle.hpp>

#include "platform/officeserver/WordApplication.h"
#include "platform/officeserver/detail/Document.h"
#include "platform/officeserver/detail/WordImpl.h"

using namespace officeserver::detail;
using namespace officeserver::detail::word;

namespace Word {

namespace {

// The cast to the common base lets one variant type carry any object of the model. The variant
// shares ownership with the caller's pointer, so a temporary object made by a property call stays
// alive as long as the variant does.
template <class P>
OleVariant Obj(const std::shared_ptr<P>& p) {
  return OleVariant(std::static_pointer_cast<TOleDispatch>(p));
}

// Copied rows are one for the whole program, as the clipboard is.
std::shared_ptr<RowClipboard> ProgramClipboard() {
  // Made on the first call and kept to the end of the program. Every context gets this same
  // object, so rows copied in one document are there to paste in another.
  static const auto clip = std::make_shared<RowClipboard>();
  return clip;
}

// Builds the context that the objects of one document work with. The context is new on each call,
// but the DocState in it is made once per document and kept in the core, so objects fetched at
// different times share the same state.
Ctx MakeCtx(TOfficeDocument& d) {
  auto& core = d.Core();
  auto c = std::make_shared<DocCtx>();
  c->Core = core.AppPtr();
  c->Component = core.Doc();
  // A reference, not a copy: the assignment below stores the new state in the core, where the next
  // call finds it.
  auto& state = core.State();
  if (!state) {
    auto s = std::make_shared<DocState>();
    s->Doc.set(c->Component, UNO_QUERY);
    // Checked before the state is stored, so a failure leaves the core's slot empty and a later
    // call tries again.
    if (!s->Doc.is()) Fail(u"The document is not a text document.");
    state = s;
  }
  // The static cast has no run-time check. It relies on nothing but a DocState ever being put into
  // this slot.
  c->State = std::static_pointer_cast<DocState>(state);
  c->Doc = c->State->Doc;
  c->Clip = ProgramClipboard();
  // A weak pointer, so objects that hold the context do not keep the document alive through it. It
  // is empty if no shared pointer owns the document.
  c->Owner = d.weak_from_this();
  return c;
}

// The model classes are only bases, so the full object is reached by a downcast. On a reference,
// dynamic_cast throws std::bad_cast when the object is of another class, so there is no null to
// test for.
TWordDocument& DocOf(DocumentModel& m) { return dynamic_cast<TWordDocument&>(m); }
TWordApplication& AppOf(ApplicationModel& m) { return dynamic_cast<TWordApplication&>(m); }

// Context of whichever document is active at the moment of the call. Members that go through here
// raise when no document is open, and what they return stays with that document if another becomes
// active later.
Ctx ActiveCtx(ApplicationModel& m) {
  auto doc = AppOf(m).ActiveDocument();
  if (!doc) Fail(u"There is no document open.");
  return MakeCtx(*doc);
}

class TemplateImpl : public Template {
 public:
  bool Saved() override { return true; }
  void SetSaved(bool) override {}
  String Name() override { return u"Normal"; }
};

class WordBasicImpl : public TOleDispatch {
 public:
  explicit WordBasicImpl(TWordApplication& app) : App(app) {}
  // A plain reference: holding the macro object does not keep the application alive, so the
  // application must outlive it.
  TWordApplication& App;
  void FilePrintSetup(const String& printer) {
    auto doc = App.ActiveDocument();
    if (!doc) Fail(u"There is no document open.");
    // Per document, never the system's default printer (DoNotSetAsSysDefault holds always).
    doc->SetActivePrinter(printer);
  }
  // The comparison ignores case, so "^P" works like "^p". The dialog comes from the active
  // document's context, so this raises when no document is open.
  void SendKeys(const String& keys) {
    // The one chord the host sends: Ctrl+P, the print dialog.
    if (LowerCase(keys) != u"^p") Fail(u"SendKeys knows only \"^p\": " + keys);
    App.Dialogs()->Item(wdDialogFilePrint)->Show();
  }
  const TDispatchTable& DispatchTable() const override {
    // Built once and shared by all instances, so the handlers capture nothing and get their object
    // as the parameter s.
    static const TDispatchTable table = [] {
      TDispatchTable t;
      // All four names are declared so that calls naming them are accepted, but only the first
      // argument, the printer, is read.
      t.Method(u"FilePrintSetup", {u"Printer", u"Options", u"Network", u"DoNotSetAsSysDefault"},
               [](TOleDispatch& s, TDispatchArgs& a) {
                 Self<WordBasicImpl>(s).FilePrintSetup(a.Str(0));
                 return OleVariant();
               });
      t.Method(u"SendKeys", {u"Keys", u"Wait"}, [](TOleDispatch& s, TDispatchArgs& a) {
        Self<WordBasicImpl>(s).SendKeys(a.Str(0));
        return OleVariant();
      });
      return t;
    }();
    return table;
  }
};

// Returns an empty reference when there is no connection or the frame is gone. Callers must test
// is() before using it.
Reference<css::awt::XWindow> FrameWindow(ApplicationModel& m) {
  auto& conn = AppOf(m).Connection();
  if (!conn.Connected() || !conn.Frame().Exists()) return {};
  return conn.Core().Call(u"Application.Window", [&] { return conn.Core().Frame()->getContainerWindow(); });
}

// Reads one component of the frame window's rectangle: 0 is X, 1 is Y, 2 is width and 3 is height.
// Without a window the answer is 0, which can't be told from a real position of 0.
int Bound(ApplicationModel& m, int which) {
  auto w = FrameWindow(m);
  if (!w.is()) return 0;
  auto r = AppOf(m).Connection().Core().Call(u"Application.Left", [&] { return w->getPosSize(); });
  return which == 0 ? r.X : which == 1 ? r.Y : which == 2 ? r.Width : r.Height;
}

// Uses the same numbering as Bound. Without a window the value is dropped, not kept for later.
void SetBound(ApplicationModel& m, int which, int v) {
  auto w = FrameWindow(m);
  if (!w.is()) return;
  AppOf(m).Connection().Core().Call(u"Application.Left", [&] {
    const sal_Int16 flag = which == 0 ? css::awt::PosSize::X : which == 1 ? css::awt::PosSize::Y
                           : which == 2 ? css::awt::PosSize::WIDTH : css::awt::PosSize::HEIGHT;
    // The flag limits the change to one component, so the zeros passed for the others have no
    // effect. Setting the width to 800 calls setPosSize(0, 0, 800, 0, WIDTH), and position and
    // height stay as they are.
    w->setPosSize(which == 0 ? v : 0, which == 1 ? v : 0, which == 2 ? v : 0, which == 3 ? v : 0, flag);
  });
}

}  // namespace

// ---- document ----

TablesPtr DocumentModel::Tables() { return MakeTables(MakeCtx(DocOf(*this))); }
BookmarksPtr DocumentModel::Bookmarks() { return MakeBookmarks(MakeCtx(DocOf(*this)), nullptr); }
ShapesPtr DocumentModel::Shapes() { return MakeShapes(MakeCtx(DocOf(*this))); }
SectionsPtr DocumentModel::Sections() { return MakeSections(MakeCtx(DocOf(*this))); }
WindowPtr DocumentModel::ActiveWindow() { return MakeWindow(MakeCtx(DocOf(*this))); }
RangePtr DocumentModel::Content() {
  auto c = MakeCtx(DocOf(*this));
  return c->Call(u"Document.Content", [&] { return MakeStoryRange(c, c->Doc->getText(), u'\r'); });
}
// With both arguments left out this is the whole text. A missing Start counts as 0 and a missing
// End as Start, so Range(5) is an insertion point at position 5 and Range({}, 5) covers the first
// five characters.
RangePtr DocumentModel::Range(const OleVariant& Start, const OleVariant& End) {
  if (Start.IsEmpty() && End.IsEmpty()) return Content();
  const int start = IntArg(Start, 0);
  const int end = IntArg(End, start);
  if (start < 0 || end < start) Fail(u"Range: Start and End are positions with Start <= End.");
  auto c = MakeCtx(DocOf(*this));
  return c->Call(u"Document.Range", [&] {
    auto t = c->Doc->getText();
    auto cur = t->createTextCursor();
    cur->gotoStart(false);
    // goRight takes a 16-bit count, at most 32767, so long distances go in steps of 30000. A start
    // of 70000 moves by 30000, 30000 and 10000.
    for (int left = start; left > 0; left -= 30000) cur->goRight(static_cast<sal_Int16>(std::min(left, 30000)), false);
    // Passing true extends the selection from the start position instead of moving the cursor, so
    // the cursor ends up spanning Start to End.
    for (int left = end - start; left > 0; left -= 30000) cur->goRight(static_cast<sal_Int16>(std::min(left, 30000)), true);
    return MakeTextRange(c, t, cur->getStart(), cur->getEnd());
  });
}

// The handlers cast to TWordDocument and not to DocumentModel, because DocumentModel itself is not
// a TOleDispatch. Each access builds its object anew; nothing is cached in the table.
void DocumentModel::AddMembers(TDispatchTable& t) {
  t.Property(u"Tables", [](TOleDispatch& s) { return Obj(Self<TWordDocument>(s).Tables()); });
  t.Property(u"Bookmarks", [](TOleDispatch& s) { return Obj(Self<TWordDocument>(s).Bookmarks()); });
  t.Property(u"Shapes", [](TOleDispatch& s) { return Obj(Self<TWordDocument>(s).Shapes()); });
  t.Property(u"Sections", [](TOleDispatch& s) { return Obj(Self<TWordDocument>(s).Sections()); });
  t.Property(u"ActiveWindow", [](TOleDispatch& s) { return Obj(Self<TWordDocument>(s).ActiveWindow()); });
  t.Property(u"Content", [](TOleDispatch& s) { return Obj(Self<TWordDocument>(s).Content()); });
  t.Method(u"Range", {u"Start", u"End"},
           [](TOleDispatch& s, TDispatchArgs& a) { return Obj(Self<TWordDocument>(s).Range(a[0], a[1])); });
  t.Method(u"Convert", {}, [](TOleDispatch& s, TDispatchArgs&) {
    Self<TWordDocument>(s).Convert();
    return OleVariant();
  });
}

// ---- application ----

SelectionPtr ApplicationModel::Selection() { return MakeSelection(ActiveCtx(*this)); }
WindowPtr ApplicationModel::ActiveWindow() { return MakeWindow(ActiveCtx(*this)); }
DialogsPtr ApplicationModel::Dialogs() { return MakeDialogs(ActiveCtx(*this)); }
OleVariant ApplicationModel::WordBasic() { return OleVariant(std::make_shared<WordBasicImpl>(AppOf(*this))); }
OleVariant ApplicationModel::Application() {
  auto& app = AppOf(*this);
  // lock() gives null when no shared pointer owns the application, where shared_from_this would
  // throw.
  auto self = app.weak_from_this().lock();
  // An application object not held by a shared pointer (a member of a form) still answers:
  // the variant then refers to it without owning it.
  if (!self) self = std::shared_ptr<TOleDispatch>(&app, [](TOleDispatch*) {});
  return OleVariant(self);
}
// A new object on each call is enough, since the template holds no state.
TemplatePtr ApplicationModel::NormalTemplate() { return std::make_shared<TemplateImpl>(); }

bool ApplicationModel::Visible() { return FVisible; }
// The flag is stored even when there is no frame to show or hide. Visible answers from this flag
// and does not ask the window.
void ApplicationModel::SetVisible(bool visible) {
  FVisible = visible;
  auto& conn = AppOf(*this).Connection();
  if (conn.Connected() && conn.Frame().Exists()) conn.Frame().SetVisible(visible);
}
// The range check relies on the normal and minimized codes being the lowest and highest of the
// states. A rejected value leaves the old state in place.
void ApplicationModel::SetWindowState(int state) {
  if (state < wdWindowStateNormal || state > wdWindowStateMinimize) Fail(u"Unknown window state: " + IntToStr(state));
  FWindowState = state;
}
int ApplicationModel::Left() { return Bound(*this, 0); }
void ApplicationModel::SetLeft(int v) { SetBound(*this, 0, v); }
int ApplicationModel::Top() { return Bound(*this, 1); }
void ApplicationModel::SetTop(int v) { SetBound(*this, 1, v); }
int ApplicationModel::Width() { return Bound(*this, 2); }
void ApplicationModel::SetWidth(int v) { SetBound(*this, 2, v); }
int ApplicationModel::Height() { return Bound(*this, 3); }
void ApplicationModel::SetHeight(int v) { SetBound(*this, 3, v); }
void ApplicationModel::Activate() {
  auto& conn = AppOf(*this).Connection();
  if (conn.Connected() && conn.Frame().Exists()) conn.Frame().Focus();
}
void ApplicationModel::ScreenRefresh() {
  auto w = FrameWindow(*this);
  if (!w.is()) return;
  AppOf(*this).Connection().Core().Call(u"Application.ScreenRefresh", [&] {
    Reference<css::awt::XWindowPeer> peer(w, UNO_QUERY);
    // UPDATE asks for the repaint at once, and CHILDREN takes in the windows nested inside the
    // frame window.
    if (peer.is()) peer->invalidate(css::awt::InvalidateStyle::UPDATE | css::awt::InvalidateStyle::CHILDREN);
  });
}

// Entries with one handler are read-only, and those with a second one can also be set. WordBasic
// and Application already return variants, so they are not wrapped by Obj.
void ApplicationModel::AddMembers(TDispatchTable& t) {
  t.Property(u"Selection", [](TOleDispatch& s) { return Obj(Self<TWordApplication>(s).Selection()); });
  t.Property(u"ActiveWindow", [](TOleDispatch& s) { return Obj(Self<TWordApplication>(s).ActiveWindow()); });
  t.Property(u"Dialogs", [](TOleDispatch& s) { return Obj(Self<TWordApplication>(s).Dialogs()); });
  t.Property(u"WordBasic", [](TOleDispatch& s) { return Self<TWordApplication>(s).WordBasic(); });
  t.Property(u"Application", [](TOleDispatch& s) { return Self<TWordApplication>(s).Application(); });
  t.Property(u"NormalTemplate", [](TOleDispatch& s) { return Obj(Self<TWordApplication>(s).NormalTemplate()); });
  t.Property(
      u"Visible", [](TOleDispatch& s) { return OleVariant(Self<TWordApplication>(s).Visible()); },
      [](TOleDispatch& s, const OleVariant& v) { Self<TWordApplication>(s).SetVisible(v.AsBool()); });
  t.Property(
      u"WindowState", [](TOleDispatch& s) { return OleVariant(Self<TWordApplication>(s).WindowState()); },
      [](TOleDispatch& s, const OleVariant& v) { Self<TWordApplication>(s).SetWindowState(v.AsInteger()); });
  t.Property(
      u"Left", [](TOleDispatch& s) { return OleVariant(Self<TWordApplication>(s).Left()); },
      [](TOleDispatch& s, const OleVariant& v) { Self<TWordApplication>(s).SetLeft(v.AsInteger()); });
  t.Property(
      u"Top", [](TOleDispatch& s) { return OleVariant(Self<TWordApplication>(s).Top()); },
      [](TOleDispatch& s, const OleVariant& v) { Self<TWordApplication>(s).SetTop(v.AsInteger()); });
  t.Property(
      u"Width", [](TOleDispatch& s) { return OleVariant(Self<TWordApplication>(s).Width()); },
      [](TOleDispatch& s, const OleVariant& v) { Self<TWordApplication>(s).SetWidth(v.AsInteger()); });
  t.Property(
      u"Height", [](TOleDispatch& s) { return OleVariant(Self<TWordApplication>(s).Height()); },
      [](TOleDispatch& s, const OleVariant& v) { Self<TWordApplication>(s).SetHeight(v.AsInteger()); });
  t.Method(u"Activate", {}, [](TOleDispatch& s, TDispatchArgs&) {
    Self<TWordApplication>(s).Activate();
    return OleVariant();
  });
  t.Method(u"ScreenRefresh", {}, [](TOleDispatch& s, TDispatchArgs&) {
    Self<TWordApplication>(s).ScreenRefresh();
    return OleVariant();
  });
}

}  // namespace Word
