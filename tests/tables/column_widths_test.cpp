// Column widths: what cells and column specifications ask for, how spanning cells spread it,
// and how the final widths are chosen for the room available.
#include <gtest/gtest.h>

#include <numeric>

#include "layout/indent_manager.h"
#include "table_fixture.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// Builds small tables from cells of fixed minimum and maximum width and compares the column arrays
// with widths worked out by hand. Measure stops after the minima, maxima, percentages and column
// kinds; Resolve and ResolveIn go on to the final widths. Resolve sets a width attribute, which
// the table fills even beyond its maxima, while ResolveIn only offers room. Percentages are in
// tenths, so 500 means 50%.
constexpr TSpecWidth Abs(int V) { return TSpecWidth{V, wtAbsolute}; }
constexpr TSpecWidth Pct(int V) { return TSpecWidth{V, wtPercent}; }

int Sum(const TIntArray& A) { return std::accumulate(A.begin(), A.end(), 0); }

// Widths for a table without a width of its own in Width pixels of room.
TIntArray ResolveIn(TTestTable& T, int Width) {
  TnzoHtIndentManager IMgr;
  IMgr.Init(0, Width);
  // Cleared so that the room in IMgr decides and not a fixed width, which an earlier Resolve may
  // have left behind.
  T.Table->tblWidthAttr = 0;
  T.Table->ResolveColumnWidths(nullptr, &IMgr, 0);
  return T.Table->Widths;
}

void Measure(TTestTable& T) {
  // Lays out the grid and sizes the column arrays, so it has to come before the measuring.
  T.Table->Initialize();
  T.Table->GetMinMaxWidths(nullptr, 0, 0);
}

TEST(ColumnWidths, CellsCountWithSpacingPaddingAndBorders) {
  TTestTable T(2);
  TnzoHtCellList& Row = T.AddRow({{.Min = 10, .Max = 30}, {.Min = 5, .Max = 8, .Width = Abs(50)}});
  // Left 3 and right 4 make the padding of 7. Column 0 therefore measures 10 + 2 + 7 = 19 to 30 +
  // 2 + 7 = 39, and the sums below add one more spacing for the table as a whole.
  Row.GetCellObj(0)->FPad = TRect{3, 0, 4, 0};
  int Min = 0, Max = 0;
  T.Table->MinMaxWidth(nullptr, Min, Max, 0, 0);
  // Column 0: content + spacing 2 + padding 7; column 1: its specified width replaces the
  // content maximum, still with the spacing.
  EXPECT_EQ(T.Table->MinWidths, (TIntArray{19, 7}));
  EXPECT_EQ(T.Table->MaxWidths, (TIntArray{39, 52}));
  EXPECT_EQ(Min, 19 + 7 + 2);
  EXPECT_EQ(Max, 39 + 52 + 2);
  EXPECT_EQ(T.Table->ColumnSpecs, (TWidthTypeArray{wtNone, wtAbsolute}));
  // A fixed width of the table raises both.
  T.Table->tblWidthAttr = 300;
  T.Table->MinMaxWidth(nullptr, Min, Max, 0, 0);
  EXPECT_EQ(Min, 300);
  EXPECT_EQ(Max, 300);
}

TEST(ColumnWidths, AbsoluteWinsOverPercentInEitherOrder) {
  for (bool AbsFirst : {true, false}) {
    TTestTable T;
    const TCellSpec A{.Min = 10, .Max = 10, .Width = Abs(100)}, P{.Min = 10, .Max = 10, .Width = Pct(500)};
    T.AddRow({AbsFirst ? A : P});
    T.AddRow({AbsFirst ? P : A});
    Measure(T);
    EXPECT_EQ(T.Table->ColumnSpecs[0], wtAbsolute) << AbsFirst;
    EXPECT_EQ(T.Table->Percents[0], 500) << AbsFirst;
    EXPECT_EQ(T.Table->MaxWidths[0], 100) << AbsFirst;
  }
}

// The spanning cell needs 80 where the columns have 30 + 10. Scaling keeps their ratio of 3 : 1,
// which gives 60 and 20.
TEST(ColumnWidths, SpanningCellScalesUntypedColumnsHighestFirst) {
  TTestTable T;
  T.AddRow({{.Min = 30, .Max = 30}, {.Min = 10, .Max = 10}});
  T.AddRow({{.Min = 80, .Max = 80, .ColSpan = 2}});
  Measure(T);
  EXPECT_EQ(T.Table->MinWidths, (TIntArray{60, 20}));
  EXPECT_EQ(T.Table->MaxWidths, (TIntArray{60, 20}));
}

