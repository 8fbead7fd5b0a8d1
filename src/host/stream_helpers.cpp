/*
 * Stores and restores wide strings and long double values byte by byte, so the stored form does
 * not depend on the byte order of the machine. The 10-byte and 16-byte real functions share one
 * pair of in-memory converters, while the 8-byte ones go through a plain double. Nothing is kept
 * between calls; the only state that moves is the stream's position.
 */
#include "host/stream_helpers.h"

#include <cmath>
#include <cstring>

#include "common/exceptions.h"

namespace pagivo {

void WriteWideStringToStream(TStream& Stream, const htString& S) {
  const int32_t N = static_cast<int32_t>(S.size());
  std::string Bytes;
  Bytes.resize(4 + S.size() * 2);
  // Count and text go into one buffer and out in one write: "A" becomes 01 00 00 00 41 00.
  for (int K = 0; K < 4; ++K) Bytes[K] = static_cast<char>((static_cast<uint32_t>(N) >> (8 * K)) & 0xFF);
  for (size_t I = 0; I < S.size(); ++I) {
    Bytes[4 + 2 * I] = static_cast<char>(S[I] & 0xFF);
    Bytes[5 + 2 * I] = static_cast<char>(S[I] >> 8);
  }
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

htString ReadWideStringFromStream(TStream& Stream) {
  uint8_t C[4];
  Stream.ReadBuffer(C, 4);
  const int32_t N = static_cast<int32_t>(uint32_t(C[0]) | (uint32_t(C[1]) << 8) |
                                         (uint32_t(C[2]) << 16) | (uint32_t(C[3]) << 24));
  const int64_t Left = Stream.Size() - Stream.Position();
  // The product is taken in 64 bits so a huge count cannot wrap past the test. A count of 3 needs
  // 6 bytes and is refused when 5 are left.
  if (N < 0 || int64_t(N) * 2 > Left) throw EStreamError("Invalid wide string length");
  std::string Bytes(static_cast<size_t>(N) * 2, '\0');
  Stream.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  htString S(static_cast<size_t>(N), u'\0');
  for (int32_t I = 0; I < N; ++I)
    S[I] = static_cast<htChar>(uint8_t(Bytes[2 * I]) | (uint8_t(Bytes[2 * I + 1]) << 8));
  return S;
}

long double Extended10ToLongDouble(const uint8_t B[10]) {
  uint64_t Mant = 0;
  for (int K = 7; K >= 0; --K) Mant = (Mant << 8) | B[K];
  const int Exp = ((B[9] & 0x7F) << 8) | B[8];
  const bool Neg = (B[9] & 0x80) != 0;
  long double V;
  if (Exp == 0x7FFF) {
    // The shift drops the explicit integer bit; any fraction bit left means NaN, none means
    // infinity.
    V = (Mant << 1) == 0 ? HUGE_VALL : std::nanl("");
  } else if (Exp == 0) {
    V = std::ldexp(static_cast<long double>(Mant), -16445);  // denormal: 2^(1 - 16383 - 63)
  } else {
    // The significand is read as a whole number, hence the extra 63: exponent 16383 with only the
    // top bit set gives 2^63 * 2^-63 = 1.
    V = std::ldexp(static_cast<long double>(Mant), Exp - 16383 - 63);
  }
  return Neg ? -V : V;
}

// Zero passes through no branch and keeps exponent and significand 0, so only the sign bit tells
// -0 from 0. A NaN is written as one fixed quiet pattern, without its payload.
void LongDoubleToExtended10(long double Value, uint8_t B[10]) {
  uint64_t Mant = 0;
  int Exp = 0;
  const bool Neg = std::signbit(Value);
  const long double A = std::fabs(Value);
  if (std::isnan(Value)) {
    Exp = 0x7FFF;
    Mant = 0xC000000000000000ull;
  } else if (std::isinf(Value)) {
    Exp = 0x7FFF;
    Mant = 0x8000000000000000ull;
  } else if (A != 0) {
    int E = 0;
    const long double M = std::frexp(A, &E);  // a = m * 2^e, m in [0.5, 1)
    // frexp yields [0.5, 1) while the format counts from [1, 2), hence the minus 1: for 1.0, m is
    // 0.5 and e is 1, so Exp is 16383 and the significand 2^63.
    Exp = E - 1 + 16383;
    if (Exp >= 0x7FFF) {
      Exp = 0x7FFF;
      Mant = 0x8000000000000000ull;
    } else if (Exp <= 0) {
      Exp = 0;
      // Scaling by 2^16445 undoes the denormal branch of Extended10ToLongDouble.
      Mant = static_cast<uint64_t>(std::ldexp(A, 16445));
    } else {
      Mant = static_cast<uint64_t>(std::ldexp(M, 64));
    }
  }
  for (int K = 0; K < 8; ++K) B[K] = static_cast<uint8_t>(Mant >> (8 * K));
  B[8] = static_cast<uint8_t>(Exp & 0xFF);
  B[9] = static_cast<uint8_t>(((Exp >> 8) & 0x7F) | (Neg ? 0x80 : 0));
}

long double ReadExtended8(TStream& Stream) {
  uint8_t B[8];
  Stream.ReadBuffer(B, 8);
  uint64_t Bits = 0;
  for (int K = 7; K >= 0; --K) Bits = (Bits << 8) | B[K];
  double D;
  std::memcpy(&D, &Bits, sizeof D);
  return D;
}

long double ReadExtended10(TStream& Stream) {
  uint8_t B[10];
  Stream.ReadBuffer(B, 10);
  return Extended10ToLongDouble(B);
}

long double ReadExtended16(TStream& Stream) {
  uint8_t B[16];
  // All 16 bytes are taken so the stream ends up behind the padding; the converter looks at the
  // first 10.
  Stream.ReadBuffer(B, 16);
  return Extended10ToLongDouble(B);
}

void WriteExtended8(TStream& Stream, long double Value) {
  const double D = static_cast<double>(Value);
  uint64_t Bits;
  std::memcpy(&Bits, &D, sizeof Bits);
  uint8_t B[8];
  for (int K = 0; K < 8; ++K) B[K] = static_cast<uint8_t>(Bits >> (8 * K));
  Stream.WriteBuffer(B, 8);
}

void WriteExtended10(TStream& Stream, long double Value) {
  uint8_t B[10];
  LongDoubleToExtended10(Value, B);
  Stream.WriteBuffer(B, 10);
}

void WriteExtended16(TStream& Stream, long double Value) {
  // The converter fills 10 bytes, so the zeroed array supplies the padding.
  uint8_t B[16] = {};
  LongDoubleToExtended10(Value, B);
  Stream.WriteBuffer(B, 16);
}

}  // namespace pagivo
