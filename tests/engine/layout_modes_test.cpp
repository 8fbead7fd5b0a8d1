// The two layout modes on small documents: where the default style sheet and margin
// collapsing put blocks in each, as the laid-out tree reports their border boxes.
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

struct TBox {
  int L = 0, T = 0, W = 0, H = 0;
  int Bottom() const { return T + H; }
};

// The document laid out at Width in Mode, with no page margins; boxes of the nodes with an id.
struct TModeLayout {
  std::map<std::string, TBox> Ids;
  int Height = 0;
  std::string Tree;
  TModeLayout(ThtLayoutMode Mode, const std::string& Html, int Width = 400) {
    TnzoPagivo E;
    E.SetLayoutMode(Mode);
    E.SetMarginWidth(0);
    E.SetMarginHeight(0);
    E.Width = Width;
    E.LoadFromString(Utf8ToHt(Html));
    TnzoHtDocument Copy(*E.SectionList());
    TBitmap Canvas(1, 1);
    int ScrollWidth = 0, Curs = 0;
    Height = Copy.DoLogic(&Canvas.Canvas(), 0, Width, 300, 0, ScrollWidth, Curs, 0);
    Copy.Draw(&Canvas.Canvas(), Rect(0, 0, Width, std::max(Height, 1)), 100000, 0, 0, 0, 0);
    Tree = DumpLayoutTree(Copy);
    static const std::regex Node(R"(id=(\S+) .*?(-?\d+),(-?\d+) (\d+)x(\d+)\s*$)");
    std::istringstream In(Tree);
    for (std::string L; std::getline(In, L);) {
      std::smatch M;
      if (std::regex_search(L, M, Node) && !Ids.count(M[1]))
        Ids[M[1]] = {std::stoi(M[2]), std::stoi(M[3]), std::stoi(M[4]), std::stoi(M[5])};
    }
  }
  TBox operator[](const std::string& Id) const {
    auto It = Ids.find(Id);
    EXPECT_NE(It, Ids.end()) << Id << "\n" << Tree;
    return It == Ids.end() ? TBox{} : It->second;
  }
  // The room between the bottom of A and the top of B.
  int Gap(const std::string& A, const std::string& B) const { return (*this)[B].T - (*this)[A].Bottom(); }
};

struct TGapCase {
  const char* Name;
  const char* Html;  // boxes a and b
  int Described, Standards;  // room between a and b
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TGapCase& C, std::ostream* Os) { *Os << C.Name; }

class MarginsByMode : public ::testing::TestWithParam<TGapCase> {};

TEST_P(MarginsByMode, RoomBetweenTwoBlocks) {
  const TGapCase& C = GetParam();
  const std::string Html = std::string("<body style=\"margin:0\">") + C.Html;
  EXPECT_EQ(TModeLayout(lmDescribed, Html).Gap("a", "b"), C.Described) << C.Name << " (described)";
  EXPECT_EQ(TModeLayout(lmStandards, Html).Gap("a", "b"), C.Standards) << C.Name << " (standards)";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarginsByMode,
    ::testing::Values(
        // 14 px paragraph margins against 1em of a 16 px font.
        TGapCase{"paragraphs", "<p id=a>x</p><p id=b>y</p>", 14, 16},
        // Siblings collapse whatever their borders; the described mode keeps both margins
        // when the lower block has a top border.
        TGapCase{"sibling with a top border",
                 "<div id=a style=\"margin-bottom:20px\">x</div>"
                 "<div id=b style=\"margin-top:10px;border-top:1px solid\">y</div>",
                 30, 20},
        // An empty block's margins collapse through it with its neighbours'.
        TGapCase{"empty block between",
                 "<div id=a style=\"margin-bottom:10px\">x</div><div style=\"margin:20px 0\"></div>"
                 "<div id=b style=\"margin-top:5px\">y</div>",
                 20, 20},
        // An empty anchor takes no room and does not separate the margins (the described mode
        // keeps both).
        TGapCase{"empty anchor between", "<p id=a>x</p><a name=here></a><p id=b>y</p>", 28, 16},
        // A child's margin collapses through a parent without border or padding; the
        // described mode drops a first paragraph's margin inside a div.
        TGapCase{"first child's margin through its parent",
                 "<div id=a>x</div><div id=b><p>y</p></div>", 0, 16},
        // Children's margins that reach their parents' still meet each other: one 1em gap.
        TGapCase{"children's margins through two parents",
                 "<div><p id=a>x</p></div><div><p id=b>y</p></div>", 14, 16},
        // Headings: 19 px against 0.67em of the heading's own 32 px.
        TGapCase{"heading", "<div id=a>x</div><h1 id=b>T</h1>", 19, 21}));

