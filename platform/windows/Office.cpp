// The office's windows: which exist, the embedding of the frame window into a window of
// ours, and the office's keys, clicks and dialogs fed to the hooks and the forms.
#include <com/sun/star/awt/SystemDependentXWindow.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XDialog.hpp>
#include <com/sun/star/awt/XExtendedToolkit.hpp>
#include <com/sun/star/awt/XSystemDependentWindowPeer.hpp>
#include <com/sun/star/awt/XTopWindowListener.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/lang/SystemDependent.hpp>
#include <cppuhelper/implbase1.hxx>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "platform/officeserver/OfficeConnection.h"
#include "platform/officeserver/detail/Connection.h"
#include "platform/windows/detail/State.h"
#include "platform/windows/detail/X11.h"

namespace harbor::windows {

using officeserver::detail::ConnectionCore;

namespace {

// Our part of the window holding the office's frame window: a widget of ours, placed and
// sized as the host forms say. Two ways in, both measured to keep keys and clicks working
// under a window manager: a frame without a document is made again by the office inside
// this widget's own X window (the office's system child); a frame with a document already
// is taken in by a window container over its X window. Given back to the desktop, the widget
// becomes a top-level window of ours that still holds the office's window. Going, it puts
// the office's window on the root window first: destroyed inside ours, the office would lose
// its window (the X server destroys the inferiors too).
class OfficeSite : public QWidget {
 public:
  OfficeSite(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NoSystemBackground);
    Follow(parent);
  }
  ~OfficeSite() override {
    if (FParent) FParent->removeEventFilter(this);
    if (qApp) qApp->removeEventFilter(this);
    if (FForeign) {
      FForeign->setParent(nullptr);  // to the root window
    } else if (FWindow) {
      if (xcb_connection_t* c = Connection()) {
        xcb_reparent_window(c, static_cast<xcb_window_t>(FWindow), RootOf(c), 0, 0);
        xcb_flush(c);
      }
    }
    SaveSet(false);
  }
  Xid Native() { return static_cast<Xid>(winId()); }
  // The office made its frame inside us.
  void HoldChild(Xid window, std::function<void(int, int)> resize) {
    FWindow = window;
    FResize = std::move(resize);
    SaveSet(true);
    if (FResize) FResize(width(), height());
  }
  // The office's top-level frame window comes in.
  void HoldForeign(Xid window) {
    FWindow = window;
    FForeign = QWindow::fromWinId(static_cast<WId>(window));
    FContainer = QWidget::createWindowContainer(FForeign, this);
    FContainer->setGeometry(rect());
    FContainer->show();
    SaveSet(true);
    // The container hangs the office's window on our top-level X window, above every widget
    // drawn there: a form raised over ours would not hide it. So the office's window is
    // taken off the screen while a widget stacked above ours covers us wholly.
    qApp->installEventFilter(this);
    UpdateCover();
  }
  void SetFill(bool fill) {
    FFill = fill;
    if (fill && FParent) setGeometry(FParent->rect());
  }
  void Follow(QWidget* parent) {
    if (FParent) FParent->removeEventFilter(this);
    FParent = parent;
    if (parent) parent->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == FParent && e->type() == QEvent::Resize && FFill) setGeometry(FParent->rect());
    if (FContainer && o->isWidgetType()) {
      switch (e->type()) {
        case QEvent::ZOrderChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
          if (!FCoverQueued) {
            FCoverQueued = true;
            QMetaObject::invokeMethod(this, [this] { UpdateCover(); }, Qt::QueuedConnection);
          }
          break;
        default:
          break;
      }
    }
    return false;
  }
  void resizeEvent(QResizeEvent*) override {
    if (FContainer) FContainer->setGeometry(rect());
    if (FResize) FResize(width(), height());
  }

