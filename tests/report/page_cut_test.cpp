// Where a page ends: the colour rule kept out of lines, rows and kept blocks, the lowest clean
// cut where that rule would leave a nearly empty page, forced breaks; and the report object
// cutting its pieces the same way.
#include <gtest/gtest.h>

#include <vector>

#include "common/strings.h"
#include "platform/bitmap.h"
#include "report/html_view.h"
#include "report/page_cut.h"

using namespace pagivo;

namespace {

// A band W pixels wide whose row R holds Colors[R] distinct colours (1 to 4).
std::unique_ptr<TBitmap> Band(const std::vector<int>& Colors, int W = 8) {
  auto B = std::make_unique<TBitmap>(W, static_cast<int>(Colors.size()), pf24bit);
  for (int R = 0; R < B->Height(); ++R) {
    uint8_t* P = B->ScanLine(R);
    for (int X = 0; X < W; ++X) {
      const uint8_t V = static_cast<uint8_t>(255 - 40 * (X % Colors[R]));
      P[3 * X] = P[3 * X + 1] = P[3 * X + 2] = V;
    }
  }
  return B;
}

TEST(CutPage, ChoosesTheLowestCleanCut) {
  // 80 rows: one-colour rows 2..3 high up; two-colour rows (a side border) elsewhere; rows
  // of text (four colours) where lines are.
  std::vector<int> Rows(80, 2);
  Rows[2] = Rows[3] = 1;
  for (int R : {50, 51, 52, 60, 61, 62, 70, 71, 72, 76, 77}) Rows[R] = 4;
  struct Case {
    const char* What;
    std::vector<TPageBreakMap::TSpan> Atoms;
    std::vector<int> Forced;
    int Y, H, Expect;
  } Cases[] = {
      // The rule alone takes the one-colour pair at row 2 (a 2-row page); the lowest
      // two-colour pair is far more than a line lower.
      {"border down the side", {}, {}, 0, 80, 78},
      {"the lowest pair is inside a line", {{74, 79}}, {}, 0, 80, 74},
      {"a kept block", {{64, 79}}, {}, 0, 80, 64},
      {"a kept block taller than the room is cut", {{0, 85}}, {}, 0, 80, 78},
      {"a forced break", {{10, 20}}, {55}, 0, 80, 55},
      {"a forced break after blank rows only is there already", {}, {55}, 0, 80, 78},
      {"a forced break at the start is none", {}, {0}, 0, 80, 78},
  };
  auto B = Band(Rows);
  for (const Case& C : Cases) {
    TPageBreakMap M;
    M.Height = 100;
    M.Atoms = C.Atoms;
    M.Forced = C.Forced;
    EXPECT_EQ(CutPage(M, B.get(), C.Y, C.H), C.Expect) << C.What;
  }
  // A one-colour pair within one line of the lowest candidate wins, as the rule says.
  std::vector<int> Near(42, 4);
  Near[30] = Near[31] = 1;
  Near[40] = Near[41] = 2;
  TPageBreakMap M;
  M.Height = 100;
  M.Lines = {{32, 40}};
  M.Atoms = M.Lines;
  EXPECT_EQ(CutPage(M, Band(Near).get(), 0, 42), 30);
  // The rest of the document fits: all of it.
  M.Height = 25;
  EXPECT_EQ(CutPage(M, nullptr, 0, 40), 25);
}

// The report object's pieces end at forced breaks.
TEST(CutPage, ReportObjectPieces) {
  struct Case {
    const char* What;
    std::string Html;
    int Height;  // of the object
  } Cases[] = {
      {"page-break-before",
       "<p>one</p><p>two</p><p style='page-break-before: always'>three</p><p>four</p>", 400},
      {"break-after: page", "<p style='break-after: page'>one</p><p>two</p>", 400},
  };
  for (const Case& C : Cases) {
    TnzoHtmlView V;
    V.Width = 300;
    V.Height = C.Height;
    V.Pagivo().LoadFromString(Utf8ToHt(C.Html));
    V.InitPart();
    const long double Full = V.CalcHeight();
    V.DrawPart();
    EXPECT_GT(V.PartHeight(), 0) << C.What;
    EXPECT_LT(V.PartHeight(), Full * 0.75) << C.What << ": the piece ends at the break";
  }
}

}  // namespace
