// Templates written back (`pagivo report --save`), their stored style sheets and pictures,
// and prepared reports printed later (`pagivo report -o X.prepared`, `pagivo print`).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e_util.h"

using namespace e2e;

namespace {

const fs::path kExamples = fs::path(PAGIVO_TEST_DATA) / ".." / ".." / "examples" / "report";

struct SavedReports : TScratch {
  void Run(const std::string& Args, int Code = 0) {
    TRun R = Pagivo(Args + " -q", Dir);
    EXPECT_EQ(R.Code, Code) << Args << ": " << R.Err;
    if (Code == 0) { EXPECT_EQ(R.Err, "") << Args; }
  }
  // Every page of a report as PNG bytes (names NAME-1.png, NAME-2.png, ...).
  std::vector<std::string> PngPages(const std::string& Name) {
    std::vector<std::string> P;
    for (int k = 1; fs::exists(Dir / (Name + "-" + std::to_string(k) + ".png")); ++k)
      P.push_back(Slurp(Dir / (Name + "-" + std::to_string(k) + ".png")));
    return P;
  }
  std::string PdfText(const std::string& Pdf) {
    const std::string Cmd = "pdftotext -layout '" + (Dir / Pdf).string() + "' '" +
                            (Dir / (Pdf + ".txt")).string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(Cmd.c_str()), 0) << Pdf;
    return Slurp(Dir / (Pdf + ".txt"));
  }
  void CopyExamples() {
    for (auto& e : fs::directory_iterator(kExamples))
      fs::copy_file(e.path(), Dir / e.path().filename(), fs::copy_options::overwrite_existing);
  }
};

// Saving, loading and saving again gives the same XML; the saved template prints the same
// pixels as the one it came from.
TEST_F(SavedReports, EveryExampleSurvivesSaveAndLoad) {
  CopyExamples();
  for (std::string name : {"invoice", "sales", "master_detail", "catalogue"}) {
    SCOPED_TRACE(name);
    Run("report " + name + ".xml --save a.xml");
    Run("report a.xml --save b.xml");
    const std::string A = Slurp(Dir / "a.xml");
    ASSERT_FALSE(A.empty());
    EXPECT_EQ(A, Slurp(Dir / "b.xml"));
    Run("report " + name + ".xml --date 2026-01-01 --dpi 48 -o " + name + "-%d.png");
    Run("report a.xml --date 2026-01-01 --dpi 48 -o again_" + name + "-%d.png");
    const auto Direct = PngPages(name);
    ASSERT_FALSE(Direct.empty());
    EXPECT_TRUE(Direct == PngPages("again_" + name));
  }
}

// What differs from a default is written, and only that.
TEST_F(SavedReports, WritesWhatDiffersFromTheDefaults) {
  Write("t.xml",
        "<report title='T'><page width='400' height='300' margin='10'>"
        "<band type='ReportTitle' height='40'>"
        "<object class='TnzoHtmlView' name='H' width='380' height='30' GapX='2' GapY='3.25'"
        " DefBackground='#ffeecc' DefFontSize='12' DefFontName='Arial' AllowExpressions='false'"
        " LayoutMode='lmStandards' Fill='red' FillType='ftNone' DataSetName='' BrushStyle='bsClear'>"
        "<html><![CDATA[<p>a ]]]]><![CDATA[> b</p>]]></html></object>"
        "<object class='TnzoText' name='X' left='1.5' width='100' height='20' Text=' spaced '/>"
        "</band></page></report>");
  Run("report t.xml --save out.xml");
  const std::string X = Slurp(Dir / "out.xml");
  for (const char* Present : {"GapY=\"3.25\"", "DefBackground=\"#ffeecc\"", "DefFontName=\"Arial\"",
                              "AllowExpressions=\"false\"", "LayoutMode=\"lmStandards\"",
                              "Color=\"#ff0000\"", "FillType=\"ftNone\"",
                              "Left=\"1.5\"", "Text=\" spaced \"", "a ]]"})
    EXPECT_NE(X.find(Present), std::string::npos) << Present << "\n" << X;
  for (const char* Absent : {"GapX", "DefFontSize", "BrushStyle", "<property", "FilePath"})
    EXPECT_EQ(X.find(Absent), std::string::npos) << Absent << "\n" << X;
  Run("report out.xml --save again.xml");
  EXPECT_EQ(X, Slurp(Dir / "again.xml"));
}

