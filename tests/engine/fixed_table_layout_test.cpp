// "table-layout: fixed" on small documents: the widths of the first row's cells as the laid-out
// tree reports them, in the standards mode that reads the property and the described mode that
// does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "platform/bitmap.h"
#include "reader/tree_dump.h"

using namespace pagivo;

namespace {

// The widths of the cells of the first table's first row, laid out at 600 px without margins.
std::vector<int> FirstRowWidths(ThtLayoutMode Mode, const std::string& Body) {
  TnzoPagivo E;
  E.SetLayoutMode(Mode);
  E.SetMarginWidth(0);
  E.SetMarginHeight(0);
  E.Width = 600;
  E.LoadFromString(Utf8ToHt("<!DOCTYPE html><body style='margin:0'>" + Body));
  TnzoHtDocument Copy(*E.SectionList());
  TBitmap Canvas(1, 1);
  int ScrollWidth = 0, Curs = 0;
  const int Height = Copy.DoLogic(&Canvas.Canvas(), 0, 600, 300, 0, ScrollWidth, Curs, 0);
  Copy.Draw(&Canvas.Canvas(), Rect(0, 0, 600, std::max(Height, 1)), 100000, 0, 0, 0, 0);
  static const std::regex Cell(R"(^\s*cell \d+ (-?\d+),(-?\d+) (\d+)x(\d+))");
  std::istringstream In(DumpLayoutTree(Copy));
  std::vector<int> W;
  int FirstY = -1;
  for (std::string L; std::getline(In, L);) {
    std::smatch M;
    if (!std::regex_search(L, M, Cell)) continue;
    const int Y = std::stoi(M[2]);
    if (FirstY < 0) FirstY = Y;
    if (Y == FirstY) W.push_back(std::stoi(M[3]));
  }
  return W;
}

const char* const Long = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";

struct TFixedCase {
  const char* Name;
  std::string Body;
  std::vector<int> Standards;  // the fixed layout's widths
};

class FixedTableLayout : public ::testing::TestWithParam<TFixedCase> {};

TEST_P(FixedTableLayout, ColumnWidthsComeFromTheFirstRow) {
  EXPECT_EQ(FirstRowWidths(lmStandards, GetParam().Body), GetParam().Standards);
}

const std::string Cells = "border-spacing:0'><tr><td style='padding:0";

INSTANTIATE_TEST_SUITE_P(
    Tables, FixedTableLayout,
    ::testing::Values(
        // Without any width the columns share the table's width evenly, whatever they hold.
        TFixedCase{"NoWidths",
                   "<table style='table-layout:fixed;width:400px;" + Cells + "'>" + Long +
                       "<td style='padding:0'>b<td style='padding:0'>c</table>",
                   {134, 133, 133}},
        // A width in the first row is kept; the rest is shared by the others; a long word in
        // a later row widens nothing.
        TFixedCase{"FirstRowWidthAndLongWordLater",
                   "<table style='table-layout:fixed;width:400px;" + Cells +
                       ";width:100px'>a<td style='padding:0'>b<td style='padding:0'>c"
                       "<tr><td style='padding:0;width:300px'>" +
                       Long + "<td>y<td>z</table>",
                   {100, 150, 150}},
        // col widths (the attribute) come first; a percentage is of the table's width; padding
        // counts in, also on top of a percentage.
        TFixedCase{"ColWidthsPercentAndPadding",
                   "<table style='table-layout:fixed;width:400px;border-spacing:0'>"
                   "<col width=50><tr><td style='padding:0;width:10px'>a"
                   "<td style='padding:0 5px;width:25%'>b<td style='padding:5px;width:40px'>c"
                   "<td style='padding:0'>d</table>",
                   {50, 110, 50, 190}},
        // A spanning cell's width is shared by its columns; border-spacing counts per column.
        TFixedCase{"SpanAndSpacing",
                   "<table style='table-layout:fixed;width:400px;border-spacing:10px'>"
                   "<tr><td colspan=2 style='padding:0;width:190px'>ab<td style='padding:0'>c"
                   "<tr><td>a<td>b<td>c</table>",
                   {190, 180}},
        // Every column has a width and the table is wider: they grow by their widths.
        TFixedCase{"AllWidthsTableWider",
                   "<table style='table-layout:fixed;width:400px;" + Cells +
                       ";width:100px'>a<td style='padding:0;width:100px'>b</table>",
                   {200, 200}},
        // The columns are wider than the table's width: the table grows to hold them.
        TFixedCase{"ColumnsWiderThanTable",
                   "<table style='table-layout:fixed;width:100px;" + Cells +
                       ";width:150px'>a<td style='padding:0;width:150px'>b</table>",
                   {150, 150}}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(FixedTableLayoutFallback, AutoLayoutWithoutWidthOrInTheDescribedMode) {
  const std::string Fixed = "<table style='table-layout:fixed;width:400px;" + Cells + "'>" +
                            Long + "<td style='padding:0'>b</table>";
  const std::vector<int> Auto = FirstRowWidths(lmStandards, "<table style='width:400px;" + Cells +
                                                                "'>" + Long +
                                                                "<td style='padding:0'>b</table>");
  ASSERT_EQ(Auto.size(), 2u);
  EXPECT_GT(Auto[0], 300) << "the long word widens its column in the automatic layout";
  // The described mode does not read the property.
  EXPECT_EQ(FirstRowWidths(lmDescribed, Fixed), FirstRowWidths(lmDescribed, "<table style='width:400px;" + Cells + "'>" + Long + "<td style='padding:0'>b</table>"));
  // Without a width of its own the table is laid out automatically.
  const std::string NoWidth = "<table style='table-layout:fixed;" + Cells + ";width:50px'>" +
                              Long + "<td style='padding:0'>b</table>";
  const std::vector<int> W = FirstRowWidths(lmStandards, NoWidth);
  ASSERT_EQ(W.size(), 2u);
  EXPECT_GT(W[0], 300);
  // Values other than the keywords leave the automatic layout.
  const std::string Bad = "<table style='table-layout:fixd;width:400px;" + Cells + "'>" + Long +
                          "<td style='padding:0'>b</table>";
  EXPECT_EQ(FirstRowWidths(lmStandards, Bad), Auto);
}

}  // namespace
