// Table layout and painting: the table block's width among its siblings and beside floats,
// the caption wrapper, row heights, cell placement with vertical alignment, painting of
// backgrounds, contents and borders, and the search queries over the cells.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>

#include "common/exceptions.h"
#include "common/math.h"
#include "style/base_height_uses.h"
#include "layout/borders.h"
#include "layout/box_decor.h"
#include "layout/document.h"
#include "layout/section.h"
#include "platform/canvas.h"
#include "platform/region.h"
#include "style/properties.h"
#include "tables/table.h"

namespace pagivo {

namespace {

// The document's table nesting counter, raised for the duration of a scope. Layout and
// painting of a table without a document count in a scratch variable.
class TNestScope {
 public:
  // FLevel is a reference, so the destructor lowers the same counter that was raised here. Without
  // a document the count starts from the scope's own scratch 0, so Level() is 1 and the table is
  // treated as an outermost one.
  explicit TNestScope(TnzoHtDocument* Doc) : FLevel(Doc ? Doc->TableNestLevel : FScratch) {
    ++FLevel;
  }
  ~TNestScope() { --FLevel; }
  int Level() const { return FLevel; }

 private:
  int FScratch = 0;
  int& FLevel;
};

// Sets the document's InLogic2 for the duration of a scope when Set.
class TLogic2Scope {
 public:
  // Leaving the scope sets the flag to false instead of restoring an earlier value, so a scope
  // with Set inside another one would end the outer one early. The callers here pass Set just for
  // nesting level 1.
  TLogic2Scope(TnzoHtDocument* Doc, bool Set) : FDoc(Set ? Doc : nullptr) {
    if (FDoc) FDoc->InLogic2 = true;
  }
  ~TLogic2Scope() {
    if (FDoc) FDoc->InLogic2 = false;
  }

 private:
  TnzoHtDocument* FDoc;
};

// Without a document there is no flag to wait for, so rows are placed as soon as they are
// measured.
bool InLogic2(const TnzoHtDocument* Doc) { return !Doc || Doc->InLogic2; }
int DocCycle(const TnzoHtDocument* Doc) { return Doc ? Doc->CycleNumber : 0; }
int DocYOff(const TnzoHtDocument* Doc) { return Doc ? Doc->YOff : 0; }

// The range is checked before the cast, so a marker or other stray number in a margin array
// becomes bssNone instead of an invalid enumerator.
ThtBorderStyle StyleOf(int V) {
  return V >= bssNone && V <= bssDouble ? static_cast<ThtBorderStyle>(V) : bssNone;
}

bool IsAutoMargin(int V) { return V == AutoMarker; }
int ZeroIfAuto(int V) { return V == AutoMarker || V == IntNullMarker ? 0 : V; }

// Sums Count entries starting at From, cut to the array's bounds, so a span running past the last
// column or row adds just what exists. With A = {10, 20, 30}, From = 1 and Count = 5, the end
// becomes min(3, 6) = 3 and the result is 50. The sum runs in 64 bits and is clamped to int at the
// end.
int SumRange(const TIntArray& A, int From, int Count) {
  int64_t S = 0;
  const int64_t To = std::min<int64_t>(static_cast<int64_t>(A.size()), static_cast<int64_t>(From) + Count);
  for (int64_t K = std::max(0, From); K < To; ++K) S += A[K];
  return static_cast<int>(std::clamp<int64_t>(S, INT32_MIN, INT32_MAX));
}

}  // namespace

// Takes 64 bits so that callers can add heights first and clamp afterwards; an int addition could
// overflow before the limit is applied.
int ClampHeight(int64_t V) { return static_cast<int>(std::clamp<int64_t>(V, -MaxTableHeight, MaxTableHeight)); }

namespace {

}  // namespace

// ---- the table block ----------------------------------------------------------------------------

void TnzoHtTableBlock::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                                   int AvailableHeight) {
  int AutoCount = 0;
  ConvMargArray(AvailableWidth, AvailableHeight, AutoCount);
  // WidthAttr covers borders and padding, while the table wants the room for its columns: 300 with
  // borders of 1 and paddings of 5 on both sides gives 288. A percentage yields 0 here, which
  // leaves Min and Max as the base class measures them.
  const int A = AsPercent ? 0
                          : std::max(0, WidthAttr - MargArray[BorderLeftWidth] -
                                            MargArray[BorderRightWidth] - MargArray[PaddingLeft] -
                                            MargArray[PaddingRight]);
  if (Table) Table->tblWidthAttr = A;
  TnzoHtBlock::MinMaxWidth(Canvas, Min, Max, AvailableWidth, AvailableHeight);
  // A fixed width pins both limits, but the measured minimum still wins. With A = 288, a minimum
  // of 200 gives 288 for both and a minimum of 350 gives 350 for both.
  if (A > 0) {
    Min = std::max(Min, A);
    Max = Min;
  }
}

