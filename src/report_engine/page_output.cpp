/*
 * Draws prepared pages into a PDF or PNG images, one page at a time through DrawInto. The PDF sink
 * adds pages in call order and needs Close after the last, which throws if the file could not be
 * written. The PNG path renders each page to a bitmap, then saves it.
 */
#include "report_engine/page_output.h"

#include <cairo.h>

#include <algorithm>

#include "common/exceptions.h"
#include "common/strings.h"
#include "platform/metafile.h"

namespace pagivo {

TnzoPdfPageSink::TnzoPdfPageSink(const std::string& FileName, const std::string& Utf8Title,
                                 const std::string& Utf8Author, const std::string& Utf8Subject)
    : FFileName(FileName), FPdf(FileName) {
  if (!Utf8Title.empty()) FPdf.SetTitle(Utf8Title);
  if (!Utf8Author.empty()) FPdf.SetAuthor(Utf8Author);
  if (!Utf8Subject.empty()) FPdf.SetSubject(Utf8Subject);
}

void TnzoPdfPageSink::Page(const TnzoPreparedPage& P) {
  TCanvas& C = FPdf.NewPage(P.Width, P.Height);
  P.DrawInto(C, Rect(0, 0, P.Width, P.Height));
}

void TnzoPdfPageSink::Close() {
  if (!FPdf.Close())
    throw EStreamError(Utf8ToHt("cannot write file \"" + FFileName + "\""));
}

void WriteReportPdf(const std::vector<TnzoPreparedPage>& Pages, const std::string& FileName,
                    const std::string& Utf8Title, const std::string& Utf8Author,
                    const std::string& Utf8Subject) {
  TnzoPdfPageSink Pdf(FileName, Utf8Title, Utf8Author, Utf8Subject);
  for (const TnzoPreparedPage& P : Pages) Pdf.Page(P);
  Pdf.Close();
}

std::unique_ptr<TBitmap> RenderPage(const TnzoPreparedPage& Page, int Dpi) {
  Dpi = std::clamp(Dpi, 10, 1200);
  // Page sizes count 96 units to the inch; adding 48 rounds to the nearest pixel, so width 794 at
  // 300 dpi gives 238248 / 96 = 2481. The 64-bit product cannot overflow, and a tiny page still
  // gets one pixel.
  const int W = std::max(1, int((int64_t(Page.Width) * Dpi + 48) / 96));
  const int H = std::max(1, int((int64_t(Page.Height) * Dpi + 48) / 96));
  auto B = std::make_unique<TBitmap>(W, H, pf24bit);
  B->Fill(clWhite);
  Page.DrawInto(B->Canvas(), Rect(0, 0, W, H));
  return B;
}

void WritePagePng(const TnzoPreparedPage& Page, const std::string& FileName, int Dpi) {
  std::unique_ptr<TBitmap> B = RenderPage(Page, Dpi);
  if (!SavePng(*B, FileName))
    throw EStreamError(Utf8ToHt("cannot write file \"" + FileName + "\""));
}

// The counter rises before the write, so a failed page still uses up its number.
void TnzoPngPageSink::Page(const TnzoPreparedPage& P) {
  WritePagePng(P, FPathFor(++FPages), FDpi);
}

}  // namespace pagivo
