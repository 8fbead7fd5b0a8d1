// Integer arithmetic used throughout layout.
#pragma once

#include <cstdint>

namespace pagivo {

// a * b / c with a 64-bit intermediate, rounded to nearest with halves away from zero;
// -1 when c is 0 or the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);

// Rounds halves to the even neighbour (banker's rounding).
int64_t Round(long double x);
inline int64_t Round(double x) { return Round(static_cast<long double>(x)); }
// Cuts toward zero.
int64_t Trunc(long double x);
inline int64_t Trunc(double x) { return Trunc(static_cast<long double>(x)); }

// v cut to the int range: a sum or product taken in 64 bits stops at the ends of the range
// instead of wrapping.
constexpr int SaturateToInt(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

}  // namespace pagivo