// Returns the width of the columns, without padding and border, and stores it in
// MargArray[piWidth]. With a caption the wrapper's FindWidth must have called FindWidth1 first,
// because tblWidthAttr is then taken over from there.
int TnzoHtTableBlock::FindWidth(TCanvas* Canvas, int AWidth, int AHeight, int AutoCount) {
  // The table's width comes from its columns, not from the block rules: auto margins count as
  // 0 until it is known, then share the room left. Inside a caption wrapper the wrapper holds
  // the margins.
  const bool InFlow = IsInFlow();
  // Whether a margin was auto has to be noted before the marker is overwritten with 0 below;
  // ShareAutoMargins needs to know which sides take the free room.
  const bool MLAuto = !HasCaption && InFlow && IsAutoMargin(MargArray[MarginLeft]);
  const bool MRAuto = !HasCaption && InFlow && IsAutoMargin(MargArray[MarginRight]);
  if (HasCaption) {
    MargArray[MarginLeft] = 0;
    MargArray[MarginRight] = 0;
  } else {
    MargArray[MarginLeft] = ZeroIfAuto(MargArray[MarginLeft]);
    MargArray[MarginRight] = ZeroIfAuto(MargArray[MarginRight]);
  }
  if (!Table) return 0;
  // BkColor is a fallback: a background colour already present in MargArray keeps precedence.
  if (BkGnd && static_cast<TColor>(MargArray[ThtPropertyIndex::BackgroundColor]) == clNone)
    MargArray[ThtPropertyIndex::BackgroundColor] = static_cast<int>(BkColor);
  const TColor BG = static_cast<TColor>(MargArray[ThtPropertyIndex::BackgroundColor]);
  // The table gets the block's colour as its own background just when there is a colour and no
  // background image on the block.
  Table->FBkGnd = BG != clNone && !BGImage;
  Table->FBkColor = BG;

  // L and R are taken after the auto markers became 0; adding a marker value here would spoil the
  // widths computed below.
  const int L = MargArray[MarginLeft] + MargArray[PaddingLeft] + MargArray[BorderLeftWidth];
  const int R = MargArray[MarginRight] + MargArray[PaddingRight] + MargArray[BorderRightWidth];
  // A width left from an earlier layout would otherwise influence the measuring. With a caption
  // the value belongs to FindWidth1 and must survive.
  if (!HasCaption) Table->tblWidthAttr = 0;
  int Min = 0, Max = 0, Width;
  if (WidthAttr < 1) {
    const int Avail = AWidth - L - R;
    Table->MinMaxWidth(Canvas, Min, Max, Avail, AHeight);
    // Percentages are counted in thousandths, so 1000 is the full width. The sum is capped there
    // because 1000 - P is used as the share of the remaining columns.
    long long PSum = 0;
    for (int P : Table->Percents) PSum += P;
    const int P = static_cast<int>(std::min<long long>(PSum, 1000));
    bool Fills = false;  // the columns are resolved for the block's width
    if (P > 0) {
      // Percentages of a table with no width of its own: the table is as wide as it must be
      // for each percentage column to hold its widest content at its share (and the other
      // columns theirs in what is left), and its columns are resolved for that width, so the
      // box stays around its cells.
      int64_t Need = 0, Rest = 0;
      const int NC = std::min<int>(Table->NumCols, static_cast<int>(Table->MaxWidths.size()));
      for (int K = 0; K < NC; ++K) {
        // Example: a column with widest content 100 at 250 thousandths asks for 100 * 1000 / 250 =
        // 400. A second column of 120 without a percentage asks for 120 * 1000 / 750 = 160, so
        // Need stays 400. Percents may be shorter than MaxWidths; missing entries count as 0.
        const int Pk = K < static_cast<int>(Table->Percents.size()) ? Table->Percents[K] : 0;
        if (Pk > 0)
          Need = std::max<int64_t>(Need, static_cast<int64_t>(Table->MaxWidths[K]) * 1000 / Pk);
        else
          Rest += Table->MaxWidths[K];
      }
      // At P = 1000 nothing is left for the other columns and the divisor would be 0, so their
      // widths add no claim then.
      if (P < 1000) Need = std::max<int64_t>(Need, Rest * 1000 / (1000 - P));
      const int Claim = static_cast<int>(std::min<int64_t>(Need + Table->FCellSpacingHorz, MaxTableWidth));
      Max = std::max(Max, Claim);
      Fills = true;
    }
    // The widest content decides if it fits, else the available width, but not less than the
    // minimum. With Avail = 500, Max = 400 gives 400; Max = 900 with Min = 200 gives 500; Min =
    // 600 gives 600.
    Width = Max < Avail ? Max : std::max(Min, Avail);
    // A min-width wider than the columns widens them, as a width would.
    if (MargArray[piMinWidth] > 0 && Width >= MargArray[piMinWidth]) Fills = true;
    if (Fills && !HasCaption) Table->tblWidthAttr = Width;
  } else {
    if (!HasCaption) {
      // A percentage is taken of AWidth and gives up margins, borders and padding, so 1000
      // thousandths still fits beside the margins. An absolute width gives up borders and padding
      // alone.
      const int A = AsPercent ? MulDiv(AWidth, WidthAttr, 1000) - L - R
                              : WidthAttr - MargArray[PaddingLeft] - MargArray[BorderLeftWidth] -
                                    MargArray[PaddingRight] - MargArray[BorderRightWidth];
      // The table is measured with the wanted width in place, and the result is then held between
      // the measured limits, so the columns are not squeezed below Min.
      Table->tblWidthAttr = A;
      Table->MinMaxWidth(Canvas, Min, Max, AWidth, AHeight);
      Table->tblWidthAttr = std::max(Min, std::min(Max, A));
    }
    // With a caption this is the value FindWidth1 computed; without one it was set just above.
    Width = Table->tblWidthAttr;
  }
  MargArray[piWidth] = Width;
  if (MLAuto || MRAuto) {
    // Auto margins come before the alignment: Justify applies in the other branch, and there just
    // when both margins are 0.
    ShareAutoMargins(AWidth, Width, MLAuto, MRAuto);
  } else if (MargArray[MarginLeft] == 0 && MargArray[MarginRight] == 0 &&
             Width + L + R < AWidth) {
    // S is the room left of AWidth. With S = 189, centering gives 94 on the left and 95 on the
    // right, so the odd pixel goes right and the parts still add up to AWidth.
    const int S = AWidth - L - Width - R;
    switch (Justify) {
      case Left:
        MargArray[MarginRight] = S;
        break;
      case Centered:
        MargArray[MarginLeft] = S / 2;
        MargArray[MarginRight] = S - S / 2;
        break;
      case Right:
        MargArray[MarginLeft] = S;
        break;
      default:
        break;
    }
  }
  return Width;
}

// Used by the caption wrapper before the table block's own FindWidth runs. Unlike FindWidth it
// returns the outer width, padding and borders included, and it leaves the inner width in
// tblWidthAttr for FindWidth to pick up.
int TnzoHtTableBlock::FindWidth1(TCanvas* Canvas, int AWidth, int AHeight, int ExtMarg) {
  // The wrapper holds the margins; keeping them here too would count them twice.
  MargArray[MarginLeft] = MargArray[MarginRight] = 0;
  MargArray[MarginTop] = MargArray[MarginBottom] = 0;
  const int HPBW = MargArray[PaddingLeft] + MargArray[PaddingRight] +
                   MargArray[BorderLeftWidth] + MargArray[BorderRightWidth];
  if (!Table) return HPBW;
  Table->tblWidthAttr = 0;
  int Min = 0, Max = 0, Result;
  if (WidthAttr < 1) {
    Table->MinMaxWidth(Canvas, Min, Max, AWidth, AHeight);
    // Same choice as in FindWidth: the widest content if it fits beside padding and borders, else
    // the available room, but at least the minimum.
    const int A = AWidth - HPBW;
    Result = Max <= A ? Max : std::max(Min, A);
  } else {
    // A percentage must leave room for the wrapper's margins: 1000 thousandths of 800 is 800, and
    // margins of 20 cut it to 780. An absolute width is not cut.
    const int N = AsPercent ? std::min(MulDiv(AWidth, WidthAttr, 1000), AWidth - ExtMarg)
                            : WidthAttr;
    Table->tblWidthAttr = N - HPBW;
    Table->MinMaxWidth(Canvas, Min, Max, AWidth, AHeight);
    // Content that needs more than the requested width widens the table, and the widened value is
    // what the columns are later resolved for.
    Table->tblWidthAttr = std::max(Min, N - HPBW);
    Result = Table->tblWidthAttr;
  }
  return Result + HPBW;
}

int TnzoHtTableBlock::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                                 int AHeight, int BlHt, TnzoHtIndentManager* IMgr,
                                 int& MaxWidth, int& Curs, int ARemainHeight) {
  // Reset at each layout, so an indent from an earlier position beside a float does not linger in
  // painting.
  TableIndent = 0;
  if (!IsFloating() && IMgr) {
    // Moves the table into the gap between the floats at Y. With X = 10, AWidth = 400, a left
    // indent of 60 and a right side of 380, TableIndent becomes 50 and AWidth becomes 380 - 60 =
    // 320. Floating tables keep the position they were given.
    const int X1 = std::max(X, IMgr->LeftIndent(Y));
    TableIndent = X1 - X;
    AWidth = std::min(X + AWidth, IMgr->RightSide(Y)) - X1;
    X = X1;
  }
  return TnzoHtBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth,
                                 Curs, ARemainHeight);
}

int TnzoHtTableBlock::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr,
                            int X, int XRef, int YRef) {
  // Painting receives the unshifted X, so the indent found in DrawLogic1 is added again; without
  // it the table would be painted over the float.
  return TnzoHtBlock::Draw1(Canvas, ARect, IMgr, X + TableIndent, XRef, YRef);
}

// ---- the caption wrapper ------------------------------------------------------------------------

