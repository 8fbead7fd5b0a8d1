// The grid of a table: placeholders for spans, clipping of spans, padding of short rows, and
// how table, row and cell attributes become settings.
#include <gtest/gtest.h>

#include "table_fixture.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

TEST(TableGrid, ColumnSpanTakesOneRealAndPlaceholderEntries) {
  TTestTable T;
  T.AddRow({{.ColSpan = 3}});
  T.AddRow({{}, {}, {}});
  T.Table->Initialize();
  // The spanning cell stays a real entry in column 0, and columns 1 and 2 hold placeholders, so an
  // index into a row is also a column number.
  EXPECT_EQ(T.Layout(), "C..|CCC");
  EXPECT_EQ(T.Table->NumCols, 3);
}

TEST(TableGrid, RowSpanShiftsTheLaterCellsOfTheRowsBelow) {
  TTestTable T;
  T.AddRow({{}, {.RowSpan = 2}, {}});
  T.AddRow({{}, {}});
  T.Table->Initialize();
  EXPECT_EQ(T.Layout(), "CCC|C.C");
  // The placeholder sits in column 1, so the second cell of row 1 is in column 2.
  EXPECT_EQ(T.Table->Rows[1]->Items(1)->ColSpan(), 0);
  // Both spans are 0 for a slot covered from above, which sets it apart from the padding of a
  // short row, whose row span is 1.
  EXPECT_EQ(T.Table->Rows[1]->Items(1)->RowSpan(), 0);
}

TEST(TableGrid, RowAndColumnSpanTogetherCoverABlock) {
  TTestTable T;
  T.AddRow({{.ColSpan = 2, .RowSpan = 2}, {}});
  T.AddRow({{}});
  T.AddRow({{}, {}, {}});
  T.Table->Initialize();
  // The block covers columns 0 and 1 of the first two rows, so the only cell of row 1 moves to
  // column 2. Row 2 lies below the block and keeps its own three cells.
  EXPECT_EQ(T.Layout(), "C.C|..C|CCC");
}

// A row as wide as the grid under a row span: its cells go to the next free columns instead of
// the one the span covers.
TEST(TableGrid, ACellUnderARowSpanGoesToTheNextFreeColumn) {
  TTestTable T;
  T.AddRow({{.RowSpan = 2}, {}});
  T.AddRow({{}, {}});
  T.Table->Initialize();
  EXPECT_EQ(T.Table->NumCols, 3);
  EXPECT_EQ(T.Layout(), "CC.|.CC");
}

TEST(TableGrid, SpansReachingBeyondTheTableAreClipped) {
  TTestTable T;
  T.AddRow({{.RowSpan = 9}, {}});
  T.AddRow({{.ColSpan = 3}});
  T.Table->Initialize();
  // The second row's cell starts beside the row span, widening the grid.
  EXPECT_EQ(T.Table->NumCols, 4);
  EXPECT_EQ(T.Table->Rows[0]->Items(0)->RowSpan(), 2);
  EXPECT_EQ(T.Layout(), "CC..|.C..");
  // Every span ends inside the grid.
  for (int R = 0; R < T.Table->Rows.Count(); ++R)
    for (int K = 0; K < T.Table->Rows[R]->Count(); ++K) {
      EXPECT_LE(K + T.Table->Rows[R]->Items(K)->ColSpan(), T.Table->NumCols) << R << "," << K;
      EXPECT_LE(R + T.Table->Rows[R]->Items(K)->RowSpan(), T.Table->Rows.Count()) << R << "," << K;
    }
}

// Fifteen cells spanning the most columns a span may ask for: the first ten fill the widest
// grid a row may have, the rest keep one column each; the next row's cell goes beside them.
TEST(TableGrid, ColumnSpansStopAtTheWidestGrid) {
  TTestTable T;
  TnzoHtCellList& Row = T.AddRow({});
  for (int I = 0; I < 15; ++I) T.AddCell(Row, {.ColSpan = MaxColSpan, .RowSpan = 2});
  T.AddRow({{}});
  T.Table->Initialize();
  EXPECT_EQ(T.Table->NumCols, MaxGridColumns + 6);
  int Real = 0;
  for (int K = 0; K < MaxGridColumns + 5; ++K)
    if (TnzoHtCellObj* C = Row.GetCellObj(K)) {
      EXPECT_EQ(C->ColSpan(), Real < 10 ? MaxColSpan : 1) << Real;
      EXPECT_EQ(K, Real < 10 ? Real * MaxColSpan : MaxGridColumns + Real - 10) << Real;
      ++Real;
    } else {
      EXPECT_EQ(Row.Items(K)->RowSpan(), 2) << K;  // placeholders carry the row span
    }
  EXPECT_EQ(Real, 15);
}

