// The decoders behind the picture formats: each turns a picture's bytes into pixels, checks
// the size against the pixel limit before allocating, and reports how many bytes the picture
// took. Used by picture_formats.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/picture_formats.h"

namespace pagivo::picture_codecs {

struct TDecoded {
  TnzoPixelBlock Pixels;
  size_t Consumed = 0;  // bytes of the picture within the data
};

bool IsPng(const uint8_t* d, size_t n);
bool IsJpeg(const uint8_t* d, size_t n);
bool IsGif(const uint8_t* d, size_t n);
bool IsBmp(const uint8_t* d, size_t n);
bool IsIco(const uint8_t* d, size_t n);
bool IsWebp(const uint8_t* d, size_t n);

// Each returns false (and leaves Out unspecified) when the data is not a valid picture.
bool DecodePng(const uint8_t* d, size_t n, TDecoded& out);
bool DecodeJpeg(const uint8_t* d, size_t n, TDecoded& out);
bool DecodeGif(const uint8_t* d, size_t n, TDecoded& out);
bool DecodeBmp(const uint8_t* d, size_t n, TDecoded& out);
bool DecodeIco(const uint8_t* d, size_t n, TDecoded& out);
bool DecodeWebp(const uint8_t* d, size_t n, TDecoded& out);

// A device-independent bitmap without its file header (as inside icons): Header points at the
// info header. In an icon the height counts the colour image and the AND mask, and the mask
// makes pixels transparent. End (when given) receives the offset just past the data used.
bool DecodeDib(const uint8_t* d, size_t n, size_t header, size_t bitsOffset, bool icon,
               TnzoPixelBlock& out, size_t* end = nullptr);

std::string EncodeWebp(const TnzoPixelBlock& pixels);

}  // namespace pagivo::picture_codecs
