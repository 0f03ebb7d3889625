// The window layer against a real, windowed office on a real X server (xvfb-windows-test.sh
// starts Xvfb, and openbox for the run with a window manager). The office's frame is taken
// into a panel of a form as the host forms do it; what the layer says is checked by a second
// path: the X server's own window tree and pixels (a connection of the test's own), the
// office's document text, xdotool for the user's keys and clicks.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/officeserver/WordApplication.h"
#include "platform/officeserver/detail/Connection.h"
#include "platform/officeserver/detail/Document.h"
#include "platform/vcl/forms/ExtCtrls.h"
#include "platform/vcl/forms/Forms.h"
#include "platform/windows/WindowCalls.h"
#include "tests/windows/XServer.h"

namespace {

namespace fs = std::filesystem;
using namespace officeserver::detail;

fs::path TempDir(const char* stem) {
  std::string t = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
  return t;
}

void Shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  ASSERT_EQ(rc, 0) << command;
}

bool WaitFor(const std::function<bool()>& f, int ms = 20000) { return ProcessMessagesUntil(f, ms); }

// ---- hooks of the test ----
struct KeySeen {
  DWORD Vk;
  DWORD Flags;
  bool Ctrl;
  bool ForegroundOurs;
};
std::mutex gHookLock;
std::vector<KeySeen> gKeys;
std::vector<std::pair<WPARAM, POINT>> gClicks;
std::vector<bool> gClickInOffice;
HHOOK gKeyHook = nullptr, gMouseHook = nullptr;
HWND gFrame = nullptr;

// The chords the host forms keep from the office.
bool Swallowed(DWORD vk, bool ctrl, bool alt) {
  return (ctrl && !alt && (vk == 'S' || vk == 'W')) || (alt && !ctrl && vk == VK_F4);
}

LRESULT KeyHook(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION) {
    const auto& k = *reinterpret_cast<KBDLLHOOKSTRUCT*>(l);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = (k.flags & LLKHF_ALTDOWN) != 0;
    const DWORD fgThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    {
      std::lock_guard g(gHookLock);
      gKeys.push_back({k.vkCode, k.flags, ctrl, fgThread != 0});
    }
    if (Swallowed(k.vkCode, ctrl, alt)) return 1;
  }
  return CallNextHookEx(gKeyHook, code, w, l);
}

LRESULT MouseHook(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION) {
    const POINT p = reinterpret_cast<MSLLHOOKSTRUCT*>(l)->pt;
    POINT cursor;
    GetCursorPos(&cursor);
    std::lock_guard g(gHookLock);
    gClicks.emplace_back(w, cursor);
    gClickInOffice.push_back(IsChild(gFrame, WindowFromPoint(p)) != FALSE);
  }
  return CallNextHookEx(gMouseHook, code, w, l);
}

bool SawKey(DWORD vk, bool released) {
  std::lock_guard g(gHookLock);
  for (const KeySeen& k : gKeys)
    if (k.Vk == vk && ((k.Flags & LLKHF_UP) != 0) == released) return true;
  return false;
}

// ---- the shared office and form ----
struct Shared {
  std::unique_ptr<TComponent> Owner;
  TForm* Form = nullptr;
  TPanel* Panel = nullptr;
  std::unique_ptr<TWordApplication> App;
  std::shared_ptr<TWordDocument> Doc;
  HWND Frame = nullptr;
  XWindowId FrameX = 0;
};
Shared* gShared = nullptr;
fs::path gProfileRoot;

String DocumentText() {
  Reference<css::text::XTextDocument> t(gShared->Doc->Core().Doc(), UNO_QUERY_THROW);
  return gShared->Doc->Core().Call(u"test", [&] { return FromOU(t->getText()->getString()); });
}

// The panel in its top-level window's X window, whose image the checks read.
XWindowId FormX() { return static_cast<XWindowId>(gShared->Form->Widget()->winId()); }
QRect PanelInForm() {
  const TPoint p = gShared->Panel->ClientToScreen(TPoint{0, 0});
  const TPoint f = gShared->Form->ClientToScreen(TPoint{0, 0});
  return QRect(p.X - f.X, p.Y - f.Y, gShared->Panel->ClientWidth(), gShared->Panel->ClientHeight());
}

QRect PanelOnScreen() {
  const TPoint p = gShared->Panel->ClientToScreen(TPoint{0, 0});
  return QRect(p.X, p.Y, gShared->Panel->ClientWidth(), gShared->Panel->ClientHeight());
}

constexpr unsigned kPanelGrey = 0xD9D9D9;

class OfficeWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TOfficeOptions o;
    o.Headless = false;
    gProfileRoot = TempDir("harbor-windows-office");
    o.ProfileRoot = Utf8ToString(gProfileRoot.string());
    SetOfficeOptions(o);
    gShared = new Shared;
    gShared->Owner = std::make_unique<TComponent>(nullptr);
    gShared->Form = Create<TForm>(gShared->Owner.get());
    gShared->Form->SetCaption(u"Host");
    gShared->Form->SetBounds(40, 40, 760, 560);
    gShared->Panel = Create<TPanel>(gShared->Form);
    gShared->Panel->SetParent(gShared->Form);
    gShared->Panel->SetAlign(alClient);
    gShared->Panel->SetBevelOuter(bvNone);
    gShared->Panel->SetColor(static_cast<TColor>(kPanelGrey));
    gShared->Form->Show();
    ProcessMessagesUntil([] { return false; }, 300);
    gShared->App = std::make_unique<TWordApplication>();
    gShared->App->SetConnectKind(ckNewInstance);
    gShared->App->Connect();
  }
  static void TearDownTestSuite() {
    if (gKeyHook) UnhookWindowsHookEx(gKeyHook);
    if (gMouseHook) UnhookWindowsHookEx(gMouseHook);
    gKeyHook = gMouseHook = nullptr;
    if (gShared->Frame && IsWindow(gShared->Frame)) SetParent(gShared->Frame, nullptr);
    gShared->Doc.reset();
    if (gShared->App) gShared->App->Quit();
    gShared->App.reset();
    gShared->Owner.reset();
    std::error_code ec;
    fs::remove_all(gProfileRoot, ec);
    delete gShared;
    gShared = nullptr;
  }
  XServer X;
};

// The host forms' embedding: find the frame by class right after connecting, take it into
// the panel, style and show it maximised there, then open a document.
TEST_F(OfficeWindowTest, AFormEmbedsTheOfficesWindowWhichDrawsInsideAndFollowsItsSize) {
  ASSERT_TRUE(X.Ok());
    // The check below can tell an empty panel from a drawn one.
  ASSERT_GT(X.Share(FormX(), PanelInForm(), kPanelGrey, 2), 0.95);

  if (std::getenv("DOC_FIRST")) gShared->Doc = gShared->App->Documents().Add();
  const HWND h = FindWindow(u"OpusApp", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FindWindow(u"XLMAIN", nullptr), nullptr);
  gShared->Frame = gFrame = h;
  char16_t cls[64];
  ASSERT_EQ(GetClassName(h, cls, 64), 7);
  EXPECT_EQ(String(cls), u"OpusApp");
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(h, &pid), static_cast<DWORD>(gShared->App->Connection().OfficeProcessId()));
  EXPECT_NE(pid, GetCurrentProcessId());

  const HWND panel = WindowHandle(gShared->Panel);
  EXPECT_EQ(SetParent(h, panel), nullptr);
  SetWindowPos(h, nullptr, 0, 0, gShared->Panel->Width(), gShared->Panel->Height(), SWP_HIDEWINDOW);
  SetWindowLong(h, GWL_STYLE, static_cast<LONG>(WS_MAXIMIZE));
  ShowWindow(h, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsChild(panel, h));
  EXPECT_TRUE(IsChild(WindowHandle(gShared->Form), h));
  EXPECT_NE(GetWindowLong(h, GWL_STYLE) & static_cast<LONG>(WS_MAXIMIZE), 0);
  if (!gShared->Doc) gShared->Doc = gShared->App->Documents().Add();
  ASSERT_NE(gShared->Doc, nullptr);

  // The X server's tree: the office's own frame window (as the office names it) is inside
  // the form's window and as large as the panel.
  const XWindowId formX = FormX();
  gShared->FrameX = static_cast<XWindowId>(gShared->App->Connection().Frame().WindowId());
  ASSERT_NE(gShared->FrameX, 0u);
  const auto size = [&] { return X.Size(gShared->FrameX); };
  const QSize panelSize(gShared->Panel->ClientWidth(), gShared->Panel->ClientHeight());
  EXPECT_TRUE(WaitFor([&] { return X.IsInside(gShared->FrameX, formX); }));
  ASSERT_TRUE(WaitFor([&] { return size() == panelSize; })) << "office window " << size().width() << "x" << size().height();
  RECT r{};
  ASSERT_TRUE(GetWindowRect(h, &r));
  EXPECT_EQ(QRect(r.Left, r.Top, r.Width(), r.Height()), PanelOnScreen());
  // The office drew its view (a white page on its own background) where the panel was.
  EXPECT_TRUE(WaitFor([&] { return X.Share(FormX(), PanelInForm(), kPanelGrey, 2) < 0.5 && X.Share(FormX(), PanelInForm(), 0xFFFFFF, 6) > 0.1; }))
      << "grey " << X.Share(FormX(), PanelInForm(), kPanelGrey, 2) << " white " << X.Share(FormX(), PanelInForm(), 0xFFFFFF, 6);

  // Larger form, larger office window; the part of the panel that is new is drawn too.
  gShared->Form->SetBounds(40, 40, 900, 660);
  const QSize want(gShared->Panel->ClientWidth(), gShared->Panel->ClientHeight());
  EXPECT_TRUE(WaitFor([&] { return size() == want; })) << size().width() << "x" << size().height();
  const QRect grown = PanelInForm();
  const QRect corner(grown.right() - 120, grown.bottom() - 90, 100, 70);
  EXPECT_TRUE(WaitFor([&] { return X.Share(FormX(), corner, kPanelGrey, 2) < 0.5; })) << X.Share(FormX(), corner, kPanelGrey, 2);
}


