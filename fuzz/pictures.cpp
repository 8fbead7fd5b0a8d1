// fuzz-links: host
// Feeds arbitrary bytes to the picture loader: recognition, decoding, saving, scaling and the
// pixel conversions must never crash, hang or allocate past the pixel limit.
#include <cstddef>
#include <cstdint>

#include "host/picture_formats.h"
#include "platform/bitmap.h"

using namespace pagivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool limited = [] {
    // Keep allocations small enough for the fuzzer's memory limit.
    SetPictureMaxPixels(4 * 1024 * 1024);
    return true;
  }();
  (void)limited;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  auto graphic = GetGraphicFormats().LoadFromStream(stream);
  if (!graphic) return 0;
  if (stream.Position() > int64_t(size)) __builtin_trap();
  std::string saved = graphic->SavedBytes();
  if (saved.size() > size) __builtin_trap();
  auto again = GetGraphicFormats().LoadFromBytes(saved);
  if (!again || again->Width() != graphic->Width() || again->Height() != graphic->Height())
    __builtin_trap();
  auto small = GetGraphicFormats().ScaleGraphicToNew(*graphic, 7, 5);
  if (small) small->SavedBytes();
  TBitmap page(12, 12);
  graphic->Draw(page.Canvas(), Rect(1, 1, 11, 11));
  graphic->Format().Draw(*graphic, page.Canvas(), Rect(0, 0, 12, 12), 0.5, 0.5,
                         {dpTile, dpTransparent}, dqBest);
  return 0;
}