TEST(TableGrid, ShortRowsArePaddedAfterTheirLastCell) {
  TTestTable T;
  T.AddRow({{}, {}, {}});
  T.AddRow({{}});
  T.Table->Initialize();
  EXPECT_EQ(T.Layout(), "CCC|C..");
  EXPECT_EQ(T.Table->Rows[1]->Items(1)->RowSpan(), 1);
  // An assertion of the size, because these arrays are indexed by column and Initialize must have
  // given them one entry for each.
  ASSERT_EQ(T.Table->Widths.size(), 3u);
  EXPECT_EQ(T.Table->ColumnSpecs.size(), 3u);
}

TEST(TableGrid, InitializeRunsOnce) {
  TTestTable T;
  T.AddRow({{.ColSpan = 2}});
  T.Table->Initialize();
  // The cell still has its column span of 2, so expanding the row again would add a second
  // placeholder.
  T.Table->Initialize();
  EXPECT_EQ(T.Layout(), "C.");
}

TEST(TableGrid, RightToLeftRowsAreReversed) {
  TTestTable T;
  TnzoHtCellList& Row = T.AddRow({{.Min = 1}, {.Min = 2}, {.Min = 3}});
  T.Table->Rows.RTLSwap();
  // Content keeps the order in which the cells were created, so the block made last must now be in
  // the first cell. Comparing pointers shows that the cells themselves moved.
  EXPECT_EQ(T.Content[0][2], Row.GetCellObj(0)->Cell()->Items(0));
  EXPECT_EQ(T.Content[0][0], Row.GetCellObj(2)->Cell()->Items(0));
}

// ---- attributes ---------------------------------------------------------------------------------

struct TTableAttrCase {
  // A border attribute has to be the first entry, because the expected HasBorderWidthAttr is
  // worked out from the first one alone.
  std::vector<std::pair<TAttrSymb, const char*>> Attr;
  int BorderWidth;
  TTableFrame Frame;
  TTableRules Rules;
  int Padding, Spacing;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TTableAttrCase& C, std::ostream* Os) {
  for (auto& A : C.Attr) *Os << A.second << " ";
}

class TableAttributes : public ::testing::TestWithParam<TTableAttrCase> {};

TEST_P(TableAttributes, BecomeTheTableSettings) {
  const TTableAttrCase& C = GetParam();
  // Built by hand because Attrs takes an initializer list, which cannot be made from the vector of
  // a test parameter. Declared before the table, the list also outlives it.
  auto L = std::make_unique<TnzoHtAttributeList>();
  for (auto& [Sym, Text] : C.Attr) {
    const htString V = Utf8ToHt(Text);
    double N = 0;
    AttributeNumber(V, N);
    L->Add(std::make_unique<TnzoHtAttribute>(Sym, N, htString(), V, 1252));
  }
  TnzoHtmlTable T(nullptr, nullptr, L.get(), nullptr);
  EXPECT_EQ(T.BorderWidth, C.BorderWidth);
  // The flag tells whether the attribute was given, not whether there is a border: a value of "0"
  // sets it while the width stays 0.
  EXPECT_EQ(T.HasBorderWidthAttr, !C.Attr.empty() && C.Attr[0].first == BorderSy);
  EXPECT_EQ(T.Frame, C.Frame);
  EXPECT_EQ(T.Rules, C.Rules);
  EXPECT_EQ(T.CellPadding(), C.Padding);
  EXPECT_EQ(T.CellSpacingHorz(), C.Spacing);
  EXPECT_EQ(T.CellSpacingVert(), C.Spacing);
}

