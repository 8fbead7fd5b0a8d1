// The public C++ interface (include/pagivo/pagivo.h) over the viewer engine and the report
// runner. Every entry point turns the engine's exceptions into pagivo::Error.
#include "pagivo/pagivo.h"

#include <cairo.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <new>
#include <sstream>

#include "api/internal.h"
#include "common/exceptions.h"
#include "common/streams.h"
#include "common/strings.h"
#include "engine/pagivo.h"
#include "host/picture_formats.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"
#include "report/html_view.h"
#include "report/script_rtti.h"
#include "report_engine/datasets.h"
#include "report_engine/page_output.h"
#include "report_engine/prepared_report.h"
#include "report_engine/report_calc.h"
#include "report_engine/report_runner.h"
#include "report_engine/report_template.h"
#include "report_engine/report_script.h"
#include "report_engine/report_values.h"
#include "report_engine/sql_guard.h"
#include "report_engine/template_writer.h"
#include "report_engine/text_view.h"
#include "style/css_colors.h"

namespace pagivo {

const char* Version() { return PAGIVO_VERSION_STRING; }

Error::Error(Code code, std::string message) : FCode(code), FMessage(std::move(message)) {}

namespace api {

// Rethrows the stored exception so that its type can be matched again. Handlers are tried from top
// to bottom, so the specific types have to stay above Exception, and Exception above
// std::exception. The fallback code is used by the Exception handler alone.
Error Translate(std::exception_ptr e, Error::Code fallback) {
  try {
    std::rethrow_exception(e);
  } catch (const Error& x) {
    // An Error passes through unchanged, so nested Guarded calls keep the innermost code: Bad()
    // inside a load still comes out as InvalidArgument, not as LoadFailed.
    return x;
  } catch (const EhtLoadError& x) {
    return Error(Error::LoadFailed, x.what());
  } catch (const EnzoTemplateError& x) {
    return Error(Error::LoadFailed, x.what());
  } catch (const EnzoDataError& x) {
    return Error(Error::ReportFailed, x.what());
  } catch (const EnzoReportError& x) {
    return Error(Error::ReportFailed, x.what());
  } catch (const EnzoCalcError& x) {
    return Error(Error::ReportFailed, x.what());
  } catch (const EExcessiveSizeError& x) {
    return Error(Error::RenderFailed, x.what());
  } catch (const EStreamError& x) {
    return Error(Error::WriteFailed, x.what());
  } catch (const std::bad_alloc&) {
    return Error(Error::OutOfMemory, "out of memory");
  } catch (const Exception& x) {
    return Error(fallback, x.what());
  } catch (const std::exception& x) {
    return Error(Error::Internal, x.what());
  } catch (...) {
    return Error(Error::Internal, "unexpected error");
  }
}

namespace {

// Runs Fn and raises every failure as pagivo::Error.
template <class F>
auto Guarded(Error::Code fallback, F&& Fn) -> decltype(Fn()) {
  // The return type is that of Fn, void included, so one wrapper serves methods with and without a
  // result.
  try {
    return Fn();
  } catch (...) {
    throw Translate(std::current_exception(), fallback);
  }
}

// Being noreturn, it lets ParseColor end in a call to Bad without a return statement after it.
[[noreturn]] void Bad(const std::string& message) { throw Error(Error::InvalidArgument, message); }

// Whether v is "#" and three or six hexadecimal digits.
bool IsHexColour(const std::string& v) {
  // Expects the caller to have seen the '#': the first character is not tested here. With it,
  // "#12F" has 4 characters and "#1122FF" has 7.
  if (v.size() != 4 && v.size() != 7) return false;
  for (size_t i = 1; i < v.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(v[i]))) return false;
  return true;
}

// The name in what goes into the message alone. A value that parses to clNone is refused like one
// that does not parse at all.
TColor ParseColor(const char* what, const std::string& v) {
  TColor c;
  // The style parser also reads other lengths after '#' (as documents may carry them); a
  // setting takes only what its documentation names.
  if ((v.empty() || v[0] != '#' || IsHexColour(v)) && TryStrToColor(Utf8ToHt(v), true, c) &&
      c != clNone)
    return c;
  Bad(std::string(what) + " needs a colour (#RRGGBB, #RGB, rgb(...) or a CSS colour name), not '" +
      v + "'");
}

// Checks the whole set, not just the value that changed, so a bad value written straight into a
// field is found at the next Set, SetSettings or Document constructor.
void CheckSettings(const Settings& s) {
  ParseColor("background", s.Background);
  ParseColor("font-color", s.FontColor);
  if (!s.LinkColor.empty()) ParseColor("link-color", s.LinkColor);
  if (s.FontName.empty()) Bad("font needs a font name");
  if (s.PreFontName.empty()) Bad("pre-font needs a font name");
  // Written as a negated range because every comparison with NaN is false: NaN fails the inner
  // test and is refused, where "< 1 || > 500" would let it pass.
  if (!(s.FontSize >= 1 && s.FontSize <= 500)) Bad("font-size must be from 1 to 500 points");
  // -1 passes here, as it stands for the margin of the layout mode; ApplySettings replaces it with
  // a real one.
  if (s.MarginWidth < -1 || s.MarginWidth > 10000) Bad("margin-width must be from 0 to 10000");
  if (s.MarginHeight < -1 || s.MarginHeight > 10000) Bad("margin-height must be from 0 to 10000");
  if (s.CodePage < 0 || s.CodePage > 65535) Bad("codepage must be from 0 to 65535");
  if (s.MaxPicturePixels < 0) Bad("max-picture-pixels must not be negative");
}

void CheckWidth(int width) {
  if (width < 1 || width > 32767) Bad("the width must be from 1 to 32767 pixels");
}

// Copies the view first, since strtoll needs a zero-terminated string. The result lies in lo to
// hi, which is what lets callers narrow it to int.
int64_t ParseWhole(std::string_view name, std::string_view v, int64_t lo, int64_t hi) {
  std::string s(v);
  // strtoll reports overflow through errno alone and does not clear it on success, so an old value
  // would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(s.c_str(), &end, 10);
  // A non-zero *end means that text is left over: "12px" stops at "px" and is refused, although 12
  // was read.
  if (s.empty() || *end || errno || n < lo || n > hi)
    Bad(std::string(name) + " needs a whole number from " + std::to_string(lo) + " to " +
        std::to_string(hi) + ", not '" + s + "'");
  return n;
}

// Called before a template or a prepared report is read. call_once makes a second thread wait
// until the first has finished registering, so neither goes on with half of the objects
// registered.
void RegisterReportObjects() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    RegisterHtmlView();
    RegisterHtmlViewScript();
    RegisterTextView();
  });
}

}  // namespace

