// What every command shares: the version, exit codes, page-numbered output names, templates
// from standard input and the reasons given for files that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "e2e_util.h"

using namespace e2e;

namespace {

// A report of two pages (one CSV row a page).
const char* kTwoPages = R"(<report title="Two pages">
  <dataset name="Rows" type="csv" file="rows.csv"/>
  <page width="100" height="100" margin="5">
    <band type="MasterData" dataset="Rows" height="60">
      <object class="TnzoText" name="N" left="0" top="0" width="80" height="20">[Rows.Name]</object>
    </band>
  </page>
</report>
)";

// Every test starts from a folder holding just the template and its data file, which is what lets
// the page-name tests compare the whole folder listing.
struct CommandLine : TScratch {
  void SetUp() override {
    TScratch::SetUp();
    Write("two.xml", kTwoPages);
    // The first line names the column and the other two are rows. A band is 60 high and the page
    // has 100 - 2 * 5 = 90 inside its margins, so a second band no longer fits and each row gets
    // its own page.
    Write("rows.csv", "Name\nA\nB\n");
  }
  // Sorted, because a directory iterator gives entries in no particular order.
  std::vector<std::string> Files() const {
    std::vector<std::string> R;
    for (auto& E : fs::directory_iterator(Dir)) R.push_back(E.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
  }
};

TEST_F(CommandLine, VersionAndExitCodesAreShown) {
  TRun V = Pagivo("--version", Dir);
  EXPECT_EQ(V.Code, 0);
  // regex_match has to cover the whole output, so any text besides the version line fails here.
  EXPECT_TRUE(std::regex_match(V.Out, std::regex("pagivo [0-9]+(\\.[0-9]+)*\n"))) << V.Out;
  TRun H = Pagivo("--help", Dir);
  EXPECT_EQ(H.Code, 0);
  EXPECT_NE(H.Out.find("--version"), std::string::npos);
  EXPECT_NE(H.Out.find("1 failed"), std::string::npos) << H.Out;
  EXPECT_NE(H.Out.find("2 wrong command line"), std::string::npos) << H.Out;
  EXPECT_EQ(Pagivo("", Dir).Code, 2);
  EXPECT_EQ(Pagivo("frobnicate", Dir).Code, 2);
}

// Code 0 goes with the two numbered files in Written; the refused and failed cases leave Written
// empty.
struct TPatternCase {
  const char* Name;
  const char* Out;
  int Code;
  std::vector<std::string> Written;  // besides two.xml and rows.csv
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TPatternCase& C, std::ostream* Os) { *Os << C.Name; }

class PageNames : public CommandLine, public ::testing::WithParamInterface<TPatternCase> {};

TEST_P(PageNames, NumberThePagesOrAreRefused) {
  const TPatternCase& C = GetParam();
  // The single quotes hand the pattern to the program as one word.
  TRun R = Pagivo(std::string("report two.xml -q -o '") + C.Out + "'", Dir);
  EXPECT_EQ(R.Code, C.Code) << R.Err;
  // Exactly one newline means the failure is told in a single line.
  if (C.Code != 0) {
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
  }
  std::vector<std::string> Want = C.Written;
  Want.push_back("rows.csv");
  Want.push_back("two.xml");
  std::sort(Want.begin(), Want.end());
  // Comparing the full listing also catches stray output: a failing case must leave nothing
  // behind, not even its first page.
  EXPECT_EQ(Files(), Want);
}

// Code 2 is for a pattern that is wrong in itself, whatever the report holds. "p.png" gives 1
// instead, since it fails only because this report has two pages. The names become test name
// suffixes, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageNames,
    ::testing::Values(
        TPatternCase{"Plain", "p-%d.png", 0, {"p-1.png", "p-2.png"}},
        TPatternCase{"ZeroPadded", "o-%03d.png", 0, {"o-001.png", "o-002.png"}},
        TPatternCase{"InTheMiddle", "a%02db.png", 0, {"a01b.png", "a02b.png"}},
        TPatternCase{"PercentSign", "50%%-%d.png", 0, {"50%-1.png", "50%-2.png"}},
        TPatternCase{"TwoConversions", "p%dq%d.png", 2, {}},
        TPatternCase{"SpacePadded", "p%5d.png", 2, {}},
        TPatternCase{"OtherConversion", "p%s.png", 2, {}},
        TPatternCase{"LonePercent", "p%.png", 2, {}},
        TPatternCase{"NoNumberForTwoPages", "p.png", 1, {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(CommandLine, TemplateFromStandardInputFindsItsFilesInTheCurrentFolder) {
  // The template names rows.csv without a folder, so success shows that it was looked up in Dir,
  // where the command runs.
  TRun R = Pagivo("report - -q -o out.pdf < two.xml", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  EXPECT_EQ(Slurp(Dir / "out.pdf").rfind("%PDF", 0), 0u);
  // Errors in it name standard input as "-".
  Write("bad.xml", "<report><page><band");
  // The text breaks off inside a tag on its first line, hence the 1 after the "-" in the expected
  // message.
  TRun Bad = Pagivo("report - -o out2.pdf < bad.xml", Dir);
  EXPECT_EQ(Bad.Code, 1);
  EXPECT_EQ(Bad.Err.rfind("pagivo report: -:1: ", 0), 0u) << Bad.Err;
  EXPECT_FALSE(fs::exists(Dir / "out2.pdf"));
}

TEST_F(CommandLine, UnreadableFilesSayWhy) {
  // A folder with a template's name exists but cannot be read as a file, unlike nosuch.xml.
  fs::create_directory(Dir / "folder.xml");
  struct Case {
    std::string Args, Err;
  } Cases[] = {
      {"report nosuch.xml -o out.pdf",
       "pagivo report: cannot read 'nosuch.xml': No such file or directory\n"},
      {"report folder.xml -o out.pdf",
       "pagivo report: cannot read 'folder.xml': not a regular file\n"},
      {"decode --codepage 1252 folder.xml",
       "pagivo decode: cannot read 'folder.xml': Is a directory\n"},
  };
  for (const Case& C : Cases) {
    TRun R = Pagivo(C.Args, Dir);
    EXPECT_EQ(R.Code, 1) << C.Args;
    // Compares all of standard error, so no further message may accompany the reason.
    EXPECT_EQ(R.Err, C.Err) << C.Args;
  }
  EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
}

TEST_F(CommandLine, AnEmptyNameIsAUsageError) {
  // The quoted '' reaches the program as an empty argument instead of vanishing. It counts as a
  // wrong command line, code 2, where an unreadable file gives 1.
  for (const char* Args : {"report '' -o out.pdf", "render '' -w 10 -o out.png",
                           "decode --codepage 1252 ''", "dump --tokens ''"}) {
    TRun R = Pagivo(Args, Dir);
    EXPECT_EQ(R.Code, 2) << Args;
    EXPECT_NE(R.Err.find("an empty argument names no file"), std::string::npos) << R.Err;
  }
}

}  // namespace
