/*
 * Stores runs of characters together with one source position for each. A run is gathered in the
 * 0-based collection and then appended in bulk to the 1-based token. In both, characters and
 * positions sit in parallel arrays that are resized together, so one index serves both.
 */
#include "markup/text_token.h"

#include <algorithm>

namespace pagivo {

namespace {
constexpr int kInitialCapacity = 300;

// Room for at least Needed + 1 entries; doubling keeps appending linear however long a run of
// text grows.
int GrownCapacity(int Current, int Needed) {
  // With 300 in use as capacity and 300 needed, one doubling gives 600. From 2^29 on, stepping to
  // Needed + 1 avoids overflowing the doubling.
  int c = std::max(Current, kInitialCapacity);
  while (c <= Needed) c = c < (1 << 29) ? c * 2 : Needed + 1;
  return c;
}
}  // namespace

TnzoHtCharCollection::TnzoHtCharCollection()
    : FChars(kInitialCapacity, htChar(0)), FIndices(kInitialCapacity, 0) {}

void TnzoHtCharCollection::Grow(int Needed) {
  int c = GrownCapacity(Capacity(), Needed);
  FChars.resize(c);
  FIndices.resize(c);
}

void TnzoHtCharCollection::Add(const htString& S, int Index) {
  int n = static_cast<int>(S.size());
  if (FCurrentIndex + n >= Capacity()) Grow(FCurrentIndex + n);
  std::copy(S.begin(), S.end(), FChars.begin() + FCurrentIndex);
  std::fill_n(FIndices.begin() + FCurrentIndex, n, Index);
  FCurrentIndex += n;
}

// Swapping with empty containers drops the capacity to 0; the next Add grows it back to at least
// 300.
void TnzoHtCharCollection::Clear() {
  FCurrentIndex = 0;
  htString().swap(FChars);
  std::vector<int>().swap(FIndices);
}

TnzoHtTokenObj::TnzoHtTokenObj() : FC(kInitialCapacity + 1), FI(kInitialCapacity + 1) {}

void TnzoHtTokenObj::Grow(int Needed) {
  int c = GrownCapacity(Capacity(), Needed);
  FC.resize(c + 1);
  FI.resize(c + 1);
}

void TnzoHtTokenObj::AddString(const TnzoHtCharCollection& S) {
  int n = S.Size();
  if (n == 0) return;
  if (FCount + n >= Capacity()) Grow(FCount + n);
  std::copy_n(S.Chars(), n, FC.begin() + FCount + 1);
  std::copy_n(S.Indices(), n, FI.begin() + FCount + 1);
  FCount += n;
  StringOK = false;
}

void TnzoHtTokenObj::AddRange(const TnzoHtTokenObj& T, int First, int Last) {
  First = std::max(First, 1);
  Last = std::min(Last, T.Count());
  // After clamping, 0..9 of a token holding 5 characters becomes 1..5; an inverted range adds
  // nothing.
  int n = Last - First + 1;
  if (n <= 0) return;
  if (FCount + n >= Capacity()) Grow(FCount + n);
  std::copy_n(T.FC.begin() + First, n, FC.begin() + FCount + 1);
  std::copy_n(T.FI.begin() + First, n, FI.begin() + FCount + 1);
  FCount += n;
  StringOK = false;
}

// The reference is to the cached string, so its text changes when S() is called after a later
// append.
const htString& TnzoHtTokenObj::S() const {
  if (!StringOK) {
    St.assign(FC.data() + 1, FCount);
    StringOK = true;
  }
  return St;
}

void TnzoHtTokenObj::SetCapacity(int Value) {
  Value = std::max(Value, 0);
  FC.resize(Value + 1);
  FI.resize(Value + 1);
  if (FCount > Value) {
    FCount = Value;
    StringOK = false;
  }
}

}  // namespace pagivo
