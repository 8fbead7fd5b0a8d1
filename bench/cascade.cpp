// Computing element styles: pushing and popping property sets for a generated document
// against a style list with the default sheet plus 200 rules (element, class, id, pseudo and
// contextual selectors, some with the child combinator). BM_PushAndPopSiblings adds rules with
// sibling combinators, attribute selectors, :nth-child() and :not(); its flat case puts every
// element under one parent, where a sibling scan would be quadratic.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "markup/attributes.h"
#include "style/style_list.h"

using namespace pagivo;

namespace {

// The same twelve elements as kTagNames, so rules written with those names can match elements
// pushed with these symbols. The picks use a literal 12, so a change in length must be made there
// too.
const TElemSymb kTags[] = {DivSy, PSy, SpanSy, ASy, ULSy, LISy, TableSy, TDSy, BSy, ISy, H2Sy, EmSy};
const char16_t* kTagNames[] = {u"div", u"p", u"span", u"a", u"ul", u"li", u"table", u"td", u"b", u"i", u"h2", u"em"};
// kProps and kValues are read with one shared index, so their order must agree: index 2 gives
// font-size with 1.1em. Both need eight entries for the draw modulo 8.
const char16_t* kProps[] = {u"color", u"margin-left", u"font-size", u"text-align", u"padding-top",
                            u"background-color", u"font-weight", u"border-top-style"};
const char16_t* kValues[] = {u"#336699", u"4px", u"1.1em", u"center", u"2px", u"yellow", u"bold", u"solid"};

htString ClassName(int i) { return u"c" + IntToStr(i); }

// Cycles through five key forms, so 200 rules give 40 of each. The 40 plain element rules share 12
// possible names, so some keys are bound to come up again.
void AddRules(TnzoHtStyleList& styles, int count, std::mt19937& rng) {
  for (int r = 0; r < count; ++r) {
    const int tag = rng() % 12, cls = rng() % 20, prop = rng() % 8;
    htString key;
    switch (r % 5) {
      case 0: key = kTagNames[tag]; break;
      case 1: key = u"." + ClassName(cls); break;
      case 2: key = htString(kTagNames[tag]) + u"." + ClassName(cls); break;
      case 3: key = u"#id" + IntToStr(rng() % 50); break;
      default: {
        const int anc = rng() % 12;
        bool child = rng() % 2;
        key = ContextualRuleKey(kTagNames[tag], {kTagNames[anc]}, {child}, styles.GetSeqNo());
      }
    }
    // The last argument is true for rules 0, 17, 34 and so on, 12 of the first 200.
    styles.AddModifyProp(key, kProps[prop], kValues[prop], r % 17 == 0);
  }
}

// Rules the keys cannot express, given to the style list as the reader gives them.
void AddComplexRules(TnzoHtStyleList& styles, int count, std::mt19937& rng) {
  for (int r = 0; r < count; ++r) {
    const htString a = kTagNames[rng() % 12], b = kTagNames[rng() % 12];
    const htString ca = ClassName(rng() % 20), cb = ClassName(rng() % 20);
    htString sel;
    switch (r % 7) {
      case 0: sel = a + u" + " + b; break;
      case 1: sel = u"." + ca + u" ~ ." + cb; break;
      case 2: sel = a + u":nth-child(2n+1)"; break;
      case 3: sel = b + u":first-child ~ " + a; break;
      case 4: sel = u"[id^=id1] " + a; break;
      case 5: sel = u"." + ca + u":not(." + cb + u") ~ " + b; break;
      default: sel = a + u" > " + b + u" + " + b + u"." + ca; break;
    }
    const int prop = static_cast<int>(rng() % 8);
    styles.BeginRuleBlock();
    styles.AddModifyProp(htString(1, ComplexKeyMark) + sel, kProps[prop], kValues[prop], false);
  }
}

struct Op {
  bool Push;
  TElemSymb Sym;
  // Null for a pop. For a push the list stays owned here, so the raw pointer passed to the stack
  // holds through all iterations.
  std::unique_ptr<TnzoHtAttributeList> Attrs;
};

// A random tree of Count elements, at most 12 deep, as the push and pop sequence a parser makes.
// Flat: every element is a child of the first one.
std::vector<Op> MakeDocument(int Count, std::mt19937& rng, bool Flat = false) {
  std::vector<Op> ops;
  std::vector<TElemSymb> open;
  for (int n = 0; n < Count; ++n) {
    while (!open.empty() && (Flat ? open.size() >= 2 : (open.size() >= 12 || rng() % 3 == 0))) {
      ops.push_back({false, open.back(), nullptr});
      open.pop_back();
    }
    TElemSymb sym = kTags[rng() % 12];
    auto attrs = std::make_unique<TnzoHtAttributeList>();
    if (rng() % 2) {
      htString cls = ClassName(rng() % 20);
      if (rng() % 4 == 0) cls += u" " + ClassName(rng() % 20);
      attrs->Add(std::make_unique<TnzoHtAttribute>(ClassSy, 0, u"CLASS", cls, 1252));
    }
    if (rng() % 10 == 0)
      attrs->Add(std::make_unique<TnzoHtAttribute>(IDSy, 0, u"ID", u"id" + IntToStr(rng() % 50), 1252));
    ops.push_back({true, sym, std::move(attrs)});
    open.push_back(sym);
  }
  while (!open.empty()) {
    ops.push_back({false, open.back(), nullptr});
    open.pop_back();
  }
  return ops;
}

void RunDocument(benchmark::State& state, TnzoHtStyleList& styles, const std::vector<Op>& ops, int count) {
  for (auto _ : state) {
    TnzoHtmlPropStack stack(&styles);
    auto base = std::make_unique<TnzoHtProperties>(&stack);
    base->CopyDefault(*styles.DefProp());
    stack.Add(std::move(base));
    for (const Op& op : ops) {
      if (op.Push) {
        const htString pseudo = op.Sym == ASy ? htString(u"link") : htString();
        stack.PushNewProp(op.Sym, nullptr, op.Attrs.get(), pseudo);
      } else {
        stack.PopAProp(op.Sym);
      }
    }
    benchmark::DoNotOptimize(stack.Count());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_PushAndPop(benchmark::State& state) {
  std::mt19937 rng(1234);
  TnzoHtStyleList styles;
  styles.Initialize(u"Serif", u"Monospace", 12, clBlack, clBlue, clPurple, clRed, true, 1252, 0, 5, 10);
  AddRules(styles, static_cast<int>(state.range(1)), rng);
  const int count = static_cast<int>(state.range(0));
  std::vector<Op> ops = MakeDocument(count, rng);
  RunDocument(state, styles, ops, count);
}

// Arguments: elements, keyed rules, complex rules, flat (1) or a random tree (0).
void BM_PushAndPopSiblings(benchmark::State& state) {
  std::mt19937 rng(1234);
  TnzoHtStyleList styles;
  styles.Initialize(u"Serif", u"Monospace", 12, clBlack, clBlue, clPurple, clRed, true, 1252, 0, 5, 10);
  AddRules(styles, static_cast<int>(state.range(1)), rng);
  AddComplexRules(styles, static_cast<int>(state.range(2)), rng);
  const int count = static_cast<int>(state.range(0));
  std::vector<Op> ops = MakeDocument(count, rng, state.range(3) != 0);
  RunDocument(state, styles, ops, count);
}

}  // namespace

BENCHMARK(BM_PushAndPop)
    ->Args({10000, 200})
    ->Args({1000, 200})
    ->Args({100000, 200})
    ->Args({10000, 2000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushAndPopSiblings)
    ->Args({10000, 200, 30, 0})
    ->Args({100000, 200, 30, 0})
    ->Args({10000, 200, 30, 1})
    ->Args({100000, 200, 30, 1})
    ->Unit(benchmark::kMillisecond);
