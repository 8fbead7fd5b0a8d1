// The command "report": runs a report template and writes its pages as a PDF or as one PNG
// picture per page, on the public interface (pagivo/pagivo.h) as any program embedding the
// library would use it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "pagivo/pagivo.h"

using namespace pagivo;

namespace {

const cli::Usage kUsage{
    "Usage: pagivo report TEMPLATE -o OUT [OPTIONS]\n"
    "       pagivo report TEMPLATE --save OUT.xml [--save-caches]\n"
    "\n"
    "Runs the report template TEMPLATE (an XML file of data sets, pages, bands and\n"
    "objects) and writes its pages. TEMPLATE '-' reads the template from standard\n"
    "input; the files it names are then found in the current folder.\n"
    "\n",
  {{"Options:", {
        {"--output|-o", "OUT",
         "OUT.pdf: one PDF of every page (text stays text);\n"
         "NAME-%d.png: one PNG per page (%d is the page number,\n"
         "%03d the number in three digits: 001; %% a percent sign);\n"
         "NAME.png: a PNG of a report of one page; '-' writes a PDF to\n"
         "standard output; NAME.prepared: the prepared pages, printed\n"
         "later with 'pagivo print'\n"},
        {"--prepared", "OUT",
         "also write the prepared pages to OUT (any name)\n"},
        {"--save", "OUT.xml",
         "write the template as loaded (defaults left out, HTML read\n"
         "from <html src> written in); without -o nothing is run\n"},
        {"--save-caches", "",
         "with --save: store each HTML object's style sheets and\n"
         "pictures in the template as EmbeddedObjects says, so that it\n"
         "renders without those files\n"},
        {"--data", "NAME=PATH",
         "read data set NAME from PATH instead of the file the template\n"
         "names (a .sql file is an SQLite script); may be repeated\n",
         true},
        {"--param", "NAME=VALUE",
         "the report parameter NAME: Param('NAME') in expressions, :NAME\n"
         "in SQL queries (bound as a value, never put into the SQL);\n"
         "may be repeated\n",
         true},
        {"--dpi", "N",
         "resolution of PNG pages, 10 to 1200 (default 96)\n"},
        {"--date", "DATE",
         "the date (and time) the report shows as Date and Time,\n"
         "yyyy-mm-dd or \"yyyy-mm-dd hh:nn:ss\" (default: now)\n"},
        {"--quiet|-q", "",
         "no progress on standard error\n"},
        {"--server-root", "DIR",
         "folder that names beginning with '/' in the HTML are found in\n"},
        {"--allow-root", "DIRS",
         "more folders the template may read files from, separated by ':'\n"},
        {"--sql-timeout", "SECONDS",
         "longest time one SQL query or script may run, 0.01 to 86400\n"
         "(default 30); also a PostgreSQL query's statement timeout\n"},
        {"--script-timeout", "SECONDS",
         "longest time one call of the template's <script> may run,\n"
         "0.01 to 86400 (default 10); a script has 64 MiB of memory\n"},
   }}},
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
    "layout per width (slower; the same output, for checking).\n"};

// NAME=VALUE (a value may be empty or hold '=' itself; the name may not be empty) into Map;
// a PATH may not be empty.
void ReadPairs(const cli::Args& A, const char* Option, const char* Form, bool EmptyValue,
               std::map<std::string, std::string>& Map) {
  for (const std::string& V : A.GetAll(Option)) {
    const size_t Eq = V.find('=');
    if (Eq == std::string::npos || Eq == 0 || (!EmptyValue && Eq + 1 == V.size()))
      throw cli::UsageError{std::string("option '") + Option + "' needs " + Form + ", not '" +
                            V + "'"};
    Map[V.substr(0, Eq)] = V.substr(Eq + 1);
  }
}

int RunReport(const std::vector<std::string>& Raw) {
  cli::Args a(Raw, kUsage);
  ReportOptions options;
  ReadPairs(a, "--data", "NAME=PATH", false, options.Data);
  ReadPairs(a, "--param", "NAME=VALUE", true, options.Params);
  if (a.Positional().size() != 1) throw cli::UsageError{"report needs one TEMPLATE"};
  std::string out = a.Get("--output", "");
  const std::string save = a.Get("--save", "");
  std::string prepared = a.Get("--prepared", "");
  if (a.Has("--save-caches") && save.empty())
    throw cli::UsageError{"option '--save-caches' goes with --save"};
  if (cli::Extension(out) == ".prepared") {
    if (!prepared.empty()) throw cli::UsageError{"give the prepared pages once"};
    prepared = out;
    out.clear();
  }
  if (out.empty() && save.empty() && prepared.empty())
    throw cli::UsageError{"report needs -o OUT"};
  const int dpi = a.GetInt("--dpi", 96, 10, 1200);
  const bool png = cli::Extension(out) == ".png";
  if (!out.empty() && !png && out != "-" && cli::Extension(out) != ".pdf")
    throw cli::UsageError{"the output must end in .pdf, .png or .prepared, not '" + out + "'"};
  const cli::PagePathPattern pages(png ? out : std::string());

  ReportLimits limits = GetReportLimits();
  limits.SqlSeconds = a.GetDouble("--sql-timeout", limits.SqlSeconds, 0.01, 86400);
  limits.ScriptSeconds = a.GetDouble("--script-timeout", limits.ScriptSeconds, 0.01, 86400);
  SetReportLimits(limits);
  // "-" reads the template from standard input; its files are then found in the current
  // folder. A named template is the caller's own file (regular, not too large); when it
  // cannot be read, the message says why.
  const std::string name = a.Positional()[0];
  const LoadOptions roots = cli::ReadRoots(a, "report", cli::Refusals::Report);
  Report t = name == "-" ? Report::FromString(cli::ReadInput(name), name, roots)
                         : Report::FromFile(name, roots);
  if (!save.empty()) {
    cli::OutputFile f(save);
    f.Write(t.SaveTemplate(save, a.Has("--save-caches")));
    f.Commit();
    if (out.empty() && prepared.empty()) return 0;
  }
  options.Date = a.Get("--date", "");
  options.KeepPrepared = !prepared.empty();
  const bool progress = !a.Has("--quiet") && cli::StderrIsTerminal();
  if (progress)
    options.OnProgress = [](int pages) {
      if (pages % 5 == 0) std::fprintf(stderr, "\rpreparing page %d", pages);
    };
  // A bad --date is found when the run starts.
  auto run = [&](auto&& fn) { return cli::AsOption("date", fn); };
  // The prepared pages appear together with the other output, or not at all; they keep the
  // objects drawn, not the pages, so the pages can still stream to the output.
  std::unique_ptr<cli::OutputFile> kept;
  auto done = [&] {
    if (progress) std::fprintf(stderr, "\r%d pages prepared        \n", t.PageCount());
    if (prepared.empty()) return;
    kept = std::make_unique<cli::OutputFile>(prepared);
    kept->Write(t.Prepared());
  };
  if (out.empty()) {
    run([&] { return t.Run(options); });
    done();
    kept->Commit();
    return 0;
  }

  if (!png) {
    // Each page goes into the PDF as soon as it is finished and is freed.
    cli::OutputFile f(out);
    run([&] { return t.RunPdf(f.Path(), options); });
    done();
    f.Commit();
    if (kept) kept->Commit();
    return 0;
  }
  if (pages.Numbered()) {
    // Every page or none: each page is written as it is finished, and a failure on any page
    // leaves no page file behind.
    cli::OutputSet files({});
    run([&] {
      return t.RunPng(dpi, [&](int page, const std::vector<uint8_t>& bytes) {
        const std::string target = pages.For(page);
        cli::WriteBytes(files.Add(target), target, bytes);
      }, options);
    });
    done();
    files.Commit();
    if (kept) kept->Commit();
    return 0;
  }
  // One page by one name: the page count must be known before it is written.
  run([&] { return t.Run(options); });
  done();
  if (t.PageCount() != 1)
    throw std::runtime_error("the report has " + std::to_string(t.PageCount()) +
                             " pages: name the PNG output with %d for the page number");
  cli::OutputSet files({pages.For(1)});
  cli::WriteBytes(files.Path(0), pages.For(1), t.RenderPng(1, dpi));
  files.Commit();
  if (kept) kept->Commit();
  return 0;
}

cli::Command reg{"report", "run a report template into a PDF or PNG pages", kUsage, RunReport};

}  // namespace
