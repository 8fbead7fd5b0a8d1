// Picture formats: recognition, decoding of every format, the bytes a graphic saves, and
// hostile pictures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/picture_formats.h"
#include "picture_fixtures.h"

namespace pagivo {
namespace {

using namespace picture_fixtures;

// One expected pixel, counted from the top-left corner of the decoded picture. An Alpha of 0 means
// the colour is not compared. An Alpha below 255 also makes the decoding test demand HasAlpha() of
// the whole graphic.
struct TPoint4 {
  int X, Y;
  TColor Color;  // red in the low byte
  int Alpha;
};

// One valid picture and what it must decode to. The decoding, saved-bytes, truncation and
// corruption tests run through these cases, and so does the pixel-limit test for pictures of 16
// pixels or more. Width and Height serve both as the exact size of the whole picture and as the
// upper bound for its truncated prefixes.
struct TDecodeCase {
  const char* Label;
  std::function<std::string()> Make;
  const char* Format;
  int Width, Height;
  std::vector<TPoint4> Points;
  // Allowed difference in alpha and in each colour channel; 0 asks for an exact match.
  int Tolerance;  // per channel (lossy formats)
};

// TColor keeps red in its low byte, while TBgra lists blue first, so Red here is the same colour
// as TBgra{0, 0, 255, 255}.
constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, Yellow = 0x00FFFF,
                 Black = 0;

TnzoPixelBlock IconBlock(int w, int h) {
  // Opaque blue with a transparent top-left pixel.
  return MakeBlock(w, h, [](int x, int y) -> TBgra {
    // In a 24-bit icon there is no alpha channel, so this clear pixel can reach the decoder only
    // through the icon's mask.
    return x == 0 && y == 0 ? TBgra{0, 0, 0, 0} : TBgra{255, 0, 0, 255};
  });
}

// Rows run from the top: 0 1 2 3, then 3 2 1 0. The second row reverses the first, so a picture
// decoded upside down or mirrored gives different pixels.
std::vector<uint8_t> Indexes4x2() { return {0, 1, 2, 3, 3, 2, 1, 0}; }
// Black, red, green and blue in B, G, R, A order; index 1 is red.
const std::vector<TBgra> Pal4 = {{0, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255},
                                 {255, 0, 0, 255}};

// The Make functions run after this function has returned, so they must capture the local block by
// value, as [two] does; a reference would dangle.
std::vector<TDecodeCase> DecodeCases() {
  TnzoPixelBlock two = TwoColourBlock();
  return {
      {"png with alpha", [] { return Png(AlphaBlock()); }, "PNG", 4, 4,
       {{0, 0, Red, 255}, {3, 0, Green, 128}, {3, 3, Black, 0}}, 0},
      {"jpeg", [two] { return Jpeg(two); }, "JPEG", 16, 8,
       {{1, 1, Blue, 255}, {14, 6, Yellow, 255}}, 12},
      {"cmyk jpeg (red)", [] { return JpegCmyk(8, 8, 255, 0, 0, 255); }, "JPEG", 8, 8,
       {{4, 4, Red, 255}}, 12},
      {"gif with transparency",
       [] {
         // The last argument makes index 0 transparent, which is why pixel 0,0 is expected with
         // alpha 0 rather than as black.
         TGifFrame f = SolidFrame(0, 0, 3, 2, 1, 0);
         // Indexes run row by row, so with a width of 3 the fourth one, 3, is pixel 0,1 and comes
         // out blue.
         f.Indexes = {0, 1, 2, 3, 0, 1};
         return Gif(3, 2, {f});
       },
       "GIF", 3, 2, {{0, 0, Black, 0}, {1, 0, Red, 255}, {2, 0, Green, 255}, {0, 1, Blue, 255}},
       0},
      {"animated gif shows its first frame",
       [] { return Gif(4, 4, {SolidFrame(0, 0, 4, 4, 1), SolidFrame(0, 0, 4, 4, 3)}); }, "GIF",
       4, 4, {{0, 0, Red, 255}, {3, 3, Red, 255}}, 0},
      {"gif frame smaller than the screen", [] { return Gif(6, 6, {SolidFrame(2, 2, 2, 2, 2)}); },
       "GIF", 6, 6, {{0, 0, Black, 0}, {2, 2, Green, 255}, {3, 3, Green, 255}, {4, 4, Black, 0}},
       0},
      {"interlaced gif",
       [] {
         // Ten rows put at least one row in each of the four GIF interlace passes: 0 and 8, then
         // 4, then 2 and 6, then the odd rows.
         TGifFrame f = SolidFrame(0, 0, 1, 10, 0);
         // The colour tells the row: row 6 has index 6 % 4 = 2, green. A decoder that ignored
         // interlacing would show the second stored row, row 8 with index 0, at y = 1 and give
         // black instead of red.
         for (int y = 0; y < 10; ++y) f.Indexes[y] = uint8_t(y % 4);
         f.Interlace = true;
         return Gif(1, 10, {f});
       },
       "GIF", 1, 10, {{0, 0, Black, 255}, {0, 1, Red, 255}, {0, 6, Green, 255}, {0, 7, Blue, 255}},
       0},
      {"bmp 24-bit", [two] { return Bmp(24, 16, 8, {}, {}, &two); }, "BMP", 16, 8,
       {{0, 0, Blue, 255}, {15, 7, Yellow, 255}}, 0},
      {"bmp 24-bit top-down", [two] { return Bmp(24, 16, 8, {}, {}, &two, true); }, "BMP", 16, 8,
       {{0, 7, Blue, 255}, {15, 0, Yellow, 255}}, 0},
      {"bmp 32-bit with alpha", [] {
         TnzoPixelBlock a = AlphaBlock();
         return Bmp(32, 4, 4, {}, {}, &a);
       }, "BMP", 4, 4, {{0, 0, Red, 255}, {3, 0, Green, 128}, {3, 3, Black, 0}}, 0},
      {"bmp 32-bit with unused fourth byte", [two] {
         TnzoPixelBlock z = two;
         // Clears the alpha byte of every pixel. When that byte is 0 throughout, the picture must
         // come out opaque, not fully transparent; compare the case above, where mixed values
         // count as real alpha.
         for (size_t i = 3; i < z.Data.size(); i += 4) z.Data[i] = 0;
         return Bmp(32, 16, 8, {}, {}, &z);
       }, "BMP", 16, 8, {{0, 0, Blue, 255}, {15, 7, Yellow, 255}}, 0},
      {"bmp 8-bit", [] { return Bmp(8, 4, 2, Indexes4x2(), Pal4); }, "BMP", 4, 2,
       {{0, 0, Black, 255}, {1, 0, Red, 255}, {3, 0, Blue, 255}, {0, 1, Blue, 255}}, 0},
      {"bmp 4-bit", [] { return Bmp(4, 4, 2, Indexes4x2(), Pal4); }, "BMP", 4, 2,
       {{1, 0, Red, 255}, {2, 0, Green, 255}, {3, 1, Black, 255}}, 0},
      {"bmp 1-bit", [] { return Bmp(1, 9, 1, {1, 0, 0, 0, 0, 0, 0, 0, 1}, {Pal4[0], Pal4[2]}); },
       "BMP", 9, 1, {{0, 0, Green, 255}, {1, 0, Black, 255}, {8, 0, Green, 255}}, 0},
      {"bmp rle8",
       [] {
         // Bottom row: 3 red, 1 green, 1 blue, end of line; next row: an absolute run of
         // blue, blue, green (padded), then end of bitmap.
         std::string rle("\x03\x01\x01\x02\x01\x03\x00\x00"
                         "\x00\x03\x03\x03\x02\x00\x00\x01", 16);
         // The explicit length of 16 is needed because the data contains zero bytes, which would
         // end a plain C string. The upper row gets 3 of its 5 pixels, so 4,0 is not written and
         // must stay clear.
         return BmpRle8(5, 2, Pal4, rle);
       },
       "BMP", 5, 2,
       {{0, 1, Red, 255}, {2, 1, Red, 255}, {3, 1, Green, 255}, {4, 1, Blue, 255},
        {1, 0, Blue, 255}, {2, 0, Green, 255}, {4, 0, Black, 0}},
       0},
      {"bmp rle4",
       [] {
         // Bottom row: a run of 3 alternating red/green, an absolute run of blue, black,
         // blue (padded), end of line; next row: delta of 2 right, then 1 blue; end of bitmap.
         std::string rle("\x03\x12\x00\x03\x30\x30\x00\x00"
                         "\x00\x02\x02\x00\x01\x33\x00\x01", 16);
         // The last argument selects 4 bits a pixel. The byte 0x12 repeats as 1, 2, 1 over three
         // pixels, and 0x30 0x30 gives 3, 0, 3 with one nibble left over. Pixels skipped by the
         // delta, such as 1,0, and those after the last run, such as 3,0, stay clear.
         return BmpRle8(6, 2, Pal4, rle, 4);
       },
       "BMP", 6, 2,
       {{0, 1, Red, 255}, {1, 1, Green, 255}, {2, 1, Red, 255}, {3, 1, Blue, 255},
        {4, 1, Black, 255}, {5, 1, Blue, 255}, {1, 0, Black, 0}, {2, 0, Blue, 255},
        {3, 0, Black, 0}},
       0},
      {"ico picks the largest image",
       [] {
         // The smaller image is red and listed first, so a decoder that took the first entry would
         // fail on both size and colour.
         return Ico({{8, 8, 24, IconDib(MakeBlock(8, 8, [](int, int) -> TBgra {
                        return {0, 0, 255, 255};
                      }), 24)},
                     {16, 16, 24, IconDib(IconBlock(16, 16), 24)}});
       },
       "ICO", 16, 16, {{0, 0, Black, 0}, {5, 5, Blue, 255}}, 0},
      {"ico 32-bit with alpha", [] { return Ico({{4, 4, 32, IconDib(AlphaBlock(), 32)}}); },
       "ICO", 4, 4, {{0, 0, Red, 255}, {3, 0, Green, 128}, {3, 3, Black, 0}}, 0},
      {"png inside ico", [] { return Ico({{4, 4, 32, Png(AlphaBlock())}}); }, "ICO", 4, 4,
       {{0, 0, Red, 255}, {3, 0, Green, 128}}, 0},
      {"webp with alpha", [] { return Webp(AlphaBlock()); }, "WEBP", 4, 4,
       {{0, 0, Red, 255}, {3, 0, Green, 128}, {3, 3, Black, 0}}, 0},
  };
}

// Runs the two steps a caller may take, recognising the format and then loading. The first must
// not move the stream, because the second starts from the same position.
TEST(PictureDecoding, EveryFormatGivesItsPixels) {
  for (const TDecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Label);
    std::string bytes = c.Make();
    ASSERT_FALSE(bytes.empty());
    TMemoryStream s(bytes);
    const TnzoGraphicFormat* f = GetGraphicFormats().FindByFormat(s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name(), c.Format);
    EXPECT_EQ(s.Position(), 0);
    auto g = GetGraphicFormats().LoadFromStream(s);
    ASSERT_NE(g, nullptr);
    // Compares addresses, not names: the graphic must refer to the very format object that the
    // registry returned.
    EXPECT_EQ(&g->Format(), f);
    EXPECT_EQ(GetGraphicFormats().FindByGraphic(*g), f);
    ASSERT_EQ(g->Width(), c.Width);
    ASSERT_EQ(g->Height(), c.Height);
    const TnzoPixelBlock* px = g->Pixels();
    ASSERT_NE(px, nullptr);
    bool anyClear = false;
    for (const TPoint4& p : c.Points) {
      SCOPED_TRACE(testing::Message() << "at " << p.X << "," << p.Y);
      EXPECT_NEAR(px->AlphaAt(p.X, p.Y), p.Alpha, c.Tolerance);
      // Partial alpha such as 128 counts here too, not just fully clear pixels.
      if (p.Alpha < 255) anyClear = true;
      if (p.Alpha == 0) continue;
      TColor got = px->ColorAt(p.X, p.Y);
      // Takes red, green and blue in turn. Comparing whole TColor values with a tolerance would be
      // wrong, as a difference of 1 in blue is 0x10000 in the number.
      for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(int((got >> shift) & 255), int((p.Color >> shift) & 255), c.Tolerance)
            << std::hex << got;
    }
    // Checked in one direction only, since the listed points need not cover the whole picture.
    // AlphaAndTransparencyFlags covers pictures that must report no alpha.
    if (anyClear) {
      EXPECT_TRUE(g->HasAlpha());
    }
  }
}

TEST(PictureDecoding, GraphicSavesExactlyItsOwnBytes) {
  // A picture followed by other data (as in a stored cache block): the graphic keeps only its
  // own bytes and the stream is left just after them.
  for (const TDecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Label);
    std::string bytes = c.Make();
    std::string stored = bytes + "TRAILING DATA";
    TMemoryStream s(stored);
    auto g = GetGraphicFormats().LoadFromStream(s);
    ASSERT_NE(g, nullptr);
    // The expected position is the length of the picture, not of the stored data, so the loader
    // has to find where the picture ends by itself.
    EXPECT_EQ(s.Position(), int64_t(bytes.size()));
    EXPECT_EQ(g->SavedBytes(), bytes);
    EXPECT_EQ(g->MimeType(), g->Format().MimeType());
  }
}

