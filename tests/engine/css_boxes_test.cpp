// List markers and box decorations through the engine: small documents painted in each layout
// mode, read back at chosen pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "host/base64.h"
#include "platform/bitmap.h"

using namespace pagivo;

namespace {

struct TRgb {
  int R = 0, G = 0, B = 0;
  bool Near(int r, int g, int b, int Tol = 24) const {
    return std::abs(R - r) <= Tol && std::abs(G - g) <= Tol && std::abs(B - b) <= Tol;
  }
  // Paper: white or the engine's light grey page colour; text and markers are darker.
  bool White() const { return R > 200 && G > 200 && B > 200; }
};

std::ostream& operator<<(std::ostream& O, const TRgb& C) {
  return O << "rgb(" << C.R << "," << C.G << "," << C.B << ")";
}

// The document painted at Width in Mode with no page margins.
struct TPicture {
  std::unique_ptr<TBitmap> B;
  int W = 0, H = 0;
  TPicture(ThtLayoutMode Mode, const std::string& Html, int Width = 300, int Height = 0) {
    TnzoPagivo E;
    E.SetLayoutMode(Mode);
    E.SetMarginWidth(0);
    E.SetMarginHeight(0);
    E.Width = Width;
    E.LoadFromString(Utf8ToHt(Html));
    W = Width;
    H = Height > 0 ? Height : std::max(1, E.FullDisplaySize(Width).cy);
    B = E.MakeBitmap(0, Width, Width, H);
  }
  TRgb At(int X, int Y) const {
    if (!B || X < 0 || Y < 0 || X >= W || Y >= H) return {};
    const TColor C = B->GetPixel(X, Y);
    return {int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)};
  }
  // The leftmost column with ink (not white) between rows Y0 and Y1; -1 when none.
  int FirstInk(int Y0, int Y1, int X0 = 0) const {
    for (int X = X0; X < W; ++X)
      for (int Y = Y0; Y < Y1 && Y < H; ++Y)
        if (!At(X, Y).White()) return X;
    return -1;
  }
};

// ---- lists ------------------------------------------------------------------------------------

const char* const InsideList =
    "<!DOCTYPE html><body style=\"margin:0;font:16px 'DejaVu Sans'\">"
    "<ol style=\"margin:0;padding-left:40px;list-style-position:inside\"><li>x</li></ol>";

// Standards: the inside marker "1." starts at the content's left edge and the text follows it;
// described: the marker stays outside, left of the content, and the text at the edge.
TEST(ListMarkersByMode, InsidePutsTheMarkerIntoTheFirstLine) {
  const TPicture S(lmStandards, InsideList), D(lmDescribed, InsideList);
  ASSERT_TRUE(S.B && D.B);
  EXPECT_EQ(S.FirstInk(0, 18), 40 + 1) << "the marker starts at the content edge";
  EXPECT_LT(D.FirstInk(0, 18), 40) << "the described marker is outside";
  // The "x" after "1. " is further right than the content edge by the marker's width.
  const TPicture Plain(lmStandards,
                       "<!DOCTYPE html><body style=\"margin:0;font:16px 'DejaVu Sans'\">"
                       "<div style=\"padding-left:40px\">1. x</div>");
  EXPECT_EQ(S.FirstInk(0, 18, 52), Plain.FirstInk(0, 18, 52)) << "x where a browser puts it";
}

TEST(ListMarkersByMode, LettersPastZAndTheTypeAttribute) {
  // Two items numbered 26 and 27 with type=a: "z." and "aa." in standards mode, "z." twice in
  // the described mode. The marker widths tell them apart.
  const std::string Doc =
      "<!DOCTYPE html><body style=\"margin:0;font:16px 'DejaVu Sans'\">"
      "<ol type=a start=26 style=\"margin:0;padding-left:60px\"><li>x<li>x</ol>";
  const TPicture S(lmStandards, Doc), D(lmDescribed, Doc);
  ASSERT_TRUE(S.B && D.B);
  const int LineH = S.H / 2, DLineH = D.H / 2;
  const int SFirst = S.FirstInk(0, LineH), SSecond = S.FirstInk(LineH, S.H);
  const int DFirst = D.FirstInk(0, DLineH), DSecond = D.FirstInk(DLineH, D.H);
  EXPECT_LT(SSecond, SFirst - 5) << "\"aa.\" is wider than \"z.\"";
  EXPECT_EQ(DFirst, DSecond) << "the described mode shows \"z.\" again";
}

