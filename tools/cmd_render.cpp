// The commands "render" (a document into PDF pages, PNG pages, one PNG picture or one tall
// PDF page) and "measure" (the width and height of the laid-out document).
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli.h"
#include "common/colors.h"
#include "common/strings.h"
#include "engine/pagivo.h"
#include "host/picture_formats.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"
#include "report/paged_render.h"
#include "style/css_colors.h"

using namespace pagivo;

namespace {

// Engine settings shared by both commands; the defaults are those of the report object
// (white background, "Serif" at 12 points), except the layout mode, standards, whose page
// margins are a browser's 8 pixels (the described mode's are 10 and 5).
const std::vector<std::string> kSettingOptions = {
    "--layout", "--background", "--font", "--pre-font", "--font-size", "--font-color", "--link-color",
    "--margin-width", "--margin-height", "--codepage", "--allow-root", "--server-root",
    "--max-picture-pixels"};

const char* kSettingsHelp =
    "Engine settings:\n"
    "  --layout MODE         standards (default): the document looks as in a browser (the\n"
    "                        browsers' default style sheet, margin collapsing, cascade,\n"
    "                        table widths and font metrics; a document without a doctype\n"
    "                        or with an old one in the browsers' quirks mode); described:\n"
    "                        the look of the report object's templates\n"
    "  --background COLOR    page colour where the document sets none (default white)\n"
    "  --font NAME           body font family (default Serif)\n"
    "  --pre-font NAME       font of preformatted text (default Monospace)\n"
    "  --font-size POINTS    body font size in points, 1 to 500 (default 12)\n"
    "  --font-color COLOR    text colour (default black)\n"
    "  --link-color COLOR    colour of links (default blue)\n"
    "  --margin-width N      left and right page margin in pixels, 0 to 10000 (default 8 in\n"
    "                        standards mode, 10 in described mode)\n"
    "  --margin-height N     top and bottom page margin in pixels, 0 to 10000 (default 8 in\n"
    "                        standards mode, 5 in described mode)\n"
    "  --codepage N          code page handed to the styles, 0 for the document's own\n"
    "                        (default 0)\n"
    "  --server-root DIR     folder that names beginning with '/' are found in\n"
    "  --allow-root DIRS     more folders the document may read files from, separated by\n"
    "                        ':' (the document's own folder and the server root are always\n"
    "                        allowed; names resolving anywhere else count as missing; a\n"
    "                        document read from standard input has no folder of its own;\n"
    "                        nothing under /proc, /dev or /sys is read, whatever the roots)\n"
    "  --max-picture-pixels N  largest picture decoded, in pixels (width x height); larger\n"
    "                        ones show as broken (default 67108864)\n"
    "\n"
    "COLOR is a CSS colour: #RRGGBB, #RGB, rgb(R, G, B) or a name such as navy or\n"
    "lightgray.\n";

// Whether V is "#" and three or six hexadecimal digits.
bool IsHexColour(const std::string& V) {
  if (V.size() != 4 && V.size() != 7) return false;
  for (size_t I = 1; I < V.size(); ++I)
    if (!std::isxdigit(static_cast<unsigned char>(V[I]))) return false;
  return true;
}

TColor ParseColor(const std::string& Option, const std::string& V) {
  TColor C;
  // The style parser also reads other lengths after '#' (as documents may carry them); an
  // option takes only what its help names.
  if ((V.empty() || V[0] != '#' || IsHexColour(V)) && TryStrToColor(Utf8ToHt(V), true, C) &&
      C != clNone)
    return C;
  throw cli::UsageError{"option '" + Option + "' needs a colour (#RRGGBB, #RGB, rgb(...) or " +
                        "a CSS colour name), not '" + V + "'"};
}

void ApplySettings(TnzoPagivo& E, const cli::Args& A) {
  const std::string Mode = A.Get("--layout", "standards");
  if (Mode == "standards") E.SetLayoutMode(lmStandards);
  else if (Mode == "described") E.SetLayoutMode(lmDescribed);
  else throw cli::UsageError{"--layout must be standards or described, not '" + Mode + "'"};
  const bool Standards = E.LayoutMode() == lmStandards;
  E.SetDefBackground(A.Has("--background") ? ParseColor("--background", *A.Get("--background"))
                                           : clWhite);
  E.SetFontColor(A.Has("--font-color") ? ParseColor("--font-color", *A.Get("--font-color"))
                                       : clBlack);
  if (A.Has("--link-color")) {
    TColor C = ParseColor("--link-color", *A.Get("--link-color"));
    E.SetHotSpotColor(C);
    E.SetVisitedColor(C);
    E.SetActiveColor(C);
  }
  if (auto V = A.Get("--font")) {
    if (V->empty()) throw cli::UsageError{"option '--font' needs a font name"};
    E.SetFontName(Utf8ToHt(*V));
  }
  if (auto V = A.Get("--pre-font")) {
    if (V->empty()) throw cli::UsageError{"option '--pre-font' needs a font name"};
    E.SetPreFontName(Utf8ToHt(*V));
  }
  E.SetFontSize(A.GetDouble("--font-size", 12, 1, 500));
  E.SetMarginWidth(A.GetInt("--margin-width", Standards ? 8 : 10, 0, 10000));
  E.SetMarginHeight(A.GetInt("--margin-height", Standards ? 8 : 5, 0, 10000));
  E.SetCodePage(A.GetInt("--codepage", 0, 0, 65535));
  if (auto V = A.Get("--server-root")) E.SetServerRoot(Utf8ToHt(*V));
  if (A.Has("--max-picture-pixels"))
    SetPictureMaxPixels(A.GetInt("--max-picture-pixels", 0, 1, 2147483647));
  if (auto V = A.Get("--allow-root")) {
    size_t P = 0;
    while (P <= V->size()) {
      size_t Q = V->find(':', P);
      std::string Dir = V->substr(P, Q == std::string::npos ? std::string::npos : Q - P);
      if (!Dir.empty()) E.ResourcePolicy().AddRoot(Dir);
      if (Q == std::string::npos) break;
      P = Q + 1;
    }
  }
}

// Loads INPUT ("-" is standard input, read as HTML) into the engine.
void LoadInput(TnzoPagivo& E, const std::string& Input) {
  if (Input == "-") {
    TStringStream S(cli::ReadInput("-"));
    E.LoadFromStream(&S, htString(), HTMLType);
    return;
  }
  htString Name = Utf8ToHt(Input);
  ThtDocType T = GetFileType(Name);
  if (T == OtherType) T = HTMLType;  // a name without a known extension is read as HTML
  E.LoadFromFile(Name, T);
}

std::string OneInput(const cli::Args& A, const char* Command) {
  if (A.Positional().size() != 1)
    throw cli::UsageError{std::string(Command) + " needs one INPUT"};
  return A.Positional()[0];
}

void WritePng(TBitmap& Bmp, const std::string& Path) {
  if (!SavePng(Bmp, Path)) throw std::runtime_error("cannot write the picture: " + Path);
}

void WritePdf(TnzoPagivo& E, int Top, int Width, int Height, const std::string& Path) {
  std::unique_ptr<TMetafile> MF = E.MakeMetaFile(Top, Width, Width, Height);
  TPdfWriter Pdf(Path);
  TCanvas& Page = Pdf.NewPage(Width, Height);
  if (MF)
    Pdf.DrawMetafile(*MF, Rect(0, 0, Width, Height));
  else
    E.Draw(Page, Top, Width, Width, Height);  // an empty document: its background
  if (!Pdf.Close()) throw std::runtime_error("cannot write the PDF file");
}

const char* kRenderHelp =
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
    "\n"
    "Options:\n"
    "  -o, --output OUT      output file (required); .pdf for pages, .png with %d (or %03d,\n"
    "                        and so on) for one picture per page, .png for one picture\n"
    "  --format FORMAT       png or pdf, whatever OUT's extension says\n"
    "  -w, --width WIDTH     layout width in pixels, 1 to 32767 (default: the page's content\n"
    "                        width at 96 pixels per inch, 718 for A4 with 10mm margins);\n"
    "                        wider than the content width, the pages are scaled down to fit\n"
    "  --page-size SIZE      A3, A4, A5, letter, legal, or WxH with mm, cm, in, pt or px\n"
    "                        (210x297mm; a bare number is mm). Default: the document's\n"
    "                        @page size, else A4\n"
    "  --landscape           turn the page to landscape\n"
    "  --page-margin M       page margins: one to four lengths in CSS order (top, right,\n"
    "                        bottom, left; a bare number is mm). Default: the document's\n"
    "                        @page margin, else 10mm\n"
    "  --header-html FILE    HTML shown at the top of every page, laid out at the content\n"
    "                        width above the top margin's content; [Page], [TotalPages],\n"
    "                        [Title] (the document's <title>), [Date] (yyyy-mm-dd) and [Url]\n"
    "                        (INPUT) are replaced, any other bracket stays as written\n"
    "  --footer-html FILE    the same at the bottom of every page\n"
    "  --header-spacing L    room between the header (and the footer) and the content, a\n"
    "                        length (a bare number is mm; default 0). A margin too small\n"
    "                        for its header or footer grows to fit it\n"
    "  --single-page         one page as tall as the document (at most 32767 pixels), as\n"
    "                        wide as the layout width\n"
    "  -q, --quiet           no progress on standard error (shown when it is a terminal)\n"
    "  --top Y               a band only: its first row (default 0); one PDF page or PNG;\n"
    "                        a Y at or past the end of the document is an error\n"
    "  --height H            a band only: its height, 1 to 32767 (default: the whole\n"
    "                        document from Y on)\n"
    "\n";

// The page from the defaults, the document's @page rule and the options, in that order.
TPageSetup PageFromOptions(const cli::Args& A, const TnzoPagivo* E) {
  try {
    return ResolvePageSetup(E, A.Get("--page-size", ""), A.Has("--landscape"),
                            A.Get("--page-margin", ""));
  } catch (const EPageSetupError& Err) {
    if (Err.What == EPageSetupError::wMargin)
      throw cli::UsageError{std::string("option '--page-margin' ") + Err.what()};
    throw cli::UsageError{Err.what()};
  }
}

void WriteSinglePagePdf(TnzoPagivo& E, int Top, int Width, int Height, const std::string& Path) {
  if (Height > 32767)
    throw std::runtime_error("Vertical Height exceeds 32767: the document is " +
                             std::to_string(Height) +
                             " pixels tall; leave out --single-page to write pages");
  WritePdf(E, Top, Width, Height, Path);
}

int RunRender(const std::vector<std::string>& Raw) {
  std::vector<std::string> Valued = {"--width|-w", "--output|-o", "--format", "--top",
                                     "--height", "--page-size", "--page-margin",
                                     "--header-html", "--footer-html", "--header-spacing"};
  Valued.insert(Valued.end(), kSettingOptions.begin(), kSettingOptions.end());
  cli::Args A(Raw, Valued, {"--landscape", "--single-page", "--quiet|-q"});
  std::string Input = OneInput(A, "render");
  if (!A.Has("--output")) throw cli::UsageError{"render needs -o OUT"};
  std::string Out = *A.Get("--output");
  std::string Format = A.Get("--format", "");
  if (Format.empty()) {
    std::string Ext = Out.size() >= 4 ? Out.substr(Out.size() - 4) : std::string();
    for (char& C : Ext) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Ext == ".png") Format = "png";
    else if (Ext == ".pdf") Format = "pdf";
    else
      throw cli::UsageError{"cannot tell the format from '" + Out +
                            "': name it .png or .pdf, or give --format"};
  }
  if (Format != "png" && Format != "pdf")
    throw cli::UsageError{"option '--format' must be png or pdf, not '" + Format + "'"};
  const int Top = A.GetInt("--top", 0, 0, 1 << 30);
  // A whole document taller than 32767 pixels is refused by the engine with its own message.
  const int GivenHeight = A.Has("--height") ? A.GetInt("--height", 0, 1, 32767) : 0;
  const bool Band = A.Has("--top") || A.Has("--height");
  const cli::PagePathPattern Pages(Format == "png" ? Out : std::string());
  const bool PngPages = Pages.Numbered();
  const bool Paged = !A.Has("--single-page") && !Band && (Format == "pdf" || PngPages);
  if (PngPages && (A.Has("--single-page") || Band))
    throw cli::UsageError{"one picture per page (%d in '" + Out +
                          "') does not go with --single-page, --top or --height"};
  if (PngPages && Out == "-") throw cli::UsageError{"pages cannot all go to standard output"};

