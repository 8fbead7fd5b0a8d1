/*
 * Scans a name for its first page-number pattern and splices the number in at that place; the name
 * is never a printf format, so other percent signs stay plain text.
 */
#include "page_names.h"

#include <algorithm>
#include <cctype>

namespace pagivo::cli {

bool FindPageNumber(const std::string& Name, size_t& At, size_t& Len, int& Digits) {
  for (size_t P = Name.find('%'); P != std::string::npos; P = Name.find('%', P + 1)) {
    size_t Q = P + 1;
    int D = 0;
    if (Q < Name.size() && Name[Q] == '0') {
      ++Q;
      // Capping at each digit keeps D from overflowing: %0999d gives 9, then 20, 20.
      while (Q < Name.size() && std::isdigit(static_cast<unsigned char>(Name[Q])))
        D = std::min(D * 10 + (Name[Q++] - '0'), 20);
    }
    if (Q < Name.size() && Name[Q] == 'd') {
      At = P;
      Len = Q + 1 - P;
      Digits = D;
      return true;
    }
  }
  return false;
}

std::string PageFileName(const std::string& Pattern, int Page) {
  size_t At, Len;
  int Digits;
  if (!FindPageNumber(Pattern, At, Len, Digits)) return Pattern;
  std::string N = std::to_string(Page);
  // Pads but never cuts: with %03d, 7 becomes 007 and 1234 stays.
  if (static_cast<int>(N.size()) < Digits) N.insert(0, Digits - N.size(), '0');
  return Pattern.substr(0, At) + N + Pattern.substr(At + Len);
}

}  // namespace pagivo::cli
