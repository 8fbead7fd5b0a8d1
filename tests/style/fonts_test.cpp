/*
 * Checks how fonts are cached: a description goes into GetFontLike, which measures a face when it
 * is first needed and serves later matching requests from that measurement. Requests that differ
 * only in colour, background or letter spacing get separate font objects over one measured entry.
 * Tests that need exact numbers install a metrics reader on their own cache before the first
 * request; the others measure the fonts of the system. Two tests use the process-wide cache, which
 * outlives a test, so they make no claim about its font count.
 */
#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "style/fonts.h"

using namespace pagivo;

namespace {

TnzoHtFontInfo Info(const char16_t* name, double size, TColor color = clBlack) {
  TnzoHtFontInfo i;
  i.iName = name;
  i.iSize = size;
  i.iColor = color;
  return i;
}

}  // namespace

TEST(FontCache, DescriptionsDifferingOnlyInColourShareOneMeasuredFont) {
  TnzoHtFontCache cache;
  TnzoHtFontInfo a = Info(u"Arial", 12, clRed);
  TnzoHtFontInfo b = Info(u"Arial", 12, clBlue);
  b.ibgColor = clYellow;
  b.iCharExtra = ThtVariant(int32_t(3));
  auto fa = cache.GetFontLike(a);
  auto fb = cache.GetFontLike(b);
  EXPECT_EQ(cache.FontCount(), 1);
  EXPECT_NE(fa.get(), fb.get());
  EXPECT_EQ(fa->Color(), clRed);
  EXPECT_EQ(fb->Color(), clBlue);
  EXPECT_EQ(fa->bgColor, clNone);
  EXPECT_EQ(fb->bgColor, clYellow);
  EXPECT_EQ(fa->CharExtra, 0);
  EXPECT_EQ(fb->CharExtra, 3);
  EXPECT_EQ(fa->tmHeight, fb->tmHeight);
}

TEST(FontCache, SizesRoundingToOneHeightShareAFontAndNamesIgnoreCase) {
  TnzoHtFontCache cache;
  TnzoHtFontInfo a = Info(u"Arial", 12);
  TnzoHtFontInfo b = Info(u"ARIAL", 12.2);
  auto fa = cache.GetFontLike(a);
  // Heights are in pixels, negative for a character height without internal leading: 12 points
  // times 4/3 is 16. The 12.2 points of the second request give 16.27, which rounds to the same 16
  // and so finds the same entry.
  EXPECT_EQ(fa->Height(), -16);
  auto fb = cache.GetFontLike(b);
  EXPECT_EQ(fb->Height(), -16);
  EXPECT_EQ(cache.FontCount(), 1);
  EXPECT_NE(cache.Find(Info(u"arial", 12)), nullptr);
  TnzoHtFontInfo bold = Info(u"Arial", 12);
  bold.iStyle.Include(fsBold);
  EXPECT_EQ(cache.Find(bold), nullptr);
  cache.GetFontLike(bold);
  EXPECT_EQ(cache.FontCount(), 2);
}

TEST(FontCache, MetricsComeFromTheRealFace) {
  TnzoHtFontCache cache;
  TnzoHtFontInfo i = Info(u"Times New Roman", 12);
  auto f = cache.GetFontLike(i);
  EXPECT_GT(f->tmHeight, 0);
  EXPECT_GT(f->tmAveCharWidth, 0);
  EXPECT_GE(f->tmMaxCharWidth, f->tmAveCharWidth);
  EXPECT_GT(f->tmDescent, 0);
  // A 12-point font is 16 pixels to the em; its cell is taller by the internal leading.
  EXPECT_EQ(f->EmSize, 16);
  EXPECT_EQ(f->ExSize, 8);
  EXPECT_GE(f->tmHeight, f->EmSize);
}

TEST(FontCache, LetterSpacingLengthIsConvertedOnceAndWrittenBack) {
  TnzoHtFontCache cache;
  // Fixed metrics make the em size exact: height 19 less internal leading 3 is 16, so 0.1em comes
  // to 1.6 whatever fonts are installed.
  cache.SetMetricsReader([](const TFont&, TTextMetric& tm) {
    tm = TTextMetric();
    tm.tmHeight = 19;
    tm.tmInternalLeading = 3;
    return true;
  });
  TnzoHtFontInfo i = Info(u"Arial", 12);
  i.iCharExtra = ThtVariant(htString(u"0.1em"));
  auto f = cache.GetFontLike(i);
  EXPECT_EQ(f->EmSize, 16);
  EXPECT_EQ(f->CharExtra, 2);  // 1.6 rounded
  // The request itself is changed: its text length is replaced by the integer 2, so using the
  // description again leaves no em to convert.
  EXPECT_EQ(i.iCharExtra, ThtVariant(int32_t(2)));
  i.iCharExtra = ThtVariant(htString(u"normal"));
  EXPECT_EQ(cache.GetFontLike(i)->CharExtra, 0);
}

