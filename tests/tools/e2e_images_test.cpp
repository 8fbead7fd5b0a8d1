// Pictures through the whole path: pagivo render of pages with PNG, JPEG and GIF pictures,
// tiled backgrounds and missing pictures, checked at chosen points of the picture written.
#include "e2e_util.h"

using namespace e2e;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t Crc32(const std::string& S) {
  uint32_t C = 0xFFFFFFFF;
  for (unsigned char B : S) {
    C ^= B;
    for (int K = 0; K < 8; ++K) C = (C >> 1) ^ (0xEDB88320u & (0u - (C & 1)));
  }
  return ~C;
}

bool IsOrange(uint32_t C) { return (C >> 16) > 0xE0 && ((C >> 8) & 255) > 0x80 && ((C >> 8) & 255) < 0xD0 && (C & 255) < 0x40; }

// The 2 x 2 tile repeats: every pixel of the area equals the one two pixels right and below,
// and the area holds both of the tile's colours.
void ExpectTiled(const TPicture& P, int X0, int Y0, int X1, int Y1) {
  bool Orange = false, White = false;
  for (int Y = Y0; Y < Y1; ++Y)
    for (int X = X0; X < X1; ++X) {
      ASSERT_EQ(P.At(X, Y), P.At(X + 2, Y)) << X << "," << Y;
      ASSERT_EQ(P.At(X, Y), P.At(X, Y + 2)) << X << "," << Y;
      Orange |= IsOrange(P.At(X, Y));
      White |= P.At(X, Y) == kWhite;
    }
  EXPECT_TRUE(Orange && White) << "both colours of the tile at " << X0 << "," << Y0;
}

}  // namespace

struct E2eImages : TScratch {
  void SetUp() override {
    TScratch::SetUp();
    for (auto F : {"alpha.png", "blue.jpg", "hole.gif", "tile.png", "pictures.html"}) CopyData(F);
  }
};

TEST_F(E2eImages, TiledPageBackground) {
  TPicture P = Render("pictures.html", 200);
  ASSERT_EQ(P.W, 200);
  ASSERT_GE(P.H, 200);
  ExpectTiled(P, 150, 50, 160, 60);    // beside the JPEG row, no division background
  ExpectTiled(P, 100, 185, 110, 195);  // the last row
  EXPECT_EQ(P.At(150, 20), 0x00FFFFu) << "a division's colour covers the page's tiles";
}

TEST_F(E2eImages, BlockBackgroundImageTilesItsBox) {
  Write("doc.html", "<html><body style='margin:0'><div style=\"height:20px;"
                    "background-image:url('tile.png')\"></div>"
                    "<div style='height:20px'></div></body></html>");
  TPicture P = Render("doc.html", 100);
  ASSERT_GE(P.H, 40);
  ExpectTiled(P, 0, 0, 90, 16);
  EXPECT_EQ(P.At(50, 30), kWhite) << "below the box the page shows";
}

TEST_F(E2eImages, EachKindOfPictureAtItsPlace) {
  TPicture P = Render("pictures.html", 200);
  ASSERT_GE(P.H, 200);
  // PNG with alpha over cyan: opaque red, then red at half alpha blended with cyan.
  EXPECT_TRUE(Near(P.At(5, 15), 0xFF0000)) << std::hex << P.At(5, 15);
  EXPECT_TRUE(Near(P.At(30, 15), 0x808080, 12)) << std::hex << P.At(30, 15);
  EXPECT_EQ(P.At(45, 15), 0x00FFFFu) << "right of the picture";
  // JPEG: blue.
  EXPECT_TRUE(Near(P.At(20, 55), 0x0000FF, 24)) << std::hex << P.At(20, 55);
  // GIF over magenta: green round a transparent hole.
  EXPECT_TRUE(Near(P.At(5, 85), 0x00FF00)) << std::hex << P.At(5, 85);
  EXPECT_EQ(P.At(20, 95), 0xFF00FFu) << "the hole shows the division's colour";
  EXPECT_TRUE(Near(P.At(35, 105), 0x00FF00)) << std::hex << P.At(35, 105);
  // Missing picture: a 60 x 30 box with its text or a placeholder, not the page's tiles.
  EXPECT_TRUE(P.Any(0, 120, 60, 150, [](uint32_t C) { return C != kWhite && !IsOrange(C); }));
  // The JPEG stretched to 80 x 20.
  EXPECT_TRUE(Near(P.At(75, 175), 0x0000FF, 24)) << std::hex << P.At(75, 175);
  EXPECT_FALSE(Near(P.At(85, 175), 0x0000FF, 24)) << "80 wide";
  EXPECT_FALSE(Near(P.At(40, 182), 0x0000FF, 24)) << "20 high";
}

