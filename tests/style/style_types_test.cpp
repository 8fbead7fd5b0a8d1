/*
 * Feeds fixed inputs to free functions and compares what they return or write into reference
 * arguments; no state passes from one test to the next. The first part covers text: keywords to
 * enumeration values, then lengths with units to pixels, then the number and unit split. The
 * second part covers background images, first one axis at a time with GetPositionInRange and
 * AdjustForTiling, then both axes through CalcBackgroundLocationAndTiling. Results of the
 * placement functions are start and end pairs, where an end equal to the start means nothing is
 * drawn.
 */
#include <gtest/gtest.h>

#include "style/style_types.h"

using namespace pagivo;

TEST(StyleKeywords, TablesFollowOrdinalsAndAreCaseSensitive) {
  // Each variable starts at a value other than the first expected one, so a parser that reports
  // success without writing its result is caught.
  ThtBorderStyle b = bssDouble;
  EXPECT_TRUE(TryStrToBorderStyle(u"dotted", b));
  EXPECT_EQ(b, bssDotted);
  EXPECT_FALSE(TryStrToBorderStyle(u"Solid", b));
  EXPECT_EQ(b, bssDotted) << "a failed parse leaves the value alone";

  ThtClearStyle c = clrNone;
  EXPECT_TRUE(TryStrToClearStyle(u"all", c));
  EXPECT_EQ(c, clrBoth);
  EXPECT_TRUE(TryStrToClearStyle(u"right", c));
  EXPECT_EQ(c, clrRight);

  ThtDisplayStyle d = pdBlock;
  EXPECT_TRUE(TryStrToDisplayStyle(u"", d));
  EXPECT_EQ(d, pdUnassigned);
  EXPECT_TRUE(TryStrToDisplayStyle(u"table-caption", d));
  EXPECT_EQ(d, pdTableCaption);
  EXPECT_TRUE(TryStrToDisplayStyle(u"none", d));
  EXPECT_EQ(d, pdNone);
  EXPECT_FALSE(TryStrToDisplayStyle(u"flex", d));

  ThtBulletStyle l = lbDisc;
  EXPECT_TRUE(TryStrToBulletStyle(u"upper-roman", l));
  EXPECT_EQ(l, lbUpperRoman);
  ThtWhiteSpaceStyle w = wsNormal;
  EXPECT_TRUE(TryStrToWhiteSpace(u"pre-line", w));
  EXPECT_EQ(w, wsPreLine);
  ThtAlignmentStyle a = aNone;
  EXPECT_TRUE(TryStrToAlignmentStyle(u"super", a));
  EXPECT_EQ(a, aSuper);
  ThtBoxSizing s = ContentBox;
  EXPECT_TRUE(TryStrToBoxSizing(u"border-box", s));
  EXPECT_EQ(s, BorderBox);
  ThtBoxPositionStyle p = posStatic;
  EXPECT_TRUE(TryStrToBoxPositionStyle(u"fixed", p));
  EXPECT_EQ(p, posFixed);
  ThtBoxFloatStyle f = flNone;
  EXPECT_TRUE(TryStrToBoxFloatStyle(u"bottom", f));
  EXPECT_EQ(f, flBottom);
}

TEST(StrToLength, ConvertsUnitsAndFallsBack) {
  // No convertible row yields -99, so this result can only be the fallback.
  const double D = -99;
  // An em is worth em pixels and an ex half of that, so 3ex at 16 gives 24. A percentage is taken
  // of base, and a bare number multiplies base only when relative is set: 7 * 10 = 70.
  struct Case {
    const char16_t* s;
    bool relative;
    double base, em, want;
  } cases[] = {
      {u"2em", false, 0, 16, 32},     {u"3ex", false, 0, 16, 24},   {u"50%", false, 200, 0, 100},
      {u"12pt", false, 0, 0, 16},     {u"1in", false, 0, 0, 96},    {u"2pc", false, 0, 0, 32},
      {u"2.54cm", false, 0, 0, 96},   {u"25.4mm", false, 0, 0, 96}, {u"7px", false, 0, 0, 7},
      {u"7", false, 10, 0, D},        {u"7", true, 10, 0, 70},      {u"abc", true, 10, 16, D},
      {u"12furlongs", false, 0, 0, D}, {u"1e3px", false, 0, 0, D},  {u"12 PX", false, 0, 0, 12},
      {u"-1.5em", false, 0, 10, -15}, {u"", true, 10, 16, D},       {u".5in", false, 0, 0, 48},
  };
  for (auto& t : cases)
    EXPECT_DOUBLE_EQ(StrToLength(t.s, t.relative, t.base, t.em, D), t.want)
        << std::string(t.s, t.s + std::char_traits<char16_t>::length(t.s));
}