// Makes a private folder and only chooses the path of the file in it; whoever writes the output
// creates the file. An unset or empty TMPDIR means /tmp.
TTempFile::TTempFile() {
  const char* t = std::getenv("TMPDIR");
  std::string tmpl = std::string(t && *t ? t : "/tmp") + "/pagivo-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer that ends with a zero
  // byte.
  buf.push_back(0);
  if (!mkdtemp(buf.data()))
    throw Error(Error::WriteFailed,
                std::string("cannot make a temporary folder: ") + std::strerror(errno));
  FDir = buf.data();
  FPath = FDir + "/out";
}

TTempFile::~TTempFile() {
  // The file has to go first, because rmdir removes only an empty folder. Results are ignored:
  // after a failed render the file may not exist.
  std::remove(FPath.c_str());
  rmdir(FDir.c_str());
}

// Reads the whole file into memory, so call it once the writer has closed the file.
std::vector<uint8_t> TTempFile::Bytes() const {
  std::string b;
  if (!ReadFileBytes(FPath, b)) throw Error(Error::WriteFailed, "cannot read the output back");
  return std::vector<uint8_t>(b.begin(), b.end());
}

std::vector<uint8_t> EncodePng(TBitmap& Bmp) {
  std::vector<uint8_t> Out;
  if (!SavePngBytes(Bmp, Out)) throw Error(Error::RenderFailed, "cannot encode the picture");
  return Out;
}

// Builds a policy of its own for a template, which has no viewer engine at this point; ApplyRoots
// gives an engine the same three options. Empty root names are skipped.
TResourcePolicy PolicyOf(const LoadOptions& O) {
  TResourcePolicy P;
  if (!O.ServerRoot.empty()) P.SetServerRoot(O.ServerRoot);
  for (const std::string& R : O.ResourceRoots)
    if (!R.empty()) P.AddRoot(R);
  if (O.OnRefused) P.OnRefused = O.OnRefused;
  return P;
}

// Has to run before the document is loaded, since the policy decides which files that load may
// read. The roots are added to whatever the engine already allows.
void ApplyRoots(TnzoPagivo& E, const LoadOptions& O) {
  if (!O.ServerRoot.empty()) E.SetServerRoot(Utf8ToHt(O.ServerRoot));
  for (const std::string& R : O.ResourceRoots)
    if (!R.empty()) E.ResourcePolicy().AddRoot(R);
  if (O.OnRefused) E.ResourcePolicy().OnRefused = O.OnRefused;
}

// Expects settings that passed CheckSettings: ParseColor runs again here and would raise in the
// middle, leaving the engine partly set.
void ApplySettings(TnzoPagivo& E, const Settings& S) {
  E.SetDefBackground(ParseColor("background", S.Background));
  E.SetFontColor(ParseColor("font-color", S.FontColor));
  // An empty link colour leaves the engine's own colours alone; a given one is used for plain,
  // visited and active links alike.
  if (!S.LinkColor.empty()) {
    TColor C = ParseColor("link-color", S.LinkColor);
    E.SetHotSpotColor(C);
    E.SetVisitedColor(C);
    E.SetActiveColor(C);
  }
  E.SetFontName(Utf8ToHt(S.FontName));
  E.SetPreFontName(Utf8ToHt(S.PreFontName));
  E.SetFontSize(S.FontSize);
  // The mode has to be set before the margins, because the next line reads it back to choose their
  // defaults.
  ApplyLayoutMode(E, S.Layout);
  const bool Standards = InStandardsMode(E);
  // A margin of 0 is a real value and is kept. With -1 the standards layout gets 8 and 8, the
  // described one 10 wide and 5 high.
  E.SetMarginWidth(S.MarginWidth >= 0 ? S.MarginWidth : Standards ? 8 : 10);
  E.SetMarginHeight(S.MarginHeight >= 0 ? S.MarginHeight : Standards ? 8 : 5);
  E.SetCodePage(S.CodePage);
}