// A template saved with its caches renders the same once its style sheet and picture are
// gone; with EmbeddedObjects off it goes to the files.
TEST_F(SavedReports, StoredCachesReplaceTheFiles) {
  fs::copy_file(kExamples / "logo.png", Dir / "pic.png");
  Write("s.css", "p { color: #c00000; font-size: 20px; border: 3px solid #0000c0 }");
  const std::string Html =
      "<html><head><link rel='stylesheet' href='s.css'></head><body><p>Styled</p>"
      "<img src='pic.png' width='64' height='64'></body></html>";
  auto Template = [&](const std::string& Embedded) {
    return "<report><page width='400' height='300' margin='10'><band type='ReportTitle' "
           "height='200'><object class='TnzoHtmlView' name='H' width='380' height='200' "
           "EmbeddedObjects='" + Embedded + "'><html><![CDATA[" + Html +
           "]]></html></object></band></page></report>";
  };
  Write("internal.xml", Template("edInternal"));
  Write("none.xml", Template("edNone"));
  Run("report internal.xml -o with-files.png");
  Run("report internal.xml --save cached.xml --save-caches");
  Run("report none.xml --save plain.xml --save-caches");
  const std::string Cached = Slurp(Dir / "cached.xml");
  EXPECT_NE(Cached.find("<property name=\"CSSCache\" encoding=\"base64\">"), std::string::npos);
  EXPECT_NE(Cached.find("<property name=\"ImageCache\" encoding=\"base64\">"), std::string::npos);
  EXPECT_EQ(Slurp(Dir / "plain.xml").find("<property"), std::string::npos);
  // Loading and saving again keeps the blocks as they were.
  Run("report cached.xml --save cached2.xml --save-caches");
  EXPECT_EQ(Cached, Slurp(Dir / "cached2.xml"));

  Run("report plain.xml -o plain-with-files.png");
  EXPECT_TRUE(Slurp(Dir / "with-files.png") == Slurp(Dir / "plain-with-files.png"));
  fs::remove(Dir / "pic.png");
  fs::remove(Dir / "s.css");
  Run("report cached.xml -o cached-alone.png");
  EXPECT_TRUE(Slurp(Dir / "with-files.png") == Slurp(Dir / "cached-alone.png"));
  Run("report plain.xml -o plain-alone.png");
  EXPECT_FALSE(Slurp(Dir / "with-files.png") == Slurp(Dir / "plain-alone.png"));
}

// A picture-store index block in a template: the text still prints.
TEST_F(SavedReports, IndexCacheTemplatePrintsItsText) {
  // One entry: key "file:///x/pic.png", index 0.
  std::string Block = std::string("\x01\0\0\0", 4);
  const std::string Key = "file:///x/pic.png";
  Block += std::string(1, char(Key.size())) + std::string("\0\0\0", 3);
  for (char C : Key) Block += std::string(1, C) + std::string(1, '\0');
  Block += std::string(4, '\0');
  std::string B64;
  {
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 2 < Block.size(); i += 3) {
      const uint32_t v = uint8_t(Block[i]) << 16 | uint8_t(Block[i + 1]) << 8 | uint8_t(Block[i + 2]);
      for (int s : {18, 12, 6, 0}) B64 += A[(v >> s) & 63];
    }
    if (Block.size() - i == 1) {
      const uint32_t v = uint8_t(Block[i]) << 16;
      B64 += std::string{A[(v >> 18) & 63], A[(v >> 12) & 63], '=', '='};
    } else if (Block.size() - i == 2) {
      const uint32_t v = uint8_t(Block[i]) << 16 | uint8_t(Block[i + 1]) << 8;
      B64 += std::string{A[(v >> 18) & 63], A[(v >> 12) & 63], A[(v >> 6) & 63], '='};
    }
  }
  Write("t.xml",
        "<report><page><band type='ReportTitle' height='60'>"
        "<object class='TnzoHtmlView' name='H' width='400' height='50' EmbeddedObjects='edExternal'>"
        "<html><![CDATA[<p>Indexed text</p>]]></html>"
        "<property name='IndexCache' encoding='base64'>" + B64 + "</property>"
        "</object></band></page></report>");
  Run("report t.xml -o out.pdf");
  EXPECT_NE(PdfText("out.pdf").find("Indexed text"), std::string::npos);
}

