// Hostile documents: deep nesting, unclosed and mis-nested elements, broken input. Every one
// is parsed, laid out and painted; none may crash, hang or lose the text after the trouble.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "parser_fixture.h"
#include "platform/bitmap.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// Lays out a copy of the document at Width and paints its top into a bitmap; the height.
// Found receives, for each of Texts, whether the laid-out copy holds it (tables included).
int LayOutAndPaint(TnzoHtDocument& Doc, int Width, const std::vector<htString>& Texts = {},
                   std::vector<bool>* Found = nullptr) {
  TBitmap Canvas(16, 16);
  TnzoHtDocument Copy(Doc);
  int ScrollWidth = 0, Curs = 0;
  int H = Copy.DoLogic(&Canvas.Canvas(), 0, Width, 300, 0, ScrollWidth, Curs, 0);
  if (Found)
    for (const htString& T : Texts) Found->push_back(Copy.FindString(0, T, true) >= 0);
  TnzoHtDocument PaintCopy(Doc);
  TBitmap Out(Width, 200);
  ScrollWidth = Curs = 0;
  PaintCopy.DoLogic(&Out.Canvas(), 0, Width, 200, 0, ScrollWidth, Curs, 0);
  PaintCopy.Draw(&Out.Canvas(), TRect{0, 0, Width, 200}, Width, 0, 0, 0, 0);
  return H;
}

// The deepest block nesting below Cell.
int BlockDepth(const TnzoHtCellBasic& Cell) {
  int Deepest = 0;
  std::vector<std::pair<const TnzoHtCellBasic*, int>> Todo{{&Cell, 0}};
  while (!Todo.empty()) {
    auto [C, D] = Todo.back();
    Todo.pop_back();
    Deepest = std::max(Deepest, D);
    for (int I = 0; I < C->Count(); ++I)
      if (auto* B = dynamic_cast<const TnzoHtBlock*>(C->Items(I))) Todo.push_back({B->MyCell.get(), D + 1});
  }
  return Deepest;
}

// All the text of the tree, in document order.
htString AllText(const TnzoHtCellBasic& Cell) {
  htString Out;
  std::vector<std::pair<const TnzoHtCellBasic*, int>> Todo{{&Cell, 0}};
  while (!Todo.empty()) {
    auto& [C, I] = Todo.back();
    if (I >= C->Count()) {
      Todo.pop_back();
      continue;
    }
    const TnzoHtSectionBase* Item = C->Items(I++);
    if (auto* S = dynamic_cast<const TnzoHtSection*>(Item)) Out += S->BuffS;
    if (auto* B = dynamic_cast<const TnzoHtBlock*>(Item)) Todo.push_back({B->MyCell.get(), 0});
  }
  return Out;
}

htString Repeat(const char* S, int N) {
  htString One = Utf8ToHt(S), Out;
  Out.reserve(One.size() * N);
  for (int I = 0; I < N; ++I) Out += One;
  return Out;
}

struct TNestCase {
  const char* Name;  // how the case shows in test listings
  const char* Open;
  const char* Close;
};

void PrintTo(const TNestCase& C, std::ostream* Os) { *Os << C.Name; }

class ParserDeepNesting : public ::testing::TestWithParam<TNestCase> {};

// 20,000 levels of one construct (far past every nesting cap), then text, then (for some) the
// closing tags.
TEST_P(ParserDeepNesting, ParsesLaysOutAndKeepsTheText) {
  const int Levels = 20000;
  htString Html = Repeat(GetParam().Open, Levels) + u"deep end" + Repeat(GetParam().Close, Levels) +
                  u"<p>after";
  TParsed P;
  P.Html(Html);
  ASSERT_TRUE(P.Body()) << GetParam().Open;
  EXPECT_LE(BlockDepth(*P.Body()->MyCell), MaxBuildNesting + 2) << GetParam().Open;
  std::vector<bool> Found;
  EXPECT_GT(LayOutAndPaint(P.Doc, 400, {u"deep end", u"after"}, &Found), 0) << GetParam().Open;
  EXPECT_EQ(Found, (std::vector<bool>{true, true})) << GetParam().Open;
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, ParserDeepNesting,
    ::testing::Values(TNestCase{"Div", "<div>", ""}, TNestCase{"DivClosed", "<div>", "</div>"},
                      TNestCase{"Bold", "<b>", ""},
                      TNestCase{"BoldItalicClosed", "<b><i>", "</i></b>"},
                      TNestCase{"BorderedSpan", "<span style=\"border: 1px solid red\">", ""},
                      TNestCase{"FontClosed", "<font size=+1>", "</font>"},
                      TNestCase{"Center", "<center>", ""},
                      TNestCase{"BlockQuote", "<blockquote>", ""}, TNestCase{"Heading", "<h1>", ""},
                      TNestCase{"HeadingDiv", "<h1><div>", ""},
                      TNestCase{"DivParagraph", "<div><p>", ""},
                      TNestCase{"UnorderedItem", "<ul><li>", ""},
                      TNestCase{"DefinitionItem", "<dl><dd>", ""},
                      TNestCase{"Fieldset", "<fieldset>", ""}, TNestCase{"Legend", "<legend>", ""},
                      TNestCase{"Address", "<address>", ""}, TNestCase{"Form", "<form>", ""},
                      TNestCase{"Link", "<a href=x>", ""}, TNestCase{"Pre", "<pre>", ""},
                      TNestCase{"TableCell", "<table><tr><td>", ""},
                      TNestCase{"DivPreParagraph", "<div><pre><p>", ""}));

