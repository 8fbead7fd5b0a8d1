#include "report/page_cut.h"

#include <cairo.h>

#include <algorithm>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "layout/block.h"
#include "layout/breaks.h"
#include "layout/document.h"
#include "layout/replaced_base.h"
#include "layout/section.h"
#include "platform/bitmap.h"
#include "tables/table.h"

namespace pagivo {

namespace {

htString BreakValue(const TnzoHtmlNode& N, ThtPropertyIndex I) {
  if (!N.Properties()) return htString();
  return htLowerCase(htTrim(VarStr(N.GetProperty(I))));
}

int HeadingLevel(TElemSymb S) {
  switch (S) {
    case H1Sy: return 1;
    case H2Sy: return 2;
    case H3Sy: return 3;
    case H4Sy: return 4;
    case H5Sy: return 5;
    case H6Sy: return 6;
    default: return 0;
  }
}

// Walks a laid-out cell, filling the map.
class TCollector {
 public:
  explicit TCollector(TPageBreakMap& M) : FMap(M) {}

  // Spans to be kept together once every line is known: [Top, bottom of the first line that
  // starts at or below From).
  struct TKeepWithNext {
    int Top, From;
  };
  std::vector<TKeepWithNext> KeepNext;
  // [top of the last line ending at or above Before, Bottom).
  struct TKeepWithPrev {
    int Before, Bottom;
  };
  std::vector<TKeepWithPrev> KeepPrev;

  void Cell(TnzoHtCellBasic& C) {
    for (int I = 0; I < C.Count(); ++I) Item(*C[I]);
  }

 private:
  void Atom(int Top, int Bottom) {
    if (Bottom > Top) FMap.Atoms.push_back({Top, Bottom});
  }

  void Text(std::string& Out, TnzoHtCellBasic& C) {
    for (int I = 0; I < C.Count(); ++I) {
      TnzoHtSectionBase* S = C[I];
      if (auto* T = dynamic_cast<TnzoHtSection*>(S)) {
        htString Piece;
        for (htChar Ch : T->BuffS) Piece += (Ch < 32 || Ch == 0xA0) ? u' ' : Ch;
        Out += HtToUtf8(Piece) + " ";
      } else if (auto* B = dynamic_cast<TnzoHtBlock*>(S)) {
        if (B->MyCell) Text(Out, *B->MyCell);
      }
    }
  }

  void Section(TnzoHtSection& S) {
    int Y = S.YDraw;
    for (auto& L : S.Lines) {
      const int H = std::max(L->LineImgHt, 0);
      if (L->Ln > 0 && H > 0) {
        FMap.Lines.push_back({Y, Y + H});
        Atom(Y, Y + H);
      }
      Y += H;
    }
    for (int I = 0; I < S.Images.Count(); ++I) {
      TnzoHtFloatingObj* Obj = S.Images[I];
      if (Obj->IsFloating()) {
        Atom(Obj->DrawYY, Obj->DrawYY + Obj->ClientHeight());
        continue;
      }
      const htString Before = BreakValue(*Obj, PageBreakBefore);
      const htString After = BreakValue(*Obj, PageBreakAfter);
      if (Before != u"always" && After != u"always") continue;
      // The line that holds the image.
      int LY = S.YDraw;
      for (auto& L : S.Lines) {
        if (Obj->StartCurs >= L->Start && Obj->StartCurs < L->Start + std::max(L->Ln, 1)) {
          if (Before == u"always") FMap.Forced.push_back(LY);
          if (After == u"always") FMap.Forced.push_back(LY + L->LineImgHt);
          break;
        }
        LY += L->LineImgHt;
      }
    }
  }

