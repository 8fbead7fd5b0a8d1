// Writes the small pictures the tests make (valid, truncated and hostile ones) as files, for
// the fuzz target's seed corpus and for looking at by hand:
//
//   B=build-pictures   # any build folder with the libraries built
//   g++ -std=c++20 -Isrc -Itests/host tests/data/host/pictures/make_pictures.cpp \
//     $B/libpagivo_host.a $B/libpagivo_text.a $B/libpagivo_platform.a $B/libpagivo_common.a \
//     $(pkg-config --libs cairo pixman-1 freetype2 fontconfig libpng libjpeg libwebp libcrypto) \
//     -lgif -o /tmp/make_pictures && /tmp/make_pictures fuzz/corpus/pictures
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "picture_fixtures.h"

using namespace pagivo;
using namespace pagivo::picture_fixtures;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  TnzoPixelBlock two = TwoColourBlock(), alpha = AlphaBlock();
  const std::vector<TBgra> pal = {{0, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255},
                                  {255, 0, 0, 255}};
  TGifFrame t = SolidFrame(0, 0, 3, 2, 1, 0);
  t.Indexes = {0, 1, 2, 3, 0, 1};
  TGifFrame il = SolidFrame(0, 0, 2, 10, 2);
  il.Interlace = true;
  std::vector<std::pair<std::string, std::string>> files = {
      {"alpha.png", Png(alpha)},
      {"two.jpg", Jpeg(two)},
      {"transparent.gif", Gif(3, 2, {t})},
      {"animated.gif", Gif(4, 4, {SolidFrame(0, 0, 4, 4, 1), SolidFrame(1, 1, 2, 2, 3)})},
      {"interlaced.gif", Gif(2, 10, {il})},
      {"frame_outside.gif", Gif(4, 4, {SolidFrame(2, 2, 6, 6, 3)})},
      {"b24.bmp", Bmp(24, 16, 8, {}, {}, &two)},
      {"b32.bmp", Bmp(32, 4, 4, {}, {}, &alpha)},
      {"b8.bmp", Bmp(8, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, pal)},
      {"b4.bmp", Bmp(4, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, pal)},
      {"b1.bmp", Bmp(1, 9, 1, {1, 0, 0, 0, 0, 0, 0, 0, 1}, {pal[0], pal[2]})},
      {"rle8.bmp", BmpRle8(5, 2, pal, std::string("\x03\x01\x01\x02\x01\x03\x00\x00"
                                                   "\x00\x03\x03\x03\x02\x00\x00\x01", 16))},
      {"icon.ico", Ico({{4, 4, 24, IconDib(alpha, 24)}, {4, 4, 32, IconDib(alpha, 32)}})},
      {"png_in.ico", Ico({{4, 4, 32, Png(alpha)}})},
      {"alpha.webp", Webp(alpha)},
      {"huge.png", PngClaiming(100000, 100000)},
      {"empty.bin", std::string()},
  };
  size_t valid = files.size() - 2;
  for (size_t i = 0; i < valid; ++i) {
    const std::string& b = files[i].second;
    files.push_back({"cut_" + files[i].first, b.substr(0, b.size() / 2)});
  }
  for (const auto& [name, bytes] : files) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(f);
  }
  return 0;
}
