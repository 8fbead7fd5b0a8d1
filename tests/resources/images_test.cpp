// Loading pictures into images, the bitmap and graphic image wrappers, their masks, drawing
// unstretched and for printing, tiling, enlarging and the built-in pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "common/exceptions.h"
#include "image_test_util.h"
#include "platform/metafile.h"
#include "resources/images.h"

namespace pagivo {
namespace {

using namespace image_test;

// TColor keeps red in the low byte, then green, then blue, so 0x00FFFF is red plus green, which is
// yellow, and 0xFF0000 is blue.
constexpr TColor CRed = 0x0000FF, CGreen = 0x00FF00, CBlue = 0xFF0000, CWhite = 0xFFFFFF,
                 CBlack = 0, CYellow = 0x00FFFF;

// ---- loading ---------------------------------------------------------------------------------

uint32_t Crc32(const std::string& S, size_t From, size_t Len) {
  // This is the CRC-32 that PNG chunks carry: it starts from all ones, takes the low bit of each
  // byte first and is complemented at the end.
  uint32_t C = 0xFFFFFFFFu;
  for (size_t I = From; I < From + Len; ++I) {
    // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended and
    // flip the upper 24 bits of C as well.
    C ^= uint8_t(S[I]);
    // 0u - (C & 1) is all ones when the bit about to be shifted out is set and zero otherwise, so
    // the polynomial is mixed in for set bits without a branch.
    for (int K = 0; K < 8; ++K) C = (C >> 1) ^ (0xEDB88320u & (0u - (C & 1)));
  }
  return ~C;
}

// Overwrites four bytes in place, high byte first as PNG stores its numbers: 100000 is 0x000186A0
// and becomes 00 01 86 A0. S must already reach At + 4, since nothing is appended.
void PutBe32(std::string& S, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) S[At + I] = char((V >> (24 - 8 * I)) & 255);
}

// A valid PNG whose header claims W x H pixels (the header checksum fixed up).
std::string PngClaiming(uint32_t W, uint32_t H) {
  // Starts from a real 1 x 1 picture, so that nothing but the claimed size is out of order. After
  // the 8-byte signature come the chunk length at 8 and its type at 12, which puts the width at
  // 16, the height at 20 and the checksum at 29.
  std::string P = EncodePng(Solid(1, 1, CRed));
  PutBe32(P, 16, W);
  PutBe32(P, 20, H);
  // This has to follow both size changes, because the checksum covers them. With a stale checksum
  // a decoder could refuse the file for that reason, and the size cases would no longer test the
  // size.
  PutBe32(P, 29, Crc32(P, 12, 17));  // over "IHDR" and its 13 data bytes
  return P;
}

TEST(LoadImageFromStream, GivesNothingForDataThatIsNotAPicture) {
  const std::string Png = EncodePng(Solid(6, 4, CRed));
  // The binary GIF pieces are built with explicit lengths because they contain zero bytes, at
  // which a plain C string would end.
  struct Case {
    const char* Name;
    std::string Bytes;
  } Cases[] = {
      {"empty", ""},
      {"text", "<html>not a picture</html>"},
      {"png signature only", Png.substr(0, 8)},
      {"truncated png", Png.substr(0, Png.size() / 2)},
      {"png with corrupt data", [&] {
         std::string B = Png;
         // The first 41 bytes stay intact: the signature (8), the whole header chunk (25) and the
         // length and type of the next chunk (8). The last 12 bytes, the closing IEND chunk, stay
         // too. The damage therefore lies behind a header that still reads correctly.
         for (size_t I = 41; I < B.size() - 12; ++I) B[I] = char(B[I] ^ 0x5A);
         return B;
       }()},
      {"png claiming 100000 x 100000", PngClaiming(100000, 100000)},
      {"png claiming 0 x 5", PngClaiming(0, 5)},
      {"gif header with a bad frame", std::string("GIF89a\x02\x00\x02\x00\x80\x00\x00", 13) +
                                          std::string(6, '\0') +
                                          std::string("\x2C\x00\x00\x00\x00\xFF\x7F\xFF\x7F\x00"
                                                      "\x02\x02\x44\x01\x00\x3B",
                                                      16)},
  };
  // A failed load is reported as a null image. EXPECT lets the remaining cases run after a
  // failure, and the name tells which one it was.
  for (const Case& C : Cases) EXPECT_EQ(LoadBytes(C.Bytes), nullptr) << C.Name;
  EXPECT_EQ(LoadImageFromStream(nullptr, itrNone), nullptr);
}

TEST(LoadImageFromStream, DecodesEachFormatFromTheStreamPosition) {
  const TnzoPixelBlock B = Solid(6, 4, CBlue);
  struct Case {
    const char* Name;
    std::string Bytes;
  } Cases[] = {{"png", EncodePng(B)}, {"jpeg", EncodeJpeg(B, 95)}};
  for (const Case& C : Cases) {
    TMemoryStream S("prefix" + C.Bytes);
    // Position 6 is just past "prefix". A loader that went back to the start of the stream would
    // meet that text instead of a picture signature and return null.
    S.SetPosition(6);
    // The transparency passed in is deliberately not the one expected below: itrLLCorner goes in
    // and the decoded image has to report itrNone.
    auto I = LoadImageFromStream(&S, itrLLCorner);
    ASSERT_NE(I, nullptr) << C.Name;
    EXPECT_EQ(I->Width(), 6) << C.Name;
    EXPECT_EQ(I->Height(), 4) << C.Name;
    EXPECT_NE(dynamic_cast<TnzoHtGraphicImage*>(I.get()), nullptr) << C.Name;
    EXPECT_EQ(I->Transp, itrNone) << C.Name;  // transparency comes from the picture itself
    EXPECT_EQ(I->Index(), -1);
    EXPECT_FALSE(I->IsUsed());
  }
}

// ---- graphic images ---------------------------------------------------------------------------

// 4 x 4: left half opaque red, right half green at alpha 128, bottom-right fully transparent.
TnzoPixelBlock AlphaBlock() {
  // The return type is spelled out because a braced list gives a lambda nothing to deduce from.
  // The corner test has to come first, as column 3 would otherwise fall into the half-transparent
  // green.
  return Block(4, 4, [](int X, int Y) -> std::pair<TColor, int> {
    if (X == 3 && Y == 3) return {CBlack, 0};
    return X < 2 ? std::pair<TColor, int>{CRed, 255} : std::pair<TColor, int>{CGreen, 128};
  });
}

TEST(GraphicImage, DrawsWithItsAlphaOnBitmapsAndRecordings) {
  auto I = PngImage(AlphaBlock());
  ASSERT_NE(I, nullptr);
  // The 4 x 4 picture is drawn 30 x 30 at (10, 10), so a picture pixel covers 7.5 page pixels.
  // Page (33, 12) is column 23 / 7.5 = 3, row 0: green at alpha 128 over blue leaves green 128 and
  // blue 127, hence 0x7F8000, with a tolerance of 3 for rounding. Page (37, 37) is column 3, row
  // 3, the transparent corner.
  auto Check = [](TBitmap& B, const char* Where) {
    ExpectColor(B.GetPixel(2, 2), CBlue, 0, std::string(Where) + " outside");
    ExpectColor(B.GetPixel(12, 20), CRed, 0, std::string(Where) + " opaque");
    ExpectColor(B.GetPixel(33, 12), 0x7F8000, 3, std::string(Where) + " blended over blue");
    ExpectColor(B.GetPixel(37, 37), CBlue, 0, std::string(Where) + " transparent corner");
  };
  TBitmap Direct(50, 50);
  Direct.Fill(CBlue);
  I->Draw(Direct.Canvas(), 10, 10, 30, 30);
  Check(Direct, "bitmap");

  TMetafile MF;
  MF.SetSize(50, 50);
  {
    // The recording canvas lives in its own block and is closed there, so the recording is
    // finished before it is replayed.
    TMetafileCanvas C(MF);
    I->Draw(C, 10, 10, 30, 30);
    C.Close();
  }
  TBitmap Replayed(50, 50);
  Replayed.Fill(CBlue);
  // The recording is 50 x 50 and is replayed at that same size, so Check can use the same page
  // coordinates as for the direct drawing.
  Replayed.Canvas().StretchDraw(Rect(0, 0, 50, 50), MF);
  Check(Replayed, "recording");
}

TEST(GraphicImage, BitmapIsThePictureOverBlackAndMaskMarksTransparentPixels) {
  auto I = PngImage(AlphaBlock());
  ASSERT_NE(I, nullptr);
  TBitmap* B = I->Bitmap();
  TBitmap* M = I->Mask();
  ASSERT_NE(B, nullptr);
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(B->Width(), 4);
  EXPECT_TRUE(M->Monochrome());
  ExpectColor(B->GetPixel(0, 0), CRed, 0, "opaque");
  ExpectColor(B->GetPixel(3, 3), CBlack, 0, "transparent pixel is black");
  ExpectColor(M->GetPixel(3, 3), CWhite, 0, "mask at the transparent pixel");
  ExpectColor(M->GetPixel(0, 0), CBlack, 0, "mask at an opaque pixel");
  // The mask has one bit per pixel and cannot express partial alpha. Alpha 128 counts as opaque
  // here, and just the pixel with alpha 0 turns white.
  ExpectColor(M->GetPixel(3, 0), CBlack, 0, "half transparent is not masked");

  auto Opaque = PngImage(Solid(3, 3, CGreen));
  ASSERT_NE(Opaque->Bitmap(), nullptr);
  // A picture without transparent pixels has no mask at all, so code that uses Mask() must be
  // ready for null.
  EXPECT_EQ(Opaque->Mask(), nullptr);
}

TEST(GraphicImage, UnstretchedDrawingTakesTheSourceOffsetAndClips) {
  // Rows 0..4 red, 5..9 green.
  auto I = PngImage(Block(6, 10, [](int, int Y) {
    return std::pair<TColor, int>{Y < 5 ? CRed : CGreen, 255};
  }));
  TBitmap B(20, 20);
  B.Fill(CWhite);
  // The area is 6 x 3 at (2, 2) and the source starts at row 4. Page row 2 therefore shows picture
  // row 4 (red), page rows 3 and 4 show rows 5 and 6 (green), and page row 5 stays white although
  // the picture has more rows.
  I->DrawUnstretched(B.Canvas(), 2, 2, 6, 3, 0, 4, false);
  ExpectColor(B.GetPixel(3, 2), CRed, 0, "row 4 of the picture");
  ExpectColor(B.GetPixel(3, 3), CGreen, 0, "row 5");
  ExpectColor(B.GetPixel(3, 5), CWhite, 0, "below the area");
  ExpectColor(B.GetPixel(3, 1), CWhite, 0, "above the area");
}

TEST(GraphicImage, SavesItsOwnBytes) {
  const std::string Png = EncodePng(Solid(3, 2, CRed));
  auto I = LoadBytes(Png);
  ASSERT_NE(I, nullptr);
  TMemoryStream Out;
  ASSERT_TRUE(I->SaveToStream(Out));
  // The saved data must equal the loaded file byte for byte; a picture that merely looks the same
  // is not enough.
  EXPECT_EQ(Out.Bytes(), Png);
}

// ---- bitmap images ----------------------------------------------------------------------------

TEST(BitmapImage, RequiresABitmap) {
  struct Case {
    const char* Name;
    std::function<void()> Make;
  } Cases[] = {
      {"owned", [] { TnzoHtBitmapImage(std::unique_ptr<TBitmap>(), itrNone); }},
      {"with mask", [] { TnzoHtBitmapImage(nullptr, new TBitmap(2, 2), itrNone, true, true); }},
      {"mask from colour", [] { TnzoHtBitmapImage(nullptr, itrIntrinsic, CRed, true); }},
  };
  for (const Case& C : Cases) {
    // The exception is caught by hand so that its text can be compared too. An exception of
    // another type is not caught here and fails the test through the framework.
    try {
      C.Make();
      ADD_FAILURE() << C.Name << ": no exception";
    } catch (const EInvalidImage& E) {
      EXPECT_STREQ(E.what(), "TnzoHtBitmapImage requires an image") << C.Name;
    }
  }
}

// 4 x 4 blue with a yellow bottom-left pixel and a red top-right pixel.
std::unique_ptr<TBitmap> KeyedBitmap() {
  // The two odd pixels have different colours so that the mask shows which rule chose the key: red
  // comes from the colour passed in, yellow from the bottom-left corner.
  auto B = Filled(4, 4, CBlue);
  B->SetPixel(0, 3, CYellow);
  B->SetPixel(3, 0, CRed);
  return B;
}

TEST(BitmapImage, BuildsTheMaskFromTheTransparentColour) {
  struct Case {
    ThtImageTransparency Tr;
    TColor Color;
    bool HasMask;
    TColor TransparentPixelColour;  // clNone when none
  } Cases[] = {
      {itrNone, CRed, false, clNone},
      {itrIntrinsic, CRed, true, CRed},
      {itrLLCorner, CRed, true, CYellow},  // the given colour is not used
  };
  for (const Case& C : Cases) {
    // release() gives up ownership, so the image has to take over the bitmap it receives.
    TnzoHtBitmapImage I(KeyedBitmap().release(), C.Tr, C.Color, true);
    TBitmap* M = I.Mask();
    ASSERT_EQ(M != nullptr, C.HasMask) << C.Tr;
    if (!M) continue;
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 4; ++X) {
        // The colour is read back from the image's own bitmap, so the bitmap must keep its key
        // colour. In the itrLLCorner case the red pixel at (3, 0) must be black in the mask even
        // though red was passed in.
        const bool Transparent = I.Bitmap()->GetPixel(X, Y) == C.TransparentPixelColour;
        EXPECT_EQ(M->GetPixel(X, Y), Transparent ? CWhite : CBlack) << C.Tr << " " << X << "," << Y;
      }
  }
}

