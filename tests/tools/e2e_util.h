// Helpers of the whole-document tests: running the pagivo program in a scratch folder,
// reading the pictures it writes, and rendering through the engine directly.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/colors.h"
#include "common/strings.h"
#include "engine/pagivo.h"
#include "platform/bitmap.h"

namespace e2e {

namespace fs = std::filesystem;

inline const std::string kData = std::string(PAGIVO_TEST_DATA) + "/e2e";

inline std::string Slurp(const fs::path& P) {
  std::ifstream F(P, std::ios::binary);
  std::ostringstream S;
  S << F.rdbuf();
  return S.str();
}

struct TRun {
  int Code = -1;  // exit code; -1 when the program died of a signal
  std::string Out, Err;
};

// Runs "pagivo ARGS" through the shell in Dir (ARGS already quoted as needed), under Wrapper
// when one is given (a command that runs the program, as strace does).
inline TRun Pagivo(const std::string& Args, const fs::path& Dir, const std::string& Wrapper = "") {
  fs::path OutF = Dir / ".stdout", ErrF = Dir / ".stderr";
  std::string Cmd = "cd '" + Dir.string() + "' && " + (Wrapper.empty() ? "" : Wrapper + " ") +
                    std::string(PAGIVO_BINARY) + " " + Args + " >'" + OutF.string() + "' 2>'" +
                    ErrF.string() + "'";
  int St = std::system(Cmd.c_str());
  TRun R;
  R.Code = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
  R.Out = Slurp(OutF);
  R.Err = Slurp(ErrF);
  fs::remove(OutF);
  fs::remove(ErrF);
  return R;
}

// A decoded picture: 0xRRGGBB per pixel.
struct TPicture {
  int W = 0, H = 0;
  std::vector<uint32_t> Px;
  uint32_t At(int X, int Y) const { return Px[size_t(Y) * W + X]; }
  bool operator==(const TPicture& O) const { return W == O.W && H == O.H && Px == O.Px; }
  // Rows [Y0, Y1) where some pixel differs from Background.
  std::vector<int> InkRows(uint32_t Background, int Y0 = 0, int Y1 = -1) const {
    std::vector<int> R;
    for (int Y = Y0; Y < (Y1 < 0 ? H : Y1); ++Y)
      for (int X = 0; X < W; ++X)
        if (At(X, Y) != Background) {
          R.push_back(Y);
          break;
        }
    return R;
  }
  // Whether some pixel of the rectangle satisfies Pred.
  bool Any(int X0, int Y0, int X1, int Y1, const std::function<bool(uint32_t)>& Pred) const {
    for (int Y = std::max(0, Y0); Y < std::min(H, Y1); ++Y)
      for (int X = std::max(0, X0); X < std::min(W, X1); ++X)
        if (Pred(At(X, Y))) return true;
    return false;
  }
};

inline bool ReadPng(const fs::path& P, TPicture& Out) {
  cairo_surface_t* S = cairo_image_surface_create_from_png(P.c_str());
  if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(S);
    return false;
  }
  cairo_surface_flush(S);
  Out.W = cairo_image_surface_get_width(S);
  Out.H = cairo_image_surface_get_height(S);
  Out.Px.clear();
  int Stride = cairo_image_surface_get_stride(S);
  const uint8_t* D = cairo_image_surface_get_data(S);
  for (int Y = 0; Y < Out.H; ++Y)
    for (int X = 0; X < Out.W; ++X)
      Out.Px.push_back(reinterpret_cast<const uint32_t*>(D + Y * Stride)[X] & 0xFFFFFF);
  cairo_surface_destroy(S);
  return true;
}

inline TPicture FromBitmap(pagivo::TBitmap& B) {
  TPicture P;
  P.W = B.Width();
  P.H = B.Height();
  for (int Y = 0; Y < P.H; ++Y) {
    const uint8_t* Row = B.ScanLine(Y);
    for (int X = 0; X < P.W; ++X)
      P.Px.push_back(uint32_t(Row[X * 3 + 2]) << 16 | uint32_t(Row[X * 3 + 1]) << 8 |
                     Row[X * 3]);
  }
  return P;
}

// Channels within Tol of each other.
inline bool Near(uint32_t A, uint32_t B, int Tol = 8) {
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 255) - int((B >> Shift) & 255)) > Tol) return false;
  return true;
}

// A test with its own scratch folder, removed afterwards.
struct TScratch : ::testing::Test {
  fs::path Dir;
  void SetUp() override {
    auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = std::string(Info->test_suite_name()) + "-" + Info->name();
    for (char& C : Name)
      if (C == '/') C = '_';
    Dir = fs::temp_directory_path() / ("pagivo-e2e-" + std::to_string(::getpid()) + "-" + Name);
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Write(const std::string& Name, const std::string& Bytes) {
    std::ofstream(Dir / Name, std::ios::binary) << Bytes;
  }
  void CopyData(const std::string& Name) {
    fs::copy_file(fs::path(kData) / Name, Dir / Name, fs::copy_options::overwrite_existing);
  }
  // Renders File at Width with white page and no page margins into a PNG and reads it back.
  TPicture Render(const std::string& File, int Width, const std::string& Extra = "") {
    TRun R = Pagivo("render '" + File + "' -w " + std::to_string(Width) +
                        " --background white --margin-width 0 --margin-height 0 " + Extra +
                        " -o out.png",
                    Dir);
    EXPECT_EQ(R.Code, 0) << R.Err;
    TPicture P;
    EXPECT_TRUE(ReadPng(Dir / "out.png", P)) << File;
    fs::remove(Dir / "out.png");
    return P;
  }
};

// An engine with a white page, no page margins and a viewport of Width pixels, with Html
// loaded (Reference names the document for relative names).
inline std::unique_ptr<pagivo::TnzoPagivo> Engine(const std::string& Html, int Width,
                                                  const std::string& Reference = "") {
  auto E = std::make_unique<pagivo::TnzoPagivo>();
  E->SetDefBackground(pagivo::clWhite);
  E->SetMarginWidth(0);
  E->SetMarginHeight(0);
  E->Width = Width;
  E->LoadFromString(pagivo::Utf8ToHt(Html), pagivo::Utf8ToHt(Reference));
  return E;
}

// The whole document laid out and painted at Width (at least MinHeight rows).
inline TPicture Paint(pagivo::TnzoPagivo& E, int Width, int MinHeight = 1) {
  int H = std::max(MinHeight, E.FullDisplaySize(Width).cy);
  std::unique_ptr<pagivo::TBitmap> B = E.MakeBitmap(0, Width, Width, H);
  if (!B) return {};
  return FromBitmap(*B);
}

}  // namespace e2e
