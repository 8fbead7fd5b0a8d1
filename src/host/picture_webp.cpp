// WebP through libwebp (still pictures; an animated file is not decoded).
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "host/picture_codecs.h"

namespace pagivo::picture_codecs {

// The comparison stops before the fourth letter of the chunk name, so "VP8 ", "VP8L" and "VP8X"
// all pass. The 16-byte minimum also covers the size field that DecodeWebp reads at offsets 4 to
// 7.
bool IsWebp(const uint8_t* d, size_t n) {
  return n >= 16 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBPVP8", 7) == 0;
}

bool DecodeWebp(const uint8_t* d, size_t n, TDecoded& out) {
  if (!IsWebp(d, n)) return false;
  uint64_t riff = uint64_t(d[4]) | (uint64_t(d[5]) << 8) | (uint64_t(d[6]) << 16) |
                  (uint64_t(d[7]) << 24);
  // The RIFF size leaves out its own 8-byte header, so a stored 100 gives 108 bytes. A size that
  // reaches past the buffer falls back to n, and the 64-bit sum cannot wrap.
  size_t len = riff + 8 <= n ? size_t(riff + 8) : n;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(d, len, &features) != VP8_STATUS_OK) return false;
  if (features.has_animation) return false;
  if (!PictureSizeAllowed(features.width, features.height) ||
      !out.Pixels.Allocate(features.width, features.height))
    return false;
  size_t bytes = out.Pixels.Data.size();
  if (!WebPDecodeBGRAInto(d, len, out.Pixels.Data.data(), bytes, out.Pixels.Width * 4))
    return false;
  out.Consumed = len;
  return true;
}

std::string EncodeWebp(const TnzoPixelBlock& pixels) {
  if (pixels.Empty()) return std::string();
  uint8_t* buf = nullptr;
  size_t size = WebPEncodeLosslessBGRA(pixels.Data.data(), pixels.Width, pixels.Height,
                                       pixels.Width * 4, &buf);
  std::string bytes;
  if (size && buf) bytes.assign(reinterpret_cast<const char*>(buf), size);
  // The buffer was allocated by libwebp, so it goes back through WebPFree once its bytes are
  // copied. A failed encode leaves the string empty.
  WebPFree(buf);
  return bytes;
}

}  // namespace pagivo::picture_codecs
