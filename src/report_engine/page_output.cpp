#include "report_engine/page_output.h"

#include <cairo.h>

#include <algorithm>

#include "common/exceptions.h"
#include "common/strings.h"
#include "platform/metafile.h"

namespace pagivo {

void WriteReportPdf(const std::vector<TnzoPreparedPage>& Pages, const std::string& FileName,
                    const std::string& Utf8Title) {
  TPdfWriter pdf(FileName);
  if (!Utf8Title.empty()) pdf.SetTitle(Utf8Title);
  for (const TnzoPreparedPage& p : Pages) {
    TCanvas& c = pdf.NewPage(p.Width, p.Height);
    p.DrawInto(c, Rect(0, 0, p.Width, p.Height));
  }
  if (!pdf.Close())
    throw EStreamError(Utf8ToHt("Cannot write file \"" + FileName + "\""));
}

std::unique_ptr<TBitmap> RenderPage(const TnzoPreparedPage& Page, int Dpi) {
  Dpi = std::clamp(Dpi, 10, 1200);
  const int w = std::max(1, int((int64_t(Page.Width) * Dpi + 48) / 96));
  const int h = std::max(1, int((int64_t(Page.Height) * Dpi + 48) / 96));
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  b->Fill(clWhite);
  Page.DrawInto(b->Canvas(), Rect(0, 0, w, h));
  return b;
}

void WritePagePng(const TnzoPreparedPage& Page, const std::string& FileName, int Dpi) {
  std::unique_ptr<TBitmap> b = RenderPage(Page, Dpi);
  if (!SavePng(*b, FileName))
    throw EStreamError(Utf8ToHt("Cannot write file \"" + FileName + "\""));
}

}  // namespace pagivo
