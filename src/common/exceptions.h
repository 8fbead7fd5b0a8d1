// The exception classes of the engine. Every error the engine raises derives from Exception
// and carries its message as UTF-16 text (what() gives it as UTF-8).
#pragma once

#include <exception>
#include <string>

#include "common/types.h"

namespace pagivo {

class Exception : public std::exception {
 public:
  explicit Exception(const htString& Msg);
  explicit Exception(const std::string& Utf8msg);
  explicit Exception(const char* Utf8msg) : Exception(std::string(Utf8msg)) {}
  const char* what() const noexcept override { return FUtf8.c_str(); }
  const htString& Message() const { return FMessage; }

 private:
  htString FMessage;
  std::string FUtf8;
};

#define PAGIVO_EXCEPTION(Name, Base) \
  class Name : public Base {         \
   public:                           \
    using Base::Base;                \
  };

PAGIVO_EXCEPTION(EhtException, Exception)
PAGIVO_EXCEPTION(EhtLoadError, EhtException)
PAGIVO_EXCEPTION(EExcessiveSizeError, EhtException)
PAGIVO_EXCEPTION(EParseError, Exception)
PAGIVO_EXCEPTION(EProcessError, Exception)
PAGIVO_EXCEPTION(EInvalidImage, Exception)
PAGIVO_EXCEPTION(EConvertError, Exception)   // bad number or format in a conversion
PAGIVO_EXCEPTION(EStreamError, Exception)    // a stream or file could not be read or written
PAGIVO_EXCEPTION(EListError, Exception)      // index out of range in a list

}  // namespace pagivo
