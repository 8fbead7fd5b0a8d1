// Splitting a tall HTML object over report pages and painting the pieces, as the report runner
// does (DrawPart finds each cut, CreateGraphic records the piece), for documents of 10 to 1000
// A4 pages: the counter per_page must stay flat as the page count grows. And painting one
// band of a long document at its start and at its end: both must cost the same.
#include <benchmark/benchmark.h>

#include <string>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "report/html_view.h"

using namespace pagivo;

namespace {

// About Pages A4 pages of headings, paragraphs and, every few paragraphs, a small bordered
// table, at the report object's 714-pixel width.
std::string LongHtml(int Pages) {
  std::string H = "<html><body>";
  const int Paragraphs = Pages * 9;
  for (int I = 1; I <= Paragraphs; ++I) {
    if (I % 12 == 1) H += "<h2>Section " + std::to_string(I / 12 + 1) + "</h2>";
    H += "<p>Paragraph " + std::to_string(I) +
         " of the long document: the report engine lays it out once and paints every page "
         "from the same laid-out copy, so a page costs what it holds, wherever it falls in "
         "the document, and the whole run grows with the number of pages only.</p>";
    if (I % 20 == 0)
      H += "<table border=1 cellpadding=2><tr><td>a</td><td>table</td></tr><tr><td>of</td>"
           "<td>two rows</td></tr></table>";
  }
  return H + "</body></html>";
}

void BM_SplitAndPaintPages(benchmark::State& State) {
  RegisterHtmlView();
  const htString Html = Utf8ToHt(LongHtml(int(State.range(0))));
  int Pieces = 0;
  for (auto _ : State) {
    TnzoHtmlView V;
    V.Width = 718;
    V.Height = 1047;
    V.Pagivo().LoadFromString(Html);
    V.InitPart();
    Pieces = 0;
    const long double Total = V.CalcHeight();
    long double Done = 0;
    while (Done < Total && Pieces < 100000) {
      V.DrawPart();
      auto G = V.CreateGraphic();
      benchmark::DoNotOptimize(G.get());
      Done = V.PartStart() + V.PartHeight();
      ++Pieces;
    }
  }
  State.counters["pages"] = Pieces;
  State.counters["per_page"] =
      benchmark::Counter(double(Pieces) * double(State.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplitAndPaintPages)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// One A4 band of a 1000-page document, at its start (0) or its end (1), into a bitmap; the
// document is laid out once before the timing.
void BM_PaintOneBand(benchmark::State& State) {
  static TnzoPagivo* E = [] {
    auto* P = new TnzoPagivo;
    P->LoadFromString(Utf8ToHt(LongHtml(1000)));
    return P;
  }();
  const int W = 714, H = 1047;
  const int Full = E->FullDisplaySize(W).cy;
  const int Y = State.range(0) == 0 ? 0 : Full - H;
  for (auto _ : State) {
    auto B = E->MakeBitmap(Y, W, W, H);
    benchmark::DoNotOptimize(B.get());
  }
  State.counters["band_top"] = Y;
  State.counters["layouts"] = E->LayoutsMade();
}
BENCHMARK(BM_PaintOneBand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
