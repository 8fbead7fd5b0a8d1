// List items: which marker an item gets from its list and its style, the marker texts, where
// bullets and numbers are painted against the first line's baseline, and copies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/strings.h"
#include "layout/document.h"
#include "layout/list_item.h"
#include "layout/section.h"
#include "markup/attributes.h"
#include "markup/text_token.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "resources/image_cache.h"
#include "style/css_parser.h"
#include "style/properties.h"
#include "style/style_list.h"

#include "document_fixture.h"

using namespace pagivo;

namespace {

// Items are built straight from the property stack without a document being parsed, and markers
// are measured by the pixels they leave on Bmp. Ink sees whatever an earlier paint left behind, so
// a test that paints again after a visible marker has to refill the bitmap with white first.
class ListItemTest : public testing_document::DocumentFixture<> {
 public:
  TBitmap Bmp{300, 200};

  // The white solid brush stays selected on the canvas after this fill. Later tests call FillRect
  // without setting a brush and still get white, which also relies on Draw1 handing the brush back
  // as it found it.
  ListItemTest() {
    Bmp.Canvas().Brush().Color = clWhite;
    Bmp.Canvas().Brush().Style = bsSolid;
    Bmp.Canvas().FillRect(Rect(0, 0, 300, 200));
  }

  // An li inside the list element ListSy (OtherChar: outside a list), styled by ItemStyle.
  std::unique_ptr<TnzoHtBlockLI> Item(TElemSymb ListSy, htChar IndexType, int Numb, int Level,
                                      const htString& ItemStyle = htString(), bool Plain = false,
                                      const htString& ListStyle = htString()) {
    // With OtherChar no list entry is pushed, so the item inherits nothing from a list. The pops
    // below repeat this condition in reverse order, item first and list second, to leave the stack
    // as it was for the next call in the same test.
    if (ListSy != OtherChar) Push(ListSy, ListStyle);
    TnzoHtProperties* P = Push(LISy, ItemStyle);
    // The item is constructed before the pops, while P still belongs to an entry on the stack. An
    // item outside a list is told so by liAloneSy, not by OtherChar.
    auto LI = std::make_unique<TnzoHtBlockLI>(&Doc, nullptr, P,
                                              ListSy == OtherChar ? liAloneSy : ListSy, Plain,
                                              IndexType, Numb, Level);
    Doc.PropStack()->PopAProp(LISy);
    if (ListSy != OtherChar) Doc.PropStack()->PopAProp(ListSy);
    return LI;
  }

  // Paints the item at X with its first baseline at Baseline and returns the bounding box of
  // the pixels that are not white.
  TRect PaintMarker(TnzoHtBlockLI& LI, int X, int Baseline, TRect Clip = Rect(0, 0, 300, 200)) {
    // Setting FirstLineHt by hand takes the place of a layout pass, so the baseline is an exact
    // number the tests can count from. The items painted this way have empty cells, which is why a
    // null indent manager is enough.
    LI.FirstLineHt = Baseline;
    LI.Draw1(&Bmp.Canvas(), Clip, nullptr, X, 0, 0);
    return Ink();
  }

