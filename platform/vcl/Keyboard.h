#pragma once
// The keyboard state table of the platform: 256 bytes, one per virtual key (bit 7 pressed,
// bit 0 toggled). Code that must make a printer driver believe a key is held (a PDF writer
// that opens a save dialog unless Ctrl is down) writes an entry and puts it back afterwards.
//
// Here the table is one process-wide array that only records what was written: the X server's
// keyboard is never touched, and nothing in this process reads keys from it.
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;

inline constexpr int VK_CONTROL = 0x11;

// Copies the 256 entries into lpKeyState; FALSE for a null pointer.
BOOL GetKeyboardState(BYTE* lpKeyState);
// Replaces the 256 entries from lpKeyState; FALSE for a null pointer.
BOOL SetKeyboardState(const BYTE* lpKeyState);
