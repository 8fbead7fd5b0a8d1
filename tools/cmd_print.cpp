// The command "print": renders a prepared report (written by 'pagivo report -o OUT.prepared')
// into a PDF or PNG pages, without its template, data or files; on the public interface
// (pagivo/pagivo.h) as any program embedding the library would use it.
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "pagivo/pagivo.h"

using namespace pagivo;

namespace {

// Loads one prepared report and renders a range of its pages into a single PDF or into PNG files.
// RunPrint settles the kind of output from the extension of OUT before it opens the report, then
// lets ParsePages turn the page range into numbers, which needs the loaded report's page count.
// Rendered bytes go through cli::OutputFile or cli::OutputSet, and Commit comes only after the
// last write, so an exception on the way skips it.
const cli::Usage kUsage{
    "Usage: pagivo print PREPARED -o OUT [--pages FIRST-LAST] [--dpi N]\n"
    "\n"
    "Renders a prepared report (the pages 'pagivo report TEMPLATE -o NAME.prepared' kept)\n"
    "as they were prepared. Nothing else is read: no template, no data, no files; the\n"
    "pictures and style sheets the pages show are inside the prepared report.\n"
    "\n",
  {{"Options:", {
        {"--output|-o", "OUT",
         "OUT.pdf: one PDF of the pages; NAME-%d.png: one PNG per page\n"
         "(%d is the page number, %03d in three digits); NAME.png: a\n"
         "PNG of one page; '-' writes a PDF to standard output\n"},
        {"--pages", "FIRST-LAST",
         "only these pages (numbered from 1): 3-5, 4, 2-\n"},
        {"--dpi", "N",
         "resolution of PNG pages, 10 to 1200 (default 96)\n"},
        {"--quiet|-q", "",
         "accepted for symmetry with 'report' (print shows no progress)\n"},
   }}},
    "A file that is not a prepared report, one of another version, or a damaged one is\n"
    "reported on one line and nothing is written. The file format is docs/prepared-reports.md\n"
    "in the source tree.\n"};

// "3-5", "4", "2-" -> first and last page (1-based, inclusive).
void ParsePages(const std::string& v, int count, int& first, int& last) {
  // Without a dash, substr(0, npos) takes the whole text, so "4" gives 4 and 4. An empty side
  // falls back to its end of the report: "-3" is 1 to 3, and "2-" in a report of 9 pages is 2 to
  // 9.
  const size_t dash = v.find('-');
  auto Num = [&](const std::string& s, int def) {
    if (s.empty()) return def;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 10);
    // The test of *end refuses leftover text: in "1-2-3" the second part is "2-3" and parsing
    // stops at its dash. The upper bound keeps the cast to int in range.
    if (*end || errno || n < 1 || n > 1000000000)
      throw cli::UsageError{"option '--pages' needs FIRST-LAST page numbers, not '" + v + "'"};
    return int(n);
  };
  first = Num(v.substr(0, dash), 1);
  last = dash == std::string::npos ? first : Num(v.substr(dash + 1), count);
  if (first > last)
    throw cli::UsageError{"option '--pages': the first page comes after the last in '" + v + "'"};
  // Checking last is enough, since first is no greater by now.
  if (last > count)
    throw std::runtime_error("the report has " + std::to_string(count) + " pages, not " +
                             std::to_string(last));
}

int RunPrint(const std::vector<std::string>& args) {
  cli::Args a(args, kUsage);
  if (a.Positional().size() != 1) throw cli::UsageError{"print needs one PREPARED report"};
  const std::string out = a.Get("--output", "");
  if (out.empty()) throw cli::UsageError{"print needs -o OUT"};
  const int dpi = a.GetInt("--dpi", 96, 10, 1200);
  const bool png = cli::Extension(out) == ".png";
  if (!png && out != "-" && cli::Extension(out) != ".pdf")
    throw cli::UsageError{"the output must end in .pdf or .png, not '" + out + "'"};

  const std::string in = a.Positional()[0];
  PreparedReport p = PreparedReport::FromFile(in);
  const int count = p.PageCount();
  int first = 1, last = count;
  if (auto v = a.Get("--pages")) ParsePages(*v, count, first, last);
  // An empty report without --pages would otherwise go on with the range 1 to 0.
  if (count == 0) throw std::runtime_error(in + ": the prepared report has no pages");

  if (!png) {
    cli::OutputFile f(out);
    f.Write(p.RenderPdf(first, last));
    f.Commit();
    return 0;
  }
  const cli::PagePathPattern pattern(out);
  // A plain NAME.png can hold one page, so "--pages 4" passes here while "--pages 3-5" needs a
  // numbered name.
  if (!pattern.Numbered() && last > first)
    throw std::runtime_error("the pages are " + std::to_string(last - first + 1) +
                             ": name the PNG output with %d for the page number");
  std::vector<std::string> names;
  for (int k = first; k <= last; ++k) names.push_back(pattern.For(k));
  cli::OutputSet files(names);
  // Files and names are indexed from 0 in page order: with "--pages 3-5", page 3 uses slot 0 and
  // page 5 slot 2.
  for (int k = first; k <= last; ++k)
    cli::WriteBytes(files.Path(size_t(k - first)), names[size_t(k - first)], p.RenderPng(k, dpi));
  files.Commit();
  return 0;
}

cli::Command reg{"print", "render a prepared report into a PDF or PNG pages", kUsage, RunPrint};

}  // namespace
