// Hostile tables: attribute numbers at the edge of the integer range, style lengths at the
// style layer's bound, and thousands of columns or rows that multiply them. Every document is
// read, laid out, measured and painted through the engine; the arithmetic must not overflow
// (the suite runs under the undefined-behaviour sanitizer too), widths and heights stay
// non-negative and add up, and the text after the table is kept.
#include <gtest/gtest.h>

#include <string>

#include "parser_fixture.h"
#include "platform/bitmap.h"
#include "tables/table.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// N must not be negative. The multiplication below converts it to size_t, so a count of -1 would
// turn into an enormous size and reserve would throw. With N at 0 the result is an empty string.
std::string Times(const std::string& S, int N) {
  std::string Out;
  Out.reserve(S.size() * N);
  for (int I = 0; I < N; ++I) Out += S;
  return Out;
}

// One row of N cells, each Cell.
std::string WideRow(const std::string& Cell, int N) { return "<tr>" + Times(Cell, N); }
// N rows of one cell each.
std::string TallRows(const std::string& Cell, int N) { return Times("<tr>" + Cell, N); }

// Walks the tree depth first and appends each table before the tables nested in its cells. Blocks
// are entered through MyCell and tables through each row's cells; other items are passed over. A
// null cell object is skipped, since a place in a row need not hold a cell. The pointers stay
// owned by the document that was walked, so Out must not be used after it is gone.
void CollectTables(const TnzoHtCellBasic& Cell, std::vector<const TnzoHtmlTable*>& Out) {
  for (int I = 0; I < Cell.Count(); ++I) {
    const TnzoHtSectionBase* Item = Cell.Items(I);
    if (auto* B = dynamic_cast<const TnzoHtBlock*>(Item)) CollectTables(*B->MyCell, Out);
    if (auto* T = dynamic_cast<const TnzoHtmlTable*>(Item)) {
      Out.push_back(T);
      for (int R = 0; R < T->Rows.Count(); ++R)
        for (int K = 0; K < T->Rows[R]->Count(); ++K)
          if (const TnzoHtCellObj* C = T->Rows[R]->GetCellObj(K)) CollectTables(*C->Cell(), Out);
    }
  }
}

// Name is also used unchanged as the gtest parameter name, so it has to be unique and made of
// letters, digits and underscores only.
struct THostileCase {
  const char* Name;
  std::string Html;  // the table; "after" follows it
};

// Shown for the case in test listings and failure messages.
void PrintTo(const THostileCase& C, std::ostream* Os) { *Os << C.Name; }

class HostileTables : public ::testing::TestWithParam<THostileCase> {};

// Two separate copies of the parsed document are laid out: the first is measured and searched, the
// second is painted. The painting part has no expectation of its own; it passes by running to the
// end without a crash or a sanitizer report.
TEST_P(HostileTables, LayOutWithinBoundsAndKeepTheTextAfter) {
  TParsed P;
  // The tables leave many cells and rows unclosed, so finding this paragraph later also shows that
  // the parser got out of the table properly.
  P.Html(Utf8ToHt(GetParam().Html + "<p>after</p>"));
  ASSERT_TRUE(P.Body());

  TBitmap Scratch(16, 16);
  TnzoHtDocument Copy(P.Doc);
  int ScrollWidth = 0, Curs = 0;
  // The canvas only serves for measuring here; the layout takes its 800 by 600 room from the
  // arguments, not from the 16 by 16 bitmap.
  const int Height = Copy.DoLogic(&Scratch.Canvas(), 0, 800, 600, 0, ScrollWidth, Curs, 0);
  EXPECT_GE(Height, 0);
  EXPECT_GE(ScrollWidth, 0);
  EXPECT_GE(Copy.FindString(0, u"after", true), 0);

  // The collected pointers lead into Copy, which therefore has to outlive the loop below.
  std::vector<const TnzoHtmlTable*> Tables;
  CollectTables(Copy, Tables);
  // Without this check a document whose table was lost in parsing would pass, because the loop
  // would have nothing to test.
  ASSERT_FALSE(Tables.empty());
  for (const TnzoHtmlTable* T : Tables) {
    // Rows without heights mean that the sums below have nothing to be compared with. A table that
    // has no rows at all still goes on to the width checks.
    if (T->Heights.empty() && T->Rows.Count() > 0) continue;  // never laid out
    // The sum needs 64 bits so that the test does not overflow itself: 3000 columns of 1000000
    // pixels would make 3000000000, more than the 2147483647 an int can hold.
    long long W = 0;
    for (int X : T->Widths) {
      EXPECT_GE(X, 0);
      W += X;
    }
    // The columns and the horizontal spacing must account for the whole table width, so a limit
    // applied to the total but not to the columns, or the other way round, shows up here.
    EXPECT_EQ(W + T->CellSpacingHorz(), T->TableWidth);
    EXPECT_LE(T->TableWidth, 2 * MaxBoxLength);
    // Summed in 64 bits for the same reason as the widths.
    long long H = 0;
    for (int Y : T->Heights) {
      EXPECT_GE(Y, 0);
      H += Y;
    }
    // An empty Heights gets here only for a table without rows, and its section height is left
    // unchecked.
    if (!T->Heights.empty()) {
      EXPECT_EQ(H + T->CellSpacingVert(), T->SectionHeight);
    }
  }

  // Painted as the engine paints: a fresh copy laid out at the bitmap's size.
  TnzoHtDocument PaintCopy(P.Doc);
  // Only 60 pixels high, so of a table with thousands of rows just the top band has to be painted.
  TBitmap Out(800, 60);
  // DoLogic was given both variables in the first layout, so they are set back to start the second
  // one from the same state.
  ScrollWidth = Curs = 0;
  PaintCopy.DoLogic(&Out.Canvas(), 0, 800, 60, 0, ScrollWidth, Curs, 0);
  PaintCopy.Draw(&Out.Canvas(), TRect{0, 0, 800, 60}, 800, 0, 0, 0, 0);
}

