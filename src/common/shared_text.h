// A text that many layout objects hold equal copies of (tag and class names, titles): one
// pointer, nothing on the heap when empty, and equal texts made one after another on a thread
// share a single copy.
#pragma once

#include <memory>

#include "common/types.h"

namespace pagivo {

class TSharedText {
 public:
  TSharedText() = default;
  TSharedText(const htString& S) {  // NOLINT: converts like the string it stands for
    if (S.empty()) return;
    static thread_local std::shared_ptr<const htString> Last;
    if (!Last || *Last != S) Last = std::make_shared<const htString>(S);
    FText = Last;
  }
  TSharedText& operator=(const htString& S) { return *this = TSharedText(S); }

  const htString& str() const { return FText ? *FText : Empty(); }
  operator const htString&() const { return str(); }  // NOLINT
  bool empty() const { return !FText; }

  friend bool operator==(const TSharedText& A, const htString& B) { return A.str() == B; }
  friend bool operator==(const TSharedText& A, const char16_t* B) { return A.str() == B; }

 private:
  static const htString& Empty() {
    static const htString E;
    return E;
  }
  std::shared_ptr<const htString> FText;
};

}  // namespace pagivo
