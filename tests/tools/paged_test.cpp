// HTML into pages through the program: page geometry, where pages are cut, repeated table
// header rows, break properties, headers and footers, links and the outline, bad input.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "e2e_util.h"

using namespace e2e;

namespace {

// Drives the program's render and report commands on HTML put into a scratch folder and judges the
// resulting files from outside, with pdfinfo, pdftotext, pdffonts and a PNG reader. A typical test
// writes its input, calls Render, which insists on exit code 0, and then searches the strings
// PageTexts returns. PageTexts asks Pages for the count and calls pdftotext page by page; these
// tools go through Shell, which works inside Dir, so tests pass bare file names. Vector index 0 is
// page 1, which is why messages print I + 1.
struct Paged : TScratch {
  // The text of every page of a PDF (pdftotext, one call per page).
  std::vector<std::string> PageTexts(const std::string& Pdf) {
    std::vector<std::string> R;
    // Pages gives 0 when pdfinfo prints no page count, so the result is then empty. Tests that
    // index a page assert a minimum size first.
    const int N = Pages(Pdf);
    for (int I = 1; I <= N; ++I) {
      TRun T = Shell("pdftotext -layout -f " + std::to_string(I) + " -l " + std::to_string(I) +
                     " '" + Pdf + "' -");
      R.push_back(T.Out);
    }
    return R;
  }
  TRun Shell(const std::string& Cmd) {
    fs::path OutF = Dir / ".sh-out";
    TRun R;
    // The redirection follows Cmd, so only the output of its last command is captured. Standard
    // error is dropped: a tool that fails shows up as missing text.
    const std::string Line =
        "cd '" + Dir.string() + "' && " + Cmd + " >'" + OutF.string() + "' 2>/dev/null";
    int St = std::system(Line.c_str());
    // system() returns a wait status, not an exit code: on Linux an exit code of 1 arrives as 256
    // until WEXITSTATUS unpacks it.
    R.Code = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
    R.Out = Slurp(OutF);
    fs::remove(OutF);
    return R;
  }
  std::string Info(const std::string& Pdf) { return Shell("pdfinfo '" + Pdf + "'").Out; }
  int Pages(const std::string& Pdf) {
    std::smatch M;
    // The match results point into this string, so it has to be a named variable that outlives the
    // use of M.
    std::string I = Info(Pdf);
    return std::regex_search(I, M, std::regex("Pages: +([0-9]+)")) ? std::stoi(M[1]) : 0;
  }
  std::string PageSize(const std::string& Pdf) {
    std::smatch M;
    std::string I = Info(Pdf);
    // The size is returned as pdfinfo prints it, such as "612 x 792", and compared as text. A
    // paper name printed after "pts" is left out.
    return std::regex_search(I, M, std::regex("Page size: +([0-9.]+ x [0-9.]+) pts"))
               ? std::string(M[1])
               : std::string();
  }
  void Render(const std::string& Args) {
    TRun R = Pagivo("render " + Args, Dir);
    // A fatal assertion needs a void function and returns from Render only; the calling test
    // carries on with its next line.
    ASSERT_EQ(R.Code, 0) << Args << ": " << R.Err;
  }
  // How many times Needle appears in Text (not followed by a digit, so "Line 1" is not found
  // in "Line 12").
  static int Count(const std::string& Text, const std::string& Needle) {
    int N = 0;
    for (size_t P = Text.find(Needle); P != std::string::npos; P = Text.find(Needle, P + 1)) {
      const size_t E = P + Needle.size();
      if (E < Text.size() && std::isdigit(static_cast<unsigned char>(Text[E]))) continue;
      ++N;
    }
    return N;
  }
};

// Every line of the manual page's source text is on exactly one page, whole.
TEST_F(Paged, ManualPageIntoA4PagesCutsNoLine) {
  CopyData("manual.html");
  Render("manual.html -o man.pdf");
  // 210 mm and 297 mm in points: 210 * 72 / 25.4 = 595.276 and 297 * 72 / 25.4 = 841.89.
  EXPECT_EQ(PageSize("man.pdf"), "595.276 x 841.89");
  const std::vector<std::string> Texts = PageTexts("man.pdf");
  ASSERT_GE(Texts.size(), 5u);
  // The source lines: "L0001 the option ..." up to the end of the line.
  const std::string Source = Slurp(Dir / "manual.html");
  // The match runs over lower-case letters and spaces and has to end in a letter, so it stops
  // before punctuation or markup and carries no trailing space.
  std::regex Line("L[0-9]{4} [a-z ]+[a-z]");
  int Lines = 0;
  for (auto It = std::sregex_iterator(Source.begin(), Source.end(), Line);
       It != std::sregex_iterator(); ++It) {
    ++Lines;
    const std::string L = It->str();
    int Where = 0;
    // Summing over the pages catches both faults: a line lost or cut in two adds up to 0, one
    // shown on two pages to 2.
    for (const std::string& T : Texts) Where += Count(T, L);
    EXPECT_EQ(Where, 1) << L;
  }
  // Keeps the loop above from passing emptily if the pattern ever stops matching the sample
  // document.
  EXPECT_GT(Lines, 400);
  // Every page but the last is well filled: no nearly empty page.
  for (size_t I = 0; I + 1 < Texts.size(); ++I)
    EXPECT_GT(Count(Texts[I], "\n"), 35) << "page " << I + 1;
}

// PNG pages keep their ink inside the margins asked for.
TEST_F(Paged, PngPagesInsideTheirMargins) {
  CopyData("manual.html");
  Render("manual.html --page-margin 20mm -o 'page-%03d.png'");
  TPicture P;
  ASSERT_TRUE(ReadPng(Dir / "page-001.png", P));
  ASSERT_TRUE(fs::exists(Dir / "page-002.png"));
  // A4 at 96 pixels per inch is 793.7 by 1122.5 pixels, rounded to whole pixels.
  EXPECT_EQ(P.W, 794);
  EXPECT_EQ(P.H, 1123);
  const int M = 75;  // 20mm at 96 per inch is 75.6 pixels
  // Anything but pure white counts as ink, so even a faint blended edge inside a margin fails the
  // test.
  auto Ink = [](uint32_t C) { return C != 0xFFFFFF; };
  // The four numbers are left, top, right and bottom of the area searched.
  EXPECT_FALSE(P.Any(0, 0, P.W, M, Ink)) << "ink in the top margin";
  EXPECT_FALSE(P.Any(0, P.H - M, P.W, P.H, Ink)) << "ink in the bottom margin";
  EXPECT_FALSE(P.Any(0, 0, M, P.H, Ink)) << "ink in the left margin";
  // A blank page would satisfy the margin checks above; this one demands ink between them.
  EXPECT_TRUE(P.Any(M, M, P.W - M, P.H - M, Ink));
  // Without a width in the pattern the numbers are not padded, so the tenth page is p10 while the
  // first stays p1.
  Render("manual.html -o 'p%d.png'");
  EXPECT_TRUE(fs::exists(Dir / "p1.png"));
  EXPECT_TRUE(fs::exists(Dir / "p10.png"));
}

TEST_F(Paged, PageSizeFromTheDocumentAndTheOptions) {
  Write("plain.html", "<p>Hello</p>");
  Write("at.html",
        "<style>@page { size: A5 landscape; margin: 5mm }</style><p>Hello</p>");
  // Sizes are in points, 72 to the inch: 100x150mm becomes 283.465 x 425.197, and 8.5x11in gives
  // 612 x 792, which --landscape swaps. The at.html rows fix the precedence: option first, then
  // @page, then the A4 default.
  struct Case {
    const char* File;
    const char* Options;
    const char* Size;
  } Cases[] = {
      {"plain.html", "", "595.276 x 841.89"},                         // A4 by default
      {"plain.html", "--landscape", "841.89 x 595.276"},
      {"plain.html", "--page-size letter", "612 x 792"},
      {"plain.html", "--page-size 100x150mm", "283.465 x 425.197"},
      {"plain.html", "--page-size 8.5x11in --landscape", "792 x 612"},
      {"at.html", "", "595.276 x 419.528"},                            // @page wins
      {"at.html", "--page-size A4", "595.276 x 841.89"},              // the option wins
  };
  for (const Case& C : Cases) {
    Render(std::string(C.File) + " " + C.Options + " -o out.pdf");
    EXPECT_EQ(PageSize("out.pdf"), C.Size) << C.File << " " << C.Options;
  }
}

TEST_F(Paged, LongTableRepeatsItsHeaderAndCutsNoRow) {
  std::string Rows;
  for (int I = 1; I <= 300; ++I)
    Rows += "<tr><td>Row " + std::to_string(I) + "</td><td>value " + std::to_string(I * 7) +
            "</td></tr>";
  // The footer row stands before the body in the source, yet it is expected once on every page, as
  // the header row is.
  Write("t.html", "<table border=1><thead><tr><th>Name</th><th>Amount</th></tr></thead>"
                  "<tfoot><tr><td colspan=2>Carried over</td></tr></tfoot><tbody>" +
                      Rows + "</tbody></table>");
  Render("t.html -o t.pdf");
  const std::vector<std::string> Texts = PageTexts("t.pdf");
  // With fewer pages the repetition below would hardly be tested.
  ASSERT_GE(Texts.size(), 4u);
  for (size_t I = 0; I < Texts.size(); ++I) {
    EXPECT_EQ(Count(Texts[I], "Name"), 1) << "page " << I + 1;
    EXPECT_EQ(Count(Texts[I], "Carried over"), 1) << "page " << I + 1;
  }
  for (int I = 1; I <= 300; ++I) {
    // The space at the end closes the number, so "Row 1 " does not match "Row 12". Count's own
    // digit check looks only at the character after the whole needle.
    const std::string Row = "Row " + std::to_string(I) + " ";
    int N = 0;
    for (const std::string& T : Texts) N += Count(T, Row);
    EXPECT_EQ(N, 1) << Row;
  }
}

// A document that starts with a bordered table fills its first page.
TEST_F(Paged, BorderedTableAtTheStartFillsTheFirstPage) {
  std::string Rows;
  for (int I = 1; I <= 120; ++I) Rows += "<tr><td>Cell " + std::to_string(I) + "</td></tr>";
  Write("b.html", "<table border=2 style='border-left:8px solid navy'>" + Rows + "</table>");
  Render("b.html -o b.pdf");
  const std::vector<std::string> Texts = PageTexts("b.pdf");
  ASSERT_GE(Texts.size(), 2u);
  // A table moved whole to the next page would leave no cells here. The space after "Cell" lets
  // every numbered row count.
  EXPECT_GT(Count(Texts[0], "Cell"), 30);
}

TEST_F(Paged, BreakProperties) {
  std::string Filler;
  for (int I = 0; I < 30; ++I) Filler += "<p>Filler paragraph " + std::to_string(I) + "</p>";
  std::string Kept;
  for (int I = 0; I < 12; ++I) Kept += "Kept line " + std::to_string(I) + "<br>";
  // Five breaks are forced, on a heading, a div, a list item, an inline picture and a table row,
  // because each kind of element has to honour the property. The picture is a data URI, so the
  // test needs no second file.
  Write("br.html",
        "<p>First page</p><h2 style='page-break-before: always'>Chapter two</h2>" + Filler +
            "<div style='page-break-inside: avoid; border: 1px solid'>" + Kept +
            "</div><div style='break-before: page'>Chapter three</div>"
            "<ul><li>Item one</li><li style='break-before: page'>Item two</li></ul>"
            "<p>Before the picture</p><p><img style='page-break-before: always' width=20 "
            "height=20 src='data:image/gif;base64,"
            "R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw=='>"
            " After the picture</p><table><tr><td>Row A</td></tr>"
            "<tr style='page-break-before: always'><td>Row B</td></tr></table>");
  Render("br.html -o br.pdf");
  const std::vector<std::string> T = PageTexts("br.pdf");
  ASSERT_GE(T.size(), 5u);
  EXPECT_NE(T[0].find("First page"), std::string::npos);
  EXPECT_EQ(T[0].find("Chapter two"), std::string::npos);
  EXPECT_NE(T[1].find("Chapter two"), std::string::npos);
  // The kept block is whole on one page.
  int Whole = 0;
  // The && gives 0 or 1, so each page holding both the first and the last line of the block adds
  // one. As the lines run in order, both ends on one page mean the whole block is there.
  for (const std::string& P : T) Whole += Count(P, "Kept line 0") && Count(P, "Kept line 11");
  EXPECT_EQ(Whole, 1);
  // "Chapter three" and "Item two" start pages.
  int ChapterPage = -1, ItemPage = -1;
  for (size_t I = 0; I < T.size(); ++I) {
    if (T[I].find("Chapter three") != std::string::npos) ChapterPage = static_cast<int>(I);
    if (T[I].find("Item two") != std::string::npos) ItemPage = static_cast<int>(I);
  }
  int BeforePicture = -1, AfterPicture = -1;
  for (size_t I = 0; I < T.size(); ++I) {
    if (T[I].find("Before the picture") != std::string::npos)
      BeforePicture = static_cast<int>(I);
    if (T[I].find("After the picture") != std::string::npos) AfterPicture = static_cast<int>(I);
  }
  // If neither text were found both indexes would still be -1, and -1 is not 0, so this fails then
  // too.
  EXPECT_EQ(AfterPicture, BeforePicture + 1) << "a picture with page-break-before starts a page";
  ASSERT_GE(T.size(), 2u);
  // The break falls inside the table: Row B opens the last page and Row A has to stay behind.
  EXPECT_NE(T.back().find("Row B"), std::string::npos) << "a row with page-break-before";
  EXPECT_EQ(T.back().find("Row A"), std::string::npos);
  // This must be fatal: ChapterPage is an index on the next line, and -1 would read outside the
  // vector.
  ASSERT_GT(ChapterPage, 0);
  EXPECT_EQ(T[ChapterPage].find("Kept line"), std::string::npos);
  EXPECT_EQ(ItemPage, ChapterPage + 1);
}

TEST_F(Paged, HeadersAndFootersShowPageNOfM) {
  CopyData("manual.html");
  // [Other] is no placeholder the program fills in; the check below expects it to come through
  // unchanged.
  Write("head.html", "<p>[Title] - Page [Page] of [TotalPages] [Other]</p>");
  Write("foot.html", "<p>Footer [Page]/[TotalPages] [Url]</p>");
  Render("manual.html --header-html head.html --footer-html foot.html --header-spacing 3 "
         "-o hf.pdf");
  const std::vector<std::string> T = PageTexts("hf.pdf");
  ASSERT_GE(T.size(), 5u);
  // The total comes from pdfinfo through PageTexts, so the printed [TotalPages] is compared with a
  // count the program did not supply.
  const std::string N = std::to_string(T.size());
  for (size_t I = 0; I < T.size(); ++I) {
    const std::string P = std::to_string(I + 1);
    EXPECT_NE(T[I].find("pagivo-sample(1) manual - Page " + P + " of " + N + " [Other]"),
              std::string::npos)
        << T[I];
    EXPECT_NE(T[I].find("Footer " + P + "/" + N + " manual.html"), std::string::npos);
  }
}

TEST_F(Paged, TitleLinksAndOutline) {
  CopyData("manual.html");
  Render("manual.html -o m.pdf");
  EXPECT_NE(Info("m.pdf").find("Title:           pagivo-sample(1) manual"), std::string::npos);
  // The checks below search the raw bytes of the file, so they depend on links and outline entries
  // being written uncompressed.
  const std::string Pdf = Slurp(Dir / "m.pdf");
  EXPECT_NE(Pdf.find("/URI (https://example.org/pagivo)"), std::string::npos);
  // The jump to "#sec3" names a page and a place on it.
  EXPECT_TRUE(std::regex_search(Pdf, std::regex("/Dest \\[[0-9]+ 0 R /XYZ")));
  // Headings become outline entries, subsections under their sections.
  EXPECT_NE(Pdf.find("/Outlines"), std::string::npos);
  // Finds an outline entry by its title and returns its object number and its parent's, or two
  // empty strings. For "12 0 obj << /Title (SECTION 1) /Parent 10 0 R" that is "12" and "10".
  // Title becomes part of a regular expression, hence the escaped dot in "1\\.2".
  auto Object = [&](const std::string& Title) {
    std::smatch M;
    std::regex R("([0-9]+) 0 obj\\s*<< /Title \\(" + Title + "\\)\\s*/Parent ([0-9]+) 0 R");
    return std::regex_search(Pdf, M, R) ? std::make_pair(std::string(M[1]), std::string(M[2]))
                                        : std::make_pair(std::string(), std::string());
  };
  const auto Section = Object("SECTION 1"), Sub = Object("Subsection 1\\.2"),
             Also = Object("SEE ALSO");
  // Without these two assertions, two titles that were both missing would compare as equal empty
  // strings below.
  ASSERT_FALSE(Section.first.empty());
  ASSERT_FALSE(Sub.first.empty());
  EXPECT_EQ(Sub.second, Section.first) << "a subsection hangs under its section";
  EXPECT_EQ(Also.second, Section.second) << "sections share the top level";
  // Fonts are embedded.
  TRun F = Shell("pdffonts m.pdf");
  // At least one "yes" rules out an empty font list. The blanks around "no" below match it as a
  // column value, not as letters within a font name.
  EXPECT_NE(F.Out.find("yes"), std::string::npos) << F.Out;
  EXPECT_EQ(F.Out.find(" no  "), std::string::npos) << F.Out;
}

TEST_F(Paged, WideLayoutIsScaledDown) {
  Write("wide.html", "<div style='width:1400px;background:#c00'>wide</div>");
  Render("wide.html -w 1500 -o 'w-%d.png'");
  TPicture P;
  ASSERT_TRUE(ReadPng(Dir / "w-1.png", P));
  // 1400 of 1500 layout pixels on a 718-pixel content box: about 670 page pixels of red
  // (edges blended).
  int Red = 0;
  // The side margins are (794 - 718) / 2 = 38 pixels, so row 44 lies a little below the top of the
  // content box, within the first line of the div.
  for (int X = 0; X < P.W; ++X) Red += Near(P.At(X, 44), 0xCC0000);
  // 1400 * 718 / 1500 = 670; the centre is set a little lower because blended pixels and lettering
  // do not count as red.
  EXPECT_NEAR(Red, 665, 12);
}

TEST_F(Paged, BadInputGetsOneLineAndNoFile) {
  Write("doc.html", "<p>Hello</p>");
  // 3000 pixels exceed the 1123 of an A4 page, so this file fails as a header and as a footer.
  Write("tall.html", "<div style='height:3000px'>tall</div>");
  struct Case {
    std::string Args, Err;
  } Cases[] = {
      {"--page-size A7", "unknown page size 'A7'"},
      {"--page-size 10x", "unknown page size '10x'"},
      {"--page-margin 150mm", "the page margins are larger than the page"},
      {"--page-margin '1 2 3 4 5'", "'--page-margin' needs one to four lengths"},
      {"--header-html missing.html", "cannot read 'missing.html'"},
      {"--header-html tall.html", "the header is taller than the page"},
      {"--footer-html tall.html", "the footer is taller than the page"},
      {"--header-spacing lots", "'--header-spacing' needs a length"},
  };
  for (const Case& C : Cases) {
    TRun R = Pagivo("render doc.html " + C.Args + " -o out.pdf", Dir);
    EXPECT_NE(R.Code, 0) << C.Args;
    EXPECT_NE(R.Err.find(C.Err), std::string::npos) << C.Args << ": " << R.Err;
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_FALSE(fs::exists(Dir / "out.pdf")) << C.Args;
  }
  // One tall page is refused with a message that points to pages.
  Write("long.html", "<div style='height:40000px'>long</div><p>end</p>");
  TRun R = Pagivo("render long.html --single-page -o out.pdf", Dir);
  EXPECT_NE(R.Err.find("leave out --single-page"), std::string::npos) << R.Err;
  EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
  Render("long.html -o out.pdf");
  // An A4 page has about 1047 pixels between its default margins, and 40000 / 1047 is a little
  // over 38 pages; 35 leaves some room.
  EXPECT_GE(Pages("out.pdf"), 35);
}

}  // namespace

