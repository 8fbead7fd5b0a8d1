/*
 * Converts, compares, searches, edits and parses the engine's UTF-16 strings. Text enters through
 * Utf8ToHt and leaves through HtToUtf8, both of which replace malformed input instead of failing,
 * and the number formatters also build their results through Utf8ToHt. Case-insensitive work rests
 * on htLowerChar and htUpperChar, which map one unit to one unit and so keep lengths and positions
 * unchanged. The number parsers trim first, then check the whole text and return false on a
 * mismatch; the StrTo...Def forms turn that into a default value.
 */
#include "common/strings.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <locale.h>

namespace pagivo {

namespace {

// Made once, on first use, and kept for the life of the process, so case mapping does not depend
// on the locale the program has set. The plain "C" locale stands in where "C.UTF-8" is not
// installed.
locale_t UnicodeLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

}  // namespace

htString Utf8ToHt(std::string_view s) {
  htString out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  // Tests the bounds before the byte, so a sequence cut off at the end of the input counts as
  // malformed and is not read past the end.
  auto cont = [&](size_t k) { return k < n && (static_cast<uint8_t>(s[k]) & 0xC0) == 0x80; };
  while (i < n) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t cp;
    size_t len;
    if (b < 0x80) { cp = b; len = 1; }
    else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) { cp = ((b & 0x1F) << 6) | (s[i + 1] & 0x3F); len = 2; }
    else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
      // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = U+20AC.
      cp = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      len = 3;
      // Overlong forms and encoded surrogates have valid-looking bytes but no valid meaning; the
      // whole sequence becomes one U+FFFD. A byte that starts no complete sequence is replaced
      // alone, and decoding resumes at the next byte.
      if (cp < 0x800 || IsSurrogate(cp)) { cp = 0xFFFD; }
    } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    } else { cp = 0xFFFD; len = 1; }
    AppendCodePoint(out, cp);
    i += len;
  }
  return out;
}

std::string HtToUtf8(const htString& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (IsSurrogatePairAt(s.data(), i, s.size())) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of i skips the
      // low surrogate, which would otherwise be written again as U+FFFD.
      cp = CodePointOfPair(cp, s[i + 1]);
      ++i;
    } else if (IsSurrogate(cp)) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

