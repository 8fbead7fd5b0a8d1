/*
 * Reduces each row of a bitmap to its number of distinct colours and derives from that where the
 * piece ends. Rows must be added from the bottom up, since CountRow works out the row index by
 * counting down from the height.
 */
#include "report/band_edge.h"

#include <algorithm>

#include "platform/bitmap.h"

namespace pagivo {

TColorLine::TColorLine(int AMaxColors) : FUsedColors(std::max(AMaxColors, 1)) {}

void TColorLine::AddColor(TColor AColor) {
  if (IsFull()) return;
  for (int I = 0; I < FCount; ++I)
    if (FUsedColors[I] == AColor) return;
  FUsedColors[FCount++] = AColor;
}

// The colour line holds one colour more than the loosest level accepts, so a full line fails every
// level. With three levels the capacity is 4, and reading a row can stop at the fourth colour.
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
    for (int X = 0; X < FWidth; ++X) {
      const uint8_t* P = ScanLine + 3 * X;
      FColorLine.AddColor(TColor(P[2]) + TColor(P[1]) * 256 + TColor(P[0]) * 65536);
      if (FColorLine.IsFull()) break;
    }
  }
  CountRow();
}

void TColorLines::AddPixels(const uint32_t* Pixels) {
  FColorLine.Init();
  if (Pixels) {
    for (int X = 0; X < FWidth; ++X) {
      const uint32_t V = Pixels[X];
      FColorLine.AddColor(TColor((V >> 16) & 0xFF) + TColor((V >> 8) & 0xFF) * 256 +
                          TColor(V & 0xFF) * 65536);
      if (FColorLine.IsFull()) break;
    }
  }
  CountRow();
}

void TColorLines::CountRow() {
  // The counter starts at the height, so the first row added gets index FHeight - 1.
  --FCurrentLine;
  const int Colors = FColorLine.Count();
  for (int I = 0; I < FColorCount; ++I) {
    if (FFoundEdge[I] != -1) continue;
    if (Colors > I + 1)
      FBlankLineCount[I] = 0;
    else if (FBlankLineCount[I] < 1)
      ++FBlankLineCount[I];
    else
      FFoundEdge[I] = FBlankLineCount[I] / 2 + FCurrentLine - 1;
  }
}

int TColorLines::CalcEdge() const {
  // The strictest level is asked first, so a one-colour pair wins even when a looser pair lies
  // lower.
  for (int I = 0; I < FColorCount; ++I)
    if (FFoundEdge[I] != -1) return FFoundEdge[I] + 1;
  return FHeight;
}

int CalcBandEdge(TBitmap& Band) {
  const int W = Band.Width(), H = Band.Height();
  // This converts the caller's bitmap itself, not a copy.
  if (Band.PixelFormat() != pf24bit) Band.SetPixelFormat(pf24bit);
  TColorLines L(3, W, H);
  for (int R = H - 1; R >= 0; --R) {
    L.AddPixels(Band.SurfaceRow(R));
    // Level 0 has priority in CalcEdge, so rows further up cannot change the result.
    if (L.GetFirstFound() != -1) break;
  }
  return L.CalcEdge();
}

}  // namespace pagivo