void ApplyLayoutMode(TnzoPagivo& E, LayoutMode Mode) {
  E.SetLayoutMode(Mode == LayoutMode::Standards ? lmStandards : lmDescribed);
}

bool InStandardsMode(const TnzoPagivo& E) { return E.LayoutMode() == lmStandards; }

}  // namespace api

using namespace api;

// ---- settings ------------------------------------------------------------------------------

static void SetOne(Settings& Target, std::string_view name, std::string_view value);

void Settings::Set(std::string_view name, std::string_view value) {
  Guarded(Error::InvalidArgument, [&] { SetOne(*this, name, value); });
}

// Works on a copy and assigns it at the very end, so a bad name or value leaves the target as it
// was.
static void SetOne(Settings& Target, std::string_view name, std::string_view value) {
  Settings s = Target;
  std::string v(value);
  if (name == "background") {
    s.Background = v;
  } else if (name == "font") {
    s.FontName = v;
  } else if (name == "pre-font") {
    s.PreFontName = v;
  } else if (name == "font-size") {
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    // strtod also reads "inf" and "nan" to the end of the text, hence the isfinite test. "12pt" is
    // refused by its leftover "pt". The range from 1 to 500 is checked by CheckSettings below.
    if (v.empty() || *end || !std::isfinite(d)) Bad("font-size needs a number, not '" + v + "'");
    s.FontSize = d;
  } else if (name == "font-color") {
    s.FontColor = v;
  } else if (name == "link-color") {
    s.LinkColor = v;
  } else if (name == "margin-width") {
    // The lower bound is 0, so the -1 that selects the layout mode's margin can be set through the
    // field but not by name.
    s.MarginWidth = int(ParseWhole(name, v, 0, 10000));
  } else if (name == "margin-height") {
    s.MarginHeight = int(ParseWhole(name, v, 0, 10000));
  } else if (name == "codepage") {
    s.CodePage = int(ParseWhole(name, v, 0, 65535));
  } else if (name == "layout") {
    if (v == "standards") s.Layout = LayoutMode::Standards;
    else if (v == "described") s.Layout = LayoutMode::Described;
    else Bad("layout must be standards or described, not '" + v + "'");
  } else if (name == "max-picture-pixels") {
    // Starts at 1, so the 0 that selects the library's default can be given through the field but
    // not by name.
    s.MaxPicturePixels = ParseWhole(name, v, 1, INT64_MAX);
  } else {
    Bad("unknown setting '" + std::string(name) + "'");
  }
  // Strings such as colours and font names were stored unchecked above; this is where a bad one is
  // caught.
  CheckSettings(s);
  Target = s;
}

// ---- documents -----------------------------------------------------------------------------

struct Document::Impl {
  // The settings for the next load. The engine in E may still carry older ones.
  Settings S;
  // Made at once, so that the title, measuring and painting have an engine to work on before the
  // first load.
  std::unique_ptr<TnzoPagivo> E = std::make_unique<TnzoPagivo>();
  LoadOptions Loaded;  // of the document in E: the header and footer read as it may
};

namespace {

// The band [Top, Top + Height) at Width: Height 0 runs to the end of the document.
int BandHeight(TnzoPagivo& E, int Width, int Top, int Height) {
  // Used by the band renderers. It does not cap the height and does not cut a given height at the
  // end of the document.
  CheckWidth(Width);
  if (Top < 0) Bad("the top of the band must not be negative");
  if (Height < 0) Bad("the height of the band must not be negative");
  // A document 500 pixels high gives 300 for a top of 200. A top of 600 would give -100 and is
  // raised to 1, so that a bitmap can still be made.
  if (Height == 0) Height = std::max(1, E.FullDisplaySize(Width).cy - Top);
  return Height;
}

// Loads into a new engine, which replaces the document's only when the load succeeds.
void LoadInto(const Settings& S, std::unique_ptr<TnzoPagivo>& E, LoadOptions& Loaded,
              const LoadOptions& O,
              const std::function<void(TnzoPagivo&)>& Fn) {
  // Settings, roots and viewport go in before Fn loads, since the load depends on them. If a step
  // up to and including Fn throws, E2 is dropped and the caller's E and Loaded are untouched.
  auto E2 = std::make_unique<TnzoPagivo>();
  ApplySettings(*E2, S);
  ApplyRoots(*E2, O);
  if (O.ViewportWidth < 0 || O.ViewportWidth > 32767 || O.ViewportHeight < 0 ||
      O.ViewportHeight > 32767)
    Bad("the viewport must be from 0 to 32767 pixels each way");
  // 0 keeps the engine's own size, separately for width and height.
  if (O.ViewportWidth > 0) E2->Width = O.ViewportWidth;
  if (O.ViewportHeight > 0) E2->Height = O.ViewportHeight;
  // Holds the picture limit for the length of the load. Measuring and painting happen after it has
  // ended, so those methods open a scope of their own.
  TPictureLimitScope Limit(S.MaxPicturePixels);
  Fn(*E2);
  // The point of no return: the old engine is destroyed here, and the options are kept for the
  // headers and footers of paged output.
  E = std::move(E2);
  Loaded = O;
}

}  // namespace

