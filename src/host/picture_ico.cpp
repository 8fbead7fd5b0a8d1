// Icons and cursors: the directory's best picture (the largest, then the deepest colour),
// either a bitmap without its file header or a PNG; when the best one cannot be decoded the
// next best is tried.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/picture_codecs.h"

namespace pagivo::picture_codecs {

namespace {
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
         (uint32_t(p[3]) << 24);
}

struct TIconEntry {
  int Width, Height, Bits;
  size_t Offset, Size;
};
}  // namespace

bool IsIco(const uint8_t* d, size_t n) {
  if (n < 22 || Le16(d) != 0) return false;
  unsigned type = Le16(d + 2), count = Le16(d + 4);
  if ((type != 1 && type != 2) || count == 0) return false;
  // The first entry's reserved byte is 0 and its picture lies after the directory.
  uint32_t offset = Le32(d + 6 + 12);
  return d[6 + 3] == 0 && offset >= 6 + 16u * count;
}

bool DecodeIco(const uint8_t* d, size_t n, TDecoded& out) {
  if (!IsIco(d, n)) return false;
  unsigned count = Le16(d + 4);
  std::vector<TIconEntry> entries;
  size_t end = 0;
  for (unsigned i = 0; i < count; ++i) {
    size_t at = 6 + size_t(i) * 16;
    if (at + 16 > n) break;
    const uint8_t* e = d + at;
    // The bytes kept (Consumed) hold every directory entry read, not only the pictures: an
    // entry listed after the picture it names must be there when the bytes are read again.
    end = std::max(end, at + 16);
    TIconEntry entry{e[0] ? e[0] : 256, e[1] ? e[1] : 256, Le16(e + 6), Le32(e + 12),
                     Le32(e + 8)};
    if (entry.Offset >= n || entry.Size == 0 || entry.Size > n - entry.Offset) continue;
    end = std::max(end, entry.Offset + entry.Size);
    entries.push_back(entry);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const TIconEntry& a, const TIconEntry& b) {
    int64_t pa = int64_t(a.Width) * a.Height, pb = int64_t(b.Width) * b.Height;
    return pa != pb ? pa > pb : a.Bits > b.Bits;
  });
  for (const TIconEntry& e : entries) {
    const uint8_t* p = d + e.Offset;
    bool ok;
    if (IsPng(p, e.Size)) {
      TDecoded png;
      ok = DecodePng(p, e.Size, png);
      if (ok) out.Pixels = std::move(png.Pixels);
    } else {
      ok = DecodeDib(p, e.Size, 0, 0, true, out.Pixels);
    }
    if (ok) {
      out.Consumed = end;
      return true;
    }
  }
  return false;
}

}  // namespace pagivo::picture_codecs