 private:
  // A widget stacked above us (a later sibling of us or of one of our ancestors inside our
  // top-level window) whose box holds ours wholly.
  bool Covered() const {
    const QWidget* child = this;
    QRect box = rect();
    while (child && !child->isWindow()) {
      const QWidget* parent = child->parentWidget();
      if (!parent) break;
      box.translate(child->pos());
      const QObjectList& kids = parent->children();
      for (qsizetype i = kids.indexOf(const_cast<QWidget*>(child)) + 1; i < kids.size(); ++i) {
        const auto* sibling = qobject_cast<const QWidget*>(kids[i]);
        if (sibling && !sibling->isWindow() && sibling->isVisible() && sibling->geometry().contains(box)) return true;
      }
      child = parent;
    }
    return false;
  }
  void UpdateCover() {
    FCoverQueued = false;
    if (!FContainer) return;
    const bool covered = Covered();
    if (covered && !FContainer->isHidden()) {
      FContainer->hide();
      FHiddenByCover = true;
    } else if (!covered && FHiddenByCover) {
      FContainer->show();
      FHiddenByCover = false;
    }
  }
  static xcb_connection_t* Connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
  }
  static xcb_window_t RootOf(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    return xcb_setup_roots_iterator(setup).data->root;
  }
  // In our save-set the office's window outlives our program's end: the X server puts it
  // back on the root window instead of destroying it with ours.
  void SaveSet(bool insert) {
    xcb_connection_t* c = Connection();
    if (!c || !FWindow) return;
    xcb_change_save_set(c, insert ? XCB_SET_MODE_INSERT : XCB_SET_MODE_DELETE, static_cast<xcb_window_t>(FWindow));
    xcb_flush(c);
  }
  Xid FWindow = 0;
  QPointer<QWindow> FForeign;
  QWidget* FContainer = nullptr;
  QPointer<QWidget> FParent;
  std::function<void(int, int)> FResize;
  bool FFill = false;
  bool FCoverQueued = false;
  bool FHiddenByCover = false;
};

void OfficeTopWindow(OfficeApp* a, const TOfficeTopWindowEvent& e);

// The office's top-level windows coming and going, told by its toolkit. The listener keeps
// its toolkit object: the toolkit forgets its listeners when the object goes.
class TopWindows : public ::cppu::WeakImplHelper1<css::awt::XTopWindowListener> {
 public:
  explicit TopWindows(OfficeApp* a) : FApp(a) {}
  void SAL_CALL windowOpened(const css::lang::EventObject& e) override { Tell(e, true); }
  void SAL_CALL windowClosed(const css::lang::EventObject& e) override { Tell(e, false); }
  void SAL_CALL windowClosing(const css::lang::EventObject&) override {}
  void SAL_CALL windowMinimized(const css::lang::EventObject&) override {}
  void SAL_CALL windowNormalized(const css::lang::EventObject&) override {}
  void SAL_CALL windowActivated(const css::lang::EventObject&) override {}
  void SAL_CALL windowDeactivated(const css::lang::EventObject&) override {}
  void SAL_CALL disposing(const css::lang::EventObject&) override {}
  css::uno::Reference<css::awt::XExtendedToolkit> Toolkit;

 private:
  void Tell(const css::lang::EventObject& e, bool opened) {
    TOfficeTopWindowEvent ev;
    ev.Opened = opened;
    try {
      css::uno::Reference<css::awt::XSystemDependentWindowPeer> peer(e.Source, css::uno::UNO_QUERY);
      if (peer.is()) {
        css::uno::Sequence<sal_Int8> pid(16);
        const css::uno::Any h = peer->getWindowHandle(pid, css::lang::SystemDependent::SYSTEM_XWINDOW);
        css::awt::SystemDependentXWindow xw;
        sal_Int64 n = 0;
        if (h >>= xw)
          ev.WindowId = static_cast<std::uint64_t>(xw.WindowHandle);
        else if (h >>= n)
          ev.WindowId = static_cast<std::uint64_t>(n);
      }
      if (css::uno::Reference<css::awt::XDialog> d{e.Source, css::uno::UNO_QUERY}; d.is()) {
        const ::rtl::OUString t = d->getTitle();
        ev.Title = String(reinterpret_cast<const char16_t*>(t.getStr()), static_cast<std::size_t>(t.getLength()));
        ev.Modal = true;  // the toolkit's dialogs run modal
      }
    } catch (const css::uno::Exception&) {
      // A window that went while we asked: what we have is told.
    }
    OfficeApp* a = FApp;
    Application()->PostCall([a, ev] { OfficeTopWindow(a, ev); });
  }
  OfficeApp* FApp;
};

struct AppLink {
  rtl::Reference<TopWindows> Listener;
  std::weak_ptr<ConnectionCore> Core;
  QPointer<OfficeSite> Site;
  bool OfficeShown = false;  // the office was told its window is visible
};
// GUI thread. Never freed: at the program's end the office's bridge may be gone before the
// statics, and releasing a listener then would call into it.
std::map<OfficeApp*, AppLink>& gLinks = *new std::map<OfficeApp*, AppLink>;
int gNextId = 1;