TEST_F(E2eImages, SizesFromAttributesStyleAndPercentages) {
  // A 40 x 30 picture: sizes through the engine at a 400-pixel viewport.
  struct TCase {
    const char* Img;
    int W, H;
  } Cases[] = {
      {"<img src=blue.jpg>", 40, 30},
      {"<img src=blue.jpg width=80>", 80, 60},
      {"<img src=blue.jpg height=60>", 80, 60},
      {"<img src=blue.jpg width=100 height=10>", 100, 10},
      {"<img src=blue.jpg width='50%'>", 200, 150},
      {"<img src=blue.jpg style='width:20px;height:20px'>", 20, 20},
      {"<img src=missing.png width=50 height=40 alt=gone>", 50, 40},
  };
  for (const TCase& C : Cases) {
    auto E = Engine(std::string("<body style='margin:0'>") + C.Img + "</body>", 400,
                    (Dir / "doc.html").string());
    TPicture P = Paint(*E, 400, 200);
    // The picture's box: the extent of everything that differs from the white page.
    int W = 0, H = 0;
    for (int Y = 0; Y < P.H; ++Y)
      for (int X = 0; X < P.W; ++X)
        if (P.At(X, Y) != kWhite) {
          W = std::max(W, X + 1);
          H = std::max(H, Y + 1);
        }
    EXPECT_EQ(W, C.W) << C.Img;
    EXPECT_EQ(H, C.H) << C.Img;
  }
}

TEST_F(E2eImages, BrokenPicturesNeverStopThePage) {
  // A zero-byte file, a PNG with its pixel data cut, a PNG header claiming 100000 x 100000
  // pixels and bytes that are no picture; each as an img and as a background.
  std::string Png = Slurp(Dir / "alpha.png");
  Write("empty.png", "");
  Write("cut.png", Png.substr(0, Png.size() / 2));
  std::string Huge = Png.substr(0, 33);
  for (int I : {16, 20}) {  // width and height in the IHDR chunk
    Huge[I] = 0; Huge[I + 1] = 1; Huge[I + 2] = char(0x86); Huge[I + 3] = char(0xA0);
  }
  uint32_t Crc = Crc32(Huge.substr(12, 17));  // the chunk's type and data
  for (int K = 0; K < 4; ++K) Huge[29 + K] = char(Crc >> (24 - 8 * K));
  Write("huge.png", Huge + Png.substr(33));
  Write("junk.gif", "GIF89a\xFF\xFF\xFF\xFF garbage");
  for (auto F : {"empty.png", "cut.png", "huge.png", "junk.gif"}) {
    Write("doc.html", std::string("<html><body background='") + F +
                          "' style='margin:0'><img src='" + F +
                          "' alt=x><div style=\"height:10px;background:url('" + F +
                          "') #00FF00\"></div></body></html>");
    TRun R = Pagivo("render doc.html -w 100 --margin-width 0 --margin-height 0 -o out.png", Dir);
    ASSERT_EQ(R.Code, 0) << F << ": " << R.Err;
    TPicture P;
    ASSERT_TRUE(ReadPng(Dir / "out.png", P)) << F;
    EXPECT_TRUE(P.Any(0, 0, 100, P.H, [](uint32_t C) { return C == 0x00FF00; }))
        << F << ": the division's colour stands in for its picture";
  }
}

namespace {

struct TBox {
  int L = 1 << 30, T = 1 << 30, R = -1, B = -1;  // R and B exclusive
  bool Empty() const { return R < 0; }
  int W() const { return R - L; }
  int H() const { return B - T; }
};

// The bounding box of the pixels of [X0, X1) that satisfy Pred.
TBox BoxOf(const TPicture& P, const std::function<bool(uint32_t)>& Pred, int X0 = 0,
           int X1 = -1) {
  TBox Box;
  for (int Y = 0; Y < P.H; ++Y)
    for (int X = X0; X < (X1 < 0 ? P.W : X1); ++X)
      if (Pred(P.At(X, Y))) {
        Box.L = std::min(Box.L, X), Box.T = std::min(Box.T, Y);
        Box.R = std::max(Box.R, X + 1), Box.B = std::max(Box.B, Y + 1);
      }
  return Box;
}

bool IsBlue(uint32_t C) { return Near(C, 0x0000FF, 24); }

}  // namespace

