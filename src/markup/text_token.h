// Text with a source position for every character: the reusable collection the tokenizer
// gathers a run of text in, and the token object that carries the run to the tree builder.
#pragma once

#include <vector>

#include "common/types.h"

namespace pagivo {

// A growing buffer of characters, each with its source position.
class TnzoHtCharCollection {
 public:
  TnzoHtCharCollection();
  void Add(htChar C, int Index) {
    if (FCurrentIndex + 1 >= Capacity()) Grow(FCurrentIndex + 1);
    FChars[FCurrentIndex] = C;
    FIndices[FCurrentIndex] = Index;
    ++FCurrentIndex;
  }
  // Every character of S, all with position Index.
  void Add(const htString& S, int Index);
  // Empties the collection and gives back its storage.
  void Clear();
  // Forgets the characters but keeps the storage for the next run.
  void Reset() { FCurrentIndex = 0; }

  htString AsString() const { return htString(FChars.data(), FCurrentIndex); }
  int Size() const { return FCurrentIndex; }
  int Capacity() const { return static_cast<int>(FChars.size()); }
  // Characters and positions counted from 0.
  const htChar* Chars() const { return FChars.data(); }
  const int* Indices() const { return FIndices.data(); }

 private:
  void Grow(int Needed);

  htString FChars;            // used as an array: its length is the capacity
  std::vector<int> FIndices;  // one position per character
  int FCurrentIndex = 0;      // number of characters held
};

// The characters of one text token and their source positions. C(i) and I(i) are counted
// from 1 to Count(); the string form is built on demand and kept until the next change.
class TnzoHtTokenObj {
 public:
  TnzoHtTokenObj();
  void AddUnicodeChar(htChar Ch, int Ind) {
    if (FCount + 1 >= Capacity()) Grow(FCount + 1);
    ++FCount;
    FC[FCount] = Ch;
    FI[FCount] = Ind;
    StringOK = false;
  }
  // Appends every character of S with its own position.
  void AddString(const TnzoHtCharCollection& S);
  // Appends the characters First..Last (1-based) of another token with their positions.
  void AddRange(const TnzoHtTokenObj& T, int First, int Last);
  void Clear() {
    FCount = 0;
    St.clear();
    StringOK = true;
  }

  htChar C(int i) const { return FC[i]; }
  int I(int i) const { return FI[i]; }
  // Raw arrays with element 1 holding the first character.
  const htChar* CArray() const { return FC.data(); }
  const int* IArray() const { return FI.data(); }

  const htString& S() const;
  int Count() const { return FCount; }
  int Capacity() const { return static_cast<int>(FC.size()) - 1; }
  // A capacity below Count cuts the token to it.
  void SetCapacity(int Value);

 private:
  void Grow(int Needed);

  std::vector<htChar> FC;  // element 0 unused
  std::vector<int> FI;     // element 0 unused
  int FCount = 0;
  mutable htString St;
  mutable bool StringOK = true;
};

}  // namespace pagivo
