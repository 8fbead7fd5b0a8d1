// A list of unique strings (letter case ignored), each with an object, that is cheap to add to
// and remove from in any order and still reads as a sorted list by index.
//
// A hash map keyed by the lower-cased string holds the current entry of each key, so adding,
// replacing, removing and looking up by name cost O(1). New entries wait in an unsorted queue
// and removed or replaced ones are only marked; the first read by index (or a Find, which
// returns an index) sorts the queue and merges it into the sorted array in one pass. Building a
// list of N entries therefore costs O(N log N) instead of shifting the array on every change.
//
// Reads by index reorganise the list, so a list must not be read from two threads at once.
// The list never frees its objects; its owner decides.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/exceptions.h"
#include "common/strings.h"

namespace pagivo {

template <class T>
class TKeyedList {
 public:
  TKeyedList() = default;
  TKeyedList(const TKeyedList&) = delete;
  TKeyedList& operator=(const TKeyedList&) = delete;

  // Files Obj under S. When S (case ignored) was held already, its entry is replaced (the new
  // spelling is kept) and the object it held is returned through Old, with true.
  bool Put(const htString& S, T* Obj, T*& Old) {
    const uint64_t Serial = ++FSerial;
    FPending.push_back(TEntry{nullptr, S, Obj, Serial});
    std::pair<typename TMap::iterator, bool> R;
    try {
      R = FMap.try_emplace(htLowerCase(S), TSlot{Obj, Serial});
      if (!R.second) FDead.insert(R.first->second.Serial);
    } catch (...) {
      if (R.second) FMap.erase(R.first);
      FPending.pop_back();
      throw;
    }
    FPending.back().Key = &R.first->first;
    const bool Replaced = !R.second;
    Old = Replaced ? R.first->second.Obj : nullptr;
    R.first->second = TSlot{Obj, Serial};
    Compact();
    return Replaced;
  }

  // Removes S only while its entry holds Obj; true when it did.
  bool Remove(const htString& S, const T* Obj) {
    auto It = FMap.find(htLowerCase(S));
    if (It == FMap.end() || It->second.Obj != Obj) return false;
    FDead.insert(It->second.Serial);
    FMap.erase(It);
    Compact();
    return true;
  }

  // The object held under S, without touching the order; false when S is not held.
  bool Lookup(const htString& S, T*& Obj) const {
    auto It = FMap.find(htLowerCase(S));
    if (It == FMap.end()) return false;
    Obj = It->second.Obj;
    return true;
  }

  void Clear() {
    FMap.clear();
    FSorted.clear();
    FPending.clear();
    FDead.clear();
  }

  int Count() const { return static_cast<int>(FMap.size()); }
  const htString& Strings(int I) const { return At(I).Str; }
  T* Objects(int I) const { return At(I).Obj; }

  // Binary search: true when S is held; Index is its position or where it would go.
  bool Find(const htString& S, int& Index) const {
    Settle();
    const htString Key = htLowerCase(S);
    auto It = std::lower_bound(FSorted.begin(), FSorted.end(), Key,
                               [](const TEntry& E, const htString& K) { return *E.Key < K; });
    Index = static_cast<int>(It - FSorted.begin());
    return It != FSorted.end() && *It->Key == Key;
  }
  int IndexOf(const htString& S) const {
    int I;
    return Find(S, I) ? I : -1;
  }

  // Calls F(string, object) for every entry, in no particular order and without sorting.
  template <class F>
  void ForEach(F&& Fn) const {
    for (const TEntry& E : FSorted)
      if (Live(E)) Fn(E.Str, E.Obj);
    for (const TEntry& E : FPending)
      if (Live(E)) Fn(E.Str, E.Obj);
  }

 private:
  struct TSlot {
    T* Obj;
    uint64_t Serial;
  };
  // The lower-cased keys compare exactly as htCompareText compares the strings.
  struct TEntry {
    const htString* Key;  // the map's key; only read for live entries (whose node exists)
    htString Str;
    T* Obj;  // may be stale (freed) once the entry is dead; only read for live entries
    uint64_t Serial;
  };

  bool Live(const TEntry& E) const { return FDead.count(E.Serial) == 0; }

  const TEntry& At(int I) const {
    Settle();
    if (I < 0 || I >= static_cast<int>(FSorted.size()))
      throw EListError("List index out of bounds");
    return FSorted[I];
  }

  // A list that changes often but is never read must not pile up dead entries: once they
  // outnumber the live ones, settle (amortised O(1) a change).
  void Compact() const {
    if (FDead.size() > FMap.size() + 64) Settle();
  }

  // Drops dead entries and merges the queue into the sorted array.
  void Settle() const {
    if (FPending.empty() && FDead.empty()) return;
    auto Dead = [this](const TEntry& E) { return !Live(E); };
    if (!FDead.empty()) {
      FSorted.erase(std::remove_if(FSorted.begin(), FSorted.end(), Dead), FSorted.end());
      FPending.erase(std::remove_if(FPending.begin(), FPending.end(), Dead), FPending.end());
    }
    auto Less = [](const TEntry& A, const TEntry& B) { return *A.Key < *B.Key; };
    if (!FPending.empty()) {
      std::sort(FPending.begin(), FPending.end(), Less);  // live keys are unique
      const auto Mid = static_cast<std::ptrdiff_t>(FSorted.size());
      FSorted.insert(FSorted.end(), std::make_move_iterator(FPending.begin()),
                     std::make_move_iterator(FPending.end()));
      std::inplace_merge(FSorted.begin(), FSorted.begin() + Mid, FSorted.end(), Less);
    }
    FPending.clear();
    FDead.clear();
  }

  using TMap = std::unordered_map<htString, TSlot>;
  TMap FMap;                                 // lower-cased string -> current entry
  mutable std::vector<TEntry> FSorted;       // sorted; dead entries until the next Settle
  mutable std::vector<TEntry> FPending;      // added since the last Settle, unsorted
  mutable std::unordered_set<uint64_t> FDead;  // serials of replaced or removed entries
  uint64_t FSerial = 0;
};

}  // namespace pagivo
