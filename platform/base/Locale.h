#pragma once
// Locale identifiers the system's code passes to the platform. One home, so that the width
// folding and the office's object models can be used in one program.
#include <cstdint>

using LCID = std::uint32_t;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
