// The commands "render" (a document into PDF pages, PNG pages, one PNG picture or one tall
// PDF page) and "measure" (the width and height of the laid-out document), on the public
// interface (pagivo/pagivo.h) as any program embedding the library would use it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "pagivo/pagivo.h"

using namespace pagivo;

namespace {

// Engine settings shared by both commands; the defaults are those of the report object
// (white background, "Serif" at 12 points), except the layout mode, standards, whose page
// margins are a browser's 8 pixels (the described mode's are 10 and 5).
const cli::Section kSettings{"Engine settings:", {
      {"--layout", "MODE",
       "standards (default): the document looks as in a browser (the\n"
       "browsers' default style sheet, margin collapsing, cascade,\n"
       "table widths and font metrics; a document without a doctype\n"
       "or with an old one in the browsers' quirks mode); described:\n"
       "the look of the report object's templates\n"},
      {"--background", "COLOR",
       "page colour where the document sets none (default white)\n"},
      {"--font", "NAME",
       "body font family (default Serif)\n"},
      {"--pre-font", "NAME",
       "font of preformatted text (default Monospace)\n"},
      {"--font-size", "POINTS",
       "body font size in points, 1 to 500 (default 12)\n"},
      {"--font-color", "COLOR",
       "text colour (default black)\n"},
      {"--link-color", "COLOR",
       "colour of links (default blue)\n"},
      {"--margin-width", "N",
       "left and right page margin in pixels, 0 to 10000 (default 8 in\n"
       "standards mode, 10 in described mode)\n"},
      {"--margin-height", "N",
       "top and bottom page margin in pixels, 0 to 10000 (default 8 in\n"
       "standards mode, 5 in described mode)\n"},
      {"--codepage", "N",
       "code page handed to the styles, 0 for the document's own\n"
       "(default 0)\n"},
      {"--server-root", "DIR",
       "folder that names beginning with '/' are found in\n"},
      {"--allow-root", "DIRS",
       "more folders the document may read files from, separated by\n"
       "':' (the document's own folder and the server root are always\n"
       "allowed; names resolving anywhere else count as missing; a\n"
       "document read from standard input has no folder of its own;\n"
       "nothing under /proc, /dev or /sys is read, whatever the roots)\n"},
      {"--max-picture-pixels", "N",
       "largest picture decoded, in pixels (width x height); larger\n"
       "ones show as broken (default 67108864)\n"},
}};

// Closing text of both commands' help, because the colour options belong to the settings they
// share.
const char* const kColourNote =
    "COLOR is a CSS colour: #RRGGBB, #RGB, rgb(R, G, B) or a name such as navy or\n"
    "lightgray.\n";

// Turns the shared engine options into a Settings object for both commands. Both call it while
// constructing the Document, so a bad setting ends the command before the input is loaded.
Settings SettingsFrom(const cli::Args& A) {
  Settings S;
  const std::string Mode = A.Get("--layout", "standards");
  // The mode is settled first because the margin defaults below depend on it. An unknown name is
  // refused rather than replaced by the default.
  if (Mode == "standards") S.Layout = LayoutMode::Standards;
  else if (Mode == "described") S.Layout = LayoutMode::Described;
  else throw cli::UsageError{"--layout must be standards or described, not '" + Mode + "'"};
  const bool Standards = S.Layout == LayoutMode::Standards;
  // Colours and font names are checked by the interface, in the order of the help.
  for (const char* Name : {"background", "font-color", "link-color", "font", "pre-font"})
    if (auto V = A.Get(std::string("--") + Name))
      cli::AsOption(Name, [&] { S.Set(Name, *V); });
  // Arguments after the option name are the default and the allowed range, so a size of 0 is
  // refused while margins may be 0.
  S.FontSize = A.GetDouble("--font-size", 12, 1, 500);
  S.MarginWidth = A.GetInt("--margin-width", Standards ? 8 : 10, 0, 10000);
  S.MarginHeight = A.GetInt("--margin-height", Standards ? 8 : 5, 0, 10000);
  S.CodePage = A.GetInt("--codepage", 0, 0, 65535);
  // Set only when the option is given, which leaves the value Settings starts with untouched
  // otherwise. The 0 passed as default is therefore never used, although it lies outside the
  // range.
  if (A.Has("--max-picture-pixels"))
    S.MaxPicturePixels = A.GetInt("--max-picture-pixels", 0, 1, 2147483647);
  return S;
}

// Loads INPUT ("-" is standard input, read as HTML; a file by its extension).
void LoadInput(Document& D, const std::string& Input, const LoadOptions& L) {
  if (Input == "-") D.LoadHtml(cli::ReadInput("-"), L);
  else D.LoadFile(Input, L);
}

// Returns the single positional argument. None and more than one are both refused, and Command
// serves only to word the message.
std::string OneInput(const cli::Args& A, const char* Command) {
  if (A.Positional().size() != 1)
    throw cli::UsageError{std::string(Command) + " needs one INPUT"};
  return A.Positional()[0];
}

// A page that does not work out (a bad option, or one the document's @page rule makes
// impossible) is a usage error, naming the option where the message is about one.
template <class F>
auto PageChoice(F&& Fn) -> decltype(Fn()) {
  // Fn runs inside two AsOption calls, header-spacing innermost, so an error about either option
  // can be tied to its name. An InvalidArgument error that still arrives here becomes a usage
  // error with its own message. The trailing return type lets the same wrapper serve
  // PageContentSize, which yields a Size, and the rendering calls, whose result is not used.
  try {
    return cli::AsOption("page-margin", [&] {
      return cli::AsOption("header-spacing", std::forward<F>(Fn));
    });
  } catch (const Error& E) {
    if (E.code() == Error::InvalidArgument) throw cli::UsageError{E.what()};
    // Other error codes are not about the choice of page, so they travel on unchanged.
    throw;
  }
}

// RunRender hands this same table to cli::Args, and the command object below carries it too, so
// options and help text are kept in one place. kSettings is shared with measure: a row added there
// shows up in both commands.
const cli::Usage kRender{
    "Usage: pagivo render INPUT -o OUT [OPTIONS]\n"
    "\n"
    "Lays the HTML document INPUT out and writes it as PDF pages (vector: text stays text,\n"
    "fonts embedded, links live, headings as bookmarks, the <title> as the PDF's title), as\n"
    "one PNG file per page (OUT names the page number with %d or %03d) or as one PNG\n"
    "picture of the whole document. Pages are cut between text lines, never through one;\n"
    "table rows are not cut (unless taller than a page) and a table's thead rows repeat at\n"
    "the top of every page it continues on, its tfoot rows at the bottom; page-break-before,\n"
    "page-break-after, page-break-inside (and break-before, break-after, break-inside) are\n"
    "honoured. INPUT '-' reads standard input; OUT '-' writes standard output (then give\n"
    "--format). Files ending in .txt are shown as plain text, .xhtml and .xht are read as\n"
    "XHTML, picture files show the picture.\n"
    "\n",
  {{"Options:", {
        {"--output|-o", "OUT",
         "output file (required); .pdf for pages, .png with %d (or %03d,\n"
         "and so on) for one picture per page, .png for one picture\n"},
        {"--format", "FORMAT",
         "png or pdf, whatever OUT's extension says\n"},
        {"--width|-w", "WIDTH",
         "layout width in pixels, 1 to 32767 (default: the page's content\n"
         "width at 96 pixels per inch, 718 for A4 with 10mm margins);\n"
         "wider than the content width, the pages are scaled down to fit\n"},
        {"--page-size", "SIZE",
         "A3, A4, A5, letter, legal, or WxH with mm, cm, in, pt or px\n"
         "(210x297mm; a bare number is mm). Default: the document's\n"
         "@page size, else A4\n"},
        {"--landscape", "",
         "turn the page to landscape\n"},
        {"--page-margin", "M",
         "page margins: one to four lengths in CSS order (top, right,\n"
         "bottom, left; a bare number is mm). Default: the document's\n"
         "@page margin, else 10mm\n"},
        {"--header-html", "FILE",
         "HTML shown at the top of every page, laid out at the content\n"
         "width above the top margin's content; [Page], [TotalPages],\n"
         "[Title] (the document's <title>), [Date] (yyyy-mm-dd) and [Url]\n"
         "(INPUT) are replaced, any other bracket stays as written\n"},
        {"--footer-html", "FILE",
         "the same at the bottom of every page\n"},
        {"--header-spacing", "L",
         "room between the header (and the footer) and the content, a\n"
         "length (a bare number is mm; default 0). A margin too small\n"
         "for its header or footer grows to fit it\n"},
        {"--single-page", "",
         "one page as tall as the document (at most 32767 pixels), as\n"
         "wide as the layout width\n"},
        {"--quiet|-q", "",
         "no progress on standard error (shown when it is a terminal)\n"},
        {"--top", "Y",
         "a band only: its first row (default 0); one PDF page or PNG;\n"
         "a Y at or past the end of the document is an error\n"},
        {"--height", "H",
         "a band only: its height, 1 to 32767 (default: the whole\n"
         "document from Y on)\n"},
   }},
   kSettings},
  kColourNote};

// Works from cheap checks to costly ones: options, page geometry, header and footer files, then
// the document itself. After loading, the paged branch returns on its own, and what follows it
// handles a single picture, a single tall page or a band.
int RunRender(const std::vector<std::string>& Raw) {
  cli::Args A(Raw, kRender);
  std::string Input = OneInput(A, "render");
  if (!A.Has("--output")) throw cli::UsageError{"render needs -o OUT"};
  std::string Out = *A.Get("--output");
  std::string Format = A.Get("--format", "");
  if (Format.empty()) {
    // Compares the last four characters in lower case, so "a.PDF" is a PDF. A shorter name such as
    // "-" yields an empty extension and therefore needs --format.
    std::string Ext = Out.size() >= 4 ? Out.substr(Out.size() - 4) : std::string();
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // plain char can hold for non-ASCII bytes in a file name.
    for (char& C : Ext) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Ext == ".png") Format = "png";
    else if (Ext == ".pdf") Format = "pdf";
    else
      throw cli::UsageError{"cannot tell the format from '" + Out +
                            "': name it .png or .pdf, or give --format"};
  }
  // Also checks a format given by the user, which is compared exactly as written: "PDF" is refused
  // here although the extension ".PDF" is accepted above.
  if (Format != "png" && Format != "pdf")
    throw cli::UsageError{"option '--format' must be png or pdf, not '" + Format + "'"};
  const int Top = A.GetInt("--top", 0, 0, 1 << 30);
  // A whole document taller than 32767 pixels is refused by the engine with its own message.
  const int GivenHeight = A.Has("--height") ? A.GetInt("--height", 0, 1, 32767) : 0;
  // Presence counts, not value: "--top 0" alone already asks for a band and so turns paging off.
  const bool Band = A.Has("--top") || A.Has("--height");
  // Only a PNG name is searched for a page number. A PDF output passes an empty pattern, so a
  // percent sign in its name has no meaning here.
  const cli::PagePathPattern Pages(Format == "png" ? Out : std::string());
  const bool PngPages = Pages.Numbered();
  // Decides between the two halves of the function. "a.pdf" and "a-%d.png" are paged, "a.png" is
  // one picture, and "a.pdf" with --single-page or a band is one PDF page.
  const bool Paged = !A.Has("--single-page") && !Band && (Format == "pdf" || PngPages);
  if (PngPages && (A.Has("--single-page") || Band))
    throw cli::UsageError{"one picture per page (%d in '" + Out +
                          "') does not go with --single-page, --top or --height"};
  if (PngPages && Out == "-") throw cli::UsageError{"pages cannot all go to standard output"};

