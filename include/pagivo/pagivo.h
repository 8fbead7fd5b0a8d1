// Pagivo's public C++ interface: load HTML, lay it out at a width, measure it, paint any band
// of it into an RGBA buffer, a PNG or a PDF (one tall page or paged), and run report
// templates into PDF or PNG pages.
//
// Only this header (and pagivo/version.h) is public: the engine's own classes stay inside the
// library. Every failure is raised as pagivo::Error.
//
// Threads: separate Document and Report objects may be used from separate threads at the same
// time. One object must not be used from two threads at once (guard it yourself, or use the C
// interface, which does). docs/embedding.md lists what the library shares between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pagivo/version.h"

#define PAGIVO_API __attribute__((visibility("default")))

namespace pagivo {

// The library's version, "MAJOR.MINOR.PATCH" (the same as PAGIVO_VERSION_STRING at build time).
PAGIVO_API const char* Version();

// The one exception type of this interface. Code() says what kind of failure it was; what()
// is one line of text meant for people (UTF-8).
class PAGIVO_API Error : public std::exception {
 public:
  enum Code {
    InvalidArgument = 1,  // a bad value given to the interface (a width of 0, a bad colour...)
    LoadFailed = 2,       // the document or template could not be read
    RenderFailed = 3,     // the document could not be laid out or painted (too tall, ...)
    ReportFailed = 4,     // the report failed: data sets, expressions, SQL, scripts
    WriteFailed = 5,      // an output file could not be written
    OutOfMemory = 6,
    Internal = 7,         // anything else
  };
  Error(Code code, std::string message);
  Code code() const noexcept { return FCode; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  Code FCode;
  std::string FMessage;
};

// The layout mode: lmStandards lays documents out as browsers do (their default style sheet,
// margin collapsing); Described keeps the look report templates rely on.
enum class LayoutMode { Standards, Described };

// Engine settings. Colours are CSS colours ("#RRGGBB", "#RGB", "rgb(R, G, B)" or a name such
// as "navy"). The defaults are those of the command line: white background, "Serif" at 12
// points, the standards layout with its margins (a browser's 8 pixels; the described layout's
// are 10 and 5).
struct Settings {
  std::string Background = "white";
  std::string FontName = "Serif";
  std::string PreFontName = "Monospace";
  double FontSize = 12;          // points, 1 to 500
  std::string FontColor = "black";
  std::string LinkColor;         // empty: the engine's own (blue)
  int MarginWidth = -1;          // pixels, 0 to 10000; -1: the layout mode's
  int MarginHeight = -1;         // pixels, 0 to 10000; -1: the layout mode's
  int CodePage = 0;              // code page handed to the styles; 0: the document's own
  LayoutMode Layout = LayoutMode::Standards;
  // Largest picture decoded, in pixels (width x height); larger ones show as broken. 0: the
  // library's default (67108864). Applies to this object only.
  int64_t MaxPicturePixels = 0;

