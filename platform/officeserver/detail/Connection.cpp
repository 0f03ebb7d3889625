#include "platform/officeserver/detail/Connection.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <com/sun/star/accessibility/AccessibleStateType.hpp>
#include <com/sun/star/accessibility/XAccessible.hpp>
#include <com/sun/star/accessibility/XAccessibleContext.hpp>
#include <com/sun/star/accessibility/XAccessibleStateSet.hpp>
#include <com/sun/star/awt/KeyEvent.hpp>
#include <com/sun/star/awt/MouseEvent.hpp>
#include <com/sun/star/awt/SystemDependentXWindow.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XExtendedToolkit.hpp>
#include <com/sun/star/awt/XKeyHandler.hpp>
#include <com/sun/star/awt/XMouseClickHandler.hpp>
#include <com/sun/star/awt/XSystemChildFactory.hpp>
#include <com/sun/star/awt/XSystemDependentWindowPeer.hpp>
#include <com/sun/star/awt/XTopWindowListener.hpp>
#include <com/sun/star/awt/XUserInputInterception.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/awt/XWindowPeer.hpp>
#include <com/sun/star/awt/XDialog.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/Frame.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/FrameAction.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XFrameActionListener.hpp>
#include <com/sun/star/frame/XFramesSupplier.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XLayoutManager.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/SystemDependent.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionDisapprove.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/ui/XUIElement.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/view/XViewSettingsSupplier.hpp>
#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/awt/PosSize.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase2.hxx>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/officeserver/detail/OfficeProcess.h"
#include "platform/vcl/Application.h"

namespace fs = std::filesystem;

namespace officeserver::detail {

namespace {

std::mutex gCoresLock;
std::vector<std::weak_ptr<ConnectionCore>> gCores;
TOfficeOptions gOptions;
std::mutex gOptionsLock;

// The toolkit's top-window listener is marked deprecated in the IDL but has no successor.
void AddTopWindowListener(const Reference<css::awt::XExtendedToolkit>& tk, const Reference<css::awt::XTopWindowListener>& l) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  tk->addTopWindowListener(l);
#pragma GCC diagnostic pop
}
void RemoveTopWindowListener(const Reference<css::awt::XExtendedToolkit>& tk, const Reference<css::awt::XTopWindowListener>& l) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  tk->removeTopWindowListener(l);
#pragma GCC diagnostic pop
}

std::uint64_t XidOf(const Reference<css::awt::XWindow>& w) {
  Reference<css::awt::XSystemDependentWindowPeer> peer(w, UNO_QUERY);
  if (!peer.is()) return 0;
  Sequence<sal_Int8> pid(16);
  Any handle = peer->getWindowHandle(pid, css::lang::SystemDependent::SYSTEM_XWINDOW);
  css::awt::SystemDependentXWindow xw;
  if (handle >>= xw) return static_cast<std::uint64_t>(xw.WindowHandle);
  sal_Int64 n = 0;
  if (handle >>= n) return static_cast<std::uint64_t>(n);
  return 0;
}

// Which profiles named in the document's lock file no office can be running on (see
// StaleProfile): the lock's own time decides for a kept profile that was used again since.
std::function<bool(const std::string&)> StaleRule(const String& path, const String& profileRoot) {
  std::optional<fs::file_time_type> lockWritten;
  const fs::path doc(StringToUtf8(path));
  std::error_code ec;
  const auto t = fs::last_write_time(doc.parent_path() / (".~lock." + doc.filename().string() + "#"), ec);
  if (!ec) lockWritten = t;
  return [root = StringToUtf8(profileRoot), lockWritten](const std::string& profile) {
    return StaleProfile(profile, root, lockWritten);
  };
}

}  // namespace

