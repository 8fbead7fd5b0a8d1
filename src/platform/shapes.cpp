// Lines, pens, shapes, paths, clipping and coordinate mapping of the canvas.
#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/canvas.h"
#include "platform/canvas_state.h"
#include "platform/region.h"

namespace pagivo {

namespace {

// Pixel centres: lines of odd width run through the middle of a pixel row or column.
double PenOffset(int width) { return (width % 2) ? 0.5 : 0.0; }

struct TPenSetup {
  bool Visible = false;
  int Width = 1;
  double Offset = 0.5;
};

// Applies the selected pen to the context; reports whether anything is to be stroked.
TPenSetup ApplyPen(HDC dc, cairo_t* cr) {
  TPenSetup r;
  const TCanvasState& s = dc->State();
  unsigned style;
  TColor color;
  int width;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  bool geometric = false;
  TPenMode mode = pmCopy;
  // A pen set by SelectObject takes precedence over the canvas's own Pen. Only the latter carries
  // a mode; a selected pen draws with pmCopy.
  if (s.SelectedPen) {
    const TExtPen& p = *s.SelectedPen;
    style = p.PenStyle & PS_STYLE_MASK;
    if (p.Brush.lbStyle == BS_NULL) return r;
    color = p.Brush.lbColor;
    geometric = (p.PenStyle & PS_TYPE_MASK) == PS_GEOMETRIC;
    width = geometric ? std::max(1, p.Width) : 1;
    if (geometric) {
      unsigned c = p.PenStyle & PS_ENDCAP_MASK, j = p.PenStyle & PS_JOIN_MASK;
      cap = c == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
          : c == PS_ENDCAP_FLAT   ? CAIRO_LINE_CAP_BUTT
                                  : CAIRO_LINE_CAP_ROUND;
      join = j == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
           : j == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                : CAIRO_LINE_JOIN_ROUND;
    }
  } else {
    const TPen& p = dc->Pen();
    if (p.Style == psClear || p.Mode == pmNop) return r;
    static const unsigned styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT,
                                      PS_NULL, PS_INSIDEFRAME};
    style = styles[p.Style];
    color = p.Color;
    width = std::max(1, p.Width);
    mode = p.Mode;
    if (width > 1) {
      // Wide simple pens are solid with round ends, as on screen.
      style = style == PS_INSIDEFRAME ? PS_INSIDEFRAME : PS_SOLID;
      cap = CAIRO_LINE_CAP_ROUND;
      join = CAIRO_LINE_JOIN_ROUND;
    }
  }
  if (style == PS_NULL) return r;
  r.Visible = true;
  r.Width = width;
  r.Offset = PenOffset(width);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, cap);
  cairo_set_line_join(cr, join);
  cairo_set_miter_limit(cr, 10);
  std::vector<double> dashes;
  double w = width;
  // True for round caps too. Such caps add half a width at each end, so dashes are shortened and
  // gaps lengthened by w, which keeps the period. With w = 4, PS_DASH stores 8 on and 8 off, and
  // the paint still covers 12 of 16 pixels.
  bool square = cap != CAIRO_LINE_CAP_BUTT;
  auto on = [&](double len) { dashes.push_back(square ? std::max(0.0, len - w) : len); };
  auto off = [&](double len) { dashes.push_back(square ? len + w : len); };
  if (geometric) {
    switch (style) {
      case PS_DASH: on(3 * w); off(w); break;
      case PS_DOT: on(w); off(w); break;
      case PS_DASHDOT: on(3 * w); off(w); on(w); off(w); break;
      case PS_DASHDOTDOT: on(3 * w); off(w); on(w); off(w); on(w); off(w); break;
      default: break;
    }
  } else {
    switch (style) {
      case PS_DASH: on(18); off(6); break;
      case PS_DOT: on(3); off(3); break;
      case PS_DASHDOT: on(9); off(6); on(3); off(6); break;
      case PS_DASHDOTDOT: on(9); off(3); on(3); off(3); on(3); off(3); break;
      default: break;
    }
  }
  if (!dashes.empty()) {
    // A dash of length 0 with square or round caps still paints its cap.
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
  }
  switch (mode) {
    case pmXor: cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE); break;
    // A white source under DIFFERENCE leaves 255 minus the destination in each channel, so the
    // line inverts what it crosses, whatever the pen's colour.
    case pmNot: cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE); color = clWhite; break;
    case pmMask: cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY); break;
    case pmMerge: cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN); break;
    case pmBlack: color = clBlack; break;
    case pmWhite: color = clWhite; break;
    default: break;
  }
  SetSourceColor(cr, color, 1);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return r;
}

