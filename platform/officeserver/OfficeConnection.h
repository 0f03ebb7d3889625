#pragma once
// The connection to the office, shared by the word processor's and the spreadsheet's
// application objects, and the frame API the window layer drives.
//
// Process model. One office process (soffice.bin, a private profile in the user's cache
// folder) serves every connection of a program run; each connection owns a frame and the
// documents in it. A new connection costs a frame (0.2 s with its blank document) instead of
// a process of its own (1.1 s, 5.6 times as much; bench/OfficeBench.cpp measures both, and
// the start on a fresh and on a warm profile). The process
// never outlives the program: it gets SIGKILL when our process ends however it ends (parent-
// death signal), and the watchdog kills it when a call passes its deadline.
//
// Kinds of connect:
//   ckRunningOrNew      share the application of this run's earlier connection of the same
//                       kind (word processor / spreadsheet) if there is one, else a new one
//   ckNewInstance       a fresh application: its own frame and documents (same process)
//   ckRunningInstance   the application of an earlier connection; EOleSysError if none
//   ckRemote            refused (EOleSysError E_NOTIMPL): the office listens on a local pipe
//                       only, a remote peer would be unchecked
//   ckAttachToInterface ConnectTo(other) shares the other connection's application
//
// Threads: call from one thread (the GUI thread). Events are delivered on the GUI thread
// through Application()->PostCall (platform/vcl/Application.h); headless programs run them
// with Application()->RunPostedCalls().
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/base/String.h"
#include "platform/officeserver/OleErrors.h"

namespace officeserver::detail {
class ConnectionCore;
}

enum TConnectKind { ckRunningOrNew, ckNewInstance, ckRunningInstance, ckRemote, ckAttachToInterface };

// Which application a connection is.
enum class TOfficeAppKind { WordProcessor, Spreadsheet };

// Process-wide settings, read when an office is started.
struct TOfficeOptions {
  // No windows at all (tests of the object models, servers).
  bool Headless = false;
  // Folder holding the kept profiles; empty: $XDG_CACHE_HOME/harbor (~/.cache/harbor).
  String ProfileRoot;
  // Deadline of one call; past it the office counts as hung and is killed.
  int CallTimeoutMs = 30000;
  // Deadline of starting and connecting.
  int StartTimeoutMs = 60000;
};
void SetOfficeOptions(const TOfficeOptions& options);
TOfficeOptions OfficeOptions();
// True when another office holds the document open (its lock file beside the document names
// someone else); a stale lock left by a killed office of this program does not count.
bool DocumentInUse(const String& path);

// The object-model level the layer implements: "16.0" (the XML file formats and their two-
// format filters, the dialog object of the print dialog; the host forms take their modern
// paths for any level >= 12).
inline constexpr const char16_t* OfficeObjectModelVersion = u"16.0";

// Keys and clicks seen in the office's view (XUserInputInterception on the current controller).
struct TOfficeKeyEvent {
  int KeyCode = 0;       // the office's key code (e.g. 527 'P', 771 F4, 1031 PageDown)
  char16_t KeyChar = 0;  // the character, 0 for none
  int Modifiers = 0;     // 1 Shift, 2 Ctrl, 4 Alt
  bool Released = false;
};
struct TOfficeMouseEvent {
  int Buttons = 0;  // 1 left, 2 right, 4 middle
  int X = 0, Y = 0;  // in the frame window's pixels
  int ClickCount = 0;
  int Modifiers = 0;
  bool Released = false;
};
// A top-level window of the office (a dialog) opened or closed.
struct TOfficeTopWindowEvent {
  bool Opened = false;
  std::uint64_t WindowId = 0;  // X window id, 0 headless
  String Title;
  bool Modal = false;
};

