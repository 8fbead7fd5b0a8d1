// Bitmaps, their scan-line view, and the block transfers (BitBlt, StretchBlt, MaskBlt, PatBlt,
// StretchDIBits, AlphaBlend).
#include "platform/bitmap.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/canvas_state.h"
#include "platform/device.h"

namespace pagivo {

namespace {

// Recreate clamps width and height to 0..kMaxSide, so a larger request yields a smaller bitmap
// rather than a cairo error.
constexpr int kMaxSide = 32767;  // the largest image surface side cairo accepts

// The stride is in bytes and may exceed 4 * width, so the address is computed on the byte pointer
// and cast afterwards. The caller keeps y inside the surface, flushes before reading and marks the
// surface dirty after writing.
uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                     size_t(y) * size_t(cairo_image_surface_get_stride(s)));
}

// Returns a surface the caller must destroy. If cairo refuses the size, the error surface is
// swapped for a 0 x 0 one, which is why Recreate reads the real size back from the surface instead
// of trusting its arguments.
cairo_surface_t* NewSurface(int w, int h, bool alpha) {
  cairo_surface_t* s =
      cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    s = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, 0, 0);
  }
  return s;
}

// Packs a colour the way cairo stores a pixel, 0xAARRGGBB with full alpha: red 255, green 128,
// blue 0 gives 0xFFFF8000. Callers that compare or combine colours mask the alpha byte off.
uint32_t Rgb(TColor c) {
  TColor rgb = ColorToRGB(c);
  return 0xFF000000u | (uint32_t(GetRValue(rgb)) << 16) | (uint32_t(GetGValue(rgb)) << 8) |
         uint32_t(GetBValue(rgb));
}

// Smallest squared RGB distance wins. The largest possible distance is 3 * 255 * 255 = 195075,
// well below the starting value, so the first entry is accepted; on a tie the lower index stays.
// An empty palette gives 0.
int Nearest(const std::vector<TPaletteEntry>& pal, int r, int g, int b) {
  int best = 0, bestD = 1 << 30;
  for (size_t i = 0; i < pal.size(); ++i) {
    int dr = pal[i].peRed - r, dg = pal[i].peGreen - g, db = pal[i].peBlue - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return best;
}

// Ternary raster operation on 24-bit RGB values, from the operation's truth table.
inline uint32_t Rop3(uint32_t code, uint32_t p, uint32_t s, uint32_t d) {
  // These common codes give the same result as the loop below without testing eight bits per
  // pixel. The inputs have no bits above 24, so the results need no mask.
  switch (code) {
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0xAA: return d;
    case 0xF0: return p;
    default: break;
  }
  // Bit i of the code says whether the result is 1 for the input combination i = 4 * pattern + 2 *
  // source + destination. For 0x5A, bits 1, 3, 4 and 6 are set: the rows where pattern and
  // destination differ, so the result is p ^ d.
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i)
    if (code & (1u << i)) out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  // The complements above set the top byte as well, so it is cut off here.
  return out & 0xFFFFFF;
}

// Renders Src's rectangle SrcR (surface pixels) stretched to W x H into a new RGB24 image.
cairo_surface_t* RenderStretched(cairo_surface_t* src, const TRect& srcR, int w, int h,
                                 bool smooth) {
  cairo_surface_t* tmp = NewSurface(w, h, false);
  cairo_t* cr = cairo_create(tmp);
  // White shows wherever the source rectangle reaches beyond the source surface, and fills the
  // whole image when that rectangle has no width or height.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (srcR.Width() != 0 && srcR.Height() != 0) {
    // The scale is set before the source, so the offset -srcR.Left, -srcR.Top counts in source
    // pixels. A negative source width or height makes the scale negative and mirrors the picture.
    cairo_scale(cr, double(w) / srcR.Width(), double(h) / srcR.Height());
    cairo_set_source_surface(cr, src, -srcR.Left, -srcR.Top);
    cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(tmp);
  return tmp;
}

// The rectangles of the destination device rectangle that the clip lets through.
std::vector<TRect> ClippedRects(HDC dst, const TRect& devRect, cairo_surface_t* img) {
  // Intersecting with the image bounds keeps Blit's direct pixel writes inside the surface memory;
  // cairo's own clipping does not apply to them.
  TRegion r(devRect);
  TRegion bounds(TRect{0, 0, cairo_image_surface_get_width(img), cairo_image_surface_get_height(img)});
  r.Combine(r, &bounds, RGN_AND);
  if (dst->State().Clip) r.Combine(r, &*dst->State().Clip, RGN_AND);
  return r.Rects();
}

