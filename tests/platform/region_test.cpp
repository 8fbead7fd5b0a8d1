// Regions, clipping and coordinate mapping.
#include <gtest/gtest.h>

#include <memory>

#include "platform/bitmap.h"
#include "platform/region.h"

using namespace pagivo;

namespace {

struct RgnDeleter {
  void operator()(TRegion* r) const { DeleteObject(r); }
};
using Rgn = std::unique_ptr<TRegion, RgnDeleter>;

Rgn RectRgn(int l, int t, int r, int b) { return Rgn(CreateRectRgn(l, t, r, b)); }

int Area(const TRegion& r) {
  int a = 0;
  for (const TRect& x : r.Rects()) a += x.Width() * x.Height();
  return a;
}

}  // namespace

TEST(Regions, CombineModes) {
  // A = [0,10)x[0,10), B = [5,15)x[5,15): they overlap in a 5 x 5 square.
  struct Case { int mode; int area; int kind; bool in55, in00, in1414; };
  const Case cases[] = {
      {RGN_AND, 25, SIMPLEREGION, true, false, false},
      {RGN_OR, 175, COMPLEXREGION, true, true, true},
      {RGN_DIFF, 75, COMPLEXREGION, false, true, false},
      {RGN_XOR, 150, COMPLEXREGION, false, true, true},
      {RGN_COPY, 100, SIMPLEREGION, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Rgn a = RectRgn(0, 0, 10, 10), b = RectRgn(5, 5, 15, 15), d = RectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d.get(), a.get(), b.get(), c.mode), c.kind);
    EXPECT_EQ(Area(*d), c.area);
    EXPECT_EQ(PtInRegion(d.get(), 5, 5), c.in55);
    EXPECT_EQ(PtInRegion(d.get(), 0, 0), c.in00);
    EXPECT_EQ(PtInRegion(d.get(), 14, 14), c.in1414);
  }
  // The destination may be one of the sources.
  Rgn a = RectRgn(0, 0, 10, 10), b = RectRgn(0, 0, 5, 10);
  EXPECT_EQ(CombineRgn(a.get(), a.get(), b.get(), RGN_DIFF), SIMPLEREGION);
  TRect box;
  EXPECT_EQ(GetRgnBox(a.get(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (TRect{5, 0, 10, 10}));
  // Disjoint AND is empty; errors for missing operands.
  Rgn far = RectRgn(100, 100, 110, 110);
  EXPECT_EQ(CombineRgn(a.get(), a.get(), far.get(), RGN_AND), NULLREGION);
  EXPECT_EQ(GetRgnBox(a.get(), &box), NULLREGION);
  EXPECT_EQ(CombineRgn(nullptr, a.get(), far.get(), RGN_OR), RGN_ERROR);
  EXPECT_EQ(CombineRgn(a.get(), far.get(), nullptr, RGN_OR), RGN_ERROR);
  // Corners in either order make the same rectangle.
  Rgn swapped = RectRgn(10, 10, 0, 0), straight = RectRgn(0, 0, 10, 10);
  EXPECT_TRUE(EqualRgn(swapped.get(), straight.get()));
}

TEST(Regions, PolygonRegionUsesPixelCentresAndAlternateFill) {
  // A right triangle: row y covers the pixels whose centres lie left of the hypotenuse.
  TPoint tri[] = {{0, 0}, {10, 10}, {0, 10}};
  Rgn t(CreatePolygonRgn(tri, 3, ALTERNATE));
  EXPECT_TRUE(PtInRegion(t.get(), 0, 9));
  EXPECT_TRUE(PtInRegion(t.get(), 8, 9));
  EXPECT_FALSE(PtInRegion(t.get(), 9, 8));
  EXPECT_FALSE(PtInRegion(t.get(), 0, 10));
  EXPECT_EQ(Area(*t), 45);  // 0 + 1 + ... + 9
  // An axis-aligned rectangle polygon is exactly that rectangle.
  TPoint sq[] = {{2, 3}, {8, 3}, {8, 7}, {2, 7}};
  Rgn s(CreatePolygonRgn(sq, 4, ALTERNATE)), r = RectRgn(2, 3, 8, 7);
  EXPECT_TRUE(EqualRgn(s.get(), r.get()));
  // A figure that goes round twice over the middle: alternate fill leaves a hole, winding not.
  TPoint twice[] = {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0},
                    {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
  Rgn alt(CreatePolygonRgn(twice, 10, ALTERNATE)), wind(CreatePolygonRgn(twice, 10, WINDING));
  EXPECT_FALSE(PtInRegion(alt.get(), 15, 15));
  EXPECT_TRUE(PtInRegion(alt.get(), 5, 5));
  EXPECT_TRUE(PtInRegion(wind.get(), 15, 15));
  // Too few points make an empty region, not a crash.
  Rgn none(CreatePolygonRgn(tri, 2, ALTERNATE));
  EXPECT_TRUE(none->IsEmpty());
}

TEST(Clipping, IntersectAndExcludeFollowTheWindowOrigin) {
  TBitmap b(50, 50);
  HDC dc = b.Handle();
  b.Canvas().Brush().Color = clRed;
  // Logical (100, 100) is device (0, 0).
  SetWindowOrgEx(dc, 100, 100, nullptr);
  IntersectClipRect(dc, 110, 110, 130, 130);
  ExcludeClipRect(dc, 115, 115, 120, 120);
  b.Canvas().FillRect(TRect{100, 100, 150, 150});
  EXPECT_EQ(b.GetPixel(10, 10), clRed);
  EXPECT_EQ(b.GetPixel(29, 29), clRed);
  EXPECT_EQ(b.GetPixel(30, 30), clWhite);
  EXPECT_EQ(b.GetPixel(9, 10), clWhite);
  EXPECT_EQ(b.GetPixel(16, 16), clWhite);  // excluded
  TRect box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box, (TRect{110, 110, 130, 130}));
  TPoint org;
  GetWindowOrgEx(dc, &org);
  EXPECT_EQ(org, (TPoint{100, 100}));
}

TEST(Clipping, GetAndSelectClipRegionRestoreTheOldClip) {
  TBitmap b(40, 40);
  HDC dc = b.Handle();
  Rgn saved = RectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, saved.get()), 0);  // no clip yet
  Rgn clip = RectRgn(0, 0, 20, 40);
  SelectClipRgn(dc, clip.get());
  // The canvas keeps its own copy.
  SetRectRgn(clip.get(), 0, 0, 1, 1);
  ASSERT_EQ(GetClipRgn(dc, saved.get()), 1);
  TRect box;
  GetRgnBox(saved.get(), &box);
  EXPECT_EQ(box, (TRect{0, 0, 20, 40}));
  // Narrow it for one drawing, then put the saved region back.
  IntersectClipRect(dc, 10, 0, 40, 40);
  b.Canvas().Brush().Color = clBlue;
  b.Canvas().FillRect(TRect{0, 0, 40, 10});
  SelectClipRgn(dc, saved.get());
  b.Canvas().Brush().Color = clRed;
  b.Canvas().FillRect(TRect{0, 20, 40, 30});
  EXPECT_EQ(b.GetPixel(5, 5), clWhite);
  EXPECT_EQ(b.GetPixel(15, 5), clBlue);
  EXPECT_EQ(b.GetPixel(25, 5), clWhite);
  EXPECT_EQ(b.GetPixel(5, 25), clRed);
  EXPECT_EQ(b.GetPixel(25, 25), clWhite);
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(GetClipRgn(dc, saved.get()), 0);
}

