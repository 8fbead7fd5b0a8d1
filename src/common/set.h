// A set of the values of a plain enumeration, over std::bitset.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace pagivo {

// Each enumeration value is used directly as a bit index, so it must lie in 0 to N - 1; outside
// that range std::bitset throws std::out_of_range.
template <class E, size_t N = 64>
class TSet {
 public:
  TSet() = default;
  TSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  // Bits at or above N are dropped. ToBits is the inverse for values below 64 and leaves out
  // members above that.
  static TSet FromBits(uint64_t bits) {
    TSet s;
    for (size_t i = 0; i < N && i < 64; ++i)
      if (bits & (uint64_t(1) << i)) s.FBits.set(i);
    return s;
  }
  uint64_t ToBits() const {
    uint64_t r = 0;
    for (size_t i = 0; i < N && i < 64; ++i)
      if (FBits.test(i)) r |= uint64_t(1) << i;
    return r;
  }
  // Returns the set itself so calls can be chained; including a member twice changes nothing.
  TSet& Include(E e) { FBits.set(static_cast<size_t>(e)); return *this; }
  TSet& Exclude(E e) { FBits.reset(static_cast<size_t>(e)); return *this; }
  bool Contains(E e) const { return FBits.test(static_cast<size_t>(e)); }
  bool Empty() const { return FBits.none(); }
  void Clear() { FBits.reset(); }
  // The operators follow set arithmetic: + is union, - is difference and * is intersection.
  TSet operator+(const TSet& o) const { TSet r; r.FBits = FBits | o.FBits; return r; }
  TSet operator-(const TSet& o) const { TSet r; r.FBits = FBits & ~o.FBits; return r; }
  TSet operator*(const TSet& o) const { TSet r; r.FBits = FBits & o.FBits; return r; }
  TSet& operator+=(const TSet& o) { FBits |= o.FBits; return *this; }
  TSet& operator-=(const TSet& o) { FBits &= ~o.FBits; return *this; }
  bool operator==(const TSet& o) const { return FBits == o.FBits; }

 private:
  std::bitset<N> FBits;
};

}  // namespace pagivo
