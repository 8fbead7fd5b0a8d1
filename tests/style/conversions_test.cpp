/*
 * Checks the conversions from CSS text to numbers: lengths to whole pixels, font sizes to points,
 * and colours to a colour value with an opacity. Most tests walk a table of inputs and name the
 * failing text in the message. Font sizes depend on step tables shared by the whole process, so
 * the tests that change them set the base size to 12 before and after. The colour tests also cover
 * the parser's memory of its last input and the way parsed colours reach a property set.
 */
#include <gtest/gtest.h>

#include "common/strings.h"
#include "style/css_colors.h"
#include "style/length_conv.h"
#include "style/properties.h"

using namespace pagivo;

namespace {
// Turns the UTF-16 test text into something the failure messages can print.
std::string U8(const htString& s) { return HtToUtf8(s); }
}  // namespace

TEST(LengthConv, UnitsTruncationAndDefaults) {
  // The default is a value that no valid row produces, so a refused text cannot be mistaken for a
  // converted one.
  const int D = -7;
  // base is what percentages refer to, and relative makes a bare number a multiple of it: 12 with
  // base 5 gives 60 instead of 12. Fractions are cut towards zero, so 0.83em of 16 is 13.28 and
  // gives 13, and -3.9px gives -3. Units must be in lower case, and exponents are not read.
  struct Case {
    const char16_t* s;
    bool relative;
    int base, em, ex, want;
  } cases[] = {
      {u"1.5em", false, 0, 16, 8, 24}, {u"0.83em", false, 0, 16, 8, 13}, {u"10%", false, 300, 0, 0, 30},
      {u"auto", false, 300, 16, 8, D}, {u"12", false, 5, 0, 0, 12},     {u"12", true, 5, 0, 0, 60},
      {u"2ex", false, 0, 16, 7, 14},   {u"1in", false, 0, 0, 0, 96},     {u"2.54cm", false, 0, 0, 0, 96},
      {u"10mm", false, 0, 0, 0, 37},   {u"12pt", false, 0, 0, 0, 16},    {u"1pc", false, 0, 0, 0, 16},
      {u"-3.9px", false, 0, 0, 0, -3}, {u"12PX", false, 0, 0, 0, D},     {u"5vw", false, 0, 0, 0, D},
      {u"", true, 10, 0, 0, D},
      // Bounded to a million pixels either way: no overflow in layout sums, and no length
      // that reads as a marker (-12345678px would be "no value").
      {u"99999999999px", false, 0, 0, 0, 1000000}, {u"-12345678px", false, 0, 0, 0, -1000000},
      {u"1e30in", false, 0, 0, 0, D},  {u"5e-3px", false, 0, 0, 0, D},
      {u"99999999999%", false, 1000, 0, 0, 1000000}, {u"999999px", false, 0, 0, 0, 999999},
  };
  for (auto& t : cases)
    EXPECT_EQ(LengthConv(t.s, t.relative, t.base, t.em, t.ex, D), t.want) << U8(t.s);
}

// SetFontConvBase changes tables that all code shares. Resetting them on both sides keeps these
// tests independent of what ran before and harmless to what runs after.
class FontSizeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFontConvBase(12); }
  void TearDown() override { SetFontConvBase(12); }
};

TEST_F(FontSizeTest, UnitsAndKeywordsAt96PixelsPerInch) {
  const double D = -1;
  // base is the inherited size in points. At 96 pixels to 72 points 16px is 12 points, and a bare
  // number counts as pixels. An ex is half an em, so 2ex of 10 is 10. Negative sizes and unknown
  // words or units give the default.
  struct Case {
    const char16_t* s;
    double base, want;
  } cases[] = {
      {u"12pt", 10, 12},   {u"16px", 10, 12},  {u"16", 10, 12},      {u"1in", 10, 72},   {u"150%", 10, 15},
      {u"2em", 10, 20},    {u"2ex", 10, 10},   {u"1pc", 10, 12},     {u"medium", 10, 12}, {u"xx-small", 10, 8},
      {u"x-small", 10, 8}, {u"small", 10, 10}, {u"xx-large", 10, 24}, {u"huge", 10, D},   {u"3vh", 10, D},
      {u"larger", 12, 14}, {u"smaller", 12, 10}, {u"-5px", 10, D},
  };
  for (auto& t : cases) EXPECT_DOUBLE_EQ(FontSizeConv(t.s, t.base, D), t.want) << U8(t.s);
}