TEST(Clipping, FillRgnAndScaledMapping) {
  TBitmap b(40, 40);
  HDC dc = b.Handle();
  // Regions are in device pixels: the window origin does not move them.
  SetWindowOrgEx(dc, 50, 50, nullptr);
  Rgn r = RectRgn(2, 2, 6, 6);
  FillRgn(dc, r.get(), clGreen);
  EXPECT_EQ(b.GetPixel(2, 2), clGreen);
  EXPECT_EQ(b.GetPixel(6, 6), clWhite);
  // Anisotropic mapping: two device pixels per logical unit.
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1, 1, nullptr);
  SetViewportExtEx(dc, 2, 2, nullptr);
  TPoint p{5, 7};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p, (TPoint{10, 14}));
  b.Canvas().Brush().Color = clRed;
  b.Canvas().FillRect(TRect{10, 10, 15, 15});
  EXPECT_EQ(b.GetPixel(20, 20), clRed);
  EXPECT_EQ(b.GetPixel(29, 29), clRed);
  EXPECT_EQ(b.GetPixel(30, 30), clWhite);
  IntersectClipRect(dc, 10, 10, 12, 12);
  TRect box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box, (TRect{10, 10, 12, 12}));
  TSize vp, win;
  GetViewportExtEx(dc, &vp);
  GetWindowExtEx(dc, &win);
  EXPECT_EQ(vp, (TSize{2, 2}));
  EXPECT_EQ(win, (TSize{1, 1}));
}

TEST(Clipping, SaveAndRestoreDC) {
  TBitmap b(20, 20);
  HDC dc = b.Handle();
  int level = SaveDC(dc);
  IntersectClipRect(dc, 0, 0, 5, 5);
  SetTextAlign(dc, TA_BASELINE);
  SetWindowOrgEx(dc, 3, 3, nullptr);
  EXPECT_TRUE(RestoreDC(dc, level));
  TRegion r;
  EXPECT_EQ(GetClipRgn(dc, &r), 0);
  EXPECT_EQ(GetTextAlign(dc), unsigned(TA_TOP | TA_LEFT));
  TPoint org;
  GetWindowOrgEx(dc, &org);
  EXPECT_EQ(org, (TPoint{0, 0}));
  EXPECT_FALSE(RestoreDC(dc, -1));  // nothing saved any more
}
