// Selectors beyond the rule keys (sibling combinators, attribute selectors, :first-child,
// :nth-child(), :not(), :checked, :link inside them) through the whole engine, in both layout
// modes: every div is 1 px high, a rule that matches makes it 9 px, and the laid-out tree
// tells which ones it reached.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "platform/bitmap.h"
#include "reader/tree_dump.h"

using namespace pagivo;

namespace {

// The height of every box with an id, the document laid out at 300 px in Mode.
std::map<std::string, int> HeightsById(ThtLayoutMode Mode, const std::string& Html, std::string& Tree) {
  TnzoPagivo E;
  // Mode and width go in before the load, because loading already lays the document out at the
  // engine's width. The engine is local to the call, so nothing carries over from one mode or case
  // to the next.
  E.SetLayoutMode(Mode);
  E.Width = 300;
  E.LoadFromString(Utf8ToHt(Html));
  // The measured tree is that of this copy, laid out explicitly below at the same 300 px, and not
  // the one the load left in the engine.
  TnzoHtDocument Copy(*E.SectionList());
  // Layout is handed a canvas to work with, but nothing is painted here, so one pixel is enough.
  TBitmap Canvas(1, 1);
  int ScrollWidth = 0, Curs = 0;
  Copy.DoLogic(&Canvas.Canvas(), 0, 300, 300, 0, ScrollWidth, Curs, 0);
  Tree = DumpLayoutTree(Copy);
  std::map<std::string, int> Out;
  // Takes the id and then the last "x,y WxH" of the line, the closing $ keeping earlier numbers
  // out. A line holding "id=b1 " and ending in "0,12 300x9" gives "b1" in group 1 and the height 9
  // in group 5. It is static so that the pattern is compiled once for all calls.
  static const std::regex Node(R"(id=(\S+) .*?(-?\d+),(-?\d+) (\d+)x(\d+)\s*$)");
  std::istringstream In(Tree);
  for (std::string L; std::getline(In, L);) {
    std::smatch M;
    // The first line carrying an id wins; later lines with the same id leave its height alone.
    if (std::regex_search(L, M, Node) && !Out.count(M[1])) Out[M[1]] = std::stoi(M[5]);
  }
  return Out;
}

// Holds bare pointers to string literals, which live as long as the program, so gtest can copy a
// case freely.
struct TSelectorCase {
  const char* Name;
  const char* Css;   // rules after "div { height: 1px }"
  const char* Body;  // divs with ids
  const char* Matched;           // the ids of 9 px divs, blank-separated; every other id is 1 px
  const char* StandardsMatched;  // where the standards mode differs; nullptr when it does not
};

// gtest finds this overload by argument type, so it must stay in the struct's namespace; without
// it a failing case would be printed as raw bytes.
void PrintTo(const TSelectorCase& C, std::ostream* Os) { *Os << C.Name; }

// In ChainedSiblings, q is the .b that follows .a and z the div right after q, so only z grows; y
// follows x, a .b that comes before .a, and w follows z. In NthChildFormulas, -n+2 yields 2 and 1,
// hence b1 and b2, while 2n+3 yields 3 and 5, hence c3 and c5. In UnsupportedSelectorsAddNothing,
// a would grow if :last-child took effect, and b shows that the rule after the unsupported list
// still applies.
const TSelectorCase Cases[] = {
    // + and ~
    {"NextSibling", "h2 + div { height: 9px }",
     "<div id=a></div><h2>h</h2>text <!-- c --> <div id=b></div><div id=c></div>", "b", nullptr},
    {"NextSiblingNeedsTheNearestElement", "p + div { height: 9px }", "<p>p</p><span>s</span><div id=a></div>", "",
     nullptr},
    {"SubsequentSiblings", "h2 ~ div { height: 9px }",
     "<div id=a></div><h2>h</h2><div id=b></div><p>p</p><div id=c><div id=d></div></div>", "b c", nullptr},
    {"SiblingsOfAnotherParentDoNotCount", "h2 ~ div { height: 9px }",
     "<section><h2>h</h2></section><div id=a></div>", "", nullptr},
    {"ChainedSiblings", ".a ~ .b + div { height: 9px }",
     "<div class=b id=x></div><div id=y></div><div class=a id=p></div><div class=b id=q></div><div id=z></div>"
     "<div id=w></div>",
     "z", nullptr},
    {"SiblingOfAnAncestor", "h2 + section div { height: 9px }",
     "<section><div id=a></div></section><h2>h</h2><section><p><div id=b></div></p></section>", "b", nullptr},
    {"ChildThenSibling", "section > h2 ~ div { height: 9px }",
     "<section><h2>h</h2><div id=a></div></section><article><h2>h</h2><div id=b></div></article>", "a", nullptr},
    // attribute selectors
    {"AttributePresent", "[data-x] { height: 9px }", "<div id=a data-x></div><div id=b data-y=1></div>", "a",
     nullptr},
    {"AttributeEquals", "div[data-x=\"v w\"] { height: 9px }",
     "<div id=a data-x=\"v w\"></div><div id=b data-x=v></div><div id=c data-x=\"V W\"></div>", "a", nullptr},
    {"AttributeWord", "[data-x~=b] { height: 9px }",
     "<div id=a data-x=\"a b c\"></div><div id=b data-x=\"ab\"></div><div id=c data-x=b></div>", "a c", nullptr},
    {"AttributeDash", "[lang|=en] { height: 9px }",
     "<div id=a lang=en></div><div id=b lang=en-GB></div><div id=c lang=english></div>", "a b", nullptr},
    {"AttributePrefixSuffixSubstring",
     "[title^=\"ht\"] { height: 9px } [title$='.pdf'] { height: 9px } [title*=mid] { height: 9px }",
     "<div id=a title=http:x></div><div id=b title=a.pdf></div><div id=c title=amidst></div>"
     "<div id=d title=pdf.></div><div id=e title=\"\"></div>",
     "a b c", nullptr},
    {"QuotedValueKeepsTheRestOfTheList", "[title=\"a,b{\"], #b { height: 9px }",
     "<div id=a title=\"a,b{\"></div><div id=b></div><div id=c></div>", "a b", nullptr},
    // structural pseudo-classes
    {"FirstChild", "div:first-child { height: 9px }",
     "<section>text<div id=a></div><div id=b></div></section><section><p>p</p><div id=c></div></section>", "a",
     nullptr},
    {"NthChildOddEven", ".o:nth-child(odd), .e:nth-child(even) { height: 9px }",
     "<section><div class=o id=o1></div><div class=o id=o2></div><div class=o id=o3></div></section>"
     "<section><div class=e id=e1></div><div class=e id=e2></div><div class=e id=e3></div></section>",
     "o1 o3 e2", nullptr},
    {"NthChildFormulas", ".a:nth-child(3) , .b:nth-child(-n+2), .c:nth-child( 2n + 3 ) { height: 9px }",
     "<section><div class=a id=a1></div><div class=a id=a2></div><div class=a id=a3></div></section>"
     "<section><div class=b id=b1></div><div class=b id=b2></div><div class=b id=b3></div></section>"
     "<section><div class=c id=c1></div><div class=c id=c2></div><div class=c id=c3></div><div class=c "
     "id=c4></div><div class=c id=c5></div></section>",
     "a3 b1 b2 c3 c5", nullptr},
    // :not(), :checked, :link
    {"Not", "div:not(.x) { height: 9px } section :not([data-y]) { height: 9px }",
     "<div id=a class=x></div><div id=b></div><section><div id=c data-y class=x></div></section>", "b", nullptr},
    {"NotFirstChild", "li:not(:first-child) div { height: 9px }",
     "<ul><li><div id=a></div></li><li><div id=b></div></li></ul>", "b", nullptr},
    {"CheckedFlavourToggle",
     "input:checked ~ .cjs, input:not(:checked) ~ .mjs { height: 9px }",
     "<section><input type=checkbox checked><div class=mjs id=m1></div><div class=cjs id=c1></div></section>"
     "<section><input type=checkbox><div class=mjs id=m2></div><div class=cjs id=c2></div></section>",
     "c1 m2", nullptr},
    {"LinkInsideAComplexSelector", "a:link + div, a[name] ~ div.n { height: 9px }",
     "<section><a href=x>l</a><div id=a></div></section>"
     "<section><a name=n>n</a><div id=b class=n></div><div id=c></div></section>",
     "a b", nullptr},
    // the cascade
    {"IdBeatsAnAttributeOnlyByStandards", "[data-x] { height: 9px } #a { height: 1px }",
     "<div id=a data-x></div>", "a", ""},
    {"StyleAttributeWins", "[data-x] { height: 9px }", "<div id=a data-x style=\"height: 1px\"></div>", "", nullptr},
    {"UnsupportedSelectorsAddNothing",
     "div:last-child, div::before, div:nth-child(x), div[=a], div:unknown, div:not(p a) { height: 9px }"
     " #b { height: 9px }",
     "<section><div id=a></div></section><div id=b></div>", "b", nullptr},
};

class Selectors : public ::testing::TestWithParam<TSelectorCase> {};

TEST_P(Selectors, MatchInBothModes) {
  const TSelectorCase& C = GetParam();
  // The 1 px rule comes first, so a case's rule of equal weight wins by order. The fixed height
  // also keeps a div's content out of the result: c in SubsequentSiblings measures 9 px although
  // it holds d.
  const std::string Html = std::string("<!DOCTYPE html><style>div { height: 1px } ") + C.Css + "</style><body>" + C.Body;
  for (ThtLayoutMode Mode : {lmDescribed, lmStandards}) {
    std::string Tree;
    const auto Heights = HeightsById(Mode, Html, Tree);
    // The pointer is tested, not the text, so a standards list that names no ids still replaces
    // Matched; only nullptr falls back to it.
    const char* Want = Mode == lmStandards && C.StandardsMatched ? C.StandardsMatched : C.Matched;
    std::istringstream In(Want);
    // Serves as a set: only the keys are looked at.
    std::map<std::string, bool> Matched;
    for (std::string Id; In >> Id;) Matched[Id] = true;
    for (const auto& [Id, H] : Heights) {
      if (Id.empty()) continue;
      // For AttributeWord the wanted list "a c" demands 9 px of a and c and 1 px of b, so a rule
      // that reaches too far fails just as one that misses does. The whole tree goes into the
      // message.
      EXPECT_EQ(H, Matched.count(Id) ? 9 : 1) << Id << " in mode " << static_cast<int>(Mode) << "\n" << Tree;
    }
    // The loop above sees only ids found in the tree, so a wanted div that got no box would pass
    // unnoticed without this check.
    for (const auto& [Id, M] : Matched) EXPECT_TRUE(Heights.count(Id)) << Id << " missing\n" << Tree;
  }
}

// The case name ends the test's name, as in Families/Selectors.MatchInBothModes/NextSibling. gtest
// requires these names to be unique and made of letters, digits and underscores, which binds every
// Name in the table.
INSTANTIATE_TEST_SUITE_P(Families, Selectors, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