// The listeners on the frame, its controller and the toolkit. They run on the office's
// threads: they filter through the installed handlers and post the rest to the GUI thread.
class FrameListeners
    : public ::cppu::WeakImplHelper2<css::frame::XFrameActionListener, css::awt::XTopWindowListener> {
 public:
  explicit FrameListeners(std::weak_ptr<ConnectionCore> core) : FCore(std::move(core)) {}

  void SAL_CALL frameAction(const css::frame::FrameActionEvent& e) override {
    if (e.Action == css::frame::FrameAction_COMPONENT_ATTACHED ||
        e.Action == css::frame::FrameAction_COMPONENT_REATTACHED) {
      if (auto core = FCore.lock()) core->ControllerChanged();
    }
  }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

  void SAL_CALL windowOpened(const css::lang::EventObject& e) override { TopWindow(e, true); }
  void SAL_CALL windowClosed(const css::lang::EventObject& e) override { TopWindow(e, false); }
  void SAL_CALL windowClosing(const css::lang::EventObject&) override {}
  void SAL_CALL windowMinimized(const css::lang::EventObject&) override {}
  void SAL_CALL windowNormalized(const css::lang::EventObject&) override {}
  void SAL_CALL windowActivated(const css::lang::EventObject&) override {}
  void SAL_CALL windowDeactivated(const css::lang::EventObject&) override {}

 private:
  void TopWindow(const css::lang::EventObject& e, bool opened) {
    auto core = FCore.lock();
    if (!core) return;
    TOfficeTopWindowEvent ev;
    ev.Opened = opened;
    std::vector<Reference<css::uno::XInterface>> got{e.Source};
    try {
      Reference<css::awt::XWindow> w(e.Source, UNO_QUERY);
      ev.WindowId = XidOf(w);
      if (Reference<css::awt::XDialog> d{e.Source, UNO_QUERY}; d.is()) ev.Title = FromOU(d->getTitle());
      if (Reference<css::accessibility::XAccessible> acc{e.Source, UNO_QUERY}; acc.is()) {
        auto ctx = acc->getAccessibleContext();
        got.emplace_back(ctx, UNO_QUERY);
        if (ctx.is()) {
          auto states = ctx->getAccessibleStateSet();
          got.emplace_back(states, UNO_QUERY);
          ev.Modal = states.is() && states->contains(css::accessibility::AccessibleStateType::MODAL);
          if (ev.Title.empty()) ev.Title = FromOU(ctx->getAccessibleName());
        }
      }
    } catch (const css::uno::Exception&) {
      // A window that went while we asked: report what we have.
    }
    const auto key = ev.WindowId ? ev.WindowId : reinterpret_cast<std::uintptr_t>(e.Source.get());
    Keep(key, opened, std::move(got));
    // The toolkit reports each window twice: once per id and direction is enough.
    {
      std::lock_guard g(FSeenLock);
      if (opened ? !FOpen.insert(key).second : FOpen.erase(key) == 0) return;
    }
    auto h = core->GetHandlers().OnTopWindow;
    if (h) Application()->PostCall([h, ev] { h(ev); });
  }

  // The office's objects of a dialog that these events gave us are held until another dialog
  // opens (or the frame goes), not dropped when the event is answered. Otherwise the office's
  // last reference to a closed dialog can be the one in the event it sent, dropped on its
  // bridge's writer thread, where the dialog's destructor waits for the office's main mutex;
  // the main thread holds that mutex while it waits for our answer to its next synchronous
  // call (a key handler's keyReleased for the Escape that closed the dialog), and that answer
  // never comes, since the writer is the thread that would send the call: both hang until the
  // watchdog ends the office. Released by us later, the office drops them on a thread of its
  // pool, which may wait for the mutex harmlessly.
  void Keep(std::uint64_t key, bool opened, std::vector<Reference<css::uno::XInterface>> got) {
    std::vector<Reference<css::uno::XInterface>> released;  // dropped after the lock
    std::lock_guard g(FKeptLock);
    if (opened)
      for (auto it = FKept.begin(); it != FKept.end();) {
        if (it->second.Closed && it->first != key) {
          for (auto& r : it->second.Objects) released.push_back(std::move(r));
          it = FKept.erase(it);
        } else {
          ++it;
        }
      }
    auto& k = FKept[key];
    if (!opened) k.Closed = true;
    for (auto& r : got)
      if (r.is()) k.Objects.push_back(std::move(r));
  }

  std::weak_ptr<ConnectionCore> FCore;
  std::mutex FSeenLock;
  std::set<std::uint64_t> FOpen;
  struct Kept {
    bool Closed = false;
    std::vector<Reference<css::uno::XInterface>> Objects;
  };
  std::mutex FKeptLock;
  std::map<std::uint64_t, Kept> FKept;
};

