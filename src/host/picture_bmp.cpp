// Windows bitmaps: 1, 4, 8, 16, 24 and 32 bits a pixel, palettes, bit-field masks, RLE8 and
// RLE4, bottom-up and top-down rows; the same decoder reads the bitmaps inside icons, whose
// AND mask marks transparent pixels. Every read is checked against the data's end.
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

enum { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

// One channel of a bit-field pixel: shift and width of its mask.
struct TField {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  void Set(uint32_t mask) {
    Mask = mask;
    Shift = 0;
    Max = 0;
    if (!mask) return;
    while (!(mask & 1)) { mask >>= 1; ++Shift; }
    Max = mask;
  }
  uint8_t Get(uint32_t px) const {
    if (!Mask) return 0;
    uint32_t v = (px & Mask) >> Shift;
    return uint8_t(Max == 255 ? v : (uint64_t(v) * 255 + Max / 2) / Max);
  }
};

struct TPaletteColor {
  uint8_t B = 0, G = 0, R = 0;
};

void PutIndex(uint8_t* px, unsigned index, const std::vector<TPaletteColor>& pal) {
  if (index < pal.size()) {
    px[0] = pal[index].B;
    px[1] = pal[index].G;
    px[2] = pal[index].R;
  } else {
    px[0] = px[1] = px[2] = 0;
  }
  px[3] = 255;
}

// RLE8 / RLE4: runs and escapes, rows from the bottom. Pixels the data skips stay transparent.
// The data must reach the end-of-bitmap escape or the last row.
bool DecodeRle(const uint8_t* d, size_t n, size_t pos, int w, int h, bool four,
               const std::vector<TPaletteColor>& pal, TnzoPixelBlock& out, size_t& end) {
  struct TEnd {  // where the data stopped, whichever way the loop ends
    size_t& End;
    size_t& Pos;
    ~TEnd() { End = Pos; }
  } atEnd{end, pos};
  int x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](unsigned index) {
    if (x < w && y < h) PutIndex(out.Row(h - 1 - y) + size_t(x) * 4, index, pal);
    ++x;
  };
  while (pos + 1 < n) {
    uint8_t count = d[pos], value = d[pos + 1];
    pos += 2;
    if (count > 0) {  // a run
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (pos + 1 >= n) return false;  // cut short
      x += d[pos];
      y += d[pos + 1];
      pos += 2;
    } else {  // absolute run of Value pixels, padded to a 16-bit boundary
      size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      if (pos + bytes > n) return false;  // cut short
      for (int i = 0; i < value; ++i) {
        uint8_t b = d[pos + (four ? i / 2 : i)];
        put(four ? ((i & 1) ? b & 15 : b >> 4) : b);
      }
      pos += (bytes + 1) & ~size_t(1);
    }
    if (y >= h) return true;
  }
  return false;  // the data ended before the bitmap did
}

}  // namespace