TEST(FontCache, SymbolFaceKeepsSymbolAndIsFoundAgain) {
  TnzoHtFontCache cache;
  int reads = 0;
  cache.SetMetricsReader([&reads](const TFont&, TTextMetric& tm) {
    ++reads;
    tm = TTextMetric();
    tm.tmHeight = 20;
    tm.tmInternalLeading = 4;
    tm.tmCharSet = SYMBOL_CHARSET;
    return true;
  });
  TnzoHtFontInfo i = Info(u"Symbol", 12);
  // The reader reports the symbol set although Russian is asked for. The font has to keep the
  // symbol set while its entry stays filed under Russian, or the second request would miss and
  // measure again.
  i.iCharSet = RUSSIAN_CHARSET;
  auto f = cache.GetFontLike(i);
  EXPECT_EQ(f->Charset(), SYMBOL_CHARSET);
  EXPECT_EQ(f->tmCharset, SYMBOL_CHARSET);
  auto g = cache.GetFontLike(i);
  EXPECT_EQ(cache.FontCount(), 1) << "the entry is filed under the requested character set";
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(g->Charset(), SYMBOL_CHARSET);
}

TEST(FontCache, OtherCharsetsAreMeasuredAgainWithTheRequestedSet) {
  TnzoHtFontCache cache;
  std::vector<int> seen;
  cache.SetMetricsReader([&seen](const TFont& f, TTextMetric& tm) {
    seen.push_back(f.Charset());
    tm = TTextMetric();
    tm.tmHeight = 20;
    tm.tmCharSet = f.Charset();
    return true;
  });
  TnzoHtFontInfo i = Info(u"Arial", 12);
  i.iCharSet = GREEK_CHARSET;
  auto f = cache.GetFontLike(i);
  // The first measurement uses the default set. The reader does not report the symbol set, so a
  // second one follows with Greek, and its result is kept.
  EXPECT_EQ(seen, (std::vector<int>{DEFAULT_CHARSET, GREEK_CHARSET}));
  EXPECT_EQ(f->Charset(), GREEK_CHARSET);
  EXPECT_EQ(f->tmCharset, GREEK_CHARSET);
}

TEST(FontCache, FailedMeasurementLeavesZeroMetrics) {
  TnzoHtFontCache cache;
  cache.SetMetricsReader([](const TFont&, TTextMetric&) { return false; });
  TnzoHtFontInfo i = Info(u"Arial", 12);
  i.iCharSet = GREEK_CHARSET;
  auto f = cache.GetFontLike(i);
  EXPECT_EQ(f->EmSize, 0);
  EXPECT_EQ(f->tmHeight, 0);
  EXPECT_EQ(f->Charset(), GREEK_CHARSET);
}

// Height 0 would ask the font system for its default size, so hidden text (font-size: 0)
// would show at 12 points: sizes that round to nothing get the one-pixel font.
TEST(FontCache, SizeZeroGivesTheSmallestFontNotTheDefault) {
  TnzoHtFontCache cache;
  // 0.3 points is 0.4 pixels, which rounds to 0 just as size 0 does, so both must end at height
  // -1.
  for (double size : {0.0, 0.3}) {
    TnzoHtFontInfo i = Info(u"Arial", size);
    auto f = cache.GetFontLike(i);
    EXPECT_EQ(f->Height(), -1) << size;
    EXPECT_LT(f->tmHeight, 4) << size;
  }
  EXPECT_EQ(cache.FontCount(), 1) << "both sizes share the one-pixel font";
}

TEST(FontCache, ProcessWideCacheAndCopies) {
  TnzoHtFontInfo i = Info(u"Courier New", 10);
  auto f = nzoAllMyFonts().GetFontLike(i);
  TnzoHtFont copy;
  // The cast selects the TFont overload, so the measurements have to survive although the static
  // type of the argument does not show them.
  copy.Assign(static_cast<const TFont&>(*f));
  EXPECT_EQ(copy.EmSize, f->EmSize);
  EXPECT_EQ(copy.tmHeight, f->tmHeight);
  EXPECT_EQ(copy.Height(), f->Height());
  EXPECT_EQ(copy.Name(), f->Name());
  EXPECT_EQ(&nzoAllMyFonts(), &nzoAllMyFonts());
}

TEST(FontCache, FontGoesOntoACanvasWithItsLetterSpacing) {
  TnzoHtFontInfo i = Info(u"Arial", 12, clRed);
  i.iCharExtra = ThtVariant(int32_t(3));
  auto f = nzoAllMyFonts().GetFontLike(i);
  TBitmap bmp(10, 10);
  f->AssignToCanvas(bmp.Canvas());
  // Letter spacing is a setting of the device context and not of the selected font, so it is read
  // back from the handle.
  EXPECT_EQ(GetTextCharacterExtra(bmp.Canvas().Handle()), 3);
  EXPECT_EQ(bmp.Canvas().Font().Height(), -16);
  EXPECT_EQ(bmp.Canvas().Font().Color(), clRed);
}
