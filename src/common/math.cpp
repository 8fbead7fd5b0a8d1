/*
 * Scales integers by a ratio and turns floating-point values into 64-bit integers, mapping what
 * has no valid result to -1, 0 or an end of the range.
 */
#include "common/math.h"

#include <cmath>
#include <limits>

namespace pagivo {

int MulDiv(int A, int B, int C) {
  if (C == 0) return -1;
  int64_t P = static_cast<int64_t>(A) * static_cast<int64_t>(B);
  bool Neg = (P < 0) != (C < 0);
  // Dividing magnitudes lets one rounding rule serve both signs: 7 * 1 / 2 leaves 3 remainder 1
  // and gives 4, -7 gives -4.
  uint64_t Up = P < 0 ? static_cast<uint64_t>(-(P + 1)) + 1 : static_cast<uint64_t>(P);
  uint64_t Uc = C < 0 ? static_cast<uint64_t>(-(static_cast<int64_t>(C))) : static_cast<uint64_t>(C);
  uint64_t Q = Up / Uc, R = Up % Uc;
  if (R * 2 >= Uc) ++Q;  // halves away from zero
  if (Neg) {
    if (Q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + 1) return -1;
    return static_cast<int>(-static_cast<int64_t>(Q));
  }
  if (Q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
  return static_cast<int>(Q);
}

int64_t Round(long double X) {
  if (std::isnan(X)) return 0;
  // The limit lies just below 2^63, so the cast further down cannot overflow.
  if (X >= 9.2e18L) return std::numeric_limits<int64_t>::max();
  if (X <= -9.2e18L) return std::numeric_limits<int64_t>::min();
  long double F = std::floor(X);
  long double D = X - F;
  int64_t R = static_cast<int64_t>(F);
  if (D > 0.5L) return R + 1;
  if (D < 0.5L) return R;
  // 2.5 gives 2; -2.5 has the odd floor -3 and gives -2.
  return (R % 2 == 0) ? R : R + 1;
}

int64_t Trunc(long double X) {
  if (std::isnan(X)) return 0;
  if (X >= 9.2e18L) return std::numeric_limits<int64_t>::max();
  if (X <= -9.2e18L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(X);
}

}  // namespace pagivo