std::shared_ptr<ConnectionCore> CoreOf(OfficeApp* a) {
  auto it = gLinks.find(a);
  if (it == gLinks.end()) return nullptr;
  auto core = it->second.Core.lock();
  return core && core->Alive() ? core : nullptr;
}

int VkOfOfficeKey(int code) {
  if (code >= 256 && code <= 265) return '0' + (code - 256);
  if (code >= 512 && code <= 537) return 'A' + (code - 512);
  if (code >= 768 && code <= 791) return VK_F1 + (code - 768);
  switch (code) {
    case 1024: return VK_DOWN;
    case 1025: return VK_UP;
    case 1026: return VK_LEFT;
    case 1027: return VK_RIGHT;
    case 1028: return VK_HOME;
    case 1029: return VK_END;
    case 1030: return VK_PRIOR;
    case 1031: return VK_NEXT;
    case 1280: return VK_RETURN;
    case 1281: return VK_ESCAPE;
    case 1282: return VK_TAB;
    case 1283: return VK_BACK;
    case 1284: return VK_SPACE;
    case 1285: return VK_INSERT;
    case 1286: return VK_DELETE;
    case 1287: return VK_ADD;
    case 1288: return VK_SUBTRACT;
    case 1289: return VK_MULTIPLY;
    case 1290: return VK_DIVIDE;
    case 1291: return VK_OEM_PERIOD;
    case 1292: return VK_OEM_COMMA;
    case 1295: return VK_OEM_PLUS;
    case 1305: return VK_APPS;
    default: return 0;
  }
}

// On the thread the office asks on, which waits for the answer: only the key state and the
// hook chain (whose procedures read key state and post messages).
bool OfficeKey(const TOfficeKeyEvent& e) {
  const int vk = VkOfOfficeKey(e.KeyCode);
  const bool shift = e.Modifiers & 1, ctrl = e.Modifiers & 2, alt = e.Modifiers & 4;
  SetModifiers(shift, ctrl, alt);
  if (!vk) return false;
  SetKey(vk, !e.Released);
  return KeyboardHook(vk, e.Released, alt, false);
}

void OfficeClick(OfficeApp* a, const TOfficeMouseEvent& e) {
  Xid frame = 0;
  {
    std::lock_guard g(gLock);
    if (a->Dead) return;
    frame = a->FrameWindow;
  }
  // A window inside one of ours gets the keyboard only when asked to, under a window manager;
  // asked again on the release, since the toolkit takes the focus for its own window when the
  // manager activates it for the same click.
  x11::SetInputFocus(frame);
  int vk = 0;
  UINT msg = 0;
  if (e.Buttons & 1) {
    vk = VK_LBUTTON;
    msg = e.Released ? WM_LBUTTONUP : WM_LBUTTONDOWN;
  } else if (e.Buttons & 2) {
    vk = VK_RBUTTON;
    msg = e.Released ? WM_RBUTTONUP : WM_RBUTTONDOWN;
  } else if (e.Buttons & 4) {
    vk = VK_MBUTTON;
    msg = e.Released ? WM_MBUTTONUP : WM_MBUTTONDOWN;
  } else {
    return;
  }
  SetKey(vk, !e.Released);
  int x = 0, y = 0, w = 0, h = 0;
  x11::Geometry(frame, x, y, w, h);
  MouseHook(msg, x + e.X, y + e.Y);
}

void OfficeTopWindow(OfficeApp* a, const TOfficeTopWindowEvent& e) {
  if (!e.WindowId) return;
  {
    std::lock_guard g(gLock);
    if (a->Dead) return;
    if (e.Opened) {
      for (OfficeApp* other : gApps)
        if (other->FrameWindow == e.WindowId) return;  // a frame, not a dialog
      for (OfficeWindow* d : a->Dialogs)
        if (d->Window == e.WindowId) return;
    } else {
      for (auto it = a->Dialogs.begin(); it != a->Dialogs.end(); ++it)
        if ((*it)->Window == e.WindowId) {
          OfficeWindow* d = *it;
          a->Dialogs.erase(it);
          KillOfficeWindow(d);
          break;
        }
    }
  }
  if (e.Opened) {
    // Dialogs are the modal windows and those that belong to another window of the office;
    // frames, floating bars and the like are neither.
    if (!e.Modal && !x11::TransientFor(e.WindowId)) return;
    std::lock_guard g(gLock);
    OfficeWindow* d = NewOfficeWindow(a, OfficeWindowKind::Dialog, a->Spreadsheet ? u"bosa_sdm_XL9" : u"bosa_sdm");
    d->Window = e.WindowId;
    d->Title = e.Title;
    d->Modal = e.Modal;
    a->Dialogs.push_back(d);
  }
  WakeForms();
}

