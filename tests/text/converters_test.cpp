// The converters: edge cases per encoding, every single-byte table against iconv, round trips
// of iconv-encoded text through every double-byte converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "iconv_helper.h"
#include "text/buffer.h"
#include "text/codepages.h"
#include "text/converters.h"

namespace pagivo {
namespace {

using testing_iconv::DecodeAll;
using testing_iconv::DecodeOne;
using testing_iconv::Encode;

// Checks the converters in three ways: short byte sequences with expected results written out by
// hand, each non-zero byte of the single-byte code pages against iconv, and text encoded by iconv
// that has to decode back to itself. Bytes go through DecodeAll with a code page number, and the
// result is compared unit by unit. Where a decoder departs from iconv on purpose, the difference
// stands as data in the tables, so a new departure fails until it is listed. Hex writes units as
// four-digit codes, which keeps private-use and undefined characters readable in failure messages.
std::string Hex(const htString& s) {
  std::string r;
  // Four digits, a space and the terminator take 6 of the 8 bytes.
  char buf[8];
  for (htChar c : s) {
    std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
    r += buf;
  }
  return r;
}

// ---- edge cases of each converter --------------------------------------------------------

struct DecodeCase {
  const char* what;
  int codePage;
  std::string bytes;
  htString expected;  // every character up to the end, without the final 0
};

// Shown for the case in test listings and failure messages.
void PrintTo(const DecodeCase& C, std::ostream* Os) { *Os << C.what; }

class ConverterCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ConverterCases, DecodesAsExpected) {
  const DecodeCase& c = GetParam();
  // Both sides are compared as hexadecimal text, so a failure shows the codes themselves.
  EXPECT_EQ(Hex(DecodeAll(c.bytes, c.codePage)), Hex(c.expected)) << c.what;
}

const DecodeCase kDecodeCases[] = {
    // UTF-8: U+FFFF for what it cannot give, the bad byte read again, 0 inside a sequence.
    {"utf8 euro", 65001, "\xE2\x82\xAC", u"\u20AC"},
    {"utf8 four bytes", 65001, "\xF0\x9F\x98\x80" "a", u"\uFFFF" "a"},
    {"utf8 bad continuation", 65001, "\xC3\x28", u"\uFFFF("},
    {"utf8 lone continuation", 65001, "\xBF", u"\uFFFF"},
    {"utf8 cut at the end", 65001, "a\xE2\x82", u"a"},
    {"utf8 fe ff", 65001, "\xFE\xFF", u"\uFFFF\uFFFF"},
    {"utf8 two bytes", 65001, "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
    // UTF-7.
    {"utf7 direct", 65000, "Hi Mom -+Jjo--!", u"Hi Mom -\u263A-!"},
    {"utf7 plus minus", 65000, "1 +- 1", u"1 + 1"},
    {"utf7 run ended by a character", 65000, "+AGEAYgBj.", u"abc."},
    {"utf7 unfinished unit", 65000, "+AG-x", u"\uFFFDx"},
    {"utf7 surrogate pair", 65000, "+2D3eAA-z", u"\uFFFDz"},
    {"utf7 not direct", 65000, "a~b", u"a\uFFFDb"},
    // ISO-2022-JP.
    {"jp jis0208 then ascii", 50220, "\x1B$B\x30\x21\x1B(BA", u"\u4E9CA"},
    {"jp roman yen", 50220, "\x1B(J\x5C", u"\u00A5"},
    {"jp roman letter", 50220, "\x1B(Ja", u"a"},
    {"jp unknown escape", 50220, "\x1Bx", u"\x1Bx"},
    {"jp escape at the end", 50220, "a\x1B(", u"a\x1B("},
    {"jp jis0212", 50222, "\x1B$(D\x22\x2F\x1B(B", u"\u02D8"},
    {"jp 8859-7", 50221, "\x1B.F\xC1", u"\u0391"},
    {"jp two-byte state at the end", 50220, "\x1B$B\x30", u"\uFFFD"},
    // ISO-2022-KR.
    {"kr so without designation", 50225, "\x0E" "a", u"\x0E" "a"},
    {"kr designated", 50225, "\x1B$)C\x0E\x30\x21\x0F" "a", u"\uAC00a"},
    {"kr cr ends the designation", 50225, "\x1B$)C\r\x0E", u"\r\x0E"},
    // ISO-2022-CN.
    {"cn gb2312", 50227, "\x1B$)A\x0E\x30\x21", u"\u554A"},
    {"cn cr ends the designation", 50227, "\x1B$)A\r\x0E", u"\r\x0E"},
    {"cn single shift without plane 2", 50227, "\x1BNa", u"\x1B" "a"},
    {"cn single shift plane 2", 50227, "\x1B$*H\x1BN\x21\x21" "b", u"\u4E42b"},
    {"cn cns plane 1", 50227, "\x1B$)G\x0E\x44\x21\x0F", u"\u4E00"},
    // Shift_JIS.
    {"sjis hiragana", 932, "\x82\xA0", u"\u3042"},
    {"sjis half-width", 932, "\xB1", u"\uFF71"},
    {"sjis user area", 932, "\xF0\x40\xF9\xFC", u"\uE000\uE757"},
    {"sjis bad trail gives the lead", 932, "\x81\x20", u"\u0081"},
    {"sjis backslash cell", 932, "\x81\x5F\x81\x60", u"\uFF3C\u301C"},
    {"sjis nec row", 932, "\x87\x40", u"\u2460"},
    {"sjis ibm row", 932, "\xFA\x40", u"\u2170"},
    {"sjis single values", 932, "\x80\xA0\xFD", u"\u0080\u00A0\u00FD"},
    // Code page 936 and GB 18030.
    {"936 euro", 936, "\x80", u"\u20AC"},
    {"936 middle dot", 936, "\xA1\xA4\xA1\xAA", u"\u00B7\u2014"},
    {"936 small roman", 936, "\xA2\xA1", u"\u2170"},
    {"936 user rows", 936, "\xAA\xA1\xF8\xA1\xA1\x40", u"\uE000\uE234\uE4C6"},
    {"936 bad trail", 936, "\x81\x30", u"\uFFFD"},
    {"936 0xff takes the next byte", 936, "\xFF" "ab", u"\uFFFDb"},
    {"gb18030 0x80 and 0xff take the next byte", 54936, "\x80" "a\xFF" "bc", u"\uFFFD\uFFFDc"},
    {"gb18030 four bytes", 54936, "\x81\x30\x81\x30", u"\u0080"},
    {"gb18030 last bmp", 54936, "\x84\x31\xA4\x39", u"\uFFFF"},
    {"gb18030 beyond the range", 54936, "\x84\x31\xA5\x30", u"\uFFFD"},
    {"gb18030 euro", 54936, "\xA2\xE3", u"\u20AC"},
    {"gb18030 small roman", 54936, "\xA2\xA1", u"\u2170"},
    {"gb18030 addition", 54936, "\xA8\xBF", u"\u01F9"},
    {"gb18030 malformed four bytes", 54936, "\x81\x30\x20\x30", u"\uFFFD 0"},
    // UHC (949), EUC-KR.
    {"949 ksc", 949, "\xB0\xA1", u"\uAC00"},
    {"949 uhc part 1", 949, "\x81\x41", u"\uAC02"},
    {"949 uhc part 2 last row", 949, "\xC6\x52", u"\uD7A3"},
    {"949 excluded cell", 949, "\xA2\xE8", u"\uFFFD"},
    {"949 user row", 949, "\xFE\xA1", u"\uE000"},
    {"949 trail 0x40 uses two bytes", 949, "\x81\x40" "c", u"\uFFFDc"},
    {"949 0x80 and 0xff use one byte", 949, "\x80" "d\xFF" "e", u"\uFFFDd\uFFFDe"},
    {"euc-kr", 51949, "\xB0\xA1" "a\xFF", u"\uAC00" "a\uFFFD"},
    {"euc-kr lead takes any next byte", 51949, "\xB0<a", u"\uFFFDa"},
    {"euc-cn", 51936, "\xB0\xA1\x80", u"\u554A\u0080"},
    // Big5 (950).
    {"950 euro", 950, "\xA3\xE1", u"\u20AC"},
    {"950 first hanzi", 950, "\xA4\x40", u"\u4E00"},
    {"950 gap row", 950, "\xC8\x40", u"\uFFFD"},
    {"950 eten", 950, "\xF9\xD6", u"\u7881"},
    {"950 bad lead", 950, "\x80" "a", u"\uFFFD" "a"},
    {"950 bad trail uses two bytes", 950, "\xA4\x20" "b", u"\uFFFD" "b"},
    // EUC-JP.
    {"euc-jp half-width", 51932, "\x8E\xB1", u"\uFF71"},
    {"euc-jp hiragana", 51932, "\xA4\xA2", u"\u3042"},
    {"euc-jp jis0212", 51932, "\x8F\xA2\xAF", u"\u02D8"},
    {"euc-jp user areas", 51932, "\xF5\xA1\x8F\xF5\xA1", u"\uE000\uE3AC"},
    {"euc-jp ascii after a lead stays", 51932, "\xA4<", u"\uFFFD<"},
    // Single bytes with decoding functions and tables.
    {"8859-6", 28596, "\xC7", u"\u0627"},
    {"8859-8", 28598, "\xE0", u"\u05D0"},
    {"8859-7", 28597, "\xA3\xC1", u"\u00A3\u0391"},
    {"8859-15", 28605, "\xA6", u"\u0160"},
    {"8859-3 undefined", 28593, "\xA5", u"\uFFFF"},
    {"8859-10 dash", 28600, "\xBD", u"\u2014"},
    {"858 euro", 858, "\xD5\x80", u"\u20AC\u00C7"},
    {"922", 922, "\xAF\xD0", u"\u203E\u0160"},
    {"29001 no line end", 29001, "a\x0D" "b", u"a\u266Ab"},
    {"1252 undefined", 1252, "\x81\x80", u"\uFFFD\u20AC"},
    {"874 undefined is the byte", 874, "\x81\xDB", u"\u0081\uF8C1"},
    {"mac roman before the euro", 10000, "\xBD\xDB\xF0", u"\u2126\u00A4\uFFFF"},
    {"mac icelandic letters and dashes", 10079, "\xA0\xDC\xDD\xE0\xD0\xD1\xD7\xF6\xF7\xC6",
     u"\u00DD\u00D0\u00F0\u00FD\u2013\u2014\u25CA\u02C6\u02DC\u2206"},
    {"mac icelandic before the euro", 10079, "\xBD\xDB\xF0", u"\u2126\u00A4\uFFFF"},
    {"mac romanian cedillas", 10010, "\xAF\xBF\xDE\xDF\xF0", u"\u015E\u015F\u0162\u0163\uFFFD"},
    {"mac greek", 10006, "\x9C\xAF\xFF", u"\u00AD\u0387\uFFFF"},
    {"mac cyrillic", 10007, "\xA2\xB6\xFF", u"\u00A2\u2202\u00A4"},
    {"mac turkish", 10081, "\xBD\xDB\xF0\xF5", u"\u2126\u011F\uFFFF\uFFFF"},
    {"mac croatian", 10082, "\xBD\xDB\xD8", u"\u2126\u00A4\uFFFD"},
    {"mac arabic repeats ascii", 10004, "\xA0\xC7", u"\uFFFD\u0627"},
    {"koi8-r", 20866, "\xC1", u"\u0430"},
    // The base class: Latin-1 and the platform's conversion for code pages without a table.
    {"latin-1", 28591, "\xE9\x80", u"\u00E9\u0080"},
    {"platform ebcdic", 37, "\xC1\x81", u"Aa"},
    {"platform unknown code page", 12345, "ab", u"\uFFFD\uFFFD"},
    {"zero byte ends the text", 1252, std::string("a\0b", 3), u"a"},
};

INSTANTIATE_TEST_SUITE_P(All, ConverterCases, ::testing::ValuesIn(kDecodeCases));

// ---- every byte of every single-byte table against iconv ---------------------------------

struct SingleByteCheck {
  int codePage;
  // The name iconv knows the encoding by; it supplies the expected value for bytes not listed in
  // own.
  const char* iconvName;
  htChar undefinedValue;  // 0: the byte's own value
  std::map<int, htChar> own;  // positions where the decoder keeps its own value
};

// 0 can serve as this marker because byte 0 is not tested, so no expected character is ever 0.
const htChar kByte = 0;

const std::vector<SingleByteCheck>& SingleByteChecks() {
  static const std::vector<SingleByteCheck> checks = {
      {437, "CP437", 0xFFFD, {}},
      {708, "ASMO-708", 0xFFFD, {}},
      {737, "CP737", 0xFFFD, {}},
      {775, "CP775", 0xFFFD, {}},
      {850, "CP850", 0xFFFD, {}},
      {852, "CP852", 0xFFFD, {}},
      {855, "CP855", 0xFFFD, {}},
      {857, "CP857", 0xFFFD, {{0xD5, 0xF8BB}, {0xE7, 0xF8BC}, {0xF2, 0xF8BD}}},
      {858, "CP858", 0xFFFD, {}},
      {860, "CP860", 0xFFFD, {}},
      {861, "CP861", 0xFFFD, {}},
      {862, "CP862", 0xFFFD, {}},
      {863, "CP863", 0xFFFD, {}},
      {864, "CP864", kByte, {{0x25, 0x25}, {0xA6, 0xF8BE}, {0xA7, 0xF8BF}, {0xFF, 0xF8C0}}},
      {865, "CP865", 0xFFFD, {}},
      {866, "CP866", 0xFFFD, {}},
      {869, "CP869", 0xFFFF, {}},
      {874, "WINDOWS-874", kByte,
       {{0xDB, 0xF8C1}, {0xDC, 0xF8C2}, {0xDD, 0xF8C3}, {0xDE, 0xF8C4},
        {0xFC, 0xF8C5}, {0xFD, 0xF8C6}, {0xFE, 0xF8C7}, {0xFF, 0xF8C8}}},
      {922, "CP922", 0xFFFD, {{0xAF, 0x203E}}},
      {1250, "CP1250", 0xFFFD, {}},
      {1251, "CP1251", 0xFFFD, {}},
      {1252, "CP1252", 0xFFFD, {}},
      {1253, "CP1253", 0xFFFD, {}},
      {1254, "CP1254", 0xFFFD, {}},
      {1255, "CP1255", 0xFFFD, {}},
      {1256, "CP1256", 0xFFFD, {}},
      {1257, "CP1257", 0xFFFD, {}},
      {1258, "CP1258", 0xFFFD, {}},
      // Apple's table, not glibc's: 0xC6 is the increment sign. Mac Icelandic is not glibc's
      // MAC-IS at all; codepage_sample_test.cpp checks it against Perl's Encode.
      {10000, "MACINTOSH", 0xFFFF, {{0xBD, 0x2126}, {0xC6, 0x2206}, {0xDB, 0x00A4}, {0xF0, 0xFFFF}}},
      {10007, "MAC-CYRILLIC", 0xFFFD, {{0xA2, 0x00A2}, {0xB6, 0x2202}}},
      {10017, "MAC-UK", 0xFFFD, {}},
      {10029, "MAC-CENTRALEUROPE", 0xFFFD, {}},
      {20866, "KOI8-R", 0xFFFD, {}},
      {28591, "ISO-8859-1", 0xFFFD, {}},
      {28592, "ISO-8859-2", 0xFFFF, {}},
      {28593, "ISO-8859-3", 0xFFFF, {}},
      {28594, "ISO-8859-4", 0xFFFF, {}},
      {28595, "ISO-8859-5", 0xFFFD, {}},
      {28596, "ISO-8859-6", 0xFFFD, {}},
      {28597, "ISO-8859-7", 0xFFFD,
       // The 1987 edition: no euro, drachma or ypogegrammeni; undefined cells as computed.
       {{0xA4, 0x0374}, {0xA5, 0x0375}, {0xAA, 0x037A}, {0xAE, 0x037E}, {0xD2, 0xFFFF},
        {0xFF, 0xFFFF}}},
      // The 1988 edition: overline at 0xAF, no direction marks.
      {28598, "ISO-8859-8", 0xFFFD, {{0xAF, 0x203E}, {0xFD, 0xFFFD}, {0xFE, 0xFFFD}}},
      {28599, "ISO-8859-9", 0xFFFD, {}},
      {28600, "ISO-8859-10", 0xFFFF, {{0xBD, 0x2014}}},
      {28601, "ISO-8859-11", 0xFFFD, {}},
      {28603, "ISO-8859-13", 0xFFFF, {}},
      {28604, "ISO-8859-14", 0xFFFF, {}},
      {28605, "ISO-8859-15", 0xFFFD, {}},
      {28606, "ISO-8859-16", 0xFFFF, {}},
  };
  return checks;
}

TEST(SingleByteTables, EveryByteMatchesIconvOrTheDecodersOwnValue) {
  for (const SingleByteCheck& check : SingleByteChecks()) {
    // Starts at 1 because a zero byte ends the text and would decode to an empty string.
    for (int b = 1; b < 256; ++b) {
      std::string bytes(1, static_cast<char>(b));
      htString got = DecodeAll(bytes, check.codePage);
      // A single-byte code page must give one character per byte. Anything else stops the test
      // here, before got[0] is read.
      ASSERT_EQ(got.size(), 1u) << check.codePage << " byte " << b;
      htChar expected;
      // The order matters: the decoder's own value first, then iconv's, and the undefined value
      // only when iconv rejects the byte. For code page 1252, byte 0x80 takes U+20AC from iconv,
      // while 0x81 is rejected and so expects U+FFFD.
      if (auto it = check.own.find(b); it != check.own.end())
        expected = it->second;
      else if (auto r = DecodeOne(check.iconvName, bytes))
        expected = *r;
      else
        expected = check.undefinedValue == kByte ? htChar(b) : check.undefinedValue;
      EXPECT_EQ(unsigned(got[0]), unsigned(expected))
          << "code page " << check.codePage << " byte 0x" << std::hex << b;
    }
  }
}

// ---- double-byte converters: iconv-encoded text decodes back -----------------------------

struct RoundTrip {
  int codePage;
  const char* iconvName;
  // Characters the decoder gives differently on purpose: what iconv encodes them as decodes
  // to another character here.
  std::map<htChar, htChar> differs;
  // The user-defined areas iconv maps into the private use area are left undefined here.
  bool skipPrivateUse = false;
  // Encode each character on its own (designation, shift, pair, shift back): the line-bound
  // designations of ISO-2022-KR and -CN, and iconv's -CN encoder leaves out the single shift
  // before a second plane 2 character in a row.
  bool perCharacter = false;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const RoundTrip& C, std::ostream* Os) { *Os << C.iconvName; }

// In each map the key is the character given to iconv and the value is what the decoder makes of
// the resulting bytes. For 932, iconv encodes U+FF5E as 81 60, which decodes here as U+301C. The
// two flags are set by position: a lone true after the map skips the private use area, and "false,
// true" turns on encoding per character only. A field added before them would shift their meaning
// without an error.
const std::vector<RoundTrip>& RoundTrips() {
  static const std::vector<RoundTrip> trips = {
      // JIS X 0208 as the Unicode consortium maps it, not as Microsoft does.
      {932, "CP932", {{0xFF5E, 0x301C}, {0x2225, 0x2016}, {0xFF0D, 0x2212}, {0xFFE0, 0x00A2},
                      {0xFFE1, 0x00A3}, {0xFFE2, 0x00AC}, {0x2014, 0x2015},
                      // iconv's best fits onto ASCII.
                      {0x00A5, 0x005C}, {0x203E, 0x007E}}},
      {936, "CP936", {}},
      {949, "CP949", {}},
      {950, "CP950", {{0x0080, 0xFFFD}}, true},
      {51932, "EUC-JP", {{0x00A5, 0x005C}, {0x203E, 0x007E}}},
      {51936, "EUC-CN", {}},
      // iconv encodes the won sign as the full-width won of KS C 5601.
      {51949, "EUC-KR", {{0x20A9, 0xFFE6}}},
      // The vertical forms and 0xA8BC keep the private-use values of code page 936.
      {54936, "GB18030", {{0x1E3F, 0xE7C7}, {0xFE10, 0xE78D}, {0xFE11, 0xE78F},
                          {0xFE12, 0xE78E}, {0xFE13, 0xE790}, {0xFE14, 0xE791},
                          {0xFE15, 0xE792}, {0xFE16, 0xE793}, {0xFE17, 0xE794},
                          {0xFE18, 0xE795}, {0xFE19, 0xE796}}},
      {50220, "ISO-2022-JP", {}},
      {50225, "ISO-2022-KR", {{0x20A9, 0xFFE6}}, false, true},
      {50227, "ISO-2022-CN", {}, false, true},
  };
  return trips;
}

class DoubleByteRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Collects the characters iconv can encode, encodes them, decodes the bytes with the converter
// under test and compares the result with the original after applying the listed differences. It
// covers only what iconv can produce; byte sequences that are malformed or that iconv never writes
// belong in the table of cases above.
TEST_P(DoubleByteRoundTrip, IconvEncodedCharactersDecodeToThemselves) {
  const RoundTrip& trip = GetParam();
  // Every character of the Basic Multilingual Plane iconv can encode, but the controls
  // (iconv passes C1 controls through as single bytes, which these converters do not).
  htString chars;
  // Ends at 0xFFFD, since U+FFFE and U+FFFF are not characters and some converters return U+FFFF
  // for bytes they cannot decode.
  for (uint32_t u = 0x20; u <= 0xFFFD; ++u) {
    if (u >= 0x7F && u < 0xA0 && u != 0x80) continue;
    // Surrogates are halves of a pair and cannot be encoded on their own.
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    if (trip.skipPrivateUse && u >= 0xE000 && u <= 0xF8FF) continue;
    // The control filter above lets 0x80 through for this one case: with code page 950 iconv does
    // encode it, and the map expects U+FFFD for it.
    if (u == 0x80 && trip.codePage != 950) continue;
    // Encode gives no value for a character the encoding lacks, which leaves it out of the test.
    if (Encode(trip.iconvName, htString(1, htChar(u)))) chars.push_back(htChar(u));
  }
  // Without this lower bound a test in which iconv encodes little or nothing would pass with
  // almost no characters compared.
  ASSERT_GT(chars.size(), 2000u) << trip.iconvName;
  // Lines of 64 characters: stateful encodings go back to ASCII at each line end.
  htString text;
  for (size_t i = 0; i < chars.size(); ++i) {
    text.push_back(chars[i]);
    // Breaks the line after the characters with index 63, 127 and so on.
    if (i % 64 == 63) text.push_back(u'\n');
  }
  std::optional<std::string> bytes;
  if (trip.perCharacter) {
    // The optional starts empty and must hold a string before anything can be appended to it.
    bytes.emplace();
    // The characters are known to be encodable from the selection above. Each result starts and
    // ends in ASCII, so the pieces can simply be joined.
    for (htChar c : text) *bytes += *Encode(trip.iconvName, htString(1, c));
  } else {
    // Encoded in one go, a stateful encoding stays shifted over a run of characters, so the
    // converter has to carry its state from one pair to the next.
    bytes = Encode(trip.iconvName, text);
  }
  ASSERT_TRUE(bytes.has_value());
  htString decoded = DecodeAll(*bytes, trip.codePage);
  // The line breaks are in no map and are expected back unchanged.
  htString expected;
  for (htChar c : text) {
    auto it = trip.differs.find(c);
    expected.push_back(it != trip.differs.end() ? it->second : c);
  }
  size_t n = std::min(decoded.size(), expected.size());
  // After a lost or extra character all later positions are shifted, and comparing them would
  // report nearly the whole text. Only the first difference is shown, with up to four units from
  // each side.
  if (decoded.size() != expected.size()) {
    size_t i = 0;
    while (i < n && decoded[i] == expected[i]) ++i;
    // FAIL leaves the test. One text may be a prefix of the other, in which case i equals the
    // shorter length: substr accepts that and gives an empty string, and the index into expected
    // is guarded separately.
    FAIL() << trip.iconvName << ": lengths " << decoded.size() << " and " << expected.size()
           << ", first difference at U+" << std::hex << unsigned(i < expected.size() ? expected[i] : 0)
           << ": " << Hex(decoded.substr(i, 4)) << "/ " << Hex(expected.substr(i, 4));
  }
  int mismatches = 0;
  for (size_t i = 0; i < n; ++i) {
    // The counter rises for each mismatch, but only the first 60 are printed; a wrong table would
    // otherwise flood the log.
    if (decoded[i] != expected[i] && ++mismatches <= 60)
      ADD_FAILURE() << trip.iconvName << ": U+" << std::hex << unsigned(expected[i])
                    << " decoded as U+" << unsigned(decoded[i]);
  }
  // Gives the full number, including mismatches beyond the printed ones.
  EXPECT_EQ(mismatches, 0) << trip.iconvName << " of " << chars.size() << " characters";
}

// The code page becomes the test's name, as in
// All/DoubleByteRoundTrip.IconvEncodedCharactersDecodeToThemselves/932. Test names must be unique,
// so a code page can appear only once in the list.
INSTANTIATE_TEST_SUITE_P(All, DoubleByteRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const auto& info) { return std::to_string(info.param.codePage); });

}  // namespace
}  // namespace pagivo
