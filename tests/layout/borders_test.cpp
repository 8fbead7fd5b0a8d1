// Border painting: every style, mitred corners, shading, gaps and the cut of huge boxes.
#include <gtest/gtest.h>

#include <array>

#include "common/colors.h"
#include "layout/borders.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace pagivo {
namespace {

// GoogleTest builds a new fixture for each test, so each test begins with a blank white bitmap.
// White therefore means "not painted" throughout, and a test that used it as a border or
// background colour could not tell paint from canvas.
class BorderTest : public ::testing::Test {
 public:
  TBitmap Bmp{60, 60};
  BorderTest() { Bmp.Fill(clWhite); }

  // Gives the four sides one style, colour and width. The outer box is fixed at 10..50 and the
  // inner one is inset by W, so W = 3 gives 13..47. With BG left at clNone, a gap in the style
  // shows the white canvas.
  void Draw(ThtBorderStyle S, TColor C, int W, TColor BG = clNone) {
    Draw({S, S, S, S}, {C, C, C, C}, Rect(10, 10, 50, 50), Rect(10 + W, 10 + W, 50 - W, 50 - W),
         BG);
  }
  // The four values in S and C run left, top, right, bottom. DrawBorder takes the colours before
  // the styles, the reverse of this helper, so keep the swap when changing the call.
  void Draw(const ThtRectStyles& S, const ThtRectColors& C, const TRect& O, const TRect& I,
            TColor BG = clNone) {
    DrawBorder(&Bmp.Canvas(), O, I, C, S, BG, false);
  }
  TColor Px(int X, int Y) { return Bmp.GetPixel(X, Y); }
  // How many pixels of the row between X0 and X1 (exclusive) have colour C.
  int CountRow(int Y, int X0, int X1, TColor C) {
    int N = 0;
    // A match converts to 1 and a mismatch to 0, so the sum is the count.
    for (int X = X0; X < X1; ++X) N += Px(X, Y) == C;
    return N;
  }
};

TEST_F(BorderTest, SolidBorderFillsTheWholeRingAndNothingElse) {
  Draw(bssSolid, clRed, 3);
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 60; ++X) {
      const bool Outer = X >= 10 && X < 50 && Y >= 10 && Y < 50;
      // Right and bottom edges are exclusive. With width 3 the left side covers columns 10 to 12
      // and the right side 47 to 49.
      const bool Inner = X >= 13 && X < 47 && Y >= 13 && Y < 47;
      ASSERT_EQ(Px(X, Y), Outer && !Inner ? clRed : clWhite) << X << "," << Y;
    }
}

TEST_F(BorderTest, SidesMeetOnTheCornerDiagonals) {
  // Four different colours make it visible which side owns a pixel. The sides are 6 wide, which
  // leaves room to probe both halves of a corner.
  Draw({bssSolid, bssSolid, bssSolid, bssSolid}, {clRed, clBlue, clLime, clYellow},
       Rect(10, 10, 50, 50), Rect(16, 16, 44, 44));
  // Beside each corner, a pixel above the diagonal belongs to the top or bottom side and one
  // below it to the left or right side.
  EXPECT_EQ(Px(14, 11), clBlue);
  // This pixel lies 1 in from the left edge and 4 down from the top, so it is nearer the left edge
  // and takes its colour. Pixel (14, 11) mirrors it and goes to the top.
  EXPECT_EQ(Px(11, 14), clRed);
  EXPECT_EQ(Px(45, 11), clBlue);
  EXPECT_EQ(Px(48, 14), clLime);
  EXPECT_EQ(Px(48, 45), clLime);
  EXPECT_EQ(Px(45, 48), clYellow);
  EXPECT_EQ(Px(11, 45), clRed);
  EXPECT_EQ(Px(14, 48), clYellow);
  // Mid-side pixels take their side's colour.
  EXPECT_EQ(Px(12, 30), clRed);
  EXPECT_EQ(Px(30, 12), clBlue);
  EXPECT_EQ(Px(47, 30), clLime);
  EXPECT_EQ(Px(30, 47), clYellow);
}

TEST_F(BorderTest, DoubleBorderLeavesTheMiddleThirdToTheBackground) {
  // Width 5: two outer pixels, one of background, two inner ones.
  Draw(bssDouble, clBlue, 5, clYellow);
  // Listed from the outer edge inwards. The opposite sides are read from 49 downwards, so the same
  // array serves all four.
  const std::array<TColor, 5> Across = {clBlue, clBlue, clYellow, clBlue, clBlue};
  for (int K = 0; K < 5; ++K) {
    EXPECT_EQ(Px(10 + K, 30), Across[K]) << K;  // left side, left to right
    EXPECT_EQ(Px(30, 10 + K), Across[K]) << K;  // top side, top to bottom
    EXPECT_EQ(Px(49 - K, 30), Across[K]) << K;
    EXPECT_EQ(Px(30, 49 - K), Across[K]) << K;
  }
  EXPECT_EQ(Px(30, 30), clWhite);  // the padding box is not filled
}