  TRect Ink() { return testing_document::NonWhiteBox(Bmp, Rect(0, 0, 300, 200)); }
  // A negative right edge is how the box says that no ink was found. Check this before comparing
  // edges, since the other sides of such a box mean nothing.
  static bool Blank(const TRect& R) { return R.Right < 0; }
};

// ---- marker texts ---------------------------------------------------------------------------

TEST(ListMarkerTextTest, NumbersLettersAndNumerals) {
  // Called with two arguments, letters and numerals stop at their 26th entry: 27 still gives "z.",
  // 99 gives "Z." and lower roman 40 gives "xxvi.". Decimal has no such ceiling, so 1000 is
  // written out.
  struct Case {
    ThtBulletStyle Style;
    int Numb;
    const char* Text;
  } Cases[] = {
      {lbDecimal, 1, "1."},       {lbDecimal, 27, "27."},     {lbDecimal, 1000, "1000."},
      {lbLowerAlpha, 1, "a."},    {lbLowerAlpha, 26, "z."},   {lbLowerAlpha, 27, "z."},
      {lbUpperAlpha, 3, "C."},    {lbUpperAlpha, 99, "Z."},   {lbLowerRoman, 4, "iv."},
      {lbLowerRoman, 19, "xix."}, {lbLowerRoman, 40, "xxvi."}, {lbUpperRoman, 9, "IX."},
      {lbUpperRoman, 24, "XXIV."}, {lbUpperRoman, 27, "XXVI."},
      // No table entry below 1: the decimal number shows.
      {lbLowerAlpha, 0, "0."},    {lbUpperRoman, 0, "0."},   {lbLowerRoman, -3, "-3."},
      {lbUpperAlpha, -1, "-1."},  {lbDecimal, 0, "0."},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(HtToUtf8(ListMarkerText(C.Style, C.Numb)), C.Text)
        << "style " << C.Style << " number " << C.Numb;
}

// Counting as browsers do (the standards mode): letters go on past "z", roman numerals past
// XXVI, and the styles beyond the described ten.
TEST(ListMarkerTextTest, BrowserCountingAndMoreStyles) {
  // Letters count without a zero digit: 28 is 1 * 26 + 2, hence "ab", 702 is 26 * 26 + 26, hence
  // "zz", and 703 starts three letters. Additive styles go from the largest value down: 1994 is
  // 1000 + 900 + 90 + 4, hence "MCMXCIV". Beyond its range a style falls back to decimal: roman
  // from 4000, Armenian from 10000, Georgian from 20000. The leading zero goes between the sign
  // and the digit, so -5 becomes "-05". Greek has 24 letters because the final sigma is passed
  // over: the 18th is U+03C3.
  struct Case {
    ThtBulletStyle Style;
    int Numb;
    const char* Text;
  } Cases[] = {
      {lbLowerAlpha, 26, "z."},      {lbLowerAlpha, 27, "aa."},      {lbLowerAlpha, 28, "ab."},
      {lbLowerAlpha, 52, "az."},     {lbLowerAlpha, 53, "ba."},      {lbLowerAlpha, 702, "zz."},
      {lbLowerAlpha, 703, "aaa."},   {lbUpperAlpha, 27, "AA."},      {lbLowerRoman, 27, "xxvii."},
      {lbUpperRoman, 1994, "MCMXCIV."}, {lbUpperRoman, 3999, "MMMCMXCIX."},
      {lbUpperRoman, 4000, "4000."}, {lbLowerAlpha, 0, "0."},
      {lbDecimalLeadingZero, 1, "01."}, {lbDecimalLeadingZero, 9, "09."},
      {lbDecimalLeadingZero, 10, "10."}, {lbDecimalLeadingZero, 0, "00."},
      {lbDecimalLeadingZero, -5, "-05."},
      {lbLowerGreek, 1, "\u03B1."}, {lbLowerGreek, 18, "\u03C3."}, {lbLowerGreek, 24, "\u03C9."},
      {lbLowerGreek, 25, "\u03B1\u03B1."},
      {lbArmenian, 1, "\u0531."},   {lbArmenian, 10, "\u053A."},   {lbArmenian, 11, "\u053A\u0531."},
      {lbArmenian, 1999, "\u054C\u054B\u0542\u0539."}, {lbArmenian, 10000, "10000."},
      {lbGeorgian, 8, "\u10F1."},   {lbGeorgian, 60, "\u10F2."},   {lbGeorgian, 401, "\u10F3\u10D0."},
      {lbGeorgian, 10000, "\u10F5."}, {lbGeorgian, 19999, "\u10F5\u10F0\u10E8\u10DF\u10D7."},
      {lbGeorgian, 20000, "20000."},
  };
  // The third argument switches to browser counting. It is spelled out here because the
  // two-argument calls above expect the clamped results.
  for (const Case& C : Cases)
    EXPECT_EQ(HtToUtf8(ListMarkerText(C.Style, C.Numb, true)), C.Text)
        << "style " << C.Style << " number " << C.Numb;
  // The described counting keeps the 26th entry; the new styles count the same in both.
  EXPECT_EQ(HtToUtf8(ListMarkerText(lbLowerAlpha, 28, false)), "z.");
  // 1994 is clamped to entry 26 here, while the same number is spelled out in full in the table
  // above.
  EXPECT_EQ(HtToUtf8(ListMarkerText(lbUpperRoman, 1994, false)), "XXVI.");
  EXPECT_EQ(HtToUtf8(ListMarkerText(lbLowerGreek, 25, false)), "\u03B1\u03B1.");
}

// Several names may lead to one style: "lower-latin" gives the same value as lower alpha, and
// "armenian" and "upper-armenian" are one. Code that turns a style back into a name therefore
// can't recover which name was written.
TEST(ListMarkerTextTest, StyleNamesBeyondTheDescribedTen) {
  struct Case {
    const char16_t* Name;
    ThtBulletStyle Style;
  } Cases[] = {{u"decimal-leading-zero", lbDecimalLeadingZero}, {u"lower-greek", lbLowerGreek},
               {u"armenian", lbArmenian},   {u"upper-armenian", lbArmenian},
               {u"georgian", lbGeorgian},   {u"lower-latin", lbLowerAlpha},
               {u"upper-latin", lbUpperAlpha}, {u"upper-roman", lbUpperRoman}};
  for (const Case& C : Cases) {
    // S starts with a value that no row expects, so a lookup that reports success without storing
    // a style fails at the comparison below.
    ThtBulletStyle S = lbBlank;
    EXPECT_TRUE(TryStrToBulletStyle(C.Name, S)) << HtToUtf8(C.Name);
    EXPECT_EQ(S, C.Style) << HtToUtf8(C.Name);
  }
  // An unknown name must return false and leave S alone. Callers can then keep the style they
  // already had; here the disc has to survive.
  ThtBulletStyle S = lbDisc;
  EXPECT_FALSE(TryStrToBulletStyle(u"lower-klingon", S));
  EXPECT_EQ(S, lbDisc);
}

// The tables are indexed from 0 while item numbers start at 1, so entry 13 is the numeral for 14,
// "xiv", and entry 17 the one for 18, "XVIII".
TEST(ListMarkerTextTest, TablesFollowTheRomanPattern) {
  // This is an assertion and not an expectation because the loop below indexes up to entry 25 and
  // must not run on a shorter table.
  ASSERT_EQ(LowerRomanNumerals.size(), 26u);
  for (size_t I = 0; I < 26; ++I)
    EXPECT_EQ(htUpperCase(LowerRomanNumerals[I]), htString(UpperRomanNumerals[I])) << I;
  EXPECT_EQ(htString(LowerRomanNumerals[13]), u"xiv");
  EXPECT_EQ(htString(UpperRomanNumerals[17]), u"XVIII");
}

// ---- construction ---------------------------------------------------------------------------

TEST_F(ListItemTest, StyleFromListKindCodeAndLevel) {
  // For ordered lists the code letter alone decides, and an unknown one such as 'x' falls back to
  // decimal. For unordered lists the letters c, s and d win, and any other code here leaves the
  // choice to the level: 1 disc, 2 circle, 3 square, then 4 is a disc again. So 's' at level 2
  // gives a square where '1' gives a circle. Items in a definition list get no marker style, and
  // items without a known list element count as alone and get a disc.
  struct Case {
    TElemSymb List;
    htChar Code;
    int Level;
    ThtListType Type;
    ThtBulletStyle Style;
  } Cases[] = {
      {OLSy, u'1', 1, Ordered, lbDecimal},     {OLSy, u'a', 1, Ordered, lbLowerAlpha},
      {OLSy, u'A', 1, Ordered, lbUpperAlpha},  {OLSy, u'i', 1, Ordered, lbLowerRoman},
      {OLSy, u'I', 1, Ordered, lbUpperRoman},  {OLSy, u'x', 1, Ordered, lbDecimal},
      {ULSy, u'1', 1, Unordered, lbDisc},      {ULSy, u'1', 2, Unordered, lbCircle},
      {ULSy, u'1', 3, Unordered, lbSquare},    {ULSy, u'1', 4, Unordered, lbDisc},
      {ULSy, u'c', 1, Unordered, lbCircle},    {ULSy, u's', 2, Unordered, lbSquare},
      {ULSy, u'd', 3, Unordered, lbDisc},      {MenuSy, u'1', 2, Unordered, lbCircle},
      {DirSy, u'1', 1, Unordered, lbDisc},     {DLSy, u'1', 1, Definition, lbNone},
      {OtherChar, u'1', 0, liAlone, lbDisc},   {AddressSy, u'1', 0, liAlone, lbDisc},
  };
  for (const Case& C : Cases) {
    auto LI = Item(C.List, C.Code, 1, C.Level);
    EXPECT_EQ(LI->ListType(), C.Type) << "list " << C.List << " code " << char(C.Code);
    EXPECT_EQ(LI->ListStyleType(), C.Style) << "list " << C.List << " code " << char(C.Code)
                                            << " level " << C.Level;
  }
}

// The list's code or level is only a default. A list-style-type from the style sheet replaces it,
// whether it is set on the item or inherited from the list.
TEST_F(ListItemTest, StyleSheetTypeWinsOverTheListsCode) {
  // The code 'a' alone would give lower alpha.
  auto A = Item(OLSy, u'a', 1, 1, u"list-style-type: upper-roman");
  EXPECT_EQ(A->ListStyleType(), lbUpperRoman);
  // Inherited from the list element.
  auto B = Item(ULSy, u'1', 1, 2, htString(), false, u"list-style-type: square");
  // Without the inherited style an unordered item at level 2 would be a circle, so the square can
  // only come from the list element.
  EXPECT_EQ(B->ListStyleType(), lbSquare);
  // A definition item with a style still reports it; it draws no marker (below).
  auto C = Item(DLSy, u'1', 1, 1, u"list-style-type: disc");
  EXPECT_EQ(C->ListStyleType(), lbDisc);
}

// Being plain or displayed inline is decided after code and style: neither the code 'c' nor an
// explicit circle brings the marker back.
TEST_F(ListItemTest, PlainAndInlineUnorderedItemsShowNoMarker) {
  EXPECT_EQ(Item(ULSy, u'c', 1, 1, htString(), true)->ListStyleType(), lbNone);
  EXPECT_EQ(Item(ULSy, u'1', 1, 1, u"display: inline")->ListStyleType(), lbNone);
  EXPECT_EQ(Item(ULSy, u'1', 1, 1, u"list-style-type: circle", true)->ListStyleType(), lbNone);
  // Only unordered lists know plain items.
  EXPECT_EQ(Item(OLSy, u'1', 1, 1, htString(), true)->ListStyleType(), lbDecimal);
}

// An item outside a list gets a default left margin of 16 to make room for its marker, while
// inside a list the default is 0. Either default applies only if the item has no left margin of
// its own.
TEST_F(ListItemTest, LeftMarginInsideAndOutsideLists) {
  auto Alone = Item(OtherChar, u'1', 1, 0);
  EXPECT_EQ(Alone->MargArrayO[MarginLeft], ThtVariant(int32_t(16)));
  auto Inside = Item(ULSy, u'1', 1, 1);
  EXPECT_EQ(Inside->MargArrayO[MarginLeft], ThtVariant(int32_t(0)));
  auto OwnUnit = Item(OtherChar, u'1', 1, 0, u"margin-left: 2em");
  // The margin is still the text "2em" after construction. It is not yet turned into pixels, so
  // code reading MargArrayO has to expect strings as well as integers.
  EXPECT_EQ(VarStr(OwnUnit->MargArrayO[MarginLeft]), u"2em");
  auto OwnInList = Item(OLSy, u'1', 1, 1, u"margin-left: 5px");
  EXPECT_EQ(VarStr(OwnInList->MargArrayO[MarginLeft]), u"5px");
}

TEST_F(ListItemTest, NumberAndFontComeWithTheItem) {
  auto LI = Item(OLSy, u'1', 7, 1, u"color: #ff0000; font-size: 20pt");
  EXPECT_EQ(LI->ListNumb(), 7);
  // TColor holds red in its lowest byte, so the CSS colour #ff0000 reads as 0x0000FF. The mask
  // drops the top byte, which is not part of the colour.
  EXPECT_EQ(LI->ListFont().Color() & 0xFFFFFF, TColor(0x0000FF));
  EXPECT_EQ(LI->ListFont().Size(), 20);
  TnzoHtFont F;
  // The font is copied, changed and handed back as a whole. The size of 20 survives only because
  // Assign brought it into F first.
  F.Assign(LI->ListFont());
  F.SetColor(clGreen);
  LI->SetListFont(F);
  EXPECT_EQ(LI->ListFont().Color(), clGreen);
  EXPECT_EQ(LI->ListFont().Size(), 20);
}

// FirstLineHt is set by hand to a value that no layout produced, so finding 33 in the copy shows
// that it was copied. A copy can thus be painted at the right place without being laid out again.
TEST_F(ListItemTest, CopyKeepsMarkerAndBaseline) {
  auto LI = Item(OLSy, u'I', 12, 1, u"color: #0000ff");
  LI->FirstLineHt = 33;
  auto Copy = LI->CreateCopy(&Doc);
  auto* C = dynamic_cast<TnzoHtBlockLI*>(Copy.get());
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->ListType(), Ordered);
  EXPECT_EQ(C->ListStyleType(), lbUpperRoman);
  EXPECT_EQ(C->ListNumb(), 12);
  EXPECT_EQ(C->FirstLineHt, 33);
  EXPECT_EQ(C->ListFont().Color() & 0xFFFFFF, LI->ListFont().Color() & 0xFFFFFF);
  // The copy owns its own font.
  EXPECT_NE(&C->ListFont(), &LI->ListFont());
}

// ---- painting -------------------------------------------------------------------------------

TEST_F(ListItemTest, BulletsSitLeftOfTheContentOnTheBaseline) {
  // With the content edge at 100 and the baseline at 50, the disc's box runs from 85 to 90 across
  // and from 44 to 49 down. The checks allow the left edge 85 or 86 and the right edge 89 to 91,
  // to leave room for how curves are rasterised. The circle's box is one pixel larger on each
  // side, and its bottom touches the baseline itself.
  struct Case {
    ThtBulletStyle Style;
    TRect Box;  // relative to (MX, MY)
  } Cases[] = {
      {lbDisc, Rect(-15, -6, -10, -1)},
      {lbSquare, Rect(-15, -6, -10, -1)},
      {lbCircle, Rect(-16, -7, -9, 0)},
  };
  for (const Case& C : Cases) {
    // All rows share one bitmap, so without this fill the box would also span the marker of the
    // previous row.
    Bmp.Canvas().FillRect(Rect(0, 0, 300, 200));
    auto LI = Item(ULSy, u'1', 1, 1);
    // The constructor chose a disc for level 1. Overriding it afterwards lets one kind of item
    // serve all three shapes.
    LI->SetListStyleType(C.Style);
    const TRect R = PaintMarker(*LI, 100, 50);
    ASSERT_FALSE(Blank(R)) << C.Style;
    EXPECT_GE(R.Left, 100 + C.Box.Left) << C.Style;
    EXPECT_GE(R.Top, 50 + C.Box.Top) << C.Style;
    EXPECT_LE(R.Right, 100 + C.Box.Right + 1) << C.Style;
    EXPECT_LE(R.Bottom, 50 + C.Box.Bottom + 1) << C.Style;
    // At least the inner part of the box is reached.
    EXPECT_LE(R.Left, 100 + C.Box.Left + 1) << C.Style;
    EXPECT_GE(R.Right, 100 + C.Box.Right - 1) << C.Style;
  }
}

// Pixel (87, 46) lies well inside the marker's box, which spans 85 to 90 and 44 to 49. It must be
// inked for the disc and keep the background for the circle. The last check makes sure that the
// white centre does not simply come from a circle that was never drawn.
TEST_F(ListItemTest, DiscIsFilledCircleIsHollow) {
  auto Disc = Item(ULSy, u'd', 1, 1);
  PaintMarker(*Disc, 100, 50);
  EXPECT_NE(Bmp.GetPixel(87, 46), clWhite);
  Bmp.Canvas().FillRect(Rect(0, 0, 300, 200));
  auto Circ = Item(ULSy, u'c', 1, 1);
  PaintMarker(*Circ, 100, 50);
  EXPECT_EQ(Bmp.GetPixel(87, 46), clWhite);
  EXPECT_FALSE(Blank(Ink()));
}

TEST_F(ListItemTest, BulletTakesTheItemsColourAndRestoresTheCanvas) {
  auto LI = Item(ULSy, u's', 1, 1, u"color: #ff0000");
  // These settings differ from what a red square needs, so a marker that leaves its own pen or
  // brush selected is noticed below. The white background is already on the bitmap and is not
  // affected by the change.
  Bmp.Canvas().Pen().Color = clGreen;
  Bmp.Canvas().Brush().Color = clYellow;
  Bmp.Canvas().Brush().Style = bsClear;
  PaintMarker(*LI, 100, 50);
  EXPECT_EQ(Bmp.GetPixel(87, 46) & 0xFFFFFF, TColor(0x0000FF));
  EXPECT_EQ(Bmp.Canvas().Pen().Color, clGreen);
  EXPECT_EQ(Bmp.Canvas().Brush().Color, clYellow);
  EXPECT_EQ(Bmp.Canvas().Brush().Style, bsClear);
}

// Painting a number may change the text alignment and background mode of the device context. Both
// are read beforehand and compared afterwards, because text drawn next on the same canvas depends
// on them.
TEST_F(ListItemTest, NumberEndsFivePixelsBeforeTheContentAboveTheBaseline) {
  auto LI = Item(OLSy, u'1', 3, 1);
  const unsigned Align = GetTextAlign(Bmp.Canvas().Handle());
  const int Bk = GetBkMode(Bmp.Canvas().Handle());
  const TRect R = PaintMarker(*LI, 100, 50);
  ASSERT_FALSE(Blank(R));
  // The content edge is at 100, so the text must end by 95. The lower limit of 90 leaves room for
  // the blank space a font may put after the dot.
  EXPECT_LE(R.Right, 95);
  EXPECT_GE(R.Right, 90);  // "3." ends with its dot right there
  EXPECT_LE(R.Bottom, 51);
  EXPECT_GE(R.Bottom, 47);
  EXPECT_GE(R.Top, 30);
  EXPECT_EQ(GetTextAlign(Bmp.Canvas().Handle()), Align);
  EXPECT_EQ(GetBkMode(Bmp.Canvas().Handle()), Bk);
}

// Numbers are aligned by their right end. "1." and "12345." must end within a pixel of each other,
// while the longer one starts more than 20 pixels further left. The item sits at 150 here to give
// the long number room.
TEST_F(ListItemTest, LongerNumbersGrowToTheLeft) {
  auto One = Item(OLSy, u'1', 1, 1);
  const TRect R1 = PaintMarker(*One, 150, 50);
  Bmp.Canvas().FillRect(Rect(0, 0, 300, 200));
  auto Many = Item(OLSy, u'1', 12345, 1);
  const TRect R2 = PaintMarker(*Many, 150, 50);
  EXPECT_LT(R2.Left, R1.Left - 20);
  EXPECT_NEAR(R2.Right, R1.Right, 1);
}

TEST_F(ListItemTest, RightToLeftNumberFollowsTheMarkerPosition) {
  auto LI = Item(OLSy, u'1', 3, 1);
  // Direction and content width are set directly because no layout runs here, and the marker's
  // position is computed from both.
  LI->RTL = true;
  LI->ContentWidth = 200;
  // MX = X + ContentWidth - 40 = 170; the text starts 5 pixels to its right.
  const TRect R = PaintMarker(*LI, 10, 50);
  ASSERT_FALSE(Blank(R));
  // The range from 175 to 180 allows for the blank space before the first digit's ink.
  EXPECT_GE(R.Left, 175);
  EXPECT_LE(R.Left, 180);
}

// Each row has one reason to paint nothing. A definition item stays without a marker even when its
// style says disc, so the list type counts as well as the style, and a first baseline of 0 means
// that the item has no line to stand beside.
TEST_F(ListItemTest, NothingDrawnWithoutMarkerOrBaseline) {
  struct Case {
    const char* What;
    TElemSymb List;
    htChar Code;
    int Baseline;
    const char16_t* Style;
    bool Hidden;
  } Cases[] = {
      {"no first line", ULSy, u'd', 0, u"", false},
      {"definition list", DLSy, u'1', 50, u"list-style-type: disc", false},
      {"style none", ULSy, u'1', 50, u"list-style-type: none", false},
      {"hidden item", OLSy, u'1', 50, u"", true},
      {"display none", OLSy, u'1', 50, u"display: none", false},
  };
  for (const Case& C : Cases) {
    // Clearing for each row keeps a marker that one case wrongly draws from failing the cases
    // after it as well.
    Bmp.Canvas().FillRect(Rect(0, 0, 300, 200));
    auto LI = Item(C.List, C.Code, 1, 1, C.Style);
    if (C.Hidden) LI->Visibility = viHidden;
    EXPECT_TRUE(Blank(PaintMarker(*LI, 100, C.Baseline))) << C.What;
  }
}

// The rectangle only decides whether a marker is skipped; it does not cut off pixels. With the
// baseline at 140 the disc lies around rows 134 to 139, wholly below the rectangle's end at 100,
// and its ink is still found. The first paint must leave the bitmap white, so no fill is needed in
// between.
TEST_F(ListItemTest, MarkersFarOutsideTheRectangleAreSkipped) {
  auto LI = Item(ULSy, u'd', 1, 1);
  // The baseline lies 60 pixels below the rectangle: not drawn.
  EXPECT_TRUE(Blank(PaintMarker(*LI, 100, 160, Rect(0, 0, 300, 100))));
  // 40 pixels below it: still drawn (a marker may reach into the rectangle).
  EXPECT_FALSE(Blank(PaintMarker(*LI, 100, 140, Rect(0, 0, 300, 100))));
}

TEST_F(ListItemTest, ScrolledDocumentMovesTheMarkerUp) {
  auto LI = Item(ULSy, u's', 1, 1);
  // The baseline is kept in document coordinates, and the scroll offset is taken off while
  // painting: 70 - 20 = 50, so the square runs from 50 - 6 = 44 to 50 - 1 = 49.
  Doc.YOff = 20;
  const TRect R = PaintMarker(*LI, 100, 70);
  EXPECT_EQ(R.Top, 44);
  EXPECT_EQ(R.Bottom, 49);
}

// ---- marker images --------------------------------------------------------------------------

// A 4 x 4 green PNG.
const char16_t* kGreenPng =
    u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAD0lEQVR4nGNgOMGAQMRxAEVDDIH5"
    u"SLQMAAAAAElFTkSuQmCC";

// The image tests need a document that has an image cache and shows images. ImageItem lays the
// item out before returning it, and the tests look at LI->Image only after that. An empty item has
// a first baseline of 0 after layout, so PaintMarker still has to supply one.
class ListImageTest : public ListItemTest {
 public:
  TnzoHtImageCache Cache;
  TnzoHtIndentManager IMgr;
  // TColor keeps red in the low byte, then green, then blue. Red and blue must be 0, while green
  // only has to be strong, so the test does not depend on the exact shade.
  static bool Green(TColor P) { return (P & 0xFF) == 0 && (P >> 16 & 0xFF) == 0 && (P >> 8 & 0xFF) > 150; }
  ListImageTest() {
    Doc.ImageCache = &Cache;
    Doc.ShowImages = true;
  }
  // An item of a disc list whose list-style-image is Url, laid out empty.
  std::unique_ptr<TnzoHtBlockLI> ImageItem(const htString& Url) {
    Push(ULSy);
    auto St = std::make_unique<TnzoHtProperties>();
    // The property takes a complete url(...) value, the way a style sheet would write it, so the
    // address is wrapped here and callers pass it bare.
    St->AddPropertyByName(u"list-style-image", u"url(" + Url + u")", false);
    Doc.PropStack()->PushNewProp(LISy, St.get(), nullptr, htString());
    auto LI = std::make_unique<TnzoHtBlockLI>(&Doc, nullptr, Doc.PropStack()->Last(), ULSy, false,
                                              u'd', 1, 1);
    Doc.PropStack()->PopAProp(LISy);
    Doc.PropStack()->PopAProp(ULSy);
    IMgr.Init(0, 300);
    int MaxW = 0, Curs = 0;
    LI->DrawLogic1(&Bmp.Canvas(), 0, 0, 0, 0, 300, 0, 0, &IMgr, MaxW, Curs, 0);
    return LI;
  }
};

TEST_F(ListImageTest, ImageStandsOnTheBaselineInPlaceOfTheBullet) {
  auto LI = ImageItem(kGreenPng);
  ASSERT_NE(LI->Image, nullptr);
  const TRect R = PaintMarker(*LI, 100, 50);
  // Drawn at (MX - 16, MY - its height), 4 x 4.
  EXPECT_EQ(R.Left, 84);
  // The bottom of the image stands on the baseline: 50 - 4 = 46. The right and bottom edges of the
  // box lie one past the last inked pixel, so columns 84 to 87 give 88.
  EXPECT_EQ(R.Top, 46);
  EXPECT_EQ(R.Right, 88);
  EXPECT_EQ(R.Bottom, 50);
  EXPECT_TRUE(Green(Bmp.GetPixel(85, 47)));
}

// An image that can't be loaded must leave Image null after layout, since the null pointer is what
// brings the bullet back. The disc then appears at its usual place, 100 - 15 = 85 and 50 - 6 = 44,
// and not where an image would stand.
TEST_F(ListImageTest, BrokenImageIsDroppedAndTheBulletShows) {
  auto LI = ImageItem(u"data:image/png;base64,AAAA");
  EXPECT_EQ(LI->Image, nullptr);
  const TRect R = PaintMarker(*LI, 100, 50);
  EXPECT_EQ(R.Left, 85);
  EXPECT_EQ(R.Top, 44);
  EXPECT_NE(Bmp.GetPixel(87, 46), clWhite);
}

TEST_F(ListImageTest, ImagesNotShownGiveTheBullet) {
  // The switch has to be off before ImageItem runs its layout. The image itself is good, so the
  // edges tell which marker was painted: the disc gives 85 and 49, the image would give 84 and 50.
  Doc.ShowImages = false;
  auto LI = ImageItem(kGreenPng);
  const TRect R = PaintMarker(*LI, 100, 50);
  EXPECT_EQ(R.Left, 85);
  EXPECT_EQ(R.Bottom, 49);
}

TEST_F(ListImageTest, CopyHasItsOwnImageObject) {
  auto LI = ImageItem(kGreenPng);
  ASSERT_NE(LI->Image, nullptr);
  auto Copy = LI->CreateCopy(&Doc);
  auto* C = dynamic_cast<TnzoHtBlockLI*>(Copy.get());
  ASSERT_NE(C->Image, nullptr);
  EXPECT_NE(C->Image.get(), LI->Image.get());
  // The copy shares the master's property sets, so the master stays; only its image goes.
  LI->Image.reset();
  // The original's image is gone by now, so green pixels prove that the copy paints from an object
  // of its own.
  PaintMarker(*C, 100, 50);
  EXPECT_TRUE(Green(Bmp.GetPixel(85, 47)));
}

// ---- layout ---------------------------------------------------------------------------------

// A line of height 20 whose baseline is 15 below its top: stores the baseline the way text
// lines do.
struct TLine : TnzoHtSectionBase {
  explicit TLine(TnzoHtCellBasic* P) : TnzoHtSectionBase(P) {}
  // The first line wins: the slot is written only while it holds 0, so 0 has to mean "not set
  // yet". Two lines at 40 and 60 would offer 55 and 75; the first stores 55, the second finds it
  // taken and leaves it.
  int DrawLogic1(TCanvas*, int X, int Y, int, int, int AWidth, int, int, TnzoHtIndentManager*,
                 int& MaxWidth, int& Curs, int) override {
    if (FDocument->FirstLineHtPtr && *FDocument->FirstLineHtPtr == 0)
      *FDocument->FirstLineHtPtr = Y + 15;
    StartCurs = Curs;
    YDraw = ContentTop = DrawTop = Y;
    SectionHeight = 20;
    ContentBot = DrawBot = Y + 20;
    MaxWidth = AWidth;
    return 20;
  }
};

TEST_F(ListItemTest, LayoutRecordsTheFirstBaselineOnly) {
  auto LI = Item(OLSy, u'1', 1, 1);
  LI->MyCell->AddItem(std::make_unique<TLine>(LI->MyCell.get()));
  LI->MyCell->AddItem(std::make_unique<TLine>(LI->MyCell.get()));
  TnzoHtIndentManager IMgr;
  IMgr.Init(0, 300);
  int MaxW = 0, Curs = 0;
  // The stale 99 must be cleared before the lines are laid out. Otherwise the first line would
  // find the slot taken and the item would keep the baseline of an earlier layout.
  LI->FirstLineHt = 99;
  LI->DrawLogic1(&Bmp.Canvas(), 0, 40, 0, 0, 300, 0, 0, &IMgr, MaxW, Curs, 0);
  EXPECT_EQ(LI->FirstLineHt, LI->MyCell->Items(0)->YDraw + 15);
  // The item is laid out at Y 40 and the line's baseline lies 15 lower, so 55 is the least
  // possible value, reached when nothing pushes the line down.
  EXPECT_GE(LI->FirstLineHt, 55);
  // No later line can write into the item.
  EXPECT_EQ(Doc.FirstLineHtPtr, nullptr);
}

TEST_F(ListItemTest, EmptyItemHasNoBaselineAfterLayout) {
  auto LI = Item(ULSy, u'd', 1, 1);
  TnzoHtIndentManager IMgr;
  IMgr.Init(0, 300);
  int MaxW = 0, Curs = 0;
  // No line will write a baseline here, so the item has to replace the old 42 with 0 by itself. If
  // it did not, an item that lost its content would go on painting its marker.
  LI->FirstLineHt = 42;
  LI->DrawLogic1(&Bmp.Canvas(), 0, 0, 0, 0, 300, 0, 0, &IMgr, MaxW, Curs, 0);
  EXPECT_EQ(LI->FirstLineHt, 0);
  EXPECT_EQ(Doc.FirstLineHtPtr, nullptr);
  EXPECT_TRUE(Blank(PaintMarker(*LI, 100, LI->FirstLineHt)));
}

}  // namespace

