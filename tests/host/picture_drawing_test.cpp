// Drawing graphics with their alpha on bitmaps, metafiles and PDF pages; the format's drawing
// properties; scaling; recorded drawing as a graphic; data URLs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/exceptions.h"
#include "host/base64.h"
#include "host/picture_formats.h"
#include "picture_fixtures.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"

namespace pagivo {
namespace {

using namespace picture_fixtures;

// Red is in the lowest byte here, while the TBgra pixels of the fixtures list blue first: CBlue is
// TBgra{255, 0, 0, 255}.
constexpr TColor CRed = 0x0000FF, CGreen = 0x00FF00, CBlue = 0xFF0000, CWhite = 0xFFFFFF,
                 CBlack = 0;

// Compares the three colour bytes one at a time, so the tolerance holds per channel and a carry
// between channels cannot hide a difference. Bits above the lowest 24 are ignored.
void ExpectColor(TColor got, TColor want, int tolerance, const char* where) {
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_NEAR(int((got >> shift) & 255), int((want >> shift) & 255), tolerance)
        << where << ": got " << std::hex << got << " want " << want;
}

// A fatal assertion cannot be used in a function that returns a value, so a failed load is
// recorded here and null goes back to the caller.
std::unique_ptr<TnzoGraphic> Load(const std::string& bytes) {
  auto g = GetGraphicFormats().LoadFromBytes(bytes);
  EXPECT_NE(g, nullptr);
  return g;
}

// The alpha picture (4 x 4) stretched to 40 x 40 at (10, 10) over red: its left half is red,
// its right half green at alpha 128 blended over red, its bottom-right corner shows the red.
void ExpectAlphaPictureOverRed(TBitmap& b) {
  ExpectColor(b.GetPixel(5, 5), CRed, 0, "outside");
  ExpectColor(b.GetPixel(15, 20), CRed, 0, "left half");
  // Each source pixel covers 10 x 10, so x 42 falls in column 3. Green at 128 of 255 over red
  // leaves 128 green and 127 red, which is 0x00807F.
  ExpectColor(b.GetPixel(42, 15), 0x00807F, 3, "right half blended");
  // Column 3, row 3 is the picture's one fully transparent pixel.
  ExpectColor(b.GetPixel(47, 47), CRed, 0, "transparent corner");
}

TEST(PictureDrawing, AlphaBlendsOnBitmaps) {
  auto g = Load(Png(AlphaBlock()));
  TBitmap b(60, 60);
  b.Fill(CRed);
  g->Draw(b.Canvas(), Rect(10, 10, 50, 50));
  ExpectAlphaPictureOverRed(b);
}

TEST(PictureDrawing, StretchDrawOfTheCanvasTakesGraphics) {
  auto g = Load(Webp(AlphaBlock()));
  TBitmap b(60, 60);
  b.Fill(CRed);
  // Enters through the canvas instead of the graphic's own Draw; both ways have to give the same
  // blend.
  b.Canvas().StretchDraw(Rect(10, 10, 50, 50), *g);
  ExpectAlphaPictureOverRed(b);
}

TEST(PictureDrawing, AlphaSurvivesMetafileRecording) {
  TMetafile mf;
  mf.SetSize(60, 60);
  {
    auto g = Load(Png(AlphaBlock()));
    // Declared after the graphic, so it is destroyed first and the recording closes while the
    // graphic still exists. The replay further down then has to rely on pixels the recording
    // itself holds.
    TMetafileCanvas mc(mf);
    mc.Brush().Color = CRed;
    mc.FillRect(Rect(0, 0, 60, 60));
    g->Draw(mc, Rect(10, 10, 50, 50));
  }  // the graphic is gone before the recording replays
  TBitmap b(60, 60);
  // White, so that the red expected outside the picture can only come from the recorded fill.
  b.Fill(CWhite);
  b.Canvas().StretchDraw(Rect(0, 0, 60, 60), mf);
  ExpectAlphaPictureOverRed(b);
}

TEST(PictureDrawing, AlphaSurvivesPdfPages) {
  auto g = Load(Png(AlphaBlock()));
  std::string dir = testing::TempDir();
  std::string pdf = dir + "/pictures_alpha.pdf";
  {
    TPdfWriter w(pdf);
    TCanvas& c = w.NewPage(60, 60);
    c.Brush().Color = CRed;
    c.FillRect(Rect(0, 0, 60, 60));
    g->Draw(c, Rect(10, 10, 50, 50));
    // The file has to be finished before the external program reads it.
    ASSERT_TRUE(w.Close());
  }
  // Rasterise at 96 dpi so a pixel of the page is a pixel of the picture.
  std::string png = dir + "/pictures_alpha";
  std::string cmd = "pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + png + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "pdftoppm is not available";
  std::string bytes;
  // With -singlefile the program adds .png to the given name and no page number.
  ASSERT_TRUE(ReadFileBytes(png + ".png", bytes));
  auto page = Load(bytes);
  ASSERT_NE(page, nullptr);
  // A width of 60 confirms that page units and pixels match, which the sample points below depend
  // on.
  ASSERT_EQ(page->Width(), 60);
  const TnzoPixelBlock& px = *page->Pixels();
  // The tolerance is wider than for bitmaps because the colours pass through another renderer.
  ExpectColor(px.ColorAt(15, 20), CRed, 8, "left half");
  ExpectColor(px.ColorAt(42, 15), 0x00807F, 8, "right half blended");
  ExpectColor(px.ColorAt(47, 47), CRed, 8, "transparent corner");
  std::filesystem::remove(pdf);
  std::filesystem::remove(png + ".png");
}

TEST(PictureDrawing, PicturesWiderThanThePlatformsLargestBitmapStillDraw) {
  // 40000 x 2 is well inside the pixel limit but wider than any platform bitmap can be.
  auto g = Load(Png(MakeBlock(40000, 2, [](int x, int) -> TBgra {
    return x < 20000 ? TBgra{0, 0, 255, 255} : TBgra{255, 0, 0, 255};
  })));
  TBitmap b(20, 2);
  b.Fill(CWhite);
  g->Draw(b.Canvas(), Rect(0, 0, 20, 2));
  // Each target pixel stands for 2000 source columns: x 2 covers 4000 to 5999 in the red half, and
  // x 17 starts at 34000 in the blue half.
  ExpectColor(b.GetPixel(2, 1), CRed, 0, "left");
  ExpectColor(b.GetPixel(17, 1), CBlue, 0, "right");
  auto bmp = g->CreateBitmap();
  ASSERT_NE(bmp, nullptr);
  // The longer side is cut to 16384 and the other follows in proportion: 2 * 16384 / 40000 is
  // about 0.8, which must end as 1 and not as 0.
  EXPECT_EQ(bmp->Width(), 16384);
  EXPECT_EQ(bmp->Height(), 1);
}

TEST(PictureDrawing, GifTransparencyShowsTheBackground) {
  // The last argument makes palette index 0 the transparent one. The solid fill with index 3 is
  // replaced on the next line.
  TGifFrame f = SolidFrame(0, 0, 2, 1, 3, 0);
  f.Indexes = {0, 3};  // transparent, blue
  auto g = Load(Gif(2, 1, {f}));
  TBitmap b(20, 10);
  b.Fill(CGreen);
  g->Draw(b.Canvas(), Rect(0, 0, 20, 10));
  ExpectColor(b.GetPixel(3, 5), CGreen, 0, "transparent half");
  ExpectColor(b.GetPixel(16, 5), CBlue, 0, "blue half");
}

// ---- the format's drawing properties ---------------------------------------------------------

struct TPropCase {
  const char* Label;
  // An empty set means the picture's own size times Scale, placed at the top left of Rect and free
  // to run past it.
  TnzoDrawProperties Props;
  TRect Rect;
  // Used for both axes; the cases with dpStretch leave it at 1.
  double Scale;
  // Pixels to sample with the colour expected there, chosen mostly on either side of an edge.
  std::vector<std::pair<TPoint, TColor>> Points;
};

TEST(PictureDrawing, FormatDrawHonoursItsProperties) {
  // A 2 x 2 opaque blue picture on a white 20 x 20 bitmap.
  auto g = Load(Png(MakeBlock(2, 2, [](int, int) -> TBgra { return {255, 0, 0, 255}; })));
  // The edges follow from the 2 x 2 size. Scaled by 3 from (5, 5) it covers 5 to 10; centred in 20
  // it covers 9 and 10. Fitted into 20 x 10 in proportion it becomes 10 x 10, covering x 0 to 9,
  // or 5 to 14 when centred. At scale 10 it is 20 x 20, and only dpClip keeps it inside the 5 x 5
  // area.
  std::vector<TPropCase> cases = {
      {"stretch", {dpStretch}, Rect(0, 0, 20, 20), 1, {{{0, 0}, CBlue}, {{19, 19}, CBlue}}},
      {"own size at the top left", {}, Rect(5, 5, 20, 20), 1,
       {{{5, 5}, CBlue}, {{6, 6}, CBlue}, {{7, 7}, CWhite}, {{4, 4}, CWhite}}},
      {"scaled", {}, Rect(5, 5, 20, 20), 3, {{{10, 10}, CBlue}, {{11, 11}, CWhite}}},
      {"centred", {dpCenter}, Rect(0, 0, 20, 20), 1,
       {{{9, 9}, CBlue}, {{10, 10}, CBlue}, {{8, 8}, CWhite}, {{11, 11}, CWhite}}},
      {"proportional", {dpStretch, dpProportional}, Rect(0, 0, 20, 10), 1,
       {{{9, 5}, CBlue}, {{15, 5}, CWhite}}},
      {"proportional and centred", {dpStretch, dpProportional, dpCenter}, Rect(0, 0, 20, 10), 1,
       {{{2, 5}, CWhite}, {{6, 5}, CBlue}, {{14, 5}, CBlue}, {{17, 5}, CWhite}}},
      {"clipped", {dpClip}, Rect(0, 0, 5, 5), 10, {{{4, 4}, CBlue}, {{6, 6}, CWhite}}},
      {"not clipped", {}, Rect(0, 0, 5, 5), 10, {{{4, 4}, CBlue}, {{6, 6}, CBlue}}},
      {"zero scale draws nothing", {}, Rect(0, 0, 20, 20), 0, {{{0, 0}, CWhite}}},
  };
  for (const TPropCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // A fresh bitmap per case, so that no blue is left over from the case before.
    TBitmap b(20, 20);
    b.Fill(CWhite);
    g->Format().Draw(*g, b.Canvas(), c.Rect, c.Scale, c.Scale, c.Props, dqDraft);
    for (const auto& [p, colour] : c.Points)
      ExpectColor(b.GetPixel(p.X, p.Y), colour, 0,
                  (std::to_string(p.X) + "," + std::to_string(p.Y)).c_str());
  }
}

TEST(PictureDrawing, TransparencyOnlyWithItsProperty) {
  auto g = Load(Png(AlphaBlock()));
  TBitmap b(8, 8);
  b.Fill(CRed);
  // Without dpTransparent the picture is opaque: its transparent corner shows its own black.
  g->Format().Draw(*g, b.Canvas(), Rect(0, 0, 8, 8), 1, 1, {dpStretch}, dqDraft);
  ExpectColor(b.GetPixel(7, 7), CBlack, 0, "opaque corner");
  // Column 2 has alpha 128, yet full green is expected: without the property the alpha is ignored
  // and not blended.
  ExpectColor(b.GetPixel(5, 0), CGreen, 0, "opaque green");
  // Painted red again because the first draw left an opaque picture that would show through the
  // transparent corner.
  b.Fill(CRed);
  g->Format().Draw(*g, b.Canvas(), Rect(0, 0, 8, 8), 1, 1, {dpStretch, dpTransparent}, dqDraft);
  ExpectColor(b.GetPixel(7, 7), CRed, 0, "transparent corner");
}

TEST(PictureDrawing, TilingRepeatsFromTheTopLeftAndStaysInside) {
  // 2 x 1: blue, transparent.
  auto g = Load(Png(MakeBlock(2, 1, [](int x, int) -> TBgra {
    return x == 0 ? TBgra{255, 0, 0, 255} : TBgra{0, 0, 0, 0};
  })));
  TBitmap b(12, 4);
  b.Fill(CWhite);
  // The area covers x 1 to 7 and y 1 to 2, as its right and bottom edges are exclusive. Tiles
  // start at x 1, 3, 5 and 7, so the last one is cut after its blue pixel.
  g->Format().Draw(*g, b.Canvas(), Rect(1, 1, 8, 3), 1, 1, {dpTile, dpTransparent}, dqDraft);
  ExpectColor(b.GetPixel(1, 1), CBlue, 0, "first tile");
  ExpectColor(b.GetPixel(2, 1), CWhite, 0, "its transparent pixel");
  ExpectColor(b.GetPixel(7, 2), CBlue, 0, "last tile");
  ExpectColor(b.GetPixel(8, 1), CWhite, 0, "outside");
  ExpectColor(b.GetPixel(0, 0), CWhite, 0, "outside");
}

TEST(PictureDrawing, TilingAHugeAreaDrawsOnlyTheVisibleTiles) {
  // 10^10 tiles of a 1 x 1 picture, of which the 10 x 10 bitmap shows 100: this must not take
  // more than those hundred draws.
  auto g = Load(Png(MakeBlock(1, 1, [](int, int) -> TBgra { return {255, 0, 0, 255}; })));
  TBitmap b(10, 10);
  b.Fill(CWhite);
  // No assertion counts the draws; visiting every tile would show as a test that takes far too
  // long. The area starts well outside the bitmap, so the tiles before the visible part have to be
  // skipped as well as those after it.
  g->Format().Draw(*g, b.Canvas(), Rect(-50000, -50000, 50000, 50000), 1, 1, {dpTile},
                   dqDraft);
  ExpectColor(b.GetPixel(0, 0), CBlue, 0, "first");
  ExpectColor(b.GetPixel(9, 9), CBlue, 0, "last");
}

TEST(PictureDrawing, BestQualityAveragesWhenShrinking) {
  // 64 columns alternating black and white shrunk to 4 pixels.
  auto g = Load(Png(MakeBlock(64, 1, [](int x, int) -> TBgra {
    uint8_t v = x % 2 ? 255 : 0;
    return {v, v, v, 255};
  })));
  TBitmap b(4, 1);
  g->Format().Draw(*g, b.Canvas(), Rect(0, 0, 4, 1), 1, 1, {dpStretch}, dqBest);
  // Each target pixel covers 16 columns, eight black and eight white, whose mean is 127.5. Picking
  // single columns would give pure black or white instead.
  for (int x = 0; x < 4; ++x) ExpectColor(b.GetPixel(x, 0), 0x808080, 3, "grey");
}

// ---- scaling ---------------------------------------------------------------------------------

TEST(PictureScaling, AveragesWithAlphaWithoutDarkening) {
  // Opaque red next to fully transparent black: the average is red at half alpha.
  TnzoPixelBlock two = MakeBlock(2, 1, [](int x, int) -> TBgra {
    return x == 0 ? TBgra{0, 0, 255, 255} : TBgra{0, 0, 0, 0};
  });
  TnzoPixelBlock one = ScalePixels(two, 1, 1);
  ASSERT_EQ(one.Width, 1);
  // The colour is weighted by alpha, so the transparent black pixel adds nothing and red stays
  // 255. A plain mean would give a dark red of about 128.
  EXPECT_EQ(one.ColorAt(0, 0), CRed);
  EXPECT_NEAR(one.AlphaAt(0, 0), 128, 1);
}

TEST(PictureScaling, TallAndWidePicturesScaleAlongBothAxes) {
  // Red first half, blue second half, along the long axis; either axis may be scaled first.
  struct TCase {
    int W, H, NewW, NewH;
    bool Tall;
  };
  // The long side shrinks to 2 while the short side grows to 3 or shrinks to 1, so enlarging and
  // shrinking are mixed within one call.
  for (TCase c : std::vector<TCase>{{1, 300, 3, 2, true}, {300, 1, 2, 3, false},
                                    {2, 3000, 1, 2, true}, {3000, 2, 2, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " -> " << c.NewW << "x" << c.NewH);
    TnzoPixelBlock src = MakeBlock(c.W, c.H, [&](int x, int y) -> TBgra {
      bool first = c.Tall ? y < c.H / 2 : x < c.W / 2;
      return first ? TBgra{0, 0, 255, 255} : TBgra{255, 0, 0, 255};
    });
    TnzoPixelBlock out = ScalePixels(src, c.NewW, c.NewH);
    ASSERT_EQ(out.Width, c.NewW);
    ASSERT_EQ(out.Height, c.NewH);
    // Exact colours are possible because the boundary falls between two target pixels: 300 rows
    // into 2 gives 150 rows each, all of one colour.
    EXPECT_EQ(out.ColorAt(0, 0), CRed);
    EXPECT_EQ(out.ColorAt(c.NewW - 1, c.NewH - 1), CBlue);
    EXPECT_EQ(out.AlphaAt(c.NewW - 1, c.NewH - 1), 255);
  }
}

TEST(PictureScaling, ScaleGraphicToNew) {
  TnzoGraphicFormats& r = GetGraphicFormats();
  auto png = Load(Png(AlphaBlock()));
  auto scaled = r.ScaleGraphicToNew(*png, 8, 2);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->Width(), 8);
  EXPECT_EQ(scaled->Height(), 2);
  EXPECT_EQ(scaled->Pixels()->ColorAt(0, 0), CRed);
  EXPECT_EQ(scaled->Pixels()->ColorAt(7, 0), CGreen);
  // Target row 0 is made from source rows 0 and 1, so the transparent pixel in source row 3 does
  // not lower this alpha.
  EXPECT_NEAR(scaled->Pixels()->AlphaAt(7, 0), 128, 1);

  // A 1 x 1 picture enlarged keeps its colour everywhere.
  auto dot = Load(Png(MakeBlock(1, 1, [](int, int) -> TBgra { return {255, 0, 0, 255}; })));
  auto big = r.ScaleGraphicToNew(*dot, 100, 100);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Pixels()->ColorAt(99, 99), CBlue);
  // Enlarging must not bring in transparency at the borders of an opaque picture.
  EXPECT_FALSE(big->HasAlpha());

