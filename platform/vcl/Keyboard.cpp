/*
 * Copies the whole 256-byte table out of or into one function-local static array, which starts
 * zeroed on first use and is shared by both calls.
 */
#include "platform/vcl/Keyboard.h"

#include <array>
#include <cstring>

namespace {

std::array<BYTE, 256>& KeyState() {
  static std::array<BYTE, 256> state{};
  return state;
}

}  // namespace

BOOL GetKeyboardState(BYTE* lpKeyState) {
  if (lpKeyState == nullptr) return 0;
  std::memcpy(lpKeyState, KeyState().data(), KeyState().size());
  return 1;
}

BOOL SetKeyboardState(const BYTE* lpKeyState) {
  if (lpKeyState == nullptr) return 0;
  std::memcpy(KeyState().data(), lpKeyState, KeyState().size());
  return 1;
}
