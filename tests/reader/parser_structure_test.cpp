// The shape of the tree the builder makes: which blocks and sections, in which order, with
// which text. Outlines list the body's content (see TreeOutline): a block as tag(...), a text
// section as its finished text (which ends in one space).
#include <gtest/gtest.h>

#include "layout/fieldset.h"
#include "layout/horz_rule.h"
#include "layout/replaced.h"
#include "parser_fixture.h"
#include "platform/bitmap.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

struct TOutlineCase {
  const char* Html;
  const char* Outline;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TOutlineCase& C, std::ostream* Os) { *Os << ::testing::PrintToString(C.Html); }

class ParserOutline : public ::testing::TestWithParam<TOutlineCase> {};

TEST_P(ParserOutline, BuildsTheTree) {
  TParsed P;
  P.Html(GetParam().Html);
  EXPECT_EQ(P.Outline(), GetParam().Outline) << GetParam().Html;
}

const TOutlineCase kOutlines[] = {
    {"hello", R"("hello ")"},
    {"", ""},
    // white space between blocks makes no section
    {"  <div> x </div> ", R"(div("x "))"},
    // implied ends
    {"<p>a<div>b</div>c</p>", R"(p("a ") div("b ") "c ")"},
    {"<p>x<p>y", R"(p("x ") p("y "))"},
    {"<p>a<h1>b</h1>c", R"(p("a ") h1("b ") "c ")"},
    {"<div>a<p>b</div>c", R"(div("a " p("b ")) "c ")"},
    {"<b>x<div>y</div>z</b>", R"("x " div("y ") "z ")"},
    {"<h1>a<p>b</p>c</h1>d", R"(h1("a " p("b ") "c ") "d ")"},
    {"<h1>a<h2>b</h2>", R"(h1("a ") h2("b "))"},
    {"<div><h1>t</h1></div>", R"(div(h1("t ")))"},
    {"<blockquote>q</blockquote><article>a</article><nav>n</nav>",
     R"(blockquote("q ") article("a ") nav("n "))"},
    // the document skeleton
    {"<html>x<body>y", R"("y ")"},
    {"<html><head><title>T</title><style>p{}</style></head><body>b</body></html>", R"("b ")"},
    {"<p>a</p><body>b", R"(p("a ") "b ")"},
    // breaks end sections
    {"text<br>more", R"("text " "more ")"},
    {"<br>", R"("\b")"},
    {"a<br><br>b", R"("a " "\b" "b ")"},
    {"a<wbr>b", R"("ab ")"},
    {"<wbr>x", R"("x ")"},
    // elements that contribute nothing of their own
    {"<object>text</object>", R"("text ")"},
    {"<unknown>a</unknown>b", R"("ab ")"},
    {"a</div></p></li>b", R"("ab ")"},
    {"<map><area><area><b><i><u><p>text</map>", R"("text ")"},
    {"<map><area>x</map>y", R"("y ")"},
    {"<select><option>one<option>two</select>", R"("onetwo ")"},
    {"<script>document.write('<p>x</p>');</script>y", R"("y ")"},
    {"<center>c</center>d", R"("c " "d ")"},
    // an open center ends with the construct around it
    {"<div><center>a</div>b", R"(div("a ") "b ")"},
    {"<table><tr><td><center>a<td>b</table>c", R"(table([TnzoHtmlTable]) "c ")"},
    {"<table><tr><td><h1><div>a<td>b</table>c", R"(table([TnzoHtmlTable]) "c ")"},
    {"<div><h1><div>a</div>b</div>c", R"(div(h1(div("a ") "b ")) "c ")"},
    // block containers
    {"<form>a<form>b</form>c", R"(form("a ") form("b ") "c ")"},
    {"<address>a</address>b", R"(address("a ") "b ")"},
    {"<li>a<p>b", R"(li("a ") p("b "))"},
    {"<ul><li>a<li>b</ul>c", R"(ul(li("a ") li("b ")) "c ")"},
    // preformatted text: one section per line, the empty first and last lines dropped
    {"<pre>a\nb</pre>", R"(pre("a " "b "))"},
    {"<pre>\nx\n</pre>", R"(pre("x "))"},
    {"<pre>a  b\n\n c</pre>", R"(pre("a  b " "" " c "))"},
    {"<pre>a\r\nb\rc</pre>", R"(pre("a " "b " "c "))"},
    {"<pre><b>x</b><p>y</pre>", R"(pre("x " p("y ")))"},
    {"<pre>a<br>\nb</pre>", R"(pre("a " "b "))"},
    {"<pre>a < b</pre>", R"(pre("a < b "))"},
    {"<pre>x</pre>y", R"(pre("x ") "y ")"},
    {"<pre wrap>a</pre>c", R"("ac ")"},
    // control characters
    {"a\x01" "b", R"("a?b ")"},
    {"<pre>a\x01" "b</pre>", R"(pre("ab "))"},
    // comments and declarations
    {"<!DOCTYPE html><p>x", R"(p("x "))"},
    {"a<!-- c -->b", R"("ab ")"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParserOutline, ::testing::ValuesIn(kOutlines));

TEST(ParserText, PlainTextKeepsEveryLineAndCharacter) {
  TParsed P;
  P.Text(u"a <b>&amp;\r\n\tc\n");
  // Lines as preformatted sections; markup and references are not read.
  EXPECT_EQ(P.Outline(), R"(pre("a <b>&amp; " " c " ""))");
}

TEST(ParserText, A450CharacterLineIsOneSection) {
  TParsed P;
  htString Line(450, u'x');
  P.Text(Line);
  auto* Pre = FindFirst<TnzoHtBlock>(*P.Body()->MyCell);
  ASSERT_TRUE(Pre);
  ASSERT_EQ(Pre->MyCell->Count(), 1);
  auto* S = dynamic_cast<TnzoHtSection*>(Pre->MyCell->Items(0));
  ASSERT_TRUE(S);
  EXPECT_EQ(S->BuffS.substr(0, 450), Line);
  EXPECT_EQ(S->SourceOf(449), 449 * 2);  // UTF-16 input: two bytes a character
}

TEST(ParserText, SourcePositionsFollowTheInput) {
  TParsed P;
  P.Html("<p>ab <b>cd</b></p>");
  auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
  ASSERT_TRUE(S);
  ASSERT_EQ(S->BuffS.substr(0, 5), u"ab cd");
  // Two bytes per character of the UTF-16 input.
  EXPECT_EQ(S->SourceOf(0), 3 * 2);
  EXPECT_EQ(S->SourceOf(3), 9 * 2);
}

TEST(ParserText, RuleMakesABlockOfItsOwnAndClosesTheSection) {
  TParsed P;
  P.Html("a<hr align=left>b");
  auto* Cell = P.Body()->MyCell.get();
  ASSERT_EQ(Cell->Count(), 3);
  EXPECT_TRUE(dynamic_cast<TnzoHtSection*>(Cell->Items(0)));
  auto* Rule = dynamic_cast<TnzoHtHRBlock*>(Cell->Items(1));
  ASSERT_TRUE(Rule);
  ASSERT_TRUE(Rule->MyHRule);
  EXPECT_EQ(Rule->MyCell->Count(), 1);
  EXPECT_EQ(Rule->Align, Rule->MyHRule->Align);
  EXPECT_TRUE(dynamic_cast<TnzoHtSection*>(Cell->Items(2)));
}

TEST(ParserText, LegendFillsTheFieldsetsLegendCell) {
  TParsed P;
  P.Html("<fieldset><legend>L</legend>x</fieldset><legend>M</legend>y");
  auto* Cell = P.Body()->MyCell.get();
  auto* F = dynamic_cast<TnzoHtFieldsetBlock*>(Cell->Items(0));
  ASSERT_TRUE(F);
  ASSERT_TRUE(F->Legend());
  EXPECT_EQ(TreeOutline(*F->Legend()), R"("L ")");
  EXPECT_EQ(TreeOutline(*F->MyCell), R"("x ")");
  // Outside a fieldset a legend's content stays where it is.
  EXPECT_EQ(TreeOutline(*Cell).substr(TreeOutline(*Cell).find(')') + 1), R"( "M " "y ")");
}

TEST(ParserText, ImagesSitInTheTextAtTheirPlace) {
  for (const char* Html : {"a<img src=x.png alt=pic width=20 height=10>b",
                           "<pre>a<img src=x.png alt=pic width=20 height=10>b</pre>"}) {
    TParsed P;
    P.Html(Html);
    auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
    ASSERT_TRUE(S) << Html;
    ASSERT_EQ(S->BuffS.substr(0, 3), htString(u"a") + ImageChar + u"b") << Html;
    ASSERT_EQ(S->Images.Count(), 1) << Html;
    auto* Img = dynamic_cast<TnzoFrHtImageObj*>(S->Images[0]);
    ASSERT_TRUE(Img) << Html;
    EXPECT_EQ(Img->StartCurs, 1) << Html;
  }
}

TEST(ParserText, ClearingBreakIsAnItemOfItsOwn) {
  TParsed P;
  P.Html("a<br clear=all>b");
  auto* Cell = P.Body()->MyCell.get();
  ASSERT_EQ(Cell->Count(), 3);
  EXPECT_FALSE(dynamic_cast<TnzoHtSection*>(Cell->Items(1)));
  EXPECT_EQ(TreeOutline(*Cell).substr(0, 4), R"("a ")");
}

TEST(ParserText, PageElementAndPageBreakPropertyAddPageItems) {
  for (const char* Html : {"a<page>b", "a<br style=\"page-break-after: always\">b"}) {
    TParsed P;
    P.Html(Html);
    auto* Cell = P.Body()->MyCell.get();
    int Others = 0;
    for (int I = 0; I < Cell->Count(); ++I)
      if (!dynamic_cast<TnzoHtSection*>(Cell->Items(I))) ++Others;
    EXPECT_EQ(Others, 1) << Html << ": " << P.Outline();
  }
}

}  // namespace