int TnzoHtTableAndCaptionBlock::FindWidth(TCanvas* Canvas, int AWidth, int AHeight,
                                          int AutoCount) {
  // The wrapper has no padding, border or background of its own. Those of the table block stay on
  // the inner block, so the caption lies outside them.
  for (int I : {PaddingLeft, PaddingTop, PaddingRight, PaddingBottom, BorderLeftWidth,
                BorderTopWidth, BorderRightWidth, BorderBottomWidth})
    MargArray[I] = 0;
  HasBorderStyle = false;
  MargArray[ThtPropertyIndex::BackgroundColor] = static_cast<int>(clNone);
  // Auto margins count as 0 until the width is known, then share the room left.
  const bool InFlow = IsInFlow();
  const bool MLAuto = InFlow && IsAutoMargin(MargArray[MarginLeft]);
  const bool MRAuto = InFlow && IsAutoMargin(MargArray[MarginRight]);
  MargArray[MarginLeft] = ZeroIfAuto(MargArray[MarginLeft]);
  MargArray[MarginRight] = ZeroIfAuto(MargArray[MarginRight]);
  if (!TableBlock) return 0;
  // Inside the wrapper the table is laid out as a normal block; if it still counted as floating,
  // DrawLogic1 would skip the indent for floats.
  TableBlock->FFloating = aNone;
  if (TableBlock->Table) TableBlock->Table->Float = false;
  // The wrapper's margins are passed on so that a percentage width can leave room for them. Auto
  // margins have already become 0 at this point.
  int W = TableBlock->FindWidth1(Canvas, AWidth, AHeight,
                                 MargArray[MarginLeft] + MargArray[MarginRight]);
  if (FCaptionBlock) {
    int CMin = 0, CMax = 0;
    FCaptionBlock->MinMaxWidth(Canvas, CMin, CMax, AWidth, AHeight);
    // The caption widens the wrapper just as far as its minimum width; beyond that it has to wrap.
    W = std::max(W, CMin);
  }
  if (MLAuto || MRAuto) {
    ShareAutoMargins(AWidth, W, MLAuto, MRAuto);
  } else if (W < AWidth && MargArray[MarginLeft] == 0 && MargArray[MarginRight] == 0) {
    // One margin is enough to shift the wrapper, and other alignments leave it at the left edge.
    // With AWidth = 600 and W = 400, centering gives a left margin of 100 and right alignment 200.
    if (Justify == Centered)
      MargArray[MarginLeft] = (AWidth - W) / 2;
    else if (Justify == Right)
      MargArray[MarginLeft] = AWidth - W;
  }
  // When the caption made the wrapper wider than the table, the table is centered in it. This
  // works through the alignment branch of the table block's FindWidth, whose margins are 0 inside
  // a wrapper.
  TableBlock->Justify = Centered;
  return W;
}

void TnzoHtTableAndCaptionBlock::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max,
                                             int AvailableWidth, int AvailableHeight) {
  int TMin = 0, TMax = 0, CMin = 0, CMax = 0;
  if (TableBlock) TableBlock->MinMaxWidth(Canvas, TMin, TMax, AvailableWidth, AvailableHeight);
  if (FCaptionBlock)
    FCaptionBlock->MinMaxWidth(Canvas, CMin, CMax, AvailableWidth, AvailableHeight);
  Min = std::max(TMin, CMin);
  // The caption enters with its minimum in both limits, so a long caption does not stretch the
  // table: a table maximum of 300 with a caption of minimum 80 and maximum 900 stays at 300.
  Max = std::max(TMax, CMin);
}

// Searches forwards through the caption and then the table, and backwards in the reverse order. A
// missing block is skipped, and the first result that is not negative wins.
int TnzoHtTableAndCaptionBlock::FindDocPos(int SourcePos, bool Prev) {
  TnzoHtSectionBase* First = Prev ? static_cast<TnzoHtSectionBase*>(TableBlock) : FCaptionBlock;
  TnzoHtSectionBase* Second = Prev ? static_cast<TnzoHtSectionBase*>(FCaptionBlock) : TableBlock;
  for (TnzoHtSectionBase* S : {First, Second}) {
    if (!S) continue;
    const int R = S->FindDocPos(SourcePos, Prev);
    if (R >= 0) return R;
  }
  return -1;
}

// ---- the table section ---------------------------------------------------------------------------

int TnzoHtmlTable::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                              int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                              int& Curs, int ARemainHeight) {
  TnzoHtDocument* Doc = FDocument;
  // The level stays raised during the whole layout, so tables inside the cells see a level above 1
  // and leave the InLogic2 flag to the outermost table.
  TNestScope Nest(Doc);
  // Row positions may change from here on, so the row index that Draw1 searches must be built
  // anew.
  FRowBand.Built = false;
  if (FOwnerTableBlock) AHeight = FOwnerTableBlock->RowsHeight(AHeight);
  // The same call again in the same cycle, at the same place and cursor: measured widths and
  // heights still hold, and at most the cells have to be placed. This spares nested tables a full
  // measurement when the outer table lays its cells out a second time.
  if (CycleNumber == DocCycle(Doc) && YDraw == Y && ContentTop == Y && DrawTop == Y &&
      StartCurs == Curs && !Heights.empty()) {
    TLogic2Scope Logic2(Doc, Nest.Level() == 1);
    // False while an outermost table is still measuring its cells; final positions are not known
    // then, so the rows are not placed.
    if (InLogic2(Doc)) {
      int YY = Y;
      for (int I = 0; I < Rows.Count(); ++I) {
        TnzoHtCellList* Row = Rows[I];
        Row->RowHeight = I < static_cast<int>(Heights.size()) ? Heights[I] : 0;
        Row->DrawLogicB(Canvas, YY, FCellSpacingHorz, FCellSpacingVert, Curs);
        YY += Row->RowHeight;
      }
    } else {
      Curs = StartCurs + Len;
    }
  } else {
    YDraw = ContentTop = DrawTop = Y;
    StartCurs = Curs;
    int* FirstLine = nullptr;
    // Tested before the rows are laid out, because content in the cells could fill the value in.
    // When it was still 0, the table's bottom edge is stored after layout and replaces whatever
    // was written meanwhile.
    if (Doc && Doc->FirstLineHtPtr && *Doc->FirstLineHtPtr == 0) FirstLine = Doc->FirstLineHtPtr;
    // Column widths must be known before the rows are placed: cell widths are sums over Widths,
    // and content heights follow from them.
    TableWidth = ResolveColumnWidths(Canvas, IMgr, Y);
    SectionHeight = PlaceRows(Canvas, Y, AHeight, Curs);
    Len = Curs - StartCurs;
    DrawHeight = SectionHeight;
    ContentBot = DrawBot = Y + SectionHeight;
    if (FirstLine) *FirstLine = YDraw + SectionHeight;
    // Set last on purpose of order: PlaceRows compares the old CycleNumber with the document's to
    // decide whether row heights must be measured. Set earlier, a new cycle would reuse stale
    // heights.
    CycleNumber = DocCycle(Doc);
  }
  MaxWidth = TableWidth;
  return SectionHeight;
}

