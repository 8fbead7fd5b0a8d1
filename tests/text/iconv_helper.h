// Small helpers over glibc's iconv for comparing the converters with the machine's mappings.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>

#include "common/types.h"
#include "text/buffer.h"

namespace pagivo::testing_iconv {

// Decodes bytes with iconv; nullopt when iconv rejects them or gives anything but one unit of
// the Basic Multilingual Plane.
inline std::optional<htChar> DecodeOne(const char* name, const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in = bytes;
  char out[16];
  char* ip = in.data();
  char* op = out;
  size_t il = in.size(), ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  if (r != static_cast<size_t>(-1)) iconv(cd, nullptr, nullptr, &op, &ol);  // flush held text
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || il != 0 || sizeof out - ol != 2) return std::nullopt;
  htChar c = static_cast<htChar>(static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8));
  if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
  return c;
}

// Encodes UTF-16 text with iconv; nullopt when some character cannot be encoded.
inline std::optional<std::string> Encode(const char* name, const htString& text) {
  iconv_t cd = iconv_open(name, "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  std::string out(text.size() * 8 + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  if (r != static_cast<size_t>(-1)) r = iconv(cd, nullptr, nullptr, &op, &ol);  // back to ASCII
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || il != 0) return std::nullopt;
  out.resize(out.size() - ol);
  return out;
}

// All characters a buffer in the given code page yields, up to the first 0.
inline htString DecodeAll(const std::string& bytes, int codePage) {
  TBuffer b(bytes, codePage);
  htString r;
  for (htChar c; (c = b.NextChar()) != 0;) r.push_back(c);
  return r;
}

}  // namespace pagivo::testing_iconv
