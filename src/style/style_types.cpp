#include "style/style_types.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/math.h"
#include "common/strings.h"

namespace pagivo {

const std::array<const char16_t*, 10> CAlignmentStyle = {
    u"none", u"top", u"middle", u"baseline", u"bottom", u"left", u"right", u"justify", u"sub", u"super"};
const std::array<const char16_t*, 2> CBoxSizing = {u"content-box", u"border-box"};
const std::array<const char16_t*, 5> CBoxFloatStyle = {u"none", u"left", u"right", u"top", u"bottom"};
const std::array<const char16_t*, 4> CBoxPositionStyle = {u"static", u"relative", u"absolute", u"fixed"};
const std::array<const char16_t*, 9> CBorderStyle = {u"none",   u"solid",  u"inset",  u"outset", u"groove",
                                                     u"ridge",  u"dashed", u"dotted", u"double"};
const std::array<const char16_t*, 10> CBulletStyle = {u"blank",       u"circle", u"decimal",     u"disc",
                                                      u"lower-alpha", u"lower-roman", u"none", u"square",
                                                      u"upper-alpha", u"upper-roman"};
const std::array<const char16_t*, 4> CClearStyle = {u"none", u"left", u"right", u"both"};
const std::array<const char16_t*, 18> CDisplayStyle = {
    u"",          u"inline",          u"block",           u"inline-block",       u"list-item",
    u"run-in",    u"compact",         u"table",           u"inline-table",       u"table-row-group",
    u"table-header-group", u"table-footer-group", u"table-row", u"table-column-group", u"table-column",
    u"table-cell", u"table-caption",  u"none"};
const std::array<const char16_t*, 5> CWhiteSpace = {u"normal", u"nowrap", u"pre", u"pre-wrap", u"pre-line"};

const std::array<ThtLengthUnitInfo, 20> CUnitInfo = {{
    {u"", 1, 0, true},
    {u"em", 1, 0, false},
    {u"ex", 0.5, 0, false},
    {u"%", 0.01, 0, false},
    {u"pt", 96.0 / 72.0, 0, true},
    {u"px", 1, 0, true},
    {u"pc", 16, 0, true},
    {u"in", 96, 0, true},
    {u"cm", 96.0 / 2.54, 0, true},
    {u"mm", 96.0 / 25.4, 0, true},
    {u"", 1, 3, true},
    {u"smaller", 1, -1, false},
    {u"larger", 1, 1, false},
    {u"xx-small", 1, 0, true},
    {u"x-small", 1, 1, true},
    {u"small", 1, 2, true},
    {u"medium", 1, 3, true},
    {u"large", 1, 4, true},
    {u"x-large", 1, 5, true},
    {u"xx-large", 1, 6, true},
}};

namespace {

template <class E, size_t N>
bool FindKeyword(const std::array<const char16_t*, N>& table, const htString& Str, E& Value) {
  for (size_t i = 0; i < N; ++i)
    if (Str == table[i]) {
      Value = static_cast<E>(i);
      return true;
    }
  return false;
}

// Reads a decimal number the way the platform's decimal conversion does: leading blanks,
// an optional sign, digits with an optional fraction and an optional exponent. Returns the
// 1-based position of the first character that is not part of it (Length + 1 when the whole
// text is a number), or 0 when the part read is not a number at all.
int ScanDecimal(const htString& s, size_t& start, size_t& end) {
  size_t i = 0, n = s.size();
  while (i < n && s[i] == u' ') ++i;
  start = i;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
  size_t digits = 0;
  while (i < n && s[i] >= u'0' && s[i] <= u'9') { ++i; ++digits; }
  if (i < n && s[i] == u'.') {
    ++i;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') { ++i; ++digits; }
  }
  if (digits > 0 && i < n && (s[i] == u'e' || s[i] == u'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
    size_t ed = 0;
    while (j < n && s[j] >= u'0' && s[j] <= u'9') { ++j; ++ed; }
    if (ed > 0) i = j;
  }
  end = i;
  if (digits == 0) return i == 0 ? 1 : static_cast<int>(i) + 1;
  return static_cast<int>(i) + 1;
}

// Converts s[start, end) as a plain decimal number (no exponent). False when it holds no digit.
bool ConvertPrefix(const htString& s, size_t start, size_t end, long double& v) {
  std::string a;
  bool digit = false;
  for (size_t i = start; i < end; ++i) {
    htChar c = s[i];
    if (c >= u'0' && c <= u'9') digit = true;
    else if (!(c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E')) return false;
    a.push_back(static_cast<char>(c));
  }
  if (!digit) return false;
  // Digits, sign and point only: strtold reads the same text in the C locale's notation.
  char* stop = nullptr;
  v = std::strtold(a.c_str(), &stop);
  return stop != a.c_str() && std::isfinite(v);
}

}  // namespace

bool TryStrToAlignmentStyle(const htString& Str, ThtAlignmentStyle& Value) {
  return FindKeyword(CAlignmentStyle, Str, Value);
}
bool TryStrToBoxSizing(const htString& Str, ThtBoxSizing& Value) { return FindKeyword(CBoxSizing, Str, Value); }
bool TryStrToWhiteSpace(const htString& Str, ThtWhiteSpaceStyle& Value) {
  return FindKeyword(CWhiteSpace, Str, Value);
}
bool TryStrToBorderStyle(const htString& Str, ThtBorderStyle& Value) {
  return FindKeyword(CBorderStyle, Str, Value);
}
bool TryStrToBoxFloatStyle(const htString& Str, ThtBoxFloatStyle& Value) {
  return FindKeyword(CBoxFloatStyle, Str, Value);
}
bool TryStrToBoxPositionStyle(const htString& Str, ThtBoxPositionStyle& Value) {
  return FindKeyword(CBoxPositionStyle, Str, Value);
}
bool TryStrToBulletStyle(const htString& Str, ThtBulletStyle& Value) {
  if (FindKeyword(CBulletStyle, Str, Value)) return true;
  // CSS list styles beyond the table, and the other names of two in it.
  static const struct {
    const char16_t* Word;
    ThtBulletStyle Style;
  } More[] = {{u"decimal-leading-zero", lbDecimalLeadingZero}, {u"lower-greek", lbLowerGreek},
              {u"armenian", lbArmenian},   {u"upper-armenian", lbArmenian},
              {u"georgian", lbGeorgian},   {u"lower-latin", lbLowerAlpha},
              {u"upper-latin", lbUpperAlpha}};
  for (const auto& M : More)
    if (Str == M.Word) {
      Value = M.Style;
      return true;
    }
  return false;
}
bool TryStrToDisplayStyle(const htString& Str, ThtDisplayStyle& Value) {
  return FindKeyword(CDisplayStyle, Str, Value);
}
bool TryStrToClearStyle(const htString& Str, ThtClearStyle& Value) {
  if (Str == u"all") {
    Value = clrBoth;
    return true;
  }
  return FindKeyword(CClearStyle, Str, Value);
}

bool ParseNumberAndUnit(const htString& Str, long double& Number, htString& Unit) {
  size_t start = 0, end = 0;
  int E = ScanDecimal(Str, start, end);
  if (E == 1) return false;
  // An "e" before the stop starts the unit (1.5em, 2ex), never an exponent.
  // Values arrive lower-cased, so only a lower-case "e" is looked for.
  for (size_t i = start; i + 1 < static_cast<size_t>(E); ++i)
    if (Str[i] == u'e') {
      E = static_cast<int>(i) + 1;
      break;
    }
  size_t numEnd = static_cast<size_t>(E) - 1;
  if (!ConvertPrefix(Str, start, numEnd, Number)) return false;
  if (numEnd >= Str.size()) {
    Unit.clear();
    return true;
  }
  htString rest = Str.substr(numEnd);
  size_t a = 0, b = rest.size();
  while (a < b && rest[a] == u' ') ++a;
  while (b > a && rest[b - 1] == u' ') --b;
  Unit = rest.substr(a, b - a);
  return true;
}

double StrToLength(const htString& Str, bool Relative, double Base, double EmSize, double Default) {
  long double v;
  htString unit;
  if (!ParseNumberAndUnit(Str, v, unit)) return Default;
  if (unit.empty()) return Relative ? static_cast<double>(v * Base) : Default;
  htString lu = htLowerCase(unit);
  for (int i = luNone; i <= luMm; ++i) {
    const ThtLengthUnitInfo& info = CUnitInfo[i];
    if (lu != info.Name) continue;
    if (info.IsAbsolute) return static_cast<double>(v * info.Factor);
    if (i == luPercent) return static_cast<double>(v * info.Factor * Base);
    return static_cast<double>(v * info.Factor * EmSize);
  }
  return Default;
}

int GetPositionInRange(ThtBackgroundPosition PosType, int Value, int Range) {
  switch (PosType) {
    case bpTop:
    case bpLeft: return 0;
    case bpCenter: return Range / 2;
    case bpBottom:
    case bpRight: return Range;
    case bpPercent: return SaturateToInt(static_cast<int64_t>(Range) * Value / 100);
    case bpDim: return Value;
  }
  return 0;
}

void AdjustForTiling(bool Tiled, int Lo, int Hi, int Size, int& P, int& Q) {
  if (Size < 1) {  // a picture without extent is treated as absent
    Q = P;
    return;
  }
  if (Tiled) {
    int64_t D = static_cast<int64_t>(Lo) - P;
    if (D >= Size) P = static_cast<int>(Lo - D % Size);
    else if (D < 0) P = static_cast<int>(Lo - (Size - (-D) % Size));
    Q = Hi;
  } else {
    Q = P;
    if (static_cast<int64_t>(Lo) < static_cast<int64_t>(P) + Size && P < Hi) Q = P + 1;
  }
}

static int GetPositionInRangeClamped(ThtBackgroundPosition PosType, int Value, int64_t Range) {
  return GetPositionInRange(PosType, Value, SaturateToInt(Range));
}

void CalcBackgroundLocationAndTiling(const PtPositionRec& PRec, const TRect& ARect, int XOff, int YOff,
                                     int PaintWidth, int PaintHeight, int ImageWidth, int ImageHeight,
                                     int& X, int& Y, int& X2, int& Y2) {
  X = SaturateToInt(static_cast<int64_t>(GetPositionInRangeClamped(
                     PRec.X.PosType, PRec.X.Value, static_cast<int64_t>(PaintWidth) - ImageWidth)) -
                 XOff);
  AdjustForTiling(PRec.X.RepeatD, ARect.Left, ARect.Right, ImageWidth, X, X2);
  Y = SaturateToInt(static_cast<int64_t>(GetPositionInRangeClamped(
                     PRec.Y.PosType, PRec.Y.Value, static_cast<int64_t>(PaintHeight) - ImageHeight)) -
                 YOff);
  AdjustForTiling(PRec.Y.RepeatD, ARect.Top, ARect.Bottom, ImageHeight, Y, Y2);
  // Either dimension missing: no tile at all.
  if (ImageWidth < 1 || ImageHeight < 1) {
    X2 = X;
    Y2 = Y;
  }
}

}  // namespace pagivo