// Fills Heights in three steps: one-row cells give each row a minimum and a desired height,
// spanning cells raise the rows they cover, and the result is fitted to AHeight. Each row height
// includes one vertical spacing. Widths must be resolved before.
void TnzoHtmlTable::CalcRowHeights(TCanvas* Canvas, int AHeight) {
  const int R = Rows.Count();
  if (R == 0) {
    Heights.clear();
    return;
  }
  const int CSV = FCellSpacingVert;
  // The closing spacing below the last row is not part of any row and is added by PlaceRows. With
  // AHeight = 500, spacing 4 and 3 rows, H is 496, and Base, the height without any spacing, is
  // 484.
  const int H = AHeight - CSV;
  const int Base = static_cast<int>(
      std::clamp<int64_t>(H - static_cast<int64_t>(R) * CSV, 0, MaxTableHeight));
  Heights.assign(R, 0);
  std::vector<int> MinH(R, 0), DesH(R, 0);
  std::vector<bool> Spec(R, false);

  // Every row is measured for its one-row cells (which also gives every cell its width).
  for (int I = 0; I < R; ++I) {
    int Desired = 0;
    bool Sp = false, Mr = false;
    const int Hh =
        Rows[I]->DrawLogicA(Canvas, Widths, 1, FCellSpacingHorz, CSV, Base, R, Desired, Sp, Mr);
    // MinH is what the content and absolute heights need; DesH also includes what percentage
    // heights ask for, and is granted as far as the table's height allows.
    MinH[I] = ClampHeight(static_cast<int64_t>(Hh) + CSV);
    DesH[I] = ClampHeight(static_cast<int64_t>(Desired) + CSV);
    Spec[I] = Sp;
  }

  // Then the cells spanning rows, shortest spans first, rows in order and cells left to right;
  // each (span, row) group is one measurement, spread over the rows it covers. Only the cells
  // of the group are visited, so rows with many different spans cost what they hold.
  struct TSpanCell {
    int Span, Row, Index;
    bool operator<(const TSpanCell& O) const {
      return std::tie(Span, Row, Index) < std::tie(O.Span, O.Row, O.Index);
    }
  };
  std::vector<TSpanCell> Spanning;
  for (int I = 0; I < R; ++I) {
    TnzoHtCellList* Row = Rows[I];
    for (int K = 0; K < Row->Count(); ++K)
      if (TnzoHtCellObj* C = Row->GetCellObj(K))
        if (C->FColSpan > 0 && C->FRowSpan > 1 && I + C->FRowSpan <= R)
          Spanning.push_back(TSpanCell{C->FRowSpan, I, K});
  }
  // Shorter spans go first so that longer ones see rows already raised by them and add just what
  // is still lacking.
  std::sort(Spanning.begin(), Spanning.end());
  for (size_t G = 0; G < Spanning.size();) {
    const int Span = Spanning[G].Span, I = Spanning[G].Row;
    int Hh = 0, Desired = 0;
    bool Sp = false;
    // The inner loop advances G past the whole group, so the continue below cannot visit a group
    // twice.
    for (; G < Spanning.size() && Spanning[G].Span == Span && Spanning[G].Row == I; ++G)
      Rows[I]->MeasureCellHeight(Canvas, Spanning[G].Index, FCellSpacingHorz, Base, R, Hh,
                                 Desired, Sp);
    Desired = std::max(Hh, Desired);
    const int64_t Need = static_cast<int64_t>(Hh) + CSV;
    const int64_t D = static_cast<int64_t>(Desired) + CSV;
    if (Need <= CSV) continue;
    const int Last = I + Span - 1;
    int64_t M = 0, DS = 0;
    for (int J = I; J <= Last; ++J) {
      // A spanning cell with its own height marks the rows it covers as specified, which keeps
      // them from sharing the spare height while other rows are free.
      Spec[J] = Spec[J] || Sp;
      M += MinH[J];
      DS += DesH[J];
    }
    // The shortfall is split evenly and the remainder goes to the last row. Rows of 40 and 41
    // under a cell that needs 104 lack 23: each gets 11 and the last one 1 more, giving 51 and 53.
    if (Need > M) {
      const int64_t Add = (Need - M) / Span;
      for (int J = I; J <= Last; ++J) MinH[J] = ClampHeight(MinH[J] + Add);
      MinH[Last] = ClampHeight(MinH[Last] + (Need - M) - Add * Span);
    }
    if (D > DS) {
      const int64_t Add = (D - DS) / Span;
      for (int J = I; J <= Last; ++J) DesH[J] = ClampHeight(DesH[J] + Add);
      DesH[Last] = ClampHeight(DesH[Last] + (D - DS) - Add * Span);
    }
  }

  // Stretching to the table's height.
  int64_t MinSum = 0, DesSum = 0;
  int U = 0;
  for (int J = 0; J < R; ++J) {
    MinSum += MinH[J];
    DesSum += DesH[J];
    if (!Spec[J]) ++U;
  }
  // The rows fill the wanted height at their minimum already, so nothing is stretched. A table
  // without a useful height to reach ends here as well.
  if (MinSum >= H) {
    Heights = MinH;
  } else if (DesSum < H && U > 0) {
    Heights = DesH;
    const int Extra = static_cast<int>(H - DesSum);
    const int Each = Extra / U;
    int LastFree = -1;
    for (int J = 0; J < R; ++J)
      if (!Spec[J]) {
        Heights[J] += Each;
        LastFree = J;
      }
    Heights[LastFree] += Extra - Each * U;
  } else if (DesSum < H && DesSum > 0) {
    const double Ratio = static_cast<double>(H) / static_cast<double>(DesSum);
    int64_t Given = 0;
    for (int J = 0; J < R - 1; ++J) {
      Heights[J] = ClampHeight(Round(DesH[J] * Ratio));
      Given += Heights[J];
    }
    Heights[R - 1] = ClampHeight(H - Given);
  } else if (DesSum >= H) {
    const double Ratio =
        static_cast<double>(H - MinSum) / static_cast<double>(DesSum - MinSum);
    int64_t Given = 0;
    for (int J = 0; J < R - 1; ++J) {
      Heights[J] = ClampHeight(MinH[J] + Round((DesH[J] - MinH[J]) * Ratio));
      Given += Heights[J];
    }
    Heights[R - 1] = ClampHeight(H - Given);
  }

  // Rows that together would be taller than the tallest table are scaled down to it (rounded
  // down, so that they fit).
  int64_t Total = 0;
  for (int V : Heights) Total += V;
  // Room leaves space for the closing spacing that PlaceRows adds to the sum of the rows.
  const int64_t Room = MaxTableHeight - std::max(0, CSV);
  if (Total > Room)
    for (int& V : Heights) V = static_cast<int>(static_cast<int64_t>(std::max(0, V)) * Room / Total);
}

// Gives each row and cell its final height, places the cells when this is the placing pass, and
// returns the table's height. The cursor moves on just when cells are placed.
int TnzoHtmlTable::PlaceRows(TCanvas* Canvas, int Y, int AHeight, int& Curs) {
  TnzoHtDocument* Doc = FDocument;
  // A second layout within one cycle, for instance at another Y, keeps the measured row heights.
  // This must run before the loop below, while InLogic2 is not yet set by this table.
  if (CycleNumber != DocCycle(Doc) || Heights.empty()) CalcRowHeights(Canvas, AHeight);
  const int R = Rows.Count();
  long long Total = 0;
  int YY = Y;
  for (int I = 0; I < R; ++I) {
    TnzoHtCellList* Row = Rows[I];
    Row->RowHeight = I < static_cast<int>(Heights.size()) ? Heights[I] : 0;
    // RowSpanHeight becomes the reach of the row's tallest cell, which can exceed RowHeight when a
    // cell spans rows. Row painting and the band search in Draw1 depend on it.
    Row->RowSpanHeight = 0;
    for (int K = 0; K < Row->Count(); ++K) {
      TnzoHtCellObj* C = Row->GetCellObj(K);
      if (!C) continue;
      // A cell is as high as the rows it covers, spacing included: with heights 30, 40 and 50, a
      // cell in row 1 spanning 2 rows gets 90. A span below 1 counts as one row.
      C->FHt = SumRange(Heights, I, std::max(1, C->FRowSpan));
      Row->RowSpanHeight = std::max(Row->RowSpanHeight, C->FHt);
    }
    {
      // DrawLogic1 has raised the level already, so 1 means the outermost table. Nested tables
      // laid out inside DrawLogicB find the flag set and place their own rows too.
      TLogic2Scope Logic2(Doc, Doc && Doc->TableNestLevel == 1);
      if (InLogic2(Doc)) Row->DrawLogicB(Canvas, YY, FCellSpacingHorz, FCellSpacingVert, Curs);
    }
    YY += Row->RowHeight;
    Total += Row->RowHeight;
  }
  // Rows carry their spacing above the cells, so one more spacing closes the table at the bottom.
  return static_cast<int>(Total) + FCellSpacingVert;
}

