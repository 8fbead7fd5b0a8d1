// Small pictures for the image tests, made at test time, and pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/streams.h"
#include "host/picture_formats.h"
#include "platform/bitmap.h"
#include "resources/images.h"

namespace pagivo::image_test {

// W x H pixels from Fn(x, y) -> (colour, alpha).
inline TnzoPixelBlock Block(int W, int H, const std::function<std::pair<TColor, int>(int, int)>& Fn) {
  TnzoPixelBlock B;
  B.Width = W;
  B.Height = H;
  B.Data.assign(size_t(W) * H * 4, 0);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      auto [C, A] = Fn(X, Y);
      uint8_t* P = B.Row(Y) + X * 4;
      P[0] = uint8_t(GetBValue(C)), P[1] = uint8_t(GetGValue(C)), P[2] = uint8_t(GetRValue(C));
      P[3] = uint8_t(A);
    }
  return B;
}

inline TnzoPixelBlock Solid(int W, int H, TColor C, int A = 255) {
  return Block(W, H, [=](int, int) { return std::pair<TColor, int>{C, A}; });
}

inline std::unique_ptr<TnzoHtImage> LoadBytes(const std::string& Bytes) {
  TMemoryStream S(Bytes);
  return LoadImageFromStream(&S, itrNone);
}

inline std::unique_ptr<TnzoHtImage> PngImage(const TnzoPixelBlock& B) {
  auto I = LoadBytes(EncodePng(B));
  EXPECT_NE(I, nullptr);
  return I;
}

// A 24-bit bitmap of W x H filled with C.
inline std::unique_ptr<TBitmap> Filled(int W, int H, TColor C) {
  auto B = std::make_unique<TBitmap>(W, H, pf24bit);
  B->Fill(C);
  return B;
}

inline void ExpectColor(TColor Got, TColor Want, int Tolerance, const std::string& Where) {
  for (int Shift = 0; Shift < 24; Shift += 8)
    EXPECT_NEAR(int((Got >> Shift) & 255), int((Want >> Shift) & 255), Tolerance)
        << Where << ": got " << std::hex << Got << " want " << Want;
}

}  // namespace pagivo::image_test
