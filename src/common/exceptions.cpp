/*
 * Converts each message at construction, so what() just returns stored text.
 */
#include "common/exceptions.h"

#include "common/strings.h"

namespace pagivo {

Exception::Exception(const htString& Msg) : FMessage(Msg), FUtf8(HtToUtf8(Msg)) {}
// FUtf8 keeps the caller's bytes unconverted.
Exception::Exception(const std::string& Utf8msg) : FMessage(Utf8ToHt(Utf8msg)), FUtf8(Utf8msg) {}

}  // namespace pagivo
