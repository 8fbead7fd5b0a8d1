// The drawing state of a canvas (internal to the platform layer).
#pragma once

#include <cairo.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/canvas.h"
#include "platform/region.h"

typedef struct _cairo cairo_t;

namespace pagivo {

struct TPathFigure {
  std::vector<std::pair<double, double>> Points;
  bool Closed = false;
};

struct TCanvas::TState {
  unsigned TextAlign = TA_LEFT | TA_TOP;
  int BkMode = TRANSPARENT;
  TColor BkColor = clWhite;
  int JustExtra = 0, JustCount = 0;
  int CharExtra = 0;
  bool FractionalAdvances = false;
  int PolyFillMode = ALTERNATE;
  int StretchMode = COLORONCOLOR;
  int MapMode = MM_TEXT;
  TPoint WinOrg, VpOrg;
  TSize WinExt{1, 1}, VpExt{1, 1};
  std::optional<TRegion> Clip;     // device pixels; none = the whole surface
  TExtPen* SelectedPen = nullptr;  // not owned; null = the canvas's TPen
  bool InPath = false;
  std::vector<TPathFigure> Path;
  std::vector<std::unique_ptr<TState>> Saved;

  TState() = default;
  TState(const TState& o)
      : TextAlign(o.TextAlign), BkMode(o.BkMode), BkColor(o.BkColor), JustExtra(o.JustExtra),
        JustCount(o.JustCount), CharExtra(o.CharExtra),
        FractionalAdvances(o.FractionalAdvances), PolyFillMode(o.PolyFillMode),
        StretchMode(o.StretchMode), MapMode(o.MapMode), WinOrg(o.WinOrg), VpOrg(o.VpOrg),
        WinExt(o.WinExt), VpExt(o.VpExt), Clip(o.Clip), SelectedPen(o.SelectedPen),
        InPath(o.InPath), Path(o.Path) {}
};
using TCanvasState = TCanvas::TState;

// Sets the cairo source to a colour (system colours resolved).
void SetSourceColor(cairo_t* cr, TColor c, double alpha);

struct TCanvasAccess {
  static void Before(TCanvas& c) { c.BeforeDraw(); }
  static void After(TCanvas& c) { c.AfterDraw(); }
  static cairo_surface_t* Surface(TCanvas& c) { return c.Surface(); }
  static bool PlaceDeviceSpace(TCanvas& c, cairo_t* cr) { return c.PlaceDeviceSpace(cr); }
};

// One drawing operation: writes back pending pixel changes, hands out the context with the
// logical matrix and the clip, and restores the context's state afterwards.
class TDrawScope {
 public:
  explicit TDrawScope(TCanvas& c, bool device = false) : FCanvas(c) {
    TCanvasAccess::Before(c);
    FCr = device ? c.DeviceContext() : c.Context();
    cairo_save(FCr);
  }
  ~TDrawScope() {
    cairo_restore(FCr);
    TCanvasAccess::After(FCanvas);
  }
  cairo_t* cr() const { return FCr; }

 private:
  TCanvas& FCanvas;
  cairo_t* FCr;
};

// The device rectangle (normalised) of a logical rectangle.
TRect LogicalToDevice(HDC dc, const TRect& r);

}  // namespace pagivo