// The connection's frame, for the window layer. Create it before the first document (or it
// is made top-level on demand).
class TOfficeFrame {
 public:
  explicit TOfficeFrame(officeserver::detail::ConnectionCore& core) : FCore(core) {}
  // A top-level frame of the office's own.
  void CreateTopLevel();
  // A frame inside our X window (the office makes its window a child of xid). The frame is
  // closed before that window may go: call Close() (Quit does).
  void CreateInside(std::uint64_t parentXid);
  bool Exists() const;
  // The frame window's X id; 0 when headless or not created.
  std::uint64_t WindowId() const;
  // Position and size of the frame window. A top-level frame is moved and sized by the office.
  // A frame inside our window fills that window when it is made and keeps its X size: the
  // window layer sizes it with XResizeWindow on WindowId() (the office follows, Bounds()
  // reports it); SetBounds there only places the office's view inside its window.
  void SetBounds(int x, int y, int width, int height);
  struct TBounds {
    int X = 0, Y = 0, Width = 0, Height = 0;
  };
  TBounds Bounds() const;
  // The frame window where the user sees it, in screen pixels: the window layer's answer
  // while it knows the window (SetPlacement); else the office's own bounds, which read 0 for
  // a top-level window the office has not placed yet.
  TBounds ScreenBounds() const;
  void SetScreenBounds(const TBounds& b);
  // Set by the window layer (GUI thread): get fills in the bounds and set places the window,
  // each answering false when it does not know the window.
  void SetPlacement(std::function<bool(TBounds&)> get, std::function<bool(const TBounds&)> set);
  void SetVisible(bool visible);
  void Focus();
  // Hides the menu bar, tool bars, status bar and rulers (again after a preview: call it from
  // OnControllerChanged).
  void HideBars();
  // Closes the frame and its document without asking.
  void Close();

  // Filters run on the office's thread and must answer at once without blocking (consult a
  // table, no UNO call, no GUI call); true swallows the key or click. They survive the
  // replacement of the controller (entering and leaving the print preview). Setting one is
  // safe while events flow.
  void SetKeyFilter(std::function<bool(const TOfficeKeyEvent&)> f);
  void SetMouseFilter(std::function<bool(const TOfficeMouseEvent&)> f);
  // Notifications, run on the GUI thread (posted).
  void SetOnKey(std::function<void(const TOfficeKeyEvent&)> f);
  void SetOnMouseClick(std::function<void(const TOfficeMouseEvent&)> f);
  void SetOnTopWindow(std::function<void(const TOfficeTopWindowEvent&)> f);
  // The frame got a new controller (a new document, entering or leaving the preview).
  void SetOnControllerChanged(std::function<void()> f);

 private:
  officeserver::detail::ConnectionCore& FCore;
};

class TOfficeConnection {
 public:
  explicit TOfficeConnection(TOfficeAppKind kind);
  ~TOfficeConnection();  // Disconnect
  TOfficeConnection(const TOfficeConnection&) = delete;
  TOfficeConnection& operator=(const TOfficeConnection&) = delete;

  TConnectKind ConnectKind() const { return FConnectKind; }
  void SetConnectKind(TConnectKind k) { FConnectKind = k; }
  String RemoteMachineName() const { return FRemoteMachineName; }
  void SetRemoteMachineName(const String& n) { FRemoteMachineName = n; }
  TOfficeAppKind AppKind() const { return FKind; }

  // Connects as ConnectKind says; nothing when already connected.
  void Connect();
  // Shares other's application (ckAttachToInterface).
  void ConnectTo(const TOfficeConnection& other);
  // Lets go of the application; its documents and frame stay while another connection
  // shares them, else they are closed without saving. The process stays for the next one.
  void Disconnect();
  bool Connected() const;
  // Closes the application's documents (unsaved changes are dropped) and its frame; with the
  // last application of the process, the process ends.
  void Quit();
  // Application.Version.
  String Version() const { return OfficeObjectModelVersion; }

  // The application's frame (shared with connections attached to it). Raises when not connected.
  TOfficeFrame& Frame();
  // The office's process id (tests, the window layer); 0 when not connected.
  pid_t OfficeProcessId() const;

  // The inside, for the object models of this layer.
  officeserver::detail::ConnectionCore& Core() const;

 private:
  TOfficeAppKind FKind;
  TConnectKind FConnectKind = ckRunningOrNew;
  String FRemoteMachineName;
  std::shared_ptr<officeserver::detail::ConnectionCore> FCore;
};