  // The page is checked before anything is read; the document's @page may change it.
  PageOptions P;
  // Options left out stay empty strings here, so that the document's @page rule can still supply
  // size and margins later. The same P is completed further down and passed to the paged
  // renderers.
  P.PageSize = A.Get("--page-size", "");
  P.Landscape = A.Has("--landscape");
  P.PageMargin = A.Get("--page-margin", "");
  P.HeaderSpacing = A.Get("--header-spacing", "");
  // Serves two ends: it rejects impossible page options early, and it gives the content size used
  // as default layout width and as viewport height.
  const Size Content = PageChoice([&] { return PageContentSize(P); });
  // 0 means that no width was given, which cannot clash with a real value as the range starts at
  // 1. GivenWidth and Width are kept apart because paged output needs to know whether the user
  // chose the width.
  const int GivenWidth = A.Has("--width") ? A.GetInt("--width", 0, 1, 32767) : 0;
  const int Width = GivenWidth > 0 ? GivenWidth : Content.Width;

  // Header and footer files are read first: a missing one is an error before any work.
  if (Paged) {
    if (auto V = A.Get("--header-html")) {
      P.HeaderHtml = cli::ReadInput(*V);
      P.HeaderFile = *V;
    }
    if (auto V = A.Get("--footer-html")) {
      P.FooterHtml = cli::ReadInput(*V);
      P.FooterFile = *V;
    }
  }

