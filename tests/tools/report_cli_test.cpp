// The report command, run as a user runs it on the sample catalogue and on broken copies of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_util.h"

using namespace e2e;

namespace {

// Runs the report command on a copy of the sample catalogue placed in a scratch folder. Two tests
// check good output, one through the text of the PDF and one through the pixels of the first PNG
// page. The parameterised BrokenReports then damages the template or adds a bad data file, and
// expects a single error line and no output. Running, reading and cleaning up come from TScratch
// and the helpers beside it; ReportCli adds the sample files and a listing of whatever else
// appears in the folder.
const fs::path kExamples = fs::path(PAGIVO_TEST_DATA) / ".." / ".." / "examples" / "report";

struct ReportCli : TScratch {
  // The base SetUp has to come first, as it empties and creates Dir. Tests work on the copies, so
  // the sample itself stays unchanged.
  void SetUp() override {
    TScratch::SetUp();
    for (const char* f : {"catalogue.xml", "shop.sql", "suppliers.csv"})
      fs::copy_file(kExamples / f, Dir / f, fs::copy_options::overwrite_existing);
  }
  // The files in the folder besides the sample's own and those the test wrote.
  std::vector<std::string> Outputs(const std::vector<std::string>& Written) {
    std::vector<std::string> R;
    for (auto& E : fs::directory_iterator(Dir)) {
      const std::string N = E.path().filename().string();
      // The sample's files are left out here, so callers list only what they wrote themselves.
      if (N == "catalogue.xml" || N == "shop.sql" || N == "suppliers.csv") continue;
      if (std::find(Written.begin(), Written.end(), N) == Written.end()) R.push_back(N);
    }
    return R;
  }
};

TEST_F(ReportCli, CataloguePdfHasEveryPageAndItsText) {
  // The fixed date keeps the report independent of the day the test runs.
  TRun R = Pagivo("report catalogue.xml -o out.pdf --date 2026-03-01 -q", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(Slurp(Dir / "out.pdf").substr(0, 5), "%PDF-");
  const fs::path Text = Dir / "out.txt";
  const std::string Cmd = "pdftotext '" + (Dir / "out.pdf").string() + "' '" + Text.string() +
                          "' 2>/dev/null";
  // A missing pdftotext makes the shell return non-zero, and the test is then skipped. The checks
  // on exit code, standard error and PDF header have already been made by this point.
  if (std::system(Cmd.c_str()) != 0) GTEST_SKIP() << "pdftotext is not installed";
  const std::string T = Slurp(Text);
  // Text stays text: titles, values from fields and expressions, the footer's page count,
  // and brackets in a data field that are no expression.
  for (const char* s : {"Product catalogue", "1. Reading lamp", "1,290.00 EUR", "Page 1 of 6",
                        "Page 6 of 6", "note [sic] that"})
    EXPECT_NE(T.find(s), std::string::npos) << s;
}

// The product photos come from a BLOB column through "[Products."photo"]" in an img source:
// each must be painted beside its heading (the lamp is yellow, the chair brown).
TEST_F(ReportCli, PictureFieldsArePainted) {
  TRun R = Pagivo("report catalogue.xml -o 'page-%d.png' --date 2026-03-01", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  std::vector<std::string> Pages = Outputs({});
  std::sort(Pages.begin(), Pages.end());
  // One file per page, matching the "Page 1 of 6" that the PDF test looks for.
  ASSERT_EQ(Pages.size(), 6u);
  TPicture P;
  ASSERT_TRUE(ReadPng(Dir / "page-1.png", P));
  EXPECT_EQ(P.W, 794);
  EXPECT_EQ(P.H, 1123);
  // The shift binds tighter than &, so c >> 16 & 255 is the red channel. Ranges are used since
  // scaling and smoothing shift the colours of a photo; 0xFFD700, for example, passes with 255,
  // 215 and 0.
  auto Yellow = [](uint32_t c) {
    return (c >> 16 & 255) > 200 && (c >> 8 & 255) > 150 && (c & 255) < 100;
  };
  // Red must stay below 200 here and above 200 in Yellow, so no pixel counts as both.
  auto Brown = [](uint32_t c) {
    const int r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255;
    return r > 100 && r < 200 && g > 40 && g < 120 && b < 60;
  };
  // The photo column is the first 40 pixels of the 718-pixel body, which starts at 38.
  EXPECT_TRUE(P.Any(38, 130, 90, 190, Yellow)) << "lamp photo missing";
  EXPECT_TRUE(P.Any(38, 280, 90, 340, Brown)) << "chair photo missing";
  // The right edge of a rectangle is exclusive, so this one starts where the lamp's ends. The
  // photo column covers 38 to 78, which leaves 12 pixels of slack before a yellow pixel counts as
  // misplaced.
  EXPECT_FALSE(P.Any(90, 130, 794, 1123, Yellow)) << "a photo painted away from its column";
}

TEST_F(ReportCli, AProductWithoutAPhotoShowsNoBrokenPicture) {
  // Only the cable tray, which has no photo.
  std::string T = Slurp(Dir / "catalogue.xml");
  const size_t At = T.find("ORDER BY id");
  ASSERT_NE(At, std::string::npos);
  T.replace(At, 11, "WHERE photo IS NULL");
  Write("tray.xml", T);
  TRun R = Pagivo("report tray.xml -o tray.png --date 2026-03-01", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  TPicture P;
  ASSERT_TRUE(ReadPng(Dir / "tray.png", P));
  // The heading's frame line, in the middle of the page, gives the band's top.
  int Top = -1;
  for (int Y = 0; Y < P.H && Top < 0; ++Y)
    if (P.At(400, Y) == 0x99AABBu) Top = Y;
  ASSERT_GE(Top, 0) << "no product heading";
  auto Ink = [](uint32_t c) { return (c >> 16 & 255) + (c >> 8 & 255) + (c & 255) < 3 * 160; };
  EXPECT_TRUE(P.Any(96, Top + 2, 400, Top + 40, Ink)) << "no heading text beside the photo";
  EXPECT_FALSE(P.Any(38, Top + 2, 90, Top + 40, Ink)) << "something painted for a missing photo";
}

// The pointers are dereferenced without a null check, so an unused field must be an empty string.
// Message need only occur somewhere in the error line.
struct TBrokenCase {
  const char* Name;
  const char* From;  // replaced in catalogue.xml (empty: the template is kept)
  const char* To;
  const char* File;  // an extra file written beside it (empty: none)
  const char* Bytes;
  const char* Args;  // after "report"
  const char* Message;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TBrokenCase& C, std::ostream* Os) { *Os << C.Name; }

class BrokenReports : public ReportCli, public ::testing::WithParamInterface<TBrokenCase> {};

TEST_P(BrokenReports, OneLineNamingThePlaceAndNoOutput) {
  const TBrokenCase& C = GetParam();
  std::vector<std::string> Written;
  if (*C.From) {
    std::string T = Slurp(Dir / "catalogue.xml");
    // Only the first occurrence is replaced. The assertion catches a sample that no longer holds
    // the text, which would otherwise leave the template unbroken.
    const size_t At = T.find(C.From);
    ASSERT_NE(At, std::string::npos) << C.From;
    // None of the replacements adds a line break, so line numbers such as broken.xml:11 are those
    // of catalogue.xml.
    T.replace(At, std::string(C.From).size(), C.To);
    Write("broken.xml", T);
    Written.push_back("broken.xml");
  }
  if (*C.File) {
    Write(C.File, C.Bytes);
    Written.push_back(C.File);
  }
  // Both formats run in the same folder, so the list of leftovers must be empty after each.
  for (const char* Out : {"out.pdf", "out-%d.png"}) {
    TRun R = Pagivo(std::string("report ") + C.Args + " -o '" + Out + "'", Dir);
    EXPECT_NE(R.Code, 0) << Out;
    EXPECT_NE(R.Code, -1) << "crashed: " << R.Err;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(R.Err.rfind("pagivo report: ", 0), 0u) << R.Err;
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(Outputs(Written), std::vector<std::string>{}) << Out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenReports,
    ::testing::Values(
        TBrokenCase{"TemplateMissing", "", "", "", "", "nosuch.xml",
                    "cannot read 'nosuch.xml': No such file or directory"},
        TBrokenCase{"TemplateNotXml", "", "", "junk.xml", "<report><page><band", "junk.xml",
                    "junk.xml:1: XML error"},
        TBrokenCase{"BadAttribute", "height=\"28\"", "height=\"tall\"", "", "", "broken.xml",
                    "broken.xml:11: attribute 'height'"},
        TBrokenCase{"UnknownClass", "class=\"TnzoText\"", "class=\"TnzoChart\"", "", "",
                    "broken.xml", "broken.xml:12: unknown object class 'TnzoChart'"},
        TBrokenCase{"BadProperty", "DefFontName=\"Serif\"", "DefFontName=\"Serif\" GapX=\"wide\"",
                    "", "", "broken.xml", "'wide' is not a number (property GapX)"},
        TBrokenCase{"DataFileMissing", "suppliers.csv", "gone.csv", "", "", "broken.xml",
                    "data set 'Suppliers': cannot read data file"},
        TBrokenCase{"MalformedCsv", "", "", "bad.csv", "Name,City\n\"Open,Sheffield\n",
                    "catalogue.xml --data Suppliers=bad.csv",
                    "data set 'Suppliers': bad.csv:2: quoted field does not end"},
        TBrokenCase{"CsvRowTooLong", "", "", "long.csv", "Name,City\nA,B,C\n",
                    "catalogue.xml --data Suppliers=long.csv", "data set 'Suppliers': long.csv:2:"},
        TBrokenCase{"FailingQuery", "FROM products", "FROM product", "", "", "broken.xml",
                    "data set 'Products': "},
        TBrokenCase{"BrokenSqlScript", "", "", "bad.sql", "CREATE TABLE products (;\n",
                    "catalogue.xml --data Products=bad.sql",
                    "data set 'Products': bad.sql: SQL error in script"},
        TBrokenCase{"ExpressionError", "[Line]. ", "[Line + ]. ", "", "", "broken.xml",
                    "Page 1, band MasterData (Products), object ProductHeading: error in "
                    "expression \"Line + \""},
        TBrokenCase{"UnknownDataField", "DataField=\"description\"", "DataField=\"descr\"",
                    "", "", "broken.xml",
                    "object ProductDescription: data set 'Products' has no field 'descr'"},
        TBrokenCase{"UnknownField", "[Suppliers.Name]", "[Suppliers.Nickname]", "", "",
                    "broken.xml", "band MasterData (Suppliers), object Supplier:"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace

// A template that says nothing of the layout mode prints in the described mode, as templates
// always printed; the standards mode is chosen per object with LayoutMode.
TEST_F(ReportCli, TemplatesWithoutALayoutModePrintInTheDescribedMode) {
  const std::string Xml = Slurp(Dir / "catalogue.xml");
  auto WithMode = [&](const std::string& Mode) {
    std::string S = Xml;
    const std::string Tag = "class=\"TnzoHtmlView\"";
    for (size_t P = S.find(Tag); P != std::string::npos; P = S.find(Tag, P + 1))
      S.insert(P + Tag.size(), " LayoutMode=\"" + Mode + "\"");
    return S;
  };
  auto Page = [&](const std::string& Template) {
    Write("t.xml", Template);
    TRun R = Pagivo("report t.xml -o 'p-%d.png' --date 2026-03-01", Dir);
    EXPECT_EQ(R.Code, 0) << R.Err;
    TPicture P;
    EXPECT_TRUE(ReadPng(Dir / "p-1.png", P));
    return P;
  };
  const TPicture Plain = Page(Xml);
  EXPECT_TRUE(Plain == Page(WithMode("lmDescribed")));
  EXPECT_FALSE(Plain == Page(WithMode("lmStandards")));
  Write("t.xml", WithMode("lmBrowser"));
  TRun R = Pagivo("report t.xml -o out.pdf --date 2026-03-01", Dir);
  EXPECT_NE(R.Code, 0);
  EXPECT_NE(R.Err.find("lmDescribed or lmStandards"), std::string::npos) << R.Err;
}
