// The render and measure commands, run as a user runs them.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the built program through the shell and checks what a user would see: exit code, both
// output streams and the files left behind. RenderTest gives each test a fresh folder with a
// doc.html in it; Pagivo runs there and returns a TRun, and ReadPng loads a picture into a TPng
// for pixel checks. PDFs are turned into pictures by pdftoppm at 96 pixels per inch, so they can
// be held against the bitmap of the same document. Pagivo deletes its capture files before it
// returns, which Outputs relies on to list only what the program wrote.
struct TRun {
  int Code = -1;
  std::string Out, Err;
};

// Runs the pagivo program through the shell with Args (already quoted as needed).
TRun Pagivo(const std::string& Args, const fs::path& Dir) {
  fs::path OutF = Dir / ".stdout", ErrF = Dir / ".stderr";
  // Args goes in unquoted, so a test can add "< doc.html" or a pipe. The redirections then belong
  // to the last command of the pipe, and so does the exit code.
  std::string Cmd = "cd '" + Dir.string() + "' && " + std::string(PAGIVO_BINARY) + " " + Args +
                    " >'" + OutF.string() + "' 2>'" + ErrF.string() + "'";
  int St = std::system(Cmd.c_str());
  TRun R;
  // -1 means the shell itself did not exit normally. A program killed by a signal usually shows as
  // 128 plus the signal number, because the shell reports it that way.
  R.Code = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
  // Read as raw bytes, since standard output may be a whole PNG or PDF with zero bytes in it.
  auto Slurp = [](const fs::path& P) {
    std::ifstream F(P, std::ios::binary);
    std::ostringstream S;
    S << F.rdbuf();
    return S.str();
  };
  R.Out = Slurp(OutF);
  R.Err = Slurp(ErrF);
  fs::remove(OutF);
  fs::remove(ErrF);
  return R;
}

struct RenderTest : ::testing::Test {
  fs::path Dir;
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folder.
    Dir = fs::temp_directory_path() /
          ("pagivo-cli-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier run may have the same name.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Write("doc.html", "<html><body><p>Hello</p></body></html>");
  }
  void TearDown() override { fs::remove_all(Dir); }
  void Write(const std::string& Name, const std::string& Bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program is started.
    std::ofstream(Dir / Name, std::ios::binary) << Bytes;
  }
  // Files in the folder other than the inputs written by the test.
  std::vector<std::string> Outputs(std::initializer_list<std::string> Inputs) {
    std::vector<std::string> R;
    // Hidden names are listed as well, so a temporary file left behind counts as output. The order
    // of entries is unspecified.
    for (auto& E : fs::directory_iterator(Dir)) {
      std::string N = E.path().filename().string();
      if (std::find(Inputs.begin(), Inputs.end(), N) == Inputs.end()) R.push_back(N);
    }
    return R;
  }
};

struct TPng {
  int W = 0, H = 0;
  std::vector<uint32_t> Px;  // 0xRRGGBB
  // Rows follow each other from the top: with W = 120, At(115, 20) is element 20 * 120 + 115 =
  // 2515. There is no bounds check, so callers must stay inside W and H.
  uint32_t At(int X, int Y) const { return Px[Y * W + X]; }
};

// Returns false and leaves Out untouched if the file is missing or no PNG. Pixels are appended, so
// Out has to be a fresh TPng.
bool ReadPng(const fs::path& P, TPng& Out) {
  // On failure cairo returns a surface in an error state, not null, and that one has to be
  // destroyed too.
  cairo_surface_t* S = cairo_image_surface_create_from_png(P.c_str());
  if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(S);
    return false;
  }
  // cairo asks for a flush before the pixel memory is read directly.
  cairo_surface_flush(S);
  Out.W = cairo_image_surface_get_width(S);
  Out.H = cairo_image_surface_get_height(S);
  int Stride = cairo_image_surface_get_stride(S);
  const uint8_t* D = cairo_image_surface_get_data(S);
  // A row may be longer in memory than W pixels, so each one is reached through the stride, which
  // is in bytes. The mask drops the top byte and leaves 0xRRGGBB.
  for (int Y = 0; Y < Out.H; ++Y)
    for (int X = 0; X < Out.W; ++X)
      Out.Px.push_back(reinterpret_cast<const uint32_t*>(D + Y * Stride)[X] & 0xFFFFFF);
  cairo_surface_destroy(S);
  return true;
}

}  // namespace

