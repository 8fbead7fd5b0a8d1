// Report scripts through `pagivo report`: Lua functions called at the report's events that
// change objects, read data, and are fenced in time, memory and library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e_util.h"

using namespace e2e;

namespace {

// Gives each test a two-row data set. The sizes 8 and 30 lie far apart so that a font size taken
// from the field shows clearly in a rendered picture.
struct ReportScript : TScratch {
  void SetUp() override {
    TScratch::SetUp();
    Write("items.csv", "name,size\nsmall,8\nlarge,30\n");
  }
  // A report of one band per item with an HTML object "Html" and a text object "Label".
  void Template(const std::string& Script) {
    Write("r.xml", "<report>\n<dataset name='Items' type='csv' file='items.csv'/>\n"
                   "<script name='look'><![CDATA[" + Script + "]]></script>\n"
                   "<page width='300' height='300' margin='0'>"
                   "<band type='MasterData' dataset='Items' height='100'>"
                   "<object class='TnzoHtmlView' name='Html' left='0' top='0' width='300' height='60'>"
                   "<html><![CDATA[<p>W[Items.name]</p>]]></html></object>"
                   "<object class='TnzoText' name='Label' left='0' top='70' width='300' height='16'>x</object>"
                   "</band></page></report>");
  }
  TRun Run(const std::string& Args = "-o out.pdf") { return Pagivo("report r.xml " + Args, Dir); }
};

// Checks the script through the rendered picture. The assert inside the script is covered by the
// exit code, since a script error makes the command fail.
TEST_F(ReportScript, BeforePrintChangesTheHtmlObjectsLook) {
  Template(R"(
function OnBeforePrint(o)
  if o.Name == 'Html' then
    o.DefFontSize = Field('Items', 'size')
    o.DefBackground = 0x00FF00
  end
  -- other classes read 0 and ignore writes
  if o.Name == 'Label' then
    assert(o.DefFontSize == 0)
    o.DefFontSize = 99
  end
end)");
  TRun R = Run("-o p.png");
  ASSERT_EQ(R.Code, 0) << R.Err;
  TPicture P;
  ASSERT_TRUE(ReadPng(Dir / "p.png", P));
  auto Green = [](uint32_t c) { return c == 0x00FF00; };
  EXPECT_TRUE(P.Any(150, 50, 300, 58, Green)) << "the first object's background is not green";
  EXPECT_TRUE(P.Any(150, 150, 300, 158, Green)) << "the second object's background is not green";
  // Rows 62 to 98 lie between the first Html object and the next band and take in Label at 70 to
  // 86, so this also shows that the colour did not spread to Label.
  EXPECT_FALSE(P.Any(0, 62, 300, 98, Green)) << "green outside the objects";
  // The 30-point line is far taller than the 8-point one.
  auto Ink = [&](int Y0, int Y1) {
    // Collects the rows with a dark pixel and returns the span from first to last, or 0 if there
    // are none. Only the green channel is tested: it is 255 in both white and the green
    // background, so only text falls below 100.
    std::vector<int> Rows;
    for (int Y = Y0; Y < Y1; ++Y)
      if (P.Any(0, Y, 300, Y + 1, [](uint32_t c) { return (c >> 8 & 255) < 100; })) Rows.push_back(Y);
    return Rows.empty() ? 0 : Rows.back() - Rows.front() + 1;
  };
  // The ranges stop at the bottom of each Html object to keep Label's text out of the measure.
  // Sizes 8 and 30 differ by a factor of 3.75, so asking for more than 2 leaves room for rounding
  // and different letters.
  const int Small = Ink(0, 60), Large = Ink(100, 160);
  EXPECT_GT(Small, 0);
  EXPECT_GT(Large, Small * 2) << Small << " vs " << Large;
}

TEST_F(ReportScript, EventsSeeTheReport) {
  // OnEndPage fails on purpose, so that its message shows what the script saw.
  Template(R"(
local started, bands, names = 0, 0, ''
function OnStartReport() started = started + 1 end
function OnAfterData(band) bands = bands + 1; names = names .. band.Type .. ':' .. Field('Items', 'name') .. ' ' end
function OnEndPage(page)
  error(string.format('started %d, %d bands: %s, page %d, param %s', started, bands, names, page, Param('Who')))
end)");
  TRun R = Run("-o out.pdf --param Who=me");
  EXPECT_NE(R.Code, 0);
  EXPECT_NE(R.Err.find("script 'look', line 6, in OnEndPage: started 1, 2 bands: MasterData:small MasterData:large , page 1, param me"),
            std::string::npos) << R.Err;
  EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
}

TEST_F(ReportScript, FaultsAndLimitsAreOneLineAndWriteNothing) {
  struct TCase {
    const char* Name;
    std::string Script, Expect;
  };
  // Expect is a part of the message, so some cases give the full place and others just the telling
  // words. The allocation case needs about 671 strings of 100,000 bytes to pass 64 MiB, and must
  // get there before the time limit stops it.
  const TCase Cases[] = {
      {"endless loop", "function OnBeforePrint(o) while true do end end",
       "r.xml:3: script 'look', line 1, in OnBeforePrint: stopped after 0.3 seconds"},
      {"endless allocation", "function OnStartReport() local t = {} while true do t[#t + 1] = string.rep('x', 100000) .. #t end end",
       "in OnStartReport: stopped: it used more than 64 MiB of memory"},
      {"syntax error", "\nfunction OnBeforePrint(o)\n  if then\nend", "r.xml:5: script 'look', line 3: unexpected symbol"},
      {"run error", "function OnAfterData(b)\n  local x = nil\n  return x.y\nend",
       "r.xml:5: script 'look', line 3, in OnAfterData: attempt to index a nil value"},
      {"no files", "function OnStartReport() io.open('/etc/passwd') end", "attempt to index a nil value (global 'io')"},
      {"no programs", "function OnStartReport() os.execute('true') end", "(global 'os')"},
      {"no modules", "function OnStartReport() require('x') end", "(global 'require')"},
      {"no binary chunks", "function OnStartReport() assert(load('\\27Lua')) end", "attempt to load a binary chunk"},
      {"unknown field", "function OnStartReport() Field('Items', 'nope') end", "data set 'Items' has no field 'nope'"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Template(C.Script);
    TRun R = Run("-o out.pdf --script-timeout 0.3");
    EXPECT_NE(R.Code, 0);
    EXPECT_NE(R.Err.find(C.Expect), std::string::npos) << R.Err;
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    // The cases share one folder, so a file left by one case would also fail the later ones.
    EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
  }
}

}  // namespace