  // Zero-sized or oversized results are no graphic.
  EXPECT_EQ(r.ScaleGraphicToNew(*png, 0, 10), nullptr);
  EXPECT_EQ(r.ScaleGraphicToNew(*png, 10, -1), nullptr);
  // 10^10 pixels are refused with null, the same answer as for a side of 0 or below, so a caller
  // has one result to test for.
  EXPECT_EQ(r.ScaleGraphicToNew(*png, 100000, 100000), nullptr);
}

TEST(PictureScaling, ScaledGraphicsSaveInAFormatTheyCanBeReadBackFrom) {
  struct TCase {
    const char* Label;
    std::string Bytes;
    // The format the scaled copy must report, which differs from the source format where that one
    // can only be read.
    const char* SavedAs;
  };
  std::vector<TCase> cases = {
      {"png", Png(AlphaBlock()), "PNG"},
      {"jpeg", Jpeg(TwoColourBlock()), "JPEG"},
      {"gif (read only) saves as png", Gif(2, 2, {SolidFrame(0, 0, 2, 2, 1)}), "PNG"},
      {"bmp (read only) saves as png", Bmp(8, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0},
                                           {{0, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255},
                                            {255, 0, 0, 255}}),
       "PNG"},
      {"webp", Webp(AlphaBlock()), "WEBP"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    auto g = Load(c.Bytes);
    ASSERT_NE(g, nullptr);
    auto s = GetGraphicFormats().ScaleGraphicToNew(*g, 6, 6);
    ASSERT_NE(s, nullptr);
    // The scaled graphic already belongs to the format it will be saved in, so its name, MIME type
    // and saved bytes agree; the reload below confirms this from the bytes.
    EXPECT_EQ(s->Format().Name(), c.SavedAs);
    auto back = GetGraphicFormats().LoadFromBytes(s->SavedBytes());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Format().Name(), c.SavedAs);
    EXPECT_EQ(back->Width(), 6);
    EXPECT_EQ(s->MimeType(), back->Format().MimeType());
  }
}