// A FilePath block naming a folder outside the template's roots is refused like the property.
TEST_F(SavedReports, FilePathBlockOutsideTheRootsIsRefused) {
  Write("t.xml",
        "<report><page width='300' height='200'><band type='ReportTitle' height='100'>"
        "<object class='TnzoHtmlView' width='280' height='90'><html>"
        "<![CDATA[<img src='hostname' width='10' height='10'><p>x</p>]]></html>"
        "<property name='FilePath'>/etc/passwd</property></object></band></page></report>");
  TRun R = Pagivo("report t.xml -o out.pdf -q", Dir);
  EXPECT_EQ(R.Code, 0) << R.Err;
  EXPECT_NE(R.Err.find("'/etc/passwd' is not read (outside the folders"), std::string::npos) << R.Err;
}

struct PreparedReports : SavedReports {
  // A report of 50 pages: a header with the page count, HTML rows with a picture and a style
  // sheet (one object stores its pictures inside, one in the picture store), a summary.
  void Make50() {
    fs::copy_file(kExamples / "logo.png", Dir / "pic.png");
    Write("s.css", "b { color: #006000 } td { border: 1px solid #808080 }");
    std::string Csv = "n,name\n";
    for (int k = 1; k <= 149; ++k) Csv += std::to_string(k) + ",Item " + std::to_string(k) + "\n";
    Write("rows.csv", Csv);
    Write("t.xml",
          "<report title='Fifty'><dataset name='R' type='csv' file='rows.csv'/>"
          "<page width='500' height='200' margin='20'>"
          "<band type='PageHeader' height='20'><object class='TnzoText' width='400' "
          "height='16'>Page [Page] of [TotalPages]</object></band>"
          "<band type='MasterData' dataset='R' height='44'>"
          "<object class='TnzoHtmlView' width='220' height='40' EmbeddedObjects='edExternal'>"
          "<html><![CDATA[<link rel='stylesheet' href='s.css'><table><tr><td>"
          "<img src='pic.png' width='16' height='16'></td><td><b>[R.name]</b></td></tr></table>]]>"
          "</html></object>"
          "<object class='TnzoHtmlView' left='230' width='220' height='40'>"
          "<html><![CDATA[<link rel='stylesheet' href='s.css'><b>[R.n]</b> "
          "<img src='pic.png' width='12' height='12'>]]></html></object></band>"
          "<band type='ReportSummary' height='20'><object class='TnzoText' width='300' "
          "height='16'>Rows: [Count(MasterData1)]</object></band>"
          "</page></report>");
  }
};

// A prepared report prints the same text and pixels as the direct run, with its template,
// data, style sheet and picture gone; and any range of its pages alone.
TEST_F(PreparedReports, PrintsLaterAsTheDirectRunDid) {
  Make50();
  Run("report t.xml --date 2026-01-01 -o direct.pdf");
  Run("report t.xml --date 2026-01-01 --dpi 30 -o direct-%d.png --prepared out.prepared");
  Run("report t.xml --date 2026-01-01 -o second.prepared");
  EXPECT_TRUE(Slurp(Dir / "out.prepared") == Slurp(Dir / "second.prepared"));
  const auto Direct = PngPages("direct");
  ASSERT_EQ(Direct.size(), 50u);
  for (const char* Gone : {"t.xml", "rows.csv", "s.css", "pic.png", "second.prepared"})
    fs::remove(Dir / Gone);

  Run("print out.prepared -o printed.pdf");
  EXPECT_EQ(PdfText("direct.pdf"), PdfText("printed.pdf"));
  Run("print out.prepared --dpi 30 -o printed-%d.png");
  const auto Printed = PngPages("printed");
  ASSERT_EQ(Printed.size(), 50u);
  for (size_t k = 0; k < Direct.size(); ++k) EXPECT_TRUE(Direct[k] == Printed[k]) << "page " << k + 1;

  Run("print out.prepared --dpi 30 -o part-%d.png --pages 3-5");
  for (int k = 1; k <= 50; ++k)
    EXPECT_EQ(fs::exists(Dir / ("part-" + std::to_string(k) + ".png")), k >= 3 && k <= 5) << k;
  for (int k = 3; k <= 5; ++k)
    EXPECT_TRUE(Slurp(Dir / ("part-" + std::to_string(k) + ".png")) == Direct[k - 1]) << k;
  Run("print out.prepared -o part.pdf --pages 3-5");
  const std::string Part = PdfText("part.pdf");
  EXPECT_NE(Part.find("Page 3 of 50"), std::string::npos);
  EXPECT_NE(Part.find("Page 5 of 50"), std::string::npos);
  EXPECT_EQ(Part.find("Page 6 of 50"), std::string::npos);
}

