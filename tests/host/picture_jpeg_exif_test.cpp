// JPEG pictures with an Exif orientation come out upright: their size and pixels are those of
// the turned picture, and malformed Exif data leaves the picture as it is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/picture_formats.h"
#include "picture_fixtures.h"

namespace pagivo {
namespace {

using namespace picture_fixtures;

// 48 x 32 in blocks of 16 x 16 (whole JPEG blocks, so the colours stay flat):
//   R G B
//   Y W K
const char StoredLayout[] = "RGB/YWK";

TBgra Colour(char c) {
  switch (c) {
    case 'R': return {0, 0, 255, 255};
    case 'G': return {0, 255, 0, 255};
    case 'B': return {255, 0, 0, 255};
    case 'Y': return {0, 255, 255, 255};
    case 'W': return {255, 255, 255, 255};
    default: return {0, 0, 0, 255};
  }
}

// Rows of block letters separated by "/".
std::vector<std::string> Rows(const std::string& layout) {
  std::vector<std::string> rows(1);
  for (char c : layout) {
    if (c == '/')
      rows.emplace_back();
    else
      rows.back() += c;
  }
  return rows;
}

std::string StoredJpeg() {
  const std::vector<std::string> rows = Rows(StoredLayout);
  return Jpeg(MakeBlock(48, 32, [&](int x, int y) { return Colour(rows[y / 16][x / 16]); }));
}

void Put16(std::string& s, unsigned v, bool little) {
  if (little) {
    s += char(v & 255), s += char(v >> 8 & 255);
  } else {
    s += char(v >> 8 & 255), s += char(v & 255);
  }
}
void Put32(std::string& s, uint32_t v, bool little) {
  if (little) {
    Put16(s, v & 0xFFFF, true), Put16(s, v >> 16, true);
  } else {
    Put16(s, v >> 16, false), Put16(s, v & 0xFFFF, false);
  }
}

// A TIFF structure whose first directory holds Entries (tag, type, count, value) after an
// unrelated entry, as cameras write them.
struct TEntry {
  unsigned Tag, Type;
  uint32_t Count, Value;
};
std::string Tiff(const std::vector<TEntry>& entries, bool little = true) {
  std::string t = little ? "II" : "MM";
  Put16(t, 42, little);
  Put32(t, 8, little);
  Put16(t, unsigned(entries.size() + 1), little);
  auto entry = [&](const TEntry& e) {
    Put16(t, e.Tag, little);
    Put16(t, e.Type, little);
    Put32(t, e.Count, little);
    if (e.Type == 3) {  // a SHORT sits in the first two bytes of the value field
      Put16(t, e.Value, little);
      Put16(t, 0, little);
    } else {
      Put32(t, e.Value, little);
    }
  };
  entry({0x010F, 2, 4, 0});  // the camera's make, not looked at
  for (const TEntry& e : entries) entry(e);
  Put32(t, 0, little);  // no further directory
  return t;
}

std::string Orientation(unsigned value, bool little = true) {
  return Tiff({{0x0112, 3, 1, value}}, little);
}

// The APP1 segment of Payload, inserted just after the start-of-image marker.
std::string WithApp1(const std::string& jpeg, const std::string& payload) {
  std::string seg("\xFF\xE1", 2);
  seg += char((payload.size() + 2) >> 8 & 255);
  seg += char((payload.size() + 2) & 255);
  return jpeg.substr(0, 2) + seg + payload + jpeg.substr(2);
}
std::string Exif(const std::string& tiff) { return std::string("Exif\0\0", 6) + tiff; }

// Every block of the decoded picture has the colour Layout gives it.
void ExpectLayout(const TnzoGraphic& g, const std::string& layout, const std::string& label) {
  const std::vector<std::string> rows = Rows(layout);
  ASSERT_EQ(g.Width(), int(rows[0].size()) * 16) << label;
  ASSERT_EQ(g.Height(), int(rows.size()) * 16) << label;
  const TnzoPixelBlock* p = g.Pixels();
  ASSERT_NE(p, nullptr) << label;
  for (size_t by = 0; by < rows.size(); ++by)
    for (size_t bx = 0; bx < rows[by].size(); ++bx)
      for (auto [dx, dy] : {std::pair{3, 3}, std::pair{12, 12}}) {
        const int x = int(bx) * 16 + dx, y = int(by) * 16 + dy;
        const TBgra want = Colour(rows[by][bx]);
        const TColor got = p->ColorAt(x, y);
        EXPECT_NEAR(int(GetRValue(got)), want.R, 24) << label << " at " << x << "," << y;
        EXPECT_NEAR(int(GetGValue(got)), want.G, 24) << label << " at " << x << "," << y;
        EXPECT_NEAR(int(GetBValue(got)), want.B, 24) << label << " at " << x << "," << y;
      }
}

TEST(JpegExif, EveryOrientationComesOutUpright) {
  const std::string stored = StoredJpeg();
  struct TCase {
    unsigned Value;
    const char* Upright;  // as a viewer shows the picture
  } cases[] = {
      {1, "RGB/YWK"},
      {2, "BGR/KWY"},     // mirrored left to right
      {3, "KWY/BGR"},     // half a turn
      {4, "YWK/RGB"},     // flipped top to bottom
      {5, "RY/GW/BK"},    // mirrored along the main diagonal
      {6, "YR/WG/KB"},    // a quarter turn clockwise
      {7, "KB/WG/YR"},    // mirrored along the other diagonal
      {8, "BK/GW/RY"},    // a quarter turn anticlockwise
  };
  for (const TCase& c : cases)
    for (bool little : {true, false}) {
      const std::string label =
          "orientation " + std::to_string(c.Value) + (little ? " (II)" : " (MM)");
      const std::string bytes = WithApp1(stored, Exif(Orientation(c.Value, little)));
      auto g = GetGraphicFormats().LoadFromBytes(bytes);
      ASSERT_NE(g, nullptr) << label;
      EXPECT_EQ(g->Format().Name(), "JPEG") << label;
      ExpectLayout(*g, c.Upright, label);
      // The graphic saves the bytes it came from, which load upright again.
      auto again = GetGraphicFormats().LoadFromBytes(g->SavedBytes());
      ASSERT_NE(again, nullptr) << label;
      EXPECT_EQ(again->Width(), g->Width()) << label;
      EXPECT_EQ(again->Height(), g->Height()) << label;
    }
}

TEST(JpegExif, OnlyTheFirstExifSegmentCounts) {
  const std::string stored = StoredJpeg();
  // An XMP segment shares the marker; the Exif segment after it still applies.
  std::string bytes = WithApp1(stored, Exif(Orientation(6)));
  bytes = WithApp1(bytes, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
  auto g = GetGraphicFormats().LoadFromBytes(bytes);
  ASSERT_NE(g, nullptr);
  ExpectLayout(*g, "YR/WG/KB", "after xmp");
  // A second Exif segment (as an embedded preview's) is not the picture's.
  bytes = WithApp1(WithApp1(stored, Exif(Orientation(3))), Exif(Orientation(8)));
  g = GetGraphicFormats().LoadFromBytes(bytes);
  ASSERT_NE(g, nullptr);
  ExpectLayout(*g, "BK/GW/RY", "two exif segments");
  // The orientation as a LONG, which some writers use.
  g = GetGraphicFormats().LoadFromBytes(WithApp1(stored, Exif(Tiff({{0x0112, 4, 1, 3}}))));
  ASSERT_NE(g, nullptr);
  ExpectLayout(*g, "KWY/BGR", "long");
}

TEST(JpegExif, MalformedExifLeavesThePictureAsStored) {
  const std::string stored = StoredJpeg();
  std::string bigCount = Tiff({});
  bigCount[8] = bigCount[9] = char(0xFF);  // 65535 entries in a directory of one
  std::string pastEnd = Orientation(6);
  pastEnd[4] = char(0xF0), pastEnd[5] = pastEnd[6] = char(0xFF);  // directory far outside
  std::string cut = Orientation(6);
  cut.resize(8 + 2 + 12 + 10);  // the orientation entry lacks its last bytes
  struct TCase {
    const char* Label;
    std::string Payload;
  } cases[] = {
      {"orientation 0", Exif(Orientation(0))},
      {"orientation 9", Exif(Orientation(9))},
      {"orientation 65535", Exif(Orientation(65535))},
      {"no orientation entry", Exif(Tiff({{0x0110, 2, 4, 0}}))},
      {"orientation without a value", Exif(Tiff({{0x0112, 3, 0, 6}}))},
      {"orientation as text", Exif(Tiff({{0x0112, 2, 1, 6}}))},
      {"bad byte order", Exif("XX" + Orientation(6).substr(2))},
      {"bad magic number", Exif(Orientation(6).substr(0, 2) + "\x2B" + Orientation(6).substr(3))},
      {"directory count past the end", Exif(bigCount)},
      {"directory offset past the end", Exif(pastEnd)},
      {"directory inside the header", Exif(Orientation(6).substr(0, 4) + std::string("\2\0\0\0", 4) +
                                           Orientation(6).substr(8))},
      {"entry cut short", Exif(cut)},
      {"exif header only", Exif("")},
      {"tiff header cut", Exif("II*")},
      {"empty segment", ""},
      {"truncated exif word", "Exi"},
  };
  for (const TCase& c : cases) {
    auto g = GetGraphicFormats().LoadFromBytes(WithApp1(stored, c.Payload));
    ASSERT_NE(g, nullptr) << c.Label;
    ExpectLayout(*g, StoredLayout, c.Label);
  }
}

TEST(JpegExif, APictureAtThePixelLimitStillTurns) {
  // The turned copy has as many pixels as the stored picture.
  const std::string bytes = WithApp1(StoredJpeg(), Exif(Orientation(6)));
  const int64_t saved = PictureMaxPixels();
  SetPictureMaxPixels(48 * 32);
  auto g = GetGraphicFormats().LoadFromBytes(bytes);
  SetPictureMaxPixels(saved);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), 32);
  EXPECT_EQ(g->Height(), 48);
}

}  // namespace
}  // namespace pagivo