// The controller's key and click handlers (XUserInputInterception).
class InputHandlers : public ::cppu::WeakImplHelper2<css::awt::XKeyHandler, css::awt::XMouseClickHandler> {
 public:
  explicit InputHandlers(std::weak_ptr<ConnectionCore> core) : FCore(std::move(core)) {}
  sal_Bool SAL_CALL keyPressed(const css::awt::KeyEvent& e) override { return Key(e, false); }
  sal_Bool SAL_CALL keyReleased(const css::awt::KeyEvent& e) override { return Key(e, true); }
  sal_Bool SAL_CALL mousePressed(const css::awt::MouseEvent& e) override { return Mouse(e, false); }
  sal_Bool SAL_CALL mouseReleased(const css::awt::MouseEvent& e) override { return Mouse(e, true); }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  bool Key(const css::awt::KeyEvent& e, bool released) {
    auto core = FCore.lock();
    if (!core) return false;
    TOfficeKeyEvent ev{e.KeyCode, static_cast<char16_t>(e.KeyChar), e.Modifiers, released};
    const auto h = core->GetHandlers();
    if (h.OnKey) Application()->PostCall([f = h.OnKey, ev] { f(ev); });
    return h.KeyFilter && h.KeyFilter(ev);
  }
  bool Mouse(const css::awt::MouseEvent& e, bool released) {
    auto core = FCore.lock();
    if (!core) return false;
    TOfficeMouseEvent ev{e.Buttons, e.X, e.Y, e.ClickCount, e.Modifiers, released};
    const auto h = core->GetHandlers();
    if (h.OnMouseClick) Application()->PostCall([f = h.OnMouseClick, ev] { f(ev); });
    return h.MouseFilter && h.MouseFilter(ev);
  }
  std::weak_ptr<ConnectionCore> FCore;
};

// Answers every question the office would ask while loading (damaged file, file in use,
// password, macros) with "no", at once: nothing may wait for a person here, and a windowed
// office would otherwise hold the call in a dialog until the deadline kills it.
class RefusingInteraction : public ::cppu::WeakImplHelper1<css::task::XInteractionHandler> {
 public:
  void SAL_CALL handle(const Reference<css::task::XInteractionRequest>& request) override {
    const auto continuations = request->getContinuations();
    for (const auto& c : continuations)
      if (Reference<css::task::XInteractionDisapprove> no{c, UNO_QUERY}; no.is()) {
        no->select();
        return;
      }
    for (const auto& c : continuations)
      if (Reference<css::task::XInteractionAbort> abort{c, UNO_QUERY}; abort.is()) {
        abort->select();
        return;
      }
  }
};

// ---- the core ----

ConnectionCore::ConnectionCore(TOfficeAppKind kind, std::shared_ptr<OfficeInstance> inst)
    : FKind(kind), FInst(std::move(inst)), FFrameApi(*this) {}

ConnectionCore::~ConnectionCore() {
  {
    // Documents closed without saving: what is still held goes with them.
    std::lock_guard g(FHeldLock);
    FHeld.clear();
    FHasHeld = false;
  }
  if (FInst && FInst->Alive()) {
    try {
      CloseAllDocuments();
      if (FListeners.is() && FToolkit.is())
        FInst->Call(u"Frame.Close", [&] {
          RemoveTopWindowListener(FToolkit, Reference<css::awt::XTopWindowListener>(FListeners.get()));
        });
      CloseFrame();
    } catch (const Exception&) {
      // Going anyway: the office may have gone meanwhile.
    } catch (const css::uno::Exception&) {
    }
  }
}

// ---- held writes ----

void ConnectionCore::Hold(const std::shared_ptr<HeldWrites>& w) {
  bool first = false;
  {
    std::lock_guard g(FHeldLock);
    for (const auto& h : FHeld)
      if (h == w) return;
    first = FHeld.empty();
    FHeld.push_back(w);
    FHasHeld = true;
  }
  if (!first) return;
  // The end of the burst at the latest: when the GUI thread's loop comes round.
  std::weak_ptr<ConnectionCore> weak = weak_from_this();
  Application()->PostCall([weak] {
    auto core = weak.lock();
    if (!core || !core->FHasHeld) return;
    try {
      core->FlushHeld();
    } catch (...) {
      std::lock_guard g(core->FHeldLock);
      if (!core->FHeldError) core->FHeldError = std::current_exception();
    }
    ++core->FBurst;
  });
}

