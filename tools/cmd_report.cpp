// The command "report": runs a report template and writes its pages as a PDF or as one PNG
// picture per page.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "common/strings.h"
#include "report_engine/page_output.h"
#include "report_engine/prepared_report.h"
#include "report_engine/report_runner.h"
#include "report_engine/report_template.h"
#include "report_engine/sql_guard.h"
#include "report_engine/template_writer.h"
#include "report_engine/text_view.h"
#include "report/html_view.h"
#include "report/script_rtti.h"

using namespace pagivo;

namespace {

const char* kHelp =
    "Usage: pagivo report TEMPLATE -o OUT [OPTIONS]\n"
    "       pagivo report TEMPLATE --save OUT.xml [--save-caches]\n"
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
    "                        standard output; NAME.prepared: the prepared pages, printed\n"
    "                        later with 'pagivo print'\n"
    "  --prepared OUT        also write the prepared pages to OUT (any name)\n"
    "  --save OUT.xml        write the template as loaded (defaults left out, HTML read\n"
    "                        from <html src> written in); without -o nothing is run\n"
    "  --save-caches         with --save: store each HTML object's style sheets and\n"
    "                        pictures in the template as EmbeddedObjects says, so that it\n"
    "                        renders without those files\n"
    "  --data NAME=PATH      read data set NAME from PATH instead of the file the template\n"
    "                        names (a .sql file is an SQLite script); may be repeated\n"
    "  --param NAME=VALUE    the report parameter NAME: Param('NAME') in expressions, :NAME\n"
    "                        in SQL queries (bound as a value, never put into the SQL);\n"
    "                        may be repeated\n"
    "  --dpi N               resolution of PNG pages, 10 to 1200 (default 96)\n"
    "  --date DATE           the date (and time) the report shows as Date and Time,\n"
    "                        yyyy-mm-dd or \"yyyy-mm-dd hh:nn:ss\" (default: now)\n"
    "  -q, --quiet           no progress on standard error\n"
    "  --server-root DIR     folder that names beginning with '/' in the HTML are found in\n"
    "  --allow-root DIRS     more folders the template may read files from, separated by ':'\n"
    "  --sql-timeout SECONDS longest time one SQL query or script may run, 0.01 to 86400\n"
    "                        (default 30); also a PostgreSQL query's statement timeout\n"
    "  --script-timeout SECONDS longest time one call of the template's <script> may run,\n"
    "                        0.01 to 86400 (default 10); a script has 64 MiB of memory\n"
    "\n"
    "What a template may read: the files it names (<html src>, data files, FilePath) and\n"
    "the files its HTML names are read only from the template's folder, the server root and\n"
    "the --allow-root folders; only regular files of at most 64 MiB, never anything under\n"
    "/proc, /dev or /sys. A name outside counts as missing, with one line on standard error\n"
    "naming it. SQL runs on a copy of the database in memory and never writes a file (ATTACH,\n"
    "DETACH, VACUUM and most PRAGMAs are refused; queries may only read); a query stops at\n"
    "the time limit, at 1000000 rows or 256 MiB of values. A file given with --data is the\n"
    "caller's own choice and may lie anywhere.\n"
    "\n"
    "Errors (a bad template, a missing or malformed data file, a failing SQL query, an\n"
    "expression that cannot be evaluated) are reported on one line naming the place, and\n"
    "no output file is written.\n"
    "\n"
    "The template reference (elements, bands, objects, expressions, functions, totals,\n"
    "formats, messages) is docs/templates.md in the source tree.\n"
    "\n"
    "Environment: PAGIVO_LAYOUT_REUSE=0 lays every piece out afresh instead of reusing one\n"
    "layout per width (slower; the same output, for checking).\n";

int RunReport(const std::vector<std::string>& argsIn) {
  // --data and --param may be given more than once: take those out first.
  std::map<std::string, std::string> data;
  std::map<htString, htString> params;
  std::vector<std::string> args;
  for (size_t i = 0; i < argsIn.size(); ++i) {
    std::string v, opt;
    for (const char* o : {"--data", "--param"}) {
      const std::string eqForm = std::string(o) + "=";
      if (argsIn[i] == o) {
        if (i + 1 >= argsIn.size())
          throw cli::UsageError{std::string("option '") + o + "' needs " +
                                (std::string(o) == "--data" ? "NAME=PATH" : "NAME=VALUE")};
        opt = o;
        v = argsIn[++i];
      } else if (argsIn[i].rfind(eqForm, 0) == 0) {
        opt = o;
        v = argsIn[i].substr(eqForm.size());
      }
    }
    if (opt.empty()) {
      args.push_back(argsIn[i]);
      continue;
    }
    const size_t eq = v.find('=');
    if (opt == "--param") {
      // A value may be empty or hold '=' itself; the name may not be empty.
      if (eq == std::string::npos || eq == 0)
        throw cli::UsageError{"option '--param' needs NAME=VALUE, not '" + v + "'"};
      params[Utf8ToHt(v.substr(0, eq))] = Utf8ToHt(v.substr(eq + 1));
      continue;
    }
    if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
      throw cli::UsageError{"option '--data' needs NAME=PATH, not '" + v + "'"};
    data[v.substr(0, eq)] = v.substr(eq + 1);
  }
  cli::Args a(args, {"--output|-o", "--dpi", "--date", "--server-root", "--allow-root",
                     "--sql-timeout", "--script-timeout", "--save", "--prepared"},
              {"--quiet|-q", "--save-caches"});
  if (a.Positional().size() != 1) throw cli::UsageError{"report needs one TEMPLATE"};
  std::string out = a.Get("--output", "");
  const std::string save = a.Get("--save", "");
  std::string prepared = a.Get("--prepared", "");
  if (a.Has("--save-caches") && save.empty())
    throw cli::UsageError{"option '--save-caches' goes with --save"};
  if (ExtractFileExt(out) == ".prepared") {
    if (!prepared.empty()) throw cli::UsageError{"give the prepared pages once"};
    prepared = out;
    out.clear();
  }
  if (out.empty() && save.empty() && prepared.empty())
    throw cli::UsageError{"report needs -o OUT"};
  const int dpi = a.GetInt("--dpi", 96, 10, 1200);
  const bool png = ExtractFileExt(out) == ".png";
  if (!out.empty() && !png && out != "-" && ExtractFileExt(out) != ".pdf")
    throw cli::UsageError{"the output must end in .pdf, .png or .prepared, not '" + out + "'"};
  const cli::PagePathPattern pages(png ? out : std::string());

  RegisterHtmlView();
  RegisterHtmlViewScript();
  RegisterTextView();
  SqlLimits().Seconds = a.GetDouble("--sql-timeout", SqlLimits().Seconds, 0.01, 86400);
  ScriptLimits().Seconds = a.GetDouble("--script-timeout", ScriptLimits().Seconds, 0.01, 86400);
  // "-" reads the template from standard input; its files are then found in the current
  // folder. A named template is the caller's own file (regular, not too large); when it
  // cannot be read, the message says why.
  const std::string name = a.Positional()[0];
  std::string xml;
  if (name == "-") {
    xml = cli::ReadInput(name);
  } else {
    std::string why;
    if (!TResourcePolicy::ReadNamedFile(name, xml, why))
      throw std::runtime_error("cannot read '" + name + "': " + why);
  }
  std::unique_ptr<TnzoReportTemplate> t =
      TnzoReportTemplate::LoadFromString(xml, name, cli::ReadRoots(a, "report"));
  if (!save.empty()) {
    TnzoTemplateSaveOptions o;
    o.Caches = a.Has("--save-caches");
    cli::OutputFile f(save);
    f.Write(SaveTemplateToString(*t, save, o));
    f.Commit();
    if (out.empty() && prepared.empty()) return 0;
  }
  t->OpenDataSets(data, params);
  TnzoReportRunner runner(*t);
  TnzoPreparedReport keep;
  if (!prepared.empty()) keep.Record(runner);
  runner.Calc().Params = params;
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
  // The prepared pages appear together with the other output, or not at all; they keep the
  // objects drawn, not the pages, so the pages can still stream to the output.
  std::unique_ptr<cli::OutputFile> kept;
  auto done = [&] {
    if (progress) std::fprintf(stderr, "\r%zu pages prepared        \n", runner.Pages.size());
    if (prepared.empty()) return;
    keep.Finish(runner);
    keep.Title = t->Title;
    keep.Author = t->Author;
    keep.Subject = t->Subject;
    kept = std::make_unique<cli::OutputFile>(prepared);
    kept->Write(keep.SaveToString());
  };
  if (out.empty()) {
    runner.Run();
    done();
    kept->Commit();
    return 0;
  }

  if (!png) {
    // Each page goes into the PDF as soon as it is finished and is freed.
    cli::OutputFile f(out);
    TnzoPdfPageSink pdf(f.Path(), HtToUtf8(t->Title), HtToUtf8(t->Author), HtToUtf8(t->Subject));
    runner.Sink = &pdf;
    runner.Run();
    done();
    pdf.Close();
    f.Commit();
    if (kept) kept->Commit();
    return 0;
  }
  if (pages.Numbered()) {
    // Every page or none: each page is written as it is finished, and a failure on any page
    // leaves no page file behind.
    cli::OutputSet files({});
    TnzoPngPageSink sink([&](int page) { return files.Add(pages.For(page)); }, dpi);
    runner.Sink = &sink;
    runner.Run();
    done();
    files.Commit();
    if (kept) kept->Commit();
    return 0;
  }
  // One page by one name: the page count must be known before it is written.
  runner.Run();
  done();
  if (runner.Pages.size() != 1)
    throw std::runtime_error("the report has " + std::to_string(runner.Pages.size()) +
                             " pages: name the PNG output with %d for the page number");
  cli::OutputSet files({pages.For(1)});
  WritePagePng(runner.Pages[0], files.Path(0), dpi);
  files.Commit();
  if (kept) kept->Commit();
  return 0;
}

cli::Command reg{"report", "run a report template into a PDF or PNG pages", kHelp, RunReport};

}  // namespace
