#include "report_engine/shape_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "common/exceptions.h"
#include "common/strings.h"
#include "platform/canvas.h"
#include "platform/canvas_state.h"
#include "report_engine/registries.h"
#include "report_engine/report_values.h"

namespace pagivo {

namespace {

long double Number(const htString& Name, const htString& Value, long double Lo, long double Hi) {
  double d;
  if (!TryStrToFloat(htTrim(Value), d) || d < Lo || d > Hi)
    throw EConvertError(u"'" + Value + u"' is not a number from " + FloatToText(Lo) + u" to " +
                        FloatToText(Hi) + u" (property " + Name + u")");
  return d;
}

void SetColor(cairo_t* cr, TColor c) {
  const uint32_t rgb = ColorToRGB(c);
  cairo_set_source_rgb(cr, (rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       ((rgb >> 16) & 0xFF) / 255.0);
}

}  // namespace

bool TnzoShapePen::Set(const htString& N, const htString& Name, const htString& Value) {
  if (N == u"LINECOLOR") Color = StrToColor(Value, Name);
  else if (N == u"LINEWIDTH") Width = Number(Name, Value, 0, 1000);
  else return false;
  return true;
}

void TnzoShapePen::Get(TnzoPropertyList& List) const {
  if (Color != clBlack) List.emplace_back(u"LineColor", ColorToStr(Color));
  if (Width != 1) List.emplace_back(u"LineWidth", FloatToText(Width));
}

bool TnzoLineView::SetProperty(const htString& Name, const htString& Value) {
  const htString n = htUpperCase(Name);
  if (Pen.Set(n, Name, Value)) return true;
  if (n == u"DIRECTION") {
    const htString v = htLowerCase(htTrim(Value));
    if (v != u"down" && v != u"up")
      throw EConvertError(u"'" + Value + u"' is not down or up (property " + Name + u")");
    Up = v == u"up";
    return true;
  }
  return TnzoView::SetProperty(Name, Value);
}

void TnzoLineView::GetProperties(TnzoPropertyList& List) const {
  TnzoView::GetProperties(List);
  Pen.Get(List);
  if (Up) List.emplace_back(u"Direction", u"up");
}

void TnzoLineView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY,
                        long double OffsetX, long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  if (Pen.Width <= 0 || (Width <= 0 && Height <= 0)) return;
  const double x0 = double(Left * ScaleX + OffsetX), y0 = double(Top * ScaleY + OffsetY);
  const double x1 = double((Left + Width) * ScaleX + OffsetX);
  const double y1 = double((Top + Height) * ScaleY + OffsetY);
  TDrawScope d(Canvas);
  cairo_t* cr = d.cr();
  SetColor(cr, Pen.Color);
  cairo_set_line_width(cr, double(Pen.Width * std::min(ScaleX, ScaleY)));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  if (Height <= 0) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y0);
  } else if (Width <= 0) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x0, y1);
  } else if (Up) {
    cairo_move_to(cr, x0, y1);
    cairo_line_to(cr, x1, y0);
  } else {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
  }
  cairo_stroke(cr);
}

bool TnzoRectangleView::SetProperty(const htString& Name, const htString& Value) {
  const htString n = htUpperCase(Name);
  if (Pen.Set(n, Name, Value)) return true;
  if (n == u"RADIUS") {
    Radius = Number(Name, Value, 0, 30000);
    return true;
  }
  return TnzoView::SetProperty(Name, Value);
}

void TnzoRectangleView::GetProperties(TnzoPropertyList& List) const {
  TnzoView::GetProperties(List);
  Pen.Get(List);
  if (Radius != 0) List.emplace_back(u"Radius", FloatToText(Radius));
}

void TnzoRectangleView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY,
                             long double OffsetX, long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  if (Width <= 0 || Height <= 0) return;
  const double x = double(Left * ScaleX + OffsetX), y = double(Top * ScaleY + OffsetY);
  const double w = double(Width * ScaleX), h = double(Height * ScaleY);
  const double lw = double(Pen.Width * std::min(ScaleX, ScaleY));
  TDrawScope d(Canvas);
  cairo_t* cr = d.cr();
  // The outline lies inside the rectangle: its path runs half a line width in.
  const double in = lw / 2;
  const double px = x + in, py = y + in, pw = std::max(0.0, w - lw), ph = std::max(0.0, h - lw);
  const double r = std::min({double(Radius * std::min(ScaleX, ScaleY)), pw / 2, ph / 2});
  cairo_new_path(cr);
  if (r > 0) {
    cairo_arc(cr, px + pw - r, py + r, r, -M_PI / 2, 0);
    cairo_arc(cr, px + pw - r, py + ph - r, r, 0, M_PI / 2);
    cairo_arc(cr, px + r, py + ph - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, px + r, py + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
  } else {
    cairo_rectangle(cr, px, py, pw, ph);
  }
  const bool fill = Color != clNone && !htSameText(FillType, u"ftNone") &&
                    !htSameText(BrushStyle, u"bsClear");
  if (fill) {
    SetColor(cr, Color);
    if (lw > 0) cairo_fill_preserve(cr);
    else cairo_fill(cr);
  }
  if (lw > 0) {
    SetColor(cr, Pen.Color);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
  if (!SkipFrame) DrawFrame();
}

void RegisterShapeViews() {
  if (!nzoObjects().Find(u"TnzoLine")) {
    TnzoObjectInfo info;
    info.ClassName = u"TnzoLine";
    info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
      return std::make_unique<TnzoLineView>(Owner);
    };
    info.Hint = u"Line";
    nzoObjects().RegisterObject(info);
  }
  if (!nzoObjects().Find(u"TnzoRectangle")) {
    TnzoObjectInfo info;
    info.ClassName = u"TnzoRectangle";
    info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
      return std::make_unique<TnzoRectangleView>(Owner);
    };
    info.Hint = u"Rectangle";
    nzoObjects().RegisterObject(info);
  }
}

}  // namespace pagivo
