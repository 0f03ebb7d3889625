// The frame API on a real X server: the office's frame made inside a window of ours, filling
// it and following a resize, its bars hidden, keys seen and swallowed by the filter, clicks
// seen, the modal print dialog reported by the top-window listener, the controller replaced
// by the print preview (hooks run again, the key filter follows), and a damaged file refused
// without a dialog. The test starts its own Xvfb (a display number it picks itself through
// -displayfd) and a windowed office on it; both are stopped on every path.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <com/sun/star/frame/XLayoutManager.hpp>
#include <com/sun/star/ui/XUIElement.hpp>

#include "platform/vcl/Application.h"
#include "tests/officeserver/OfficeFixture.h"
#include "tests/officeserver/XTestWindows.h"

using namespace officetest;

namespace {

class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::close(fds[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) ::dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (!number.empty()) FDisplay = ":" + number;
  }
  ~XServer() {
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      int st = 0;
      ::waitpid(FPid, &st, 0);
    }
  }
  const std::string& Display() const { return FDisplay; }

 private:
  pid_t FPid = -1;
  std::string FDisplay;
};

// Pumps posted calls until done() or ~20 s.
bool PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    Application()->RunPostedCalls();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int Xdotool(const std::string& display, const std::string& args) {
  return std::system(("DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1").c_str());
}