// The columns already carry 20% + 20%, more than the 30% of the spanning cell. Its 500 pixels of
// content do not widen them either, so the minima stay at 10.
TEST(ColumnWidths, SpanningPercentBelowWhatColumnsCarryAddsNothing) {
  TTestTable T;
  T.AddRow({{.Min = 10, .Max = 10, .Width = Pct(200)}, {.Min = 10, .Max = 10, .Width = Pct(200)}});
  T.AddRow({{.Min = 500, .Max = 500, .ColSpan = 2, .Width = Pct(300)}});
  Measure(T);
  EXPECT_EQ(T.Table->Percents, (TIntArray{200, 200}));
  EXPECT_EQ(T.Table->MinWidths, (TIntArray{10, 10}));
}

// Spans over columns nothing else measured: the new sum is shared evenly and stays exact.
struct TEmptySpanCase {
  int Columns;
  TCellSpec Spanning;
  TIntArray MinWidths, Percents;
  TWidthType Type;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TEmptySpanCase& C, std::ostream* Os) {
  *Os << C.Columns << "_columns_type_" << int(C.Type);
}

class SpanOverEmptyColumns : public ::testing::TestWithParam<TEmptySpanCase> {};

TEST_P(SpanOverEmptyColumns, SharesTheSumExactly) {
  const TEmptySpanCase& C = GetParam();
  TTestTable T;
  std::vector<TCellSpec> Empty(C.Columns, TCellSpec{.Empty = true});
  // The row starts empty because the number of cells is known only at run time. They must be added
  // before the next AddRow, since AddCell records its content under the newest row.
  TnzoHtCellList& Top = T.AddRow({});
  for (const TCellSpec& E : Empty) T.AddCell(Top, E);
  TCellSpec S = C.Spanning;
  S.ColSpan = C.Columns;
  T.AddRow({S});
  Measure(T);
  EXPECT_EQ(T.Table->MinWidths, C.MinWidths);
  EXPECT_EQ(T.Table->Percents, C.Percents);
  for (TWidthType W : T.Table->ColumnSpecs) EXPECT_EQ(W, C.Type);
}

// What does not divide evenly goes to the first column: 81 becomes 41 + 40, and 1000 becomes 334 +
// 333 + 333. With a percentage only the percentage is shared out, and the 5 pixels of content
// leave the minima at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpanOverEmptyColumns,
    ::testing::Values(
        TEmptySpanCase{2, {.Min = 81, .Max = 81}, {41, 40}, {0, 0}, wtNone},
        TEmptySpanCase{3, {.Min = 100, .Max = 100}, {34, 33, 33}, {0, 0, 0}, wtNone},
        TEmptySpanCase{2, {.Min = 5, .Max = 5, .Width = Pct(300)}, {0, 0}, {150, 150}, wtPercent},
        TEmptySpanCase{3, {.Min = 5, .Max = 5, .Width = Pct(1000)}, {0, 0, 0}, {334, 333, 333},
                       wtPercent}));

// Column 0 needs 30 pixels for its single unit. The same 30 per unit give column 1, with two
// units, 60 pixels, although its cell would fit into 30.
TEST(ColumnWidths, RelativeSpecificationsGiveOnePixelPerUnitAtLeast) {
  TTestTable T;
  T.Table->DoColumns(1, TSpecWidth{1, wtRelative}, aNone, u"");
  T.Table->DoColumns(1, TSpecWidth{2, wtRelative}, aNone, u"");
  T.AddRow({{.Min = 30, .Max = 30}, {.Min = 30, .Max = 30}});
  Measure(T);
  EXPECT_EQ(T.Table->MinWidths, (TIntArray{30, 60}));
  EXPECT_EQ(T.Table->MaxWidths, (TIntArray{30, 60}));
}

TEST(ColumnWidths, BelowTheMinimaColumnsGetExactlyTheirMinima) {
  TTestTable T;
  T.AddRow({{.Min = 50, .Max = 100}, {.Min = 70, .Max = 200}});
  EXPECT_EQ(ResolveIn(T, 100), (TIntArray{50, 70}));
  EXPECT_EQ(T.Resolve(60), (TIntArray{50, 70}));
}

TEST(ColumnWidths, WithRoomAndNoWidthColumnsGetExactlyTheirMaxima) {
  TTestTable T(2);
  T.AddRow({{.Min = 50, .Max = 100}, {.Min = 70, .Max = 200}});
  TnzoHtIndentManager IMgr;
  IMgr.Init(0, 1000);
  EXPECT_EQ(T.Table->ResolveColumnWidths(nullptr, &IMgr, 0), 102 + 202 + 2);
  EXPECT_EQ(T.Table->Widths, (TIntArray{102, 202}));
}

TEST(ColumnWidths, BetweenMinimaAndMaximaTheRoomIsSharedByDelta) {
  TTestTable T;
  T.AddRow({{.Min = 50, .Max = 100}, {.Min = 50, .Max = 250}});
  const TIntArray W = ResolveIn(T, 200);
  EXPECT_EQ(Sum(W), 200);
  // Deltas 50 and 200 share the 100 extra pixels 1 : 4.
  EXPECT_EQ(W, (TIntArray{70, 130}));
}

