// Stream helpers of the report host: wide strings and 80-bit reals in their stored forms.
// All integers are little-endian.
#pragma once

#include <cstdint>

#include "common/streams.h"
#include "common/types.h"

namespace pagivo {

// A 32-bit signed count n, then n UTF-16LE code units.
void WriteWideStringToStream(TStream& Stream, const htString& S);
// Raises EStreamError when the count is negative or more than what is left of the stream
// (checked before anything is allocated), or when the stream ends early.
htString ReadWideStringFromStream(TStream& Stream);

// An 80-bit real (x87 extended: 64-bit significand with its explicit integer bit, then 15
// exponent bits and the sign) in its three stored forms:
//   8 bytes:  an IEEE double;
//   10 bytes: the extended real itself;
//   16 bytes: the extended real followed by 6 bytes of padding (ignored when read, zero when
//             written).
// Each reader raises EStreamError when fewer bytes are left.
long double ReadExtended8(TStream& Stream);
long double ReadExtended10(TStream& Stream);
long double ReadExtended16(TStream& Stream);
void WriteExtended8(TStream& Stream, long double Value);
void WriteExtended10(TStream& Stream, long double Value);
void WriteExtended16(TStream& Stream, long double Value);

// The 10-byte form in memory.
long double Extended10ToLongDouble(const uint8_t Bytes[10]);
void LongDoubleToExtended10(long double Value, uint8_t Bytes[10]);

}  // namespace pagivo