bool ApplyBrush(HDC dc, cairo_t* cr) {
  if (dc->Brush().Style == bsClear) return false;
  SetSourceColor(cr, dc->Brush().Color, 1);
  return true;
}

void FillRule(HDC dc, cairo_t* cr) {
  cairo_set_fill_rule(cr, dc->State().PolyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING
                                                               : CAIRO_FILL_RULE_EVEN_ODD);
}

// Only builds the path. Strokes pass the pen's offset to hit pixel centres: a line of width 1 at y
// = 5 runs along 5.5 and covers row 5 alone. Fills follow pixel edges and pass 0.
void AddFigures(cairo_t* cr, const std::vector<TPathFigure>& figs, double off) {
  for (const auto& f : figs) {
    if (f.Points.empty()) continue;
    cairo_move_to(cr, f.Points[0].first + off, f.Points[0].second + off);
    for (size_t i = 1; i < f.Points.size(); ++i)
      cairo_line_to(cr, f.Points[i].first + off, f.Points[i].second + off);
    if (f.Closed) cairo_close_path(cr);
  }
}

void StrokeFigures(HDC dc, const std::vector<TPathFigure>& figs) {
  TDrawScope d(*dc);
  cairo_t* cr = d.cr();
  TPenSetup p = ApplyPen(dc, cr);
  if (!p.Visible) return;
  AddFigures(cr, figs, p.Offset);
  cairo_stroke(cr);
}

void FillFigures(HDC dc, const std::vector<TPathFigure>& figs) {
  TDrawScope d(*dc);
  cairo_t* cr = d.cr();
  if (!ApplyBrush(dc, cr)) return;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  FillRule(dc, cr);
  // Closing is done on a copy, since StrokeAndFillPath strokes the same figures afterwards and
  // open ones must stay open.
  std::vector<TPathFigure> closed = figs;
  for (auto& f : closed) f.Closed = true;
  // All figures go into one path before the fill, so the fill rule applies across them: with
  // even-odd, a square inside a square becomes a hole.
  AddFigures(cr, closed, 0);
  cairo_fill(cr);
}

TPathFigure Figure(const TPoint* pts, int n, bool closed) {
  TPathFigure f;
  for (int i = 0; i < n; ++i) f.Points.emplace_back(pts[i].X, pts[i].Y);
  f.Closed = closed;
  return f;
}