namespace {

// An explicit type wins over the name. With Auto, an empty name means HTML, which is what LoadHtml
// relies on, as it has no file name to pass.
ThtDocType TypeOf(DocumentType T, const std::string& Name) {
  switch (T) {
    case DocumentType::Html: return HTMLType;
    case DocumentType::XHtml: return XHtmlType;
    case DocumentType::Text: return TextType;
    case DocumentType::Auto: break;
  }
  if (Name.empty()) return HTMLType;
  ThtDocType D = GetFileType(Utf8ToHt(Name));
  // A name without a known extension is read as HTML; pictures show as the one picture.
  return D == OtherType ? HTMLType : D;
}

// The name a document without a file of its own is known by: a stand-in in the base folder,
// so that relative names resolve there and the folder may be read.
htString Reference(const LoadOptions& O) {
  // An empty result means that there is no folder to resolve relative names against.
  if (O.BaseFolder.empty()) return htString();
  std::string Folder = ExpandFileName(O.BaseFolder);
  // Comes out as InvalidArgument, even though the callers run under LoadFailed.
  if (!DirectoryExists(Folder)) Bad("the base folder '" + O.BaseFolder + "' does not exist");
  // The folder needs its closing slash before the name is joined on: "/srv/docs" gives
  // "/srv/docs/document.html". Only the folder is checked for; the file need not exist.
  if (Folder.back() != '/') Folder += '/';
  return Utf8ToHt(Folder + "document.html");
}

}  // namespace

Document::Document(const Settings& settings) : FImpl(std::make_unique<Impl>()) {
  // The first engine gets the settings too, so that painting before a load already uses the chosen
  // background.
  Guarded(Error::InvalidArgument, [&] {
    CheckSettings(settings);
    FImpl->S = settings;
    ApplySettings(*FImpl->E, settings);
  });
}

Document::~Document() = default;
// A moved-from Document has a null FImpl, and the methods do not test for that: it may only be
// assigned to or destroyed.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

// Leaves the loaded engine alone; LoadInto gives the stored settings to the next one. The picture
// limit is the exception: measuring and painting read it from here on each call, so it counts at
// once.
void Document::SetSettings(const Settings& settings) {
  Guarded(Error::InvalidArgument, [&] {
    CheckSettings(settings);
    FImpl->S = settings;
  });
}

// A reference into the document: it shows later SetSettings calls and ends with the document.
const Settings& Document::GetSettings() const { return FImpl->S; }

// The reference name is worked out first, so a missing base folder is reported before an engine is
// built.
void Document::LoadHtml(std::string_view bytes, const LoadOptions& options) {
  Guarded(Error::LoadFailed, [&] {
    htString Ref = Reference(options);
    LoadInto(FImpl->S, FImpl->E, FImpl->Loaded, options, [&](TnzoPagivo& E) {
      // The stream gets its own copy of the bytes and lives until the load returns.
      TMemoryStream S{std::string(bytes)};
      E.LoadFromStream(&S, Ref, TypeOf(options.Type, std::string()));
    });
  });
}

// Without a base folder the engine opens the file itself. With one, the bytes are read here and
// loaded as if from a string, so that relative names resolve in that folder and not in the file's.
void Document::LoadFile(const std::string& path, const LoadOptions& options) {
  Guarded(Error::LoadFailed, [&] {
    if (path.empty()) Bad("the file name is empty");
    ThtDocType T = TypeOf(options.Type, path);
    if (options.BaseFolder.empty()) {
      LoadInto(FImpl->S, FImpl->E, FImpl->Loaded, options, [&](TnzoPagivo& E) { E.LoadFromFile(Utf8ToHt(path), T); });
      return;
    }
    std::string Bytes;
    if (!FileExists(path) || !ReadFileBytes(path, Bytes))
      throw Error(Error::LoadFailed, "Can't locate file '" + path + "'.");
    LoadOptions O = options;
    // The type found from the path is made explicit, because LoadHtml sees no name: left at Auto,
    // "notes.txt" would be read as HTML.
    O.Type = T == XHtmlType ? DocumentType::XHtml
             : T == TextType ? DocumentType::Text
                             : DocumentType::Html;
    LoadHtml(Bytes, O);
  });
}

// Reads the stream to its end before loading, so the whole document is held in memory.
void Document::LoadStream(std::istream& in, const LoadOptions& options) {
  Guarded(Error::LoadFailed, [&] {
    std::ostringstream ss;
    // An empty stream sets the fail bit of ss, which is not looked at: it gives an empty string
    // and loads as an empty document.
    ss << in.rdbuf();
    if (in.bad()) throw Error(Error::LoadFailed, "cannot read the stream");
    LoadHtml(ss.str(), options);
  });
}

std::string Document::Title() const { return HtToUtf8(FImpl->E->DocumentTitle()); }

