/*
 * Creates the application and screen objects on first use and hands work between threads. PostCall
 * queues a call under FPostedLock and then wakes the receiver. ProcessMessages runs the pump
 * first, so calls still queued after it run in the same pass.
 */
#include "platform/vcl/Application.h"

#include <unistd.h>

#include <climits>

TApplication* Application() {
  static TApplication app;
  return &app;
}

TScreen* Screen() {
  static TScreen screen;
  return &screen;
}

String TApplication::ExeName() const {
  char buf[PATH_MAX];
  // readlink adds no terminator, so its count bounds the text; a failure returns -1 and gives an
  // empty string.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? Utf8ToString(std::string_view(buf, static_cast<std::size_t>(n))) : String();
}

void TApplication::ProcessMessages() {
  if (FPump) FPump();
  RunPostedCalls();
}

void TApplication::PostCall(TPostedCall fn) {
  TPostedCallWaker waker;
  {
    std::lock_guard lock(FPostedLock);
    FPosted.push_back(std::move(fn));
    waker = FWaker;
  }
  // Called on a copy after the lock is released, so a waker that reenters the queue cannot
  // deadlock.
  if (waker) waker();
}

void TApplication::SetPostedCallWaker(TPostedCallWaker waker) {
  std::lock_guard lock(FPostedLock);
  FWaker = std::move(waker);
}

std::size_t TApplication::PostedCallCount() const {
  std::lock_guard lock(FPostedLock);
  return FPosted.size();
}

int TApplication::RunPostedCalls() {
  std::deque<TPostedCall> batch;
  {
    std::lock_guard lock(FPostedLock);
    batch.swap(FPosted);
  }
  int n = 0;
  for (auto& fn : batch) {
    // Counted before the call, so one that throws counts too.
    ++n;
    try {
      fn();
    } catch (...) {
      if (OnPostedCallException) OnPostedCallException(std::current_exception());
    }
  }
  return n;
}

int TApplication::MessageBox(const String& text, const String& caption, unsigned flags) {
  if (FMessageBox) return FMessageBox({text, caption, flags});
  // Without a window system nobody can answer: the first button is the answer.
  switch (flags & 0xF) {
    // The mask drops icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, leaves 4 and answers IDYES.
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK_ANSWER;
  }
}

void TScreen::SetCursor(TCursor c) {
  FCursor = c;
  if (OnCursorChange) OnCursorChange(c);
}
