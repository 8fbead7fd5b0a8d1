// String helpers over the engine's UTF-16 strings. Helpers that take or give positions count
// from 1 (0 meaning "not found"), so algorithms written with 1-based positions read as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"

namespace pagivo {

// ---- conversions to and from the outside world -------------------------------------------
htString Utf8ToHt(std::string_view s);          // bad bytes become U+FFFD
std::string HtToUtf8(const htString& s);        // lone surrogates become U+FFFD
inline htString htS(const char* ascii) { return Utf8ToHt(ascii); }
inline const htString& htStringToString(const htString& s) { return s; }

// ---- UTF-16 surrogates -------------------------------------------------------------------
// A code point above U+FFFF is stored as a high surrogate (U+D800 to U+DBFF) followed by a low
// one (U+DC00 to U+DFFF).
constexpr bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c < 0xDC00; }
constexpr bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c < 0xE000; }
constexpr bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c < 0xE000; }
// Whether text[i] and text[i + 1] form a surrogate pair within the first count units.
constexpr bool IsSurrogatePairAt(const htChar* text, size_t i, size_t count) {
  return IsHighSurrogate(text[i]) && i + 1 < count && IsLowSurrogate(text[i + 1]);
}
// The code point a high and a low surrogate stand for.
constexpr uint32_t CodePointOfPair(uint32_t high, uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
// Appends a code point (at most U+10FFFF): one unit, or a surrogate pair above U+FFFF.
inline void AppendCodePoint(htString& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<htChar>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<htChar>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<htChar>(cp));
  }
}

// ---- building ----------------------------------------------------------------------------
inline void htAppendChr(htString& dest, htChar c) { dest.push_back(c); }
inline void htAppendStr(htString& dest, const htString& s) { dest.append(s); }
inline void htSetString(htString& dest, const htChar* p, size_t len) { dest.assign(p, len); }

// ---- comparing ---------------------------------------------------------------------------
int htCompareStr(const htString& a, const htString& b);   // ordinal; <0, 0, >0
int htCompareText(const htString& a, const htString& b);  // letter case ignored
inline bool htSameText(const htString& a, const htString& b) { return htCompareText(a, b) == 0; }

// ---- case and trimming -------------------------------------------------------------------
htChar htLowerChar(htChar c);
htChar htUpperChar(htChar c);
htString htLowerCase(const htString& s);
htString htUpperCase(const htString& s);
bool IsWhiteOrControl(htChar c);          // c <= ' '
htString htTrim(const htString& s);       // white space and control characters at both ends
htString htTrimLeft(const htString& s);
htString htTrimRight(const htString& s);

// ---- 1-based positions -------------------------------------------------------------------
// First occurrence of Sub in S at or after Index (1-based); 0 when none or Sub is empty.
int htPos(const htString& Sub, const htString& S, int Index = 1);
// Index of the last occurrence of c, 0 when none.
int htLastDelimiter(const htString& delims, const htString& S);
// Copy(S, Index, Count): Count characters from position Index; out-of-range parts are cut.
htString Copy(const htString& S, int Index, int Count);
htString CopyFrom(const htString& S, int Index);  // from Index to the end
void Delete(htString& S, int Index, int Count);
void Insert(const htString& Sub, htString& S, int Index);
inline int Length(const htString& S) { return static_cast<int>(S.size()); }
// S[i] with i counted from 1; 0 outside the string.
inline htChar CharAt(const htString& S, int i) {
  return (i >= 1 && i <= static_cast<int>(S.size())) ? S[i - 1] : htChar(0);
}
htString StringOfChar(htChar c, int count);
htString StringReplaceAll(const htString& S, const htString& from, const htString& to,
                          bool ignoreCase = false);

// ---- numbers -----------------------------------------------------------------------------
htString IntToStr(int64_t v);
htString IntToHex(uint64_t v, int digits);
// Whole text must be a decimal (optionally signed) integer, or "$"/"0x" followed by hex digits.
bool TryStrToInt(const htString& s, int& v);
int StrToIntDef(const htString& s, int def);
// Decimal number with optional fraction and exponent; the whole text (after trimming) must match.
bool TryStrToFloat(const htString& s, double& v);
double StrToFloatDef(const htString& s, double def);
htString FloatToStr(double v);  // 15 significant digits, "." as separator

// "%s" and "%d" placeholders filled in order from args (each already text).
htString FormatStr(const htString& fmt, const std::vector<htString>& args);

// ---- text helpers of the engine ----------------------------------------------------------
int StrLenW(const htChar* s);                         // 0 for nullptr
const htChar* StrPosW(const htChar* s, const htChar* sub);  // nullptr when absent or sub empty
const htChar* StrScanW(const htChar* s, htChar c);    // first c; the terminator for c == 0
const htChar* StrRScanW(const htChar* s, htChar c);   // last c
int WidePos(const htString& Sub, const htString& S);  // 1-based, 0 when none
bool WideSameText1(const htString& a, const htString& b);
bool WideSameStr1(const htString& a, const htString& b);
htString RemoveQuotes(const htString& s);             // strips one pair of matching ' or "
bool TextStartsWith(const htString& s, const htString& prefix);  // case ignored
bool TextEndsWith(const htString& s, const htString& suffix);    // case ignored
bool IsAlpha(htChar c);
bool IsDigit(htChar c);

using ThtStringArray = std::vector<htString>;
htString htStringArrayToStr(const ThtStringArray& a, htChar sep);
bool htSameStringArray(const ThtStringArray& a, const ThtStringArray& b);
void htSortStringArray(ThtStringArray& a);

// A growable character buffer: starts with room for 1024 characters and doubles when full.
class TQuickHtFragment {
 public:
  TQuickHtFragment() { FText.reserve(1024); }
  void Add(const htString& s) { FText.append(s); }
  void AddChar(htChar c) { FText.push_back(c); }
  htString GetText() const { return FText; }
  int Length() const { return static_cast<int>(FText.size()); }
  void Clear() { FText.clear(); }

 private:
  htString FText;
};

}  // namespace pagivo
