/*
 * Keeps a set of device pixels in a pixman region and offers it both as a class and through handle
 * functions. Each TRegion owns one heap-allocated pixman struct that stays initialised from
 * constructor to destructor. New content is built as a list of boxes or in a temporary region and
 * then copied into the target. The Create functions return regions the caller must delete, and the
 * functions that take handles answer null ones with RGN_ERROR or false.
 */
#include "platform/region.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>

namespace pagivo {

namespace {
pixman_region32_t* R(void* p) { return static_cast<pixman_region32_t*>(p); }
}  // namespace

TRegion::TRegion() : FData(new pixman_region32_t) { pixman_region32_init(R(FData)); }

TRegion::TRegion(const TRect& r) : TRegion() { SetRect(r); }

// The default constructor runs first because pixman_region32_copy needs an initialised
// destination. The boxes are copied, so the two regions are independent afterwards.
TRegion::TRegion(const TRegion& other) : TRegion() {
  pixman_region32_copy(R(FData), const_cast<pixman_region32_t*>(R(other.FData)));
}

TRegion& TRegion::operator=(const TRegion& other) {
  if (this != &other)
    pixman_region32_copy(R(FData), const_cast<pixman_region32_t*>(R(other.FData)));
  return *this;
}

TRegion::~TRegion() {
  pixman_region32_fini(R(FData));
  delete R(FData);
}

void TRegion::SetRect(const TRect& r) {
  // The old content is released before either init call, which would overwrite the struct without
  // freeing its boxes. An empty rectangle never has its size passed on as unsigned.
  pixman_region32_fini(R(FData));
  if (r.IsEmpty())
    pixman_region32_init(R(FData));
  else
    pixman_region32_init_rect(R(FData), r.Left, r.Top, unsigned(r.Right - r.Left),
                              unsigned(r.Bottom - r.Top));
}

void TRegion::SetEmpty() {
  pixman_region32_fini(R(FData));
  pixman_region32_init(R(FData));
}

bool TRegion::IsEmpty() const {
  return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(R(FData)));
}

bool TRegion::Contains(int x, int y) const {
  return pixman_region32_contains_point(const_cast<pixman_region32_t*>(R(FData)), x, y, nullptr);
}

TRect TRegion::Bounds() const {
  // An empty region gives TRect{} rather than whatever extents pixman still holds for it.
  if (IsEmpty()) return TRect{};
  const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(R(FData)));
  return TRect{b->x1, b->y1, b->x2, b->y2};
}

