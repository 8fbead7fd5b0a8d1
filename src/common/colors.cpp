#include "common/colors.h"

#include <array>

namespace pagivo {

namespace {

constexpr std::array<TColor, 31> kSystemColors = {
    RGBColor(200, 200, 200),  // scroll bar
    RGBColor(0, 0, 0),        // desktop background
    RGBColor(153, 180, 209),  // active caption
    RGBColor(191, 205, 219),  // inactive caption
    RGBColor(240, 240, 240),  // menu
    RGBColor(255, 255, 255),  // window
    RGBColor(100, 100, 100),  // window frame
    RGBColor(0, 0, 0),        // menu text
    RGBColor(0, 0, 0),        // window text
    RGBColor(0, 0, 0),        // caption text
    RGBColor(180, 180, 180),  // active border
    RGBColor(244, 247, 252),  // inactive border
    RGBColor(171, 171, 171),  // application work space
    RGBColor(0, 120, 215),    // highlight
    RGBColor(255, 255, 255),  // highlight text
    RGBColor(240, 240, 240),  // button face
    RGBColor(160, 160, 160),  // button shadow
    RGBColor(109, 109, 109),  // grey text
    RGBColor(0, 0, 0),        // button text
    RGBColor(0, 0, 0),        // inactive caption text
    RGBColor(255, 255, 255),  // button highlight
    RGBColor(105, 105, 105),  // 3-D dark shadow
    RGBColor(227, 227, 227),  // 3-D light
    RGBColor(0, 0, 0),        // info text
    RGBColor(255, 255, 225),  // info background
    RGBColor(0, 0, 0),        // (unused index 25)
    RGBColor(0, 102, 204),    // hot light
    RGBColor(185, 209, 234),  // gradient active caption
    RGBColor(215, 228, 242),  // gradient inactive caption
    RGBColor(0, 120, 215),    // menu highlight
    RGBColor(240, 240, 240),  // menu bar
};

constexpr std::array<Byte, 256> MakeDarker() {
  std::array<Byte, 256> T{};
  for (int X = 0; X < 256; ++X) T[X] = static_cast<Byte>((X * 160 * 2 + 255) / (2 * 255));
  return T;
}
constexpr std::array<Byte, 256> DarkerColors = MakeDarker();

}  // namespace

TColor ColorToRGB(TColor C) {
  if ((C & 0xFF000000u) == clSystemColor) {
    unsigned Idx = C & 0xFF;
    return Idx < kSystemColors.size() ? kSystemColors[Idx] : clBlack;
  }
  if (C == clNone || C == clDefault) return clBlack;
  return C & 0x00FFFFFFu;
}

TColor ThemedColor(TColor C) { return ColorToRGB(C); }

TColor Darker(TColor C) {
  C = ColorToRGB(C);
  return RGBColor(DarkerColors[GetRValue(C)], DarkerColors[GetGValue(C)], DarkerColors[GetBValue(C)]);
}

TColor Lighter(TColor C) {
  C = ColorToRGB(C);
  return RGBColor(128 + GetRValue(C) / 2, 128 + GetGValue(C) / 2, 128 + GetBValue(C) / 2);
}

}  // namespace pagivo
