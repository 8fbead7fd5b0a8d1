// Style sheets through the whole path: a style element, a linked sheet and media queries,
// checked on the rendered pictures.
#include <algorithm>
#include <set>

#include "e2e_util.h"

using namespace e2e;

namespace {

constexpr uint32_t kPage = 0xFFFFE0, kBlue = 0x0000FF, kGreen = 0x00FF00;

// The fixture's box: border box 40,10 110 x 60 with a 5-pixel green border round blue, on a
// light yellow page; below it a 40-pixel red heading 30 pixels from the left, 90 from the top.
void ExpectStyledPage(const TPicture& P) {
  ASSERT_EQ(P.W, 300);
  EXPECT_EQ(P.At(0, 0), kPage) << "body background";
  EXPECT_EQ(P.At(20, 40), kPage) << "left of the box: its left margin";
  EXPECT_EQ(P.At(60, 5), kPage) << "above the box: its top margin";
  EXPECT_EQ(P.At(42, 40), kGreen) << "left border";
  EXPECT_EQ(P.At(90, 12), kGreen) << "top border";
  EXPECT_EQ(P.At(147, 40), kGreen) << "right border";
  EXPECT_EQ(P.At(90, 67), kGreen) << "bottom border";
  EXPECT_EQ(P.At(90, 40), kBlue) << "background inside";
  EXPECT_EQ(P.At(151, 40), kPage) << "the box is 110 wide with its borders";
  EXPECT_EQ(P.At(90, 71), kPage) << "the box is 60 high with its borders";

  // The heading: red ink, nothing left of x = 30, and about 40 pixels of font size.
  auto Red = [](uint32_t C) { return (C >> 16) > 0xA0 && ((C >> 8) & 255) < 0x60 && (C & 255) < 0x60; };
  EXPECT_TRUE(P.Any(30, 90, 120, P.H, Red)) << "red heading text";
  EXPECT_FALSE(P.Any(0, 72, 29, P.H, [](uint32_t C) { return C != kPage; }))
      << "heading starts at its left margin";
  std::vector<int> Ink = P.InkRows(kPage, 72);
  ASSERT_FALSE(Ink.empty());
  EXPECT_GE(Ink.front(), 90) << "heading below its top margin";
  int CapHeight = Ink.back() - Ink.front() + 1;
  EXPECT_GT(CapHeight, 22) << "capitals of a 40 px font";
  EXPECT_LT(CapHeight, 40);
}

}  // namespace

struct E2eStyles : TScratch {};

TEST_F(E2eStyles, StyleElementAndLinkedSheetRenderAlike) {
  for (auto F : {"styled.html", "styled_linked.html", "styled.css"}) CopyData(F);
  TPicture Inline = Render("styled.html", 300);
  {
    SCOPED_TRACE("style element");
    ExpectStyledPage(Inline);
  }
  TPicture Linked = Render("styled_linked.html", 300);
  {
    SCOPED_TRACE("linked sheet");
    ExpectStyledPage(Linked);
  }
  EXPECT_TRUE(Inline == Linked) << "the same rules give the same picture";
}

TEST_F(E2eStyles, AMissingLinkedSheetLeavesTheDefaults) {
  Write("doc.html",
        "<html><head><link rel=stylesheet href=absent.css></head><body style='margin:0'>"
        "<div style='height:10px;background:#00FF00'></div></body></html>");
  TPicture P = Render("doc.html", 100);
  ASSERT_GE(P.H, 10);
  EXPECT_EQ(P.At(50, 5), kGreen);
}

// The viewport's width is what media queries see.
TEST(E2eMedia, MinWidthQueryFollowsTheViewerWidth) {
  const std::string Doc =
      "<html><head><style>body { margin: 0 } div { height: 20px; background-color: #FF0000 }"
      "@media screen and (min-width: 500px) { div { background-color: #0000FF } }"
      "@media print { div { background-color: #00FF00 } }"
      "</style></head><body><div></div></body></html>";
  struct TCase {
    int Viewport;
    uint32_t Colour;
  };
  for (TCase C : {TCase{400, 0xFF0000}, TCase{499, 0xFF0000}, TCase{500, kBlue},
                  TCase{600, kBlue}}) {
    auto E = Engine(Doc, C.Viewport);
    TPicture P = Paint(*E, 600);
    ASSERT_GE(P.H, 20) << C.Viewport;
    EXPECT_EQ(P.At(300, 10), C.Colour) << "viewport " << C.Viewport;
  }
}

