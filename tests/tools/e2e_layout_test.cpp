// Block layout and the tree builder through the whole path: boxes from "pagivo dump --tree",
// painting from rendered pictures.
#include <regex>

#include "e2e_util.h"

using namespace e2e;

namespace {

// Edges and size of one laid-out box in pixels, in the order left, top, width, height. The brace
// lists of the cases below and in Dump rely on that field order. Comparison is exact, with no
// tolerance for rounding.
struct TBox {
  int L = 0, T = 0, W = 0, H = 0;
  bool operator==(const TBox& O) const { return L == O.L && T == O.T && W == O.W && H == O.H; }
};
// GoogleTest finds this operator through the argument's namespace, so it has to stay beside TBox.
// Without it a failed comparison would print the raw bytes of the struct instead of, say, "0,30
// 300x10".
std::ostream& operator<<(std::ostream& S, const TBox& B) {
  return S << B.L << "," << B.T << " " << B.W << "x" << B.H;
}

// The laid-out tree of one document: boxes of the nodes with an id, and the text lines.
struct TTree {
  // The whole output of the program, kept so that a failed check can show the tree it was read
  // from.
  std::string Text;
  // If an id occurs twice in the dump, the later box replaces the earlier one.
  std::map<std::string, TBox> Ids;
  struct TLine {
    std::string Text;
    // Depth is the nesting level, taken from the line's indentation. Tests compare depths with
    // each other and do not rely on absolute values.
    int X, Y, H, Depth;
  };
  std::vector<TLine> Lines;
  // Finds the first line whose text is exactly S, or null. The dump's texts end in a space, so
  // callers ask for "beside " and not "beside". The pointer goes into Lines and is valid as long
  // as the tree lives and Lines is not changed.
  const TLine* Line(const std::string& S) const {
    for (const TLine& L : Lines)
      if (L.Text == S) return &L;
    return nullptr;
  }
};

// Writes Html to doc.html in the test's scratch folder, runs the program on it and parses what it
// prints. A non-zero exit code is reported with EXPECT, since ASSERT cannot be used in a function
// that returns a value; the caller then gets whatever could be parsed, possibly an empty tree.
// Callers must therefore check that a box or line exists before they use it.
TTree Dump(TScratch& T, const std::string& Html, int Width = 300) {
  T.Write("doc.html", Html);
  TRun R = Pagivo("dump --tree --layout described -w " + std::to_string(Width) + " doc.html", T.Dir);
  EXPECT_EQ(R.Code, 0) << R.Err;
  TTree Tree;
  Tree.Text = R.Out;
  // From "id=b ... 0,30 300x10" this takes b and the box {0, 30, 300, 10}. The lazy .*? matters: a
  // greedy one would swallow the sign and all but the last digit of the left edge, turning 120
  // into 0. The end anchor picks the numbers that close the line.
  static const std::regex Node(R"(id=(\S+) .*?(-?\d+),(-?\d+) (\d+)x(\d+)\s*$)");
  // The raw string needs its own delimiter because the pattern contains a parenthesis followed by
  // a quote, which would end a plain one. The greedy group for the text lets that text hold quotes
  // itself.
  static const std::regex Line(R"re(^( *)line "(.*)" at (-?\d+),(-?\d+) height (\d+))re");
  std::istringstream In(R.Out);
  for (std::string L; std::getline(In, L);) {
    std::smatch M;
    // Text lines are tried first, so document text that happens to look like a node with an id is
    // not stored as a box. Output that fits neither pattern is skipped. Two spaces of indentation
    // make one level of depth, so six spaces give 3.
    if (std::regex_search(L, M, Line))
      Tree.Lines.push_back({M[2], std::stoi(M[3]), std::stoi(M[4]), std::stoi(M[5]),
                            int(M[1].length()) / 2});
    else if (std::regex_search(L, M, Node))
      Tree.Ids[M[1]] = {std::stoi(M[2]), std::stoi(M[3]), std::stoi(M[4]), std::stoi(M[5])};
  }
  return Tree;
}

}  // namespace

struct E2eLayout : TScratch {};