// Half of 400 is 200 for the first column. The other one gets the remaining 200, far above its
// maximum of 50, because the width attribute has to be filled.
TEST(ColumnWidths, PercentageColumnRisesToItsCapAndUntypedTakeTheRest) {
  TTestTable T;
  T.AddRow({{.Min = 20, .Max = 20, .Width = Pct(500)}, {.Min = 20, .Max = 50}});
  EXPECT_EQ(T.Resolve(400), (TIntArray{200, 200}));
}

// 311 is 3 * 103 + 2, and the two pixels left over go to the first two columns.
TEST(ColumnWidths, IdenticalColumnsEndWithinAPixelLargerFirst) {
  TTestTable T;
  T.AddRow({{.Min = 100, .Max = 110}, {.Min = 100, .Max = 110}, {.Min = 100, .Max = 110}});
  EXPECT_EQ(T.Resolve(311), (TIntArray{104, 104, 103}));
}

// The columns ask for 50 + 20 + 40 = 110, which leaves 90. The absolute column keeps its 50, and
// the others take 30 and 60 in their ratio of 1 : 2.
TEST(ColumnWidths, SurplusOfAWidthAttributeGoesToUntypedColumnsByWidth) {
  TTestTable T;
  T.AddRow({{.Min = 10, .Max = 10, .Width = Abs(50)}, {.Min = 20, .Max = 20}, {.Min = 40, .Max = 40}});
  EXPECT_EQ(T.Resolve(200), (TIntArray{50, 50, 100}));
}

// The columns ask for 180 pixels in a room of 100. Only the total, the minima and the order of the
// two are checked, so the exact split is left open.
TEST(ColumnWidths, TooNarrowForAbsoluteColumnsTheyShrinkTowardsTheirMinima) {
  TTestTable T;
  T.AddRow({{.Min = 20, .Max = 20, .Width = Abs(120)}, {.Min = 20, .Max = 20, .Width = Abs(60)}});
  const TIntArray W = T.Resolve(100);
  EXPECT_EQ(Sum(W), 100);
  EXPECT_GE(W[0], 20);
  EXPECT_GE(W[1], 20);
  EXPECT_GT(W[0], W[1]);
}

TEST(ColumnWidths, EmptyTableIsOneSpacingWide) {
  TTestTable T(3);
  EXPECT_EQ(T.Table->ResolveColumnWidths(nullptr, nullptr, 0), 3);
  int Min = 0, Max = 0;
  T.Table->MinMaxWidth(nullptr, Min, Max, 0, 0);
  EXPECT_EQ(Min, 3);
  EXPECT_EQ(Max, 3);
}

// Columns that together would be wider than the widest table are scaled down alike, minima and
// maxima by the same factor; a single column asks for no more than the widest table.
TEST(ColumnWidths, ColumnsBeyondTheWidestTableAreScaledDownAlike) {
  struct TCase {
    const char* Name;
    int Columns;
    TCellSpec Cell;
    int Min, Max;  // of every column afterwards
  };
  // In the first case both widths fall to a third, rounded down: 400 to 133 and 1000 to 333. In
  // the last, each column is first limited to MaxTableWidth; the two together are then twice too
  // wide, so everything is halved and the minimum of 10 becomes 5.
  const TCase Cases[] = {
      {"3000 columns of 400 to 1000", 3000, {.Min = 400, .Max = 1000}, 133, 333},
      {"one column far too wide", 1, {.Min = 5 * MaxTableWidth, .Max = 5 * MaxTableWidth},
       MaxTableWidth, MaxTableWidth},
      {"two widths at the integer limit", 2, {.Min = 10, .Max = 10, .Width = Abs(2147483647)},
       5, MaxTableWidth / 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestTable T(0);
    TnzoHtCellList& Row = T.AddRow({});
    for (int I = 0; I < C.Columns; ++I) T.AddCell(Row, C.Cell);
    Measure(T);
    EXPECT_LE(Sum(T.Table->MaxWidths), MaxTableWidth);
    for (int K = 0; K < C.Columns; ++K) {
      // Stops at the first wrong column, as a wrong factor would otherwise be reported for up to
      // 3000 of them.
      ASSERT_EQ(T.Table->MinWidths[K], C.Min) << K;
      ASSERT_EQ(T.Table->MaxWidths[K], C.Max) << K;
    }
    // The room of 800 pixels, or the minima when they need more.
    EXPECT_EQ(Sum(ResolveIn(T, 800)), std::max(800, Sum(T.Table->MinWidths)));
    // ResolveIn left the width attribute at 0 and the spacing is 0, so the totals are the plain
    // sums of the columns.
    int Min = 0, Max = 0;
    T.Table->MinMaxWidth(nullptr, Min, Max, 0, 0);
    EXPECT_EQ(Min, Sum(T.Table->MinWidths));
    EXPECT_EQ(Max, Sum(T.Table->MaxWidths));
  }
}

}  // namespace