void ConnectionCore::FlushHeld() {
  std::vector<std::shared_ptr<HeldWrites>> held;
  {
    std::lock_guard g(FHeldLock);
    if (FFlushing) return;
    held.swap(FHeld);
    FHasHeld = false;
    FFlushing = true;
  }
  struct Done {
    ConnectionCore& C;
    ~Done() {
      std::lock_guard g(C.FHeldLock);
      C.FFlushing = false;
    }
  } done{*this};
  // Every block is written even when one fails; the first error raises.
  std::exception_ptr error;
  for (const auto& h : held) {
    try {
      Instance()->Call(u"Held writes", [&] { h->Flush(); });
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

void ConnectionCore::EndBurst() {
  if (!OwnThread()) return;
  std::exception_ptr kept;
  {
    std::lock_guard g(FHeldLock);
    if (FFlushing) return;  // a call the flush makes itself
    kept = std::exchange(FHeldError, nullptr);
  }
  ++FBurst;
  if (kept) std::rethrow_exception(kept);
  if (FHasHeld) FlushHeld();
}

const std::shared_ptr<OfficeInstance>& ConnectionCore::Instance() const {
  if (!FInst) throw EOleSysError(u"Not connected to the office", RPC_E_DISCONNECTED);
  FInst->CheckAlive(u"The connection");
  return FInst;
}

ConnectionCore::Handlers ConnectionCore::GetHandlers() const {
  std::lock_guard g(FHandlersLock);
  return FHandlers;
}

void ConnectionCore::UpdateHandlers(const std::function<void(Handlers&)>& change) {
  std::lock_guard g(FHandlersLock);
  change(FHandlers);
}

void ConnectionCore::AttachFrame(const Reference<css::frame::XFrame>& frame) {
  {
    std::lock_guard g(FHooksLock);
    FFrame = frame;
  }
  if (!FListeners.is()) FListeners = new FrameListeners(weak_from_this());
  Reference<css::frame::XFrameActionListener> l(FListeners.get());
  frame->addFrameActionListener(l);
  if (!FToolkit.is()) {
    FToolkit.set(css::awt::Toolkit::create(FInst->Context()), UNO_QUERY);
    if (FToolkit.is()) AddTopWindowListener(FToolkit, Reference<css::awt::XTopWindowListener>(FListeners.get()));
  }
}

void ConnectionCore::CreateFrame(std::uint64_t parentXid) {
  if (FFrame.is()) throw EInvalidOperation(u"The application already has a frame");
  Call(u"Frame.Create", [&] {
    Reference<css::frame::XFrame> frame;
    if (parentXid == 0) {
      frame = FInst->Desktop()->findFrame("_blank", 0);
    } else {
      Reference<css::awt::XSystemChildFactory> factory(css::awt::Toolkit::create(FInst->Context()), UNO_QUERY_THROW);
      Sequence<sal_Int8> pid(16);
      Reference<css::awt::XWindowPeer> peer = factory->createSystemChild(
          Any(static_cast<sal_Int64>(parentXid)), pid, css::lang::SystemDependent::SYSTEM_XWINDOW);
      if (!peer.is()) throw EOleSysError(u"The office could not make a window inside ours", E_FAIL_CODE);
      Reference<css::awt::XWindow> window(peer, UNO_QUERY_THROW);
      Reference<css::frame::XFrame2> f = css::frame::Frame::create(FInst->Context());
      f->initialize(window);
      Reference<css::frame::XFramesSupplier> desktop(FInst->Desktop(), UNO_QUERY_THROW);
      f->setCreator(desktop);
      desktop->getFrames()->append(Reference<css::frame::XFrame>(f, UNO_QUERY_THROW));
      window->setVisible(true);
      frame.set(f, UNO_QUERY_THROW);
    }
    if (!frame.is()) throw EOleSysError(u"The office made no frame", E_FAIL_CODE);
    FParentXid = parentXid;
    AttachFrame(frame);
  });
}

Reference<css::frame::XFrame> ConnectionCore::Frame() {
  if (!FFrame.is()) CreateFrame(0);
  return FFrame;
}

void ConnectionCore::CloseFrame() {
  if (!FFrame.is()) return;
  Reference<css::frame::XFrame> frame = FFrame;
  {
    std::lock_guard g(FHooksLock);
    FFrame.clear();
    FHookedController.clear();
  }
  Call(u"Frame.Close", [&] {
    try {
      if (FListeners.is()) frame->removeFrameActionListener(Reference<css::frame::XFrameActionListener>(FListeners.get()));
      Reference<css::util::XCloseable> c(frame, UNO_QUERY);
      if (c.is())
        c->close(true);
      else
        frame->dispose();
    } catch (const css::lang::DisposedException&) {
      // Closed with its document already.
      if (!FInst->Alive()) throw;
    }
  });
}

std::uint64_t ConnectionCore::FrameWindowId() {
  if (!FFrame.is()) return 0;
  return Call(u"Frame.WindowId", [&] { return XidOf(FFrame->getContainerWindow()); });
}

Reference<css::frame::XController> ConnectionCore::Controller() {
  if (!FFrame.is()) return nullptr;
  return Call(u"Frame.Controller", [&] { return FFrame->getController(); });
}

Reference<css::frame::XModel> ConnectionCore::Model() {
  auto c = Controller();
  if (!c.is()) return nullptr;
  return Call(u"Frame.Model", [&] { return c->getModel(); });
}

int ConnectionCore::AddControllerHook(std::function<void(const Reference<css::frame::XController>&)> fn) {
  std::lock_guard g(FHooksLock);
  FHooks.emplace_back(FNextHook, std::move(fn));
  return FNextHook++;
}

void ConnectionCore::RemoveControllerHook(int id) {
  std::lock_guard g(FHooksLock);
  std::erase_if(FHooks, [id](const auto& h) { return h.first == id; });
}

void ConnectionCore::ControllerChanged() {
  // Runs on the office's threads too: the frame is read under the lock the GUI thread sets it with.
  Reference<css::frame::XFrame> frame;
  {
    std::lock_guard g(FHooksLock);
    frame = FFrame;
  }
  if (!frame.is() || !FInst->Alive()) return;
  Reference<css::frame::XController> c;
  try {
    c = frame->getController();
  } catch (const css::uno::Exception&) {
    return;
  }
  {
    std::lock_guard g(FHooksLock);
    if (!c.is() || c == FHookedController) return;
    FHookedController = c;
  }
  // Keys and clicks: the handlers go on every new controller (the preview makes one).
  Reference<css::awt::XUserInputInterception> ui(c, UNO_QUERY);
  if (ui.is()) {
    auto* h = new InputHandlers(weak_from_this());
    Reference<css::awt::XKeyHandler> keys(h);
    Reference<css::awt::XMouseClickHandler> clicks(h);
    try {
      ui->addKeyHandler(keys);
      ui->addMouseClickHandler(clicks);
    } catch (const css::uno::Exception&) {
    }
  }
  std::vector<std::function<void(const Reference<css::frame::XController>&)>> hooks;
  {
    std::lock_guard g(FHooksLock);
    for (auto& h : FHooks) hooks.push_back(h.second);
  }
  for (auto& h : hooks) h(c);
  if (auto f = GetHandlers().OnControllerChanged) Application()->PostCall(f);
}

void ConnectionCore::Dispatch(const char* command, Sequence<css::beans::PropertyValue> args, bool async) {
  auto frame = Frame();
  const auto inst = Instance();
  auto run = [inst, frame, cmd = OUString::createFromAscii(command), args] {
    Reference<css::frame::XDispatchHelper> helper = css::frame::DispatchHelper::create(inst->Context());
    Reference<css::frame::XDispatchProvider> provider(frame, UNO_QUERY_THROW);
    helper->executeDispatch(provider, cmd, "", 0, args);
  };
  if (!async) {
    Call(u"Dispatch", run);
    return;
  }
  // No deadline: a dialog may stay up as long as the user likes. A hung office is caught by
  // the next ordinary call.
  std::thread([run] {
    try {
      run();
    } catch (...) {
    }
  }).detach();
}

// ---- documents ----

Reference<css::lang::XComponent> ConnectionCore::LoadDocument(const String& pathOrFactory,
                                                              Sequence<css::beans::PropertyValue> args) {
  const auto& inst = Instance();
  const bool factory = pathOrFactory.rfind(u"private:", 0) == 0;
  OUString url;
  if (!factory) {
    url = PathToUrl(pathOrFactory);
    const String path = UrlToPath(url);
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(StringToUtf8(path)), ec))
      throw EOleException(path + u": the file does not exist", STG_E_FILENOTFOUND, u"harbor.officeserver");
    bool openHere = false;
    for (auto& d : FDocs) {
      Reference<css::frame::XModel> m(d, UNO_QUERY);
      if (m.is() && Call(u"Document.FullName", [&] { return m->getURL(); }) == url) openHere = true;
    }
    CheckDocumentLock(path, inst->ProfileUrl(), openHere, StaleRule(path, inst->Options().ProfileRoot));
  } else {
    url = ToOU(pathOrFactory);
  }
  bool hasHandler = false;
  for (const auto& a : args) hasHandler = hasHandler || a.Name == "InteractionHandler";
  if (!hasHandler) {
    const sal_Int32 n = args.getLength();
    args.realloc(n + 1);
    args.getArray()[n] = Prop("InteractionHandler",
                              Any(Reference<css::task::XInteractionHandler>(new RefusingInteraction())));
  }
  Reference<css::frame::XFrame> frame;
  const bool own = !FFrame.is() || !Controller().is();
  if (own) frame = Frame();
  // Headless offices answer a document they cannot open with null; windowed ones would ask,
  // which nothing here may do: no interaction handler, so the load fails instead.
  Reference<css::lang::XComponent> doc = Call(u"Documents.Open", [&] {
    if (own) {
      Reference<css::frame::XComponentLoader> loader(frame, UNO_QUERY_THROW);
      return loader->loadComponentFromURL(url, "_self", 0, args);
    }
    Reference<css::frame::XFrame> extra = inst->Desktop()->findFrame("_blank", 0);
    Reference<css::frame::XComponentLoader> loader(extra, UNO_QUERY_THROW);
    auto d = loader->loadComponentFromURL(url, "_self", 0, args);
    if (d.is()) FExtraFrames.push_back(extra);
    else extra->dispose();
    return d;
  });
  if (!doc.is())
    throw EOleException(pathOrFactory + u": the office could not open the document (damaged or of an unknown kind)",
                        DISP_E_EXCEPTION, u"com.sun.star.frame.XComponentLoader");
  FDocs.push_back(doc);
  if (own) Call(u"Documents.Open", [&] { ControllerChanged(); });
  return doc;
}

void ConnectionCore::CloseDocument(const Reference<css::lang::XComponent>& docRef) {
  const Reference<css::lang::XComponent> doc = docRef;  // docRef may be an element of FDocs
  auto it = std::find(FDocs.begin(), FDocs.end(), doc);
  if (it == FDocs.end()) return;
  FDocs.erase(it);
  Call(u"Document.Close", [&] {
    Reference<css::frame::XModel> model(doc, UNO_QUERY);
    Reference<css::frame::XFrame> frame;
    if (model.is()) {
      auto c = model->getCurrentController();
      if (c.is()) frame = c->getFrame();
    }
    const bool mainFrame = frame.is() && frame == FFrame;
    if (mainFrame) {
      // Keep our frame (the window layer holds its window): take the document out first.
      {
        std::lock_guard g(FHooksLock);
        FHookedController.clear();
      }
      frame->setComponent(nullptr, nullptr);
    }
    Reference<css::util::XCloseable> c(doc, UNO_QUERY);
    try {
      if (c.is())
        c->close(true);
      else
        doc->dispose();
    } catch (const css::lang::DisposedException&) {
      if (!FInst->Alive()) throw;
    }
    if (frame.is() && !mainFrame) {
      std::erase(FExtraFrames, frame);
      try {
        frame->dispose();
      } catch (const css::lang::DisposedException&) {
      }
    }
  });
}

void ConnectionCore::CloseAllDocuments() {
  // A copy: CloseDocument takes the document out of FDocs.
  while (!FDocs.empty()) {
    const auto doc = FDocs.back();
    CloseDocument(doc);
  }
}

std::vector<Reference<css::lang::XComponent>> ConnectionCore::Documents() {
  Instance();  // raises once the office is gone
  return FDocs;
}

// ---- registry ----

std::shared_ptr<ConnectionCore> ConnectionCore::Running(TOfficeAppKind kind) {
  std::lock_guard g(gCoresLock);
  for (auto& w : gCores)
    if (auto c = w.lock(); c && c->Kind() == kind && c->Alive()) return c;
  return nullptr;
}

void ConnectionCore::Register(const std::shared_ptr<ConnectionCore>& core) {
  std::lock_guard g(gCoresLock);
  std::erase_if(gCores, [](const auto& w) { return w.expired(); });
  gCores.push_back(core);
}

int ConnectionCore::LiveCount() {
  std::lock_guard g(gCoresLock);
  int n = 0;
  for (auto& w : gCores)
    if (auto c = w.lock(); c && c->Alive()) ++n;
  return n;
}

}  // namespace officeserver::detail