// A linked sheet is read, and a style element applied, only when its media list matches.
TEST_F(E2eStyles, MediaOfLinkedSheetsAndStyleElements) {
  Write("blue.css", "div { background: #0000FF }");
  Write("green.css", "div { background: #00FF00 }");
  struct TCase {
    const char* Head;
    uint32_t Colour;
  } Cases[] = {
      {"<link rel=stylesheet href=blue.css media=screen>", kBlue},
      {"<link rel=stylesheet href=blue.css media=print>", 0xFF0000},
      {"<link rel=stylesheet href=blue.css media='screen and (min-width: 500px)'>", kBlue},
      {"<link rel=stylesheet href=blue.css media='screen and (min-width: 900px)'>", 0xFF0000},
      {"<link rel=StyleSheet href=green.css><link rel=stylesheet href=blue.css>", kBlue},
      {"<style media=print>div { background: #00FF00 }</style>", 0xFF0000},
      {"<style media='screen, print'>div { background: #00FF00 }</style>", kGreen},
      {"<style media='not print'>div { background: #00FF00 }</style>", kGreen},
  };
  for (const TCase& C : Cases) {
    std::string Doc = std::string("<html><head><style>body{margin:0} div{height:20px;"
                                  "background:#FF0000}</style>") +
                      C.Head + "</head><body><div></div></body></html>";
    auto E = Engine(Doc, 600, (Dir / "doc.html").string());
    TPicture P = Paint(*E, 600);
    ASSERT_GE(P.H, 20) << C.Head;
    EXPECT_EQ(P.At(300, 10), C.Colour) << C.Head;
  }
}

TEST_F(E2eStyles, MalformedSheetsDoNotStopTheDocument) {
  // Each sheet is broken in its own way; the rule after the damage or the inline style still
  // paints the division green, and the program never fails.
  const char* Sheets[] = {
      "div { color: red",                               // unbalanced brace at the end
      "p { content: \"unterminated } div { x: y }",     // unbalanced quote
      "@foo bar { baz } @import 'x.css'; @media {",     // stray at-rules
      "div { font-size: 99999999999999999999999px; z-index: -99999999999999999999 }",
      "/* unterminated comment",
  };
  for (const char* S : Sheets) {
    Write("doc.html", std::string("<html><head><style>") + S +
                          "</style></head><body style='margin:0'>"
                          "<div style='height:10px;background:#00FF00'></div>x</body></html>");
    TRun R = Pagivo("render doc.html -w 200 -o out.png --margin-width 0 --margin-height 0", Dir);
    ASSERT_NE(R.Code, -1) << S;
    if (R.Code != 0) {
      EXPECT_FALSE(R.Err.empty()) << "a failure says why: " << S;
      continue;
    }
    TPicture P;
    ASSERT_TRUE(ReadPng(Dir / "out.png", P)) << S;
    EXPECT_EQ(P.At(100, 5), kGreen) << S;
  }
}

// Lengths far beyond any page are bounded, so the box still paints.
TEST_F(E2eStyles, AHugeWidthStillPaintsTheBackground) {
  for (const char* W : {"99999999999999999999999px", "3000000000px", "9000000px"}) {
    Write("doc.html", std::string("<html><head><style>div { width: ") + W +
                          " }</style></head><body style='margin:0'>"
                          "<div style='height:10px;background:#00FF00'></div></body></html>");
    TPicture P = Render("doc.html", 200);
    ASSERT_GE(P.H, 10) << W;
    EXPECT_EQ(P.At(100, 5), kGreen) << W;
  }
}

