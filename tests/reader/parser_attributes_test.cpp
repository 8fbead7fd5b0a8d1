// Presentational attributes and the properties the builder gives the objects it makes.
#include <gtest/gtest.h>

#include "parser_fixture.h"
#include "style/css_colors.h"
#include "style/length_conv.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// The body must exist, as nothing is checked here. The reference points into the document of P and
// must not outlive it.
const TnzoHtProperties& BodyProps(const TParsed& P) { return *P.Body()->Properties(); }

int IntProp(const TnzoHtProperties& Pr, ThtPropertyIndex I) { return VarInt(Pr.Props[I]); }

// The pixel height of the font the first character of the body's first section has.
int FirstFontHeight(const TParsed& P) {
  // The result is 0 when the body has no section or the section has no font.
  auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
  if (!S || S->Fonts.Count() == 0) return 0;
  return S->Fonts.GetFontObjAt(0)->TheFont->Height();
}

// Each attribute sets two opposite sides: leftmargin also sets the right margin and topmargin the
// bottom one. 500 is cut to 200, and -3 is raised to 0.
TEST(ParserBody, MarginsAreClampedAndTextColourIsSet) {
  TParsed P;
  P.Html("<body leftmargin=500 topmargin=-3 text=red>x");
  const auto& Pr = BodyProps(P);
  EXPECT_EQ(IntProp(Pr, MarginLeft), 200);
  EXPECT_EQ(IntProp(Pr, MarginRight), 200);
  EXPECT_EQ(IntProp(Pr, MarginTop), 0);
  EXPECT_EQ(IntProp(Pr, MarginBottom), 0);
  // The mask keeps the three colour bytes, so whatever the top byte holds does not matter to the
  // comparison. The other colour checks do the same.
  EXPECT_EQ(VarToColor(Pr.Props[Color]) & 0xFFFFFF, RGBColor(255, 0, 0));
}

// The viewer's margins have to be set before the document is read, because the body takes them
// over while it is being built.
TEST(ParserBody, WithoutMarginAttributesTheViewerMarginsApply) {
  TParsed P;
  P.Owner.SetMarginWidth(7);
  P.Owner.SetMarginHeight(3);
  P.Html("<body>x");
  const auto& Pr = BodyProps(P);
  EXPECT_EQ(IntProp(Pr, MarginLeft), 7);
  EXPECT_EQ(IntProp(Pr, MarginRight), 7);
  EXPECT_EQ(IntProp(Pr, MarginTop), 3);
  EXPECT_EQ(IntProp(Pr, MarginBottom), 3);
}

// The text attribute only gives a default: the style rule's blue replaces its red.
TEST(ParserBody, StyleRulesWinOverBodyAttributes) {
  TParsed P;
  P.Html("<style>body { color: blue }</style><body text=red>x");
  EXPECT_EQ(VarToColor(BodyProps(P).Props[Color]) & 0xFFFFFF, RGBColor(0, 0, 255));
}

// The attributes are stored as style values: FIXED becomes lower case, and the image name is
// wrapped in url().
TEST(ParserBody, BackgroundAttributes) {
  TParsed P;
  P.Html("<body bgproperties=FIXED bgcolor=#102030 background=tile.png>x");
  const auto& Pr = BodyProps(P);
  EXPECT_EQ(VarStr(Pr.Props[BackgroundAttachment]), u"fixed");
  EXPECT_EQ(VarToColor(Pr.Props[BackgroundColor]) & 0xFFFFFF, RGBColor(0x10, 0x20, 0x30));
  EXPECT_EQ(VarStr(Pr.Props[BackgroundImage]), u"url(tile.png)");
}

// The link attribute colours the text of an anchor that has an href. The first character's font
// carries both that colour and the link's address.
TEST(ParserBody, LinkColoursChangeTheLinkRules) {
  TParsed P;
  P.Html("<body link=#00ff00 olink=red><a href=x>a</a>");
  EXPECT_TRUE(P.Doc.LinksActive);
  auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
  ASSERT_TRUE(S);
  TnzoHtFontObj* F = S->Fonts.GetFontObjAt(0);
  ASSERT_TRUE(F);
  EXPECT_EQ(F->URL(), u"x");
  EXPECT_EQ(F->TheFont->Color() & 0xFFFFFF, RGBColor(0, 255, 0));
}

// Once there is content, the tag changes neither the colours nor the structure: "b" simply follows
// the paragraph in the same body.
TEST(ParserBody, ABodyTagAfterContentIsIgnored) {
  TParsed P;
  P.Html("<p>a</p><body bgcolor=red text=red>b");
  EXPECT_NE(VarToColor(BodyProps(P).Props[BackgroundColor]) & 0xFFFFFF, RGBColor(255, 0, 0));
  EXPECT_EQ(P.Outline(), R"(p("a ") "b ")");
}

