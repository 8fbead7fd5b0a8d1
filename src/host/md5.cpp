/*
 * Computes an MD5 digest with OpenSSL and spells it in hexadecimal, after reducing wide text to
 * one byte per character.
 */
#include "host/md5.h"

#include <openssl/evp.h>

#include <string>

namespace pagivo {

htString nzMD5String(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // On failure the length becomes 0, so the result is an empty text.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1) len = 0;
  static const char kHex[] = "0123456789abcdef";
  htString out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(static_cast<htChar>(kHex[digest[i] >> 4]));
    out.push_back(static_cast<htChar>(kHex[digest[i] & 15]));
  }
  return out;
}

htString nzMD5String(const htString& text) {
  std::string bytes;
  bytes.reserve(text.size());
  // Texts that differ only in characters from 256 up share a digest.
  for (htChar c : text) bytes.push_back(c < 256 ? static_cast<char>(c) : '?');
  return nzMD5String(std::string_view(bytes));
}

}  // namespace pagivo