void Die(OfficeApp* a) {
  {
    std::lock_guard g(gLock);
    if (a->Dead) return;
    a->Dead = true;
    KillOfficeWindow(a->Frame);
    KillOfficeWindow(a->Desk);
    KillOfficeWindow(a->Book);
    KillOfficeWindow(a->Preview);
    KillOfficeWindow(a->View);
    for (OfficeWindow*& d : a->Dialogs) KillOfficeWindow(d);
    a->Dialogs.clear();
    a->Parent = a->ParentTop = nullptr;
  }
  auto it = gLinks.find(a);
  if (it != gLinks.end()) {
    // Later, not now: the window may be the one the toolkit is activating or handling.
    if (OfficeSite* site = it->second.Site.data()) site->deleteLater();
    gLinks.erase(it);
  }
  WakeForms();
}

// The office's frame window on the screen as the X server has it: the office itself reads
// 0, 0, 0, 0 for a window it has not placed yet. Not while it is inside a window of ours.
bool OfficeScreenBounds(OfficeApp* a, TOfficeFrame::TBounds& b) {
  if (!OnGuiThread()) return false;
  Xid x = 0;
  {
    std::lock_guard g(gLock);
    if (a->Dead || a->Parent) return false;
    x = a->FrameWindow;
  }
  // Held in a top-level window of ours: where we placed it last (the X server may not have
  // it there yet).
  if (auto it = gLinks.find(a); it != gLinks.end() && it->second.Site && it->second.Site->isWindow()) {
    const QRect r = it->second.Site->geometry();
    b = TOfficeFrame::TBounds{r.x(), r.y(), r.width(), r.height()};
    return true;
  }
  if (!x) {
    auto core = CoreOf(a);
    if (!core || !core->HasFrame()) return false;
    try {
      x = core->FrameApi().WindowId();
    } catch (const Exception&) {
      return false;
    }
  }
  return x && x11::Geometry(x, b.X, b.Y, b.Width, b.Height);
}

// Given back to the desktop, the office's window sits in a top-level window of ours: placing
// the office's window means placing that one. Elsewhere the office places its own.
bool OfficePlace(OfficeApp* a, const TOfficeFrame::TBounds& b) {
  if (!OnGuiThread()) return false;
  {
    std::lock_guard g(gLock);
    if (a->Dead || a->Parent) return false;
    a->Left = b.X;
    a->Top = b.Y;
    a->Width = b.Width;
    a->Height = b.Height;
    a->Maximized = false;
  }
  auto it = gLinks.find(a);
  if (it == gLinks.end() || !it->second.Site || !it->second.Site->isWindow()) return false;
  it->second.Site->setGeometry(b.X, b.Y, b.Width, b.Height);
  return true;
}

void Discover(const std::shared_ptr<ConnectionCore>& core) {
  for (auto& [app, link] : gLinks)
    if (link.Core.lock() == core) return;
  auto* a = new OfficeApp;
  a->Id = gNextId++;
  a->Spreadsheet = core->Kind() == TOfficeAppKind::Spreadsheet;
  try {
    a->Pid = core->Instance()->Pid();
  } catch (const Exception&) {
    delete a;
    return;
  }
  {
    std::lock_guard g(gLock);
    a->Frame = NewOfficeWindow(a, OfficeWindowKind::Frame, a->Spreadsheet ? u"XLMAIN" : u"OpusApp");
    if (a->Spreadsheet)
      a->Desk = NewOfficeWindow(a, OfficeWindowKind::Desk, u"XLDESK");
    else
      a->View = NewOfficeWindow(a, OfficeWindowKind::DocView, u"OpusDoc");
    gApps.push_back(a);
  }
  gLinks[a].Core = core;
  TOfficeFrame& f = core->FrameApi();
  f.SetKeyFilter([](const TOfficeKeyEvent& e) { return OfficeKey(e); });
  f.SetOnMouseClick([a](const TOfficeMouseEvent& e) { OfficeClick(a, e); });
  f.SetPlacement([a](TOfficeFrame::TBounds& b) { return OfficeScreenBounds(a, b); },
                 [a](const TOfficeFrame::TBounds& b) { return OfficePlace(a, b); });
  try {
    rtl::Reference<TopWindows> l = new TopWindows(a);
    core->Call(u"Toolkit.AddTopWindowListener", [&] {
      l->Toolkit.set(css::awt::Toolkit::create(core->Instance()->Context()), css::uno::UNO_QUERY);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      if (l->Toolkit.is()) l->Toolkit->addTopWindowListener(css::uno::Reference<css::awt::XTopWindowListener>(l.get()));
#pragma GCC diagnostic pop
    });
    gLinks[a].Listener = l;
  } catch (const Exception&) {
    // Without it, the office's dialogs are not seen.
  }
  const bool spreadsheet = a->Spreadsheet;
  core->AddControllerHook([a, spreadsheet](const css::uno::Reference<css::frame::XController>& c) {
    // The print preview is the spreadsheet's controller without the spreadsheet view.
    bool preview = false;
    if (spreadsheet && c.is()) {
      try {
        preview = !css::uno::Reference<css::sheet::XSpreadsheetView>(c, css::uno::UNO_QUERY).is();
      } catch (const css::uno::Exception&) {
      }
    }
    a->InPreview = preview;
    Application()->PostCall([] {
      RefreshOffice();
      WakeForms();
    });
  });
}

}  // namespace