// Each document puts the boxes it checks under ids; the body has no margin.
TEST_F(E2eLayout, BlockBoxesWhereTheRulesPutThem) {
  struct TCase {
    const char* Name;
    const char* Body;
    const char* Id;
    // Expected box at the default width of 300. For collapsed margins the top is the first box's
    // height plus the joined margin: 10 + max(20, 10) = 30, and with a negative margin 10 + 20 - 5
    // = 25. Where the border keeps the margins apart they add up: 30 + 2 + 20 = 52.
    TBox Box;
  } Cases[] = {
      {"adjacent margins 20 and 10 collapse to 20",
       "<div style='margin-bottom:20px;height:10px'></div>"
       "<div id=b style='margin-top:10px;height:10px'></div>",
       "b", {0, 30, 300, 10}},
      {"margins 20 and -5 collapse to 15",
       "<div style='margin-bottom:20px;height:10px'></div>"
       "<div id=b style='margin-top:-5px;height:10px'></div>",
       "b", {0, 25, 300, 10}},
      {"a first child's margin collapses with its parent's",
       "<div id=p style='margin-top:30px'><div id=c style='margin-top:20px;height:10px'></div></div>",
       "c", {0, 30, 300, 10}},
      {"a border keeps the child's margin inside",
       "<div style='margin-top:30px;border-top:2px solid red'>"
       "<div id=c style='margin-top:20px;height:10px'></div></div>",
       "c", {0, 52, 300, 10}},
      {"margin auto centres a fixed width",
       "<div id=b style='width:100px;margin:0 auto;height:10px'></div>", "b", {100, 0, 100, 10}},
      {"auto left margin pushes right",
       "<div id=b style='width:100px;margin-left:auto;height:10px'></div>", "b", {200, 0, 100, 10}},
      {"max-width caps a given width",
       "<div id=b style='width:200px;max-width:120px;height:10px'></div>", "b", {0, 0, 120, 10}},
      {"min-width raises a given width",
       "<div id=b style='width:20px;min-width:60px;height:10px'></div>", "b", {0, 0, 60, 10}},
      {"clear moves below the float",
       "<div style='float:left;width:50px;height:50px'></div>x"
       "<div id=b style='clear:left;height:5px'></div>",
       "b", {0, 50, 300, 5}},
      {"a right float sits at the right edge",
       "<div id=f style='float:right;width:40px;height:20px'></div>x", "f", {260, 0, 40, 20}},
      {"a relative box moves by its offsets",
       "<div id=r style='position:relative;left:15px;top:7px;height:10px;width:20px'></div>",
       "r", {15, 7, 20, 10}},
      {"a relative box keeps its room in the flow",
       "<div style='position:relative;left:15px;top:7px;height:10px'></div>"
       "<div id=n style='height:10px'></div>",
       "n", {0, 10, 300, 10}},
      {"an absolute box leaves the flow",
       "<div style='position:absolute;left:50px;top:60px;width:10px;height:10px'></div>"
       "<div id=n style='height:10px'></div>",
       "n", {0, 0, 300, 10}},
      {"an absolute box is placed by left and top",
       "<div id=a style='position:absolute;left:50px;top:60px;width:10px;height:10px'></div>",
       "a", {50, 60, 10, 10}},
      {"a fixed height holds against taller content",
       "<div id=o style='height:20px'><div style='height:50px'></div></div>", "o", {0, 0, 300, 20}},
      {"what follows a fixed height starts below it",
       "<div style='height:20px'><div style='height:50px'></div></div>"
       "<div id=n style='height:5px'></div>",
       "n", {0, 20, 300, 5}},
      {"a hidden box keeps its room",
       "<div style='visibility:hidden;height:10px'>x</div><div id=n style='height:5px'></div>",
       "n", {0, 10, 300, 5}},
      {"display none takes no room",
       "<div style='display:none;height:10px'>x</div><div id=n style='height:5px'></div>",
       "n", {0, 0, 300, 5}},
  };
  for (const TCase& C : Cases) {
    TTree T = Dump(*this, std::string("<html><body style='margin:0'>") + C.Body + "</body></html>");
    // This must come before the look-up by operator[], which would add an all-zero box for a
    // missing id and hide the real cause. It ends the test at that case, while a wrong box lets
    // the remaining cases run.
    ASSERT_TRUE(T.Ids.count(C.Id)) << C.Name << "\n" << T.Text;
    EXPECT_EQ(T.Ids[C.Id], C.Box) << C.Name << "\n" << T.Text;
  }
}