TEST(PictureDecoding, AlphaAndTransparencyFlags) {
  struct TCase {
    const char* Label;
    std::string Bytes;
    // The two flags differ: HasAlpha is set by any pixel that is not opaque, while Transparent
    // needs a fully clear one. Alpha 128 throughout therefore gives true and false.
    bool HasAlpha, Transparent;
  };
  TnzoPixelBlock half = MakeBlock(2, 1, [](int, int) -> TBgra { return {0, 0, 255, 128}; });
  for (const TCase& c : std::vector<TCase>{
           {"opaque jpeg", Jpeg(TwoColourBlock()), false, false},
           {"opaque png", Png(TwoColourBlock()), false, false},
           {"half-transparent png", Png(half), true, false},
           {"png with a clear pixel", Png(AlphaBlock()), true, true},
           {"gif with a transparent index", Gif(2, 1, {SolidFrame(0, 0, 2, 1, 1, 1)}), true,
            true}}) {
    SCOPED_TRACE(c.Label);
    auto g = GetGraphicFormats().LoadFromBytes(c.Bytes);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->HasAlpha(), c.HasAlpha);
    EXPECT_EQ(g->Transparent(), c.Transparent);
  }
}

TEST(PictureDecoding, BitmapFileSizeFieldNeverCutsItsPixels) {
  // Writers often put 0 or a wrong size in the file header; the saved bytes must still hold
  // every row, and a larger field never reaches past the data.
  TnzoPixelBlock two = TwoColourBlock();
  std::string bmp = Bmp(24, 16, 8, {}, {}, &two);
  // 30 is less than the pixel rows alone take, 8 rows of 48 bytes, and 0x7FFFFFFF is far more than
  // the data holds.
  for (uint32_t field : {0u, 30u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(field);
    std::string b = bmp;
    // The file size is the little-endian 32-bit field at offset 2 of a BMP.
    SetLe32(b, 2, field);
    auto g = GetGraphicFormats().LoadFromBytes(b + "tail");
    ASSERT_NE(g, nullptr);
    // The wrong field is kept as it was, not corrected, and the "tail" after the picture is left
    // out.
    EXPECT_EQ(g->SavedBytes(), b);
  }
}

TEST(PictureRegistry, LookUpByExtensionMimeTypeAndName) {
  struct TCase {
    const char* Key;
    const char* Format;
  };
  TnzoGraphicFormats& r = GetGraphicFormats();
  // Extensions match with or without the leading dot and in either case. ".emf" finds a format
  // too, although that format cannot be read from bytes.
  for (TCase c : std::vector<TCase>{{".png", "PNG"}, {"JPG", "JPEG"}, {".jpeg", "JPEG"},
                                    {"gif", "GIF"}, {".BMP", "BMP"}, {".ico", "ICO"},
                                    {".webp", "WEBP"}, {".emf", "Metafile"}}) {
    const TnzoGraphicFormat* f = r.FindByExtension(c.Key);
    ASSERT_NE(f, nullptr) << c.Key;
    EXPECT_EQ(f->Name(), c.Format) << c.Key;
  }
  EXPECT_EQ(r.FindByExtension(".txt"), nullptr);
  EXPECT_EQ(r.FindByExtension(""), nullptr);
  // Upper case and the alias "image/jpg" must be accepted as well.
  for (TCase c : std::vector<TCase>{{"image/png", "PNG"}, {"IMAGE/JPEG", "JPEG"},
                                    {"image/jpg", "JPEG"}, {"image/gif", "GIF"},
                                    {"image/bmp", "BMP"}, {"image/vnd.microsoft.icon", "ICO"},
                                    {"image/webp", "WEBP"}}) {
    const TnzoGraphicFormat* f = r.FindByMimeType(c.Key);
    ASSERT_NE(f, nullptr) << c.Key;
    EXPECT_EQ(f->Name(), c.Format) << c.Key;
  }
  EXPECT_EQ(r.FindByMimeType("text/html"), nullptr);
  // Names also match regardless of case: the format calls itself "GIF".
  EXPECT_EQ(r.FindByName("gif")->MimeType(), "image/gif");
}

TEST(PictureRegistry, CapabilitiesNarrowRecognition) {
  TnzoGraphicFormats& r = GetGraphicFormats();
  std::string gif = Gif(2, 2, {SolidFrame(0, 0, 2, 2, 1)});
  TMemoryStream s(gif);
  EXPECT_NE(r.FindByFormat(s, {gcRead}), nullptr);
  // All the capabilities asked for must be present. This second call relies on the first having
  // left the stream at the start; otherwise it could return null merely for lack of a signature.
  EXPECT_EQ(r.FindByFormat(s, {gcRead, gcWrite}), nullptr);  // GIF is read only
  std::string png = Png(AlphaBlock());
  TMemoryStream p(png);
  EXPECT_NE(r.FindByFormat(p, {gcRead, gcWrite, gcTransparency}), nullptr);
  // Recorded drawing is never recognised from bytes.
  EXPECT_FALSE(r.FindByName("Metafile")->Capabilities().Contains(gcRead));
}

TEST(PictureRegistry, RecognitionReadsFromTheStreamPosition) {
  std::string png = Png(AlphaBlock());
  TMemoryStream s("prefix" + png);
  // Skips the six bytes of "prefix". Recognition must come back to 6, not to 0, and loading must
  // end at 6 plus the length of the picture.
  s.SetPosition(6);
  const TnzoGraphicFormat* f = GetGraphicFormats().FindByFormat(s);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Name(), "PNG");
  EXPECT_EQ(s.Position(), 6);
  auto g = f->CreateFromStream(s);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(s.Position(), int64_t(6 + png.size()));
}