// A document without a body element: the body rules read before its content apply to the
// body all the same (its background is the page's), and an explicit body that follows
// before any content takes their place rather than adding to them.
TEST(ParserBody, BodyRulesApplyToAnImplicitBody) {
  struct Case { const char* Html; bool Green; } Cases[] = {
      {"<style>body { background: #00ff00; font-size: 2em }</style><p>x", true},
      {"<style>body { background: #00ff00; font-size: 2em }</style>\nx", true},
      {"<style>body { background: #00ff00; font-size: 2em }</style><b>x</b>", true},
      {"<style>body { background: #00ff00; font-size: 2em }</style><b></b><body>x", true},
      {"<style>body { background: #00ff00; font-size: 2em }</style><body>x", true},
      {"<p>x</p><style>body { background: #00ff00 }</style>", false},  // after the content
  };
  // The reference applies 2em exactly once. If an explicit body added its rules to those of the
  // implicit one, the size would be doubled twice and the heights below would differ.
  TParsed Ref;
  Ref.Html("<style>body { font-size: 2em }</style><body>x");
  for (const Case& C : Cases) {
    TParsed P;
    P.Html(C.Html);
    EXPECT_EQ((P.Doc.BackGround & 0xFFFFFF) == RGBColor(0, 255, 0), C.Green) << C.Html;
    // The case that is not green has no font size in its rule, so there is no height to compare.
    if (C.Green) { EXPECT_EQ(FirstFontHeight(P), FirstFontHeight(Ref)) << C.Html; }
  }
}

// Yellow tells whether the root's background is expected to become the page's background.
struct TRootCase {
  const char* Html;
  bool Yellow;
};

TEST(ParserRoot, RootAttributesApplyAtTheFirstElement) {
  const TRootCase Cases[] = {
      {"<html style=\"background-color: yellow\"><p>x", true},
      {"<html style=\"background-color: yellow\"><body>x", true},
      {"<html style=\"background-color: yellow\"><b>x</b>", true},
      {"<html style=\"background-color: yellow\">x", false},  // text alone does not
  };
  for (const auto& C : Cases) {
    TParsed P;
    P.Html(C.Html);
    EXPECT_EQ((P.Doc.BackGround & 0xFFFFFF) == RGBColor(255, 255, 0), C.Yellow) << C.Html;
  }
}


// Step is the index into the table of font sizes, and Pre selects the table for preformatted text.
struct TFontCase {
  const char* Html;
  int Step;
  bool Pre;
};

// Signed sizes are added to the base, which is 3 unless basefont changes it: 3 + 2 = 5, and 5 - 1
// = 4 after basefont size=5. Results are kept between 1 and 7, so 9 gives 7 and 3 - 9 gives 1. A
// sign without digits gives 1.
TEST(ParserFont, SizeStepsCountFromTheBaseFont) {
  const TFontCase Cases[] = {
      {"<font size=+2>x", 5, false},
      {"<font size=2>x", 2, false},
      {"<basefont size=5><font size=-1>x", 4, false},
      {"<font size=9>x", 7, false},
      {"<font size=-9>x", 1, false},
      {"<font size=+>x", 1, false},
      {"<pre><font size=2>x</font></pre>", 2, true},
  };
  for (const auto& C : Cases) {
    TParsed P;
    P.Html(C.Html);
    double Points = C.Pre ? PreFontConv[C.Step] : FontConv[C.Step];
    EXPECT_EQ(FirstFontHeight(P), FontHeightOfSize(Points)) << C.Html;
  }
}

// The first face does not exist, so the next name in the list is used. Position 1 is the "b" after
// the end tag, which must have lost the colour.
TEST(ParserFont, ColourAndFaceAndTheEndOfTheElement) {
  TParsed P;
  P.Html("<font color=lime face=\"NoSuchFace, monospace\">a</font>b");
  auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
  ASSERT_TRUE(S);
  TnzoHtFont* A = S->Fonts.GetFontObjAt(0)->TheFont.get();
  TnzoHtFont* B = S->Fonts.GetFontObjAt(1)->TheFont.get();
  EXPECT_EQ(A->Color() & 0xFFFFFF, RGBColor(0, 255, 0));
  EXPECT_EQ(A->Name(), ReadFontName(u"monospace"));
  EXPECT_NE(B->Color() & 0xFFFFFF, RGBColor(0, 255, 0));
}