namespace {

// Through real text: the number sits on the same baseline as the item's first line.
TEST_F(ListItemTest, NumberSharesTheBaselineOfTheText) {
  // Item and text section are built by hand while the list and item entries are on the stack, and
  // both take the same properties P. The 24pt size therefore applies to number and text alike,
  // which makes a common baseline meaningful.
  Push(OLSy);
  TnzoHtProperties* P = Push(LISy, u"font-size: 24pt");
  auto LI = std::make_unique<TnzoHtBlockLI>(&Doc, nullptr, P, OLSy, false, u'1', 4, 1);
  auto S = std::make_unique<TnzoHtSection>(LI->MyCell.get(), nullptr, P, nullptr, true);
  TnzoHtTokenObj T;
  int Src = 0;
  // Each character is added with its own source position, counted up from 0.
  for (htChar C : htString(u"xx xx xx xx xx xx xx xx")) T.AddUnicodeChar(C, Src++);
  S->AddTokenObj(T);
  LI->MyCell->Add(std::move(S), 0);
  Doc.PropStack()->PopAProp(LISy);
  Doc.PropStack()->PopAProp(OLSy);
  // Add may discard a section that has nothing worth keeping, so this confirms that the text
  // arrived before Items(0) is used.
  ASSERT_EQ(LI->MyCell->Count(), 1);

  TnzoHtIndentManager IMgr;
  IMgr.Init(0, 200);
  int MaxW = 0, Curs = 0;
  // The content starts at 60 and is 140 wide, which ends exactly at the 200 given to the indent
  // manager. The 60 pixels on the left are reserved for the marker.
  LI->DrawLogic1(&Bmp.Canvas(), 60, 10, 0, 0, 140, 0, 0, &IMgr, MaxW, Curs, 0);
  ASSERT_GT(LI->FirstLineHt, 10);
  // The text wraps: the first line's baseline is kept, not a later one.
  ASSERT_GT(LI->MyCell->Items(0)->SectionHeight, 2 * (LI->FirstLineHt - 10));
  // Painting goes through the lines from the top again with the same manager that layout has just
  // used, so it is reset in between.
  IMgr.Reset(0);
  IMgr.ClipWidth = 300;
  LI->Draw1(&Bmp.Canvas(), Rect(0, 0, 300, 200), &IMgr, 60, 0, 0);

  // The lowest row with ink in columns X0 to X1 and rows 0 to Y1.
  auto InkBottom = [&](int X0, int X1, int Y1) {
    // Rows are scanned downwards, so the last hit is the lowest one. The -1 stays if the area is
    // white.
    int B = -1;
    for (int Y = 0; Y <= Y1; ++Y)
      for (int X = X0; X < X1; ++X)
        if (Bmp.GetPixel(X, Y) != clWhite) B = Y;
    return B;
  };
  // Columns 0 to 59 lie left of the content edge and hold nothing but the marker, so all rows can
  // be searched.
  const int MarkerBottom = InkBottom(0, 60, 199);
  ASSERT_GE(MarkerBottom, 0);
  // "4." and the first "xx" stand on one baseline (a row or so for antialiasing).
  const int FirstLineBottom = InkBottom(60, 90, LI->FirstLineHt + 2);
  // The text was searched only down to two rows below the first baseline, which keeps the wrapped
  // lines further down out of the comparison.
  EXPECT_NEAR(MarkerBottom, FirstLineBottom, 1);
  EXPECT_NEAR(MarkerBottom, LI->FirstLineHt - 1, 1);
  // The marker ends 5 pixels before the content edge.
  int Right = -1;
  for (int X = 0; X < 60; ++X)
    for (int Y = 0; Y < 200; ++Y)
      if (Bmp.GetPixel(X, Y) != clWhite) Right = X;
  EXPECT_LE(Right, 55);
  EXPECT_GE(Right, 50);
}

}  // namespace