// The core of the block transfers. DestL is logical; Src (may be null for pattern operations)
// is a surface with SrcR in its pixels; Mask (optional) picks per pixel between the foreground
// and background operations (white = foreground).
bool Blit(HDC dst, const TRect& destL, cairo_surface_t* src, const TRect& srcR, uint32_t fore,
          uint32_t back, cairo_surface_t* mask, const TRect& maskR) {
  if (!dst) return false;
  // From here on everything is in device pixels. A rectangle that comes out empty counts as
  // success, with nothing drawn.
  TRect D = LogicalToDevice(dst, destL);
  if (D.IsEmpty()) return true;
  bool smooth = dst->State().StretchMode == HALFTONE;
  // A clear brush has no colour of its own and acts as white in operations that use the pattern.
  TColor brush = dst->Brush().Style == bsClear ? clWhite : dst->Brush().Color;
  if (dst->IsRaster()) {
    TCanvasAccess::Before(*dst);
    cairo_surface_t* img = dst->ImageSurface();
    if (!img) return false;
    cairo_surface_flush(img);
    // Source and mask are first rendered into temporaries of exactly the destination's size. The
    // loop then needs no scaling, and a transfer from a surface onto itself reads the old pixels
    // even where the rectangles overlap.
    cairo_surface_t* s = src ? RenderStretched(src, srcR, D.Width(), D.Height(), smooth) : nullptr;
    // The mask is stretched without smoothing, so no grey pixels arise between its black and white
    // areas.
    cairo_surface_t* m = mask ? RenderStretched(mask, maskR, D.Width(), D.Height(), false) : nullptr;
    uint32_t p = Rgb(brush) & 0xFFFFFF;
    for (const TRect& r : ClippedRects(dst, D, img)) {
      for (int y = r.Top; y < r.Bottom; ++y) {
        uint32_t* drow = Row(img, y);
        // The temporaries start at D's top left corner while r is in surface coordinates, hence
        // the subtraction here and for x below.
        uint32_t* srow = s ? Row(s, y - D.Top) : nullptr;
        uint32_t* mrow = m ? Row(m, y - D.Top) : nullptr;
        for (int x = r.Left; x < r.Right; ++x) {
          uint32_t sv = srow ? srow[x - D.Left] & 0xFFFFFF : 0;
          uint32_t code = fore;
          if (mrow) {
            uint32_t mv = mrow[x - D.Left];
            int lum = ((mv >> 16) & 0xFF) + ((mv >> 8) & 0xFF) + (mv & 0xFF);
            // The three channels are summed and compared with 384: grey 128 gives 384 and picks
            // the foreground operation, grey 127 gives 381 and picks the background one.
            code = lum >= 3 * 128 ? fore : back;
          }
          // The operation works on the 24 colour bits; alpha is set to opaque whatever it was
          // before.
          drow[x] = 0xFF000000u | Rop3(code, p, sv, drow[x] & 0xFFFFFF);
        }
      }
    }
    if (s) cairo_surface_destroy(s);
    if (m) cairo_surface_destroy(m);
    // Pixels were written behind cairo's back, so it must be told before it draws on or reads this
    // surface again.
    cairo_surface_mark_dirty(img);
    TCanvasAccess::After(*dst);
    return true;
  }
  // Vector surfaces: draw with the blend mode that gives the operation's result on
  // black-and-white content.
  TDrawScope d(*dst, true);
  cairo_t* cr = d.cr();
  cairo_rectangle(cr, D.Left, D.Top, D.Width(), D.Height());
  cairo_clip(cr);
  // On black and white, multiplying acts as AND, taking the lighter as OR, and the difference as
  // XOR. For 0x55 the colour painted below is white, and the difference between white and d is the
  // inverse of d.
  auto opFor = [](uint32_t code) {
    switch (code) {
      case 0x88: return CAIRO_OPERATOR_MULTIPLY;
      case 0xEE: return CAIRO_OPERATOR_LIGHTEN;
      case 0x66: return CAIRO_OPERATOR_DIFFERENCE;
      case 0x5A: return CAIRO_OPERATOR_DIFFERENCE;
      case 0x55: return CAIRO_OPERATOR_DIFFERENCE;
      default: return CAIRO_OPERATOR_OVER;
    }
  };
  if (fore == 0xAA) return true;
  cairo_set_operator(cr, opFor(fore));
  bool usesSource = src && (fore == 0xCC || fore == 0x88 || fore == 0xEE || fore == 0x66 ||
                            fore == 0x33);
  if (usesSource) {
    if (srcR.Width() == 0 || srcR.Height() == 0) return true;
    // Pattern space: device pixel (x, y) of the destination reads source pixel
    // SrcR.TopLeft + ((x, y) - D.TopLeft) * SrcR.Size / D.Size.
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(src);
    cairo_matrix_t m;
    // Cairo applies the matrix steps in reverse order of these calls: move by -D, scale, then move
    // to srcR. With D.Left 100, D width 50, srcR.Left 10 and source width 25, device x 120 becomes
    // 20, then 10, then source x 20.
    cairo_matrix_init_translate(&m, srcR.Left, srcR.Top);
    cairo_matrix_scale(&m, double(srcR.Width()) / D.Width(), double(srcR.Height()) / D.Height());
    cairo_matrix_translate(&m, -D.Left, -D.Top);
    cairo_pattern_set_matrix(pat, &m);
    cairo_pattern_set_filter(pat, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // Repeating the edge pixels stops the filter from mixing transparency into the border of the
    // stretched picture.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pat);
    // The context holds its own reference to the pattern, so this one can be dropped before
    // painting.
    cairo_pattern_destroy(pat);
    if (mask && back == 0xAA) {
      // Foreground where the mask is white: build an alpha mask from it.
      cairo_surface_t* m = RenderStretched(mask, maskR, D.Width(), D.Height(), false);
      // An A8 surface has one byte per pixel and a stride of its own, so its rows are addressed
      // through astride rather than Row, which steps over 32-bit pixels.
      cairo_surface_t* a = cairo_image_surface_create(CAIRO_FORMAT_A8, D.Width(), D.Height());
      int astride = cairo_image_surface_get_stride(a);
      uint8_t* ad = cairo_image_surface_get_data(a);
      for (int y = 0; y < D.Height(); ++y) {
        uint32_t* mr = Row(m, y);
        for (int x = 0; x < D.Width(); ++x) {
          uint32_t mv = mr[x];
          int lum = ((mv >> 16) & 0xFF) + ((mv >> 8) & 0xFF) + (mv & 0xFF);
          ad[y * astride + x] = lum >= 3 * 128 ? 255 : 0;
        }
      }
      cairo_surface_mark_dirty(a);
      cairo_mask_surface(cr, a, D.Left, D.Top);
      cairo_surface_destroy(a);
      cairo_surface_destroy(m);
    } else {
      cairo_paint(cr);
    }
    return true;
  }
  // Operations without a source paint one flat colour: black for 0x00, white for 0xFF, white for
  // 0x55 to invert through the difference operator, and the brush colour otherwise.
  TColor c = fore == 0x00 ? clBlack : fore == 0xFF ? clWhite : fore == 0x55 ? clWhite : brush;
  SetSourceColor(cr, c, 1);
  cairo_paint(cr);
  return true;
}

// A canvas's surface and the device rectangle of a logical rectangle on it.
cairo_surface_t* SourceOf(HDC src, const TRect& logical, TRect& devR) {
  // Reports the rectangle in device pixels through devR, because Blit reads the source surface
  // directly and not through the canvas's mapping.
  devR = LogicalToDevice(src, logical);
  TCanvasAccess::Before(*src);
  cairo_surface_t* s = src->ImageSurface();
  // A canvas without an image surface hands over its general surface, which cairo can still use as
  // a source. The result is borrowed and must not be destroyed by the caller.
  if (!s) s = TCanvasAccess::Surface(*src);
  if (s) cairo_surface_flush(s);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBitmapCanvas

TSize TBitmapCanvas::DeviceSize() const { return TSize{FOwner.Width(), FOwner.Height()}; }
cairo_surface_t* TBitmapCanvas::Surface() { return FOwner.Surface(); }
cairo_surface_t* TBitmapCanvas::ImageSurface() { return FOwner.Surface(); }
void TBitmapCanvas::LimitDeviceClip(cairo_t* cr) {
  // While a raster band is set, drawing is confined to the rows FRasterTop up to but not including
  // FRasterBottom. An empty band means no limit.
  if (FOwner.FRasterBottom <= FOwner.FRasterTop) return;
  cairo_rectangle(cr, 0, FOwner.FRasterTop, FOwner.FWidth, FOwner.FRasterBottom - FOwner.FRasterTop);
  cairo_clip(cr);
}
// Pending scan-line writes have to reach the surface before anything is drawn over them. AfterDraw
// then discards the line buffer, which no longer matches; without this step first, those writes
// would be lost with it.
void TBitmapCanvas::BeforeDraw() { FOwner.SyncToSurface(); }
void TBitmapCanvas::AfterDraw() { FOwner.SurfaceChanged(); }

// ---------------------------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() : FCanvas(*this) { Recreate(0, 0, pf24bit, false); }

TBitmap::TBitmap(int width, int height, TPixelFormat format) : FCanvas(*this) {
  // An empty surface is created first so that FSurface exists, and the palette is filled in before
  // the bitmap gets its real size.
  Recreate(0, 0, pf24bit, false);
  FFormat = format;
  if (format == pf8bit) FPalette = DefaultPalette256();
  if (format == pf1bit) FPalette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  Recreate(width, height, format, false);
}

TBitmap::TBitmap(int width, int height, TUnpainted) : FCanvas(*this) {
  Recreate(0, 0, pf24bit, false);
  // The last argument skips the white fill, so the pixels stay as cairo creates them, which is
  // black, until the caller draws.
  Recreate(width, height, pf24bit, false, false);
}

TBitmap::~TBitmap() {
  if (FSurface) cairo_surface_destroy(FSurface);
}

// Replaces the surface. With keep, the overlapping top left part of the old picture is carried
// over; paint applies to formats without alpha, as pf32bit starts fully transparent. Growing a
// 24-bit bitmap from 100 x 50 to 120 x 80 keeps the 100 x 50 corner and leaves the new area white.
void TBitmap::Recreate(int w, int h, TPixelFormat f, bool keep, bool paint) {
  w = std::clamp(w, 0, kMaxSide);
  h = std::clamp(h, 0, kMaxSide);
  // Writes pending in the line buffer go to the old surface first; otherwise keep would copy a
  // stale picture.
  SyncToSurface();
  cairo_surface_t* s = NewSurface(w, h, f == pf32bit);
  cairo_t* cr = cairo_create(s);
  if (f == pf32bit) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  } else if (paint) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  if (keep && FSurface) {
    // SOURCE replaces pixels together with their alpha, where OVER would blend them with the new
    // background.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, FSurface, 0, 0);
    cairo_rectangle(cr, 0, 0, std::min(w, FWidth), std::min(h, FHeight));
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  if (FSurface) cairo_surface_destroy(FSurface);
  FSurface = s;
  // Taken from the surface, not from w and h, because NewSurface may have fallen back to 0 x 0.
  FWidth = cairo_image_surface_get_width(s);
  FHeight = cairo_image_surface_get_height(s);
  FFormat = f;
  FLines.clear();
  FLinesValid = false;
  FLinesDirty = false;
  // The canvas draws on this surface, so it is told once the new one and its size are in place.
  FCanvas.SurfaceReplaced();
}

void TBitmap::SetSize(int w, int h) {
  if (w == FWidth && h == FHeight) return;
  Recreate(w, h, FFormat, true);
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
  if (f == FFormat) return;
  // An 8-bit palette of full size is kept, while a change to pf1bit resets the palette to black
  // and white.
  if (f == pf8bit && FPalette.size() != 256) FPalette = DefaultPalette256();
  if (f == pf1bit) FPalette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // Surfaces come in two kinds, with and without alpha. Crossing between them needs a new surface;
  // between the other formats the surface stays and just the layout of the scan lines changes.
  bool alphaChange = (f == pf32bit) != (FFormat == pf32bit);
  if (alphaChange) {
    TPixelFormat keepF = FFormat;
    (void)keepF;
    Recreate(FWidth, FHeight, f, true);
  } else {
    // The line buffer is still laid out in the old format, so it must be written back before
    // FFormat changes and would make it be decoded wrongly.
    SyncToSurface();
    FFormat = f;
    FLinesValid = false;
  }
  if (f == pf8bit || f == pf1bit) {
    // Quantize the pixels now.
    FillLines();
    // FillLines has reduced the pixels to palette indices. Marking the lines dirty makes the sync
    // write the palette colours back, so surface and scan lines show the same reduced picture.
    FLinesDirty = true;
    SyncToSurface();
  }
}

void TBitmap::SetPalette(const std::vector<TPaletteEntry>& p) {
  // Pending indices are resolved with the old palette first. The surface keeps those colours, and
  // the next FillLines matches them to the nearest entries of the new palette.
  SyncToSurface();
  FPalette = p;
  if (FFormat == pf8bit || FFormat == pf1bit) {
    FLinesValid = false;
  }
}

int TBitmap::BytesPerLine() const {
  // Rows are packed without padding: a width of 10 takes 2, 10, 40 or 30 bytes for 1, 8, 32 and 24
  // bits. This differs from DibStride, which rounds up to 4 bytes.
  switch (FFormat) {
    case pf1bit: return (FWidth + 7) / 8;
    case pf8bit: return FWidth;
    case pf32bit: return FWidth * 4;
    default: return FWidth * 3;
  }
}

// Rebuilds the whole line buffer from the surface in the current format. It overwrites whatever
// the buffer held, so callers run it when the lines are invalid or already synced.
void TBitmap::FillLines() const {
  int bpl = BytesPerLine();
  FLines.assign(size_t(bpl) * size_t(FHeight), 0);
  cairo_surface_flush(FSurface);
  // Remembers the palette index found for a colour, so the palette is searched once per distinct
  // colour instead of once per pixel.
  std::unordered_map<uint32_t, uint8_t> nearest;
  for (int y = 0; y < FHeight; ++y) {
    const uint32_t* src = Row(FSurface, y);
    uint8_t* dst = FLines.data() + size_t(y) * size_t(bpl);
    for (int x = 0; x < FWidth; ++x) {
      uint32_t v = src[x];
      uint8_t a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
      switch (FFormat) {
        case pf32bit:
          // Cairo stores colours multiplied by alpha and scan lines hold them plain. A stored red
          // of 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0 would divide by zero, and 255
          // needs no change.
          if (a != 0 && a != 255) {
            r = uint8_t(std::min(255, r * 255 / a));
            g = uint8_t(std::min(255, g * 255 / a));
            b = uint8_t(std::min(255, b * 255 / a));
          }
          dst[x * 4] = b; dst[x * 4 + 1] = g; dst[x * 4 + 2] = r; dst[x * 4 + 3] = a;
          break;
        case pf8bit: {
          uint32_t key = v & 0xFFFFFF;
          auto it = nearest.find(key);
          uint8_t idx;
          if (it != nearest.end()) idx = it->second;
          else nearest[key] = idx = uint8_t(Nearest(FPalette, r, g, b));
          dst[x] = idx;
          break;
        }
        case pf1bit: {
          int idx = FPalette.size() >= 2 ? Nearest(FPalette, r, g, b) : (r + g + b >= 384);
          // The leftmost pixel sits in the highest bit: x = 10 sets 0x20 in byte 1. Rows start
          // zeroed, so index 0 needs no write.
          if (idx) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
          break;
        }
        default:
          dst[x * 3] = b; dst[x * 3 + 1] = g; dst[x * 3 + 2] = r;
          break;
      }
    }
  }
  FLinesValid = true;
}

// The reverse of FillLines: turns written scan lines back into surface pixels. It is const because
// reading functions call it too, and it costs nothing unless ScanLine has handed out a row since
// the last sync.
void TBitmap::SyncToSurface() const {
  if (!FLinesDirty) return;  // nothing written: only reads, safe beside ScanLineRead
  // Dirty lines that are no longer valid are older than the surface, so they are dropped instead
  // of written over it.
  if (!FLinesValid || !FSurface) {
    FLinesDirty = false;
    return;
  }
  int bpl = BytesPerLine();
  cairo_surface_flush(FSurface);
  for (int y = 0; y < FHeight; ++y) {
    uint32_t* dst = Row(FSurface, y);
    const uint8_t* src = FLines.data() + size_t(y) * size_t(bpl);
    for (int x = 0; x < FWidth; ++x) {
      uint32_t v;
      switch (FFormat) {
        case pf32bit: {
          uint32_t b = src[x * 4], g = src[x * 4 + 1], r = src[x * 4 + 2], a = src[x * 4 + 3];
          // Multiplies the plain colour by alpha as cairo requires, rounding down: red 200 at
          // alpha 128 is stored as 200 * 128 / 255 = 100.
          v = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
          break;
        }
        case pf8bit: {
          // An index past the end of the palette takes a default entry instead of reading outside
          // the vector.
          const TPaletteEntry& e = src[x] < FPalette.size() ? FPalette[src[x]] : TPaletteEntry{};
          v = 0xFF000000u | (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
          break;
        }
        case pf1bit: {
          // Mirrors the packing in FillLines: x = 10 reads bit 5 of byte 1.
          int bit = (src[x >> 3] >> (7 - (x & 7))) & 1;
          TPaletteEntry e = bit < int(FPalette.size()) ? FPalette[size_t(bit)]
                                                       : (bit ? TPaletteEntry{255, 255, 255, 0}
                                                              : TPaletteEntry{});
          v = 0xFF000000u | (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
          break;
        }
        default:
          v = 0xFF000000u | (uint32_t(src[x * 3 + 2]) << 16) | (uint32_t(src[x * 3 + 1]) << 8) |
              src[x * 3];
          break;
      }
      dst[x] = v;
    }
  }
  cairo_surface_mark_dirty(FSurface);
  // FLinesValid stays set, since buffer and surface now agree and the lines need no rebuilding.
  FLinesDirty = false;
}

void TBitmap::SurfaceChanged() {
  // The surface is now the newer copy. Dirty is cleared too, so unsynced line writes are
  // discarded; call SyncToSurface before drawing, as BeforeDraw does.
  FLinesValid = false;
  FLinesDirty = false;
}

const uint8_t* TBitmap::ScanLineRead(int row) const {
  if (row < 0 || row >= FHeight || FWidth <= 0) return nullptr;
  // Lets several threads read rows at once: the first builds the buffer while the others wait. The
  // returned pointer is used after the lock is released, so nothing may change the bitmap
  // meanwhile.
  std::lock_guard<std::mutex> guard(FLinesLock);
  if (!FLinesValid) FillLines();
  return FLines.data() + size_t(row) * size_t(BytesPerLine());
}

uint8_t* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= FHeight || FWidth <= 0) return nullptr;
  if (!FLinesValid) FillLines();
  // Marked before the caller writes, so the next sync copies the rows to the surface. That sync
  // clears the mark, so a row must be fetched again before further writes, or they may never reach
  // the surface. Unlike ScanLineRead, this takes no lock.
  FLinesDirty = true;
  return FLines.data() + size_t(row) * size_t(BytesPerLine());
}

const uint32_t* TBitmap::SurfaceRow(int row) const {
  if (row < 0 || row >= FHeight || FWidth <= 0 || !FSurface) return nullptr;
  // The row holds cairo's own pixels, 0xAARRGGBB in native byte order, with colours multiplied by
  // alpha for pf32bit. In other formats the top byte carries no meaning.
  SyncToSurface();
  cairo_surface_flush(FSurface);
  return Row(FSurface, row);
}

cairo_surface_t* TBitmap::Surface() const {
  SyncToSurface();
  return FSurface;
}

TColor TBitmap::GetPixel(int x, int y) {
  // A position outside the bitmap gives clNone, which SetPixel mirrors by ignoring the write.
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clNone;
  SyncToSurface();
  cairo_surface_flush(FSurface);
  uint32_t v = Row(FSurface, y)[x];
  int a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
  if (FFormat == pf32bit && a != 0 && a != 255) {
    r = std::min(255, r * 255 / a);
    g = std::min(255, g * 255 / a);
    b = std::min(255, b * 255 / a);
  }
  return RGBColor(r, g, b);
}

void TBitmap::SetPixel(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  SyncToSurface();
  cairo_surface_flush(FSurface);
  // Rgb sets full alpha, so in a pf32bit bitmap the pixel becomes opaque.
  Row(FSurface, y)[x] = Rgb(c);
  cairo_surface_mark_dirty(FSurface);
  FLinesValid = false;
}

void TBitmap::Fill(TColor c) {
  SyncToSurface();
  cairo_t* cr = cairo_create(FSurface);
  // Replaces the old pixels including their alpha instead of blending with them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetSourceColor(cr, c, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  FLinesValid = false;
  FLinesDirty = false;
}

void TBitmap::Assign(const TBitmap& source) {
  // Recreate below discards the current picture, so assigning a bitmap to itself would erase it.
  if (&source == this) return;
  FPalette = source.FPalette;
  Recreate(source.FWidth, source.FHeight, source.FFormat, false);
  cairo_t* cr = cairo_create(FSurface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  // Surface() first brings the source's pending scan-line writes into its surface, so they are
  // part of the copy.
  cairo_set_source_surface(cr, source.Surface(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  Transparent = source.Transparent;
  TransparentColor = source.TransparentColor;
}

void TBitmap::DrawInto(TCanvas& canvas, const TRect& dest) const {
  if (Empty() || dest.Width() == 0 || dest.Height() == 0) return;
  cairo_surface_t* src = Surface();
  cairo_surface_t* keyed = nullptr;
  if (Transparent && TransparentColor != clNone) {
    // Pixels of the transparent colour become fully transparent.
    keyed = NewSurface(FWidth, FHeight, true);
    // The comparison covers the 24 colour bits, because the top byte of a surface without alpha is
    // undefined. For the same reason pixels that are kept get full alpha set explicitly.
    uint32_t key = Rgb(TransparentColor) & 0xFFFFFF;
    cairo_surface_flush(src);
    for (int y = 0; y < FHeight; ++y) {
      uint32_t* s = Row(src, y);
      uint32_t* d = Row(keyed, y);
      for (int x = 0; x < FWidth; ++x) d[x] = (s[x] & 0xFFFFFF) == key ? 0 : (s[x] | 0xFF000000u);
    }
    cairo_surface_mark_dirty(keyed);
    src = keyed;
  }
  {
    TDrawScope d(canvas);
    cairo_t* cr = d.cr();
    cairo_rectangle(cr, dest.Left, dest.Top, dest.Width(), dest.Height());
    cairo_clip(cr);
    // Translate and scale map the bitmap's 0..FWidth and 0..FHeight onto dest, so the source is
    // placed at the origin.
    cairo_translate(cr, dest.Left, dest.Top);
    cairo_scale(cr, double(dest.Width()) / FWidth, double(dest.Height()) / FHeight);
    cairo_set_source_surface(cr, src, 0, 0);
    bool smooth = canvas.State().StretchMode == HALFTONE;
    cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
  }
  if (keyed) cairo_surface_destroy(keyed);
}

// ---------------------------------------------------------------------------------------------
// Block transfers

bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, uint32_t rop) {
  // Equal source and destination sizes in logical units; the device sizes may still differ if the
  // two canvases map units differently, and Blit then stretches.
  return StretchBlt(dst, x, y, w, h, src, xs, ys, w, h, rop);
}

bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs,
                uint32_t rop) {
  if (!dst) return false;
  // The truth table Rop3 works from sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC. The
  // same code goes in for foreground and background, since there is no mask.
  uint32_t code = (rop >> 16) & 0xFF;
  TRect sr;
  cairo_surface_t* s = nullptr;
  if (src) s = SourceOf(src, TRect{xs, ys, xs + ws, ys + hs}, sr);
  return Blit(dst, TRect{x, y, x + w, y + h}, s, sr, code, code, nullptr, TRect{});
}

bool MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, HDC mask, int xm,
             int ym, uint32_t rop4) {
  if (!dst) return false;
  // The foreground code is in bits 16 to 23 and the background code in bits 24 to 31. 0xAACC0020
  // copies the source where the mask is white and keeps the destination elsewhere.
  uint32_t fore = (rop4 >> 16) & 0xFF, back = (rop4 >> 24) & 0xFF;
  TRect sr, mr;
  cairo_surface_t* s = src ? SourceOf(src, TRect{xs, ys, xs + w, ys + h}, sr) : nullptr;
  cairo_surface_t* m = nullptr;
  if (mask) {
    // The mask is addressed in its own device pixels, unscaled.
    TCanvasAccess::Before(*mask);
    m = mask->ImageSurface();
    TRect d = LogicalToDevice(dst, TRect{x, y, x + w, y + h});
    // The mask rectangle gets the destination's device size, so one mask pixel covers one device
    // pixel.
    mr = TRect{xm, ym, xm + d.Width(), ym + d.Height()};
  }
  // Without a usable mask image the foreground operation applies to the whole rectangle.
  return Blit(dst, TRect{x, y, x + w, y + h}, s, sr, fore, m ? back : fore, m, mr);
}

void TransparentStretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys,
                           int ws, int hs, HDC mask, int xm, int ym) {
  if (!dst || !src) return;
  TRect sr, mr;
  cairo_surface_t* s = SourceOf(src, TRect{xs, ys, xs + ws, ys + hs}, sr);
  cairo_surface_t* m = nullptr;
  // The mask rectangle has the source's logical size, so both are stretched to the destination
  // together.
  if (mask) m = SourceOf(mask, TRect{xm, ym, xm + ws, ym + hs}, mr);
  // White in the mask keeps the destination, black takes the source.
  Blit(dst, TRect{x, y, x + w, y + h}, s, sr, 0xAA, 0xCC, m, mr);
}

bool PatBlt(HDC dc, int x, int y, int w, int h, uint32_t rop) {
  if (!dc) return false;
  uint32_t code = (rop >> 16) & 0xFF;
  // With no source, Blit combines the brush colour and the destination; the brush acts as a solid
  // pattern.
  return Blit(dc, TRect{x, y, x + w, y + h}, nullptr, TRect{}, code, code, nullptr, TRect{});
}

int SetStretchBltMode(HDC dc, int mode) {
  if (!dc) return 0;
  // The previous mode is returned so that the caller can restore it. HALFTONE turns on smooth
  // filtering in Blit and DrawInto; other modes take the nearest pixel.
  int old = dc->State().StretchMode;
  dc->State().StretchMode = mode;
  return old;
}

// Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes rather than 15.
int DibStride(int width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

int StretchDIBits(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs,
                  const void* bits, const TBitmapInfoHeader& info, unsigned, uint32_t rop) {
  if (!dc || !bits || info.biWidth <= 0 || info.biHeight == 0 ||
      (info.biBitCount != 24 && info.biBitCount != 32))
    return 0;
  int W = std::min(info.biWidth, kMaxSide), H = std::min(std::abs(info.biHeight), kMaxSide);
  // Uses the full biWidth, because the rows in memory keep their length even when W is cut to
  // kMaxSide.
  int stride = DibStride(info.biWidth, info.biBitCount);
  bool alpha = info.biBitCount == 32;
  cairo_surface_t* s = NewSurface(W, H, false);
  const uint8_t* p = static_cast<const uint8_t*>(bits);
  for (int row = 0; row < H; ++row) {
    // Bottom-up unless the height is negative.
    int srcRow = info.biHeight > 0 ? H - 1 - row : row;
    const uint8_t* line = p + size_t(srcRow) * size_t(stride);
    uint32_t* d = Row(s, row);
    for (int i = 0; i < W; ++i) {
      // Bytes are stored blue, green, red. The alpha flag just selects the pixel size here; a
      // fourth byte is skipped and the pixel is made opaque.
      const uint8_t* px = line + i * (alpha ? 4 : 3);
      d[i] = 0xFF000000u | (uint32_t(px[2]) << 16) | (uint32_t(px[1]) << 8) | px[0];
    }
  }
  cairo_surface_mark_dirty(s);
  // Source coordinates count rows from the bottom for bottom-up blocks.
  int top = info.biHeight > 0 ? H - (ys + hs) : ys;
  uint32_t code = (rop >> 16) & 0xFF;
  Blit(dc, TRect{x, y, x + w, y + h}, s, TRect{xs, top, xs + ws, top + hs}, code, code, nullptr,
       TRect{});
  cairo_surface_destroy(s);
  return hs;
}

void DrawAlphaPixels(HDC dc, const TRect& dest, const uint8_t* bgra, int width, int height,
                     int constAlpha) {
  if (!dc || !bgra || width <= 0 || height <= 0 || dest.Width() == 0 || dest.Height() == 0) return;
  width = std::min(width, kMaxSide);
  height = std::min(height, kMaxSide);
  cairo_surface_t* s = NewSurface(width, height, true);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bgra + size_t(y) * size_t(width) * 4;
    uint32_t* d = Row(s, y);
    for (int x = 0; x < width; ++x) {
      uint32_t b = src[x * 4], g = src[x * 4 + 1], r = src[x * 4 + 2], a = src[x * 4 + 3];
      // The input has plain colours, and cairo's ARGB32 needs them multiplied by alpha.
      d[x] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
    }
  }
  cairo_surface_mark_dirty(s);
  {
    TDrawScope d(*dc);
    cairo_t* cr = d.cr();
    cairo_rectangle(cr, dest.Left, dest.Top, dest.Width(), dest.Height());
    cairo_clip(cr);
    cairo_translate(cr, dest.Left, dest.Top);
    cairo_scale(cr, double(dest.Width()) / width, double(dest.Height()) / height);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // The constant alpha multiplies the alpha of each pixel; values outside 0..255 are clamped,
    // and 255 leaves the pixels' own alpha unchanged.
    cairo_paint_with_alpha(cr, std::clamp(constAlpha, 0, 255) / 255.0);
  }
  cairo_surface_destroy(s);
}

bool AlphaBlend(HDC dst, int x, int y, int w, int h, TBitmap& src, int xs, int ys, int ws,
                int hs, int constAlpha) {
  if (!dst || ws <= 0 || hs <= 0 || w == 0 || h == 0) return false;
  cairo_surface_t* s = src.Surface();
  TDrawScope d(*dst);
  cairo_t* cr = d.cr();
  cairo_rectangle(cr, x, y, w, h);
  // The whole bitmap is the source, so without this clip the parts outside the xs, ys, ws, hs
  // rectangle would be painted around the target.
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, double(w) / ws, double(h) / hs);
  // The offset counts in source pixels because the scale is already set; it puts source point (xs,
  // ys) at (x, y).
  cairo_set_source_surface(cr, s, -xs, -ys);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr, std::clamp(constAlpha, 0, 255) / 255.0);
  return true;
}

