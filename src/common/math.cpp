/*
 * Scaling and rounding helpers that return a fixed value where a plain division or cast would be
 * undefined, such as a zero divisor, NaN or a huge number.
 */
#include "common/math.h"

#include <cmath>
#include <limits>

namespace pagivo {

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  bool neg = (p < 0) != (c < 0);
  uint64_t up = p < 0 ? static_cast<uint64_t>(-(p + 1)) + 1 : static_cast<uint64_t>(p);
  uint64_t uc = c < 0 ? static_cast<uint64_t>(-(static_cast<int64_t>(c))) : static_cast<uint64_t>(c);
  uint64_t q = up / uc, r = up % uc;
  // The remainder decides the rounding: 5 * 1 / 2 has q = 2 and r = 1, and 2 >= 2 raises q to 3.
  if (r * 2 >= uc) ++q;  // halves away from zero
  if (neg) {
    // The negative side reaches one further, to -2147483648.
    if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + 1) return -1;
    return static_cast<int>(-static_cast<int64_t>(q));
  }
  if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
  return static_cast<int>(q);
}

int64_t Round(long double x) {
  if (std::isnan(x)) return 0;
  // The limit lies just below 2^63, about 9.22e18, so the casts below stay in range.
  if (x >= 9.2e18L) return std::numeric_limits<int64_t>::max();
  if (x <= -9.2e18L) return std::numeric_limits<int64_t>::min();
  long double f = std::floor(x);
  long double d = x - f;
  int64_t r = static_cast<int64_t>(f);
  if (d > 0.5L) return r + 1;
  if (d < 0.5L) return r;
  // An exact half goes to the even side: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3) gives -2.
  return (r % 2 == 0) ? r : r + 1;
}

int64_t Trunc(long double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18L) return std::numeric_limits<int64_t>::max();
  if (x <= -9.2e18L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

}  // namespace pagivo
