#pragma once
// The application object and the screen, as far as code without windows needs them: the title,
// the processing of pending messages, message boxes and the cursor. Each goes through a seam:
// headless the pump does nothing and message boxes are answered by whoever installed an
// answerer (tests) or by the default (the first button); the visual layer installs Qt's.
#include <functional>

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

class TApplication : public TObject {
 public:
  String Title() const { return FTitle; }
  void SetTitle(const String& t) { FTitle = t; }
  String ExeName() const;  // the full path of the running program
  // Runs whatever is waiting in the event loop; nothing when no loop is installed.
  void ProcessMessages();
  // Modal, owned by the application. Tests answer it through the seam.
  int MessageBox(const String& text, const String& caption, unsigned flags);

  // Seams.
  void SetMessagePump(TMessagePump pump) { FPump = std::move(pump); }
  void SetMessageBoxHandler(TMessageBoxHandler h) { FMessageBox = std::move(h); }

 private:
  String FTitle;
  TMessagePump FPump;
  TMessageBoxHandler FMessageBox;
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
