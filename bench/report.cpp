// Running a generated report: one HTML object per record of a CSV data set, every fifth one
// long enough to cross a page. The argument is the number of pages aimed at (with these texts
// about seven records make five pages); the counters give the pages made, the time per page
// and the peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "common/streams.h"
#include "report_engine/page_output.h"
#include "report_engine/report_runner.h"
#include "report_engine/report_template.h"
#include "report_engine/text_view.h"
#include "report/html_view.h"

using namespace pagivo;

namespace {

std::string Folder() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/pagivo-bench-report-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp") + "/";
  }();
  return dir;
}

std::string MakeReport(int pages) {
  const int records = pages * 7 / 5;
  const std::string csv = Folder() + "items-" + std::to_string(records) + ".csv";
  std::ofstream f(csv);
  f << "Id,Name,Price,Body\n";
  for (int i = 1; i <= records; ++i) {
    std::string body = "<p><b>Item " + std::to_string(i) + "</b> is made of oak and steel.</p>";
    const int paragraphs = i % 5 == 0 ? 40 : 3;
    for (int p = 0; p < paragraphs; ++p)
      body += "<p>Paragraph " + std::to_string(p + 1) +
              " tells how the item is built, delivered and kept, in words enough to fill a "
              "few lines of a report page at this width.</p>";
    f << i << ",Item " << i << "," << (i * 7 % 1000) / 10.0 << ",\"" << body << "\"\n";
  }
  f.close();
  return "<report><dataset name='Items' type='csv' file='" + csv +
         "'/><page width='794' height='1123' margin='38'>"
         "<band type='PageHeader' height='20'><object class='TnzoText' width='718' height='18'>"
         "Catalogue</object></band>"
         "<band type='MasterData' dataset='Items' height='30' stretch='true'>"
         "<object class='TnzoHtmlView' name='Head' width='718' height='24'><html><![CDATA["
         "<p><b>[Items.Name]</b>: [FormatFloat('#,##0.00', Items.Price)] EUR</p>]]></html></object>"
         "<object class='TnzoHtmlView' name='Body' top='26' width='718' height='4' "
         "DataSet='Items' DataField='Body'/></band>"
         "<band type='PageFooter' height='20'><object class='TnzoText' width='718' height='18' "
         "Alignment='center'>Page [Page] of [TotalPages]</object></band>"
         "</page></report>";
}

void BM_Report(benchmark::State& state) {
  RegisterHtmlView();
  RegisterTextView();
  const std::string xml = MakeReport(int(state.range(0)));
  auto t = TnzoReportTemplate::LoadFromString(xml, Folder() + "report.xml");
  t->OpenDataSets();
  size_t pages = 0;
  for (auto _ : state) {
    TnzoReportRunner r(*t);
    r.SetNow(46000);
    r.Run();
    pages = r.Pages.size();
    benchmark::DoNotOptimize(r.Pages.data());
  }
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  state.counters["pages"] = double(pages);
  state.counters["per_page"] =
      benchmark::Counter(double(pages) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_MiB"] = double(u.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_Report)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// One HTML object of Arg paragraphs split over pages: each piece measures the document once
// per run (not once per piece) and lays it out twice (the band's bitmap and its drawing), so
// per_page grows with the document's length.
void BM_LongObject(benchmark::State& state) {
  RegisterHtmlView();
  std::string body;
  for (int i = 0; i < state.range(0); ++i)
    body += "<p>Paragraph " + std::to_string(i) +
            ": the quick brown fox jumps over the lazy dog, and then it runs on to the next "
            "field where it jumps once more.</p>";
  auto t = TnzoReportTemplate::LoadFromString(
      "<report><page width='794' height='1123' margin='38'>"
      "<band type='ReportTitle' height='10' stretch='true'>"
      "<object class='TnzoHtmlView' name='L' width='718' height='10'><html><![CDATA[" +
          body + "]]></html></object></band></page></report>",
      Folder() + "long.xml");
  t->OpenDataSets();
  size_t pages = 0;
  for (auto _ : state) {
    TnzoReportRunner r(*t);
    r.Run();
    pages = r.Pages.size();
  }
  state.counters["pages"] = double(pages);
  state.counters["per_page"] =
      benchmark::Counter(double(pages) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_LongObject)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

long PeakRssKiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Running the report and writing it as a PDF, again and again: the memory the process holds
// must not grow with the number of files written (rss_growth_KiB_per_pdf stays near 0).
void BM_ReportPdf(benchmark::State& state) {
  RegisterHtmlView();
  RegisterTextView();
  const std::string xml = MakeReport(int(state.range(0)));
  auto t = TnzoReportTemplate::LoadFromString(xml, Folder() + "report.xml");
  t->OpenDataSets();
  const std::string pdf = Folder() + "out.pdf";
  auto Once = [&] {
    TnzoReportRunner r(*t);
    r.SetNow(46000);
    r.Run();
    WriteReportPdf(r.Pages, pdf);
    return r.Pages.size();
  };
  size_t pages = Once();  // fonts and caches are made on first use
  const long before = PeakRssKiB();
  for (auto _ : state) pages = Once();
  state.counters["pages"] = double(pages);
  state.counters["rss_growth_KiB_per_pdf"] =
      double(PeakRssKiB() - before) / double(state.iterations());
}

BENCHMARK(BM_ReportPdf)->Arg(10)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
