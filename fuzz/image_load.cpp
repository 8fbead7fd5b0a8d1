// fuzz-links: resources
// Feeds arbitrary bytes to the image loader and then through everything the engine does with
// an image: drawing, unstretched and printed drawing, its bitmap and mask, tiling into one
// picture, enlarging and saving. Nothing may crash, hang or allocate past the pixel limit.
#include <cstddef>
#include <cstdint>

#include "common/streams.h"
#include "host/picture_formats.h"
#include "platform/bitmap.h"
#include "resources/images.h"

using namespace pagivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool limited = [] {
    // Keep allocations small enough for the fuzzer's memory limit.
    SetPictureMaxPixels(4 * 1024 * 1024);
    return true;
  }();
  (void)limited;
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  std::unique_ptr<TnzoHtImage> image = LoadImageFromStream(&stream, itrNone);
  if (!image) return 0;
  if (image->Width() < 1 || image->Height() < 1) __builtin_trap();
  TBitmap page(24, 24);
  image->Draw(page.Canvas(), 2, 2, 20, 20);
  image->Print(page.Canvas(), 1, 1, 9, 7, clWhite);
  image->DrawUnstretched(page.Canvas(), 0, 0, 24, 24, 0, 3, true);
  image->DrawTiled(page.Canvas(), -5, -5, 30, 30, 3, 2);
  if (TBitmap* b = image->Bitmap()) {
    if (b->Width() != image->Width()) __builtin_trap();
    if (TBitmap* m = image->Mask())
      PrintTransparentBitmap3(page.Canvas(), 0, 0, 24, 24, b, m, 0, b->Height());
  }
  // Backgrounds: small areas only, so a large picture is clipped, not copied whole.
  PtPositionRec rec;
  rec.X.RepeatD = data[0] & 1;
  rec.Y.RepeatD = data[0] & 2;
  rec.X.PosType = (data[0] & 4) ? bpCenter : bpLeft;
  std::unique_ptr<TnzoHtImage> tiled;
  bool noMask = false;
  image->TileImage(rec, 37, 29, tiled, noMask);
  if (tiled) {
    if (tiled->Width() != 37 || tiled->Height() != 29) __builtin_trap();
    tiled->DrawUnstretched(page.Canvas(), 0, 0, 24, 24, 0, 5, false);
  }
  if (auto big = image->EnlargeImage(300, 300)) {
    if (big->Width() > 100 && big->Width() > image->Width()) __builtin_trap();
    big->Draw(page.Canvas(), 0, 0, 5, 5);
  }
  TMemoryStream out;
  image->SaveToStream(out);
  return 0;
}
