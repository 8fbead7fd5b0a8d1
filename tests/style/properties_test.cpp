/*
 * Covers the property set of an element, from the spelling of a name to the value a getter
 * reports. Most tests make a set, add text values by name with AddPropertyByName, and then read
 * either the stored variant in Props or the typed answer of a getter. Two arrays beside Props
 * carry state that decides later behaviour: Originals marks values set on this element itself, and
 * Important marks their priority. The rest checks the free functions for urls, font names and
 * lower-casing, and how sets are copied and given a code page.
 */
#include <gtest/gtest.h>

#include "common/strings.h"
#include "style/properties.h"

using namespace pagivo;

namespace {
std::string U8(const htString& s) { return HtToUtf8(s); }
}  // namespace

TEST(PropertyIndex, NamesAndLookUp) {
  EXPECT_EQ(PropertyNameIndex(u"font-family"), FontFamily);
  EXPECT_EQ(PropertyNameIndex(u"WHITE-SPACE"), piWhiteSpace);
  EXPECT_EQ(PropertyNameIndex(u"pgv-border-spacing-vert"), BorderSpacingVert);
  EXPECT_EQ(PropertyNameIndex(u"border-spacing"), BorderSpacing);
  EXPECT_EQ(PropertyNameIndex(u"dir"), TextDirection);
  EXPECT_EQ(PropertyNameIndex(u"colour"), -1);
  // Every table word must lead back to its own index. Two slots with the same word would fail
  // here, because a look-up can return only one of them.
  for (int i = 0; i < PropertyCount; ++i) EXPECT_EQ(PropertyNameIndex(PropWords[i]), i) << U8(PropWords[i]);
}

TEST(Properties, FreshSetHoldsMarkersInTheBoxSlots) {
  TnzoHtProperties p;
  // Unset takes two forms: box slots such as margins hold the integer marker, while others are
  // empty variants, so a check for one form misses the other. ZIndex differs from both and starts
  // at a real 0.
  EXPECT_TRUE(VarIsEmpty(p.Props[BackgroundColor]));
  EXPECT_TRUE(VarIsIntNull(p.Props[MarginTop]));
  EXPECT_TRUE(VarIsIntNull(p.Props[BorderSpacingVert]));
  EXPECT_TRUE(VarIsEmpty(p.Props[Visibility]));
  EXPECT_EQ(VarInt(p.Props[ZIndex]), 0);
  EXPECT_EQ(p.FontBG, clNone);
  TnzoHtProperties q;
  EXPECT_GT(q.ID, p.ID);
}

TEST(Properties, AddPropertyStoresEachSlotItsWay) {
  // An unreadable colour falls back by slot: 0 for text, clNone for the background, IntNullMarker
  // for a border. Colour numbers keep red in the lowest byte, so red is 0xFF. An unknown keyword
  // leaves visibility, font-variant and white-space empty, but becomes normal for word-wrap and 0
  // for text-transform.
  struct Case {
    const char16_t* name;
    const char16_t* value;
    ThtPropertyIndex index;
    ThtVariant want;
  } cases[] = {
      {u"color", u"red", Color, ThtVariant(int32_t(0xFF))},
      {u"color", u"nonsense", Color, ThtVariant(int32_t(0))},
      {u"color", u"inherit", Color, ThtVariant(htString(u"inherit"))},
      {u"color", u"currentcolor", Color, ThtVariant(htString(u"inherit"))},
      {u"text-transform", u"inherit", TextTransform, ThtVariant(htString(u"inherit"))},
      {u"background-color", u"nonsense", BackgroundColor, ThtVariant(int32_t(clNone))},
      {u"border-top-color", u"#00ff00", BorderTopColor, ThtVariant(int32_t(0xFF00))},
      {u"border-left-color", u"CurrentColor", BorderLeftColor, ThtVariant(htString(u"currentColor"))},
      {u"border-left-color", u"nonsense", BorderLeftColor, ThtVariant(int32_t(IntNullMarker))},
      {u"visibility", u"hidden", Visibility, ThtVariant(int32_t(1))},
      {u"visibility", u"visible", Visibility, ThtVariant(int32_t(2))},
      {u"visibility", u"collapse", Visibility, ThtVariant()},
      {u"text-transform", u"uppercase", TextTransform, ThtVariant(int32_t(1))},
      {u"text-transform", u"lowercase", TextTransform, ThtVariant(int32_t(2))},
      {u"text-transform", u"capitalize", TextTransform, ThtVariant(int32_t(0))},
      {u"word-wrap", u"break-word", WordWrap, ThtVariant(htString(u"break-word"))},
      {u"word-wrap", u"anywhere", WordWrap, ThtVariant(htString(u"normal"))},
      {u"font-variant", u"small-caps", FontVariant, ThtVariant(htString(u"small-caps"))},
      {u"font-variant", u"all-caps", FontVariant, ThtVariant()},
      {u"white-space", u"pre-wrap", piWhiteSpace, ThtVariant(htString(u"pre-wrap"))},
      {u"white-space", u"wrap", piWhiteSpace, ThtVariant()},
      {u"MARGIN-TOP", u"3px", MarginTop, ThtVariant(htString(u"3px"))},
      {u"margin", u"3px", MarginTop, ThtVariant(int32_t(IntNullMarker))},  // shorthands are the reader's
  };
  for (auto& t : cases) {
    TnzoHtProperties p;
    p.AddPropertyByName(t.name, t.value, true);
    EXPECT_EQ(p.Props[t.index], t.want) << U8(t.name) << ": " << U8(t.value);
  }
  TnzoHtProperties p;
  p.AddPropertyByName(u"height", u"4px", true);
  p.AddPropertyByName(u"width", u"5px", false);
  EXPECT_TRUE(p.Important[piHeight]);
  EXPECT_FALSE(p.Important[piWidth]);
}