// A border above 0 implies a full frame and all rules, and a border of 0 implies none. Known frame
// and rules words override that, while unknown ones such as "zigzag" leave the implied setting.
// Numbers are clamped: border 500 to 100, padding 70 to 50 and -3 to 0, spacing 99 to 40 and -5 to
// -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableAttributes,
    ::testing::Values(
        TTableAttrCase{{}, 0, tfVoid, trNone, 1, 2},
        TTableAttrCase{{{BorderSy, ""}}, 1, tfBorder, trAll, 1, 2},
        TTableAttrCase{{{BorderSy, "0"}}, 0, tfVoid, trNone, 1, 2},
        TTableAttrCase{{{BorderSy, "500"}}, 100, tfBorder, trAll, 1, 2},
        TTableAttrCase{{{BorderSy, "2"}, {FrameAttrSy, "hsides"}, {RulesSy, "rows"}}, 2,
                       tfHSides, trRows, 1, 2},
        TTableAttrCase{{{BorderSy, "2"}, {FrameAttrSy, "zigzag"}, {RulesSy, "some"}}, 2,
                       tfBorder, trAll, 1, 2},
        TTableAttrCase{{{CellPaddingSy, "70"}, {CellSpacingSy, "-5"}}, 0, tfVoid, trNone, 50,
                       -1},
        TTableAttrCase{{{CellPaddingSy, "-3"}, {CellSpacingSy, "99"}}, 0, tfVoid, trNone, 0,
                       40}));

TEST(TableAttributes, ColumnSpecificationsAreCappedInTotal) {
  TnzoHtmlTable T(nullptr, nullptr, nullptr, nullptr);
  T.DoColumns(2, SpecWidth(10, wtAbsolute), aNone, u"");
  // The limit counts the columns of all calls together, so two calls for a million each cannot add
  // up beyond it.
  T.DoColumns(1000000, SpecWidth(0, wtNone), aNone, u"");
  T.DoColumns(1000000, SpecWidth(0, wtNone), aNone, u"");
  ASSERT_TRUE(T.ColSpecs());
  EXPECT_EQ(static_cast<int>(T.ColSpecs()->size()), MaxColSpecs);
  // Entries made before the limit was reached stay as they were; index 1 is the second column of
  // the first call.
  EXPECT_EQ((*T.ColSpecs())[1].ColWidth, SpecWidth(10, wtAbsolute));
}

struct TSpecCase {
  // The number already read from the text. The text itself then decides the kind by its mark.
  int Value;
  const char* Text;
  TSpecWidth Expected;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TSpecCase& C, std::ostream* Os) { *Os << C.Text; }

class SpecWidths : public ::testing::TestWithParam<TSpecCase> {};

TEST_P(SpecWidths, FollowTheMarkOfTheText) {
  EXPECT_EQ(ToSpecWidth(GetParam().Value, Utf8ToHt(GetParam().Text)), GetParam().Expected);
}

// A percentage is stored in tenths and capped at 1000, so 50 becomes 500 while 250 would be 2500
// and ends at 1000. Relative and absolute values are kept as they are.
INSTANTIATE_TEST_SUITE_P(Cases, SpecWidths,
                         ::testing::Values(TSpecCase{50, "50%", {500, wtPercent}},
                                           TSpecCase{250, "250%", {1000, wtPercent}},
                                           TSpecCase{3, "3*", {3, wtRelative}},
                                           TSpecCase{120, "120", {120, wtAbsolute}}));

// ---- cells and rows ---------------------------------------------------------------------------------

TEST(TableCells, HugeSpansAreClampedWhenRead) {
  auto A = Attrs({{ColSpanSy, "2000000000"}, {RowSpanSy, "99999999"}});
  TnzoHtCellObj C(nullptr, aMiddle, A.get(), nullptr);
  EXPECT_EQ(C.ColSpan(), MaxColSpan);
  EXPECT_EQ(C.RowSpan(), MaxRowSpan);
  // Spans below 1 become 1, so a cell read from attributes covers at least its own slot. The 0
  // that marks a placeholder cannot come from a document.
  auto B = Attrs({{ColSpanSy, "0"}, {RowSpanSy, "-4"}});
  TnzoHtCellObj D(nullptr, aMiddle, B.get(), nullptr);
  EXPECT_EQ(D.ColSpan(), 1);
  EXPECT_EQ(D.RowSpan(), 1);
}

