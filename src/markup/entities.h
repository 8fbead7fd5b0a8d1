// Character entities and the decoding of character references (&amp;, &#65;, &#x41;), shared
// by the tokenizer, which reads references from its character stream, and ReplaceEntities,
// which decodes them inside a string.
#pragma once

#include <cstdint>

#include "common/string_list.h"
#include "common/types.h"

namespace pagivo {

// An entry of the entity table: the name as written in HTML (case counts) and its code point.
struct TEntity {
  htString Name;
  int32_t Value = 0;
};
using PEntity = TEntity*;

// The 253 character entities, sorted, case-sensitive; built on first use.
const TStringListT<TEntity>& Entities();
// The code point of an entity name matched exactly; false when unknown.
bool FindEntity(const htString& Name, int32_t& Value);

// The longest entity name the decoder reads.
constexpr int MaxEntityNameLength = 11;

// The text a reference with value N stands for: a space for 9, 10 and 13, "?" for the other
// control characters, for numeric references 127 to 159 the byte N in CodePage, otherwise the
// UTF-16 unit N (only its low 16 bits, which again follow the control-character rule).
htString CharForRefValue(int64_t N, bool Numeric, int CodePage);

// The character byte B stands for in a single-byte CodePage; 0 when the code page cannot
// convert it.
htChar SingleByteToChar(uint8_t B, int CodePage);

namespace entity_detail {
inline bool IsDecDigit(htChar c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(htChar c) {
  return IsDecDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
inline int HexValue(htChar c) {
  return IsDecDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
}
inline bool IsNameChar(htChar c) {
  return IsDecDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// The result of a named reference once its name has been read; sets ConsumeSemicolon when the
// following ';' belongs to the reference.
htString ResolveNamed(const htString& Name, bool SemicolonFollows, bool& ConsumeSemicolon);
}  // namespace entity_detail

// Decodes the reference at R's current character, which must be '&'. R offers Cur() (the
// current character, 0 at the end) and Advance() (consume it). Consumes what belongs to the
// reference and returns its text; a malformed reference gives back the characters it consumed.
template <class Reader>
htString DecodeCharRef(Reader& R, int CodePage) {
  using namespace entity_detail;
  htString raw(1, u'&');
  R.Advance();
  if (R.Cur() == '#') {
    raw.push_back(u'#');
    R.Advance();
    bool hex = false;
    if (R.Cur() == 'x' || R.Cur() == 'X') {
      hex = true;
      raw.push_back(R.Cur());
      R.Advance();
    }
    // The value saturates instead of overflowing, however many digits follow.
    constexpr int64_t kMax = 0x7FFFFFFF;
    int64_t value = 0;
    bool any = false;
    for (;;) {
      htChar c = R.Cur();
      int d;
      if (hex ? IsHexDigit(c) : IsDecDigit(c)) d = hex ? HexValue(c) : c - '0';
      else break;
      any = true;
      value = value * (hex ? 16 : 10) + d;
      if (value > kMax) value = kMax;
      R.Advance();
    }
    if (!any) return raw;
    if (R.Cur() == ';') R.Advance();
    return CharForRefValue(value, true, CodePage);
  }
  htString name;
  while (static_cast<int>(name.size()) < MaxEntityNameLength && IsNameChar(R.Cur())) {
    name.push_back(R.Cur());
    R.Advance();
  }
  bool consumeSemicolon = false;
  htString result = ResolveNamed(name, R.Cur() == ';', consumeSemicolon);
  if (consumeSemicolon) R.Advance();
  return result;
}

// S with every character reference decoded; numeric references 127 to 159 in CodePage.
htString ReplaceEntities(const htString& S, int CodePage);

}  // namespace pagivo