// ---- public: options ----

using namespace officeserver::detail;

void SetOfficeOptions(const TOfficeOptions& options) {
  std::lock_guard g(gOptionsLock);
  gOptions = options;
}

TOfficeOptions OfficeOptions() {
  std::lock_guard g(gOptionsLock);
  return gOptions;
}

// ---- public: the connection ----

TOfficeConnection::TOfficeConnection(TOfficeAppKind kind) : FKind(kind) {}

TOfficeConnection::~TOfficeConnection() {
  try {
    Disconnect();
  } catch (const Exception&) {
  }
}

void TOfficeConnection::Connect() {
  if (Connected()) return;
  FCore.reset();
  switch (FConnectKind) {
    case ckRemote:
      throw EOleSysError(u"Connections to an office on another machine are not supported", E_NOTIMPL_CODE);
    case ckAttachToInterface:
      throw EOleSysError(u"ckAttachToInterface connects through ConnectTo", E_NOTIMPL_CODE);
    case ckRunningInstance: {
      auto core = ConnectionCore::Running(FKind);
      if (!core) throw EOleSysError(u"No running application to connect to", CO_E_SERVER_EXEC_FAILURE);
      FCore = core;
      return;
    }
    case ckRunningOrNew:
      if (auto core = ConnectionCore::Running(FKind)) {
        FCore = core;
        return;
      }
      [[fallthrough]];
    case ckNewInstance: {
      auto core = std::make_shared<ConnectionCore>(FKind, SharedInstance(OfficeOptions()));
      ConnectionCore::Register(core);
      FCore = core;
      return;
    }
  }
}