TEST_F(E2eImages, FramesFromTheBorderAttributeAndStyleTakeRoom) {
  // The 40 x 30 blue JPEG framed: by the border attribute in the text colour, by a CSS border
  // (in a line: as the element's inline box; floating: by the image itself).
  struct TCase {
    const char* Html;
    uint32_t Frame;
    int Width;  // of the frame on every side; 0: no pixel of the frame colour at all
  } Cases[] = {
      {"<p style='color:#00FF00'><img src=blue.jpg border=3>", 0x00FF00, 3},
      {"<p style='color:#00FF00'><a href=x style='color:#00FF00'><img src=blue.jpg border=1></a>",
       0x00FF00, 1},
      {"<p>Text <img src=blue.jpg style='border:2px solid #FF0000'> text", 0xFF0000, 2},
      {"<p><img src=blue.jpg style='float:left;border:4px solid #FF0000'>Text beside", 0xFF0000,
       4},
      {"<p style='color:#00FF00'><img src=blue.jpg border=3 style='border-style:none'>",
       0x00FF00, 0},
      {"<p>Text <img src=blue.jpg style='border-style:solid;border-color:#FF0000'> text",
       0xFF0000, 4},  // medium
      {"<p style='color:#00FF00'><a href=x style='color:#00FF00'><img src=blue.jpg></a>",
       0x00FF00, 0},  // a link adds no frame of its own
  };
  for (const TCase& C : Cases) {
    auto E = Engine(std::string("<body style='margin:0'>") + C.Html + "</body>", 300,
                    (Dir / "doc.html").string());
    TPicture P = Paint(*E, 300, 100);
    TBox Picture = BoxOf(P, IsBlue);
    ASSERT_EQ(Picture.W(), 40) << C.Html;
    ASSERT_EQ(Picture.H(), 30) << C.Html;
    TBox Frame = BoxOf(P, [&](uint32_t X) { return X == C.Frame; }, 0, Picture.R + 10);
    if (C.Width == 0) {
      EXPECT_TRUE(Frame.Empty()) << C.Html;
      continue;
    }
    EXPECT_EQ(Frame.L, Picture.L - C.Width) << C.Html;
    EXPECT_EQ(Frame.T, Picture.T - C.Width) << C.Html;
    EXPECT_EQ(Frame.R, Picture.R + C.Width) << C.Html;
    EXPECT_EQ(Frame.B, Picture.B + C.Width) << C.Html;
    // Every side is drawn all along.
    for (int K = 0; K < C.Width; ++K) {
      EXPECT_EQ(P.At(Picture.L - 1 - K, Picture.T + 15), C.Frame) << C.Html;
      EXPECT_EQ(P.At(Picture.R + K, Picture.T + 15), C.Frame) << C.Html;
      EXPECT_EQ(P.At(Picture.L + 20, Picture.T - 1 - K), C.Frame) << C.Html;
      EXPECT_EQ(P.At(Picture.L + 20, Picture.B + K), C.Frame) << C.Html;
    }
  }
}

