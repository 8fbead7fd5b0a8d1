// Tables: reading, measuring (FullDisplaySize) and painting (MakeBitmap) a table of Rows x 10
// cells at width 800, plain and with spans and percentage columns. The 200-row case is the
// reference; 50 and 800 rows show whether the cost per row stays flat.
#include <benchmark/benchmark.h>

#include <string>

#include "common/strings.h"
#include "engine/pagivo.h"

using namespace pagivo;

namespace {

htString Table(int Rows, bool Spans) {
  std::string Html = "<html><body><table border=1 cellpadding=3 width=100%>";
  if (Spans)
    Html += "<col width=10%><col width=20%><col span=8>";
  Html += "<thead><tr>";
  for (int C = 0; C < 10; ++C) Html += "<th>Column " + std::to_string(C + 1) + "</th>";
  Html += "</tr></thead><tbody>";
  for (int R = 0; R < Rows; ++R) {
    Html += "<tr>";
    for (int C = 0; C < 10; ++C) {
      if (Spans && R % 7 == 3 && C == 2) {
        Html += "<td colspan=3>spanning three columns of row " + std::to_string(R) + "</td>";
        C += 2;
        continue;
      }
      if (Spans && R % 11 == 0 && C == 8 && R + 1 < Rows) {
        Html += "<td rowspan=2 valign=bottom>two rows</td>";
        continue;
      }
      if (Spans && R % 11 == 1 && C == 8) continue;  // covered by the row span above
      Html += "<td>" + std::to_string(R * 10 + C) + (C % 3 == 0 ? " units" : "") + "</td>";
    }
    Html += "</tr>\n";
  }
  Html += "</tbody></table></body></html>";
  return Utf8ToHt(Html);
}

void BM_LoadTable(benchmark::State& State) {
  const htString Html = Table(static_cast<int>(State.range(0)), State.range(1) != 0);
  TnzoPagivo E;
  E.Width = 800;
  for (auto _ : State) {
    E.LoadFromString(Html);
    benchmark::DoNotOptimize(E.SectionList()->Count());
  }
  State.counters["rows"] = static_cast<double>(State.range(0));
}

void BM_MeasureTable(benchmark::State& State) {
  const htString Html = Table(static_cast<int>(State.range(0)), State.range(1) != 0);
  TnzoPagivo E;
  E.Width = 800;
  E.LoadFromString(Html);
  for (auto _ : State) benchmark::DoNotOptimize(E.FullDisplaySize(800));
  State.counters["rows"] = static_cast<double>(State.range(0));
}

void BM_PaintTable(benchmark::State& State) {
  const htString Html = Table(static_cast<int>(State.range(0)), State.range(1) != 0);
  TnzoPagivo E;
  E.Width = 800;
  E.LoadFromString(Html);
  for (auto _ : State) benchmark::DoNotOptimize(E.MakeBitmap(0, 800, 800, 600));
  State.counters["rows"] = static_cast<double>(State.range(0));
}

}  // namespace

BENCHMARK(BM_LoadTable)->ArgsProduct({{50, 200, 800}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureTable)->ArgsProduct({{50, 200, 800}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintTable)->ArgsProduct({{50, 200, 800}, {0, 1}})->Unit(benchmark::kMillisecond);