int htCompareStr(const htString& a, const htString& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ASCII is mapped without the locale call. Half of a surrogate pair has no case of its own and
// stays as it is, as does a character whose mapping would not fit one unit.
htChar htLowerChar(htChar c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<htChar>(c + 32) : c;
  if (IsSurrogate(c)) return c;
  wint_t r = towlower_l(static_cast<wint_t>(c), UnicodeLocale());
  return r <= 0xFFFF ? static_cast<htChar>(r) : c;
}

htChar htUpperChar(htChar c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<htChar>(c - 32) : c;
  if (IsSurrogate(c)) return c;
  wint_t r = towupper_l(static_cast<wint_t>(c), UnicodeLocale());
  return r <= 0xFFFF ? static_cast<htChar>(r) : c;
}

// Compares unit by unit without building lower-case copies. When one text is the start of the
// other, the shorter one sorts first.
int htCompareText(const htString& a, const htString& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    htChar x = htLowerChar(a[i]), y = htLowerChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

htString htLowerCase(const htString& s) {
  htString r(s);
  for (auto& c : r) c = htLowerChar(c);
  return r;
}

htString htUpperCase(const htString& s) {
  htString r(s);
  for (auto& c : r) c = htUpperChar(c);
  return r;
}

// The no-break space U+00A0 is above this limit, so trimming keeps it.
bool IsWhiteOrControl(htChar c) { return c <= u' '; }

htString htTrim(const htString& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsWhiteOrControl(s[b])) ++b;
  while (e > b && IsWhiteOrControl(s[e - 1])) --e;
  return s.substr(b, e - b);
}

htString htTrimLeft(const htString& s) {
  size_t b = 0;
  while (b < s.size() && IsWhiteOrControl(s[b])) ++b;
  return s.substr(b);
}

htString htTrimRight(const htString& s) {
  size_t e = s.size();
  while (e > 0 && IsWhiteOrControl(s[e - 1])) --e;
  return s.substr(0, e);
}

// An Index outside the text gives 0 instead of being moved into range. The result counts from the
// start of S, not from Index.
int htPos(const htString& Sub, const htString& S, int Index) {
  if (Sub.empty() || Index < 1 || Index > static_cast<int>(S.size())) return 0;
  size_t p = S.find(Sub, static_cast<size_t>(Index - 1));
  return p == htString::npos ? 0 : static_cast<int>(p) + 1;
}

// delims is a set of characters, not a word: with "/:" the text "a/b:c" gives 4, the place of the
// colon.
int htLastDelimiter(const htString& delims, const htString& S) {
  size_t p = S.find_last_of(delims);
  return p == htString::npos ? 0 : static_cast<int>(p) + 1;
}

htString Copy(const htString& S, int Index, int Count) {
  // Positions before the text use up part of Count: Index -1 with Count 4 covers -1, 0, 1 and 2,
  // so two characters remain.
  if (Index < 1) { Count += Index - 1; Index = 1; }
  if (Count <= 0 || Index > static_cast<int>(S.size())) return htString();
  return S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

htString CopyFrom(const htString& S, int Index) {
  if (Index < 1) Index = 1;
  if (Index > static_cast<int>(S.size())) return htString();
  return S.substr(static_cast<size_t>(Index - 1));
}

// An Index outside the text changes nothing, while a Count running past the end removes just what
// is there.
void Delete(htString& S, int Index, int Count) {
  if (Index < 1 || Index > static_cast<int>(S.size()) || Count <= 0) return;
  S.erase(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

// Unlike Delete, this moves an Index outside the text to the nearest end, so Sub is inserted in
// any case.
void Insert(const htString& Sub, htString& S, int Index) {
  if (Index < 1) Index = 1;
  if (Index > static_cast<int>(S.size()) + 1) Index = static_cast<int>(S.size()) + 1;
  S.insert(static_cast<size_t>(Index - 1), Sub);
}

htString StringOfChar(htChar c, int count) { return count > 0 ? htString(static_cast<size_t>(count), c) : htString(); }

htString StringReplaceAll(const htString& S, const htString& from, const htString& to, bool ignoreCase) {
  if (from.empty()) return S;
  // The search runs on lower-case copies, but the output is taken from S, which keeps its letter
  // case. This relies on lower-casing leaving every position unchanged.
  htString src = ignoreCase ? htLowerCase(S) : S;
  htString pat = ignoreCase ? htLowerCase(from) : from;
  htString out;
  size_t i = 0;
  for (;;) {
    size_t p = src.find(pat, i);
    if (p == htString::npos) break;
    out.append(S, i, p - i);
    out.append(to);
    // Continues behind the match, so inserted text is not searched again: replacing "a" by "aa"
    // ends, and "aaa" with "aa" replaced by "b" gives "ba".
    i = p + from.size();
  }
  out.append(S, i, htString::npos);
  return out;
}

htString IntToStr(int64_t v) { return Utf8ToHt(std::to_string(v)); }

// digits is a minimum width filled with zeros: 255 with 4 gives "00FF", and a longer number is not
// cut to it.
htString IntToHex(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
  return Utf8ToHt(buf);
}

bool TryStrToInt(const htString& s0, int& v) {
  htString s = htTrim(s0);
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  // The sign comes before the base prefix, so "-$10" is read as -16.
  if (s[0] == u'-' || s[0] == u'+') { neg = s[0] == u'-'; i = 1; }
  int base = 10;
  if (i < s.size() && s[i] == u'$') { base = 16; ++i; }
  else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) { base = 16; i += 2; }
  if (i >= s.size()) return false;
  int64_t acc = 0;
  for (; i < s.size(); ++i) {
    int d;
    htChar c = s[i];
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
    else return false;
    acc = acc * base + d;
    // Checked after each digit, so acc stays far inside 64 bits however long the text is.
    if (acc > 0xFFFFFFFFLL) return false;
  }
  if (base == 16) {
    // Hex digits describe a 32-bit pattern: "$FFFFFFFF" gives -1, whereas the decimal 4294967295
    // is refused by the range check below.
    v = static_cast<int>(static_cast<uint32_t>(acc));
    if (neg) v = -v;
    return true;
  }
  if (neg) acc = -acc;
  if (acc < INT32_MIN || acc > INT32_MAX) return false;
  v = static_cast<int>(acc);
  return true;
}

int StrToIntDef(const htString& s, int def) {
  int v;
  return TryStrToInt(s, v) ? v : def;
}

bool TryStrToFloat(const htString& s0, double& v) {
  htString s = htTrim(s0);
  if (s.empty()) return false;
  std::string a;
  for (htChar c : s) {
    // Refused before the cast to char, which would cut a wider character down to some other byte.
    if (c > 127) return false;
    a.push_back(static_cast<char>(c));
  }
  // Only plain decimal notation: digits, one point, optional exponent.
  size_t i = 0;
  if (a[i] == '+' || a[i] == '-') ++i;
  size_t digits = 0;
  while (i < a.size() && isdigit(static_cast<unsigned char>(a[i]))) { ++i; ++digits; }
  if (i < a.size() && a[i] == '.') {
    ++i;
    while (i < a.size() && isdigit(static_cast<unsigned char>(a[i]))) { ++i; ++digits; }
  }
  // "5." and ".5" pass, while a lone sign or point has no digit and fails.
  if (digits == 0) return false;
  if (i < a.size() && (a[i] == 'e' || a[i] == 'E')) {
    size_t j = i + 1;
    if (j < a.size() && (a[j] == '+' || a[j] == '-')) ++j;
    size_t ed = 0;
    while (j < a.size() && isdigit(static_cast<unsigned char>(a[j]))) { ++j; ++ed; }
    if (ed == 0) return false;
    i = j;
  }
  // The text is checked by hand because strtod alone would also take hex numbers, "inf" and "nan",
  // and would ignore trailing characters.
  if (i != a.size()) return false;
  // The "C" numeric locale makes the point the decimal separator whatever locale the program runs
  // in.
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  v = strtod_l(a.c_str(), nullptr, c);
  freelocale(c);
  // "1e999" has the right form but overflows to infinity, so it is refused here.
  return std::isfinite(v);
}

double StrToFloatDef(const htString& s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

htString FloatToStr(double v) {
  // Fifteen significant digits, plain notation unless the exponent is below -4 or reaches 15:
  // 30000 stays "30000" and 0.1 + 0.2 shows as "0.3".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return Utf8ToHt(buf);
}

// A placeholder without an argument left disappears, and surplus arguments are ignored. "%%" gives
// one percent sign; a "%" before another character, or at the end, stays as written. Inserted
// arguments are not scanned for placeholders.
htString FormatStr(const htString& fmt, const std::vector<htString>& args) {
  htString out;
  size_t a = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == u'%' && i + 1 < fmt.size()) {
      htChar k = fmt[i + 1];
      if (k == u's' || k == u'd') {
        if (a < args.size()) out += args[a++];
        ++i;
        continue;
      }
      if (k == u'%') { out.push_back(u'%'); ++i; continue; }
    }
    out.push_back(fmt[i]);
  }
  return out;
}

int StrLenW(const htChar* s) {
  if (!s) return 0;
  int n = 0;
  while (s[n]) ++n;
  return n;
}

const htChar* StrPosW(const htChar* s, const htChar* sub) {
  if (!s || !sub || !*sub) return nullptr;
  for (const htChar* p = s; *p; ++p) {
    const htChar *a = p, *b = sub;
    // Stops at the terminator of either text, so a partial match at the end of s does not read
    // beyond it.
    while (*a && *b && *a == *b) { ++a; ++b; }
    if (!*b) return p;
  }
  return nullptr;
}

const htChar* StrScanW(const htChar* s, htChar c) {
  if (!s) return nullptr;
  for (;; ++s) {
    // Tested before the terminator check, which is what lets a search for 0 find the terminator.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}

const htChar* StrRScanW(const htChar* s, htChar c) {
  if (!s) return nullptr;
  const htChar* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}

int WidePos(const htString& Sub, const htString& S) { return htPos(Sub, S, 1); }
// Compares upper-case forms, whereas htSameText compares lower-case ones; letters that share only
// one of the two forms can be equal here and different there.
bool WideSameText1(const htString& a, const htString& b) { return htUpperCase(a) == htUpperCase(b); }
bool WideSameStr1(const htString& a, const htString& b) { return a == b; }

htString RemoveQuotes(const htString& s) {
  // The length test keeps a single quote character from counting as both the opening and the
  // closing one.
  if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

bool TextStartsWith(const htString& s, const htString& prefix) {
  return s.size() >= prefix.size() && htSameText(s.substr(0, prefix.size()), prefix);
}

bool TextEndsWith(const htString& s, const htString& suffix) {
  // The length test must come first: with a longer suffix the unsigned subtraction would wrap.
  return s.size() >= suffix.size() && htSameText(s.substr(s.size() - suffix.size()), suffix);
}

// ASCII letters only; accented and other letters give false.
bool IsAlpha(htChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(htChar c) { return c >= u'0' && c <= u'9'; }

// Empty entries keep their separators, so "a", "" and "b" joined with a comma give "a,,b".
htString htStringArrayToStr(const ThtStringArray& a, htChar sep) {
  htString r;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i) r.push_back(sep);
    r += a[i];
  }
  return r;
}

bool htSameStringArray(const ThtStringArray& a, const ThtStringArray& b) { return a == b; }
// Orders by code unit with case counted, so "B" comes before "a".
void htSortStringArray(ThtStringArray& a) { std::sort(a.begin(), a.end()); }

}  // namespace pagivo
