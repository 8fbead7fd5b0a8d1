// Integer arithmetic used throughout layout.
#pragma once

#include <cstdint>

namespace pagivo {

// a * b / c with a 64-bit intermediate, rounded to nearest with halves away from zero;
// -1 when c is 0 or the result does not fit in 32 bits.
int MulDiv(int A, int B, int C);

// Rounds halves to the even neighbour (banker's rounding).
int64_t Round(long double X);
inline int64_t Round(double X) { return Round(static_cast<long double>(X)); }
// Cuts toward zero.
int64_t Trunc(long double X);
inline int64_t Trunc(double X) { return Trunc(static_cast<long double>(X)); }

// v cut to the int range: a sum or product taken in 64 bits stops at the ends of the range
// instead of wrapping.
constexpr int SaturateToInt(int64_t V) {
  return V > INT32_MAX ? INT32_MAX : V < INT32_MIN ? INT32_MIN : static_cast<int>(V);
}

inline int Min(int A, int B) { return A < B ? A : B; }
inline int Max(int A, int B) { return A > B ? A : B; }

}  // namespace pagivo
