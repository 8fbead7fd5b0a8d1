// Painting primitives for CSS box decorations: rounded rectangles and rings (border-radius),
// soft shadows (box-shadow) and linear gradients. They draw antialiased through the canvas's
// cairo context in logical coordinates, under the canvas's clip, on every kind of canvas
// (bitmaps, metafiles, PDF pages).
#pragma once

#include <array>
#include <vector>

#include "common/colors.h"
#include "common/types.h"
#include "platform/gdi_types.h"

namespace pagivo {

// Corner radii in pixels, horizontal and vertical, in the order top-left, top-right,
// bottom-right, bottom-left.
struct TCornerRadii {
  std::array<double, 4> X{}, Y{};
  bool Any() const {
    for (int I = 0; I < 4; ++I)
      if (X[I] > 0 && Y[I] > 0) return true;
    return false;
  }
  // Scaled down together where two radii on one side are longer than it (as CSS does).
  TCornerRadii FittedTo(double Width, double Height) const;
  // The radii of a rectangle Left, Top, Right, Bottom pixels inside (negative: outside) the
  // one these belong to; a radius that reaches zero stays square.
  TCornerRadii Inset(double Left, double Top, double Right, double Bottom) const;
};

// Fills R with its corners rounded by Radii.
void FillRoundRect(HDC DC, const TRect& R, const TCornerRadii& Radii, TColor Color);

// Fills the ring between the rounded rectangles Outer and Inner; each side has its colour
// (left, top, right, bottom; clNone leaves that side out), the corners split on the diagonal
// between the outer and inner corners.
void FillRoundRing(HDC DC, const TRect& Outer, const TCornerRadii& OuterRadii, const TRect& Inner,
                   const TCornerRadii& InnerRadii, const std::array<TColor, 4>& SideColors);

// Strokes the rounded rectangle R (the middle line of a border) with a line Width wide in
// Color: Dashes gives on and off lengths along the line (empty: solid); RoundCaps makes dots
// of zero-length dashes.
void StrokeRoundRect(HDC DC, const TRect& R, const TCornerRadii& Radii, double Width, TColor Color,
                     const std::vector<double>& Dashes, bool RoundCaps);

// A shadow of the rounded box Box, moved by DX, DY, grown by Spread (shrunk when negative),
// blurred over Blur pixels, in Color at Alpha (0..1). Outset shadows show only outside Box;
// inset ones only inside it, around a hole the shadow's shape leaves.
void FillBoxShadow(HDC DC, const TRect& Box, const TCornerRadii& Radii, int DX, int DY, int Blur,
                   int Spread, TColor Color, double Alpha, bool Inset);

// A colour stop of a gradient: Offset from 0 (start) to 1 (end).
struct TGradientStop {
  double Offset = 0;
  TColor Color = clBlack;
  double Alpha = 1;
};

// Fills R (rounded by Radii) with a linear gradient along the CSS angle AngleDeg (0: to top,
// 90: to right, 180: to bottom), whose line is as long as CSS makes it (the corners reach the
// first and last stop).
void FillLinearGradient(HDC DC, const TRect& R, const TCornerRadii& Radii, double AngleDeg,
                        const std::vector<TGradientStop>& Stops);

}  // namespace pagivo