TEST_F(E2eImages, PaddingLiesBetweenThePictureAndItsFrame) {
  // The 40 x 30 blue JPEG with padding (top, right, bottom, left) inside its frame; the text
  // beside it stays off the padding and the frame.
  struct TCase {
    const char* Html;
    uint32_t Frame;
    int Width;  // of the frame
    int PT, PR, PB, PL;
    uint32_t Inside;  // the colour of the padding
  } Cases[] = {
      {"<p>MM<img src=blue.jpg style='border:2px solid #FF0000;padding:5px'>MM", 0xFF0000, 2,
       5, 5, 5, 5, kWhite},
      {"<p>MM<img src=blue.jpg style='border:1px solid #FF0000;padding:2px 6px 4px 8px;"
       "background-color:#FFFF00'>MM",
       0xFF0000, 1, 2, 6, 4, 8, 0xFFFF00u},
      {"<p style='color:#00FF00'><b style='color:#000000'>MM</b><img src=blue.jpg border=3 "
       "style='padding:4px'><b style='color:#000000'>MM</b>",
       0x00FF00, 3, 4, 4, 4, 4, kWhite},
      {"<p>MM<img src=blue.jpg style='float:left;border:2px solid #FF0000;padding:3px 6px'>"
       "MM text beside",
       0xFF0000, 2, 3, 6, 3, 6, kWhite},
      {"<p style='color:#00FF00'><a href=x style='color:#00FF00'><img src=blue.jpg border=1 "
       "style='padding:3px'></a><b style='color:#000000'>MM</b>",
       0x00FF00, 1, 3, 3, 3, 3, kWhite},
  };
  auto Text = [](uint32_t C) { return C != kWhite && Near(C, 0, 100); };  // black text
  for (const TCase& C : Cases) {
    auto E = Engine(std::string("<body style='margin:0'>") + C.Html + "</body>", 300,
                    (Dir / "doc.html").string());
    TPicture P = Paint(*E, 300, 100);
    TBox Picture = BoxOf(P, IsBlue);
    ASSERT_EQ(Picture.W(), 40) << C.Html;
    ASSERT_EQ(Picture.H(), 30) << C.Html;
    TBox Frame = BoxOf(P, [&](uint32_t X) { return X == C.Frame; }, 0, Picture.R + 20);
    EXPECT_EQ(Frame.L, Picture.L - C.PL - C.Width) << C.Html;
    EXPECT_EQ(Frame.T, Picture.T - C.PT - C.Width) << C.Html;
    EXPECT_EQ(Frame.R, Picture.R + C.PR + C.Width) << C.Html;
    EXPECT_EQ(Frame.B, Picture.B + C.PB + C.Width) << C.Html;
    // The padding is the box's own colour all round, the frame is solid outside it.
    const int MidX = Picture.L + 20, MidY = Picture.T + 15;
    for (int K = 0; K < C.PL; ++K) EXPECT_EQ(P.At(Picture.L - 1 - K, MidY), C.Inside) << C.Html;
    for (int K = 0; K < C.PR; ++K) EXPECT_EQ(P.At(Picture.R + K, MidY), C.Inside) << C.Html;
    for (int K = 0; K < C.PT; ++K) EXPECT_EQ(P.At(MidX, Picture.T - 1 - K), C.Inside) << C.Html;
    for (int K = 0; K < C.PB; ++K) EXPECT_EQ(P.At(MidX, Picture.B + K), C.Inside) << C.Html;
    EXPECT_EQ(P.At(Picture.L - C.PL - 1, MidY), C.Frame) << C.Html;
    EXPECT_EQ(P.At(Picture.R + C.PR, MidY), C.Frame) << C.Html;
    EXPECT_EQ(P.At(MidX, Picture.T - C.PT - 1), C.Frame) << C.Html;
    EXPECT_EQ(P.At(MidX, Picture.B + C.PB), C.Frame) << C.Html;
    TBox After = BoxOf(P, Text, Frame.R, P.W);
    ASSERT_FALSE(After.Empty()) << C.Html;
    EXPECT_GE(After.L, Frame.R) << C.Html;
    TBox Before = BoxOf(P, Text, 0, Frame.L);
    if (!Before.Empty()) {
      EXPECT_LE(Before.R, Frame.L) << C.Html;
    }
  }
}

TEST_F(E2eImages, PhotosTakenSidewaysAreShownUpright) {
  // The 40 x 30 JPEG with an Exif orientation of 6 (turn a quarter clockwise): 30 x 40.
  const std::string Jpeg = Slurp(Dir / "blue.jpg");
  const std::string Tiff("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0",
                         26);
  const std::string Payload = std::string("Exif\0\0", 6) + Tiff;
  std::string Seg("\xFF\xE1", 2);
  Seg += char(0), Seg += char(Payload.size() + 2);
  Write("turned.jpg", Jpeg.substr(0, 2) + Seg + Payload + Jpeg.substr(2));
  struct TCase {
    const char* Img;
    int W, H;
  } Cases[] = {{"<img src=turned.jpg>", 30, 40}, {"<img src=turned.jpg width=60>", 60, 80}};
  for (const TCase& C : Cases) {
    auto E = Engine(std::string("<body style='margin:0'>") + C.Img + "</body>", 300,
                    (Dir / "doc.html").string());
    TPicture P = Paint(*E, 300, 120);
    TBox Picture = BoxOf(P, IsBlue);
    EXPECT_EQ(Picture.W(), C.W) << C.Img;
    EXPECT_EQ(Picture.H(), C.H) << C.Img;
  }
}

