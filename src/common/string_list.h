// A list of strings, each with an optional object: sorted or not, letter case counting or not,
// owning its objects or not. Sorted lists find by binary search.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "common/exceptions.h"
#include "common/strings.h"

namespace pagivo {

// What AddObject does in a sorted list when the string is already there: dupIgnore returns the
// existing entry's index, dupError throws and dupAccept inserts another one. In an unsorted list
// the setting has no effect.
enum TDuplicates { dupIgnore, dupAccept, dupError };

template <class T = void>
class TStringListT {
 public:
  struct Item {
    htString Str;
    T* Obj = nullptr;
  };

  TStringListT() = default;
  explicit TStringListT(bool sorted, bool caseSensitive = false, bool ownsObjects = false)
      : FSorted(sorted), FCaseSensitive(caseSensitive), FOwnsObjects(ownsObjects) {}
  // Copying is disabled because two lists owning the same objects would both delete them.
  TStringListT(const TStringListT&) = delete;
  TStringListT& operator=(const TStringListT&) = delete;
  ~TStringListT() { Clear(); }

  int Count() const { return static_cast<int>(FItems.size()); }
  const htString& Strings(int i) const { return At(i).Str; }
  T* Objects(int i) const { return At(i).Obj; }
  void SetObject(int i, T* obj) {
    Item& it = At(i);
    // Setting the same pointer again must not delete it, or the entry would be left pointing at
    // freed memory.
    if (FOwnsObjects && it.Obj != obj) DeleteObj(it.Obj);
    it.Obj = obj;
  }
  void SetString(int i, const htString& s) {
    At(i).Str = s;
    // Sorting can move the entry, so index i need not refer to it after this call.
    if (FSorted) Sort();
  }

  bool Sorted() const { return FSorted; }
  void SetSorted(bool v) {
    if (v && !FSorted) { FSorted = true; Sort(); }
    FSorted = v;
  }
  bool CaseSensitive() const { return FCaseSensitive; }
  // The case rule decides the order, so a sorted list is sorted again; otherwise the binary search
  // in Find would run over entries in the wrong order.
  void SetCaseSensitive(bool v) { FCaseSensitive = v; if (FSorted) Sort(); }
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool v) { FOwnsObjects = v; }
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates d) { FDuplicates = d; }

  int Compare(const htString& a, const htString& b) const {
    return FCaseSensitive ? htCompareStr(a, b) : htCompareText(a, b);
  }

  // Binary search in a sorted list: true when found; Index is the match or the insertion point.
  bool Find(const htString& s, int& Index) const {
    if (!FSorted) {
      Index = IndexOf(s);
      if (Index >= 0) return true;
      Index = Count();
      return false;
    }
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      int c = Compare(FItems[mid].Str, s);
      if (c < 0) lo = mid + 1;
      else {
        // Under dupAccept a match keeps the search going to the left, so Index ends on the first
        // of several equal strings: looking for b in a, b, b, b, c matches at 2, then at 1, and
        // gives 1. In the other modes lo = mid passes hi and ends the loop on this match.
        hi = mid - 1;
        if (c == 0) {
          found = true;
          if (FDuplicates != dupAccept) lo = mid;
        }
      }
    }
    Index = lo;
    return found;
  }

  int IndexOf(const htString& s) const {
    if (FSorted) {
      int i;
      return Find(s, i) ? i : -1;
    }
    for (int i = 0; i < Count(); ++i)
      if (Compare(FItems[i].Str, s) == 0) return i;
    return -1;
  }
  int IndexOfObject(const T* obj) const {
    for (int i = 0; i < Count(); ++i)
      if (FItems[i].Obj == obj) return i;
    return -1;
  }

  int Add(const htString& s) { return AddObject(s, nullptr); }
  int AddObject(const htString& s, T* obj) {
    int idx;
    if (FSorted) {
      if (Find(s, idx)) {
        if (FDuplicates == dupIgnore) {
          // The existing entry wins. An owning list has taken charge of obj, so it deletes the
          // object it does not store, unless the entry already holds that same pointer.
          if (FOwnsObjects && obj != FItems[idx].Obj) DeleteObj(obj);
          return idx;
        }
        if (FDuplicates == dupError) {
          if (FOwnsObjects) DeleteObj(obj);
          throw EListError("String list does not allow duplicates");
        }
      }
    } else {
      idx = Count();
    }
    FItems.insert(FItems.begin() + idx, Item{s, obj});
    return idx;
  }
  void InsertObject(int idx, const htString& s, T* obj) {
    // An idx equal to Count() appends. In a sorted list the caller must choose a place that keeps
    // the order, since nothing is sorted here.
    if (idx < 0 || idx > Count()) throw EListError("List index out of bounds");
    FItems.insert(FItems.begin() + idx, Item{s, obj});
  }
  void Delete(int i) {
    Item& it = At(i);
    if (FOwnsObjects) DeleteObj(it.Obj);
    FItems.erase(FItems.begin() + i);
  }
  // Removes the entry without freeing its object; returns it.
  T* Extract(int i) {
    T* o = At(i).Obj;
    FItems.erase(FItems.begin() + i);
    return o;
  }
  void Clear() {
    if (FOwnsObjects)
      for (auto& it : FItems) DeleteObj(it.Obj);
    FItems.clear();
  }
  void Sort() {
    // The sort is stable, so strings that compare equal, such as "B" and "b" with case ignored,
    // stay in their previous order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& a, const Item& b) { return Compare(a.Str, b.Str) < 0; });
  }

  // Lines joined by line feeds (each line ends in one).
  htString Text() const {
    htString r;
    for (auto& it : FItems) { r += it.Str; r.push_back(u'\n'); }
    return r;
  }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  Item& At(int i) {
    if (i < 0 || i >= Count()) throw EListError("List index out of bounds");
    return FItems[i];
  }
  const Item& At(int i) const {
    if (i < 0 || i >= Count()) throw EListError("List index out of bounds");
    return FItems[i];
  }
  static void DeleteObj(T* o) {
    // Deleting through a void pointer is not valid C++, so with T = void the list frees no
    // objects, whatever FOwnsObjects says.
    if constexpr (!std::is_void_v<T>) delete o;
  }

  std::vector<Item> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  TDuplicates FDuplicates = dupIgnore;
};

using TStringList = TStringListT<void>;

}  // namespace pagivo
