// Whole runs of the program with the engine's kept layouts and band search on (the default)
// and off (PAGIVO_LAYOUT_REUSE=0): long documents rendered to pictures and PDF, and reports
// over long HTML, must give the same pixels and the same PDF text either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_util.h"

using namespace e2e;

namespace {

// The joined path goes into commands that first change to the scratch folder, so PAGIVO_TEST_DATA
// has to be absolute for the example documents to be found from there.
const fs::path kRoot = fs::path(PAGIVO_TEST_DATA) / ".." / "..";

// A long document of everything whose painting a band search could get wrong: floats,
// relative, absolute and fixed boxes, overflow, tables with borders, lists and pictures.
std::string LongDocument() {
  std::string H =
      "<html><body><div style='position:fixed;top:4px;right:4px;width:60px;height:20px;"
      "background:#f80'></div>";
  // The remainders differ so that the features meet in changing combinations: part 10 has a right
  // float and a shifted box, part 17 a shifted box, a floating picture and a table.
  for (int I = 0; I < 40; ++I) {
    const std::string N = std::to_string(I);
    H += "<h3>Part " + N + "</h3>";
    // Multiples of 10 float right and the other multiples of 5 left. Heights grow from 60 pixels
    // in part 0 to 655 in part 35, so later floats reach down beside several following parts.
    if (I % 5 == 0)
      H += "<div style='float:" + std::string(I % 10 ? "left" : "right") +
           ";width:120px;height:" + std::to_string(60 + 17 * I) + "px;background:#9c9'></div>";
    // The box paints 25 pixels above its place in the flow, so a search by flow position alone
    // could miss it in the band above.
    if (I % 7 == 3)
      H += "<div style='position:relative;top:-25px;left:30px;border:2px solid navy'>moved</div>";
    // The inner box starts at 90 pixels in a parent only 40 high, so it paints wholly outside the
    // parent, from 50 to 100 pixels below its bottom edge.
    if (I % 9 == 4)
      H += "<div style='position:relative;height:40px'><div style='position:absolute;"
           "top:90px;left:200px;width:50px;height:50px;background:#c33'></div></div>";
    if (I % 6 == 2)
      H += "<div style='overflow:hidden;height:30px;border:1px dashed gray'><p>clipped text "
           "that runs on and on past the box it is in, over several lines of it</p></div>";
    if (I % 10 == 7) H += "<img src='alpha.png' width=40 height=70 style='float:left'>";
    H += "<p>Paragraph " + N +
         " is long enough to wrap over a few lines at the width these runs use, so that "
         "bands cut it in different places. <img src='alpha.png' width=12 height=12></p>";
    if (I % 8 == 1) {
      H += "<table border=1 cellpadding=2>";
      for (int R = 0; R < 12; ++R)
        H += "<tr><td>" + N + "." + std::to_string(R) + "</td><td>cell text</td></tr>";
      H += "</table><ul><li>one</li><li>two</li></ul>";
    }
  }
  return H + "</body></html>";
}

// Both modes write into the same scratch folder under the names "on" and "off", so a test makes
// both runs first and then compares the files.
struct KeptLayoutsCli : TScratch {
  // Runs the program in the scratch folder, with the kept layouts on or off.
  void Run(const std::string& Args, bool Reuse) {
    const std::string Cmd = "cd '" + Dir.string() + "' && PAGIVO_LAYOUT_REUSE=" +
                            (Reuse ? "1" : "0") + " " + PAGIVO_BINARY + " " + Args +
                            " >/dev/null 2>'" + (Dir / "err").string() + "'";
    // A fatal assertion needs a function returning void, and it leaves only Run: the calling test
    // goes on to its next statement.
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << Args << ": " << Slurp(Dir / "err");
  }
  std::string PdfText(const std::string& Name) {
    const std::string Cmd = "pdftotext -layout '" + (Dir / Name).string() + "' '" +
                            (Dir / (Name + ".txt")).string() + "' 2>/dev/null";
    // Both modes get this same text when the tool fails, so the text comparison then passes and
    // the pixel comparison alone decides.
    if (std::system(Cmd.c_str()) != 0) return "(no pdftotext)";
    return Slurp(Dir / (Name + ".txt"));
  }
  // Every page-N.png of one run, decoded.
  std::vector<TPicture> Pages(const std::string& Prefix) {
    std::vector<TPicture> R;
    for (int N = 1;; ++N) {
      TPicture P;
      // Numbering starts at 1 and the first missing or unreadable file ends the list, so pages
      // left from an earlier run would be counted too.
      if (!ReadPng(Dir / (Prefix + std::to_string(N) + ".png"), P)) break;
      R.push_back(P);
    }
    return R;
  }
};

TEST_F(KeptLayoutsCli, DocumentsRenderTheSameEitherWay) {
  // The long document names this picture without a folder, so a copy must lie beside it.
  fs::copy_file(fs::path(kData) / "alpha.png", Dir / "alpha.png");
  Write("long.html", LongDocument());
  std::vector<fs::path> Docs = {Dir / "long.html"};
  for (const char* E : {"article.html", "floats.html", "letter.html", "sample.html"})
    Docs.push_back(kRoot / "examples" / E);
  for (const char* E : {"styled.html", "pictures.html"}) Docs.push_back(fs::path(kData) / E);
  for (const fs::path& D : Docs) {
    for (bool Reuse : {true, false}) {
      const std::string Out = Reuse ? "on" : "off";
      Run("render '" + D.string() + "' -w 430 -o " + Out + ".png", Reuse);
      // Only the long document is also written as PDF; the others are compared as pictures alone.
      if (D == Docs[0]) Run("render '" + D.string() + "' -w 430 -o " + Out + ".pdf", Reuse);
    }
    TPicture On, Off;
    ASSERT_TRUE(ReadPng(Dir / "on.png", On)) << D;
    ASSERT_TRUE(ReadPng(Dir / "off.png", Off)) << D;
    // Equality covers width and height as well as the pixels, so a changed document height fails
    // here too.
    EXPECT_TRUE(On == Off) << D << " pixels";
    if (D == Docs[0]) {
      EXPECT_EQ(PdfText("on.pdf"), PdfText("off.pdf")) << D << " text";
    }
  }
}

TEST_F(KeptLayoutsCli, ReportsPrintTheSameEitherWay) {
  for (const char* F : {"catalogue.xml", "shop.sql", "suppliers.csv"})
    fs::copy_file(kRoot / "examples" / "report" / F, Dir / F);
  fs::copy_file(fs::path(kData) / "alpha.png", Dir / "alpha.png");
  Write("long.html", LongDocument());
  // Small pages, so that the long document is cut many times.
  Write("long.xml",
        "<report><page width='480' height='520' margin='20'>"
        "<band type='PageHeader' height='16'><object class='TnzoText' width='400' height='14'>"
        "Head</object></band><band type='ReportTitle' height='10' stretch='true'>"
        "<object class='TnzoHtmlView' name='Doc' width='440' height='10' "
        "AllowExpressions='false'><html src='long.html'/></object></band>"
        "<band type='PageFooter' height='16'><object class='TnzoText' width='400' height='14'>"
        "Page [Page] of [TotalPages]</object></band></page></report>");
  for (const char* T : {"catalogue.xml", "long.xml"}) {
    for (bool Reuse : {true, false}) {
      const std::string Out = Reuse ? "on" : "off";
      // The fixed date keeps the two runs from differing when midnight falls between them.
      Run(std::string("report ") + T + " --date 2026-03-01 -q -o " + Out + ".pdf", Reuse);
      Run(std::string("report ") + T + " --date 2026-03-01 -q -o '" + Out + "-%d.png'", Reuse);
    }
    EXPECT_EQ(PdfText("on.pdf"), PdfText("off.pdf")) << T;
    const std::vector<TPicture> On = Pages("on-"), Off = Pages("off-");
    // This must stop the test on a mismatch, since the loop below indexes Off by the size of On.
    ASSERT_EQ(On.size(), Off.size()) << T;
    // Two empty lists would also be equal; this makes sure that pages were read and that the
    // report was really cut.
    EXPECT_GT(On.size(), 1u) << T;
    for (size_t I = 0; I < On.size(); ++I) EXPECT_TRUE(On[I] == Off[I]) << T << ", page " << I + 1;
    // Leftover pages would be appended to a shorter report in the next round. The copied picture
    // stays because long.xml, which comes second, still needs it.
    for (const auto& E : fs::directory_iterator(Dir))
      if (E.path().extension() == ".png" && E.path().filename() != "alpha.png")
        fs::remove(E.path());
  }
}

}  // namespace