void InitFullBg(std::unique_ptr<TBitmap>& bitmap, int w, int h, bool) {
  // An existing bitmap is reused. SetSize keeps its overlapping pixels and does nothing when the
  // size matches, so the caller must paint the background itself. Both sides are at least 2.
  if (!bitmap) bitmap = std::make_unique<TBitmap>();
  if (bitmap->PixelFormat() != pf24bit) bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(std::max(w, 2), std::max(h, 2));
}

// The point (x, y) is the bottom left corner of the bounding square and r its full side: 10, 20, 6
// draws the ellipse in 10, 14, 16, 20.
void Circle(TCanvas& canvas, int x, int y, int r) { canvas.Ellipse(x, y - r, x + r, y); }

// ---- PNG output -------------------------------------------------------------------------------

namespace {

void PngWriteToFile(png_structp Png, png_bytep Data, png_size_t Length) {
  // png_error does not return; it jumps to the setjmp point in WritePng, which cleans up and
  // reports failure.
  if (std::fwrite(Data, 1, Length, static_cast<FILE*>(png_get_io_ptr(Png))) != Length)
    png_error(Png, "write error");
}

void PngWriteToBytes(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
  Out->insert(Out->end(), Data, Data + Length);
}

// Passed explicitly because libpng otherwise installs a default that treats the io pointer as a
// FILE, which is wrong when writing to a byte vector.
void PngFlushNothing(png_structp) {}

// Encodes the bitmap through Write (with Io as its pointer); false when libpng fails.
bool WritePng(const TBitmap& Bitmap, png_rw_ptr Write, void* Io) {
  const int W = Bitmap.Width(), H = Bitmap.Height();
  if (W <= 0 || H <= 0) return false;
  const bool Alpha = Bitmap.PixelFormat() == pf32bit;
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
  // Constructed ahead of setjmp, so a jump back does not skip over its construction and it is
  // destroyed normally on return.
  std::vector<uint8_t> Line(size_t(W) * (Alpha ? 4 : 3));
  if (!Png || !Info) {
    if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(Png))) {  // libpng failed (a write error): it jumps back here
    png_destroy_write_struct(&Png, &Info);
    return false;
  }
  png_set_write_fn(Png, Io, Write, PngFlushNothing);
  png_set_IHDR(Png, Info, png_uint_32(W), png_uint_32(H), 8,
               Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // No row filter and the lowest compression level trade a larger file for quick encoding.
  png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(Png, 1);
  png_write_info(Png, Info);
  for (int Y = 0; Y < H; ++Y) {
    // The first call also brings pending scan-line writes into the surface.
    const uint32_t* Px = Bitmap.SurfaceRow(Y);
    uint8_t* D = Line.data();
    for (int X = 0; X < W; ++X) {
      const uint32_t V = Px[X];
      uint32_t R = (V >> 16) & 0xFF, G = (V >> 8) & 0xFF, B = V & 0xFF;
      if (Alpha) {
        const uint32_t A = V >> 24;
        if (A != 0 && A != 255) {
          // PNG stores plain colours, so the multiplication by alpha is undone with rounding to
          // nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
          R = (R * 255 + A / 2) / A;
          G = (G * 255 + A / 2) / A;
          B = (B * 255 + A / 2) / A;
        }
        *D++ = uint8_t(std::min<uint32_t>(R, 255));
        *D++ = uint8_t(std::min<uint32_t>(G, 255));
        *D++ = uint8_t(std::min<uint32_t>(B, 255));
        *D++ = uint8_t(A);
      } else {
        *D++ = uint8_t(R);
        *D++ = uint8_t(G);
        *D++ = uint8_t(B);
      }
    }
    png_write_row(Png, Line.data());
  }
  png_write_end(Png, Info);
  png_destroy_write_struct(&Png, &Info);
  return true;
}

}  // namespace

bool SavePng(const TBitmap& Bitmap, const std::string& FileName) {
  // Checked before opening, so an empty bitmap neither creates a file nor truncates an existing
  // one.
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return false;
  FILE* F = std::fopen(FileName.c_str(), "wb");
  if (!F) return false;
  bool Ok = WritePng(Bitmap, PngWriteToFile, F);
  // Buffered data may not reach the disk until the close, so a failing close counts as a failed
  // save, and the incomplete file is removed.
  if (std::fclose(F) != 0) Ok = false;
  if (!Ok) std::remove(FileName.c_str());
  return Ok;
}

bool SavePngBytes(const TBitmap& Bitmap, std::vector<uint8_t>& Out) {
  Out.clear();
  if (!WritePng(Bitmap, PngWriteToBytes, &Out)) {
    // Bytes written before the failure are dropped, so the caller gets a complete PNG or an empty
    // vector.
    Out.clear();
    return false;
  }
  return true;
}

}  // namespace pagivo
