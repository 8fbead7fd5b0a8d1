// Line layout of one long text section: the text arrives token by token, is closed by the
// cell, and is laid out at a narrow and a wide width. The cost must grow linearly with the
// text: compare the 100 KB and 1 MB cases at the same width.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/strings.h"
#include "layout/document.h"
#include "layout/indent_manager.h"
#include "layout/section.h"
#include "markup/text_token.h"
#include "platform/bitmap.h"
#include "style/properties.h"
#include "style/style_list.h"

using namespace pagivo;

namespace {

struct TOwner : TnzoPagivoBase {
  void Load(const htString&) override {}
  htString HtmlExpandFilename(const htString& F, const htString&) override { return F; }
};

struct TSetup {
  TOwner Owner;
  TnzoHtDocument Doc{&Owner};
  TBitmap Bmp{16, 16};
  TSetup() {
    Doc.SetFonts(u"Serif", u"Monospace", 12, clBlack, clBlue, clPurple, clRed, clWhite, false,
                 true, 0, 1, 5, 10);
    auto Base = std::make_unique<TnzoHtProperties>(Doc.PropStack());
    Base->CopyDefault(*Doc.Styles->DefProp());
    Doc.PropStack()->Add(std::move(Base));
    Doc.PropStack()->PushNewProp(BodySy, nullptr, nullptr, htString());
  }
};

// A section of about Bytes characters of running text with a bold word now and then, fed in
// tokens of one word each, as the tokenizer hands them over.
std::unique_ptr<TnzoHtSection> BuildSection(TSetup& S, size_t Bytes) {
  auto Sec = std::make_unique<TnzoHtSection>(&S.Doc, nullptr, S.Doc.PropStack()->Last(), nullptr,
                                             true);
  const htString Words[] = {u"quarterly", u"figures", u"show", u"steady", u"growth",
                            u"across",    u"all",     u"regions,", u"with", u"the",
                            u"northern",  u"division", u"ahead",   u"of",   u"plan."};
  size_t N = 0;
  int Src = 0, W = 0;
  TnzoHtTokenObj T;
  while (N < Bytes) {
    const htString& Word = Words[W % 15];
    if (W % 97 == 0) {
      S.Doc.PropStack()->PushNewProp(BSy, nullptr, nullptr, htString());
      Sec->ChangeFont(S.Doc.PropStack()->Last());
    }
    T.Clear();
    for (htChar C : Word) T.AddUnicodeChar(C, Src++);
    T.AddUnicodeChar(u' ', Src++);
    Sec->AddTokenObj(T);
    if (W % 97 == 0) {
      S.Doc.PropStack()->PopAProp(BSy);
      Sec->ChangeFont(S.Doc.PropStack()->Last());
    }
    N += Word.size() + 1;
    ++W;
  }
  return Sec;
}

void BM_LayoutLongSection(benchmark::State& State) {
  const size_t Bytes = static_cast<size_t>(State.range(0));
  const int Width = static_cast<int>(State.range(1));
  TSetup S;
  auto Sec = BuildSection(S, Bytes);
  Sec->ProcessText(0);
  TnzoHtIndentManager IMgr;
  int Lines = 0;
  for (auto _ : State) {
    IMgr.Init(0, Width);
    int MaxW = 0, Curs = 0;
    int H = Sec->DrawLogic1(&S.Bmp.Canvas(), 0, 0, 0, 0, Width, 0, 0, &IMgr, MaxW, Curs, 0);
    benchmark::DoNotOptimize(H);
    Lines = static_cast<int>(Sec->Lines.size());
  }
  State.counters["lines"] = Lines;
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes));
}

void BM_BuildAndCloseSection(benchmark::State& State) {
  const size_t Bytes = static_cast<size_t>(State.range(0));
  TSetup S;
  for (auto _ : State) {
    auto Sec = BuildSection(S, Bytes);
    Sec->ProcessText(0);
    benchmark::DoNotOptimize(Sec->Len);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Bytes));
}

}  // namespace

BENCHMARK(BM_LayoutLongSection)
    ->Args({100 << 10, 300})
    ->Args({1 << 20, 300})
    ->Args({100 << 10, 1200})
    ->Args({1 << 20, 1200})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndCloseSection)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