TEST_F(FontSizeTest, StepsScaleByAdjacentStepsAlsoPastTheEnds) {
  // FontConv: 8 10 12 14 18 24 36.
  EXPECT_DOUBLE_EQ(FontSizeConv(u"smaller", 18, 0), 18.0 * 14 / 18);
  // There is no step above 36, so the ratio of the last two steps is used again, and 36 grows to
  // 54. At the lower end 8 shrinks by 8 / 10 to 6.4.
  EXPECT_DOUBLE_EQ(FontSizeConv(u"larger", 36, 0), 36.0 * 36 / 24);
  EXPECT_DOUBLE_EQ(FontSizeConv(u"smaller", 8, 0), 8.0 * 8 / 10);
  // 16 lies between 14 and 18 at equal distance: classified as 18, so larger is 16 x 24 / 18.
  EXPECT_DOUBLE_EQ(FontSizeConv(u"larger", 16, 0), 16.0 * 24 / 18);
  // 13 lies midway between 12 and 14: classified as 12, so smaller is 13 x 10 / 12.
  EXPECT_DOUBLE_EQ(FontSizeConv(u"smaller", 13, 0), 13.0 * 10 / 12);
}

TEST_F(FontSizeTest, StepsFollowTheDefaultSize) {
  // All steps scale with the base: doubling it from 12 to 24 turns the step of 14 into 28, and the
  // preformatted size of 10 into 20.
  SetFontConvBase(24);
  EXPECT_DOUBLE_EQ(FontSizeConv(u"medium", 10, 0), 24);
  EXPECT_DOUBLE_EQ(FontSizeConv(u"larger", 24, 0), 28);
  EXPECT_DOUBLE_EQ(PreFontConv[3], 20);
  SetFontConvBase(0);  // clamped to one point, so no step is zero
  EXPECT_GT(FontConv[1], 0);
  // smaller divides by a step, so this would fail if the clamped base still left a zero in the
  // table.
  EXPECT_GT(FontSizeConv(u"smaller", 1, 0), 0);
}

TEST(Colors, Forms) {
  // Short hex forms double each digit, so #fc0 is ffcc00 and an alpha digit of 8 is 0x88. In rgb,
  // 300 is limited to 255, while -5 and an unreadable part become 0. Half of 255 is rounded up to
  // 128 for a colour part but cut to 127 for an opacity. Hues wrap around the circle, so 480 and
  // -240 both mean 120.
  struct Case {
    const char16_t* s;
    bool requireHash;
    bool ok;
    TColor want;
    int opacity;
  } cases[] = {
      {u"#fc0", false, true, RGBColor(0xFF, 0xCC, 0x00), 255},
      // Forms with alpha: #rrggbbaa and #rgba keep the colour and give the opacity.
      {u"#ff000080", false, true, RGBColor(0xFF, 0x00, 0x00), 0x80},
      {u"#0f08", false, true, RGBColor(0x00, 0xFF, 0x00), 0x88},
      {u"#ff0000", true, true, 0x000000FF, 255},
      {u"ff0000", true, false, 0, 255},
      {u"ff0000", false, true, 0x000000FF, 255},
      {u"  #00F  ", false, true, 0x00FF0000, 255},
      {u"rgb(255, 0, 0)", false, true, 0x000000FF, 255},
      {u"rgb(100%, 50%, 0%)", false, true, RGBColor(255, 128, 0), 255},
      {u"rgb(300, -5, x)", false, true, RGBColor(255, 0, 0), 255},
      {u"rgba(0,0,0,0.5)", false, true, 0, 127},
      {u"rgb(1,2)", false, false, 0, 255},
      {u"rgb(1,2,3", false, false, 0, 255},
      {u"hsl(120, 100%, 50%)", false, true, RGBColor(0, 255, 0), 255},
      {u"hsl(480, 100%, 50%)", false, true, RGBColor(0, 255, 0), 255},
      {u"hsl(-240, 100%, 25%)", false, true, RGBColor(0, 128, 0), 255},
      {u"hsla(0, 100%, 50%, 1)", false, true, RGBColor(255, 0, 0), 255},
      {u"hsl(0, 0%, 100%)", false, true, RGBColor(255, 255, 255), 255},
      {u"transparent", false, true, clNone, 255},
      {u"none", false, true, clNone, 255},
      {u"RED", false, true, 0x000000FF, 255},
      {u"RebeccaPurple", false, true, RGBColor(0x66, 0x33, 0x99), 255},
      {u"grey", false, true, RGBColor(128, 128, 128), 255},
      {u"lightgoldenrodyellow", false, true, RGBColor(0xFA, 0xFA, 0xD2), 255},
      {u"ButtonFace", false, true, clBtnFace, 255},
      {u"appworkspace", false, true, clAppWorkSpace, 255},
      {u"scrollbar", false, true, clScrollBar, 255},
      {u"#12345g", false, false, 0, 255},
      {u"#", false, false, 0, 255},
      {u"", false, false, 0, 255},
      {u"notacolour", false, false, 0, 255},
  };
  for (auto& t : cases) {
    // Both outputs start with values that differ from the expected results, so a call that reports
    // success without writing them is noticed.
    TColor c = 0xDEADBEEF;
    Byte op = 0;
    bool ok = ColorAndOpacityFromString(t.s, t.requireHash, c, op);
    EXPECT_EQ(ok, t.ok) << U8(t.s);
    // The outputs are compared just when the text was expected to parse and did; nothing is
    // demanded of them after a refusal.
    if (ok && t.ok) {
      EXPECT_EQ(c, t.want) << U8(t.s);
      EXPECT_EQ(op, t.opacity) << U8(t.s);
    }
  }
}

