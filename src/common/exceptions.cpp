/*
 * Both constructors convert the text up front, so what() only returns a stored pointer.
 */
#include "common/exceptions.h"

#include "common/strings.h"

namespace pagivo {

Exception::Exception(const htString& msg) : FMessage(msg), FUtf8(HtToUtf8(msg)) {}
Exception::Exception(const std::string& utf8msg) : FMessage(Utf8ToHt(utf8msg)), FUtf8(utf8msg) {}

}  // namespace pagivo