  // The page is checked before anything is read; the document's @page may change it.
  TPageSetup Page = PageFromOptions(A, nullptr);
  double Spacing = 0;
  if (auto V = A.Get("--header-spacing"))
    if (!ParsePageLength(*V, Spacing))
      throw cli::UsageError{"option '--header-spacing' needs a length (5mm, 0.2in, 10px), not '" +
                            *V + "'"};
  const int GivenWidth = A.Has("--width") ? A.GetInt("--width", 0, 1, 32767) : 0;
  auto ContentWidth = [](const TPageSetup& P) {
    return std::max(1, static_cast<int>(std::floor(P.ContentWidth() + 1e-6)));
  };
  int Width = GivenWidth > 0 ? GivenWidth : ContentWidth(Page);

  // Header and footer files are read first: a missing one is an error before any work.
  std::unique_ptr<TnzoPagivo> Header, Footer;
  htString HeaderHtml, FooterHtml;
  if (Paged) {
    if (auto V = A.Get("--header-html")) {
      HeaderHtml = Utf8ToHt(cli::ReadInput(*V));
      Header = std::make_unique<TnzoPagivo>();
      ApplySettings(*Header, A);
    }
    if (auto V = A.Get("--footer-html")) {
      FooterHtml = Utf8ToHt(cli::ReadInput(*V));
      Footer = std::make_unique<TnzoPagivo>();
      ApplySettings(*Footer, A);
    }
  }

