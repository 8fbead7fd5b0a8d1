// Characters per second through GetTextExtentExPoint, as line layout calls it: a run of text
// with a limit, the fit count and the cumulative extents.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/strings.h"
#include "platform/bitmap.h"

using namespace pagivo;

namespace {

// Whole copies are appended until there are at least 2000 characters, so the result usually runs
// past that length.
htString SampleText(bool cjk) {
  htString latin = Utf8ToHt(
      "The quarterly figures show steady growth across all regions, with the northern "
      "division ahead of plan and the southern one close behind. ");
  htString mixed = Utf8ToHt("報告書の数字は全地域で着実な成長を示しています。Ελληνικά и русский текст. ");
  htString s;
  while (s.size() < 2000) s += cjk ? mixed : latin;
  return s;
}

void MeasureRun(benchmark::State& state, bool cjk, bool limit) {
  TBitmap b(150, 150);
  b.Canvas().Font().SetName(u"Times New Roman");
  b.Canvas().Font().SetHeight(-16);
  HDC dc = b.Handle();
  htString s = SampleText(cjk);
  const int len = int(state.range(0));
  // One cumulative extent is stored per character, so the array must hold len entries.
  std::vector<int> extents(static_cast<size_t>(len));
  int fit = 0;
  TSize size;
  size_t offset = 0;
  for (auto _ : state) {
    const htChar* p = s.data() + offset;
    GetTextExtentExPoint(dc, p, len, limit ? 600 : -1, &fit, extents.data(), &size);
    benchmark::DoNotOptimize(fit);
    benchmark::DoNotOptimize(size);
    // Moving on by 7 makes successive passes start at different text. The modulus keeps offset +
    // len inside the string and needs len to be smaller than its size.
    offset = (offset + 7) % (s.size() - size_t(len));
  }
  // Counts the characters passed in, even when the limit lets fewer of them fit.
  state.SetItemsProcessed(state.iterations() * len);
  state.SetLabel("characters");
}

void BM_MeasureLatin(benchmark::State& state) { MeasureRun(state, false, false); }
void BM_MeasureLatinWithLimit(benchmark::State& state) { MeasureRun(state, false, true); }
void BM_MeasureMixedScripts(benchmark::State& state) { MeasureRun(state, true, false); }

// Switching fonts between runs, as a paragraph with bold and italic spans does.
void BM_MeasureSwitchingFonts(benchmark::State& state) {
  TBitmap b(150, 150);
  HDC dc = b.Handle();
  htString s = SampleText(false);
  // The index is masked with 3, so this table must keep exactly four entries.
  const TFontStyles styles[] = {{}, {fsBold}, {fsItalic}, {fsBold, fsItalic}};
  int i = 0;
  TSize size;
  for (auto _ : state) {
    // The style differs from the previous pass every time, so each pass times one font switch plus
    // the measuring of the same 40 characters.
    b.Canvas().Font().SetStyle(styles[i++ & 3]);
    GetTextExtentPoint32(dc, s.data(), 40, &size);
    benchmark::DoNotOptimize(size);
  }
  state.SetItemsProcessed(state.iterations() * 40);
}

}  // namespace

// Arguments here and below must stay under the 2000 characters SampleText guarantees, or
// MeasureRun could read past the text or divide by zero.
BENCHMARK(BM_MeasureLatin)->Arg(10)->Arg(80)->Arg(1000);
BENCHMARK(BM_MeasureLatinWithLimit)->Arg(80)->Arg(1000);
BENCHMARK(BM_MeasureMixedScripts)->Arg(80)->Arg(1000);
BENCHMARK(BM_MeasureSwitchingFonts);