TEST_F(BorderTest, DoubleBorderWithoutBackgroundLeavesTheGapUnpainted) {
  Draw(bssDouble, clBlue, 5);
  // Column 12 is the third of the five, the gap that the previous test finds yellow.
  EXPECT_EQ(Px(12, 30), clWhite);
  EXPECT_EQ(Px(11, 30), clBlue);
}

struct TShadeCase {
  // Left and top share one pair of shades, right and bottom the other.
  ThtBorderStyle Style;
  // Expected colours: left/top outer half, left/top inner half, right/bottom outer, inner.
  int LTOuter, LTInner, RBOuter, RBInner;  // 0 darker, 1 lighter
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TShadeCase& C, std::ostream* Os) { *Os << "style_" << int(C.Style); }

class ThreeDBorders : public BorderTest, public ::testing::WithParamInterface<TShadeCase> {};

TEST_P(ThreeDBorders, ShadeTheSides) {
  // A middle grey has room to go both ways, so its darker and lighter shades can be told apart.
  const TColor Grey = RGBColor(128, 128, 128);
  const TShadeCase& C = GetParam();
  // Width 4 splits into two halves of two pixels. The probes take the outermost and innermost
  // pixel, 10 and 13 on the left, and so stay clear of the change in the middle.
  Draw(C.Style, Grey, 4);
  auto Shade = [&](int Which) { return Which == 0 ? Darker(Grey) : Lighter(Grey); };
  EXPECT_EQ(Px(10, 30), Shade(C.LTOuter));  // left, outer pixel
  EXPECT_EQ(Px(13, 30), Shade(C.LTInner));  // left, inner pixel
  EXPECT_EQ(Px(30, 10), Shade(C.LTOuter));
  EXPECT_EQ(Px(30, 13), Shade(C.LTInner));
  EXPECT_EQ(Px(49, 30), Shade(C.RBOuter));
  EXPECT_EQ(Px(46, 30), Shade(C.RBInner));
  EXPECT_EQ(Px(30, 49), Shade(C.RBOuter));
  EXPECT_EQ(Px(30, 46), Shade(C.RBInner));
}

// Inset and outset keep one shade across the whole width, while groove and ridge change it
// halfway. Within either pair, one style is the other with the shades exchanged.
INSTANTIATE_TEST_SUITE_P(Styles, ThreeDBorders,
                         ::testing::Values(TShadeCase{bssInset, 0, 0, 1, 1},
                                           TShadeCase{bssOutset, 1, 1, 0, 0},
                                           TShadeCase{bssGroove, 0, 1, 1, 0},
                                           TShadeCase{bssRidge, 1, 0, 0, 1}));

class BrokenBorders : public BorderTest, public ::testing::WithParamInterface<ThtBorderStyle> {};

TEST_P(BrokenBorders, StrokeAlongTheMiddleWithTheBackgroundInTheGaps) {
  Draw(GetParam(), clBlue, 4, clYellow);
  // Along the middle line of the top side, some pixels are the colour, the rest the
  // background; every pixel of the ring is one or the other.
  const int Colour = CountRow(12, 14, 46, clBlue);
  EXPECT_GT(Colour, 0);
  EXPECT_GT(CountRow(12, 14, 46, clYellow), 0);
  // This scan takes in the full top strip with both corners, so a white pixel left where two sides
  // meet would fail here.
  for (int Y = 10; Y < 14; ++Y)
    for (int X = 10; X < 50; ++X) {
      const TColor P = Px(X, Y);
      ASSERT_TRUE(P == clBlue || P == clYellow) << X << "," << Y;
    }
  EXPECT_EQ(Px(30, 30), clWhite);
}

INSTANTIATE_TEST_SUITE_P(Styles, BrokenBorders, ::testing::Values(bssDashed, bssDotted));

TEST_F(BorderTest, DashedSideInAnotherColourKeepsItsOwnColour) {
  // Just the top differs in colour. Both counts on row 12 keep to columns 16 to 43, away from the
  // red neighbours.
  Draw({bssDashed, bssDashed, bssDashed, bssDashed}, {clRed, clBlue, clRed, clRed},
       Rect(10, 10, 50, 50), Rect(14, 14, 46, 46));
  EXPECT_GT(CountRow(12, 16, 44, clBlue), 0);
  EXPECT_EQ(CountRow(12, 16, 44, clRed), 0);
  int LeftRed = 0;
  for (int Y = 16; Y < 44; ++Y) LeftRed += Px(12, Y) == clRed;
  EXPECT_GT(LeftRed, 0);
  EXPECT_GT(CountRow(47, 16, 44, clRed), 0);  // the bottom continues the right side's stroke
}