TEST(BitmapImage, FreesOnlyWhatItOwns) {
  TBitmap Shared(3, 3);
  {
    // Shared lives on the stack, so an image that deleted it would corrupt memory. Both ownership
    // arguments are false, and the inner block ends the image's life before Shared is used again.
    TnzoHtBitmapImage I(&Shared, nullptr, itrNone, false, false);
    EXPECT_FALSE(I.OwnsBitmap());
  }
  EXPECT_EQ(Shared.Width(), 3);  // still alive
}

// The masked picture: 4 x 4 red with a white mask over its left column.
std::unique_ptr<TnzoHtBitmapImage> MaskedRed() {
  auto B = Filled(4, 4, CRed);
  auto M = std::make_unique<TBitmap>(4, 4, pf24bit);
  M->Fill(CBlack);
  for (int Y = 0; Y < 4; ++Y) {
    M->SetPixel(0, Y, CWhite);
    B->SetPixel(0, Y, CBlack);  // the picture is black where the mask is white
  }
  // The pixels are set while the mask still has 24 bits, and it is reduced to one bit once its
  // black and white content is complete.
  M->SetPixelFormat(pf1bit);
  return std::make_unique<TnzoHtBitmapImage>(std::move(B), std::move(M), itrLLCorner);
}

TEST(BitmapImage, MaskShowsTheBackgroundInEveryDrawingPath) {
  struct Case {
    const char* Name;
    std::function<void(TnzoHtBitmapImage&, TCanvas&)> Paint;
    TColor Behind;  // what the masked column shows
  } Cases[] = {
      {"draw", [](TnzoHtBitmapImage& I, TCanvas& C) { I.Draw(C, 4, 4, 8, 8); }, CGreen},
      {"print", [](TnzoHtBitmapImage& I, TCanvas& C) { I.Print(C, 4, 4, 8, 8, CWhite); }, CGreen},
      {"unstretched",
       [](TnzoHtBitmapImage& I, TCanvas& C) { I.DrawUnstretched(C, 4, 4, 4, 4, 0, 0, false); },
       CGreen},
      {"unstretched over the brush",
       [](TnzoHtBitmapImage& I, TCanvas& C) {
         // The brush is set right before the call because the last argument, true, makes the
         // masked column show the brush colour instead of the page behind it.
         C.Brush().Color = CYellow;
         I.DrawUnstretched(C, 4, 4, 4, 4, 0, 0, true);
       },
       CYellow},
      {"print unstretched",
       [](TnzoHtBitmapImage& I, TCanvas& C) { I.PrintUnstretched(C, 4, 4, 4, 4, 0, 0, false); },
       CGreen},
  };
  for (const Case& C : Cases) {
    // A fresh image and page for each case keep paint or a brush colour from reaching the next
    // one.
    auto I = MaskedRed();
    TBitmap B(16, 16);
    B.Fill(CGreen);
    C.Paint(*I, B.Canvas());
    // The sample points suit both sizes. Page x 4 is picture column 0 whether the picture is drawn
    // 8 wide or 4 wide; x 7 is column 1 when stretched and column 3 when not, red either way.
    ExpectColor(B.GetPixel(4, 5), C.Behind, 0, std::string(C.Name) + " masked column");
    ExpectColor(B.GetPixel(7, 6), CRed, 0, std::string(C.Name) + " picture");
    ExpectColor(B.GetPixel(2, 2), CGreen, 0, std::string(C.Name) + " outside");
  }
}

