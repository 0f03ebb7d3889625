#pragma once
// The rounding helpers the system's arithmetic names. Each computation says which one it uses;
// they differ at halves and on negative numbers, and page geometry depends on the difference.
//
// Out-of-range arguments saturate and NaN gives 0: drawing never raises for odd geometry.
#include <cstdint>

// Half away from zero: Trunc(X + 0.5) for X >= 0, Trunc(X - 0.5) otherwise. Inline: drawing and
// recording call it for every coordinate.
inline int Roundoff(double X) {
  const double t = X >= 0 ? __builtin_trunc(X + 0.5) : __builtin_trunc(X - 0.5);
  if (t != t) return 0;  // NaN
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(t);
}
// To nearest, ties to even.
std::int64_t Round(double X);
// Towards zero.
std::int64_t Trunc(double X);
// Towards +infinity / -infinity.
int Ceil(double X);
int Floor(double X);
// a * b / c with a 64-bit intermediate, rounded half away from zero; -1 when c is 0 or the
// result does not fit in 32 bits.
int MulDiv(int a, int b, int c);
