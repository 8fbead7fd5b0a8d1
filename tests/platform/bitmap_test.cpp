// Bitmaps: the scan-line view, pixel formats, raster operations and pixel-block drawing.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/device.h"

using namespace pagivo;

TEST(BitmapScanLines, TwentyFourBitRowsAreBlueGreenRedFromTheTop) {
  TBitmap b(5, 3);
  // Rows are packed: 5 pixels of 3 bytes make exactly 15, not rounded up to a multiple of four.
  EXPECT_EQ(b.BytesPerLine(), 15);
  b.Canvas().Brush().Color = RGBColor(10, 20, 30);
  b.Canvas().FillRect(TRect{0, 0, 5, 1});  // the top row
  const uint8_t* top = b.ScanLine(0);
  EXPECT_EQ(top[0], 30);  // blue
  EXPECT_EQ(top[1], 20);  // green
  EXPECT_EQ(top[2], 10);  // red
  // Row 1 lies outside the filled rectangle and still has the white of a new bitmap.
  EXPECT_EQ(b.ScanLine(1)[0], 255);
  EXPECT_EQ(b.ScanLine(3), nullptr);
  EXPECT_EQ(b.ScanLine(-1), nullptr);
  // Writing through the scan line shows in later drawing and pixel reads.
  uint8_t* mid = b.ScanLine(1);
  // Byte 12 is the blue byte of pixel 4, the last in the row, so the three writes fill bytes 12 to
  // 14 and give red 200.
  mid[3 * 4 + 0] = 0;
  mid[3 * 4 + 1] = 0;
  mid[3 * 4 + 2] = 200;
  EXPECT_EQ(b.GetPixel(4, 1), RGBColor(200, 0, 0));
  TBitmap copy(5, 3);
  copy.Canvas().Draw(0, 0, b);
  EXPECT_EQ(copy.GetPixel(4, 1), RGBColor(200, 0, 0));
  EXPECT_EQ(copy.GetPixel(2, 0), RGBColor(10, 20, 30));
  // Drawing after a scan-line write keeps the write.
  b.ScanLine(2)[0] = 0;
  b.Canvas().Brush().Color = clBlack;
  b.Canvas().FillRect(TRect{4, 2, 5, 3});
  // Only the blue byte of a white pixel was cleared, which leaves yellow. The fill covers column 4
  // alone, so this pixel shows whether the later drawing lost the raw write.
  EXPECT_EQ(b.GetPixel(0, 2), RGBColor(255, 255, 0));
  EXPECT_EQ(b.GetPixel(4, 2), clBlack);
}

TEST(BitmapScanLines, ResizeKeepsPixelsAndNewAreaIsWhite) {
  TBitmap b(4, 4);
  b.SetPixel(1, 1, clRed);
  b.SetSize(8, 6);
  EXPECT_EQ(b.Width(), 8);
  EXPECT_EQ(b.Height(), 6);
  EXPECT_EQ(b.GetPixel(1, 1), clRed);
  EXPECT_EQ(b.GetPixel(7, 5), clWhite);
  // A zero size is accepted and leaves an empty bitmap, in which even row 0 is out of range.
  b.SetSize(0, 0);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.ScanLine(0), nullptr);
  // Sizes beyond the surface limit are clamped, not a crash.
  TBitmap huge;
  huge.SetSize(100000, 1);
  EXPECT_EQ(huge.Width(), 32767);
}