TEST(BitmapImage, UnstretchedCopiesFromTheSourceOffsetAndStopsAtThePicture) {
  auto B = Filled(4, 6, CRed);
  for (int X = 0; X < 4; ++X) B->SetPixel(X, 5, CBlue);
  TnzoHtBitmapImage I(std::move(B), itrNone);
  TBitmap Page(12, 12);
  Page.Fill(CWhite);
  // The 8 x 8 area is larger than what is left of the picture: from row 4 there are 2 rows of 4
  // pixels. They land on page rows 1 and 2, columns 1 to 4, and the rest of the area stays
  // untouched.
  I.DrawUnstretched(Page.Canvas(), 1, 1, 8, 8, 0, 4, false);
  ExpectColor(Page.GetPixel(2, 1), CRed, 0, "row 4");
  ExpectColor(Page.GetPixel(2, 2), CBlue, 0, "row 5");
  ExpectColor(Page.GetPixel(2, 3), CWhite, 0, "past the picture's last row");
  ExpectColor(Page.GetPixel(6, 1), CWhite, 0, "past the picture's width");
}

TEST(PrintTransparentBitmap3, PrintsOnlyTheOpaqueRowsAsked) {
  auto I = MaskedRed();
  // Rows 2 and 3 of the picture printed into a 8 x 4 area at (2, 2).
  TBitmap Page(16, 16);
  Page.Fill(CGreen);
  // The last two arguments are the first picture row and the number of rows. Four columns
  // stretched to 8 are 2 page pixels each, so x 3 is the masked column 0 and x 6 is column 2. The
  // output ends at page row 5, above the sample at row 7.
  PrintTransparentBitmap3(Page.Canvas(), 2, 2, 8, 4, I->Bitmap(), I->Mask(), 2, 2);
  ExpectColor(Page.GetPixel(3, 3), CGreen, 0, "masked column");
  ExpectColor(Page.GetPixel(6, 3), CRed, 0, "opaque part");
  ExpectColor(Page.GetPixel(6, 7), CGreen, 0, "below the printed rows");
  // The clip is restored.
  Page.Canvas().Brush().Color = CBlue;
  // A clip left over from the printing would keep this fill away from the masked column, so (3, 3)
  // turns blue only if the clip was put back.
  Page.Canvas().FillRect(Rect(0, 0, 16, 16));
  ExpectColor(Page.GetPixel(3, 3), CBlue, 0, "clip restored");
  // Nothing for no rows or no mask.
  Page.Fill(CGreen);
  PrintTransparentBitmap3(Page.Canvas(), 2, 2, 8, 4, I->Bitmap(), I->Mask(), 0, 0);
  PrintTransparentBitmap3(Page.Canvas(), 2, 2, 8, 4, I->Bitmap(), nullptr, 0, 4);
  ExpectColor(Page.GetPixel(6, 3), CGreen, 0, "nothing printed");
}