// MIDDLE is stored as center, and an unknown direction becomes ltr, whereas a missing one stays
// empty. A center element inside the heading sets the alignment of the heading itself.
TEST(ParserAlign, AlignAndDirAttributesOfBlocks) {
  struct {
    const char* Html;
    const char16_t* Align;
    const char16_t* Dir;
  } Cases[] = {
      {"<div align=MIDDLE>x</div>", u"center", u""},
      {"<div align=justify dir=RTL>x</div>", u"justify", u"rtl"},
      {"<div dir=bogus>x</div>", u"", u"ltr"},
      {"<h2><center>Title</center></h2>", u"center", u""},
      {"<h3 align=right>x</h3>", u"right", u""},
  };
  for (const auto& C : Cases) {
    TParsed P;
    P.Html(C.Html);
    auto* B = FindFirst<TnzoHtBlock>(*P.Body()->MyCell);
    ASSERT_TRUE(B) << C.Html;
    EXPECT_EQ(VarStr(B->Properties()->Props[TextAlign]), C.Align) << C.Html;
    EXPECT_EQ(VarStr(B->Properties()->Props[TextDirection]), C.Dir) << C.Html;
  }
}

// The body holds two plain sections and no block. The end tag starts a new section, because the
// alignment belongs to a whole section.
TEST(ParserAlign, CenterCentresItsContentWithoutABlock) {
  TParsed P;
  P.Html("<center>c</center>d");
  auto* Cell = P.Body()->MyCell.get();
  ASSERT_EQ(Cell->Count(), 2);
  auto* C = dynamic_cast<TnzoHtSection*>(Cell->Items(0));
  auto* D = dynamic_cast<TnzoHtSection*>(Cell->Items(1));
  ASSERT_TRUE(C && D);
  EXPECT_EQ(C->Justify, Centered);
  EXPECT_NE(D->Justify, Centered);
}

// The paragraph is closed by the table tag in the first case and by its own end tag in the second,
// where the usual bottom margin has to remain.
TEST(ParserMargins, AParagraphEndingAtATableHasNoBottomMargin) {
  for (const char* Html : {"<p>a<table><tr><td>b</table>", "<p>a</p>"}) {
    TParsed P;
    P.Html(Html);
    auto* B = FindFirst<TnzoHtBlock>(*P.Body()->MyCell);
    ASSERT_TRUE(B);
    bool AtTable = std::string(Html).find("table") != std::string::npos;
    EXPECT_EQ(B->MargArray[MarginBottom] == 0, AtTable) << Html;
  }
}

// The div has no margins of its own, so it takes over the paragraph's 20 above and 30 below.
TEST(ParserMargins, NestedMarginsCollapseAtTheEndOfABlock) {
  TParsed P;
  P.Html("<div><p style=\"margin-top: 20px; margin-bottom: 30px\">x</p></div>");
  auto* Div = FindFirst<TnzoHtBlock>(*P.Body()->MyCell);
  ASSERT_TRUE(Div);
  EXPECT_EQ(Div->MargArray[MarginTop], 20);
  EXPECT_EQ(Div->MargArray[MarginBottom], 30);
}

TEST(ParserStyle, StyleAttributeStylesTheElement) {
  TParsed P;
  P.Html("<div style=\"color: #0000ff\">x</div>");
  auto* B = FindFirst<TnzoHtBlock>(*P.Body()->MyCell);
  ASSERT_TRUE(B);
  EXPECT_EQ(VarToColor(B->Properties()->Props[Color]) & 0xFFFFFF, RGBColor(0, 0, 255));
}

// The open comment reaches no further than the end of the attribute: the colour before it still
// applies, and the following paragraph and text are read as usual.
TEST(ParserStyle, UnterminatedCommentInAStyleAttributeLosesNothingAfterIt) {
  TParsed P;
  P.Html("<p style=\"color: red; /* open\">a</p><p>b</p>c");
  EXPECT_EQ(P.Outline(), R"(p("a ") p("b ") "c ")");
  auto* B = FindFirst<TnzoHtBlock>(*P.Body()->MyCell);
  EXPECT_EQ(VarToColor(B->Properties()->Props[Color]) & 0xFFFFFF, RGBColor(255, 0, 0));
}

// The three letters share one section, so positions 0, 1 and 2 are a, b and c. Only the font
// changes between them.
TEST(ParserStyle, InlineElementsChangeTheFontAndEndWhereTheyClose) {
  TParsed P;
  P.Html("a<b>b</b>c");
  auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
  ASSERT_TRUE(S);
  auto Bold = [&](int Pos) { return S->Fonts.GetFontObjAt(Pos)->TheFont->Style().Contains(fsBold); };
  EXPECT_FALSE(Bold(0));
  EXPECT_TRUE(Bold(1));
  EXPECT_FALSE(Bold(2));
}

// The flag is read after the whole document, so an element that is never closed leaves it set.
TEST(ParserStyle, NoBrSetsTheDocumentsNoBreakUntilItsEnd) {
  for (auto [Html, NoBreak] : {std::pair{"<nobr>a", true}, std::pair{"<nobr>a</nobr>b", false},
                               std::pair{"a", false}}) {
    TParsed P;
    P.Html(Html);
    EXPECT_EQ(P.Doc.NoBreak(), NoBreak) << Html;
  }
}

}  // namespace