namespace {

// HTML objects in report bands take the same cut: header and footer rows repeated, rows
// whole, forced breaks honoured.
TEST_F(Paged, ReportBandsRepeatTableHeadersAndHonourBreaks) {
  std::string Rows;
  for (int I = 1; I <= 120; ++I) Rows += "<tr><td>Line " + std::to_string(I) + " </td></tr>";
  // The page is 440 wide with margins of 20, which leaves exactly the 400 of the object. Band and
  // object are only 10 high, so the table has to stretch them over several pages. CDATA keeps the
  // HTML from being read as report XML.
  Write("r.xml",
        "<report><page width='440' height='600' margin='20'>"
        "<band type='ReportTitle' height='10' stretch='true'>"
        "<object class='TnzoHtmlView' name='T' width='400' height='10'><html><![CDATA["
        "<table border=1><thead><tr><th>Heading</th></tr></thead>"
        "<tfoot><tr><td>Carried</td></tr></tfoot><tbody>" +
            Rows +
            "</tbody></table><p style='page-break-before: always'>After the table</p>"
            "]]></html></object></band></page></report>");
  TRun R = Pagivo("report r.xml -o r.pdf", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  const std::vector<std::string> T = PageTexts("r.pdf");
  ASSERT_GE(T.size(), 3u);
  // The last page is left out because the forced break leaves only the closing paragraph there,
  // with no table to repeat rows for.
  for (size_t I = 0; I + 1 < T.size(); ++I) {
    EXPECT_EQ(Count(T[I], "Heading"), 1) << I + 1;
    EXPECT_EQ(Count(T[I], "Carried"), 1) << I + 1;
  }
  for (int I = 1; I <= 120; ++I) {
    int N = 0;
    for (const std::string& P : T) N += Count(P, "Line " + std::to_string(I));
    EXPECT_EQ(N, 1) << I;
  }
  EXPECT_NE(T.back().find("After the table"), std::string::npos);
  EXPECT_EQ(T.back().find("Line "), std::string::npos);
}

}  // namespace

namespace {

// Wherever a table or a heading starts on a page, its header rows are never left alone at a
// page's foot, nor is the heading without the line after it.
TEST_F(Paged, HeaderRowsAndHeadingsStayWithWhatFollows) {
  std::string Rows;
  for (int I = 1; I <= 30; ++I) Rows += "<tr><td>Row " + std::to_string(I) + "</td></tr>";
  const std::string Table =
      "<table border=1><thead><tr><th>Head</th></tr></thead><tbody>" + Rows + "</tbody></table>";
  // One more filler line on each pass moves the table and the heading down a little, so the rule
  // is tried at seven starting heights.
  for (int Lines = 50; Lines <= 56; ++Lines) {
    std::string Filler;
    for (int I = 0; I < Lines; ++I) Filler += "Filler " + std::to_string(I) + "<br>";
    Write("h.html", "<p>" + Filler + "</p>" + Table);
    Render("h.html -o h.pdf");
    // Each page that shows the header must also show a row, which covers the repeated headers on
    // later pages too.
    for (const std::string& T : PageTexts("h.pdf"))
      if (T.find("Head") != std::string::npos) {
        EXPECT_NE(T.find("Row "), std::string::npos) << Lines << " filler lines:\n" << T;
      }
    // The markup has no break property: the heading has to stay with its paragraph by the
    // program's own rule.
    Write("g.html", "<p>" + Filler + "</p><h2>The heading</h2><p>The line after it</p>");
    Render("g.html -o g.pdf");
    for (const std::string& T : PageTexts("g.pdf"))
      if (T.find("The heading") != std::string::npos) {
        EXPECT_NE(T.find("The line after it"), std::string::npos) << Lines << " filler lines";
      }
  }
}

}  // namespace