// The const does not reach the engine, which is held through a pointer and is asked for a layout
// here.
Size Document::Measure(int width) const {
  return Guarded(Error::RenderFailed, [&] {
    CheckWidth(width);
    TPictureLimitScope Limit(FImpl->S.MaxPicturePixels);
    TSize S = FImpl->E->FullDisplaySize(width);
    return Size{S.cx, S.cy};
  });
}

// Paints into a bitmap first and then converts row by row. Exactly 4 * width bytes of each
// destination row are written; padding up to the stride is left alone.
void Document::PaintRgba(int width, int top, int height, uint8_t* pixels, size_t stride) const {
  Guarded(Error::RenderFailed, [&] {
    TPictureLimitScope Limit(FImpl->S.MaxPicturePixels);
    int H = BandHeight(*FImpl->E, width, top, height);
    if (!pixels) Bad("no pixel buffer given");
    // With a smaller stride, a row would run into the next one and the last row past the end of
    // the buffer.
    if (stride < size_t(width) * 4) Bad("the stride is less than 4 bytes a pixel");
    std::unique_ptr<TBitmap> Bmp = FImpl->E->MakeBitmap(top, width, width, H);
    if (!Bmp) throw Error(Error::RenderFailed, "the document could not be painted");
    cairo_surface_t* Surf = Bmp->Surface();
    // cairo requires a flush before the pixels are read directly, or pending drawing may be absent
    // from them.
    cairo_surface_flush(Surf);
    const unsigned char* Src = cairo_image_surface_get_data(Surf);
    const int SrcStride = cairo_image_surface_get_stride(Surf);
    // The bitmap may be smaller than the band asked for; these limits keep the copy inside both.
    const int W = std::min(width, cairo_image_surface_get_width(Surf));
    const int Rows = std::min(H, cairo_image_surface_get_height(Surf));
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Dst = pixels + size_t(Y) * stride;
      // Whatever the bitmap does not cover stays opaque white.
      std::memset(Dst, 255, size_t(width) * 4);
      if (Y >= Rows || !Src) continue;
      const uint32_t* Row = reinterpret_cast<const uint32_t*>(Src + size_t(Y) * SrcStride);
      for (int X = 0; X < W; ++X) {
        // cairo keeps a pixel as a 32-bit number with red above green above blue, so shifting
        // works in either byte order. 0xFF336699 is written as the bytes 33, 66, 99, FF in
        // hexadecimal.
        uint32_t P = Row[X];
        Dst[4 * X] = uint8_t(P >> 16);
        Dst[4 * X + 1] = uint8_t(P >> 8);
        Dst[4 * X + 2] = uint8_t(P);
        // The output is opaque throughout; the top byte of the cairo pixel is not used.
        Dst[4 * X + 3] = 255;
      }
    }
  });
}

Image Document::PaintRgba(int width, int top, int height) const {
  return Guarded(Error::RenderFailed, [&] {
    Image I;
    TPictureLimitScope Limit(FImpl->S.MaxPicturePixels);
    // The height has to be settled before the buffer can be sized, and the settled value is passed
    // on, so the other overload does not see a 0.
    I.Height = BandHeight(*FImpl->E, width, top, height);
    // Checked before the buffer is allocated, so that a very tall document fails here and not by
    // exhausting memory.
    if (I.Height > 32767)
      throw Error(Error::RenderFailed, "Vertical Height exceeds 32767");
    I.Width = width;
    I.Stride = size_t(width) * 4;
    // Rows are packed without padding: 800 by 1000 pixels give a stride of 3200 and 3,200,000
    // bytes.
    I.Pixels.resize(I.Stride * size_t(I.Height));
    PaintRgba(width, top, I.Height, I.Pixels.data(), I.Stride);
    return I;
  });
}

// Goes from the engine's bitmap straight to the encoder, without the RGBA conversion of PaintRgba.
std::vector<uint8_t> Document::RenderPng(int width, int top, int height) const {
  return Guarded(Error::RenderFailed, [&] {
    TPictureLimitScope Limit(FImpl->S.MaxPicturePixels);
    int H = BandHeight(*FImpl->E, width, top, height);
    std::unique_ptr<TBitmap> Bmp = FImpl->E->MakeBitmap(top, width, width, H);
    if (!Bmp) throw Error(Error::RenderFailed, "the document could not be painted");
    return EncodePng(*Bmp);
  });
}

// Records the band as a metafile and replays it onto one PDF page of width by H, which keeps text
// as text.
std::vector<uint8_t> Document::RenderPdf(int width, int top, int height) const {
  return Guarded(Error::RenderFailed, [&] {
    TPictureLimitScope Limit(FImpl->S.MaxPicturePixels);
    int H = BandHeight(*FImpl->E, width, top, height);
    TnzoPagivo& E = *FImpl->E;
    std::unique_ptr<TMetafile> MF = E.MakeMetaFile(top, width, width, H);  // checks the height
    // Declared outside the inner block so that it outlives the writer: the PDF is closed and its
    // writer destroyed before the bytes are read back and the folder is removed.
    TTempFile File;
    {
      TPdfWriter Pdf(File.Path());
      if (!E.DocumentTitle().empty()) Pdf.SetTitle(HtToUtf8(E.DocumentTitle()));
      TCanvas& Page = Pdf.NewPage(width, H);
      if (MF)
        Pdf.DrawMetafile(*MF, Rect(0, 0, width, H));
      else
        E.Draw(Page, top, width, width, H);  // an empty document: its background
      // Closed by hand, because a destructor could not report that the file was not written
      // completely.
      if (!Pdf.Close()) throw Error(Error::WriteFailed, "cannot write the PDF");
    }
    return File.Bytes();
  });
}

