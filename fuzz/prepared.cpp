// fuzz-links: report
// Feeds arbitrary bytes to the prepared-report reader and prints every page it accepts.
// Nothing may crash, hang or read past the file; a file that is read writes back to bytes
// that read again to the same file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/picture_formats.h"
#include "report_engine/prepared_report.h"
#include "report_engine/text_view.h"
#include "report/html_view.h"

using namespace pagivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool setUp = [] {
    SetPictureMaxPixels(1024 * 1024);
    RegisterHtmlView();
    RegisterTextView();
    return true;
  }();
  (void)setUp;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<TnzoPreparedReport> p;
  try {
    p = TnzoPreparedReport::LoadFromString(bytes);
  } catch (const EnzoPreparedError&) {
    return 0;
  }
  const std::string once = p->SaveToString();
  std::unique_ptr<TnzoPreparedReport> again;
  try {
    again = TnzoPreparedReport::LoadFromString(once);
  } catch (const EnzoPreparedError&) {
    __builtin_trap();
  }
  if (again->SaveToString() != once) __builtin_trap();
  // Pages are drawn one at a time; a few are enough to reach every object kind.
  for (size_t k = 0; k < p->Pages.size() && k < 4; ++k) p->RenderPage(k);
  return 0;
}
