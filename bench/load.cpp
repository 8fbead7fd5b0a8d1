// Loading (tokenizing, tree building and the cascade), measuring (FullDisplaySize) and painting
// (MakeBitmap) of generated article HTML of 10 KB, 100 KB, 1 MB and 4 MB at width 800. The cost
// per byte should stay flat as the size grows. Each benchmark also reports the peak resident
// memory of the process while it ran (peak_MB), the document's source text included.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string>

#include "common/strings.h"
#include "engine/pagivo.h"

using namespace pagivo;

namespace {

// Ordinary article HTML of about Bytes bytes: headings, paragraphs with inline markup and
// links, a list now and then, a styled box.
htString Article(size_t Bytes) {
  std::string Html =
      "<html><head><title>Article</title><style>"
      "h2 { color: #335; margin: 1em 0 0.5em } p.lead { font-size: 14pt }"
      ".box { border: 1px solid #999; padding: 6px; background: #eef }"
      "</style></head><body>";
  int N = 0;
  while (Html.size() < Bytes) {
    ++N;
    Html += "<h2 id=\"s" + std::to_string(N) + "\">Section " + std::to_string(N) + "</h2>";
    Html +=
        "<p class=lead>Lorem ipsum <b>dolor</b> sit amet, <a href=\"#s1\">consectetur</a> "
        "adipiscing elit, sed do <i>eiusmod</i> tempor incididunt ut labore et dolore magna "
        "aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris.</p>\n";
    Html +=
        "<p>Duis aute irure dolor in <em>reprehenderit</em> in voluptate velit esse cillum "
        "dolore eu fugiat nulla pariatur.<br>Excepteur sint occaecat cupidatat non proident, "
        "sunt in culpa qui officia deserunt mollit anim id est laborum.</p>\n";
    if (N % 5 == 0)
      Html += "<div class=box>A boxed note with <span style=\"color:red\">colour</span>.</div>"
              "<ul><li>one<li>two<li>three</ul>\n";
  }
  Html += "</body></html>";
  return Utf8ToHt(Html);
}

// Hands freed memory back to the system and resets the process's peak resident set size to
// what is left (Linux 4.0 and later), so each benchmark's peak is its own.
void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream F("/proc/self/clear_refs");
  F << "5";
}

// The peak resident set size in megabytes since the last reset; 0 when it cannot be read.
double PeakMemoryMB() {
  std::ifstream F("/proc/self/status");
  std::string Line;
  while (std::getline(F, Line))
    if (Line.rfind("VmHWM:", 0) == 0) return std::stod(Line.substr(6)) / 1024.0;
  return 0;
}

void ReportPeak(benchmark::State& State) {
  State.counters["peak_MB"] = benchmark::Counter(PeakMemoryMB());
}

void BM_Load(benchmark::State& State) {
  ResetPeakMemory();
  htString Html = Article(static_cast<size_t>(State.range(0)));
  TnzoPagivo E;
  E.Width = 800;
  for (auto _ : State) {
    E.LoadFromString(Html);
    benchmark::DoNotOptimize(E.SectionList()->Count());
  }
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Html.size()));
  ReportPeak(State);
}

void BM_FullDisplaySize(benchmark::State& State) {
  ResetPeakMemory();
  htString Html = Article(static_cast<size_t>(State.range(0)));
  TnzoPagivo E;
  E.Width = 800;
  E.LoadFromString(Html);
  for (auto _ : State) benchmark::DoNotOptimize(E.FullDisplaySize(800));
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Html.size()));
  ReportPeak(State);
}

void BM_MakeBitmap(benchmark::State& State) {
  ResetPeakMemory();
  htString Html = Article(static_cast<size_t>(State.range(0)));
  TnzoPagivo E;
  E.Width = 800;
  E.LoadFromString(Html);
  for (auto _ : State) benchmark::DoNotOptimize(E.MakeBitmap(0, 800, 800, 600));
  State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(Html.size()));
  ReportPeak(State);
}

}  // namespace

#define PAGIVO_SIZES ->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Arg(4 << 20)
BENCHMARK(BM_Load) PAGIVO_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullDisplaySize) PAGIVO_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeBitmap) PAGIVO_SIZES->Unit(benchmark::kMillisecond);