// ---- hostile pictures ------------------------------------------------------------------------

struct THostileCase {
  const char* Label;
  std::function<std::string()> Make;
};

// Pictures that must give no graphic at all. Where a case is made from a valid picture, it spoils
// one thing, so a null result can be put down to that change.
std::vector<THostileCase> HostileCases() {
  return {
      {"empty", [] { return std::string(); }},
      {"unknown bytes", [] { return std::string("hello, this is not a picture at all"); }},
      {"png signature only", [] { return Png(AlphaBlock()).substr(0, 8); }},
      {"png claiming 100000 x 100000", [] { return PngClaiming(100000, 100000); }},
      {"png with a bad header checksum",
       [] {
         std::string p = Png(AlphaBlock());
         // The header checksum starts at byte 29: 8 of signature, 4 of length, 4 of chunk type and
         // 13 of header data. XOR with a non-zero value is sure to change the byte.
         p[29] = char(p[29] ^ 0x55);
         return p;
       }},
      {"png cut in its image data",
       [] {
         std::string p = Png(AlphaBlock());
         // The closing IEND chunk takes 12 bytes, so a cut of 20 also removes the 8 bytes before
         // it.
         return p.substr(0, p.size() - 20);
       }},
      {"jpeg claiming 60000 x 60000",
       [] {
         std::string j = Jpeg(TwoColourBlock());
         // Looks for the baseline frame header, FF C0, after the two-byte start marker. Its length
         // (2 bytes) and precision (1 byte) come before the height, hence i + 5. The loop bound
         // keeps i + 8 inside the string.
         for (size_t i = 2; i + 9 < j.size(); ++i)
           if (uint8_t(j[i]) == 0xFF && uint8_t(j[i + 1]) == 0xC0) {
             // 0xEA60 is 60000, high byte first as JPEG stores it.
             j[i + 5] = char(0xEA); j[i + 6] = char(0x60);  // height
             j[i + 7] = char(0xEA); j[i + 8] = char(0x60);  // width
             break;
           }
         return j;
       }},
      {"jpeg header only", [] { return Jpeg(TwoColourBlock()).substr(0, 30); }},
      {"jpeg cut in its scan",
       [] {
         std::string j = Jpeg(TwoColourBlock());
         return j.substr(0, j.size() - 40);
       }},
      {"gif cut in its frame",
       [] {
         TGifFrame f = SolidFrame(0, 0, 40, 40, 0);
         // The indexes run 0, 3, 2, 1 and repeat, so successive pixels differ and the frame does
         // not compress as a single flat colour would.
         for (size_t i = 0; i < f.Indexes.size(); ++i) f.Indexes[i] = uint8_t(i * 7 % 4);
         std::string g = Gif(40, 40, {f});
         return g.substr(0, g.size() / 2);
       }},
      {"gif screen of 65535 x 65535",
       [] {
         std::string g = Gif(2, 2, {SolidFrame(0, 0, 2, 2, 1)});
         // Bytes 6 to 9 are the screen's width and height. 65535 x 65535 is 4294836225, more than
         // a signed 32-bit product can hold.
         g[6] = g[7] = g[8] = g[9] = char(0xFF);
         return g;
       }},
      {"gif frame of 65535 x 65535 on a small screen",
       [] {
         std::string g = Gif(2, 2, {SolidFrame(0, 0, 2, 2, 1)});
         size_t d = GifFirstImageDesc(g);
         // Width and height follow the separator byte and the 2-byte left and top positions. The
         // image data still describes only 4 pixels.
         g[d + 5] = g[d + 6] = g[d + 7] = g[d + 8] = char(0xFF);
         return g;
       }},
      {"gif with no frame",
       [] {
         std::string g = Gif(2, 2, {SolidFrame(0, 0, 2, 2, 1)});
         // Keeps the 13 bytes of signature and screen descriptor and a colour table of 4 entries
         // of 3 bytes, then closes the file with the trailer ";".
         return g.substr(0, 13 + 12) + ";";
       }},
      {"gif cut after its header", [] { return Gif(2, 2, {SolidFrame(0, 0, 2, 2, 1)}).substr(0, 13); }},
      {"bmp claiming 1000000 x 1000000",
       [] {
         TnzoPixelBlock t = TwoColourBlock();
         std::string b = Bmp(24, 16, 8, {}, {}, &t);
         // Width is at offset 18 and height at 22. Their product, 10 to the power 12, does not fit
         // in 32 bits.
         SetLe32(b, 18, 1000000);
         SetLe32(b, 22, 1000000);
         return b;
       }},
      {"bmp cut in its rows",
       [] {
         TnzoPixelBlock t = TwoColourBlock();
         std::string b = Bmp(24, 16, 8, {}, {}, &t);
         // A row takes 48 bytes, so just the last stored row is incomplete; even that must give no
         // graphic rather than a partial picture.
         return b.substr(0, b.size() - 10);
       }},
      {"rle8 bmp cut before its end",
       [] {
         // The ninth byte is a run count with no colour index after it, and there is no
         // end-of-bitmap code.
         return BmpRle8(5, 2, Pal4, std::string("\x03\x01\x01\x02\x01\x03\x00\x00\x02", 9));
       }},
      {"bmp with a negative width",
       [] {
         TnzoPixelBlock t = TwoColourBlock();
         std::string b = Bmp(24, 16, 8, {}, {}, &t);
         // A negative height is legal in a BMP and means top-down rows; a negative width has no
         // such meaning.
         SetLe32(b, 18, uint32_t(-16));
         return b;
       }},
      {"bmp with 7 bits a pixel",
       [] {
         TnzoPixelBlock t = TwoColourBlock();
         std::string b = Bmp(24, 16, 8, {}, {}, &t);
         // Offset 28 holds the bits a pixel.
         b[28] = 7;
         return b;
       }},
      {"ico whose only entry points past the end",
       [] {
         std::string i = Ico({{4, 4, 32, IconDib(AlphaBlock(), 32)}});
         // The directory header takes 6 bytes and the data offset is the last 4 bytes of the
         // 16-byte entry, at 12. With a single entry there is no other image to fall back to.
         SetLe32(i, 6 + 12, 100000);
         return i;
       }},
      {"ico whose entry holds garbage",
       [] { return Ico({{4, 4, 32, std::string(64, '\x11')}}); }},
      {"webp cut short", [] { return Webp(AlphaBlock()).substr(0, 24); }},
  };
}