// Past the nesting cap a start tag is ignored and its content joins the innermost block kept.
TEST(ParserNestingCap, ContentPastTheCapFlowsIntoTheInnermostBlock) {
  const int Levels = MaxBuildNesting + 50;
  TParsed P;
  P.Html(Repeat("<div>", Levels) + u"x" + Repeat("</div>", Levels) + u"y");
  EXPECT_EQ(BlockDepth(*P.Body()->MyCell), MaxBuildNesting);
  // The closing tags of the ignored levels close the kept ones early; y ends up outside all.
  auto* Cell = P.Body()->MyCell.get();
  auto* Last = dynamic_cast<TnzoHtSection*>(Cell->Items(Cell->Count() - 1));
  ASSERT_TRUE(Last);
  EXPECT_EQ(Last->BuffS, u"y ");
}

TEST(ParserNestingCap, InlineElementsBelowTheCapKeepTheirStyle) {
  TParsed P;
  P.Html(u"<b>" + Repeat("<i>", 5000) + u"x" + Repeat("</i>", 5000) + u"</b>y");
  auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
  ASSERT_TRUE(S);
  ASSERT_EQ(S->BuffS.substr(0, 2), u"xy");
  EXPECT_TRUE(S->Fonts.GetFontObjAt(0)->TheFont->Style().Contains(fsItalic));
  EXPECT_FALSE(S->Fonts.GetFontObjAt(1)->TheFont->Style().Contains(fsBold));
}

TEST(ParserFailures, UnterminatedCommentEndsTheParseKeepingWhatCameBefore) {
  for (const char* Html : {"<p>kept</p><!-- open", "<p>kept<!-- open", "<p>kept</p><!DOCTYPE"}) {
    TParsed P;
    EXPECT_NO_THROW(P.Html(Html));
    EXPECT_NE(AllText(*P.Body()->MyCell).find(u"kept"), htString::npos) << Html;
  }
}

TEST(ParserFailures, AFailingHandlerEndsTheParseQuietly) {
  TParsed P;
  P.Meta = [](TnzoHtViewerBase*, const htString&, const htString&, const htString&) {
    throw EhtException("handler failed");
  };
  EXPECT_NO_THROW(P.Html("<p>a</p><meta name=x content=y><p>b"));
  EXPECT_EQ(P.Outline(), R"(p("a "))");
  // The parse's final steps ran: the stack is empty again and the document can be laid out.
  EXPECT_EQ(P.Doc.PropStack()->Count(), 0);
  EXPECT_GT(LayOutAndPaint(P.Doc, 200), 0);
}

// Every file of the hostile corpus parses, lays out and paints.
TEST(ParserCorpus, HostileDocuments) {
  const std::filesystem::path Dir = std::filesystem::path(PAGIVO_TEST_DATA) / "reader/parser/hostile";
  int Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    std::ifstream F(E.path(), std::ios::binary);
    std::string Bytes((std::istreambuf_iterator<char>(F)), {});
    for (bool XHtml : {false, true}) {
      TParsed P;
      EXPECT_NO_THROW(P.Bytes(Bytes, XHtml)) << E.path();
      EXPECT_GT(LayOutAndPaint(P.Doc, 300), 0) << E.path();
    }
    ++Files;
  }
  EXPECT_GT(Files, 0);
}

// A 4 MB document of ordinary article HTML, made here, parses, lays out and paints. (Links are
// kept rare: freeing a section scans the document's whole link list.) How the cost grows with
// the size is measured by the load benchmark.
TEST(ParserLarge, FourMegabyteDocument) {
  std::string Html = "<html><body>";
  const std::string Para =
      "<h2>Section</h2><p>Lorem ipsum <b>dolor</b> sit amet, consectetur adipiscing elit, sed "
      "do <i>eiusmod</i> tempor incididunt ut labore et dolore magna aliqua.</p>\n";
  size_t Paras = 0;
  while (Html.size() < 4u * 1024 * 1024) {
    Html += Para;
    if (++Paras % 50 == 0) Html += "<p>See <a href=\"#top\">the top</a>.</p>";
  }
  TParsed P;
  P.Bytes(Html);
  EXPECT_GE(static_cast<size_t>(P.Body()->MyCell->Count()), 2 * Paras);
  TBitmap Out(800, 200);
  TnzoHtDocument Copy(P.Doc);
  int ScrollWidth = 0, Curs = 0;
  int H = Copy.DoLogic(&Out.Canvas(), 0, 800, 200, 0, ScrollWidth, Curs, 0);
  EXPECT_GT(H, static_cast<int>(Paras) * 40);
  Copy.Draw(&Out.Canvas(), TRect{0, 0, 800, 200}, 800, 0, 0, 0, 0);
}

}  // namespace
