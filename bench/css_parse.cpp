// Reading a generated style sheet of about 500 KB: element, class, id, pseudo and contextual
// selectors, selector lists, every shorthand, comments, at-media blocks and "!important".
// Measured twice: into a real style list, and with the declarations dropped (the reader alone).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "common/strings.h"
#include "style/css_parser.h"
#include "style/style_list.h"
#include "text/buffer.h"

using namespace pagivo;

namespace {

const char* kTags[] = {"div", "p", "span", "a", "ul", "li", "table", "td", "h1", "h2", "em", "tr"};
// Entries carry no final semicolon, as Sheet adds it. One entry holds two declarations, width and
// height, so the strings written are fewer than the declarations read.
const char* kDecls[] = {
    "color: #336699",
    "margin: 1px 2px 3px 4px",
    "padding: 0.5em 1em",
    "border: 1px solid rgb(10, 20, 30)",
    "border-top: thin dashed red",
    "font: italic bold 12px/1.4 \"Helvetica Neue\", Arial, sans-serif",
    "background: #fff url(images/bg.png) no-repeat right top",
    "list-style: square inside",
    "border-spacing: 2px 4px",
    "text-align: center !important",
    "width: 50%; height: auto",
    "font-family: Georgia, 'Times New Roman', serif",
};

// Tag and class are drawn before the switch, even where a form leaves one out. Form 5 makes a list
// of two selectors, such as "ul p, p.c7".
std::string Selector(std::mt19937& rng, int i) {
  std::string tag = kTags[rng() % 12];
  std::string cls = "c" + std::to_string(rng() % 50);
  switch (i % 6) {
    case 0: return tag;
    case 1: return "." + cls;
    case 2: return tag + "." + cls + ":hover";
    case 3: return "#id" + std::to_string(rng() % 100);
    case 4: return std::string(kTags[rng() % 12]) + " > " + tag + "." + cls;
    default: return std::string(kTags[rng() % 12]) + " " + tag + ", " + tag + "." + cls;
  }
}

// Built on the first call and then shared by the benchmarks, which fetch it before their timed
// loops. The fixed seed gives them the same text in each run.
const htString& Sheet() {
  static const htString sheet = [] {
    std::mt19937 rng(42);
    std::string s;
    // The size is tested before a rule is added, so the sheet ends slightly above 512000
    // characters, with its last rule complete.
    for (int i = 0; s.size() < 500 * 1024; ++i) {
      if (i % 40 == 0) s += "/* section " + std::to_string(i) + " */\n";
      // Every 25th rule sits alone in a media block: rule 0 in print, 25 in screen, 50 in print
      // again. The extra brace after the rule closes that block.
      bool media = i % 25 == 0;
      if (media) s += i % 50 == 0 ? "@media print {\n" : "@media screen and (min-width: 500px) {\n";
      s += Selector(rng, i) + " {\n";
      int n = 1 + rng() % 4;
      for (int d = 0; d < n; ++d) s += std::string("  ") + kDecls[rng() % 12] + ";\n";
      s += "}\n";
      if (media) s += "}\n";
    }
    return Utf8ToHt(s);
  }();
  return sheet;
}

// The reader with the declarations dropped.
class TNullTagParser : public THtmlStyleTagParser {
 public:
  int64_t Count = 0;

 protected:
  // Counts the call and does not pass it on to the base class, so nothing is stored through this
  // override.
  void ProcessProperty(const htString&, const htString&, bool) override { ++Count; }
};

void BM_ParseSheetIntoStyleList(benchmark::State& state) {
  const htString& text = Sheet();
  // List, parser and buffer are new in each pass, so no rules pile up from earlier ones; creating
  // and destroying them is part of the measured time.
  for (auto _ : state) {
    TnzoHtStyleList styles;
    THtmlStyleTagParser parser;
    TBuffer doc(text, 1200, u"bench.css");
    htChar c = 0;
    parser.DoStyle(styles, c, doc, u"/site/css", u"", true);
    benchmark::DoNotOptimize(styles.Count());
  }
  // The sheet is plain ASCII, so its number of characters equals its size in UTF-8 bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseSheetIntoStyleList)->Unit(benchmark::kMillisecond);

void BM_ParseSheetReaderOnly(benchmark::State& state) {
  const htString& text = Sheet();
  int64_t declarations = 0;
  for (auto _ : state) {
    TnzoHtStyleList styles;  // sequence numbers only
    TNullTagParser parser;
    TBuffer doc(text, 1200, u"bench.css");
    htChar c = 0;
    parser.DoStyle(styles, c, doc, u"/site/css", u"", true);
    // Overwritten rather than summed, so the reported counter is for one pass, however many
    // iterations run.
    declarations = parser.Count;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["properties"] = static_cast<double>(declarations);
}
BENCHMARK(BM_ParseSheetReaderOnly)->Unit(benchmark::kMillisecond);

// The same sheet as the content of a style element inside HTML.
void BM_ParseStyleElement(benchmark::State& state) {
  // The sheet is wrapped in HTML comment marks and followed by the end tag and more markup, so
  // here the style text stops before the buffer does. The last argument of DoStyle is false here
  // and true for the plain sheets.
  const htString text = u"<!--\n" + Sheet() + u"\n-->\n</style><body>";
  for (auto _ : state) {
    TnzoHtStyleList styles;
    TNullTagParser parser;
    TBuffer doc(text, 1200, u"page.htm");
    htChar c = 0;
    parser.DoStyle(styles, c, doc, u"", u"", false);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseStyleElement)->Unit(benchmark::kMillisecond);

}  // namespace