std::vector<uint8_t> Document::RenderPagedPdf(const PageOptions& options) {
  return Guarded(Error::RenderFailed, [&] {
    TPictureLimitScope Limit(FImpl->S.MaxPicturePixels);
    TTempFile File;
    // Of the last two arguments one is given and the other null: a path for a PDF, or a function
    // for PNG pages. The options of the last load go along for the header and footer.
    RenderPaged(*FImpl->E, FImpl->S, FImpl->Loaded, options, &File.Path(), nullptr);
    return File.Bytes();
  });
}

void Document::WritePagedPdf(const std::string& path, const PageOptions& options) {
  Guarded(Error::RenderFailed, [&] {
    if (path.empty()) Bad("the file name is empty");
    TPictureLimitScope Limit(FImpl->S.MaxPicturePixels);
    // Writes straight to the caller's path, with no temporary file in between.
    RenderPaged(*FImpl->E, FImpl->S, FImpl->Loaded, options, &path, nullptr);
  });
}

std::vector<std::vector<uint8_t>> Document::RenderPagedPng(const PageOptions& options) {
  std::vector<std::vector<uint8_t>> Out;
  // Collects a copy of each page, so the whole set is in memory at the end. Errors are translated
  // by the overload called here.
  RenderPagedPng(options, [&](int, int, const std::vector<uint8_t>& Png) { Out.push_back(Png); });
  return Out;
}

void Document::RenderPagedPng(const PageOptions& options, const PageFn& onPage) {
  Guarded(Error::RenderFailed, [&] {
    // Tested before the layout starts; calling an empty std::function would throw
    // bad_function_call, which Translate turns into Internal.
    if (!onPage) Bad("no function to take the pages");
    TPictureLimitScope Limit(FImpl->S.MaxPicturePixels);
    RenderPaged(*FImpl->E, FImpl->S, FImpl->Loaded, options, nullptr, &onPage);
  });
}

// ---- reports -------------------------------------------------------------------------------

ReportLimits GetReportLimits() {
  ReportLimits L;
  L.SqlSeconds = SqlLimits().Seconds;
  L.ScriptSeconds = ScriptLimits().Seconds;
  return L;
}

void SetReportLimits(const ReportLimits& limits) {
  Guarded(Error::InvalidArgument, [&] {
    // Both values are tested before either is stored, so a refused call changes neither. The
    // negated form also refuses NaN.
    if (!(limits.SqlSeconds >= 0.01 && limits.SqlSeconds <= 86400) ||
        !(limits.ScriptSeconds >= 0.01 && limits.ScriptSeconds <= 86400))
      Bad("report time limits must be from 0.01 to 86400 seconds");
    SqlLimits().Seconds = limits.SqlSeconds;
    ScriptLimits().Seconds = limits.ScriptSeconds;
  });
}

namespace api {

// A template and its last run (out of the exported Report::Impl, so that nothing of it is
// exported from the shared library).
struct TReportRun {
  // Declared before the runner made from it, and so destroyed after it. It also supplies the
  // title, author and subject of the PDF.
  std::unique_ptr<TnzoReportTemplate> T;
  // Null until a run has succeeded, which is how PageCount and the render methods tell that there
  // is nothing to show.
  std::unique_ptr<TnzoReportRunner> R;
  // Null unless the last run was asked to keep its prepared report.
  std::unique_ptr<TnzoPreparedReport> Kept;
  bool Streamed = false;  // the last run gave its pages away as it went
  bool Started = false;   // a template's data sets are opened once: one run, good or bad
  // Runs the report once; pages go to Sink as they are finished, or (null) stay in R->Pages.
  int RunWith(const ReportOptions& options, TnzoPageSink* Sink);
};

}  // namespace api

struct Report::Impl : api::TReportRun {};

namespace {

// Hands each finished page as a PNG to a caller's function.
class TPngCallbackSink : public TnzoPageSink {
 public:
  // Keeps a reference to the function, not a copy, so the function has to outlive the sink. In
  // RunPng it is the caller's argument, which lasts for the whole run.
  TPngCallbackSink(int Dpi, const Report::PageFn& Fn) : FDpi(Dpi), FFn(Fn) {}
  void Page(const TnzoPreparedPage& P) override {
    std::unique_ptr<TBitmap> Bmp = RenderPage(P, FDpi);
    // Incremented before the call, so the first page is number 1.
    FFn(++FPages, EncodePng(*Bmp));
  }

 private:
  int FDpi;
  const Report::PageFn& FFn;
  int FPages = 0;
};

void CheckDpi(int dpi) {
  if (dpi < 10 || dpi > 1200) Bad("the resolution must be from 10 to 1200 dots per inch");
}

}  // namespace