void RefreshOffice() {
  if (!OnGuiThread()) return;
  for (TOfficeAppKind kind : {TOfficeAppKind::WordProcessor, TOfficeAppKind::Spreadsheet})
    if (auto core = ConnectionCore::Running(kind)) Discover(core);
  std::vector<OfficeApp*> apps;
  {
    std::lock_guard g(gLock);
    apps = gApps;
  }
  for (OfficeApp* a : apps) {
    if (a->Dead) continue;
    auto core = CoreOf(a);
    if (!core) {
      Die(a);
      continue;
    }
    std::lock_guard g(gLock);
    if (!core->HasFrame() && a->FrameWindow) {
      // The frame went (the application stays): a new one will be a new window.
      a->FrameWindow = 0;
      if (OfficeSite* site = gLinks[a].Site.data()) site->deleteLater();
      gLinks[a].Site.clear();
      gLinks[a].OfficeShown = false;
      a->Parent = a->ParentTop = nullptr;
    }
    if (!a->Spreadsheet) continue;
    const auto docs = core->Documents();
    const void* doc = docs.empty() ? nullptr : docs.front().get();
    if (doc != a->Document) KillOfficeWindow(a->Book);
    a->Document = doc;
    if (doc && !a->Book) a->Book = NewOfficeWindow(a, OfficeWindowKind::Book, u"EXCEL7");
    const bool preview = a->InPreview && a->FrameWindow;
    if (!preview) KillOfficeWindow(a->Preview);
    if (preview && !a->Preview) a->Preview = NewOfficeWindow(a, OfficeWindowKind::Preview, u"EXCELB");
  }
}

Xid EnsureFrameWindow(OfficeApp* a) {
  {
    std::lock_guard g(gLock);
    if (a->Dead) return 0;
    if (a->FrameWindow) return a->FrameWindow;
  }
  auto core = CoreOf(a);
  if (!core) return 0;
  Xid x = 0;
  try {
    TOfficeFrame& f = core->FrameApi();
    if (!f.Exists()) f.CreateTopLevel();
    x = f.WindowId();
  } catch (const Exception&) {
    return 0;
  }
  int l = 0, t = 0, w = 0, h = 0;
  x11::Geometry(x, l, t, w, h);
  std::lock_guard g(gLock);
  a->FrameWindow = x;
  a->Left = l;
  a->Top = t;
  a->Width = w;
  a->Height = h;
  return x;
}