TEST_F(E2eStyles, RenderCommandQueriesAtItsWidth) {
  Write("doc.html",
        "<html><head><style>body{margin:0} div{height:20px;background:#FF0000}"
        "@media screen and (min-width: 500px) { div { background-color: #0000FF } }"
        "</style></head><body><div></div></body></html>");
  EXPECT_EQ(Render("doc.html", 400).At(200, 10), 0xFF0000u);
  EXPECT_EQ(Render("doc.html", 600).At(200, 10), kBlue);
}

namespace {

// Renders a body without margins at Width pixels on a white page.
TPicture Body(const std::string& Style, const std::string& Content, int Width = 300) {
  auto E = Engine("<html><head><style>body { margin: 0 } " + Style + "</style></head><body>" +
                      Content + "</body></html>",
                  Width);
  return Paint(*E, Width);
}

// The ink of a picture: every pixel that is not white.
struct TInk {
  int Count = 0, X0 = 1 << 30, Y0 = 1 << 30, X1 = -1, Y1 = -1;
  explicit TInk(const TPicture& P, uint32_t Page = 0xFFFFFF) {
    for (int Y = 0; Y < P.H; ++Y)
      for (int X = 0; X < P.W; ++X)
        if (P.At(X, Y) != Page) {
          ++Count;
          X0 = std::min(X0, X), X1 = std::max(X1, X), Y0 = std::min(Y0, Y), Y1 = std::max(Y1, Y);
        }
  }
  int Width() const { return X1 - X0 + 1; }
  int Height() const { return Y1 - Y0 + 1; }
};

// The mean column of the ink in row Y, -1 when the row has none.
double MeanInkColumn(const TPicture& P, int Y) {
  double Sum = 0;
  int N = 0;
  for (int X = 0; X < P.W; ++X)
    if (P.At(X, Y) != 0xFFFFFF) Sum += X, ++N;
  return N ? Sum / N : -1;
}

}  // namespace

// Each border style of a 6-pixel border round a white box 10 pixels from the page's corner,
// read along the middle row of the top border and down the middle of the box.
TEST(E2eStyleBorders, EachStylePaintsItsPattern) {
  constexpr uint32_t kNavy = 0x000080, kDark = 0x000050, kLight = 0x8080C0, kPage = 0xFFFFE0;
  auto TopRow = [](const TPicture& P, uint32_t C) {
    int N = 0;
    for (int X = 20; X < 112; ++X) N += P.At(X, 12) == C;
    return N;
  };
  for (const char* Style :
       {"solid", "dashed", "dotted", "double", "inset", "outset", "groove", "ridge", "none"}) {
    SCOPED_TRACE(Style);
    TPicture P = Body(std::string("body { background: #FFFFE0 } div { margin: 10px; width: 100px;"
                                  " height: 20px; background: #FFFFFF; border: 6px ") +
                          Style + " #000080 }",
                      "<div></div>", 200);
    const std::string S = Style;
    if (S == "none") {
      EXPECT_EQ(P.H, 40) << "no border takes no room";
      EXPECT_EQ(P.At(12, 12), 0xFFFFFFu);
      continue;
    }
    ASSERT_EQ(P.H, 52) << "20 + 2 x 6 + 2 x 10";
    EXPECT_EQ(P.At(60, 5), kPage);
    EXPECT_EQ(P.At(60, 25), 0xFFFFFFu) << "inside the border";
    if (S == "solid") {
      EXPECT_EQ(TopRow(P, kNavy), 92);
      EXPECT_EQ(P.At(60, 40), kNavy);
      EXPECT_EQ(P.At(12, 30), kNavy);
    } else if (S == "dashed" || S == "dotted") {
      int N = TopRow(P, kNavy);
      EXPECT_GT(N, 20) << "marks";
      EXPECT_LT(N, 80) << "gaps";
      EXPECT_EQ(TopRow(P, 0xFFFFFF) + N, 92) << "gaps show the box's background";
    } else if (S == "double") {
      // Two lines of 2 pixels with a gap of 2 between them.
      for (int Y : {10, 11, 14, 15}) EXPECT_EQ(P.At(60, Y), kNavy) << Y;
      for (int Y : {12, 13}) EXPECT_EQ(P.At(60, Y), 0xFFFFFFu) << Y;
    } else {
      // 3-D styles: darker and lighter tones of the colour. Inset and groove are dark at the
      // top's outer edge, outset and ridge light; groove and ridge swap the tones half way.
      bool DarkTop = S == "inset" || S == "groove";
      bool Split = S == "groove" || S == "ridge";
      uint32_t TopOuter = DarkTop ? kDark : kLight, TopInner = Split ? (DarkTop ? kLight : kDark) : TopOuter;
      EXPECT_EQ(P.At(60, 10), TopOuter);
      EXPECT_EQ(P.At(60, 15), TopInner);
      uint32_t BottomOuter = S == "inset" ? kLight : S == "outset" ? kDark : DarkTop ? kLight : kDark;
      EXPECT_EQ(P.At(60, 41), BottomOuter);
      EXPECT_EQ(P.At(10, 30), TopOuter) << "the left side goes with the top";
    }
  }
}

