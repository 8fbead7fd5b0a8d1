// The command "report": runs a report template and writes its pages as a PDF or as one PNG
// picture per page.
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "common/strings.h"
#include "report_engine/page_output.h"
#include "report_engine/report_runner.h"
#include "report_engine/report_template.h"
#include "report_engine/text_view.h"
#include "report/html_view.h"

using namespace pagivo;

namespace {

const char* kHelp =
    "Usage: pagivo report TEMPLATE -o OUT [OPTIONS]\n"
    "\n"
    "Runs the report template TEMPLATE (an XML file of data sets, pages, bands and\n"
    "objects) and writes its pages. TEMPLATE '-' reads the template from standard\n"
    "input; the files it names are then found in the current folder.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT      OUT.pdf: one PDF of every page (text stays text);\n"
    "                        NAME-%d.png: one PNG per page (%d is the page number,\n"
    "                        %03d the number in three digits: 001; %% a percent sign);\n"
    "                        NAME.png: a PNG of a report of one page; '-' writes a PDF to\n"
    "                        standard output\n"
    "  --data NAME=PATH      read data set NAME from PATH instead of the file the template\n"
    "                        names (a .sql file is an SQLite script); may be repeated\n"
    "  --dpi N               resolution of PNG pages, 10 to 1200 (default 96)\n"
    "  --date DATE           the date (and time) the report shows as Date and Time,\n"
    "                        yyyy-mm-dd or \"yyyy-mm-dd hh:nn:ss\" (default: now)\n"
    "  -q, --quiet           no progress on standard error\n"
    "\n"
    "Errors (a bad template, a missing or malformed data file, a failing SQL query, an\n"
    "expression that cannot be evaluated) are reported on one line naming the place, and\n"
    "no output file is written.\n";

int RunReport(const std::vector<std::string>& argsIn) {
  // --data may be given more than once: take those out first.
  std::map<std::string, std::string> data;
  std::vector<std::string> args;
  for (size_t i = 0; i < argsIn.size(); ++i) {
    std::string v;
    if (argsIn[i] == "--data") {
      if (i + 1 >= argsIn.size()) throw cli::UsageError{"option '--data' needs NAME=PATH"};
      v = argsIn[++i];
    } else if (argsIn[i].rfind("--data=", 0) == 0) {
      v = argsIn[i].substr(7);
    } else {
      args.push_back(argsIn[i]);
      continue;
    }
    const size_t eq = v.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
      throw cli::UsageError{"option '--data' needs NAME=PATH, not '" + v + "'"};
    data[v.substr(0, eq)] = v.substr(eq + 1);
  }
  cli::Args a(args, {"--output|-o", "--dpi", "--date"}, {"--quiet|-q"});
  if (a.Positional().size() != 1) throw cli::UsageError{"report needs one TEMPLATE"};
  const std::string out = a.Get("--output", "");
  if (out.empty()) throw cli::UsageError{"report needs -o OUT"};
  const int dpi = a.GetInt("--dpi", 96, 10, 1200);
  const bool png = ExtractFileExt(out) == ".png";
  if (!png && out != "-" && ExtractFileExt(out) != ".pdf")
    throw cli::UsageError{"the output must end in .pdf or .png, not '" + out + "'"};
  const cli::PagePathPattern pages(png ? out : std::string());

  RegisterHtmlView();
  RegisterTextView();
  // "-" reads the template from standard input; its files are then found in the current
  // folder. ReadInput says why a file cannot be read.
  const std::string name = a.Positional()[0];
  std::unique_ptr<TnzoReportTemplate> t =
      TnzoReportTemplate::LoadFromString(cli::ReadInput(name), name);
  t->OpenDataSets(data);
  TnzoReportRunner runner(*t);
  if (auto d = a.Get("--date")) {
    long double now;
    if (!TryTextToDate(Utf8ToHt(*d), now))
      throw cli::UsageError{"option '--date' needs yyyy-mm-dd or \"yyyy-mm-dd hh:nn:ss\""};
    runner.SetNow(now);
  }
  const bool progress = !a.Has("--quiet") && cli::StderrIsTerminal();
  if (progress)
    runner.OnProgress = [](int pages) {
      if (pages % 5 == 0) std::fprintf(stderr, "\rpreparing page %d", pages);
    };
  runner.Run();
  if (progress) std::fprintf(stderr, "\r%zu pages prepared        \n", runner.Pages.size());

  if (!png) {
    cli::OutputFile f(out);
    WriteReportPdf(runner.Pages, f.Path(), HtToUtf8(t->Title));
    f.Commit();
    return 0;
  }
  if (!pages.Numbered() && runner.Pages.size() != 1)
    throw std::runtime_error("the report has " + std::to_string(runner.Pages.size()) +
                             " pages: name the PNG output with %d for the page number");
  std::vector<std::unique_ptr<cli::OutputFile>> files;
  for (size_t k = 0; k < runner.Pages.size(); ++k) {
    files.push_back(std::make_unique<cli::OutputFile>(pages.For(int(k) + 1)));
    WritePagePng(runner.Pages[k], files.back()->Path(), dpi);
  }
  for (auto& f : files) f->Commit();
  return 0;
}

cli::Command reg{"report", "run a report template into a PDF or PNG pages", kHelp, RunReport};

}  // namespace