std::vector<TRect> TRegion::Rects() const {
  int n = 0;
  const pixman_box32_t* b =
      pixman_region32_rectangles(const_cast<pixman_region32_t*>(R(FData)), &n);
  std::vector<TRect> v;
  v.reserve(n);
  for (int i = 0; i < n; ++i) v.push_back(TRect{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
  return v;
}

void TRegion::Offset(int dx, int dy) { pixman_region32_translate(R(FData), dx, dy); }

int TRegion::Kind() const {
  int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(R(FData)));
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool TRegion::operator==(const TRegion& other) const {
  return pixman_region32_equal(const_cast<pixman_region32_t*>(R(FData)),
                               const_cast<pixman_region32_t*>(R(other.FData)));
}

int TRegion::Combine(const TRegion& a, const TRegion* b, int mode) {
  auto* pa = const_cast<pixman_region32_t*>(R(a.FData));
  // Handled before the check of b, as the copy is the one mode that works without a second region.
  if (mode == RGN_COPY) {
    if (&a != this) pixman_region32_copy(R(FData), pa);
    return Kind();
  }
  if (!b) return RGN_ERROR;
  auto* pb = const_cast<pixman_region32_t*>(R(b->FData));
  // The result is built apart because this region may also be a or b, as in IntersectClipRect. The
  // target is written only after the operation succeeds, so an unknown mode leaves it unchanged.
  pixman_region32_t tmp;
  pixman_region32_init(&tmp);
  switch (mode) {
    case RGN_AND: pixman_region32_intersect(&tmp, pa, pb); break;
    case RGN_OR: pixman_region32_union(&tmp, pa, pb); break;
    case RGN_DIFF: pixman_region32_subtract(&tmp, pa, pb); break;
    // Made from both differences, a - b and b - a. For columns 0..10 and 5..15 of the same rows
    // this leaves 0..5 and 10..15.
    case RGN_XOR: {
      pixman_region32_t ab, ba;
      pixman_region32_init(&ab);
      pixman_region32_init(&ba);
      pixman_region32_subtract(&ab, pa, pb);
      pixman_region32_subtract(&ba, pb, pa);
      pixman_region32_union(&tmp, &ab, &ba);
      pixman_region32_fini(&ab);
      pixman_region32_fini(&ba);
      break;
    }
    default:
      pixman_region32_fini(&tmp);
      return RGN_ERROR;
  }
  pixman_region32_copy(R(FData), &tmp);
  pixman_region32_fini(&tmp);
  return Kind();
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Like the original, the corners may come in either order.
  return new TRegion(TRect{std::min(left, right), std::min(top, bottom), std::max(left, right),
                           std::max(top, bottom)});
}

HRGN CreateRectRgnIndirect(const TRect& r) {
  return CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom);
}

HRGN CreatePolygonRgn(const TPoint* points, int count, int fillMode) {
  auto* rgn = new TRegion();
  // Too few points enclose nothing; the caller still gets an empty region to delete, not null.
  if (!points || count < 3) return rgn;
  int minY = points[0].Y, maxY = points[0].Y;
  for (int i = 1; i < count; ++i) {
    minY = std::min(minY, points[i].Y);
    maxY = std::max(maxY, points[i].Y);
  }
  // Rows beyond what any surface holds are not walked (a malformed figure must not hang).
  minY = std::max(minY, -(1 << 22));
  maxY = std::min(maxY, 1 << 22);
  std::vector<pixman_box32_t> boxes;
  struct Cross { double x; int dir; };
  std::vector<Cross> xs;
  // A pixel row y is inside where its centre line y + 0.5 crosses the polygon; a pixel column x
  // is inside when its centre x + 0.5 lies between two crossings.
  for (int y = minY; y < maxY; ++y) {
    double cy = y + 0.5;
    xs.clear();
    for (int i = 0; i < count; ++i) {
      TPoint a = points[i], b = points[(i + 1) % count];
      // Level edges are skipped, which also avoids dividing by zero below. Vertices are whole
      // numbers while cy ends in .5, so no row centre hits a vertex and no corner counts twice.
      if (a.Y == b.Y) continue;
      bool down = a.Y < b.Y;
      double y0 = down ? a.Y : b.Y, y1 = down ? b.Y : a.Y;
      if (cy < y0 || cy >= y1) continue;
      double x = a.X + (cy - a.Y) * double(b.X - a.X) / double(b.Y - a.Y);
      xs.push_back({x, down ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross& p, const Cross& q) { return p.x < q.x; });
    auto addSpan = [&](double x0, double x1) {
      // A centre exactly on the left crossing is inside, one on the right crossing is outside, so
      // shapes sharing an edge do not both take the pixel. In the triangle (0,0), (4,0), (4,4),
      // row 1 crosses at 1.5 and 4, giving l = 1 and r = 4: pixels 1 to 3.
      int l = int(std::ceil(x0 - 0.5)), r = int(std::ceil(x1 - 0.5));
      if (r > l) boxes.push_back(pixman_box32_t{l, y, r, y + 1});
    };
    if (fillMode == WINDING) {
      // The sum of directions so far decides each gap. Directions 1, 1, -1, -1 give sums 1, 2, 1
      // and fill all three gaps, where the even-odd branch fills only the first and third.
      int wind = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        wind += xs[i].dir;
        if (wind != 0) addSpan(xs[i].x, xs[i + 1].x);
      }
    } else {
      for (size_t i = 0; i + 1 < xs.size(); i += 2) addSpan(xs[i].x, xs[i + 1].x);
    }
  }
  if (!boxes.empty()) {
    // Rows overlap nowhere, but spans of one winding row may touch: build by union.
    pixman_region32_t tmp;
    pixman_region32_init_rects(&tmp, boxes.data(), int(boxes.size()));
    pixman_region32_copy(R(rgn->Native()), &tmp);
    pixman_region32_fini(&tmp);
  }
  return rgn;
}

HRGN ExtCreateRegion(const std::vector<TRect>& rects) {
  auto* rgn = new TRegion();
  std::vector<pixman_box32_t> boxes;
  for (const TRect& r : rects)
    if (!r.IsEmpty()) boxes.push_back(pixman_box32_t{r.Left, r.Top, r.Right, r.Bottom});
  if (!boxes.empty()) {
    pixman_region32_t tmp;
    // The input boxes may overlap and come in any order; pixman sorts and merges them here.
    pixman_region32_init_rects(&tmp, boxes.data(), int(boxes.size()));
    pixman_region32_copy(R(rgn->Native()), &tmp);
    pixman_region32_fini(&tmp);
  }
  return rgn;
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  if (!dest || !src1) return RGN_ERROR;
  return dest->Combine(*src1, src2, mode);
}

int GetRgnBox(HRGN rgn, TRect* box) {
  if (!rgn) return RGN_ERROR;
  if (box) *box = rgn->Bounds();
  return rgn->Kind();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  if (!rgn) return RGN_ERROR;
  rgn->Offset(dx, dy);
  return rgn->Kind();
}

bool PtInRegion(HRGN rgn, int x, int y) { return rgn && rgn->Contains(x, y); }

bool EqualRgn(HRGN a, HRGN b) { return a && b && *a == *b; }

bool SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  if (!rgn) return false;
  rgn->SetRect(TRect{std::min(left, right), std::min(top, bottom), std::max(left, right),
                     std::max(top, bottom)});
  return true;
}

}  // namespace pagivo
