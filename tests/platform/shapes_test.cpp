// Shapes, pens and paths on a bitmap canvas.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bitmap.h"

using namespace pagivo;

namespace {

// The colours along row Y from X0 to X1 (exclusive), collapsed into runs.
std::vector<std::pair<TColor, int>> RunsOfRow(TBitmap& b, int y, int x0, int x1) {
  std::vector<std::pair<TColor, int>> runs;
  for (int x = x0; x < x1; ++x) {
    TColor c = b.GetPixel(x, y);
    if (runs.empty() || runs.back().first != c) runs.push_back({c, 0});
    ++runs.back().second;
  }
  return runs;
}

}  // namespace

TEST(Shapes, FillRectAndRectangleCoverTheirPixels) {
  TBitmap b(20, 20);
  TCanvas& c = b.Canvas();
  c.Brush().Color = clYellow;
  c.Pen().Color = clBlue;
  c.Rectangle(2, 2, 10, 8);
  // Outline on the outer pixels [2, 10) x [2, 8), inside filled.
  EXPECT_EQ(b.GetPixel(2, 2), clBlue);
  EXPECT_EQ(b.GetPixel(9, 7), clBlue);
  EXPECT_EQ(b.GetPixel(9, 4), clBlue);
  EXPECT_EQ(b.GetPixel(5, 5), clYellow);
  EXPECT_EQ(b.GetPixel(10, 7), clWhite);
  EXPECT_EQ(b.GetPixel(9, 8), clWhite);
  // A clear brush leaves the inside alone; a clear pen draws no outline.
  c.Brush().Style = bsClear;
  c.Pen().Color = clRed;
  c.Rectangle(12, 12, 18, 18);
  EXPECT_EQ(b.GetPixel(12, 12), clRed);
  EXPECT_EQ(b.GetPixel(15, 15), clWhite);
  c.Brush().Style = bsSolid;
  c.Brush().Color = clLime;
  c.Pen().Style = psClear;
  c.Rectangle(0, 12, 6, 18);
  EXPECT_EQ(b.GetPixel(0, 12), clLime);
  // FillRect with an empty or inverted rectangle draws nothing.
  c.Brush().Color = clBlack;
  c.FillRect(TRect{15, 0, 10, 5});
  EXPECT_EQ(b.GetPixel(12, 2), clWhite);
}

TEST(Shapes, LinesStopBeforeTheirEndPoint) {
  TBitmap b(20, 20);
  TCanvas& c = b.Canvas();
  c.Pen().Color = clBlack;
  c.MoveTo(2, 5);
  c.LineTo(12, 5);
  EXPECT_EQ(b.GetPixel(2, 5), clBlack);
  EXPECT_EQ(b.GetPixel(11, 5), clBlack);
  EXPECT_EQ(b.GetPixel(12, 5), clWhite);
  EXPECT_EQ(b.GetPixel(6, 4), clWhite);
  EXPECT_EQ(b.GetPixel(6, 6), clWhite);
  EXPECT_EQ(c.PenPos(), (TPoint{12, 5}));
  c.LineTo(12, 15);  // vertical, from the pen position
  EXPECT_EQ(b.GetPixel(12, 6), clBlack);
  EXPECT_EQ(b.GetPixel(12, 14), clBlack);
  EXPECT_EQ(b.GetPixel(12, 15), clWhite);
}

TEST(Shapes, GeometricPensDashDotAndWidth) {
  // Dashed and dotted borders: the pattern repeats along the line, at the pen's width.
  struct Case { unsigned style; int width; int on; int off; };
  const Case cases[] = {
      {PS_SOLID, 3, 0, 0}, {PS_DASH, 2, 6, 2}, {PS_DOT, 3, 3, 3}, {PS_DASH, 1, 3, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "style " << k.style << " width " << k.width);
    TBitmap b(100, 20);
    HDC dc = b.Handle();
    TLogBrush lb;
    lb.lbColor = clRed;
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | k.style | PS_ENDCAP_SQUARE | PS_JOIN_MITER, k.width, lb);
    HGDIOBJ old = SelectObject(dc, pen);
    // The line's middle runs through row 10 for odd widths, between rows 9 and 10 for even.
    MoveToEx(dc, 10, 10, nullptr);
    LineTo(dc, 90, 10);
    SelectObject(dc, old);
    DeleteObject(pen);
    // Thickness: rows with ink in column 50 (or the next ones, a dash gap may sit there).
    int rows = 0;
    for (int y = 0; y < 20; ++y) {
      bool any = false;
      for (int x = 40; x < 60; ++x) any |= b.GetPixel(x, y) == clRed;
      rows += any;
    }
    EXPECT_EQ(rows, k.width);
    auto runs = RunsOfRow(b, 10, 0, 100);
    if (k.on == 0) {
      // Solid with square caps: half the width past each end.
      ASSERT_EQ(runs.size(), 3u);
      EXPECT_EQ(runs[1].first, clRed);
      EXPECT_EQ(runs[1].second, 80 + k.width);
      continue;
    }
    // Interior dashes have the pattern's lengths.
    ASSERT_GT(runs.size(), 6u);
    for (size_t i = 2; i + 2 < runs.size(); ++i) {
      EXPECT_EQ(runs[i].second, runs[i].first == clRed ? k.on : k.off) << i;
    }
  }
  // A null-brush pen draws nothing.
  TBitmap b(20, 20);
  TLogBrush none;
  none.lbStyle = BS_NULL;
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, none);
  SelectObject(b.Handle(), pen);
  MoveToEx(b.Handle(), 0, 10, nullptr);
  LineTo(b.Handle(), 20, 10);
  SelectObject(b.Handle(), nullptr);
  DeleteObject(pen);
  EXPECT_EQ(b.GetPixel(10, 10), clWhite);
}