// An auto width is held by max-width, then min-width (which wins); the room it leaves goes to
// auto margins as for a given width. The body is 300 wide and has no margin.
TEST_F(E2eLayout, MaxWidthCapsAnAutoWidth) {
  const std::string Words = "some words long enough to wrap in a narrow box";
  // Body is a std::string because some cases are joined from Words at run time; a plain pointer to
  // such a temporary would dangle once the array is built.
  struct TCase {
    const char* Name;
    std::string Body;
    // With both side margins auto, the left edge is half the room left over: (300 - 120) / 2 = 90,
    // and for 121 it is 179 / 2, rounded down to 89. A given right margin is taken off first: 300
    // - 120 - 30 = 150. Padding outside a content box counts as width: 120 + 2 x 10 = 140, which
    // leaves 80 on the left.
    TBox Box;
  } Cases[] = {
      {"max-width alone keeps the box at the left",
       "<div id=b style='max-width:120px;height:10px'></div>", {0, 0, 120, 10}},
      {"margin 0 auto centres the capped box",
       "<div id=b style='max-width:120px;margin:0 auto;height:10px'></div>", {90, 0, 120, 10}},
      {"an odd remainder centres as a given width does",
       "<div id=b style='max-width:121px;margin:0 auto;height:10px'></div>", {89, 0, 121, 10}},
      {"margin-left auto pushes the capped box right",
       "<div id=b style='max-width:120px;margin-left:auto;height:10px'></div>", {180, 0, 120, 10}},
      {"margin-right auto leaves a given left margin",
       "<div id=b style='max-width:120px;margin:0 auto 0 20px;height:10px'></div>",
       {20, 0, 120, 10}},
      {"auto margins with the given right margin",
       "<div id=b style='max-width:120px;margin:0 30px 0 auto;height:10px'></div>",
       {150, 0, 120, 10}},
      {"min-width wins over a smaller max-width",
       "<div id=b style='max-width:100px;min-width:150px;margin:0 auto;height:10px'></div>",
       {75, 0, 150, 10}},
      {"min-width below the room leaves the stretch",
       "<div id=b style='min-width:150px;height:10px'></div>", {0, 0, 300, 10}},
      {"min-width beyond the room widens the box",
       "<div id=b style='min-width:400px;margin:0 auto;height:10px'></div>", {0, 0, 400, 10}},
      {"border-box max-width holds padding and border",
       "<div id=b style='max-width:120px;box-sizing:border-box;padding:0 10px;"
       "border:5px solid;margin:0 auto;height:10px'></div>",
       {90, 0, 120, 10}},
      {"content-box max-width adds padding outside",
       "<div id=b style='max-width:120px;padding:0 10px;margin:0 auto;height:10px'></div>",
       {80, 0, 140, 10}},
      {"border-box min-width holds padding",
       "<div id=b style='min-width:400px;max-width:100px;box-sizing:border-box;padding:0 10px;"
       "height:10px'></div>",
       {0, 0, 400, 10}},
      {"a max-width wider than the parent leaves the parent's width",
       "<div style='width:100px'><div id=b style='max-width:200px;margin:0 auto;height:10px'>"
       "</div></div>",
       {0, 0, 100, 10}},
      {"a percentage max-width is of the parent's width",
       "<div style='width:200px'><div id=b style='max-width:50%;margin:0 auto;height:10px'>"
       "</div></div>",
       {50, 0, 100, 10}},
      {"max-width caps wide content too",
       "<div id=b style='max-width:40px;height:10px'><div style='width:100px'></div></div>",
       {0, 0, 40, 10}},
      {"a float shrinks to max-width",
       "<div id=b style='float:left;max-width:50px'>" + Words + "</div>", {0, 0, 50, -1}},
      {"a float grows to min-width",
       "<div id=b style='float:left;min-width:80px;height:10px'>x</div>", {0, 0, 80, 10}},
      {"a right float capped by max-width keeps to the right edge",
       "<div id=b style='float:right;max-width:50px'>" + Words + "</div>", {250, 0, 50, -1}},
      {"an absolute box is capped by max-width",
       "<div id=b style='position:absolute;left:10px;top:20px;max-width:80px;height:10px'>" + Words +
           "</div>",
       {10, 20, 80, 10}},
      {"an absolute box grows to min-width",
       "<div id=b style='position:absolute;left:10px;top:20px;min-width:400px;height:10px'>x"
       "</div>",
       {10, 20, 400, 10}},
  };
  for (const TCase& C : Cases) {
    TTree T = Dump(*this, "<html><body style='margin:0'>" + C.Body + "</body></html>");
    ASSERT_TRUE(T.Ids.count("b")) << C.Name << "\n" << T.Text;
    // A copy, so that its height can be overwritten below without changing the tree.
    TBox Got = T.Ids["b"];
    // A height of -1 is one the text decides: only the lines' count shows it wrapped.
    if (C.Box.H < 0) {
      EXPECT_GT(Got.H, 20) << C.Name << ": the text wraps\n" << T.Text;
      // Makes the height equal to the expected -1, so the comparison below still checks left, top
      // and width.
      Got.H = -1;
    }
    EXPECT_EQ(Got, C.Box) << C.Name << "\n" << T.Text;
  }
}