TEST(ParseNumberAndUnit, ReadsEAsUnitStart) {
  long double v = 0;
  htString u;
  ASSERT_TRUE(ParseNumberAndUnit(u"1e3px", v, u));
  // The exponent form is not read: the number ends before the "e", and the rest is the unit.
  // StrToLength knows no unit "e3px", so it falls back for the same text.
  EXPECT_EQ(v, 1);
  EXPECT_EQ(u, u"e3px");
  ASSERT_TRUE(ParseNumberAndUnit(u"1.5em", v, u));
  EXPECT_DOUBLE_EQ(static_cast<double>(v), 1.5);
  EXPECT_EQ(u, u"em");
  EXPECT_FALSE(ParseNumberAndUnit(u"auto", v, u));
  // A sign without digits is no number.
  EXPECT_FALSE(ParseNumberAndUnit(u"-px", v, u));
}

TEST(BackgroundPlacement, PositionInRange) {
  // Half of -7 is cut towards zero, giving -3 and not -4. A negative range arises when the image
  // is larger than its area.
  EXPECT_EQ(GetPositionInRange(bpCenter, 0, -7), -3);
  EXPECT_EQ(GetPositionInRange(bpPercent, 50, 101), 50);
  EXPECT_EQ(GetPositionInRange(bpRight, 0, 40), 40);
  EXPECT_EQ(GetPositionInRange(bpTop, 9, 40), 0);
  EXPECT_EQ(GetPositionInRange(bpDim, 9, 40), 9);
}

TEST(BackgroundPlacement, TilingKeepsPhaseAndStartsAtOrBeforeLo) {
  // A start beyond 0 goes back by whole tiles until it is below 0, so 25 becomes 25 - 30 = -5 and
  // even the aligned 20 becomes -10. A tile ending exactly at 0 is skipped, so -10 becomes 0.
  struct Case { int P, wantP; } cases[] = {{25, -5}, {20, -10}, {-23, -3}, {0, 0}, {7, -3}, {-10, 0}, {-9, -9}};
  for (auto& t : cases) {
    int P = t.P, Q = 0;
    AdjustForTiling(true, 0, 100, 10, P, Q);
    EXPECT_EQ(P, t.wantP) << t.P;
    EXPECT_EQ(Q, 100);
    EXPECT_LE(P, 0);
    EXPECT_EQ((P - t.P) % 10, 0) << "phase kept";
  }
}

TEST(BackgroundPlacement, UntiledImageDrawsOnceOnlyWhenItOverlaps) {
  // An image of 10 at -10 ends where the range begins and at 100 starts where it ends, so both
  // give Q = P. At -9 one pixel overlaps, and Q = P + 1 allows one drawing.
  struct Case { int P, wantQ; } cases[] = {{-10, -10}, {-9, -8}, {50, 51}, {100, 100}};
  for (auto& t : cases) {
    int P = t.P, Q = 0;
    AdjustForTiling(false, 0, 100, 10, P, Q);
    EXPECT_EQ(P, t.P);
    EXPECT_EQ(Q, t.wantQ) << t.P;
  }
}

TEST(BackgroundPlacement, ImageWithoutExtentIsNeverDrawn) {
  int P = 5, Q = 0;
  AdjustForTiling(true, 0, 100, 0, P, Q);
  EXPECT_EQ(Q, P);
  PtPositionRec rec;
  rec.X = {bpLeft, 0, true, false};
  rec.Y = {bpTop, 0, true, false};
  int X, Y, X2, Y2;
  // Only the height is 0, yet the horizontal range must come out empty too.
  CalcBackgroundLocationAndTiling(rec, Rect(0, 0, 100, 100), 0, 0, 100, 100, 10, 0, X, Y, X2, Y2);
  EXPECT_EQ(X2, X);
  EXPECT_EQ(Y2, Y);
}

TEST(BackgroundPlacement, LocationAndTilingOfBothAxes) {
  PtPositionRec rec;
  rec.X = {bpCenter, 0, false, false};
  rec.Y = {bpPercent, 100, true, false};
  int X, Y, X2, Y2;
  // Paint area 200 x 100, image 20 x 30, scrolled 5 down, drawing rectangle 0,0..200,100.
  CalcBackgroundLocationAndTiling(rec, Rect(0, 0, 200, 100), 0, 5, 200, 100, 20, 30, X, Y, X2, Y2);
  // Centred: (200 - 20) / 2 = 90. Without repetition the end is one past the start.
  EXPECT_EQ(X, 90);
  EXPECT_EQ(X2, 91);
  // 100% of (100 - 30) = 70, minus the offset 5 = 65, tiled back to 65 - 3 * 30 = -25.
  EXPECT_EQ(Y, -25);
  EXPECT_EQ(Y2, 100);
}
