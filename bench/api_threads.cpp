// Documents rendered through the public interface on 1 to 8 threads at once, each thread its
// own document: how far the font layer's and the caches' locks let the work scale. Items per
// second is documents rendered (laid out and painted at 600 pixels) per second over all threads.
#include <benchmark/benchmark.h>

#include <string>

#include "pagivo/pagivo.h"

namespace {

std::string Article(int Seed) {
  std::string S = "<h1>Report " + std::to_string(Seed) + "</h1>";
  for (int P = 0; P < 20; ++P)
    S += "<p>Paragraph " + std::to_string(P) +
         " with <b>bold</b>, <i>italic</i> and plain words that wrap over several lines at "
         "this width, numbers " + std::to_string(P * Seed) + " and a little more text.</p>";
  S += "<table border=1>";
  for (int R = 0; R < 10; ++R) S += "<tr><td>row " + std::to_string(R) + "</td><td>value</td></tr>";
  return S + "</table>";
}

void BM_RenderOnThreads(benchmark::State& State) {
  pagivo::Document D;
  D.LoadHtml(Article(State.thread_index()));
  for (auto _ : State) {
    pagivo::Image I = D.PaintRgba(600);
    benchmark::DoNotOptimize(I.Pixels.data());
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_RenderOnThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
