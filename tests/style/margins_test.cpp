/*
 * Drives the conversions that turn a property set's raw values, texts or integers, into pixel
 * numbers for layout. A conversion test takes a fresh margin array, fills the slots it is about,
 * converts them against given base, em and ex sizes, and reads the resulting integers. AutoMarker
 * and IntNullMarker share those integer slots with real lengths, so much of the checking is about
 * when a marker comes out. The last two tests start from plain integers and check how limits on
 * width and height are applied.
 */
#include <gtest/gtest.h>

#include <climits>

#include "style/properties.h"

using namespace pagivo;

namespace {

// A margin array as a property set hands it over: everything null, no border styles.
ThtVMarginArray FreshArray() {
  TnzoHtProperties p;
  ThtVMarginArray vm;
  p.GetVMarginArray(vm);
  return vm;
}

ThtVariant S(const char16_t* s) { return ThtVariant(htString(s)); }
ThtVariant I(int v) { return ThtVariant(int32_t(v)); }

}  // namespace

TEST(ConvMargArray, BorderWidthsDependOnTheirStyle) {
  struct Case {
    ThtVariant width, style;
    int want;
  } cases[] = {
      {S(u"5px"), I(bssNone), 0},           // no style: no border, whatever the width
      {S(u"thick"), I(bssSolid), 6},        {S(u"thin"), I(bssDashed), 2},
      {S(u"medium"), I(bssSolid), 4},       {I(IntNullMarker), I(bssSolid), 3},  // unset: the default
      {S(u"bogus"), I(bssSolid), 3},        {I(7), I(bssDouble), 7},
      {S(u"0.5em"), I(bssSolid), 8},
  };
  for (auto& t : cases) {
    ThtVMarginArray vm = FreshArray();
    vm[BorderLeftWidth] = t.width;
    vm[BorderLeftStyle] = t.style;
    ThtMarginArray m;
    int autos = -1;
    // The base is 500 by 400, an em is 16, an ex 8, and 3 is the border width used when none can
    // be read. So 0.5em gives 8, while the unset and the bogus width both give 3.
    ConvMargArray(vm, 500, 400, 16, 8, 3, autos, m);
    EXPECT_EQ(m[BorderLeftWidth], t.want);
    EXPECT_EQ(m[BorderTopWidth], 0) << "other sides have no style";
  }
}

TEST(ConvMargArray, AutoSidesAndWidthsAreCounted) {
  ThtVMarginArray vm = FreshArray();
  vm[MarginLeft] = S(u"auto");
  vm[MarginRight] = S(u"auto");
  vm[piWidth] = S(u"auto");
  vm[PaddingLeft] = S(u"10%");
  // Unreadable values in these two slots also come out as AutoMarker, but the count of 3 covers
  // just the two margins and the width that really say auto.
  vm[piTop] = S(u"bogus");
  vm[piMinWidth] = S(u"bogus");
  ThtMarginArray m;
  int autos = 0;
  ConvMargArray(vm, 500, 400, 16, 8, 3, autos, m);
  EXPECT_EQ(m[MarginLeft], AutoMarker);
  EXPECT_EQ(m[MarginRight], AutoMarker);
  EXPECT_EQ(m[piWidth], AutoMarker);
  EXPECT_EQ(autos, 3);
  EXPECT_EQ(m[PaddingLeft], 50) << "horizontal percentages use the base width";
  EXPECT_EQ(m[piTop], AutoMarker);
  EXPECT_EQ(m[piMinWidth], AutoMarker);
  EXPECT_EQ(m[piHeight], 0);
  EXPECT_EQ(m[BackgroundColor], static_cast<int>(clNone));
}

