// The memory of one formatting context: which horizontal band is free at each Y.
//
// Blocks record their content edges while their children are laid out; floats record the
// rectangles they occupy. Text layout asks where a line may start and end, where a float fits,
// how far down the next wider place is and how low the floats reach.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pagivo {

// Layout positions and sizes are ints. A length from an attribute can be as large as an int,
// and a sum of many lengths larger still: such sums are taken in 64 bits and cut to
// +-MaxLayoutCoord, so a hostile document lays out very large instead of wrapping negative.
// Two cut values still add without overflowing an int; ordinary documents never come near.
constexpr int MaxLayoutCoord = 1000000000;
constexpr int ClampCoord(int64_t V) {
  return V > MaxLayoutCoord ? MaxLayoutCoord
         : V < -MaxLayoutCoord ? -MaxLayoutCoord
                               : static_cast<int>(V);
}

// Such a sum written as one: CoordSum(Y) + LineHt - Descent adds in 64 bits, and the result
// is cut by ClampCoord where it is used as an int.
class TCoordSum {
 public:
  constexpr explicit TCoordSum(int64_t V) : FV(V) {}
  template <std::integral T>
  constexpr TCoordSum operator+(T B) const { return TCoordSum(FV + static_cast<int64_t>(B)); }
  template <std::integral T>
  constexpr TCoordSum operator-(T B) const { return TCoordSum(FV - static_cast<int64_t>(B)); }
  template <std::integral T>
  constexpr TCoordSum operator*(T B) const { return TCoordSum(FV * static_cast<int64_t>(B)); }
  template <std::integral T>
  constexpr TCoordSum operator/(T B) const { return TCoordSum(FV / static_cast<int64_t>(B)); }
  constexpr operator int() const { return ClampCoord(FV); }  // NOLINT: cut on use, by design

 private:
  int64_t FV;
};
constexpr TCoordSum CoordSum(int64_t V) { return TCoordSum(V); }
static_assert(int(CoordSum(MaxLayoutCoord) + MaxLayoutCoord) == MaxLayoutCoord);
static_assert(int(CoordSum(-MaxLayoutCoord) - 2147483647) == -MaxLayoutCoord);
static_assert(int(CoordSum(7) * 3 / 2 - 1) == 9);

// The open bottom of edge records, below any document.
constexpr int IndentOpenBottom = 9999999;

// One edge or float record: covers YT <= Y < YB.
struct TnzoHtIndentRec {
  int X = 0;   // left record: left edge of the free space; right record: its right edge
  int YT = 0;  // first Y covered
  int YB = 0;  // first Y after it
  const void* ID = nullptr;  // the block that set this edge; nullptr for a float
  long Seq = 0;              // order of adding within the manager
  bool Edge = false;         // set by SetLeftIndent or SetRightIndent
  bool Live = false;         // held in the manager's list of floats still below the flow
};

// An owning list of records in the order they were added.
class TnzoHtIndentRecList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TnzoHtIndentRec* Items(int I) const { return FItems[I].get(); }
  TnzoHtIndentRec* operator[](int I) const { return FItems[I].get(); }
  int Add(std::unique_ptr<TnzoHtIndentRec> R);
  void Delete(int I);
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TnzoHtIndentRec>> FItems;
};

class TnzoHtIndentManager {
 public:
  TnzoHtIndentManager() = default;
  virtual ~TnzoHtIndentManager() = default;
  TnzoHtIndentManager(const TnzoHtIndentManager&) = delete;
  TnzoHtIndentManager& operator=(const TnzoHtIndentManager&) = delete;

  // Starts a layout pass of the context: no records, nothing current.
  void Init(int Lf, int Wd);
  // Before painting: only the left edge and the current block change.
  void Reset(int Lf);

  // Edge records of CurrentID from Y down; the result is the record's index.
  int SetLeftIndent(int XLeft, int Y);
  int SetRightIndent(int XRight, int Y);
  void FreeLeftIndentRec(int I);
  void FreeRightIndentRec(int I);

  // Float records of width W over YT <= Y < YB beside the edges at YT.
  TnzoHtIndentRec* AddLeft(int YT, int YB, int W);
  TnzoHtIndentRec* AddRight(int YT, int YB, int W);

