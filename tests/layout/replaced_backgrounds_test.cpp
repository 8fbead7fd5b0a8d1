// Block background images: found through the document, tiled over the padding box by the
// background position, painted under the content; and the placeholder frame of a failed image.
#include <gtest/gtest.h>

#include "common/strings.h"
#include "host/base64.h"
#include "host/picture_formats.h"
#include "layout/block.h"
#include "layout/document.h"
#include "layout/replaced.h"
#include "markup/attributes.h"
#include "platform/bitmap.h"
#include "style/properties.h"

using namespace pagivo;

namespace {

struct TOwner : TnzoPagivoBase {
  void Load(const htString&) override {}
  htString HtmlExpandFilename(const htString& Filename, const htString&) override {
    return Filename;
  }
};

// A 4 x 4 picture: its top-left 2 x 2 quarter blue, the rest red; alpha as given.
htString QuarterUrl(int Alpha = 255) {
  TnzoPixelBlock B;
  B.Allocate(4, 4);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      // Four bytes a pixel, in the order blue, green, red, alpha: 255, 0, 0 is blue and 0, 0, 255
      // is red.
      uint8_t* P = B.Row(Y) + X * 4;
      const bool Blue = X < 2 && Y < 2;
      P[0] = Blue ? 255 : 0, P[1] = 0, P[2] = Blue ? 0 : 255, P[3] = uint8_t(Alpha);
    }
  return Utf8ToHt("data:image/png;base64," + nzBase64Encode(EncodePng(B)));
}

// Owner and Cache are declared before Doc, which is given pointers to both, so they are destroyed
// after it.
struct BackgroundTest : ::testing::Test {
  TOwner Owner;
  TnzoHtImageCache Cache;
  TnzoHtDocument Doc{&Owner};
  BackgroundTest() {
    Doc.ImageCache = &Cache;
    Doc.ShowImages = true;
    Doc.PrintTableBackground = true;  // the engine's default options: copies keep backgrounds
  }
  // Lays out and paints a copy of the document on a white 100 x 100 page, as the engine does.
  std::unique_ptr<TBitmap> Paint() {
    auto Page = std::make_unique<TBitmap>(100, 100);
    Page->Fill(clWhite);
    // Takes what Doc holds at this moment, so blocks have to be added before Paint is called.
    TnzoHtDocument Copy(Doc);
    int ScrollW = 0, Curs = 0;
    Copy.DoLogic(&Page->Canvas(), 0, 100, 100, 0, ScrollW, Curs, 0);
    Copy.Draw(&Page->Canvas(), Rect(0, 0, 100, 100), 100000, 0, 0, 0, 0);
    return Page;
  }
  // Adds a 40 x 30 block with the quarter picture behind it; Background holds further
  // declarations, separated by semicolons, and may be empty.
  void AddBlock(const htString& Background) {
    TnzoHtProperties P;
    for (auto [Name, Value] : {std::pair<const char16_t*, htString>{u"width", u"40px"},
                               {u"height", u"30px"},
                               {u"display", u"block"},
                               {u"background-image", u"url(" + QuarterUrl() + u")"}})
      P.AddPropertyByName(Name, Value, false);
    for (auto [Name, Value] : SplitDecls(Background)) P.AddPropertyByName(Name, Value, false);
    Doc.AddItem(std::make_unique<TnzoHtBlock>(&Doc, nullptr, &P));
  }
  // Cuts at each semicolon, then at the first colon of the piece, and trims both halves; a piece
  // without a colon is dropped. A data URL has a semicolon of its own and would be cut in two
  // here, so AddBlock has to pass background-image as a separate pair.
  static std::vector<std::pair<htString, htString>> SplitDecls(const htString& S) {
    std::vector<std::pair<htString, htString>> R;
    size_t I = 0;
    while (I < S.size()) {
      size_t Semi = S.find(u';', I);
      if (Semi == htString::npos) Semi = S.size();
      htString D = S.substr(I, Semi - I);
      size_t Colon = D.find(u':');
      if (Colon != htString::npos) R.push_back({htTrim(D.substr(0, Colon)), htTrim(D.substr(Colon + 1))});
      I = Semi + 1;
    }
    return R;
  }
};