// ---- recorded drawing ------------------------------------------------------------------------

std::shared_ptr<TMetafile> BlueLeftHalf() {
  auto mf = std::make_shared<TMetafile>();
  mf->SetSize(20, 10);
  TMetafileCanvas mc(*mf);
  mc.Brush().Color = CBlue;
  // Only the left half is recorded. The right half stays untouched, which the tests below expect
  // to come out transparent.
  mc.FillRect(Rect(0, 0, 10, 10));
  // The canvas is destroyed as the function returns, while the returned pointer already keeps the
  // metafile alive for it.
  return mf;
}

TEST(MetafileGraphic, IsAGraphicWithTransparentBackground) {
  TnzoMetafileGraphic g(BlueLeftHalf());
  EXPECT_EQ(g.Width(), 20);
  EXPECT_EQ(g.Height(), 10);
  EXPECT_EQ(GetGraphicFormats().FindByGraphic(g)->Name(), "Metafile");
  EXPECT_TRUE(g.Format().Capabilities().Contains(gcVector));
  // The recording is turned into pixels at its own size of 20 x 10: what was drawn is opaque and
  // the rest has alpha 0.
  const TnzoPixelBlock* px = g.Pixels();
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->ColorAt(5, 5), CBlue);
  EXPECT_EQ(px->AlphaAt(5, 5), 255);
  EXPECT_EQ(px->AlphaAt(15, 5), 0);

  TBitmap b(40, 20);
  b.Fill(CGreen);
  g.Draw(b.Canvas(), Rect(0, 0, 40, 20));
  ExpectColor(b.GetPixel(10, 10), CBlue, 0, "recorded fill");
  // Drawn at double size, so x 30 matches x 15 of the recording, where nothing was drawn.
  ExpectColor(b.GetPixel(30, 10), CGreen, 0, "unrecorded part");
}

