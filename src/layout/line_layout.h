// Line records of a laid-out text section, the border records of inline boxes on a line, and
// the free text-measuring functions line layout is built on.
#pragma once

#include <memory>
#include <vector>

#include "common/types.h"
#include "platform/gdi_types.h"
#include "style/property_index.h"

namespace pagivo {

class TCanvas;
class TnzoHtDocument;

// The part of one inline element (span and the like, with borders, padding or a background)
// that lies on one line.
struct TnzoHtBorderRec {
  int BStart = 0;          // character index in the section where the part begins
  int BEnd = 0;            // character index where it ends
  bool OpenStart = false;  // began on an earlier line: no left border here
  bool OpenEnd = false;    // continues on a later line: no right border here
  TRect BRect{0, 0, 0, 0};  // measured while drawing, before the horizontal offset
  bool RightSet = false;    // BRect.Right was measured
  ThtMarginArray MargArray{};
  // Paints the box moved right by XOffset and up by YOffset.
  void DrawTheBorder(TCanvas* Canvas, int XOffset, int YOffset, bool Printing);
};
using TnzoHtBorderRecList = std::vector<std::unique_ptr<TnzoHtBorderRec>>;

// One line of a section, top to bottom.
struct TnzoHtLineRec {
  explicit TnzoHtLineRec(TnzoHtDocument* Document);
  void Clear() { BorderList.reset(); }

  int Start = 0;        // index of the line's first character in the section's text
  int SpaceBefore = 0;  // leading above the text (may be negative)
  int SpaceAfter = 0;   // leading below the text (may be negative)
  int LineHt = 0;       // text height; for a gap line, the gap
  int LineImgHt = 0;    // max(SpaceBefore + LineHt + SpaceAfter, tallest inline image)
  int Ln = 0;           // characters on the line (0 for a gap line)
  int Descent = 0;
  int LineIndent = 0;   // offset of the first character from the section's X
  int DrawXX = 0;
  int DrawWidth = 0;    // right side minus left indent at the line's Y
  int DrawY = 0;
  int Spaces = 0;       // justified lines: spaces among the first Ln - 1 characters
  int Extra = 0;        // justified lines: width spread over Spaces
  int FirstX = 0;
  std::unique_ptr<TnzoHtBorderRecList> BorderList;
  bool FirstDraw = false;  // the document has inline boxes: build BorderList on first paint
  bool Drawn = false;
  bool Shy = false;  // ends at a soft hyphen: "-" is drawn at its end

  // The layout fields (everything but what painting records) are equal.
  bool SameLayout(const TnzoHtLineRec& O) const;
};
using TnzoHtLineRecList = std::vector<std::unique_ptr<TnzoHtLineRec>>;

// How many of Count characters fit into MaxExtent; Size receives their extent. Measures no
// more of the text than can fit, so fitting a line of a long run costs the line, not the run.
// 0 and an empty size when MaxExtent is not positive or Count is 0.
int FitText(HDC DC, const htChar* Text, int Count, int MaxExtent, TSize& Size);
// The extent of Count characters.
void GetTextExtent(HDC DC, const htChar* Text, int Count, TSize& Size);

// Break characters: a line may end after them (subject to the break codes).
inline bool IsBreakChar(const htChar* S, int I, int Len) {
  htChar C = S[I];
  if (C == u' ' || C == 2 || C == 4 || C == 8 || C == u'/' || C == u'?' || C > 0x2FFF) return true;
  if (C == u'-') return !(I + 1 < Len && S[I + 1] >= u'0' && S[I + 1] <= u'9');
  return false;
}
// A word may end just after these.
inline bool IsTrailingPunct(const htChar* S, int I, int Len) {
  htChar C = S[I];
  if (C == u'/' || C == u'?') return true;
  if (C == u'-') return !(I + 1 < Len && S[I + 1] >= u'0' && S[I + 1] <= u'9');
  return false;
}

}  // namespace pagivo