TEST(TableCells, AttributesSetWidthsColourAndLink) {
  auto A = Attrs({{WidthSy, "50%"}, {HeightSy, "-3"}, {BGColorSy, "#ff0000"}, {HrefSy, "x.html"}});
  TnzoHtCellObj C(nullptr, aBottom, A.get(), nullptr);
  EXPECT_EQ(C.SpecWd(), SpecWidth(500, wtPercent));
  EXPECT_EQ(C.SpecHt().VType, wtNone);
  EXPECT_TRUE(C.Cell()->BkGnd);
  EXPECT_EQ(C.Cell()->BkColor, TColor(0x0000FF));
  EXPECT_EQ(C.Cell()->Url(), u"x.html");
  EXPECT_EQ(C.FVAlign, aBottom);
}

TEST(TableCells, CompletionTakesTheTablePaddingAndBorder) {
  TnzoHtCellObj C(nullptr, aMiddle, nullptr, nullptr);
  C.FPad = TRect{-10, 3, -1, -1};  // a percentage left padding, unset others but the top
  C.Initialize(4, u"row.png", true, PtPositionRec{});
  EXPECT_EQ(C.FPad, (TRect{4, 3, 4, 4}));
  EXPECT_EQ(C.FBrd, (TRect{1, 1, 1, 1}));
  EXPECT_EQ(C.HzSpace(), 4 + 1 + 1 + 4);
  EXPECT_EQ(C.VrSpace(), 3 + 1 + 1 + 4);
  ASSERT_TRUE(C.BGImage());
  EXPECT_EQ(C.BGImage()->Source(), u"row.png");
}

struct THeightMergeCase {
  TSpecWidth Row, Cell, Expected;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const THeightMergeCase& C, std::ostream* Os) {
  *Os << "row " << C.Row.Value << "/" << int(C.Row.VType) << ", cell " << C.Cell.Value << "/"
      << int(C.Cell.VType);
}

class RowHeightMerge : public ::testing::TestWithParam<THeightMergeCase> {};

TEST_P(RowHeightMerge, CombinesTheRowAndCellSpecifications) {
  TnzoHtCellList Row(nullptr, nullptr);
  // The row gets its height before the cell joins it, and the merged result is read from the cell
  // afterwards. The raw pointer is kept because Add takes over ownership.
  Row.SpecRowHeight = GetParam().Row;
  auto C = std::make_unique<TnzoHtCellObj>(nullptr, aMiddle, nullptr, nullptr);
  C->FSpecHt = GetParam().Cell;
  TnzoHtCellObj* Raw = C.get();
  Row.Add(std::move(C));
  EXPECT_EQ(Raw->SpecHt(), GetParam().Expected);
}

// Absolute beats percent, and percent beats relative, whichever of row and cell brings it: 40
// absolute wins over 50%, and 25 absolute wins over 30%. Of two values of the same kind the larger
// counts. An unset side gives way to the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowHeightMerge,
    ::testing::Values(
        THeightMergeCase{{40, wtAbsolute}, {60, wtAbsolute}, {60, wtAbsolute}},
        THeightMergeCase{{40, wtAbsolute}, {20, wtAbsolute}, {40, wtAbsolute}},
        THeightMergeCase{{40, wtAbsolute}, {500, wtPercent}, {40, wtAbsolute}},
        THeightMergeCase{{300, wtPercent}, {}, {300, wtPercent}},
        THeightMergeCase{{300, wtPercent}, {2, wtRelative}, {300, wtPercent}},
        THeightMergeCase{{300, wtPercent}, {500, wtPercent}, {500, wtPercent}},
        THeightMergeCase{{300, wtPercent}, {25, wtAbsolute}, {25, wtAbsolute}},
        THeightMergeCase{{2, wtRelative}, {}, {2, wtRelative}},
        THeightMergeCase{{2, wtRelative}, {5, wtRelative}, {5, wtRelative}},
        THeightMergeCase{{2, wtRelative}, {25, wtAbsolute}, {25, wtAbsolute}},
        THeightMergeCase{{}, {25, wtAbsolute}, {25, wtAbsolute}}));