  void Table(TnzoHtmlTable& T) {
    TPageBreakMap::TTable R;
    R.Top = T.YDraw;
    R.Left = T.DrawX;
    R.Right = T.DrawX + T.TableWidth;
    int Y = T.YDraw;
    bool InHead = true;
    R.Head = R.Foot = {T.YDraw, T.YDraw};
    for (int I = 0; I < T.Rows.Count(); ++I) {
      TnzoHtCellList* Row = T.Rows[I];
      const int H = std::max(Row->RowHeight, 0);
      if (InHead && Row->RowType == THead) {
        R.Head.Bottom = Y + H;
      } else {
        InHead = false;
      }
      if (Row->RowType == TFoot) {
        if (R.Foot.Top == R.Foot.Bottom) R.Foot.Top = Y;
        R.Foot.Bottom = Y + H;
      } else {
        R.Foot = {Y + H, Y + H};
      }
      // A row spanning rows below it is kept whole with them.
      Atom(Y, Y + std::max(H, Row->RowSpanHeight));
      if (Row->BreakBefore && I > 0) FMap.Forced.push_back(Y);
      if (Row->BreakAfter && I + 1 < T.Rows.Count()) FMap.Forced.push_back(Y + H);
      for (int K = 0; K < Row->Count(); ++K)
        if (TnzoHtCellObj* C = Row->GetCellObj(K))
          if (C->Cell()) Cell(*C->Cell());
      Y += H;
    }
    R.Bottom = Y;
    FMap.InkBottom = std::max(FMap.InkBottom, Y);
    // The header rows stay with the first body row, the footer rows with the last one.
    int FirstBody = -1, LastBody = -1;
    {
      int RY = T.YDraw;
      for (int I = 0; I < T.Rows.Count(); ++I) {
        const int H = std::max(T.Rows[I]->RowHeight, 0);
        if (RY >= R.Head.Bottom && RY + H <= R.Foot.Top) {
          if (FirstBody < 0) FirstBody = RY + H;
          LastBody = RY;
        }
        RY += H;
      }
    }
    if (R.Head.Bottom > R.Head.Top && FirstBody > 0) Atom(R.Head.Top, FirstBody);
    if (R.Foot.Bottom > R.Foot.Top && LastBody >= 0) Atom(LastBody, R.Foot.Bottom);
    if (R.Foot.Top == R.Foot.Bottom) R.Foot = {Y, Y};
    if (R.Head.Bottom > R.Head.Top || R.Foot.Bottom > R.Foot.Top) FMap.Tables.push_back(R);
  }

  void Block(TnzoHtBlock& B) {
    if (B.Display() == pdNone || !B.MyCell) return;
    const int Top = B.DrawTop;
    const int BT = std::max(B.MargArray[BorderTopWidth], 0);
    const int BB = std::max(B.MargArray[BorderBottomWidth], 0);
    const int PB = std::max(B.MargArray[PaddingBottom], 0);
    const int Bottom = std::max(B.ClientContentBot + PB + BB, Top);
    const size_t LinesBefore = FMap.Lines.size();

    if (B.BreakBefore) FMap.Forced.push_back(Top);
    Cell(*B.MyCell);
    if (BT > 0 || BB > 0 || B.BackgroundColor() != clNone)
      FMap.InkBottom = std::max(FMap.InkBottom, Bottom);
    if (B.BreakAfter) FMap.Forced.push_back(B.ContentBot);
    if (B.KeepIntact) Atom(Top, Bottom);

    // A border stays with the line it closes: the first line with the top border, the last
    // one with the bottom border.
    if (FMap.Lines.size() > LinesBefore) {
      const TPageBreakMap::TSpan First = FMap.Lines[LinesBefore];
      TPageBreakMap::TSpan Last = FMap.Lines[LinesBefore];
      for (size_t I = LinesBefore; I < FMap.Lines.size(); ++I)
        if (FMap.Lines[I].Bottom > Last.Bottom) Last = FMap.Lines[I];
      if (BT > 0) Atom(Top, First.Bottom);
      if (BB > 0) Atom(Last.Top, Bottom);
    }

    const int Level = HeadingLevel(B.Symbol());
    if (Level > 0) {
      TPageBreakMap::THeading H;
      H.Level = Level;
      H.Y = Top;
      H.X = B.ContentX;
      Text(H.Text, *B.MyCell);
      // White space collapsed.
      std::string T;
      for (char Ch : H.Text)
        if (Ch != ' ' || (!T.empty() && T.back() != ' ')) T += Ch;
      while (!T.empty() && T.back() == ' ') T.pop_back();
      H.Text = T;
      FMap.Headings.push_back(H);
    }
    if (Level > 0 || BreakValue(B, PageBreakAfter) == u"avoid") KeepNext.push_back({Top, Bottom});
    if (BreakValue(B, PageBreakBefore) == u"avoid") KeepPrev.push_back({Top, Bottom});
  }

