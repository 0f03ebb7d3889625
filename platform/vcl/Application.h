#pragma once
// The application object and the screen, as far as code without windows needs them: the title,
// the processing of pending messages, message boxes and the cursor. Each goes through a seam:
// headless the pump does nothing and message boxes are answered by whoever installed an
// answerer (tests) or by the default (the first button); the visual layer installs Qt's.
#include <deque>
#include <functional>
#include <mutex>

#include "platform/base/String.h"
#include "platform/vcl/Object.h"

using TCursor = int;
enum : TCursor { crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeAll = -22,
                 crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
                 crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
                 crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
                 crHandPoint = -21 };

// Message-box flags and answers.
enum : unsigned { MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4, MB_ICONERROR = 0x10,
                  MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
                  MB_DEFBUTTON2 = 0x100 };
enum : int { IDOK_ANSWER = 1, IDCANCEL_ANSWER = 2, IDYES = 6, IDNO = 7 };

struct TMessageBoxRequest {
  String Text;
  String Caption;
  unsigned Flags = MB_OK;
};
using TMessageBoxHandler = std::function<int(const TMessageBoxRequest&)>;
using TMessagePump = std::function<void()>;
using TPostedCall = std::function<void()>;
// Told (from any thread) that a posted call waits; it must return at once and make the GUI
// thread call RunPostedCalls soon (the visual layer posts a queued event to Qt).
using TPostedCallWaker = std::function<void()>;

class TApplication : public TObject {
 public:
  String Title() const { return FTitle; }
  void SetTitle(const String& t) { FTitle = t; }
  String ExeName() const;  // the full path of the running program
  // Runs whatever is waiting in the event loop; nothing when no loop is installed.
  void ProcessMessages();
  // Modal, owned by the application. Tests answer it through the seam.
  int MessageBox(const String& text, const String& caption, unsigned flags);

  // Posted calls: work handed to the GUI thread from any thread (events of the office arrive
  // on its threads and run here, like a posted window message). PostCall never blocks and
  // never runs fn itself; fn runs on the thread that calls RunPostedCalls (ProcessMessages does
  // too), in the order posted. Headless programs and tests pump it by hand.
  void PostCall(TPostedCall fn);
  // Runs the calls posted so far (not those they post); returns how many ran. An exception of
  // one call does not stop the others: it is passed to the exception seam, or dropped.
  int RunPostedCalls();
  std::size_t PostedCallCount() const;

  // Seams.
  void SetMessagePump(TMessagePump pump) { FPump = std::move(pump); }
  void SetMessageBoxHandler(TMessageBoxHandler h) { FMessageBox = std::move(h); }
  void SetPostedCallWaker(TPostedCallWaker waker);
  // Where an exception of a posted call goes (the visual layer shows it); none: dropped.
  std::function<void(std::exception_ptr)> OnPostedCallException;

 private:
  String FTitle;
  TMessagePump FPump;
  TMessageBoxHandler FMessageBox;
  mutable std::mutex FPostedLock;
  std::deque<TPostedCall> FPosted;
  TPostedCallWaker FWaker;
};

class TScreen : public TObject {
 public:
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor c);
  int PixelsPerInch() const { return 96; }
  // The visual layer shows the cursor.
  std::function<void(TCursor)> OnCursorChange;

 private:
  TCursor FCursor = crDefault;
};

TApplication* Application();
TScreen* Screen();