  // Edges relative to the context, and with LfEdge added.
  int LeftEdge(int Y) const;
  int RightEdge(int Y) const;
  int LeftIndent(int Y) const { return CoordSum(LeftEdge(Y)) + LfEdge; }
  int RightSide(int Y) const { return CoordSum(RightEdge(Y)) + LfEdge; }

  // Where a float of width W goes: Y may move down; the result is its left edge (with LfEdge).
  int AlignLeft(int& Y, int W);
  int AlignRight(int& Y, int W);

  // The nearest float bottom below Y (Y when none).
  int GetNextWiderY(int Y) const;
  // The lowest float bottom (0 when none).
  int ImageBottom() const;
  // The first Y below every left (CL) and every right (CR) float; 0 when there are none.
  void GetClearY(int& CL, int& CR) const;
  // Floats added while a line was fitted (from the given indexes on) never start inside the
  // line from Y to Y + Height.
  void AdjustY(int FirstLeftIndex, int FirstRightIndex, int Y, int Height);

  int LfEdge = 0;
  int Width = 0;
  int ClipWidth = 0;
  TnzoHtIndentRecList L;
  TnzoHtIndentRecList R;
  const void* CurrentID = nullptr;
  int LTopMin = 0;
  int RTopMin = 0;

 private:
  bool Counts(const TnzoHtIndentRec& Rec) const {
    return Rec.ID == nullptr || Rec.ID == CurrentID;
  }
  // Float records whose bottom lies at or above a line can never cover it again. Besides the
  // full lists, the manager keeps the float records that still end below FLiveY (in the order
  // they were added) and the edge records, so queries at or below FLiveY look only at those:
  // a long body with many floats is not scanned from the top on every line.
  struct TSide {
    std::vector<TnzoHtIndentRec*> Live;   // floats with YB > FLiveY, in order of adding
    std::vector<TnzoHtIndentRec*> Edges;  // edge records, in order of adding
    int MaxFloatBottom = 0;               // the largest YB of the side's floats
    bool HasFloats = false;
  };
  // Every float record of a side filed under each band of BandHeight pixels it covers (one
  // taller than MaxBands bands is kept in Wide): the edge at Y looks only at the records of
  // Y's band, the wide ones and the edges, so a context with N floats answers in about the
  // number of floats beside Y, not N.
  static constexpr int BandShift = 5;  // bands of 32 pixels
  static constexpr int MaxBands = 256;
  struct TBands {
    std::unordered_map<int, std::vector<TnzoHtIndentRec*>> ByBand;
    std::vector<TnzoHtIndentRec*> Wide;
  };
  static void FileRec(TBands& B, TnzoHtIndentRec* Rec);
  static void UnfileRec(TBands& B, const TnzoHtIndentRec* Rec);
  int EdgeAt(const TBands* B, const TSide& S, bool Left, int Y, bool& Found) const;
  // Made with the first float: most contexts never hold one.
  std::unique_ptr<TBands> FBandsL, FBandsR;
  TBands& BandsL();
  TBands& BandsR();
  // The records to look at for a query at Y, in order of adding, floats and edges merged.
  void Candidates(const TnzoHtIndentRecList& List, const TSide& S, int Y,
                  std::vector<TnzoHtIndentRec*>& Out) const;
  void Prune(int Y) const;
  void AddLive(TSide& S, TnzoHtIndentRec* Rec);
  TnzoHtIndentRec* LastOwn(const TSide& S) const;
  int AlignFloat(int& Y, int W, bool LeftFloat);
  mutable TSide FL, FR;
  mutable int FLiveY = -2147483647 - 1;
  long FSeq = 0;
};

// Makes ID the manager's CurrentID for a scope (the block whose edges count) and puts the
// previous one back when the scope ends. A null manager is left alone.
class TCurrentIDScope {
 public:
  TCurrentIDScope(TnzoHtIndentManager* M, const void* ID)
      : FM(M), FSaved(M ? M->CurrentID : nullptr) {
    if (FM) FM->CurrentID = ID;
  }
  ~TCurrentIDScope() {
    if (FM) FM->CurrentID = FSaved;
  }
  TCurrentIDScope(const TCurrentIDScope&) = delete;
  TCurrentIDScope& operator=(const TCurrentIDScope&) = delete;

 private:
  TnzoHtIndentManager* FM;
  const void* FSaved;
};

}  // namespace pagivo