namespace {

TEST(ParserTreeDump, ListsNodesWithTheirBoxesAndLines) {
  TParsed P;
  P.Html("<div id=Main class=\"b a\" style=\"margin: 0; padding: 0\">one<br>two</div>");
  TBitmap Canvas(1, 1);
  TnzoHtDocument Copy(P.Doc);
  int ScrollWidth = 0, Curs = 0;
  int H = Copy.DoLogic(&Canvas.Canvas(), 0, 300, 300, 0, ScrollWidth, Curs, 0);
  Copy.Draw(&Canvas.Canvas(), TRect{0, 0, 300, H}, 100000, 0, 0, 0, 0);
  std::string Dump = DumpLayoutTree(Copy);
  // One line per node, nested two spaces a level: body, div, then its two text sections (the
  // break ends the first), each with its line. Body margins 10 and 5, lines 20 pixels high.
  EXPECT_EQ(Dump.rfind("TnzoHtBodyBlock <body> ", 0), 0u) << Dump;
  EXPECT_NE(Dump.find("\n  TnzoHtBlock <div> id=main class=a.b 10,5 280x40\n"), std::string::npos)
      << Dump;
  size_t One = Dump.find("\n      line \"one \" at 10,5 height 20\n");
  size_t Two = Dump.find("\n      line \"two \" at 10,25 height 20\n");
  EXPECT_NE(One, std::string::npos) << Dump;
  EXPECT_NE(Two, std::string::npos) << Dump;
  EXPECT_LT(One, Two);
}

}  // namespace
