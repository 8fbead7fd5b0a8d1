// The character buffer: detection, reading, peeking, positions and code page switches.
#include <gtest/gtest.h>

#include <string>

#include "common/exceptions.h"
#include "common/streams.h"
#include "common/strings.h"
#include "text/buffer.h"
#include "text/codepages.h"
#include "text/converters.h"

namespace pagivo {
namespace {

// Stops at the first zero character, so a zero inside the data ends the result just as the end of
// the data does. The reader is left behind whatever was read.
htString ReadAll(TBuffer& b) {
  htString r;
  for (htChar c; (c = b.NextChar()) != 0;) r.push_back(c);
  return r;
}

// ---- detection by the stream constructor -------------------------------------------------

struct DetectCase {
  const char* what;
  std::string bytes;
  // 0 is the expected value where nothing was detected; in the table it always goes with fixed
  // false and bomLength 0, so a later charset switch is still possible.
  int codePage;
  bool fixed;
  // In bytes, and also the expected start position. UTF-16 patterns and escape sequences are
  // recognised without a mark, so their cases have 0.
  uint32_t bomLength;
  htChar first;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const DetectCase& C, std::ostream* Os) { *Os << C.what; }

class Detection : public ::testing::TestWithParam<DetectCase> {};

// Position is compared before NextChar, which moves it, so a mark must already have been skipped
// by the constructor.
TEST_P(Detection, FindsCodePageMarkAndFirstCharacter) {
  const DetectCase& c = GetParam();
  TStringStream s(c.bytes);
  TBuffer b(s, u"doc");
  EXPECT_EQ(b.CodePage(), c.codePage) << c.what;
  EXPECT_EQ(b.State().Contains(bsFixedCodePage), c.fixed) << c.what;
  EXPECT_EQ(b.BomLength(), c.bomLength) << c.what;
  EXPECT_EQ(b.Position(), int(c.bomLength)) << c.what;
  EXPECT_EQ(unsigned(b.NextChar()), unsigned(c.first)) << c.what;
}

// Cases with zero bytes pass an explicit length, since a std::string built from a plain literal
// ends at the first zero: the utf-16 be pattern would become empty.
const DetectCase kDetectCases[] = {
    {"utf-8 mark", "\xEF\xBB\xBF<p>", 65001, true, 3, u'<'},
    {"utf-16 le mark", std::string("\xFF\xFE<\0", 4), 1200, true, 2, u'<'},
    {"utf-16 be mark", std::string("\xFE\xFF\0<", 4), 1201, true, 2, u'<'},
    {"utf-16 le pattern", std::string("<\0p\0", 4), 1200, true, 0, u'<'},
    {"utf-16 be pattern", std::string("\0<\0p", 4), 1201, true, 0, u'<'},
    {"half a utf-8 mark", "\xEF\xBB", 0, false, 0, u'\u00EF'},
    {"one byte", "a", 0, false, 0, u'a'},
    {"empty", "", 0, false, 0, 0},
    {"iso-2022-jp", "a\x1B$B\x30\x21\x1B(Bb", 50220, true, 0, u'a'},
    {"iso-2022-jp with esc $ @ and esc ( J", "\x1B$@\x30\x21\x1B(J", 50220, true, 0, u'\u4E9C'},
    {"esc $ B without a way back", "a\x1B$B\x30\x21", 0, false, 0, u'a'},
    {"the way back before the switch", "\x1B(Ba\x1B$B", 0, false, 0, u'\x1B'},
    {"search stops at a zero byte", std::string("ab\0\x1B$B\x1B(B", 9), 0, false, 0, u'a'},
};

INSTANTIATE_TEST_SUITE_P(All, Detection, ::testing::ValuesIn(kDetectCases));

TEST(Buffer, StreamConstructorReadsFromTheStreamPosition) {
  TStringStream s("skip<b>");
  s.SetPosition(4);
  TBuffer b(s, 1252, u"");
  // Of the 7 bytes in the stream the first 4 lie before its position, which leaves 3 for the
  // buffer.
  EXPECT_EQ(b.Size(), 3);
  EXPECT_EQ(ReadAll(b), u"<b>");
  EXPECT_FALSE(b.State().Contains(bsFixedCodePage));
}

TEST(Buffer, StreamConstructorWithCodePageSkipsNoMark) {
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // break, the letter a would become part of \xBF.
  TStringStream s("\xEF\xBB\xBF" "a");
  TBuffer b(s, 65001, u"");
  EXPECT_EQ(b.BomLength(), 0u);
  EXPECT_EQ(unsigned(b.NextChar()), 0xFEFFu);  // the mark is read as a character
}

TEST(Buffer, FileConstructorDetectsAndNamesTheBuffer) {
  std::string path = std::string(PAGIVO_TEST_DATA) + "/text/utf8_bom.html";
  auto b = TBuffer::CreateFromFile(path);
  EXPECT_EQ(b->CodePage(), 65001);
  EXPECT_EQ(b->Name(), Utf8ToHt(path));
  EXPECT_EQ(b->AsString(), u"<p>caf\u00E9</p>");
  auto latin = TBuffer::CreateFromFile(std::string(PAGIVO_TEST_DATA) + "/text/latin1.html", 28591);
  EXPECT_EQ(latin->AsString(), u"<p>caf\u00E9</p>");
  EXPECT_THROW(TBuffer::CreateFromFile(std::string(PAGIVO_TEST_DATA) + "/text/missing.html"),
               EStreamError);
}

// ---- reading -----------------------------------------------------------------------------

TEST(Buffer, OddUtf16ByteCountEndsWithTheTerminatorByte) {
  // Five bytes make two whole units and a lone 0x43, whose missing high byte reads as zero, hence
  // 0x0043. The reads after it give the end marker.
  TBuffer b(std::string("A\0B\0C", 5), 1200);
  EXPECT_EQ(b.NextChar(), u'A');
  EXPECT_EQ(b.NextChar(), u'B');
  EXPECT_EQ(unsigned(b.NextChar()), 0x43u);
  EXPECT_EQ(b.NextChar(), 0);
  EXPECT_EQ(b.NextChar(), 0);
}

TEST(Buffer, EndOfDataKeepsGivingZero) {
  TBuffer b(std::string("x"), 65001);
  EXPECT_EQ(b.NextChar(), u'x');
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.NextChar(), 0);
  // Reads past the end must not advance the position, or offsets taken there would lie beyond the
  // data.
  EXPECT_EQ(b.Position(), 1);
}

TEST(Buffer, PeekCharLeavesPositionAndShiftStateAlone) {
  // Each text changes the decoding state mid-way (a designation, a shift, a base64 run with
  // bits left over between characters); a peek must neither consume nor undo a change.
  const struct {
    int codePage;
    // In the UTF-7 case each base64 digit carries 6 bits and a unit needs 16, so the first
    // character of a run takes three digits and leaves 2 bits over for the next one.
    std::string bytes;
    htString text;
  } cases[] = {
      {50220, "\x1B$B\x30\x21\x30\x22\x1B(Ba", u"\u4E9C\u5516a"},
      {50225, "\x1B$)C\x0E\x30\x21\x0F" "a\x0E\x30\x22", u"\uAC00a\uAC01"},
      {50227, "\x1B$)A\x0E\x30\x21\x0F" "b\r\x0E", u"\u554Ab\r\x0E"},
      {65000, "a+AGEAYgBj-d+2D3eAA-", u"aabcd\uFFFD"},
  };
  for (const auto& c : cases) {
    TBuffer b(c.bytes, c.codePage);
    htString read;
    for (;;) {
      int pos = b.Position();
      htChar p = b.PeekChar();
      // A peek that altered the decoding state could still return the right character once; the
      // second peek and the NextChar below would then differ.
      EXPECT_EQ(b.PeekChar(), p) << c.codePage;
      EXPECT_EQ(b.Position(), pos) << c.codePage;
      htChar n = b.NextChar();
      EXPECT_EQ(p, n) << c.codePage << " at " << pos;
      // Leaving after the comparison means the closing zero is peeked and checked too.
      if (n == 0) break;
      read.push_back(n);
    }
    EXPECT_EQ(read, c.text) << c.codePage;
  }
}

TEST(Buffer, PositionIsAByteOffsetFromTheFirstByte) {
  TStringStream s("\xEF\xBB\xBF" "a\xC3\xA9" "b");
  TBuffer b(s, u"");
  std::vector<int> positions;
  for (;;) {
    // Recorded before each read, so the list ends with the offset behind the last character: 3
    // after the mark, 4 after a, 6 after the two-byte character, 7 after b.
    positions.push_back(b.Position());
    if (b.NextChar() == 0) break;
  }
  EXPECT_EQ(positions, (std::vector<int>{3, 4, 6, 7}));
}

TEST(Buffer, SettingThePositionKeepsTheShiftState) {
  TBuffer b(std::string("\x1B$B\x30\x21\x30\x22"), 50220);
  EXPECT_EQ(b.NextChar(), u'\u4E9C');
  // The escape sequence fills offsets 0 to 2 and is not read again, so the pair decodes properly
  // only because the state survives the move.
  b.SetPosition(3);  // back onto the first pair: still decoded as JIS X 0208
  EXPECT_EQ(b.NextChar(), u'\u4E9C');
  EXPECT_EQ(b.NextChar(), u'\u5516');
}

TEST(Buffer, AsStringRestoresThePosition) {
  TBuffer b(std::string("ab\xC3\xA9"), 65001);
  b.NextChar();
  // Conversion begins at the current position, so the a already read is missing from the result.
  EXPECT_EQ(b.AsString(), u"b\u00E9");
  EXPECT_EQ(b.Position(), 1);
  EXPECT_EQ(b.NextChar(), u'b');
}

TEST(Buffer, AsStringStopsAtZeroExceptForRawUtf16) {
  TBuffer bytes(std::string("a\0b", 3), 1252);
  EXPECT_EQ(bytes.AsString(), u"a");
  // Code page and initial code page 1200: the remaining bytes copied as they are.
  TBuffer text(htString(u"a\0b", 3));
  EXPECT_EQ(text.AsString(), htString(u"a\0b", 3));
}

// The end offset is exclusive and applies to where a character starts. The accented letter fills
// bytes 10 and 11, so ends of 11 and 12 both include it. An end at or below the start gives an
// empty string, and one past the data stops at the last byte.
TEST(Buffer, GetStringReadsAByteRangeAndRestoresThePosition) {
  TBuffer b(std::string("<title>Caf\xC3\xA9</title>"), 65001);
  b.SetPosition(3);
  EXPECT_EQ(b.GetString(7, 12), u"Caf\u00E9");
  EXPECT_EQ(b.GetString(7, 11), u"Caf\u00E9");  // the last character starts below 11
  EXPECT_EQ(b.Position(), 3);
  EXPECT_EQ(b.GetString(10, 10), u"");
  EXPECT_EQ(b.GetString(10, 5), u"");
  EXPECT_EQ(b.GetString(18, 100), u"e>");
  EXPECT_EQ(b.Position(), 3);
}

TEST(Buffer, GetStringKeepsTheShiftStateOfTheReader) {
  // The reader stands inside a JIS X 0208 run; the range read ends back in ASCII.
  TBuffer b(std::string("\x1B(Bab\x1B$B\x30\x21\x30\x22"), 50220);
  // Three reads pass a, b and the first pair, leaving the reader at offset 10 in the two-byte
  // state.
  for (int i = 0; i < 3; ++i) b.NextChar();
  EXPECT_EQ(b.GetString(0, 5), u"ab");
  // If the ASCII state from the range had leaked into the reader, this would give the character 0
  // from byte 0x30.
  EXPECT_EQ(b.NextChar(), u'\u5516');
}

// ---- code page switches ------------------------------------------------------------------

TEST(Buffer, CharsetSwitchDecodesTheRestInTheNewCodePage) {
  std::string doc = "<meta charset=utf-8>\xC3\xA9";
  TStringStream s(doc);
  TBuffer b(s, u"");
  ASSERT_EQ(b.CodePage(), 0);
  // The meta tag is exactly 20 single-byte characters, so the switch happens right before the two
  // UTF-8 bytes.
  for (int i = 0; i < 20; ++i) b.NextChar();
  int pos = b.Position();
  b.SetCodePage(65001);
  EXPECT_EQ(b.CodePage(), 65001);
  EXPECT_EQ(b.Position(), pos);
  EXPECT_EQ(b.NextChar(), u'\u00E9');
  EXPECT_EQ(b.NextChar(), 0);
}

TEST(Buffer, FixedCodePageIgnoresSwitches) {
  TBuffer fromString(htString(u"<meta charset=koi8-r>\u00E9"), 1200, u"");
  EXPECT_TRUE(fromString.State().Contains(bsFixedCodePage));
  fromString.SetCodePage(20866);
  EXPECT_EQ(fromString.CodePage(), 1200);
  TStringStream s("\xEF\xBB\xBF" "a");
  TBuffer marked(s, u"");
  marked.SetCodePage(1252);
  EXPECT_EQ(marked.CodePage(), 65001);
  // SetCodePages is not subject to the fixed state.
  marked.SetCodePages(1252, 1252);
  EXPECT_EQ(marked.CodePage(), 1252);
}

// Each unit below 256 supplies one byte: 0xC3 and 0xA9 together decode to a single character, and
// Convert does the same with three units.
TEST(Buffer, StringConstructorFixesTheCodePageWhateverItIs) {
  // Units of the string stand for bytes of a UTF-8 text.
  TBuffer b(htString(u"\u00C3\u00A9x"), 65001, u"");
  EXPECT_TRUE(b.State().Contains(bsFixedCodePage));
  EXPECT_EQ(ReadAll(b), u"\u00E9x");
  EXPECT_EQ(TBuffer::Convert(htString(u"\u00E2\u0082\u00AC"), 65001), u"\u20AC");
  TBuffer other(htString(u"ab"), u"name", 1200);
  EXPECT_EQ(other.Name(), u"name");
  EXPECT_EQ(ReadAll(other), u"ab");
}

TEST(Buffer, SwitchToTheSameCodePageKeepsTheConverter) {
  TBuffer b(std::string("\x1B$B\x30\x21\x30\x22"), 50220);
  b.NextChar();
  // Comparing pointers shows that the converter object itself is kept, and with it the shift state
  // the next read depends on.
  const TBuffConverter* before = b.Converter();
  b.SetCodePage(50220);
  EXPECT_EQ(b.Converter(), before);
  EXPECT_EQ(b.NextChar(), u'\u5516');
}

TEST(Buffer, ShiftStateCarriesOverOnlyWithinOneConverterClass) {
  const std::string bytes = "\x1B$B\x30\x21\x30\x22";
  TBuffer same(bytes, 50220);
  same.NextChar();
  same.SetCodePages(50221, 50221);  // also TBuffConvISO2022JP: still in JIS X 0208
  EXPECT_EQ(same.NextChar(), u'\u5516');

  TBuffer other(bytes, 50220);
  other.NextChar();
  other.SetCodePages(50225, 50225);  // ISO-2022-KR starts in ASCII
  // The new converter starts afresh, so the bytes 0x30 and 0x22 come out as two ASCII characters
  // instead of one pair.
  EXPECT_EQ(other.NextChar(), u'0');
  EXPECT_EQ(other.NextChar(), u'"');
}

TEST(Buffer, UnregisteredCodePageUsesTheFallbackClass) {
  TBuffer b(std::string("a"), 12345);
  ASSERT_NE(b.Converter(), nullptr);
  EXPECT_EQ(b.Converter()->ClassType(), ConverterClassOf<TBuffConvSingleByte>());
  // The requested number is still reported, although the converter comes from the fallback entry.
  EXPECT_EQ(b.CodePage(), 12345);
}

// ---- copies ------------------------------------------------------------------------------

TEST(Buffer, CopyStartsAtTheStartWithTheSameConverterClass) {
  TStringStream s("\xEF\xBB\xBF" "ab");
  TBuffer b(s, u"doc");
  b.NextChar();
  TBuffer copy(b);
  // The source stands at 4 by now; the copy begins at 3, directly behind the mark, and not where
  // the source was.
  EXPECT_EQ(copy.Position(), 3);
  EXPECT_EQ(copy.CodePage(), 65001);
  EXPECT_EQ(copy.BomLength(), 3u);
  EXPECT_EQ(copy.Name(), u"doc");
  EXPECT_TRUE(copy.State().Contains(bsFixedCodePage));
  EXPECT_EQ(copy.Converter()->ClassType(), b.Converter()->ClassType());
  EXPECT_EQ(ReadAll(copy), u"ab");
  EXPECT_EQ(b.NextChar(), u'b');  // the source is untouched
}

TEST(Buffer, AssignToWritesTheRawBytes) {
  TStringStream s("\xEF\xBB\xBF" "ab");
  TBuffer b(s, u"");
  TMemoryStream out;
  // The mark is written as well, although the buffer's position is already behind it.
  b.AssignTo(out);
  EXPECT_EQ(out.Bytes(), "\xEF\xBB\xBF" "ab");
}

TEST(Buffer, DocumentSourceFromTheMarkOn) {
  // How the engine reads the whole source: from BomLength, position restored.
  TStringStream s(std::string("\xFF\xFE" "a\0b\0", 6));
  TBuffer b(s, u"");
  b.NextChar();
  // This is 4: two bytes of mark and two for the first character. AsString then starts from 2 and
  // returns both characters.
  int saved = b.Position();
  b.SetPosition(int(b.BomLength()));
  EXPECT_EQ(b.AsString(), u"ab");
  b.SetPosition(saved);
  EXPECT_EQ(b.NextChar(), u'b');
}

}  // namespace
}  // namespace pagivo