TEST_F(BackgroundTest, TilesOverThePaddingBox) {
  AddBlock(u"");
  auto Page = Paint();
  // Find the block's box: the first non-white pixel.
  int Left = -1, Top = -1;
  // The break leaves only the inner loop; Top, no longer negative, stops the outer one. Rows are
  // read from the top, so the hit is the box's top left corner.
  for (int Y = 0; Y < 100 && Top < 0; ++Y)
    for (int X = 0; X < 100; ++X)
      if (Page->GetPixel(X, Y) != clWhite) {
        Left = X, Top = Y;
        break;
      }
  ASSERT_GE(Left, 0) << "nothing painted";
  EXPECT_EQ(Page->GetPixel(Left, Top), clBlue);
  EXPECT_EQ(Page->GetPixel(Left + 2, Top), clRed);
  EXPECT_EQ(Page->GetPixel(Left + 4, Top + 4), clBlue);  // the next tile
  // The last pixel of the 40 x 30 box: 39 mod 4 is 3 and 29 mod 4 is 1, a red pixel of the tile,
  // so the tiling reaches the far corner.
  EXPECT_EQ(Page->GetPixel(Left + 39, Top + 29), clRed);
  EXPECT_EQ(Page->GetPixel(Left + 40, Top + 10), clWhite);  // past the box
  EXPECT_EQ(Page->GetPixel(Left + 10, Top + 30), clWhite);
  EXPECT_EQ(Cache.Count(), 1);
}

TEST_F(BackgroundTest, NoRepeatShowsTheColourAroundOneTile) {
  AddBlock(u"background-repeat: no-repeat; background-color: #00FF00; "
           u"background-position: 10px 20px");
  auto Page = Paint();
  int Left = -1, Top = -1;
  for (int Y = 0; Y < 100 && Top < 0; ++Y)
    for (int X = 0; X < 100; ++X)
      if (Page->GetPixel(X, Y) != clWhite) {
        Left = X, Top = Y;
        break;
      }
  ASSERT_GE(Left, 0);
  // The colour fills the box up to its corner, so the scan finds the box and not the tile, which
  // starts 10 right and 20 down.
  EXPECT_EQ(Page->GetPixel(Left, Top), clLime);
  EXPECT_EQ(Page->GetPixel(Left + 10, Top + 20), clBlue);
  // The tile covers columns 10 to 13 and rows 20 to 23. This is its last pixel; the next check
  // lies one step past it.
  EXPECT_EQ(Page->GetPixel(Left + 13, Top + 23), clRed);
  EXPECT_EQ(Page->GetPixel(Left + 14, Top + 24), clLime);
  EXPECT_EQ(Page->GetPixel(Left + 30, Top + 5), clLime);
}

TEST_F(BackgroundTest, AFailedBackgroundLeavesTheColour) {
  TnzoHtProperties P;
  P.AddPropertyByName(u"height", u"30px", false);
  P.AddPropertyByName(u"display", u"block", false);
  P.AddPropertyByName(u"background-color", u"#00FF00", false);
  P.AddPropertyByName(u"background-image", u"url(data:image/png;base64,AAAA)", false);
  Doc.AddItem(std::make_unique<TnzoHtBlock>(&Doc, nullptr, &P));
  auto Page = Paint();
  int Lime = 0, Other = 0;
  for (int Y = 0; Y < 100; ++Y)
    for (int X = 0; X < 100; ++X) {
      TColor C = Page->GetPixel(X, Y);
      Lime += C == clLime;
      Other += C != clLime && C != clWhite;
    }
  // No width is given, so the bound is loose: 30 rows with more than 50 lime pixels each on
  // average, on a page 100 wide.
  EXPECT_GT(Lime, 30 * 50);
  EXPECT_EQ(Other, 0);
}

TEST_F(BackgroundTest, PlaceholderFrameIsSunken) {
  auto L = std::make_unique<TnzoHtAttributeList>();
  L->Add(std::make_unique<TnzoHtAttribute>(SrcSy, 0, u"SRC", u"missing.png", 0));
  L->Add(std::make_unique<TnzoHtAttribute>(AltSy, 0, u"ALT", u"Logo", 0));
  TnzoFrHtImageObj I(&Doc, 0, L.get(), nullptr);
  TBitmap Page(100, 60);
  Page.Fill(clWhite);
  I.DrawLogicInline(&Page.Canvas(), nullptr, 100, 60);
  // The baseline lies one box height below row 10, so the box, aligned to the bottom, starts at
  // row 10.
  I.DrawInline(&Page.Canvas(), 10, 10, 10 + I.ClientHeight(), nullptr);
  const int W = I.AltWidth, H = I.AltHeight;
  // clBtnShadow names a system colour, while GetPixel gives RGB values, so it is resolved before
  // the comparison.
  const TColor Shadow = ColorToRGB(clBtnShadow);
  EXPECT_EQ(Page.GetPixel(10, 20), Shadow) << "left";
  EXPECT_EQ(Page.GetPixel(20, 10), Shadow) << "top";
  EXPECT_EQ(Page.GetPixel(10 + W - 1, 20), clSilver) << "right, on a white page";
  EXPECT_EQ(Page.GetPixel(20, 10 + H - 1), clSilver) << "bottom";
  EXPECT_EQ(Page.GetPixel(10 + W, 20), clWhite) << "outside";
}

}  // namespace