TEST(HostilePictures, GiveNoGraphic) {
  for (const THostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.Label);
    std::string bytes = c.Make();
    TMemoryStream s(bytes);
    EXPECT_EQ(GetGraphicFormats().LoadFromStream(s), nullptr);
    EXPECT_EQ(s.Position(), 0);  // a failed load leaves the stream where it was
  }
}

TEST(HostilePictures, FrameRectangleIsClippedToTheScreen) {
  // The frame starts inside the 4 x 4 screen and runs 4 pixels past its right and bottom.
  auto g = GetGraphicFormats().LoadFromBytes(Gif(4, 4, {SolidFrame(2, 2, 6, 6, 3)}));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 4);
  EXPECT_EQ(g->Height(), 4);
  // Columns and rows 2 and 3 are the visible part of the frame. Pixel 1,1 lies outside it and
  // stays clear.
  EXPECT_EQ(g->Pixels()->ColorAt(3, 3), Blue);
  EXPECT_EQ(g->Pixels()->AlphaAt(1, 1), 0);
}

TEST(HostilePictures, EveryTruncationFailsOrDecodesWithinBounds) {
  // Every prefix of every valid picture: no crash, and whatever decodes (a prefix that still
  // holds the whole picture, or an icon whose other image is intact) is no larger than the
  // whole picture and keeps no more bytes than it was given.
  for (const TDecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Label);
    std::string bytes = c.Make();
    // Starts with no bytes at all and stops one short of the whole picture, which the decoding
    // test covers.
    for (size_t n = 0; n < bytes.size(); ++n) {
      auto g = GetGraphicFormats().LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 n);
      if (g) {  // an icon cut in its best image falls back to a smaller one
        // Less or equal, because the 16 x 16 icon cut inside its large image may still give the 8
        // x 8 one.
        EXPECT_LE(g->Width(), c.Width) << n;
        EXPECT_LE(g->Height(), c.Height) << n;
        EXPECT_LE(g->SavedBytes().size(), n);
        // What it keeps loads again as the same picture.
        auto again = GetGraphicFormats().LoadFromBytes(g->SavedBytes());
        ASSERT_NE(again, nullptr) << n;
        EXPECT_EQ(again->Width(), g->Width()) << n;
        EXPECT_EQ(again->Height(), g->Height()) << n;
      }
    }
  }
}

