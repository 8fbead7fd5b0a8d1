// The document's id list with 1k, 10k and 100k ids: filling it (every element with an id and
// every named anchor adds one, in document order, so the names arrive unsorted), emptying it
// as the elements go, and loading a generated document with that many ids. The cost per id
// should stay flat as the count grows. BM_SortedStringListFill is the plain sorted string list
// (one array shift per insertion) for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/string_list.h"
#include "common/strings.h"
#include "engine/pagivo.h"
#include "layout/viewer_base.h"

using namespace pagivo;

namespace {

class TBenchId : public TnzoHtIDObject {
 public:
  int GetYPosition() override { return 0; }
};

// N distinct ids in a shuffled order, a tenth of them repeated in another letter case (a later
// element with the same id replaces the entry).
std::vector<htString> Ids(int N) {
  std::vector<htString> V;
  for (int I = 0; I < N; ++I) V.push_back(Utf8ToHt("sec-" + std::to_string(I)));
  std::mt19937 Rng(1);
  std::shuffle(V.begin(), V.end(), Rng);
  for (int I = 0; I < N / 10; ++I) V.push_back(htUpperCase(V[I * 3]));
  return V;
}

void BM_IdListFill(benchmark::State& State) {
  const std::vector<htString> V = Ids(int(State.range(0)));
  std::vector<TBenchId> Objs(V.size());
  for (auto _ : State) {
    TnzoHtIDObjectList L;
    for (size_t I = 0; I < V.size(); ++I) L.AddObject(V[I], &Objs[I]);
    // One read by index, as when the viewer walks or searches the list afterwards.
    benchmark::DoNotOptimize(L.GetObject(L.Count() - 1));
  }
  State.SetItemsProcessed(State.iterations() * int64_t(V.size()));
}

void BM_IdListRemoveAll(benchmark::State& State) {
  const std::vector<htString> V = Ids(int(State.range(0)));
  std::vector<TBenchId> Objs(V.size());
  for (auto _ : State) {
    State.PauseTiming();
    auto L = std::make_unique<TnzoHtIDObjectList>();
    for (size_t I = 0; I < V.size(); ++I) L->AddObject(V[I], &Objs[I]);
    benchmark::DoNotOptimize(L->GetObject(0));
    State.ResumeTiming();
    // Elements leave the list as the document is freed, in document order.
    for (size_t I = 0; I < V.size(); ++I) L->RemoveObject(V[I], &Objs[I]);
    benchmark::DoNotOptimize(L->Count());
    State.PauseTiming();
    L.reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(V.size()));
}

void BM_SortedStringListFill(benchmark::State& State) {
  const std::vector<htString> V = Ids(int(State.range(0)));
  for (auto _ : State) {
    TStringListT<void> L(true, false, false);
    for (const htString& S : V) {
      int I;
      if (L.Find(S, I)) L.Extract(I);
      L.Add(S);
    }
    benchmark::DoNotOptimize(L.Count());
  }
  State.SetItemsProcessed(State.iterations() * int64_t(V.size()));
}

void BM_LoadWithIds(benchmark::State& State) {
  const int N = int(State.range(0));
  std::string Html = "<html><body>";
  for (const htString& Id : Ids(N))
    Html += "<p id=\"" + HtToUtf8(Id) + "\">Para <a name=\"n" + HtToUtf8(Id) + "\">x</a></p>\n";
  Html += "</body></html>";
  const htString Doc = Utf8ToHt(Html);
  TnzoPagivo E;
  E.Width = 800;
  for (auto _ : State) {
    E.LoadFromString(Doc);
    benchmark::DoNotOptimize(E.NameList()->Count());
  }
  State.SetItemsProcessed(State.iterations() * int64_t(N));
  State.SetBytesProcessed(State.iterations() * int64_t(Doc.size()));
}

}  // namespace

BENCHMARK(BM_IdListFill)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdListRemoveAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedStringListFill)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithIds)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
