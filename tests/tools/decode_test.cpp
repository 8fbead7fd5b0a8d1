// The decode command, run as a user runs it: bytes in a file or on standard input, UTF-8 out.
#include <gtest/gtest.h>

#include <string>

#include "e2e_util.h"

namespace {

using e2e::Pagivo;
using e2e::TRun;

struct DecodeTest : e2e::TScratch {};

struct DecodeCase {
  const char* what;
  std::string input;    // the bytes, written to in.bin
  std::string args;     // how in.bin is given and decoded
  std::string out;      // standard output, UTF-8
  std::string err;      // standard error
};

const DecodeCase kCases[] = {
    {"utf-8 file", "caf\xC3\xA9 \xE2\x82\xAC", "--codepage 65001 in.bin", "caf\xC3\xA9 \xE2\x82\xAC",
     ""},
    {"windows-1251 from standard input", "\xC0\xC1 a", "--codepage 1251 - < in.bin",
     "\xD0\x90\xD0\x91 a", ""},
    {"input defaults to standard input", "\xE9", "--codepage 28591 < in.bin", "\xC3\xA9", ""},
    {"shift_jis", "\x82\xA0\xB1", "--codepage 932 in.bin", "\xE3\x81\x82\xEF\xBD\xB1", ""},
    {"iso-2022-jp keeps its shift state", "\x1B$B\x30\x21\x1B(BA", "--codepage 50220 in.bin",
     "\xE4\xBA\x9C" "A", ""},
    // Detection: the mark is skipped and the code page reported.
    {"detect utf-8 mark", "\xEF\xBB\xBFx", "--detect in.bin", "x", "code page 65001\n"},
    {"detect utf-16 le mark", std::string("\xFF\xFEy\0", 4), "--detect in.bin", "y",
     "code page 1200\n"},
    {"detect utf-16 be pattern", std::string("\0z", 2), "--detect in.bin", "z",
     "code page 1201\n"},
    {"detect nothing", "plain", "--detect in.bin", "plain", "code page 0\n"},
    {"detect empty input", "", "--detect in.bin", "", "code page 0\n"},
    // Bytes that do not decode.
    {"utf-8 bad continuation", "\xC3(", "--codepage 65001 in.bin", "\xEF\xBF\xBF(", ""},
    {"utf-8 cut off by the end", "a\xE2\x82", "--codepage 65001 in.bin", "a\xEF\xBF\xBD", ""},
    {"a zero byte is kept", std::string("a\0b", 3), "--codepage 1252 in.bin",
     std::string("a\0b", 3), ""},
    {"unregistered code page", "ab", "--codepage 12345 in.bin", "\xEF\xBF\xBD\xEF\xBF\xBD", ""},
};

TEST_F(DecodeTest, WritesTheDecodedText) {
  for (const DecodeCase& c : kCases) {
    Write("in.bin", c.input);
    TRun r = Pagivo("decode " + c.args, Dir);
    EXPECT_EQ(r.Code, 0) << c.what << ": " << r.Err;
    EXPECT_EQ(r.Out, c.out) << c.what;
    EXPECT_EQ(r.Err, c.err) << c.what;
  }
}

TEST_F(DecodeTest, UsageErrorsGiveOneLineAndNoOutput) {
  Write("in.bin", "x");
  const char* const cases[] = {
      "decode in.bin",                              // neither --codepage nor --detect
      "decode --detect --codepage 1252 in.bin",     // both
      "decode --codepage 1252 in.bin in.bin",       // two inputs
      "decode --codepage utf-8 in.bin",             // not a number
      "decode --codepage 70000 in.bin",             // out of range
      "decode --codepage 1252 missing.bin",         // no such file
      "decode --codepage 1252 --bogus in.bin",      // unknown option
  };
  for (const char* args : cases) {
    TRun r = Pagivo(args, Dir);
    EXPECT_NE(r.Code, 0) << args;
    EXPECT_EQ(r.Out, "") << args;
    ASSERT_FALSE(r.Err.empty()) << args;
    EXPECT_EQ(r.Err.rfind("pagivo decode: ", 0), 0u) << args << ": " << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << args << ": " << r.Err;
  }
}

TEST_F(DecodeTest, HelpDescribesTheOptions) {
  TRun r = Pagivo("decode --help", Dir);
  EXPECT_EQ(r.Code, 0);
  EXPECT_NE(r.Out.find("--codepage N"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("--detect"), std::string::npos) << r.Out;
}

}  // namespace
