// CSS box decorations of a block: border-radius (the background and the border follow the
// rounded corners), outline with outline-offset, and box-shadow (outset and inset, several).
// A block keeps one of these only when its style sets any of them, so blocks without
// decorations paint as before.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/colors.h"
#include "common/types.h"
#include "platform/rounded.h"
#include "style/style_types.h"

namespace pagivo {

class TCanvas;
class TnzoHtProperties;

struct TBoxShadow {
  int DX = 0, DY = 0, Blur = 0, Spread = 0;
  TColor Color = clNone;  // clNone: the element's colour
  double Alpha = 1;
  bool Inset = false;
};

// A linear-gradient() background as written: its direction and colour stops.
struct TLinearGradient {
  double Angle = 180;  // CSS degrees: 0 to top, 90 to right
  int Corner = 0;      // "to" a corner: 1 top right, 2 bottom right, 3 bottom left, 4 top left
  struct TStop {
    TColor Color = clBlack;
    double Alpha = 1;
    htString Position;  // a percentage or length; empty: spread between its neighbours
  };
  std::vector<TStop> Stops;
  // The stops with their offsets (0..1) for a box of this size.
  std::vector<TGradientStop> Resolve(int Width, int Height, int EmSize, int ExSize) const;
  // The direction in degrees for a box of this size.
  double AngleFor(int Width, int Height) const;
};

class TBoxDecor {
 public:
  // The decorations P sets (lengths in em and ex of EmSize, ExSize); nullptr when none.
  static std::shared_ptr<const TBoxDecor> Read(const TnzoHtProperties& P, int EmSize, int ExSize);

  // Parsers of the written values, also for tests. False leaves the value unset.
  bool ReadRadius(const htString& V);
  bool ReadOutline(const htString& V);
  bool ReadShadows(const htString& V);
  // One linear-gradient(); nothing when V is no valid one.
  static std::optional<TLinearGradient> ReadGradient(const htString& V);
  // The layers of a background-image list: gradients and (the first) picture.
  bool ReadLayers(const htString& V);
  bool ReadBackgroundSize(const htString& V);
  // The size of each tile of a PicW x PicH background picture in PadBox as background-size
  // makes it; false (and 0, 0) when the picture keeps its own size.
  bool BackgroundTile(int PicW, int PicH, const TRect& PadBox, int& TileW, int& TileH) const;

  bool Rounded() const { return FRounded; }
  bool HasOutline() const { return OutlineStyle != bssNone && OutlineWidth > 0; }
  const std::vector<TBoxShadow>& Shadows() const { return FShadows; }
  // The corner radii for a border box of this size (percentages are of its sides).
  TCornerRadii Radii(const TRect& BorderBox) const;

  // Outset shadows, painted before the background.
  void PaintOuterShadows(TCanvas* Canvas, const TRect& BorderBox, TColor Foreground) const;
  // Whether the background is painted here (rounded corners or gradients) rather than as a
  // plain colour and picture.
  bool PaintsBackground() const { return FRounded || FHasGradients; }
  // The background: the colour (over the rounded border box, or the visible part of the padding
  // box), then the layers from the last to the first, gradients over the padding box and the
  // picture by PaintPicture (given no colour to fill under it); pictures keep inside rounded
  // corners. PaintPicture may be empty (no picture to show).
  void PaintBackgroundLayers(TCanvas* Canvas, const TRect& BorderBox, const TRect& PadBox,
                             const TRect& Visible, TColor Color,
                             const std::function<bool()>& PaintPicture) const;
  // Inset shadows, painted after the background, inside the padding box.
  void PaintInnerShadows(TCanvas* Canvas, const TRect& BorderBox, const TRect& PadBox,
                         TColor Foreground) const;
  // The background colour over the rounded border box.
  void PaintBackground(TCanvas* Canvas, const TRect& BorderBox, TColor Color) const;
  // Limits the canvas's clip to the rounded padding box (pixel steps at the corners) for a
  // background picture; false when the clip cannot be narrowed. RestoreDC(Saved) undoes it.
  bool ClipToPadding(TCanvas* Canvas, const TRect& BorderBox, const TRect& PadBox, int& Saved) const;
  // The border along the rounded corners: each visible side in its colour (styles other than
  // none and hidden paint solid), the corners split on the diagonal.
  void PaintBorder(TCanvas* Canvas, const TRect& BorderBox, const TRect& PadBox,
                   const ThtRectColors& Colors, const ThtRectStyles& Styles) const;
  // The outline outside the border box (outline-offset away), following the corners.
  void PaintOutline(TCanvas* Canvas, const TRect& BorderBox, TColor Foreground) const;

  int EmSize = 16, ExSize = 8;
  TColor Foreground = clBlack;  // the element's colour (for shadows and outlines without one)
  // Radii as written: horizontal and vertical words per corner (top-left first).
  std::array<htString, 4> RadiusX, RadiusY;
  int OutlineWidth = 3;
  ThtBorderStyle OutlineStyle = bssNone;
  TColor OutlineColor = clNone;  // clNone: the element's colour
  int OutlineOffset = 0;
  // background-size: "cover", "contain", or one or two lengths/percentages/"auto".
  htString BgSizeKeyword, BgSizeW, BgSizeH;

 private:
  bool FRounded = false;
  std::vector<TBoxShadow> FShadows;
  // background-image layers, top first: a gradient, or nothing for the picture (or none).
  std::vector<std::optional<TLinearGradient>> FLayers;
  int FPictureLayer = -1;  // the layer of the picture; -1 when no picture is named
  bool FHasGradients = false;
  // The gradient over the padding box.
  void PaintGradient(TCanvas* Canvas, const TRect& BorderBox, const TRect& PadBox,
                     const TLinearGradient& G) const;
};

}  // namespace pagivo