  // Sets one setting by the name of its command-line option without the dashes
  // ("background", "font", "pre-font", "font-size", "font-color", "link-color",
  // "margin-width", "margin-height", "codepage", "layout" ("standards" or "described"),
  // "max-picture-pixels"). Raises Error::InvalidArgument for an unknown name or a bad value.
  void Set(std::string_view name, std::string_view value);
};

// How a document is read.
enum class DocumentType { Auto, Html, XHtml, Text };

struct LoadOptions {
  // The folder relative names (pictures, style sheets) are found in. Loading a file uses the
  // file's folder when this is empty; a document from a string or a stream has none then.
  std::string BaseFolder;
  // Folder that names beginning with '/' are found in.
  std::string ServerRoot;
  // More folders the document may read files from. The base folder and the server root are
  // always allowed; a name resolving anywhere else counts as missing.
  std::vector<std::string> ResourceRoots;
  // Auto: by the file's extension (.txt as text, .xhtml/.xht as XHTML, else HTML); HTML for a
  // string or a stream.
  DocumentType Type = DocumentType::Auto;
  // The viewport media queries and percentage heights see while the document loads: set it to
  // the size you will render at. 0: the engine's own (150 x 150).
  int ViewportWidth = 0, ViewportHeight = 0;
  // Called once for each file name the document (or a report template and its HTML) may not
  // read, with the reason; the name then counts as missing. Unset: refused names are silent.
  std::function<void(const std::string& Name, const std::string& Why)> OnRefused;
};

struct Size {
  int Width = 0, Height = 0;
};

// Options of paged output. The page is A4 with 10mm margins, unless the document's @page rule
// says otherwise, unless these say otherwise. Pages are cut between text lines, never through
// one; break properties and repeated table headers are honoured.
struct PageOptions {
  // "A4", "A5", "A3", "letter", "legal", or "WxH" with mm, cm, in, pt or px ("210x297mm"; a
  // bare number is mm). Empty: the document's @page size, else A4.
  std::string PageSize;
  bool Landscape = false;
  // One to four lengths in CSS order ("10mm", "1in 0.5in"; a bare number is mm). Empty: the
  // document's @page margin, else 10mm.
  std::string PageMargin;
  // Layout width in pixels; 0: the page's content width at 96 pixels per inch. A wider
  // layout is scaled down to fit the page.
  int Width = 0;
  // HTML laid out at the content width at the top and the bottom of every page, with [Page],
  // [TotalPages], [Title], [Date] (yyyy-mm-dd, today) and [Url] replaced; relative names in
  // them count from the document's folder. They may read what the document may read.
  std::string HeaderHtml, FooterHtml;
  // The files the header and the footer came from, when they came from files: their
  // relative names then count from those files' folders.
  std::string HeaderFile, FooterFile;
  // Room between the header (and the footer) and the content: a length ("5mm"; a bare number
  // is mm). Empty: none.
  std::string HeaderSpacing;
  // What [Url] becomes (default: the loaded file's name).
  std::string Url;
  // Called after each page is laid out with its number and the page count.
  std::function<void(int Page, int Count)> OnPage;
};

// The content area (the page less its margins) in pixels at 96 per inch of the page the options
// give, before any document's @page rule: the viewport to load a document with that is to be
// cut into such pages. Checks every page option (a bad one raises Error::InvalidArgument with
// a message that starts with the option's name: "page-margin needs ...", "header-spacing ...").
PAGIVO_API Size PageContentSize(const PageOptions& options);

// A pixel buffer of 8-bit red, green, blue and alpha, row after row (Stride bytes apart).
struct Image {
  int Width = 0, Height = 0;
  size_t Stride = 0;
  std::vector<uint8_t> Pixels;
};

// One HTML document with its settings. Movable, not copyable.
class PAGIVO_API Document {
 public:
  explicit Document(const Settings& settings = Settings());
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Settings take effect at the next load.
  void SetSettings(const Settings& settings);
  const Settings& GetSettings() const;

  // Each load replaces the document; a load that fails leaves the previous one in place. The
  // bytes are decoded as the engine reads any document: by a byte-order mark, else by the
  // document's charset declaration, else as Windows-1252 (so UTF-8 text needs a BOM or
  // <meta charset="utf-8">).
  void LoadHtml(std::string_view bytes, const LoadOptions& options = LoadOptions());
  void LoadFile(const std::string& path, const LoadOptions& options = LoadOptions());
  void LoadStream(std::istream& in, const LoadOptions& options = LoadOptions());

  // The document's <title> (UTF-8), empty when it has none.
  std::string Title() const;

  // Width of the widest content and height of the document laid out at width (1 to 32767).
  Size Measure(int width) const;

