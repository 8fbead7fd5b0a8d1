/*
 * Checks the style parser from single declarations up to computed element properties. Two
 * recording parsers replace the ProcessProperty hook and turn what the real parser reports into
 * one string, which tables of input and expected text compare literally, so the order of reports
 * counts as well as their content. Later tests use the real parser with a style list, then the
 * HTML reader's entry points, then a property stack onto which elements are pushed. Besides the
 * rules, many sheet tests check where reading stopped: the last character taken and the text still
 * in the buffer.
 */
#include "style/css_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/streams.h"
#include "common/strings.h"
#include "markup/attributes.h"
#include "style/properties.h"
#include "style/style_list.h"
#include "text/buffer.h"

namespace pagivo {
namespace {

// Puts "; " between entries and none before the first, because r is still empty when the first one
// is added: {"a=1", "b=2"} gives "a=1; b=2". An empty vector gives an empty string, which is how
// the tables express that nothing was reported.
std::string Join(const std::vector<std::string>& v) {
  std::string r;
  for (const std::string& s : v) r += (r.empty() ? "" : "; ") + s;
  return r;
}

// Records every property a style attribute gives, as "name=value" (" !" when important).
class TRecordingAttrParser : public THtmlStyleAttrParser {
 public:
  // Reports in the order the parser made them. Nothing clears the list, so a second Parse on the
  // same object would return the first text's entries as well.
  std::vector<std::string> Got;
  // Runs the real declaration parser over the text. The property set is passed because
  // ParseProperties takes one; the result comes from Got, which the overridden hook fills during
  // the call.
  std::string Parse(const std::string& Text) {
    TBuffer buffer(Utf8ToHt(Text));
    TnzoHtProperties props;
    ParseProperties(buffer, props);
    return Join(Got);
  }

 protected:
  // Does not call the base method, so a declaration handed to this hook is recorded as text and
  // not stored. Shorthands arrive already split: "margin: 1px" makes four calls, one for each
  // side.
  void ProcessProperty(const htString& Name, const htString& Value, bool Important) override {
    Got.push_back(HtToUtf8(Name) + "=" + HtToUtf8(Value) + (Important ? " !" : ""));
  }
};

// Uses a new parser for each call, so entries of one table row cannot leak into the next.
std::string Declarations(const std::string& Text) { return TRecordingAttrParser().Parse(Text); }

// Records "key{name=value}" for every selector key of every declaration of a sheet.
class TRecordingTagParser : public THtmlStyleTagParser {
 public:
  // One entry for each pair of declaration and selector key, in reading order. Like the list in
  // the attribute recorder it only grows, so each sheet needs its own parser.
  std::vector<std::string> Got;

