// Fonts, text measuring and text output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/strings.h"
#include "platform/bitmap.h"
#include "platform/device.h"
#include "platform/fonts.h"
#include "platform/metafile.h"

using namespace pagivo;

namespace {

// Columns of a bitmap that hold any pixel differing from white.
struct TInk {
  int Left = -1, Right = -1, Top = -1, Bottom = -1;  // inclusive bounds, -1 when no ink
  int Pixels = 0;
};

TInk InkIn(TBitmap& b, const TRect& area) {
  TInk ink;
  for (int y = std::max(0, area.Top); y < std::min(b.Height(), area.Bottom); ++y) {
    const uint8_t* row = b.ScanLine(y);
    for (int x = std::max(0, area.Left); x < std::min(b.Width(), area.Right); ++x) {
      const uint8_t* p = row + x * 3;
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      ++ink.Pixels;
      if (ink.Left < 0 || x < ink.Left) ink.Left = x;
      if (x > ink.Right) ink.Right = x;
      if (ink.Top < 0) ink.Top = y;
      ink.Bottom = y;
    }
  }
  return ink;
}

TInk InkOf(TBitmap& b) { return InkIn(b, TRect{0, 0, b.Width(), b.Height()}); }

void UseFont(TCanvas& c, const char* name, int height, TFontStyles style = {}) {
  c.Font().SetName(Utf8ToHt(name));
  c.Font().SetHeight(height);
  c.Font().SetStyle(style);
  c.Font().SetColor(clBlack);
}

int Extent(HDC dc, const htString& s) {
  TSize sz;
  EXPECT_TRUE(GetTextExtentPoint32(dc, s.data(), int(s.size()), &sz));
  return sz.cx;
}

}  // namespace

TEST(FontResolution, WindowsNamesAndGenericsResolveToLiberation) {
  struct Case { const char* name; const char* family; };
  const Case cases[] = {
      {"Times New Roman", "Liberation Serif"}, {"Arial", "Liberation Sans"},
      {"Courier New", "Liberation Mono"},      {"Serif", "Liberation Serif"},
      {"serif", "Liberation Serif"},           {"sans-serif", "Liberation Sans"},
      {"Monospace", "Liberation Mono"},        {"DejaVu Sans", "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HtToUtf8(ResolveFontFamily(Utf8ToHt(c.name))), c.family);
    EXPECT_TRUE(IsFontInstalled(Utf8ToHt(c.name)));
  }
  EXPECT_FALSE(IsFontInstalled(u"No Such Face 123"));
  EXPECT_FALSE(IsFontInstalled(u""));
  EXPECT_FALSE(IsFontInstalled(u"Lucida Handwriting"));
}

TEST(FontResolution, InstalledListIsSortedAndHoldsTheWindowsNames) {
  const auto& list = Screen().Fonts();
  ASSERT_GT(list.Count(), 3);
  for (int i = 1; i < list.Count(); ++i)
    EXPECT_LT(htCompareText(list.Strings(i - 1), list.Strings(i)), 0) << i;
  int idx;
  for (const char16_t* n : {u"Times New Roman", u"arial", u"Courier New", u"Liberation Sans"})
    EXPECT_TRUE(list.Find(n, idx)) << HtToUtf8(n);
}

// A face file may carry more than one family name: the condensed and light DejaVu faces are
// listed under "DejaVu Sans" too. Each name is installed, and realising it picks that face.
TEST(FontResolution, EveryFamilyNameOfAFaceIsInstalledAndPicksThatFace) {
  struct Case { const char* variant; const char* base; bool narrower; };
  const Case cases[] = {
      {"DejaVu Sans Condensed", "DejaVu Sans", true},
      {"DejaVu Serif Condensed", "DejaVu Serif", true},
      {"DejaVu Sans Light", "DejaVu Sans", false},
  };
  const htString text = u"The quick brown fox jumps over the lazy dog";
  int idx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    EXPECT_TRUE(IsFontInstalled(Utf8ToHt(c.variant)));
    EXPECT_TRUE(IsFontInstalled(htUpperCase(Utf8ToHt(c.variant))));
    EXPECT_TRUE(Screen().Fonts().Find(Utf8ToHt(c.variant), idx));
    EXPECT_EQ(HtToUtf8(ResolveFontFamily(Utf8ToHt(c.variant))), c.variant);
    TBitmap b(10, 10);
    UseFont(b.Canvas(), c.base, -20);
    const int base = Extent(b.Handle(), text);
    EXPECT_EQ(HtToUtf8(GetTextFace(b.Handle())), c.base);
    UseFont(b.Canvas(), c.variant, -20);
    const int variant = Extent(b.Handle(), text);
    EXPECT_EQ(HtToUtf8(GetTextFace(b.Handle())), c.variant);
    if (c.narrower) {
      // The condensed faces are about nine tenths as wide.
      EXPECT_LT(variant, base * 95 / 100);
      EXPECT_GT(variant, base * 80 / 100);
    } else {
      EXPECT_NE(variant, base);  // a different face, not the regular one again
    }
    if (c.narrower) {
      // Bold picks the bold condensed face, still narrower than the bold regular one.
      UseFont(b.Canvas(), c.base, -20, {fsBold});
      const int boldBase = Extent(b.Handle(), text);
      UseFont(b.Canvas(), c.variant, -20, {fsBold});
      EXPECT_LT(Extent(b.Handle(), text), boldBase * 95 / 100);
    }
  }
  // Names listed once each, though many faces carry them.
  const auto& list = Screen().Fonts();
  for (int i = 1; i < list.Count(); ++i)
    EXPECT_FALSE(htSameText(list.Strings(i - 1), list.Strings(i))) << i;
}

