// PNG through libpng's simplified interface, which catches libpng's errors inside libpng and
// reports them as a failed call, so no error ever jumps across our frames.
#include <png.h>

#include <cstring>

#include "host/picture_codecs.h"

namespace pagivo::picture_codecs {

namespace {
const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Length of the PNG's bytes up to and including its IEND chunk; 0 when the chunk list is cut
// short before IEND.
size_t PngLength(const uint8_t* d, size_t n) {
  size_t pos = 8;
  while (pos + 12 <= n) {
    uint64_t len = Be32(d + pos);
    if (len > 0x7FFFFFFF) return 0;
    uint64_t end = uint64_t(pos) + 12 + len;
    if (end > n) return 0;
    if (std::memcmp(d + pos + 4, "IEND", 4) == 0) return size_t(end);
    pos = size_t(end);
  }
  return 0;
}
}  // namespace

bool IsPng(const uint8_t* d, size_t n) {
  return n >= 8 && std::memcmp(d, PngSignature, 8) == 0;
}

bool DecodePng(const uint8_t* d, size_t n, TDecoded& out) {
  if (!IsPng(d, n)) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, d, n)) return false;
  if (!PictureSizeAllowed(image.width, image.height) || !out.Pixels.Allocate(image.width,
                                                                             image.height)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;  // 8-bit sRGB, straight alpha
  if (!png_image_finish_read(&image, nullptr, out.Pixels.Data.data(),
                             png_int_32(out.Pixels.Width) * 4, nullptr)) {
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  size_t len = PngLength(d, n);
  out.Consumed = len ? len : n;
  return true;
}

}  // namespace pagivo::picture_codecs

namespace pagivo {

std::string EncodePng(const TnzoPixelBlock& pixels) {
  if (pixels.Empty() || pixels.Data.size() < size_t(pixels.Width) * pixels.Height * 4)
    return std::string();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(pixels.Width);
  image.height = png_uint_32(pixels.Height);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  const void* buffer = pixels.Data.data();
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, buffer, 0, nullptr) || size == 0)
    return std::string();
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, buffer, 0, nullptr))
    return std::string();
  bytes.resize(size);
  return bytes;
}

}  // namespace pagivo
