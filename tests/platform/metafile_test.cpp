// Metafiles (recording and scaled, nested replay) and PDF output.
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "common/exceptions.h"
#include "common/strings.h"
#include "platform/bitmap.h"
#include "platform/device.h"
#include "platform/metafile.h"

using namespace pagivo;

namespace {

// A 100 x 100 drawing: a red square at (10, 10)-(30, 30), a blue one at (60, 60)-(90, 90).
void RecordSquares(TMetafile& mf) {
  mf.SetSize(100, 100);
  // The canvas goes out of scope at the end of the function, which closes the recording before the
  // caller replays it. The tests below use inner blocks for the same purpose.
  TMetafileCanvas c(mf);
  c.Brush().Color = clRed;
  c.FillRect(TRect{10, 10, 30, 30});
  c.Brush().Color = clBlue;
  c.FillRect(TRect{60, 60, 90, 90});
}

// Runs a command through the shell and returns what it writes to standard output. A pipe that
// can't be opened and a command that prints nothing both give an empty string, and the exit status
// is dropped, so callers have to judge by the text alone.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

}  // namespace

TEST(Metafiles, ReplayScaledIntoABitmapRectangle) {
  TMetafile mf;
  RecordSquares(mf);
  EXPECT_FALSE(mf.Empty());
  TBitmap b(300, 300);
  // Twice the size, placed at (50, 20).
  b.Canvas().StretchDraw(TRect{50, 20, 250, 220}, mf);
  // At twice the size, red (10 to 30) covers 20 to 60 and blue (60 to 90) covers 120 to 180. The
  // edge probes sit one pixel to either side, as with 59 and 61.
  EXPECT_EQ(b.GetPixel(50 + 20, 20 + 20), clRed);
  EXPECT_EQ(b.GetPixel(50 + 59, 20 + 59), clRed);
  EXPECT_EQ(b.GetPixel(50 + 61, 20 + 61), clWhite);
  EXPECT_EQ(b.GetPixel(50 + 120, 20 + 120), clBlue);
  EXPECT_EQ(b.GetPixel(50 + 179, 20 + 179), clBlue);
  EXPECT_EQ(b.GetPixel(50 + 181, 20 + 181), clWhite);
  EXPECT_EQ(b.GetPixel(10, 10), clWhite);
  // Drawn at its own size with Draw.
  TBitmap same(100, 100);
  same.Canvas().Draw(0, 0, mf);
  EXPECT_EQ(same.GetPixel(10, 10), clRed);
  // Right and bottom edges are exclusive, so 30 is the first pixel past the red square.
  EXPECT_EQ(same.GetPixel(30, 30), clWhite);
}

TEST(Metafiles, ReplayIsClippedToTheTargetRectangle) {
  TMetafile mf;
  mf.SetSize(10, 10);
  {
    TMetafileCanvas c(mf);
    c.Brush().Color = clRed;
    c.FillRect(TRect{-50, -50, 60, 60});  // well past the frame
  }
  TBitmap b(40, 40);
  // The target has the size of the frame, so nothing is scaled, and red at (9, 9) or (20, 20)
  // could come only from missing clipping.
  b.Canvas().StretchDraw(TRect{10, 10, 20, 20}, mf);
  EXPECT_EQ(b.GetPixel(10, 10), clRed);
  EXPECT_EQ(b.GetPixel(19, 19), clRed);
  EXPECT_EQ(b.GetPixel(9, 9), clWhite);
  EXPECT_EQ(b.GetPixel(20, 20), clWhite);
}

TEST(Metafiles, NestedReplayAndRecordingsStayAsTheyWere) {
  TMetafile inner;
  RecordSquares(inner);
  // The outer drawing holds the inner one at half size in its top-left quarter.
  TMetafile outer;
  outer.SetSize(200, 200);
  {
    TMetafileCanvas c(outer);
    c.StretchDraw(TRect{0, 0, 50, 50}, inner);
    c.Brush().Color = clLime;
    c.FillRect(TRect{150, 150, 200, 200});
  }
  // Re-recording the inner metafile afterwards does not change the outer recording.
  {
    TMetafileCanvas c(inner);
    c.Brush().Color = clBlack;
    // Black covers the whole inner frame, so if the outer recording followed the inner metafile,
    // both squares would come out black.
    c.FillRect(TRect{0, 0, 100, 100});
  }
  TBitmap b(400, 400);
  b.Canvas().StretchDraw(TRect{0, 0, 400, 400}, outer);  // outer at twice its size
  // Inner red square: inner (10..30) -> outer (5..15) -> bitmap (10..30).
  EXPECT_EQ(b.GetPixel(12, 12), clRed);
  EXPECT_EQ(b.GetPixel(28, 28), clRed);
  EXPECT_EQ(b.GetPixel(32, 32), clWhite);
  // Inner blue square: (60..90) -> (30..45) -> (60..90).
  EXPECT_EQ(b.GetPixel(75, 75), clBlue);
  // The lime square goes from (150..200) to (300..400).
  EXPECT_EQ(b.GetPixel(310, 310), clLime);
  EXPECT_EQ(b.GetPixel(200, 200), clWhite);
}

