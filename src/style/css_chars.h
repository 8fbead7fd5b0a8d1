// Character classes shared by the style sheet reader and the media query parser.
#pragma once

#include "common/types.h"

namespace pagivo {

inline bool CssIsDigit(htChar c) { return c >= u'0' && c <= u'9'; }
inline bool CssIsAsciiLetter(htChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// Characters an identifier continues over: "-", digits, ASCII letters, "_" and anything from 160.
inline bool CssIsIdentChar(htChar c) {
  return c == u'-' || c == u'_' || CssIsDigit(c) || CssIsAsciiLetter(c) || c >= 160;
}
// Blanks between tokens of a media query list.
inline bool CssIsBlank(htChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}
inline htChar CssLowerAscii(htChar c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<htChar>(c + 32) : c;
}

}  // namespace pagivo