TEST(ConvMargArray, ColoursLeaveTheSlotAloneWhenUnreadable) {
  ThtVMarginArray vm = FreshArray();
  vm[BackgroundColor] = S(u"not a colour");
  vm[BorderTopColor] = S(u"#ff0000");
  ThtMarginArray m;
  // The odd number shows that an unreadable colour writes nothing, so a caller must put a sensible
  // value in the slot beforehand.
  m[BackgroundColor] = 4242;
  int autos;
  ConvMargArray(vm, 100, 100, 16, 8, 3, autos, m);
  EXPECT_EQ(m[BackgroundColor], 4242);
  EXPECT_EQ(m[BorderTopColor], 0x0000FF);
}

TEST(ConvVertMargins, PercentHeightLosesPaddingsAndBordersConvertedBefore) {
  ThtVMarginArray vm = FreshArray();
  vm[piHeight] = S(u"50%");
  vm[PaddingTop] = S(u"5px");
  vm[PaddingBottom] = S(u"5");
  vm[BorderTopWidth] = S(u"1px");
  vm[BorderBottomWidth] = S(u"1px");
  vm[BorderTopStyle] = I(bssSolid);
  vm[BorderBottomStyle] = I(bssSolid);
  vm[MarginTop] = I(ParagraphMarginMarker);
  vm[MarginBottom] = S(u"10%");
  ThtMarginArray m;
  // The percentage height subtracts pixel values already in m, so the bottom padding and border
  // are put there first. 50% of 200 is 100, less 5 + 5 + 1 + 1 leaves 88.
  m[PaddingBottom] = 5;  // converted by an earlier pass
  m[BorderBottomWidth] = 1;
  ThtConvData cd = ConvData(300, 200, 16, 8, 3, 0);
  ConvVertMargins(vm, cd, m);
  EXPECT_EQ(m[piHeight], 100 - 12);
  // The paragraph marker becomes a margin of 14 pixels and is recorded in IsAutoParagraph, which
  // tells it from a margin that was given explicitly.
  EXPECT_EQ(m[MarginTop], 14);
  EXPECT_TRUE(cd.IsAutoParagraph.Contains(MarginTop));
  EXPECT_FALSE(cd.IsAutoParagraph.Contains(MarginBottom));
  EXPECT_EQ(m[MarginBottom], 20) << "vertical percentages use the base height";
}

TEST(ConvInlineMargArray, UnsetValuesStayNullAndBordersDefaultToFour) {
  ThtVMarginArray vm = FreshArray();
  vm[MarginLeft] = S(u"10%");
  vm[BorderTopStyle] = I(bssSolid);
  vm[BorderRightStyle] = I(bssSolid);
  vm[BorderRightWidth] = S(u"thick");
  vm[piHeight] = S(u"50%");
  ThtMarginArray m;
  m[PaddingTop] = 77;  // not an inline slot: left alone
  ConvInlineMargArray(vm, 200, 1000, 16, 8, 3, m);
  EXPECT_EQ(m[MarginLeft], 20);
  EXPECT_EQ(m[MarginTop], IntNullMarker);
  EXPECT_EQ(m[piMinWidth], IntNullMarker);
  // An unset width on a styled side becomes 4 here, not the 3 passed in the call. Without a style,
  // as on the left, it is still 0.
  EXPECT_EQ(m[BorderTopWidth], 4);
  EXPECT_EQ(m[BorderRightWidth], 6);
  EXPECT_EQ(m[BorderLeftWidth], 0);
  EXPECT_EQ(m[piWidth], IntNullMarker);
  EXPECT_EQ(m[piHeight], 100) << "inline boxes measure heights against the width";
  EXPECT_EQ(m[PaddingTop], 77);
}

TEST(ConvMargArrayForCellPadding, PercentagesNegativeUnsetMinusOne) {
  ThtVMarginArray vm = FreshArray();
  vm[PaddingTop] = S(u"10%");
  vm[PaddingRight] = S(u"4px");
  vm[PaddingBottom] = I(6);
  ThtMarginArray m;
  ConvMargArrayForCellPadding(vm, 16, 8, m);
  // The sign tells the kinds apart: a percentage comes out negated, pixels stay positive, and -1
  // reports an unset side. No base size is passed, so 10% cannot become pixels here.
  EXPECT_EQ(m[PaddingTop], -10);
  EXPECT_EQ(m[PaddingRight], 4);
  EXPECT_EQ(m[PaddingBottom], 6);
  EXPECT_EQ(m[PaddingLeft], -1);
}