TEST(Metafiles, SizeFromTheDrawingWhenNoneIsSet) {
  TMetafile mf;
  EXPECT_TRUE(mf.Empty());
  {
    TMetafileCanvas c(mf);
    c.Brush().Color = clRed;
    // No size was set, so the extent of this fill decides it: 40 x 25.
    c.FillRect(TRect{0, 0, 40, 25});
  }
  EXPECT_EQ(mf.Width(), 40);
  EXPECT_EQ(mf.Height(), 25);
  mf.Clear();
  EXPECT_TRUE(mf.Empty());
  TBitmap b(10, 10);
  // A cleared metafile has no size to scale from, so the replay has to cope with an empty frame.
  b.Canvas().StretchDraw(TRect{0, 0, 10, 10}, mf);  // nothing to draw, no crash
  EXPECT_EQ(b.GetPixel(5, 5), clWhite);
}

TEST(Metafiles, TextRecordedOnAMetafileLandsWhereItDoesOnABitmap) {
  htString s = u"Recorded text";
  TBitmap direct(200, 40);
  direct.Canvas().Font().SetName(u"Arial");
  direct.Canvas().Font().SetHeight(-16);
  TextOut(direct.Handle(), 5, 5, s.data(), int(s.size()));
  TMetafile mf;
  mf.SetSize(200, 40);
  {
    TMetafileCanvas c(mf);
    c.Font().SetName(u"Arial");
    // Font and position repeat those of the direct drawing; the comparison below means something
    // only while the two stay the same.
    c.Font().SetHeight(-16);
    TextOut(c.Handle(), 5, 5, s.data(), int(s.size()));
  }
  TBitmap replayed(200, 40);
  replayed.Canvas().Draw(0, 0, mf);
  int differing = 0;
  for (int y = 0; y < 40; ++y) {
    const uint8_t* a = direct.ScanLine(y);
    const uint8_t* b = replayed.ScanLine(y);
    // Counts colour bytes, three to a pixel, that differ by more than 40 of 255. Small differences
    // in smoothing pass, while a displaced stroke would be counted.
    for (int x = 0; x < 200 * 3; ++x) differing += std::abs(a[x] - b[x]) > 40;
  }
  EXPECT_EQ(differing, 0);
}

TEST(Pdf, PagesOfVectorDrawingWithTextKeptAsText) {
  std::string path = testing::TempDir() + "/pagivo_platform_test.pdf";
  // A file left by an earlier run could otherwise hide a failed write.
  std::remove(path.c_str());
  TMetafile mf;
  mf.SetSize(400, 100);
  {
    TMetafileCanvas c(mf);
    c.Font().SetName(u"Times New Roman");
    c.Font().SetHeight(-20);
    htString s = u"Quarterly report";
    TextOut(c.Handle(), 10, 10, s.data(), int(s.size()));
  }
  {
    TPdfWriter pdf(path);
    TCanvas& p1 = pdf.NewPage(794, 1123);
    p1.Font().SetName(u"Arial");
    htString s = u"Direct page text";
    TextOut(p1.Handle(), 20, 20, s.data(), int(s.size()));
    // A page reports itself as a printer, so code that asks for the technology can tell it from a
    // bitmap.
    EXPECT_EQ(GetDeviceCaps(p1.Handle(), TECHNOLOGY), DT_RASPRINTER);
    pdf.NewPage(400, 300);
    // Draws on the page started last, the second one, at the metafile's own size.
    pdf.DrawMetafile(mf, TRect{0, 0, 400, 100});
    EXPECT_EQ(pdf.PageCount(), 2);
    // Close returns whether the file was written, which the destructor could not report.
    EXPECT_TRUE(pdf.Close());
  }
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f.good());
  // Giving a page range makes pdfinfo list the size of each page in it, and the size of page 2 is
  // needed below.
  std::string info = RunCommand("pdfinfo -f 1 -l 2 '" + path + "' 2>/dev/null");
  if (info.empty()) GTEST_SKIP() << "pdfinfo is not installed";
  size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  // The label is 6 characters long, and stoi skips the spaces that follow it.
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2) << info;
  // 400 x 300 pixels at 96 per inch are 300 x 225 points.
  EXPECT_NE(info.find("300 x 225 pts"), std::string::npos) << info;
  std::string text = RunCommand("pdftotext '" + path + "' - 2>/dev/null");
  // Finding the words by text extraction shows that they were stored as characters and not as
  // outlines or pixels. The second string came through the metafile, so the replay has to preserve
  // this as well.
  EXPECT_NE(text.find("Direct page text"), std::string::npos) << text;
  EXPECT_NE(text.find("Quarterly report"), std::string::npos) << text;
  std::remove(path.c_str());
}

