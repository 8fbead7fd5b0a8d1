// Painting of CSS borders: every side a mitred quadrilateral, in every border style.
#pragma once

#include "common/colors.h"
#include "common/types.h"
#include "style/style_types.h"

namespace pagivo {

class TCanvas;

// Tops above this and bottoms below this are cut off before a border is painted.
constexpr int BorderClipTop = -200;
constexpr int BorderClipBottom = 5000;

// Paints the border between ORect (border box) and IRect (padding box). Colours and styles
// are indexed by side: left, top, right, bottom. Gaps of dashed, dotted and double borders
// show BGround (none when clNone). Print is accepted and changes nothing.
void DrawBorder(TCanvas* Canvas, const TRect& ORect, const TRect& IRect, const ThtRectColors& C,
                const ThtRectStyles& S, TColor BGround, bool Print);

}  // namespace pagivo
