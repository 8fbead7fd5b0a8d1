// Base64 in the standard alphabet of RFC 4648 (section 4), with '=' padding.
#pragma once

#include <string>
#include <string_view>

#include "common/types.h"

namespace pagivo {

// Encodes bytes; the text has padding and no line breaks.
std::string nzBase64Encode(std::string_view Bytes);

// Decodes leniently: white space is skipped, decoding ends at the padding or at the first
// character outside the alphabet, and a final lone character is dropped. Never raises.
std::string nzBase64Decode(std::string_view Text);
std::string nzBase64Decode(const htString& Text);
// The same decoding; returns false when the text was not well-formed Base64 (a character
// outside the alphabet, text after the padding, a lone final character, wrong padding).
bool nzBase64Decode(std::string_view Text, std::string& Bytes);

}  // namespace pagivo