TEST(Properties, SetPropertyDefaultFillsOnlyEmptySlots) {
  TnzoHtProperties p;
  p.AddPropertyByName(u"padding-top", u"1px", false);
  p.SetPropertyDefaults({PaddingTop, PaddingLeft, TextAlign}, ThtVariant(int32_t(9)));
  EXPECT_EQ(VarStr(p.Props[PaddingTop]), u"1px");
  EXPECT_EQ(VarInt(p.Props[PaddingLeft]), 9);
  EXPECT_EQ(VarInt(p.Props[TextAlign]), 9);
  // A value from SetPropertyDefaults does not stop Assign, so center replaces the 9. After that
  // the slot counts as set on this element, and the second Assign changes nothing.
  p.Assign(ThtVariant(htString(u"center")), TextAlign);
  p.Assign(ThtVariant(htString(u"left")), TextAlign);  // already set on this element
  EXPECT_EQ(VarStr(p.Props[TextAlign]), u"center");
  EXPECT_TRUE(p.Originals[TextAlign]);
}

TEST(Properties, BackgroundPosition) {
  // Keywords may come in either order, and a single value centres the other axis: top gives centre
  // and top, 30% gives 30% and centre. Lengths use the em of 16 passed below, so 2em is 32.
  struct Case {
    const char16_t* pos;
    ThtBackgroundPosition x;
    int xv;
    ThtBackgroundPosition y;
    int yv;
  } cases[] = {
      {u"top", bpCenter, 0, bpTop, 0},          {u"right 20%", bpRight, 0, bpPercent, 20},
      {u"30%", bpPercent, 30, bpCenter, 0},     {u"top left", bpLeft, 0, bpTop, 0},
      {u"bottom right", bpRight, 0, bpBottom, 0}, {u"10px 2em", bpDim, 10, bpDim, 32},
      {u"center", bpCenter, 0, bpCenter, 0},    {u" left ", bpLeft, 0, bpCenter, 0},
      {u"left  bottom", bpLeft, 0, bpBottom, 0},
  };
  for (auto& t : cases) {
    TnzoHtProperties p;
    p.AddPropertyByName(u"background-position", t.pos, false);
    PtPositionRec r;
    p.GetBackgroundPos(16, 8, r);
    EXPECT_EQ(r.X.PosType, t.x) << U8(t.pos);
    EXPECT_EQ(r.Y.PosType, t.y) << U8(t.pos);
    // Value is compared only for percentages and lengths, where the position depends on it; a
    // keyword is fully described by its type.
    if (t.x == bpPercent || t.x == bpDim) {
      EXPECT_EQ(r.X.Value, t.xv) << U8(t.pos);
    }
    if (t.y == bpPercent || t.y == bpDim) {
      EXPECT_EQ(r.Y.Value, t.yv) << U8(t.pos);
    }
  }
}

