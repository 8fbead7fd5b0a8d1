// Error lines stay readable: one line of bounded length that keeps the place and the reason.
#include <gtest/gtest.h>

#include "e2e_util.h"

using namespace e2e;

namespace {

struct ErrorLines : TScratch {};

TEST_F(ErrorLines, LongMessagesKeepTheirHeadAndTail) {
  const std::string Deep = std::string(10000, '(') + "1" + std::string(10000, ')');
  Write("deep.xml",
        "<report><page width=\"400\" height=\"300\" margin=\"10\"><band type=\"ReportTitle\" "
        "height=\"50\"><object class=\"TnzoText\" left=\"0\" top=\"0\" width=\"300\" "
        "height=\"20\">[" + Deep + "+x]</object></band></page></report>");
  // A data file name with a line break in it must not break the line either.
  Write("nl.xml", "<report><dataset name=\"D\" type=\"csv\" file=\"a&#10;b.csv\"/>"
                  "<page><band type=\"ReportTitle\" height=\"10\"/></page></report>");
  for (const char* T : {"deep.xml", "nl.xml"}) {
    SCOPED_TRACE(T);
    TRun R = Pagivo(std::string("report ") + T + " -o out.pdf", Dir);
    EXPECT_EQ(R.Code, 1);
    ASSERT_FALSE(R.Err.empty());
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_LT(R.Err.size(), 600u);
    EXPECT_EQ(R.Err.rfind("pagivo report: ", 0), 0u);
  }
  TRun R = Pagivo("report deep.xml -o out.pdf", Dir);
  EXPECT_NE(R.Err.find("error in expression"), std::string::npos) << R.Err;  // the head
  EXPECT_NE(R.Err.find("+x\""), std::string::npos) << R.Err;                 // the tail
  EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
}

}  // namespace
