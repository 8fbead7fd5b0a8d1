/*
 * Turns bytes into Base64 text and back. Encoding takes three bytes at a time and pads the last
 * group. Every decoding function runs the same template, so narrow and wide text follow the same
 * rules. The template fills the output as it goes and reports well-formedness separately: two
 * overloads ignore that report, the third returns it, and after false the output still holds what
 * was decoded before the stop.
 */
#include "host/base64.h"

namespace pagivo {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

template <typename Char>
bool Decode(const Char* p, size_t n, std::string& out) {
  out.clear();
  out.reserve(n / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0, count = 0;  // count: characters of the current group of four
  size_t i = 0;
  bool ok = true;
  for (; i < n; ++i) {
    // A negative char turns into a huge unsigned number here, so it fails the test for below 128
    // and ends the decoding like any other foreign character.
    const uint32_t ch = static_cast<uint32_t>(p[i]);
    if (ch < 128 && IsSpace(static_cast<unsigned char>(ch))) continue;
    const int v = ch < 128 ? Value(static_cast<unsigned char>(ch)) : -1;
    if (v < 0) break;
    // acc is never cleared: old bits leave at the top, and only the lowest "bits" bits still
    // count. For "TW" the values 19 and 22 give 1238 with 12 bits, and 1238 >> 4 is 77, the byte
    // 'M'; 4 bits wait for the next character.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    count = (count + 1) % 4;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  if (count == 1) {
    ok = false;  // six bits cannot make a byte
    // The byte-less character was never emitted; nothing to take back.
  }
  if (i < n) {
    // Padding: exactly what completes the group, then only white space.
    int pads = 0;
    for (; i < n; ++i) {
      const uint32_t ch = static_cast<uint32_t>(p[i]);
      if (ch == '=') ++pads;
      else if (!(ch < 128 && IsSpace(static_cast<unsigned char>(ch)))) {
        ok = false;
        break;
      }
    }
    // Absent padding is accepted, but padding that is present must fit: "TQ" and "TQ==" pass,
    // while "TQ=" (2 + 1) and "TWFu=" (group already complete) fail.
    if (pads > 0 && (count == 0 || count + pads != 4)) ok = false;
  }
  return ok;
}

}  // namespace

std::string nzBase64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint32_t(b[i]) << 16) | (uint32_t(b[i + 1]) << 8) | b[i + 2];
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  // One or two bytes can remain, and the missing ones count as zero bits. The single byte 'M' (77)
  // gives the values 19 and 16, so the text is "TQ==".
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t(b[i]) << 16;
    if (rest == 2) v |= uint32_t(b[i + 1]) << 8;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string nzBase64Decode(std::string_view text) {
  std::string out;
  Decode(text.data(), text.size(), out);
  return out;
}

std::string nzBase64Decode(const htString& text) {
  std::string out;
  Decode(text.data(), text.size(), out);
  return out;
}

bool nzBase64Decode(std::string_view text, std::string& bytes) {
  return Decode(text.data(), text.size(), bytes);
}

}  // namespace pagivo