// Leaves the template null; FromString fills it in before a Report reaches the caller.
Report::Report() : FImpl(std::make_unique<Impl>()) {}
Report::~Report() = default;
Report::Report(Report&&) noexcept = default;
Report& Report::operator=(Report&&) noexcept = default;

Report Report::FromFile(const std::string& path, const LoadOptions& options) {
  return Guarded(Error::LoadFailed, [&] {
    if (path.empty()) Bad("the template's file name is empty");
    // Only a regular file of a sane size, and the message says why another is not read.
    std::string Xml, Why;
    if (!TResourcePolicy::ReadNamedFile(path, Xml, Why))
      throw Error(Error::LoadFailed, "cannot read '" + path + "': " + Why);
    // The path is passed along as the name that relative file names count from.
    return FromString(Xml, path, options);
  });
}

Report Report::FromString(std::string_view xml, const std::string& fileName,
                          const LoadOptions& options) {
  return Guarded(Error::LoadFailed, [&] {
    RegisterReportObjects();
    Report R;
    R.FImpl->T = TnzoReportTemplate::LoadFromString(std::string(xml), fileName, PolicyOf(options));
    return R;
  });
}

std::string Report::Title() const { return HtToUtf8(FImpl->T->Title); }

int Report::Run(const ReportOptions& options) {
  return Guarded(Error::ReportFailed, [&] { return FImpl->RunWith(options, nullptr); });
}

int Report::RunPdf(const std::string& path, const ReportOptions& options) {
  return Guarded(Error::ReportFailed, [&] {
    // Checked here, ahead of RunWith, so that an empty path does not use up the report's one run.
    if (path.empty()) Bad("the file name is empty");
    TnzoPdfPageSink Pdf(path, HtToUtf8(FImpl->T->Title), HtToUtf8(FImpl->T->Author),
                        HtToUtf8(FImpl->T->Subject));
    int N = FImpl->RunWith(options, &Pdf);
    // Reached only when the run succeeded. It comes before the count is returned, so a failure
    // raised while finishing the file is not lost.
    Pdf.Close();
    return N;
  });
}

int Report::RunPng(int dpi, const PageFn& onPage, const ReportOptions& options) {
  return Guarded(Error::ReportFailed, [&] {
    // Both arguments are checked before RunWith, so a bad resolution does not use up the one run.
    CheckDpi(dpi);
    if (!onPage) Bad("no function to take the pages");
    TPngCallbackSink Sink(dpi, onPage);
    return FImpl->RunWith(options, &Sink);
  });
}

std::string Report::Prepared() const {
  return Guarded(Error::ReportFailed, [&] {
    if (!FImpl->Kept) Bad("run the report with KeepPrepared first");
    return FImpl->Kept->SaveToString();
  });
}

std::string Report::SaveTemplate(const std::string& forFile, bool embedCaches) const {
  return Guarded(Error::WriteFailed, [&] {
    TnzoTemplateSaveOptions O;
    O.Caches = embedCaches;
    return SaveTemplateToString(*FImpl->T, forFile, O);
  });
}

// The shared body of Run, RunPdf and RunPng: check the options, open the data, run, then store the
// results. A null Sink leaves the pages in the runner.
int api::TReportRun::RunWith(const ReportOptions& options, TnzoPageSink* Sink) {
  if (Started)
    Bad("the report has run already: load the template again to run it again");
  long double Now = 0;
  if (!options.Date.empty() && !TryTextToDate(Utf8ToHt(options.Date), Now))
    Bad("date needs yyyy-mm-dd or \"yyyy-mm-dd hh:nn:ss\", not '" + options.Date + "'");
  for (auto& [Name, Path] : options.Data)
    if (Name.empty() || Path.empty()) Bad("a data set needs a name and a file");
  for (auto& [Name, Value] : options.Params)
    if (Name.empty()) Bad("a report parameter needs a name");
  // Set after the options are checked and before data is opened: a badly written date can be
  // corrected and the run tried again, while a failure from here on is final.
  Started = true;
  std::map<htString, htString> Params;
  for (auto& [Name, Value] : options.Params) Params[Utf8ToHt(Name)] = Utf8ToHt(Value);
  auto Run = OpenAndPrepare(*T, options.Data, Params);
  std::unique_ptr<TnzoPreparedReport> Keep;
  if (options.KeepPrepared) {
    // The prepared pages keep the objects drawn, not the pages: the pages can still stream.
    Keep = std::make_unique<TnzoPreparedReport>();
    // Recording has to be attached before the run, because it takes in the objects as they are
    // drawn.
    Keep->Record(*Run);
  }
  if (!options.Date.empty()) Run->SetNow(Now);
  if (options.OnProgress) Run->OnProgress = options.OnProgress;
  Run->Sink = Sink;
  Run->Run();
  // The sink is a local of the caller and is gone once it returns, while the runner is kept. If
  // Run throws, the runner is destroyed instead.
  Run->Sink = nullptr;
  if (Keep) {
    // Finished after the run and before the runner is moved away, since it still reads from it.
    Keep->Finish(*Run);
    Keep->Title = T->Title;
    Keep->Author = T->Author;
    Keep->Subject = T->Subject;
  }
  // Results are stored only now, so after a failed run R is still null and rendering answers "run
  // the report first".
  R = std::move(Run);
  Kept = std::move(Keep);
  Streamed = Sink != nullptr;
  return int(R->Pages.size());
}

