// Tables: reading, measuring (FullDisplaySize) and painting (MakeBitmap) a table of Rows x 10
// cells at width 800, plain and with spans and percentage columns. The 200-row case is the
// reference; 50 and 800 rows show whether the cost per row stays flat.
//
// Also: tables nested Depth deep around a 200-row table (the cost should grow with the depth
// times the rows, not with its square); reading a table whose declared columns meet a huge row
// span (the cost should not follow the span); painting cells with background images; a row of
// cells each spanning a different number of rows, and rows of cells filling many declared
// columns (both should cost what the grid holds).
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

// Depth tables, each in the one cell of the one before, around a table of 200 rows.
htString Nested(int Depth) {
  std::string Html = "<html><body>";
  for (int D = 0; D < Depth; ++D) Html += "<table border=1><tr><td>";
  Html += "<table>";
  for (int R = 0; R < 200; ++R) Html += "<tr><td>row " + std::to_string(R) + "<td>cell</tr>";
  Html += "</table>";
  for (int D = 0; D < Depth; ++D) Html += "</td></tr></table>";
  return Utf8ToHt(Html + "</body></html>");
}

void BM_MeasureNestedTables(benchmark::State& State) {
  const int Depth = static_cast<int>(State.range(0));
  TnzoPagivo E;
  E.Width = 800;
  E.LoadFromString(Nested(Depth));
  for (auto _ : State) benchmark::DoNotOptimize(E.FullDisplaySize(800));
  State.counters["depth"] = Depth;
}

// 1000 declared columns, and a first cell spanning Span rows.
void BM_LoadDeclaredColumnsWithARowSpan(benchmark::State& State) {
  const int Span = static_cast<int>(State.range(0));
  std::string Html = "<table><colgroup span=1000><tr><td rowspan=" + std::to_string(Span) +
                     ">a<td>b";
  for (int R = 0; R < 50; ++R) Html += "<tr><td>c<td>d";
  const htString H = Utf8ToHt(Html + "</table>");
  TnzoPagivo E;
  E.Width = 800;
  for (auto _ : State) {
    E.LoadFromString(H);
    benchmark::DoNotOptimize(E.SectionList()->Count());
  }
  State.counters["span"] = Span;
}

// Rows x 10 cells, every one with a background picture (a 2 x 2 tile from a data URL).
void BM_PaintCellBackgrounds(benchmark::State& State) {
  const int Rows = static_cast<int>(State.range(0));
  const std::string Tile =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8AAQkAMJEAsAEPOB/kTdAflAAAAAElFTkSuQmCC";
  std::string Html = "<table cellpadding=4>";
  for (int R = 0; R < Rows; ++R) {
    Html += "<tr>";
    for (int C = 0; C < 10; ++C) Html += "<td background=\"" + Tile + "\">cell</td>";
    Html += "</tr>";
  }
  TnzoPagivo E;
  E.Width = 800;
  E.LoadFromString(Utf8ToHt(Html + "</table>"));
  for (auto _ : State) benchmark::DoNotOptimize(E.MakeBitmap(0, 800, 800, 600));
  State.counters["rows"] = Rows;
}

// N rows; the first row holds N cells spanning 2, 3, ..., N + 1 rows (cut to the table), so
// every one is a span of its own. Row spans are laid down and row heights measured: the cost
// should follow the grid (N x N), not grow by another N.
void BM_MeasureManyRowSpans(benchmark::State& State) {
  const int N = static_cast<int>(State.range(0));
  std::string Html = "<table><tr>";
  for (int C = 0; C < N; ++C) Html += "<td rowspan=" + std::to_string(C + 2) + ">s";
  for (int R = 1; R < N; ++R) Html += "<tr><td>r";
  const htString H = Utf8ToHt(Html + "</table>");
  TnzoPagivo E;
  E.Width = 800;
  for (auto _ : State) {
    E.LoadFromString(H);
    benchmark::DoNotOptimize(E.FullDisplaySize(800));
  }
  State.counters["n"] = N;
}

// N declared columns and rows of N cells: the free slot of each cell is found from where the
// last one of the row was placed.
void BM_LoadDeclaredColumnsFullRows(benchmark::State& State) {
  const int N = static_cast<int>(State.range(0));
  std::string Html = "<table><colgroup span=" + std::to_string(N) + ">";
  for (int R = 0; R < 20; ++R) {
    Html += "<tr>";
    for (int C = 0; C < N; ++C) Html += "<td>c";
  }
  const htString H = Utf8ToHt(Html + "</table>");
  TnzoPagivo E;
  E.Width = 800;
  for (auto _ : State) {
    E.LoadFromString(H);
    benchmark::DoNotOptimize(E.SectionList()->Count());
  }
  State.counters["n"] = N;
}

}  // namespace

BENCHMARK(BM_MeasureManyRowSpans)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeclaredColumnsFullRows)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureNestedTables)->Arg(1)->Arg(8)->Arg(16)->Arg(32)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDeclaredColumnsWithARowSpan)->Arg(1)->Arg(1000)->Arg(65534)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintCellBackgrounds)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTable)->ArgsProduct({{50, 200, 800}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureTable)->ArgsProduct({{50, 200, 800}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintTable)->ArgsProduct({{50, 200, 800}, {0, 1}})->Unit(benchmark::kMillisecond);