// A point inside the office's view, on the screen.
QPoint InsideOffice() {
  const QRect r = PanelOnScreen();
  return r.center();
}

void ClickIntoOffice() {
  const QPoint p = InsideOffice();
  Shell("xdotool mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
}

TEST_F(OfficeWindowTest, ClicksIntoTheOfficeReachTheMouseHookWhereTheyAre) {
  ASSERT_NE(gShared->Doc, nullptr) << "needs the embedding of the first test";
  gMouseHook = SetWindowsHookEx(WH_MOUSE_LL, MouseHook, HInstance, 0);
  ASSERT_NE(gMouseHook, nullptr);
  ClickIntoOffice();
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard g(gHookLock);
    return gClicks.size() >= 2;
  }));
  std::lock_guard g(gHookLock);
  EXPECT_EQ(gClicks[0].first, WPARAM{WM_LBUTTONDOWN});
  EXPECT_EQ(gClicks[1].first, WPARAM{WM_LBUTTONUP});
  const QPoint p = InsideOffice();
  EXPECT_LE(std::abs(gClicks[0].second.X - p.x()) + std::abs(gClicks[0].second.Y - p.y()), 2);
  EXPECT_TRUE(gClickInOffice[0]) << "WindowFromPoint gave no window of the office's frame";
}

TEST_F(OfficeWindowTest, KeysTypedIntoTheOfficeReachTheHookAndSwallowedChordsDoNothing) {
  ASSERT_NE(gShared->Doc, nullptr) << "needs the embedding of the first test";
  gKeyHook = SetWindowsHookEx(WH_KEYBOARD_LL, KeyHook, HInstance, 0);
  ASSERT_NE(gKeyHook, nullptr);
  // The user clicks into the document and types there (under a window manager the click is
  // what gives the office the keyboard).
  ClickIntoOffice();
  ProcessMessagesUntil([] { return false; }, 200);
  Shell("xdotool key ctrl+s ctrl+w alt+F4");
  ASSERT_TRUE(WaitFor([] { return SawKey(VK_F4, true); })) << "the hook saw no Alt+F4";
  Shell("xdotool type x");
  ASSERT_TRUE(WaitFor([] { return DocumentText() == u"x"; })) << "text: " << StringToUtf8(DocumentText());
  {
    std::lock_guard g(gHookLock);
    bool ctrlS = false, ctrlW = false, altF4 = false;
    for (const KeySeen& k : gKeys) {
      if (k.Flags & LLKHF_UP) continue;
      ctrlS = ctrlS || (k.Vk == 'S' && k.Ctrl && !(k.Flags & LLKHF_ALTDOWN));
      ctrlW = ctrlW || (k.Vk == 'W' && k.Ctrl);
      altF4 = altF4 || (k.Vk == VK_F4 && (k.Flags & LLKHF_ALTDOWN) && !k.Ctrl);
      EXPECT_TRUE(k.ForegroundOurs) << "no foreground window while the office had the keyboard";
    }
    EXPECT_TRUE(ctrlS);
    EXPECT_TRUE(ctrlW);
    EXPECT_TRUE(altF4);
  }
  // The office did nothing with them: the frame and its document are there, no dialog (a
  // save dialog would have taken the "x"), the document only holds what was typed after.
  EXPECT_TRUE(IsWindow(gShared->Frame));
  EXPECT_FALSE(gShared->Doc->Closed());
  EXPECT_EQ(FindWindow(u"bosa_sdm", nullptr), nullptr);
  EXPECT_TRUE(X.Exists(gShared->FrameX));
}