int TnzoHtmlTable::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                         int XRef, int YRef) {
  TNestScope Nest(FDocument);
  DrawX = X;
  const int YOff = DocYOff(FDocument);
  // YDraw is a document position, while ARect is in scrolled coordinates, hence the subtraction of
  // YOff.
  if (YDraw + DrawHeight - YOff >= ARect.Top && YDraw - YOff < ARect.Bottom) {
    // A row paints nothing when it lies wholly above or below the band: those rows are not
    // visited. Rows run downwards, so the first and last rows that reach the band are searched.
    int First = 0, Last = Rows.Count();
    // Without BandSearch the range stays at all rows, and each row decides for itself in its Draw
    // whether it reaches the band.
    if (FDocument && FDocument->BandSearch) {
      TRowBand& B = FRowBand;
      // The index is valid for one layout serial, table position and row count. An empty Top with
      // Built set means that the rows could not be indexed, and this is remembered so that the
      // attempt is not repeated at each paint.
      if (!B.Built || B.Layout != FDocument->LayoutSerial || B.FromY != YDraw ||
          (!B.Top.empty() && B.Top.size() != static_cast<size_t>(Rows.Count()))) {
        B = TRowBand{};
        B.Built = true;
        B.Layout = FDocument->LayoutSerial;
        B.FromY = YDraw;
        // Reach is a running maximum, because a cell spanning rows can end below later rows. The
        // stored bottoms therefore do not decrease, which the binary search requires.
        int64_t YY = YDraw, Reach = INT64_MIN;
        bool Ordered = true;
        for (int I = 0; I < Rows.Count() && Ordered; ++I) {
          const TnzoHtCellList* Row = Rows[I];
          // A negative height would make the tops run backwards, and a position beyond int could
          // not be stored. In either case the index is dropped and all rows are visited.
          Ordered = Row->RowHeight >= 0 && YY + Row->RowHeight <= INT32_MAX;
          Reach = std::max(Reach, YY + Row->RowSpanHeight);
          B.Top.push_back(static_cast<int>(YY));
          B.ReachBottom.push_back(static_cast<int>(std::clamp<int64_t>(Reach, INT32_MIN, INT32_MAX)));
          YY += Row->RowHeight;
        }
        if (!Ordered) B.Top.clear(), B.ReachBottom.clear();
      }
      if (!B.Top.empty()) {
        // The band is moved into document coordinates to match the index, in 64 bits so that
        // adding the scroll offset cannot overflow.
        const int64_t Top = int64_t{ARect.Top} + YOff, Bottom = int64_t{ARect.Bottom} + YOff;
        // Rows with tops 0, 40, 80, 120 and reaches 40, 120, 120, 160, searched for a band from
        // 100 to 110: the first reach not below 100 is row 1, and the first top not below 110 is
        // row 3. Rows 1 and 2 are visited; row 1 counts because of a cell spanning into the band.
        First = static_cast<int>(std::partition_point(B.ReachBottom.begin(), B.ReachBottom.end(),
                                                      [Top](int R) { return R < Top; }) -
                                 B.ReachBottom.begin());
        Last = static_cast<int>(std::partition_point(B.Top.begin(), B.Top.end(),
                                                     [Bottom](int T) { return T < Bottom; }) -
                                B.Top.begin());
        if (Last < First) Last = First;
      }
    }
    // The rows before First are not drawn, so their heights are not added up; the start position
    // comes from the index instead. First exceeds 0 just when the index was used.
    int YY = First < Last ? (First > 0 ? FRowBand.Top[First] : YDraw) : YDraw;
    for (int I = First; I < Last; ++I)
      YY = Rows[I]->Draw(Canvas, ARect, Widths, X, YY, YOff, FCellSpacingHorz, FCellSpacingVert,
                         BorderWidth > 0);
  }
  // The bottom edge is returned whether or not anything was painted.
  return YDraw + SectionHeight;
}

bool TnzoHtmlTable::GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
  Ch = 0;
  Obj = nullptr;
  // Positions outside the range recorded by the last layout are rejected without asking the cells.
  // StartCurs and Len must therefore be current.
  if (Len <= 0 || Pos < StartCurs || Pos >= StartCurs + Len) return false;
  for (int I = 0; I < Rows.Count(); ++I)
    for (int K = 0; K < Rows[I]->Count(); ++K)
      if (TnzoHtCellObj* C = Rows[I]->GetCellObj(K))
        if (C->Cell()->GetChAtPos(Pos, Ch, Obj)) return true;
  return false;
}

// Asks the cells row by row from left to right and returns the first hit, or -1. Grid places
// without a cell of their own are null and skipped.
int TnzoHtmlTable::FindString(int From, const htString& ToFind, bool MatchCase) {
  for (int I = 0; I < Rows.Count(); ++I)
    for (int K = 0; K < Rows[I]->Count(); ++K)
      if (TnzoHtCellObj* C = Rows[I]->GetCellObj(K)) {
        const int R = C->Cell()->FindString(From, ToFind, MatchCase);
        if (R >= 0) return R;
      }
  return -1;
}

// Mirror of FindString: rows from the bottom and cells from the right, so the last match in
// reading order before From is met first.
int TnzoHtmlTable::FindStringR(int From, const htString& ToFind, bool MatchCase) {
  for (int I = Rows.Count() - 1; I >= 0; --I)
    for (int K = Rows[I]->Count() - 1; K >= 0; --K)
      if (TnzoHtCellObj* C = Rows[I]->GetCellObj(K)) {
        const int R = C->Cell()->FindStringR(From, ToFind, MatchCase);
        if (R >= 0) return R;
      }
  return -1;
}

int TnzoHtmlTable::FindSourcePos(int DocPos) {
  for (int I = 0; I < Rows.Count(); ++I)
    for (int K = 0; K < Rows[I]->Count(); ++K)
      if (TnzoHtCellObj* C = Rows[I]->GetCellObj(K)) {
        const int R = C->Cell()->FindSourcePos(DocPos);
        if (R >= 0) return R;
      }
  return -1;
}

int TnzoHtmlTable::FindDocPos(int SourcePos, bool Prev) {
  // The search direction sets the visiting order, so that the first cell that answers holds the
  // nearest position in that direction.
  if (Prev) {
    for (int I = Rows.Count() - 1; I >= 0; --I)
      for (int K = Rows[I]->Count() - 1; K >= 0; --K)
        if (TnzoHtCellObj* C = Rows[I]->GetCellObj(K)) {
          const int R = C->Cell()->FindDocPos(SourcePos, true);
          if (R >= 0) return R;
        }
  } else {
    for (int I = 0; I < Rows.Count(); ++I)
      for (int K = 0; K < Rows[I]->Count(); ++K)
        if (TnzoHtCellObj* C = Rows[I]->GetCellObj(K)) {
          const int R = C->Cell()->FindDocPos(SourcePos, false);
          if (R >= 0) return R;
        }
  }
  return -1;
}

