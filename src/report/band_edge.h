// Finding where a piece of a tall document ends: rows of a band bitmap are examined from the
// bottom up, and the piece ends just above the lowest pair of adjacent rows of one colour
// (failing that, of at most two colours, then of at most three), so a cut falls between
// lines of text when the band has a gap.
#pragma once

#include <cstdint>
#include <vector>

#include "common/types.h"

namespace pagivo {

class TBitmap;

// The distinct colours met in one row, up to a capacity.
class TColorLine {
 public:
  explicit TColorLine(int AMaxColors);
  void Init() { FCount = 0; }
  // Nothing when full or when AColor is already held.
  void AddColor(TColor AColor);
  bool IsFull() const { return FCount >= static_cast<int>(FUsedColors.size()); }
  int Count() const { return FCount; }

 private:
  std::vector<TColor> FUsedColors;
  int FCount = 0;
};

class TColorLines {
 public:
  // AColorCount blankness levels; level i accepts rows of at most i + 1 colours.
  TColorLines(int AColorCount, int AWidth, int AHeight);
  // Adds the next row from the bottom up: ScanLine holds FWidth pixels of 3 bytes (blue,
  // green, red).
  void AddLine(const uint8_t* ScanLine);
  // The same for a row of 32-bit pixels with red, green and blue in bits 16-23, 8-15 and 0-7
  // (a bitmap's surface row): the row is read in place.
  void AddPixels(const uint32_t* Pixels);
  // The level-0 result: the row index above the lowest uniform pair minus one, -1 when none.
  int GetFirstFound() const { return FFoundEdge.empty() ? -1 : FFoundEdge[0]; }
  // Rows of the piece: the first level with a result gives that result + 1; none, FHeight.
  int CalcEdge() const;

 private:
  // Moves up one row, whose colours FColorLine now holds, and updates every level.
  void CountRow();
  int FColorCount;
  int FWidth, FHeight;
  int FCurrentLine;
  TColorLine FColorLine;
  std::vector<int> FBlankLineCount;
  std::vector<int> FFoundEdge;
};

// Rows of the piece that Band (its whole height the room available) can hold: the rows are
// read from the bitmap's surface bottom-up, only until a uniform pair is found, then CalcEdge.
int CalcBandEdge(TBitmap& Band);

}  // namespace pagivo
