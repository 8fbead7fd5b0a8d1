// Row heights, cell placement and painting of the table section.
#include <gtest/gtest.h>

#include "layout/indent_manager.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "table_fixture.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

constexpr int NoHeight = IntNullMarker;

// Lays the table out at (0, 0) in Width pixels with the given content height; the height.
int LayOut(TTestTable& T, int Width, int AHeight, int& Curs) {
  TnzoHtIndentManager IMgr;
  IMgr.Init(0, Width);
  int MaxWidth = 0;
  return T.Table->DrawLogic1(nullptr, 0, 0, 0, 0, Width, AHeight, 0, &IMgr, MaxWidth, Curs, 0);
}

int LayOut(TTestTable& T, int Width, int AHeight) {
  int Curs = 0;
  return LayOut(T, Width, AHeight, Curs);
}

struct TRowHeightCase {
  const char* Name;
  std::vector<std::vector<TCellSpec>> Rows;
  int AHeight;
  std::vector<int> Heights;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TRowHeightCase& C, std::ostream* Os) { *Os << C.Name; }

class RowHeights : public ::testing::TestWithParam<TRowHeightCase> {};

TEST_P(RowHeights, FollowContentSpansAndTheTableHeight) {
  const TRowHeightCase& C = GetParam();
  TTestTable T(2);
  for (const auto& R : C.Rows) {
    TnzoHtCellList& Row = T.AddRow({});
    for (const TCellSpec& S : R) T.AddCell(Row, S);
  }
  const int H = LayOut(T, 400, C.AHeight);
  EXPECT_EQ(T.Table->Heights, C.Heights) << C.Name;
  int Sum = 0;
  for (int V : C.Heights) Sum += V;
  EXPECT_EQ(H, Sum + 2) << C.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowHeights,
    ::testing::Values(
        TRowHeightCase{"content only", {{{.Height = 20}}, {{.Height = 30}}}, NoHeight, {22, 32}},
        // 298 of room: each row gets (298 - 54) / 2 more.
        TRowHeightCase{"stretched to the table", {{{.Height = 20}}, {{.Height = 30}}}, 300, {144, 154}},
        TRowHeightCase{"row span needing more",
                       {{{.Height = 20}, {.Height = 99, .RowSpan = 2}}, {{.Height = 20}}},
                       NoHeight,
                       {50, 51}},
        // Both rows have a height of their own: they share the room in proportion.
        TRowHeightCase{"specified rows in proportion",
                       {{{.Height = 5, .HeightSpec = {30, wtAbsolute}}},
                        {{.Height = 5, .HeightSpec = {10, wtAbsolute}}}},
                       82,
                       {58, 22}},
        // Only the row without a height of its own stretches.
        TRowHeightCase{"free row takes the room",
                       {{{.Height = 5, .HeightSpec = {30, wtAbsolute}}}, {{.Height = 10}}},
                       102,
                       {32, 68}},
        TRowHeightCase{"too small a table height", {{{.Height = 40}}, {{.Height = 40}}}, 50, {42, 42}},
        // Shorter spans first: the two-row cell raises rows 0 and 1, then the three-row cell
        // all three.
        TRowHeightCase{"two spans from one row",
                       {{{.Height = 20}, {.Height = 99, .RowSpan = 2}, {.Height = 200, .RowSpan = 3}},
                        {{.Height = 20}},
                        {{.Height = 20}}},
                       NoHeight,
                       {76, 77, 49}}));

TEST(TableLayout, MiddleAlignedContentIsCentredInASingleRowWithAHeight) {
  TTestTable T(2);
  TnzoHtCellList& Row = T.AddRow({{.Height = 41}});
  TnzoHtCellObj* C = Row.GetCellObj(0);
  C->FVAlign = aMiddle;
  C->FPad = TRect{0, 1, 0, 1};
  EXPECT_EQ(LayOut(T, 200, 102), 102);
  EXPECT_EQ(C->FHt, 100);
  // (100 - 41 - 2 - 2) / 2
  EXPECT_EQ(C->FYIndent, 27);
  EXPECT_EQ(T.Content[0][0]->LastY, 2 + 1 + 27);
  // Measured with the table's height less two spacings and the cell's own padding.
  EXPECT_EQ(T.Content[0][0]->LastAHeight, 102 - 4 - 2);
}