TEST(BoxSettings, ClampsWidthAndRemovesBorderBoxExtras) {
  ThtMarginArray m;
  m[piWidth] = 500;
  m[piMaxWidth] = 300;
  m[piMinWidth] = 350;
  m[piHeight] = 100;
  m[BoxSizing] = BorderBox;
  m[BorderLeftWidth] = m[BorderRightWidth] = 2;
  m[PaddingLeft] = m[PaddingRight] = 10;
  m[BorderTopWidth] = m[BorderBottomWidth] = 1;
  m[PaddingTop] = m[PaddingBottom] = 60;
  ApplyBoxSettings(m);
  // 500 is cut to 300, raised to 350, then loses 2 + 2 + 10 + 10 = 24. The height of 100 would
  // lose 1 + 1 + 60 + 60 = 122 and stops at 0 instead of -22.
  EXPECT_EQ(m[piWidth], 350 - 24) << "max first, then min, then the border box";
  EXPECT_EQ(m[piHeight], 0) << "a border box smaller than its extras leaves no content room";

  ThtMarginArray w;
  w[piWidth] = 500;
  w[piMaxWidth] = 300;
  w[piMinWidth] = 0;
  // Both limits are updated in place: maxW shrinks from 1000 to the box's own 300, while minW
  // keeps 10 because a minimum of 0 is weaker.
  int minW = 10, maxW = 1000;
  ApplyBoxWidthSettings(w, minW, maxW);
  EXPECT_EQ(w[piWidth], 300);
  EXPECT_EQ(maxW, 300);
  EXPECT_EQ(minW, 10);
}

TEST(CalcAutoMinMaxConstraints, FollowsTheReplacedElementTable) {
  // A maximum of -1 means no limit. In the third row the height needs a factor of 20/100 and the
  // width only 100/200, so the smaller 0.2 is used and gives 40 x 20. In the ninth, raising the
  // height from 50 to 100 doubles the width to 200, which the maximum cuts to 150.
  struct Case {
    int W, H, MinW, MaxW, MinH, MaxH, RW, RH;
  } cases[] = {
      {200, 100, 0, -1, 0, -1, 200, 100},   // no constraint
      {200, 100, 0, 100, 0, -1, 100, 50},   // too wide: scaled down
      {200, 100, 0, 100, 0, 20, 40, 20},    // too wide and too high, height binds more
      {200, 100, 0, 100, 150, -1, 100, 150},  // too wide and too low
      {50, 100, 100, -1, 0, -1, 100, 200},  // too narrow: scaled up
      {50, 100, 100, -1, 0, 80, 100, 80},   // too narrow and too high
      {100, 200, 0, -1, 0, 100, 50, 100},   // too high
      {100, 50, 0, -1, 100, -1, 200, 100},  // too low
      {100, 50, 0, 150, 100, -1, 150, 100}, // too low, width capped
      {100, 50, 80, 60, 0, -1, 80, 40},     // max below min becomes min
      {0, 50, 10, 20, 0, -1, 10, 50},       // no intrinsic width: no ratio, no division
      {0, 0, 0, -1, 0, -1, 0, 0},
  };
  for (auto& t : cases) {
    int rw = -1, rh = -1;
    CalcAutoMinMaxConstraints(t.W, t.H, t.MinW, t.MaxW, t.MinH, t.MaxH, rw, rh);
    EXPECT_EQ(rw, t.RW) << t.W << "x" << t.H;
    EXPECT_EQ(rh, t.RH) << t.W << "x" << t.H;
  }
}
