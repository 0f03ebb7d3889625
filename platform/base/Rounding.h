#pragma once
// The rounding helpers the system's arithmetic names. Each computation says which one it uses;
// they differ at halves and on negative numbers, and page geometry depends on the difference.
//
// Out-of-range arguments saturate and NaN gives 0: drawing never raises for odd geometry.
#include <cstdint>

// Half away from zero: Trunc(X + 0.5) for X >= 0, Trunc(X - 0.5) otherwise.
int Roundoff(double X);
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