// ---- rows ---------------------------------------------------------------------------------------

void TnzoHtCellList::MeasureCellHeight(TCanvas* Canvas, int K, int CellSpacingHorz,
                                       int AHeight, int Rows, int& H, int& Desired,
                                       bool& Spec) {
  // The cell's FWd must be set before, which DrawLogicA does for spanning cells too. H, Desired
  // and Spec accumulate over calls, so the caller resets them for each row or group.
  TnzoHtCellObj* C = GetCellObj(K);
  if (!C) return;
  int T = 0;
  if (C->FSpecHt.VType == wtAbsolute)
    T = C->FSpecHt.Value;
  else if (C->FSpecHt.VType == wtPercent) {
    NoteBaseHeightUse();
    // Percentages are thousandths of the base height: 250 of 484 gives 121.
    T = static_cast<int>(Trunc(static_cast<long double>(C->FSpecHt.Value) * AHeight / 1000));
  }
  // In a table of one row, a cell without its own height offers the whole height to its content. T
  // just informs the content's layout here; it does not raise H.
  if (T == 0 && Rows == 1) T = AHeight;
  int Scratch = 0, ScrollWidth = 0;
  const int W = std::max(0, C->FWd - C->FHzSpace - CellSpacingHorz);
  // A trial layout at Y = 0 with a scratch cursor: it is done for the height. The layout at the
  // real position follows in DrawLogic2, which uses FVSize for the vertical alignment.
  C->FVSize = std::clamp(C->Cell()->DoLogic(Canvas, 0, W, std::max(0, T - C->FVrSpace), 0,
                                            ScrollWidth, Scratch, 0),
                         -MaxTableHeight, MaxTableHeight);
  H = std::max(H, ClampHeight(static_cast<int64_t>(C->FVSize) + C->FVrSpace));
  // An absolute height raises the minimum H itself, whereas a percentage raises just Desired and
  // gives way when the table is too low for it.
  if (C->FSpecHt.VType == wtAbsolute) {
    H = std::max(H, C->FSpecHt.Value);
    Spec = true;
  } else if (C->FSpecHt.VType == wtPercent) {
    Desired = std::max(Desired, T);
    Spec = true;
  }
}

// Measures the row's cells whose row span equals Span and returns the height they need. The width
// is set for each cell with a column span, whatever its row span, because CalcRowHeights measures
// the spanning cells later.
int TnzoHtCellList::DrawLogicA(TCanvas* Canvas, const TIntArray& Widths, int Span,
                               int CellSpacingHorz, int CellSpacingVert, int AHeight, int Rows,
                               int& Desired, bool& Spec, bool& More) {
  Desired = 0;
  Spec = false;
  More = false;
  int H = 0;
  for (int K = 0; K < Count(); ++K) {
    TnzoHtCellObj* C = GetCellObj(K);
    if (!C || C->FColSpan <= 0) continue;
    C->FWd = SumRange(Widths, K, C->FColSpan);
    if (C->FRowSpan == Span)
      MeasureCellHeight(Canvas, K, CellSpacingHorz, AHeight, Rows, H, Desired, Spec);
    else if (C->FRowSpan > Span)
      More = true;
  }
  // Desired is not allowed below the needed height, which keeps the rows' desired sum at or above
  // their minimum for the interpolation in CalcRowHeights.
  Desired = std::max(H, Desired);
  return H;
}

void TnzoHtCellList::DrawLogicB(TCanvas* Canvas, int Y, int CellSpacingHorz, int CellSpacingVert,
                                int& Curs) {
  // A span of 0 or less marks an entry that is not placed; Draw skips the same entries.
  for (auto& C : FItems)
    if (C && C->FColSpan > 0 && C->FRowSpan > 0)
      C->DrawLogic2(Canvas, Y, CellSpacingHorz, CellSpacingVert, Curs);
}

int TnzoHtCellList::Draw(TCanvas* Canvas, const TRect& ARect, const TIntArray& Widths, int X,
                         int Y, int YOffset, int CellSpacingHorz, int CellSpacingVert,
                         bool Border) {
  // The test uses the reach of the tallest cell, so a row above the band is still painted when one
  // of its cells spans into it. The next row's top is returned in either case, since Draw1 chains
  // the rows by it.
  if (Y + RowSpanHeight - YOffset < ARect.Top || Y - YOffset >= ARect.Bottom)
    return Y + RowHeight;
  int XX = X;
  for (int K = 0; K < Count(); ++K) {
    TnzoHtfrcHtCellObjBase* C = FItems[K].get();
    if (C && C->FColSpan > 0 && C->FRowSpan > 0)
      C->Draw(Canvas, ARect, XX, Y, CellSpacingHorz, CellSpacingVert, Border);
    // X moves on for empty and skipped entries as well; otherwise the cells after a span would
    // slide to the left.
    if (K < static_cast<int>(Widths.size())) XX += Widths[K];
  }
  return Y + RowHeight;
}

// ---- cells --------------------------------------------------------------------------------------

namespace {

// Indent managers lent to table cells for one layout or paint. Nested tables borrow while
// their outer cell holds one, so the pool grows to the deepest nesting of the thread.
class TLentIndentManager {
 public:
  // Takes Kept when given, else one from the pool (or a new one).
  explicit TLentIndentManager(std::unique_ptr<TnzoHtIndentManager> Kept) : FMgr(std::move(Kept)) {
    if (FMgr) return;
    if (Pool().empty()) {
      FMgr = std::make_unique<TnzoHtIndentManager>();
    } else {
      FMgr = std::move(Pool().back());
      Pool().pop_back();
    }
  }
  ~TLentIndentManager() {
    // Empty after Keep(): the manager then belongs to the cell and must not enter the pool.
    if (!FMgr) return;
    FMgr->ClipWidth = 0;  // as a new manager starts
    Pool().push_back(std::move(FMgr));
  }
  TLentIndentManager(const TLentIndentManager&) = delete;
  TLentIndentManager& operator=(const TLentIndentManager&) = delete;
  TnzoHtIndentManager* Get() const { return FMgr.get(); }
  // The manager stays with the caller instead of going back to the pool.
  std::unique_ptr<TnzoHtIndentManager> Keep() { return std::move(FMgr); }

 private:
  static std::vector<std::unique_ptr<TnzoHtIndentManager>>& Pool() {
    // Each thread has its own pool, so borrowing needs no lock, and a manager stays on the thread
    // that returned it.
    static thread_local std::vector<std::unique_ptr<TnzoHtIndentManager>> P;
    return P;
  }
  std::unique_ptr<TnzoHtIndentManager> FMgr;
};

}  // namespace

TnzoHtCellObjCell::~TnzoHtCellObjCell() = default;

// Tells whether the manager may go back to the pool after layout. It may when Draw can recreate
// its state with Init alone and no content can still point to it.
bool TnzoHtCellObjCell::CanLendIndentManager() const {
  if (IMgr->L.Count() > 0 || IMgr->R.Count() > 0 || IMgr->LTopMin != 0 || IMgr->RTopMin != 0)
    return false;
  // Plain text sections use the manager only while they are laid out or painted; blocks,
  // tables and inline objects may keep a pointer to it.
  for (const auto& Item : FItems) {
    const auto* S = dynamic_cast<const TnzoHtSection*>(Item.get());
    if (!S || S->Images.Count() > 0) return false;
  }
  return true;
}

