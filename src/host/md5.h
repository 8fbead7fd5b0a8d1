// The MD5 digest (RFC 1321) as text: 32 lower-case hexadecimal digits.
#pragma once

#include <string_view>

#include "common/types.h"

namespace pagivo {

htString nzMD5String(std::string_view Bytes);
// The digest of a text in a single-byte code page: characters below 256 are their own byte,
// any other character is '?' (image keys are taken over data URLs, which are plain ASCII).
htString nzMD5String(const htString& Text);

}  // namespace pagivo