TEST_F(E2eLayout, TextFlowsBesideFloatsAndBelowThemWhenCleared) {
  TTree T = Dump(*this,
                 "<body style='margin:0'><div style='float:left;width:50px;height:50px'></div>"
                 "<div style='float:right;width:30px;height:30px'></div>"
                 "<p style='margin:0'>beside</p><p style='margin:0;clear:both'>below</p></body>");
  // The two paragraphs are looked up by their text, as they carry no ids.
  const TTree::TLine* Beside = T.Line("beside ");
  const TTree::TLine* Below = T.Line("below ");
  ASSERT_TRUE(Beside && Below) << T.Text;
  EXPECT_EQ(Beside->X, 50) << T.Text;
  EXPECT_EQ(Beside->Y, 0);
  EXPECT_EQ(Below->X, 0);
  // The left float ends at 50 and the right one at 30, so clear:both has to pass the taller of the
  // two. Stopping at the right float would give 30.
  EXPECT_EQ(Below->Y, 50);
}

TEST_F(E2eLayout, WordsWrapInsideTheRoomTheFloatsLeave) {
  // 100 pixels of room beside a 200-pixel float at width 300: many short lines, all starting
  // at x = 200 while the float lasts, then at the left edge.
  std::string Words;
  // Enough text to fill the narrow strip beside the float and run on below it, so that both
  // branches of the loop get lines to check.
  for (int I = 0; I < 60; ++I) Words += "word ";
  TTree T = Dump(*this, "<body style='margin:0'><div style='float:left;width:200px;height:60px'>"
                        "</div>" + Words + "</body>");
  ASSERT_GT(T.Lines.size(), 3u) << T.Text;
  for (const TTree::TLine& L : T.Lines) {
    // A line that lies wholly beside the float must start at its right edge, and one that starts
    // at or below row 60 must be back at the left. A line across the float's bottom, say from 50
    // to 68, meets neither condition and is left unchecked, because font metrics decide whether
    // there is one.
    if (L.Y + L.H <= 60) {
      EXPECT_EQ(L.X, 200) << L.Text << " at " << L.Y;
    } else if (L.Y >= 60) {
      EXPECT_EQ(L.X, 0) << L.Text << " at " << L.Y;
    }
  }
  // Without this the loop could pass with no line below the float, leaving the second branch
  // untested.
  EXPECT_GE(T.Lines.back().Y, 60) << "text continues below the float";
}

// ---- painting ----------------------------------------------------------------------------

TEST(E2ePaint, HiddenBoxesPaintNothingButTheirVisibleChildren) {
  // The hidden box takes rows 0 to 19 and its visible child rows 0 to 9. Row 15 is therefore
  // hidden background alone, and row 25 lies in the blue box that follows at 20.
  auto E = Engine("<body style='margin:0'>"
                  "<div style='visibility:hidden;height:20px;background:#FF0000'>"
                  "<div style='visibility:visible;height:10px;background:#00FF00'></div></div>"
                  "<div style='height:10px;background:#0000FF'></div></body>",
                  200);
  TPicture P = Paint(*E, 200);
  // The heights add up to 20 + 10, and the picture must reach that far before its pixels are read.
  ASSERT_GE(P.H, 30);
  EXPECT_EQ(P.At(100, 15), 0xFFFFFFu) << "hidden background not painted";
  EXPECT_EQ(P.At(100, 25), 0x0000FFu) << "the next box below the hidden one's room";
}