int TnzoHtCellObjCell::DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt,
                               int& ScrollWidth, int& Curs, int ARemainHeight) {
  // A manager kept by an earlier layout is taken out of FRare and used again; it is put back below
  // only if this layout still needs it kept.
  TLentIndentManager Lent(FRare ? std::move(FRare->KeptIMgr) : nullptr);
  IMgr = Lent.Get();
  // Draw needs this width to set up a borrowed manager just as the layout had it.
  FLayoutWidth = Width;
  int H = 0;
  try {
    H = TnzoHtCell::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs, ARemainHeight);
  } catch (...) {
    // After a failed layout some content may already point to the manager, so it stays with the
    // cell instead of being lent to another one.
    IMgr = (Rare().KeptIMgr = Lent.Keep()).get();
    throw;
  }
  // The check reads the manager through IMgr, so it has to come before the pointer is changed.
  // Afterwards IMgr is either the kept manager or null, and does not point into the pool.
  if (!CanLendIndentManager()) Rare().KeptIMgr = Lent.Keep();
  IMgr = FRare ? FRare->KeptIMgr.get() : nullptr;
  return H;
}

int TnzoHtCellObjCell::Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y,
                            int XRef, int YRef) {
  if (KeepsIndentManager()) return TnzoHtCell::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
  // The state the layout left: an empty manager at the layout's width.
  TLentIndentManager Lent(nullptr);
  Lent.Get()->Init(0, FLayoutWidth);
  IMgr = Lent.Get();
  // Declared after Lent and so destroyed before it: IMgr is cleared before the manager returns to
  // the pool, also when painting throws.
  struct TUnset {
    TnzoHtIndentManager*& P;
    ~TUnset() { P = nullptr; }
  } Unset{IMgr};
  return TnzoHtCell::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
}

void TnzoHtCellObj::DrawLogic2(TCanvas* Canvas, int Y, int CellSpacingHorz, int CellSpacingVert,
                               int& Curs) {
  if (FContent.Count() > 0) {
    // D is the height left over beside the content. A cell of 90 with content 40, spacing 4 and
    // FVrSpace 6 leaves 40, so the content is shifted down by 0 at the top, 20 in the middle and
    // 40 at the bottom. Baseline cells are placed like bottom ones.
    const int D = FHt - FVSize - CellSpacingVert - FVrSpace;
    switch (FVAlign) {
      case aTop:
        FYIndent = 0;
        break;
      case aMiddle:
        FYIndent = D / 2;
        break;
      case aBaseline:
      case aBottom:
        FYIndent = D;
        break;
      default:
        break;
    }
    int ScrollWidth = 0;
    // The final layout, at the real position and with the running cursor. FHt from PlaceRows and
    // FVSize from the measuring pass must be set by now.
    FContent.DoLogic(Canvas, Y + CellSpacingVert + FPad.Top + FBrd.Top + FYIndent,
                   std::max(0, FWd - CellSpacingHorz - FHzSpace),
                   FHt - FVrSpace - CellSpacingVert, 0, ScrollWidth, Curs, 0);
  }
  // The background image is sized now and tiled at the next paint; one that failed to load,
  // or a picture without pixels, is dropped.
  TnzoHtDocument* Doc = FContent.Document();
  if (FBack && Doc && Doc->ShowImages) {
    TnzoFrHtImageObj* Img = FBack->Image.get();
    Img->DrawLogicInline(Canvas, nullptr, 100, 0);
    if (Img->Image() == ErrorImage() || Img->ClientWidth() < 1 || Img->ClientHeight() < 1) {
      FBack.reset();
      NeedDoImageStuff = false;
    } else {
      Img->ClientSizeKnown = true;
      NeedDoImageStuff = true;
    }
  }
}

// Builds the tile once after each layout that flagged it. The flag stays set while the picture is
// loading, and Draw does not use the image until it is cleared.
void TnzoHtCellObj::PrepareBackgroundImage(const TRect& TileBox) {
  if (!NeedDoImageStuff) return;
  if (!FBack) {
    NeedDoImageStuff = false;
    return;
  }
  TnzoHtImage* Picture = FBack->Image->Image();
  if (!Picture || Picture == DefImage()) return;  // still to come: tiled at a later paint
  if (Picture == ErrorImage()) {
    FBack.reset();
  } else {
    try {
      // A failure to tile drops the image, and the cell goes on with its background colour alone.
      Picture->TileImage(FBack->PRec, TileBox.Right - TileBox.Left, TileBox.Bottom - TileBox.Top,
                         FBack->Tiled, NoMask);
    } catch (const std::exception&) {
      FBack.reset();
    }
  }
  NeedDoImageStuff = false;
}

