// Bitmaps: pixel blocks kept in a cairo image surface, with a canvas for drawing and a
// scan-line view for direct pixel work.
//
// The scan-line view is copy-in/copy-out: ScanLine(row) hands out a row of a buffer in the
// bitmap's own pixel format (pf24bit: Width * 3 bytes blue, green, red; pf32bit: Width * 4
// bytes blue, green, red, alpha, not premultiplied; pf8bit: palette indexes; pf1bit: one bit
// a pixel, most significant first, 1 = palette entry 1), filled from the surface on first use.
// Changes made through the pointers are written back before the bitmap is next drawn on or
// drawn from. Pointers stay valid until the next drawing on the bitmap or the next resize.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace pagivo {

enum TPixelFormat { pfDevice, pf1bit, pf8bit, pf24bit, pf32bit };

struct TPaletteEntry {
  uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};

class TBitmap;

// The canvas of a bitmap.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap& owner) : FOwner(owner) {}
  TSize DeviceSize() const override;
  bool IsRaster() const override { return true; }
  cairo_surface_t* ImageSurface() override;

 protected:
  cairo_surface_t* Surface() override;
  void LimitDeviceClip(cairo_t* cr) override;
  void BeforeDraw() override;
  void AfterDraw() override;

 private:
  friend class TBitmap;
  void SurfaceReplaced() { ResetContext(); }
  TBitmap& FOwner;
};

class TBitmap : public TGraphic, public TGdiObject {
 public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = pf24bit);
  // A 24-bit bitmap whose pixels are not painted white first (they read black): for a caller
  // that paints every row before it reads it, so that a tall band of which a few rows are
  // painted costs those rows only.
  enum TUnpainted { Unpainted };
  TBitmap(int width, int height, TUnpainted);
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;
  ~TBitmap() override;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Resizing keeps the pixels that still fit; new pixels are white.
  void SetWidth(int w) { SetSize(w, FHeight); }
  void SetHeight(int h) { SetSize(FWidth, h); }
  void SetSize(int w, int h);
  TPixelFormat PixelFormat() const { return FFormat; }
  // Changing the format converts the pixels (to the palette's nearest entry for pf8bit, to
  // black and white for pf1bit).
  void SetPixelFormat(TPixelFormat f);
  bool Monochrome() const { return FFormat == pf1bit; }
  void SetMonochrome(bool v) { SetPixelFormat(v ? pf1bit : pf24bit); }
  // The palette of pf8bit (256 entries, a fixed colour cube by default) and pf1bit (black,
  // white) bitmaps.
  std::vector<TPaletteEntry>& Palette() { return FPalette; }
  void SetPalette(const std::vector<TPaletteEntry>& p);
  // Transparent drawing: with Transparent set, pixels of TransparentColor are not drawn.
  bool Transparent = false;
  TColor TransparentColor = clNone;
  // Whether the alpha of a pf32bit bitmap is used when drawing it (else it draws opaque).
  bool AlphaUsed() const { return FFormat == pf32bit; }

  TCanvas& Canvas() { return FCanvas; }
  HDC Handle() { return FCanvas.Handle(); }

  // Pointer to row Row (0 = top) in the bitmap's pixel format; nullptr outside the bitmap.
  uint8_t* ScanLine(int row);
  // The same for reading only: the surface is not written back afterwards, so one bitmap
  // (the built-in pictures every document shares) may be read from several threads at once.
  const uint8_t* ScanLineRead(int row) const;
  // Bytes of one scan line in the current format.
  int BytesPerLine() const;
  // Row Row of the surface itself, read only and without a copy: one 32-bit value a pixel,
  // red, green and blue in bits 16-23, 8-15 and 0-7 (premultiplied by the alpha in bits 24-31
  // for pf32bit, undefined bits 24-31 otherwise). nullptr outside the bitmap. Valid until the
  // bitmap is next drawn on, resized or written through ScanLine.
  const uint32_t* SurfaceRow(int row) const;

  TColor GetPixel(int x, int y);
  void SetPixel(int x, int y, TColor c);
  // Fills the whole bitmap with one colour.
  void Fill(TColor c);
  // Drawing through the canvas reaches only rows [Top, Bottom) until the rows are set again
  // (Bottom <= Top: every row), so that a caller that reads a few rows pays for painting
  // those only. The clip box the canvas reports is not changed by it.
  void SetRasterRows(int Top, int Bottom) {
    FRasterTop = Top;
    FRasterBottom = Bottom;
  }
  void Assign(const TBitmap& source);

  void DrawInto(TCanvas& canvas, const TRect& dest) const override;

  // The pixels as a cairo surface (RGB24, or ARGB32 for pf32bit), scan-line changes written
  // back.
  cairo_surface_t* Surface() const;

 private:
  friend class TBitmapCanvas;
  void SyncToSurface() const;   // scan-line buffer -> surface when it was handed out
  void SurfaceChanged();        // drawing happened: drop the scan-line buffer
  void FillLines() const;       // surface -> scan-line buffer
  void Recreate(int w, int h, TPixelFormat f, bool keep, bool paint = true);

  int FWidth = 0, FHeight = 0;
  int FRasterTop = 0, FRasterBottom = 0;
  TPixelFormat FFormat = pf24bit;
  std::vector<TPaletteEntry> FPalette;
  mutable cairo_surface_t* FSurface = nullptr;
  mutable std::vector<uint8_t> FLines;
  mutable bool FLinesValid = false;
  mutable bool FLinesDirty = false;
  mutable std::mutex FLinesLock;  // ScanLineRead's filling of FLines
  TBitmapCanvas FCanvas;
};