// ---- box decorations ------------------------------------------------------------------------

std::string Box(const std::string& Style, const std::string& Body = "") {
  return "<!DOCTYPE html><body style=\"margin:0;background:#ffffff\"><div style=\"" + Style +
         "\">" + Body + "</div>";
}

// Both modes paint decorations alike: they only paint, they take no room.
class Decorations : public ::testing::TestWithParam<ThtLayoutMode> {};

TEST_P(Decorations, RoundedBackgroundLeavesTheCornersOut) {
  const TPicture P(GetParam(), Box("width:100px;height:60px;background:#0000ff;border-radius:20px"));
  EXPECT_TRUE(P.At(1, 1).White()) << P.At(1, 1);
  EXPECT_TRUE(P.At(98, 58).White()) << P.At(98, 58);
  EXPECT_TRUE(P.At(20, 20).Near(0, 0, 255)) << P.At(20, 20);
  EXPECT_TRUE(P.At(50, 0).Near(0, 0, 255)) << "straight edges stay square";
  EXPECT_TRUE(P.At(0, 30).Near(0, 0, 255));
  // Elliptical corners: 40 px across, 10 px down.
  const TPicture E(GetParam(), Box("width:100px;height:60px;background:#0000ff;border-radius:40px/10px"));
  EXPECT_TRUE(E.At(10, 1).White()) << E.At(10, 1);
  EXPECT_TRUE(E.At(1, 12).Near(0, 0, 255)) << E.At(1, 12);
  // A corner of its own after the shorthand.
  const TPicture C(GetParam(), Box("width:100px;height:60px;background:#0000ff;border-radius:0;"
                                   "border-top-left-radius:20px"));
  EXPECT_TRUE(C.At(1, 1).White()) << C.At(1, 1);
  EXPECT_TRUE(C.At(98, 1).Near(0, 0, 255)) << C.At(98, 1);
  EXPECT_TRUE(C.At(1, 58).Near(0, 0, 255)) << C.At(1, 58);
}

TEST_P(Decorations, RoundedBorderFollowsTheCorner) {
  const TPicture P(GetParam(), Box("width:60px;height:60px;background:#00ff00;"
                                   "border:5px solid #ff0000;border-radius:20px"));
  EXPECT_TRUE(P.At(2, 35).Near(255, 0, 0)) << "left side " << P.At(2, 35);
  EXPECT_TRUE(P.At(8, 8).Near(255, 0, 0)) << "on the arc " << P.At(8, 8);
  EXPECT_TRUE(P.At(1, 1).White()) << "outside the arc " << P.At(1, 1);
  EXPECT_TRUE(P.At(14, 14).Near(0, 255, 0)) << "inside the arc " << P.At(14, 14);
  // Sides of their own colours meet on the corner's diagonal.
  const TPicture Q(GetParam(), Box("width:60px;height:60px;border:6px solid;"
                                   "border-color:#ff0000 #0000ff;border-radius:30px"));
  EXPECT_TRUE(Q.At(36, 2).Near(255, 0, 0)) << "top " << Q.At(36, 2);
  EXPECT_TRUE(Q.At(2, 36).Near(0, 0, 255)) << "left " << Q.At(2, 36);
}

TEST_P(Decorations, RoundedDashedDottedAndDoubleBorders) {
  auto Count = [](const TPicture& P, int Y) {  // inked pixels of row Y between x 30 and 90
    int N = 0;
    for (int X = 30; X < 90; ++X) N += P.At(X, Y).Near(255, 0, 0, 60) ? 1 : 0;
    return N;
  };
  const TPicture Dash(GetParam(), Box("width:100px;height:50px;border:4px dashed #ff0000;"
                                      "border-radius:16px"), 120, 70);
  EXPECT_GT(Count(Dash, 1), 15) << "dashes on the top side";
  EXPECT_LT(Count(Dash, 1), 45) << "with gaps between them";
  EXPECT_TRUE(Dash.At(1, 1).White()) << "outside the curve " << Dash.At(1, 1);
  const TPicture Dot(GetParam(), Box("width:100px;height:50px;border:4px dotted #ff0000;"
                                     "border-radius:16px"), 120, 70);
  EXPECT_GT(Count(Dot, 2), 10);
  EXPECT_LT(Count(Dot, 2), 45);
  const TPicture Dbl(GetParam(), Box("width:100px;height:50px;border:6px double #ff0000;"
                                     "border-radius:16px"), 120, 70);
  EXPECT_TRUE(Dbl.At(60, 0).Near(255, 0, 0)) << Dbl.At(60, 0);
  EXPECT_TRUE(Dbl.At(60, 2).White()) << "the open middle third " << Dbl.At(60, 2);
  EXPECT_TRUE(Dbl.At(60, 5).Near(255, 0, 0)) << Dbl.At(60, 5);
}

