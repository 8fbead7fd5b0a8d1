#include "platform/rounded.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"
#include "platform/canvas_state.h"

namespace pagivo {

namespace {

// Adds the rounded rectangle as one closed figure, clockwise from the top-left corner.
void AddRoundRect(cairo_t* cr, double L, double T, double R, double B, const TCornerRadii& Rd) {
  // A quarter ellipse around the centre CX, CY, starting at angle From.
  auto Corner = [&](double CX, double CY, double RX, double RY, double From) {
    cairo_save(cr);
    cairo_translate(cr, CX, CY);
    cairo_scale(cr, RX, RY);
    cairo_arc(cr, 0, 0, 1, From, From + M_PI / 2);
    cairo_restore(cr);
  };
  cairo_new_sub_path(cr);
  // Square corners are their corner points.
  auto Sq = [&](int I) { return Rd.X[I] <= 0 || Rd.Y[I] <= 0; };
  if (Sq(0)) cairo_line_to(cr, L, T);
  else Corner(L + Rd.X[0], T + Rd.Y[0], Rd.X[0], Rd.Y[0], M_PI);
  if (Sq(1)) cairo_line_to(cr, R, T);
  else Corner(R - Rd.X[1], T + Rd.Y[1], Rd.X[1], Rd.Y[1], -M_PI / 2);
  if (Sq(2)) cairo_line_to(cr, R, B);
  else Corner(R - Rd.X[2], B - Rd.Y[2], Rd.X[2], Rd.Y[2], 0);
  if (Sq(3)) cairo_line_to(cr, L, B);
  else Corner(L + Rd.X[3], B - Rd.Y[3], Rd.X[3], Rd.Y[3], M_PI / 2);
  cairo_close_path(cr);
}

void AddRoundRect(cairo_t* cr, const TRect& R, const TCornerRadii& Rd) {
  AddRoundRect(cr, R.Left, R.Top, R.Right, R.Bottom, Rd);
}

// One pass of a box blur of radius Rad over W x H bytes (Stride apart), along rows or columns.
void BoxBlur(std::vector<uint8_t>& Px, int W, int H, int Stride, int Rad, bool Rows) {
  if (Rad <= 0) return;
  const int N = Rows ? W : H, Lines = Rows ? H : W;
  std::vector<int> Line(N);
  const int Div = 2 * Rad + 1;
  for (int L = 0; L < Lines; ++L) {
    auto At = [&](int I) -> uint8_t& {
      return Rows ? Px[size_t(L) * Stride + I] : Px[size_t(I) * Stride + L];
    };
    for (int I = 0; I < N; ++I) Line[I] = At(I);
    int Sum = 0;
    for (int I = -Rad; I <= Rad; ++I) Sum += (I >= 0 && I < N) ? Line[I] : 0;
    for (int I = 0; I < N; ++I) {
      At(I) = uint8_t(Sum / Div);
      const int Out = I - Rad, In = I + Rad + 1;
      if (Out >= 0) Sum -= Line[Out];
      if (In < N) Sum += Line[In];
    }
  }
}

}  // namespace

TCornerRadii TCornerRadii::FittedTo(double Width, double Height) const {
  TCornerRadii R = *this;
  double F = 1;
  auto Side = [&](double A, double B, double Len) {
    if (A + B > Len && A + B > 0) F = std::min(F, std::max(0.0, Len) / (A + B));
  };
  Side(X[0], X[1], Width);
  Side(X[3], X[2], Width);
  Side(Y[0], Y[3], Height);
  Side(Y[1], Y[2], Height);
  for (int I = 0; I < 4; ++I) {
    R.X[I] = std::max(0.0, X[I] * F);
    R.Y[I] = std::max(0.0, Y[I] * F);
  }
  return R;
}

TCornerRadii TCornerRadii::Inset(double Left, double Top, double Right, double Bottom) const {
  TCornerRadii R;
  const double DX[4] = {Left, Right, Right, Left}, DY[4] = {Top, Top, Bottom, Bottom};
  for (int I = 0; I < 4; ++I) {
    if (X[I] <= 0 || Y[I] <= 0) continue;
    R.X[I] = std::max(0.0, X[I] - DX[I]);
    R.Y[I] = std::max(0.0, Y[I] - DY[I]);
  }
  return R;
}

void FillRoundRect(HDC DC, const TRect& R, const TCornerRadii& Radii, TColor Color) {
  if (!DC || R.IsEmpty() || Color == clNone) return;
  TDrawScope D(*DC);
  cairo_t* cr = D.cr();
  AddRoundRect(cr, R, Radii.FittedTo(R.Width(), R.Height()));
  SetSourceColor(cr, Color, 1.0);
  cairo_fill(cr);
}

void FillRoundRing(HDC DC, const TRect& Outer, const TCornerRadii& OuterRadii, const TRect& Inner,
                   const TCornerRadii& InnerRadii, const std::array<TColor, 4>& SideColors) {
  if (!DC || Outer.IsEmpty()) return;
  const TCornerRadii OR = OuterRadii.FittedTo(Outer.Width(), Outer.Height());
  const TCornerRadii IR = InnerRadii.FittedTo(Inner.Width(), Inner.Height());
  const bool OneColour = std::all_of(SideColors.begin(), SideColors.end(),
                                     [&](TColor C) { return C == SideColors[0]; });
  TDrawScope D(*DC);
  cairo_t* cr = D.cr();
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  auto Ring = [&] {
    AddRoundRect(cr, Outer, OR);
    if (!Inner.IsEmpty()) AddRoundRect(cr, Inner, IR);
  };
  if (OneColour) {
    if (SideColors[0] == clNone) return;
    Ring();
    SetSourceColor(cr, SideColors[0], 1.0);
    cairo_fill(cr);
    return;
  }
  // Each side: the ring clipped to the figure from the box's middle through its inner corners
  // and on along the corner diagonals, far past the outer corners.
  const double OL = Outer.Left, OT = Outer.Top, ORt = Outer.Right, OB = Outer.Bottom;
  const double IL = Inner.Left, IT = Inner.Top, IRt = Inner.Right, IB = Inner.Bottom;
  // Corners: outer and inner, in the order bottom-left, top-left, top-right, bottom-right
  // (side K runs from corner K to corner K + 1: left, top, right, bottom).
  const double OX[4] = {OL, OL, ORt, ORt}, OY[4] = {OB, OT, OT, OB};
  const double IX[4] = {IL, IL, IRt, IRt}, IY[4] = {IB, IT, IT, IB};
  for (int K = 0; K < 4; ++K) {
    if (SideColors[K] == clNone) continue;
    const int J = (K + 1) % 4;
    cairo_save(cr);
    // The diagonals through the corners, pushed far outwards past the outer box.
    auto Far = [&](int C, double& X, double& Y) {
      const double DX = OX[C] - IX[C], DY = OY[C] - IY[C];
      const double Len = std::hypot(DX, DY);
      if (Len < 1e-9) {
        X = OX[C];
        Y = OY[C];
        return;
      }
      X = OX[C] + DX / Len * 1000;
      Y = OY[C] + DY / Len * 1000;
    };
    double AX, AY, BX, BY;
    Far(K, AX, AY);
    Far(J, BX, BY);
    // From the middle of the box, so that curves running inside the padding box's corners
    // belong to a side too.
    cairo_move_to(cr, (OL + ORt) / 2, (OT + OB) / 2);
    cairo_line_to(cr, IX[K], IY[K]);
    cairo_line_to(cr, AX, AY);
    cairo_line_to(cr, BX, BY);
    cairo_line_to(cr, IX[J], IY[J]);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    Ring();
    SetSourceColor(cr, SideColors[K], 1.0);
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

void StrokeRoundRect(HDC DC, const TRect& R, const TCornerRadii& Radii, double Width, TColor Color,
                     const std::vector<double>& Dashes, bool RoundCaps) {
  if (!DC || Width <= 0 || Color == clNone) return;
  TDrawScope D(*DC);
  cairo_t* cr = D.cr();
  // The middle line of a border of odd width lies on pixel centres.
  const double H = std::fmod(Width, 2.0) == 1.0 ? 0.5 : 0.0;
  AddRoundRect(cr, R.Left + H, R.Top + H, R.Right - H, R.Bottom - H,
               Radii.FittedTo(R.Width(), R.Height()));
  cairo_set_line_width(cr, Width);
  cairo_set_line_cap(cr, RoundCaps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  if (!Dashes.empty()) cairo_set_dash(cr, Dashes.data(), int(Dashes.size()), 0);
  SetSourceColor(cr, Color, 1.0);
  cairo_stroke(cr);
}

void FillBoxShadow(HDC DC, const TRect& Box, const TCornerRadii& Radii, int DX, int DY, int Blur,
                   int Spread, TColor Color, double Alpha, bool Inset) {
  if (!DC || Box.IsEmpty() || Color == clNone || Alpha <= 0) return;
  Blur = std::clamp(Blur, 0, 300);
  Spread = std::clamp(Spread, -2000, 2000);
  const TCornerRadii BoxR = Radii.FittedTo(Box.Width(), Box.Height());
  // The shadow's shape: the box moved and grown by the spread (shrunk for inset shadows).
  const int S = Inset ? -Spread : Spread;
  TRect Shape(Box.Left + DX - S, Box.Top + DY - S, Box.Right + DX + S, Box.Bottom + DY + S);
  const TCornerRadii ShapeR = BoxR.Inset(-S, -S, -S, -S);
  // The mask covers the shape and its blur; an inset shadow's mask is the box less the shape.
  const int Margin = Blur + 2;
  const TRect Area = Inset ? TRect(Box.Left - Margin, Box.Top - Margin, Box.Right + Margin,
                                   Box.Bottom + Margin)
                           : TRect(Shape.Left - Margin, Shape.Top - Margin, Shape.Right + Margin,
                                   Shape.Bottom + Margin);
  const int W = Area.Width(), H = Area.Height();
  if (W <= 0 || H <= 0 || int64_t{W} * H > 64LL * 1024 * 1024) return;
  cairo_surface_t* Mask = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  if (cairo_surface_status(Mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(Mask);
    return;
  }
  {
    cairo_t* M = cairo_create(Mask);
    cairo_translate(M, -Area.Left, -Area.Top);
    cairo_set_fill_rule(M, CAIRO_FILL_RULE_EVEN_ODD);
    if (Inset) cairo_rectangle(M, Area.Left, Area.Top, W, H);
    if (!Shape.IsEmpty()) AddRoundRect(M, Shape, ShapeR.FittedTo(Shape.Width(), Shape.Height()));
    cairo_set_source_rgba(M, 0, 0, 0, 1);
    cairo_fill(M);
    cairo_destroy(M);
  }
  if (Blur > 0) {
    // Three box blurs come close to the Gaussian of standard deviation Blur / 2 that CSS asks.
    cairo_surface_flush(Mask);
    const int Stride = cairo_image_surface_get_stride(Mask);
    uint8_t* Data = cairo_image_surface_get_data(Mask);
    std::vector<uint8_t> Px(Data, Data + size_t(Stride) * H);
    const double Sigma = Blur / 2.0;
    const int Rad = std::max(1, int(std::lround((std::sqrt(4 * Sigma * Sigma + 1) - 1) / 2)));
    for (int Pass = 0; Pass < 3; ++Pass) {
      BoxBlur(Px, W, H, Stride, Rad, true);
      BoxBlur(Px, W, H, Stride, Rad, false);
    }
    std::copy(Px.begin(), Px.end(), Data);
    cairo_surface_mark_dirty(Mask);
  }
  TDrawScope D(*DC);
  cairo_t* cr = D.cr();
  // Outset shadows show outside the box, inset ones inside it.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  if (!Inset) cairo_rectangle(cr, Area.Left, Area.Top, W, H);
  AddRoundRect(cr, Box, BoxR);
  cairo_clip(cr);
  SetSourceColor(cr, Color, Alpha);
  cairo_mask_surface(cr, Mask, Area.Left, Area.Top);
  cairo_surface_destroy(Mask);
}

void FillLinearGradient(HDC DC, const TRect& R, const TCornerRadii& Radii, double AngleDeg,
                        const std::vector<TGradientStop>& Stops) {
  if (!DC || R.IsEmpty() || Stops.empty()) return;
  const double A = AngleDeg * M_PI / 180;
  const double SX = std::sin(A), SY = -std::cos(A);
  const double Len = std::fabs(R.Width() * SX) + std::fabs(R.Height() * SY);
  const double CX = (R.Left + R.Right) / 2.0, CY = (R.Top + R.Bottom) / 2.0;
  cairo_pattern_t* P = cairo_pattern_create_linear(CX - SX * Len / 2, CY - SY * Len / 2,
                                                   CX + SX * Len / 2, CY + SY * Len / 2);
  for (const TGradientStop& St : Stops) {
    const TColor C = ColorToRGB(St.Color);
    cairo_pattern_add_color_stop_rgba(P, std::clamp(St.Offset, 0.0, 1.0), GetRValue(C) / 255.0,
                                      GetGValue(C) / 255.0, GetBValue(C) / 255.0,
                                      std::clamp(St.Alpha, 0.0, 1.0));
  }
  cairo_pattern_set_extend(P, CAIRO_EXTEND_PAD);
  TDrawScope D(*DC);
  cairo_t* cr = D.cr();
  AddRoundRect(cr, R, Radii.FittedTo(R.Width(), R.Height()));
  cairo_set_source(cr, P);
  cairo_fill(cr);
  cairo_pattern_destroy(P);
}

}  // namespace pagivo