// An icon whose directory declares 256 entries in a few bytes, the only usable one listed
// after the picture it names: the saved bytes keep that entry and load again.
TEST(HostilePictures, IconSavedBytesLoadAgain) {
  std::string dib = IconDib(AlphaBlock(), 32);
  std::string ico;
  PutLe16(ico, 0);
  PutLe16(ico, 1);
  PutLe16(ico, 256);
  // Entry 0 points far past the end (the directory of 256 entries would end at 4102).
  ico += std::string(8, '\0');
  PutLe32(ico, 10);
  PutLe32(ico, 5000);
  // The 6-byte header and one 16-byte entry come first, so the picture starts at 22.
  const uint32_t dataAt = uint32_t(ico.size());
  // Directory entries start at 6 + 16 * k. The padding after the picture brings the size to such a
  // position, so that the bytes appended next are read as an entry.
  ico += dib;
  while (ico.size() % 16 != 6) ico += '\0';
  // The last entry of the bytes names the picture that lies before it.
  ico += char(4);
  ico += char(4);
  ico += std::string(2, '\0');
  PutLe16(ico, 1);
  PutLe16(ico, 32);
  PutLe32(ico, uint32_t(dib.size()));
  // Points back to 22, before the entry itself.
  PutLe32(ico, dataAt);
  auto g = GetGraphicFormats().LoadFromBytes(ico);
  ASSERT_NE(g, nullptr);
  // Saved bytes that stopped at the end of the picture data would lose the entry that follows it,
  // and this load would fail.
  auto again = GetGraphicFormats().LoadFromBytes(g->SavedBytes());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Width(), 4);
  EXPECT_EQ(again->Pixels()->ColorAt(0, 0), g->Pixels()->ColorAt(0, 0));
}