TEST(Properties, BackgroundRepeatAndAttachment) {
  TnzoHtProperties none;
  PtPositionRec r;
  none.GetBackgroundPos(16, 8, r);
  EXPECT_EQ(r.X, (PositionRec{bpDim, 0, true, false}));
  EXPECT_EQ(r.Y, (PositionRec{bpDim, 0, true, false}));

  struct Case {
    const char16_t* repeat;
    bool x, y;
  } cases[] = {{u"no-repeat", false, false}, {u"repeat-x", true, false}, {u"repeat-y", false, true},
               {u" repeat ", true, true}};
  for (auto& t : cases) {
    TnzoHtProperties p;
    p.AddPropertyByName(u"background-repeat", t.repeat, false);
    p.AddPropertyByName(u"background-attachment", u"fixed", false);
    p.GetBackgroundPos(16, 8, r);
    EXPECT_EQ(r.X.RepeatD, t.x) << U8(t.repeat);
    EXPECT_EQ(r.Y.RepeatD, t.y) << U8(t.repeat);
    EXPECT_TRUE(r.X.Fixed && r.Y.Fixed);
  }
}

TEST(Properties, KeywordGetters) {
  TnzoHtProperties p;
  ThtAlignmentStyle a = aNone;
  // Getters with an out parameter return false while the property is unset. Those that return the
  // value itself answer with a default instead, such as pdUnassigned, lbBlank or posStatic.
  EXPECT_FALSE(p.GetVertAlign(a));
  p.AddPropertyByName(u"vertical-align", u"text-top", false);
  EXPECT_TRUE(p.GetVertAlign(a));
  EXPECT_EQ(a, aTop);
  p.AddPropertyByName(u"float", u"right", false);
  EXPECT_TRUE(p.GetFloat(a));
  EXPECT_EQ(a, aRight);
  ThtClearStyle c = clrNone;
  p.AddPropertyByName(u"clear", u"all", false);
  EXPECT_TRUE(p.GetClear(c));
  EXPECT_EQ(c, clrBoth);
  EXPECT_EQ(p.GetDisplay(), pdUnassigned);
  p.AddPropertyByName(u"display", u"table-cell", false);
  EXPECT_EQ(p.GetDisplay(), pdTableCell);
  EXPECT_EQ(p.GetListStyleType(), lbBlank);
  p.AddPropertyByName(u"list-style-type", u"lower-roman", false);
  EXPECT_EQ(p.GetListStyleType(), lbLowerRoman);
  EXPECT_EQ(p.GetPosition(), posStatic);
  p.AddPropertyByName(u"position", u"absolute", false);
  EXPECT_EQ(p.GetPosition(), posAbsolute);
  EXPECT_EQ(p.GetVisibility(), viVisible);
  p.AddPropertyByName(u"visibility", u"hidden", false);
  EXPECT_EQ(p.GetVisibility(), viHidden);
  p.AddPropertyByName(u"z-index", u"12", false);
  EXPECT_EQ(p.GetZIndex(), 12);
  // Adding a property again replaces the earlier value, unlike Assign on a slot already set, so
  // auto overwrites the 12 and reads as 0.
  p.AddPropertyByName(u"z-index", u"auto", false);
  EXPECT_EQ(p.GetZIndex(), 0);
  EXPECT_EQ(p.GetFontVariant(), u"normal");
  bool before, after, intact;
  p.AddPropertyByName(u"page-break-before", u"always", false);
  p.AddPropertyByName(u"page-break-inside", u"avoid", false);
  p.GetPageBreaks(before, after, intact);
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
  EXPECT_TRUE(intact);
  EXPECT_TRUE(p.ShowEmptyCells());
  p.AddPropertyByName(u"empty-cells", u"hide", false);
  EXPECT_FALSE(p.ShowEmptyCells());
  p.AddPropertyByName(u"overflow", u"hidden", false);
  p.AddPropertyByName(u"border-collapse", u"collapse", false);
  EXPECT_TRUE(p.IsOverflowHidden());
  EXPECT_TRUE(p.Collapse());
}

TEST(Properties, BorderQueries) {
  TnzoHtProperties p;
  EXPECT_FALSE(p.HasBorderStyle());
  EXPECT_FALSE(p.BorderStyleNotBlank());
  EXPECT_FALSE(p.HasBorderWidth());
  // The keyword none fills the slot without giving a border: BorderStyleNotBlank sees a value
  // there, while HasBorderStyle waits for a style that draws something, such as groove.
  p.AddPropertyByName(u"border-top-style", u"none", false);
  EXPECT_FALSE(p.HasBorderStyle());
  EXPECT_TRUE(p.BorderStyleNotBlank());
  p.AddPropertyByName(u"border-left-style", u"groove", false);
  EXPECT_TRUE(p.HasBorderStyle());
  p.AddPropertyByName(u"border-bottom-width", u"1px", false);
  EXPECT_TRUE(p.HasBorderWidth());

  p.AddPropertyByName(u"border-right-color", u"currentcolor", false);
  p.AddPropertyByName(u"border-top-color", u"#0000ff", false);
  // The text colour is added after the border's currentcolor and is still picked up, because the
  // keyword is resolved when the array is fetched. The left side has no colour of its own and
  // takes the default passed in, 0x123456.
  p.AddPropertyByName(u"color", u"lime", false);
  ThtVMarginArray vm;
  p.GetVMarginArrayDefBorder(vm, ThtVariant(int32_t(0x123456)));
  EXPECT_EQ(VarToColor(vm[BorderRightColor]), 0x00FF00u) << "currentColor is the element's colour";
  EXPECT_EQ(VarToColor(vm[BorderTopColor]), 0xFF0000u);
  EXPECT_EQ(VarToColor(vm[BorderLeftColor]), 0x123456u);
  EXPECT_EQ(VarInt(vm[BorderLeftStyle]), bssGroove);
  EXPECT_EQ(VarInt(vm[BorderTopStyle]), bssNone);
  EXPECT_EQ(VarInt(vm[BorderRightStyle]), bssNone);
}