  Document D(SettingsFrom(A));
  LoadOptions L = cli::ReadRoots(A, "render", cli::Refusals::Silent);
  // Media queries see the page the document is rendered for.
  L.ViewportWidth = Width;
  // An explicit height wins, then the page's content height. For a single picture or tall page
  // without --height the field keeps its initial value.
  if (GivenHeight > 0) L.ViewportHeight = GivenHeight;
  else if (Paged) L.ViewportHeight = Content.Height;
  LoadInput(D, Input, L);

  if (Paged) {
    // The given width goes in, not the resolved one: Content was computed before the document was
    // read, and an @page rule may since have changed the content width. Passing Width would pin
    // the layout to the earlier value.
    P.Width = GivenWidth;
    // Standard input has no name to show for [Url], so the text is empty instead of "-".
    P.Url = Input == "-" ? std::string() : Input;
    if (!A.Has("--quiet") && cli::StderrIsTerminal())
      P.OnPage = [](int Page, int Count) {
        // The carriage return rewrites one terminal line, and the last page ends it. A document of
        // 25 pages reports at 10, 20 and 25.
        if (Page % 10 == 0 || Page == Count)
          std::fprintf(stderr, "\rpage %d of %d%s", Page, Count, Page == Count ? "\n" : "");
      };
    if (Format == "pdf") {
      // The renderer writes to the path the OutputFile supplies, and Commit is reached only if it
      // returns. PageChoice is needed again because the document's own @page rule takes part only
      // now.
      cli::OutputFile File(Out);
      PageChoice([&] { D.WritePagedPdf(File.Path(), P); });
      File.Commit();
    } else {
      // Every page or none: each is written as it is painted, all put in place at the end.
      std::vector<std::unique_ptr<cli::OutputFile>> Files;
      // The callback opens one OutputFile for each page and keeps it in Files, so all stay
      // uncommitted until rendering is over. An exception on page 7 skips the commit loop, and the
      // six pages before it are not put in place either.
      PageChoice([&] {
        D.RenderPagedPng(P, [&](int Page, int, const std::vector<uint8_t>& Png) {
          Files.push_back(std::make_unique<cli::OutputFile>(Pages.For(Page)));
          Files.back()->Write(Png);
        });
      });
      for (auto& F : Files) F->Commit();
    }
    return 0;
  }