 protected:
  // Walks the keys the parser holds for the current rule. "h1, h2 {color: red}" therefore gives
  // "h1{color=red}" and then "h2{color=red}" from a single call. A rule whose selectors yield no
  // key, such as "div * {x: 1}", leaves no entry at all.
  void ProcessProperty(const htString& Name, const htString& Value, bool Important) override {
    for (int i = 0; i < Selectors.Count(); ++i)
      Got.push_back(HtToUtf8(Selectors.Strings(i)) + "{" + HtToUtf8(Name) + "=" + HtToUtf8(Value) +
                    (Important ? " !" : "") + "}");
  }
};

// Keeps the three things a caller of DoStyle can observe, so that a test can check the rules and
// the stopping place together.
struct TSheetResult {
  std::string Rules;
  // Starts as a character that DoStyle does not produce in these tests. A "?" afterwards means the
  // sheet was not read, 0 that the text ran out, and "<" that a closing style tag was reached.
  htChar C = u'?';
  std::string Rest;  // what the buffer holds after the stopping character
};

// Reads one sheet with a new parser, style list and buffer, so that selector sequence numbers
// start from the same value each time. FromLink chooses between the rules for a linked file and
// those for a style element, where a closing tag ends the sheet. An empty Path leaves addresses as
// written, and an empty Media puts no condition on the sheet.
TSheetResult ReadSheet(const std::string& Text, bool FromLink, const std::string& Path = "",
                       const std::string& Media = "", ThtMediaQueryEvent Handler = nullptr) {
  TRecordingTagParser parser;
  // Must be in place before DoStyle, since both the media attribute and the @media blocks are
  // judged during that call. With a null handler media types are still compared, but expressions
  // such as (min-width: 500px) do not exclude anything.
  parser.OnMatchMediaQuery = std::move(Handler);
  TnzoHtStyleList styles;
  TBuffer buffer(Utf8ToHt(Text), 1200, u"sheet.css");
  TSheetResult r;
  parser.DoStyle(styles, r.C, buffer, Utf8ToHt(Path), Utf8ToHt(Media), FromLink);
  r.Rules = Join(parser.Got);
  // Taken after DoStyle, so it holds only the unread remainder. The stopping "<" is already
  // consumed and is found in C, which is why the expected remainders begin with "/style>".
  r.Rest = HtToUtf8(buffer.AsString());
  return r;
}

// Short form for tests that care about the rules alone. It reads the text as a linked file, where
// a closing style tag has no special role.
std::string Linked(const std::string& Text, const std::string& Path = "") {
  return ReadSheet(Text, true, Path).Rules;
}

// ---- declarations and shorthands --------------------------------------------------------------

TEST(CssDeclarations, NamesValuesAndImportance) {
  struct Case {
    const char* Text;
    const char* Expected;
  };
  // Names and values come out in lower case with the space around them removed. An unknown word
  // after "!" costs the mark but not the value, so "red !foo" is reported as plain red. For
  // content the outer quotes are removed, while backslashes inside the string are kept as written.
  const Case cases[] = {
      {"width: 10px; height: 20px", "width=10px; height=20px"},
      {"width:10px;height:20px;", "width=10px; height=20px"},
      {"  WIDTH : 10PX ;\n\theight\n:\n20px  ", "width=10px; height=20px"},
      {"color = red", "color=red"},
      {"COLOR: RED !important", "color=red !"},
      {"color: red ! IMPORTANT; width: 1px", "color=red !; width=1px"},
      {"color: red !foo", "color=red"},
      // Letter case is kept inside quotes and parentheses; font-family is lower-cased whole.
      {"background-image: URL(Img/A.PNG)", "background-image=url(Img/A.PNG)"},
      {"font-family: 'Arial', Helvetica", "font-family='arial', helvetica"},
      {"content: 'Ab'", "content=Ab"},
      // Malformed declarations are passed over, the next one is read.
      {"color red; width: 1px", "width=1px"},
      {"12px: x; width: 1px", "width=1px"},
      {"color: ; width: 1px", "width=1px"},
      {"; ; width: 1px ;;", "width=1px"},
      // Separators inside quotes and parentheses do not end a value.
      {"background-image: url(\"a;b.png\"); color: red", "background-image=url(\"a;b.png\"); color=red"},
      {"content: \"a;b\"; color: red", "content=a;b; color=red"},
      {"content: \"it's\"; color: red", "content=it's; color=red"},
      {"content: 'say \\'x\\''; color: red", "content=say \\'x\\'; color=red"},
      // A line feed inside quotes drops that declaration; the next line is read.
      {"font-family: \"abc\ncolor: red", "color=red"},
      // Nested blocks are skipped whole.
      {"color: red; x { a: b; c: d } ; width: 1px", "color=red; width=1px"},
      {"x: (a; b); width: 1px", "x=(a; b); width=1px"},
  };
  // Streams the input text into the failure message, since the line number alone would be the same
  // for every row.
  for (const Case& c : cases) EXPECT_EQ(Declarations(c.Text), c.Expected) << c.Text;
}

// The expected strings fix the order in which longhands are reported as well as their values. That
// order differs between shorthands: the border sides give colour, width, style, while outline
// gives width, style, colour. Changing it in the parser breaks these rows even if the resulting
// properties are equal.
TEST(CssDeclarations, ShorthandsExpand) {
  struct Case {
    const char* Text;
    const char* Expected;
  };
  // Missing box values are copied from the opposite side: in "margin: 1px 2px 3px" the left side
  // takes the 2px of the right. For border-radius both lists are filled up separately, so "4px 8px
  // / 2px" gives 4 8 4 8 across and 2 2 2 2 down. With three background positions, 10px 20px 30px,
  // the last two are kept. The space at the end of an explicit background position is part of the
  // expected text.
  const Case cases[] = {
      {"margin: 1px 2px 3px",
       "margin-top=1px; margin-right=2px; margin-bottom=3px; margin-left=2px"},
      {"padding: 5%", "padding-top=5%; padding-right=5%; padding-bottom=5%; padding-left=5%"},
      {"border-width: 1px 2px",
       "border-top-width=1px; border-right-width=2px; border-bottom-width=1px; border-left-width=2px"},
      {"border-color: red #0F0 blue rgb(1, 2, 3)",
       "border-top-color=red; border-right-color=#0f0; border-bottom-color=blue; "
       "border-left-color=rgb(1,2,3)"},
      {"border-style: solid dashed dotted double inset",
       "border-top-style=solid; border-right-style=dashed; border-bottom-style=dotted; "
       "border-left-style=double"},
      {"border: 2px dashed #00F",
       "border-top-color=#00f; border-top-width=2px; border-top-style=dashed; "
       "border-right-color=#00f; border-right-width=2px; border-right-style=dashed; "
       "border-bottom-color=#00f; border-bottom-width=2px; border-bottom-style=dashed; "
       "border-left-color=#00f; border-left-width=2px; border-left-style=dashed"},
      {"border-top: solid RGB(1, 2, 3) thick",
       "border-top-color=rgb(1, 2, 3); border-top-width=thick; border-top-style=solid"},
      // Without a colour none is emitted; the width falls back to medium.
      {"border-left: groove", "border-left-width=medium; border-left-style=groove"},
      // currentColor is the colour, not the width.
      {"border-top: 1px solid currentColor",
       "border-top-color=currentcolor; border-top-width=1px; border-top-style=solid"},
      // A bare hexadecimal number is a width, not a colour.
      {"border-bottom: 123 solid", "border-bottom-width=123; border-bottom-style=solid"},
      {"font: 12px arial",
       "font-style=normal; font-variant=normal; font-weight=normal; font-size=12px; "
       "line-height=normal; font-family=arial"},
      {"font: italic small-caps bold 12px/30px Georgia, serif",
       "font-style=italic; font-variant=small-caps; font-weight=bold; font-size=12px; "
       "line-height=30px; font-family=georgia,serif"},
      {"font: x-large/2 'Times New Roman'",
       "font-style=normal; font-variant=normal; font-weight=normal; font-size=x-large; "
       "line-height=2; font-family='Times New Roman'"},
      // A number of 100 or more is not a size (a weight is passed over).
      {"font: 700 12px arial",
       "font-style=normal; font-variant=normal; font-weight=normal; font-size=12px; "
       "line-height=normal; font-family=arial"},
      // A family name without quotes keeps all its words, keywords among them; so does a
      // size written without its leading zero.
      {"font: bold 12px Times New Roman, serif",
       "font-style=normal; font-variant=normal; font-weight=bold; font-size=12px; "
       "line-height=normal; font-family=times new roman,serif"},
      {"font: .8em Small Fonts",
       "font-style=normal; font-variant=normal; font-weight=normal; font-size=.8em; "
       "line-height=normal; font-family=small fonts"},
      {"font: 12px / 1.5 arial",
       "font-style=normal; font-variant=normal; font-weight=normal; font-size=12px; "
       "line-height=1.5; font-family=arial"},
      // No family: nothing at all.
      {"font: bold 12px/1.5", ""},
      {"background: url(bg.png) no-repeat right top",
       "background-color=transparent; background-image=url(bg.png); "
       "background-repeat=no-repeat; background-position=right top ; background-size=auto"},
      {"background: #FFF",
       "background-color=#fff; background-image=none; background-position=0% 0%; background-size=auto"},
      {"background: RED url(A.png) fixed center",
       "background-color=red; background-image=url(A.png); background-attachment=fixed; "
       "background-position=center ; background-size=auto"},
      {"background: rgba(0, 0, 0, 0.5) none repeat-x 10px 20px 30px",
       "background-color=rgba(0, 0, 0, 0.5); background-image=none; background-repeat=repeat-x; "
       "background-position=20px 30px ; background-size=auto"},
      // A background size after the position becomes background-size, in either spelling.
      {"background: url(a.png) center / cover no-repeat",
       "background-color=transparent; background-image=url(a.png); "
       "background-repeat=no-repeat; background-position=center ; background-size=cover"},
      {"background: url(a.png) left top/50% auto",
       "background-color=transparent; background-image=url(a.png); "
       "background-position=left top ; background-size=50% auto"},
      {"border-radius: 4px 8px / 2px",
       "border-top-left-radius=4px 2px; border-top-right-radius=8px 2px; "
       "border-bottom-right-radius=4px 2px; border-bottom-left-radius=8px 2px"},
      {"outline: rgb(1, 2, 3) dashed thin", "outline-width=thin; outline-style=dashed; outline-color=rgb(1, 2, 3)"},
      {"outline: 2px auto", "outline-width=2px; outline-style=auto; outline-color=currentcolor"},
      {"border-radius: 10%", "border-top-left-radius=10%; border-top-right-radius=10%; "
       "border-bottom-right-radius=10%; border-bottom-left-radius=10%"},
      // Layers: every image in the list, the rest from the picture's layer and the last one.
      {"background: url(a.png) no-repeat center / 10px, #eee linear-gradient(red, blue)",
       "background-color=#eee; background-image=url(a.png), linear-gradient(red, blue); "
       "background-repeat=no-repeat; background-position=center ; background-size=10px"},
      {"background: #fff linear-gradient(to right, rgb(1, 2, 3), red) no-repeat",
       "background-color=#fff; background-image=linear-gradient(to right, rgb(1, 2, 3), red); "
       "background-repeat=no-repeat; background-position=0% 0%; background-size=auto"},
      {"list-style: square inside url(img/dot.png)",
       "list-style-type=square; list-style-position=inside; list-style-image=url(img/dot.png)"},
      {"list-style: none",
       "list-style-type=none; list-style-position=outside; list-style-image=none"},
      {"border-spacing: 2px", "pgv-border-spacing-horz=2px; pgv-border-spacing-vert=2px"},
      {"border-spacing: 1px 3px", "pgv-border-spacing-horz=1px; pgv-border-spacing-vert=3px"},
      {"margin: 1px !important",
       "margin-top=1px !; margin-right=1px !; margin-bottom=1px !; margin-left=1px !"},
      {"MARGIN: 1PX\n2px", "margin-top=1px; margin-right=2px; margin-bottom=1px; margin-left=2px"},
  };
  // An empty expected string is a real expectation here: "font: bold 12px/1.5" has no family, so
  // not even its weight or size may be reported.
  for (const Case& c : cases) EXPECT_EQ(Declarations(c.Text), c.Expected) << c.Text;
}

// ---- style attributes into a property set -----------------------------------------------------

TEST(ParsePropertyStr, FillsThePropertySet) {
  // Uses the real hook instead of a recorder, so this checks that values arrive in the set under
  // the right index and with the right importance flag.
  TnzoHtProperties p;
  ParsePropertyStr(u"width: 10px; height: 20px; color: RED !important; margin: 1px 2px", p);
  EXPECT_EQ(VarStr(p.Props[piWidth]), u"10px");
  EXPECT_EQ(VarStr(p.Props[piHeight]), u"20px");
  // Colours are held with red in the lowest byte, so red is 0x0000FF and blue is 0xFF0000, the
  // reverse of the order in "#RRGGBB".
  EXPECT_EQ(VarToColor(p.Props[Color]), 0x0000FFu);
  EXPECT_TRUE(p.Important[Color]);
  // Importance is kept for each property on its own: the mark on color must not spread to width,
  // which was declared before it in the same text.
  EXPECT_FALSE(p.Important[piWidth]);
  EXPECT_EQ(VarStr(p.Props[MarginTop]), u"1px");
  // Only two margins are given, so the left one is copied from the right one, the second value.
  EXPECT_EQ(VarStr(p.Props[MarginLeft]), u"2px");
}

TEST(ParsePropertyStr, UnclosedCommentKeepsWhatWasRead) {
  // The comment runs to the end of the attribute; nothing raises and nothing is lost.
  TnzoHtProperties p;
  EXPECT_NO_THROW(ParsePropertyStr(u"color: blue; width: 5px /* note", p));
  EXPECT_EQ(VarToColor(p.Props[Color]), 0xFF0000u);
  EXPECT_EQ(VarStr(p.Props[piWidth]), u"5px");

  // Here the comment opens before a declaration instead of after one, so width belongs to the
  // comment and must not be stored, while height before it is kept.
  TnzoHtProperties q;
  EXPECT_NO_THROW(ParsePropertyStr(u"height: 3px; /* width: 5px", q));
  EXPECT_EQ(VarStr(q.Props[piHeight]), u"3px");
  // A property that was not declared still holds the null value a new set starts with.
  EXPECT_TRUE(VarIsIntNull(q.Props[piWidth]));
}

// ---- selectors and keys -----------------------------------------------------------------------

TEST(CssSelectors, CanonicalKeys) {
  struct Case {
    const char* Sheet;
    const char* Expected;
  };
  // A key puts the subject first, then a space, a number, and the ancestors from the nearest
  // outwards, each followed by a space. An ancestor joined by ">" carries that sign. Thus "div >
  // ul li" becomes "li 200010ul div> ": the leading digit is 2 for two ancestors, and the digits
  // after it hold the sequence number. Class names are sorted within each part, and a universal
  // selector between two others is dropped, so "div * p" is keyed like "div p".
  const Case cases[] = {
      {"h1, h2 {color: red}", "h1{color=red}; h2{color=red}"},
      {"P.Note {x: 1}", "p.note{x=1}"},
      {"p#x.b.a:hover {x: 1}", "p.a.b#x:hover{x=1}"},
      {".b.a, a:visited {x: 1}", ".a.b{x=1}; a:visited{x=1}"},
      {"#top {x: 1}", "#top{x=1}"},
      {"* .x {x: 1}", ".x{x=1}"},
      {"*.x, div * p {x: 1}", ".x{x=1}; p 100010div {x=1}"},
      // A universal subject has no key to be looked up by; read as a space it would give
      // the rule to the ancestor, so it adds nothing.
      {"div * {x: 1}", ""},
      {"ul > *, * {x: 1}", ""},
      {"div > p {x: 1}", "p 100010div> {x=1}"},
      {"div>p {x: 1}", "p 100010div> {x=1}"},
      {"div > ul li {x: 1}", "li 200010ul div> {x=1}"},
      {"ul  LI.b.a {x: 1}", "li.a.b 100010ul {x=1}"},
      {"table.b.a td {x: 1}", "td 100010table.a.b {x=1}"},
      {"> p > {x: 1}", "p{x=1}"},
      // Every contextual selector takes the next sequence number.
      {"a b, c d {x: 1}", "b 100010a {x=1}; d 100011c {x=1}"},
      // What the keys cannot express goes to the complex rules as its text, after a mark;
      // the rest of the list stays, also after a quoted attribute value.
      {"a[href] {x: 1}", "\001a[href]{x=1}"},
      {"p + p {x: 1}", "\001p + p{x=1}"},
      {"p ~ P {x: 1}", "\001p ~ P{x=1}"},
      {"p + p, h1 {x: 1}", "\001p + p{x=1}; h1{x=1}"},
      {"a[title=\"x, y{\"], h1 {x: 1}", "\001a[title=\"x, y{\"]{x=1}; h1{x=1}"},
      {"li:nth-child( 2n+1 ), li:first-child, :checked {x: 1}",
       "\001li:nth-child( 2n+1 ){x=1}; \001li:first-child{x=1}; \001:checked{x=1}"},
      {"h1, p:not(.a) {x: 1}", "h1{x=1}; \001p:not(.a){x=1}"},
  };
  // Each row is read into a new style list, which is why the first contextual selector in every
  // row has the number ending in 10 and only a second one in the same row reaches 11.
  for (const Case& c : cases) EXPECT_EQ(Linked(c.Sheet), c.Expected) << c.Sheet;
}

// Fixes the order within one compound selector: element, classes in alphabetical order, id, then
// pseudo-class. Because a rule is found by comparing keys as text, ".b.a" and ".a.b" have to end
// up as the same string. Input that is already in order, or empty, comes back unchanged.
TEST(CssSelectors, SortContextualItems) {
  EXPECT_EQ(SortContextualItems(u"p#x.b.a:hover"), u"p.a.b#x:hover");
  EXPECT_EQ(SortContextualItems(u":link.z#id.a"), u".a.z#id:link");
  EXPECT_EQ(SortContextualItems(u"p.a"), u"p.a");
  EXPECT_EQ(SortContextualItems(u""), u"");
}

// ---- style sheets -----------------------------------------------------------------------------

TEST(CssSheets, RulesCommentsAndAtRules) {
  struct Case {
    const char* Sheet;
    const char* Expected;
  };
  // Each row has to give the same rules in both reading modes, so a closing style tag has no place
  // in this table. Several rows put a plain rule after the construct being tested; if a block were
  // skipped one brace too short or too far, that last rule would go missing or change.
  const Case cases[] = {
      {"p {color: red; font: 12px arial}",
       "p{color=red}; p{font-style=normal}; p{font-variant=normal}; p{font-weight=normal}; "
       "p{font-size=12px}; p{line-height=normal}; p{font-family=arial}"},
      {"<!-- p {color: red} -->", "p{color=red}"},
      {"  <!--\np {color: red}\nh1 {x: 1}\n-->  ", "p{color=red}; h1{x=1}"},
      {"/* first */ p /* mid */ {color: /* in */ red} /*/ h1 {x: 1} /**/", "p{color=red}; h1{x=1}"},
      {"p{x:1}h1{x:2}\n\nh2\n{\nx\n:\n3\n}", "p{x=1}; h1{x=2}; h2{x=3}"},
      {"p {color: red !important}", "p{color=red !}"},
      {"p {x {y: 1; w: 3}; z: 2}", "p{z=2}"},
      // at-media: the rules of a matching block are read, others skipped whole.
      {"@media print { p {x: 1} h1 {x: 1} } h2 {x: 2}", "h2{x=2}"},
      {"@media screen { p {x: 1} } h2 {x: 2}", "p{x=1}; h2{x=2}"},
      {"@MEDIA all{p{x:1}h1{x:3}}h2{x:2}", "p{x=1}; h1{x=3}; h2{x=2}"},
      {"@media print { p { x: 1 } @media screen { q {x: 1} } } h2 {x: 2}", "h2{x=2}"},
      {"@media screen { @media all { q {x: 1} } p {x: 3} } h2 {x: 2}", "q{x=1}; p{x=3}; h2{x=2}"},
      {"@media print; h2 {x: 2}", "h2{x=2}"},
      // at-import is read over; the sheet it names is not loaded.
      {"@import url(\"a.css\") screen; p {x: 1}", "p{x=1}"},
      {"@import 'a.css'; p {x: 1}", "p{x=1}"},
      {"@import url(a.css) print, tv;\np {x: 1}", "p{x=1}"},
      // Other at-rules are read over without hiding the rule after them.
      {"@charset \"utf-8\"; body {x: 1}", "body{x=1}"},
      {"@font-face { font-family: x; src: url(a.ttf) } p {x: 1}", "p{x=1}"},
      {"@page :first { margin: 1cm } p {x: 1}", "p{x=1}"},
      {"@media screen { @font-face { a: b } p {x: 1} } h2 {x: 2}", "p{x=1}; h2{x=2}"},
  };
  // Runs every sheet first as a style element and then as a linked file. The HTML comment marks
  // around a sheet are read over in both modes.
  for (const Case& c : cases) {
    EXPECT_EQ(ReadSheet(c.Sheet, false).Rules, c.Expected) << c.Sheet;
    EXPECT_EQ(Linked(c.Sheet), c.Expected) << c.Sheet;
  }
}

TEST(CssSheets, StyleElementStopsAtItsClosingTag) {
  // The text after the closing tag belongs to the document. The parser consumes the "<" and hands
  // it back through C, and the buffer must still start at "/style>" so that the HTML reader can go
  // on with the tag.
  TSheetResult r = ReadSheet("p {x: 1}\n</style><p>text</p>", false);
  EXPECT_EQ(r.Rules, "p{x=1}");
  EXPECT_EQ(r.C, u'<');
  EXPECT_EQ(r.Rest, "/style><p>text</p>");

  // The closing tag right away: a part of the comment opener is given back.
  r = ReadSheet("</style>x", false);
  // Recognising a comment opener means reading past the "<". When "!--" does not follow, the
  // characters after the "<" must be put back, or the remainder would lack the start of the tag.
  EXPECT_EQ(r.Rules, "");
  EXPECT_EQ(r.C, u'<');
  EXPECT_EQ(r.Rest, "/style>x");

  // An embedded HTML comment is read over.
  r = ReadSheet("p {x: 1} <!-- h1 {x: 2} --> h2 {x: 3}</style>", false);
  // The h1 rule stands between the HTML comment marks after a first rule, so it is dropped, and
  // reading resumes with h2 behind the closing mark.
  EXPECT_EQ(r.Rules, "p{x=1}; h2{x=3}");
  EXPECT_EQ(r.Rest, "/style>");

  // Any other "<" is an ordinary character inside HTML: the rest of the sheet is still read.
  r = ReadSheet("p { content: \"<b>\"; x: 1 } < h1 {x: 2}</style>", false);
  // Two cases in one sheet: the "<b>" within quotes is kept as part of the value, and the lone "<"
  // between the rules does not end the sheet or spoil the h1 key.
  EXPECT_EQ(r.Rules, "p{content=<b>}; p{x=1}; h1{x=2}");
  EXPECT_EQ(r.Rest, "/style>");

  // In a linked sheet a "<" means nothing.
  r = ReadSheet("p {x: 1} < h2 {x: 3}", true);
  EXPECT_EQ(r.Rules, "p{x=1}; h2{x=3}");
  // Zero reports that the text ran out, as opposed to a stop at a closing tag.
  EXPECT_EQ(r.C, 0);
}

TEST(CssSheets, LookingForTheClosingTagKeepsTheDecodingState) {
  // ISO-2022-JP: "</" followed by Japanese text inside a comment, then a rule.
  const std::string html = "/* </\x1B$BF|K\\\x1B(B> */ p { font-family: \x1B$BF|K\\\x1B(B }</style>x";
  // ISO-2022-JP switches character sets with escape sequences, so the meaning of a byte depends on
  // what came before. Having seen "</", the parser looks ahead for the tag name and runs into such
  // a switch. If it went back to the earlier position without the earlier decoding state, the
  // following bytes would be decoded in the wrong set.
  TBuffer doc(std::string_view(html), 50220, u"page.htm");
  TRecordingTagParser parser;
  TnzoHtStyleList styles;
  htChar c = 0;
  parser.DoStyle(styles, c, doc, u"", u"", false);
  // The expected bytes are the UTF-8 form of the two Japanese characters. The second of them is
  // encoded with a backslash byte, which would be taken for an escape character if the decoder
  // were in the wrong state.
  EXPECT_EQ(Join(parser.Got), "p{font-family=\xE6\x97\xA5\xE6\x9C\xAC}");
  EXPECT_EQ(c, u'<');
  EXPECT_EQ(doc.AsString(), u"/style>x");

  // ... and inside a value, where every character counts.
  const std::string value = "p { font-family: 'a</\x1B$BF|K\\\x1B(B' }</style>";
  TBuffer doc2(std::string_view(value), 50220, u"page.htm");
  // A second recorder is needed because the first still holds its entry, while the style list can
  // be shared since only the recorded text is compared.
  TRecordingTagParser parser2;
  parser2.DoStyle(styles, c, doc2, u"", u"", false);
  // Unlike in the comment above, the characters looked at ahead are part of the value here, so a
  // lost or repeated one shows up in the result.
  EXPECT_EQ(Join(parser2.Got), "p{font-family='a</\xE6\x97\xA5\xE6\x9C\xAC'}");
  EXPECT_EQ(c, u'<');
}

TEST(CssSheets, UnterminatedComments) {
  // A linked sheet ending inside a comment raises; the rules before it are kept.
  TRecordingTagParser parser;
  TnzoHtStyleList styles;
  TBuffer buffer(htString(u"p {x: 1} /* h1 {x: 2}"), 1200, u"site.css");
  htChar c = 0;
  // Written out instead of using a throw macro because the message is checked too. If DoStyle
  // returns normally, the next statement records the failure.
  try {
    parser.DoStyle(styles, c, buffer, u"", u"", true);
    ADD_FAILURE() << "no EParseError";
  } catch (const EParseError& e) {
    // The file name in the message is the one given to the buffer when it was created, so a caller
    // can tell the user which sheet is broken.
    EXPECT_EQ(e.Message(), u"Unterminated comment in style file: site.css");
  }
  // The recorder was filled before the exception was raised, so a caller that catches it can keep
  // using the rules read up to that point.
  EXPECT_EQ(Join(parser.Got), "p{x=1}");

  // In a style element the comment ends before the closing tag, so the document goes on.
  TSheetResult r = ReadSheet("p {x: 1} /* h1 {x: 2} </STYLE><p>text", false);
  // The rule before the comment is kept and h1 is lost with the comment. The closing tag is found
  // without regard to letter case, and the remainder keeps the spelling of the document.
  EXPECT_EQ(r.Rules, "p{x=1}");
  EXPECT_EQ(r.C, u'<');
  EXPECT_EQ(r.Rest, "/STYLE><p>text");
  // ... also inside a declaration block.
  r = ReadSheet("p {x: 1; /* y: 2 </style><p>text", false);
  // The block is still open when the comment starts, but "x: 1" was already ended by its semicolon
  // and therefore counts.
  EXPECT_EQ(r.Rules, "p{x=1}");
  EXPECT_EQ(r.Rest, "/style><p>text");
  // "</" of another tag does not end it.
  r = ReadSheet("/* </b> */ p {x: 1}</style>", false);
  EXPECT_EQ(r.Rules, "p{x=1}");
  // Without a closing tag the sheet simply ends with the text.
  r = ReadSheet("p {x: 1} /* h1 {x: 2}", false);
  // Without a closing tag the comment takes everything to the end. In this mode that is not an
  // error, so no exception is raised and C becomes 0.
  EXPECT_EQ(r.Rules, "p{x=1}");
  EXPECT_EQ(r.C, 0);
}

TEST(CssSheets, MediaAttribute) {
  struct Case {
    const char* Media;
    bool Read;
  };
  // One matching entry in a comma-separated list is enough, and "speech, print" fails because
  // neither matches. A query that cannot be read, such as "(", does not exclude the sheet.
  const Case cases[] = {{"print", false}, {"screen", true}, {"all", true},
                        {"not print", true}, {"speech, print", false}, {"(", true}};
  for (const Case& c : cases) {
    TSheetResult r = ReadSheet("p {x: 1}", true, "", c.Media);
    EXPECT_EQ(r.Rules, c.Read ? "p{x=1}" : "") << c.Media;
    // Nothing read: the character is left as it was and the buffer untouched.
    EXPECT_EQ(r.C, c.Read ? htChar(0) : u'?') << c.Media;
    if (!c.Read) {
      EXPECT_EQ(r.Rest, "p {x: 1}");
    }
  }
}

TEST(CssSheets, MediaQueriesAskTheViewer) {
  const std::string sheet = "@media screen and (min-width: 500px) { p {x: 1} } h1 {x: 2}";
  // Builds a handler for a viewer of the given width, with the other measurements fixed. The inner
  // function copies Width, since the parameter is gone by the time the parser asks for the
  // measurements.
  auto at = [](int Width) {
    return MakeMediaQueryHandler([Width] { return ThtMediaEnvironment{Width, 300, 1920, 1080, 12}; });
  };
  EXPECT_EQ(ReadSheet(sheet, true, "", "", at(600)).Rules, "p{x=1}; h1{x=2}");
  EXPECT_EQ(ReadSheet(sheet, true, "", "", at(400)).Rules, "h1{x=2}");
  // Without a viewer expressions are not evaluated.
  EXPECT_EQ(ReadSheet(sheet, true).Rules, "p{x=1}; h1{x=2}");
  // The media attribute goes through the same handler.
  EXPECT_EQ(ReadSheet("p {x: 1}", true, "", "(max-width: 30em)", at(400)).Rules, "");
  // With the font size of 12 in this environment 30em comes to 360. A width of 400 is above it,
  // and a width of exactly 360 still matches because max-width includes its limit.
  EXPECT_EQ(ReadSheet("p {x: 1}", true, "", "(max-width: 30em)", at(360)).Rules, "p{x=1}");
}

TEST(CssSheets, AddressesResolveAgainstTheSheet) {
  struct Case {
    const char* Path;
    const char* Decl;
    const char* Expected;
  };
  // A slash is added between location and address only when the location lacks one. Parts such as
  // ".." are kept as they are, "%20" is turned into a space, and a file address becomes a plain
  // path. Once a location is given, the results are put in double quotes whatever quoting the
  // sheet used.
  const Case cases[] = {
      {"/site/css", "background-image: url(bg.png)", "background-image=url(\"/site/css/bg.png\")"},
      {"/site/css/", "background-image: url('../img/A B.png')",
       "background-image=url(\"/site/css/../img/A B.png\")"},
      {"/site/css", "background-image: url(img/a%20b.png)",
       "background-image=url(\"/site/css/img/a b.png\")"},
      {"/site/css", "background-image: url(/abs.png)", "background-image=url(\"/abs.png\")"},
      {"/site/css", "background-image: url(file:///x/y.png)", "background-image=url(\"/x/y.png\")"},
      // Addresses with a scheme of their own stay as written.
      {"/site/css", "background-image: url(data:image/png;base64,AAAA)",
       "background-image=url(\"data:image/png;base64,AAAA\")"},
      {"/site/css", "list-style-image: url(http://h/x.png)",
       "list-style-image=url(\"http://h/x.png\")"},
      {"http://h/css/", "background-image: url(bg.png)",
       "background-image=url(\"http://h/css/bg.png\")"},
      {"http://h/css/", "background-image: url(https://o/bg.png)",
       "background-image=url(\"https://o/bg.png\")"},
      {"/site/css", "background: url(bg.png) no-repeat right top",
       "background-color=transparent; background-image=url(\"/site/css/bg.png\"); "
       "background-repeat=no-repeat; background-position=right top ; background-size=auto"},
      {"/site/css", "list-style: url(dot.png) circle",
       "list-style-type=circle; list-style-position=outside; "
       "list-style-image=url(\"/site/css/dot.png\")"},
      // Without a location nothing changes.
      {"", "background-image: url(bg.png)", "background-image=url(bg.png)"},
  };
  for (const Case& c : cases) {
    std::string sheet = std::string("p {") + c.Decl + "}";
    // The table lists longhands as "a=1; b=2", but the sheet recorder reports "p{a=1}; p{b=2}".
    // This loop splits the expected text and wraps each part in the selector.
    std::string expected;
    for (const std::string& part : [&] {
           std::vector<std::string> parts;
           std::string s = c.Expected;
           size_t pos;
           // Splits at a semicolon followed by a space. The data address in the table has a
           // semicolon without a space, so it stays in one piece.
           while ((pos = s.find("; ")) != std::string::npos) {
             parts.push_back(s.substr(0, pos));
             s = s.substr(pos + 2);
           }
           parts.push_back(s);
           return parts;
         }())
      expected += (expected.empty() ? "" : "; ") + ("p{" + part + "}");
    EXPECT_EQ(Linked(sheet, c.Path), expected) << c.Path << " " << c.Decl;
  }
}

// ---- the rules reach the style list -----------------------------------------------------------

TEST(CssSheets, RulesReachTheStyleList) {
  TnzoHtStyleList styles;
  // The parser itself is used here, without a recorder, so the declarations go through its own
  // ProcessProperty into the style list.
  THtmlStyleTagParser parser;
  TBuffer buffer(htString(u"P, .Note { color: RED !important; font: 12px arial }\n"
                          u"div > p { margin: 1px 2px 3px }"));
  htChar c = 0;
  parser.DoStyle(styles, c, buffer, u"", u"", true);

  int p = styles.FirstIndexOf(u"p");
  // A missing key gives a negative index. The assertion ends the test at that point, before the
  // index is used to fetch the property set.
  ASSERT_GE(p, 0);
  const TnzoHtProperties& rp = *styles.Objects(p);
  EXPECT_EQ(VarToColor(rp.Props[Color]), 0x0000FFu);
  EXPECT_TRUE(rp.Important[Color]);
  EXPECT_EQ(VarStr(rp.Props[FontSize]), u"12px");
  EXPECT_EQ(VarStr(rp.Props[FontFamily]), u"arial");
  // Comes from the font shorthand, which sets the parts it does not mention to their normal value.
  EXPECT_EQ(VarStr(rp.Props[LineHeight]), u"normal");
  ASSERT_GE(styles.FirstIndexOf(u".note"), 0);

  // The key has to match to the last character, including the ">" for the child combinator and the
  // space at its end.
  int ctx = styles.FirstIndexOf(u"p 100010div> ");
  ASSERT_GE(ctx, 0);
  const TnzoHtProperties& rc = *styles.Objects(ctx);
  EXPECT_EQ(VarStr(rc.Props[MarginTop]), u"1px");
  EXPECT_EQ(VarStr(rc.Props[MarginRight]), u"2px");
  EXPECT_EQ(VarStr(rc.Props[MarginBottom]), u"3px");
  EXPECT_EQ(VarStr(rc.Props[MarginLeft]), u"2px");
}

TEST(CssSheets, LinkedFileFixture) {
  // The directory serves both to open the file and, further down, as the sheet's location, so the
  // expected image address is built from the same string.
  std::string dir = std::string(PAGIVO_TEST_DATA) + "/style/css";
  std::unique_ptr<TBuffer> buffer = TBuffer::CreateFromFile(dir + "/site.css");
  TRecordingTagParser parser;
  parser.OnMatchMediaQuery =
      MakeMediaQueryHandler([] { return ThtMediaEnvironment{800, 600, 1920, 1080, 12}; });
  TnzoHtStyleList styles;
  htChar c = u'?';
  // The location is passed without a slash at its end; the parser supplies it. The ".." from the
  // sheet stays in the address, so the expected text contains the directory followed by
  // "/../img/paper.png".
  parser.DoStyle(styles, c, *buffer, Utf8ToHt(dir), u"", true);
  EXPECT_EQ(c, 0);
  // The two rules for table cells are separate contextual selectors, so they get the numbers
  // ending in 10 and 11 and stay apart, although their text is the same.
  EXPECT_EQ(Join(parser.Got),
            "body{background-color=#ffffff}; body{background-image=url(\"" + dir +
                "/../img/paper.png\")}; body{background-repeat=repeat-x}; "
                "body{background-position=0% 0%}; body{background-size=auto}; "
                "h1{color=navy}; h2{color=navy}; "
                "td 100010table.grid {border-top-width=1px}; td 100010table.grid {border-top-style=solid}; "
                "p{margin-top=0}; p{margin-right=0}; p{margin-bottom=0}; p{margin-left=0}; "
                "td 100011table.grid {padding-top=2px}; td 100011table.grid {padding-right=4px}; "
                "td 100011table.grid {padding-bottom=2px}; td 100011table.grid {padding-left=4px}");
}

// ---- malformed sheets -------------------------------------------------------------------------

TEST(CssMalformed, NeverCrashesOrHangs) {
  // A selector of 20000 steps joined by ">", with class names going round from a0 to a6. It puts
  // load on the code that builds keys, where work growing with the square of the length would be
  // noticed.
  std::string longSelector;
  for (int i = 0; i < 20000; ++i) longSelector += "div.a" + std::to_string(i % 7) + " > ";
  std::string deepMedia;
  // Opens 5000 nested blocks and closes none. A parser that calls itself for each level needs to
  // bear this depth without running out of stack.
  for (int i = 0; i < 5000; ++i) deepMedia += "@media screen {";
  std::string deepParens(100000, '(');
  // The results are not compared; reading only has to end without an exception. The sheet with a
  // zero character is built with an explicit length of 15, because a string made from the bare
  // literal would end at that character after three.
  const std::string sheets[] = {
      "p { color: red",
      "p { font-family: \"abc; } h1 {color: blue}",
      "p { content: 'x } h1 { y: 1 }",
      "}}}}{{{{ p {x: 1}",
      "@media screen { p {x: 1}",
      "@media (((((( { p {x: 1} }",
      "@@@@@ @ @media @import @import url( @import \"",
      "@import url(\"x.css\" screen",
      "p { margin: 1e999999px; width: 99999999999999999999999999px; z-index: -99999999999999999 }",
      "p { font: 99999999999999999999px/99999999999999999 x }",
      "p[x='] { a: b } ]]]] [[[[ h1 {x: 1}",
      "p { x: \\",
      "/*/ p {}",
      "<!-- <!-- --> -->  <!- <- <",
      "p { b: url(",
      "p { background: url(x rgb( hsl( rgba(1, url(u) }",
      longSelector + "p {x: 1}",
      deepMedia + "p {x: 1}",
      "p { x: " + deepParens + " }",
      std::string("p {\0color: red}", 15),
      "\xEF\xBB\xBF\xFF\xFE p {x: \001\x02}",
  };
  for (const std::string& s : sheets) {
    // The message shows at most 60 characters, as some of these sheets are more than 100000 long.
    EXPECT_NO_THROW(ReadSheet(s, false)) << s.substr(0, 60);
    EXPECT_NO_THROW(ReadSheet(s, true)) << s.substr(0, 60);
    // The same text is also read as a style attribute, which enters the parser without any
    // selector or block around the declarations.
    TnzoHtProperties p;
    EXPECT_NO_THROW(ParsePropertyStr(Utf8ToHt(s), p)) << s.substr(0, 60);
  }
}

TEST(CssMalformed, StyleElementNeverSwallowsTheDocument) {
  // However broken the sheet, reading stops at the closing tag of the style element.
  const char* sheets[] = {
      "p { color: red",
      "p { font-family: \"abc",
      "p { x: 'abc",
      "p { x: (abc",
      "p { x: [abc",
      "p { x: {abc",
      "p { x: url(\"abc",
      "@media screen { p {",
      "@media print { p {",
      "@media (min-width:",
      "@import url(",
      "@import \"a.css",
      "@font-face { a: b",
      "/* abc",
      "p { /* abc",
      "<!-- p {",
      "<!-- abc",
      "p[x='",
      "p { x: \"a\\",
  };
  for (const char* s : sheets) {
    // Each text breaks off inside a different construct: a string, a bracket, a comment, an
    // at-rule or a selector. The closing tag is appended directly, so it lies inside that open
    // construct. In the last row it follows a backslash, which must not hide the "<" as an escaped
    // character.
    TSheetResult r = ReadSheet(std::string(s) + "</style><p>text</p>", false);
    EXPECT_EQ(r.C, u'<') << s;
    // The remainder is the same for every row: the whole closing tag without its "<", and the
    // document text behind it untouched.
    EXPECT_EQ(r.Rest, "/style><p>text</p>") << s;
  }
}

}  // namespace
}  // namespace pagivo

