// Tokenizing a generated document of ordinary HTML: paragraphs with inline formatting,
// tables, links and character references. Throughput is reported in bytes per second, and
// sizes from 64 KB to 4 MB show that the cost grows linearly. The second argument is the code
// page the bytes are read in: 1252 (a table converter), 65001 (UTF-8) and 50220 (ISO-2022-JP,
// a converter with a shift state, which every peek at the character after a '<' must keep).
#include <benchmark/benchmark.h>

#include <string>

#include "reader/tokenizer.h"

using namespace pagivo;

namespace {

std::string OrdinaryHtml(size_t bytes) {
  std::string s =
      "<!DOCTYPE html>\n<html><head><title>Quarterly report</title>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
      "<style>p { margin: 0 }</style></head>\n<body bgcolor=\"#ffffff\">\n";
  int n = 0;
  while (s.size() < bytes) {
    ++n;
    s += "<h2 class=\"section\" id=\"s" + std::to_string(n) + "\">Section " +
         std::to_string(n) + "</h2>\n";
    s += "<p>The <b>quarterly</b> figures for the region &ndash; as shown in the table "
         "below &mdash; include <i>all</i> branches &amp; agencies. See "
         "<a href=\"details.html#r" + std::to_string(n) + "\">the details</a> for the "
         "breakdown of costs &lt;and&gt; revenue, &copy; 2024 &euro; figures.</p>\n";
    s += "<table border=1 cellpadding=\"2\" cellspacing=0 width=\"100%\">\n"
         "<tr><th align=left>Item</th><th>Q1</th><th>Q2</th></tr>\n";
    for (int r = 0; r < 4; ++r)
      s += "<tr><td>Line " + std::to_string(r) + "</td><td align=right>1&nbsp;234</td>"
           "<td align=\"right\" style=\"color: red\">-56</td></tr>\n";
    s += "</table>\n<!-- end of section -->\n";
    s += "<ul><li>First point with <em>emphasis</em></li><li>Second&#8230;</li></ul>\n";
  }
  s += "</body></html>\n";
  return s;
}

void BM_Tokenize(benchmark::State& state) {
  const std::string html = OrdinaryHtml(static_cast<size_t>(state.range(0)));
  long tokens = 0;
  for (auto _ : state) {
    TBuffer doc(std::string_view(html), static_cast<int>(state.range(1)));
    TnzoHtmlTokenizer t(&doc);
    t.GetCh();
    for (t.Next(); t.Sy != EofSy; t.Next()) {
      ++tokens;
      if (t.Sy == StyleSy) t.GetCh();
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_Tokenize)
    ->Args({64 << 10, 1252})
    ->Args({1 << 20, 1252})
    ->Args({4 << 20, 1252})
    ->Args({1 << 20, 65001})
    ->Args({1 << 20, 50220})
    ->Unit(benchmark::kMillisecond);

// One very long run of text: the token and the collection must grow without quadratic copying.
void BM_LongTextRun(benchmark::State& state) {
  std::string html(static_cast<size_t>(state.range(0)), 'x');
  for (size_t i = 7; i < html.size(); i += 8) html[i] = ' ';
  for (auto _ : state) {
    TBuffer doc(std::string_view(html), 1252);
    TnzoHtmlTokenizer t(&doc);
    t.GetCh();
    t.Next();
    benchmark::DoNotOptimize(t.LCToken.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_LongTextRun)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