TEST_F(E2eImages, TextAroundAnImageKeepsItsFontAndStaysOffTheFrame) {
  auto E = Engine("<body style='margin:0'><p style='color:#FF00FF;font-size:20pt'>MM"
                  "<img src=blue.jpg style='border:3px solid #FF0000'>MM</p></body>",
                  300, (Dir / "doc.html").string());
  TPicture P = Paint(*E, 300, 100);
  TBox Picture = BoxOf(P, IsBlue);
  ASSERT_EQ(Picture.W(), 40);
  auto Magenta = [](uint32_t C) { return Near(C, 0xFF00FF, 60); };
  TBox Before = BoxOf(P, Magenta, 0, Picture.L);
  TBox After = BoxOf(P, Magenta, Picture.R, P.W);
  ASSERT_FALSE(Before.Empty());
  ASSERT_FALSE(After.Empty());
  EXPECT_LE(Before.R, Picture.L - 3) << "text before the frame";
  EXPECT_GE(After.L, Picture.R + 3) << "text after the frame";
  EXPECT_EQ(After.W(), Before.W()) << "the same text in the same font on both sides";
  EXPECT_EQ(After.H(), Before.H());
}

TEST_F(E2eImages, PixelLimitOption) {
  // The 40 x 30 JPEG has 1200 pixels: a limit below that shows the broken-picture sign.
  Write("doc.html", "<html><body style='margin:0'><img src=blue.jpg></body></html>");
  struct TCase {
    const char* Option;
    bool Blue;
  } Cases[] = {{"", true}, {"--max-picture-pixels 1200", true}, {"--max-picture-pixels 1199", false}};
  for (const TCase& C : Cases) {
    TPicture P = Render("doc.html", 100, C.Option);
    ASSERT_GT(P.H, 0) << C.Option;
    EXPECT_EQ(!BoxOf(P, IsBlue).Empty(), C.Blue) << C.Option;
  }
  for (const char* Bad : {"0", "-5", "many"}) {
    TRun R = Pagivo(std::string("render doc.html -w 100 -o bad.png --max-picture-pixels ") + Bad,
                    Dir);
    EXPECT_NE(R.Code, 0) << Bad;
    EXPECT_FALSE(fs::exists(Dir / "bad.png")) << Bad;
  }
}

TEST_F(E2eImages, TheCacheKeepsExactlyThePicturesOfTheLastLoad) {
  for (auto F : {"a.png", "b.png", "c.png"}) fs::copy_file(Dir / "tile.png", Dir / F);
  auto Keys = [](pagivo::TnzoPagivo& E) {
    std::string S;
    for (int I = 0; I < E.ImageCache()->Count(); ++I)
      S += pagivo::HtToUtf8(E.ImageCache()->Strings(I)).substr(
               pagivo::HtToUtf8(E.ImageCache()->Strings(I)).find_last_of('/') + 1) + " ";
    return S;
  };
  auto E = Engine("<img src=a.png><img src=b.png>", 300, (Dir / "doc.html").string());
  EXPECT_EQ(Keys(*E), "a.png b.png ");
  pagivo::TnzoHtImage* B = E->ImageCache()->GetImage(1);
  E->LoadFromString(pagivo::Utf8ToHt("<img src=b.png><img src=c.png>"),
                    pagivo::Utf8ToHt((Dir / "doc.html").string()));
  EXPECT_EQ(Keys(*E), "b.png c.png ");
  EXPECT_EQ(E->ImageCache()->GetImage(0), B) << "b.png is not decoded again";
  TPicture P = Paint(*E, 300);
  EXPECT_TRUE(P.Any(0, 0, 300, P.H, IsOrange)) << "the kept pictures still paint";
}

TEST_F(E2eImages, FloatingImagesPaintOverTheBlocksAfterThem) {
  // The float hangs into the next division, whose background is painted first.
  auto E = Engine("<body style='margin:0'><p style='margin:0'><img src=blue.jpg align=left>x</p>"
                  "<div style='background:#FF0000;height:60px'>y</div></body>",
                  200, (Dir / "doc.html").string());
  TPicture P = Paint(*E, 200);
  TBox Picture = BoxOf(P, IsBlue);
  EXPECT_EQ(Picture.L, 0);
  EXPECT_EQ(Picture.T, 0);
  EXPECT_EQ(Picture.W(), 40);
  EXPECT_EQ(Picture.H(), 30);
  EXPECT_TRUE(IsBlue(P.At(20, 25))) << "over the division's background";
  EXPECT_EQ(P.At(100, 25), 0xFF0000u);
}