  TnzoPagivo E;
  ApplySettings(E, A);
  // Media queries see the page the document is rendered for.
  E.Width = Width;
  if (GivenHeight > 0) E.Height = GivenHeight;
  else if (Paged) E.Height = static_cast<int>(Page.ContentHeight());
  LoadInput(E, Input);

  if (Paged) {
    Page = PageFromOptions(A, &E);
    TPagedOptions O;
    O.Page = Page;
    O.LayoutWidth = GivenWidth;
    O.HeaderEngine = Header.get();
    O.FooterEngine = Footer.get();
    O.HeaderHtml = HeaderHtml;
    O.FooterHtml = FooterHtml;
    if (auto V = A.Get("--header-html")) O.HeaderFile = Utf8ToHt(*V);
    if (auto V = A.Get("--footer-html")) O.FooterFile = Utf8ToHt(*V);
    O.HeaderSpacing = Spacing;
    O.Url = Input == "-" ? htString() : Utf8ToHt(Input);
    O.Date = Utf8ToHt(TodayIso());
    if (!A.Has("--quiet") && cli::StderrIsTerminal())
      O.OnPage = [](int Page, int Count) {
        if (Page % 10 == 0 || Page == Count)
          std::fprintf(stderr, "\rpage %d of %d%s", Page, Count, Page == Count ? "\n" : "");
      };
    const int LayoutW = GivenWidth > 0 ? GivenWidth : ContentWidth(Page);
    if (LayoutW != E.Width) {
      E.Width = LayoutW;
      E.DoLogic();  // anchors are found in the engine's own layout
    }
    if (Format == "png" && Page.Width * Page.Height > 1e8)
      throw cli::UsageError{"pages this large cannot be written as PNG pictures; write a PDF"};
    TPagedRender R(E, O);
    if (Format == "pdf") {
      cli::OutputFile File(Out);
      R.WritePdf(File.Path());
      File.Commit();
    } else {
      std::vector<std::unique_ptr<cli::OutputFile>> Files;
      for (int I = 0; I < R.PageCount(); ++I) {
        Files.push_back(std::make_unique<cli::OutputFile>(Pages.For(I + 1)));
        std::unique_ptr<TBitmap> Bmp = R.RenderPage(I);
        WritePng(*Bmp, Files.back()->Path());
      }
      for (auto& F : Files) F->Commit();
    }
    return 0;
  }