// A side can be blank in two ways: no style although it has a width, or a style with zero width.
struct TBlankCase {
  ThtBorderStyle Style;
  int Width;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TBlankCase& C, std::ostream* Os) {
  *Os << "style_" << int(C.Style) << "_width_" << C.Width;
}

class BlankBorders : public BorderTest, public ::testing::WithParamInterface<TBlankCase> {};

TEST_P(BlankBorders, DrawNothing) {
  // The yellow background is passed so that a stray background fill would be noticed as well as a
  // stray stroke.
  Draw(GetParam().Style, clRed, GetParam().Width, clYellow);
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 60; ++X) ASSERT_EQ(Px(X, Y), clWhite) << X << "," << Y;
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankBorders,
                         ::testing::Values(TBlankCase{bssNone, 3}, TBlankCase{bssSolid, 0},
                                           TBlankCase{bssDouble, 0}, TBlankCase{bssDashed, 0}));

TEST_F(BorderTest, SidesOfDifferentStylesEachPaintTheirOwn) {
  // In side order: solid left, no top, double right, inset bottom, all 3 wide. Pixel (49, 30) is
  // the outer line of the double side, and an inset bottom is light across its width, so its
  // middle row 48 is enough.
  Draw({bssSolid, bssNone, bssDouble, bssInset}, {clRed, clRed, clBlue, clLime},
       Rect(10, 10, 50, 50), Rect(13, 13, 47, 47));
  EXPECT_EQ(Px(11, 30), clRed);
  EXPECT_EQ(Px(30, 11), clWhite);
  EXPECT_EQ(Px(49, 30), clBlue);
  EXPECT_EQ(Px(30, 48), Lighter(clLime));
}

TEST_F(BorderTest, TransparentSidesPaintNothingInEveryStyle) {
  for (ThtBorderStyle St : {bssSolid, bssDouble, bssDashed, bssDotted, bssGroove, bssRidge,
                            bssInset, bssOutset}) {
    // One bitmap serves all eight styles, so paint from the previous round has to be wiped first.
    Bmp.Fill(clWhite);
    Draw({St, St, St, St}, {clNone, clNone, clBlue, clNone}, Rect(10, 10, 50, 50),
         Rect(16, 16, 44, 44));
    EXPECT_EQ(CountRow(30, 10, 16, clWhite), 6) << "left side, style " << int(St);
    EXPECT_EQ(CountRow(13, 16, 44, clWhite), 28) << "top side, style " << int(St);
    int Ink = 0;
    // The right side is 6 pixels wide, so 6 minus the white ones gives the painted pixels of a
    // row.
    for (int Y = 16; Y < 44; ++Y) Ink += 6 - CountRow(Y, 44, 50, clWhite);
    // Of 28 x 6 = 168 pixels, more than 28 must be painted. The bound is low because dashed,
    // dotted and double sides leave gaps.
    EXPECT_GT(Ink, 28) << "the blue right side, style " << int(St);
  }
}

TEST_F(BorderTest, HugeBoxIsCutToTheDrawableRange) {
  TBitmap Tall(20, 100);
  Tall.Fill(clWhite);
  const ThtRectStyles S = {bssSolid, bssSolid, bssSolid, bssSolid};
  const ThtRectColors C = {clRed, clRed, clRed, clRed};
  // The box starts far above the canvas and ends far below it, so just the left and right sides
  // cross the visible rows. Column 3 lies in the left side (2 to 4) and column 10 in the padding
  // box (5 to 14).
  DrawBorder(&Tall.Canvas(), Rect(2, -100000, 18, 20000000), Rect(5, -99997, 15, 19999997), C, S,
             clNone, false);
  for (int Y = 0; Y < 100; ++Y) {
    ASSERT_EQ(Tall.GetPixel(3, Y), clRed) << Y;
    ASSERT_EQ(Tall.GetPixel(10, Y), clWhite) << Y;
  }
}

TEST_F(BorderTest, BordersLowOnATallCanvasAreStillPainted) {
  TBitmap Tall(20, 6000);
  Tall.Fill(clWhite);
  const ThtRectStyles S = {bssSolid, bssSolid, bssSolid, bssSolid};
  const ThtRectColors C = {clRed, clRed, clRed, clRed};
  // The counterpart of the huge box: the cut must not lose coordinates in the thousands that are
  // still on the canvas. Row 5501 is the middle of the top side and 5898 the middle of the bottom
  // one.
  DrawBorder(&Tall.Canvas(), Rect(2, 5500, 18, 5900), Rect(5, 5503, 15, 5897), C, S, clNone,
             false);
  EXPECT_EQ(Tall.GetPixel(10, 5501), clRed);
  EXPECT_EQ(Tall.GetPixel(10, 5898), clRed);
  EXPECT_EQ(Tall.GetPixel(3, 5700), clRed);
}

}  // namespace
}  // namespace pagivo