TEST(BitmapFormats, EightBitAndMonochromeScanLines) {
  TBitmap mono(10, 2, pf1bit);
  // Ten one-bit pixels round up to two whole bytes, with no padding to a wider unit.
  EXPECT_EQ(mono.BytesPerLine(), 2);
  mono.Canvas().Brush().Color = clBlack;
  mono.Canvas().FillRect(TRect{0, 0, 3, 1});
  // 1 = white; the first three pixels black: 0001 1111 11..
  EXPECT_EQ(mono.ScanLine(0)[0], 0x1F);
  // Pixels 8 and 9 are the top two bits of the second byte. The other six bits belong to no pixel,
  // so the mask leaves them out.
  EXPECT_EQ(mono.ScanLine(0)[1] & 0xC0, 0xC0);
  mono.ScanLine(1)[0] = 0x7F;  // pixel (0, 1) black
  EXPECT_EQ(mono.GetPixel(0, 1), clBlack);
  EXPECT_EQ(mono.GetPixel(1, 1), clWhite);

  TBitmap pal(4, 1, pf8bit);
  ASSERT_EQ(pal.Palette().size(), 256u);
  pal.SetPixel(0, 0, clRed);
  // The index chosen for red is not fixed by the test. It is looked up in the palette, then
  // written by hand to a second pixel to check the way back from index to colour.
  uint8_t idx = pal.ScanLine(0)[0];
  const TPaletteEntry& e = pal.Palette()[idx];
  EXPECT_EQ(e.peRed, 255);
  EXPECT_EQ(e.peGreen, 0);
  pal.ScanLine(0)[1] = idx;
  EXPECT_EQ(pal.GetPixel(1, 0), clRed);
  // Converting a colour picture to monochrome makes it black and white.
  TBitmap c(2, 1);
  c.SetPixel(0, 0, RGBColor(30, 30, 30));
  c.SetPixel(1, 0, RGBColor(220, 220, 220));
  // The two greys lie far from the middle on either side, so the test does not pin down the exact
  // threshold.
  c.SetPixelFormat(pf1bit);
  EXPECT_EQ(c.GetPixel(0, 0), clBlack);
  EXPECT_EQ(c.GetPixel(1, 0), clWhite);
}

TEST(RasterOps, CombineSourceAndDestinationPixels) {
  // Destination 0x0F0F0F-ish, source 0x3C3C3C-ish, per channel bit patterns.
  const uint8_t D = 0x0F, S = 0x3C;
  struct Case { uint32_t rop; uint8_t expect; };
  // The patterns 0011 1100 and 0000 1111 hold all four pairs of source and destination bits, so
  // one pixel checks an operation's whole truth table. For example SRCERASE gives 0x3C & 0xF0 =
  // 0x30 and MERGEPAINT gives 0xC3 | 0x0F = 0xCF. The casts are needed because ~ works on int and
  // its negative result may not be narrowed inside braces.
  const Case cases[] = {
      {SRCCOPY, S},           {SRCAND, S & D},          {SRCPAINT, S | D},
      {SRCINVERT, S ^ D},     {NOTSRCCOPY, uint8_t(~S)}, {SRCERASE, uint8_t(S & ~D)},
      {DSTINVERT, uint8_t(~D)}, {BLACKNESS, 0},           {WHITENESS, 0xFF},
      {MERGEPAINT, uint8_t(~S | D)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop);
    TBitmap dst(4, 4), src(4, 4);
    dst.Fill(RGBColor(D, D, D));
    src.Fill(RGBColor(S, S, S));
    // The 2 x 2 block covers (1, 1) to (2, 2), so the corners (0, 0) and (3, 3) must keep the
    // destination colour.
    ASSERT_TRUE(BitBlt(dst.Handle(), 1, 1, 2, 2, src.Handle(), 0, 0, c.rop));
    EXPECT_EQ(dst.GetPixel(1, 1), RGBColor(c.expect, c.expect, c.expect));
    EXPECT_EQ(dst.GetPixel(2, 2), RGBColor(c.expect, c.expect, c.expect));
    EXPECT_EQ(dst.GetPixel(0, 0), RGBColor(D, D, D));
    EXPECT_EQ(dst.GetPixel(3, 3), RGBColor(D, D, D));
  }
}

TEST(RasterOps, PatBltUsesTheBrush) {
  TBitmap b(4, 1);
  b.Fill(RGBColor(0xF0, 0x0F, 0x00));
  b.Canvas().Brush().Color = RGBColor(0xFF, 0xFF, 0x0F);
  PatBlt(b.Handle(), 0, 0, 1, 1, PATCOPY);
  PatBlt(b.Handle(), 1, 0, 1, 1, PATINVERT);
  PatBlt(b.Handle(), 2, 0, 1, 1, DSTINVERT);
  EXPECT_EQ(b.GetPixel(0, 0), RGBColor(0xFF, 0xFF, 0x0F));
  // Brush XOR destination, by channel: FF ^ F0 = 0F, FF ^ 0F = F0, 0F ^ 00 = 0F.
  EXPECT_EQ(b.GetPixel(1, 0), RGBColor(0x0F, 0xF0, 0x0F));
  // DSTINVERT takes no part of the brush: the inverse of F0, 0F, 00 is 0F, F0, FF.
  EXPECT_EQ(b.GetPixel(2, 0), RGBColor(0x0F, 0xF0, 0xFF));
  EXPECT_EQ(b.GetPixel(3, 0), RGBColor(0xF0, 0x0F, 0x00));
}