  // Laid out only when the band needs the document's height.
  const int DocHeight = GivenHeight == 0 || Top > 0 ? E.FullDisplaySize(Width).cy : 0;
  if (Top > 0 && Top >= DocHeight)
    throw std::runtime_error("'--top " + std::to_string(Top) +
                             "' is past the end of the document (" + std::to_string(DocHeight) +
                             " pixels tall)");
  const int Height = GivenHeight > 0 ? GivenHeight : std::max(1, DocHeight - Top);

  cli::OutputFile File(Out);
  if (Format == "png") {
    std::unique_ptr<TBitmap> Bmp = E.MakeBitmap(Top, Width, Width, Height);
    if (!Bmp) throw std::runtime_error("the document could not be painted");
    WritePng(*Bmp, File.Path());
  } else if (Band) {
    if (Height > 32767) E.MakeBitmap(Top, Width, Width, Height);  // raises the size error
    WritePdf(E, Top, Width, Height, File.Path());
  } else {
    WriteSinglePagePdf(E, Top, Width, Height, File.Path());
  }
  File.Commit();
  return 0;
}

const char* kMeasureHelp =
    "Usage: pagivo measure INPUT -w WIDTH [OPTIONS]\n"
    "\n"
    "Lays the HTML document INPUT out at WIDTH pixels and prints the width of its widest\n"
    "content and its height, in pixels, separated by a space. INPUT '-' reads standard\n"
    "input.\n"
    "\n"
    "Options:\n"
    "  -w, --width WIDTH     layout width in pixels, 1 to 32767 (required)\n"
    "\n";

int RunMeasure(const std::vector<std::string>& Raw) {
  std::vector<std::string> Valued = {"--width|-w"};
  Valued.insert(Valued.end(), kSettingOptions.begin(), kSettingOptions.end());
  cli::Args A(Raw, Valued, {});
  std::string Input = OneInput(A, "measure");
  if (!A.Has("--width")) throw cli::UsageError{"measure needs -w WIDTH"};
  int Width = A.GetInt("--width", 0, 1, 32767);
  TnzoPagivo E;
  ApplySettings(E, A);
  E.Width = Width;  // the viewport media queries see
  LoadInput(E, Input);
  TSize S = E.FullDisplaySize(Width);
  std::cout << S.cx << " " << S.cy << "\n";
  return 0;
}

const std::string kRenderFullHelp = std::string(kRenderHelp) + kSettingsHelp;
const std::string kMeasureFullHelp = std::string(kMeasureHelp) + kSettingsHelp;

cli::Command RenderCommand{"render", "lay an HTML document out and write it as PDF pages or PNG",
                           kRenderFullHelp, RunRender};
cli::Command MeasureCommand{"measure", "print the width and height of a laid-out document",
                            kMeasureFullHelp, RunMeasure};

}  // namespace
