// MakeBitmap of a 1000 x 1000 band of a document that paints only its background: the fixed
// cost of a painting (copying the document, laying the copy out, filling the bitmap).
#include <benchmark/benchmark.h>

#include "engine/pagivo.h"

using namespace pagivo;

static void BM_MakeBitmapBackground(benchmark::State& State) {
  TnzoPagivo E;
  E.SetDefBackground(clWhite);
  E.LoadFromString(u"<html><body></body></html>");
  for (auto _ : State) {
    auto B = E.MakeBitmap(0, 1000, 1000, 1000);
    benchmark::DoNotOptimize(B.get());
  }
  State.SetItemsProcessed(State.iterations() * 1000 * 1000);  // pixels
}
BENCHMARK(BM_MakeBitmapBackground)->Unit(benchmark::kMillisecond);

// The same with a tiled background picture (a 4 x 4 PNG from a data URL).
static void BM_MakeBitmapTiledPicture(benchmark::State& State) {
  TnzoPagivo E;
  E.LoadFromString(u"");
  PtPositionRec P;
  P.X.RepeatD = P.Y.RepeatD = true;
  E.SectionList()->SetBackgroundImage(
      u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAD0lEQVR4nGNgOMGAQMRx"
      u"AEVDDIH5SLQMAAAAAElFTkSuQmCC",
      P);
  E.SectionList()->GetBackgroundImage();
  for (auto _ : State) {
    auto B = E.MakeBitmap(0, 1000, 1000, 1000);
    benchmark::DoNotOptimize(B.get());
  }
  State.SetItemsProcessed(State.iterations() * 1000 * 1000);
}
BENCHMARK(BM_MakeBitmapTiledPicture)->Unit(benchmark::kMillisecond);