TRect DeviceBounds(HDC dc) {
  TSize s = dc->DeviceSize();
  // A canvas without a usable size counts as practically unbounded. The box is 2^29 wide, which
  // still fits an int.
  if (s.cx <= 0 || s.cy <= 0) return TRect{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28};
  return TRect{0, 0, s.cx, s.cy};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pens and objects

HPEN ExtCreatePen(unsigned penStyle, int width, const TLogBrush& brush, int, const uint32_t*) {
  // The caller owns the pen and frees it with DeleteObject. A canvas state keeps only the pointer,
  // so the pen must outlive its selection.
  auto* p = new TExtPen;
  p->PenStyle = penStyle;
  p->Width = width;
  p->Brush = brush;
  return p;
}

HPEN CreatePen(int style, int width, TColor color) {
  TLogBrush b;
  b.lbColor = color;
  // Widths of 0 and 1 become cosmetic and draw one pixel wide. Wider pens get round caps and joins
  // in ApplyPen unless style carries other bits.
  unsigned type = width > 1 ? PS_GEOMETRIC : PS_COSMETIC;
  return ExtCreatePen(unsigned(style) | type, width, b);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  if (!dc) return nullptr;
  // A null object also lands here and clears the selected pen, so ApplyPen falls back on the
  // canvas's Pen. The returned pointer, even when null, can be passed back to restore the earlier
  // pen.
  if (auto* pen = dynamic_cast<TExtPen*>(obj); pen || !obj) {
    TExtPen* old = dc->State().SelectedPen;
    dc->State().SelectedPen = pen;
    return old;
  }
  if (auto* font = dynamic_cast<TFont*>(obj)) {
    dc->Font().Assign(*font);
    return nullptr;
  }
  if (auto* rgn = dynamic_cast<TRegion*>(obj)) {
    SelectClipRgn(dc, rgn);
    return nullptr;
  }
  // This sets the canvas's own Pen, so the selected pen has to be dropped; ApplyPen would
  // otherwise go on preferring it.
  if (auto* pen = dynamic_cast<TPen*>(obj)) {
    dc->Pen().Assign(*pen);
    dc->State().SelectedPen = nullptr;
    return nullptr;
  }
  if (auto* brush = dynamic_cast<TBrush*>(obj)) {
    dc->Brush().Assign(*brush);
    return nullptr;
  }
  return nullptr;
}

bool DeleteObject(HGDIOBJ obj) {
  if (!obj) return false;
  delete obj;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lines and shapes

bool MoveToEx(HDC dc, int x, int y, TPoint* old) {
  if (!dc) return false;
  if (old) *old = dc->PenPos();
  dc->SetPenPos(TPoint{x, y});
  TCanvasState& s = dc->State();
  if (s.InPath) {
    TPathFigure f;
    f.Points.emplace_back(x, y);
    s.Path.push_back(f);
  }
  return true;
}

bool LineTo(HDC dc, int x, int y) {
  if (!dc) return false;
  TCanvasState& s = dc->State();
  TPoint from = dc->PenPos();
  dc->SetPenPos(TPoint{x, y});
  if (s.InPath) {
    // Without an open figure, a new one starts at the previous pen position. After CloseFigure
    // that is the closed figure's first point, so drawing continues from there.
    if (s.Path.empty() || s.Path.back().Closed) {
      TPathFigure f;
      f.Points.emplace_back(from.X, from.Y);
      s.Path.push_back(f);
    }
    s.Path.back().Points.emplace_back(x, y);
    return true;
  }
  TPathFigure f;
  f.Points = {{double(from.X), double(from.Y)}, {double(x), double(y)}};
  StrokeFigures(dc, {f});
  return true;
}

bool Polyline(HDC dc, const TPoint* pts, int n) {
  if (!dc || !pts || n < 2) return false;
  if (dc->State().InPath) {
    dc->State().Path.push_back(Figure(pts, n, false));
    return true;
  }
  StrokeFigures(dc, {Figure(pts, n, false)});
  return true;
}

bool Polygon(HDC dc, const TPoint* pts, int n) {
  if (!dc || !pts || n < 2) return false;
  TPathFigure f = Figure(pts, n, true);
  if (dc->State().InPath) {
    dc->State().Path.push_back(f);
    return true;
  }
  FillFigures(dc, {f});
  StrokeFigures(dc, {f});
  return true;
}

bool Rectangle(HDC dc, int x1, int y1, int x2, int y2) {
  if (!dc) return false;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (dc->State().InPath) {
    TPoint p[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    dc->State().Path.push_back(Figure(p, 4, true));
    return true;
  }
  TDrawScope d(*dc);
  cairo_t* cr = d.cr();
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // The fill must come before ApplyPen, whose pen mode may set a blending operator that would
  // otherwise affect the fill too.
  if (ApplyBrush(dc, cr)) {
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    cairo_fill(cr);
  }
  TPenSetup p = ApplyPen(dc, cr);
  if (p.Visible && x2 > x1 && y2 > y1) {
    // The outline covers the outer pixels: its middle runs half the pen inside the box.
    double in = p.Width / 2.0;
    // For a box from 0 to 10, width 1 runs from 0.5 to 9.5 and width 3 from 1.5 to 8.5; both end
    // at the same outer edge. A pen wider than the box gives size 0.
    cairo_rectangle(cr, x1 + in, y1 + in, std::max(0.0, x2 - x1 - 2 * in),
                    std::max(0.0, y2 - y1 - 2 * in));
    cairo_stroke(cr);
  }
  return true;
}

bool Ellipse(HDC dc, int x1, int y1, int x2, int y2) {
  if (!dc) return false;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (x2 - x1 < 1 || y2 - y1 < 1) return true;
  TDrawScope d(*dc);
  cairo_t* cr = d.cr();
  // Draws a unit circle under a scaled matrix. The matrix is restored before the stroke so that
  // the pen is not stretched with it. False means no room is left: a box 4 wide with a pen 5 wide
  // gets no outline.
  auto path = [&](double inset) {
    double w = x2 - x1 - 2 * inset, h = y2 - y1 - 2 * inset;
    if (w <= 0 || h <= 0) return false;
    cairo_save(cr);
    cairo_translate(cr, x1 + inset + w / 2, y1 + inset + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    return true;
  };
  if (ApplyBrush(dc, cr) && path(0)) cairo_fill(cr);
  TPenSetup p = ApplyPen(dc, cr);
  // Has to follow ApplyPen, which switches antialiasing off; the curved outline is drawn smooth.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  if (p.Visible && path(p.Width / 2.0)) cairo_stroke(cr);
  return true;
}

int SetPolyFillMode(HDC dc, int mode) {
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->State().PolyFillMode;
  dc->State().PolyFillMode = mode;
  return old;
}

// ---------------------------------------------------------------------------------------------
// Paths

bool BeginPath(HDC dc) {
  if (!dc) return false;
  // From here on, lines and shapes are stored as figures instead of painted. EndPath keeps them
  // for the stroke and fill calls, which refuse an open path; AbortPath drops them.
  dc->State().InPath = true;
  dc->State().Path.clear();
  return true;
}

bool EndPath(HDC dc) {
  if (!dc || !dc->State().InPath) return false;
  dc->State().InPath = false;
  return true;
}

bool AbortPath(HDC dc) {
  if (!dc) return false;
  dc->State().InPath = false;
  dc->State().Path.clear();
  return true;
}

bool CloseFigure(HDC dc) {
  if (!dc || !dc->State().InPath || dc->State().Path.empty()) return false;
  TPathFigure& f = dc->State().Path.back();
  f.Closed = true;
  if (!f.Points.empty())
    dc->SetPenPos(TPoint{int(f.Points[0].first), int(f.Points[0].second)});
  return true;
}

bool StrokePath(HDC dc) {
  if (!dc || dc->State().InPath) return false;
  std::vector<TPathFigure> figs;
  // The swap empties the stored path, so one call uses it up. Filling and stroking the same path
  // needs StrokeAndFillPath. An empty path still returns true.
  figs.swap(dc->State().Path);
  StrokeFigures(dc, figs);
  return true;
}

bool FillPath(HDC dc) {
  if (!dc || dc->State().InPath) return false;
  std::vector<TPathFigure> figs;
  figs.swap(dc->State().Path);
  FillFigures(dc, figs);
  return true;
}

bool StrokeAndFillPath(HDC dc) {
  if (!dc || dc->State().InPath) return false;
  std::vector<TPathFigure> figs;
  figs.swap(dc->State().Path);
  FillFigures(dc, figs);
  StrokeFigures(dc, figs);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Coordinate mapping

namespace {
bool Scaled(const TCanvasState& s) {
  // In MM_TEXT only the origins count. A zero window extent also means no scaling, since LPtoDP
  // divides by it.
  return s.MapMode != MM_TEXT && s.WinExt.cx != 0 && s.WinExt.cy != 0;
}
}  // namespace

bool LPtoDP(HDC dc, TPoint* pts, int n) {
  if (!dc || !pts) return false;
  const TCanvasState& s = dc->State();
  for (int i = 0; i < n; ++i) {
    // With window origin 100, window extent 1000, viewport extent 500 and viewport origin 10, x =
    // 300 becomes 200, then 100, then 110.
    long long x = pts[i].X - s.WinOrg.X, y = pts[i].Y - s.WinOrg.Y;
    if (Scaled(s)) {
      x = std::llround(double(x) * s.VpExt.cx / s.WinExt.cx);
      y = std::llround(double(y) * s.VpExt.cy / s.WinExt.cy);
    }
    // Clamping to half the int range lets later code subtract two mapped coordinates without
    // overflow: the largest difference is 2147483647.
    pts[i].X = int(std::clamp<long long>(x + s.VpOrg.X, INT_MIN / 2, INT_MAX / 2));
    pts[i].Y = int(std::clamp<long long>(y + s.VpOrg.Y, INT_MIN / 2, INT_MAX / 2));
  }
  return true;
}

bool DPtoLP(HDC dc, TPoint* pts, int n) {
  if (!dc || !pts) return false;
  const TCanvasState& s = dc->State();
  for (int i = 0; i < n; ++i) {
    long long x = pts[i].X - s.VpOrg.X, y = pts[i].Y - s.VpOrg.Y;
    // The viewport extents are divisors here, so they are checked as well. The way back can be
    // inexact: with window 1000, viewport 500 and zero origins, 201 maps to 101 and returns as
    // 202.
    if (Scaled(s) && s.VpExt.cx != 0 && s.VpExt.cy != 0) {
      x = std::llround(double(x) * s.WinExt.cx / s.VpExt.cx);
      y = std::llround(double(y) * s.WinExt.cy / s.VpExt.cy);
    }
    pts[i].X = int(std::clamp<long long>(x + s.WinOrg.X, INT_MIN / 2, INT_MAX / 2));
    pts[i].Y = int(std::clamp<long long>(y + s.WinOrg.Y, INT_MIN / 2, INT_MAX / 2));
  }
  return true;
}

TRect LogicalToDevice(HDC dc, const TRect& r) {
  TPoint p[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
  LPtoDP(dc, p, 2);
  // Window and viewport extents of opposite sign mirror an axis and swap the corners, so they are
  // sorted again.
  return TRect{std::min(p[0].X, p[1].X), std::min(p[0].Y, p[1].Y), std::max(p[0].X, p[1].X),
               std::max(p[0].Y, p[1].Y)};
}

int SetMapMode(HDC dc, int mode) {
  if (!dc) return 0;
  int old = dc->State().MapMode;
  dc->State().MapMode = mode;
  return old;
}
int GetMapMode(HDC dc) { return dc ? dc->State().MapMode : 0; }

bool SetWindowOrgEx(HDC dc, int x, int y, TPoint* old) {
  if (!dc) return false;
  if (old) *old = dc->State().WinOrg;
  dc->State().WinOrg = TPoint{x, y};
  return true;
}
bool GetWindowOrgEx(HDC dc, TPoint* p) {
  if (!dc || !p) return false;
  *p = dc->State().WinOrg;
  return true;
}
bool OffsetWindowOrgEx(HDC dc, int dx, int dy, TPoint* old) {
  if (!dc) return false;
  TPoint o = dc->State().WinOrg;
  return SetWindowOrgEx(dc, o.X + dx, o.Y + dy, old);
}
bool SetWindowExtEx(HDC dc, int x, int y, TSize* old) {
  // Zero is refused because the mapping divides by the extent; negative values are accepted and
  // can mirror the axis.
  if (!dc || x == 0 || y == 0) return false;
  if (old) *old = dc->State().WinExt;
  // In MM_TEXT the call succeeds but stores nothing, so SetMapMode has to come before the extents.
  if (dc->State().MapMode != MM_TEXT) dc->State().WinExt = TSize{x, y};
  return true;
}
bool GetWindowExtEx(HDC dc, TSize* s) {
  if (!dc || !s) return false;
  *s = dc->State().WinExt;
  return true;
}
bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* old) {
  if (!dc) return false;
  if (old) *old = dc->State().VpOrg;
  dc->State().VpOrg = TPoint{x, y};
  return true;
}
bool GetViewportOrgEx(HDC dc, TPoint* p) {
  if (!dc || !p) return false;
  *p = dc->State().VpOrg;
  return true;
}
bool SetViewportExtEx(HDC dc, int x, int y, TSize* old) {
  if (!dc || x == 0 || y == 0) return false;
  if (old) *old = dc->State().VpExt;
  if (dc->State().MapMode != MM_TEXT) dc->State().VpExt = TSize{x, y};
  return true;
}
bool GetViewportExtEx(HDC dc, TSize* s) {
  if (!dc || !s) return false;
  *s = dc->State().VpExt;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Clipping

int GetClipRgn(HDC dc, HRGN rgn) {
  if (!dc || !rgn) return -1;
  // With no clip set, rgn keeps its content and the result is 0. An empty clip still counts as a
  // clip and gives 1.
  if (!dc->State().Clip) return 0;
  *rgn = *dc->State().Clip;
  return 1;
}

int SelectClipRgn(HDC dc, HRGN rgn) {
  if (!dc) return RGN_ERROR;
  if (!rgn) {
    dc->State().Clip.reset();
    return SIMPLEREGION;
  }
  // The region is copied, so the caller may change or delete it afterwards. Its coordinates are
  // taken as device pixels.
  dc->State().Clip = *rgn;
  return rgn->Kind();
}

int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode) {
  if (!dc) return RGN_ERROR;
  if (mode == RGN_COPY) return SelectClipRgn(dc, rgn);
  if (!rgn) return RGN_ERROR;
  // Without a clip the whole device is the starting set, so RGN_DIFF can cut a hole into it.
  TRegion cur = dc->State().Clip ? *dc->State().Clip : TRegion(DeviceBounds(dc));
  cur.Combine(cur, rgn, mode);
  dc->State().Clip = cur;
  return cur.Kind();
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return RGN_ERROR;
  // The rectangle is logical and is mapped first. The result is stored even when empty: two
  // disjoint rectangles leave a clip that hides everything and return NULLREGION.
  TRegion r(LogicalToDevice(dc, TRect{left, top, right, bottom}));
  if (dc->State().Clip)
    r.Combine(*dc->State().Clip, &r, RGN_AND);
  else
    r.Combine(TRegion(DeviceBounds(dc)), &r, RGN_AND);
  dc->State().Clip = r;
  return r.Kind();
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (!dc) return RGN_ERROR;
  TRegion cur = dc->State().Clip ? *dc->State().Clip : TRegion(DeviceBounds(dc));
  TRegion r(LogicalToDevice(dc, TRect{left, top, right, bottom}));
  cur.Combine(cur, &r, RGN_DIFF);
  dc->State().Clip = cur;
  return cur.Kind();
}

int GetClipBox(HDC dc, TRect* rect) {
  if (!dc || !rect) return RGN_ERROR;
  // The box is found in device pixels, then converted to logical units, with the corners sorted
  // again in case an axis is mirrored.
  TRect dev = dc->State().Clip ? dc->State().Clip->Bounds() : DeviceBounds(dc);
  TPoint p[2] = {{dev.Left, dev.Top}, {dev.Right, dev.Bottom}};
  DPtoLP(dc, p, 2);
  *rect = TRect{std::min(p[0].X, p[1].X), std::min(p[0].Y, p[1].Y), std::max(p[0].X, p[1].X),
                std::max(p[0].Y, p[1].Y)};
  return dc->State().Clip ? dc->State().Clip->Kind() : SIMPLEREGION;
}

bool FillRgn(HDC dc, HRGN rgn, TColor color) {
  if (!dc || !rgn) return false;
  TDrawScope d(*dc, true);
  cairo_t* cr = d.cr();
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  SetSourceColor(cr, color, 1);
  // The rectangles do not overlap, so one path and one fill can take them all without the fill
  // rule making holes.
  for (const TRect& r : rgn->Rects()) cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(cr);
  return true;
}

bool FillRgn(HDC dc, HRGN rgn, const TBrush& brush) {
  if (brush.Style == bsClear) return dc && rgn;
  return FillRgn(dc, rgn, brush.Color);
}

int SaveDC(HDC dc) {
  if (!dc) return 0;
  TCanvasState& s = dc->State();
  s.Saved.push_back(std::make_unique<TCanvasState>(s));
  // The new size is the level, counted from 1, that RestoreDC accepts.
  return int(s.Saved.size());
}

bool RestoreDC(HDC dc, int saved) {
  if (!dc) return false;
  TCanvasState& s = dc->State();
  int n = int(s.Saved.size());
  // Negative values count back from the newest state. With three saved, -1 means level 3 and -3
  // level 1; 0 is refused by the next check.
  int level = saved < 0 ? n + 1 + saved : saved;
  if (level < 1 || level > n) return false;
  // The wanted state is moved out first because the resize destroys its slot and the newer ones.
  // Restoring level 1 of 3 leaves the stack empty.
  std::unique_ptr<TCanvasState> keep = std::move(s.Saved[size_t(level - 1)]);
  s.Saved.resize(size_t(level - 1));
  std::vector<std::unique_ptr<TCanvasState>> rest;
  // Older levels wait in rest and then in restored, and return to s.Saved at the end, so they can
  // still be restored later.
  rest.swap(s.Saved);
  TCanvasState restored(*keep);
  restored.Saved.swap(rest);
  // The state is copied field by field, so a field added to TCanvasState is restored only once it
  // has a line here.
  s.TextAlign = restored.TextAlign;
  s.BkMode = restored.BkMode;
  s.BkColor = restored.BkColor;
  s.JustExtra = restored.JustExtra;
  s.JustCount = restored.JustCount;
  s.CharExtra = restored.CharExtra;
  s.PolyFillMode = restored.PolyFillMode;
  s.StretchMode = restored.StretchMode;
  s.MapMode = restored.MapMode;
  s.WinOrg = restored.WinOrg;
  s.VpOrg = restored.VpOrg;
  s.WinExt = restored.WinExt;
  s.VpExt = restored.VpExt;
  s.Clip = restored.Clip;
  s.SelectedPen = restored.SelectedPen;
  s.InPath = restored.InPath;
  s.Path = restored.Path;
  s.Saved.swap(restored.Saved);
  return true;
}

}  // namespace pagivo