TEST(OfficeWindow, FrameInsideOurWindowWithKeysAndThePrintDialog) {
  XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (package xvfb)";
  ::setenv("DISPLAY", x.Display().c_str(), 1);
  xtest::Connection* d = xtest::Open(x.Display());
  ASSERT_NE(d, nullptr);
  const std::uint64_t panel = xtest::CreatePanel(d, 900, 700);

  UseHeadlessOffice();
  TOfficeOptions o = OfficeOptions();
  o.Headless = false;
  SetOfficeOptions(o);
  const fs::path dir = MakeTempDir("harbor-office-window");

  {
    TWordApplication app;
    app.Connect();
    TOfficeFrame& frame = app.Connection().Frame();

    std::mutex lock;
    std::vector<TOfficeKeyEvent> keys;
    std::vector<TOfficeTopWindowEvent> windows;
    std::atomic<bool> swallowCtrlP{true};
    std::atomic<int> controllerChanges{0};
    frame.SetKeyFilter([&](const TOfficeKeyEvent& k) { return swallowCtrlP && k.KeyCode == 527 && (k.Modifiers & 2); });
    frame.SetOnKey([&](const TOfficeKeyEvent& k) {
      std::lock_guard g(lock);
      keys.push_back(k);
    });
    frame.SetOnTopWindow([&](const TOfficeTopWindowEvent& e) {
      std::lock_guard g(lock);
      windows.push_back(e);
    });
    frame.SetOnControllerChanged([&] { ++controllerChanges; });
    std::vector<TOfficeMouseEvent> clicks;
    frame.SetOnMouseClick([&](const TOfficeMouseEvent& m) {
      std::lock_guard g(lock);
      clicks.push_back(m);
    });

    frame.CreateInside(panel);
    const std::uint64_t office = frame.WindowId();
    ASSERT_NE(office, 0u);
    EXPECT_TRUE(xtest::IsInside(d, office, panel));
    frame.SetVisible(true);
    auto doc = app.Documents().Add();
    EXPECT_TRUE(PumpUntil([&] { return controllerChanges > 0; }));
    frame.HideBars();
    {
      // Every bar the frame's layout manager has is hidden now.
      auto& core = app.Connection().Core();
      Reference<css::beans::XPropertySet> props(core.Frame(), UNO_QUERY_THROW);
      Reference<css::frame::XLayoutManager> lm(props->getPropertyValue("LayoutManager"), UNO_QUERY_THROW);
      const auto elements = lm->getElements();
      EXPECT_GT(elements.getLength(), 0);
      for (const auto& e : elements) EXPECT_FALSE(lm->isElementVisible(e->getResourceURL())) << StringToUtf8(FromOU(e->getResourceURL()));
      EXPECT_FALSE(lm->isElementVisible("private:resource/menubar/menubar"));
    }
    // Made inside our window, it fills it; sized through X, the office follows (its own
    // report of its size is the second path).
    int width = 0, height = 0;
    ASSERT_TRUE(xtest::Size(d, office, width, height));
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 700);
    xtest::Resize(d, office, 640, 480);
    TOfficeFrame::TBounds b;
    EXPECT_TRUE(PumpUntil([&] {
      b = frame.Bounds();
      return b.Width == 640 && b.Height == 480;
    })) << b.Width << " x " << b.Height;

    // Ctrl+P swallowed: seen, and no dialog.
    xtest::Focus(d, office);
    Xdotool(x.Display(), "mousemove --window " + std::to_string(office) + " 200 200 click 1");
    ASSERT_EQ(Xdotool(x.Display(), "key ctrl+p"), 0);
    EXPECT_TRUE(PumpUntil([&] {
      std::lock_guard g(lock);
      for (const auto& k : keys)
        if (k.KeyCode == 527 && (k.Modifiers & 2) && !k.Released) return true;
      return false;
    })) << "the key handler saw no Ctrl+P";
    // The click at (200, 200) of the office's window reached the click handler.
    EXPECT_TRUE(PumpUntil([&] {
      std::lock_guard g(lock);
      for (const auto& m : clicks)
        if (m.Buttons == 1 && !m.Released && m.ClickCount >= 1) return true;
      return false;
    })) << "the click handler saw no click";
    {
      std::lock_guard g(lock);
      EXPECT_TRUE(windows.empty());
    }

    // Not swallowed: the office opens its print dialog, and the listener reports it.
    swallowCtrlP = false;
    ASSERT_EQ(Xdotool(x.Display(), "key ctrl+p"), 0);
    TOfficeTopWindowEvent opened;
    EXPECT_TRUE(PumpUntil([&] {
      std::lock_guard g(lock);
      for (const auto& w : windows)
        if (w.Opened) {
          opened = w;
          return true;
        }
      return false;
    })) << "no dialog reported";
    if (opened.Opened) {
      EXPECT_NE(opened.WindowId, 0u);
      EXPECT_EQ(opened.Title, u"Print");
      EXPECT_TRUE(opened.Modal);
      // Escape closes it (without a window manager keys go to the focused window).
      Xdotool(x.Display(), "windowfocus " + std::to_string(opened.WindowId));
      Xdotool(x.Display(), "key Escape");
      EXPECT_TRUE(PumpUntil([&] {
        std::lock_guard g(lock);
        for (const auto& w : windows)
          if (!w.Opened && w.WindowId == opened.WindowId) return true;
        return false;
      })) << "the dialog's closing was not reported";
    }
    // Entering and leaving the print preview replaces the controller: the hooks of the object
    // models run again with each new one, and the key filter is on the new controller too.
    auto& core = app.Connection().Core();
    std::vector<Reference<css::frame::XController>> seen;
    const int hook = core.AddControllerHook([&](const Reference<css::frame::XController>& c) {
      std::lock_guard g(lock);
      seen.push_back(c);
    });
    const auto first = core.Controller();
    core.Dispatch(".uno:PrintPreview");
    EXPECT_TRUE(PumpUntil([&] {
      std::lock_guard g(lock);
      return seen.size() == 1;
    })) << "no new controller for the preview";
    core.Dispatch(".uno:ClosePreview");
    EXPECT_TRUE(PumpUntil([&] {
      std::lock_guard g(lock);
      return seen.size() == 2;
    })) << "no new controller after the preview";
    {
      std::lock_guard g(lock);
      if (seen.size() == 2) {
        EXPECT_NE(seen[0], first);
        EXPECT_NE(seen[1], seen[0]);
        EXPECT_EQ(seen[1], core.Controller());
      }
      keys.clear();
    }
    core.RemoveControllerHook(hook);
    swallowCtrlP = true;
    Xdotool(x.Display(), "mousemove --window " + std::to_string(office) + " 200 200 click 1");
    ASSERT_EQ(Xdotool(x.Display(), "key ctrl+p"), 0);
    EXPECT_TRUE(PumpUntil([&] {
      std::lock_guard g(lock);
      for (const auto& k : keys)
        if (k.KeyCode == 527 && !k.Released) return true;
      return false;
    })) << "the key filter is not on the new controller";

    doc->Close();

    // A damaged file in a windowed office: an error at once, no dialog waiting for a person.
    auto whole = app.Documents().Add();
    AppendParagraphs(*whole, {u"whole"}, false);
    const String wholePath = Utf8ToString((dir / "whole.docx").string());
    whole->SaveAs(wholePath);
    whole->Close();
    const fs::path cut = dir / "cut.docx";
    fs::copy_file(dir / "whole.docx", cut);
    fs::resize_file(cut, fs::file_size(cut) / 3);
    EXPECT_THROW(app.Documents().Open(Utf8ToString(cut.string())), EOleException);
    EXPECT_TRUE(app.Connection().Connected());  // not ended by the watchdog
    app.Quit();
  }
  Application()->RunPostedCalls();
  xtest::Destroy(d, panel);
  xtest::Close(d);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
