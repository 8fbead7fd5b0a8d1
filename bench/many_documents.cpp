// Memory across many documents in one process: each iteration loads, measures and paints a
// small document with random font names, sizes, styles and letter spacing (as a fuzzer or a
// long-running report server meets them). Process-wide caches must stay bounded, so the
// resident memory reported after 1,000 and after 10,000 documents (rss_MB) should be about the
// same; growth_MB is what the later documents added.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <random>
#include <string>

#include "common/exceptions.h"
#include "common/strings.h"
#include "engine/pagivo.h"

using namespace pagivo;

namespace {

double ResidentMB() {
  std::ifstream F("/proc/self/status");
  std::string Line;
  while (std::getline(F, Line))
    if (Line.rfind("VmRSS:", 0) == 0) return std::stod(Line.substr(6)) / 1024.0;
  return 0;
}

std::string RandomDocument(std::mt19937& Rng) {
  static const char* Faces[] = {"Arial", "Times New Roman", "Courier New", "serif",
                                "monospace", "Verdana", "Symbol", "Wingdings"};
  auto Face = [&] {
    // Half the names are made up: every one is a new key for the font caches.
    if (Rng() % 2) return std::string(Faces[Rng() % 8]);
    return "Face" + std::to_string(Rng() % 1000000);
  };
  std::string H = "<html><body style=\"font-family:'" + Face() + "'\">";
  const int Runs = 3 + int(Rng() % 6);
  for (int I = 0; I < Runs; ++I) {
    // Mostly ordinary sizes, now and then a huge one.
    const unsigned Pt = Rng() % 8 ? 4 + Rng() % 120 : 200 + Rng() % 3000;
    H += "<p style=\"font-family:'" + Face() + "'," + Face() + "; font-size:" +
         std::to_string(Pt) + "." + std::to_string(Rng() % 10) +
         "pt; letter-spacing:" + std::to_string(int(Rng() % 40) - 10) + "px";
    if (Rng() % 2) H += "; font-weight:bold";
    if (Rng() % 3 == 0) H += "; font-style:italic";
    if (Rng() % 4 == 0) H += "; text-decoration:underline";
    H += "\">Text \xC3\xA9\xE2\x82\xAC \xCE\xA9\xD0\x96 \xE4\xB8\xAD\xE6\x96\x87 run " +
         std::to_string(I) + " <b>bold</b> <font face=\"" + Face() + "\" size=" +
         std::to_string(1 + Rng() % 7) + ">font</font></p>";
  }
  H += "</body></html>";
  return H;
}

void BM_ManyDocuments(benchmark::State& State) {
  std::mt19937 Rng(42);
  double Start = 0;
  int Done = 0;
  for (auto _ : State) {
    TnzoPagivo E;
    E.Width = 600;
    try {
      E.LoadFromString(Utf8ToHt(RandomDocument(Rng)));
      TSize S = E.FullDisplaySize(600);
      E.MakeBitmap(0, 600, 600, std::max(1, std::min(S.cy, 300)));
    } catch (const Exception&) {
    }
    if (++Done == 1000) {
      malloc_trim(0);
      Start = ResidentMB();
    }
  }
  malloc_trim(0);
  State.counters["rss_MB"] = ResidentMB();
  State.counters["growth_MB"] = Done > 1000 ? ResidentMB() - Start : 0;
}

}  // namespace

BENCHMARK(BM_ManyDocuments)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyDocuments)->Iterations(10000)->Unit(benchmark::kMillisecond);