namespace pagivo {
namespace {

// ---- entry points of the HTML reader ----------------------------------------------------------

TEST(ReadLinkedStyleSheet, DetectsTheEncodingAndKeepsRulesBeforeABrokenComment) {
  TnzoHtStyleList styles;
  // UTF-8 with a byte order mark, the stream left at its end by whoever filled it.
  TMemoryStream stream(std::string("\xEF\xBB\xBFh1 { font-family: \"Caf\xC3\xA9\" }\np { color: red }"));
  // The function has to go back to the start of the stream by itself; reading from the current
  // position would yield an empty sheet.
  stream.SetPosition(stream.Size());
  EXPECT_TRUE(ReadLinkedStyleSheet(styles, stream, u"a.css", u"/css", u"", nullptr));
  int h1 = styles.FirstIndexOf(u"h1");
  ASSERT_GE(h1, 0);
  // The accented letter arrives as one character, which shows that the text was decoded as UTF-8.
  // The name is in lower case, as font-family values are, and the quotes are kept.
  EXPECT_EQ(VarStr(styles.Objects(h1)->Props[FontFamily]), u"\"caf\u00e9\"");
  EXPECT_GE(styles.FirstIndexOf(u"p"), 0);

  TnzoHtStyleList broken;
  TMemoryStream cut(std::string("p { color: red } /* h1 { color: blue }"));
  // An unterminated comment is reported through the return value here, whereas DoStyle raises an
  // exception for it in a linked sheet. The rule before the comment is in the list all the same.
  EXPECT_FALSE(ReadLinkedStyleSheet(broken, cut, u"b.css", u"", u"", nullptr));
  EXPECT_GE(broken.FirstIndexOf(u"p"), 0);
  EXPECT_LT(broken.FirstIndexOf(u"h1"), 0);

  TnzoHtStyleList printOnly;
  TMemoryStream print(std::string("p { color: red }"));
  // A sheet for another medium counts as success: the result is true although nothing was added to
  // the list.
  EXPECT_TRUE(ReadLinkedStyleSheet(printOnly, print, u"c.css", u"", u"print", nullptr));
  EXPECT_LT(printOnly.FirstIndexOf(u"p"), 0);
}

TEST(ReadStyleElement, AlwaysEndsAtTheClosingTag) {
  auto at = [](int Width) {
    return MakeMediaQueryHandler([Width] { return ThtMediaEnvironment{Width, 300, 1920, 1080, 12}; });
  };
  struct Case {
    const char* Media;
    int Width;
    bool Read;
  };
  const Case cases[] = {{"", 400, true},
                        {"screen and (min-width: 500px)", 600, true},
                        {"screen and (min-width: 500px)", 400, false},
                        {"print", 600, false}};
  for (const Case& c : cases) {
    TnzoHtStyleList styles;
    // The CSS comment in this element is not closed, and the end mark of the HTML comment lies
    // within it. Reading has to pass both and still stop at the tag.
    TBuffer doc(htString(u"<!-- p { color: red } /* x --></style><p>text"));
    htChar ch = u'?';
    ReadStyleElement(styles, ch, doc, Utf8ToHt(c.Media), at(c.Width));
    // Whether the rules are taken depends on the media attribute, but the two checks that follow
    // hold in either case. DoStyle by itself leaves the buffer untouched when the medium does not
    // match, so this entry point has to move on to the closing tag itself, or the sheet would be
    // read as document text.
    EXPECT_EQ(styles.FirstIndexOf(u"p") >= 0, c.Read) << c.Media << " " << c.Width;
    EXPECT_EQ(ch, u'<') << c.Media;
    EXPECT_EQ(doc.AsString(), u"/style><p>text") << c.Media;
  }
}

}  // namespace
}  // namespace pagivo

