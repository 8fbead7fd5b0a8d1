// The commands "render" (a document into a PNG picture or a PDF page) and "measure" (the
// width and height of the laid-out document).
#include <cairo.h>

#include <cmath>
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
    "                        table widths and font metrics); described: the look of the\n"
    "                        report object's templates\n"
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
    "                        document read from standard input has no folder of its own)\n"
    "  --max-picture-pixels N  largest picture decoded, in pixels (width x height); larger\n"
    "                        ones show as broken (default 67108864)\n"
    "\n"
    "COLOR is a CSS colour: #RRGGBB, #RGB, rgb(R, G, B) or a name such as navy or\n"
    "lightgray.\n";

TColor ParseColor(const std::string& Option, const std::string& V) {
  TColor C;
  if (TryStrToColor(Utf8ToHt(V), true, C) && C != clNone) return C;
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
    throw cli::UsageError{std::string(Command) + " needs exactly one INPUT"};
  return A.Positional()[0];
}

void WritePng(TBitmap& Bmp, const std::string& Path) {
  cairo_status_t St = cairo_surface_write_to_png(Bmp.Surface(), Path.c_str());
  if (St != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot write the picture: ") +
                             cairo_status_to_string(St));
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
    "Usage: pagivo render INPUT -w WIDTH -o OUT [OPTIONS]\n"
    "\n"
    "Lays the HTML document INPUT out at WIDTH pixels and writes it as a PNG picture or a\n"
    "one-page PDF file (vector: text stays text). INPUT '-' reads standard input; OUT '-'\n"
    "writes standard output (then give --format). Files ending in .txt are shown as plain\n"
    "text, .xhtml and .xht are read as XHTML, picture files show the picture.\n"
    "\n"
    "Options:\n"
    "  -w, --width WIDTH     layout width in pixels, 1 to 32767 (required)\n"
    "  -o, --output OUT      output file (required); its extension .png or .pdf chooses\n"
    "                        the format\n"
    "  --format FORMAT       png or pdf, whatever OUT's extension says\n"
    "  --top Y               first row of the band to render (default 0)\n"
    "  --height H            height of the band, 1 to 32767 (default: the whole document\n"
    "                        from Y on)\n"
    "\n";

int RunRender(const std::vector<std::string>& Raw) {
  std::vector<std::string> Valued = {"--width|-w", "--output|-o", "--format", "--top",
                                     "--height"};
  Valued.insert(Valued.end(), kSettingOptions.begin(), kSettingOptions.end());
  cli::Args A(Raw, Valued, {});
  std::string Input = OneInput(A, "render");
  if (!A.Has("--width")) throw cli::UsageError{"render needs -w WIDTH"};
  if (!A.Has("--output")) throw cli::UsageError{"render needs -o OUT"};
  int Width = A.GetInt("--width", 0, 1, 32767);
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
    throw cli::UsageError{"--format must be png or pdf, not '" + Format + "'"};
  int Top = A.GetInt("--top", 0, 0, 1 << 30);

  // Checked by the engine: above 32767 it refuses with its own message.
  const int GivenHeight = A.Has("--height") ? A.GetInt("--height", 0, 1, 1 << 30) : 0;

  TnzoPagivo E;
  ApplySettings(E, A);
  // Media queries see the page the document is rendered for.
  E.Width = Width;
  if (GivenHeight > 0) E.Height = GivenHeight;
  LoadInput(E, Input);

  const int Height =
      GivenHeight > 0 ? GivenHeight : std::max(1, E.FullDisplaySize(Width).cy - Top);

  cli::OutputFile File(Out);
  if (Format == "png") {
    std::unique_ptr<TBitmap> Bmp = E.MakeBitmap(Top, Width, Width, Height);
    if (!Bmp) throw std::runtime_error("the document could not be painted");
    WritePng(*Bmp, File.Path());
  } else {
    if (Height > 32767) E.MakeBitmap(Top, Width, Width, Height);  // raises the size error
    WritePdf(E, Top, Width, Height, File.Path());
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

cli::Command RenderCommand{"render", "lay an HTML document out and write it as PNG or PDF",
                           kRenderFullHelp, RunRender};
cli::Command MeasureCommand{"measure", "print the width and height of a laid-out document",
                            kMeasureFullHelp, RunMeasure};

}  // namespace
