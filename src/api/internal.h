// What the interface's sources share: error translation, settings applied to an engine, and
// the paged output and report parameters.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/types.h"
#include "pagivo/pagivo.h"

namespace pagivo {

class TBitmap;
class TnzoPagivo;
class TnzoReportRunner;
class TnzoReportTemplate;
class TResourcePolicy;

namespace api {

// The exception behind e as a pagivo::Error (fallback: the code of an engine error that names
// no kind of its own).
Error Translate(std::exception_ptr e, Error::Code fallback);
void ApplySettings(TnzoPagivo& E, const Settings& S);
void ApplyLayoutMode(TnzoPagivo& E, LayoutMode Mode);
bool InStandardsMode(const TnzoPagivo& E);
// The loaded document of E (loaded with L) cut into pages: one PDF into the file PdfPath, or
// else each page as a PNG to OnPng as it is painted.
void RenderPaged(TnzoPagivo& E, const Settings& S, const LoadOptions& L, const PageOptions& O,
                 const std::string* PdfPath, const Document::PageFn* OnPng);
// The roots (and the refusal callback) of O set on E.
void ApplyRoots(TnzoPagivo& E, const LoadOptions& O);
// The roots of O (and its refusal callback) as a template's policy.
TResourcePolicy PolicyOf(const LoadOptions& O);
// A picture as PNG bytes.
std::vector<uint8_t> EncodePng(TBitmap& Bmp);
// A private temporary file for writers that only write files; removed with its folder.
class TTempFile {
 public:
  TTempFile();
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Path() const { return FPath; }
  std::vector<uint8_t> Bytes() const;

 private:
  std::string FDir, FPath;
};
// Opens the template's data sets (Data overriding their files) and makes its runner, with the
// report parameters bound into the queries and readable in expressions.
std::unique_ptr<TnzoReportRunner> OpenAndPrepare(TnzoReportTemplate& T,
                                                 const std::map<std::string, std::string>& Data,
                                                 const std::map<htString, htString>& Params);

}  // namespace api
}  // namespace pagivo
