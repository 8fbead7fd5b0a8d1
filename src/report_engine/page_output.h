// Writing prepared report pages: a PDF of vector pages (every drawing replayed on its page, so
// text stays text) or a PNG picture of one page at a chosen resolution.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report_engine/report_runner.h"
#include "platform/bitmap.h"

namespace pagivo {

// A sink that writes each page into a PDF as the runner finishes it (the page's drawings are
// replayed into the PDF surface, so the runner can free them). Raises EStreamError when the
// file cannot be created or, on Close, written.
class TnzoPdfPageSink : public TnzoPageSink {
 public:
  // The title, author and subject go into the PDF's information (empty: none).
  explicit TnzoPdfPageSink(const std::string& FileName,
                           const std::string& Utf8Title = std::string(),
                           const std::string& Utf8Author = std::string(),
                           const std::string& Utf8Subject = std::string());
  void Page(const TnzoPreparedPage& Page) override;
  void Close();

 private:
  std::string FFileName;
  TPdfWriter FPdf;
};

// A sink that writes each page as a PNG picture to the path PathFor gives for its number
// (1-based) as the runner finishes it.
class TnzoPngPageSink : public TnzoPageSink {
 public:
  TnzoPngPageSink(std::function<std::string(int Page)> PathFor, int Dpi)
      : FPathFor(std::move(PathFor)), FDpi(Dpi) {}
  void Page(const TnzoPreparedPage& Page) override;

 private:
  std::function<std::string(int)> FPathFor;
  int FDpi;
  int FPages = 0;
};

// Raises EStreamError when the file cannot be written.
void WriteReportPdf(const std::vector<TnzoPreparedPage>& Pages, const std::string& FileName,
                    const std::string& Utf8Title = std::string(),
                    const std::string& Utf8Author = std::string(),
                    const std::string& Utf8Subject = std::string());
// The page on white at Dpi pixels per inch (96 = report units); 24-bit.
std::unique_ptr<TBitmap> RenderPage(const TnzoPreparedPage& Page, int Dpi = 96);
// Raises EStreamError when the file cannot be written.
void WritePagePng(const TnzoPreparedPage& Page, const std::string& FileName, int Dpi = 96);

}  // namespace pagivo