// Families, weight, slant, decoration, case and spacing of a style element each change the
// ink the way the property says.
TEST(E2eStyleFonts, FontPropertiesShowInTheInk) {
  auto Text = [](const std::string& Css, const std::string& Words = "mmmm nnnn") {
    return Body("div { font-size: 20px; " + Css + " }", "<div>" + Words + "</div>");
  };
  TInk Plain(Text(""));

  // A monospace family gives i and m the same advance; the default serif does not.
  EXPECT_LT(std::abs(TInk(Text("font-family: monospace", "iiiiiiiiii")).X1 -
                     TInk(Text("font-family: monospace", "mmmmmmmmmm")).X1), 6);
  EXPECT_GT(TInk(Text("", "mmmmmmmmmm")).X1 - TInk(Text("", "iiiiiiiiii")).X1, 60);

  EXPECT_GT(TInk(Text("font-weight: bold")).Count, Plain.Count * 11 / 10) << "bold strokes";
  EXPECT_GT(TInk(Text("font-weight: 700")).Count, Plain.Count * 11 / 10) << "a numeric weight";

  // Italic leans: the strokes of l sit further right at the top than at the bottom.
  TPicture Upright = Text("font-size: 40px", "llll"), Slanted = Text("font-size: 40px; font-style: italic", "llll");
  TInk UI(Upright), SI(Slanted);
  EXPECT_LT(std::abs(MeanInkColumn(Upright, UI.Y0 + 2) - MeanInkColumn(Upright, UI.Y1 - 2)), 1.5);
  EXPECT_GT(MeanInkColumn(Slanted, SI.Y0 + 2) - MeanInkColumn(Slanted, SI.Y1 - 2), 3);

  // An underline adds ink below letters without descenders; line-through inside them.
  TInk Under(Text("text-decoration: underline"));
  EXPECT_GT(Under.Y1, Plain.Y1);
  EXPECT_GT(Under.Width(), Plain.Width() - 2);
  TInk Through(Text("text-decoration: line-through"));
  EXPECT_EQ(Through.Y1, Plain.Y1);
  EXPECT_GT(Through.Count, Plain.Count);

  // text-transform paints exactly what capitals would.
  EXPECT_TRUE(Text("text-transform: uppercase") == Text("", "MMMM NNNN"));
  EXPECT_GT(TInk(Text("letter-spacing: 5px")).Width(), Plain.Width() + 30) << "7 gaps of 5";
  EXPECT_NEAR(TInk(Text("font-size: 40px")).Height(), 2 * Plain.Height(), 3);
  TInk Shorthand(Text("font: italic bold 40px Times New Roman, serif"));
  EXPECT_NEAR(Shorthand.Height(), 2 * Plain.Height(), 3) << "the shorthand's size";
}

// Text in a span of size 0 takes next to no room and shows no letters.
TEST(E2eStyleFonts, SizeZeroHidesItsText) {
  TInk Without(Body("div { font-size: 40px }", "<div>ab</div>"));
  TInk With(Body("div { font-size: 40px } span { font-size: 0 }",
                 "<div>a<span>WWWW</span>b</div>"));
  EXPECT_LE(With.Width() - Without.Width(), 6);
  EXPECT_EQ(With.Height(), Without.Height());
}