void TOfficeConnection::ConnectTo(const TOfficeConnection& other) {
  if (!other.FCore) throw EOleSysError(u"The other connection is not connected", RPC_E_DISCONNECTED);
  FCore = other.FCore;
  FConnectKind = ckAttachToInterface;
}

void TOfficeConnection::Disconnect() { FCore.reset(); }

bool TOfficeConnection::Connected() const { return FCore && FCore->Alive(); }

void TOfficeConnection::Quit() {
  if (!FCore) return;
  auto core = std::move(FCore);
  auto inst = core->Alive() ? core->Instance() : nullptr;
  if (inst) {
    core->CloseAllDocuments();
    core->CloseFrame();
  }
  // The other connections sharing this application keep it; with the last application of
  // the process, the process goes.
  core.reset();
  if (inst && ConnectionCore::LiveCount() == 0) inst->Shutdown();
}

TOfficeFrame& TOfficeConnection::Frame() { return Core().FrameApi(); }

pid_t TOfficeConnection::OfficeProcessId() const { return Connected() ? FCore->Instance()->Pid() : 0; }

ConnectionCore& TOfficeConnection::Core() const {
  if (!FCore) throw EOleSysError(u"Not connected to the office", RPC_E_DISCONNECTED);
  return *FCore;
}

// ---- public: the frame ----

