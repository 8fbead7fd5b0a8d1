// Where a laid-out document may be cut into pages. TPageBreakMap is read from a laid-out copy
// of the document: the boxes a cut must not go through (text lines, table rows, blocks that
// avoid a break inside, a heading with the line after it, a border with the line it closes),
// the places a page must end (break-before / break-after "always", page elements) and the
// header and footer rows of tables. CutPage then chooses the end of one page: the cut of the
// band bitmap's colour rows, as the report object cuts, moved to the lowest clean cut where
// that rule would leave a nearly empty page or part a border from its box.
#pragma once

#include <string>
#include <vector>

#include "common/types.h"

namespace pagivo {

class TBitmap;
class TnzoHtDocument;
class TnzoPagivo;

struct TPageBreakMap {
  struct TSpan {
    int Top = 0, Bottom = 0;  // rows [Top, Bottom) of the document
  };
  // A table: its rows run from Top to Bottom; Head (thead rows) and Foot (tfoot rows) are
  // empty spans (Top = Bottom) when it has none.
  struct TTable {
    int Top = 0, Bottom = 0, Left = 0, Right = 0;
    TSpan Head, Foot;
  };
  struct THeading {
    int Level = 1;  // 1 to 6
    int Y = 0, X = 0;
    std::string Text;  // UTF-8, white space collapsed
  };

  std::vector<TSpan> Atoms;   // never cut inside, unless taller than the room of a page
  std::vector<TSpan> Lines;   // the text lines (also in Atoms), sorted by top
  std::vector<int> Forced;    // a page ends here (sorted)
  std::vector<TTable> Tables;
  std::vector<THeading> Headings;
  int Height = 0;             // of the whole document
  int InkBottom = 0;          // below the last line, row, border or background

  // Reads the laid-out document (every atom list sorted afterwards).
  void Collect(TnzoHtDocument& Doc, int DocHeight);
  // Whether a cut at document row Y goes through no atom at most MaxAtom tall.
  bool IsClean(int Y, int MaxAtom) const;
  // The height of the text line ending nearest above Y (20 when none).
  int LineAbove(int Y) const;
  // The first forced break in (Y, Y + H] with something shown between Y and it (a break
  // that only blank rows separate from the start of the page is there already); -1 when none.
  int ForcedIn(int Y, int H) const;
  // Whether an atom lies (partly) within rows [Y, Bottom).
  bool HasAtomIn(int Y, int Bottom) const;
  // The table whose body the cut at Y falls into (between its head and its foot), or nullptr.
  const TTable* TableAt(int Y) const;
};

// Lays a copy of E's document out at Width, as measuring its full height does, reads its
// breaks into Map and returns the height.
int MeasureBreaks(TnzoPagivo& E, int Width, TPageBreakMap& Map);

// Counts the distinct colours of row R of a 24-bit band, up to four.
int RowColorCount(TBitmap& Band, int R);

// The rows of the page that starts at document row Y with H rows of room, Band (may be null
// when the rest of the document fits) showing rows [Y, Y + H).
//
// A forced break within the room ends the page there. Otherwise the colour rule: the lowest
// pair of adjacent rows of one colour (failing that two, then three colours) whose upper row
// is at least row 1. Changed from that rule: candidates whose cut would go through an atom are
// skipped, and the lowest candidate of any level wins over a one-colour pair that lies more
// than one text line above it, so that a page is never left nearly empty by a bordered table
// or a side border, and a box's bottom border stays with its last line. With no candidate the
// lowest clean row of the layout is used, and with none of those the whole room.
//
// Band may show only the lower part of the room, rows [Y + BandTop, Y + H): when the answer
// needs rows above it, the result is -1 and the caller paints the whole room.
int CutPage(const TPageBreakMap& Map, TBitmap* Band, int Y, int H, int BandTop = 0);

}  // namespace pagivo
