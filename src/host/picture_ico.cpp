// Icons and cursors: the directory's best picture (the largest, then the deepest colour),
// either a bitmap without its file header or a PNG; when the best one cannot be decoded the
// next best is tried.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/picture_codecs.h"

namespace pagivo::picture_codecs {

namespace {
uint16_t Le16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
uint32_t Le32(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) |
         (uint32_t(P[3]) << 24);
}

struct TIconEntry {
  int Width, Height, Bits;
  size_t Offset, Size;
};
}  // namespace

bool IsIco(const uint8_t* D, size_t N) {
  if (N < 22 || Le16(D) != 0) return false;
  unsigned Type = Le16(D + 2), Count = Le16(D + 4);
  if ((Type != 1 && Type != 2) || Count == 0) return false;
  // The first entry's reserved byte is 0 and its picture lies after the directory.
  uint32_t Offset = Le32(D + 6 + 12);
  return D[6 + 3] == 0 && Offset >= 6 + 16u * Count;
}

bool DecodeIco(const uint8_t* D, size_t N, TDecoded& Out) {
  if (!IsIco(D, N)) return false;
  unsigned Count = Le16(D + 4);
  std::vector<TIconEntry> Entries;
  size_t End = 0;
  for (unsigned I = 0; I < Count; ++I) {
    size_t At = 6 + size_t(I) * 16;
    if (At + 16 > N) break;
    const uint8_t* E = D + At;
    // The bytes kept (Consumed) hold every directory entry read, not only the pictures: an
    // entry listed after the picture it names must be there when the bytes are read again.
    End = std::max(End, At + 16);
    TIconEntry Entry{E[0] ? E[0] : 256, E[1] ? E[1] : 256, Le16(E + 6), Le32(E + 12),
                     Le32(E + 8)};
    if (Entry.Offset >= N || Entry.Size == 0 || Entry.Size > N - Entry.Offset) continue;
    End = std::max(End, Entry.Offset + Entry.Size);
    Entries.push_back(Entry);
  }
  std::stable_sort(Entries.begin(), Entries.end(), [](const TIconEntry& A, const TIconEntry& B) {
    int64_t Pa = int64_t(A.Width) * A.Height, Pb = int64_t(B.Width) * B.Height;
    return Pa != Pb ? Pa > Pb : A.Bits > B.Bits;
  });
  for (const TIconEntry& E : Entries) {
    const uint8_t* P = D + E.Offset;
    bool Ok;
    if (IsPng(P, E.Size)) {
      TDecoded Png;
      Ok = DecodePng(P, E.Size, Png);
      if (Ok) Out.Pixels = std::move(Png.Pixels);
    } else {
      Ok = DecodeDib(P, E.Size, 0, 0, true, Out.Pixels);
    }
    if (Ok) {
      Out.Consumed = End;
      return true;
    }
  }
  return false;
}

}  // namespace pagivo::picture_codecs
