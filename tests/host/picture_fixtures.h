// Small pictures made at test time with the encoders of the picture libraries (PNG, JPEG,
// GIF, WebP) or written byte by byte (BMP, ICO), and helpers to corrupt them.
#pragma once

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/picture_codecs.h"
#include "host/picture_formats.h"

namespace pagivo::picture_fixtures {

struct TBgra {
  uint8_t B, G, R, A;
};

inline TnzoPixelBlock MakeBlock(int w, int h, const std::function<TBgra(int, int)>& fn) {
  TnzoPixelBlock b;  // sized by hand: fixtures are made whatever the pixel limit
  b.Width = w;
  b.Height = h;
  b.Data.assign(size_t(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TBgra c = fn(x, y);
      uint8_t* p = b.Row(y) + x * 4;
      p[0] = c.B; p[1] = c.G; p[2] = c.R; p[3] = c.A;
    }
  return b;
}

// 4 x 4: left half opaque red, right half green at alpha 128, bottom-right pixel fully
// transparent.
inline TnzoPixelBlock AlphaBlock() {
  return MakeBlock(4, 4, [](int x, int y) -> TBgra {
    if (x == 3 && y == 3) return {0, 0, 0, 0};
    return x < 2 ? TBgra{0, 0, 255, 255} : TBgra{0, 255, 0, 128};
  });
}

// 16 x 8: left half blue, right half yellow (flat areas survive JPEG well).
inline TnzoPixelBlock TwoColourBlock() {
  return MakeBlock(16, 8, [](int x, int) -> TBgra {
    return x < 8 ? TBgra{255, 0, 0, 255} : TBgra{0, 255, 255, 255};
  });
}

inline std::string Png(const TnzoPixelBlock& b) { return EncodePng(b); }
inline std::string Jpeg(const TnzoPixelBlock& b) { return EncodeJpeg(b, 95); }
inline std::string Webp(const TnzoPixelBlock& b) { return picture_codecs::EncodeWebp(b); }

inline void PutLe16(std::string& s, unsigned v) {
  s += char(v & 255);
  s += char((v >> 8) & 255);
}
inline void PutLe32(std::string& s, uint32_t v) {
  PutLe16(s, v & 0xFFFF);
  PutLe16(s, v >> 16);
}
inline void SetLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 255);
}

// A CMYK JPEG of W x H in one colour, written as Adobe writes CMYK (inverted: 255 = no ink).
inline std::string JpegCmyk(int w, int h, uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buf, &size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_CMYK);  // also writes the Adobe marker
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(w) * 4);
  for (int x = 0; x < w; ++x) {
    row[x * 4] = c; row[x * 4 + 1] = m; row[x * 4 + 2] = y; row[x * 4 + 3] = k;
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(buf), size);
  std::free(buf);
  return bytes;
}

// ---- GIF -------------------------------------------------------------------------------------

struct TGifFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint8_t> Indexes;  // Width * Height
  int Transparent = -1;
  bool Interlace = false;
};

inline int GifWrite(GifFileType* gif, const GifByteType* buf, int len) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(buf), len);
  return len;
}

// A GIF89a with a 4-colour global table: 0 black, 1 red, 2 green, 3 blue.
inline std::string Gif(int screenW, int screenH, const std::vector<TGifFrame>& frames) {
  std::string out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  if (!gif) return std::string();
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screenW, screenH, 2, 0, map);
  for (const TGifFrame& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = 10;
    gcb.TransparentColor = f.Transparent < 0 ? NO_TRANSPARENT_COLOR : f.Transparent;
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
    EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlace, nullptr);
    std::vector<uint8_t> px = f.Indexes;
    if (f.Interlace) {  // lines go in the order of the four passes
      static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < f.Height; y += step[p])
          EGifPutLine(gif, px.data() + size_t(y) * f.Width, f.Width);
    } else {
      for (int y = 0; y < f.Height; ++y)
        EGifPutLine(gif, px.data() + size_t(y) * f.Width, f.Width);
    }
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

inline TGifFrame SolidFrame(int l, int t, int w, int h, uint8_t index, int transparent = -1) {
  TGifFrame f;
  f.Left = l; f.Top = t; f.Width = w; f.Height = h;
  f.Indexes.assign(size_t(w) * h, index);
  f.Transparent = transparent;
  return f;
}

// Offset of the first image descriptor (the 0x2C byte) of a GIF made by Gif().
inline size_t GifFirstImageDesc(const std::string& g) {
  size_t pos = 13 + 3 * 4;  // header, screen descriptor, 4-entry table
  while (pos < g.size() && g[pos] == 0x21) {
    pos += 2;
    while (pos < g.size() && g[pos] != 0) pos += 1 + uint8_t(g[pos]);
    ++pos;
  }
  return pos;
}

// ---- BMP -------------------------------------------------------------------------------------

