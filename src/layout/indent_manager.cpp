/*
 * Answers where free space begins and ends at a given Y, and finds places for floats. L and R own
 * the records, while the Live, Edges and band containers hold raw pointers into them, so a record
 * has to leave those before it is deleted. Edge queries combine the floats filed under Y's band
 * with the current block's edge records. Queries also move FLiveY down, which trims the Live
 * lists; a question about a higher Y falls back to the full lists. Init starts a layout pass, and
 * Reset keeps the records for painting.
 */
#include "layout/indent_manager.h"

#include <algorithm>
#include <climits>

namespace pagivo {

namespace {

// Lies below the range of clamped coordinates, so the first query at such a Y moves FLiveY.
constexpr int NoLiveY = INT_MIN;

// Live and Edges are both kept in this order; the merge in Candidates and the insertion in AddLive
// depend on it.
bool BySeq(const TnzoHtIndentRec* A, const TnzoHtIndentRec* B) { return A->Seq < B->Seq; }

}  // namespace

// ---- TnzoHtIndentRecList --------------------------------------------------------------------

int TnzoHtIndentRecList::Add(std::unique_ptr<TnzoHtIndentRec> R) {
  FItems.push_back(std::move(R));
  return Count() - 1;
}

// Later records move down by one, so an index handed out earlier for one of them no longer fits.
// An index out of range is ignored.
void TnzoHtIndentRecList::Delete(int I) {
  if (I >= 0 && I < Count()) FItems.erase(FItems.begin() + I);
}

// ---- TnzoHtIndentManager --------------------------------------------------------------------

void TnzoHtIndentManager::Init(int Lf, int Wd) {
  LfEdge = ClampCoord(Lf);
  Width = ClampCoord(Wd);
  // Destroys the records, so the sides and bands that point at them are emptied in this same call.
  // FSeq keeps counting, since only the relative order matters.
  L.Clear();
  R.Clear();
  LTopMin = 0;
  RTopMin = 0;
  CurrentID = nullptr;
  FL = TSide();
  FR = TSide();
  FBandsL.reset();
  FBandsR.reset();
  FLiveY = NoLiveY;
}

TnzoHtIndentManager::TBands& TnzoHtIndentManager::BandsL() {
  if (!FBandsL) FBandsL = std::make_unique<TBands>();
  return *FBandsL;
}

TnzoHtIndentManager::TBands& TnzoHtIndentManager::BandsR() {
  if (!FBandsR) FBandsR = std::make_unique<TBands>();
  return *FBandsR;
}

void TnzoHtIndentManager::FileRec(TBands& B, TnzoHtIndentRec* Rec) {
  if (Rec->YB <= Rec->YT) return;  // covers no Y
  // YB is exclusive, hence the - 1: a float over 40 to 100 goes into bands 1, 2 and 3. The shift
  // rounds negative Y downwards, which matches the lookup in EdgeAt.
  const int64_t First = Rec->YT >> BandShift, Last = (Rec->YB - 1) >> BandShift;
  if (Last - First >= MaxBands) {
    B.Wide.push_back(Rec);
    return;
  }
  for (int64_t K = First; K <= Last; ++K) B.ByBand[static_cast<int>(K)].push_back(Rec);
}

// Works out the bands from YT and YB again, so it has to run before either changes. Otherwise
// pointers would stay behind in the old bands.
void TnzoHtIndentManager::UnfileRec(TBands& B, const TnzoHtIndentRec* Rec) {
  if (Rec->YB <= Rec->YT) return;
  auto Drop = [Rec](std::vector<TnzoHtIndentRec*>& V) {
    auto It = std::find(V.begin(), V.end(), Rec);
    if (It != V.end()) V.erase(It);
  };
  const int64_t First = Rec->YT >> BandShift, Last = (Rec->YB - 1) >> BandShift;
  if (Last - First >= MaxBands) {
    Drop(B.Wide);
    return;
  }
  for (int64_t K = First; K <= Last; ++K) {
    auto It = B.ByBand.find(static_cast<int>(K));
    if (It == B.ByBand.end()) continue;
    Drop(It->second);
    if (It->second.empty()) B.ByBand.erase(It);
  }
}

void TnzoHtIndentManager::Reset(int Lf) {
  LfEdge = ClampCoord(Lf);
  CurrentID = nullptr;
  // Painting asks from the top again: every float is of interest once more.
  FLiveY = NoLiveY;
  for (int Side = 0; Side < 2; ++Side) {
    const TnzoHtIndentRecList& List = Side == 0 ? L : R;
    TSide& S = Side == 0 ? FL : FR;
    S.Live.clear();
    // The lists are in order of Seq, so Live comes out sorted without further work.
    for (int I = 0; I < List.Count(); ++I) {
      TnzoHtIndentRec* Rec = List[I];
      Rec->Live = !Rec->Edge;
      if (Rec->Live) S.Live.push_back(Rec);
    }
  }
}

// A record ending at or above FLiveY is left out. Newly made records have the highest Seq and go
// to the end; the sorted insertion serves an older float that AdjustY has moved down and that
// returns to the list.
void TnzoHtIndentManager::AddLive(TSide& S, TnzoHtIndentRec* Rec) {
  if (Rec->Live || Rec->Edge || Rec->YB <= FLiveY) return;
  Rec->Live = true;
  if (S.Live.empty() || S.Live.back()->Seq < Rec->Seq)
    S.Live.push_back(Rec);
  else
    S.Live.insert(std::upper_bound(S.Live.begin(), S.Live.end(), Rec, BySeq), Rec);
}

// FLiveY only grows until Init or Reset sets it back. Floats ending at or above Y are dropped from
// Live with the order of the rest kept; they remain in L or R and in their bands.
void TnzoHtIndentManager::Prune(int Y) const {
  if (Y <= FLiveY) return;
  FLiveY = Y;
  for (TSide* S : {&FL, &FR}) {
    auto& V = S->Live;
    size_t K = 0;
    for (size_t I = 0; I < V.size(); ++I) {
      if (V[I]->YB > Y)
        V[K++] = V[I];
      else
        V[I]->Live = false;
    }
    V.resize(K);
  }
}

// The record takes CurrentID, so it counts only while that block is current, and CurrentID must be
// set first. Edges are not filed in bands; EdgeAt goes through them separately.
int TnzoHtIndentManager::SetLeftIndent(int XLeft, int Y) {
  auto Rec = std::make_unique<TnzoHtIndentRec>();
  Rec->X = ClampCoord(XLeft);
  Rec->YT = ClampCoord(Y);
  Rec->YB = IndentOpenBottom;
  Rec->ID = CurrentID;
  Rec->Seq = ++FSeq;
  Rec->Edge = true;
  FL.Edges.push_back(Rec.get());
  return L.Add(std::move(Rec));
}

int TnzoHtIndentManager::SetRightIndent(int XRight, int Y) {
  auto Rec = std::make_unique<TnzoHtIndentRec>();
  Rec->X = ClampCoord(XRight);
  Rec->YT = ClampCoord(Y);
  Rec->YB = IndentOpenBottom;
  Rec->ID = CurrentID;
  Rec->Seq = ++FSeq;
  Rec->Edge = true;
  FR.Edges.push_back(Rec.get());
  return R.Add(std::move(Rec));
}

namespace {

template <class V>
void Forget(V& Vec, const TnzoHtIndentRec* Rec) {
  auto It = std::find(Vec.begin(), Vec.end(), Rec);
  if (It != Vec.end()) Vec.erase(It);
}

}  // namespace

// The pointers in the bands, Edges and Live go first, because L.Delete destroys the record.
// Testing Edge avoids creating bands just to remove an edge.
void TnzoHtIndentManager::FreeLeftIndentRec(int I) {
  if (I < 0 || I >= L.Count()) return;
  if (!L[I]->Edge) UnfileRec(BandsL(), L[I]);
  Forget(FL.Edges, L[I]);
  Forget(FL.Live, L[I]);
  L.Delete(I);
}

void TnzoHtIndentManager::FreeRightIndentRec(int I) {
  if (I < 0 || I >= R.Count()) return;
  if (!R[I]->Edge) UnfileRec(BandsR(), R[I]);
  Forget(FR.Edges, R[I]);
  Forget(FR.Live, R[I]);
  R.Delete(I);
}

TnzoHtIndentRec* TnzoHtIndentManager::AddLeft(int YT, int YB, int W) {
  auto Rec = std::make_unique<TnzoHtIndentRec>();
  // LeftEdge is asked before the record is added, so floats stack: at edge 100 a float 50 wide
  // gets X 150, and a following one 30 wide gets 180.
  Rec->X = CoordSum(LeftEdge(YT)) + W;
  Rec->YT = ClampCoord(YT);
  Rec->YB = ClampCoord(YB);
  Rec->Seq = ++FSeq;
  TnzoHtIndentRec* P = Rec.get();
  L.Add(std::move(Rec));
  FL.HasFloats = true;
  FL.MaxFloatBottom = std::max(FL.MaxFloatBottom, P->YB);
  AddLive(FL, P);
  FileRec(BandsL(), P);
  // AlignFloat starts no higher than this, so a later left float does not begin above this one.
  LTopMin = P->YT;
  return P;
}

TnzoHtIndentRec* TnzoHtIndentManager::AddRight(int YT, int YB, int W) {
  auto Rec = std::make_unique<TnzoHtIndentRec>();
  // Mirrors AddLeft: from a right edge of 400, a float 50 wide leaves 350 as the new edge.
  Rec->X = CoordSum(RightEdge(YT)) - W;
  Rec->YT = ClampCoord(YT);
  Rec->YB = ClampCoord(YB);
  Rec->Seq = ++FSeq;
  TnzoHtIndentRec* P = Rec.get();
  R.Add(std::move(Rec));
  FR.HasFloats = true;
  FR.MaxFloatBottom = std::max(FR.MaxFloatBottom, P->YB);
  AddLive(FR, P);
  FileRec(BandsR(), P);
  RTopMin = P->YT;
  return P;
}

// Takes the newest edge of the current block whatever Y it covers, which gives the edge queries an
// answer above the edge's top.
TnzoHtIndentRec* TnzoHtIndentManager::LastOwn(const TSide& S) const {
  for (auto It = S.Edges.rbegin(); It != S.Edges.rend(); ++It)
    if ((*It)->ID == CurrentID) return *It;
  return nullptr;
}

// The edge at Y of one side: the largest X of the covering left records, or the smallest of
// the right ones; the floats are those filed under Y's band and the wide ones.
int TnzoHtIndentManager::EdgeAt(const TBands* B, const TSide& S, bool Left, int Y, bool& Found) const {
  int Best = Left ? INT_MIN : INT_MAX;
  Found = false;
  auto Look = [&](const TnzoHtIndentRec* Rec) {
    // Floats have a null ID and count for all blocks; edges count only for the block that set
    // them.
    if (Rec->ID != nullptr && Rec->ID != CurrentID) return;
    if (Rec->YT <= Y && Y < Rec->YB) {
      Best = Left ? std::max(Best, Rec->X) : std::min(Best, Rec->X);
      Found = true;
    }
  };
  if (B) {
    // A band is coarser than a float: one over 40 to 100 is filed under band 1, which starts at
    // 32, so Look still tests the exact Y.
    auto It = B->ByBand.find(Y >> BandShift);
    if (It != B->ByBand.end())
      for (const TnzoHtIndentRec* Rec : It->second) Look(Rec);
    for (const TnzoHtIndentRec* Rec : B->Wide) Look(Rec);
  }
  for (const TnzoHtIndentRec* Rec : S.Edges) Look(Rec);
  return Best;
}

int TnzoHtIndentManager::LeftEdge(int Y) const {
  Prune(Y);
  bool Found;
  int X = EdgeAt(FBandsL.get(), FL, true, Y, Found);
  if (Found) return X;
  // With no record covering Y, the block's own newest edge answers, and without one the context's
  // left side, 0.
  if (TnzoHtIndentRec* Own = LastOwn(FL)) return Own->X;
  return 0;
}

int TnzoHtIndentManager::RightEdge(int Y) const {
  Prune(Y);
  bool Found;
  int X = EdgeAt(FBandsR.get(), FR, false, Y, Found);
  if (Found) return X;
  // Mirrors LeftEdge: the current block's own right edge, else the context's width.
  if (TnzoHtIndentRec* Own = LastOwn(FR)) return Own->X;
  return Width;
}

int TnzoHtIndentManager::ImageBottom() const {
  return std::max(FL.HasFloats ? FL.MaxFloatBottom : 0, FR.HasFloats ? FR.MaxFloatBottom : 0);
}

void TnzoHtIndentManager::GetClearY(int& CL, int& CR) const {
  CL = FL.HasFloats ? FL.MaxFloatBottom + 1 : 0;
  CR = FR.HasFloats ? FR.MaxFloatBottom + 1 : 0;
}

int TnzoHtIndentManager::GetNextWiderY(int Y) const {
  Prune(Y);
  int Best = INT_MAX;
  auto Look = [&](const TnzoHtIndentRec* Rec) {
    if (!Rec->Edge && Rec->YB > Y) Best = std::min(Best, Rec->YB);
  };
  // Live lacks floats ending at or above FLiveY, so a higher Y needs the full lists. With bottoms
  // 80 and 120, Y 50 gives 80, Y 80 gives 120, and Y 120 returns itself.
  if (Y >= FLiveY) {
    for (const TnzoHtIndentRec* Rec : FL.Live) Look(Rec);
    for (const TnzoHtIndentRec* Rec : FR.Live) Look(Rec);
  } else {
    for (int I = 0; I < L.Count(); ++I) Look(L[I]);
    for (int I = 0; I < R.Count(); ++I) Look(R[I]);
  }
  return Best == INT_MAX ? Y : Best;
}

void TnzoHtIndentManager::Candidates(const TnzoHtIndentRecList& List, const TSide& S, int Y,
                                     std::vector<TnzoHtIndentRec*>& Out) const {
  Out.clear();
  // Both branches give the records in order of Seq, which AlignFloat needs to walk from the newest
  // to the oldest.
  if (Y >= FLiveY) {
    Out.reserve(S.Live.size() + S.Edges.size());
    std::merge(S.Live.begin(), S.Live.end(), S.Edges.begin(), S.Edges.end(),
               std::back_inserter(Out), BySeq);
  } else {
    for (int I = 0; I < List.Count(); ++I) Out.push_back(List[I]);
  }
}

int TnzoHtIndentManager::AlignFloat(int& Y, int W, bool LeftFloat) {
  // First tries the requested Y, then the bottoms of floats on both sides, as either side can free
  // room. With free space 0 to 300, a left float reaching X 200 down to 80 and W 150, the place at
  // Y 10 is too narrow and the result is Y 80 at the left edge.
  Y = std::max(Y, LeftFloat ? LTopMin : RTopMin);
  if (LeftFloat) {
    const int B = LeftEdge(Y);
    if (RightEdge(Y) >= int64_t{B} + W) return CoordSum(B) + LfEdge;
  } else {
    const int64_t P = int64_t{RightEdge(Y)} - W;
    if (P >= LeftEdge(Y)) return ClampCoord(P + LfEdge);
  }
  int E = Y;
  struct TCand {
    bool Found = false;
    int Y = 0, X = 0;
  } LC, RC;
  bool HaveFallback = false;
  int Fallback = 0;
  auto PosAt = [&](int YB) {
    return LeftFloat ? LeftEdge(YB) : CoordSum(RightEdge(YB)) - W;
  };
  // A separate list, because the edge queries in the loop prune Live while it is walked. They can
  // also move FLiveY past Y, so the second side may come from the full list, and floats ending by
  // Y are skipped below.
  std::vector<TnzoHtIndentRec*> Recs;
  for (int Side = 0; Side < 2; ++Side) {
    const bool LeftList = Side == 0;
    Candidates(LeftList ? L : R, LeftList ? FL : FR, Y, Recs);
    TCand& C = LeftList ? LC : RC;
    for (auto It = Recs.rbegin(); It != Recs.rend(); ++It) {
      const TnzoHtIndentRec* Rec = *It;
      if (Rec->Edge) {
        if (Rec->ID != CurrentID) continue;
        // The current block's own edge ends the walk; its edge on the float's side is where
        // a float goes when nothing better is found.
        if (LeftList == LeftFloat) {
          HaveFallback = true;
          Fallback = LeftFloat ? Rec->X : CoordSum(Rec->X) - W;
        }
        break;
      }
      if (Rec->YB <= Y) continue;
      if (C.Found && Rec->YB >= C.Y) continue;
      // Only a float that forms the edge just above its bottom frees room by ending. With left
      // floats to X 100 ending at 80 and to X 150 ending at 120, the edge at 79 is 150, so 80 is
      // not tried but 120 is.
      const int EdgeAbove = LeftList ? LeftEdge(Rec->YB - 1) : RightEdge(Rec->YB - 1);
      if (EdgeAbove != Rec->X) continue;
      E = std::max(E, Rec->YB);
      if (int64_t{RightEdge(Rec->YB)} - W >= LeftEdge(Rec->YB)) {
        C.Found = true;
        C.Y = Rec->YB;
        C.X = PosAt(Rec->YB);
      }
    }
  }
  if (!HaveFallback) Fallback = LeftFloat ? 0 : CoordSum(Width) - W;
  // No tried bottom has enough room: the float goes below the lowest one tried, at the fallback
  // position, even if it is too wide there.
  if (!LC.Found && !RC.Found) {
    Y = E;
    return CoordSum(Fallback) + LfEdge;
  }
  // The higher of the two places wins; on a tie the one from the left list is taken.
  const TCand& Pick = !LC.Found || (RC.Found && RC.Y < LC.Y) ? RC : LC;
  Y = Pick.Y;
  return CoordSum(Pick.X) + LfEdge;
}

int TnzoHtIndentManager::AlignLeft(int& Y, int W) { return AlignFloat(Y, W, true); }

int TnzoHtIndentManager::AlignRight(int& Y, int W) { return AlignFloat(Y, W, false); }

void TnzoHtIndentManager::AdjustY(int FirstLeftIndex, int FirstRightIndex, int Y, int Height) {
  for (int Side = 0; Side < 2; ++Side) {
    TnzoHtIndentRecList& List = Side == 0 ? L : R;
    TSide& S = Side == 0 ? FL : FR;
    const int64_t Bottom = int64_t{Y} + Height;
    // D carries over to the floats after it. For a line from 100 to 120, a float over 105 to 155
    // moves by 15 to 120 to 170, and a following one over 130 to 160 moves to 145 to 175. A float
    // starting exactly at Y stays.
    int64_t D = 0;
    for (int I = std::max(0, Side == 0 ? FirstLeftIndex : FirstRightIndex); I < List.Count();
         ++I) {
      TnzoHtIndentRec* Rec = List[I];
      if (Rec->Edge) continue;
      TBands& Bands = Side == 0 ? BandsL() : BandsR();
      UnfileRec(Bands, Rec);
      if (Rec->YT > Y && Rec->YT < Bottom) {
        D = Bottom - Rec->YT;
        Rec->YT = ClampCoord(Rec->YT + D);
        Rec->YB = ClampCoord(Rec->YB + D);
      } else if (Rec->YT >= Bottom) {
        Rec->YT = ClampCoord(Rec->YT + D);
        Rec->YB = ClampCoord(Rec->YB + D);
      }
      S.MaxFloatBottom = std::max(S.MaxFloatBottom, Rec->YB);
      // A float already pruned may end below FLiveY after the move and has to return to Live.
      // Filing comes after the change, so the bands match the new YT and YB.
      AddLive(S, Rec);
      FileRec(Bands, Rec);
    }
  }
}

}  // namespace pagivo
