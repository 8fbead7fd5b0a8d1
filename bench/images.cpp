// Images as a page uses them: 100 small images (PNG with alpha and JPEG, as data URLs) found,
// decoded, sized and painted by their image objects; one 4000 x 3000 JPEG found, decoded and
// painted at 800 x 600; the same two as whole pages through the engine (load, then a bitmap
// of the page); background tiling of a one-pixel and a 16 x 16 picture over a page.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "host/base64.h"
#include "host/picture_formats.h"
#include "layout/document.h"
#include "layout/replaced.h"
#include "markup/attributes.h"
#include "platform/bitmap.h"
#include "resources/image_cache.h"

using namespace pagivo;

namespace {

struct TOwner : TnzoPagivoBase {
  void Load(const htString&) override {}
  htString HtmlExpandFilename(const htString& Filename, const htString&) override {
    return Filename;
  }
};

TnzoPixelBlock Pattern(int W, int H, int Seed) {
  TnzoPixelBlock B;
  B.Allocate(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint8_t* P = B.Row(Y) + size_t(X) * 4;
      P[0] = uint8_t(X * 255 / W);
      P[1] = uint8_t(Y * 255 / H);
      P[2] = uint8_t((X + Y + Seed * 17) & 255);
      P[3] = uint8_t(Seed % 2 == 0 ? (X * 8) & 255 : 255);
    }
  return B;
}

htString DataUrl(const std::string& Mime, const std::string& Bytes) {
  return Utf8ToHt("data:" + Mime + ";base64," + nzBase64Encode(Bytes));
}

// 100 pictures of 32 x 32: PNG with alpha and JPEG in turn.
const std::vector<htString>& SmallUrls() {
  static std::vector<htString> Urls = [] {
    std::vector<htString> V;
    for (int I = 0; I < 100; ++I) {
      TnzoPixelBlock B = Pattern(32, 32, I);
      V.push_back(I % 2 == 0 ? DataUrl("image/png", EncodePng(B))
                             : DataUrl("image/jpeg", EncodeJpeg(B, 85)));
    }
    return V;
  }();
  return Urls;
}

// One load and one painting: a fresh cache and document, each image object sized and painted
// on a copy of the document, as the engine paints.
void LoadAndPaint(const std::vector<htString>& Urls, int Width, TBitmap& Page) {
  TOwner Owner;
  TnzoHtImageCache Cache;
  TnzoHtDocument Doc(&Owner);
  Doc.ImageCache = &Cache;
  Doc.ShowImages = true;
  std::vector<std::unique_ptr<TnzoFrHtImageObj>> Images;
  TnzoHtAttributeList L;
  if (Width > 0)
    L.Add(std::make_unique<TnzoHtAttribute>(WidthSy, Width, u"WIDTH", Utf8ToHt(std::to_string(Width)), 0));
  for (const htString& U : Urls) {
    auto I = std::make_unique<TnzoFrHtImageObj>(&Doc, 0, &L, nullptr);
    I->FSource = U;
    I->DrawLogicInline(&Page.Canvas(), nullptr, Page.Width(), Page.Height());
    Images.push_back(std::move(I));
  }
  TnzoHtDocument Copy(Doc);
  int X = 0, Y = 0;
  for (auto& I : Images) {
    auto C = I->Clone(&Copy);
    C->DrawInline(&Page.Canvas(), X, Y, Y + C->ClientHeight(), nullptr);
    X += C->ClientWidth();
    if (X + C->ClientWidth() > Page.Width()) X = 0, Y += C->ClientHeight();
  }
  Cache.ClearUnused();
}

void BM_HundredSmallImages(benchmark::State& State) {
  const auto& Urls = SmallUrls();
  TBitmap Page(800, 600);
  for (auto _ : State) LoadAndPaint(Urls, 0, Page);
  State.SetItemsProcessed(State.iterations() * int64_t(Urls.size()));
}
BENCHMARK(BM_HundredSmallImages)->Unit(benchmark::kMillisecond);

void BM_LargeJpeg(benchmark::State& State) {
  static const std::vector<htString> Url = {DataUrl("image/jpeg", EncodeJpeg(Pattern(4000, 3000, 1), 85))};
  TBitmap Page(800, 600);
  for (auto _ : State) LoadAndPaint(Url, 800, Page);
}
BENCHMARK(BM_LargeJpeg)->Unit(benchmark::kMillisecond);

// A block background: the picture tiled into one area-sized picture, then drawn unstretched.
void BM_TileBackground(benchmark::State& State) {
  const int Side = int(State.range(0));
  TMemoryStream S(EncodePng(Pattern(Side, Side, 3)));
  auto Image = LoadImageFromStream(&S, itrNone);
  PtPositionRec P;
  P.X.RepeatD = P.Y.RepeatD = true;
  TBitmap Page(800, 1000);
  for (auto _ : State) {
    std::unique_ptr<TnzoHtImage> Tiled;
    bool NoMask = false;
    Image->TileImage(P, 800, 1000, Tiled, NoMask);
    Tiled->DrawUnstretched(Page.Canvas(), 0, 0, 800, 1000, 0, 0, false);
  }
}
BENCHMARK(BM_TileBackground)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The document background: a 16 x 16 picture tiled over a 2000 x 3000 page.
void BM_DrawBackground(benchmark::State& State) {
  TMemoryStream S(EncodePng(Pattern(16, 16, 4)));
  auto Image = LoadImageFromStream(&S, itrNone);
  TBitmap Page(2000, 3000);
  for (auto _ : State)
    DrawBackground(Page.Canvas(), Rect(0, 0, 2000, 3000), 0, 0, 2000, 3000, Image.get(), 16, 16,
                   clWhite);
}
BENCHMARK(BM_DrawBackground)->Unit(benchmark::kMillisecond);

// Whole pages through the engine: the load (parsing, finding and decoding every image, the
// first layout) and one painting of the page into a bitmap. A fresh engine each time, so no
// image comes from the cache of an earlier load.
void EnginePage(benchmark::State& State, const htString& Html, int Width) {
  for (auto _ : State) {
    TnzoPagivo E;
    E.LoadFromString(Html);
    const TSize Size = E.FullDisplaySize(Width);
    auto B = E.MakeBitmap(0, Width, Width, std::max(1, std::min(Size.cy, 32767)));
    benchmark::DoNotOptimize(B.get());
  }
}

void BM_EnginePageOf100SmallImages(benchmark::State& State) {
  htString Html = u"<html><body>";
  for (const htString& U : SmallUrls()) Html += u"<img src=\"" + U + u"\"> ";
  Html += u"</body></html>";
  EnginePage(State, Html, 800);
}
BENCHMARK(BM_EnginePageOf100SmallImages)->Unit(benchmark::kMillisecond);

void BM_EnginePageOfLargeJpeg(benchmark::State& State) {
  static const htString Html =
      u"<html><body><img width=800 src=\"" +
      DataUrl("image/jpeg", EncodeJpeg(Pattern(4000, 3000, 1), 85)) + u"\"></body></html>";
  EnginePage(State, Html, 820);
}
BENCHMARK(BM_EnginePageOfLargeJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