TEST(HostilePictures, CorruptedBytesNeverCrash) {
  // Deterministic byte flips over every picture.
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps modulo 2 to the power 32, which is well defined. The low bits of
  // such a generator repeat quickly, so the callers shift them away.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (const TDecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.Label);
    std::string bytes = c.Make();
    for (int round = 0; round < 200; ++round) {
      std::string b = bytes;
      // Changes up to three bytes, as a position may come up twice. Since C++17 the right side is
      // evaluated first, so the value is drawn before the position. The picture must not be empty,
      // because its size is the divisor.
      for (int k = 0; k < 3; ++k) b[(next() >> 8) % b.size()] = char(next() >> 16);
      auto g = GetGraphicFormats().LoadFromBytes(b);
      if (g) {
        // A damaged picture may still decode, with other pixels or another size, so just the size
        // limit is checked.
        EXPECT_TRUE(PictureSizeAllowed(g->Width(), g->Height()));
      }
    }
  }
}

// The pixel limit outlives a test. TearDown also runs after a failed assertion, so a limit of 15
// does not carry over and make later tests fail to load their pictures.
class PixelLimit : public testing::Test {
 protected:
  void TearDown() override { SetPictureMaxPixels(0); }
};

TEST_F(PixelLimit, GuardsEveryDecoder) {
  EXPECT_EQ(PictureMaxPixels(), DefaultPictureMaxPixels);
  SetPictureMaxPixels(15);  // below every test picture's 16+ pixels
  for (const TDecodeCase& c : DecodeCases()) {
    // Smaller pictures, such as the 3 x 2 GIF with 6 pixels, are within the limit and would load.
    if (c.Width * c.Height < 16) continue;
    SCOPED_TRACE(c.Label);
    // In the icon with two images even the smaller one has 64 pixels, so falling back to it must
    // not succeed either.
    EXPECT_EQ(GetGraphicFormats().LoadFromBytes(c.Make()), nullptr);
  }
  // The limit is inclusive: the 4 x 4 picture has exactly 16 pixels and loads.
  SetPictureMaxPixels(16);
  EXPECT_NE(GetGraphicFormats().LoadFromBytes(Png(AlphaBlock())), nullptr);
  // A negative limit brings back the default rather than refusing all pictures.
  SetPictureMaxPixels(-1);
  EXPECT_EQ(PictureMaxPixels(), DefaultPictureMaxPixels);
}

}  // namespace
}  // namespace pagivo
