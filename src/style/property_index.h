// The indexes of the CSS properties the engine knows: 80 real properties with a value slot,
// then 16 shorthands the style sheet reader expands into real ones.
#pragma once

#include <array>

#include "common/set.h"
#include "common/types.h"
#include "style/variant.h"

namespace pagivo {

enum ThtPropertyIndex {
  FontFamily, FontSize, FontStyle, FontWeight, TextAlign, TextDirection, TextDecoration,
  LetterSpacing, Color, BackgroundColor, BackgroundImage, BackgroundPosition, BackgroundRepeat,
  BackgroundAttachment, piMinHeight, piMinWidth, piMaxHeight, piMaxWidth, BoxSizing, MarginTop,
  MarginRight, MarginBottom, MarginLeft, PaddingTop, PaddingRight, PaddingBottom, PaddingLeft,
  BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth, BorderTopColor,
  BorderRightColor, BorderBottomColor, BorderLeftColor, BorderTopStyle, BorderRightStyle,
  BorderBottomStyle, BorderLeftStyle, piWidth, piHeight, piTop, piRight, piBottom, piLeft,
  BorderSpacingHorz, BorderSpacingVert, Visibility, LineHeight, VerticalAlign, Position, ZIndex,
  ListStyleType, ListStyleImage, Float, Clear, TextIndent, PageBreakBefore, PageBreakAfter,
  PageBreakInside, TextTransform, WordWrap, FontVariant, BorderCollapse, OverFlow, piDisplay,
  piEmptyCells, piWhiteSpace, piTableLayout,
  // box decorations and list marker placement, kept as written and read by their getters
  piListStylePosition, piBorderTopLeftRadius, piBorderTopRightRadius, piBorderBottomRightRadius,
  piBorderBottomLeftRadius, piOutlineWidth, piOutlineStyle, piOutlineColor, piOutlineOffset,
  piBoxShadow, piBackgroundSize,
  // shorthands
  MarginX, PaddingX, BorderWidthX, BorderX, BorderTX, BorderRX, BorderBX, BorderLX, FontX,
  BackgroundX, ListStyleX, BorderColorX, BorderStyleX, BorderSpacing, BorderRadiusX,
  OutlineX
};

constexpr int PropertyCount = 96;
constexpr int PropIndicesCount = 80;  // FontFamily..piBackgroundSize, the real properties
constexpr ThtPropertyIndex LowProp = FontFamily;
constexpr ThtPropertyIndex HighProp = piBackgroundSize;
constexpr ThtPropertyIndex LowShortHand = MarginX;

// The CSS names of all 96 indexes, in index order.
extern const std::array<const char16_t*, PropertyCount> PropWords;

// The index of a property or shorthand name (letter case ignored); -1 when unknown.
int PropertyNameIndex(const htString& Name);

using ThtPropIndexSet = TSet<ThtPropertyIndex, PropIndicesCount>;
using ThtPropertyIndexes = TSet<ThtPropertyIndex, PropertyCount>;
using ThtPropertyArray = std::array<ThtVariant, PropIndicesCount>;

// The slots BackgroundColor..BorderSpacingVert, which layout converts once per box.
constexpr int LowMarginIndex = BackgroundColor;
constexpr int HighMarginIndex = BorderSpacingVert;
constexpr int MarginIndexCount = HighMarginIndex - LowMarginIndex + 1;  // 38

// An array indexed by the margin slots 9..46 (index with the property index itself).
template <class T>
struct ThtMarginArrayT {
  std::array<T, MarginIndexCount> Items{};
  T& operator[](int I) { return Items[I - LowMarginIndex]; }
  const T& operator[](int I) const { return Items[I - LowMarginIndex]; }
};
using ThtMarginArray = ThtMarginArrayT<int>;         // converted: pixels, ordinals or markers
using ThtVMarginArray = ThtMarginArrayT<ThtVariant>;  // as the property set holds them

}  // namespace pagivo