// A bitmap file: Bits 1, 4 or 8 take Indexes (one per pixel) and Palette (B, G, R); 24 and 32
// take the pixels of Block. Rows bottom-up unless TopDown.
inline std::string Bmp(int bits, int w, int h, const std::vector<uint8_t>& indexes,
                       const std::vector<TBgra>& palette, const TnzoPixelBlock* block = nullptr,
                       bool topDown = false) {
  size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  std::string pixels;
  for (int r = 0; r < h; ++r) {
    int y = topDown ? r : h - 1 - r;
    std::string row(stride, '\0');
    for (int x = 0; x < w; ++x) {
      if (bits <= 8) {
        unsigned v = indexes[size_t(y) * w + x];
        if (bits == 8) row[x] = char(v);
        if (bits == 4) row[x / 2] = char(uint8_t(row[x / 2]) | (x & 1 ? v : v << 4));
        if (bits == 1) row[x / 8] = char(uint8_t(row[x / 8]) | (v << (7 - x % 8)));
      } else {
        const uint8_t* p = block->Row(y) + x * 4;
        int n = bits / 8;
        for (int i = 0; i < n; ++i) row[size_t(x) * n + i] = char(p[i]);
      }
    }
    pixels += row;
  }
  std::string pal;
  for (const TBgra& c : palette) {
    pal += char(c.B); pal += char(c.G); pal += char(c.R); pal += '\0';
  }
  std::string out = "BM";
  uint32_t offBits = 14 + 40 + uint32_t(pal.size());
  PutLe32(out, offBits + uint32_t(pixels.size()));
  PutLe32(out, 0);
  PutLe32(out, offBits);
  PutLe32(out, 40);
  PutLe32(out, uint32_t(w));
  PutLe32(out, uint32_t(topDown ? -h : h));
  PutLe16(out, 1);
  PutLe16(out, unsigned(bits));
  PutLe32(out, 0);  // BI_RGB
  PutLe32(out, uint32_t(pixels.size()));
  PutLe32(out, 2835);
  PutLe32(out, 2835);
  PutLe32(out, uint32_t(palette.size()));
  PutLe32(out, 0);
  return out + pal + pixels;
}

// An RLE8 (or, with Bits 4, RLE4) bitmap of W x H from its compressed data.
inline std::string BmpRle8(int w, int h, const std::vector<TBgra>& palette,
                           const std::string& rle, int bits = 8) {
  std::string pal;
  for (const TBgra& c : palette) {
    pal += char(c.B); pal += char(c.G); pal += char(c.R); pal += '\0';
  }
  std::string out = "BM";
  uint32_t offBits = 14 + 40 + uint32_t(pal.size());
  PutLe32(out, offBits + uint32_t(rle.size()));
  PutLe32(out, 0);
  PutLe32(out, offBits);
  PutLe32(out, 40);
  PutLe32(out, uint32_t(w));
  PutLe32(out, uint32_t(h));
  PutLe16(out, 1);
  PutLe16(out, unsigned(bits));
  PutLe32(out, bits == 4 ? 2 : 1);  // BI_RLE4, BI_RLE8
  PutLe32(out, uint32_t(rle.size()));
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, uint32_t(palette.size()));
  PutLe32(out, 0);
  return out + pal + rle;
}

// ---- ICO -------------------------------------------------------------------------------------

// An icon bitmap: 24-bit colour rows from Block plus an AND mask where Block's alpha is 0,
// or 32-bit with Block's alpha.
inline std::string IconDib(const TnzoPixelBlock& b, int bits) {
  int w = b.Width, h = b.Height;
  std::string out;
  PutLe32(out, 40);
  PutLe32(out, uint32_t(w));
  PutLe32(out, uint32_t(h * 2));
  PutLe16(out, 1);
  PutLe16(out, unsigned(bits));
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, 0);
  PutLe32(out, 0);
  size_t stride = ((size_t(w) * bits + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::string row(stride, '\0');
    for (int x = 0; x < w; ++x)
      for (int i = 0; i < bits / 8; ++i) row[size_t(x) * (bits / 8) + i] = char(b.Row(y)[x * 4 + i]);
    out += row;
  }
  size_t mstride = ((size_t(w) + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::string row(mstride, '\0');
    for (int x = 0; x < w; ++x)
      if (b.Row(y)[x * 4 + 3] == 0) row[x / 8] = char(uint8_t(row[x / 8]) | (0x80 >> (x % 8)));
    out += row;
  }
  return out;
}

struct TIconImage {
  int Width, Height, Bits;
  std::string Data;  // a DIB (IconDib) or PNG bytes
};

inline std::string Ico(const std::vector<TIconImage>& images) {
  std::string out;
  PutLe16(out, 0);
  PutLe16(out, 1);
  PutLe16(out, unsigned(images.size()));
  uint32_t offset = 6 + 16 * uint32_t(images.size());
  std::string data;
  for (const TIconImage& im : images) {
    out += char(im.Width >= 256 ? 0 : im.Width);
    out += char(im.Height >= 256 ? 0 : im.Height);
    out += '\0';
    out += '\0';
    PutLe16(out, 1);
    PutLe16(out, unsigned(im.Bits));
    PutLe32(out, uint32_t(im.Data.size()));
    PutLe32(out, offset + uint32_t(data.size()));
    data += im.Data;
  }
  return out + data;
}

// ---- PNG headers -----------------------------------------------------------------------------

inline uint32_t Crc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : s) {
    c ^= ch;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A PNG whose header claims W x H pixels (with a valid CRC) followed by a little image data.
inline std::string PngClaiming(uint32_t w, uint32_t h) {
  std::string png = Png(AlphaBlock());
  auto be = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char((v >> (24 - 8 * i)) & 255);
    return s;
  };
  std::string ihdr = "IHDR" + be(w) + be(h) + std::string("\x08\x06\x00\x00\x00", 5);
  return png.substr(0, 8) + be(13) + ihdr + be(Crc32(ihdr)) + png.substr(8 + 25);
}

}  // namespace pagivo::picture_fixtures
