// Helpers of the interface tests: a scratch folder, decoding PNG bytes, pixels of RGBA buffers.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace apitest {

namespace fs = std::filesystem;

inline const fs::path kResources = fs::path(PAGIVO_TEST_DATA) / "resources";

// A fresh folder under the system's temporary folder, removed after the test.
struct TScratch : ::testing::Test {
  fs::path Dir;
  void SetUp() override {
    std::string T = (fs::temp_directory_path() / "pagivo-api-XXXXXX").string();
    std::vector<char> B(T.begin(), T.end());
    B.push_back(0);
    ASSERT_NE(mkdtemp(B.data()), nullptr);
    Dir = B.data();
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Write(const fs::path& P, const std::string& Bytes) {
    fs::create_directories((Dir / P).parent_path());
    std::ofstream(Dir / P, std::ios::binary) << Bytes;
  }
};

// 0xRRGGBB of every pixel of a PNG; W and H 0 when the bytes are no PNG.
struct TPicture {
  int W = 0, H = 0;
  std::vector<uint32_t> Px;
  uint32_t At(int X, int Y) const { return Px[size_t(Y) * W + X]; }
};

inline TPicture DecodePng(const std::vector<uint8_t>& Bytes) {
  struct TReader {
    const std::vector<uint8_t>* B;
    size_t Pos = 0;
  } R{&Bytes};
  auto Read = [](void* C, unsigned char* D, unsigned int N) -> cairo_status_t {
    auto* Rd = static_cast<TReader*>(C);
    if (Rd->Pos + N > Rd->B->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy(Rd->B->begin() + long(Rd->Pos), Rd->B->begin() + long(Rd->Pos + N), D);
    Rd->Pos += N;
    return CAIRO_STATUS_SUCCESS;
  };
  TPicture P;
  cairo_surface_t* S = cairo_image_surface_create_from_png_stream(Read, &R);
  if (cairo_surface_status(S) == CAIRO_STATUS_SUCCESS) {
    P.W = cairo_image_surface_get_width(S);
    P.H = cairo_image_surface_get_height(S);
    const unsigned char* D = cairo_image_surface_get_data(S);
    int Stride = cairo_image_surface_get_stride(S);
    for (int Y = 0; Y < P.H; ++Y)
      for (int X = 0; X < P.W; ++X)
        P.Px.push_back(reinterpret_cast<const uint32_t*>(D + Y * Stride)[X] & 0xFFFFFF);
  }
  cairo_surface_destroy(S);
  return P;
}

// The text of a PDF by poppler's pdftotext; empty when the tool is missing.
inline std::string PdfText(const std::vector<uint8_t>& Pdf, const fs::path& Dir) {
  fs::path In = Dir / "text-of.pdf", Out = Dir / "text-of.txt";
  std::ofstream(In, std::ios::binary).write(reinterpret_cast<const char*>(Pdf.data()),
                                            std::streamsize(Pdf.size()));
  std::string Cmd = "pdftotext -layout '" + In.string() + "' '" + Out.string() + "' 2>/dev/null";
  if (std::system(Cmd.c_str()) != 0) return std::string();
  std::ifstream F(Out);
  std::ostringstream S;
  S << F.rdbuf();
  return S.str();
}

inline bool StartsWith(const std::vector<uint8_t>& B, const std::string& Head) {
  return B.size() >= Head.size() && std::equal(Head.begin(), Head.end(), B.begin());
}

}  // namespace apitest