  void Item(TnzoHtSectionBase& S) {
    if (auto* T = dynamic_cast<TnzoHtSection*>(&S)) {
      Section(*T);
    } else if (auto* Tb = dynamic_cast<TnzoHtmlTable*>(&S)) {
      Table(*Tb);
    } else if (auto* B = dynamic_cast<TnzoHtBlock*>(&S)) {
      Block(*B);
    } else if (dynamic_cast<TnzoHtPage*>(&S)) {
      FMap.Forced.push_back(S.YDraw);
    } else if (auto* F = dynamic_cast<TnzoHtFloatingObj*>(&S)) {
      Atom(F->DrawYY, F->DrawYY + F->ClientHeight());
    }
  }

  TPageBreakMap& FMap;
};

bool ByTop(const TPageBreakMap::TSpan& A, const TPageBreakMap::TSpan& B) {
  return A.Top < B.Top || (A.Top == B.Top && A.Bottom < B.Bottom);
}

}  // namespace

void TPageBreakMap::Collect(TnzoHtDocument& Doc, int DocHeight) {
  *this = TPageBreakMap();
  Height = DocHeight;
  TCollector C(*this);
  C.Cell(Doc);
  std::sort(Lines.begin(), Lines.end(), ByTop);
  // A heading (or a block that avoids a break after it) is kept with the line after it; a
  // block that avoids a break before it with the line before it.
  for (const auto& K : C.KeepNext) {
    auto It = std::lower_bound(Lines.begin(), Lines.end(), TSpan{K.From, K.From}, ByTop);
    if (It != Lines.end()) Atoms.push_back({K.Top, It->Bottom});
  }
  for (const auto& K : C.KeepPrev) {
    auto It = std::lower_bound(Lines.begin(), Lines.end(), TSpan{K.Before, K.Before}, ByTop);
    while (It != Lines.begin()) {
      --It;
      if (It->Bottom <= K.Before) {
        Atoms.push_back({It->Top, std::min(K.Bottom, K.Before + 1)});
        break;
      }
    }
  }
  std::sort(Atoms.begin(), Atoms.end(), ByTop);
  for (const TSpan& A : Atoms) InkBottom = std::max(InkBottom, A.Bottom);
  std::sort(Forced.begin(), Forced.end());
  Forced.erase(std::unique(Forced.begin(), Forced.end()), Forced.end());
  std::sort(Tables.begin(), Tables.end(),
            [](const TTable& A, const TTable& B) { return A.Top < B.Top; });
}

bool TPageBreakMap::IsClean(int Y, int MaxAtom) const {
  // An atom at most MaxAtom tall that holds Y inside starts above Y and below Y - MaxAtom.
  auto It = std::lower_bound(Atoms.begin(), Atoms.end(), TSpan{Y, Y}, ByTop);
  while (It != Atoms.begin()) {
    --It;
    if (It->Top <= Y - MaxAtom) break;
    if (It->Top < Y && It->Bottom > Y && It->Bottom - It->Top <= MaxAtom) return false;
  }
  return true;
}

int TPageBreakMap::LineAbove(int Y) const {
  auto It = std::lower_bound(Lines.begin(), Lines.end(), TSpan{Y, Y}, ByTop);
  int Best = -1, H = 20;
  for (int N = 0; It != Lines.begin() && N < 64; ++N) {
    --It;
    if (It->Bottom <= Y && It->Bottom > Best) {
      Best = It->Bottom;
      H = It->Bottom - It->Top;
    }
  }
  return std::max(H, 1);
}

bool TPageBreakMap::HasAtomIn(int Y, int Bottom) const {
  // Atoms are sorted by top; the line list holds the short ones, which is enough for a gap.
  auto It = std::lower_bound(Atoms.begin(), Atoms.end(), TSpan{Bottom, Bottom}, ByTop);
  while (It != Atoms.begin()) {
    --It;
    if (It->Bottom > Y) return true;
    if (It->Top < Y - 100000) break;
  }
  return false;
}

int TPageBreakMap::ForcedIn(int Y, int H) const {
  for (auto It = std::upper_bound(Forced.begin(), Forced.end(), Y);
       It != Forced.end() && *It <= static_cast<int64_t>(Y) + H && *It < Height; ++It)
    if (HasAtomIn(Y, *It)) return *It;
  return -1;
}

const TPageBreakMap::TTable* TPageBreakMap::TableAt(int Y) const {
  const TTable* R = nullptr;
  for (const TTable& T : Tables) {
    if (T.Top > Y) break;
    // The innermost (latest starting) table whose body holds the cut.
    if (Y > T.Head.Bottom && Y < T.Foot.Top) R = &T;
  }
  return R;
}

int MeasureBreaks(TnzoPagivo& E, int Width, TPageBreakMap& Map) {
  Map = TPageBreakMap();
  if (Width < 1 || !E.SectionList()) return 0;
  // The engine's own measuring layout, while no painting has recorded positions in it.
  int KeptHeight = 0;
  if (TnzoHtDocument* Kept = E.UnpaintedLayout(Width, KeptHeight)) {
    Map.Collect(*Kept, KeptHeight);
    return KeptHeight;
  }
  TnzoHtDocument Copy(*E.SectionList());
  int ScrollW = 0, Curs = 0;
  const int H = Copy.DoLogic(&E.PaintBitmap().Canvas(), 0, Width, 300, 0, ScrollW, Curs, 0);
  Map.Collect(Copy, H);
  return H;
}

int RowColorCount(TBitmap& Band, int R) {
  // Read from the drawing surface itself: only the rows asked for are looked at.
  cairo_surface_t* S = Band.Surface();
  if (!S || R < 0 || R >= Band.Height()) return 0;
  cairo_surface_flush(S);
  const unsigned char* Data = cairo_image_surface_get_data(S);
  if (!Data) return 0;
  const uint32_t* P =
      reinterpret_cast<const uint32_t*>(Data + size_t(cairo_image_surface_get_stride(S)) * R);
  uint32_t Seen[4];
  int N = 0;
  const int W = std::min(Band.Width(), cairo_image_surface_get_width(S));
  for (int X = 0; X < W && N < 4; ++X) {
    const uint32_t C = P[X] & 0xFFFFFF;
    bool Known = false;
    for (int I = 0; I < N; ++I)
      if (Seen[I] == C) {
        Known = true;
        break;
      }
    if (!Known) Seen[N++] = C;
  }
  return N;
}

int CutPage(const TPageBreakMap& Map, TBitmap* Band, int Y, int H, int BandTop) {
  if (H < 1) return 0;
  const int Rest = std::max(Map.Height - Y, 0);
  const int F = Map.ForcedIn(Y, std::min(H, Rest));
  if (F > Y) return F - Y;
  if (Rest <= H) return Rest;

  if (!Band) BandTop = 0;
  const int BH = Band ? std::min(H, BandTop + Band->Height()) : 0;
  // Colour candidates, bottom-up: a pair (P, P + 1) of rows with at most Level + 1 colours
  // gives a piece of P rows.
  std::vector<int> Colors(std::max(BH - BandTop, 0), -1);
  auto Count = [&](int R) {
    int& C = Colors[R - BandTop];
    if (C < 0) C = RowColorCount(*Band, R - BandTop);
    return C;
  };
  int Low = -1;  // the lowest clean candidate of any level
  int Limit = 0;
  for (int P = BH - 2; P >= 1 && P >= Limit; --P) {
    if (P < BandTop) return -1;  // the answer needs rows the band does not show
    const int C = std::max(Count(P), Count(P + 1));
    if (C > 3 || !Map.IsClean(Y + P, H)) continue;
    if (C == 1) return P;  // one colour, and at most a line above the lowest candidate
    if (Low < 0) {
      Low = P;
      // One line above it, and the gap before that line.
      const int L = Map.LineAbove(Y + P);
      Limit = std::max(1, P - L - L / 2);
    }
  }
  if (Low > 0) return Low;
  // No colour candidate: the lowest row of the layout that cuts through nothing.
  for (int P = H; P >= 1; --P)
    if (Map.IsClean(Y + P, H)) return P;
  return H;
}

}  // namespace pagivo
