// The window layer without an office: our forms' handles, the message queue and the forms'
// window procedures, the hook chains fed by the toolkit's events, key state, the version.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/Forms.h"
#include "platform/windows/WindowCalls.h"

namespace {

// Drives the window layer in one process through probe forms, synthetic Qt events and direct
// calls, with no office running. The probe form logs messages as its window procedure handles
// them, and the fixture gives each test a new form under its own owner. Sent messages show up in
// that log at once, while posted ones need the fixture's pump first. The hook tests add global
// hook procedures that write to one global log, which is reset before each test and read after the
// events have been delivered.
struct Seen {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  bool CtrlDown;
  DWORD Thread;
};

// A form that keeps every message its window procedure gets.
class TProbeForm : public TForm {
 public:
  explicit TProbeForm(TComponent* owner) : TForm(owner) {
    Panel = Create<TPanel>(this);
    Panel->SetParent(this);
    Panel->SetAlign(alClient);
  }
  String ClassName() const override { return u"TProbeForm"; }
  // The base class runs first, so the form's own state has already changed when the message is
  // logged, and the result set below is not overwritten by it. WM_APP + 1 answers with twice its
  // WParam, which lets a caller of SendMessage prove that this procedure really ran: 21 comes back
  // as 42.
  void WndProc(TMessage& m) override {
    TForm::WndProc(m);
    // The log is filtered because tests compare its exact size and index into it; other traffic
    // from the toolkit would shift the entries.
    if (m.Msg >= WM_APP || m.Msg == CM_SHOWINGCHANGED || m.Msg == WM_NCACTIVATE)
      Log.push_back({m.Msg, m.WParam, m.LParam, GetKeyState(VK_CONTROL) < 0, GetCurrentThreadId()});
    if (m.Msg == WM_APP + 1) m.Result = static_cast<LRESULT>(m.WParam) * 2;
  }
  std::vector<Seen> Log;
  TPanel* Panel;
};

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = Create<TProbeForm>(Owner.get());
    Form->SetBounds(10, 10, 300, 200);
  }
  // Destroying the owner frees the forms it owns, so Form dangles from here on. A subclass must
  // finish its work with the form before it calls this.
  void TearDown() override { Owner.reset(); }
  // Delivers what is queued without waiting for anything new. Each round handles Qt's events and
  // then the posted calls; the repeats let work that one round queues be handled by the next.
  static void Pump() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      Application()->RunPostedCalls();
    }
  }
  // sendEvent delivers before it returns, so the hooks and the form have seen the key when this is
  // done and no pump is needed. It also leaves the event's ownership here, which is why a local
  // object will do.
  static void Key(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(type, key, mods);
    QApplication::sendEvent(w, &e);
  }
  std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
  TProbeForm* Form = nullptr;
};

// ---- handles ----

TEST_F(WindowsTest, OurFormsAndControlsAreWindowsByClassAndParent) {
  const HWND form = WindowHandle(Form), panel = WindowHandle(Form->Panel);
  EXPECT_TRUE(IsWindow(form));
  EXPECT_TRUE(IsWindow(panel));
  EXPECT_EQ(FindWindow(u"TProbeForm", nullptr), form);
  EXPECT_EQ(FindWindow(u"TPanel", nullptr), nullptr);  // not top-level
  EXPECT_EQ(FindWindowEx(form, nullptr, u"TPanel", nullptr), panel);
  // The search starts after the given child, and the form has just the one panel, so nothing is
  // left to find.
  EXPECT_EQ(FindWindowEx(form, panel, u"TPanel", nullptr), nullptr);
  EXPECT_EQ(GetParent(panel), form);
  EXPECT_EQ(GetParent(form), nullptr);
  EXPECT_TRUE(IsChild(form, panel));
  EXPECT_FALSE(IsChild(panel, form));
  EXPECT_FALSE(IsChild(form, form));
  EXPECT_EQ(GetClassName(form), u"TProbeForm");
  char16_t buf[5];
  // Five characters of room hold four of the name and the terminator, so "TProbeForm" is cut to
  // "TPro" and the count leaves the terminator out.
  EXPECT_EQ(GetClassName(form, buf, 5), 4);
  EXPECT_EQ(String(buf), u"TPro");
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(panel, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  // The office's windows are not there without an office.
  EXPECT_EQ(FindWindow(u"OpusApp", nullptr), nullptr);
  EXPECT_EQ(FindWindow(u"XLMAIN", nullptr), nullptr);
}

TEST_F(WindowsTest, AFreedFormIsNoWindowAndTakesNoMessages) {
  auto* other = Create<TProbeForm>(Owner.get());
  const HWND h = WindowHandle(other);
  ASSERT_TRUE(IsWindow(h));
  delete other;
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessage(h, WM_APP, 0, 0));
  // A live probe form would answer 8 here, so 0 shows that no window procedure ran.
  EXPECT_EQ(SendMessage(h, WM_APP + 1, 4, 0), 0);
  EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), 0u);
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234))));
  EXPECT_FALSE(IsWindow(nullptr));
}