TEST(TableLayout, BottomAlignedContentSitsOnTheCellBottom) {
  TTestTable T(0);
  TnzoHtCellList& Row = T.AddRow({{.Height = 10}, {.Height = 50}});
  Row.GetCellObj(0)->FVAlign = aBottom;
  LayOut(T, 200, NoHeight);
  EXPECT_EQ(T.Content[0][0]->LastY, 40);
  EXPECT_EQ(T.Content[0][1]->LastY, 0);
}

TEST(TableLayout, CellsArePlacedInTheirColumnsWithTheCursor) {
  TTestTable T(2);
  T.AddRow({{.Min = 30, .Max = 30, .Height = 10}, {.Min = 50, .Max = 50, .Height = 10}});
  T.AddRow({{.Min = 10, .Max = 10, .Height = 10, .ColSpan = 2}});
  int Curs = 5;
  LayOut(T, 500, NoHeight, Curs);
  EXPECT_EQ(T.Table->Widths, (TIntArray{32, 52}));
  EXPECT_EQ(T.Table->TableWidth, 32 + 52 + 2);
  // Each content is laid out in its cell's width less one spacing.
  EXPECT_EQ(T.Content[0][0]->LastWidth, 30);
  EXPECT_EQ(T.Content[1][0]->LastWidth, 32 + 52 - 2);
  EXPECT_EQ(T.Content[1][0]->LastY, 12 + 2);
  EXPECT_EQ(Curs, 8);
  EXPECT_EQ(T.Table->StartCurs, 5);
  EXPECT_EQ(T.Table->Len, 3);
}

TEST(TableLayout, ARepeatedLayoutAtTheSamePlaceReusesTheHeights) {
  TTestTable T(2);
  T.AddRow({{.Height = 10}});
  int Curs = 0;
  const int H1 = LayOut(T, 100, NoHeight, Curs);
  T.Content[0][0]->Height = 90;  // would change the height if measured again
  const int H2 = LayOut(T, 100, NoHeight, Curs);
  EXPECT_EQ(H1, H2);
  EXPECT_EQ(Curs, 2);
}

TEST(TableLayout, CopiesCarryTheGridAndMeasureAgain) {
  TTestTable T(2);
  T.AddRow({{.Min = 40, .Max = 40, .Height = 10, .ColSpan = 2}});
  T.AddRow({{.Min = 10, .Max = 10, .Height = 10}, {.Min = 10, .Max = 10, .Height = 20}});
  LayOut(T, 300, NoHeight);
  auto Copy = T.Table->CreateCopy(nullptr);
  auto* C = dynamic_cast<TnzoHtmlTable*>(Copy.get());
  ASSERT_TRUE(C);
  EXPECT_EQ(C->NumCols, 2);
  ASSERT_EQ(C->Rows.Count(), 2);
  EXPECT_EQ(C->Rows[0]->Items(1)->ColSpan(), 0);
  TnzoHtIndentManager IMgr;
  IMgr.Init(0, 300);
  int MaxWidth = 0, Curs = 0;
  EXPECT_EQ(C->DrawLogic1(nullptr, 0, 0, 0, 0, 300, NoHeight, 0, &IMgr, MaxWidth, Curs, 0),
            T.Table->SectionHeight);
  EXPECT_EQ(C->Widths, T.Table->Widths);
}

// ---- painting -----------------------------------------------------------------------------------

struct TPaintedTable : ::testing::Test {
  TBitmap Out{200, 100};
  TTestTable T{0};
  void SetUp() override {
    Out.Canvas().Brush().Color = clWhite;
    Out.Canvas().FillRect(TRect{0, 0, 200, 100});
  }
  void Paint() {
    LayOut(T, 200, NoHeight);
    T.Table->Draw1(&Out.Canvas(), TRect{0, 0, 200, 100}, nullptr, 0, 0, 0);
  }
  static void SolidBorder(TnzoHtCellObj* C, int W, TColor Color) {
    C->FHasBorderStyle = true;
    C->FBrd = TRect{W, W, W, W};
    ThtMarginArray M = C->MargArray();
    for (int I : {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle})
      M[I] = bssSolid;
    for (int I : {BorderLeftColor, BorderTopColor, BorderRightColor, BorderBottomColor})
      M[I] = static_cast<int>(Color);
    M[ThtPropertyIndex::BackgroundColor] = static_cast<int>(clNone);
    C->SetMargArray(M);
  }
};