// 3000 times the 1000000 pixels used in the styles gives 3000000000, past 2147483647.
const int Many = 3000;  // cells or rows that multiply a large length past the integer range

// The attribute cases use 2147483647, where adding two of them already leaves the int range, and
// its negative. The padding and border case gets by with Many / 3 columns: two paddings and two
// borders make 4000000 pixels a cell, so 1000 cells reach 4000000000. The spans also outgrow the
// table: ten cells of colspan 1000 cover 10000 columns, and rowspan 65534 meets only 501 rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTables,
    ::testing::Values(
        THostileCase{"CellWidthAttributesAtTheLimit",
                     "<table>" + WideRow("<td width=2147483647>x", 40) + "</table>"},
        THostileCase{"NegativeCellWidthAndHeight",
                     "<table><tr><td width=-2147483647 height=-2147483647>x"
                     "<td width=-2147483647%>y</table>"},
        THostileCase{"RelativeCellWidthsAtTheLimit",
                     "<table width=700>" + WideRow("<td width=\"2147483647*\">x", 40) + "</table>"},
        THostileCase{"CellHeightAttributesOverManyRows",
                     "<table>" + TallRows("<td height=2147483647>x", Many) + "</table>"},
        THostileCase{"TableWidthAttributeAtTheLimit",
                     "<table width=2147483647 height=2147483647><tr><td>x<td>y</table>"},
        THostileCase{"NegativeTableWidthAttribute",
                     "<table width=-2147483647><tr><td>x</table>"},
        THostileCase{"TableAttributesAtTheLimit",
                     "<table cellpadding=2147483647 cellspacing=2147483647 border=2147483647>" +
                         WideRow("<td>x", 50) + "</table>"},
        THostileCase{"NegativeTableAttributes",
                     "<table cellpadding=-2147483647 cellspacing=-2147483647 border=-2147483647>"
                     "<tr><td>x<td>y</table>"},
        THostileCase{"BorderSpacingAcrossManyColumns",
                     "<table style=\"border-spacing: 1000000px\">" + WideRow("<td>x", Many) +
                         "</table>"},
        THostileCase{"BorderSpacingDownManyRows",
                     "<table style=\"border-spacing: 1000000px\">" + TallRows("<td>x", Many) +
                         "</table>"},
        THostileCase{"NegativeBorderSpacing",
                     "<table style=\"border-spacing: -1000000px\"><tr><td>x<td>y</table>"},
        THostileCase{"CellPaddingAndBordersAcrossManyColumns",
                     "<table>" +
                         WideRow("<td style=\"padding: 1000000px; border: 1000000px solid\">x",
                                 Many / 3) +
                         "</table>"},
        THostileCase{"CellPaddingAndBordersDownManyRows",
                     "<table>" +
                         TallRows("<td style=\"padding: 1000000px; border: 1000000px solid\">x",
                                  Many) +
                         "</table>"},
        THostileCase{"StyleWidthsAcrossManyColumns",
                     "<table>" + WideRow("<td style=\"width: 1000000px\">x", Many) + "</table>"},
        THostileCase{"StyleHeightsDownManyRows",
                     "<table>" + TallRows("<td style=\"height: 1000000px\">x", Many) +
                         "</table>"},
        THostileCase{"PercentHeightsInATallTable",
                     "<table style=\"height: 1000000px\">" + TallRows("<td height=100%>x", Many) +
                         "</table>"},
        THostileCase{"ColumnWidthsAtTheLimit",
                     "<table><col span=2147483647 width=2147483647>" + WideRow("<td>x", 50) +
                         "</table>"},
        THostileCase{"NegativeColumnWidths",
                     "<table><col span=3 width=-2147483647><tr><td>x<td>y<td>z</table>"},
        THostileCase{"RelativeColumnWidthsAtTheLimit",
                     "<table width=700><col span=10000 width=\"2147483647*\">" +
                         WideRow("<td>x", 50) + "</table>"},
        THostileCase{"SpanningCellsOfHugeWidth",
                     "<table>" + WideRow("<td colspan=1000 width=2147483647>x", 10) +
                         WideRow("<td>y", 50) + "</table>"},
        THostileCase{"TallSpanOfHugeHeight",
                     "<table><tr><td rowspan=65534 height=2147483647>x<td>y" +
                         TallRows("<td style=\"height: 1000000px\">z", 500) + "</table>"},
        THostileCase{"NestedTablesOfHugeWidth",
                     "<table>" +
                         WideRow("<td><table width=2147483647><tr><td width=2147483647>n"
                                 "</table>",
                                 30) +
                         "</table>"},
        THostileCase{"TableMinAndMaxWidthStyles",
                     "<table style=\"min-width: 1000000px; max-width: 1000000px; margin: "
                     "1000000px\">" +
                         WideRow("<td>x", 30) + "</table>"}),
    [](const ::testing::TestParamInfo<THostileCase>& I) { return std::string(I.param.Name); });

}  // namespace
