/*
 * Draws the line and rectangle shapes of a report with cairo and reads and writes their template
 * properties. SetProperty offers a name to the pen, then to the shape, then to TnzoView;
 * GetProperties lists the pen and shape values that differ from their defaults. Draw turns report
 * units into canvas coordinates with the scales and offsets it is given. RegisterShapeViews enters
 * both classes in the object registry, each with a function that creates it.
 */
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
  double D;
  if (!TryStrToFloat(htTrim(Value), D) || D < Lo || D > Hi)
    throw EConvertError(u"'" + Value + u"' is not a number from " + FloatToText(Lo) + u" to " +
                        FloatToText(Hi) + u" (property " + Name + u")");
  return D;
}

void SetColor(cairo_t* Cr, TColor C) {
  // The low byte is red, and cairo expects each part from 0 to 1.
  const uint32_t Rgb = ColorToRGB(C);
  cairo_set_source_rgb(Cr, (Rgb & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0,
                       ((Rgb >> 16) & 0xFF) / 255.0);
}

}  // namespace

// N is the upper-case name for matching, Name the spelling for error messages. A bad value raises,
// so false only means that the name belongs elsewhere.
bool TnzoShapePen::Set(const htString& N, const htString& Name, const htString& Value) {
  if (N == u"LINECOLOR") Color = StrToColor(Value, Name);
  else if (N == u"LINEWIDTH") Width = Number(Name, Value, 0, 1000);
  else return false;
  return true;
}

void TnzoShapePen::Get(TnzoPropertyList& List) const {
  // The values tested here must equal the member defaults, or a changed property would be left out
  // of the list.
  if (Color != clBlack) List.emplace_back(u"LineColor", ColorToStr(Color));
  if (Width != 1) List.emplace_back(u"LineWidth", FloatToText(Width));
}

bool TnzoLineView::SetProperty(const htString& Name, const htString& Value) {
  const htString N = htUpperCase(Name);
  if (Pen.Set(N, Name, Value)) return true;
  if (N == u"DIRECTION") {
    const htString V = htLowerCase(htTrim(Value));
    if (V != u"down" && V != u"up")
      throw EConvertError(u"'" + Value + u"' is not down or up (property " + Name + u")");
    Up = V == u"up";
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
  // One empty side is allowed, giving a level or upright line; with both empty there is no length
  // to draw.
  if (Pen.Width <= 0 || (Width <= 0 && Height <= 0)) return;
  const double X0 = double(Left * ScaleX + OffsetX), Y0 = double(Top * ScaleY + OffsetY);
  const double X1 = double((Left + Width) * ScaleX + OffsetX);
  const double Y1 = double((Top + Height) * ScaleY + OffsetY);
  TDrawScope D(Canvas);
  cairo_t* Cr = D.cr();
  SetColor(Cr, Pen.Color);
  // The smaller scale keeps the thickness independent of the line's direction: width 3 at scales 2
  // and 1 gives 3.
  cairo_set_line_width(Cr, double(Pen.Width * std::min(ScaleX, ScaleY)));
  cairo_set_line_cap(Cr, CAIRO_LINE_CAP_BUTT);
  if (Height <= 0) {
    cairo_move_to(Cr, X0, Y0);
    cairo_line_to(Cr, X1, Y0);
  } else if (Width <= 0) {
    cairo_move_to(Cr, X0, Y0);
    cairo_line_to(Cr, X0, Y1);
  } else if (Up) {
    cairo_move_to(Cr, X0, Y1);
    cairo_line_to(Cr, X1, Y0);
  } else {
    cairo_move_to(Cr, X0, Y0);
    cairo_line_to(Cr, X1, Y1);
  }
  cairo_stroke(Cr);
}

bool TnzoRectangleView::SetProperty(const htString& Name, const htString& Value) {
  const htString N = htUpperCase(Name);
  if (Pen.Set(N, Name, Value)) return true;
  if (N == u"RADIUS") {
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
  const double X = double(Left * ScaleX + OffsetX), Y = double(Top * ScaleY + OffsetY);
  const double W = double(Width * ScaleX), H = double(Height * ScaleY);
  const double Lw = double(Pen.Width * std::min(ScaleX, ScaleY));
  TDrawScope D(Canvas);
  cairo_t* Cr = D.cr();
  // The outline lies inside the rectangle: its path runs half a line width in.
  const double In = Lw / 2;
  // With W 100 and Lw 4 the path starts 2 in and is 96 wide, and the stroke adds 2 on each side. A
  // pen thicker than the shape gives size 0, not a negative one.
  const double Px = X + In, Py = Y + In, Pw = std::max(0.0, W - Lw), Ph = std::max(0.0, H - Lw);
  // More than half the shorter side would make the arcs overlap.
  const double R = std::min({double(Radius * std::min(ScaleX, ScaleY)), Pw / 2, Ph / 2});
  cairo_new_path(Cr);
  if (R > 0) {
    // The arcs run clockwise from the top right, as y points down; cairo joins them with straight
    // sides and close_path adds the top.
    cairo_arc(Cr, Px + Pw - R, Py + R, R, -M_PI / 2, 0);
    cairo_arc(Cr, Px + Pw - R, Py + Ph - R, R, 0, M_PI / 2);
    cairo_arc(Cr, Px + R, Py + Ph - R, R, M_PI / 2, M_PI);
    cairo_arc(Cr, Px + R, Py + R, R, M_PI, 3 * M_PI / 2);
    cairo_close_path(Cr);
  } else {
    cairo_rectangle(Cr, Px, Py, Pw, Ph);
  }
  const bool Fill = Color != clNone && !htSameText(FillType, u"ftNone") &&
                    !htSameText(BrushStyle, u"bsClear");
  if (Fill) {
    SetColor(Cr, Color);
    // The path is kept for the stroke, which is painted second so that the fill does not cover its
    // inner half.
    if (Lw > 0) cairo_fill_preserve(Cr);
    else cairo_fill(Cr);
  }
  if (Lw > 0) {
    SetColor(Cr, Pen.Color);
    cairo_set_line_width(Cr, Lw);
    cairo_stroke(Cr);
  }
  // With neither fill nor outline the path is still pending and would join the next drawing.
  cairo_new_path(Cr);
  if (!SkipFrame) DrawFrame();
}

void RegisterShapeViews() {
  // The lookup makes a repeated call harmless; each class is tested by itself.
  if (!nzoObjects().Find(u"TnzoLine")) {
    TnzoObjectInfo Info;
    Info.ClassName = u"TnzoLine";
    Info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
      return std::make_unique<TnzoLineView>(Owner);
    };
    Info.Hint = u"Line";
    nzoObjects().RegisterObject(Info);
  }
  if (!nzoObjects().Find(u"TnzoRectangle")) {
    TnzoObjectInfo Info;
    Info.ClassName = u"TnzoRectangle";
    Info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
      return std::make_unique<TnzoRectangleView>(Owner);
    };
    Info.Hint = u"Rectangle";
    nzoObjects().RegisterObject(Info);
  }
}

}  // namespace pagivo