TEST(MetafileGraphic, SavesAsPngAndScalesAsDrawing) {
  TnzoMetafileGraphic g(BlueLeftHalf());
  // The format is a vector one, but what it saves is a PNG picture of the drawing.
  EXPECT_EQ(g.MimeType(), "image/png");
  auto back = GetGraphicFormats().LoadFromBytes(g.SavedBytes());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Format().Name(), "PNG");
  EXPECT_EQ(back->Pixels()->ColorAt(5, 5), CBlue);
  EXPECT_EQ(back->Pixels()->AlphaAt(15, 5), 0);

  auto big = GetGraphicFormats().ScaleGraphicToNew(g, 200, 100);
  ASSERT_NE(big, nullptr);
  // The recorded edge at x 10 moves to exactly 100 at ten times the size. Enlarging finished
  // pixels could mix blue and transparent there; replaying the drawing does not.
  EXPECT_EQ(big->Pixels()->ColorAt(99, 50), CBlue);   // the edge stays sharp
  EXPECT_EQ(big->Pixels()->AlphaAt(100, 50), 0);
}

TEST(MetafileGraphic, ZeroSizedRecordingIsAnAbsentPicture) {
  // A recording with a side below 1 has no pixels, saves nothing, scales to nothing and draws
  // nothing.
  for (TSize size : {TSize{0, 10}, TSize{10, 0}, TSize{-5, 10}}) {
    auto mf = std::make_shared<TMetafile>();
    {
      TMetafileCanvas mc(*mf);
      mc.Brush().Color = CBlue;
      mc.FillRect(Rect(0, 0, 10, 10));
    }
    // Has to come after the block above, or closing the recording would replace the size under
    // test.
    mf->SetSize(size.cx, size.cy);  // closing a recording sizes it from what it holds
    TnzoMetafileGraphic g(mf);
    EXPECT_EQ(g.Pixels(), nullptr);
    EXPECT_EQ(g.SavedBytes(), "");
    EXPECT_EQ(GetGraphicFormats().ScaleGraphicToNew(g, 10, 10), nullptr);
    TBitmap b(10, 10);
    b.Fill(CWhite);
    // Both properties are set because each works from the picture's size: a width of 0 gives
    // stretching no ratio and tiling no step to move on by.
    g.Format().Draw(g, b.Canvas(), Rect(0, 0, 10, 10), 1, 1, {dpStretch, dpTile}, dqBest);
    ExpectColor(b.GetPixel(5, 5), CWhite, 0, "nothing drawn");
  }
}