TEST_P(Decorations, OutlineOutsideTheBorderBox) {
  const TPicture P(GetParam(), Box("margin:12px;width:50px;height:30px;outline:3px solid #ff0000"),
                   100, 60);
  EXPECT_TRUE(P.At(10, 25).Near(255, 0, 0)) << P.At(10, 25);
  EXPECT_TRUE(P.At(13, 25).White()) << "the box itself " << P.At(13, 25);
  EXPECT_TRUE(P.At(7, 25).White()) << "past the outline " << P.At(7, 25);
  const TPicture O(GetParam(),
                   Box("margin:12px;width:50px;height:30px;outline:3px solid #ff0000;outline-offset:4px"),
                   100, 60);
  EXPECT_TRUE(O.At(6, 25).Near(255, 0, 0)) << O.At(6, 25);
  EXPECT_TRUE(O.At(10, 25).White()) << "the offset's gap " << O.At(10, 25);
  // Long forms after the shorthand; a style alone is medium (3 px) in the element's colour.
  const TPicture L(GetParam(), Box("margin:12px;width:50px;height:30px;outline:3px solid #ff0000;"
                                   "outline-color:#0000ff"), 100, 60);
  EXPECT_TRUE(L.At(10, 25).Near(0, 0, 255)) << L.At(10, 25);
  const TPicture S(GetParam(), Box("margin:12px;width:50px;height:30px;color:#00ff00;"
                                   "outline-style:solid"), 100, 60);
  EXPECT_TRUE(S.At(10, 25).Near(0, 255, 0)) << S.At(10, 25);
  EXPECT_TRUE(S.At(9, 25).Near(0, 255, 0)) << S.At(9, 25);
  EXPECT_TRUE(S.At(8, 25).White()) << "3 px wide " << S.At(8, 25);
  const TPicture N(GetParam(), Box("margin:12px;width:50px;height:30px;outline:none;"
                                   "outline-color:#0000ff"), 100, 60);
  EXPECT_TRUE(N.At(10, 25).White()) << "no style, no outline " << N.At(10, 25);
}

TEST_P(Decorations, ShadowsOutsetInsetAndInvalid) {
  const TPicture Hard(GetParam(),
                      Box("width:50px;height:30px;background:#ffffff;box-shadow:10px 10px 0 #0000ff"),
                      100, 60);
  EXPECT_TRUE(Hard.At(55, 35).Near(0, 0, 255)) << Hard.At(55, 35);
  EXPECT_TRUE(Hard.At(25, 15).White()) << "the box hides its own shadow";
  EXPECT_TRUE(Hard.At(5, 35).White()) << Hard.At(5, 35);
  const TPicture Soft(GetParam(),
                      Box("margin:20px;width:50px;height:30px;box-shadow:0 0 12px #000000"), 100, 80);
  const TRgb Near = Soft.At(45, 17), Far = Soft.At(45, 4);
  EXPECT_LT(Near.R, 200) << "close to the box the shadow is dark " << Near;
  EXPECT_GT(Near.R, 20) << "and blurred " << Near;
  EXPECT_GT(Far.R, Near.R) << "fading outwards " << Far;
  const TPicture In(GetParam(), Box("width:60px;height:40px;box-shadow:inset 0 0 8px #000000"));
  EXPECT_LT(In.At(1, 20).R, In.At(30, 20).R) << "darker at the edge than in the middle";
  EXPECT_TRUE(In.At(30, 20).White());
  const TPicture Bad(GetParam(),
                     Box("width:50px;height:30px;box-shadow:10px #0000ff"), 100, 60);
  EXPECT_TRUE(Bad.At(55, 35).White()) << "one length is no shadow";
}

