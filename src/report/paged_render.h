// A document into pages: page geometry (named sizes, lengths, the document's @page rule), the
// page loop over one laid-out copy of the document (cut by CutPage, table header rows repeated
// at the top of every page a table continues on and footer rows at the bottom), headers and
// footers laid out from HTML with [Page], [TotalPages], [Title], [Date] and [Url] replaced,
// and the PDF's title, live links and outline.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/pagivo.h"
#include "platform/bitmap.h"
#include "report/page_cut.h"

namespace pagivo {

// A page and its margins in CSS pixels (96 per inch).
struct TPageSetup {
  double Width = 0, Height = 0;
  double Margin[4] = {0, 0, 0, 0};  // top, right, bottom, left
  double ContentWidth() const { return Width - Margin[1] - Margin[3]; }
  double ContentHeight() const { return Height - Margin[0] - Margin[2]; }
};

// A length: a number with mm, cm, in, pt, pc or px (a bare number takes DefaultUnit); false
// when it is none of those or negative.
bool ParsePageLength(const std::string& Text, double& Px, const std::string& DefaultUnit = "mm");
// "A3", "A4", "A5", "letter", "legal" (any case), "W H" or "WxH" of lengths; portrait.
bool ParsePageSize(const std::string& Text, double& W, double& H);
// One to four lengths in CSS order (top, right, bottom, left).
bool ParsePageMargins(const std::string& Text, double Margin[4]);
// Applies the declarations of a document's @page rule (size with portrait/landscape, margin
// and its sides) to Page; what does not read is ignored.
void ApplyPageRule(const std::vector<std::pair<htString, htString>>& Rule, TPageSetup& Page);

// A page choice that does not read: which one, and the message without the name of the option
// that gave it ("needs one to four lengths (...), not '1 2 3 4 5'").
struct EPageSetupError : std::invalid_argument {
  enum TWhat { wSize, wMargin, wRoom } What;
  EPageSetupError(TWhat W, const std::string& Message) : std::invalid_argument(Message), What(W) {}
};
// The page of a document: A4 with 10 mm margins, then the document's @page rule (E may be
// null), then the caller's size (empty: keep), landscape and margins (empty: keep). Throws
// EPageSetupError for a size or margins that do not read, or margins larger than the page.
TPageSetup ResolvePageSetup(const TnzoPagivo* E, const std::string& Size, bool Landscape,
                            const std::string& Margin);
// Today's date as yyyy-mm-dd in local time: what [Date] becomes.
std::string TodayIso();

struct TPagedOptions {
  TPageSetup Page;
  int LayoutWidth = 0;  // layout width in pixels; 0 = the content width
  // Header and footer: engines set up by the caller (fonts, colours) and the HTML they show.
  TnzoPagivo* HeaderEngine = nullptr;
  TnzoPagivo* FooterEngine = nullptr;
  htString HeaderHtml, FooterHtml;
  htString HeaderFile, FooterFile;  // the names relative names in them resolve against
  double HeaderSpacing = 0;  // pixels between the header and the content (and the footer)
  htString Url, Date;        // what [Url] and [Date] become
  // Told after each page is written (page number from 1, page count); may be empty.
  std::function<void(int, int)> OnPage;
};

// One piece of a page: document rows [SrcY, SrcY + Height) shown DestY layout pixels below
// the top of the content box.
struct TPagePiece {
  int SrcY = 0, Height = 0, DestY = 0;
};

class TPagedRender {
 public:
  // E holds the loaded document; it is laid out once at the layout width. Raises
  // std::runtime_error for a page the header, footer and margins leave no room on.
  TPagedRender(TnzoPagivo& E, const TPagedOptions& O);
  ~TPagedRender();
  TPagedRender(const TPagedRender&) = delete;
  TPagedRender& operator=(const TPagedRender&) = delete;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  const std::vector<TPagePiece>& Page(int I) const { return FPages[I]; }
  int LayoutWidth() const { return FWidth; }
  // Layout pixels per page pixel is 1 / Scale.
  double Scale() const { return FScale; }
  const TPageBreakMap& Breaks() const { return FMap; }

  // Raises std::runtime_error when the file cannot be written.
  void WritePdf(const std::string& FileName);
  // Page I at 96 pixels per inch, 24-bit.
  std::unique_ptr<TBitmap> RenderPage(int I);

  // [Page], [TotalPages], [Title], [Date] and [Url] of Html replaced (the values escaped as
  // HTML text); any other bracket stays as written.
  htString Substitute(const htString& Html, int PageNo, int Total) const;

 private:
  struct TLink {
    TRect Box;  // on the page, in page pixels
    htString Url;
  };
  void Paginate();
  // Paints rows [Y, Y + H) of the laid-out copy into Canvas (0, 0)-(W, H); links drawn are
  // added to FLinks moved by (DX, DY) and scaled when FCollect is set.
  void PaintBand(TCanvas& Canvas, int Y, int H);
  void PaintPage(TCanvas* Canvas, class TPdfWriter* Pdf, int I);
  int MeasureMargin(TnzoPagivo* E, const htString& Html, const htString& File);
  void PaintMarginBox(TCanvas* Canvas, TnzoPagivo* E, const htString& Html,
                      const htString& File, int I, bool Top);
  // The page (0-based) and the position in page pixels of document row Y; false when the
  // row is on no page.
  bool Locate(int Y, int& Page, double& PX, double& PY) const;
  int AnchorY(const htString& Name);

  TnzoPagivo& FEngine;
  TPagedOptions FOptions;
  std::unique_ptr<TnzoHtDocument> FCopy;
  TPageBreakMap FMap;
  int FWidth = 0, FHeight = 0, FRoom = 0;
  double FScale = 1;
  double FTop = 0, FBottom = 0;  // the margins in use (raised for a header or a footer)
  int FHeaderH = 0, FFooterH = 0;
  std::vector<std::vector<TPagePiece>> FPages;
  // Links met while painting the current piece.
  bool FCollect = false;
  double FLinkDX = 0, FLinkDY = 0;
  std::vector<TLink> FLinks;
};

}  // namespace pagivo
