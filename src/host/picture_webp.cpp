// WebP through libwebp (still pictures; an animated file is not decoded).
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "host/picture_codecs.h"

namespace pagivo::picture_codecs {

// The comparison stops after "VP8", so the simple lossy, lossless and extended layouts pass alike.
// The 16-byte minimum keeps both compares inside the buffer.
bool IsWebp(const uint8_t* D, size_t N) {
  return N >= 16 && std::memcmp(D, "RIFF", 4) == 0 && std::memcmp(D + 8, "WEBPVP8", 7) == 0;
}

bool DecodeWebp(const uint8_t* D, size_t N, TDecoded& Out) {
  if (!IsWebp(D, N)) return false;
  uint64_t Riff = uint64_t(D[4]) | (uint64_t(D[5]) << 8) | (uint64_t(D[6]) << 16) |
                  (uint64_t(D[7]) << 24);
  // The RIFF size leaves out its own 8-byte header: a field of 100 in a 200-byte buffer makes Len
  // and Consumed 108. A size that runs past the buffer falls back to N. The sum is 64-bit, so it
  // cannot wrap.
  size_t Len = Riff + 8 <= N ? size_t(Riff + 8) : N;
  WebPBitstreamFeatures Features;
  if (WebPGetFeatures(D, Len, &Features) != VP8_STATUS_OK) return false;
  if (Features.has_animation) return false;
  if (!PictureSizeAllowed(Features.width, Features.height) ||
      !Out.Pixels.Allocate(Features.width, Features.height))
    return false;
  size_t Bytes = Out.Pixels.Data.size();
  if (!WebPDecodeBGRAInto(D, Len, Out.Pixels.Data.data(), Bytes, Out.Pixels.Width * 4))
    return false;
  Out.Consumed = Len;
  return true;
}

std::string EncodeWebp(const TnzoPixelBlock& Pixels) {
  if (Pixels.Empty()) return std::string();
  uint8_t* Buf = nullptr;
  size_t Size = WebPEncodeLosslessBGRA(Pixels.Data.data(), Pixels.Width, Pixels.Height,
                                       Pixels.Width * 4, &Buf);
  std::string Bytes;
  // Size 0 means the encoder failed, and the caller gets an empty string.
  if (Size && Buf) Bytes.assign(reinterpret_cast<const char*>(Buf), Size);
  WebPFree(Buf);
  return Bytes;
}

}  // namespace pagivo::picture_codecs
