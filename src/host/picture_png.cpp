// PNG through libpng's simplified interface, which catches libpng's errors inside libpng and
// reports them as a failed call, so no error ever jumps across our frames.
#include <png.h>

#include <cstring>

#include "host/picture_codecs.h"

namespace pagivo::picture_codecs {

namespace {
const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}

// Length of the PNG's bytes up to and including its IEND chunk; 0 when the chunk list is cut
// short before IEND.
size_t PngLength(const uint8_t* D, size_t N) {
  size_t Pos = 8;
  while (Pos + 12 <= N) {
    uint64_t Len = Be32(D + Pos);
    if (Len > 0x7FFFFFFF) return 0;
    uint64_t End = uint64_t(Pos) + 12 + Len;
    if (End > N) return 0;
    if (std::memcmp(D + Pos + 4, "IEND", 4) == 0) return size_t(End);
    Pos = size_t(End);
  }
  return 0;
}
}  // namespace

bool IsPng(const uint8_t* D, size_t N) {
  return N >= 8 && std::memcmp(D, PngSignature, 8) == 0;
}

bool DecodePng(const uint8_t* D, size_t N, TDecoded& Out) {
  if (!IsPng(D, N)) return false;
  png_image Image;
  std::memset(&Image, 0, sizeof Image);
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&Image, D, N)) return false;
  if (!PictureSizeAllowed(Image.width, Image.height) || !Out.Pixels.Allocate(Image.width,
                                                                             Image.height)) {
    png_image_free(&Image);
    return false;
  }
  Image.format = PNG_FORMAT_BGRA;  // 8-bit sRGB, straight alpha
  if (!png_image_finish_read(&Image, nullptr, Out.Pixels.Data.data(),
                             png_int_32(Out.Pixels.Width) * 4, nullptr)) {
    png_image_free(&Image);
    return false;
  }
  png_image_free(&Image);
  size_t Len = PngLength(D, N);
  Out.Consumed = Len ? Len : N;
  return true;
}

}  // namespace pagivo::picture_codecs

namespace pagivo {

std::string EncodePng(const TnzoPixelBlock& Pixels) {
  if (Pixels.Empty() || Pixels.Data.size() < size_t(Pixels.Width) * Pixels.Height * 4)
    return std::string();
  png_image Image;
  std::memset(&Image, 0, sizeof Image);
  Image.version = PNG_IMAGE_VERSION;
  Image.width = png_uint_32(Pixels.Width);
  Image.height = png_uint_32(Pixels.Height);
  Image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t Size = 0;
  const void* Buffer = Pixels.Data.data();
  if (!png_image_write_to_memory(&Image, nullptr, &Size, 0, Buffer, 0, nullptr) || Size == 0)
    return std::string();
  std::string Bytes(Size, '\0');
  if (!png_image_write_to_memory(&Image, Bytes.data(), &Size, 0, Buffer, 0, nullptr))
    return std::string();
  Bytes.resize(Size);
  return Bytes;
}

}  // namespace pagivo
