/*
 * Checks small host helpers against fixed inputs: Base64 and MD5 text, strings and extended reals
 * in streams, and the search for bracketed expressions. Most tests walk a table of cases and print
 * the failing input with the message. The stream tests write to a memory stream, compare its raw
 * bytes through Hex, then rewind and read back, so both the stored layout and the round trip are
 * held fixed. Reads have to follow the order of the writes, because the stored forms carry no type
 * marks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/exceptions.h"
#include "common/streams.h"
#include "common/strings.h"
#include "host/base64.h"
#include "host/bracket.h"
#include "host/md5.h"
#include "host/stream_helpers.h"

using namespace pagivo;

namespace {
// Gives two upper-case digits per byte with single spaces between, the form used in the expected
// strings below. The loop variable is unsigned so that bytes from 80 hex up do not become negative
// indexes into k.
std::string Hex(const std::string& bytes) {
  static const char k[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(k[c >> 4]);
    out.push_back(k[c & 15]);
  }
  return out;
}
}  // namespace

TEST(Base64, Rfc4648Vectors) {
  struct Case { const char *plain, *encoded; } cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto& t : cases) {
    EXPECT_EQ(nzBase64Encode(t.plain), t.encoded);
    // Starts out filled so that the empty case proves the decoder replaces the old content and
    // does not append to it.
    std::string bytes = "junk";
    EXPECT_TRUE(nzBase64Decode(std::string_view(t.encoded), bytes)) << t.encoded;
    EXPECT_EQ(bytes, t.plain);
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(nzBase64Decode(nzBase64Encode(all)), all);
  // The bits 11111011 11111111 split into 62, 63 and 60, which reach the last two characters of
  // the alphabet, + and /, and then 8.
  EXPECT_EQ(nzBase64Encode("\xFB\xFF").substr(0, 3), "+/8");
}

TEST(Base64, MalformedTextDecodesWhatItCanAndIsReported) {
  struct Case { const char* text; const char* bytes; bool wellFormed; } cases[] = {
      {"Zm9v\nYmFy", "foobar", true},
      {" Zm9v\r\n YmE= \n", "fooba", true},
      {"Zm9vYg", "foob", true},           // padding left out
      {"Zm9vY", "foo", false},            // a lone final character
      {"Zm9v!YmFy", "foo", false},        // a character outside the alphabet
      {"Zm8=Zm8=", "fo", false},          // text after the padding
      {"Zm8==", "fo", false},             // too much padding
      {"Zg=", "f", false},
      {"====", "", false},
      {"Zm9v%0AYmFy", "foo", false},
  };
  for (auto& t : cases) {
    std::string bytes;
    // The return value tells whether the text was well formed; the bytes decoded before the fault
    // are delivered either way, and the overload below returns just those bytes.
    EXPECT_EQ(nzBase64Decode(std::string_view(t.text), bytes), t.wellFormed) << t.text;
    EXPECT_EQ(bytes, t.bytes) << t.text;
    EXPECT_EQ(nzBase64Decode(std::string_view(t.text)), t.bytes) << t.text;
  }
  // In wide text a character beyond the alphabet also ends the decoding, so only the first group
  // of four counts.
  EXPECT_EQ(nzBase64Decode(htString(u"Zm9v\u20ACYmFy")), "foo");
  EXPECT_EQ(nzBase64Decode(htString(u"Zm9vYmFy")), "foobar");
}

TEST(MD5, Rfc1321VectorsAsText) {
  struct Case { const char *in, *digest; } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (auto& t : cases) {
    EXPECT_EQ(HtToUtf8(nzMD5String(std::string_view(t.in))), t.digest) << t.in;
    EXPECT_EQ(HtToUtf8(nzMD5String(Utf8ToHt(t.in))), t.digest) << t.in;
  }
  // Wide text is hashed as one byte per character, not as UTF-8: U+00E9 counts as the single byte
  // E9, and U+20AC, which has no such byte, counts as a question mark.
  EXPECT_EQ(nzMD5String(htString(u"\u00E9")), nzMD5String(std::string_view("\xE9")));
  EXPECT_EQ(nzMD5String(htString(u"\u20AC")), nzMD5String(std::string_view("?")));
}

TEST(StreamHelpers, WideStringsAreCountedUtf16) {
  TMemoryStream m;
  WriteWideStringToStream(m, u"Ab\u20AC");
  WriteWideStringToStream(m, u"");
  // A 4-byte little-endian count of UTF-16 units, then the units: 3 units take 4 + 6 bytes, and
  // the empty string is just a count of 0.
  EXPECT_EQ(Hex(m.Bytes()), "03 00 00 00 41 00 62 00 AC 20 00 00 00 00");
  m.SetPosition(0);
  EXPECT_EQ(ReadWideStringFromStream(m), u"Ab\u20AC");
  EXPECT_EQ(ReadWideStringFromStream(m), u"");
  EXPECT_EQ(m.Position(), m.Size());
}

TEST(StreamHelpers, BadWideStringCountsRaise) {
  // The lengths are passed explicitly because the data holds zero bytes, at which a plain C string
  // would end.
  struct Case { std::string bytes; } cases[] = {
      {std::string("\xFF\xFF\xFF\xFF", 4)},                 // negative
      {std::string("\x02\x00\x00\x00" "A\x00", 6)},         // one unit short
      {std::string("\xFF\xFF\xFF\x7F" "A\x00", 6)},         // far too long
      {std::string("\x01\x00", 2)},                         // no whole count
  };
  for (auto& t : cases) {
    TMemoryStream m(t.bytes);
    EXPECT_THROW(ReadWideStringFromStream(m), EStreamError) << Hex(t.bytes);
  }
}

TEST(StreamHelpers, ExtendedRealStoredForms) {
  struct Case { long double v; const char* ext10; } cases[] = {
      {1.0L, "00 00 00 00 00 00 00 80 FF 3F"},
      {2.0L, "00 00 00 00 00 00 00 80 00 40"},
      {-1.0L, "00 00 00 00 00 00 00 80 FF BF"},
      {0.5L, "00 00 00 00 00 00 00 80 FE 3F"},
      {3.0L, "00 00 00 00 00 00 00 C0 00 40"},
      {0.0L, "00 00 00 00 00 00 00 00 00 00"},
      {-0.0L, "00 00 00 00 00 00 00 00 00 80"},
      {HUGE_VALL, "00 00 00 00 00 00 00 80 FF 7F"},
  };
  for (auto& t : cases) {
    TMemoryStream m;
    WriteExtended10(m, t.v);
    // Eight little-endian mantissa bytes with an explicit leading 1 bit, then the exponent with
    // bias 3FFF hex and the sign on top. 3.0 is 1.5 times 2, so the mantissa starts with C0 and
    // the exponent is 4000.
    EXPECT_EQ(Hex(m.Bytes()), t.ext10) << static_cast<double>(t.v);
    m.SetPosition(0);
    long double back = ReadExtended10(m);
    EXPECT_EQ(back, t.v);
    // 0.0 and -0.0 compare equal, so only the sign bit shows that the zero kept its sign.
    EXPECT_EQ(std::signbit(back), std::signbit(t.v));
  }
}

TEST(StreamHelpers, ExtendedRealsRoundTripInEveryForm) {
  const long double values[] = {
      0.1L, -123456.789L, 2.0L / 3.0L, 1e300L, 1e-300L,
      std::numeric_limits<long double>::max(), std::numeric_limits<long double>::min(),
      std::numeric_limits<long double>::denorm_min(), -HUGE_VALL,
  };
  for (long double v : values) {
    TMemoryStream m;
    WriteExtended10(m, v);
    WriteExtended16(m, v);
    WriteExtended8(m, v);
    // 10 + 16 + 8 bytes.
    EXPECT_EQ(m.Size(), 34);
    m.SetPosition(0);
    EXPECT_EQ(ReadExtended10(m), v);
    EXPECT_EQ(ReadExtended16(m), v);
    // The 8-byte form holds a double, so the expected value goes through double too: the largest
    // long double comes back as infinity and the smallest as 0.
    EXPECT_EQ(ReadExtended8(m), static_cast<long double>(static_cast<double>(v)));
  }
  // NaN stays NaN.
  uint8_t b[10];
  LongDoubleToExtended10(std::nanl(""), b);
  EXPECT_TRUE(std::isnan(Extended10ToLongDouble(b)));
}

TEST(StreamHelpers, ExtendedReadersOfKnownBytes) {
  // 1.5 as a double; 2.5 as 10 bytes followed by 6 bytes of padding.
  TMemoryStream d(std::string("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8));
  EXPECT_EQ(ReadExtended8(d), 1.5L);
  TMemoryStream e(std::string("\x00\x00\x00\x00\x00\x00\x00\xA0\x00\x40" "abcdef", 16));
  // The mantissa byte A0 stands for 1.25 and the exponent 4000 for times 2. The six bytes after
  // them are skipped but still consumed, as the position shows.
  EXPECT_EQ(ReadExtended16(e), 2.5L);
  EXPECT_EQ(e.Position(), 16);
  TMemoryStream shortStream(std::string("\x00\x00\x00", 3));
  EXPECT_THROW(ReadExtended10(shortStream), EStreamError);
}

TEST(BrackedVariable, FindsTheExpressionAndItsRange) {
  struct Case {
    const char16_t *s, *open, *close;
    // The 1-based position where the search starts; the call changes it to the position of the
    // opening bracket it found.
    int i;
    const char16_t* expr;
    // Both ends are 1-based and inclusive, with wantJ on the last character of the closing
    // bracket: in "a [x] b" they are 3 and 5. A bracket inside quotes or a nested pair does not
    // end the expression, but a lone apostrophe as in Customer's hides nothing.
    int wantI, wantJ;  // wantI == wantJ: none
  } cases[] = {
      {u"a [x] b", u"[", u"]", 1, u"x", 3, 5},
      {u"a [x] b [yy]", u"[", u"]", 4, u"yy", 9, 12},
      {u"[a[b]c] d", u"[", u"]", 1, u"a[b]c", 1, 7},
      {u"[f('x]y')]", u"[", u"]", 1, u"f('x]y')", 1, 10},
      {u"[Customer's] [x]", u"[", u"]", 1, u"Customer's", 1, 12},
      {u"<%Sum(a)%>!", u"<%", u"%>", 1, u"Sum(a)", 1, 10},
      {u"#x# #y#", u"#", u"#", 1, u"x", 1, 3},
      {u"[]", u"[", u"]", 1, u"", 1, 2},
      {u"abc", u"[", u"]", 1, u"", 1, 1},
      {u"x [abc", u"[", u"]", 2, u"", 2, 2},
      {u"[x] y", u"[", u"]", 2, u"", 2, 2},
      {u"[x]", u"", u"]", 1, u"", 1, 1},
      {u"[x]", u"[", u"]", 9, u"", 9, 9},
      {u"", u"[", u"]", 1, u"", 1, 1},
  };
  for (auto& t : cases) {
    // The odd start value of j proves that the call sets it even when nothing is found; then i
    // keeps the start position and j equals it.
    int i = t.i, j = -7;
    htString e = nzoGetBrackedVariableW(t.s, t.open, t.close, i, j);
    EXPECT_EQ(e, t.expr) << HtToUtf8(t.s);
    EXPECT_EQ(i, t.wantI) << HtToUtf8(t.s);
    EXPECT_EQ(j, t.wantJ) << HtToUtf8(t.s);
  }
}
