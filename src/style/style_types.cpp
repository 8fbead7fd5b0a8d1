/*
 * Turns CSS keyword and length text into the enumerations and pixel values layout uses, and works
 * out where background image tiles start and stop. Keyword parsing is a search through tables
 * whose positions equal the enumeration ordinals. Length parsing runs in stages: ScanDecimal finds
 * the extent of the number, ConvertPrefix converts it, ParseNumberAndUnit splits off the unit, and
 * StrToLength scales the result through CUnitInfo. Background placement handles each axis
 * separately, first an offset within the free space, then an alignment to the tile grid. The
 * tables are constant and the functions keep no state between calls.
 */
#include "style/style_types.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/math.h"
#include "common/strings.h"

namespace pagivo {

// In this and the following keyword tables the position is cast straight to the enumeration, so a
// reordered or inserted word compiles but yields the wrong value.
const std::array<const char16_t*, 10> CAlignmentStyle = {
    u"none", u"top", u"middle", u"baseline", u"bottom", u"left", u"right", u"justify", u"sub", u"super"};
const std::array<const char16_t*, 2> CBoxSizing = {u"content-box", u"border-box"};
const std::array<const char16_t*, 5> CBoxFloatStyle = {u"none", u"left", u"right", u"top", u"bottom"};
const std::array<const char16_t*, 4> CBoxPositionStyle = {u"static", u"relative", u"absolute", u"fixed"};
const std::array<const char16_t*, 9> CBorderStyle = {u"none",   u"solid",  u"inset",  u"outset", u"groove",
                                                     u"ridge",  u"dashed", u"dotted", u"double"};
// Covers just the first ten bullet styles; the ordinals after lbUpperRoman have no entry here and
// must not be used as an index.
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

// Indexed by ThtUnit, so rows follow that enumeration. For absolute lengths Factor is pixels per
// unit (72pt gives 72 * 96 / 72 = 96); for relative ones it multiplies the em size or the
// percentage base. Index places the font size keywords on a scale from 0 (xx-small) to 6
// (xx-large), while smaller and larger hold a step of -1 or 1.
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

// The table's length N is deduced, so the search cannot run past its end. The first equal entry
// wins.
template <class E, size_t N>
bool FindKeyword(const std::array<const char16_t*, N>& Table, const htString& Str, E& Value) {
  for (size_t I = 0; I < N; ++I)
    if (Str == Table[I]) {
      Value = static_cast<E>(I);
      return true;
    }
  return false;
}

// Reads a decimal number the way the platform's decimal conversion does: leading blanks,
// an optional sign, digits with an optional fraction and an optional exponent. Returns the
// 1-based position of the first character that is not part of it (Length + 1 when the whole
// text is a number), or 0 when the part read is not a number at all.
int ScanDecimal(const htString& S, size_t& Start, size_t& End) {
  size_t I = 0, N = S.size();
  while (I < N && S[I] == u' ') ++I;
  Start = I;
  if (I < N && (S[I] == u'+' || S[I] == u'-')) ++I;
  size_t Digits = 0;
  // Digits counts both sides of the point, so ".5" and "5." are numbers but "." alone is not.
  while (I < N && S[I] >= u'0' && S[I] <= u'9') { ++I; ++Digits; }
  if (I < N && S[I] == u'.') {
    ++I;
    while (I < N && S[I] >= u'0' && S[I] <= u'9') { ++I; ++Digits; }
  }
  // The exponent is consumed only if a digit follows it; in "2em" the scan therefore stops at the
  // "e".
  if (Digits > 0 && I < N && (S[I] == u'e' || S[I] == u'E')) {
    size_t J = I + 1;
    if (J < N && (S[J] == u'+' || S[J] == u'-')) ++J;
    size_t Ed = 0;
    while (J < N && S[J] >= u'0' && S[J] <= u'9') { ++J; ++Ed; }
    if (Ed > 0) I = J;
  }
  End = I;
  if (Digits == 0) return I == 0 ? 1 : static_cast<int>(I) + 1;
  return static_cast<int>(I) + 1;
}

// Converts S[Start, End) as a plain decimal number (no exponent). False when it holds no digit.
bool ConvertPrefix(const htString& S, size_t Start, size_t End, long double& V) {
  std::string A;
  bool Digit = false;
  for (size_t I = Start; I < End; ++I) {
    // Characters are checked before being narrowed to char, so nothing outside ASCII reaches
    // strtold.
    htChar C = S[I];
    if (C >= u'0' && C <= u'9') Digit = true;
    else if (!(C == u'+' || C == u'-' || C == u'.' || C == u'e' || C == u'E')) return false;
    A.push_back(static_cast<char>(C));
  }
  if (!Digit) return false;
  // Digits, sign and point only: strtold reads the same text in the C locale's notation.
  char* Stop = nullptr;
  V = std::strtold(A.c_str(), &Stop);
  // A number too large for long double comes back as infinity and is refused. V has already been
  // overwritten by then, so callers must not use it after false.
  return Stop != A.c_str() && std::isfinite(V);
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
  // The table is tried first; the extra words share values with it in places, so "lower-latin" and
  // "lower-alpha" both give lbLowerAlpha.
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
  size_t Start = 0, End = 0;
  int E = ScanDecimal(Str, Start, End);
  // Position 1 means nothing was consumed, as for "" or "em". A lone sign or leading blanks get
  // past this test and fail in ConvertPrefix for want of a digit.
  if (E == 1) return false;
  // An "e" before the stop starts the unit (1.5em, 2ex), never an exponent.
  // Values arrive lower-cased, so only a lower-case "e" is looked for.
  for (size_t I = Start; I + 1 < static_cast<size_t>(E); ++I)
    if (Str[I] == u'e') {
      // For "1e3" the scan takes the whole text and E is 4; the "e" at index 1 moves it back to 2,
      // leaving the number 1 and the unit "e3".
      E = static_cast<int>(I) + 1;
      break;
    }
  size_t NumEnd = static_cast<size_t>(E) - 1;
  if (!ConvertPrefix(Str, Start, NumEnd, Number)) return false;
  if (NumEnd >= Str.size()) {
    Unit.clear();
    return true;
  }
  // Blanks around the unit are dropped, so "12 px" reads like "12px" and "12 " counts as having no
  // unit.
  htString Rest = Str.substr(NumEnd);
  size_t A = 0, B = Rest.size();
  while (A < B && Rest[A] == u' ') ++A;
  while (B > A && Rest[B - 1] == u' ') --B;
  Unit = Rest.substr(A, B - A);
  return true;
}

double StrToLength(const htString& Str, bool Relative, double Base, double EmSize, double Default) {
  long double V;
  htString Unit;
  if (!ParseNumberAndUnit(Str, V, Unit)) return Default;
  // Without Relative even a bare "0" gives Default, not zero.
  if (Unit.empty()) return Relative ? static_cast<double>(V * Base) : Default;
  htString Lu = htLowerCase(Unit);
  // Stops at luMm so that font size keywords are not taken for length units. With an EmSize of 16,
  // "2ex" gives 2 * 0.5 * 16 = 16.
  for (int I = luNone; I <= luMm; ++I) {
    const ThtLengthUnitInfo& Info = CUnitInfo[I];
    if (Lu != Info.Name) continue;
    if (Info.IsAbsolute) return static_cast<double>(V * Info.Factor);
    if (I == luPercent) return static_cast<double>(V * Info.Factor * Base);
    return static_cast<double>(V * Info.Factor * EmSize);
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
    // The product is formed in 64 bits because Range * Value can exceed an int. The division
    // truncates toward zero: 50 percent of -25 gives -12.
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
    // Moves P forward by whole tiles: with Lo 100, P 15 and Size 30, D is 85 and P becomes 100 -
    // 25 = 75. When D is between 0 and Size - 1 the tile already covers Lo and P stays.
    if (D >= Size) P = static_cast<int>(Lo - D % Size);
    else if (D < 0) P = static_cast<int>(Lo - (Size - (-D) % Size));
    Q = Hi;
  } else {
    Q = P;
    // A single image needs one pass of a loop that steps from P while below Q, hence P + 1; if it
    // misses Lo to Hi entirely, Q stays at P and nothing is drawn.
    if (static_cast<int64_t>(Lo) < static_cast<int64_t>(P) + Size && P < Hi) Q = P + 1;
  }
}

static int GetPositionInRangeClamped(ThtBackgroundPosition PosType, int Value, int64_t Range) {
  return GetPositionInRange(PosType, Value, SaturateToInt(Range));
}

void CalcBackgroundLocationAndTiling(const PtPositionRec& PRec, const TRect& ARect, int XOff, int YOff,
                                     int PaintWidth, int PaintHeight, int ImageWidth, int ImageHeight,
                                     int& X, int& Y, int& X2, int& Y2) {
  // The free space is the paint width less the image width, subtracted in 64 bits. With widths 200
  // and 50, a position of 50 percent and XOff 10, X is 75 - 10 = 65 before tiling.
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
    // AdjustForTiling empties only the axis whose own size is below one, so a 0 by 20 image could
    // still have a vertical extent without this.
    X2 = X;
    Y2 = Y;
  }
}

}  // namespace pagivo
