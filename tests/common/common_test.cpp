/*
 * Checks the string, number, colour, list and stream helpers the rest of the engine builds on,
 * mostly with literal inputs and their exact results. The tests share no state. The edge cases
 * (position 0, overflow, empty text, broken encoding) are part of the contract callers depend on,
 * so an expectation changed here changes engine behaviour.
 */
#include <gtest/gtest.h>

#include "common/colors.h"
#include "common/math.h"
#include "common/streams.h"
#include "common/string_list.h"
#include "common/strings.h"

using namespace pagivo;

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFlagsOverflow) {
  // 10*3/4 is 7.5 and gives 8, while -5*1/2 is -2.5 and gives -3. Division by zero and a result
  // beyond int (4000000000) both give -1. The smallest int is written as a subtraction because
  // 2147483648 is no int literal.
  struct Case { int a, b, c, want; } cases[] = {
      {10, 3, 4, 8},  {5, 1, 2, 3},   {-5, 1, 2, -3},      {5, -1, 2, -3}, {7, 1, 0, -1},
      {2000000000, 2, 1, -1}, {-2147483647 - 1, 1, 1, -2147483647 - 1}, {100, 96, 72, 133},
      {1, 1, 3, 0},   {2, 1, 3, 1},
  };
  for (auto& t : cases) EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.want) << t.a << "*" << t.b << "/" << t.c;
}

TEST(Round, HalvesGoToEven) {
  struct Case { double x; int64_t want; } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}};
  for (auto& t : cases) EXPECT_EQ(Round(t.x), t.want) << t.x;
  EXPECT_EQ(Trunc(-2.9), -2);
}

TEST(Strings, OneBasedHelpers) {
  htString s = u"Hello world";
  EXPECT_EQ(htPos(u"o", s), 5);
  EXPECT_EQ(htPos(u"o", s, 6), 8);
  EXPECT_EQ(htPos(u"z", s), 0);
  EXPECT_EQ(htPos(u"", s), 0);
  EXPECT_EQ(Copy(s, 7, 100), u"world");
  // Position 0 lies before the first character and uses up one of the three requested, so two
  // remain.
  EXPECT_EQ(Copy(s, 0, 3), u"He");
  EXPECT_EQ(Copy(s, 50, 3), u"");
  htString d = s;
  Delete(d, 6, 6);
  EXPECT_EQ(d, u"Hello");
  Insert(u", you", d, 6);
  EXPECT_EQ(d, u"Hello, you");
  EXPECT_EQ(htTrim(u"\t x \r\n"), u"x");
  EXPECT_TRUE(htSameText(u"ÄBC", u"äbc"));
  EXPECT_EQ(htUpperCase(u"straße ё"), u"STRAßE Ё");
}

TEST(Strings, Utf8RoundTripAndRepair) {
  htString s = u"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(Utf8ToHt(HtToUtf8(s)), s);
  // The literal is split because "\xffa" would be read as one hex escape. The stray byte and the
  // cut-off sequence become one U+FFFD each.
  EXPECT_EQ(Utf8ToHt("\xff" "a\xc3"), u"\ufffda\ufffd");
  EXPECT_EQ(HtToUtf8(htString(1, u'\xd800')), "\xef\xbf\xbd");
}

TEST(Strings, Numbers) {
  int v = 0;
  EXPECT_TRUE(TryStrToInt(u" -42 ", v));
  EXPECT_EQ(v, -42);
  EXPECT_TRUE(TryStrToInt(u"$ff", v));
  EXPECT_EQ(v, 255);
  EXPECT_FALSE(TryStrToInt(u"12a", v));
  EXPECT_FALSE(TryStrToInt(u"99999999999", v));
  double f = 0;
  EXPECT_TRUE(TryStrToFloat(u"1.5e2", f));
  EXPECT_DOUBLE_EQ(f, 150);
  EXPECT_FALSE(TryStrToFloat(u"1.5x", f));
  EXPECT_FALSE(TryStrToFloat(u".", f));
  // Fifteen significant digits are kept, which hides the binary error of 0.1 + 0.2; 1e15 needs
  // sixteen and switches to exponent form.
  for (auto [V, Text] : std::initializer_list<std::pair<double, const char16_t*>>{
           {30000, u"30000"},
           {0.1 + 0.2, u"0.3"},
           {-2.5, u"-2.5"},
           {123456789012345, u"123456789012345"},
           {1e15, u"1e+15"},
           {0.0001, u"0.0001"},
           {0.00001, u"1e-05"},
           {0, u"0"}})
    EXPECT_EQ(FloatToStr(V), Text) << V;
  EXPECT_EQ(FormatStr(u"Can't locate file '%s'.", {u"x.htm"}), u"Can't locate file 'x.htm'.");
}

TEST(Strings, ZeroTerminatedHelpers) {
  const htChar* s = u"abcabc";
  EXPECT_EQ(StrLenW(s), 6);
  EXPECT_EQ(StrLenW(nullptr), 0);
  EXPECT_EQ(StrPosW(s, u"ca"), s + 2);
  EXPECT_EQ(StrPosW(s, u""), nullptr);
  EXPECT_EQ(StrScanW(s, u'b'), s + 1);
  EXPECT_EQ(StrRScanW(s, u'b'), s + 4);
  EXPECT_EQ(StrScanW(s, 0), s + 6);
}

TEST(Colors, SystemColoursAndShades) {
  EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(240, 240, 240));
  EXPECT_EQ(ColorToRGB(RGBColor(1, 2, 3)), RGBColor(1, 2, 3));
  EXPECT_EQ(Darker(RGBColor(255, 0, 128)), RGBColor(160, 0, 80));
  EXPECT_EQ(Lighter(RGBColor(255, 0, 128)), RGBColor(255, 128, 192));
}

TEST(StringList, SortedCaseInsensitiveFindAndOwnership) {
  // Static because a local class cannot use an automatic variable of its function.
  static int freed = 0;
  struct Obj { ~Obj() { ++freed; } };
  {
    TStringListT<Obj> l(true, false, true);
    l.AddObject(u"beta", new Obj);
    l.AddObject(u"Alpha", new Obj);
    l.AddObject(u"gamma", new Obj);
    l.AddObject(u"ALPHA", new Obj);  // duplicate ignored, object freed
    EXPECT_EQ(freed, 1);
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Strings(0), u"Alpha");
    int i = -1;
    EXPECT_TRUE(l.Find(u"GAMMA", i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(l.Find(u"b", i));
    // A failed Find still reports where the text would be inserted: "b" belongs between "Alpha"
    // (0) and "beta" (1).
    EXPECT_EQ(i, 1);
    l.Delete(0);
    EXPECT_EQ(freed, 2);
  }
  EXPECT_EQ(freed, 4);
}

TEST(Streams, MemoryStreamReadWriteSeek) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  EXPECT_EQ(m.Size(), 5);
  m.SetPosition(1);
  // Zero-filled, so the four bytes read below form a terminated string.
  char b[8] = {};
  EXPECT_EQ(m.Read(b, 8), 4);
  EXPECT_STREQ(b, "ello");
  m.SetPosition(5);
  EXPECT_THROW(m.ReadBuffer(b, 1), EStreamError);
  EXPECT_THROW(TFileStream("/nonexistent/x", fmOpenRead), EStreamError);
}