TEST(Pdf, UnwritableFileRaises) {
  // The constructor itself raises the error, before a page is started.
  EXPECT_THROW(TPdfWriter("/nonexistent-dir/x.pdf"), EStreamError);
}

TEST(Metafiles, BlockTransfersAreRecordedWithTheirRasterOperations) {
  // The transparent-copy pair (AND with a mask, OR the masked image) recorded on a metafile
  // gives the same pixels on replay as on a bitmap.
  TBitmap img(3, 1), mask(3, 1, pf1bit);
  img.Fill(clBlack);
  img.SetPixel(1, 0, clRed);
  mask.Fill(clWhite);
  mask.SetPixel(1, 0, clBlack);
  TMetafile mf;
  mf.SetSize(3, 2);
  {
    TMetafileCanvas c(mf);
    c.Brush().Color = clBlue;
    c.FillRect(TRect{0, 0, 3, 2});
    BitBlt(c.Handle(), 0, 0, 3, 1, mask.Handle(), 0, 0, SRCAND);
    BitBlt(c.Handle(), 0, 0, 3, 1, img.Handle(), 0, 0, SRCPAINT);
    // Row 1 gets the image by plain copy, so the black around the red pixel replaces the blue.
    // That tells SRCCOPY apart from the OR in row 0, which leaves blue there.
    BitBlt(c.Handle(), 0, 1, 3, 1, img.Handle(), 0, 0, SRCCOPY);
  }
  TBitmap b(3, 2);
  b.Canvas().Draw(0, 0, mf);
  EXPECT_EQ(b.GetPixel(0, 0), clBlue);
  EXPECT_EQ(b.GetPixel(1, 0), clRed);
  EXPECT_EQ(b.GetPixel(2, 0), clBlue);
  EXPECT_EQ(b.GetPixel(0, 1), clBlack);
  EXPECT_EQ(b.GetPixel(1, 1), clRed);
}

TEST(Metafiles, CanvasOutlivingItsMetafileDrawsNowhere) {
  auto mf = std::make_unique<TMetafile>();
  mf->SetSize(10, 10);
  TMetafileCanvas c(*mf);
  c.Brush().Color = clRed;
  c.FillRect(TRect{0, 0, 5, 5});
  mf.reset();  // ends the recording
  // The canvas is still alive but has nothing left to record on. The call has to be dropped, and
  // the size below still has to be answered without the metafile.
  c.FillRect(TRect{0, 0, 5, 5});
  TSize s = c.DeviceSize();
  EXPECT_EQ(s, (TSize{10, 10}));
  // A second canvas on a metafile closes the first one.
  TMetafile m2;
  m2.SetSize(4, 4);
  TMetafileCanvas first(m2);
  first.Brush().Color = clRed;
  first.FillRect(TRect{0, 0, 4, 4});
  {
    // Opening this canvas ends the recording of the first one. Both fill the whole frame, so the
    // final pixel shows whose fill was kept: blue, unless the late red fill got through.
    TMetafileCanvas second(m2);
    second.Brush().Color = clBlue;
    second.FillRect(TRect{0, 0, 4, 4});
  }
  first.FillRect(TRect{0, 0, 4, 4});  // ignored
  TBitmap b(4, 4);
  b.Canvas().Draw(0, 0, m2);
  EXPECT_EQ(b.GetPixel(1, 1), clBlue);
}

