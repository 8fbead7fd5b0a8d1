// GIF through giflib: the first frame only (an animated GIF shows its first frame), with the
// transparent colour of its graphic control extension. The frame's rectangle is clipped to
// the logical screen; the screen outside the frame is transparent.
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "host/picture_codecs.h"

namespace pagivo::picture_codecs {

namespace {

struct TGifSource {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

extern "C" int GifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* s = static_cast<TGifSource*>(gif->UserData);
  if (len <= 0) return 0;
  size_t n = s->Size - s->Pos;
  if (size_t(len) < n) n = size_t(len);
  std::memcpy(buf, s->Data + s->Pos, n);
  s->Pos += n;
  return int(n);
}

struct TGifCloser {
  GifFileType* Gif;
  ~TGifCloser() {
    int err = 0;
    if (Gif) DGifCloseFile(Gif, &err);
  }
};

// Length of the GIF's bytes up to and including its trailer; the whole data when the block
// structure ends early.
size_t GifLength(const uint8_t* d, size_t n) {
  if (n < 13) return n;
  size_t pos = 13;
  auto skipTable = [&](uint8_t flags) {
    if (flags & 0x80) pos += 3 * (size_t(1) << ((flags & 7) + 1));
  };
  auto skipSubBlocks = [&]() -> bool {
    while (pos < n) {
      uint8_t len = d[pos++];
      if (len == 0) return true;
      pos += len;
    }
    return false;
  };
  skipTable(d[10]);
  while (pos < n) {
    uint8_t kind = d[pos++];
    if (kind == 0x3B) return pos;
    if (kind == 0x21) {
      if (pos >= n) return n;
      ++pos;  // label
      if (!skipSubBlocks()) return n;
    } else if (kind == 0x2C) {
      if (pos + 9 > n) return n;
      uint8_t flags = d[pos + 8];
      pos += 9;
      skipTable(flags);
      ++pos;  // LZW minimum code size
      if (!skipSubBlocks()) return n;
    } else {
      return n;
    }
  }
  return n;
}

}  // namespace

bool IsGif(const uint8_t* d, size_t n) {
  return n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0);
}

bool DecodeGif(const uint8_t* d, size_t n, TDecoded& out) {
  if (!IsGif(d, n)) return false;
  TGifSource src{d, n, 0};
  int err = 0;
  TGifCloser closer{DGifOpen(&src, GifRead, &err)};
  GifFileType* gif = closer.Gif;
  if (!gif) return false;

  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;  // no frame at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
          transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    int64_t fl = desc.Left, ft = desc.Top, fw = desc.Width, fh = desc.Height;
    int64_t sw = gif->SWidth, sh = gif->SHeight;
    if (sw < 1 || sh < 1) {  // no logical screen: the frame's extent is the picture
      sw = fl + fw;
      sh = ft + fh;
    }
    if (fw < 1 || fh < 1 || !PictureSizeAllowed(sw, sh)) return false;
    // Decoding reads every pixel of the frame's rectangle, however little of it is shown.
    if (fw * fh > 4 * PictureMaxPixels()) return false;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    uint8_t palette[256][3];
    int colours = 0;
    if (map && map->Colors) {
      colours = map->ColorCount > 256 ? 256 : map->ColorCount;
      for (int i = 0; i < colours; ++i) {
        palette[i][0] = map->Colors[i].Blue;
        palette[i][1] = map->Colors[i].Green;
        palette[i][2] = map->Colors[i].Red;
      }
    } else {  // no colour table: a grey ramp
      colours = 256;
      for (int i = 0; i < 256; ++i) palette[i][0] = palette[i][1] = palette[i][2] = uint8_t(i);
    }
    if (!out.Pixels.Allocate(int(sw), int(sh))) return false;
    std::vector<GifPixelType> line(static_cast<size_t>(fw));

    // Rows in the order they are stored: four passes for interlaced frames.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    int passes = desc.Interlace ? 4 : 1;
    for (int p = 0; p < passes; ++p) {
      int64_t first = desc.Interlace ? start[p] : 0, inc = desc.Interlace ? step[p] : 1;
      for (int64_t r = first; r < fh; r += inc) {
        if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) return false;  // cut short
        int64_t y = ft + r;
        if (y < 0 || y >= sh) continue;
        uint8_t* row = out.Pixels.Row(int(y));
        for (int64_t c = 0; c < fw; ++c) {
          int64_t x = fl + c;
          if (x >= sw) break;
          int v = line[size_t(c)];
          if (v == transparent) continue;
          uint8_t* px = row + x * 4;
          if (v < colours) {
            px[0] = palette[v][0];
            px[1] = palette[v][1];
            px[2] = palette[v][2];
          } else {
            px[0] = px[1] = px[2] = 0;
          }
          px[3] = 255;
        }
      }
    }
    out.Consumed = GifLength(d, n);
    return true;
  }
}

}  // namespace pagivo::picture_codecs