TEST(TableRows, HeightAttributeIsClampedToAHundred) {
  auto A = Attrs({{HeightSy, "300"}});
  TnzoHtCellList Row(A.get(), nullptr);
  EXPECT_EQ(Row.SpecRowHeight, SpecWidth(100, wtAbsolute));
}

// The grid against a plain model of how spans are laid down: column by column, each object
// reaching down puts a placeholder into every row it covers at its column (after filling a
// short row up to it), moving that row's later entries right, past the grid's first width
// when they must. Tables of random spans must come out alike.
TEST(TableGrid, RowSpansMatchTheColumnByColumnModel) {
  struct TEntry {
    bool Real;
    int ColSpan, RowSpan;
  };
  using TGrid = std::vector<std::vector<TEntry>>;
  auto Model = [](TGrid G) {
    const int R = static_cast<int>(G.size());
    int NumCols = 0;
    for (int r = 0; r < R; ++r) {
      std::vector<TEntry> Out;
      for (TEntry E : G[r]) {
        E.RowSpan = std::min(E.RowSpan, R - r);
        Out.push_back(E);
        for (int K = 1; K < E.ColSpan; ++K) Out.push_back({false, 0, E.RowSpan >= 2 ? E.RowSpan : 1});
      }
      G[r] = Out;
      NumCols = std::max(NumCols, static_cast<int>(Out.size()));
    }
    for (int K = 0; K < NumCols; ++K) {
      for (int r = 0; r < R; ++r) {
        if (K >= static_cast<int>(G[r].size())) continue;
        TEntry& E = G[r][K];
        E.RowSpan = std::min(E.RowSpan, R - r);
        for (int J = 1; J < E.RowSpan; ++J) {
          auto& Below = G[r + J];
          while (static_cast<int>(Below.size()) < K) Below.push_back({false, 0, 0});
          Below.insert(Below.begin() + K, {false, 0, 0});
        }
      }
      for (const auto& Row : G) NumCols = std::max(NumCols, static_cast<int>(Row.size()));
    }
    return G;
  };
  uint32_t Seed = 12345;
  auto Next = [&](int N) {
    Seed = Seed * 1103515245u + 12345u;
    return static_cast<int>((Seed >> 16) % static_cast<uint32_t>(N));
  };
  for (int Case = 0; Case < 300; ++Case) {
    TTestTable T;
    TGrid G;
    const int Rows = 1 + Next(6);
    for (int r = 0; r < Rows; ++r) {
      TnzoHtCellList& Row = T.AddRow({});
      G.emplace_back();
      for (int N = Next(5); N > 0; --N) {
        const int CS = 1 + (Next(4) == 0 ? Next(3) : 0), RS = 1 + (Next(3) == 0 ? Next(4) : 0);
        T.AddCell(Row, {.ColSpan = CS, .RowSpan = RS});
        G.back().push_back({true, CS, RS});
      }
    }
    const TGrid M = Model(G);
    T.Table->Initialize();
    std::string Got, Want;
    for (int r = 0; r < Rows; ++r) {
      TnzoHtCellList* Row = T.Table->Rows[r];
      // Before the short-row padding and clipping, which both sides share, the model's rows
      // are a prefix of the table's.
      for (size_t K = 0; K < M[r].size(); ++K) {
        Want += M[r][K].Real ? 'C' : '.';
        Want += std::to_string(M[r][K].Real ? std::min(M[r][K].RowSpan, Rows - r) : -1);
      }
      for (int K = 0; K < Row->Count() && K < static_cast<int>(M[r].size()); ++K) {
        Got += Row->GetCellObj(K) ? 'C' : '.';
        Got += std::to_string(Row->GetCellObj(K) ? Row->Items(K)->RowSpan() : -1);
      }
      Got += '|';
      Want += '|';
    }
    ASSERT_EQ(Got, Want) << "case " << Case << ": " << T.Layout();
  }
}

}  // namespace
