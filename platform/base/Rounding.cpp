/*
 * Rounds in double precision and narrows through one saturating cast, so no result depends on an
 * out-of-range conversion. MulDiv stays in integers and reports failure as -1, which is also a
 * possible genuine result.
 */
#include "platform/base/Rounding.h"

#include <cmath>
#include <limits>

namespace {

template <typename T>
T Saturate(double x) {
  if (std::isnan(x)) return 0;
  // The upper bound as a double is 2^63 (or 2^31): not representable in T, so compare with >=.
  if (x >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (x <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(x);
}

}  // namespace

std::int64_t Trunc(double X) { return Saturate<std::int64_t>(std::trunc(X)); }

std::int64_t Round(double X) {
  double r = std::round(X);  // halves away from zero
  // An exact half is redone at half scale to reach the even neighbour: 2.5 gives 2 * round(1.25) =
  // 2, and 3.5 gives 2 * round(1.75) = 4.
  if (std::fabs(X - std::trunc(X)) == 0.5) r = 2.0 * std::round(X / 2.0);
  return Saturate<std::int64_t>(r);
}

int Ceil(double X) { return Saturate<int>(std::ceil(X)); }
int Floor(double X) { return Saturate<int>(std::floor(X)); }

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t num = static_cast<std::int64_t>(a) * b;
  std::int64_t den = c;
  // The sign moves to the numerator so that the rounding below only has to look at num; both are
  // already 64-bit, so negating the smallest int is fine.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const std::int64_t half = den / 2;
  // Division truncates, so half is added away from zero: 5 / 2 becomes (5 + 1) / 2 = 3, and -5 / 2
  // becomes (-5 - 1) / 2 = -3.
  const std::int64_t q = num >= 0 ? (num + half) / den : (num - half) / den;
  if (q > std::numeric_limits<int>::max() || q < -std::numeric_limits<int>::max()) return -1;
  return static_cast<int>(q);
}