TEST_F(WindowsTest, EnumWindowsListsTopLevelFormsInOrderAndStops) {
  auto* second = Create<TProbeForm>(Owner.get());
  std::vector<HWND> seen;
  EXPECT_TRUE(EnumWindows([&](HWND h) {
    seen.push_back(h);
    return TRUE;
  }));
  // Gives the position in the listing, or seen.size() for a handle that is not in it. Below the
  // size therefore means listed, and equal to the size means absent.
  const auto at = [&](HWND h) { return std::find(seen.begin(), seen.end(), h) - seen.begin(); };
  ASSERT_LT(at(WindowHandle(Form)), static_cast<long>(seen.size()));
  ASSERT_LT(at(WindowHandle(second)), static_cast<long>(seen.size()));
  EXPECT_LT(at(WindowHandle(Form)), at(WindowHandle(second)));
  EXPECT_EQ(at(WindowHandle(Form->Panel)), static_cast<long>(seen.size()));  // children are not listed
  int calls = 0;
  // The callback returns FALSE on its second call, which ends the listing and becomes EnumWindows'
  // own result. The two forms made above guarantee that there is a second call.
  EXPECT_FALSE(EnumWindows([&](HWND) { return ++calls == 2 ? FALSE : TRUE; }));
  EXPECT_EQ(calls, 2);
}

TEST_F(WindowsTest, SetParentDocksAFormIntoAPanel) {
  auto* docked = Create<TProbeForm>(Owner.get());
  // SetParent returns the previous parent: null while the form is still top-level, and the panel
  // when it is undocked below.
  EXPECT_EQ(SetParent(WindowHandle(docked), WindowHandle(Form->Panel)), nullptr);
  EXPECT_EQ(docked->Parent(), Form->Panel);
  EXPECT_TRUE(IsChild(WindowHandle(Form), WindowHandle(docked)));
  EXPECT_EQ(SetParent(WindowHandle(docked), nullptr), WindowHandle(Form->Panel));
  EXPECT_EQ(docked->Parent(), nullptr);
}

// ---- messages ----

TEST_F(WindowsTest, PostedMessagesArriveInOrderLaterAndSentOnesAtOnce) {
  const HWND h = WindowHandle(Form);
  ASSERT_TRUE(PostMessage(h, WM_APP + 9, 'S', 1));
  ASSERT_TRUE(PostMessage(h, WM_APP + 9, 'P', 0));
  EXPECT_EQ(SendMessage(h, WM_APP + 1, 21, 0), 42);
  ASSERT_EQ(Form->Log.size(), 1u);  // the sent one; the posted ones wait
  Pump();
  // Entry 0 is the sent message, although it was issued last; entries 1 and 2 are the posted ones
  // in the order of posting.
  ASSERT_EQ(Form->Log.size(), 3u);
  EXPECT_EQ(Form->Log[1].Msg, WM_APP + 9u);
  EXPECT_EQ(Form->Log[1].WParam, WPARAM{'S'});
  EXPECT_EQ(Form->Log[1].LParam, 1);
  EXPECT_EQ(Form->Log[2].WParam, WPARAM{'P'});
}

TEST_F(WindowsTest, MessagesPostedFromOtherThreadsAreHandledOnTheGuiThreadInOrder) {
  const HWND h = WindowHandle(Form);
  const DWORD gui = GetCurrentThreadId();
  std::thread t([h] {
    for (WPARAM i = 0; i < 50; ++i) PostMessage(h, WM_APP + 2, i, 0);
    // Sending from another thread never waits for the GUI thread.
    EXPECT_EQ(SendMessage(h, WM_APP + 1, 5, 0), 0);
  });
  // The GUI thread is blocked here and handles no messages, so a SendMessage that waited for it
  // would hang the test.
  t.join();
  Pump();
  // The 50 posted messages and the sent one. The send returned 0 instead of 10 because it was only
  // queued, and it arrives behind the posts at index 50.
  ASSERT_EQ(Form->Log.size(), 51u);
  for (WPARAM i = 0; i < 50; ++i) {
    EXPECT_EQ(Form->Log[i].WParam, i);
    EXPECT_EQ(Form->Log[i].Thread, gui);
  }
  EXPECT_EQ(Form->Log[50].Msg, WM_APP + 1u);
}