void TOfficeFrame::CreateTopLevel() { FCore.CreateFrame(0); }
void TOfficeFrame::CreateInside(std::uint64_t parentXid) {
  if (parentXid == 0) throw EInvalidOperation(u"No parent window");
  FCore.CreateFrame(parentXid);
}
bool TOfficeFrame::Exists() const { return FCore.HasFrame(); }
std::uint64_t TOfficeFrame::WindowId() const { return FCore.FrameWindowId(); }

void TOfficeFrame::SetBounds(int x, int y, int width, int height) {
  auto frame = FCore.Frame();
  FCore.Call(u"Frame.SetBounds", [&] {
    frame->getContainerWindow()->setPosSize(x, y, width, height, css::awt::PosSize::POSSIZE);
  });
}

TOfficeFrame::TBounds TOfficeFrame::Bounds() const {
  auto frame = FCore.Frame();
  return FCore.Call(u"Frame.Bounds", [&] {
    const css::awt::Rectangle r = frame->getContainerWindow()->getPosSize();
    return TBounds{r.X, r.Y, r.Width, r.Height};
  });
}

TOfficeFrame::TBounds TOfficeFrame::ScreenBounds() const {
  TBounds b;
  if (auto get = FCore.GetHandlers().GetPlacement; get && get(b)) return b;
  return Bounds();
}

void TOfficeFrame::SetScreenBounds(const TBounds& b) {
  if (auto set = FCore.GetHandlers().SetPlacement; set && set(b)) return;
  SetBounds(b.X, b.Y, b.Width, b.Height);
}

