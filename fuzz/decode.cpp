// fuzz-links: text
// Fuzz target for the converters: any bytes through every registered code page, read as
// bytes and as 16-bit units, with code page switches in the middle, must come to the end of
// the data without a crash, a hang or a position outside the data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/streams.h"
#include "text/buffer.h"
#include "text/codepages.h"

using namespace pagivo;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::vector<int>& CodePages() {
  static const std::vector<int> pages = [] {
    std::vector<int> r;
    TBuffConvInfoList* list = CodePageToUnicodeConverters();
    for (int i = 0; i < list->Count(); ++i) r.push_back(list->Items(i)->CodePage());
    r.push_back(12345);
    return r;
  }();
  return pages;
}

// Reads to the end; a switch to switchTo happens at the first read at or after switchAt.
void ReadThrough(TBuffer& b, int switchAt, int switchTo) {
  const int size = b.Size();
  int calls = 0, stalls = 0;
  bool switched = false;
  for (;;) {
    int pos = b.Position();
    if (!switched && pos >= switchAt) {
      b.SetCodePage(switchTo);
      switched = true;
    }
    htChar peeked = b.PeekChar();
    Check(b.Position() == pos);
    htChar c = b.NextChar();
    Check(c == peeked);
    Check(b.Position() <= size + 1);
    if (b.Position() == pos) {
      if (c == 0) break;
      Check(++stalls <= 1);
      continue;
    }
    stalls = 0;
    Check(b.Position() > pos);
    Check(++calls <= size + 1);
  }
  (void)b.AsString();
  (void)b.GetString(0, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto& pages = CodePages();
  const int cp = pages[data[0] % pages.size()];
  const int units = data[1] & 3;  // 0, 3: bytes; 1: 16-bit LE; 2: 16-bit BE
  const int initial = units == 1 ? 1200 : units == 2 ? 1201 : cp;
  const int switchAt = data[1] >> 2;
  const int switchTo = pages[(data[1] * 7 + data[0]) % pages.size()];
  data += 2;
  size -= 2;
  {
    TBuffer b(data, size, cp, initial, u"");
    b.SetState(TBufferState());
    ReadThrough(b, switchAt, switchTo);
  }
  {
    TMemoryStream s(std::string(reinterpret_cast<const char*>(data), size));
    TBuffer b(s, u"");
    ReadThrough(b, switchAt, cp);
  }
  return 0;
}
