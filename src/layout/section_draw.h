// Drawing helpers used by text sections and blocks: clip rectangles and regions in device
// pixels, a solid fill that restores the brush, and word-wrapped text in a box.
#pragma once

#include "common/colors.h"
#include "common/types.h"
#include "platform/gdi_types.h"

namespace pagivo {

class TCanvas;

// ARect moved by minus the canvas's window origin; when Printing, each coordinate is further
// scaled by viewport extent / window extent and rounded.
void CalcClipRect(TCanvas* Canvas, const TRect& ARect, bool Printing, TRect& Rect);
// SaveRgn receives a copy of the canvas's clip region (nullptr when it has none); Rgn is a new
// region for ARect (converted as by CalcClipRect), intersected with SaveRgn when there is one.
// The caller selects Rgn, later selects SaveRgn back and deletes both.
void GetClippingRgn(TCanvas* Canvas, const TRect& ARect, bool Printing, HRGN& Rgn,
                    HRGN& SaveRgn);
// Fills the rectangle with the themed Color and restores the brush's colour and style.
void FillRectWhite(TCanvas* Canvas, int X1, int Y1, int X2, int Y2, TColor Color);
// Draws S word-wrapped into the rectangle, left-aligned.
void WrapTextW(TCanvas* Canvas, int X1, int Y1, int X2, int Y2, const htString& S);

}  // namespace pagivo