TEST(Properties, BackgroundAndForegroundColoursCountOnlyWhenSetHere) {
  TnzoHtProperties p;
  // Writing to Props directly fills the slot without marking it in Originals, so the value does
  // not count as set on this element. GetBackgroundColor and SetFontBG both ignore it until the
  // mark is added.
  p.Props[BackgroundColor] = VarFromColor(0x00FF00);
  EXPECT_EQ(p.GetBackgroundColor(), clNone);
  p.SetFontBG();
  EXPECT_EQ(p.FontBG, clNone);
  p.Originals[BackgroundColor] = true;
  EXPECT_EQ(p.GetBackgroundColor(), 0x00FF00u);
  p.SetFontBG();
  EXPECT_EQ(p.FontBG, 0x00FF00u);
  EXPECT_EQ(p.GetOriginalForegroundColor(), clNone);
}

TEST(ReadURL, Forms) {
  // A closing bracket inside the address does not end it, so e(1).png stays whole, and with no
  // closing bracket the address runs to the end of the text. Text without a url, or a value that
  // is not text, gives an empty result.
  struct Case {
    ThtVariant v;
    const char16_t* want;
  } cases[] = {
      {ThtVariant(htString(u"url(a.png)")), u"a.png"},
      {ThtVariant(htString(u"url( \"b c.png\" ) no-repeat")), u"b c.png"},
      {ThtVariant(htString(u"url('d.png')")), u"d.png"},
      {ThtVariant(htString(u"url(e(1).png) x")), u"e(1).png"},
      {ThtVariant(htString(u"url(f.png")), u"f.png"},
      {ThtVariant(htString(u"none")), u""},
      {ThtVariant(int32_t(5)), u""},
  };
  for (auto& t : cases) EXPECT_EQ(ReadURL(t.v), t.want);
  TnzoHtProperties p;
  // Starting from x makes the outcome visible: none returns true and empties the text, whereas an
  // unset property returns false.
  htString img = u"x";
  EXPECT_FALSE(p.GetBackgroundImage(img));
  p.AddPropertyByName(u"background-image", u"none", false);
  EXPECT_TRUE(p.GetBackgroundImage(img));
  EXPECT_EQ(img, u"");
  p.AddPropertyByName(u"background-image", u"url(bg.gif)", false);
  EXPECT_TRUE(p.GetBackgroundImage(img));
  EXPECT_EQ(img, u"bg.gif");
}

TEST(Properties, LengthsReadAgainstTheFont) {
  TnzoHtProperties p;
  p.Props[FontSize] = ThtVariant(12.0);
  p.DefFontname = u"Arial";
  int em = p.GetEmSize();
  // With an em of 0 the comparisons with em further down would prove little, so the test stops
  // here instead.
  ASSERT_GT(em, 0);
  EXPECT_EQ(p.GetLineHeight(20), -1);
  p.AddPropertyByName(u"line-height", u"1.5", false);
  // A bare number multiplies the height passed in: 1.5 x 20 is 30. A percentage is taken of the
  // font's em instead, so 200% gives twice em and the 20 plays no part. Unset and normal both
  // report -1.
  EXPECT_EQ(p.GetLineHeight(20), 30);
  p.AddPropertyByName(u"line-height", u"normal", false);
  EXPECT_EQ(p.GetLineHeight(20), -1);
  p.AddPropertyByName(u"line-height", u"200%", false);
  EXPECT_EQ(p.GetLineHeight(20), 2 * em);
  p.AddPropertyByName(u"pgv-border-spacing-horz", u"2.6", false);
  EXPECT_EQ(p.GetBorderSpacingHorz(), 3);
  p.AddPropertyByName(u"pgv-border-spacing-vert", u"1em", false);
  EXPECT_EQ(p.GetBorderSpacingVert(), em);
  // Starting with true makes the reset to false visible. For 25% the plain 25 comes back with pc
  // set to true, and turning it into pixels is left to the caller.
  bool pc = true;
  EXPECT_EQ(p.GetTextIndent(pc), 0);
  EXPECT_FALSE(pc);
  p.AddPropertyByName(u"text-indent", u"25%", false);
  EXPECT_EQ(p.GetTextIndent(pc), 25);
  EXPECT_TRUE(pc);
  p.AddPropertyByName(u"text-indent", u"2ex", false);
  EXPECT_EQ(p.GetTextIndent(pc), 2 * em) << "ex counts as the em size in text-indent";
  EXPECT_FALSE(pc);
}