TEST_F(RenderTest, PngAndPdfOfTheSameDocumentAgree) {
  TRun A = Pagivo("render doc.html -w 120 --height 40 --background '#336699' -o out.png", Dir);
  ASSERT_EQ(A.Code, 0) << A.Err;
  TRun B = Pagivo("render doc.html -w 120 --height 40 --background '#336699' -o out.pdf", Dir);
  ASSERT_EQ(B.Code, 0) << B.Err;
  TPng Png;
  ASSERT_TRUE(ReadPng(Dir / "out.png", Png));
  EXPECT_EQ(Png.W, 120);
  EXPECT_EQ(Png.H, 40);
  EXPECT_EQ(Png.At(115, 20), 0x336699u);  // in the right margin: never under text

  // The PDF page has the same size (at 96 pixels per inch) and, rasterised, the same pixels.
  int St = std::system(("cd '" + Dir.string() +
                        "' && pdfinfo out.pdf | grep -q 'Page size: *90 x 30 pts' && "
                        "pdftoppm -r 96 -png -singlefile out.pdf raster")
                           .c_str());
  // The chain is joined by &&, so a wrong page size fails here as well. 120 by 40 pixels at 96 per
  // inch are 90 by 30 points.
  ASSERT_EQ(St, 0) << "page size or rasterising";
  TPng Raster;
  ASSERT_TRUE(ReadPng(Dir / "raster.png", Raster));
  ASSERT_EQ(Raster.W, 120);
  ASSERT_EQ(Raster.H, 40);
  // The points lie near two corners and in the right margin, where plain background is expected.
  // Each colour channel may differ by 2, for rounding in the rasteriser.
  for (auto [X, Y] : {std::pair{1, 1}, {115, 20}, {118, 38}}) {
    uint32_t P = Raster.At(X, Y), Q = Png.At(X, Y);
    for (int Shift : {0, 8, 16})
      EXPECT_NEAR(int((P >> Shift) & 255), int((Q >> Shift) & 255), 2) << X << "," << Y;
  }
}

namespace {
// The box around the pixels darker than mid-grey; empty (Right < Left) when there are none.
struct TInk {
  // The start values lie beyond any picture, so the first dark pixel sets all four sides.
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};
TInk InkBox(const TPng& P) {
  TInk B;
  for (int Y = 0; Y < P.H; ++Y)
    for (int X = 0; X < P.W; ++X) {
      uint32_t C = P.At(X, Y);
      // The sum of the three channels is compared with 384: 0x7F7F7F adds up to 381 and counts as
      // ink, 0x808080 to 384 and does not.
      if (((C >> 16) & 255) + ((C >> 8) & 255) + (C & 255) < 3 * 128) {
        B.Left = std::min(B.Left, X);
        B.Top = std::min(B.Top, Y);
        B.Right = std::max(B.Right, X);
        B.Bottom = std::max(B.Bottom, Y);
      }
    }
  return B;
}
}  // namespace