TEST_F(OfficeWindowTest, AnUnswallowedChordOpensTheOfficesDialogWhichIsFoundByClassUntilItCloses) {
  ASSERT_NE(gShared->Doc, nullptr) << "needs the embedding of the first test";
  ClickIntoOffice();
  ProcessMessagesUntil([] { return false; }, 200);
  ASSERT_EQ(FindWindow(u"bosa_sdm", nullptr), nullptr);
  if (!gKeyHook) gKeyHook = SetWindowsHookEx(WH_KEYBOARD_LL, KeyHook, HInstance, 0);
  Shell("xdotool key ctrl+p");
  HWND dlg = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (dlg = FindWindow(u"bosa_sdm", nullptr)) != nullptr; }, 30000)) << "no dialog";
  EXPECT_TRUE(SawKey('P', false));
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_FALSE(GetWindowText(dlg).empty());
  DWORD pid = 0;
  GetWindowThreadProcessId(dlg, &pid);
  EXPECT_EQ(pid, static_cast<DWORD>(gShared->App->Connection().OfficeProcessId()));
  // The dialog is a window of the X server too; Escape into it closes it.
  RECT r{};
  ASSERT_TRUE(GetWindowRect(dlg, &r));
  EXPECT_GT(r.Width(), 50);
  bool listed = false;
  EnumWindows([&](HWND w) {
    listed = listed || w == dlg;
    return TRUE;
  });
  EXPECT_TRUE(listed);
  // Found by the layer's records; closed through the X server, as a user would.
  const std::string title = StringToUtf8(GetWindowText(dlg));
  ASSERT_EQ(title.find('\''), std::string::npos);
  Shell("xdotool search --sync --onlyvisible --name '^" + title + "$' windowfocus --sync key Escape");
  EXPECT_TRUE(WaitFor([] { return FindWindow(u"bosa_sdm", nullptr) == nullptr; }, 30000));
  EXPECT_FALSE(IsWindow(dlg));
}


// Process state letter from /proc, 0 when the process is gone.
char ProcessState(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto paren = all.rfind(')');
  return paren == std::string::npos || paren + 2 >= all.size() ? 0 : all[paren + 2];
}