TEST(E2ePaint, ZIndexOrdersOverlappingBoxes) {
  // Three boxes overlap at (25, 25); the highest z-index shows there whatever the document
  // order, and an in-flow box paints over a negative z-index.
  auto E = Engine("<body style='margin:0'>"
                  "<div style='position:absolute;z-index:3;left:20px;top:20px;width:20px;"
                  "height:20px;background:#FF0000'></div>"
                  "<div style='position:absolute;z-index:1;left:0;top:0;width:30px;height:30px;"
                  "background:#00FF00'></div>"
                  "<div style='position:absolute;z-index:2;left:10px;top:10px;width:30px;"
                  "height:30px;background:#0000FF'></div>"
                  "<div style='position:absolute;z-index:-1;left:60px;top:0;width:30px;"
                  "height:30px;background:#FF00FF'></div>"
                  "<div style='margin-left:70px;width:40px;height:10px;background:#00FFFF'></div>"
                  "</body>",
                  200);
  TPicture P = Paint(*E, 200, 50);
  ASSERT_GE(P.H, 40);
  EXPECT_EQ(P.At(5, 5), 0x00FF00u);
  EXPECT_EQ(P.At(15, 15), 0x0000FFu) << "2 over 1";
  // Box 3 covers 20 to 39 both ways, box 2 covers 10 to 39 and box 1 covers 0 to 29, so this is a
  // point all three share. At (35, 15) box 3 has not begun and box 1 has ended, which leaves box
  // 2.
  EXPECT_EQ(P.At(25, 25), 0xFF0000u) << "3 over 2 and 1";
  EXPECT_EQ(P.At(35, 15), 0x0000FFu);
  EXPECT_EQ(P.At(75, 5), 0x00FFFFu) << "in flow over z-index -1";
  // Left of the in-flow box, which starts at x = 70, and below its 10 rows: the box with the
  // negative z-index is still painted over the page.
  EXPECT_EQ(P.At(65, 20), 0xFF00FFu);
}

TEST(E2ePaint, RelativeOffsetMovesThePaint) {
  auto E = Engine("<body style='margin:0'><div style='position:relative;left:30px;top:10px;"
                  "width:20px;height:20px;background:#0000FF'></div></body>",
                  100);
  TPicture P = Paint(*E, 100, 40);
  ASSERT_GE(P.H, 40);
  // The moved box covers columns 30 to 49 and rows 10 to 29. This point would be blue if the box
  // were painted at its place in the flow, 0 to 19 both ways.
  EXPECT_EQ(P.At(10, 5), 0xFFFFFFu);
  EXPECT_EQ(P.At(40, 20), 0x0000FFu);
  EXPECT_EQ(P.At(40, 35), 0xFFFFFFu);
}

// ---- the tree builder's repairs, seen in the laid-out tree --------------------------------

TEST_F(E2eLayout, ParagraphEndsBeforeADivision) {
  // The div closes the open paragraph, so a and b end up in sibling blocks and c, which follows
  // the div, belongs to the body itself.
  TTree T = Dump(*this, "<p>a<div>b</div>c</p>");
  const TTree::TLine *A = T.Line("a "), *B = T.Line("b "), *C = T.Line("c ");
  ASSERT_TRUE(A && B && C) << T.Text;
  EXPECT_LT(A->Y, B->Y);
  EXPECT_LT(B->Y, C->Y);
  EXPECT_EQ(A->Depth, B->Depth) << "a and b each in a block of the body\n" << T.Text;
  EXPECT_EQ(C->Depth, A->Depth - 1) << "c directly in the body\n" << T.Text;
}

TEST_F(E2eLayout, TextBeforeTheBodyIsDropped) {
  TTree T = Dump(*this, "<html>x<body>y");
  // The count shows that x is gone from the tree altogether and was not moved into the body.
  ASSERT_EQ(T.Lines.size(), 1u) << T.Text;
  EXPECT_EQ(T.Lines[0].Text, "y ");
}

