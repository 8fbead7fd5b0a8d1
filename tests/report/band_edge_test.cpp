#include <gtest/gtest.h>

#include <string>

#include "platform/bitmap.h"
#include "report/band_edge.h"

using namespace pagivo;

namespace {

// A band described row by row: '.' a white row, '1' a row of black "text" on white (two
// colours), '2' three colours, '4' four colours, 'g' a uniform grey row.
std::unique_ptr<TBitmap> Band(const std::string& rows, int width = 12) {
  auto b = std::make_unique<TBitmap>(width, int(rows.size()), pf24bit);
  b->Fill(clWhite);
  const TColor palette[] = {clBlack, clRed, RGBColor(0, 0, 255)};
  for (int y = 0; y < int(rows.size()); ++y) {
    const char k = rows[y];
    for (int x = 0; x < width; ++x) {
      if (k == 'g') b->SetPixel(x, y, clGray);
      else if (k == '1' && x % 3 == 1) b->SetPixel(x, y, clBlack);
      else if (k == '2' && x % 3 != 0) b->SetPixel(x, y, palette[x % 3 - 1]);
      else if (k == '4' && x % 4 != 0) b->SetPixel(x, y, palette[x % 4 - 1]);
    }
  }
  return b;
}

struct TEdgeCase {
  const char* Name;
  std::string Rows;
  int Expected;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TEdgeCase& C, std::ostream* Os) { *Os << C.Name; }

class BandEdge : public ::testing::TestWithParam<TEdgeCase> {};

TEST_P(BandEdge, CutsAboveTheLowestQualifyingPair) {
  auto b = Band(GetParam().Rows);
  EXPECT_EQ(CalcBandEdge(*b), GetParam().Expected) << GetParam().Rows;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandEdge,
    ::testing::Values(
        // Two blank rows at the bottom: the piece is H - 2 rows.
        TEdgeCase{"BlankBottom", "1111..", 4},
        // The gap between two lines of text: the next piece starts with the gap's upper row.
        TEdgeCase{"GapBetweenLines", "11..1111", 2},
        // The lowest gap wins over higher ones.
        TEdgeCase{"LowestGap", "1..1..11", 4},
        // Single blank rows between lines never make a pair.
        TEdgeCase{"NoPair", "1.1.1.1.", 6},
        // A uniform colour other than white is as good as white.
        TEdgeCase{"GreyPair", "11gg11", 2},
        // No uniform pair: rows of at most two colours are next.
        TEdgeCase{"TwoColourPair", "44114444", 2},
        // Then at most three.
        TEdgeCase{"ThreeColourPair", "4224444", 1},
        // Nothing of three colours or fewer in pairs: the whole band.
        TEdgeCase{"NothingFits", "42424242", 8},
        // A pair made of the band's first two rows is not used.
        TEdgeCase{"TopPairNotUsed", "..444444", 8},
        // Rows 1 and 2 are the highest pair that can be used.
        TEdgeCase{"SecondRowPair", "4..44444", 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ColorLine, HoldsDistinctColoursUpToItsCapacity) {
  TColorLine l(4);
  for (TColor c : {clRed, clRed, clBlue, clRed, clGreen}) l.AddColor(c);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_FALSE(l.IsFull());
  l.AddColor(clBlack);
  l.AddColor(clWhite);  // ignored: full
  EXPECT_EQ(l.Count(), 4);
  EXPECT_TRUE(l.IsFull());
  l.Init();
  EXPECT_EQ(l.Count(), 0);
}

TEST(ColorLines, LevelZeroStopsTheScanAndLaterLevelsNeedNoMoreRows) {
  // Bottom-up: a uniform pair at rows 5 and 4 is found by level 0 at once (4 - 1 = 3).
  TColorLines l(3, 2, 6);
  const uint8_t white[6] = {255, 255, 255, 255, 255, 255};
  l.AddLine(white);
  EXPECT_EQ(l.GetFirstFound(), -1);
  l.AddLine(white);
  EXPECT_EQ(l.GetFirstFound(), 3);
  EXPECT_EQ(l.CalcEdge(), 4);
}

TEST(ColorLines, ColoursAreReadBlueGreenRed) {
  // Two pixels with the same bytes in another order are different colours.
  TColorLines l(1, 2, 4);
  const uint8_t row[6] = {1, 2, 3, 3, 2, 1};
  l.AddLine(row);
  l.AddLine(row);
  EXPECT_EQ(l.CalcEdge(), 4);
}

}  // namespace
