// The column width algorithm: per-column minimum, maximum, percentage, multiplier and width
// type gathered from column specifications and cells (spans narrowest first), the table's own
// minimum and maximum, and the resolution of the final widths for the room available.
//
// Everything is integer arithmetic; which column receives a left-over pixel is decided by the
// order the distribution operations visit the columns (highest index first, the lowest typed
// column taking the remainder).
//
// Sums run in 64 bits. Every width a cell asks for is cut to MaxTableWidth, and a table whose
// columns would together be wider than that has them scaled down to it, so everything stored
// per column, and every sum of columns, stays far inside the 32-bit range.
#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

#include "common/math.h"
#include "layout/document.h"
#include "layout/indent_manager.h"
#include "tables/table.h"

namespace pagivo {

namespace {

// MulDiv over 64-bit operands (a 128-bit intermediate), rounded the same way: halves away from
// zero; 0 when C is 0.
int64_t MulDiv64(int64_t A, int64_t B, int64_t C) {
  if (C == 0) return 0;
  const __int128 P = static_cast<__int128>(A) * B;
  const bool Neg = (P < 0) != (C < 0);
  const unsigned __int128 UP = P < 0 ? -static_cast<unsigned __int128>(P)
                                     : static_cast<unsigned __int128>(P);
  const unsigned __int128 UC = C < 0 ? -static_cast<unsigned __int128>(static_cast<__int128>(C))
                                     : static_cast<unsigned __int128>(C);
  unsigned __int128 Q = UP / UC;
  if ((UP % UC) * 2 >= UC) ++Q;
  const unsigned __int128 Lim = std::numeric_limits<int64_t>::max();
  if (Q > Lim) Q = Lim;
  return Neg ? -static_cast<int64_t>(Q) : static_cast<int64_t>(Q);
}

int64_t Sum64(const TIntArray& A, size_t From, size_t To) {
  int64_t S = 0;
  for (size_t K = From; K < To && K < A.size(); ++K) S += A[K];
  return S;
}

// Columns that were alike before a distribution end within a pixel of each other after it.
// A group is every untyped column with the same width, minimum and maximum, when there are at
// least two; it is found by sorting, so wide tables cost N log N per distribution.
class TSameWidthFix {
 public:
  TSameWidthFix(const TIntArray& Widths, const TIntArray& MinWidths, const TIntArray& MaxWidths,
                const TWidthTypeArray& ColumnSpecs) {
    std::vector<int> Untyped;
    for (size_t I = 0; I < Widths.size(); ++I)
      if (ColumnSpecs[I] == wtNone) Untyped.push_back(static_cast<int>(I));
    auto Key = [&](int I) { return std::make_tuple(Widths[I], MinWidths[I], MaxWidths[I], I); };
    std::sort(Untyped.begin(), Untyped.end(), [&](int A, int B) { return Key(A) < Key(B); });
    auto Same = [&](int A, int B) {
      return Widths[A] == Widths[B] && MinWidths[A] == MinWidths[B] &&
             MaxWidths[A] == MaxWidths[B];
    };
    for (size_t Lo = 0; Lo < Untyped.size();) {
      size_t Hi = Lo + 1;
      while (Hi < Untyped.size() && Same(Untyped[Lo], Untyped[Hi])) ++Hi;
      // Members come out in ascending column order: the first is the group's first column.
      if (Hi - Lo >= 2) FGroups.emplace_back(Untyped.begin() + Lo, Untyped.begin() + Hi);
      Lo = Hi;
    }
  }

  void Fix(TIntArray& Widths) const {
    for (const std::vector<int>& G : FGroups) {
      long long T = 0;
      for (int J : G) T += Widths[J];
      int R = static_cast<int>(G.size());
      for (int J : G) {
        const int W = static_cast<int>(Round(static_cast<long double>(T) / R));
        Widths[J] = W;
        T -= W;
        --R;
      }
    }
  }