void TOfficeFrame::SetPlacement(std::function<bool(TBounds&)> get, std::function<bool(const TBounds&)> set) {
  FCore.UpdateHandlers([&](auto& h) {
    h.GetPlacement = std::move(get);
    h.SetPlacement = std::move(set);
  });
}

void TOfficeFrame::SetVisible(bool visible) {
  auto frame = FCore.Frame();
  FCore.Call(u"Frame.SetVisible", [&] { frame->getContainerWindow()->setVisible(visible); });
}

void TOfficeFrame::Focus() {
  auto frame = FCore.Frame();
  FCore.Call(u"Frame.Focus", [&] { frame->getContainerWindow()->setFocus(); });
}

void TOfficeFrame::HideBars() {
  auto frame = FCore.Frame();
  FCore.Call(u"Frame.HideBars", [&] {
    Reference<css::beans::XPropertySet> props(frame, UNO_QUERY_THROW);
    Reference<css::frame::XLayoutManager> lm(props->getPropertyValue("LayoutManager"), UNO_QUERY);
    if (!lm.is()) return;
    // By resource URL: the lists differ between top-level and embedded frames.
    for (const auto& e : lm->getElements()) lm->hideElement(e->getResourceURL());
    lm->hideElement("private:resource/menubar/menubar");
    lm->hideElement("private:resource/statusbar/statusbar");
    auto c = frame->getController();
    Reference<css::frame::XModel> m = c.is() ? c->getModel() : nullptr;
    Reference<css::view::XViewSettingsSupplier> vs(c, UNO_QUERY);
    if (vs.is()) {
      try {
        vs->getViewSettings()->setPropertyValue("ShowRulers", Any(false));
      } catch (const css::beans::UnknownPropertyException&) {
      }
    }
  });
}

void TOfficeFrame::Close() { FCore.CloseFrame(); }

void TOfficeFrame::SetKeyFilter(std::function<bool(const TOfficeKeyEvent&)> f) {
  FCore.UpdateHandlers([&](auto& h) { h.KeyFilter = std::move(f); });
}
void TOfficeFrame::SetMouseFilter(std::function<bool(const TOfficeMouseEvent&)> f) {
  FCore.UpdateHandlers([&](auto& h) { h.MouseFilter = std::move(f); });
}
void TOfficeFrame::SetOnKey(std::function<void(const TOfficeKeyEvent&)> f) {
  FCore.UpdateHandlers([&](auto& h) { h.OnKey = std::move(f); });
}
void TOfficeFrame::SetOnMouseClick(std::function<void(const TOfficeMouseEvent&)> f) {
  FCore.UpdateHandlers([&](auto& h) { h.OnMouseClick = std::move(f); });
}
void TOfficeFrame::SetOnTopWindow(std::function<void(const TOfficeTopWindowEvent&)> f) {
  FCore.UpdateHandlers([&](auto& h) { h.OnTopWindow = std::move(f); });
}
void TOfficeFrame::SetOnControllerChanged(std::function<void()> f) {
  FCore.UpdateHandlers([&](auto& h) { h.OnControllerChanged = std::move(f); });
}

namespace {
// Whether the running office has the document open in any of its frames.
bool OpenInOffice(const std::shared_ptr<OfficeInstance>& inst, const String& path) {
  if (!inst || !inst->Alive()) return false;
  const OUString url = PathToUrl(path);
  try {
    return inst->Call(u"Desktop.Components", [&] {
      Reference<css::container::XEnumeration> e = inst->Desktop()->getComponents()->createEnumeration();
      while (e->hasMoreElements()) {
        Reference<css::frame::XModel> m(e->nextElement(), UNO_QUERY);
        if (m.is() && m->getURL() == url) return true;
      }
      return false;
    });
  } catch (const Exception&) {
    return false;  // gone meanwhile: it holds nothing
  }
}
}  // namespace

bool DocumentInUse(const String& path) {
  // The last office, dead or alive: a lock with its profile is ours even in the moment after
  // its process ended and before its end was handled.
  const auto inst = LastInstance();
  try {
    // Also with no office running (the last one was killed): its lock holds nothing. A lock
    // of our office on a document it has open is live: in use, and it stays.
    CheckDocumentLock(path, inst ? inst->ProfileUrl() : std::string(), OpenInOffice(inst, path),
                      StaleRule(path, inst ? inst->Options().ProfileRoot : OfficeOptions().ProfileRoot));
  } catch (const EOleFileInUse&) {
    return true;
  }
  return false;
}
