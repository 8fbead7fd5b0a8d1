/*
 * Hashes bytes with OpenSSL's one-shot digest call and spells the result in hexadecimal, high
 * nibble first; a text is narrowed to one byte a character before that.
 */
#include "host/md5.h"

#include <openssl/evp.h>

#include <string>

namespace pagivo {

htString nzMD5String(std::string_view Bytes) {
  unsigned char Digest[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  // A failed digest sets the length to 0, so the caller gets an empty text.
  if (EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Len, EVP_md5(), nullptr) != 1) Len = 0;
  static const char KHex[] = "0123456789abcdef";
  htString Out;
  Out.reserve(Len * 2);
  for (unsigned int I = 0; I < Len; ++I) {
    Out.push_back(static_cast<htChar>(KHex[Digest[I] >> 4]));
    Out.push_back(static_cast<htChar>(KHex[Digest[I] & 15]));
  }
  return Out;
}

htString nzMD5String(const htString& Text) {
  std::string Bytes;
  Bytes.reserve(Text.size());
  for (htChar C : Text) Bytes.push_back(C < 256 ? static_cast<char>(C) : '?');
  return nzMD5String(std::string_view(Bytes));
}

}  // namespace pagivo