 private:
  std::vector<std::vector<int>> FGroups;
};

int Sum(const TIntArray& A) { return SaturateToInt(Sum64(A, 0, A.size())); }

// Strength of a width type when a cell meets a column: absolute over percent over relative.
int Rank(TWidthType T) {
  switch (T) {
    case wtAbsolute: return 3;
    case wtPercent: return 2;
    case wtRelative: return 1;
    default: return 0;
  }
}

}  // namespace

int TnzoHtmlTable::SumOfType(TWidthType WidthType, const TIntArray& A, int StartIndex,
                             int EndIndex) const {
  int64_t S = 0;
  for (int K = StartIndex; K <= EndIndex; ++K)
    if (ColumnSpecs[K] == WidthType) S += A[K];
  return SaturateToInt(S);
}

int TnzoHtmlTable::SumOfNotType(TWidthType WidthType, const TIntArray& A, int StartIndex,
                                int EndIndex) const {
  int64_t S = 0;
  for (int K = StartIndex; K <= EndIndex; ++K)
    if (ColumnSpecs[K] != WidthType) S += A[K];
  return SaturateToInt(S);
}

TIntegerPerWidthType TnzoHtmlTable::CountsPerType(int StartIndex, int EndIndex) const {
  TIntegerPerWidthType C{0, 0, 0, 0};
  for (int K = StartIndex; K <= EndIndex; ++K) ++C[ColumnSpecs[K]];
  return C;
}

// The callers' count is the number of typed columns in the range; it is recounted here so the
// remainder always lands on a column that exists.
void TnzoHtmlTable::IncreaseWidthsEvenly(TWidthType WidthType, TIntArray& W, int StartIndex,
                                         int EndIndex, int NewSum, int OldSum, int Count) {
  Count = CountsPerType(StartIndex, EndIndex)[WidthType];
  if (Count <= 0) return;
  // Without an old sum to scale from, the typed columns share the new sum evenly.
  const int Even = NewSum / Count;
  int64_t Given = 0;
  for (int K = EndIndex; K >= StartIndex; --K) {
    if (ColumnSpecs[K] != WidthType) continue;
    if (Count > 1) {
      W[K] = OldSum > 0 ? SaturateToInt(MulDiv64(W[K], NewSum, OldSum)) : Even;
      Given += W[K];
      --Count;
    } else {
      W[K] = SaturateToInt(NewSum - Given);
      break;
    }
  }
}

void TnzoHtmlTable::IncreaseWidthsByWidth(TWidthType WidthType, TIntArray& W, int StartIndex,
                                          int EndIndex, int Required, int Current, int Count) {
  Count = CountsPerType(StartIndex, EndIndex)[WidthType];
  if (Count <= 0) return;
  const int N = Count;
  int64_t C = 0, S = 0;
  for (int K = EndIndex; K >= StartIndex; --K) {
    if (ColumnSpecs[K] != WidthType) continue;
    if (Count > 1) {
      C += W[K];
      const int New = SaturateToInt(Current > 0 ? MulDiv64(C, Required, Current) - S : Required / N);
      W[K] = New;
      S += New;
      --Count;
    } else {
      W[K] = SaturateToInt(Required - S);
      break;
    }
  }
}

void TnzoHtmlTable::IncreaseWidthsByPercentage(TIntArray& W, int StartIndex, int EndIndex,
                                               int Required, int Current, int PctSum,
                                               int Count) {
  Count = CountsPerType(StartIndex, EndIndex)[wtPercent];
  if (Count <= 0 || PctSum <= 0) return;
  const int64_t D = static_cast<int64_t>(Required) - Current;
  int64_t P = 0, E0 = 0;
  for (int K = EndIndex; K >= StartIndex; --K) {
    if (ColumnSpecs[K] != wtPercent) continue;
    if (Count > 1) {
      P += Percents[K];
      const int64_t E = MulDiv64(D, P, PctSum);
      W[K] = SaturateToInt(W[K] + E - E0);
      E0 = E;
      --Count;
    } else {
      W[K] = SaturateToInt(W[K] + D - E0);
      break;
    }
  }
}

void TnzoHtmlTable::IncreaseWidthsByMinMaxDelta(TWidthType WidthType, TIntArray& W,
                                                int StartIndex, int EndIndex, int Required,
                                                int DeltaSum, int Count,
                                                const TIntArray& Deltas) {
  Count = CountsPerType(StartIndex, EndIndex)[WidthType];
  if (Count <= 0) return;
  // Only untyped columns form groups, and only a distribution over untyped columns can make
  // the members of one differ: for any other type the fix would change nothing, and finding
  // the groups of the whole table for every spanning cell would cost its width each time.
  std::optional<TSameWidthFix> Fix;
  if (WidthType == wtNone) Fix.emplace(W, MinWidths, MaxWidths, ColumnSpecs);
  int64_t P = 0, G = 0;
  for (int K = EndIndex; K >= StartIndex; --K) {
    if (ColumnSpecs[K] != WidthType) continue;
    if (Count > 1) {
      P += Deltas[K];
      const int64_t D = DeltaSum != 0 ? MulDiv64(Required, P, DeltaSum) : 0;
      W[K] = SaturateToInt(W[K] + D - G);
      G = D;
      --Count;
    } else {
      if (WidthType == wtNone) {
        int64_t S = 0;
        for (int J = StartIndex; J <= EndIndex; ++J)
          if (ColumnSpecs[J] == WidthType) S += static_cast<int64_t>(W[J]) + Deltas[J];
        const int64_t X = static_cast<int64_t>(Required) - G - DeltaSum;
        if (X > 0 && S > 0) {
          for (int J = StartIndex; J <= EndIndex; ++J) {
            if (J == K || ColumnSpecs[J] != WidthType) continue;
            const int64_t Share = static_cast<int64_t>(
                static_cast<__int128>(X) * (static_cast<int64_t>(W[J]) + Deltas[J]) / S);
            W[J] = SaturateToInt(W[J] + Share);
            G += Share;
          }
        }
      }
      W[K] = SaturateToInt(W[K] + Required - G);
      break;
    }
  }
  if (Fix) Fix->Fix(W);
}

void TnzoHtmlTable::IncreaseWidthsByMaxWidth(TIntArray& W, int Required) {
  int64_t MaxLeft = 0, Left = Required;
  for (int K = 0; K < NumCols; ++K)
    if (ColumnSpecs[K] == wtNone) MaxLeft += std::max(0, MaxWidths[K]);
  int Last = -1;
  for (int K = 0; K < NumCols; ++K) {
    if (ColumnSpecs[K] != wtNone) continue;
    const int64_t Mx = std::max(0, MaxWidths[K]);
    const int64_t Share = MaxLeft > 0 ? MulDiv64(Left, Mx, MaxLeft) : Left;
    W[K] = SaturateToInt(std::max<int64_t>(MinWidths[K], Share));
    Left -= W[K];
    MaxLeft -= Mx;
    Last = K;
  }
  if (Last >= 0 && MaxLeft <= 0 && Left > 0) W[Last] = SaturateToInt(static_cast<int64_t>(W[Last]) + Left);
  if (Left >= 0) return;
  // Minima pushed the shares over: take the excess back from the room above the minima.
  int64_t Beyond = 0;
  for (int K = 0; K < NumCols; ++K)
    if (ColumnSpecs[K] == wtNone) Beyond += W[K] - MinWidths[K];
  for (int K = NumCols - 1; K >= 0 && Left < 0 && Beyond > 0; --K) {
    if (ColumnSpecs[K] != wtNone) continue;
    const int64_t Room = W[K] - MinWidths[K];
    const int64_t Cut = std::min<int64_t>(Room, MulDiv64(-Left, Room, Beyond));
    W[K] = SaturateToInt(W[K] - Cut);
    Left += Cut;
    Beyond -= Room;
  }
}

void TnzoHtmlTable::IncreaseWidthsRelatively(TIntArray& W, int StartIndex, int EndIndex,
                                             int Required, int SumOfMultis, bool UseCurrent) {
  if (SumOfMultis <= 0) return;
  long double D = 0;
  int N = 0;
  int64_t Req = Required;
  for (int K = StartIndex; K <= EndIndex; ++K) {
    if (ColumnSpecs[K] != wtRelative) continue;
    if (Multis[K] < 1) {
      Req -= W[K];
    } else {
      ++N;
      if (UseCurrent) D = std::max(D, static_cast<long double>(W[K]) / Multis[K]);
    }
  }
  if (N == 0) return;
  const double Rate =
      static_cast<double>(std::max(static_cast<long double>(Req) / SumOfMultis, D));
  const int64_t Total =
      std::min<int64_t>(Trunc(static_cast<long double>(SumOfMultis) * Rate), Req);
  int64_t M = 0, S = 0;
  for (int K = EndIndex; K >= StartIndex; --K) {
    if (ColumnSpecs[K] != wtRelative || Multis[K] <= 0) continue;
    if (N > 1) {
      M += Multis[K];
      const int New = SaturateToInt(Trunc(static_cast<long double>(Rate) * M) - S);
      W[K] = New;
      S += New;
      --N;
    } else {
      W[K] = SaturateToInt(Total - S);
      break;
    }
  }
}

void TnzoHtmlTable::GetMinMaxWidths(TCanvas* Canvas, int, int) {
  // Within one layout pass of the document nothing the measurement reads changes, so the
  // columns are measured once per pass: a table nested N deep is asked about O(N^2) times.
  const TnzoHtDocument* Doc = FDocument;
  if (Doc && FMeasured.Valid && FMeasured.Cycle == Doc->CycleNumber &&
      FMeasured.MinWidths.size() == static_cast<size_t>(std::max(0, NumCols))) {
    MinWidths = FMeasured.MinWidths;
    MaxWidths = FMeasured.MaxWidths;
    Percents = FMeasured.Percents;
    Multis = FMeasured.Multis;
    ColumnSpecs = FMeasured.ColumnSpecs;
    return;
  }
  MeasureColumns(Canvas);
  if (Doc) {
    FMeasured.Valid = true;
    FMeasured.Cycle = Doc->CycleNumber;
    FMeasured.MinWidths = MinWidths;
    FMeasured.MaxWidths = MaxWidths;
    FMeasured.Percents = Percents;
    FMeasured.Multis = Multis;
    FMeasured.ColumnSpecs = ColumnSpecs;
  }
}

bool TnzoHtmlTable::FixedLayout() const {
  if (!FDocument || !FDocument->Rules().FixedTableLayout || !FOwnerTableBlock) return false;
  const ThtVariant V = FOwnerTableBlock->GetProperty(piTableLayout);
  return VarIsStrEqual(V, u"fixed") && FOwnerTableBlock->WidthAttr > 0;
}

// A column's width comes from its col element's width, else from the first row's cell that
// starts in it (a spanning cell's width shared by the columns it spans that have none yet).
// Every column has the same minimum and maximum: the width, or 0 for a column without one,
// which takes its share of the room when the widths are resolved. Later rows and all content
// are not looked at.
void TnzoHtmlTable::MeasureFixedColumns() {
  if (FColSpecs) {
    const int N = std::min(NumCols, static_cast<int>(FColSpecs->size()));
    for (int I = 0; I < N; ++I) {
      const TSpecWidth& S = (*FColSpecs)[I].ColWidth;
      if (S.VType == wtAbsolute) {
        ColumnSpecs[I] = wtAbsolute;
        MinWidths[I] = std::clamp(S.Value + FCellSpacingHorz, 0, MaxTableWidth);
      } else if (S.VType == wtPercent) {
        ColumnSpecs[I] = wtPercent;
        Percents[I] = S.Value;
        MinWidths[I] = FCellSpacingHorz;
      }
    }
  }
  if (IsRTL()) {
    std::reverse(MinWidths.begin(), MinWidths.end());
    std::reverse(Percents.begin(), Percents.end());
    std::reverse(ColumnSpecs.begin(), ColumnSpecs.end());
  }
  if (Rows.Count() > 0) {
    TnzoHtCellList* Row = Rows[0];
    const int Len = std::min(Row->Count(), NumCols);
    for (int I = 0; I < Len; ++I) {
      TnzoHtfrcHtCellObjBase* Obj = Row->Items(I);
      if (!Obj || Obj->FColSpan < 1 || I > Len - Obj->FColSpan) continue;
      const int J = I + Obj->FColSpan - 1;
      int Open = 0;
      for (int K = I; K <= J; ++K) Open += ColumnSpecs[K] == wtNone;
      if (Open == 0) continue;
      const TSpecWidth& S = Obj->FSpecWd;
      if (S.VType == wtAbsolute) {
        const int64_t Given = SumOfType(wtAbsolute, MinWidths, I, J);
        const int64_t Want = std::clamp<int64_t>(
            static_cast<int64_t>(S.Value) + FCellSpacingHorz + Obj->FHzSpace, 0, MaxTableWidth);
        int64_t Left = std::max<int64_t>(0, Want - Given);
        for (int K = I; K <= J; ++K) {
          if (ColumnSpecs[K] != wtNone) continue;
          const int64_t Share = Left / Open--;
          MinWidths[K] = static_cast<int>(Share);
          Left -= Share;
          ColumnSpecs[K] = wtAbsolute;
        }
      } else if (S.VType == wtPercent) {
        // The percentage is of the table's width; padding, border and spacing come on top.
        int Left = std::max(0, S.Value - SumOfType(wtPercent, Percents, I, J));
        int Space = std::clamp(FCellSpacingHorz + Obj->FHzSpace, 0, MaxTableWidth);
        for (int K = I; K <= J; ++K) {
          if (ColumnSpecs[K] != wtNone) continue;
          const int Share = Left / Open;
          const int SpaceShare = Space / Open--;
          Percents[K] = Share;
          MinWidths[K] = SpaceShare;
          Left -= Share;
          Space -= SpaceShare;
          ColumnSpecs[K] = wtPercent;
        }
      }
    }
  }
  // Together no wider than the widest table.
  const int64_t Total = Sum64(MinWidths, 0, MinWidths.size());
  if (Total > MaxTableWidth)
    for (int& V : MinWidths) V = static_cast<int>(static_cast<int64_t>(V) * MaxTableWidth / Total);
  MaxWidths = MinWidths;
}

void TnzoHtmlTable::MeasureColumns(TCanvas* Canvas) {
  const size_t NC = static_cast<size_t>(std::max(0, NumCols));
  MinWidths.assign(NC, 0);
  MaxWidths.assign(NC, 0);
  Percents.assign(NC, 0);
  Multis.assign(NC, 0);
  ColumnSpecs.assign(NC, wtNone);
  if (NumCols <= 0) return;
  if (FixedLayout()) {
    MeasureFixedColumns();
    return;
  }
  const bool RelativeSpecs = TakeColumnSpecs();
  // The deltas of a span's columns, filled over the span's range only.
  TIntArray Deltas(NC, 0);
  for (const TCellVisit& V : CellsBySpan()) {
    TnzoHtfrcHtCellObjBase* Obj = Rows[V.Row]->Items(V.Index);
    const TCellWidths W = MeasureCell(Canvas, *Obj);
    if (V.Span == 1)
      WidenColumn(V.Index, *Obj, W);
    else
      SpreadSpanningCell(V.Index, V.Index + V.Span - 1, W, Deltas);
  }
  if (RelativeSpecs) ApplyRelativeColumnSpecs();
  BoundColumnWidths();
}

bool TnzoHtmlTable::TakeColumnSpecs() {
  int RelSpecs = 0;
  if (FColSpecs) {
    const int N = std::min(NumCols, static_cast<int>(FColSpecs->size()));
    for (int I = 0; I < N; ++I) {
      const TSpecWidth& S = (*FColSpecs)[I].ColWidth;
      ColumnSpecs[I] = S.VType;
      switch (S.VType) {
        case wtAbsolute:
          MinWidths[I] = MaxWidths[I] = S.Value;
          break;
        case wtPercent:
          Percents[I] = S.Value;
          break;
        case wtRelative:
          Multis[I] = S.Value;
          if (S.Value > 0) ++RelSpecs;
          break;
        default:
          break;
      }
    }
  }
  if (IsRTL()) {
    std::reverse(MinWidths.begin(), MinWidths.end());
    std::reverse(MaxWidths.begin(), MaxWidths.end());
    std::reverse(Percents.begin(), Percents.end());
    std::reverse(Multis.begin(), Multis.end());
    std::reverse(ColumnSpecs.begin(), ColumnSpecs.end());
  }
  return RelSpecs > 0;
}

std::vector<TnzoHtmlTable::TCellVisit> TnzoHtmlTable::CellsBySpan() const {
  // Only real cells are visited, so placeholders of wide spans cost nothing.
  std::vector<TCellVisit> Order;
  const int R = Rows.Count();
  for (int r = 0; r < R; ++r) {
    TnzoHtCellList* Row = Rows[r];
    const int Len = std::min(Row->Count(), NumCols);
    for (int I = 0; I < Len; ++I) {
      TnzoHtfrcHtCellObjBase* Obj = Row->Items(I);
      if (Obj && Obj->FColSpan >= 1 && I <= Len - Obj->FColSpan)
        Order.push_back(TCellVisit{Obj->FColSpan, r, I});
    }
  }
  std::stable_sort(Order.begin(), Order.end(),
                   [](const TCellVisit& A, const TCellVisit& B) { return A.Span < B.Span; });
  return Order;
}

TnzoHtmlTable::TCellWidths TnzoHtmlTable::MeasureCell(TCanvas* Canvas, TnzoHtfrcHtCellObjBase& Obj) const {
  TCellWidths W;
  if (TnzoHtCellObjCell* Content = Obj.GetCell()) Content->MinMaxWidth(Canvas, W.Min, W.Max, 0, 0);
  switch (Obj.FSpecWd.VType) {
    case wtAbsolute:
      W.Max = std::max(Obj.FSpecWd.Value, W.Min);
      break;
    case wtPercent:
      W.Pct = Obj.FSpecWd.Value;
      break;
    case wtRelative:
      W.Rel = Obj.FSpecWd.Value;
      break;
    default:
      break;
  }
  // A cell asks for at most the widest table.
  const int64_t Space = static_cast<int64_t>(FCellSpacingHorz) + Obj.FHzSpace;
  W.Min = static_cast<int>(std::clamp<int64_t>(W.Min + Space, 0, MaxTableWidth));
  W.Max = static_cast<int>(std::clamp<int64_t>(W.Max + Space, 0, MaxTableWidth));
  return W;
}

void TnzoHtmlTable::WidenColumn(int I, const TnzoHtfrcHtCellObjBase& Obj, const TCellWidths& W) {
  MinWidths[I] = std::max(MinWidths[I], W.Min);
  MaxWidths[I] = std::max(MaxWidths[I], W.Max);
  Percents[I] = std::max(Percents[I], W.Pct);
  Multis[I] = std::max(Multis[I], W.Rel);
  if (Rank(Obj.FSpecWd.VType) > Rank(ColumnSpecs[I])) ColumnSpecs[I] = Obj.FSpecWd.VType;
}

void TnzoHtmlTable::SpreadSpanningCell(int I, int J, const TCellWidths& W, TIntArray& Deltas) {
  const int Min = W.Min, Max = W.Max, Pct = W.Pct;
  const int MinSum = SaturateToInt(Sum64(MinWidths, I, J + 1));
  const int MaxSum = SaturateToInt(Sum64(MaxWidths, I, J + 1));
  if (!(MinSum < Min) && !(MaxSum < Max)) return;
  const TIntegerPerWidthType C = CountsPerType(I, J);

  auto RaiseMaxToMin = [&] {
    for (int K = I; K <= J; ++K) MaxWidths[K] = std::max(MaxWidths[K], MinWidths[K]);
  };
  auto EvenSpan = [&](TWidthType T) {
    const int N = C[T];
    if (MinSum < Min) {
      const int A = SumOfNotType(T, MinWidths, I, J);
      IncreaseWidthsEvenly(T, MinWidths, I, J, Min - A, MinSum - A, N);
    }
    if (MaxSum < Max) {
      const int A = SumOfNotType(T, MinWidths, I, J);
      IncreaseWidthsEvenly(T, MaxWidths, I, J, Max - A, MaxSum - A, N);
    }
    RaiseMaxToMin();
  };
  auto DeltaSpan = [&](TWidthType T) {
    const int N = C[T];
    for (int K = I; K <= J; ++K) Deltas[K] = MaxWidths[K] - MinWidths[K];
    if (MinSum < Min)
      IncreaseWidthsByMinMaxDelta(T, MinWidths, I, J, Min - MinSum, MaxSum - MinSum, N, Deltas);
    if (MaxSum < Max)
      IncreaseWidthsByMinMaxDelta(T, MaxWidths, I, J, Max - MaxSum, MaxSum - MinSum, N, Deltas);
    RaiseMaxToMin();
  };

  if (Pct > 0) {
    const int PctSum = SumOfType(wtPercent, Percents, I, J);
    if (Pct < PctSum) return;
    if (C[wtNone] > 0) {
      IncreaseWidthsEvenly(wtNone, Percents, I, J, Pct - PctSum, 0, C[wtNone]);
      for (int K = I; K <= J; ++K) ColumnSpecs[K] = wtPercent;
      return;
    }
  }
  if (C[wtNone] >= 1) {
    EvenSpan(wtNone);
  } else if (C[wtRelative] >= 1) {
    const int RelSum = SumOfType(wtRelative, Multis, I, J);
    if (RelSum < 1) {
      if (MinSum < MaxSum)
        DeltaSpan(wtRelative);
      else
        EvenSpan(wtRelative);
    } else {
      if (MinSum < Min) IncreaseWidthsRelatively(MinWidths, I, J, Min, RelSum, true);
      if (MaxSum < Max) IncreaseWidthsRelatively(MaxWidths, I, J, Max, RelSum, true);
    }
  } else if (C[wtPercent] < 1) {
    EvenSpan(wtAbsolute);
  } else if (MinSum < MaxSum) {
    DeltaSpan(wtPercent);
  } else {
    const int PctSum = SumOfType(wtPercent, Percents, I, J);
    if (PctSum < 1) {
      EvenSpan(wtPercent);
    } else {
      if (MinSum < Min) IncreaseWidthsByPercentage(MinWidths, I, J, Min, MinSum, PctSum, C[wtPercent]);
      if (MaxSum < Max) IncreaseWidthsByPercentage(MaxWidths, I, J, Max, MaxSum, PctSum, C[wtPercent]);
    }
  }
}

void TnzoHtmlTable::ApplyRelativeColumnSpecs() {
  // At least one pixel per multiplier unit.
  for (TIntArray* A : {&MinWidths, &MaxWidths}) {
    TIntArray& W = *A;
    int64_t N = 100, MultiSum = 0;
    int Cols = 0;
    for (int K = 0; K < NumCols; ++K) {
      if (ColumnSpecs[K] != wtRelative || Multis[K] <= 0) continue;
      N = std::max(N, MulDiv64(W[K], 100, Multis[K]));
      MultiSum += Multis[K];
      ++Cols;
    }
    const int64_t Total = MulDiv64(N, MultiSum, 100);
    int64_t M = 0, S = 0;
    for (int K = NumCols - 1; K >= 0; --K) {
      if (ColumnSpecs[K] != wtRelative || Multis[K] <= 0) continue;
      if (Cols > 1) {
        M += Multis[K];
        W[K] = SaturateToInt(MulDiv64(M, N, 100) - S);
        S += W[K];
        --Cols;
      } else {
        W[K] = SaturateToInt(Total - S);
        break;
      }
    }
  }
}

void TnzoHtmlTable::BoundColumnWidths() {
  // No column narrower than nothing or wider than the widest table, and all of them together
  // no wider than the widest table (minima and maxima scaled down alike, so a minimum stays
  // below its maximum).
  const size_t NC = MinWidths.size();
  for (size_t K = 0; K < NC; ++K) {
    MinWidths[K] = std::clamp(MinWidths[K], 0, MaxTableWidth);
    MaxWidths[K] = std::clamp(MaxWidths[K], 0, MaxTableWidth);
  }
  const int64_t Largest = std::max(Sum64(MinWidths, 0, NC), Sum64(MaxWidths, 0, NC));
  if (Largest > MaxTableWidth) {
    // Rounded down, so that the scaled columns fit.
    for (TIntArray* A : {&MinWidths, &MaxWidths})
      for (int& V : *A) V = static_cast<int>(static_cast<int64_t>(V) * MaxTableWidth / Largest);
  }
}

void TnzoHtmlTable::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                                int AvailableHeight) {
  Initialize();
  GetMinMaxWidths(Canvas, AvailableWidth, AvailableHeight);
  Min = std::max(Sum(MinWidths) + FCellSpacingHorz, tblWidthAttr);
  Max = std::max(Sum(MaxWidths) + FCellSpacingHorz, tblWidthAttr);
  if (FOwnerTableBlock) {
    const int MinW = FOwnerTableBlock->MargArray[piMinWidth];
    const int MaxW = FOwnerTableBlock->MargArray[piMaxWidth];
    if (MinW > 0) {
      Min = std::max(Min, MinW);
      Max = std::max(Max, MinW);
    }
    if (MaxW > 0) {
      Min = std::min(Min, MaxW);
      Max = std::min(Max, MaxW);
    }
  }
}