bool DecodeDib(const uint8_t* d, size_t n, size_t header, size_t bitsOffset, bool icon,
               TnzoPixelBlock& out, size_t* end) {
  // What the picture took: its headers, masks and palette, and its pixel data (in any order).
  size_t used = 0, floor = 0;
  struct TEnd {
    size_t* End;
    size_t& Used;
    size_t& Floor;
    ~TEnd() {
      if (End) *End = std::max(Used, Floor);
    }
  } atEnd{end, used, floor};
  if (header + 4 > n) return false;
  uint32_t hs = Le32(d + header);
  if (hs < 12 || header + hs > n) return false;
  floor = header + hs;
  int64_t w, h;
  unsigned bpp, compression = BI_RGB, colorsUsed = 0;
  size_t paletteEntry;
  TField fr, fg, fb, fa;
  bool haveMasks = false;
  if (hs < 40) {  // the old core header
    if (hs != 12) return false;
    w = Le16(d + header + 4);
    h = Le16(d + header + 6);
    bpp = Le16(d + header + 10);
    paletteEntry = 3;
  } else {
    w = int32_t(Le32(d + header + 4));
    h = int32_t(Le32(d + header + 8));
    bpp = Le16(d + header + 14);
    compression = Le32(d + header + 16);
    colorsUsed = Le32(d + header + 32);
    paletteEntry = 4;
    // Bit-field masks follow the 40-byte header (and are part of the longer headers).
    if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
      size_t maskAt = header + 40;
      bool alphaMask = compression == BI_ALPHABITFIELDS || hs >= 56;
      if (maskAt + (alphaMask ? 16 : 12) > n) return false;
      fr.Set(Le32(d + maskAt));
      fg.Set(Le32(d + maskAt + 4));
      fb.Set(Le32(d + maskAt + 8));
      if (alphaMask) fa.Set(Le32(d + maskAt + 12));
      floor = std::max(floor, maskAt + (alphaMask ? 16 : 12));
      haveMasks = true;
    }
  }
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (icon) h /= 2;
  if (w < 1 || h < 1 || !PictureSizeAllowed(w, h)) return false;
  if (topDown && (compression == BI_RLE8 || compression == BI_RLE4)) return false;
  switch (compression) {
    case BI_RGB: break;
    case BI_RLE8: if (bpp != 8) return false; break;
    case BI_RLE4: if (bpp != 4) return false; break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS: if (bpp != 16 && bpp != 32) return false; break;
    default: return false;  // embedded JPEG or PNG in a bitmap, and unknown kinds
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;

  std::vector<TPaletteColor> pal;
  size_t paletteAt = header + hs;
  if (haveMasks && hs < 52) paletteAt += compression == BI_ALPHABITFIELDS ? 16 : 12;
  if (bpp <= 8) {
    size_t entries = colorsUsed ? colorsUsed : (size_t(1) << bpp);
    if (entries > 256) entries = 256;
    for (size_t i = 0; i < entries; ++i) {
      size_t at = paletteAt + i * paletteEntry;
      if (at + 3 > n) break;
      pal.push_back({d[at], d[at + 1], d[at + 2]});
    }
    if (pal.empty()) return false;
    floor = std::max(floor, paletteAt + pal.size() * paletteEntry);
  }
  if (bitsOffset == 0) bitsOffset = paletteAt + (bpp <= 8 ? pal.size() * paletteEntry : 0);
  if (bitsOffset >= n) return false;

  bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  if (!rle && (n - bitsOffset) / stride < size_t(h)) return false;  // cut short
  if (rle && n - bitsOffset < 2) return false;                        // no pixel data at all
  if (!out.Allocate(int(w), int(h))) return false;
  if (rle)
    return DecodeRle(d, n, bitsOffset, int(w), int(h), compression == BI_RLE4, pal, out, used);
  used = bitsOffset + stride * size_t(h);

  if (bpp == 16 && !haveMasks) {
    fr.Set(0x7C00);
    fg.Set(0x03E0);
    fb.Set(0x001F);
  }
  bool anyAlpha = false;
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* src = d + bitsOffset + stride * size_t(r);
    uint8_t* dst = out.Row(int(topDown ? r : h - 1 - r));
    for (int64_t x = 0; x < w; ++x) {
      uint8_t* px = dst + x * 4;
      switch (bpp) {
        case 1: PutIndex(px, (src[x >> 3] >> (7 - (x & 7))) & 1, pal); break;
        case 4: PutIndex(px, (x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4, pal); break;
        case 8: PutIndex(px, src[x], pal); break;
        case 16: {
          uint32_t v = Le16(src + x * 2);
          px[0] = fb.Get(v); px[1] = fg.Get(v); px[2] = fr.Get(v);
          px[3] = fa.Mask ? fa.Get(v) : 255;
          break;
        }
        case 24:
          px[0] = src[x * 3]; px[1] = src[x * 3 + 1]; px[2] = src[x * 3 + 2]; px[3] = 255;
          break;
        case 32: {
          if (haveMasks) {
            uint32_t v = Le32(src + x * 4);
            px[0] = fb.Get(v); px[1] = fg.Get(v); px[2] = fr.Get(v);
            px[3] = fa.Mask ? fa.Get(v) : 255;
          } else {
            std::memcpy(px, src + x * 4, 4);
          }
          if (px[3]) anyAlpha = true;
          break;
        }
      }
    }
  }
  // Plain 32-bit pixels: the fourth byte is alpha only when some pixel uses it (many writers
  // leave it 0 everywhere, meaning opaque).
  if (bpp == 32 && !haveMasks && !anyAlpha)
    for (size_t i = 3; i < out.Data.size(); i += 4) out.Data[i] = 255;

  if (icon && !(bpp == 32 && (anyAlpha || fa.Mask))) {
    // The AND mask follows the colour rows: 1 bit a pixel, rows from the bottom, 1 = transparent.
    size_t maskStride = ((size_t(w) + 31) / 32) * 4;
    size_t maskAt = bitsOffset + stride * size_t(h);
    if (maskAt + maskStride * size_t(h) <= n) {
      used = maskAt + maskStride * size_t(h);
      for (int64_t r = 0; r < h; ++r) {
        const uint8_t* m = d + maskAt + maskStride * size_t(r);
        uint8_t* dst = out.Row(int(topDown ? r : h - 1 - r));
        for (int64_t x = 0; x < w; ++x)
          if ((m[x >> 3] >> (7 - (x & 7))) & 1) std::memset(dst + x * 4, 0, 4);
      }
    }
  }
  return true;
}

bool IsBmp(const uint8_t* d, size_t n) {
  if (n < 18 || d[0] != 'B' || d[1] != 'M') return false;
  uint32_t hs = Le32(d + 14);
  return hs == 12 || hs == 40 || hs == 52 || hs == 56 || hs == 64 || hs == 108 || hs == 124;
}

bool DecodeBmp(const uint8_t* d, size_t n, TDecoded& out) {
  if (!IsBmp(d, n) || n < 26) return false;
  uint32_t offBits = Le32(d + 10);
  size_t end = 0;
  if (!DecodeDib(d, n, 14, offBits >= 14 ? offBits : 0, false, out.Pixels, &end)) return false;
  // The file size field is often wrong: never keep less than the pixels took.
  size_t fileSize = Le32(d + 2);
  out.Consumed = std::max(end, fileSize <= n ? fileSize : size_t(0));
  return true;
}

}  // namespace pagivo::picture_codecs