TEST_F(RenderTest, TextInThePdfStaysTextWhereTheBitmapHasIt) {
  Write("text.html", "<html><body><p>Hello world</p></body></html>");
  ASSERT_EQ(Pagivo("render text.html -w 300 -o text.png", Dir).Code, 0);
  // --single-page makes one page as large as the document instead of cutting it into paper pages,
  // so the raster below can have the bitmap's size.
  TRun R = Pagivo("render text.html -w 300 --single-page -o text.pdf", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  // The PDF goes straight into pdftotext, so Text.Out is the extracted text. A "-" has no
  // extension to tell the format, hence --format.
  TRun Text = Pagivo("render text.html -w 300 --single-page -o - --format pdf | pdftotext - -", Dir);
  EXPECT_NE(Text.Out.find("Hello world"), std::string::npos) << Text.Out;
  ASSERT_EQ(std::system(("cd '" + Dir.string() +
                         "' && pdftoppm -r 96 -png -singlefile text.pdf raster")
                            .c_str()),
            0);
  TPng Png, Raster;
  ASSERT_TRUE(ReadPng(Dir / "text.png", Png));
  ASSERT_TRUE(ReadPng(Dir / "raster.png", Raster));
  EXPECT_EQ(Raster.W, Png.W);
  EXPECT_EQ(Raster.H, Png.H);
  // The boxes around the text are compared, not the pixels, because two renderers smooth glyph
  // edges differently.
  TInk A = InkBox(Png), B = InkBox(Raster);
  // Two empty boxes would agree on all four sides, so blank pictures have to be ruled out first.
  ASSERT_GE(A.Right, A.Left) << "no text painted in the bitmap";
  EXPECT_NEAR(A.Left, B.Left, 2);
  EXPECT_NEAR(A.Top, B.Top, 2);
  EXPECT_NEAR(A.Right, B.Right, 2);
  EXPECT_NEAR(A.Bottom, B.Bottom, 2);
}

TEST_F(RenderTest, ColourOptions) {
  // The inner quotes are for the shell, to which #, blanks and parentheses mean something. The
  // short form doubles each digit: #f00 is 0xFF0000.
  struct Case {
    const char* Colour;
    uint32_t Pixel;
  } Cases[] = {{"'#336699'", 0x336699}, {"'#f00'", 0xFF0000}, {"navy", 0x000080},
               {"LightGray", 0xD3D3D3}, {"'rgb(1, 2, 3)'", 0x010203}};
  for (auto& C : Cases) {
    TRun R = Pagivo(std::string("render doc.html -w 8 --height 4 -o out.png --background ") +
                        C.Colour,
                    Dir);
    ASSERT_EQ(R.Code, 0) << C.Colour << ": " << R.Err;
    TPng Png;
    ASSERT_TRUE(ReadPng(Dir / "out.png", Png));
    EXPECT_EQ(Png.At(4, 2), C.Pixel) << C.Colour;
  }
}

TEST_F(RenderTest, DefaultsAreThoseOfTheReportObject) {
  TRun R = Pagivo("render doc.html -w 30 -o out.png", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  TPng Png;
  ASSERT_TRUE(ReadPng(Dir / "out.png", Png));
  EXPECT_EQ(Png.W, 30);
  // The height follows from the document and the fonts present, so only a lower bound is certain.
  EXPECT_GE(Png.H, 1);
  EXPECT_EQ(Png.At(15, 0), 0xFFFFFFu);  // white background
}

TEST_F(RenderTest, FormatOptionAndStandardStreams) {
  TRun R = Pagivo("render - -w 16 --height 8 --format png -o - < doc.html", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  // The captured bytes have to form a readable PNG: any message printed ahead of them would spoil
  // the file's signature.
  Write("piped.png", R.Out);
  TPng Png;
  ASSERT_TRUE(ReadPng(Dir / "piped.png", Png));
  EXPECT_EQ(Png.W, 16);
  EXPECT_EQ(Png.H, 8);
  TRun M = Pagivo("measure - -w 200 < doc.html", Dir);
  EXPECT_EQ(M.Code, 0) << M.Err;
  int W = -1, H = -1;
  // If the output ends before a second number, H keeps its -1 and fails the check below.
  std::istringstream(M.Out) >> W >> H;
  EXPECT_GE(W, 0);
  EXPECT_GE(H, 0);
  EXPECT_EQ(M.Out.back(), '\n');
}

TEST_F(RenderTest, ErrorsLeaveNoOutputFile) {
  Write("tall.html", "<div style=\"height: 40000px\"></div>");
  // Code 2 stands for a command line that is not accepted, 1 for a run that fails later, as with a
  // missing file. An empty Err leaves the wording open, but exactly one line is still required.
  struct Case {
    std::string Args;
    int Code;
    std::string Err;  // the whole of standard error, when given
  } Cases[] = {
      // The engine refuses a document taller than a picture can be, with its own message.
      {"render tall.html -w 10 -o out.png", 1, "pagivo render: Vertical Height exceeds 32767\n"},
      {"render tall.html -w 10 --single-page -o out.pdf", 1, ""},
      // --height says the same range in its help and its error.
      {"render doc.html -w 10 --height 32768 -o out.png", 2,
       "pagivo render: option '--height' needs a whole number from 1 to 32767, not '32768' "
       "(see 'pagivo render --help')\n"},
      {"render doc.html -w 10 --top 5000 -o out.png", 1, ""},
      {"render doc.html -w 10 --top 5000 --height 10 -o out.pdf", 1, ""},
      {"render '' -w 10 -o out.png", 2, ""},
      // One page number in a name of PNG pages, written as %d or %0Nd.
      {"render doc.html -o 'p%dq%d.png'", 2, ""},
      {"render doc.html -o 'p%5d.png'", 2, ""},
      {"measure '' -w 10", 2, ""},
      {"render missing.html -w 10 -o out.png", 1,
       "pagivo render: Can't locate file '" + (Dir / "missing.html").string() + "'.\n"},
      {"measure missing.html -w 10", 1,
       "pagivo measure: Can't locate file '" + (Dir / "missing.html").string() + "'.\n"},
      {"render doc.html -w 10", 2, ""},
      {"render doc.html -w 0 -o out.png", 2, ""},
      {"render doc.html -w 10 -o out.gif", 2, ""},
      {"render doc.html -w 10 --format bmp -o out.png", 2, ""},
      {"render doc.html -w 10 --background nocolour -o out.png", 2, ""},
      {"render doc.html -w 10 --background 336699 -o out.png", 2, ""},
      // Only the lengths --help names: #RGB and #RRGGBB.
      {"render doc.html -w 10 --background '#12' -o out.png", 2, ""},
      {"render doc.html -w 10 --background '#1234' -o out.png", 2, ""},
      {"render doc.html -w 10 --background '#12345' -o out.png", 2, ""},
      {"render doc.html -w 10 --background '#12345g' -o out.png", 2, ""},
      {"render doc.html -w 10 --background transparent -o out.png", 2, ""},
      {"render doc.html -w 10 --font-size 0 -o out.png", 2, ""},
      {"render doc.html -w 10 --bogus -o out.png", 2, ""},
      {"render doc.html other.html -w 10 -o out.png", 2, ""},
  };
  for (auto& C : Cases) {
    TRun R = Pagivo(C.Args, Dir);
    EXPECT_EQ(R.Code, C.Code) << C.Args << ": " << R.Err;
    if (!C.Err.empty()) {
      EXPECT_EQ(R.Err, C.Err) << C.Args;
    }
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << C.Args << ": " << R.Err;
    // All cases share one folder, and nothing but the two inputs may be in it after each run.
    EXPECT_EQ(Outputs({"doc.html", "tall.html"}), std::vector<std::string>{}) << C.Args;
  }
}

TEST_F(RenderTest, TopPastTheEndIsRefusedAndTopInsideRendersTheRest) {
  TRun M = Pagivo("measure doc.html -w 50", Dir);
  int W = 0, H = 0;
  std::istringstream(M.Out) >> W >> H;
  // The height depends on the fonts, so it is measured, not assumed. More than 2 is needed for H -
  // 2 below to be a positive offset.
  ASSERT_GT(H, 2) << M.Err;
  // Rows count from 0, so H is the first offset past the end. With a height of 34, --top 34 is
  // refused while --top 32 leaves a picture 2 pixels high.
  TRun Past = Pagivo("render doc.html -w 50 --top " + std::to_string(H) + " -o out.png", Dir);
  EXPECT_EQ(Past.Code, 1);
  EXPECT_EQ(Past.Err, "pagivo render: '--top " + std::to_string(H) +
                          "' is past the end of the document (" + std::to_string(H) +
                          " pixels tall)\n");
  TRun Inside = Pagivo("render doc.html -w 50 --top " + std::to_string(H - 2) + " -o out.png", Dir);
  ASSERT_EQ(Inside.Code, 0) << Inside.Err;
  TPng Png;
  ASSERT_TRUE(ReadPng(Dir / "out.png", Png));
  EXPECT_EQ(Png.H, 2);
}

TEST_F(RenderTest, UnreadableInputsDoNotCrash) {
  std::string Binary;
  // The bytes look random but are the same on every run: 13, 252, 235 and so on. As 7919 is odd,
  // every 256 steps go through all byte values once.
  for (int I = 0; I < 20000; ++I) Binary.push_back(char((I * 7919 + 13) % 256));
  Write("empty.html", "");
  Write("binary.html", Binary);
  Write("nul.txt", std::string(100, '\0'));
  // The input ends inside an attribute value, with the quote and the tag still open.
  Write("truncated.html", "<html><body><p class=\"a");
  for (std::string In : {"empty.html", "binary.html", "nul.txt", "truncated.html"}) {
    TRun R = Pagivo("render " + In + " -w 50 -o out.png", Dir);
    EXPECT_EQ(R.Code, 0) << In << ": " << R.Err;
    TPng Png;
    EXPECT_TRUE(ReadPng(Dir / "out.png", Png)) << In;
    TRun M = Pagivo("measure " + In + " -w 50", Dir);
    EXPECT_EQ(M.Code, 0) << In << ": " << M.Err;
  }
}

TEST_F(RenderTest, HelpExplainsEveryOption) {
  TRun R = Pagivo("render --help", Dir);
  EXPECT_EQ(R.Code, 0);
  // Besides options the list holds header and footer placeholders and some wording of the help. It
  // is kept by hand, so a new option is covered only once it is added here.
  for (const char* Opt : {"--width", "--output", "--format", "--top", "--height", "--background",
                          "--font", "--pre-font", "--font-size", "--font-color", "--link-color",
                          "--margin-width", "--margin-height", "--codepage", "--allow-root",
                          "--server-root", "--page-size", "--landscape", "--page-margin",
                          "--header-html", "--footer-html", "--header-spacing", "--single-page",
                          "--quiet", "[Page]", "[TotalPages]", "[Title]", "[Date]", "[Url]",
                          "scaled down", "%03d", "@page"})
    EXPECT_NE(R.Out.find(Opt), std::string::npos) << Opt;
  TRun M = Pagivo("measure --help", Dir);
  EXPECT_EQ(M.Code, 0);
  EXPECT_NE(M.Out.find("--width"), std::string::npos);
  EXPECT_NE(M.Out.find("--allow-root"), std::string::npos);
  TRun All = Pagivo("--help", Dir);
  EXPECT_NE(All.Out.find("render"), std::string::npos);
  EXPECT_NE(All.Out.find("measure"), std::string::npos);
}