int Report::PageCount() const { return FImpl->R ? int(FImpl->R->Pages.size()) : 0; }

std::vector<uint8_t> Report::RenderPdf() const {
  return Guarded(Error::RenderFailed, [&] {
    if (!FImpl->R) Bad("run the report first");
    // The runner still exists after a streamed run, so the test for a null R does not catch this
    // case.
    if (FImpl->Streamed) Bad("the pages of the last run were written as it went");
    TTempFile File;
    WriteReportPdf(FImpl->R->Pages, File.Path(), HtToUtf8(FImpl->T->Title),
                   HtToUtf8(FImpl->T->Author), HtToUtf8(FImpl->T->Subject));
    return File.Bytes();
  });
}

std::vector<uint8_t> Report::RenderPng(int page, int dpi) const {
  return Guarded(Error::RenderFailed, [&] {
    if (!FImpl->R) Bad("run the report first");
    if (FImpl->Streamed) Bad("the pages of the last run were written as it went");
    if (page < 1 || page > int(FImpl->R->Pages.size()))
      Bad("the report has no page " + std::to_string(page));
    CheckDpi(dpi);
    std::unique_ptr<TBitmap> Bmp = RenderPage(FImpl->R->Pages[size_t(page) - 1], dpi);
    return EncodePng(*Bmp);
  });
}

// ---- prepared reports ----------------------------------------------------------------------

struct PreparedReport::Impl {
  std::unique_ptr<TnzoPreparedReport> P;
};

PreparedReport::PreparedReport() : FImpl(std::make_unique<Impl>()) {}
PreparedReport::~PreparedReport() = default;
PreparedReport::PreparedReport(PreparedReport&&) noexcept = default;
PreparedReport& PreparedReport::operator=(PreparedReport&&) noexcept = default;

PreparedReport PreparedReport::FromFile(const std::string& path) {
  return Guarded(Error::LoadFailed, [&] {
    std::string Bytes, Why;
    if (!TResourcePolicy::ReadNamedFile(path, Bytes, Why))
      throw Error(Error::LoadFailed, "cannot read prepared report '" + path + "'" +
                                         (Why.empty() ? std::string() : " (" + Why + ")"));
    try {
      return FromBytes(Bytes);
    } catch (const Error& E) {
      // Puts the path before the message and keeps the code. The outer Guarded passes an Error on
      // unchanged.
      throw Error(E.code(), path + ": " + E.what());
    }
  });
}

PreparedReport PreparedReport::FromBytes(std::string_view bytes) {
  return Guarded(Error::LoadFailed, [&] {
    RegisterReportObjects();
    PreparedReport R;
    // Translate has no handler of its own for this exception, so it is turned into LoadFailed
    // here, with its text converted to UTF-8.
    try {
      R.FImpl->P = TnzoPreparedReport::LoadFromString(std::string(bytes));
    } catch (const EnzoPreparedError& E) {
      throw Error(Error::LoadFailed, HtToUtf8(E.Message()));
    }
    return R;
  });
}

std::string PreparedReport::Title() const { return HtToUtf8(FImpl->P->Title); }

int PreparedReport::PageCount() const { return int(FImpl->P->Pages.size()); }

std::vector<uint8_t> PreparedReport::RenderPdf(int first, int last) const {
  return Guarded(Error::RenderFailed, [&] {
    const int Count = PageCount();
    // With 5 pages, first 4 and last 0 give pages 4 and 5. A report without pages is refused by
    // the next test, as first is then greater than last.
    if (last == 0) last = Count;
    if (first < 1 || first > last || last > Count)
      Bad("the report has " + std::to_string(Count) + " pages: no pages " +
          std::to_string(first) + " to " + std::to_string(last));
    std::vector<TnzoPreparedPage> Pages;
    // Page numbers count from 1 and the index from 0. The drawn pages of the range are held
    // together until the PDF is written.
    for (int K = first; K <= last; ++K) Pages.push_back(FImpl->P->RenderPage(size_t(K) - 1));
    TTempFile File;
    WriteReportPdf(Pages, File.Path(), HtToUtf8(FImpl->P->Title), HtToUtf8(FImpl->P->Author),
                   HtToUtf8(FImpl->P->Subject));
    return File.Bytes();
  });
}

std::vector<uint8_t> PreparedReport::RenderPng(int page, int dpi) const {
  return Guarded(Error::RenderFailed, [&] {
    if (page < 1 || page > PageCount()) Bad("the report has no page " + std::to_string(page));
    CheckDpi(dpi);
    // Two different functions share a name here: the inner one draws the stored page, the outer
    // one paints that page into a bitmap at dpi.
    std::unique_ptr<TBitmap> Bmp = RenderPage(FImpl->P->RenderPage(size_t(page) - 1), dpi);
    return EncodePng(*Bmp);
  });
}

}  // namespace pagivo

