// fuzz-links: report
// Feeds arbitrary bytes to a report object as one of its stored blocks ("CSSCache",
// "IndexCache", "ImageCache", "Pagivo"; the first byte chooses which and how the object is
// embedded), lets it load, and stores it again. Nothing may crash, hang or read past a block;
// a style-sheet block that was taken writes back to the same entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/streams.h"
#include "host/picture_formats.h"
#include "report_engine/report_host.h"
#include "report/html_view.h"
#include "report/stored_caches.h"

using namespace pagivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool limited = [] {
    SetPictureMaxPixels(1024 * 1024);
    return true;
  }();
  (void)limited;
  if (size < 1) return 0;
  static const char16_t* const kNames[] = {u"CSSCache", u"IndexCache", u"ImageCache", u"Pagivo"};
  const uint8_t choice = data[0];
  const std::string block(reinterpret_cast<const char*>(data + 1), size - 1);

  // The block functions on their own.
  {
    ThtCSSCache css;
    TMemoryStream in(block);
    if (ReadFromStream(css, in)) {
      TMemoryStream once, twice;
      WriteToStream(css, once);
      ThtCSSCache again;
      once.SetPosition(0);
      if (!ReadFromStream(again, once)) __builtin_trap();
      WriteToStream(again, twice);
      if (once.Bytes() != twice.Bytes()) __builtin_trap();
    }
  }

  // Through a report object, as a template reader hands it over.
  TnzoReport report;
  TnzoHtmlView view(&report);
  view.Width = 120;
  view.Height = 80;
  view.ComponentState().Include(csLoading);
  view.ComponentState().Include(csReading);
  view.SetEmbeddedObjects((choice >> 2) % 2 ? edExternal : edInternal);
  TnzoStoredProperties stored;
  stored.Binary[kNames[choice % 4]] = block;
  stored.Order.push_back(kNames[choice % 4]);
  TnzoPropertyReader reader(stored);
  view.DefineProperties(reader);
  view.Loaded();
  TnzoPictureStore store;
  if (view.IsUpdateRequired(cgtPreview)) view.GetCachedGraphic(cgtPreview, store);
  if (choice & 0x10) view.ComponentState().Include(csPreparedPages);
  view.SetCachedGraphic(store);
  TnzoStoredProperties out;
  TnzoPropertyWriter writer(out);
  view.DefineProperties(writer);
  return 0;
}