// Printing reads no file: a style sheet that appears beside the pages after they were
// prepared is not used.
TEST_F(PreparedReports, PrintingReadsNoFile) {
  Write("t.xml",
        "<report><page width='300' height='200' margin='10'><band type='ReportTitle' height='100'>"
        "<object class='TnzoHtmlView' width='280' height='90'><html><![CDATA["
        "<link rel='stylesheet' href='late.css'><p>Plain</p>]]></html></object>"
        "</band></page></report>");
  Run("report t.xml -o before.png --prepared p.prepared");
  Write("late.css", "p { background: #ff0000; font-size: 40px }");
  Run("print p.prepared -o after.png");
  EXPECT_TRUE(Slurp(Dir / "before.png") == Slurp(Dir / "after.png"));
}

// Damaged or foreign files: one line, no output, never a crash.
TEST_F(PreparedReports, DamagedFilesAreRefusedInOneLine) {
  Write("t.xml",
        "<report><page width='300' height='200'><band type='ReportTitle' height='40'>"
        "<object class='TnzoText' width='200' height='20'>Hello</object></band></page></report>");
  Run("report t.xml -o good.prepared");
  const std::string Good = Slurp(Dir / "good.prepared");
  ASSERT_GT(Good.size(), 40u);
  auto Patched = [&](size_t At, const std::string& Bytes) {
    std::string B = Good;
    B.replace(At, Bytes.size(), Bytes);
    return B;
  };
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Says;
  };
  const TCase Cases[] = {
      {"empty", "", "does not start as one"},
      {"html", "<html><body>no</body></html>", "does not start as one"},
      {"truncated", Good.substr(0, Good.size() / 2), "not a readable prepared report"},
      {"newer version", Patched(8, std::string("\x03\0\0\0", 4)), "version 3"},
      {"older version", Patched(8, std::string("\0\0\0\0", 4)), "version 0"},
      // After the empty title, author and subject.
      {"huge page count", Patched(24, "\xff\xff\xff\x7f"), "count of pages"},
      {"negative title", Patched(12, "\xff\xff\xff\xff"), "count of characters"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Write("bad.prepared", C.Bytes);
    TRun R = Pagivo("print bad.prepared -o out.pdf", Dir);
    EXPECT_EQ(R.Code, 1) << R.Err;
    EXPECT_NE(R.Err.find(C.Says), std::string::npos) << R.Err;
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
  }
  // A version 1 file (no author and subject) still prints.
  std::string V1 = Good;
  V1.replace(8, 4, std::string("\x01\0\0\0", 4));
  V1.erase(16, 8);
  Write("v1.prepared", V1);
  TRun V = Pagivo("print v1.prepared -o v1.pdf", Dir);
  EXPECT_EQ(V.Code, 0) << V.Err;
  EXPECT_TRUE(fs::exists(Dir / "v1.pdf"));
  TRun R = Pagivo("print good.prepared -o out.pdf --pages 2-3", Dir);
  EXPECT_NE(R.Err.find("the report has 1 pages"), std::string::npos) << R.Err;
  EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
}

}  // namespace
