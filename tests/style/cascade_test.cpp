/*
 * Checks which property values an element ends up with once the built-in sheet, added rules,
 * presentational attributes, a style attribute and inheritance have been merged. A test adds rules
 * to the style list, opens elements on the property stack and reads the computed set of the
 * topmost one. Elements left open are the ancestors of the next, so the pushes and pops in a test
 * describe the tree it is about. A rule has to be added before the element it should affect is
 * opened. The last part runs one table of rule sets in both layout modes and compares the winning
 * colour.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/strings.h"
#include "markup/attributes.h"
#include "style/style_list.h"

using namespace pagivo;

namespace {

// A document stand-in that records what the cascade tells it.
struct RecordingDocument : ThtStyleDocument {
  bool LinksActive = false;
  // Index and start flag of each call, in the order the calls came; the property set passed along
  // is not kept.
  std::vector<std::pair<int, bool>> Inlines;
  void SetLinksActive(bool Value) override { LinksActive = Value; }
  void ProcessInlines(int SIndex, TnzoHtProperties*, bool Start) override { Inlines.push_back({SIndex, Start}); }
};

// TColor holds red in the lowest byte and blue in the third, so the CSS colour red is 0x0000FF and
// blue is 0xFF0000. kLink and kText differ from both, which lets a test tell a link or default
// colour from one set by a rule.
constexpr TColor kText = 0x111111, kLink = 0x0000EE, kVisited = 0x551A8B, kHover = 0x0000FF;

class Cascade : public ::testing::Test {
 protected:
  // Declaration order matters: styles takes the address of doc, and stack takes the addresses of
  // both. Destruction runs the other way round, so the stack goes while the objects it points to
  // still exist.
  RecordingDocument doc;
  TnzoHtmlStyleList styles{&doc};
  TnzoHtmlPropStack stack{&styles, &doc};
  // PushNewProp gets only a bare pointer to an attribute list, so the lists are held here until
  // the test ends.
  std::vector<std::unique_ptr<TnzoHtAttributeList>> attrs;

  void SetUp() override {
    styles.Initialize(u"Serif", u"Monospace", 12, kText, kLink, kVisited, kHover, true, 1252, 0, 5, 10);
    // The first element needs something to inherit from. This base entry takes the default values
    // out of the style list, so Initialize must have run before the copy.
    auto base = std::make_unique<TnzoHtProperties>(&stack);
    base->CopyDefault(*styles.DefProp());
    stack.Add(std::move(base));
  }

  // Calls with the same key gather their declarations in one set, so a test can build up a rule
  // one property at a time.
  void Rule(const htString& key, const htString& prop, const htString& value, bool important = false) {
    styles.AddModifyProp(key, prop, value, important);
  }

  // Opens an element with the given class, id and presentational attributes.
  TnzoHtProperties* Push(TElemSymb sym, const char16_t* cls = u"", const char16_t* id = u"",
                         std::vector<std::pair<TAttrSymb, const char16_t*>> more = {},
                         const htString& pseudo = u"", const TnzoHtProperties* style = nullptr) {
    auto list = std::make_unique<TnzoHtAttributeList>();
    // An empty string adds no attribute at all, so the element looks as if CLASS had not been
    // written. The pointers are dereferenced and must not be null.
    if (*cls) list->Add(std::make_unique<TnzoHtAttribute>(ClassSy, 0, u"CLASS", cls, 1252));
    if (*id) list->Add(std::make_unique<TnzoHtAttribute>(IDSy, 0, u"ID", id, 1252));
    for (auto& [s, v] : more)
      list->Add(std::make_unique<TnzoHtAttribute>(s, 0, SymbToStr(s), v, 1252));
    stack.PushNewProp(sym, style, list.get(), pseudo);
    // Moving the unique_ptr hands over ownership but leaves the list at the same address, so the
    // pointer given to PushNewProp stays valid.
    attrs.push_back(std::move(list));
    return stack.Last();
  }

  static TColor ColorOf(const TnzoHtProperties* p) { return VarToColor(p->Props[Color]); }
  static double SizeOf(const TnzoHtProperties* p) { return VarNumber(p->Props[FontSize]); }
};

}  // namespace

TEST_F(Cascade, DefaultSheetGivesTheViewerSettings) {
  TnzoHtProperties* body = Push(BodySy);
  EXPECT_EQ(ColorOf(body), kText);
  EXPECT_DOUBLE_EQ(SizeOf(body), 12);
  // Nothing is popped in this test: b is a child of body, pre a child of b, and p a child of pre.
  TnzoHtProperties* b = Push(BSy);
  EXPECT_EQ(VarStr(b->Props[FontWeight]), u"bold");
  TnzoHtProperties* pre = Push(PreSy);
  EXPECT_DOUBLE_EQ(SizeOf(pre), 10);
  EXPECT_EQ(VarStr(pre->Props[piWhiteSpace]), u"pre");
  TnzoHtProperties* p = Push(PSy);
  EXPECT_EQ(VarInt(p->Props[MarginTop]), 0) << "p inside pre has no top margin";
  EXPECT_EQ(VarInt(p->Props[MarginBottom]), ParagraphMarginMarker);
  EXPECT_EQ(VarStr(p->Props[piWhiteSpace]), u"pre") << "inherited";
}

// What each element of the built-in sheet computes to under a body of the default settings.
TEST_F(Cascade, DefaultSheetEntries) {
  struct Case {
    TElemSymb Sym;
    ThtPropertyIndex Slot;
    ThtVariant Want;
  } cases[] = {
      {ULSy, ListStyleType, htString(u"blank")},    {OLSy, PaddingLeft, int32_t(40)},
      {MenuSy, MarginTop, int32_t(ParagraphMarginMarker)},
      {DirSy, MarginLeft, int32_t(IntNullMarker)},  {DLSy, ListStyleType, htString(u"none")},
      {DLSy, MarginLeft, int32_t(0)},               {DDSy, MarginLeft, int32_t(40)},
      {BlockQuoteSy, MarginBottom, int32_t(14)},    {BlockQuoteSy, MarginLeft, int32_t(40)},
      {CodeSy, FontFamily, htString(u"Monospace")}, {KbdSy, FontSize, 12 * 0.83},
      {StrongSy, FontWeight, htString(u"bold")},    {THSy, FontWeight, htString(u"bold")},
      {TableSy, TextAlign, htString(u"none")},      {SupSy, VerticalAlign, htString(u"super")},
      {SubSy, FontSize, 12 * 0.83},                 {BigSy, FontSize, 12 * 1.17},
      {CiteSy, FontStyle, htString(u"italic")},     {AddressSy, FontStyle, htString(u"italic")},
      {InsSy, TextDecoration, htString(u"underline")},
      {DelSy, TextDecoration, htString(u"line-through")},
      {CaptionSy, TextAlign, htString(u"center")},  {InputSy, FontSize, 10.0},
      {SelectSy, FontFamily, htString(u"Arial Unicode MS, Arial")},
      {TextAreaSy, FontFamily, htString(u"Monospace")},
      {HRSy, MarginTop, int32_t(10)},               {HRSy, MarginRight, int32_t(0)},
      {H2Sy, FontSize, 18.0},                       {H3Sy, MarginBottom, int32_t(19)},
      {H4Sy, MarginTop, htString(u"1.67em")},       {H6Sy, FontWeight, htString(u"bolder")},
      {MarkSy, BackgroundColor, int32_t(0x0000FFFF)},
      {AbbrSy, BorderBottomStyle, htString(u"dotted")},
      {AcronymSy, BorderBottomWidth, htString(u"1px")},
  };
  for (const Case& c : cases) {
    TnzoHtProperties* p = Push(c.Sym);
    const ThtVariant& got = p->Props[c.Slot];
    // Computed sizes such as 12 * 0.83 are compared with a small tolerance. The other slots must
    // match exactly, and some of them still hold text at this stage, such as the 1.67em of h4.
    if (VarIsFloat(c.Want))
      EXPECT_NEAR(VarNumber(got), VarNumber(c.Want), 1e-9)
          << HtToUtf8(SymbToStr(c.Sym)) << " " << HtToUtf8(PropWords[c.Slot]);
    else
      EXPECT_EQ(got, c.Want) << HtToUtf8(SymbToStr(c.Sym)) << " " << HtToUtf8(PropWords[c.Slot]);
    // Each row must start from the base entry again. Without the pop the sizes would compound: sub
    // would take its 0.83 from the already reduced size of an element above it instead of from 12.
    stack.PopProp();
  }
}

// A default size of zero or less would make every font invisible: the sheet uses 1 point.
TEST(StyleList, DefaultSizeIsAtLeastOnePoint) {
  for (double size : {0.0, -5.0}) {
    TnzoHtStyleList l;
    l.Initialize(u"Serif", u"Monospace", size, 0, 0, 0, 0, true, 1252, 0, 5, 10);
    EXPECT_DOUBLE_EQ(VarNumber(l.DefProp()->Props[FontSize]), 1) << size;
    EXPECT_DOUBLE_EQ(l.DefPointSize(), 1) << size;
    EXPECT_GT(FontConv[1], 0) << size;
  }
  // FontConv does not belong to a list, so the steps made for the tiny size would outlast this
  // test. Another Initialize puts them back for the tests that run later in the same process.
  TnzoHtStyleList l;
  l.Initialize(u"Serif", u"Monospace", 12, 0, 0, 0, 0, true, 1252, 0, 5, 10);  // steps for 12 again
}

TEST_F(Cascade, HeadingSizesScaleTheInheritedSize) {
  TnzoHtProperties* h1 = Push(H1Sy);
  EXPECT_DOUBLE_EQ(SizeOf(h1), 24);
  EXPECT_EQ(VarInt(h1->Props[MarginTop]), 19);
  // Opened inside the h1, so the factor applies to its 24 points and not to the default 12: 24 *
  // 0.83 is 19.92.
  TnzoHtProperties* small = Push(SmallSy);
  EXPECT_NEAR(SizeOf(small), 24 * 0.83, 1e-9);
}

TEST_F(Cascade, LaterClassPassesMergeTheElementRuleAgain) {
  Rule(u"p", u"color", u"red");
  Rule(u".x", u"color", u"blue");
  EXPECT_EQ(ColorOf(Push(PSy, u"x")), 0xFF0000u);
  stack.PopProp();
  // With more than one class, the element rule is merged again for the whole class list, after .x,
  // and red wins. This is the result in the default layout mode; CascadeOrder below shows where
  // the standards mode differs.
  EXPECT_EQ(ColorOf(Push(PSy, u"x y")), 0x0000FFu);
}

TEST_F(Cascade, RelativeSizesDoNotCompoundOverClassPasses) {
  Rule(u".a", u"font-size", u"2em");
  TnzoHtProperties* h = Push(DivSy, u"a b c");
  EXPECT_DOUBLE_EQ(SizeOf(h), 24) << "2em of the inherited 12 points, however many classes";
  Rule(u"h1", u"font-size", u"150%");
  // The div is still open, so the inherited size is 24. Class a asks for 2em, which is 48, but the
  // h1 rule is merged again after it. Its 150% is taken of the inherited 24, giving 36, and not of
  // the 48 from the earlier pass, which would give 72.
  EXPECT_DOUBLE_EQ(SizeOf(Push(H1Sy, u"b a")), 36);
}

TEST_F(Cascade, RulesWithoutZIndexKeepTheOneAnEarlierRuleGave) {
  // class="box top" merges .top, then .box; .box says nothing about z-index.
  Rule(u".top", u"z-index", u"3");
  Rule(u".box", u"position", u"absolute");
  // Neither this rule nor .box names a z-index, so the 3 from .top has to survive whichever of
  // them is merged after it.
  Rule(u"div", u"color", u"red");
  EXPECT_EQ(Push(DivSy, u"box top")->GetZIndex(), 3);
  stack.PopProp();
  // Nor does a style attribute without z-index.
  TnzoHtProperties style;
  style.AddPropertyByName(u"color", u"lime", false);
  EXPECT_EQ(Push(DivSy, u"top", u"", {}, u"", &style)->GetZIndex(), 3);
  stack.PopProp();
  Rule(u".zero", u"z-index", u"0");
  EXPECT_EQ(Push(DivSy, u"top zero")->GetZIndex(), 0) << "a declared 0 still counts";
}

TEST_F(Cascade, ImportantRuleBeatsAnIdRule) {
  Rule(u"p", u"color", u"red", true);
  Rule(u"#a", u"color", u"blue");
  // Importance belongs to the single declaration, not to the rule: p keeps its red against the id
  // rule, while text-align, which p does not declare, still comes from #a.
  Rule(u"#a", u"text-align", u"right");
  TnzoHtProperties* p = Push(PSy, u"", u"a");
  EXPECT_EQ(ColorOf(p), 0x0000FFu);
  EXPECT_EQ(VarStr(p->Props[TextAlign]), u"right");
}

TEST_F(Cascade, LookupOrderGivesIdOverClassOverElement) {
  // Each rule has its own blue value, so the result tells which one won. Blue sits in the third
  // byte of a TColor, so #000003 is read back as 0x030000.
  Rule(u"div", u"color", u"#000001");
  Rule(u".c", u"color", u"#000002");
  Rule(u"div.c", u"color", u"#000003");
  Rule(u"#i", u"color", u"#000004");
  Rule(u"div.c#i", u"color", u"#000005");
  EXPECT_EQ(ColorOf(Push(DivSy)), 0x010000u);
  stack.PopProp();
  EXPECT_EQ(ColorOf(Push(SpanSy, u"c")), 0x020000u);
  stack.PopProp();
  EXPECT_EQ(ColorOf(Push(DivSy, u"c")), 0x030000u);
  stack.PopProp();
  // Without the class, div.c and div.c#i do not match, which leaves the plain id rule over the
  // element rule.
  EXPECT_EQ(ColorOf(Push(DivSy, u"", u"i")), 0x040000u);
  stack.PopProp();
  EXPECT_EQ(ColorOf(Push(DivSy, u"c", u"I")), 0x050000u);
}

TEST_F(Cascade, StyleAttributeComesLastButRespectsImportant) {
  Rule(u"p", u"text-align", u"center", true);
  TnzoHtProperties style;
  style.AddPropertyByName(u"color", u"lime", false);
  style.AddPropertyByName(u"text-align", u"left", false);
  TnzoHtProperties* p = Push(PSy, u"", u"", {}, u"", &style);
  EXPECT_EQ(ColorOf(p), 0x00FF00u);
  EXPECT_EQ(VarStr(p->Props[TextAlign]), u"center");
  // The computed set points to the style attribute's own set and holds no copy, so that set must
  // live as long as PropStyle is used.
  EXPECT_EQ(p->PropStyle, &style);
}

TEST_F(Cascade, LinkColoursFollowRulesForAAndLink) {
  Rule(u"a", u"color", u"red");
  // No element is opened here: a rule for a changes the ::link entry in the style list at once,
  // and the entry is read directly.
  EXPECT_EQ(VarToColor(styles.Objects(styles.FirstIndexOf(u"::link"))->Props[Color]), 0x0000FFu);
  // Link colours are passed on between the states. A :link rule also sets ::hover and ::visited,
  // and a :visited rule sets ::hover, so the order in which the rules are added decides what hover
  // ends up with: lime first, then navy.
  Rule(u":link", u"color", u"lime");
  EXPECT_EQ(VarToColor(styles.Objects(styles.FirstIndexOf(u"::hover"))->Props[Color]), 0x00FF00u);
  EXPECT_EQ(VarToColor(styles.Objects(styles.FirstIndexOf(u"::visited"))->Props[Color]), 0x00FF00u);
  Rule(u":visited", u"color", u"navy");
  EXPECT_EQ(VarToColor(styles.Objects(styles.FirstIndexOf(u"::hover"))->Props[Color]), 0x800000u);
  // The rules up to here concern other states, so the document has not been told of active links.
  // The a:hover rule is what makes the style list call SetLinksActive.
  EXPECT_FALSE(doc.LinksActive);
  Rule(u"a:hover", u"color", u"red");
  EXPECT_TRUE(doc.LinksActive);
}

TEST_F(Cascade, AnchorWithAddressGetsTheLinkRuleAndFontInfo) {
  // The pseudo name is what marks the anchor as a link; the attribute list holds no address.
  TnzoHtProperties* a = Push(ASy, u"", u"", {}, u"link");
  EXPECT_EQ(ColorOf(a), kLink);
  EXPECT_EQ(VarStr(a->Props[TextDecoration]), u"underline");
  ASSERT_TRUE(a->InLink);
  ASSERT_NE(a->LinkFontInfo(), nullptr);
  EXPECT_EQ(a->LinkFontInfo()->Info.iColor, kLink);
  EXPECT_TRUE(a->LinkFontInfo()->Info.iStyle.Contains(fsUnderline));
  // A child of the link carries the link's font description and keeps it in step.
  Rule(u"b", u"color", u"red");
  TnzoHtProperties* b = Push(BSy);
  ASSERT_TRUE(b->InLink);
  EXPECT_EQ(b->LinkFontInfo()->Info.iColor, 0x0000FFu);
  EXPECT_TRUE(b->LinkFontInfo()->Info.iStyle.Contains(fsBold));
  // Both b and a must be closed, or the next anchor would sit inside the link and could be taken
  // for part of it, as b was.
  stack.PopProp();
  stack.PopProp();
  TnzoHtProperties* plain = Push(ASy);
  EXPECT_EQ(ColorOf(plain), kText) << "an anchor without an address is not a link";
  EXPECT_FALSE(plain->InLink);
}

TEST_F(Cascade, ChildCombinatorNeedsTheDirectParent) {
  // Ancestors are listed from the nearest outwards. A true flag means that the ancestor must be
  // the direct parent of the element before it, so this key stands for div > p and the next one
  // for div p.
  Rule(ContextualRuleKey(u"p", {u"div"}, {true}, styles.GetSeqNo()), u"color", u"red");
  Rule(ContextualRuleKey(u"p", {u"div"}, {false}, styles.GetSeqNo()), u"text-align", u"right");
  Push(DivSy);
  TnzoHtProperties* direct = Push(PSy);
  EXPECT_EQ(ColorOf(direct), 0x0000FFu);
  EXPECT_EQ(VarStr(direct->Props[TextAlign]), u"right");
  stack.PopProp();
  // The div stays open and the blockquote comes between it and the new p. The div is then an
  // ancestor but no longer the parent, so only the rule with the false flag applies.
  Push(BlockQuoteSy);
  TnzoHtProperties* deeper = Push(PSy);
  EXPECT_EQ(ColorOf(deeper), kText);
  EXPECT_EQ(VarStr(deeper->Props[TextAlign]), u"right");
}

TEST_F(Cascade, ContextualRulesMatchAncestorsInOrder) {
  // div > ul li: the ul may be any ancestor of li, the div must be the ul's parent.
  Rule(ContextualRuleKey(u"li", {u"ul", u"div"}, {false, true}, styles.GetSeqNo()), u"color", u"red");
  // .menu a: a class contained in the ancestor's classes.
  Rule(ContextualRuleKey(u"a", {u".menu"}, {false}, styles.GetSeqNo()), u"color", u"lime");
  Push(DivSy);
  Push(ULSy);
  // The span separates li from ul, which the false flag for ul allows. The ul still sits directly
  // in the div, as its true flag demands.
  Push(SpanSy);
  EXPECT_EQ(ColorOf(Push(LISy)), 0x0000FFu);
  stack.PopProp();
  stack.PopProp();
  stack.PopProp();
  stack.PopProp();
  Push(SectionSy);
  Push(ULSy);
  EXPECT_EQ(ColorOf(Push(LISy)), kText) << "the ul's parent is not a div";
  stack.PopProp();
  stack.PopProp();
  // .menu has to be only one of the names in the class attribute, and the span in between does not
  // matter. The anchor has no address, so its colour can only come from this rule and not from the
  // link rules.
  Push(DivSy, u"main menu");
  Push(SpanSy);
  EXPECT_EQ(ColorOf(Push(ASy)), 0x00FF00u);
}

TEST_F(Cascade, ContextualRulesWithMoreAncestorsApplyLater) {
  // Added first, this rule has the lower sequence number, so the order of the source alone would
  // let blue win. The count of ancestors goes before that number.
  Rule(ContextualRuleKey(u"p", {u"div", u"body"}, {false, false}, styles.GetSeqNo()), u"color", u"red");
  Rule(ContextualRuleKey(u"p", {u"div"}, {false}, styles.GetSeqNo()), u"color", u"blue");
  Push(BodySy);
  Push(DivSy);
  EXPECT_EQ(ColorOf(Push(PSy)), 0x0000FFu) << "red: the rule with two ancestors is merged after the one with one";
}

TEST_F(Cascade, TextDecorationsAddUpUntilNone) {
  Rule(u".u", u"text-decoration", u"underline");
  Rule(u".l", u"text-decoration", u"line-through");
  Rule(u".n", u"text-decoration", u"none");
  TnzoHtProperties* e = Push(SpanSy, u"u");
  EXPECT_EQ(VarStr(e->Props[TextDecoration]), u"underline");
  // Opened inside the first span, so its own line-through is joined to the underline it inherits.
  // The following spans are nested deeper still and build on the same list of words until none
  // discards it.
  e = Push(SpanSy, u"l");
  EXPECT_EQ(VarStr(e->Props[TextDecoration]), u"underline line-through");
  e = Push(SpanSy, u"u");
  EXPECT_EQ(VarStr(e->Props[TextDecoration]), u"underline line-through") << "no word twice";
  e = Push(SpanSy, u"n");
  EXPECT_EQ(VarStr(e->Props[TextDecoration]), u"none");
}

TEST_F(Cascade, LargerAndSmallerFromTwelvePoints) {
  Rule(u".big", u"font-size", u"larger");
  Rule(u".small", u"font-size", u"smaller");
  EXPECT_DOUBLE_EQ(SizeOf(Push(SpanSy, u"big")), 14);
  // Closed first so that smaller also starts from 12 points and not from the 14 of this span.
  stack.PopProp();
  EXPECT_DOUBLE_EQ(SizeOf(Push(SpanSy, u"small")), 10);
}

TEST_F(Cascade, InheritTakesTheParentsValue) {
  Rule(u"div", u"color", u"red");
  Rule(u"div", u"text-decoration", u"none");
  Rule(u"p", u"color", u"inherit");
  Rule(u"p", u"margin-left", u"inherit");
  Push(DivSy);
  TnzoHtProperties* p = Push(PSy);
  EXPECT_EQ(ColorOf(p), 0x0000FFu);
  // The div declares no margin-left, so its slot holds the null marker, and inherit hands that
  // marker on unchanged.
  EXPECT_TRUE(VarIsIntNull(p->Props[MarginLeft]));
  stack.PopProp();
  // A link's colour and underline come from the link rules before the author's rules:
  // .plain a { color: inherit; text-decoration: inherit } gives the parent's back.
  const htString plainA = ContextualRuleKey(u"a", {u".plain"}, {false}, styles.GetSeqNo());
  // The key is built once and used for both declarations. Each call of GetSeqNo gives a new
  // number, so building it twice would make two rules.
  Rule(plainA, u"color", u"inherit");
  Rule(plainA, u"text-decoration", u"inherit");
  // Only the p was closed, so this span lies inside the div and passes on its red colour and its
  // text-decoration of none. Those are the values the anchor must get in place of the link's
  // colour and underline.
  Push(SpanSy, u"plain");
  TnzoHtProperties* a = Push(ASy, u"", u"", {}, u"link");
  EXPECT_EQ(ColorOf(a), 0x0000FFu);
  EXPECT_EQ(VarStr(a->Props[TextDecoration]), u"none");
  // The link's font description has to follow the merged result too, not just the property slots.
  EXPECT_EQ(a->LinkFontInfo()->Info.iColor, 0x0000FFu);
  EXPECT_FALSE(a->LinkFontInfo()->Info.iStyle.Contains(fsUnderline));
  stack.PopProp();
  stack.PopProp();
  // Not-inherited properties too: the slot takes the parent's value, not the initial one.
  Rule(u".box", u"background-color", u"lime");
  Rule(u".box", u"border-top-width", u"3px");
  Rule(u"em", u"background-color", u"inherit");
  Rule(u"em", u"border-top-width", u"inherit");
  Push(DivSy, u"box");
  TnzoHtProperties* em = Push(EmSy);
  EXPECT_EQ(VarToColor(em->Props[BackgroundColor]), 0x00FF00u);
  EXPECT_EQ(VarStr(em->Props[BorderTopWidth]), u"3px");
}

TEST_F(Cascade, InheritanceResetsBoxValuesExceptUnderSpans) {
  Rule(u"div", u"margin-left", u"7px");
  Rule(u"div", u"background-color", u"red");
  Rule(u"div", u"word-wrap", u"break-word");
  Rule(u"span", u"border-top-width", u"2px");
  TnzoHtProperties* div = Push(DivSy);
  EXPECT_EQ(VarStr(div->Props[MarginLeft]), u"7px");
  TnzoHtProperties* p = Push(PSy);
  // Slots that are not inherited go back to a value meaning unset, and it differs by property: the
  // null marker for a margin, an empty variant for the background. Word-wrap is inherited and
  // comes through.
  EXPECT_TRUE(VarIsIntNull(p->Props[MarginLeft]));
  EXPECT_TRUE(VarIsEmpty(p->Props[BackgroundColor]));
  EXPECT_EQ(VarStr(p->Props[WordWrap]), u"break-word");
  // A table starts again with normal wrapping, although the p around it has break-word.
  EXPECT_EQ(VarStr(Push(TableSy)->Props[WordWrap]), u"normal");
  stack.PopProp();
  Push(SpanSy);
  TnzoHtProperties* child = Push(ISy);
  EXPECT_EQ(VarStr(child->Props[BorderTopWidth]), u"2px") << "a child of a span inherits every slot";
}

TEST_F(Cascade, PresentationalAttributes) {
  TnzoHtProperties* td = Push(TDSy, u"", u"", {{AlignSy, u"CHAR"}, {VAlignSy, u"Top"}, {BorderSy, u"2"}});
  EXPECT_EQ(VarStr(td->Props[TextAlign]), u"right");
  EXPECT_EQ(VarStr(td->Props[VerticalAlign]), u"top");
  EXPECT_EQ(VarStr(td->Props[BorderLeftWidth]), u"2");
  // The width came from the BORDER attribute and not from a rule, and the slot is not flagged in
  // Originals.
  EXPECT_FALSE(td->Originals[BorderLeftWidth]);
  // The align is ignored on a span, but cellspacing is taken over, so attributes are filtered one
  // by one and not by element alone.
  TnzoHtProperties* span = Push(SpanSy, u"", u"", {{AlignSy, u"center"}, {CellSpacingSy, u"4"}});
  EXPECT_NE(VarStr(span->Props[TextAlign]), u"center") << "align counts only on block-like elements";
  EXPECT_EQ(VarStr(span->Props[BorderSpacingVert]), u"4");
  Rule(u"td", u"text-align", u"left");
  // The open td was computed before the rule existed. Closing both elements lets the next td start
  // from the base entry with the rule in place.
  stack.PopProp();
  stack.PopProp();
  TnzoHtProperties* td2 = Push(TDSy, u"", u"", {{AlignSy, u"center"}});
  EXPECT_EQ(VarStr(td2->Props[TextAlign]), u"center") << "attributes come after the element rule";
}

TEST_F(Cascade, ClosingAMisnestedElementReinheritsTheOnesAbove) {
  Push(BodySy);
  Push(BSy);
  TnzoHtProperties* i = Push(ISy);
  EXPECT_EQ(VarStr(i->Props[FontWeight]), u"bold");
  // Takes b out from beneath the open i, as in <b><i></b>. The entry for i stays the same object
  // and its inherited values are worked out again from body, so pointers to it remain usable.
  stack.PopAProp(BSy);
  ASSERT_EQ(stack.Last(), i);
  EXPECT_EQ(VarStr(i->Props[FontWeight]), u"normal");
  EXPECT_EQ(VarStr(i->Props[FontStyle]), u"italic") << "its own values stay";
  stack.PopAProp(BSy);  // not open any more: nothing happens
  // The three entries are the base, body and i.
  EXPECT_EQ(stack.Count(), 3);
}

TEST_F(Cascade, ClosingALinkUnderAnOpenChildEndsTheChildsLink) {
  Push(BodySy);
  Push(ASy, u"", u"", {}, u"link");
  TnzoHtProperties* b = Push(BSy);
  ASSERT_TRUE(b->InLink);
  EXPECT_EQ(ColorOf(b), kLink);
  // Once the anchor is gone, b inherits from body again. It must drop its link state and font
  // description as well as the link's colour and underline, or text after the closed link would
  // still count as part of it.
  stack.PopAProp(ASy);
  EXPECT_FALSE(b->InLink);
  EXPECT_EQ(b->LinkFontInfo(), nullptr);
  EXPECT_EQ(ColorOf(b), kText);
  EXPECT_EQ(VarStr(b->Props[TextDecoration]), u"none");
}

TEST_F(Cascade, PoppingNeverRemovesTheBaseEntry) {
  // Only the base entry is on the stack here. It must stay, since the next element inherits from
  // it.
  stack.PopProp();
  EXPECT_EQ(stack.Count(), 1);
  Push(BSy);
  stack.PopAProp(BSy);
  EXPECT_EQ(stack.Count(), 1);
}

TEST_F(Cascade, ClosingABorderedInlineEndsItsRun) {
  Rule(u"span", u"border-left-style", u"solid");
  Push(SpanSy);
  // Set after the push, so the 42 recorded below shows that the index is read at the moment of
  // closing. The list holds exactly one entry, which means that opening the span reported nothing.
  stack.SIndex = 42;
  stack.PopAProp(SpanSy);
  ASSERT_EQ(doc.Inlines.size(), 1u);
  EXPECT_EQ(doc.Inlines[0], (std::pair<int, bool>{42, false}));
}

TEST_F(Cascade, ComputedSetRecordsItsSelectorParts) {
  TnzoHtProperties* p = Push(PSy, u"Nav  Main", u"Top", {{TitleSy, u"tip"}});
  EXPECT_EQ(p->PropTag, u"p");
  // Class names are lowered in case and joined by dots, and the double space yields no empty name.
  // Their order is not that of the attribute: Nav comes first there but last here.
  EXPECT_EQ(p->PropClass, u"main.nav");
  EXPECT_EQ(p->PropID, u"top");
  EXPECT_EQ(p->PropTitle, u"tip");
  EXPECT_EQ(Push(SpanSy)->PropTitle, u"tip") << "the title is inherited";
}

TEST_F(Cascade, ComputedFontFollowsTheCascade) {
  Rule(u"p", u"font-family", u"monospace");
  Rule(u"p", u"font-size", u"24px");
  Rule(u"p", u"letter-spacing", u"2px");
  TnzoHtProperties* p = Push(PSy);
  TnzoHtFont* f = p->GetFont();
  EXPECT_EQ(f->Name(), u"Courier New");
  // As with Windows fonts, a negative height gives the size of the characters themselves without
  // the leading. The 24px from the rule becomes -24 here and plain 24 from GetEmSize.
  EXPECT_EQ(f->Height(), -24);
  EXPECT_EQ(f->CharExtra, 2);
  EXPECT_EQ(f->Color(), kText);
  EXPECT_EQ(p->GetEmSize(), 24);
  TnzoHtProperties* b = Push(BSy);
  EXPECT_TRUE(b->GetFont()->Style().Contains(fsBold));
  EXPECT_EQ(b->GetFont()->Name(), u"Courier New");
}

TEST_F(Cascade, RulesInsertedPastAddObjectAreStillFound) {
  auto* set = new TnzoHtProperties();
  set->AddPropertyByName(u"color", u"red", false);
  int idx;
  // The return value is not needed: Find also fills in the index at which the key belongs, and
  // inserting there keeps the list in order.
  styles.Find(u"span", idx);
  styles.InsertObject(idx, u"span", set);
  EXPECT_EQ(ColorOf(Push(SpanSy)), 0x0000FFu);
}

TEST(StyleList, KeysSequenceNumbersAndDuplicates) {
  TnzoHtStyleList l;
  // The numbers have leading zeros and a fixed width, so comparing them as text gives the same
  // order as comparing them as numbers.
  EXPECT_EQ(l.GetSeqNo(), u"00010");
  EXPECT_EQ(l.GetSeqNo(), u"00011");
  // The key is made of the subject and a space, the number of ancestors, the sequence number, and
  // then each ancestor with a > where its flag is true: "li ", "2", "00012", "ul ", "div> ". With
  // the count ahead of the sequence number, rules with more ancestors sort later.
  EXPECT_EQ(ContextualRuleKey(u"li", {u"ul", u"div"}, {false, true}, u"00012"), u"li 200012ul div> ");
  l.AddModifyProp(u"p", u"color", u"red", false);
  l.AddModifyProp(u"P", u"margin-top", u"1px", false);
  EXPECT_EQ(l.Count(), 1) << "declarations of one selector go into one set";
  // A property name that is not known adds no entry to the list.
  l.AddModifyProp(u"p", u"no-such-property", u"1", false);
  l.AddModifyProp(u"p", u"margin", u"1px", false);
  EXPECT_EQ(l.Count(), 1);
  TnzoHtProperties model;
  model.AddPropertyByName(u"color", u"blue", false);
  // Unlike AddModifyProp, this makes a second entry under the same key instead of merging into the
  // first, and the new one goes after the old.
  l.AddDuplicate(u"p", model);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(VarToColor(l.Objects(0)->Props[Color]), 0x0000FFu) << "equal keys keep their order";
  EXPECT_EQ(l.Objects(1)->PropTag, u"p");
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  // Clear also starts the numbering afresh, so rules added afterwards get the same numbers as in a
  // new list.
  EXPECT_EQ(l.GetSeqNo(), u"00010");
}

// ---- the two layout modes' cascades -----------------------------------------------------------

namespace {

// One set of rules and one element, with the colour that must win in each layout mode. Where the
// two colours are equal, the modes agree.
struct TOrderCase {
  const char* Name;
  // Rules in source order: key (canonical; a space-separated key is "subject ancestor"),
  // colour, importance.
  std::vector<std::tuple<const char16_t*, const char16_t*, bool>> Rules;
  TElemSymb Parent;  // opened first when not EofSy
  TElemSymb Sym;
  const char16_t *Class, *ID;
  TColor Described, Standards;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TOrderCase& C, std::ostream* Os) { *Os << C.Name; }

// The parameter pairs a case with a layout mode. The setup is done in the test body and not in
// SetUp, because the mode has to be set on the style list first.
class CascadeOrder : public ::testing::TestWithParam<std::tuple<TOrderCase, ThtLayoutMode>> {
 protected:
  RecordingDocument doc;
  TnzoHtmlStyleList styles{&doc};
  TnzoHtmlPropStack stack{&styles, &doc};
  std::vector<std::unique_ptr<TnzoHtAttributeList>> attrs;

  TnzoHtProperties* Push(TElemSymb sym, const char16_t* cls, const char16_t* id) {
    auto list = std::make_unique<TnzoHtAttributeList>();
    if (*cls) list->Add(std::make_unique<TnzoHtAttribute>(ClassSy, 0, u"CLASS", cls, 1252));
    if (*id) list->Add(std::make_unique<TnzoHtAttribute>(IDSy, 0, u"ID", id, 1252));
    stack.PushNewProp(sym, nullptr, list.get(), u"");
    attrs.push_back(std::move(list));
    return stack.Last();
  }
};

TEST_P(CascadeOrder, WinningRule) {
  const auto& [C, Mode] = GetParam();
  // Set before Initialize, so that the built-in sheet and the rules of the case are all added
  // under the mode being tested.
  styles.LayoutMode = Mode;
  styles.Initialize(u"Serif", u"Monospace", 12, kText, kLink, kVisited, kHover, true, 1252, 0, 5, 10);
  auto base = std::make_unique<TnzoHtProperties>(&stack);
  base->CopyDefault(*styles.DefProp());
  stack.Add(std::move(base));
  for (const auto& [Key, Value, Important] : C.Rules) {
    htString K = Key;
    // A key with a space is split into subject and ancestor: "p div" becomes the key of a p
    // anywhere inside a div. A key without a space is used as it stands and takes no sequence
    // number.
    const size_t Sp = K.find(u' ');
    if (Sp != htString::npos)
      K = ContextualRuleKey(K.substr(0, Sp), {K.substr(Sp + 1)}, {false}, styles.GetSeqNo());
    styles.AddModifyProp(K, u"color", Value, Important);
  }
  // The parent stays open, so it is the ancestor a contextual rule of the case can match.
  if (C.Parent != EofSy) Push(C.Parent, u"", u"");
  const TnzoHtProperties* P = Push(C.Sym, C.Class, C.ID);
  EXPECT_EQ(VarToColor(P->Props[Color]), Mode == lmStandards ? C.Standards : C.Described) << C.Name;
}

// These are the values of the CSS names red, green and blue. CSS green is only half as bright as
// lime, hence 0x008000 and not 0x00FF00.
constexpr TColor kRed = 0x0000FF, kGreen = 0x008000, kBlue = 0xFF0000;

INSTANTIATE_TEST_SUITE_P(
    Cases, CascadeOrder,
    ::testing::Combine(
        ::testing::Values(
            // The described passes merge the element rule again for the whole class list.
            TOrderCase{"class rule beats element rule with two classes",
                       {{u"td", u"red", false}, {u"td.s", u"green", false}}, EofSy, TDSy, u"s.t", u"",
                       kRed, kGreen},
            TOrderCase{"later of two equal class rules",
                       {{u".b", u"green", false}, {u".a", u"red", false}}, EofSy, PSy, u"a.b", u"",
                       kGreen, kRed},
            TOrderCase{"two classes beat one", {{u".a.b", u"green", false}, {u".a", u"red", false}},
                       EofSy, PSy, u"a.b.c", u"", kRed, kGreen},
            TOrderCase{"id beats class", {{u"#i", u"red", false}, {u".c", u"green", false}}, EofSy,
                       PSy, u"c", u"i", kRed, kRed},
            TOrderCase{"important beats id", {{u"p", u"green", true}, {u"#i", u"red", false}}, EofSy,
                       PSy, u"", u"i", kGreen, kGreen},
            TOrderCase{"the more specific of two important rules",
                       {{u".c", u"red", true}, {u"p", u"blue", true}}, EofSy, PSy, u"c", u"", kRed,
                       kRed},
            TOrderCase{"the later of two important rules",
                       {{u".b", u"red", true}, {u".a", u"blue", true}}, EofSy, PSy, u"a.b", u"", kRed,
                       kBlue},
            TOrderCase{"class beats two element names",
                       {{u"p div", u"red", false}, {u".q", u"green", false}}, DivSy, PSy, u"q", u"",
                       kRed, kGreen}),
        ::testing::Values(lmDescribed, lmStandards)));

}  // namespace
