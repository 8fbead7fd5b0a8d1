// No input makes a converter crash, hang or read past its data: random and truncated byte
// sequences through every registered code page, byte and 16-bit units, with switches.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "iconv_helper.h"
#include "text/buffer.h"
#include "text/codepages.h"

namespace pagivo {
namespace {

std::vector<int> AllCodePages() {
  std::vector<int> r;
  TBuffConvInfoList* list = CodePageToUnicodeConverters();
  for (int i = 0; i < list->Count(); ++i) r.push_back(list->Items(i)->CodePage());
  r.push_back(12345);  // not registered
  return r;
}

// Reads the buffer to its end: every call moves forward or gives 0 at the end (once in a row
// a call may give a character without moving: UTF-7 bits left over at the end), a peek
// predicts the next character without moving, and the position stays inside the data.
void ReadThrough(TBuffer& b, int codePage) {
  const int size = b.Size();
  int calls = 0, stalls = 0;
  for (;;) {
    int pos = b.Position();
    htChar peeked = b.PeekChar();
    ASSERT_EQ(b.Position(), pos) << codePage;
    htChar c = b.NextChar();
    ASSERT_EQ(peeked, c) << codePage << " at " << pos;
    ASSERT_LE(b.Position(), size + 1) << codePage;
    if (b.Position() == pos) {
      if (c == 0) break;
      ASSERT_LE(++stalls, 1) << codePage << ": no progress at " << pos;
      continue;
    }
    stalls = 0;
    ASSERT_GT(b.Position(), pos) << codePage;
    ASSERT_LE(++calls, size + 1) << codePage;
  }
  EXPECT_EQ(b.NextChar(), 0);
  b.SetPosition(0);
  (void)b.AsString();
  (void)b.GetString(1, size);
  EXPECT_EQ(b.Position(), 0);
}

std::vector<std::string> Corpus() {
  std::vector<std::string> corpus;
  std::mt19937 rng(20240611);
  for (int i = 0; i < 40; ++i) {
    std::string s(rng() % 48, '\0');
    for (auto& ch : s) ch = static_cast<char>(rng());
    corpus.push_back(s);
  }
  // Bytes biased to the lead, trail, escape and shift ranges.
  const uint8_t special[] = {0x1B, 0x0E, 0x0F, '$', '(', ')', '*', '.', 'B', 'J', 'N', 'A', 'G',
                             'H', '+', '-', 0x80, 0x81, 0x8E, 0x8F, 0xA1, 0xFE, 0xFF, 0x30, 0x39};
  for (int i = 0; i < 40; ++i) {
    std::string s(rng() % 32, '\0');
    for (auto& ch : s) ch = static_cast<char>(special[rng() % sizeof special]);
    corpus.push_back(s);
  }
  // Every prefix of well-formed text in the multi-byte encodings.
  const htString sample = u"A\u00E9\u3042\u4E00\uAC00\u20AC\uFF71z\n";
  for (const char* enc : {"UTF-8", "UTF-7", "CP932", "CP936", "GB18030", "CP949", "CP950",
                          "EUC-JP", "ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN", "UTF-16LE"}) {
    htString text;
    for (htChar c : sample)
      if (testing_iconv::Encode(enc, htString(1, c))) text.push_back(c);
    auto bytes = testing_iconv::Encode(enc, text);
    if (!bytes) continue;
    for (size_t n = 0; n <= bytes->size(); ++n) corpus.push_back(bytes->substr(0, n));
  }
  return corpus;
}

TEST(Robustness, EveryCodePageReadsAnyBytesToTheEnd) {
  const auto corpus = Corpus();
  for (int cp : AllCodePages()) {
    for (const std::string& bytes : corpus) {
      for (int initial : {cp, 1200, 1201}) {
        TBuffer b(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), cp, initial, u"");
        ReadThrough(b, cp);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(Robustness, SwitchingCodePagesMidTextKeepsReading) {
  const auto pages = AllCodePages();
  const auto corpus = Corpus();
  std::mt19937 rng(7);
  for (const std::string& bytes : corpus) {
    TStringStream s(bytes);
    TBuffer b(s, u"");
    int calls = 0;
    for (;;) {
      if (rng() % 3 == 0) b.SetCodePage(pages[rng() % pages.size()]);
      int pos = b.Position();
      htChar c = b.NextChar();
      ASSERT_LE(b.Position(), b.Size() + 1);
      if (b.Position() == pos && c == 0) break;
      ASSERT_LE(++calls, 2 * b.Size() + 2);
    }
  }
}

}  // namespace
}  // namespace pagivo