void TnzoHtCellObj::Draw(TCanvas* Canvas, const TRect& ARect, int X, int Y, int CellSpacingHorz,
                         int CellSpacingVert, bool Border) {
  TnzoHtDocument* Doc = FContent.Document();
  const ThtMarginArray& M = MargArray();
  // Rectangles are painted in scrolled coordinates from YO; the content is handed the unscrolled Y
  // further down.
  const int YO = Y - DocYOff(Doc);
  // The spacing lies at the left and top of the cell. With X = 10, FWd = 100 and a spacing of 2,
  // the box runs from 12 to 110.
  const TRect Outer{X + CellSpacingHorz, YO + CellSpacingVert, X + FWd, YO + FHt};
  // Borders wider than the cell end at its middle (the inside never turns over).
  TRect Pad{Outer.Left + FBrd.Left, Outer.Top + FBrd.Top, Outer.Right - FBrd.Right,
            Outer.Bottom - FBrd.Bottom};
  // The edges meet in proportion to the two borders: a box from 0 to 20 with borders of 30 and 10
  // puts both at 20 * 30 / 40 = 15.
  if (Pad.Left > Pad.Right)
    Pad.Left = Pad.Right = std::clamp(Outer.Left + MulDiv(Outer.Right - Outer.Left, FBrd.Left,
                                                          FBrd.Left + FBrd.Right),
                                      Outer.Left, std::max(Outer.Left, Outer.Right));
  if (Pad.Top > Pad.Bottom)
    Pad.Top = Pad.Bottom = std::clamp(Outer.Top + MulDiv(Outer.Bottom - Outer.Top, FBrd.Top,
                                                         FBrd.Top + FBrd.Bottom),
                                      Outer.Top, std::max(Outer.Top, Outer.Bottom));
  // The fill is cut to the painted band, starting at most 2 pixels above it, so a very tall cell
  // does not fill its whole height.
  const int TopV = std::max(Pad.Top, ARect.Top - 2);
  const int HtV = std::min(Pad.Bottom - TopV, ARect.Bottom - TopV);
  // Stored before the early return, so the rectangle is current even when the cell is below the
  // band.
  FContent.MyRect = Outer;
  if (ARect.Bottom < Outer.Top) return;

  // The background image, tiled over the whole cell box from the padding box's corner.
  const TRect TileBox{Pad.Left, Pad.Top, Pad.Left + FWd - CellSpacingHorz,
                      Pad.Top + FHt - CellSpacingVert};
  const TRect Visible{Pad.Left, TopV, Pad.Right, TopV + HtV};
  PrepareBackgroundImage(TileBox);
  // The image counts as usable once PrepareBackgroundImage has finished with it and a real, tiled
  // picture is present.
  const bool Usable = !NeedDoImageStuff && FBack && FBack->Image->Image() &&
                      FBack->Image->Image() != DefImage() && Doc && Doc->ShowImages &&
                      FBack->Tiled;
  const bool Printing = Doc && Doc->IsCopy;

  const bool NoOutput = Doc && Doc->NoOutput;
  // Painted first, so that the background and the content lie on top of the outer shadows.
  if (Decor && Canvas && !NoOutput) Decor->PaintOuterShadows(Canvas, Outer, Decor->Foreground);
  if (Decor && Decor->PaintsBackground() && Canvas) {
    // Rounded corners and gradient layers: the colour, then the layers with the picture.
    Decor->PaintBackgroundLayers(
        Canvas, Outer, Pad, Visible, FContent.BkGnd ? FContent.BkColor : clNone,
        Usable ? std::function<bool()>([&] {
          // The colour passed is clNone because PaintBackgroundLayers receives the cell's colour
          // itself.
          return PaintTiledBackground(*FBack->Image, FBack->PRec, FBack->Tiled, NoMask,
                                      NeedDoImageStuff, Canvas, TileBox, Visible, clNone,
                                      Printing) == bgpPainted;
        })
               : std::function<bool()>());
  } else {
  // The colour first, unless a copy paints the image over its own fill.
  if (FContent.BkGnd && Canvas && !(Printing && Usable)) {
    try {
      TRect R = Visible;
      // The fill grows by one pixel into the border, which is painted later. Without a border
      // style this is decided side by side from the widths; otherwise the table's border flag
      // extends all four sides.
      if (!FHasBorderStyle) {
        if (M[BorderLeftWidth] > 0) --R.Left;
        if (M[BorderTopWidth] > 0) --R.Top;
        if (M[BorderRightWidth] > 0) ++R.Right;
        if (M[BorderBottomWidth] > 0) ++R.Bottom;
      } else if (Border) {
        R = TRect{R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1};
      }
      // The brush is shared with other drawing on the canvas, so its style and colour are put back
      // after the fill.
      const TBrushStyle SaveStyle = Canvas->Brush().Style;
      const TColor SaveColor = Canvas->Brush().Color;
      Canvas->Brush().Style = bsSolid;
      Canvas->Brush().Color = ThemedColor(FContent.BkColor);
      Canvas->FillRect(R);
      Canvas->Brush().Color = SaveColor;
      Canvas->Brush().Style = SaveStyle;
    } catch (const std::exception&) {
    }
  }
  if (Usable && Canvas) {
    try {
      PaintTiledBackground(*FBack->Image, FBack->PRec, FBack->Tiled, NoMask, NeedDoImageStuff,
                           Canvas, TileBox,
                           Visible, FContent.BkGnd ? FContent.BkColor : clNone, Printing);
    } catch (const std::exception&) {
    }
  }
  }
  if (Decor && Canvas) Decor->PaintInnerShadows(Canvas, Outer, Pad, Decor->Foreground);

  // The margin of 200 is in pixels of the scrolled view; content and borders farther away are
  // skipped.
  const bool InView = YO < ARect.Bottom + 200 && YO + FHt > -200;
  if (InView && FContent.Count() > 0) {
    HRGN SaveRgn = nullptr, Rgn = nullptr;
    bool Clipped = false;
    try {
      if (FHideOverflow && Canvas) {
        // GetClipRgn copies into an existing region, so one has to be created first. A result
        // other than 1 means there is no clip to restore, and SaveRgn becomes null; selecting null
        // later removes the clip again.
        SaveRgn = CreateRectRgn(0, 0, 0, 0);
        const bool HadClip = GetClipRgn(Canvas, SaveRgn) == 1;
        if (!HadClip) {
          DeleteObject(SaveRgn);
          SaveRgn = nullptr;
        }
        TPoint Org{0, 0};
        GetWindowOrgEx(Canvas, &Org);
        // Clip regions use device coordinates, so the window origin is taken off the cell's box.
        Rgn = CreateRectRgn(Outer.Left - Org.X, Outer.Top - Org.Y, Outer.Right - Org.X,
                            Outer.Bottom - Org.Y);
        // Intersected with the clip already in force, so a cell inside another clipped cell cannot
        // paint beyond the outer one.
        if (SaveRgn) CombineRgn(Rgn, Rgn, SaveRgn, RGN_AND);
        SelectClipRgn(Canvas, Rgn);
        Clipped = true;
      }
      FContent.Draw(Canvas, ARect, FWd - FHzSpace - CellSpacingHorz,
                  X + CellSpacingHorz + FPad.Left + FBrd.Left, Y + FPad.Top + FBrd.Top + FYIndent,
                  ARect.Left, 0);
    } catch (const std::exception&) {
    }
    // Placed after the try block so that the old clip returns even when painting the content
    // throws. SelectClipRgn works on a copy, so both regions can be deleted afterwards.
    if (Clipped) SelectClipRgn(Canvas, SaveRgn);
    if (Rgn) DeleteObject(Rgn);
    if (SaveRgn) DeleteObject(SaveRgn);
  }
  FContent.DrawYY = Y;

  // Borders of cells wholly beside the canvas's visible area are not painted: a row of
  // thousands of cells costs the borders that show.
  TRect Box;
  const bool Beside = Canvas && GetClipBox(Canvas, &Box) != RGN_ERROR &&
                      (Outer.Right < Box.Left || Outer.Left > Box.Right);
  // A cell without content gets borders just when FShowEmptyCells is set.
  if (InView && !Beside && (FContent.Count() > 0 || FShowEmptyCells) && Canvas) {
    try {
      const ThtRectColors Colors =
          htRectColors(static_cast<TColor>(M[BorderLeftColor]), static_cast<TColor>(M[BorderTopColor]),
                       static_cast<TColor>(M[BorderRightColor]),
                       static_cast<TColor>(M[BorderBottomColor]));
      const ThtRectStyles Styles =
          htRectStyles(StyleOf(M[BorderLeftStyle]), StyleOf(M[BorderTopStyle]),
                       StyleOf(M[BorderRightStyle]), StyleOf(M[BorderBottomStyle]));
      // A top or bottom side wholly outside the painted band is left out, and the sides
      // beside it start at the band: the shapes cost what shows, not the cell's height. (Not
      // for dashes and dots, whose pattern starts at the corners.)
      TRect O = Outer, I = Pad;
      bool Patterned = false;
      for (ThtBorderStyle St : Styles) Patterned = Patterned || St == bssDashed || St == bssDotted;
      if (!Patterned) {
        const int Above = ARect.Top - 2, Below = ARect.Bottom + 2;
        // With ARect.Top = 100 the limit is 98. An inside top edge above 98 means the whole top
        // side is out of sight, so both rectangles start at 98 and the top side has no height.
        if (I.Top < Above && Above <= I.Bottom) O.Top = I.Top = Above;
        if (I.Bottom > Below && I.Top <= Below) O.Bottom = I.Bottom = Below;
      }
      // Rounded borders are given the full boxes, because cutting them at the band would move the
      // corners.
      if (Decor && Decor->Rounded())
        Decor->PaintBorder(Canvas, Outer, Pad, Colors, Styles);
      else if (O.Top < O.Bottom)
        DrawBorder(Canvas, O, I, Colors, Styles,
                   static_cast<TColor>(M[ThtPropertyIndex::BackgroundColor]), false);
    } catch (const std::exception&) {
    }
  }
  // The outline comes last and lies over the content and the borders.
  if (Decor && Canvas && InView) Decor->PaintOutline(Canvas, Outer, Decor->Foreground);
}

}  // namespace pagivo
