// Writing prepared report pages: a PDF of vector pages (every drawing replayed on its page, so
// text stays text) or a PNG picture of one page at a chosen resolution.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report_engine/report_runner.h"
#include "platform/bitmap.h"

namespace pagivo {

// Raises EStreamError when the file cannot be written.
void WriteReportPdf(const std::vector<TnzoPreparedPage>& Pages, const std::string& FileName,
                    const std::string& Utf8Title = std::string());
// The page on white at Dpi pixels per inch (96 = report units); 24-bit.
std::unique_ptr<TBitmap> RenderPage(const TnzoPreparedPage& Page, int Dpi = 96);
// Raises EStreamError when the file cannot be written.
void WritePagePng(const TnzoPreparedPage& Page, const std::string& FileName, int Dpi = 96);

}  // namespace pagivo
