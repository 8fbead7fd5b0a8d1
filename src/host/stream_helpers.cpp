/*
 * Moves UTF-16 strings and 80-bit reals between memory and a stream, building the bytes with
 * shifts so that the stored order does not depend on the machine. The 10- and 16-byte forms share
 * one pair of in-memory converters, while the 8-byte form carries the bits of a double. No state
 * is kept between calls.
 */
#include "host/stream_helpers.h"

#include <cmath>
#include <cstring>

#include "common/exceptions.h"

namespace pagivo {

// The count is in code units, so a surrogate pair counts as two. "Ab" becomes 02 00 00 00 41 00 62
// 00 and goes out in a single write.
void WriteWideStringToStream(TStream& stream, const htString& s) {
  const int32_t n = static_cast<int32_t>(s.size());
  std::string bytes;
  bytes.resize(4 + s.size() * 2);
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>((static_cast<uint32_t>(n) >> (8 * k)) & 0xFF);
  for (size_t i = 0; i < s.size(); ++i) {
    bytes[4 + 2 * i] = static_cast<char>(s[i] & 0xFF);
    bytes[5 + 2 * i] = static_cast<char>(s[i] >> 8);
  }
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

htString ReadWideStringFromStream(TStream& stream) {
  uint8_t c[4];
  stream.ReadBuffer(c, 4);
  const int32_t n = static_cast<int32_t>(uint32_t(c[0]) | (uint32_t(c[1]) << 8) |
                                         (uint32_t(c[2]) << 16) | (uint32_t(c[3]) << 24));
  const int64_t left = stream.Size() - stream.Position();
  // The product is taken in 64 bits: a count of 0x40000000 doubled would overflow an int32_t and
  // could slip past the test.
  if (n < 0 || int64_t(n) * 2 > left) throw EStreamError("Invalid wide string length");
  std::string bytes(static_cast<size_t>(n) * 2, '\0');
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  htString s(static_cast<size_t>(n), u'\0');
  for (int32_t i = 0; i < n; ++i)
    s[i] = static_cast<htChar>(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
  return s;
}

// The value is mant * 2^(exp - 16383 - 63), the significand being an integer with 63 fraction
// bits. For 1.0, mant is 2^63 and exp is 16383.
long double Extended10ToLongDouble(const uint8_t b[10]) {
  uint64_t mant = 0;
  for (int k = 7; k >= 0; --k) mant = (mant << 8) | b[k];
  const int exp = ((b[9] & 0x7F) << 8) | b[8];
  const bool neg = (b[9] & 0x80) != 0;
  long double v;
  if (exp == 0x7FFF) {
    // The shift drops the explicit integer bit; the rest is zero for infinity and nonzero for a
    // NaN.
    v = (mant << 1) == 0 ? HUGE_VALL : std::nanl("");
  } else if (exp == 0) {
    v = std::ldexp(static_cast<long double>(mant), -16445);  // denormal: 2^(1 - 16383 - 63)
  } else {
    v = std::ldexp(static_cast<long double>(mant), exp - 16383 - 63);
  }
  return neg ? -v : v;
}

void LongDoubleToExtended10(long double value, uint8_t b[10]) {
  uint64_t mant = 0;
  int exp = 0;
  // signbit also sees the sign of -0, which a comparison with 0 would lose.
  const bool neg = std::signbit(value);
  const long double a = std::fabs(value);
  if (std::isnan(value)) {
    exp = 0x7FFF;
    mant = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    exp = 0x7FFF;
    mant = 0x8000000000000000ull;
  } else if (a != 0) {
    int e = 0;
    const long double m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
    // frexp gives m below 1 while the stored significand starts at 1, hence e - 1. For 1.0, m =
    // 0.5 and e = 1, so exp is 16383 and mant 2^63.
    exp = e - 1 + 16383;
    if (exp >= 0x7FFF) {
      exp = 0x7FFF;
      mant = 0x8000000000000000ull;
    } else if (exp <= 0) {
      exp = 0;
      mant = static_cast<uint64_t>(std::ldexp(a, 16445));
    } else {
      mant = static_cast<uint64_t>(std::ldexp(m, 64));
    }
  }
  for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(mant >> (8 * k));
  b[8] = static_cast<uint8_t>(exp & 0xFF);
  b[9] = static_cast<uint8_t>(((exp >> 8) & 0x7F) | (neg ? 0x80 : 0));
}

long double ReadExtended8(TStream& stream) {
  uint8_t b[8];
  stream.ReadBuffer(b, 8);
  uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = (bits << 8) | b[k];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

long double ReadExtended10(TStream& stream) {
  uint8_t b[10];
  stream.ReadBuffer(b, 10);
  return Extended10ToLongDouble(b);
}

long double ReadExtended16(TStream& stream) {
  uint8_t b[16];
  stream.ReadBuffer(b, 16);
  return Extended10ToLongDouble(b);
}

void WriteExtended8(TStream& stream, long double value) {
  const double d = static_cast<double>(value);
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  uint8_t b[8];
  for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(bits >> (8 * k));
  stream.WriteBuffer(b, 8);
}

void WriteExtended10(TStream& stream, long double value) {
  uint8_t b[10];
  LongDoubleToExtended10(value, b);
  stream.WriteBuffer(b, 10);
}

void WriteExtended16(TStream& stream, long double value) {
  // The zeroed array supplies the padding; the converter fills just the first ten bytes.
  uint8_t b[16] = {};
  LongDoubleToExtended10(value, b);
  stream.WriteBuffer(b, 16);
}

}  // namespace pagivo