// ---- through the cascade ------------------------------------------------------------------

namespace pagivo {
namespace {

// The style list and the property stack need a document to report to. These empty overrides let
// the cascade run without a real one.
struct TQuietDocument : ThtStyleDocument {
  void SetLinksActive(bool) override {}
  void ProcessInlines(int, TnzoHtProperties*, bool) override {}
};

// A sheet read into a style list with the default sheet, and elements opened against it.
class CssCascade : public ::testing::Test {
 protected:
  // The default text colour given to Initialize. No sheet in these tests uses it, so an element
  // that has it was not coloured by a rule.
  static constexpr TColor kText = 0x111111;
  // The order of these members matters: styles takes the address of doc, and stack takes the
  // addresses of both, so each has to be declared after what it refers to.
  TQuietDocument doc;
  TnzoHtmlStyleList styles{&doc};
  TnzoHtmlPropStack stack{&styles, &doc};
  // Keeps the attribute lists of all pushed elements, because PushNewProp gets only a plain
  // pointer. The parsed style attributes below are held for the same reason.
  std::vector<std::unique_ptr<TnzoHtAttributeList>> attrs;
  std::vector<std::unique_ptr<TnzoHtProperties>> styleSets;

  // The default properties exist only after Initialize, so that call comes first. The copy placed
  // on the stack is the bottom entry from which the first pushed element inherits.
  void SetUp() override {
    styles.Initialize(u"Serif", u"Monospace", 12, kText, 0xEE0000, 0x8B1A55, 0xFF0000, true, 1252, 0, 5, 10);
    auto base = std::make_unique<TnzoHtProperties>(&stack);
    base->CopyDefault(*styles.DefProp());
    stack.Add(std::move(base));
  }
  // Adds to the fixture's one style list, so several calls pile up their rules. A sheet has to be
  // read before the elements it should apply to are pushed.
  void Sheet(const char16_t* Text) {
    TBuffer buffer{htString(Text)};
    THtmlStyleTagParser parser;
    htChar c = 0;
    parser.DoStyle(styles, c, buffer, u"", u"", true);
  }
  // Opens an element inside the one pushed last and returns its computed properties. Without a
  // PopProp in between, the next call makes a child; with one, a sibling. An empty Class or Style
  // means that the element lacks that attribute, not that it has an empty one.
  TnzoHtProperties* Push(TElemSymb Sym, const char16_t* Class = u"", const char16_t* Style = u"") {
    auto list = std::make_unique<TnzoHtAttributeList>();
    if (*Class) list->Add(std::make_unique<TnzoHtAttribute>(ClassSy, 0, u"CLASS", Class, 1252));
    // Stays null without a style attribute, which tells the stack that there are no declarations
    // of this kind to apply.
    const TnzoHtProperties* set = nullptr;
    if (*Style) {
      styleSets.push_back(std::make_unique<TnzoHtProperties>());
      ParsePropertyStr(Style, *styleSets.back());
      set = styleSets.back().get();
    }
    stack.PushNewProp(Sym, set, list.get(), u"");
    attrs.push_back(std::move(list));
    return stack.Last();
  }
  static TColor ColorOf(const TnzoHtProperties* p) { return VarToColor(p->Props[Color]); }
};

TEST_F(CssCascade, ClassesAndCompoundSelectors) {
  Sheet(u"p { color: red } .x { color: blue } P.B.A { color: lime } ul li.b.a { color: navy }");
  EXPECT_EQ(ColorOf(Push(PSy)), 0x0000FFu);
  stack.PopProp();
  // The element matches both "p" and ".x". The class rule wins by its higher specificity, and the
  // result is blue, with its full byte at the top.
  EXPECT_EQ(ColorOf(Push(PSy, u"x")), 0xFF0000u);
  stack.PopProp();
  // The sheet says P.B.A and the element "b a". They meet because letter case and the order of the
  // classes do not matter.
  EXPECT_EQ(ColorOf(Push(PSy, u"b a")), 0x00FF00u);
  stack.PopProp();
  // The list is left open so that the item pushed next is its descendant, as "ul li.b.a" requires.
  Push(ULSy);
  EXPECT_EQ(ColorOf(Push(LISy, u"a b")), 0x800000u);
}

TEST_F(CssCascade, ChildAndDescendantSelectors) {
  Sheet(u"div > p { color: red } div p { text-align: center }");
  Push(DivSy);
  TnzoHtProperties* child = Push(PSy);
  EXPECT_EQ(ColorOf(child), 0x0000FFu);
  EXPECT_EQ(VarStr(child->Props[TextAlign]), u"center");
  stack.PopProp();
  // The div is still open, so the next paragraph is nested as div, span, p. It remains a
  // descendant of the div but is no longer its child.
  Push(SpanSy);
  TnzoHtProperties* deeper = Push(PSy);
  // The child rule must not apply, so the colour is the default one inherited through div and
  // span, while the descendant rule still centres the text.
  EXPECT_EQ(ColorOf(deeper), kText);
  EXPECT_EQ(VarStr(deeper->Props[TextAlign]), u"center");
}

TEST_F(CssCascade, StyleAttributeAndImportance) {
  Sheet(u"p { color: red; text-align: left !important } @media print { p { font-style: italic } }");
  // The attribute overrides the plain colour of the sheet but not its important alignment. The
  // unclosed comment at its end must not cost the declarations before it.
  TnzoHtProperties* p = Push(PSy, u"", u"color: blue; text-align: right; /* note");
  EXPECT_EQ(ColorOf(p), 0xFF0000u);
  EXPECT_EQ(VarStr(p->Props[TextAlign]), u"left");
  EXPECT_NE(VarStr(p->Props[FontStyle]), u"italic");
}

TEST_F(CssCascade, ImportantDeclarationsOutliveLaterPlainOnesOfTheSameSelector) {
  // Both rules land in one rule set under ".x"; the second must not undo the flag.
  Sheet(u".x { color: red !important; text-align: left } .x { color: blue; text-align: right }"
        u" .y { border-top-color: red !important; border-top-color: bogus !important;"
        u" border-top-color: blue }");
  TnzoHtProperties* p = Push(PSy, u"x");
  EXPECT_EQ(ColorOf(p), 0x0000FFu);
  // Only color was marked in the first rule, so the later plain alignment replaces the earlier one
  // as usual.
  EXPECT_EQ(VarStr(p->Props[TextAlign]), u"right");
  stack.PopProp();
  // Inside one style attribute too; a later important declaration still replaces it.
  p = Push(PSy, u"", u"color: red !important; color: blue; text-align: left !important; text-align: center !important");
  EXPECT_EQ(ColorOf(p), 0x0000FFu);
  EXPECT_EQ(VarStr(p->Props[TextAlign]), u"center");
  stack.PopProp();
  // A value that is not stored (an unknown colour) leaves the stored one and its flag.
  const TnzoHtProperties& y = *styles.Objects(styles.FirstIndexOf(u".y"));
  // Three declarations are at work: red is stored as important, the unknown colour is not stored,
  // and the plain blue then meets the flag that still stands and is refused.
  EXPECT_EQ(VarToColor(y.Props[BorderTopColor]), 0x0000FFu);
  EXPECT_TRUE(y.Important[BorderTopColor]);
}

// A negative value where none is allowed makes the declaration invalid: it is dropped and the
// value declared before it stays, whether in a sheet or a style attribute, and a shorthand
// with one negative part is dropped whole. Margins, offsets and the like may go below zero.
TEST_F(CssCascade, NegativeValuesWhereNoneIsAllowedAreDropped) {
  // The first declaration in most rows gives a valid value and the second tries to replace it.
  // With "padding: 5px -1px" after four valid sides the top must stay 1px, which shows that even
  // the valid 5px was not taken over. "-0px" is accepted, since it is not below zero.
  struct TCase {
    const char* Decls;
    ThtPropertyIndex Prop;
    const char16_t* Expected;  // the value as the computed set holds it
  } Cases[] = {
      {"padding-left: 5px; padding-left: -20px", PaddingLeft, u"5px"},
      {"padding-left: 5px; padding-left: -.5em", PaddingLeft, u"5px"},
      {"padding-right: 5px; padding-right: -0px", PaddingRight, u"-0px"},
      {"border-top-width: 2px; border-top-width: -2px", BorderTopWidth, u"2px"},
      {"width: 30px; width: -1px", piWidth, u"30px"},
      {"height: 30%; height: -10%", piHeight, u"30%"},
      {"min-height: 4px; min-height: -4px", piMinHeight, u"4px"},
      {"max-width: 9px; max-width: -9px", piMaxWidth, u"9px"},
      {"line-height: 2; line-height: -2", LineHeight, u"2"},
      {"padding: 1px 2px 3px 4px; padding: 5px -1px", PaddingTop, u"1px"},
      {"padding: 1px 2px 3px 4px; padding: 5px -1px", PaddingLeft, u"4px"},
      {"padding: 1px; padding: 6px 7px", PaddingLeft, u"7px"},
      {"border-width: 3px; border-width: 1px 1px 1px -1px", BorderTopWidth, u"3px"},
      {"border: 1px dotted blue; border: -2px solid red", BorderTopWidth, u"1px"},
      {"border: 1px dotted blue; border: -2px solid red", BorderTopStyle, u"dotted"},
      {"border-left: 1px dotted; border-left: solid -3px", BorderLeftWidth, u"1px"},
      {"border-spacing: 3px; border-spacing: 1px -1px", BorderSpacingVert, u"3px"},
      {"font: 15px/3 serif; font: italic -12px arial", FontStyle, u"normal"},
      {"font: 15px/3 serif; font: 12px/-1 arial", LineHeight, u"3"},
      // may be negative
      {"margin-left: -7px", MarginLeft, u"-7px"},
      {"text-indent: -8px", TextIndent, u"-8px"},
      {"letter-spacing: -1px", LetterSpacing, u"-1px"},
      {"position: relative; top: -4px", piTop, u"-4px"},
      {"margin: -1px -2px", MarginRight, u"-2px"},
  };
  int n = 0;
  for (const TCase& C : Cases) {
    // Each row gets a class of its own, c1, c2 and so on, because the rules of earlier rows remain
    // in the shared style list and would otherwise mix with the new ones.
    htString cls = u"c" + IntToStr(++n);
    Sheet((u"." + cls + u" { " + Utf8ToHt(C.Decls) + u" }").c_str());
    TnzoHtProperties* bySheet = Push(DivSy, cls.c_str());
    EXPECT_EQ(HtToUtf8(VarStr(bySheet->Props[C.Prop])), HtToUtf8(C.Expected)) << "sheet: " << C.Decls;
    // Closes the element before the next one is opened, so that the same declarations are tested
    // again on a sibling and not on a child that might inherit the value.
    stack.PopProp();
    htString attr = Utf8ToHt(C.Decls);
    TnzoHtProperties* byAttr = Push(DivSy, u"", attr.c_str());
    EXPECT_EQ(HtToUtf8(VarStr(byAttr->Props[C.Prop])), HtToUtf8(C.Expected)) << "attribute: " << C.Decls;
    stack.PopProp();
  }
  // Font sizes are computed to points: the later negative one changes nothing, in a
  // longhand or the font shorthand.
  Sheet(u".fs1 { font-size: 20px; font-size: -3px } .fs2 { font: 20px serif; font: -12px arial }");
  // The size an element has without any rule, for comparison with the two classes below.
  double base = VarNumber(Push(DivSy)->Props[FontSize]);
  stack.PopProp();
  for (const char16_t* cls : {u"fs1", u"fs2"}) {
    TnzoHtProperties* p = Push(DivSy, cls);
    // Being different from the default shows that the valid 20px was applied, and being above zero
    // that the negative size did not replace it. The exact number of points is left open.
    EXPECT_NE(VarNumber(p->Props[FontSize]), base) << HtToUtf8(cls);
    EXPECT_GT(VarNumber(p->Props[FontSize]), 0) << HtToUtf8(cls);
    stack.PopProp();
  }
  // Unlike the sizes above, a stacking level may be negative and has to come through with its
  // sign.
  TnzoHtProperties* z = Push(DivSy, u"", u"z-index: -3");
  EXPECT_EQ(z->GetZIndex(), -3);
}

}  // namespace
}  // namespace pagivo