TEST(ReadFontName, InstalledFacesAndGenericNames) {
  // A face that is not installed is passed over, so a list ending in a generic name still gives a
  // real face, as NoSuchFace followed by serif gives Times New Roman. With nothing to fall back on
  // the result is empty. The expected names need those faces on the machine.
  EXPECT_FALSE(ReadFontName(u"Arial, sans-serif").empty());
  EXPECT_EQ(ReadFontName(u"'Times New Roman'"), u"Times New Roman");
  EXPECT_EQ(ReadFontName(u"monospace"), u"Courier New");
  EXPECT_EQ(ReadFontName(u"NoSuchFace, serif"), u"Times New Roman");
  EXPECT_EQ(ReadFontName(u"  \"nosuchface\" , sans-serif "), u"Arial");
  EXPECT_EQ(ReadFontName(u"NoSuchFaceAtAll"), u"");
  EXPECT_EQ(ReadFontName(u""), u"");
}

TEST(Properties, LowerCaseUnquotedStr) {
  // Quoted parts and the inside of url() keep their case, since file names can depend on it. A
  // quote of the other kind does not end a quoted part, so "A'B" stays one piece and only the C
  // after it is lowered.
  EXPECT_EQ(LowerCaseUnquotedStr(u"RED 'Times New' url(A.PNG) X"), u"red 'Times New' url(A.PNG) x");
  EXPECT_EQ(LowerCaseUnquotedStr(u"\"A'B\" C"), u"\"A'B\" c");
}

TEST(Properties, CopiesKeepOrDropImportance) {
  TnzoHtProperties p;
  p.AddPropertyByName(u"color", u"red", true);
  p.PropTag = u"p";
  p.PropClass = u"x";
  // CreateCopy drops the importance flags and Clone keeps them. The copy takes over the ID as
  // well, so an ID does not single out one object.
  auto copy = TnzoHtProperties::CreateCopy(p);
  auto clone = p.Clone();
  EXPECT_EQ(copy->Props[Color], p.Props[Color]);
  EXPECT_EQ(copy->PropClass, u"x");
  EXPECT_EQ(copy->ID, p.ID);
  EXPECT_FALSE(copy->Important[Color]);
  EXPECT_TRUE(clone->Important[Color]);
  TnzoHtProperties d;
  d.CopyDefault(p);
  EXPECT_EQ(d.PropTag, u"default");
  EXPECT_EQ(d.Props[Color], p.Props[Color]);
}

TEST(Properties, CodePagesChooseTheFontCharset) {
  // An unknown code page such as 12345 gives the default character set, yet CodePage still returns
  // the number as it was assigned.
  struct Case {
    int codePage;
    int charset;
  } cases[] = {{1251, RUSSIAN_CHARSET}, {1253, GREEK_CHARSET}, {65001, DEFAULT_CHARSET},
               {1200, DEFAULT_CHARSET}, {12345, DEFAULT_CHARSET}};
  for (auto& t : cases) {
    TnzoHtProperties p;
    p.AssignCodePage(t.codePage);
    EXPECT_EQ(p.CharSet(), t.charset) << t.codePage;
    EXPECT_EQ(p.CodePage(), t.codePage);
  }
  TnzoHtProperties p;
  // The link font information is created before the assignment so that its character set can be
  // updated along with the set's own. Both follow code page 1250 and not the 31 passed beside it.
  p.FIObj = std::make_unique<TFontInfoObj>();
  p.AssignCharSetAndCodePage(31, 1250);
  EXPECT_EQ(p.CharSet(), EASTEUROPE_CHARSET);
  EXPECT_EQ(p.FIObj->Info.iCharSet, EASTEUROPE_CHARSET) << "the link font follows";
}