TEST_P(Decorations, LinearGradients) {
  const TPicture P(GetParam(),
                   Box("width:100px;height:20px;background:linear-gradient(to right, #ff0000, #0000ff)"),
                   100, 20);
  EXPECT_TRUE(P.At(0, 10).Near(255, 0, 0, 8)) << P.At(0, 10);
  EXPECT_TRUE(P.At(99, 10).Near(0, 0, 255, 8)) << P.At(99, 10);
  EXPECT_TRUE(P.At(50, 10).Near(127, 0, 127, 8)) << P.At(50, 10);
  // Stop positions and the default direction (to bottom), under the colour of the shorthand.
  const TPicture V(GetParam(),
                   Box("width:20px;height:100px;background:#00ff00 "
                       "linear-gradient(#000000 50%, #ffffff 50%)"), 20, 100);
  EXPECT_TRUE(V.At(10, 45).Near(0, 0, 0, 8)) << V.At(10, 45);
  EXPECT_TRUE(V.At(10, 55).Near(255, 255, 255, 8)) << V.At(10, 55);
  // Fading to transparent shows the colour underneath, without a grey middle.
  const TPicture T(GetParam(),
                   Box("width:100px;height:20px;background:#ffff00 "
                       "linear-gradient(90deg, #ff0000, transparent)"), 100, 20);
  EXPECT_TRUE(T.At(50, 10).Near(255, 127, 0, 10)) << T.At(50, 10);
  EXPECT_TRUE(T.At(99, 10).Near(255, 255, 0, 10)) << T.At(99, 10);
  // A gradient that does not parse paints nothing (and is not taken for a picture's name).
  const TPicture Bad(GetParam(),
                     Box("width:100px;height:20px;background-image:linear-gradient(to middle, red, blue)"),
                     100, 20);
  EXPECT_TRUE(Bad.At(50, 10).White()) << Bad.At(50, 10);
}

// A 2 x 2 picture as a data: address: the left column red, the right one blue.
std::string TwoColumnPicture() {
  TBitmap B(2, 2);
  for (int Y = 0; Y < 2; ++Y) {
    B.SetPixel(0, Y, 0x0000FF);  // TColor is 0xBBGGRR
    B.SetPixel(1, Y, 0xFF0000);
  }
  std::vector<uint8_t> Png;
  EXPECT_TRUE(SavePngBytes(B, Png));
  return "data:image/png;base64," + nzBase64Encode(std::string(Png.begin(), Png.end()));
}

TEST_P(Decorations, BackgroundSizeScalesThePicture) {
  const std::string Url = "url(" + TwoColumnPicture() + ")";
  // Own size: 1 px columns alternate.
  const TPicture Own(GetParam(), Box("width:40px;height:40px;background:" + Url), 40, 40);
  EXPECT_TRUE(Own.At(10, 5).Near(255, 0, 0, 40)) << Own.At(10, 5);
  EXPECT_TRUE(Own.At(11, 5).Near(0, 0, 255, 40)) << Own.At(11, 5);
  // 40 px tiles: one picture over the box, its columns 20 px wide.
  const TPicture Sized(GetParam(), Box("width:40px;height:40px;background:" + Url +
                                       " no-repeat;background-size:40px"), 40, 40);
  EXPECT_TRUE(Sized.At(10, 5).Near(255, 0, 0, 40)) << Sized.At(10, 5);
  EXPECT_TRUE(Sized.At(11, 5).Near(255, 0, 0, 40)) << Sized.At(11, 5);
  EXPECT_TRUE(Sized.At(30, 30).Near(0, 0, 255, 40)) << Sized.At(30, 30);
  // cover in an 80 x 20 box: an 80 px picture, 40 px columns; contain: 20 px, then empty.
  const TPicture Cover(GetParam(), Box("width:80px;height:20px;background:" + Url +
                                       " no-repeat;background-size:cover"), 80, 20);
  EXPECT_TRUE(Cover.At(5, 10).Near(255, 0, 0, 40)) << Cover.At(5, 10);
  EXPECT_TRUE(Cover.At(75, 10).Near(0, 0, 255, 40)) << Cover.At(75, 10);
  const TPicture Contain(GetParam(), Box("width:80px;height:20px;background:" + Url +
                                         " no-repeat 0 0 / contain"), 80, 20);
  EXPECT_TRUE(Contain.At(2, 10).Near(255, 0, 0, 40)) << Contain.At(2, 10);
  EXPECT_TRUE(Contain.At(17, 10).Near(0, 0, 255, 40)) << Contain.At(17, 10);
  EXPECT_TRUE(Contain.At(40, 10).White()) << Contain.At(40, 10);
  // Layers: the first is on top, in the shorthand and in background-image.
  const TPicture Over(GetParam(), Box("width:40px;height:40px;background:" + Url +
                                      " no-repeat 0 0 / 10px, linear-gradient(#00ff00, #00ff00)"),
                      40, 40);
  EXPECT_TRUE(Over.At(2, 2).Near(255, 0, 0, 40)) << "the picture on top " << Over.At(2, 2);
  EXPECT_TRUE(Over.At(30, 30).Near(0, 255, 0, 8)) << "the gradient under it " << Over.At(30, 30);
  const TPicture Under(GetParam(), Box("width:40px;height:40px;background-image:"
                                       "linear-gradient(#00ff00, #00ff00), " + Url), 40, 40);
  EXPECT_TRUE(Under.At(2, 2).Near(0, 255, 0, 8)) << "the gradient on top " << Under.At(2, 2);
  // A picture keeps inside rounded corners.
  const TPicture Round(GetParam(), Box("width:40px;height:40px;border-radius:20px;background:" +
                                       Url + ";background-size:40px"), 40, 40);
  EXPECT_TRUE(Round.At(1, 1).White()) << Round.At(1, 1);
  EXPECT_TRUE(Round.At(10, 20).Near(255, 0, 0, 40)) << Round.At(10, 20);
}