TEST_F(E2eImages, LinkedImagesAreReportedWithTheirBox) {
  // Painting reports every linked image's box with the link, so that pages can carry links.
  auto E = Engine("<body style='margin:0'><p style='margin:0'>Logo: <a href='home.html'>"
                  "<img src=blue.jpg></a> <a href='gone.html'><img src=gone.png></a></p></body>",
                  300, (Dir / "doc.html").string());
  struct TReport {
    std::string Url;
    pagivo::TRect R;
  };
  std::vector<TReport> Reports;
  E->OnLinkDrawn = [&](pagivo::TnzoPagivoBase*, int, const pagivo::htString& Url,
                       const pagivo::htString&, const pagivo::TRect& R) {
    Reports.push_back({pagivo::HtToUtf8(Url), R});
  };
  TPicture P = Paint(*E, 300);
  TBox Picture = BoxOf(P, IsBlue);
  std::vector<TReport> Images;
  for (const TReport& R : Reports)
    if (R.R.Right - R.R.Left >= 24 && R.R.Bottom - R.R.Top >= 24) Images.push_back(R);
  ASSERT_EQ(Images.size(), 2u);
  EXPECT_NE(Images[0].Url.find("home.html"), std::string::npos) << Images[0].Url;
  EXPECT_EQ(Images[0].R.Left, Picture.L);
  EXPECT_EQ(Images[0].R.Top, Picture.T);
  EXPECT_EQ(Images[0].R.Right, Picture.R);
  EXPECT_EQ(Images[0].R.Bottom, Picture.B);
  EXPECT_NE(Images[1].Url.find("gone.html"), std::string::npos) << "a placeholder is linked too";
  EXPECT_GT(Images[1].R.Left, Picture.R);
}

TEST_F(E2eImages, HostileSizesGiveSaneDocuments) {
  // Sizes and spacings past every limit: the document is laid out at sizes cut to a million
  // pixels a box, and its top paints.
  constexpr int M = 1000000;
  const std::string Huge = "width=99999999999 height=99999999999 hspace=2147483647 "
                           "vspace=2147483647 border=2147483647";
  struct TCase {
    std::string Html;
    int MinH, MaxH;  // the document's height; its width is the box limit
  } Cases[] = {
      {"<img src=x " + Huge + ">x", M + 100, M + 150},
      {"<img src=x height=99999999999>x", M, M + 50},
      {"<img src=x align=left " + Huge + ">t<img src=x align=right " + Huge + ">u", M + 100,
       2 * M + 250},
      // Margin, border and padding of a million each above and below an empty picture.
      {"<img src=x style='margin: 2147483647px; padding: 2147483647px; "
       "border: 2147483647px solid red; width: 2147483647px; height: 0; height: -2147483648px'>x",
       6 * M, 6 * M + 50},
      {"<img src=x style='position: relative; left: 2147483647px; top: -2147483647px' "
       "width=999999999>x",
       M, M + 50},
      {"<img src=blue.jpg style='width: 99999999%'>x", 3 * M / 4, 3 * M / 4 + 50},
      {"<p>" + [] {
         std::string S;
         for (int I = 0; I < 20; ++I) S += "<img src=x width=99999999999 height=10>";
         return S;
       }(),
       20 * 10, 20 * 40},
  };
  for (const TCase& C : Cases) {
    auto E = Engine("<body style='margin:0'>" + C.Html + "</body>", 300,
                    (Dir / "doc.html").string());
    const pagivo::TSize S = E->FullDisplaySize(300);
    EXPECT_GE(S.cy, C.MinH) << C.Html;
    EXPECT_LE(S.cy, C.MaxH) << C.Html;
    EXPECT_EQ(S.cx, M) << C.Html;
    std::unique_ptr<pagivo::TBitmap> B = E->MakeBitmap(0, 300, 300, 200);
    ASSERT_TRUE(B) << C.Html;
  }
  // The first one's frame, 10 pixels of the text colour inside 40 pixels of spacing.
  auto E = Engine("<body style='margin:0'><img src=x " + Huge + ">x</body>", 300,
                  (Dir / "doc.html").string());
  std::unique_ptr<pagivo::TBitmap> B = E->MakeBitmap(0, 300, 300, 200);
  ASSERT_TRUE(B);
  TPicture P = FromBitmap(*B);
  EXPECT_EQ(P.At(45, 100), 0u);
  EXPECT_EQ(P.At(100, 45), 0u);
  EXPECT_EQ(P.At(35, 100), kWhite);
  EXPECT_EQ(P.At(100, 100), kWhite);
}