TEST(Shapes, PathsAreBuiltThenStrokedOrFilled) {
  TBitmap b(40, 40);
  HDC dc = b.Handle();
  b.Canvas().Pen().Color = clBlue;
  b.Canvas().Brush().Color = clRed;
  // Nothing is drawn while the path is being built.
  BeginPath(dc);
  MoveToEx(dc, 5, 5, nullptr);
  LineTo(dc, 25, 5);
  LineTo(dc, 25, 25);
  CloseFigure(dc);
  EndPath(dc);
  EXPECT_EQ(b.GetPixel(10, 5), clWhite);
  StrokePath(dc);
  EXPECT_EQ(b.GetPixel(10, 5), clBlue);
  EXPECT_EQ(b.GetPixel(25, 15), clBlue);
  EXPECT_EQ(b.GetPixel(15, 15), clBlue);  // the closing diagonal
  EXPECT_EQ(b.GetPixel(20, 10), clWhite);
  // The path is used up by stroking.
  EXPECT_TRUE(StrokePath(dc));
  // FillPath fills the figure with the brush.
  BeginPath(dc);
  MoveToEx(dc, 0, 30, nullptr);
  LineTo(dc, 10, 30);
  LineTo(dc, 10, 40);
  LineTo(dc, 0, 40);
  EndPath(dc);
  FillPath(dc);
  EXPECT_EQ(b.GetPixel(5, 35), clRed);
  EXPECT_EQ(b.GetPixel(10, 35), clWhite);
  // Stroking while still inside the path fails.
  BeginPath(dc);
  EXPECT_FALSE(StrokePath(dc));
  AbortPath(dc);
}

TEST(Shapes, FilledPolygonsUseTheFillMode) {
  TPoint twice[] = {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0},
                    {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
  for (int mode : {ALTERNATE, WINDING}) {
    SCOPED_TRACE(mode);
    TBitmap b(40, 40);
    b.Canvas().Brush().Color = clRed;
    b.Canvas().Pen().Style = psClear;
    SetPolyFillMode(b.Handle(), mode);
    b.Canvas().Polygon(twice, 10);
    EXPECT_EQ(b.GetPixel(5, 5), clRed);
    EXPECT_EQ(b.GetPixel(15, 15), mode == ALTERNATE ? clWhite : clRed);
    EXPECT_EQ(b.GetPixel(30, 15), clWhite);
  }
  // A border side as a trapezoid filled through a polygon region.
  TBitmap b(20, 10);
  TPoint side[] = {{0, 0}, {20, 0}, {16, 4}, {4, 4}};
  HRGN rgn = CreatePolygonRgn(side, 4, ALTERNATE);
  FillRgn(b.Handle(), rgn, clGreen);
  DeleteObject(rgn);
  EXPECT_EQ(b.GetPixel(10, 0), clGreen);
  EXPECT_EQ(b.GetPixel(10, 3), clGreen);
  EXPECT_EQ(b.GetPixel(10, 4), clWhite);
  EXPECT_EQ(b.GetPixel(1, 3), clWhite);
}

TEST(Shapes, EllipseStaysInsideItsBox) {
  TBitmap b(30, 30);
  b.Canvas().Brush().Color = clRed;
  b.Canvas().Pen().Color = clRed;
  b.Canvas().Ellipse(5, 5, 25, 15);
  EXPECT_EQ(b.GetPixel(15, 10), clRed);
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(b.GetPixel(x, 4), clWhite);
    EXPECT_EQ(b.GetPixel(x, 15), clWhite);
  }
  for (int y = 0; y < 30; ++y) {
    EXPECT_EQ(b.GetPixel(4, y), clWhite);
    EXPECT_EQ(b.GetPixel(25, y), clWhite);
  }
}
