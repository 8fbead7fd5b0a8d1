#include "report/band_edge.h"

#include <algorithm>

#include "platform/bitmap.h"

namespace pagivo {

TColorLine::TColorLine(int AMaxColors) : FUsedColors(std::max(AMaxColors, 1)) {}

void TColorLine::AddColor(TColor AColor) {
  if (IsFull()) return;
  for (int i = 0; i < FCount; ++i)
    if (FUsedColors[i] == AColor) return;
  FUsedColors[FCount++] = AColor;
}

TColorLines::TColorLines(int AColorCount, int AWidth, int AHeight)
    : FColorCount(std::max(AColorCount, 0)),
      FWidth(std::max(AWidth, 0)),
      FHeight(AHeight),
      FCurrentLine(AHeight),
      FColorLine(FColorCount + 1),
      FBlankLineCount(FColorCount, 0),
      FFoundEdge(FColorCount, -1) {}

void TColorLines::AddLine(const uint8_t* ScanLine) {
  FColorLine.Init();
  if (ScanLine) {
    for (int x = 0; x < FWidth; ++x) {
      const uint8_t* p = ScanLine + 3 * x;
      FColorLine.AddColor(TColor(p[2]) + TColor(p[1]) * 256 + TColor(p[0]) * 65536);
      if (FColorLine.IsFull()) break;
    }
  }
  CountRow();
}

void TColorLines::AddPixels(const uint32_t* Pixels) {
  FColorLine.Init();
  if (Pixels) {
    for (int x = 0; x < FWidth; ++x) {
      const uint32_t v = Pixels[x];
      FColorLine.AddColor(TColor((v >> 16) & 0xFF) + TColor((v >> 8) & 0xFF) * 256 +
                          TColor(v & 0xFF) * 65536);
      if (FColorLine.IsFull()) break;
    }
  }
  CountRow();
}

void TColorLines::CountRow() {
  --FCurrentLine;
  const int colors = FColorLine.Count();
  for (int i = 0; i < FColorCount; ++i) {
    if (FFoundEdge[i] != -1) continue;
    if (colors > i + 1)
      FBlankLineCount[i] = 0;
    else if (FBlankLineCount[i] < 1)
      ++FBlankLineCount[i];
    else
      FFoundEdge[i] = FBlankLineCount[i] / 2 + FCurrentLine - 1;
  }
}

int TColorLines::CalcEdge() const {
  for (int i = 0; i < FColorCount; ++i)
    if (FFoundEdge[i] != -1) return FFoundEdge[i] + 1;
  return FHeight;
}

int CalcBandEdge(TBitmap& Band) {
  const int W = Band.Width(), H = Band.Height();
  if (Band.PixelFormat() != pf24bit) Band.SetPixelFormat(pf24bit);
  TColorLines L(3, W, H);
  for (int r = H - 1; r >= 0; --r) {
    L.AddPixels(Band.SurfaceRow(r));
    if (L.GetFirstFound() != -1) break;
  }
  return L.CalcEdge();
}

}  // namespace pagivo