TEST_F(WindowsTest, AHandledMessageSeesTheKeyStateOfWhenItWasPosted) {
  Form->Show();
  Pump();
  QWidget* w = Form->Widget();
  Key(w, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  ASSERT_LT(GetKeyState(VK_CONTROL), 0);
  PostMessage(WindowHandle(Form), WM_APP + 3, 0, 0);
  Key(w, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  ASSERT_GE(GetKeyState(VK_CONTROL), 0);
  PostMessage(WindowHandle(Form), WM_APP + 4, 0, 0);
  // Drops what showing the form logged. The two messages posted above are still queued, so they
  // are not lost.
  Form->Log.clear();
  Pump();
  ASSERT_EQ(Form->Log.size(), 2u);
  // Control is already up when this message is handled; the logged state is the one from the
  // moment of posting.
  EXPECT_TRUE(Form->Log[0].CtrlDown);
  EXPECT_FALSE(Form->Log[1].CtrlDown);
}

TEST_F(WindowsTest, TheFormsWindowProcedureSeesShowingChangedAndKeepsTheCaptionState) {
  Form->Show();
  Pump();
  bool showing = false;
  for (const Seen& s : Form->Log) showing = showing || s.Msg == CM_SHOWINGCHANGED;
  EXPECT_TRUE(showing);
  EXPECT_TRUE(Form->Showing());
  SendMessage(WindowHandle(Form), WM_NCACTIVATE, 1, 0);
  EXPECT_TRUE(Form->CaptionActive());
  // Unlike the send above, a posted message changes nothing until the pump runs, so the caption
  // still counts as active on the next line.
  PostMessage(WindowHandle(Form), WM_NCACTIVATE, 0, 0);
  EXPECT_TRUE(Form->CaptionActive());
  Pump();
  EXPECT_FALSE(Form->CaptionActive());
  // A system command through the window procedure is carried out.
  SendMessage(WindowHandle(Form), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(Form->WindowState(), wsMinimized);
}

TEST(RegisterWindowMessageTest, OneNumberPerNameInTheRegisteredRange) {
  const UINT a = RegisterWindowMessage(u"WordExMouseHookMsgID");
  const UINT b = RegisterWindowMessage(u"ExcelExMouseHookMsgID");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_GE(b, 0xC000u);
  EXPECT_NE(a, b);
  // Names are matched without regard to case, so the lower-case spelling gets the same number.
  EXPECT_EQ(RegisterWindowMessage(u"wordexmousehookmsgid"), a);
  EXPECT_EQ(RegisterWindowMessage(u""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

// ---- hooks ----

struct HookLog {
  // The character tells which procedure made the entry, '1' or '2'. The key record is copied, so
  // it can be checked after the callback has returned.
  std::vector<std::pair<char, KBDLLHOOKSTRUCT>> Keys;
  std::vector<WPARAM> KeyMessages;
  std::vector<std::pair<WPARAM, POINT>> Clicks;
  // Overwritten on every key the second procedure sees, so it holds the state at the latest one.
  bool CtrlInHook = false;
  // The key that the second procedure swallows; 0 swallows nothing, as no virtual key has that
  // code.
  DWORD SwallowVk = 0;
};
HookLog gLog;
HHOOK gFirst = nullptr, gSecond = nullptr, gMouse = nullptr;

LRESULT CALLBACK_First(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION) gLog.Keys.emplace_back('1', *reinterpret_cast<KBDLLHOOKSTRUCT*>(l));
  return CallNextHookEx(gFirst, code, w, l);
}
// Returning 1 before CallNextHookEx keeps the key from older hooks as well as from the form. The
// key is logged first, so a swallowed one still leaves an entry.
LRESULT CALLBACK_Second(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION) {
    const auto& k = *reinterpret_cast<KBDLLHOOKSTRUCT*>(l);
    gLog.Keys.emplace_back('2', k);
    gLog.KeyMessages.push_back(w);
    gLog.CtrlInHook = GetKeyState(VK_CONTROL) < 0;
    if (k.vkCode == gLog.SwallowVk) return 1;
  }
  return CallNextHookEx(gSecond, code, w, l);
}
LRESULT CALLBACK_Mouse(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION) gLog.Clicks.emplace_back(w, reinterpret_cast<MSLLHOOKSTRUCT*>(l)->pt);
  // A mouse hook that asks to swallow is not obeyed.
  return 1;
}

class HookTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    gLog = HookLog{};
    Form->OnKeyDown = [this](TObject*, std::uint16_t& k, TShiftState) { KeysSeen.push_back(k); };
    Form->SetKeyPreview(true);
    Form->Show();
    Pump();
  }
  void TearDown() override {
    // Hooks outlive the form unless removed, so they go before the base class frees it. A test
    // that unhooks one itself must set its global to null, or the dead handle would be unhooked
    // again here.
    for (HHOOK* h : {&gFirst, &gSecond, &gMouse})
      if (*h) {
        UnhookWindowsHookEx(*h);
        *h = nullptr;
      }
    WindowsTest::TearDown();
  }
  std::vector<std::uint16_t> KeysSeen;
};

TEST_F(HookTest, TheNewestHookComesFirstAndPassesKeysOn) {
  gFirst = SetWindowsHookEx(WH_KEYBOARD_LL, CALLBACK_First, HInstance, 0);
  gSecond = SetWindowsHookEx(WH_KEYBOARD_LL, CALLBACK_Second, HInstance, 0);
  ASSERT_NE(gFirst, nullptr);
  ASSERT_NE(gSecond, nullptr);
  Key(Form->Widget(), QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
  Key(Form->Widget(), QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier);
  // Two events through two hooks, logged as 2, 1, 2, 1. Index 2 is thus the newer hook's entry for
  // the release.
  ASSERT_EQ(gLog.Keys.size(), 4u);
  EXPECT_EQ(gLog.Keys[0].first, '2');
  EXPECT_EQ(gLog.Keys[1].first, '1');
  EXPECT_EQ(gLog.Keys[0].second.vkCode, DWORD{'S'});
  EXPECT_EQ(gLog.Keys[0].second.flags & LLKHF_UP, 0u);
  EXPECT_EQ(gLog.Keys[2].second.flags & LLKHF_UP, DWORD{LLKHF_UP});
  EXPECT_EQ(gLog.KeyMessages, (std::vector<WPARAM>{WM_KEYDOWN, WM_KEYUP}));
  // No Control key event was sent; the modifier carried by the S events is enough for GetKeyState
  // inside the hook.
  EXPECT_TRUE(gLog.CtrlInHook);
  EXPECT_EQ(KeysSeen, (std::vector<std::uint16_t>{'S'}));
}

TEST_F(HookTest, ANonZeroResultSwallowsTheKeyAndUnhookingStopsIt) {
  gFirst = SetWindowsHookEx(WH_KEYBOARD_LL, CALLBACK_First, HInstance, 0);
  gSecond = SetWindowsHookEx(WH_KEYBOARD_LL, CALLBACK_Second, HInstance, 0);
  gLog.SwallowVk = VK_F4;
  Key(Form->Widget(), QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
  ASSERT_EQ(gLog.Keys.size(), 1u);  // the older hook never saw it
  EXPECT_EQ(gLog.Keys[0].second.flags & LLKHF_ALTDOWN, DWORD{LLKHF_ALTDOWN});
  EXPECT_EQ(gLog.KeyMessages[0], WPARAM{WM_SYSKEYDOWN});
  EXPECT_TRUE(KeysSeen.empty());  // nor the form
  EXPECT_TRUE(UnhookWindowsHookEx(gSecond));
  EXPECT_FALSE(UnhookWindowsHookEx(gSecond));
  gSecond = nullptr;
  // SwallowVk is still VK_F4, so the key gets through only because its hook is gone.
  Key(Form->Widget(), QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
  ASSERT_EQ(gLog.Keys.size(), 2u);
  EXPECT_EQ(gLog.Keys[1].first, '1');
  EXPECT_EQ(KeysSeen, (std::vector<std::uint16_t>{VK_F4}));
}

// A handle kept after unhooking stays dead however many hooks come after it: it neither passes
// keys on to older hooks nor takes a newer hook away.
TEST_F(HookTest, AHandleKeptAfterUnhookingReachesNoOtherHook) {
  gFirst = SetWindowsHookEx(WH_KEYBOARD_LL, CALLBACK_First, HInstance, 0);
  KBDLLHOOKSTRUCT k{};
  k.vkCode = 'A';
  // Each round installs a new hook right after freeing one, the moment at which a handle value
  // could be reused. The stale handle must then neither reach gFirst or gSecond, which would log
  // the key, nor remove gSecond, whose own unhooking has to succeed afterwards.
  for (int i = 0; i < 50; ++i) {
    HHOOK stale = SetWindowsHookEx(WH_KEYBOARD_LL, CALLBACK_Second, HInstance, 0);
    ASSERT_TRUE(UnhookWindowsHookEx(stale));
    gSecond = SetWindowsHookEx(WH_KEYBOARD_LL, CALLBACK_Second, HInstance, 0);
    EXPECT_EQ(CallNextHookEx(stale, HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&k)), 0);
    EXPECT_FALSE(UnhookWindowsHookEx(stale));
    ASSERT_TRUE(UnhookWindowsHookEx(gSecond));
    gSecond = nullptr;
  }
  EXPECT_TRUE(gLog.Keys.empty());
}

TEST_F(HookTest, TheMouseHookSeesPressesWhereTheyAreAndNeverSwallows) {
  gMouse = SetWindowsHookEx(WH_MOUSE_LL, CALLBACK_Mouse, HInstance, 0);
  ASSERT_NE(gMouse, nullptr);
  int downs = 0;
  Form->Panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
  QWidget* w = Form->Panel->Widget();
  const QPointF local(20, 30), global = w->mapToGlobal(QPointF(20, 30));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  ASSERT_EQ(gLog.Clicks.size(), 2u);
  EXPECT_EQ(gLog.Clicks[0].first, WPARAM{WM_RBUTTONDOWN});
  EXPECT_EQ(gLog.Clicks[1].first, WPARAM{WM_RBUTTONUP});
  // The hook gets screen coordinates, not the panel's local 20, 30.
  EXPECT_EQ(gLog.Clicks[0].second.X, static_cast<int>(global.x()));
  EXPECT_EQ(gLog.Clicks[0].second.Y, static_cast<int>(global.y()));
  // The hook procedure returned 1 for the press, yet the panel still got it.
  EXPECT_EQ(downs, 1);
}

TEST(HookInstallTest, OnlyGlobalLowLevelHooksWithAProcedure) {
  EXPECT_EQ(SetWindowsHookEx(WH_KEYBOARD_LL, nullptr, HInstance, 0), nullptr);
  EXPECT_EQ(SetWindowsHookEx(2 /* a thread's keyboard hook */, CALLBACK_First, HInstance, 0), nullptr);
  // A thread id other than 0 asks for a hook on one thread, which is refused even for the calling
  // thread.
  EXPECT_EQ(SetWindowsHookEx(WH_MOUSE_LL, CALLBACK_Mouse, HInstance, GetCurrentThreadId()), nullptr);
  EXPECT_EQ(CallNextHookEx(nullptr, HC_ACTION, 0, 0), 0);
  EXPECT_FALSE(UnhookWindowsHookEx(nullptr));
}

// ---- the rest ----

TEST(VersionTest, ACurrentSystemForTheRightRecordSize) {
  OSVERSIONINFOW v;
  v.dwOSVersionInfoSize = sizeof v;
  // Five 4-byte fields make 20 bytes and 128 two-byte characters make 256, together 276. The
  // caller must store this size before the call, as it is checked.
  ASSERT_EQ(sizeof v, 276u);
  ASSERT_TRUE(GetVersionEx(&v));
  EXPECT_EQ(v.dwPlatformId, DWORD{VER_PLATFORM_WIN32_NT});
  // The host forms count "major <= 5 and minor <= 1" as an old system.
  EXPECT_FALSE(v.dwMajorVersion <= 5 && v.dwMinorVersion <= 1);
  EXPECT_GE(v.dwMajorVersion, 6u);
  OSVERSIONINFOW small;
  small.dwOSVersionInfoSize = 148;
  // The record itself is large enough; the size stored in it decides.
  EXPECT_FALSE(GetVersionEx(&small));
  EXPECT_FALSE(GetVersionEx(nullptr));
}

TEST(ThreadInputTest, AttachingIsANoOpThatSucceedsForRealThreads) {
  EXPECT_TRUE(AttachThreadInput(GetCurrentThreadId(), 1234, TRUE));
  EXPECT_TRUE(AttachThreadInput(GetCurrentThreadId(), 1234, FALSE));
  // Zero is no thread id, so attaching fails, while the calls above succeed for both attaching and
  // detaching.
  EXPECT_FALSE(AttachThreadInput(0, 1234, TRUE));
}

}  // namespace