// A parent with a top border or padding keeps its first child's margin inside.
TEST(MarginsByModeInside, BorderOrPaddingKeepsTheChildMarginInside) {
  for (const char* Style : {"border-top:1px solid", "padding-top:1px", "overflow:hidden"}) {
    TModeLayout L(lmStandards, std::string("<body style=\"margin:0\"><div id=o style=\"") + Style +
                                   "\"><p id=i style=\"margin:10px 0\">y</p></div>");
    EXPECT_EQ(L["o"].T, 0) << Style;
    EXPECT_GE(L["i"].T - L["o"].T, 10) << Style;
  }
  TModeLayout L(lmStandards,
                "<body style=\"margin:0\"><div id=o><p id=i style=\"margin:10px 0\">y</p></div>");
  EXPECT_EQ(L["o"].T, 10);
  EXPECT_EQ(L["i"].T, 10);
}

// The browsers' default sheet: what the standards mode gives the elements templates rarely
// style, against the described sheet.
TEST(DefaultSheetByMode, ListsPreformattedTextAndCells) {
  const std::string Html =
      "<!DOCTYPE html><body style=\"margin:0\"><ul id=u><li id=l>x</li></ul>"
      "<table id=t cellspacing=0><tr><td id=c>x</td></tr></table>";
  TModeLayout S(lmStandards, Html), D(lmDescribed, Html);
  EXPECT_EQ(S["l"].L - S["u"].L, 40);  // list padding
  EXPECT_EQ(S["u"].T, 16);             // 1em above the list, collapsed with the body's margin
  EXPECT_EQ(D["u"].T, 14);             // the described list margin, not collapsed with the body's
}

}  // namespace

namespace {

// Line height "normal" and percentage paddings in each mode.
TEST(TextAndPaddingByMode, LineHeightAndPercentagePaddings) {
  const std::string Line = "<body style=\"margin:0\"><div id=a>x</div>";
  EXPECT_EQ(TModeLayout(lmStandards, Line)["a"].H, 18);
  EXPECT_EQ(TModeLayout(lmDescribed, Line)["a"].H, 20);
  // Top and bottom percentages are of the width (400) in standards mode.
  const std::string Pad =
      "<body style=\"margin:0\"><div style=\"width:400px\"><div id=a style=\"padding:10% 0 5%\">x"
      "</div></div>";
  EXPECT_EQ(TModeLayout(lmStandards, Pad)["a"].H, 40 + 18 + 20);
  EXPECT_NE(TModeLayout(lmDescribed, Pad)["a"].H, 40 + 20 + 20);
  // Border width keywords of blocks.
  const std::string Thick =
      "<body style=\"margin:0\"><div id=a style=\"border:thick solid;height:10px\"></div>"
      "<div id=b style=\"border:thin solid;height:10px\"></div>";
  EXPECT_EQ(TModeLayout(lmStandards, Thick)["a"].H, 10 + 2 * 5);
  EXPECT_EQ(TModeLayout(lmStandards, Thick)["b"].H, 10 + 2 * 1);
  EXPECT_EQ(TModeLayout(lmDescribed, Thick)["a"].H, 10 + 2 * 6);
}

// What is measured is painted: a box whose height is a percentage is as tall in the painted
// picture as when the document was measured, so its end is not cut off.
TEST(PaintingByMode, PercentageHeightsMeasureAsTheyPaint) {
  for (ThtLayoutMode Mode : {lmDescribed, lmStandards}) {
    TnzoPagivo E;
    E.SetLayoutMode(Mode);
    E.SetMarginWidth(0);
    E.SetMarginHeight(0);
    E.Width = 200;
    E.LoadFromString(
        u"<body style=\"margin:0\"><div style=\"height:50%;padding-bottom:10%\">x</div>"
        u"<div style=\"height:20px;background:#ff0000\"></div>");
    const int H = E.FullDisplaySize(200).cy;
    std::unique_ptr<TBitmap> B = E.MakeBitmap(0, 200, 200, H);
    ASSERT_TRUE(B);
    const uint8_t* Row = B->ScanLine(H - 1);
    EXPECT_EQ(Row[2], 255) << "the red box ends the picture (mode " << LayoutModeName(Mode) << ")";
    EXPECT_EQ(Row[1], 0);
  }
}

// A synthetic bold face leaves the regular runs of the same font file regular.
TEST(PaintingByMode, SyntheticBoldStaysInItsOwnRuns) {
  TnzoPagivo E;
  E.SetMarginWidth(0);
  E.SetMarginHeight(0);
  E.LoadFromString(
      u"<body style=\"margin:0;font-size:24px\"><div>\u4E2D\u6587\u5B57\u4F53</div>"
      u"<div><b>\u4E2D\u6587\u5B57\u4F53</b></div><div>\u4E2D\u6587\u5B57\u4F53</div>");
  const int H = E.FullDisplaySize(200).cy;
  std::unique_ptr<TBitmap> B = E.MakeBitmap(0, 200, 200, H);
  ASSERT_TRUE(B);
  auto Ink = [&](int Y0, int Y1) {
    long Sum = 0;
    for (int Y = Y0; Y < Y1; ++Y)
      for (int X = 0; X < 200; ++X) Sum += 255 - B->ScanLine(Y)[X * 3];
    return Sum;
  };
  const int Third = H / 3;
  const long First = Ink(0, Third), Bold = Ink(Third, 2 * Third), Last = Ink(2 * Third, 3 * Third);
  EXPECT_GT(Bold, First + First / 10);
  EXPECT_EQ(First, Last);
}

}  // namespace