TEST(FontMetrics, NegativeHeightIsTheEmSizeAndMetricsAddUp) {
  TBitmap b(10, 10);
  for (const char* face : {"Times New Roman", "Arial", "Courier New"}) {
    SCOPED_TRACE(face);
    UseFont(b.Canvas(), face, -16);
    TTextMetric tm;
    ASSERT_TRUE(GetTextMetrics(b.Handle(), &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
    EXPECT_GT(tm.tmAscent, tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 3);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
  }
  // A positive height is the cell height.
  UseFont(b.Canvas(), "Arial", 20);
  TTextMetric tm;
  GetTextMetrics(b.Handle(), &tm);
  EXPECT_EQ(tm.tmHeight, 20);
  // Courier New is fixed pitch: every character advances the same.
  UseFont(b.Canvas(), "Courier New", -13);
  EXPECT_EQ(Extent(b.Handle(), u"iiii"), Extent(b.Handle(), u"WWWW"));
}

TEST(FontMetrics, SizeAndHeightConvertAt96PixelsPerInch) {
  TFont f;
  f.SetSize(12);
  EXPECT_EQ(f.Height(), -16);
  f.SetHeight(-13);
  EXPECT_EQ(f.Size(), 10);
  TFont g;
  g.SetName(u"Arial");
  g.SetHeight(-20);
  g.SetStyle({fsBold});
  f.Assign(g);
  EXPECT_EQ(f.Name(), u"Arial");
  EXPECT_EQ(f.Height(), -20);
  EXPECT_TRUE(f.Style().Contains(fsBold));
}

TEST(TextMeasure, FitCountAndCumulativeExtents) {
  TBitmap b(10, 10);
  UseFont(b.Canvas(), "Arial", -16);
  HDC dc = b.Handle();
  htString s = u"Hello world";
  std::vector<int> ext(s.size());
  int fit = -1;
  TSize size;
  ASSERT_TRUE(GetTextExtentExPoint(dc, s.data(), int(s.size()), -1, &fit, ext.data(), &size));
  EXPECT_EQ(fit, int(s.size()));
  EXPECT_EQ(size.cx, ext.back());
  for (size_t i = 1; i < ext.size(); ++i) {
    EXPECT_GT(ext[i], ext[i - 1]);
    // Each cumulative extent is the width of that prefix.
    EXPECT_EQ(ext[i], Extent(dc, s.substr(0, i + 1)));
  }
  // With a limit, the count of characters whose cumulative extent does not exceed it.
  struct Case { int max; int fit; };
  const Case cases[] = {{ext[4], 5}, {ext[4] - 1, 4}, {0, 0}, {ext.back(), 11}, {ext[0] - 1, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(GetTextExtentExPoint(dc, s.data(), int(s.size()), c.max, &fit, nullptr, nullptr));
    EXPECT_EQ(fit, c.fit) << "max " << c.max;
  }
  EXPECT_FALSE(GetTextExtentExPoint(dc, s.data(), -1, 10, &fit, nullptr, &size));
  EXPECT_TRUE(GetTextExtentPoint32(dc, s.data(), 0, &size));
  EXPECT_EQ(size.cx, 0);
}

TEST(TextMeasure, LetterSpacingAndJustificationAddToExtents) {
  TBitmap b(10, 10);
  UseFont(b.Canvas(), "Times New Roman", -16);
  HDC dc = b.Handle();
  htString s = u"a b c d";
  int plain = Extent(dc, s);
  SetTextCharacterExtra(dc, 2);
  EXPECT_EQ(Extent(dc, s), plain + 2 * 7);
  SetTextCharacterExtra(dc, 0);
  // 10 extra pixels over 3 spaces: 4 + 3 + 3.
  SetTextJustification(dc, 10, 3);
  std::vector<int> ext(s.size());
  GetTextExtentExPoint(dc, s.data(), int(s.size()), -1, nullptr, ext.data(), nullptr);
  EXPECT_EQ(ext.back(), plain + 10);
  SetTextJustification(dc, 0, 0);
  std::vector<int> base(s.size());
  GetTextExtentExPoint(dc, s.data(), int(s.size()), -1, nullptr, base.data(), nullptr);
  EXPECT_EQ(ext[1] - base[1], 4);  // the first space takes the remainder
  EXPECT_EQ(ext[3] - base[3], 7);
  EXPECT_EQ(ext[5] - base[5], 10);
}

TEST(TextOutput, DrawnStringEndsWhereMeasuringSays) {
  const char* faces[] = {"Times New Roman", "Arial", "Courier New"};
  const htString texts[] = {u"Hello, world", u"Wavy MMM", u"lllll|"};
  for (const char* face : faces)
    for (const htString& t : texts) {
      SCOPED_TRACE(std::string(face) + " / " + HtToUtf8(t));
      TBitmap b(400, 60);
      UseFont(b.Canvas(), face, -20);
      HDC dc = b.Handle();
      SetTextAlign(dc, TA_LEFT | TA_TOP);
      const int X = 17;
      ASSERT_TRUE(TextOut(dc, X, 10, t.data(), int(t.size())));
      int w = Extent(dc, t);
      TInk ink = InkOf(b);
      ASSERT_GE(ink.Left, X - 1);
      EXPECT_LE(ink.Right, X + w - 1);
      // The last character drawn alone at its measured offset ends in the same column.
      int before = Extent(dc, t.substr(0, t.size() - 1));
      TBitmap last(400, 60);
      UseFont(last.Canvas(), face, -20);
      TextOut(last.Handle(), X + before, 10, t.data() + t.size() - 1, 1);
      EXPECT_EQ(InkOf(last).Right, ink.Right);
    }
}

TEST(TextOutput, PiecesDrawnOneAfterAnotherMatchTheWholeString) {
  // Output places each glyph at its measured whole-pixel position, so drawing a run in two
  // pieces at the measured split gives the same pixels as drawing it at once.
  htString s = u"Justified text flows";
  TBitmap whole(400, 40), parts(400, 40);
  for (TBitmap* b : {&whole, &parts}) UseFont(b->Canvas(), "Times New Roman", -18);
  TextOut(whole.Handle(), 5, 5, s.data(), int(s.size()));
  int split = 9;
  int w = Extent(parts.Handle(), s.substr(0, size_t(split)));
  TextOut(parts.Handle(), 5, 5, s.data(), split);
  TextOut(parts.Handle(), 5 + w, 5, s.data() + split, int(s.size()) - split);
  for (int y = 0; y < 40; ++y)
    ASSERT_EQ(0, memcmp(whole.ScanLine(y), parts.ScanLine(y), 400 * 3)) << "row " << y;
}

TEST(TextOutput, AlignmentBackgroundAndClipping) {
  TBitmap b(300, 60);
  UseFont(b.Canvas(), "Arial", -16);
  HDC dc = b.Handle();
  TTextMetric tm;
  GetTextMetrics(dc, &tm);
  htString s = u"Right";
  int w = Extent(dc, s);
  // TA_RIGHT | TA_BASELINE: the text ends at X and sits on the baseline Y.
  SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, clYellow);
  ExtTextOut(dc, 200, 40, 0, nullptr, s.data(), int(s.size()), nullptr);
  EXPECT_EQ(b.GetPixel(200 - w, 40 - tm.tmAscent), clYellow);
  EXPECT_EQ(b.GetPixel(199, 40 + tm.tmDescent - 1), clYellow);
  EXPECT_EQ(b.GetPixel(200, 40), clWhite);
  EXPECT_EQ(b.GetPixel(200 - w - 1, 40), clWhite);
  EXPECT_EQ(b.GetPixel(199, 40 - tm.tmAscent - 1), clWhite);
  // Clipped output stays inside its rectangle.
  TBitmap c(300, 60);
  UseFont(c.Canvas(), "Arial", -30);
  TRect clip{10, 0, 40, 60};
  htString big = u"WWWWWW";
  ExtTextOut(c.Handle(), 0, 5, ETO_CLIPPED, &clip, big.data(), int(big.size()), nullptr);
  TInk ink = InkOf(c);
  EXPECT_GE(ink.Left, 10);
  EXPECT_LE(ink.Right, 39);
  // ETO_OPAQUE fills the rectangle with the background colour even without text.
  SetBkColor(c.Handle(), clBlue);
  TRect box{100, 10, 120, 20};
  ExtTextOut(c.Handle(), 100, 10, ETO_OPAQUE, &box, nullptr, 0, nullptr);
  EXPECT_EQ(c.GetPixel(100, 10), clBlue);
  EXPECT_EQ(c.GetPixel(119, 19), clBlue);
  EXPECT_EQ(c.GetPixel(120, 19), clWhite);
}

TEST(TextOutput, AdvanceArrayPlacesEachCharacter) {
  TBitmap b(300, 40);
  UseFont(b.Canvas(), "Courier New", -16);
  htString s = u"||";
  int dx[] = {100, 10};
  ExtTextOut(b.Handle(), 10, 5, 0, nullptr, s.data(), 2, dx);
  // Two bars, the second one 100 pixels after the first.
  TInk first = InkIn(b, TRect{0, 0, 60, 40}), second = InkIn(b, TRect{60, 0, 300, 40});
  ASSERT_GE(first.Left, 0);
  ASSERT_GE(second.Left, 0);
  EXPECT_EQ(second.Left - first.Left, 100);
}

TEST(TextOutput, UnderlineSpansTheMeasuredWidth) {
  TBitmap b(200, 40);
  UseFont(b.Canvas(), "Arial", -16, {fsUnderline});
  htString s = u"a  b";
  TextOut(b.Handle(), 10, 5, s.data(), int(s.size()));
  int w = Extent(b.Handle(), s);
  TTextMetric tm;
  GetTextMetrics(b.Handle(), &tm);
  // Between the letters only the underline has ink.
  TInk gap = InkIn(b, TRect{20, 0, 22, 40});
  ASSERT_GT(gap.Pixels, 0);
  EXPECT_GT(gap.Top, 5 + tm.tmAscent - 1);
  TInk all = InkOf(b);
  EXPECT_EQ(all.Left, 10);
  EXPECT_EQ(all.Right, 10 + w - 1);
}

TEST(TextFallback, ScriptsMissingFromTheFaceDrawRealGlyphs) {
  // Liberation lacks CJK, Hebrew and Arabic (and other faces fill in); a character no face has
  // draws the missing-glyph box. Each sample must differ from that box and have ink.
  const char* samples[] = {"中文字", "日本語", "한국어", "Ελληνικά", "Русский", "עברית", "عربي"};
  for (const char* face : {"Times New Roman", "Arial"}) {
    TBitmap tofu(200, 50);
    UseFont(tofu.Canvas(), face, -24);
    htString missing = u"\U000F0000";  // a private-use plane character no face covers
    TextOut(tofu.Handle(), 10, 10, missing.data(), int(missing.size()));
    for (const char* sample : samples) {
      SCOPED_TRACE(std::string(face) + " / " + sample);
      htString s = Utf8ToHt(sample);
      TBitmap b(200, 50);
      UseFont(b.Canvas(), face, -24);
      TextOut(b.Handle(), 10, 10, s.data(), 1);
      TInk ink = InkOf(b);
      ASSERT_GT(ink.Pixels, 10);
      bool sameAsBox = true;
      for (int y = 0; y < 50 && sameAsBox; ++y)
        sameAsBox = memcmp(b.ScanLine(y), tofu.ScanLine(y), 200 * 3) == 0;
      EXPECT_FALSE(sameAsBox);
      // Measured width matches output for these as well (joining Arabic letters may reach one
      // pixel past their advance).
      int w = Extent(b.Handle(), s.substr(0, 1));
      EXPECT_GT(w, 0);
      EXPECT_LE(ink.Right, 10 + w);
    }
  }
}

TEST(TextMeasure, SameExtentsOnBitmapMetafileAndPdf) {
  htString s = u"Measure me: 12345 \u4E2D\u6587 \u05E2\u05D1";
  std::vector<int> onBitmap(s.size()), onMeta(s.size()), onPdf(s.size());
  TBitmap b(150, 150);
  UseFont(b.Canvas(), "Times New Roman", -16);
  GetTextExtentExPoint(b.Handle(), s.data(), int(s.size()), -1, nullptr, onBitmap.data(), nullptr);
  TMetafile mf;
  mf.SetSize(100, 100);
  {
    TMetafileCanvas mc(mf);
    UseFont(mc, "Times New Roman", -16);
    GetTextExtentExPoint(mc.Handle(), s.data(), int(s.size()), -1, nullptr, onMeta.data(), nullptr);
  }
  std::string path = testing::TempDir() + "/measure.pdf";
  {
    TPdfWriter pdf(path);
    TCanvas& page = pdf.NewPage(200, 200);
    UseFont(page, "Times New Roman", -16);
    GetTextExtentExPoint(page.Handle(), s.data(), int(s.size()), -1, nullptr, onPdf.data(), nullptr);
  }
  std::remove(path.c_str());
  EXPECT_EQ(onBitmap, onMeta);
  EXPECT_EQ(onBitmap, onPdf);
}

TEST(TextMeasure, DrawTextCalcRectMeasuresLinesAndWraps) {
  TBitmap b(10, 10);
  UseFont(b.Canvas(), "Arial", -13);
  HDC dc = b.Handle();
  TTextMetric tm;
  GetTextMetrics(dc, &tm);
  htString two = u"first line\nsecond";
  TRect r{5, 5, 5, 5};
  int h = DrawText(dc, two.data(), -1, &r, DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(h, 2 * tm.tmHeight);
  EXPECT_EQ(r.Bottom, 5 + 2 * tm.tmHeight);
  EXPECT_EQ(r.Width(), Extent(dc, u"first line"));
  // Word wrapping into a narrow box makes one line per word.
  htString words = u"alpha beta gamma";
  TRect narrow{0, 0, Extent(dc, u"gamma") + 2, 0};
  h = DrawText(dc, words.data(), -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h, 3 * tm.tmHeight);
  // Prefix characters are dropped unless DT_NOPREFIX.
  htString amp = u"&File";
  TRect a{0, 0, 0, 0}, c{0, 0, 0, 0};
  DrawText(dc, amp.data(), -1, &a, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(a.Width(), Extent(dc, u"File"));
  DrawText(dc, amp.data(), -1, &c, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(c.Width(), Extent(dc, amp));
}

TEST(TextOutput, RightToLeftReadingPutsTheFirstCharacterRightmost) {
  htString s = u"|.";  // a bar and a dot, easy to tell apart
  TBitmap ltr(100, 40), rtl(100, 40);
  for (TBitmap* b : {&ltr, &rtl}) UseFont(b->Canvas(), "Arial", -20);
  int w = Extent(ltr.Handle(), s);
  TextOut(ltr.Handle(), 10, 5, s.data(), 2);
  SetTextAlign(rtl.Handle(), TA_RIGHT | TA_TOP | TA_RTLREADING);
  TextOut(rtl.Handle(), 10 + w, 5, s.data(), 2);
  // Both runs cover the same columns, with the bar on the left in one and on the right in the
  // other: the bar is the tallest ink.
  TInk a = InkOf(ltr), b = InkOf(rtl);
  EXPECT_GE(b.Left, 10 - 1);
  EXPECT_LE(b.Right, 10 + w);
  int barWidth = Extent(ltr.Handle(), u"|");
  TInk barLtr = InkIn(ltr, TRect{10, 0, 10 + barWidth, 40});
  TInk barRtl = InkIn(rtl, TRect{10 + w - barWidth, 0, 10 + w, 40});
  EXPECT_GT(barLtr.Bottom - barLtr.Top, 8);
  EXPECT_EQ(barRtl.Bottom - barRtl.Top, barLtr.Bottom - barLtr.Top);
  EXPECT_NE(a.Right, -1);
}

TEST(TextMeasure, SurrogatePairsMeasureAsOneCharacter) {
  TBitmap b(10, 10);
  UseFont(b.Canvas(), "Arial", -16);
  htString s = u"a\U0001D400b";  // a, a supplementary-plane letter (two code units), b
  ASSERT_EQ(s.size(), 4u);
  int ext[4];
  int fit;
  GetTextExtentExPoint(b.Handle(), s.data(), 4, -1, &fit, ext, nullptr);
  EXPECT_GT(ext[1], ext[0]);
  EXPECT_EQ(ext[2], ext[1]);  // both units end at the same place
  EXPECT_GT(ext[3], ext[2]);
  // A limit inside the pair never splits it.
  GetTextExtentExPoint(b.Handle(), s.data(), 4, ext[1] - 1, &fit, nullptr, nullptr);
  EXPECT_EQ(fit, 1);
  GetTextExtentExPoint(b.Handle(), s.data(), 4, ext[1], &fit, nullptr, nullptr);
  EXPECT_EQ(fit, 3);
  // A lone surrogate still measures and draws without harm.
  htString lone = u"x";
  lone.push_back(char16_t(0xD800));
  TSize sz;
  EXPECT_TRUE(GetTextExtentPoint32(b.Handle(), lone.data(), 2, &sz));
  EXPECT_TRUE(TextOut(b.Handle(), 0, 0, lone.data(), 2));
}

TEST(TextOutput, RightToLeftScriptsAreShownInDisplayOrder) {
  // Each case: logical text, whether the run reads right to left, and the display order as
  // indexes into the text. The whole run must paint exactly as its characters painted one by
  // one in that order at their measured widths.
  struct Case { const char16_t* text; bool rtl; std::vector<int> order; };
  const Case cases[] = {
      {u"\u05D0\u05D1\u05D2", false, {2, 1, 0}},                      // Hebrew in a left run
      {u"ab \u05D0\u05D1 cd", false, {0, 1, 2, 4, 3, 5, 6, 7}},       // embedded Hebrew
      {u"\u05D0\u05D1 12", true, {3, 4, 2, 1, 0}},                     // numbers keep order
      {u"ab cd", true, {0, 1, 2, 3, 4}},      // Latin stays left to right in a right run
      {u"plain text", false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    htString s = c.text;
    SCOPED_TRACE(HtToUtf8(s));
    TBitmap whole(300, 40), pieces(300, 40);
    for (TBitmap* b : {&whole, &pieces}) UseFont(b->Canvas(), "Arial", -18);
    unsigned align = TA_LEFT | TA_TOP | (c.rtl ? unsigned(TA_RTLREADING) : 0u);
    SetTextAlign(whole.Handle(), align);
    TextOut(whole.Handle(), 10, 5, s.data(), int(s.size()));
    int x = 10;
    for (int i : c.order) {
      TextOut(pieces.Handle(), x, 5, s.data() + i, 1);
      x += Extent(pieces.Handle(), s.substr(size_t(i), 1));
    }
    EXPECT_EQ(x - 10, Extent(whole.Handle(), s));
    bool same = true;
    for (int y = 0; y < 40 && same; ++y)
      same = memcmp(whole.ScanLine(y), pieces.ScanLine(y), 300 * 3) == 0;
    EXPECT_TRUE(same);
  }
}

TEST(TextOutput, BracketsInRightToLeftRunsAreMirrored) {
  // Reversed and mirrored, "(a)" read right to left looks as it does left to right.
  htString s = u"(\u05D0)";
  TBitmap ltrRun(100, 40), rtlRun(100, 40);
  for (TBitmap* b : {&ltrRun, &rtlRun}) UseFont(b->Canvas(), "Arial", -18);
  htString shown = u"(\u05D0)";
  TextOut(ltrRun.Handle(), 10, 5, shown.data(), 3);
  SetTextAlign(rtlRun.Handle(), TA_LEFT | TA_TOP | TA_RTLREADING);
  TextOut(rtlRun.Handle(), 10, 5, s.data(), 3);
  bool same = true;
  for (int y = 0; y < 40 && same; ++y)
    same = memcmp(ltrRun.ScanLine(y), rtlRun.ScanLine(y), 100 * 3) == 0;
  EXPECT_TRUE(same);
}

TEST(TextOutput, ArabicLettersTakeTheirJoiningForms) {
  // Beh, beh, alef: initial beh, medial beh, final alef, shown right to left. The run paints
  // as those presentation forms placed left to right in reverse order.
  htString word = u"\u0628\u0628\u0627";
  htString forms = u"\uFE8E\uFE92\uFE91";  // final alef, medial beh, initial beh (display order)
  TBitmap whole(200, 50), pieces(200, 50);
  for (TBitmap* b : {&whole, &pieces}) UseFont(b->Canvas(), "Arial", -24);
  TextOut(whole.Handle(), 10, 5, word.data(), 3);
  int x = 10;
  for (char16_t f : forms) {
    TextOut(pieces.Handle(), x, 5, &f, 1);
    x += Extent(pieces.Handle(), htString(1, f));
  }
  EXPECT_EQ(Extent(whole.Handle(), word), x - 10);
  // Joined glyphs overlap by a pixel, where separate drawing smooths twice: allow small
  // differences in shade, none in shape.
  int differing = 0;
  for (int y = 0; y < 50; ++y) {
    const uint8_t* a = whole.ScanLine(y);
    const uint8_t* b = pieces.ScanLine(y);
    for (int i = 0; i < 200 * 3; ++i) differing += std::abs(a[i] - b[i]) > 90;
  }
  EXPECT_EQ(differing, 0);
  // Alef joins only the letter before it, so a beh after it stands alone: both isolated.
  htString two = u"\u0627\u0628";
  EXPECT_EQ(Extent(whole.Handle(), two),
            Extent(whole.Handle(), u"\uFE8D") + Extent(whole.Handle(), u"\uFE8F"));
}

TEST(FontMetrics, ExtremeSizesAreClampedNotFatal) {
  TBitmap b(50, 50);
  for (int h : {-1, 1, -1000000, 1000000}) {
    SCOPED_TRACE(h);
    UseFont(b.Canvas(), "Arial", h);
    TTextMetric tm;
    ASSERT_TRUE(GetTextMetrics(b.Handle(), &tm));
    EXPECT_GE(tm.tmHeight, 1);
    EXPECT_LE(tm.tmHeight, 3 * 16384);
    EXPECT_TRUE(TextOut(b.Handle(), 0, 0, u"Ab", 2));
  }
}

// Documents may ask for any number of face names and sizes: the process keeps only the most
// recently used realised fonts, while a font still selected somewhere stays valid.
TEST(FontCache, KeepsTheRecentFontsAndTheOnesInUse) {
  TBitmap b(200, 40);
  UseFont(b.Canvas(), "Arial", -17);
  const int Wide = Extent(b.Handle(), u"WWW");
  TRealFont* Selected = &b.Canvas().Font().Handle();
  TRealFont* Recent = RealiseFont(u"Courier New", -11, false, false, false, false, 0).get();
  for (int I = 0; I < int(kMaxRealFonts) + 40; ++I) {
    RealiseFont(Utf8ToHt("No such face " + std::to_string(I)), -9, false, false, false, false, 0);
    EXPECT_EQ(RealiseFont(u"courier new", -11, false, false, false, false, 0).get(), Recent);
  }
  EXPECT_LE(RealisedFontCount(), int(kMaxRealFonts));
  // The canvas's font left the cache long ago but is still the one it measures and draws with.
  EXPECT_EQ(&b.Canvas().Font().Handle(), Selected);
  EXPECT_EQ(Extent(b.Handle(), u"WWW"), Wide);
  EXPECT_TRUE(TextOut(b.Handle(), 0, 0, u"WWW", 3));
  // Asked for again, it is realised anew with the same measurements.
  TBitmap Other(200, 40);
  UseFont(Other.Canvas(), "Arial", -17);
  EXPECT_EQ(Extent(Other.Handle(), u"WWW"), Wide);
}

// The line metrics of the standards layout mode: the face's hhea values, each rounded (16 px
// Liberation Serif: 14 + 3 + 1 = 18, where ascent, descent and external leading give 20).
TEST(FontMetrics, LineMetricsAreTheRoundedHheaValues) {
  TBitmap b(10, 10);
  UseFont(b.Canvas(), "Liberation Serif", -16);
  TTextMetric tm;
  ASSERT_TRUE(GetTextMetrics(b.Handle(), &tm));
  EXPECT_EQ(tm.LineAscent, 14);
  EXPECT_EQ(tm.LineDescent, 3);
  EXPECT_EQ(tm.LineGap, 1);
  EXPECT_EQ(tm.tmHeight + tm.tmExternalLeading, 20);
}

// With fractional advances only the running sum is rounded: a run is as wide as its unrounded
// advances, each cumulative extent is the rounded sum so far, and output ends where measuring
// says.
TEST(TextMeasure, FractionalAdvancesRoundOnlyTheRunningSum) {
  TBitmap b(900, 40);
  UseFont(b.Canvas(), "Liberation Serif", -16);
  HDC dc = b.Handle();
  const htString t(60, u'e');
  const TGlyphInfo& g = b.Canvas().Font().Handle().Glyph(u'e');
  ASSERT_NE(g.Advance * 64, g.Advance26()) << "a face whose 'e' has a whole-pixel advance";
  EXPECT_EQ(Extent(dc, t), 60 * g.Advance);
  EXPECT_FALSE(SetFractionalAdvances(dc, true));
  EXPECT_EQ(Extent(dc, t), static_cast<int>(std::lround(60 * g.Advance26() / 64.0)));
  std::vector<int> ext(t.size());
  int fit = 0;
  ASSERT_TRUE(GetTextExtentExPoint(dc, t.data(), int(t.size()), -1, &fit, ext.data(), nullptr));
  for (int k = 1; k <= 60; ++k)
    EXPECT_EQ(ext[k - 1], static_cast<int>(std::lround(k * g.Advance26() / 64.0))) << k;
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  ASSERT_TRUE(TextOut(dc, 5, 5, t.data(), int(t.size())));
  const TInk ink = InkOf(b);
  EXPECT_LE(ink.Right, 5 + Extent(dc, t) - 1);
  EXPECT_GE(ink.Right, 5 + Extent(dc, t) - 4);
  EXPECT_TRUE(SetFractionalAdvances(dc, false));
}