  // Laid out only when the band needs the document's height.
  const int DocHeight = GivenHeight == 0 || Top > 0 ? D.Measure(Width).Height : 0;
  // Top above 0 means the height was measured, so this compares with a real value. In a document
  // 900 pixels tall, row 899 is accepted and 900 refused.
  if (Top > 0 && Top >= DocHeight)
    throw std::runtime_error("'--top " + std::to_string(Top) +
                             "' is past the end of the document (" + std::to_string(DocHeight) +
                             " pixels tall)");
  // Without --height the band runs to the end: 1000 pixels with "--top 300" leaves 700. The lower
  // bound of 1 keeps an empty document from asking for a height of 0. A given height is used as it
  // is, not cut at the document's end.
  const int Height = GivenHeight > 0 ? GivenHeight : std::max(1, DocHeight - Top);
  // A PDF that is neither paged nor a band can only come from --single-page, which is why the
  // message names that option.
  if (Format == "pdf" && !Band && Height > 32767)
    throw std::runtime_error("Vertical Height exceeds 32767: the document is " +
                             std::to_string(Height) +
                             " pixels tall; leave out --single-page to write pages");

  // Opened after the checks above, so none of those errors touches the output. Both renderers
  // return the complete bytes, which are written in one go.
  cli::OutputFile File(Out);
  File.Write(Format == "png" ? D.RenderPng(Width, Top, Height) : D.RenderPdf(Width, Top, Height));
  File.Commit();
  return 0;
}

const cli::Usage kMeasure{
    "Usage: pagivo measure INPUT -w WIDTH [OPTIONS]\n"
    "\n"
    "Lays the HTML document INPUT out at WIDTH pixels and prints the width of its widest\n"
    "content and its height, in pixels, separated by a space. INPUT '-' reads standard\n"
    "input.\n"
    "\n",
  {{"Options:", {
        {"--width|-w", "WIDTH",
         "layout width in pixels, 1 to 32767 (required)\n"},
   }},
   kSettings},
  kColourNote};

// Follows render's order of options, settings, roots and loading, but creates no output file. The
// width must be given because there is no page here to derive one from.
int RunMeasure(const std::vector<std::string>& Raw) {
  cli::Args A(Raw, kMeasure);
  std::string Input = OneInput(A, "measure");
  if (!A.Has("--width")) throw cli::UsageError{"measure needs -w WIDTH"};
  int Width = A.GetInt("--width", 0, 1, 32767);
  Document D(SettingsFrom(A));
  LoadOptions L = cli::ReadRoots(A, "measure", cli::Refusals::Silent);
  L.ViewportWidth = Width;  // the viewport media queries see
  LoadInput(D, Input, L);
  // The width printed is that of the laid-out content and need not equal the layout width passed
  // in.
  Size S = D.Measure(Width);
  std::cout << S.Width << " " << S.Height << "\n";
  return 0;
}

// Ties the name and summary to the usage table and the function that runs the command. RunRender
// parses with the same kRender, so the two must stay paired.
cli::Command RenderCommand{"render", "lay an HTML document out and write it as PDF pages or PNG",
                           kRender, RunRender};
cli::Command MeasureCommand{"measure", "print the width and height of a laid-out document",
                            kMeasure, RunMeasure};

}  // namespace
