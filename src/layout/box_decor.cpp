/*
 * Turns the written text of border-radius, outline, box-shadow, gradient backgrounds and
 * background-size into a `TBoxDecor`, then paints from it. `Read` gathers the property strings and
 * hands them to one reader per feature; it yields null when none of them finds something to paint.
 * Lengths that may be percentages stay as text and are converted against the actual box at paint
 * time, so one object can serve boxes of different sizes. `EmSize` and `ExSize` must be set before
 * the readers run, because they convert lengths with them. The painters share `FRounded`, which
 * chooses between curved and plain rectangular drawing, and `Radii`, which supplies the corner
 * curves.
 */
#include "layout/box_decor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/strings.h"
#include "layout/borders.h"
#include "platform/canvas.h"
#include "platform/region.h"
#include "style/css_colors.h"
#include "style/length_conv.h"
#include "style/properties.h"

namespace pagivo {

namespace {

// The words of a value split at spaces outside parentheses ("rgb(1, 2, 3)" stays one word),
// and the whole value cut at top-level commas first when Commas.
std::vector<htString> Words(const htString& V, htChar Sep) {
  // Depth counts open parentheses, and a stray closing one cannot take it below 0. Pieces that are
  // empty after trimming are dropped, so doubled spaces or a trailing comma add no entry. A space
  // as `Sep` stands for tabs and line ends too.
  std::vector<htString> Out;
  htString Cur;
  int Depth = 0;
  for (htChar C : V) {
    if (C == u'(') ++Depth;
    if (C == u')') Depth = std::max(0, Depth - 1);
    const bool Cut = Depth == 0 && (Sep == u' ' ? (C == u' ' || C == u'\t' || C == u'\n' || C == u'\r')
                                                : C == Sep);
    if (Cut) {
      if (!htTrim(Cur).empty()) Out.push_back(htTrim(Cur));
      Cur.clear();
    } else {
      Cur.push_back(C);
    }
  }
  if (!htTrim(Cur).empty()) Out.push_back(htTrim(Cur));
  return Out;
}

// A test of the first character alone: "10px" and "-.5em" pass, "auto" does not. Whether the rest
// is a valid number and unit is settled by `Length`, so callers that must reject bad input look at
// its Ok as well.
bool IsLength(const htString& W) {
  if (W.empty()) return false;
  const htChar C = W[0];
  return (C >= u'0' && C <= u'9') || C == u'.' || C == u'-' || C == u'+';
}

// A length in pixels (percentages of Base); Ok false when W is no length.
int Length(const htString& W, int Base, int Em, int Ex, bool& Ok) {
  // The sentinel lies outside the lengths a style would give, so a real 0 and a failed conversion
  // can be told apart. Failure returns 0, which lets callers that ignore Ok treat a missing length
  // as none.
  constexpr int Bad = INT32_MIN;
  const int V = LengthConv(htLowerCase(W), false, Base, Em, Ex, Bad);
  Ok = V != Bad;
  return Ok ? V : 0;
}

// "currentcolor" succeeds with `clNone`, because the text colour is not known here; the shadow
// painters put their Foreground argument in its place. Opacity is scaled from 0..255 to 0..1.
bool ReadColour(const htString& W, TColor& C, double& Alpha) {
  Byte Op = 255;
  if (htSameText(W, u"currentcolor")) {
    C = clNone;
    Alpha = 1;
    return true;
  }
  if (!ColorAndOpacityFromString(W, false, C, Op)) return false;
  Alpha = Op / 255.0;
  return true;
}

// Whether a canvas clip covers a region test: the painting functions need a device handle.
HDC HandleOf(TCanvas* Canvas) { return Canvas ? Canvas->Handle() : nullptr; }

}  // namespace

// The result is null both when nothing was written and when what was written proved invalid, so a
// caller needs just the one null test.
std::shared_ptr<const TBoxDecor> TBoxDecor::Read(const TnzoHtProperties& P, int EmSize,
                                                 int ExSize) {
  htString Radius;  // the four corners' radii as a border-radius shorthand would write them
  {
    htString X, Y;
    bool Any = false;
    for (ThtPropertyIndex I : {piBorderTopLeftRadius, piBorderTopRightRadius,
                               piBorderBottomRightRadius, piBorderBottomLeftRadius}) {
      // A corner has one radius or a horizontal and a vertical one; `front` and `back` of a single
      // word are the same, so it serves for both axes. With top-left "10px 5px" and the others
      // unset the text becomes "10px 0 0 0 / 5px 0 0 0", which `ReadRadius` takes like any
      // shorthand.
      std::vector<htString> W = Words(P.GetWritten(I), u' ');
      if (W.empty() || W.size() > 2) W = {u"0"};
      else Any = true;
      X += W[0] + u" ";
      Y += W.back() + u" ";
    }
    if (Any) Radius = X + u"/ " + Y;
  }
  htString Outline;  // width, style and colour together, as the outline shorthand has them
  for (ThtPropertyIndex I : {piOutlineWidth, piOutlineStyle, piOutlineColor}) {
    const htString W = htTrim(P.GetWritten(I));
    if (!W.empty() && W != u"inherit") Outline += (Outline.empty() ? u"" : u" ") + W;
  }
  if (P.GetWritten(piOutlineStyle).empty()) Outline.clear();  // no style: no outline
  const htString Shadow = P.GetWritten(piBoxShadow);
  htString Image = P.GetWritten(BackgroundImage);
  // The layer list is kept just when it holds a gradient. Otherwise `FLayers` stays empty, and
  // `PaintBackgroundLayers` then treats the picture as the single layer.
  if (htLowerCase(Image).find(u"linear-gradient(") == htString::npos) Image.clear();
  htString Size = P.GetWritten(piBackgroundSize);
  if (Size == u"auto") Size.clear();  // what every background shorthand writes
  if (Radius.empty() && Outline.empty() && Shadow.empty() && Image.empty() && Size.empty())
    return nullptr;
  auto D = std::make_shared<TBoxDecor>();
  // These two come before the readers, which convert em and ex lengths with them. A size of 0 or
  // less falls back to 16, and ex to half of em.
  D->EmSize = EmSize > 0 ? EmSize : 16;
  D->ExSize = ExSize > 0 ? ExSize : D->EmSize / 2;
  if (VarIsInt(P.Props[Color])) D->Foreground = VarToColor(P.Props[Color]);
  // Every reader runs (each sets its own part), so they are not joined with ||.
  const bool Rounded = D->ReadRadius(Radius), Outlined = D->ReadOutline(Outline),
             Shadowed = D->ReadShadows(Shadow), Layered = D->ReadLayers(Image),
             Sized = D->ReadBackgroundSize(Size);
  const bool Any = Rounded || Outlined || Shadowed || Layered || Sized;
  // Needs the outline reader to have run. A missing or malformed offset converts to 0, so Ok is
  // not looked at.
  if (D->HasOutline()) {
    bool Ok;
    D->OutlineOffset = Length(P.GetWritten(piOutlineOffset), 0, D->EmSize, D->ExSize, Ok);
  }
  return Any ? D : nullptr;
}

// Keeps the radii as text in `RadiusX` and `RadiusY`, in the order top-left, top-right,
// bottom-right, bottom-left that every later use of the indices 0 to 3 relies on. An invalid value
// leaves `FRounded` false, and the box is then painted square.
bool TBoxDecor::ReadRadius(const htString& V) {
  FRounded = false;
  if (V.empty()) return false;
  std::vector<htString> X, Y;
  bool Slash = false;
  for (const htString& W : Words(V, u' ')) {
    // "a/b" without spaces is three parts.
    size_t P = 0;
    // For "10px/5px" the first pass puts "10px" in X and sets P to 5, the second puts "5px" in Y
    // and stops. The `<=` admits P equal to the size, as after a trailing slash, where the part is
    // empty and is skipped.
    while (P <= W.size()) {
      const size_t S = W.find(u'/', P);
      const htString Part = W.substr(P, S == htString::npos ? htString::npos : S - P);
      if (!Part.empty()) (Slash ? Y : X).push_back(Part);
      if (S == htString::npos) break;
      if (Slash) return false;
      Slash = true;
      P = S + 1;
    }
  }
  // A slash must have vertical radii after it, and a second slash has already been refused above.
  if (X.empty() || X.size() > 4 || Y.size() > 4 || (Slash && Y.empty())) return false;
  for (const auto* L : {&X, &Y})
    for (const htString& W : *L)
      if (!IsLength(W)) return false;
  // One to four values spread over the corners as margins do over the sides.
  auto Spread = [](const std::vector<htString>& L, std::array<htString, 4>& Out) {
    switch (L.size()) {
      case 1: Out = {L[0], L[0], L[0], L[0]}; break;
      case 2: Out = {L[0], L[1], L[0], L[1]}; break;
      case 3: Out = {L[0], L[1], L[2], L[1]}; break;
      default: Out = {L[0], L[1], L[2], L[3]}; break;
    }
  };
  Spread(X, RadiusX);
  // Without a slash the horizontal list serves for the vertical radii too. Three values a b c give
  // top-left a, top-right b, bottom-right c and bottom-left b.
  Spread(Y.empty() ? X : Y, RadiusY);
  // A trial box of 1000 by 1000 gives percentages something to be measured against, so "50%"
  // counts as rounded while "0" does not. The radii used for painting are worked out again for the
  // real box.
  const TCornerRadii R = Radii(TRect(0, 0, 1000, 1000));
  FRounded = R.Any();
  return FRounded;
}

// The words may come in any order, since each is recognised by its form. The style starts as none
// and is set by a style word or "auto", so a width or colour alone makes no outline.
bool TBoxDecor::ReadOutline(const htString& V) {
  OutlineStyle = bssNone;
  if (V.empty()) return false;
  bool Ok = true;
  for (const htString& W0 : Words(V, u' ')) {
    const htString W = htLowerCase(W0);
    ThtBorderStyle St;
    double Alpha;
    TColor C;
    if (W == u"thin") OutlineWidth = 1;
    else if (W == u"medium") OutlineWidth = 3;
    else if (W == u"thick") OutlineWidth = 5;
    else if (W == u"auto") OutlineStyle = bssSolid;
    else if (TryStrToBorderStyle(W, St)) OutlineStyle = St;
    else if (IsLength(W)) {
      bool LOk;
      OutlineWidth = std::max(0, Length(W, 0, EmSize, ExSize, LOk));
      Ok = Ok && LOk;
    } else if (ReadColour(W, C, Alpha)) OutlineColor = Alpha > 0 ? C : clNone;
    else Ok = false;
  }
  // One word that cannot be read voids the outline: clearing the style is enough, whatever width
  // or colour was stored before it.
  if (!Ok) OutlineStyle = bssNone;
  return HasOutline();
}

// Splits at commas into shadows, then at spaces into words. Lengths are told apart by their order
// alone, while "inset" and the colour may stand anywhere among them.
bool TBoxDecor::ReadShadows(const htString& V) {
  FShadows.clear();
  if (V.empty() || htSameText(htTrim(V), u"none")) return false;
  for (const htString& One : Words(V, u',')) {
    TBoxShadow S;
    std::vector<int> Lengths;
    bool Ok = true;
    for (const htString& W : Words(One, u' ')) {
      if (htSameText(W, u"inset")) {
        S.Inset = true;
      } else if (IsLength(W)) {
        bool LOk;
        Lengths.push_back(Length(W, 0, EmSize, ExSize, LOk));
        Ok = Ok && LOk;
      } else if (!ReadColour(W, S.Color, S.Alpha)) {
        Ok = false;
      }
    }
    // An invalid shadow drops the whole declaration, as CSS does.
    if (!Ok || Lengths.size() < 2 || Lengths.size() > 4) {
      FShadows.clear();
      return false;
    }
    // "2px 3px 4px 1px" gives DX 2, DY 3, Blur 4 and Spread 1. Offsets and spread may be negative;
    // a negative blur is raised to 0.
    S.DX = Lengths[0];
    S.DY = Lengths[1];
    if (Lengths.size() > 2) S.Blur = std::max(0, Lengths[2]);
    if (Lengths.size() > 3) S.Spread = Lengths[3];
    FShadows.push_back(S);
  }
  return !FShadows.empty();
}

// `FLayers` keeps one entry per written layer so that indices match the painting order: a gradient
// fills its entry, other layers leave theirs empty. "url(a.png), linear-gradient(red, blue)" gives
// two entries, the first empty, with `FPictureLayer` 0.
bool TBoxDecor::ReadLayers(const htString& V) {
  FLayers.clear();
  FPictureLayer = -1;
  FHasGradients = false;
  for (const htString& Layer : Words(V, u',')) {
    const htString L = htLowerCase(Layer);
    if (L.rfind(u"linear-gradient(", 0) == 0) {
      std::optional<TLinearGradient> G = ReadGradient(Layer);
      if (!G) {
        // One bad layer drops the declaration.
        FLayers.clear();
        FPictureLayer = -1;
        FHasGradients = false;
        return false;
      }
      FLayers.push_back(std::move(G));
      FHasGradients = true;
      continue;
    }
    if (L.rfind(u"url(", 0) == 0 && FPictureLayer < 0) FPictureLayer = int(FLayers.size());
    FLayers.emplace_back();
  }
  return FHasGradients;
}

// Works on a lower-cased copy, which is why the keywords and units below are compared in lower
// case. An empty result means the text is invalid, and `ReadLayers` then gives up the whole list.
std::optional<TLinearGradient> TBoxDecor::ReadGradient(const htString& V) {
  const htString L = htLowerCase(htTrim(V));
  const size_t Open = L.find(u'(');
  if (L.rfind(u"linear-gradient(", 0) != 0 || L.empty() || L.back() != u')') return {};
  // The count takes off the opening part and the closing parenthesis: in "linear-gradient(red,
  // blue)" Open is 15 and the size 26, so 9 characters remain, "red, blue".
  std::vector<htString> Parts = Words(L.substr(Open + 1, L.size() - Open - 2), u',');
  if (Parts.empty()) return {};
  TLinearGradient G;
  // The direction: an angle or "to" a side or corner.
  const std::vector<htString> First = Words(Parts[0], u' ');
  // From is the index of the first colour stop. It stays 0 when the first part is no direction, so
  // that part is then read as a stop.
  size_t From = 0;
  if (!First.empty() && First[0] == u"to") {
    bool Top = false, Bottom = false, Left = false, Right = false;
    for (size_t I = 1; I < First.size(); ++I) {
      const htString& W = First[I];
      if (W == u"top") Top = true;
      else if (W == u"bottom") Bottom = true;
      else if (W == u"left") Left = true;
      else if (W == u"right") Right = true;
      else return {};
    }
    if ((Top && Bottom) || (Left && Right) || First.size() < 2 || First.size() > 3) return {};
    // Corners are numbered clockwise from top right: 1 top right, 2 bottom right, 3 bottom left, 4
    // top left. Their angle depends on the shape of the box and is left to `AngleFor`; a plain
    // side has a fixed angle, 0 pointing up and growing clockwise.
    if ((Top || Bottom) && (Left || Right))
      G.Corner = Top ? (Right ? 1 : 4) : (Right ? 2 : 3);
    else
      G.Angle = Top ? 0 : Right ? 90 : Bottom ? 180 : 270;
    From = 1;
  } else if (First.size() == 1 && IsLength(First[0])) {
    long double N;
    htString Unit;
    if (!ParseNumberAndUnit(First[0], N, Unit)) return {};
    // Everything is stored in degrees: "0.25turn" and "100grad" both become 90. A number without a
    // unit is accepted just for 0, and a length such as "10px" is refused.
    if (Unit == u"deg") G.Angle = double(N);
    else if (Unit == u"turn") G.Angle = double(N) * 360;
    else if (Unit == u"rad") G.Angle = double(N) * 180 / M_PI;
    else if (Unit == u"grad") G.Angle = double(N) * 0.9;
    else if (!(Unit.empty() && N == 0)) return {};
    else G.Angle = 0;
    From = 1;
  }
  for (size_t I = From; I < Parts.size(); ++I) {
    const std::vector<htString> W = Words(Parts[I], u' ');
    if (W.empty() || W.size() > 3) return {};
    TLinearGradient::TStop S;
    // The black is a placeholder: `Resolve` gives a stop of opacity 0 the colours of its
    // neighbours.
    if (W[0] == u"transparent") {
      S.Color = clBlack;
      S.Alpha = 0;
    } else if (!ReadColour(W[0], S.Color, S.Alpha) || S.Color == clNone) {
      return {};
    }
    for (size_t K = 1; K < W.size(); ++K) {
      if (!IsLength(W[K])) return {};
      S.Position = W[K];
      G.Stops.push_back(S);  // "red 10% 20%" is two stops
    }
    if (W.size() == 1) G.Stops.push_back(S);
  }
  // `Resolve` takes the front and back of the stop list without testing for empty, so a shorter
  // list must not get through.
  if (G.Stops.size() < 2) return {};
  return G;
}

// An empty `BgSizeW` together with an empty keyword is the mark for "no size", which
// `BackgroundTile` tests. That is why "auto auto" clears the width again: the picture then keeps
// its own size.
bool TBoxDecor::ReadBackgroundSize(const htString& V) {
  BgSizeKeyword.clear();
  BgSizeW.clear();
  BgSizeH.clear();
  // Of several layers' sizes the first is the one painted.
  const std::vector<htString> Layers = Words(htLowerCase(V), u',');
  if (Layers.empty()) return false;
  const std::vector<htString> W = Words(Layers[0], u' ');
  if (W.size() == 1 && (W[0] == u"cover" || W[0] == u"contain")) {
    BgSizeKeyword = W[0];
    return true;
  }
  if (W.empty() || W.size() > 2) return false;
  for (const htString& X : W)
    if (X != u"auto" && !IsLength(X)) return false;
  BgSizeW = W[0];
  BgSizeH = W.size() > 1 ? W[1] : htString(u"auto");
  if (BgSizeW == u"auto" && BgSizeH == u"auto") BgSizeW.clear();
  return !BgSizeW.empty();
}

// Finds the size of one picture tile for a padding box; false means no size applies and the tile
// is left at 0 by 0.
bool TBoxDecor::BackgroundTile(int PicW, int PicH, const TRect& PadBox, int& TileW,
                               int& TileH) const {
  TileW = TileH = 0;
  const int AW = PadBox.Width(), AH = PadBox.Height();
  if (PicW < 1 || PicH < 1 || AW < 1 || AH < 1) return false;
  if (!BgSizeKeyword.empty()) {
    // Cover takes the larger scale so that no gap is left, contain the smaller so that the whole
    // picture fits. A 100 by 50 picture in a 200 by 200 box has scales 2 and 4: cover gives 400 by
    // 200, contain 200 by 100.
    const double SX = double(AW) / PicW, SY = double(AH) / PicH;
    const double S = BgSizeKeyword == u"cover" ? std::max(SX, SY) : std::min(SX, SY);
    TileW = std::max(1, int(std::lround(PicW * S)));
    TileH = std::max(1, int(std::lround(PicH * S)));
    return true;
  }
  if (BgSizeW.empty()) return false;
  bool Ok;
  // Percentages count against the padding box, the width for W and the height for H. An "auto"
  // side is 0 until it is derived below.
  int W = BgSizeW == u"auto" ? 0 : Length(BgSizeW, AW, EmSize, ExSize, Ok);
  int H = BgSizeH == u"auto" ? 0 : Length(BgSizeH, AH, EmSize, ExSize, Ok);
  // An "auto" side keeps the picture's proportions.
  if (W <= 0 && H <= 0) return false;
  // For "auto 100px" and a 100 by 50 picture, W becomes 100 * 100 / 50 = 200. The cap at 32767
  // comes after this, so the derived side is limited as well.
  if (W <= 0) W = std::max(1, int(std::lround(double(PicW) * H / PicH)));
  if (H <= 0) H = std::max(1, int(std::lround(double(PicH) * W / PicW)));
  TileW = std::min(W, 32767);
  TileH = std::min(H, 32767);
  return true;
}

double TLinearGradient::AngleFor(int Width, int Height) const {
  if (Corner == 0) return Angle;
  // The corner angle is chosen so that the halfway colour runs through the two corners beside the
  // target. A 200 by 100 box gives A of about 26.6 degrees, so top right is 26.6 and bottom right
  // 153.4; a square gives 45 and 135.
  const double A = std::atan2(double(Height), double(Width)) * 180 / M_PI;
  switch (Corner) {
    case 1: return A;
    case 2: return 180 - A;
    case 3: return 180 + A;
    default: return 360 - A;
  }
}

// Turns the written positions into offsets along the gradient line, 0 at its start and 1 at its
// end. The result can hold more stops than were written, because a transparent stop between two
// others is split.
std::vector<TGradientStop> TLinearGradient::Resolve(int Width, int Height, int EmSize,
                                                    int ExSize) const {
  const double Rad = AngleFor(Width, Height) * M_PI / 180;
  // The length of the gradient line across the box: at 90 degrees a 200 by 100 box has length 200,
  // so a stop at 50px gets offset 0.25. A length of 0 is tested before dividing.
  const double Len = std::fabs(Width * std::sin(Rad)) + std::fabs(Height * std::cos(Rad));
  std::vector<TGradientStop> Out(Stops.size());
  std::vector<bool> Given(Stops.size());
  for (size_t I = 0; I < Stops.size(); ++I) {
    Out[I].Color = Stops[I].Color;
    Out[I].Alpha = Stops[I].Alpha;
    if (!Stops[I].Position.empty()) {
      long double N;
      htString Unit;
      if (ParseNumberAndUnit(Stops[I].Position, N, Unit)) {
        Given[I] = true;
        if (Unit == u"%") Out[I].Offset = double(N) / 100;
        else {
          bool Ok;
          Out[I].Offset = Len > 0 ? Length(Stops[I].Position, 0, EmSize, ExSize, Ok) / Len : 0;
        }
      }
    }
  }
  // The first and last default to the ends; a stop never goes back before an earlier one;
  // runs without positions share the room between their neighbours evenly.
  if (!Given.front()) Out.front().Offset = 0, Given.front() = true;
  // Marking the last stop as given also ends the search for the next given stop below, which has
  // no bounds test of its own.
  if (!Given.back()) Out.back().Offset = 1, Given.back() = true;
  // Positions of 30% and then 10% both become 0.3, a hard edge. This runs before the gaps are
  // filled, so the filled values lie between neighbours already in order.
  double Max = Out.front().Offset;
  for (size_t I = 0; I < Out.size(); ++I)
    if (Given[I]) Max = Out[I].Offset = std::max(Max, Out[I].Offset);
  for (size_t I = 1; I < Out.size();) {
    if (Given[I]) {
      ++I;
      continue;
    }
    size_t J = I;
    while (!Given[J]) ++J;
    const double A = Out[I - 1].Offset, B = Out[J].Offset;
    for (size_t K = I; K < J; ++K) Out[K].Offset = A + (B - A) * double(K - I + 1) / double(J - I + 1);
    I = J;
  }
  // Colours mix with their opacity (as premultiplied colours do): a fully transparent stop
  // takes the colour of the stop on either side, so red to transparent fades red, not grey.
  std::vector<TGradientStop> Mixed;
  for (size_t I = 0; I < Out.size(); ++I) {
    if (Out[I].Alpha > 0 || Out.size() < 2) {
      Mixed.push_back(Out[I]);
      continue;
    }
    // Red, transparent, blue becomes red, clear red, clear blue, blue, the middle two at the same
    // offset: the colour changes where nothing can be seen. At either end there is one neighbour
    // and so one stop.
    TGradientStop S = Out[I];
    if (I > 0) {
      S.Color = Out[I - 1].Color;
      Mixed.push_back(S);
    }
    if (I + 1 < Out.size()) {
      S.Color = Out[I + 1].Color;
      Mixed.push_back(S);
    }
  }
  return Mixed;
}

// The gradient is measured on the padding box, so angle and stops use its size, not the border
// box's. The curves start from the border box's radii and are moved in by the border widths, to
// follow the inner edge of the border.
void TBoxDecor::PaintGradient(TCanvas* Canvas, const TRect& BorderBox, const TRect& PadBox,
                              const TLinearGradient& G) const {
  HDC DC = HandleOf(Canvas);
  if (!DC || PadBox.IsEmpty()) return;
  const TCornerRadii R =
      FRounded ? Radii(BorderBox).Inset(PadBox.Left - BorderBox.Left, PadBox.Top - BorderBox.Top,
                                        BorderBox.Right - PadBox.Right,
                                        BorderBox.Bottom - PadBox.Bottom)
               : TCornerRadii{};
  FillLinearGradient(DC, PadBox, R, G.AngleFor(PadBox.Width(), PadBox.Height()),
                     G.Resolve(PadBox.Width(), PadBox.Height(), EmSize, ExSize));
}

// The colour goes down first and the layers over it from last to first, since the first one
// written is on top. PaintPicture is called at the picture's place in that order, and may be empty
// when there is no picture.
void TBoxDecor::PaintBackgroundLayers(TCanvas* Canvas, const TRect& BorderBox,
                                      const TRect& PadBox, const TRect& Visible, TColor Color,
                                      const std::function<bool()>& PaintPicture) const {
  HDC DC = HandleOf(Canvas);
  if (!DC) return;
  if (Color != clNone) {
    // A rounded colour is filled over the whole border box, a square one just over Visible. The
    // brush is put back afterwards because the canvas is shared with other painting.
    if (FRounded) {
      PaintBackground(Canvas, BorderBox, Color);
    } else if (!Visible.IsEmpty()) {
      TBrush Save = Canvas->Brush();
      Canvas->Brush().Color = ThemedColor(Color);
      Canvas->Brush().Style = bsSolid;
      Canvas->FillRect(Visible);
      Canvas->Brush() = Save;
    }
  }
  // Without a layer list (a picture alone under rounded corners) the picture is the only layer.
  const int Count = FLayers.empty() ? 1 : int(FLayers.size());
  const int Picture = FLayers.empty() ? 0 : FPictureLayer;
  for (int I = Count - 1; I >= 0; --I) {
    if (I == Picture) {
      if (!PaintPicture) continue;
      // Saved stays 0 unless a clip was set, so the restore is matched to a save. The clip must be
      // lifted before the next layer is painted.
      int Saved = 0;
      if (FRounded) ClipToPadding(Canvas, BorderBox, PadBox, Saved);
      PaintPicture();
      if (Saved) RestoreDC(DC, Saved);
    } else if (I < int(FLayers.size()) && FLayers[I]) {
      PaintGradient(Canvas, BorderBox, PadBox, *FLayers[I]);
    }
  }
}

// Horizontal radii take percentages of the width and vertical ones of the height, so "50%" on a
// 200 by 100 box gives 100 and 50. A corner with either radius at 0 is square, so both are cleared
// before the radii are fitted to the box.
TCornerRadii TBoxDecor::Radii(const TRect& BorderBox) const {
  TCornerRadii R;
  for (int I = 0; I < 4; ++I) {
    bool Ok;
    R.X[I] = std::max(0, Length(RadiusX[I], BorderBox.Width(), EmSize, ExSize, Ok));
    R.Y[I] = std::max(0, Length(RadiusY[I], BorderBox.Height(), EmSize, ExSize, Ok));
    if (R.X[I] <= 0 || R.Y[I] <= 0) R.X[I] = R.Y[I] = 0;
  }
  return R.FittedTo(BorderBox.Width(), BorderBox.Height());
}

void TBoxDecor::PaintOuterShadows(TCanvas* Canvas, const TRect& BorderBox, TColor Foreground) const {
  HDC DC = HandleOf(Canvas);
  if (!DC) return;
  const TCornerRadii R = FRounded ? Radii(BorderBox) : TCornerRadii{};
  // The first shadow is on top: paint from the last.
  for (auto It = FShadows.rbegin(); It != FShadows.rend(); ++It)
    if (!It->Inset)
      FillBoxShadow(DC, BorderBox, R, It->DX, It->DY, It->Blur, It->Spread,
                    It->Color == clNone ? Foreground : It->Color, It->Alpha, false);
}

// Works from the padding box, with the radii moved in by the border widths, so the shadow begins
// at the inner edge of the border. The order is from last to first, as for the outer shadows.
void TBoxDecor::PaintInnerShadows(TCanvas* Canvas, const TRect& BorderBox, const TRect& PadBox,
                                  TColor Foreground) const {
  HDC DC = HandleOf(Canvas);
  if (!DC) return;
  const TCornerRadii R =
      FRounded ? Radii(BorderBox).Inset(PadBox.Left - BorderBox.Left, PadBox.Top - BorderBox.Top,
                                        BorderBox.Right - PadBox.Right,
                                        BorderBox.Bottom - PadBox.Bottom)
               : TCornerRadii{};
  for (auto It = FShadows.rbegin(); It != FShadows.rend(); ++It)
    if (It->Inset)
      FillBoxShadow(DC, PadBox, R, It->DX, It->DY, It->Blur, It->Spread,
                    It->Color == clNone ? Foreground : It->Color, It->Alpha, true);
}

void TBoxDecor::PaintBackground(TCanvas* Canvas, const TRect& BorderBox, TColor Color) const {
  if (HDC DC = HandleOf(Canvas)) FillRoundRect(DC, BorderBox, Radii(BorderBox), ThemedColor(Color));
}

// On true, Saved holds the saved state of the device context and the caller must restore it to
// lift the clip. On false no clip was set and Saved is unchanged.
bool TBoxDecor::ClipToPadding(TCanvas* Canvas, const TRect& BorderBox, const TRect& PadBox,
                              int& Saved) const {
  HDC DC = HandleOf(Canvas);
  if (!DC || PadBox.IsEmpty()) return false;
  const TCornerRadii R =
      Radii(BorderBox)
          .Inset(PadBox.Left - BorderBox.Left, PadBox.Top - BorderBox.Top,
                 BorderBox.Right - PadBox.Right, BorderBox.Bottom - PadBox.Bottom)
          .FittedTo(PadBox.Width(), PadBox.Height());
  // One rectangle a row through the corners, one for the straight middle.
  std::vector<TRect> Rows;
  const int H = PadBox.Height();
  const int TopRows = int(std::ceil(std::max(R.Y[0], R.Y[1])));
  const int BottomRows = int(std::ceil(std::max(R.Y[2], R.Y[3])));
  auto Cut = [](double RX, double RY, double DY) {  // how far a corner cuts into row DY
    // DY is the distance from the row's centre to the nearer horizontal edge, and the cut follows
    // an ellipse. With both radii 10 the first row has DY 0.5 and T 0.95, so the cut is about 6.9
    // and rounds to 7 pixels. From DY = RY on, nothing is cut.
    if (RX <= 0 || RY <= 0 || DY >= RY) return 0.0;
    const double T = (RY - DY) / RY;
    return RX - RX * std::sqrt(std::max(0.0, 1 - T * T));
  };
  for (int Y = 0; Y < H; ++Y) {
    const double CY = Y + 0.5;
    double L = 0, Rt = 0;
    if (Y < TopRows) {
      L = Cut(R.X[0], R.Y[0], CY);
      Rt = Cut(R.X[1], R.Y[1], CY);
    } else if (Y >= H - BottomRows) {
      L = Cut(R.X[3], R.Y[3], H - CY);
      Rt = Cut(R.X[2], R.Y[2], H - CY);
    } else {
      // The middle rows are uncut and go in as one rectangle; setting Y one short lets the loop's
      // increment land on the first bottom row. A height of 100 with radii of 10 makes 10 + 1 + 10
      // = 21 rectangles.
      Rows.push_back(TRect(PadBox.Left, PadBox.Top + Y, PadBox.Right, PadBox.Bottom - BottomRows));
      Y = H - BottomRows - 1;
      continue;
    }
    const int XL = PadBox.Left + int(std::lround(L)), XR = PadBox.Right - int(std::lround(Rt));
    if (XR > XL) Rows.push_back(TRect(XL, PadBox.Top + Y, XR, PadBox.Top + Y + 1));
  }
  if (Rows.empty()) return false;
  // The region is in logical units; the clip is kept in device pixels.
  for (TRect& Q : Rows) {
    TPoint P[2] = {TPoint{Q.Left, Q.Top}, TPoint{Q.Right, Q.Bottom}};
    LPtoDP(DC, P, 2);
    // The mapping to device units may flip an axis, so the corners are put in order again.
    Q = TRect(std::min(P[0].X, P[1].X), std::min(P[0].Y, P[1].Y), std::max(P[0].X, P[1].X),
              std::max(P[0].Y, P[1].Y));
  }
  HRGN Rgn = ExtCreateRegion(Rows);
  if (!Rgn) return false;
  // The state is saved before the clip is narrowed, or restoring would not undo it. RGN_AND keeps
  // the clip that was already in force.
  Saved = SaveDC(DC);
  ExtSelectClipRgn(DC, Rgn, RGN_AND);
  DeleteObject(Rgn);
  return true;
}

void TBoxDecor::PaintBorder(TCanvas* Canvas, const TRect& BorderBox, const TRect& PadBox,
                            const ThtRectColors& Colors, const ThtRectStyles& Styles) const {
  HDC DC = HandleOf(Canvas);
  if (!DC) return;
  std::array<TColor, 4> C;
  bool Any = false;
  for (int K = 0; K < 4; ++K) {
    const bool Shows = Styles[K] != bssNone && Colors[K] != clNone;
    // From here on `clNone` marks a side that is not painted, either for want of a style or of a
    // colour.
    C[K] = Shows ? ThemedColor(Colors[K]) : clNone;
    Any = Any || Shows;
  }
  if (!Any || BorderBox == PadBox) return;
  const TCornerRadii R = Radii(BorderBox);
  // One dashed, dotted or double border all round, as most rounded boxes have: drawn along the
  // curves in its style.
  const int W = PadBox.Left - BorderBox.Left;
  // Widths, themed colours and styles must agree on all four sides, because the branches below
  // draw the border as one closed figure with a single width and style.
  const bool Uniform = W > 0 && PadBox.Top - BorderBox.Top == W &&
                       BorderBox.Right - PadBox.Right == W && BorderBox.Bottom - PadBox.Bottom == W &&
                       std::all_of(C.begin(), C.end(), [&](TColor X) { return X == C[0]; }) &&
                       std::all_of(Styles.begin(), Styles.end(),
                                   [&](ThtBorderStyle X) { return X == Styles[0]; });
  if (Uniform && C[0] != clNone &&
      (Styles[0] == bssDashed || Styles[0] == bssDotted || Styles[0] == bssDouble)) {
    if (Styles[0] == bssDouble) {
      // Two lines of a third of the width each, the middle third open.
      const int T = W / 3 + (W % 3 == 2 ? 1 : 0);
      // W = 5 gives T = 2: two lines of 2 pixels with 1 open between them; W = 4 gives 1, 2 and 1.
      // Mid1 is the inner edge of the outer line, Mid2 the outer edge of the inner line, which
      // lies W - T in from the border box.
      const TRect Mid1(BorderBox.Left + T, BorderBox.Top + T, BorderBox.Right - T, BorderBox.Bottom - T);
      const TRect Mid2(PadBox.Left - T, PadBox.Top - T, PadBox.Right + T, PadBox.Bottom + T);
      FillRoundRing(DC, BorderBox, R, Mid1, R.Inset(T, T, T, T), C);
      FillRoundRing(DC, Mid2, R.Inset(W - T, W - T, W - T, W - T), PadBox, R.Inset(W, W, W, W), C);
      return;
    }
    const double Half = W / 2.0;
    // The centre line of the stroke. An odd width cannot be halved in whole pixels, so W = 3 moves
    // left and top in by 1, right and bottom by 2, which still adds up to 3.
    const TRect Mid(BorderBox.Left + W / 2, BorderBox.Top + W / 2, BorderBox.Right - (W + 1) / 2,
                    BorderBox.Bottom - (W + 1) / 2);
    const TCornerRadii MR = R.Inset(Half, Half, Half, Half);
    // Dashes and gaps are each three widths long. Dots are dashes of no length set two widths
    // apart, so a 4 pixel border has one every 8 pixels.
    if (Styles[0] == bssDashed)
      StrokeRoundRect(DC, Mid, MR, W, C[0], {3.0 * W, 3.0 * W}, false);
    else
      StrokeRoundRect(DC, Mid, MR, W, C[0], {0.0, 2.0 * W}, true);
    return;
  }
  // Sides that differ, and the remaining styles, end here. The ring is given colours but no
  // styles, so a shown side is filled plainly in its colour.
  FillRoundRing(DC, BorderBox, R, PadBox,
                R.Inset(PadBox.Left - BorderBox.Left, PadBox.Top - BorderBox.Top,
                        BorderBox.Right - PadBox.Right, BorderBox.Bottom - PadBox.Bottom),
                C);
}

void TBoxDecor::PaintOutline(TCanvas* Canvas, const TRect& BorderBox, TColor Foreground) const {
  HDC DC = HandleOf(Canvas);
  if (!DC || !HasOutline()) return;
  const int O = OutlineOffset, W = OutlineWidth;
  // With offset 2 and width 3 the ring runs from 2 to 5 pixels outside the border box. A negative
  // offset moves it inwards, over the border.
  const TRect Inner(BorderBox.Left - O, BorderBox.Top - O, BorderBox.Right + O, BorderBox.Bottom + O);
  const TRect Outer(Inner.Left - W, Inner.Top - W, Inner.Right + W, Inner.Bottom + W);
  const TColor Col = ThemedColor(OutlineColor == clNone ? Foreground : OutlineColor);
  if (Col == clNone) return;
  if (!FRounded) {
    // Square outlines in every border style.
    const ThtBorderStyle S = OutlineStyle;
    DrawBorder(Canvas, Outer, Inner, {Col, Col, Col, Col}, {S, S, S, S}, clNone, false);
    return;
  }
  // The outline's curves go round the border's at the same centres.
  const TCornerRadii IR = Radii(BorderBox).Inset(-O, -O, -O, -O);
  // Negative insets widen the radii, first by the offset and then by the width. The rounded
  // outline is one filled ring, whatever its style.
  FillRoundRing(DC, Outer, IR.Inset(-W, -W, -W, -W), Inner, IR, {Col, Col, Col, Col});
}

}  // namespace pagivo
