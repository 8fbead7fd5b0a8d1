// Decoding and drawing pictures: 100 small pictures of mixed formats decoded and drawn onto a
// page, and one 4000 x 3000 JPEG decoded, drawn shrunk onto a page and scaled to a new graphic.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/picture_formats.h"
#include "platform/bitmap.h"

using namespace pagivo;

namespace {

// The pixels depend only on size and seed, so each run encodes and decodes the same data. Smooth
// gradients with a little noise on top keep the picture from being trivially compressible.
TnzoPixelBlock Pattern(int w, int h, int seed) {
  TnzoPixelBlock b;
  b.Allocate(w, h);
  // The added 1 keeps seed 0 from starting the generator at 0, and the unsigned arithmetic wraps
  // by design.
  uint32_t r = uint32_t(seed) * 2654435761u + 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      r = r * 1103515245u + 12345u;
      uint8_t* p = b.Row(y) + size_t(x) * 4;
      p[0] = uint8_t(x * 255 / w);
      p[1] = uint8_t(y * 255 / h);
      // The noise comes from the generator's high bits, since its low bits repeat quickly, and it
      // flips only the low four bits of the value.
      p[2] = uint8_t((x + y + seed * 17) & 255) ^ uint8_t((r >> 24) & 15);
      p[3] = uint8_t(seed % 3 == 0 ? (x * 8) & 255 : 255);  // a third have alpha
    }
  return b;
}

// 100 pictures of 32 x 32: PNG with alpha, JPEG, WebP in turn.
const std::vector<std::string>& SmallPictures() {
  // Built on the first call and kept. Callers fetch the reference before their timing loop, so
  // encoding is not measured.
  static std::vector<std::string> pictures = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 100; ++i) {
      TnzoPixelBlock b = Pattern(32, 32, i);
      // This is the same split by three as in Pattern, so the seeds with varying alpha (0, 3,
      // 6...) are the ones that go to PNG; changing one without the other would give alpha to a
      // different format.
      switch (i % 3) {
        case 0: v.push_back(EncodePng(b)); break;
        case 1: v.push_back(EncodeJpeg(b, 85)); break;
        default: v.push_back(GetGraphicFormats().FindByName("WEBP")->Encode(b)); break;
      }
    }
    return v;
  }();
  return pictures;
}

const std::string& LargeJpeg() {
  // Seed 1 is not a multiple of three, so this picture is opaque.
  static std::string jpeg = EncodeJpeg(Pattern(4000, 3000, 1), 85);
  return jpeg;
}

void BM_DecodeSmallPictures(benchmark::State& state) {
  const auto& pictures = SmallPictures();
  for (auto _ : state) {
    for (const std::string& p : pictures) {
      // The graphic is released at the end of each pass, so its destruction is timed as well.
      auto g = GetGraphicFormats().LoadFromBytes(p);
      benchmark::DoNotOptimize(g.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pictures.size()));
}
BENCHMARK(BM_DecodeSmallPictures)->Unit(benchmark::kMillisecond);

void BM_DecodeAndDrawSmallPictures(benchmark::State& state) {
  const auto& pictures = SmallPictures();
  TBitmap page(800, 600);
  for (auto _ : state) {
    page.Fill(0xFFFFFF);
    int i = 0;
    for (const std::string& p : pictures) {
      auto g = GetGraphicFormats().LoadFromBytes(p);
      // Ten columns of 80 by ten rows of 60: picture 99 lands at 720, 540 and ends at 768, 588,
      // still on the page. Each is enlarged from 32 to 48 pixels.
      int x = (i % 10) * 80, y = (i / 10) * 60;
      if (g) g->Draw(page.Canvas(), Rect(x, y, x + 48, y + 48));
      ++i;
    }
    benchmark::DoNotOptimize(page.GetPixel(10, 10));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(pictures.size()));
}
BENCHMARK(BM_DecodeAndDrawSmallPictures)->Unit(benchmark::kMillisecond);

void BM_DecodeLargeJpeg(benchmark::State& state) {
  const std::string& jpeg = LargeJpeg();
  for (auto _ : state) {
    auto g = GetGraphicFormats().LoadFromBytes(jpeg);
    if (!g) state.SkipWithError("the large JPEG did not decode");
    benchmark::DoNotOptimize(g.get());
  }
  // Throughput counts the compressed bytes, not the decoded pixels.
  state.SetBytesProcessed(state.iterations() * int64_t(jpeg.size()));
}
BENCHMARK(BM_DecodeLargeJpeg)->Unit(benchmark::kMillisecond);

void BM_DrawLargeJpeg(benchmark::State& state) {
  // Loading happens once before the loop, so only drawing is timed.
  auto g = GetGraphicFormats().LoadFromBytes(LargeJpeg());
  TBitmap page(800, 600);
  for (auto _ : state) {
    g->Draw(page.Canvas(), Rect(0, 0, 800, 600));
    benchmark::DoNotOptimize(page.GetPixel(10, 10));
  }
}
BENCHMARK(BM_DrawLargeJpeg)->Unit(benchmark::kMillisecond);

void BM_PrintLargeJpeg(benchmark::State& state) {
  // Printing quality averages the picture down before drawing it.
  auto g = GetGraphicFormats().LoadFromBytes(LargeJpeg());
  TBitmap page(800, 600);
  for (auto _ : state) {
    // The target rectangle matches BM_DrawLargeJpeg, which makes the two timings comparable.
    g->Format().Draw(*g, page.Canvas(), Rect(0, 0, 800, 600), 1, 1, {dpStretch}, dqBest);
    benchmark::DoNotOptimize(page.GetPixel(10, 10));
  }
}
BENCHMARK(BM_PrintLargeJpeg)->Unit(benchmark::kMillisecond);

void BM_ScaleLargeJpeg(benchmark::State& state) {
  auto g = GetGraphicFormats().LoadFromBytes(LargeJpeg());
  for (auto _ : state) {
    // A tenth of the size in each direction; every pass makes and frees a new graphic while the
    // source stays unchanged.
    auto s = GetGraphicFormats().ScaleGraphicToNew(*g, 400, 300);
    benchmark::DoNotOptimize(s.get());
  }
}
BENCHMARK(BM_ScaleLargeJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
