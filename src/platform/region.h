// Regions: sets of device pixels made of rectangles (over pixman), for clipping and filling.
#pragma once

#include <vector>

#include "common/types.h"
#include "platform/gdi_types.h"

namespace pagivo {

class TRegion : public TGdiObject {
 public:
  TRegion();
  explicit TRegion(const TRect& r);
  TRegion(const TRegion& other);
  TRegion& operator=(const TRegion& other);
  ~TRegion() override;

  void SetRect(const TRect& r);
  void SetEmpty();
  bool IsEmpty() const;
  bool Contains(int x, int y) const;
  TRect Bounds() const;
  // The rectangles, top to bottom, left to right, not overlapping.
  std::vector<TRect> Rects() const;
  void Offset(int dx, int dy);
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;
  bool operator==(const TRegion& other) const;

  // Combines A and B into this region (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY).
  int Combine(const TRegion& a, const TRegion* b, int mode);

  void* Native() { return FData; }              // pixman_region32_t*
  const void* Native() const { return FData; }

 private:
  void* FData;
};

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const TRect& r);
// Polygon region: pixels whose centres lie inside, with ALTERNATE (even-odd) or WINDING fill.
HRGN CreatePolygonRgn(const TPoint* points, int count, int fillMode);
// A region from a list of rectangles (the data of a region record).
HRGN ExtCreateRegion(const std::vector<TRect>& rects);
// Dest := Src1 <mode> Src2 (Src2 unused for RGN_COPY). Returns the kind of the result or
// RGN_ERROR for a null destination or source.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
int GetRgnBox(HRGN rgn, TRect* box);
int OffsetRgn(HRGN rgn, int dx, int dy);
bool PtInRegion(HRGN rgn, int x, int y);
bool EqualRgn(HRGN a, HRGN b);
bool SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);

}  // namespace pagivo