// "box-sizing: border-box" on an image: in standards mode its 40 px include the padding and the
// red border; in the described mode they come around the 40 px picture.
TEST(BoxSizingByMode, ImagesAndTables) {
  const std::string Img = "<!DOCTYPE html><body style=\"margin:0;background:#fff\"><img src=\"" +
                          TwoColumnPicture() +
                          "\" style=\"display:block;width:40px;height:40px;padding:5px;"
                          "border:5px solid #ff0000;box-sizing:border-box\">";
  const TPicture S(lmStandards, Img, 100, 80), D(lmDescribed, Img, 100, 80);
  // The picture itself (red left half, blue right half) shows how wide its content is.
  EXPECT_TRUE(S.At(12, 20).Near(255, 0, 0, 40)) << S.At(12, 20);
  EXPECT_TRUE(S.At(28, 20).Near(0, 0, 255, 40)) << "standards: 20 px of picture " << S.At(28, 20);
  EXPECT_FALSE(S.At(33, 20).Near(0, 0, 255, 60)) << S.At(33, 20);
  EXPECT_TRUE(D.At(47, 20).Near(0, 0, 255, 40)) << "described: 40 px of picture " << D.At(47, 20);
  // Tables count their border in their width in both modes, as browsers do.
  for (ThtLayoutMode Mode : {lmDescribed, lmStandards})
    for (const char* Sizing : {"border-box", "content-box"}) {
      const TPicture T(Mode,
                       std::string("<!DOCTYPE html><body style=\"margin:0;background:#fff\">"
                                   "<table style=\"width:100px;border:10px solid #0000ff;"
                                   "box-sizing:") + Sizing + "\"><tr><td>x</td></tr></table>",
                       150, 60);
      EXPECT_TRUE(T.At(95, 5).Near(0, 0, 255)) << LayoutModeName(Mode) << " " << Sizing;
      EXPECT_TRUE(T.At(105, 5).White()) << LayoutModeName(Mode) << " " << Sizing;
    }
}

TEST_P(Decorations, TableCells) {
  const TPicture P(GetParam(),
                   "<!DOCTYPE html><body style=\"margin:0;background:#fff\">"
                   "<table style=\"border-spacing:10px\"><tr><td style=\"width:60px;height:40px;"
                   "padding:0;background:#0000ff;border-radius:15px;outline:2px solid #ff0000\">"
                   "</td></tr></table>",
                   120, 80);
  EXPECT_TRUE(P.At(11, 11).White()) << "the cell's rounded corner " << P.At(11, 11);
  EXPECT_TRUE(P.At(40, 30).Near(0, 0, 255)) << P.At(40, 30);
  EXPECT_TRUE(P.At(40, 8).Near(255, 0, 0)) << "the outline above the cell " << P.At(40, 8);
}

INSTANTIATE_TEST_SUITE_P(BothModes, Decorations, ::testing::Values(lmDescribed, lmStandards),
                         [](const auto& I) { return std::string(LayoutModeName(I.param)); });

}  // namespace