// Our program killed with the office embedded: the X server gives the office's window back
// to the root window (the save-set) instead of destroying it. The office here is started
// through a shell that does not pass our program's death on to it, to see the window at work;
// the office layer itself ends its office with the program (no orphan).
TEST(KilledHostTest, TheOfficeWindowSurvivesOnTheRootAndNothingIsLeftAZombie) {
  XServer x;
  ASSERT_TRUE(x.Ok());
  const fs::path dir = TempDir("harbor-killed-host");
  const fs::path pidFile = dir / "office.pid", wrapper = dir / "office";
  {
    std::ofstream w(wrapper);
    w << "#!/bin/sh\n\"${HARBOR_REAL_OFFICE:-/usr/lib/libreoffice/program/soffice.bin}\" \"$@\" &\necho $! >\"" << pidFile.string()
      << "\"\nwait $!\nexit $?\n";
  }
  fs::permissions(wrapper, fs::perms::owner_all);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t host = ::fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::setenv("HARBOR_OFFICE_PROGRAM", wrapper.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::execl(HARBOR_EMBED_HOST, HARBOR_EMBED_HOST, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const XWindowId frame = line.empty() ? 0 : std::stoul(line);
  long officePid = 0;
  std::ifstream(pidFile) >> officePid;
  const auto cleanup = [&] {
    if (officePid > 0) ::kill(static_cast<pid_t>(officePid), SIGKILL);
    std::error_code ec;
    fs::remove_all(dir, ec);
  };
  if (frame == 0 || officePid <= 0) {
    ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);
    cleanup();
    FAIL() << "the host program embedded nothing";
  }
  EXPECT_NE(x.Parent(frame), x.Root());  // inside the host's window

  ASSERT_EQ(::kill(host, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(host, &status, 0), host);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ProcessState(host), 0) << "the host is left a zombie";
  if (!std::getenv("HARBOR_TEST_WINDOW_MANAGER")) {
    // The office's window is on the root window now, and the office still runs.
    EXPECT_TRUE(WaitFor([&] { return x.Exists(frame) && x.Parent(frame) == x.Root(); }, 20000))
        << "window " << (x.Exists(frame) ? "exists" : "is gone");
    const char state = ProcessState(officePid);
    EXPECT_NE(state, 0) << "the office ended";
    EXPECT_NE(state, 'Z') << "the office is a zombie";
  } else {
    // Under a window manager the save-set puts the window into the manager's frame of our
    // window (the nearest ancestor that is not ours), which the manager then destroys: the
    // office loses its window. It must still not be left a zombie.
    EXPECT_NE(ProcessState(officePid), 'Z') << "the office is a zombie";
  }
  cleanup();
}


void Dispatch(ConnectionCore& core, const char* command) {
  core.Call(u"test.Dispatch", [&] {
    auto helper = css::frame::DispatchHelper::create(core.Instance()->Context());
    Reference<css::frame::XDispatchProvider> provider(core.Frame(), UNO_QUERY_THROW);
    helper->executeDispatch(provider, ::rtl::OUString::createFromAscii(command), "", 0, {});
  });
}

// The spreadsheet's windows exist exactly while their objects do: the desk with the frame, the
// workbook window while a workbook is open, the preview window while the frame shows one.
TEST(SpreadsheetWindowsTest, TheWorkbookAndPreviewWindowsComeAndGoWithTheirObjects) {
  TOfficeOptions o;
  o.Headless = false;
  const fs::path root = TempDir("harbor-windows-calc");
  o.ProfileRoot = Utf8ToString(root.string());
  SetOfficeOptions(o);
  TComponent owner(nullptr);
  auto* form = Create<TForm>(&owner);
  form->SetBounds(60, 60, 700, 500);
  auto* panel = Create<TPanel>(form);
  panel->SetParent(form);
  panel->SetAlign(alClient);
  form->Show();
  TOfficeConnection conn(TOfficeAppKind::Spreadsheet);
  conn.SetConnectKind(ckNewInstance);
  conn.Connect();
  const HWND main = FindWindow(u"XLMAIN", nullptr);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(FindWindow(u"OpusApp", nullptr), nullptr);
  const HWND desk = FindWindowEx(main, nullptr, u"XLDESK", nullptr);
  ASSERT_NE(desk, nullptr);
  EXPECT_EQ(GetParent(desk), main);
  EXPECT_EQ(FindWindowEx(desk, nullptr, u"EXCEL7", nullptr), nullptr);
  SetParent(main, WindowHandle(panel));
  SetWindowLong(main, GWL_STYLE, static_cast<LONG>(WS_MAXIMIZE));
  ShowWindow(main, SW_SHOWMAXIMIZED);

  auto doc = conn.Core().LoadDocument(u"private:factory/scalc", {});
  HWND book = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (book = FindWindowEx(desk, nullptr, u"EXCEL7", nullptr)) != nullptr; }));
  EXPECT_TRUE(IsChild(main, book));
  EXPECT_TRUE(IsChild(WindowHandle(form), book));
  EXPECT_EQ(FindWindowEx(main, nullptr, u"EXCELB", nullptr), nullptr);

  Dispatch(conn.Core(), ".uno:PrintPreview");
  HWND preview = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (preview = FindWindowEx(main, nullptr, u"EXCELB", nullptr)) != nullptr; }, 30000));
  Dispatch(conn.Core(), ".uno:ClosePreview");
  EXPECT_TRUE(WaitFor([&] { return FindWindowEx(main, nullptr, u"EXCELB", nullptr) == nullptr; }, 30000));
  EXPECT_FALSE(IsWindow(preview));
  EXPECT_TRUE(IsWindow(book));

  // The office replaced its view twice: keys typed into the new one still reach the hook.
  {
    std::lock_guard g(gHookLock);
    gKeys.clear();
  }
  const HHOOK hook = SetWindowsHookEx(WH_KEYBOARD_LL, KeyHook, HInstance, 0);
  ASSERT_NE(hook, nullptr);
  const TPoint c = panel->ClientToScreen(TPoint{panel->ClientWidth() / 2, panel->ClientHeight() / 2});
  Shell("xdotool mousemove " + std::to_string(c.X) + " " + std::to_string(c.Y) + " click 1");
  ProcessMessagesUntil([] { return false; }, 200);
  Shell("xdotool key q");
  EXPECT_TRUE(WaitFor([] { return SawKey('Q', false); })) << "no key after the preview";
  UnhookWindowsHookEx(hook);
  Shell("xdotool key Escape");

  conn.Core().CloseDocument(doc);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(book); }));
  EXPECT_TRUE(IsWindow(main));
  SetParent(main, nullptr);
  conn.Quit();
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(main) && !IsWindow(desk); }));
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
