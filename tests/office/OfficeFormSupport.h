#pragma once
// What the window tests of both host forms share: waiting with the event loop running, whether
// an office process still lives, and the message boxes a form asked.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/base/String.h"
#include "platform/vcl/forms/Forms.h"

namespace officeformtest {

inline bool WaitFor(const std::function<bool()>& f, int ms = 60000) { return ProcessMessagesUntil(f, ms); }

// Alive and not a zombie.
inline bool ProcessAlive(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto paren = all.rfind(')');
  return paren != std::string::npos && paren + 2 < all.size() && all[paren + 2] != 'Z';
}

struct Asked {
  String Text, Caption;
  unsigned Flags = 0;
};

}  // namespace officeformtest