void OfficeSetParent(OfficeApp* a, HWND parent) {
  auto core = CoreOf(a);
  if (!core) return;
  AppLink& link = gLinks[a];
  if (!parent) {
    // Back to the desktop: the window holding the office's becomes a top-level one.
    if (!link.Site) return;
    OfficeSite* site = link.Site;
    const QRect onScreen(site->mapToGlobal(QPoint(0, 0)), site->size());
    site->Follow(nullptr);
    site->SetFill(false);
    site->setParent(nullptr, Qt::Window);
    {
      std::lock_guard g(gLock);
      a->Parent = a->ParentTop = nullptr;
      a->Left = onScreen.x();
      a->Top = onScreen.y();
      a->Width = onScreen.width();
      a->Height = onScreen.height();
      a->Maximized = false;
    }
    OfficeApplyPlacement(a);
    return;
  }
  TWinControl* c = OurControl(parent);
  if (!c) return;
  QWidget* pw = c->ClientWidget();
  if (!link.Site) {
    bool empty = true;
    try {
      TOfficeFrame& f = core->FrameApi();
      empty = !f.Exists() || !core->Model().is();
      auto* site = new OfficeSite(pw);
      site->setGeometry(pw->rect());
      link.Site = site;
      if (empty) {
        // No document yet: the office makes the frame again, inside our window.
        if (f.Exists()) f.Close();
        {
          std::lock_guard g(gLock);
          a->FrameWindow = 0;
        }
        f.CreateInside(site->Native());
        const Xid x = f.WindowId();
        {
          std::lock_guard g(gLock);
          a->FrameWindow = x;
        }
        std::weak_ptr<ConnectionCore> weak = core;
        site->HoldChild(x, [weak](int w, int h) {
          if (auto cc = weak.lock(); cc && cc->Alive() && cc->HasFrame()) {
            try {
              cc->FrameApi().SetBounds(0, 0, w, h);
            } catch (const Exception&) {
            }
          }
        });
        link.OfficeShown = true;
      } else {
        const Xid x = EnsureFrameWindow(a);
        if (!x) return;
        site->HoldForeign(x);
      }
    } catch (const Exception&) {
      return;
    }
  } else if (link.Site->parentWidget() != pw) {
    link.Site->setParent(pw);
    link.Site->Follow(pw);
  }
  {
    std::lock_guard g(gLock);
    a->Parent = parent;
    TForm* top = TopForm(c);
    a->ParentTop = top ? top->Handle() : parent;
    if (top) x11::WatchFocus(static_cast<Xid>(top->Widget()->winId()));
  }
  OfficeApplyPlacement(a);
}

void OfficeApplyPlacement(OfficeApp* a) {
  auto core = CoreOf(a);
  if (!core) return;
  AppLink& link = gLinks[a];
  bool visible = false, maximized = false;
  int l = 0, t = 0, w = 0, h = 0;
  {
    std::lock_guard g(gLock);
    visible = a->Visible;
    maximized = a->Maximized;
    l = a->Left;
    t = a->Top;
    w = a->Width;
    h = a->Height;
  }
  try {
    if (link.Site && link.Site->isWindow()) {
      if (w > 0 && h > 0) link.Site->setGeometry(l, t, w, h);
      if (visible && maximized)
        link.Site->showMaximized();
      else
        link.Site->setVisible(visible);
    } else if (link.Site) {
      const bool fill = maximized || (w <= 0 && h <= 0);
      link.Site->SetFill(fill);
      if (!fill) link.Site->setGeometry(l, t, w, h);
      if (visible && !link.OfficeShown) {
        // The office draws only what it believes shown.
        core->FrameApi().SetVisible(true);
        link.OfficeShown = true;
      }
      link.Site->setVisible(visible);
    } else if (a->FrameWindow) {
      if (maximized) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
          const QRect r = s->availableGeometry();
          core->FrameApi().SetBounds(r.x(), r.y(), r.width(), r.height());
        }
      } else if (w > 0 && h > 0) {
        core->FrameApi().SetBounds(l, t, w, h);
      }
      core->FrameApi().SetVisible(visible);
      link.OfficeShown = visible;
    }
  } catch (const Exception&) {
    // The office went meanwhile: the next refresh lets its windows go.
  }
}

void OfficeFocus(OfficeApp* a) {
  auto core = CoreOf(a);
  if (!core) return;
  if (auto it = gLinks.find(a); it != gLinks.end() && it->second.Site && it->second.Site->isWindow())
    it->second.Site->activateWindow();
  try {
    core->FrameApi().Focus();
  } catch (const Exception&) {
  }
  x11::SetInputFocus(a->FrameWindow);
}

void OfficeRaise(OfficeApp* a) {
  auto it = gLinks.find(a);
  if (it != gLinks.end() && it->second.Site)
    it->second.Site->raise();
  else
    x11::Raise(a->FrameWindow);
}

void OfficeKeepFocus(HWND top) {
  if (!top) return;
  int px = 0, py = 0;
  if (!x11::PointerPosition(px, py)) return;
  const std::vector<Xid> under = x11::WindowsAt(px, py);
  std::lock_guard g(gLock);
  for (OfficeApp* a : gApps) {
    if (a->Dead || !a->FrameWindow || a->ParentTop != top) continue;
    if (std::find(under.begin(), under.end(), a->FrameWindow) != under.end()) x11::SetInputFocus(a->FrameWindow);
  }
}

String OfficeFrameTitle(OfficeApp*) { return {}; }

}  // namespace harbor::windows