TEST(Pdf, PageRasterisedAt96DpiMatchesTheBitmap) {
  std::string dir = testing::TempDir();
  std::string pdfPath = dir + "/pagivo_agree.pdf", pngBase = dir + "/pagivo_agree";
  // One function paints both targets, so a difference can come only from the output path, not from
  // the calls.
  auto paint = [](TCanvas& c) {
    c.Brush().Color = clRed;
    c.FillRect(TRect{20, 30, 120, 60});
    c.Font().SetName(u"Arial");
    c.Font().SetHeight(-24);
    // The brush is still red from the rectangle; the clear style keeps it from filling the
    // background of the text.
    c.Brush().Style = bsClear;
    c.TextOut(20, 80, u"Agreement");
  };
  TBitmap bmp(200, 150);
  paint(bmp.Canvas());
  {
    TPdfWriter pdf(pdfPath);
    // There is no call to Close here: the writer finishes the file as it goes out of scope, before
    // the page is converted.
    paint(pdf.NewPage(200, 150));
  }
  if (RunCommand("pdftoppm -v 2>&1").find("pdftoppm") == std::string::npos)
    GTEST_SKIP() << "pdftoppm is not installed";
  // At 96 dots per inch one canvas unit becomes one image pixel, so the 200 x 150 page can be
  // compared coordinate by coordinate. The option -singlefile keeps a page number out of the file
  // name, which is needed to find the image again.
  RunCommand("pdftoppm -r 96 -png -singlefile '" + pdfPath + "' '" + pngBase + "'");
  cairo_surface_t* png = cairo_image_surface_create_from_png((pngBase + ".png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(png), 200);
  ASSERT_EQ(cairo_image_surface_get_height(png), 150);
  auto pdfPixel = [&](int x, int y) {
    // Rows are stepped by cairo's stride, since they may be padded beyond 200 * 4 bytes.
    const uint8_t* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
    uint32_t v;
    // Cairo keeps a pixel as a 32-bit word in native byte order with red in bits 16 to 23, so it
    // is read as a whole word and then shifted.
    memcpy(&v, row + x * 4, 4);
    return RGBColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  };
  // Cairo requires a flush before its pixel memory is read directly; pdfPixel is defined above but
  // first called below.
  cairo_surface_flush(png);
  // The rectangle covers the same pixels.
  for (auto [x, y] : {std::pair{20, 30}, {119, 59}, {70, 45}})
    EXPECT_EQ(pdfPixel(x, y), clRed) << x << "," << y;
  for (auto [x, y] : {std::pair{19, 30}, {120, 59}, {70, 29}, {70, 60}})
    EXPECT_EQ(pdfPixel(x, y), clWhite) << x << "," << y;
  // The text's ink spans the same columns, give or take a pixel of smoothing.
  auto inkSpan = [](auto pixel, int& l, int& r) {
    // -1 means that no ink has been found yet. If neither picture had any, the spans would still
    // agree.
    l = -1;
    r = -1;
    // These rows enclose the text, which starts at y = 80, and stay clear of the red rectangle,
    // which ends at 60.
    for (int y = 75; y < 115; ++y)
      for (int x = 0; x < 200; ++x) {
        TColor c = pixel(x, y);
        // On a white ground a low red value marks a dark stroke; the faint outer pixels of the
        // smoothing are passed over.
        if (GetRValue(c) < 160) {
          if (l < 0 || x < l) l = x;
          r = std::max(r, x);
        }
      }
  };
  int bl, br, pl, pr;
  inkSpan([&](int x, int y) { return bmp.GetPixel(x, y); }, bl, br);
  inkSpan(pdfPixel, pl, pr);
  EXPECT_NEAR(pl, bl, 1);
  EXPECT_NEAR(pr, br, 1);
  cairo_surface_destroy(png);
  std::remove(pdfPath.c_str());
  std::remove((pngBase + ".png").c_str());
}

TEST(Metafiles, RecordedBitmapsKeepThePixelsTheyHadWhenDrawn) {
  // Changing the bitmap afterwards, by drawing, through its scan lines or pixel by pixel,
  // leaves the recording as it was.
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    TBitmap pic(4, 4);
    pic.Fill(clRed);
    TMetafile mf;
    mf.SetSize(4, 4);
    {
      TMetafileCanvas c(mf);
      c.Draw(0, 0, pic);
    }
    if (how == 0) {
      pic.Canvas().Brush().Color = clBlue;
      pic.Canvas().FillRect(TRect{0, 0, 4, 4});
    } else if (how == 1) {
      // Four pixels of 3 bytes make 12, so each row turns black.
      for (int y = 0; y < 4; ++y) memset(pic.ScanLine(y), 0, 12);
      pic.Surface();  // writes the scan lines back
    } else {
      pic.SetPixel(0, 0, clBlue);
      pic.Fill(clLime);
    }
    TBitmap out(4, 4);
    out.Canvas().Draw(0, 0, mf);
    // Blue, black or lime here would mean that the recording refers to the live bitmap instead of
    // the pixels it had at the time of the draw.
    EXPECT_EQ(out.GetPixel(0, 0), clRed);
    EXPECT_EQ(out.GetPixel(3, 3), clRed);
  }
}

namespace {

// Drawing that reaches past its frame, clips, fills a device region, writes text and strokes
// a dashed line: what a painted band of a document does.
void PaintBand(TCanvas& c) {
  c.Brush().Color = clYellow;
  c.FillRect(TRect{-20, -20, 200, 200});
  IntersectClipRect(c.Handle(), 5, 5, 90, 70);
  HRGN r = ExtCreateRegion({TRect{0, 10, 40, 30}, TRect{50, 40, 95, 80}});
  FillRgn(c.Handle(), r, clRed);
  DeleteObject(r);
  c.Font().SetColor(clBlack);
  c.TextOut(8, 30, u"Placed text");
  SelectClipRgn(c.Handle(), nullptr);
  c.Pen().Color = clBlue;
  c.Pen().Style = psDash;
  c.MoveTo(2, 95);
  c.LineTo(98, 2);
}

// Replays a recording of the page into a bitmap.
std::unique_ptr<TBitmap> Replayed(const TMetafile& page) {
  auto b = std::make_unique<TBitmap>(page.Width(), page.Height());
  b->Canvas().Draw(0, 0, page);
  return b;
}

}  // namespace

// A placed canvas shows on its target what recording the drawing and replaying it there
// shows, pixel for pixel: nested in another placed canvas, scaled, under the target's clip.
TEST(PlacedCanvas, ShowsWhatTheRecordingsReplayShows) {
  const TRect Outer{20, 10, 180, 150};  // 160 x 140 at 1:1
  const TRect Inner{10, 20, 110, 120};  // the band, 100 x 100, inside the outer graphic
  const TRect Scaled{0, 0, 80, 70};     // the outer graphic again, scaled down
  auto Setup = [](TCanvas& page) { IntersectClipRect(page.Handle(), 0, 0, 170, 140); };

  TMetafile recorded;
  recorded.SetSize(200, 160);
  {
    TMetafileCanvas page(recorded);
    Setup(page);
    for (const TRect& Dest : {Outer, Scaled}) {
      TMetafile graphic;
      graphic.SetSize(160, 140);
      {
        TMetafileCanvas g(graphic);
        IntersectClipRect(g.Handle(), 0, 0, 150, 140);
        TMetafile band;
        band.SetSize(100, 100);
        {
          TMetafileCanvas c(band);
          PaintBand(c);
        }
        g.Draw(Inner.Left, Inner.Top, band);
      }
      page.StretchDraw(Dest, graphic);
    }
  }

  TMetafile placed;
  placed.SetSize(200, 160);
  {
    TMetafileCanvas page(placed);
    Setup(page);
    for (const TRect& Dest : {Outer, Scaled}) {
      TPlacedCanvas g(page, Dest, 160, 140);
      EXPECT_EQ(g.DeviceTechnology(), DT_METAFILE);
      EXPECT_EQ(g.DeviceSize().cx, 160);
      IntersectClipRect(g.Handle(), 0, 0, 150, 140);
      TPlacedCanvas c(g, Inner, 100, 100);
      TRect Box;
      GetClipBox(c.Handle(), &Box);
      EXPECT_EQ(Box, (TRect{0, 0, 100, 100}));
      PaintBand(c);
    }
  }

  std::unique_ptr<TBitmap> A = Replayed(recorded), B = Replayed(placed);
  int Differ = 0, Painted = 0;
  for (int y = 0; y < A->Height(); ++y)
    for (int x = 0; x < A->Width(); ++x) {
      if (A->GetPixel(x, y) != B->GetPixel(x, y)) ++Differ;
      if (A->GetPixel(x, y) != clWhite) ++Painted;
    }
  EXPECT_EQ(Differ, 0);
  EXPECT_GT(Painted, 5000);
  // The page's clip holds: nothing right of x = 170.
  EXPECT_EQ(B->GetPixel(175, 50), clWhite);
  EXPECT_EQ(B->GetPixel(60, 50), clRed);
  EXPECT_EQ(B->GetPixel(100, 50), clYellow);
}