int TnzoHtmlTable::ResolveColumnWidths(TCanvas* Canvas, TnzoHtIndentManager* IMgr, int Y) {
  const bool HasWidthAttr = tblWidthAttr > 0;
  const int64_t Room = HasWidthAttr ? tblWidthAttr
                       : IMgr       ? static_cast<int64_t>(IMgr->RightSide(Y)) - IMgr->LeftIndent(Y)
                                    : 0;
  // No table is wider than MaxTableWidth, whatever room it is given.
  const int W = static_cast<int>(
      std::clamp<int64_t>(Room - FCellSpacingHorz, -MaxTableWidth, MaxTableWidth));

  Initialize();
  GetMinMaxWidths(Canvas, 0, 0);
  const size_t NC = static_cast<size_t>(std::max(0, NumCols));

  if (FixedLayout()) {
    // The columns with a width keep it (a percentage of the table's, with the cell's padding,
    // border and spacing on top), the others share what
    // is left evenly; when every column has a width, the extra room goes to them by width.
    Widths = MinWidths;
    const int Room0 = std::max(0, W);
    for (size_t K = 0; K < NC; ++K)
      if (ColumnSpecs[K] == wtPercent) Widths[K] += MulDiv(Room0, Percents[K], 1000);
    const int Total = Sum(Widths);
    const TIntegerPerWidthType C = CountsPerType(0, NumCols - 1);
    if (Total < W && C[wtNone] > 0) {
      int Left = W - Total, Open = C[wtNone];
      for (size_t K = 0; K < NC; ++K) {
        if (ColumnSpecs[K] != wtNone) continue;
        Widths[K] = (Left + Open - 1) / Open;  // earlier columns take the odd pixels
        Left -= Widths[K];
        --Open;
      }
    } else if (Total < W && Total > 0) {
      int64_t Run = 0, Given = 0;
      for (size_t K = 0; K < NC; ++K) {
        Run += Widths[K];
        const int64_t Upto = MulDiv64(Run, W, Total);
        Widths[K] = SaturateToInt(Upto - Given);
        Given = Upto;
      }
    }
    return Sum(Widths) + FCellSpacingHorz;
  }

  // A min-width is not a minimum of the columns: the block gives the table that width, and
  // the columns share it.
  const int MinTotal = Sum(MinWidths);
  int MaxTotal = Sum(MaxWidths);
  if (FOwnerTableBlock) {
    const int MaxW = FOwnerTableBlock->MargArray[piMaxWidth];
    if (MaxW > 0) MaxTotal = std::min(MaxTotal, MaxW);
  }

  auto Spread = [&](TWidthType T, int Current, int Target, int N) {
    TIntArray Deltas(NC, 0);
    for (size_t K = 0; K < NC; ++K) Deltas[K] = MaxWidths[K] - MinWidths[K];
    const int DS = NumCols > 0 ? SumOfType(T, Deltas, 0, NumCols - 1) : 0;
    if (DS != 0) {
      IncreaseWidthsByMinMaxDelta(T, Widths, 0, NumCols - 1, Target - Current, DS, N, Deltas);
    } else if (NumCols > 0) {
      const int S = SumOfType(T, Widths, 0, NumCols - 1);
      IncreaseWidthsByWidth(T, Widths, 0, NumCols - 1, S + Target - Current, S, N);
    }
  };

  Widths = MinWidths;
  if (W >= MinTotal && NumCols > 0) {
    int PctCols = 0, PctPos = 0, AbsCols = 0;
    for (int K = 0; K < NumCols; ++K) {
      if (ColumnSpecs[K] == wtPercent) {
        ++PctCols;
        if (Percents[K] > 0) ++PctPos;
      } else if (ColumnSpecs[K] == wtAbsolute) {
        Widths[K] = MaxWidths[K];
        ++AbsCols;
      }
    }
    int Total = Sum(Widths);
    if (W < Total) {
      Spread(wtAbsolute, Total, W, AbsCols);
    } else {
      // Percentage columns below their share of W grow towards it.
      if (PctPos > 0 && W > 0) {
        const int P = std::max(1000, Sum(Percents));
        TIntArray Extra(NC, 0);
        long long XSum = 0;
        for (int K = 0; K < NumCols; ++K) {
          if (ColumnSpecs[K] != wtPercent) continue;
          const long double E = (static_cast<long double>(Percents[K]) / P -
                                 static_cast<long double>(MinWidths[K]) / W) *
                                1000;
          const int64_t T = Trunc(E);
          Extra[K] = T > 0 ? static_cast<int>(T) : 0;
          XSum += Extra[K];
        }
        int Left = 0;
        for (int K = 0; K < NumCols; ++K)
          if (Extra[K] > 0) ++Left;
        const int X = static_cast<int>(XSum);
        int XRun = 0, E0 = 0;
        for (int K = NumCols - 1; K >= 0 && Left > 0; --K) {
          if (Extra[K] <= 0) continue;
          const int Cap = MulDiv(W, Percents[K], P);
          if (Left > 1) {
            XRun += Extra[K];
            const int E = MulDiv(W - MinTotal, XRun, X);
            Widths[K] = std::min(Widths[K] + E - E0, Cap);
            E0 = E;
          } else {
            Widths[K] = std::min(Widths[K] + W - MinTotal - E0, Cap);
          }
          --Left;
        }
      }
      Total = Sum(Widths);
      if (W < Total) {
        Spread(wtPercent, Total, W, PctCols);
      } else if (!HasWidthAttr && W >= MaxTotal) {
        Widths = MaxWidths;
      } else if (Total < W) {
        const TIntegerPerWidthType C = CountsPerType(0, NumCols - 1);
        if (C[wtNone] > 0 && FDocument && FDocument->Rules().BrowserTableWidths) {
          IncreaseWidthsByMaxWidth(Widths, SumOfType(wtNone, Widths, 0, NumCols - 1) + W - Total);
        } else if (C[wtNone] > 0) {
          Spread(wtNone, Total, W, C[wtNone]);
        } else if (C[wtRelative] <= 0) {
          if (PctCols <= 0)
            Spread(wtAbsolute, Total, W, AbsCols);
          else
            Spread(wtPercent, Total, W, PctCols);
        } else {
          IncreaseWidthsRelatively(Widths, 0, NumCols - 1,
                                   SumOfType(wtRelative, Widths, 0, NumCols - 1) + W - Total,
                                   Sum(Multis), false);
        }
      }
    }
  }
  return Sum(Widths) + FCellSpacingHorz;
}

}  // namespace pagivo
