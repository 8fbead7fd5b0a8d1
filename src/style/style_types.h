// The small value types of the style system: the enumerations layout reads CSS keywords in,
// their keyword tables, the length unit table, background positions, four-sided arrays and
// the arithmetic that places and tiles a background image.
#pragma once

#include <array>

#include "common/colors.h"
#include "common/set.h"
#include "common/types.h"

namespace pagivo {

// ---- enumerations (ordinal order is fixed: tables and stored values use the ordinals) -----

enum ThtAlignmentStyle { aNone, aTop, aMiddle, aBaseline, aBottom, aLeft, aRight, aJustify, aSub, aSuper };
enum ThtBoxSizing { ContentBox, BorderBox };
enum ThtBackgroundPosition { bpTop, bpCenter, bpBottom, bpLeft, bpRight, bpPercent, bpDim };
enum ThtBoxFloatStyle { flNone, flLeft, flRight, flTop, flBottom };
enum ThtBoxPositionStyle { posStatic, posRelative, posAbsolute, posFixed };
enum ThtBorderStyle { bssNone, bssSolid, bssInset, bssOutset, bssGroove, bssRidge, bssDashed, bssDotted, bssDouble };
enum ThtBulletStyle {
  lbBlank, lbCircle, lbDecimal, lbDisc, lbLowerAlpha, lbLowerRoman, lbNone, lbSquare, lbUpperAlpha, lbUpperRoman,
  // CSS list styles beyond the ten above (read by TryStrToBulletStyle, not in CBulletStyle)
  lbDecimalLeadingZero, lbLowerGreek, lbArmenian, lbGeorgian
};
enum ThtClearStyle { clrNone, clrLeft, clrRight, clrBoth };
enum ThtDisplayStyle {
  pdUnassigned, pdInline, pdBlock, pdInlineBlock, pdListItem, pdRunIn, pdCompact, pdTable,
  pdInlineTable, pdTableRowGroup, pdTableHeaderGroup, pdTableFooterGroup, pdTableRow,
  pdTableColumnGroup, pdTableColumn, pdTableCell, pdTableCaption, pdNone
};
enum ThtTextTransformStyle { txNone, txUpper, txLower, txCaps };
enum ThtVisibilityStyle { viInherit, viHidden, viVisible };
enum ThtWhiteSpaceStyle { wsNormal, wsNoWrap, wsPre, wsPreWrap, wsPreLine };
enum ThtRectEdge { reLeft, reTop, reRight, reBottom };
enum ThtUnit {
  luNone, luEm, luEx, luPercent, luPt, luPx, luPc, luIn, luCm, luMm,
  fsNone, fsSmaller, fsLarger, fsXxSmall, fsXSmall, fsSmall, fsMedium, fsLarge, fsXLarge, fsXxLarge
};
// luNone..luMm and fsNone..fsXxLarge of ThtUnit.
using ThtLengthUnit = ThtUnit;
using ThtFontSize = ThtUnit;
// A relative font size step (-6..6), as in a font element's size attribute with a sign.
using ThtFontSizeIncrement = int;

using ThtBorderStyleSet = TSet<ThtBorderStyle, 16>;

// ---- keyword tables (entry i is the CSS keyword of ordinal i) ----------------------------

extern const std::array<const char16_t*, 10> CAlignmentStyle;
extern const std::array<const char16_t*, 2> CBoxSizing;
extern const std::array<const char16_t*, 5> CBoxFloatStyle;
extern const std::array<const char16_t*, 4> CBoxPositionStyle;
extern const std::array<const char16_t*, 9> CBorderStyle;
extern const std::array<const char16_t*, 10> CBulletStyle;
extern const std::array<const char16_t*, 4> CClearStyle;
extern const std::array<const char16_t*, 18> CDisplayStyle;
extern const std::array<const char16_t*, 5> CWhiteSpace;

// Each parser returns true and sets its out-value when Str equals one keyword of its table
// exactly (letter case counts); otherwise it returns false and leaves the out-value alone.
bool TryStrToAlignmentStyle(const htString& Str, ThtAlignmentStyle& Value);
bool TryStrToBoxSizing(const htString& Str, ThtBoxSizing& Value);
bool TryStrToWhiteSpace(const htString& Str, ThtWhiteSpaceStyle& Value);
bool TryStrToBorderStyle(const htString& Str, ThtBorderStyle& Value);
bool TryStrToBoxFloatStyle(const htString& Str, ThtBoxFloatStyle& Value);
bool TryStrToBoxPositionStyle(const htString& Str, ThtBoxPositionStyle& Value);
bool TryStrToBulletStyle(const htString& Str, ThtBulletStyle& Value);
bool TryStrToDisplayStyle(const htString& Str, ThtDisplayStyle& Value);  // "" gives pdUnassigned
bool TryStrToClearStyle(const htString& Str, ThtClearStyle& Value);      // "all" gives clrBoth

// ---- integer markers inside converted margin and size arrays ------------------------------

constexpr int IntNullMarker = -12345678;          // no value given
constexpr int AutoMarker = -12348765;             // "auto"
constexpr int ParagraphMarginMarker = -12348766;  // default paragraph margin (14 pixels)

// ---- units ---------------------------------------------------------------------------------

struct ThtLengthUnitInfo {
  const char16_t* Name;
  double Factor;
  int Index;
  bool IsAbsolute;
};
extern const std::array<ThtLengthUnitInfo, 20> CUnitInfo;

// Splits a CSS number and its unit ("1.5em" -> 1.5, "em"). An "e" is always read as the start
// of the unit, never as an exponent. False when the text does not start with a number.
bool ParseNumberAndUnit(const htString& Str, long double& Number, htString& Unit);

// One CSS length in pixels at 96 pixels per inch; em and ex scale EmSize, % scales Base, a bare
// number scales Base when Relative. Anything unreadable gives Default.
double StrToLength(const htString& Str, bool Relative, double Base, double EmSize, double Default);

// ---- background position -------------------------------------------------------------------

struct PositionRec {
  ThtBackgroundPosition PosType = bpTop;
  int Value = 0;         // a percentage for bpPercent, a pixel offset for bpDim
  bool RepeatD = false;  // the image repeats along this axis
  bool Fixed = false;    // fixed to the viewport
  bool operator==(const PositionRec&) const = default;
};

struct PtPositionRec {
  PositionRec X, Y;
  bool operator==(const PtPositionRec&) const = default;
};

// ---- four-sided arrays ---------------------------------------------------------------------

using ThtRectIntegers = std::array<int, 4>;
using ThtRectColors = std::array<TColor, 4>;
using ThtRectStyles = std::array<ThtBorderStyle, 4>;

constexpr ThtRectIntegers NullIntegers = {0, 0, 0, 0};
constexpr ThtRectColors NoneColors = {clNone, clNone, clNone, clNone};
constexpr ThtRectStyles NoneStyles = {bssNone, bssNone, bssNone, bssNone};

constexpr ThtRectIntegers htRectIntegers(int Left, int Top, int Right, int Bottom) {
  return {Left, Top, Right, Bottom};
}
constexpr ThtRectColors htRectColors(TColor Left, TColor Top, TColor Right, TColor Bottom) {
  return {Left, Top, Right, Bottom};
}
constexpr ThtRectStyles htRectStyles(ThtBorderStyle Left, ThtBorderStyle Top, ThtBorderStyle Right,
                                     ThtBorderStyle Bottom) {
  return {Left, Top, Right, Bottom};
}

// ---- background placement ------------------------------------------------------------------

// The offset of a position type inside a range (Range is negative when the image is larger
// than the area).
int GetPositionInRange(ThtBackgroundPosition PosType, int Value, int Range);

// Aligns the first tile at or before Lo (keeping the phase of P) and sets the end bound Q for
// one axis. An image smaller than one pixel along the axis is never drawn (Q = P).
void AdjustForTiling(bool Tiled, int Lo, int Hi, int Size, int& P, int& Q);

// Where to draw the tiles of a background image: at X, X + ImageWidth, ... below X2 and at
// Y, Y + ImageHeight, ... below Y2, clipped to ARect.
void CalcBackgroundLocationAndTiling(const PtPositionRec& PRec, const TRect& ARect, int XOff, int YOff,
                                     int PaintWidth, int PaintHeight, int ImageWidth, int ImageHeight,
                                     int& X, int& Y, int& X2, int& Y2);

}  // namespace pagivo