TEST(RasterOps, TransparentDrawingThroughAMask) {
  // The classic two-step transparent copy: AND with the mask, then OR the masked image.
  TBitmap dst(3, 1), img(3, 1), mask(3, 1, pf1bit);
  dst.Fill(clBlue);
  img.Fill(clBlack);
  img.SetPixel(1, 0, clRed);   // only the middle pixel is opaque
  mask.Fill(clWhite);
  mask.SetPixel(1, 0, clBlack);  // mask: black where the image shows
  // White mask pixels are all ones and keep the blue; the black one clears the middle pixel to
  // zero. This has to come before the OR: the other way round, the mask would wipe out the red
  // just drawn.
  BitBlt(dst.Handle(), 0, 0, 3, 1, mask.Handle(), 0, 0, SRCAND);
  // The image is black outside its opaque pixel, and OR with black changes nothing there.
  BitBlt(dst.Handle(), 0, 0, 3, 1, img.Handle(), 0, 0, SRCPAINT);
  EXPECT_EQ(dst.GetPixel(0, 0), clBlue);
  EXPECT_EQ(dst.GetPixel(1, 0), clRed);
  EXPECT_EQ(dst.GetPixel(2, 0), clBlue);
  // MaskBlt: foreground (source copy) where the mask is white, destination kept elsewhere.
  TBitmap d2(3, 1), m2(3, 1, pf1bit), s2(3, 1);
  d2.Fill(clBlue);
  s2.Fill(clLime);
  m2.Fill(clBlack);
  m2.SetPixel(2, 0, clWhite);
  MaskBlt(d2.Handle(), 0, 0, 3, 1, s2.Handle(), 0, 0, m2.Handle(), 0, 0,
          MAKEROP4(SRCCOPY, DSTCOPY));
  EXPECT_EQ(d2.GetPixel(0, 0), clBlue);
  EXPECT_EQ(d2.GetPixel(2, 0), clLime);
}

TEST(RasterOps, StretchBltScalesAndRespectsTheClip) {
  TBitmap src(2, 2), dst(8, 8);
  src.SetPixel(0, 0, clRed);
  src.SetPixel(1, 1, clBlue);
  IntersectClipRect(dst.Handle(), 0, 0, 6, 8);
  // Each source pixel becomes a 4 x 4 block. Pixels (3, 3) and (4, 4) touch at the block corner
  // and must be pure red and pure blue, so the scaling may not blend neighbours.
  StretchBlt(dst.Handle(), 0, 0, 8, 8, src.Handle(), 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.GetPixel(0, 0), clRed);
  EXPECT_EQ(dst.GetPixel(3, 3), clRed);
  EXPECT_EQ(dst.GetPixel(4, 4), clBlue);
  EXPECT_EQ(dst.GetPixel(5, 7), clBlue);
  // Without the clip this would be blue, as source pixel (1, 1) covers columns 4 to 7.
  EXPECT_EQ(dst.GetPixel(6, 7), clWhite);  // clipped away
}