// Margins in their units, auto margins and paddings, read off the painted backgrounds.
TEST(E2eStyleBoxes, MarginsAndPaddingsMoveTheBackground) {
  struct TCase {
    const char* Css;
    int X0, Y0, X1, Y1;  // the green background's extent
  } Cases[] = {
      {"margin: 0 auto; width: 100px", 100, 0, 199, 19},
      {"margin-left: auto; width: 100px", 200, 0, 299, 19},
      {"margin: 5px 10% 0 2em; font-size: 10px", 20, 5, 269, 24},
      {"padding: 10px; width: 50px", 0, 0, 69, 39},
      {"margin: 0 0 0 30px; padding: 0 5px; width: 50%", 30, 0, 189, 19},
      {"box-sizing: border-box; width: 100px; padding: 0 20px", 0, 0, 99, 19},
      // a negative padding is invalid and dropped: the one declared before it stays
      {"width: 50px; padding-left: 5px; padding-left: -20px", 0, 0, 54, 19},
      {"width: 50px; padding: 4px; padding: 5px -1px", 0, 0, 57, 27},
  };
  for (const TCase& C : Cases) {
    TPicture P = Body(std::string("div { height: 20px; background: #00FF00; ") + C.Css + " }",
                      "<div></div>");
    TInk Green(P);
    EXPECT_EQ(Green.X0, C.X0) << C.Css;
    EXPECT_EQ(Green.Y0, C.Y0) << C.Css;
    EXPECT_EQ(Green.X1, C.X1) << C.Css;
    EXPECT_EQ(Green.Y1, C.Y1) << C.Css;
    EXPECT_EQ(Green.Count, Green.Width() * Green.Height()) << "one solid rectangle: " << C.Css;
  }
}

// Which rule wins, seen on the painted background of a box: the order of look-ups, the
// important flag, the style attribute and contextual rules.
TEST(E2eStyleCascade, TheWinningRulePaintsTheBox) {
  constexpr uint32_t kR = 0xFF0000, kG = 0x00FF00, kB = 0x0000FF;
  struct TCase {
    const char* Css;
    const char* Html;
    uint32_t Colour;
  } Cases[] = {
      {"div { background: #FF0000 } .c { background: #00FF00 }", "<div class=c></div>", kG},
      {".c { background: #00FF00 } #i { background: #0000FF }", "<div class=c id=i></div>", kB},
      {"div { background: #FF0000 !important } #i { background: #0000FF }", "<div id=i></div>", kR},
      {"div { background: #FF0000 }", "<div style='background: #0000FF'></div>", kB},
      {"div { background: #FF0000 !important }", "<div style='background: #0000FF'></div>", kR},
      {"section div, p div { background: #00FF00 } div { background: #FF0000 }",
       "<p><div></div></p>", kR},
      {"div div { background: #00FF00 } div { background: #FF0000 }",
       "<div style='background: none'><div></div></div>", kG},
      {"body > div { background: #0000FF }", "<div></div>", kB},
      {"span > div { background: #0000FF } div { background: #FF0000 }", "<div></div>", kR},
      {"DIV.A.B { background: #00FF00 }", "<div class='b a'></div>", kG},
      {"@media print { div { background: #FF0000 } } div { background: #0000FF }", "<div></div>", kB},
      {"/* div { background: #FF0000 } */ div { background: #00FF00 }", "<div></div>", kG},
  };
  for (const TCase& C : Cases) {
    TPicture P = Body(std::string("div { height: 20px } ") + C.Css, C.Html);
    ASSERT_GE(P.H, 20) << C.Css;
    EXPECT_EQ(P.At(150, P.H - 10), C.Colour) << C.Css << " / " << C.Html;
  }
}

