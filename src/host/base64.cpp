/*
 * Converts bytes to Base64 text and back. Encoding packs three bytes into a 24-bit number and cuts
 * it into four 6-bit indexes into the alphabet table. The public decoders share one template,
 * which reads narrow text and htString alike and fills the output while judging the form of the
 * text; the two that return a string drop that verdict and hand back whatever was decoded.
 */
#include "host/base64.h"

namespace pagivo {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(unsigned char C) {
  if (C >= 'A' && C <= 'Z') return C - 'A';
  if (C >= 'a' && C <= 'z') return C - 'a' + 26;
  if (C >= '0' && C <= '9') return C - '0' + 52;
  if (C == '+') return 62;
  if (C == '/') return 63;
  return -1;
}

bool IsSpace(unsigned char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v';
}

template <typename Char>
bool Decode(const Char* P, size_t N, std::string& Out) {
  Out.clear();
  Out.reserve(N / 4 * 3 + 3);
  uint32_t Acc = 0;
  int Bits = 0, Count = 0;  // count: characters of the current group of four
  size_t I = 0;
  bool Ok = true;
  for (; I < N; ++I) {
    // A wide character or a negative char becomes 128 or more here, so the range tests keep it
    // away from the byte-sized lookups.
    const uint32_t Ch = static_cast<uint32_t>(P[I]);
    if (Ch < 128 && IsSpace(static_cast<unsigned char>(Ch))) continue;
    const int V = Ch < 128 ? Value(static_cast<unsigned char>(Ch)) : -1;
    if (V < 0) break;
    Acc = (Acc << 6) | static_cast<uint32_t>(V);
    Bits += 6;
    Count = (Count + 1) % 4;
    // At most 6 bits are left over between characters, so one more character completes at most one
    // byte: for "TWE" Bits goes 6, 12 to 4, 10 to 2.
    if (Bits >= 8) {
      Bits -= 8;
      Out.push_back(static_cast<char>((Acc >> Bits) & 0xFF));
    }
  }
  if (Count == 1) {
    Ok = false;  // six bits cannot make a byte
    // The byte-less character was never emitted; nothing to take back.
  }
  if (I < N) {
    // Padding: exactly what completes the group, then only white space.
    int Pads = 0;
    for (; I < N; ++I) {
      const uint32_t Ch = static_cast<uint32_t>(P[I]);
      if (Ch == '=') ++Pads;
      else if (!(Ch < 128 && IsSpace(static_cast<unsigned char>(Ch)))) {
        Ok = false;
        break;
      }
    }
    // "TQ==" passes with Count 2 and Pads 2, while "TWFu=" fails because its group is already
    // complete.
    if (Pads > 0 && (Count == 0 || Count + Pads != 4)) Ok = false;
  }
  return Ok;
}

}  // namespace

std::string nzBase64Encode(std::string_view Bytes) {
  std::string Out;
  Out.reserve((Bytes.size() + 2) / 3 * 4);
  size_t I = 0;
  const auto* B = reinterpret_cast<const unsigned char*>(Bytes.data());
  for (; I + 3 <= Bytes.size(); I += 3) {
    uint32_t V = (uint32_t(B[I]) << 16) | (uint32_t(B[I + 1]) << 8) | B[I + 2];
    Out.push_back(kAlphabet[V >> 18]);
    Out.push_back(kAlphabet[(V >> 12) & 63]);
    Out.push_back(kAlphabet[(V >> 6) & 63]);
    Out.push_back(kAlphabet[V & 63]);
  }
  const size_t Rest = Bytes.size() - I;
  if (Rest > 0) {
    // The missing bytes count as zero bits: "M" alone yields two characters and two pads, "TQ==".
    uint32_t V = uint32_t(B[I]) << 16;
    if (Rest == 2) V |= uint32_t(B[I + 1]) << 8;
    Out.push_back(kAlphabet[V >> 18]);
    Out.push_back(kAlphabet[(V >> 12) & 63]);
    Out.push_back(Rest == 2 ? kAlphabet[(V >> 6) & 63] : '=');
    Out.push_back('=');
  }
  return Out;
}

std::string nzBase64Decode(std::string_view Text) {
  std::string Out;
  Decode(Text.data(), Text.size(), Out);
  return Out;
}

std::string nzBase64Decode(const htString& Text) {
  std::string Out;
  Decode(Text.data(), Text.size(), Out);
  return Out;
}

bool nzBase64Decode(std::string_view Text, std::string& Bytes) {
  return Decode(Text.data(), Text.size(), Bytes);
}

}  // namespace pagivo