TEST_F(E2eLayout, FontSizeStepsAndLineBreaks) {
  TTree Plain = Dump(*this, "<body>n</body>");
  TTree Big = Dump(*this, "<body>n<font size=+2>big</font>n</body>");
  ASSERT_EQ(Plain.Lines.size(), 1u);
  ASSERT_EQ(Big.Lines.size(), 1u) << Big.Text;
  // Taking 96 pixels to the inch, 18 points are 24 pixels and 12 points are 16, a difference of
  // about 8. The margin of 4 leaves room for font metrics. Both documents must stay on one line
  // for the heights to be comparable.
  EXPECT_GT(Big.Lines[0].H, Plain.Lines[0].H + 4) << "size 5 is 18 points against 12";

  TTree Br = Dump(*this, "text<br>more");
  const TTree::TLine *A = Br.Line("text "), *B = Br.Line("more ");
  ASSERT_TRUE(A && B) << Br.Text;
  EXPECT_EQ(A->X, B->X);
  // The second line starts exactly where the first ends, so the break adds no extra space.
  EXPECT_EQ(B->Y, A->Y + A->H);
}

TEST_F(E2eLayout, PreformattedTextKeepsItsLines) {
  // The newline right after the opening tag is dropped, while the leading spaces of line2 are
  // kept. The empty line has no entry among the lines and shows up just as a gap before "end".
  TTree T = Dump(*this, "<pre>\nline1\n  line2\n\nend</pre>after", 100);
  std::vector<std::string> Texts;
  for (auto& L : T.Lines) Texts.push_back(L.Text);
  EXPECT_EQ(Texts, (std::vector<std::string>{"line1 ", "  line2 ", "end ", "after "})) << T.Text;
  const TTree::TLine *L1 = T.Line("line1 "), *L2 = T.Line("  line2 "), *End = T.Line("end ");
  ASSERT_TRUE(L1 && L2 && End);
  EXPECT_EQ(L2->Y, L1->Y + L1->H);
  // One line height for line2 itself and one for the empty line after it.
  EXPECT_EQ(End->Y, L2->Y + 2 * L2->H) << "the empty line keeps its height";
}

TEST(E2eText, ALongPlainTextLineStaysOneLine) {
  std::string Long;
  // Letters without any blank, 450 in all, far wider than the 300 pixels the text is measured at.
  for (int I = 0; I < 450; ++I) Long += char('a' + I % 26);
  pagivo::TnzoPagivo E;
  E.LoadFromString(pagivo::Utf8ToHt(Long + "\nsecond"), u"", pagivo::TextType);
  pagivo::TSize One = E.FullDisplaySize(300);
  // The same engine is loaded again with a short first line. The sizes are stored by value, so the
  // first result survives the reload.
  E.LoadFromString(u"x\nsecond", u"", pagivo::TextType);
  pagivo::TSize Short = E.FullDisplaySize(300);
  EXPECT_EQ(One.cy, Short.cy) << "no wrapping: still two lines";
  // At a low estimate of 5 pixels per letter the line is over 2250 wide, so a result cut to the
  // 300 pixels asked for would fail.
  EXPECT_GT(One.cx, 450 * 5) << "the whole line is laid out";
}

TEST_F(E2eLayout, PlainTextFileThroughTheProgram) {
  std::string Long;
  for (int I = 0; I < 450; ++I) Long += char('a' + I % 26);
  Write("long.txt", Long + "\n<b>not a tag</b>\n");
  // The same check from the command line, where no document type is given. Read as HTML, the tags
  // in the second line would be taken as markup.
  TRun R = Pagivo("measure long.txt --layout described -w 300", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  int W = 0, H = 0;
  // Both numbers, width then height, must be read; otherwise W or H would keep its zero and the
  // limit on the height would pass for nothing.
  ASSERT_EQ(std::sscanf(R.Out.c_str(), "%d %d", &W, &H), 2) << R.Out;
  EXPECT_GT(W, 450 * 5);
  EXPECT_LT(H, 80) << "two lines";
  TPicture P = Render("long.txt", 300);
  // The content is wider than 2250 pixels, but the rendered picture keeps the width asked for.
  EXPECT_EQ(P.W, 300);
  EXPECT_FALSE(P.InkRows(0xFFFFFF).empty());
}

TEST(E2eAnchors, NamedAnchorWithAHash) {
  // The first anchor's name itself starts with a hash. It has to be found both with and without
  // one, and an id must serve as a target just as a name does.
  auto E = Engine("<a name=#Top>top</a><p>x</p><a id=down>d</a>", 300);
  EXPECT_TRUE(E->PositionTo(u"Top"));
  EXPECT_TRUE(E->PositionTo(u"#Top"));
  EXPECT_TRUE(E->PositionTo(u"down"));
  EXPECT_FALSE(E->PositionTo(u"nowhere"));
}
