#include "layout/borders.h"

#include "platform/canvas.h"

namespace pagivo {

void DrawBorder(TCanvas* Canvas, const TRect& ORect, const TRect& IRect, const ThtRectColors& C,
                const ThtRectStyles& S, TColor BGround, bool Print) {}

}  // namespace pagivo