TEST(PrintBitmap, StretchesTheBitmap) {
  auto B = Filled(2, 2, CRed);
  B->SetPixel(1, 1, CBlue);
  TBitmap Page(10, 10);
  Page.Fill(CWhite);
  // Each bitmap pixel becomes a 3 x 3 square: page (7, 7) is (7 - 2) / 3 = 1 in both directions,
  // the blue pixel. The output ends before 8, so (9, 9) stays white.
  PrintBitmap(Page.Canvas(), 2, 2, 6, 6, B.get());
  ExpectColor(Page.GetPixel(3, 3), CRed, 0, "top left");
  ExpectColor(Page.GetPixel(7, 7), CBlue, 0, "bottom right");
  ExpectColor(Page.GetPixel(9, 9), CWhite, 0, "outside");
  PrintBitmap(Page.Canvas(), 0, 0, 10, 10, nullptr);  // nothing, no crash
}

// ---- tiling -----------------------------------------------------------------------------------

TEST(DrawTiled, DrawsEachTileOnceOverTheRange) {
  // The end limits where a tile may start, not where it stops. With x from 2 to 11 and step 4,
  // tiles start at 2, 6 and 10 and paint 12 columns, one past the end. From -7 to 3 they start at
  // -7, -3 and 1, and columns 0 to 4 are visible, giving 5 x 5 = 25. A step of zero or less paints
  // nothing.
  struct Case {
    int XStart, YStart, XEnd, YEnd, W, H;
    int Painted;  // pixels painted in a 20 x 20 bitmap
  } Cases[] = {
      {0, 0, 20, 20, 4, 4, 400},  {2, 3, 10, 9, 4, 3, 8 * 6},  {2, 3, 11, 9, 4, 3, 12 * 6},
      {10, 0, 5, 20, 4, 4, 0},    {0, 10, 20, 5, 4, 4, 0},     {0, 0, 20, 20, 0, 4, 0},
      {0, 0, 20, 20, 4, -1, 0},   {-7, -7, 3, 3, 4, 4, 25},
  };
  for (const Case& C : Cases) {
    auto I = std::make_unique<TnzoHtBitmapImage>(Filled(3, 3, CRed), itrNone);
    TBitmap B(20, 20);
    B.Fill(CWhite);
    I->DrawTiled(B.Canvas(), C.XStart, C.YStart, C.XEnd, C.YEnd, C.W, C.H);
    int Painted = 0;
    for (int Y = 0; Y < 20; ++Y)
      for (int X = 0; X < 20; ++X) Painted += B.GetPixel(X, Y) != CWhite;
    EXPECT_EQ(Painted, C.Painted) << C.XStart << "," << C.YStart << " to " << C.XEnd << ","
                                  << C.YEnd << " step " << C.W << "x" << C.H;
  }
}