// Colours reach the text: inherited from the parent, "inherit" keeps the parent's, links
// take the link colour unless a rule for a sets another, and a span's background paints
// behind its text.
TEST(E2eStyleCascade, TextColoursAndBackgrounds) {
  auto InkColours = [](const TPicture& P) {
    std::set<uint32_t> S;
    for (uint32_t C : P.Px)
      if (C != 0xFFFFFF) S.insert(C);
    return S;
  };
  auto Pure = [&](const TPicture& P, uint32_t C) {
    // The darkest ink pixel is the text colour itself (anti-aliasing only lightens it).
    std::set<uint32_t> S = InkColours(P);
    return !S.empty() && S.count(C) && std::all_of(S.begin(), S.end(), [&](uint32_t X) {
      for (int Sh : {0, 8, 16})
        if (((X >> Sh) & 255) < ((C >> Sh) & 255)) return false;
      return true;
    });
  };
  EXPECT_TRUE(Pure(Body("div { color: #CC0000; font-size: 30px }", "<div><p>Text</p></div>"), 0xCC0000));
  for (const char* Keep : {"inherit", "currentColor"})
    EXPECT_TRUE(Pure(Body(std::string("div { color: #0000CC; font-size: 30px } p { color: ") + Keep +
                              " }",
                          "<div><p>Text</p></div>"), 0x0000CC)) << Keep;
  EXPECT_TRUE(Pure(Body("a { color: #008000; text-decoration: none; font-size: 30px }",
                        "<a href='x.html'>Link</a>"), 0x008000));
  TPicture Span = Body("div { font-size: 30px } span { background-color: #FFFF00 }",
                       "<div>ab <span>cd</span> ef</div>");
  TInk Text(Span);
  int Yellow = 0, YX0 = Span.W, YX1 = -1;
  for (int Y = 0; Y < Span.H; ++Y)
    for (int X = 0; X < Span.W; ++X)
      if (Span.At(X, Y) == 0xFFFF00) ++Yellow, YX0 = std::min(YX0, X), YX1 = std::max(YX1, X);
  EXPECT_GT(Yellow, 200) << "behind the span's letters";
  EXPECT_GT(YX0, Text.X0 + 20) << "not behind the words before it";
  EXPECT_LT(YX1, Text.X1 - 20) << "nor after it";
}

// A linked sheet in a folder of its own finds its pictures relative to itself, and the
// background's position and repetition put the 2 x 2 tile where they say, over the box's
// colour.
TEST_F(E2eStyles, BackgroundPicturesOfALinkedSheet) {
  std::filesystem::create_directories(Dir / "css");
  std::filesystem::create_directories(Dir / "img");
  std::filesystem::copy_file(std::filesystem::path(kData) / "tile.png", Dir / "img" / "tile.png");
  struct TCase {
    const char* Background;
    int X0, Y0, X1, Y1;  // where the tile's pixels lie; the rest of the 100 x 20 box is blue
  } Cases[] = {
      {"url(../img/tile.png)", 0, 0, 99, 19},
      {"#0000FF url('../img/tile.png') no-repeat right bottom", 98, 18, 99, 19},
      {"#0000FF url(\"../img/tile.png\") no-repeat center", 49, 9, 50, 10},
      {"#0000FF url(../img/tile.png) repeat-x", 0, 0, 99, 1},
      {"#0000FF url(../img/tile.png) repeat-y 10px 0", 10, 0, 11, 19},
      {"#0000FF url(../img/tile.png) no-repeat 50% 100%", 49, 18, 50, 19},
  };
  for (const TCase& C : Cases) {
    Write("css/sheet.css", std::string("body { margin: 0 } div { height: 20px; width: 100px; "
                                       "background: ") + C.Background + " }");
    Write("doc.html", "<html><head><link rel=stylesheet href='css/sheet.css'></head>"
                      "<body><div></div></body></html>");
    TPicture P = Render("doc.html", 100);
    ASSERT_GE(P.H, 20) << C.Background;
    int Off = 0, Tile = 0;
    for (int Y = 0; Y < 20; ++Y)
      for (int X = 0; X < 100; ++X) {
        bool Inside = X >= C.X0 && X <= C.X1 && Y >= C.Y0 && Y <= C.Y1;
        uint32_t Px = P.At(X, Y);
        if (Inside) Tile += Px != kBlue;
        else Off += Px != kBlue;
      }
    EXPECT_EQ(Off, 0) << "blue outside the tiles: " << C.Background;
    EXPECT_EQ(Tile, (C.X1 - C.X0 + 1) * (C.Y1 - C.Y0 + 1)) << "the tile's pixels: " << C.Background;
  }
}