TEST(MetafileGraphic, RequiresAMetafile) {
  // Null is refused at construction, so the other methods can count on having a metafile.
  EXPECT_THROW(TnzoMetafileGraphic(nullptr), EInvalidImage);
}

// ---- pixels for the platform and data URLs ---------------------------------------------------

TEST(PictureGraphic, CreateBitmapKeepsStraightAlpha) {
  auto g = Load(Png(AlphaBlock()));
  auto bmp = g->CreateBitmap();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->PixelFormat(), pf32bit);
  const uint8_t* row = bmp->ScanLine(0);
  // Column 3 of the top row, at 4 bytes per pixel in the order blue, green, red, alpha. Colour
  // multiplied by alpha would read 128 here.
  EXPECT_EQ(row[3 * 4 + 1], 255);  // green at full strength
  EXPECT_EQ(row[3 * 4 + 3], 128);
}

TEST(PictureGraphic, DataUrlCarriesTheSavedBytes) {
  auto g = Load(Gif(2, 2, {SolidFrame(0, 0, 2, 2, 1)}));
  std::string url = GraphicToDataUrl(*g);
  std::string prefix = "data:image/gif;base64,";
  ASSERT_EQ(url.substr(0, prefix.size()), prefix);
  // An unscaled GIF keeps its own type and bytes in the URL, unlike a scaled one, which turns into
  // a PNG.
  EXPECT_EQ(nzBase64Decode(std::string_view(url).substr(prefix.size())), g->SavedBytes());
  TnzoMetafileGraphic mg(BlueLeftHalf());
  // 22 is the length of the expected prefix; the recording goes out under the MIME type of its
  // saved PNG.
  EXPECT_EQ(GraphicToDataUrl(mg).substr(0, 22), "data:image/png;base64,");
}

}  // namespace
}  // namespace pagivo