TEST(DrawTiled, AHugeRangeDrawsOnlyWhatTheCanvasShows) {
  // Without the clip box this would be 10^12 tiles.
  auto I = std::make_unique<TnzoHtBitmapImage>(Filled(2, 2, CRed), itrNone);
  TBitmap B(8, 8);
  B.Fill(CWhite);
  // With an odd start and a step of 2, tiles begin at odd coordinates. Skipping ahead to the
  // visible part must keep the tile at -1, since it covers column 0 and row 0; starting at 1 would
  // leave them white. The span of about 2 * 10^9 still fits a 32-bit int.
  I->DrawTiled(B.Canvas(), -1000000001, -1000000001, 1000000000, 1000000000, 2, 2);
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) ASSERT_EQ(B.GetPixel(X, Y), CRed) << X << "," << Y;
}

TEST(EnlargeImage, WidensOnlyOnePixelSidesUpTo100) {
  struct Case {
    int SW, SH, W, H, WantW, WantH;
  } Cases[] = {
      {1, 1, 401, 301, 100, 100}, {1, 1, 50, 30, 50, 30}, {1, 5, 401, 301, 100, 5},
      {5, 1, 401, 301, 5, 100},   {3, 3, 401, 301, 3, 3},
  };
  // A side of 1 grows to the wanted size but to no more than 100, and a longer side is left alone:
  // 1 x 5 asked for 401 x 301 gives 100 x 5, while 1 x 1 asked for 50 x 30 gives exactly that.
  for (const Case& C : Cases) {
    auto B = Filled(C.SW, C.SH, CRed);
    B->SetPixel(C.SW - 1, C.SH - 1, CBlue);
    auto E = EnlargeImage(*B, C.W, C.H);
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->Width(), C.WantW) << C.SW << "x" << C.SH;
    EXPECT_EQ(E->Height(), C.WantH) << C.SW << "x" << C.SH;
    // A 1-pixel side repeats its pixel; the other side keeps its pixels.
    EXPECT_EQ(E->GetPixel(E->Width() - 1, E->Height() - 1), CBlue);
    // In the 1 x 1 case the blue pixel is the whole picture, so the top-left corner cannot be
    // expected to be red there.
    if (C.SW > 1 && C.SH > 1) {
      EXPECT_EQ(E->GetPixel(0, 0), CRed);
    }
  }
  TBitmap Empty;
  EXPECT_EQ(EnlargeImage(Empty, 10, 10), nullptr);
}