namespace {

// The x of the line whose text begins with Text (the Nth such, from 0), -1 when there is none.
int LineX(const TModeLayout& L, const std::string& Text, int Nth = 0) {
  const std::regex Line("line \"" + Text + R"([^"]*" at (-?\d+),)");
  for (auto It = std::sregex_iterator(L.Tree.begin(), L.Tree.end(), Line); It != std::sregex_iterator(); ++It)
    if (Nth-- == 0) return std::stoi((*It)[1]);
  return -1;
}

struct TCompatCase {
  const char* Name;
  const char* Start;  // the document's beginning
  ThtCompatMode Mode;
};
void PrintTo(const TCompatCase& C, std::ostream* Os) { *Os << C.Name; }

class CompatModeOfDocuments : public ::testing::TestWithParam<TCompatCase> {};

// The doctype decides the mode as in browsers, whatever the layout mode (only the standards
// mode acts on it).
TEST_P(CompatModeOfDocuments, AsTheDoctypeSays) {
  const TCompatCase& C = GetParam();
  TnzoPagivo E;
  E.SetLayoutMode(lmStandards);
  E.LoadFromString(Utf8ToHt(std::string(C.Start) + "<p>x</p>"));
  EXPECT_EQ(E.SectionList()->CompatMode(), C.Mode) << C.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Doctypes, CompatModeOfDocuments,
    ::testing::Values(
        TCompatCase{"none", "<html><body>", cmQuirks},
        TCompatCase{"html5", "<!DOCTYPE html>", cmNoQuirks},
        TCompatCase{"lower case after a comment and white space", " \n<!-- c -- -->\n<!doctype HTML>", cmNoQuirks},
        TCompatCase{"after an xml declaration", "<?xml version=\"1.0\"?><!DOCTYPE html>", cmNoQuirks},
        TCompatCase{"text before it", "x<!DOCTYPE html>", cmQuirks},
        TCompatCase{"no name", "<!DOCTYPE>", cmQuirks},
        TCompatCase{"another name", "<!DOCTYPE svg>", cmQuirks},
        TCompatCase{"HTML 4.01 strict", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                                        "\"http://www.w3.org/TR/html4/strict.dtd\">", cmNoQuirks},
        TCompatCase{"HTML 4.0 transitional", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" "
                                             "\"http://www.w3.org/TR/REC-html40/loose.dtd\">", cmQuirks},
        TCompatCase{"HTML 4.01 transitional without system id",
                    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", cmQuirks},
        TCompatCase{"HTML 4.01 transitional with system id",
                    "<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 4.01 Transitional//EN' "
                    "'http://www.w3.org/TR/html4/loose.dtd'>", cmLimitedQuirks},
        TCompatCase{"XHTML 1.0 transitional",
                    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">", cmLimitedQuirks},
        TCompatCase{"HTML 3.2", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">", cmQuirks},
        TCompatCase{"unclosed public id", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN>", cmQuirks}));

// What quirks mode changes, against the same document with <!DOCTYPE html>; the described mode
// lays both out alike.
TEST(QuirksMode, BodyAndCellMarginsAndTableFonts) {
  const std::string Doc =
      "<body style=\"margin:0;font-size:10px\"><p id=p>x</p>"
      "<table id=t cellspacing=0 cellpadding=0><tr><td><p>y</p></td></tr></table>"
      "<table id=m cellspacing=0 cellpadding=0><tr><td><p style=\"margin:5px 0\">z</p></td></tr></table>";
  TModeLayout Q(lmStandards, Doc), S(lmStandards, "<!DOCTYPE html>" + Doc);
  // The browser sheet's margin of the body's first child goes; the document's own stays.
  EXPECT_EQ(Q["p"].T, 0);
  EXPECT_EQ(S["p"].T, 10);
  // Tables start from the default 16 px font (18 px lines) in quirks mode and a cell's first
  // and last paragraph lose the sheet's margins; otherwise the cell has the body's 10 px font
  // and 1em margins.
  EXPECT_EQ(Q["t"].H, 18);
  EXPECT_EQ(S["t"].H, 10 + 11 + 10);
  // The document's own margins stay in the cell.
  EXPECT_EQ(Q["m"].H, 5 + 18 + 5);
  // The described mode does not look at the doctype.
  EXPECT_EQ(TModeLayout(lmDescribed, Doc).Tree, TModeLayout(lmDescribed, "<!DOCTYPE html>" + Doc).Tree);
}

// A cellpadding attribute gives the cells' padding over the browser sheet's 1 px.
TEST(PresentationalAttributes, CellPaddingOverTheDefault) {
  for (int Pad : {0, 1, 6}) {
    const std::string Attr = Pad == 1 ? "" : " cellpadding=" + std::to_string(Pad);
    TModeLayout L(lmStandards, "<!DOCTYPE html><body style=\"margin:0\"><table id=t cellspacing=0" + Attr +
                                   "><tr><td>y</td></tr></table>");
    EXPECT_EQ(LineX(L, "y"), Pad) << Pad;
  }
}

// Values that CSS computes where they are declared: rem of the root's size (also from a rule
// for html in a style sheet), and percentage line heights inherited as lengths.
TEST(ComputedValues, RemAndInheritedLineHeights) {
  TModeLayout A(lmStandards, "<!DOCTYPE html><html style=\"font-size:20px\"><body style=\"margin:0\">"
                             "<div id=a style=\"height:2rem\"></div><div id=b style=\"height:2em\"></div>");
  EXPECT_EQ(A["a"].H, 40);
  EXPECT_EQ(A["b"].H, 40);
  TModeLayout B(lmStandards, "<!DOCTYPE html><html><head><style>html { font-size: 10px } "
                             "p { margin: 0 0 1.5rem } div { font-size: 3rem }</style></head>"
                             "<body style=\"margin:0\"><p id=p>x</p><div id=d>y</div>");
  EXPECT_EQ(B.Gap("p", "d"), 15);
  EXPECT_GT(B["d"].H, 30);  // a 30 px font
  // body's 200% of 10 px is 20 px for the heading too, not 200% of the heading's 20 px.
  TModeLayout C(lmStandards, "<!DOCTYPE html><body style=\"margin:0;font:10px/200% serif\">"
                             "<h1 id=h style=\"margin:0\">x</h1><p id=p style=\"margin:0;font-size:30px\">y</p>");
  EXPECT_EQ(C["h"].H, 20);
  EXPECT_EQ(C["p"].H, 20);
  // The html element's own style counts also where a style sheet comes first and the text
  // begins without a body tag.
  TModeLayout D(lmStandards, "<!DOCTYPE html><html style=\"font-size:20px\"><style>p { margin: 0 }</style>"
                             "x<div id=a style=\"height:2rem\"></div>");
  EXPECT_EQ(D["a"].H, 40);
  // The described mode keeps its reading: rem is no unit there, like any unknown one.
  EXPECT_EQ(TModeLayout(lmDescribed, "<div id=a style=\"height:2rem\">x</div>").Tree,
            TModeLayout(lmDescribed, "<div id=a style=\"height:2zz\">x</div>").Tree);
}

// Rules for the same selector keep their own places in the order: a later rule wins over a
// rule of equal specificity between them.
TEST(Cascade, EachRuleBlockHasItsOwnPlace) {
  TModeLayout L(lmStandards, "<!DOCTYPE html><style>.a { height: 10px } .b { height: 20px } "
                             ".a { height: 30px }</style><body><div id=d class=\"b a\"></div>");
  EXPECT_EQ(L["d"].H, 30);
}

// Only a line end right after <pre> is dropped in the standards mode; the described mode
// drops the first empty line wherever its line end stands.
TEST(Preformatted, LineEndAfterTheStartTagOnly) {
  const std::string Doc = "<body style=\"margin:0\"><pre id=a><b>\nA\nB</b></pre><pre id=b>\nC\nD</pre>";
  TModeLayout S(lmStandards, "<!DOCTYPE html>" + Doc), D(lmDescribed, Doc);
  EXPECT_EQ(S["a"].H, 3 * S["b"].H / 2);  // an empty line, A and B against C and D
  EXPECT_EQ(D["a"].H, D["b"].H);
}

// A CSS width on col and colgroup counts like their width attribute (over it), in automatic
// and fixed layout; the described mode reads the attribute only.
TEST(ColumnWidths, CssWidthOfColumnsAndGroups) {
  const std::string Doc =
      "<style>col.w { width: 200px } .g { width: 50% }</style><body style=\"margin:0\">"
      "<table id=a cellspacing=0><col class=w width=50><col><tr><td>a</td><td>b</td></tr></table>"
      "<table id=b cellspacing=0 style=\"width:400px;table-layout:fixed\"><colgroup class=g></colgroup>"
      "<col style=\"width:100px\"><col><tr><td>a</td><td>b</td><td>c</td></tr></table>";
  TModeLayout S(lmStandards, "<!DOCTYPE html>" + Doc);
  EXPECT_EQ(LineX(S, "b"), 201);   // the first column is 200 px wide, its cell padded by 1 px
  EXPECT_EQ(S["b"].W, 400);
  EXPECT_EQ(LineX(S, "b", 1), 201);  // the column group's half of 400
  EXPECT_EQ(LineX(S, "c"), 301);
  TModeLayout D(lmDescribed, Doc);
  EXPECT_LT(LineX(D, "b"), 100);  // the width attribute's 50 px
}

// Presentational attributes rank above the browser sheet and below the document's rules.
TEST(PresentationalAttributes, BetweenTheBrowserSheetAndTheDocument) {
  const std::string Table = "<table width=300 cellspacing=0><tr><th align=left>Name</th></tr>"
                            "<tr><td>a long cell that sets the width</td></tr></table>";
  TModeLayout Left(lmStandards, "<!DOCTYPE html><body style=\"margin:0\">" + Table);
  TModeLayout Centre(lmStandards, "<!DOCTYPE html><body style=\"margin:0\">" +
                                      std::string("<table width=300 cellspacing=0><tr><th>Name</th></tr>"
                                                  "<tr><td>a long cell that sets the width</td></tr></table>"));
  TModeLayout Right(lmStandards, "<!DOCTYPE html><style>th { text-align: right }</style>"
                                 "<body style=\"margin:0\">" + Table);
  EXPECT_LE(LineX(Left, "Name"), 2);
  EXPECT_GT(LineX(Centre, "Name"), 100);
  EXPECT_GT(LineX(Right, "Name"), LineX(Centre, "Name"));
}

}  // namespace