  // Paints the band [top, top + height) of the document laid out at width. A height of 0
  // means "to the end of the document". Bands taller than 32767 pixels are refused.
  Image PaintRgba(int width, int top = 0, int height = 0) const;
  // The same into a caller's buffer of at least stride * height bytes (stride >= 4 * width).
  void PaintRgba(int width, int top, int height, uint8_t* pixels, size_t stride) const;
  std::vector<uint8_t> RenderPng(int width, int top = 0, int height = 0) const;
  // One PDF page the size of the band (text stays text).
  std::vector<uint8_t> RenderPdf(int width, int top = 0, int height = 0) const;
  // The document cut into pages: one PDF (links live, headings as its outline, the <title>
  // as its title), or one PNG per page at 96 pixels per inch. The document is laid out again
  // at the page's width.
  std::vector<uint8_t> RenderPagedPdf(const PageOptions& options = PageOptions());
  std::vector<std::vector<uint8_t>> RenderPagedPng(const PageOptions& options = PageOptions());
  // The same, written as it is made: the PDF into the file path; each PNG page handed to
  // onPage (its number from 1, the page count, its bytes) as soon as it is painted, so only one
  // page is held at a time.
  void WritePagedPdf(const std::string& path, const PageOptions& options = PageOptions());
  using PageFn = std::function<void(int Page, int Count, const std::vector<uint8_t>& Png)>;
  void RenderPagedPng(const PageOptions& options, const PageFn& onPage);

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

struct ReportOptions {
  // Data set NAME read from PATH instead of the file the template names (a .sql file is an
  // SQLite script).
  std::map<std::string, std::string> Data;
  // Report parameters by name, as text.
  std::map<std::string, std::string> Params;
  // The date (and time) the report shows as Date and Time: "yyyy-mm-dd" or
  // "yyyy-mm-dd hh:nn:ss"; empty: now.
  std::string Date;
  // Keep the prepared report (the pages as drawn, with their pictures and style sheets) for
  // Report::Prepared and PreparedReport.
  bool KeepPrepared = false;
  // Called as pages are prepared, with the number prepared so far.
  std::function<void(int Pages)> OnProgress;
};

// Limits of every report run in the process (SQL queries and scripts that run longer are
// stopped and fail the report). Process-wide: set them before reports run, not while they do.
struct ReportLimits {
  double SqlSeconds = 30;     // one SQL query or script (also PostgreSQL's statement timeout)
  double ScriptSeconds = 10;  // one call into a template's <script>
};
PAGIVO_API ReportLimits GetReportLimits();
// Raises Error::InvalidArgument unless both are from 0.01 to 86400 seconds.
PAGIVO_API void SetReportLimits(const ReportLimits& limits);

// A report template and the pages of its last run. Movable, not copyable.
class PAGIVO_API Report {
 public:
  // Raise Error::LoadFailed for a bad template. The template and its HTML read files only from
  // the template's folder, options.ServerRoot and options.ResourceRoots (the other load
  // options do not apply to templates).
  static Report FromFile(const std::string& path, const LoadOptions& options = LoadOptions());
  // fileName is the name the template's relative file names count from.
  static Report FromString(std::string_view xml, const std::string& fileName = std::string(),
                           const LoadOptions& options = LoadOptions());
  ~Report();
  Report(Report&&) noexcept;
  Report& operator=(Report&&) noexcept;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  std::string Title() const;
  // Runs the report over its data sets and returns the number of pages. A template is run
  // once, whether the run succeeds or fails: make a new Report to run it again.
  int Run(const ReportOptions& options = ReportOptions());
  int PageCount() const;
  // Every page as one PDF (text stays text).
  std::vector<uint8_t> RenderPdf() const;
  // Page number page (from 1) as a PNG at dpi pixels per inch (10 to 1200).
  std::vector<uint8_t> RenderPng(int page, int dpi = 96) const;

  // Run, RenderPdf and RenderPng keep every page of the report until it is destroyed. These
  // two run the report with each page written as soon as it is finished and then freed, so
  // memory stays flat however long the report: every page into the PDF file path, or each
  // page as a PNG at dpi to onPage (its number from 1 and its bytes). They return the page
  // count; afterwards PageCount says it too, but there are no pages to render.
  int RunPdf(const std::string& path, const ReportOptions& options = ReportOptions());
  using PageFn = std::function<void(int Page, const std::vector<uint8_t>& Png)>;
  int RunPng(int dpi, const PageFn& onPage, const ReportOptions& options = ReportOptions());

  // The prepared report of the last run with ReportOptions::KeepPrepared, as a file's bytes
  // (PreparedReport reads them; docs/prepared-reports.md describes them).
  std::string Prepared() const;
  // The template as loaded, as XML (defaults left out, HTML read from <html src> written in),
  // to be stored as the file forFile (its relative names are written relative to it). With
  // embedCaches each HTML object's style sheets and pictures are stored in it as its
  // EmbeddedObjects says, so that it renders without those files.
  std::string SaveTemplate(const std::string& forFile, bool embedCaches = false) const;

 private:
  Report();
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

// A prepared report: the pages of a run as they were drawn, rendered without the template, its
// data or any file. Movable, not copyable.
class PAGIVO_API PreparedReport {
 public:
  // Raise Error::LoadFailed for a file that is not a prepared report, one of another version,
  // or a damaged one.
  static PreparedReport FromFile(const std::string& path);
  static PreparedReport FromBytes(std::string_view bytes);
  ~PreparedReport();
  PreparedReport(PreparedReport&&) noexcept;
  PreparedReport& operator=(PreparedReport&&) noexcept;
  PreparedReport(const PreparedReport&) = delete;
  PreparedReport& operator=(const PreparedReport&) = delete;

  std::string Title() const;
  int PageCount() const;
  // Pages first to last (from 1; a last of 0: to the end) as one PDF.
  std::vector<uint8_t> RenderPdf(int first = 1, int last = 0) const;
  // Page number page (from 1) as a PNG at dpi pixels per inch (10 to 1200).
  std::vector<uint8_t> RenderPng(int page, int dpi = 96) const;

 private:
  PreparedReport();
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace pagivo