TEST(EnlargeImage, KeepsAlphaAndMasks) {
  auto Alpha = PngImage(Solid(1, 1, CRed, 0));
  // The source is red with alpha 0. If enlarging dropped the alpha, the green page would be
  // covered.
  auto E = Alpha->EnlargeImage(40, 40);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->Width(), 40);
  TBitmap B(50, 50);
  B.Fill(CGreen);
  E->Draw(B.Canvas(), 0, 0, 40, 40);
  ExpectColor(B.GetPixel(20, 20), CGreen, 0, "transparent stays transparent");

  auto Strip = std::make_unique<TnzoHtBitmapImage>(
      Filled(1, 1, CBlack), [] {
        // Filled returns a 24-bit bitmap, so the lambda reduces it to one bit before the image
        // takes it as a mask.
        auto M = Filled(1, 1, CWhite);
        M->SetPixelFormat(pf1bit);
        return M;
      }(),
      itrLLCorner);
  auto EM = Strip->EnlargeImage(30, 30);
  ASSERT_NE(EM, nullptr);
  ASSERT_NE(EM->Mask(), nullptr);
  EXPECT_EQ(EM->Mask()->Width(), 30);
  EXPECT_EQ(EM->Transp, itrLLCorner);
}

TEST(TileImage, OnePixelBackgroundOver400x300) {
  auto I = PngImage(Solid(1, 1, CRed));
  std::unique_ptr<TnzoHtImage> Tiled;
  // Starts as the opposite of the expected result, so the check passes only if TileImage writes
  // it.
  bool NoMask = false;
  PtPositionRec P;
  P.X.RepeatD = P.Y.RepeatD = true;
  I->TileImage(P, 400, 300, Tiled, NoMask);
  ASSERT_NE(Tiled, nullptr);
  EXPECT_EQ(Tiled->Width(), 400);
  EXPECT_EQ(Tiled->Height(), 300);
  EXPECT_TRUE(NoMask);
  TBitmap Page(400, 300);
  Page.Fill(CWhite);
  Tiled->DrawUnstretched(Page.Canvas(), 0, 0, 400, 300, 0, 0, false);
  // The points lie on both sides of column and row 100, the largest side EnlargeImage gives, and
  // in two outer corners, where a gap between tiles or a short last tile would show white.
  for (TPoint Pt : {TPoint{0, 0}, TPoint{99, 99}, TPoint{100, 100}, TPoint{399, 299}})
    ExpectColor(Page.GetPixel(Pt.X, Pt.Y), CRed, 0, "tiled pixel");
}