// A device-independent pixel block header for StretchDIBits: BitCount 24 (blue, green, red)
// or 32 (blue, green, red, alpha); rows padded to 4 bytes; a positive Height stores rows from
// the bottom, a negative one from the top.
struct TBitmapInfoHeader {
  int biWidth = 0;
  int biHeight = 0;
  int biBitCount = 24;
};
enum { DIB_RGB_COLORS = 0 };
int DibStride(int width, int bitCount);

// Copies (scaled) pixel data into the canvas; returns the number of rows drawn, 0 on bad input.
int StretchDIBits(HDC dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs,
                  const void* bits, const TBitmapInfoHeader& info, unsigned usage, uint32_t rop);

// Draws 32-bit pixel data (Width * Height pixels, blue, green, red, alpha, not premultiplied,
// rows from the top, stride Width * 4) scaled into Dest, blending by its alpha; ConstAlpha
// (0..255) multiplies it.
void DrawAlphaPixels(HDC dc, const TRect& dest, const uint8_t* bgra, int width, int height,
                     int constAlpha = 255);
// AlphaBlend from a pf32bit bitmap (its alpha) or any bitmap (constant alpha only).
bool AlphaBlend(HDC dst, int x, int y, int w, int h, TBitmap& src, int xs, int ys, int ws,
                int hs, int constAlpha = 255);

// Writes the bitmap as a PNG file (8-bit RGB, or RGBA for pf32bit) with libpng: no row
// filter and a fast zlib level, so big pages are quick to write. False when the file cannot
// be written (a partial file is removed).
bool SavePng(const TBitmap& Bitmap, const std::string& FileName);
// The same PNG into Out (false, Out empty, when libpng fails).
bool SavePngBytes(const TBitmap& Bitmap, std::vector<uint8_t>& Out);

// Creates Bitmap (pf24bit) when absent and sizes it to max(W, 2) x max(H, 2).
void InitFullBg(std::unique_ptr<TBitmap>& bitmap, int w, int h, bool dib = true);
// The ellipse of a list bullet: the box from (X, Y - R) to (X + R, Y).
void Circle(TCanvas& canvas, int x, int y, int r);

// Draws Bitmap into Dest with Mask (monochrome, white = transparent) masking it out, as the
// transparent stretch of images does.
void TransparentStretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys,
                           int ws, int hs, HDC mask, int xm, int ym);

}  // namespace pagivo