TEST(PixelBlocks, StretchDIBitsReadsBottomUpAndTopDownRows) {
  // A 2 x 2 block: 24 bits, rows padded to 8 bytes.
  const uint8_t bits[16] = {0, 0, 255, 0, 255, 0, 0, 0,   // first stored row: red, green
                            255, 0, 0, 0, 0, 0, 0, 0};    // second: blue, black
  for (int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    TBitmap b(4, 4);
    TBitmapInfoHeader h;
    h.biWidth = 2;
    h.biHeight = 2 * sign;
    h.biBitCount = 24;
    // The result is the number of source rows used, 2, and not the 4 rows painted.
    EXPECT_EQ(StretchDIBits(b.Handle(), 0, 0, 4, 4, 0, 0, 2, 2, bits, h, DIB_RGB_COLORS, SRCCOPY), 2);
    // Bottom-up (positive height): the first stored row is the bottom one.
    TColor top = sign > 0 ? clBlue : clRed, bottom = sign > 0 ? clRed : clBlue;
    EXPECT_EQ(b.GetPixel(0, 0), top);
    EXPECT_EQ(b.GetPixel(0, 3), bottom);
    // Green is the right-hand pixel of the first stored row, so it lands at the bottom right for
    // bottom-up rows and at the top right for top-down ones.
    EXPECT_EQ(b.GetPixel(3, sign > 0 ? 3 : 0), clLime);
  }
  TBitmap b(2, 2);
  TBitmapInfoHeader bad;
  // A header whose size and bit count were not filled in draws nothing and gives 0 rows.
  EXPECT_EQ(StretchDIBits(b.Handle(), 0, 0, 2, 2, 0, 0, 2, 2, bits, bad, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(b.Handle(), 0, 0, 2, 2, 0, 0, 2, 2, nullptr, bad, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(PixelBlocks, AlphaPixelsBlendOverTheCanvas) {
  TBitmap b(2, 1);
  b.Fill(clWhite);
  // Opaque red, then half-transparent black.
  const uint8_t px[8] = {0, 0, 255, 255, 0, 0, 0, 128};
  DrawAlphaPixels(b.Handle(), TRect{0, 0, 2, 1}, px, 2, 1);
  EXPECT_EQ(b.GetPixel(0, 0), clRed);
  TColor half = b.GetPixel(1, 0);
  // White under black at alpha 128 leaves 255 * (255 - 128) / 255 = 127; the tolerance allows for
  // rounding.
  EXPECT_NEAR(GetRValue(half), 127, 2);
  EXPECT_EQ(GetRValue(half), GetBValue(half));
  // A 32-bit bitmap keeps its alpha when drawn.
  TBitmap a(1, 1, pf32bit);
  uint8_t* line = a.ScanLine(0);
  // The colour bytes are not scaled by alpha. If they were simply added to the target, this pixel
  // would turn the lime into cyan.
  line[0] = 255; line[1] = 0; line[2] = 0; line[3] = 0;  // blue, fully transparent
  TBitmap dst(1, 1);
  dst.Fill(clLime);
  dst.Canvas().Draw(0, 0, a);
  EXPECT_EQ(dst.GetPixel(0, 0), clLime);
  line = a.ScanLine(0);
  // Only the alpha changes; the blue stored earlier must still be there for the second drawing.
  line[3] = 255;
  dst.Canvas().Draw(0, 0, a);
  EXPECT_EQ(dst.GetPixel(0, 0), clBlue);
}

TEST(BitmapDrawing, TransparentColourIsLeftOut) {
  TBitmap pic(2, 1), dst(2, 1);
  pic.SetPixel(0, 0, clFuchsia);
  pic.SetPixel(1, 0, clNavy);
  pic.Transparent = true;
  pic.TransparentColor = clFuchsia;
  dst.Fill(clYellow);
  dst.Canvas().Draw(0, 0, pic);
  EXPECT_EQ(dst.GetPixel(0, 0), clYellow);
  EXPECT_EQ(dst.GetPixel(1, 0), clNavy);
}

TEST(Helpers, InitFullBgAndCircle) {
  std::unique_ptr<TBitmap> bg;
  // A side below 2 is raised to 2, and an empty pointer gets a new bitmap. The later call resizes
  // that same object, so pointers to it stay valid.
  InitFullBg(bg, 1, 0);
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->Width(), 2);
  EXPECT_EQ(bg->Height(), 2);
  TBitmap* same = bg.get();
  InitFullBg(bg, 30, 20);
  EXPECT_EQ(bg.get(), same);
  EXPECT_EQ(bg->Width(), 30);
  EXPECT_EQ(bg->PixelFormat(), pf24bit);

  TBitmap b(20, 20);
  b.Canvas().Brush().Color = clRed;
  b.Canvas().Pen().Color = clRed;
  // The arguments are the left edge, the bottom edge and the diameter: the top is 14 - 8 = 6. The
  // white pixels checked below lie above, left of and under that box.
  Circle(b.Canvas(), 4, 14, 8);  // the box (4, 6) to (12, 14)
  EXPECT_EQ(b.GetPixel(8, 10), clRed);
  EXPECT_EQ(b.GetPixel(8, 4), clWhite);
  EXPECT_EQ(b.GetPixel(2, 10), clWhite);
  EXPECT_EQ(b.GetPixel(8, 15), clWhite);
}

TEST(Device, CapabilitiesAndMemoryContexts) {
  TBitmap b(30, 20);
  HDC dc = b.Handle();
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 30);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 20);
  EXPECT_TRUE(CanPrintAlpha(dc));
  HDC mem = CreateCompatibleDC(GetDC());
  ASSERT_NE(mem, nullptr);
  TSize sz;
  // Text can be measured on a memory context before any bitmap is selected into it.
  GetTextExtentPoint32(mem, u"abc", 3, &sz);
  EXPECT_GT(sz.cx, 0);
  EXPECT_TRUE(DeleteDC(mem));
  // A second delete of the same handle has to report failure, so the handle must be recognised as
  // gone.
  EXPECT_FALSE(DeleteDC(mem));
}

// PNG files read back (through cairo's reader) with the pixels that were written: opaque
// 24-bit colours exactly, 32-bit pixels with their alpha; a file that cannot be made fails
// without leaving anything.
TEST(BitmapPng, WrittenPixelsReadBack) {
  const std::string Dir = ::testing::TempDir();
  for (pagivo::TPixelFormat F : {pagivo::pf24bit, pagivo::pf32bit}) {
    pagivo::TBitmap B(7, 5, F);
    for (int Y = 0; Y < 5; ++Y) {
      uint8_t* Row = B.ScanLine(Y);
      for (int X = 0; X < 7; ++X) {
        uint8_t* P = Row + X * (F == pagivo::pf32bit ? 4 : 3);
        // The largest values are 180, 200 and 255, so nothing wraps in a byte, and each channel
        // varies differently, which shows up swapped channels, rows or columns.
        P[0] = uint8_t(X * 30);       // blue
        P[1] = uint8_t(Y * 50);       // green
        P[2] = uint8_t(255 - X * 9);  // red
        if (F == pagivo::pf32bit) P[3] = X == 0 ? 0 : 255;
      }
    }
    const std::string Path = Dir + "/pagivo-png-" + std::to_string(int(F)) + ".png";
    ASSERT_TRUE(pagivo::SavePng(B, Path));
    cairo_surface_t* S = cairo_image_surface_create_from_png(Path.c_str());
    ASSERT_EQ(cairo_surface_status(S), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(S), 7);
    EXPECT_EQ(cairo_image_surface_get_height(S), 5);
    // Cairo's reader picks the format from the file, so this tells whether an alpha channel was
    // written at all.
    EXPECT_EQ(cairo_image_surface_get_format(S),
              F == pagivo::pf32bit ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24);
    cairo_surface_flush(S);
    for (int Y = 0; Y < 5; ++Y)
      for (int X = 0; X < 7; ++X) {
        // Cairo keeps a pixel as a native 32-bit word with alpha on top, then red, green and blue,
        // so shifts work in either byte order. Rows must be stepped by the stride, which may
        // exceed the width.
        const uint32_t V = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(S) + Y * cairo_image_surface_get_stride(S))[X];
        // Cairo multiplies colours by alpha, so a fully transparent pixel has lost its colour and
        // only its alpha can be compared.
        if (F == pagivo::pf32bit && X == 0) {
          EXPECT_EQ(V >> 24, 0u) << "transparent stays transparent";
          continue;
        }
        // The top byte is masked off because it is undefined in RGB24. At X = 2, Y = 1 the
        // expected value is red 237, green 50, blue 60, or 0xED323C.
        EXPECT_EQ(V & 0xFFFFFF, uint32_t(255 - X * 9) << 16 | uint32_t(Y * 50) << 8 | X * 30)
            << X << "," << Y;
      }
    cairo_surface_destroy(S);
    std::remove(Path.c_str());
  }
  pagivo::TBitmap B(3, 3);
  EXPECT_FALSE(pagivo::SavePng(B, Dir + "/no-such-folder/x.png"));
}