TEST(TileImage, PlacesTilesByPositionAndRepeat) {
  // A 10 x 10 picture: top-left pixel blue, the rest red.
  auto Pic = Block(10, 10, [](int X, int Y) {
    return std::pair<TColor, int>{X == 0 && Y == 0 ? CBlue : CRed, 255};
  });
  struct Case {
    const char* Name;
    // The fields are the kind of position, its value and whether the picture repeats along that
    // axis. From the right, the last tile starts at 105 - 10 = 95 and the others every 10 pixels
    // before it, down to 5 and -5. That makes (5, 5) a blue corner, while (0, 0) is red from
    // inside the tile at -5.
    PositionRec X, Y;
    std::vector<std::pair<TPoint, TColor>> Expect;  // clNone: transparent
    bool NoMask;
  } Cases[] = {
      {"centred at (105 - 10) / 2, no repeat", {bpCenter, 0, false}, {bpCenter, 0, false},
       {{{47, 47}, CBlue}, {{56, 56}, CRed}, {{46, 47}, clNone}, {{57, 57}, clNone}},
       false},
      {"repeat x from 20 px down", {bpLeft, 0, true}, {bpDim, 20, false},
       {{{0, 20}, CBlue}, {{30, 20}, CBlue}, {{35, 25}, CRed}, {{5, 19}, clNone}, {{5, 30}, clNone}},
       false},
      {"repeat both from the right bottom", {bpRight, 0, true}, {bpBottom, 0, true},
       {{{5, 5}, CBlue}, {{95, 95}, CBlue}, {{0, 0}, CRed}, {{99, 99}, CRed}},
       true},
  };
  for (const Case& C : Cases) {
    std::unique_ptr<TnzoHtImage> Tiled;
    bool NoMask = !C.NoMask;
    PtPositionRec P{C.X, C.Y};
    // The source image is a temporary that is gone after this statement, while Tiled is drawn
    // later. The tiled image must therefore hold its own pixels and not refer back to the source.
    PngImage(Pic)->TileImage(P, 105, 105, Tiled, NoMask);
    ASSERT_NE(Tiled, nullptr) << C.Name;
    EXPECT_EQ(NoMask, C.NoMask) << C.Name;
    TBitmap Page(105, 105);
    Page.Fill(CGreen);
    Tiled->DrawUnstretched(Page.Canvas(), 0, 0, 105, 105, 0, 0, false);
    // Places no tile covers must let the green page show through, so an expected clNone is
    // compared with green.
    for (auto& [Pt, Want] : C.Expect)
      ExpectColor(Page.GetPixel(Pt.X, Pt.Y), Want == clNone ? CGreen : Want, 0,
                  std::string(C.Name) + " at " + std::to_string(Pt.X) + "," +
                      std::to_string(Pt.Y));
  }
}

TEST(TileImage, APictureLargerThanTheAreaIsCutToIt) {
  // 60 x 60: its left half red, its right half blue; centred over 40 x 20 it starts at -10.
  auto Pic = Block(60, 60, [](int X, int) {
    return std::pair<TColor, int>{X < 30 ? CRed : CBlue, 255};
  });
  PtPositionRec P;
  P.X = {bpCenter, 0, false};
  P.Y = {bpCenter, 0, false};
  std::unique_ptr<TnzoHtImage> Tiled;
  bool NoMask = true;
  // Centring gives x = (40 - 60) / 2 = -10 and y = (20 - 60) / 2 = -20. Page column 19 is then
  // picture column 29, the last red one, and page column 20 is column 30, the first blue one.
  PngImage(Pic)->TileImage(P, 40, 20, Tiled, NoMask);
  ASSERT_NE(Tiled, nullptr);
  // NoMask follows from repeating in both directions, not from coverage: this opaque picture fills
  // the whole area and the flag is still false.
  EXPECT_FALSE(NoMask);  // it does not repeat
  TBitmap Page(40, 20);
  Page.Fill(CGreen);
  Tiled->DrawUnstretched(Page.Canvas(), 0, 0, 40, 20, 0, 0, false);
  ExpectColor(Page.GetPixel(0, 0), CRed, 0, "left edge");
  ExpectColor(Page.GetPixel(19, 19), CRed, 0, "column 29 of the picture");
  ExpectColor(Page.GetPixel(20, 10), CBlue, 0, "column 30 of the picture");
  ExpectColor(Page.GetPixel(39, 0), CBlue, 0, "right edge");
}