// System colours are parsed to a symbolic value first, and ColorToRGB looks up the actual colour,
// so the two steps have to be checked together.
TEST(Colors, SystemColorsResolveToTheLightTheme) {
  TColor c;
  ASSERT_TRUE(TryStrToColor(u"buttonface", false, c));
  EXPECT_EQ(ColorToRGB(c), RGBColor(240, 240, 240));
  ASSERT_TRUE(TryStrToColor(u"highlight", false, c));
  EXPECT_EQ(ColorToRGB(c), RGBColor(0, 120, 215));
  ASSERT_TRUE(TryStrToColor(u"window", false, c));
  EXPECT_EQ(ColorToRGB(c), RGBColor(255, 255, 255));
}

TEST(Colors, NamedListIsSortedAndComplete) {
  const ThtNamedColorList& l = SortedColors();
  EXPECT_EQ(l.Count(), 178);  // none, transparent, 148 CSS keywords, 28 system colours
  // The strict comparison also rules out duplicate names, which a mere sort check would let
  // through.
  for (int i = 1; i < l.Count(); ++i) EXPECT_LT(l[i - 1].Name, l[i].Name);
}

TEST(Colors, RememberedStringKeepsItsOptionsAndOpacity) {
  TColor c;
  Byte op;
  ASSERT_TRUE(ColorAndOpacityFromString(u"aabbcc", false, c, op));
  // The same text again, now with a required "#": refused, not served from the memory.
  EXPECT_FALSE(ColorAndOpacityFromString(u"aabbcc", true, c, op));
  ASSERT_TRUE(ColorAndOpacityFromString(u"rgba(10, 20, 30, 0.2)", false, c, op));
  // The repeated call is the one under test: it may be answered from the remembered result, which
  // therefore has to include the opacity, here 0.2 x 255 = 51.
  ASSERT_TRUE(ColorAndOpacityFromString(u"rgba(10, 20, 30, 0.2)", false, c, op));
  EXPECT_EQ(c, RGBColor(10, 20, 30));
  EXPECT_EQ(op, 51) << "a remembered colour keeps its opacity";
}

TEST(Colors, FullyTransparentColourIsNoColour) {
  // rgba(0,0,0,0) is the usual way to write "transparent": without the opacity it must not
  // come out as opaque black.
  struct Case {
    const char16_t* s;
    TColor want;
  } cases[] = {
      {u"rgba(0, 0, 0, 0)", clNone},
      {u"hsla(120, 100%, 50%, 0)", clNone},
      {u"#ff000000", clNone},
      {u"#f000", clNone},
      {u"rgba(0, 0, 255, 0.5)", RGBColor(0, 0, 255)},  // partly opaque: the colour itself
      {u"#0000ff01", RGBColor(0, 0, 255)},
  };
  // TryStrToColor has no way to return the opacity, so an opacity of 0 must be folded into the
  // colour as clNone. The last row has an opacity of 1 out of 255 and still keeps its blue.
  for (auto& t : cases) {
    TColor c = 0xDEADBEEF;
    ASSERT_TRUE(TryStrToColor(t.s, false, c)) << U8(t.s);
    EXPECT_EQ(c, t.want) << U8(t.s);
  }
  // The property record stores what the parser reads: a background and a text colour.
  TnzoHtProperties p;
  p.AddPropertyByName(u"background-color", u"rgba(0,0,0,0)", false);
  p.AddPropertyByName(u"color", u"rgba(0,0,0,0)", false);
  EXPECT_EQ(VarToColor(p.Props[BackgroundColor]), clNone);
  EXPECT_EQ(VarToColor(p.Props[Color]), clNone);
}

// Half of 255 is 127.5 and is cut to 127. Numbers outside 0 to 1 are limited to the ends, and
// unreadable text counts as fully opaque.
TEST(Colors, OpacityFromStr) {
  EXPECT_EQ(OpacityFromStr(u"0.5"), 127);
  EXPECT_EQ(OpacityFromStr(u"1"), 255);
  EXPECT_EQ(OpacityFromStr(u"x"), 255);
  EXPECT_EQ(OpacityFromStr(u"7"), 255);
  EXPECT_EQ(OpacityFromStr(u"-1"), 0);
}