TEST_F(TPaintedTable, EmptyCellWithoutShowEmptyCellsHasNoBorderButItsBackground) {
  TnzoHtCellList& Row = T.AddRow({{.Min = 40, .Max = 40, .Height = 20}, {.Min = 40, .Max = 40, .Width = {40, wtAbsolute}, .Empty = true}});
  TnzoHtCellObj* Full = Row.GetCellObj(0);
  TnzoHtCellObj* Empty = Row.GetCellObj(1);
  SolidBorder(Full, 2, clBlack);
  SolidBorder(Empty, 2, clBlack);
  Empty->FShowEmptyCells = false;
  Empty->Cell()->BkGnd = true;
  Empty->Cell()->BkColor = clBlue;
  Paint();
  const int X1 = T.Table->Widths[0];  // the empty cell's left edge
  EXPECT_EQ(Out.Canvas().Pixel(0, 10), clBlack);       // border of the full cell
  EXPECT_EQ(Out.Canvas().Pixel(10, 10), clLime);       // its content
  EXPECT_NE(Out.Canvas().Pixel(X1, 10), clBlack);      // no border on the empty one
  EXPECT_EQ(Out.Canvas().Pixel(X1 + 10, 10), clBlue);  // but its background
}

TEST_F(TPaintedTable, HiddenOverflowClipsContentToTheCell) {
  TnzoHtCellList& Row = T.AddRow({{.Min = 20, .Max = 20, .Height = 20, .Width = {20, wtAbsolute}}});
  TnzoHtCellObj* C = Row.GetCellObj(0);
  C->FHideOverflow = true;
  LayOut(T, 200, NoHeight);
  ASSERT_EQ(T.Table->Widths, (TIntArray{20}));
  T.Content[0][0]->MaxW = 120;  // paints far wider than the cell
  T.Table->Draw1(&Out.Canvas(), TRect{0, 0, 200, 100}, nullptr, 0, 0, 0);
  EXPECT_EQ(Out.Canvas().Pixel(10, 10), clLime);
  EXPECT_EQ(Out.Canvas().Pixel(60, 10), clWhite);
  C->FHideOverflow = false;
  T.Table->Draw1(&Out.Canvas(), TRect{0, 0, 200, 100}, nullptr, 0, 0, 0);
  EXPECT_EQ(Out.Canvas().Pixel(60, 10), clLime);
}

TEST_F(TPaintedTable, RowsOutsideThePaintedRectangleAreSkipped) {
  T.AddRow({{.Min = 40, .Max = 40, .Height = 30}});
  T.AddRow({{.Min = 40, .Max = 40, .Height = 30}});
  LayOut(T, 200, NoHeight);
  T.Content[1][0]->Paint = clRed;
  T.Table->Draw1(&Out.Canvas(), TRect{0, 0, 200, 25}, nullptr, 0, 0, 0);
  EXPECT_EQ(Out.Canvas().Pixel(10, 10), clLime);
  EXPECT_EQ(Out.Canvas().Pixel(10, 40), clWhite);
}

// Rows that together would be taller than the tallest table are scaled down alike (rounded
// down), so positions below them stay in range.
TEST(TableLayout, RowsBeyondTheTallestTableAreScaledDown) {
  TTestTable T(2);
  const int Rows = 300, Tall = 1000000;
  for (int I = 0; I < Rows; ++I) T.AddRow({{.Min = 10, .Max = 10, .Height = Tall}});
  const int H = LayOut(T, 400, NoHeight);
  const int64_t Natural = static_cast<int64_t>(Rows) * (Tall + 2);
  const int Each = static_cast<int>((Tall + 2) * static_cast<int64_t>(MaxTableHeight - 2) / Natural);
  ASSERT_EQ(T.Table->Heights, std::vector<int>(Rows, Each));
  EXPECT_EQ(H, Rows * Each + 2);
  EXPECT_LE(H, MaxTableHeight);
  // The last row is placed where the scaled rows above it end (its content at the top).
  EXPECT_EQ(T.Content[Rows - 1][0]->LastY, (Rows - 1) * Each + 2);
}

}  // namespace