TEST(TileImage, EmptyAreasAndPicturesGiveNoTiledImage) {
  PtPositionRec P;
  P.X.RepeatD = P.Y.RepeatD = true;
  auto I = PngImage(Solid(4, 4, CRed));
  struct Case {
    int W, H;
  } Cases[] = {{0, 100}, {100, 0}, {-5, 10}, {100000, 100000}};
  for (const Case& C : Cases) {
    // Tiled already holds a picture, so the null result shows that TileImage clears an old image
    // when it cannot make a new one. The last case asks for 10^10 pixels and is treated like an
    // empty area.
    std::unique_ptr<TnzoHtImage> Tiled = PngImage(Solid(2, 2, CBlue));
    bool NoMask = false;
    I->TileImage(P, C.W, C.H, Tiled, NoMask);
    EXPECT_EQ(Tiled, nullptr) << C.W << "x" << C.H;
    EXPECT_TRUE(NoMask);
  }
  // A picture without extent is absent.
  TnzoHtBitmapImage Empty(std::make_unique<TBitmap>(), itrNone);
  std::unique_ptr<TnzoHtImage> Tiled;
  bool NoMask = false;
  Empty.TileImage(P, 50, 50, Tiled, NoMask);
  EXPECT_EQ(Tiled, nullptr);
  TBitmap Page(10, 10);
  Page.Fill(CWhite);
  Empty.Draw(Page.Canvas(), 0, 0, 10, 10);
  // An empty image must accept every drawing call here and leave the page as it was, even with a
  // tile step of 0.
  Empty.DrawTiled(Page.Canvas(), 0, 0, 10, 10, 0, 0);
  EXPECT_EQ(Page.GetPixel(5, 5), CWhite);
  EXPECT_EQ(Empty.EnlargeImage(10, 10), nullptr);
}

// ---- built-in pictures and backgrounds --------------------------------------------------------

TEST(BuiltInPictures, PlaceholderAndBrokenPictureSign) {
  for (TBitmap* B : {&DefBitMap(), &ErrorBitMap(), &ErrorBitmapMask()}) {
    EXPECT_EQ(B->Width(), 16);
    EXPECT_EQ(B->Height(), 16);
  }
  EXPECT_TRUE(ErrorBitmapMask().Monochrome());
  EXPECT_EQ(DefImage()->Transp, itrNone);
  EXPECT_EQ(DefImage()->Mask(), nullptr);
  EXPECT_EQ(ErrorImage()->Transp, itrLLCorner);
  // The pointers are compared because the sign uses the shared mask bitmap itself, not a copy of
  // it.
  ASSERT_EQ(ErrorImage()->Mask(), &ErrorBitmapMask());
  // The corner is transparent: drawn over green, the sign's corner stays green and its page
  // shows.
  TBitmap Page(16, 16);
  Page.Fill(CGreen);
  ErrorImage()->Draw(Page.Canvas(), 0, 0, 16, 16);
  EXPECT_EQ(Page.GetPixel(0, 15), CGreen);
  EXPECT_EQ(Page.GetPixel(15, 0), CGreen);
  // The pixels are counted against lower bounds instead of exact positions, so the sign's artwork
  // can change a little without breaking the test.
  int Red = 0, White = 0;
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X) {
      TColor C = Page.GetPixel(X, Y);
      Red += GetRValue(C) > 200 && GetGValue(C) < 60;
      White += C == CWhite;
    }
  EXPECT_GT(Red, 6);    // the cross
  EXPECT_GT(White, 40); // the page
}

TEST(DrawBackground, FillsTheColourAndTilesInsideTheRectangle) {
  auto I = std::make_unique<TnzoHtBitmapImage>(Filled(2, 2, CRed), itrNone);
  TBitmap Page(20, 20);
  Page.Fill(CWhite);
  Page.Canvas().Brush().Color = CYellow;
  // The rectangle and the tiled range overlap in part. (5, 5) is in the rectangle but before the
  // tiles start at 10, so it gets the plain colour; (18, 18) is in the tiled range but outside the
  // rectangle, whose right and bottom edges are exclusive, so it stays white.
  DrawBackground(Page.Canvas(), Rect(2, 2, 18, 18), 10, 10, 30, 30, I.get(), 2, 2, CBlue);
  ExpectColor(Page.GetPixel(1, 1), CWhite, 0, "outside the rectangle");
  ExpectColor(Page.GetPixel(5, 5), CBlue, 0, "colour only");
  ExpectColor(Page.GetPixel(12, 12), CRed, 0, "tiled");
  ExpectColor(Page.GetPixel(18, 18), CWhite, 0, "tiles clipped to the rectangle");
  EXPECT_EQ(Page.Canvas().Brush().Color, CYellow);  // brush restored
  // Without an image the tile range and step do not matter, and the colour alone fills the
  // rectangle.
  DrawBackground(Page.Canvas(), Rect(0, 0, 20, 20), 0, 0, 0, 0, nullptr, 0, 0, CGreen);
  ExpectColor(Page.GetPixel(12, 12), CGreen, 0, "colour without image");
}

}  // namespace
}  // namespace pagivo
