// Decoding throughput through TBuffer::NextChar on 1 MB of text: mostly-ASCII UTF-8,
// Windows-1252, Shift_JIS and GB 18030 (two-byte text with some four-byte codes).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "text/buffer.h"

using namespace pagivo;

namespace {

// A lower bound: the generators stop once they reach it, and a last multi-byte code can overshoot
// by up to three bytes. Decode therefore reports the real size.
constexpr size_t kSize = 1 << 20;

// Of 100 draws, 3 give a two-byte character, 1 a three-byte one and 96 a letter; a space follows
// one draw in eight.
std::string MostlyAsciiUtf8() {
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < kSize) {
    unsigned r = rng() % 100;
    if (r < 3)
      s += "\xC3\xA9";  // é
    else if (r < 4)
      s += "\xE2\x82\xAC";  // €
    else
      s += static_cast<char>('a' + rng() % 26);
    if (rng() % 8 == 0) s += ' ';
  }
  return s;
}

std::string Windows1252() {
  std::mt19937 rng(2);
  std::string s;
  while (s.size() < kSize) s += static_cast<char>(rng() % 10 == 0 ? 0xC0 + rng() % 64 : 'a' + rng() % 26);
  return s;
}

std::string ShiftJis() {
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < kSize) {
    if (rng() % 5 == 0) {
      s += static_cast<char>('a' + rng() % 26);
    } else {
      // Lead bytes run from 0x88 to 0x9F, below the single-byte katakana that start at 0xA1, so
      // each one opens a two-byte code.
      s += static_cast<char>(0x88 + rng() % 24);         // kanji rows
      s += static_cast<char>(0x80 + rng() % 0x7C);       // trail 0x80-0xFB
    }
  }
  return s;
}

std::string Gb18030() {
  std::mt19937 rng(4);
  std::string s;
  while (s.size() < kSize) {
    unsigned r = rng() % 20;
    if (r < 3) {
      s += static_cast<char>('a' + rng() % 26);
    } else if (r < 4) {  // a four-byte code of the Basic Multilingual Plane
      s += static_cast<char>(0x81 + rng() % 4);
      // A digit byte, 0x30 to 0x39, in second place marks a four-byte code, since the second byte
      // of a two-byte code starts at 0x40.
      s += static_cast<char>(0x30 + rng() % 10);
      s += static_cast<char>(0x81 + rng() % 126);
      s += static_cast<char>(0x30 + rng() % 10);
    } else {  // GB 2312 hanzi
      // Leads run from 0xB0 to 0xF7 and trails from 0xA1 to 0xFE.
      s += static_cast<char>(0xB0 + rng() % 0x48);
      s += static_cast<char>(0xA1 + rng() % 94);
    }
  }
  return s;
}

void Decode(benchmark::State& state, const std::string& bytes, int codePage) {
  TBuffer doc(bytes, codePage);
  uint64_t sum = 0;
  for (auto _ : state) {
    // The buffer is built once, outside the timing, so each pass must rewind it or it would start
    // at the end of the text.
    doc.SetPosition(0);
    // A zero character ends the pass. The generators write no zero bytes, so the text itself does
    // not cut it short.
    for (htChar c; (c = doc.NextChar()) != 0;) sum += c;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Utf8MostlyAscii(benchmark::State& state) {
  // Static, so repeated calls of the benchmark function reuse the text.
  static const std::string bytes = MostlyAsciiUtf8();
  Decode(state, bytes, 65001);
}
void BM_Windows1252(benchmark::State& state) {
  static const std::string bytes = Windows1252();
  Decode(state, bytes, 1252);
}
void BM_ShiftJis(benchmark::State& state) {
  static const std::string bytes = ShiftJis();
  Decode(state, bytes, 932);
}
void BM_Gb18030(benchmark::State& state) {
  static const std::string bytes = Gb18030();
  Decode(state, bytes, 54936);
}

}  // namespace

BENCHMARK(BM_Utf8MostlyAscii);
BENCHMARK(BM_Windows1252);
BENCHMARK(BM_ShiftJis);
BENCHMARK(BM_Gb18030);
