// Block layout of long documents with many floats: the cost must grow linearly with the
// number of blocks (float records that end above a line are not looked at again).
#include <benchmark/benchmark.h>

#include <memory>

#include "layout/block.h"
#include "layout/document.h"
#include "layout/indent_manager.h"
#include "platform/bitmap.h"

namespace pagivo {
namespace {

struct TOwner : TnzoPagivoBase {
  void Load(const htString&) override {}
  htString HtmlExpandFilename(const htString& F, const htString&) override { return F; }
};

// Stands in for a line of text: asks the indent manager what text layout asks per line.
struct TLine : TnzoHtSectionBase {
  explicit TLine(TnzoHtCellBasic* P) : TnzoHtSectionBase(P) {}
  TLine(TnzoHtCellBasic* P, const TLine& S) : TnzoHtSectionBase(P, S) {}
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* P) const override {
    return std::make_unique<TLine>(P, *this);
  }
  int DrawLogic1(TCanvas*, int X, int Y, int, int, int AWidth, int, int,
                 TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs, int) override {
    StartCurs = Curs++;
    Len = 1;
    YDraw = ContentTop = DrawTop = Y;
    const int W = IMgr->RightSide(Y) - IMgr->LeftIndent(Y);
    benchmark::DoNotOptimize(W + IMgr->GetNextWiderY(Y));
    ContentBot = DrawBot = Y + 20;
    SectionHeight = DrawHeight = 20;
    MaxWidth = AWidth;
    return 20;
  }
};

// N blocks, each with a left float beside three lines.
void BuildDocument(TnzoHtDocument& Doc, int N) {
  for (int I = 0; I < N; ++I) {
    auto B = std::make_unique<TnzoHtBlock>(&Doc, nullptr, nullptr);
    auto F = std::make_unique<TnzoHtBlock>(B->MyCell.get(), nullptr, nullptr);
    F->FFloating = aLeft;
    F->MargArrayO[piWidth] = ThtVariant(int32_t(100));
    F->MyCell->AddItem(std::make_unique<TLine>(F->MyCell.get()));
    B->MyCell->AddItem(std::move(F));
    for (int K = 0; K < 3; ++K) B->MyCell->AddItem(std::make_unique<TLine>(B->MyCell.get()));
    Doc.AddItem(std::move(B));
  }
}

void BM_BlocksWithFloats(benchmark::State& State) {
  TOwner Owner;
  TnzoHtDocument Doc(&Owner);
  BuildDocument(Doc, static_cast<int>(State.range(0)));
  TBitmap Bmp(10, 10);
  for (auto _ : State) {
    int SW = 0, Curs = 0;
    benchmark::DoNotOptimize(Doc.DoLogic(&Bmp.Canvas(), 0, 800, 0, 0, SW, Curs, 0));
  }
  State.SetComplexityN(State.range(0));
}
BENCHMARK(BM_BlocksWithFloats)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity()
    ->Unit(benchmark::kMillisecond);

// The indent manager alone: a float every 40 pixels and a line query every 10.
void BM_IndentManagerLongBody(benchmark::State& State) {
  const int N = static_cast<int>(State.range(0));
  int Block = 0;
  for (auto _ : State) {
    TnzoHtIndentManager M;
    M.Init(0, 800);
    M.CurrentID = &Block;
    M.SetLeftIndent(0, 0);
    M.SetRightIndent(800, 0);
    for (int I = 0; I < N; ++I) {
      int Y = I * 40;
      M.AddLeft(Y, Y + 30, M.AlignLeft(Y, 100) * 0 + 100);
      for (int L = 0; L < 4; ++L)
        benchmark::DoNotOptimize(M.LeftIndent(Y + L * 10) + M.RightSide(Y + L * 10));
    }
  }
  State.SetComplexityN(N);
}
BENCHMARK(BM_IndentManagerLongBody)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pagivo
