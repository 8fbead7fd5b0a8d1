// Background images of tables, rows and cells read from HTML: found through the document,
// tiled over the cell from its padding box, painted under the content, dropped when they fail;
// painted on bitmaps from a copy of the document as the engine paints.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "host/base64.h"
#include "host/picture_formats.h"
#include "parser_fixture.h"
#include "platform/bitmap.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// A 4 x 4 picture as a data URL: its top-left 2 x 2 quarter blue, the rest red; alpha as given.
std::string QuarterUrl(int Alpha = 255) {
  TnzoPixelBlock B;
  B.Allocate(4, 4);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      uint8_t* P = B.Row(Y) + X * 4;
      const bool Blue = X < 2 && Y < 2;
      P[0] = Blue ? 255 : 0, P[1] = 0, P[2] = Blue ? 0 : 255, P[3] = uint8_t(Alpha);
    }
  return "data:image/png;base64," + nzBase64Encode(EncodePng(B));
}

// A 4 x 4 picture of one colour (blue, green, red bytes).
std::string SolidUrl(uint8_t B, uint8_t G, uint8_t R) {
  TnzoPixelBlock P;
  P.Allocate(4, 4);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      uint8_t* Px = P.Row(Y) + X * 4;
      Px[0] = B, Px[1] = G, Px[2] = R, Px[3] = 255;
    }
  return "data:image/png;base64," + nzBase64Encode(EncodePng(P));
}

// Replaces $Q by the quarter picture ($Q0 by a fully transparent one) and $G by a green one.
std::string Expand(std::string Html) {
  const std::pair<std::string, std::string> Subst[] = {
      {"$Q0", QuarterUrl(0)}, {"$Q", QuarterUrl()}, {"$G", SolidUrl(0, 255, 0)}};
  for (const auto& [Key, Value] : Subst)
    for (size_t P; (P = Html.find(Key)) != std::string::npos;) Html.replace(P, Key.size(), Value);
  return Html;
}

// A test name from a case's description.
template <class T>
std::string CaseName(const ::testing::TestParamInfo<T>& Info) {
  std::string N;
  for (const char* C = Info.param.Name; *C; ++C) N += std::isalnum(uint8_t(*C)) ? *C : '_';
  return N;
}

struct TPainted {
  std::unique_ptr<TBitmap> Bitmap;
  int Left = -1, Top = -1;  // the first pixel that is not white, row by row
  TColor At(int DX, int DY) { return Bitmap->GetPixel(Left + DX, Top + DY); }
};

// A document read from HTML with the engine's default settings: images shown, table
// backgrounds printed.
struct TDocument : TParsed {
  TDocument() {
    Doc.ShowImages = true;
    Doc.PrintTableBackground = true;
  }
  // Paints 200 x 120 pixels from YTop of a copy laid out 200 pixels wide on white, as the
  // engine makes a bitmap.
  TPainted Paint(const std::string& Source, int YTop = 0) {
    Html(Expand(Source).c_str());
    TPainted R;
    R.Bitmap = std::make_unique<TBitmap>(200, 120);
    R.Bitmap->Fill(clWhite);
    TnzoHtDocument Copy(Doc);
    int ScrollW = 0, Curs = 0;
    Copy.DoLogic(&R.Bitmap->Canvas(), 0, 200, 120, 300, ScrollW, Curs, 0);
    Copy.SetYOffset(YTop);
    Copy.Draw(&R.Bitmap->Canvas(), Rect(0, 0, 200, 120), 100000, 0, 0, 0, 0);
    for (int Y = 0; Y < 120 && R.Top < 0; ++Y)
      for (int X = 0; X < 200; ++X)
        if (R.Bitmap->GetPixel(X, Y) != clWhite) {
          R.Left = X, R.Top = Y;
          break;
        }
    return R;
  }
};

TPainted Paint(const std::string& Html, int YTop = 0) { return TDocument().Paint(Html, YTop); }

// Two empty 40 x 30 cells side by side without spacing, padding or borders.
std::string TwoCells(const std::string& TableAttrs, const std::string& RowAttrs,
                     const std::string& FirstCellAttrs) {
  return "<table cellspacing=0 cellpadding=0 " + TableAttrs + "><tr " + RowAttrs + "><td " +
         FirstCellAttrs + " width=40 height=30></td><td width=40 height=30></td></tr></table>";
}

struct TSourceCase {
  const char* Name;
  std::string Html;
  TColor SecondCell;  // at the second cell's top left corner
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TSourceCase& C, std::ostream* Os) { *Os << C.Name; }

class BackgroundSources : public ::testing::TestWithParam<TSourceCase> {};

// The picture tiles from the cell's corner over the whole cell; the second cell shows the
// picture only when it was given to the row or the table.
TEST_P(BackgroundSources, TileFromTheCellCorner) {
  const TSourceCase& C = GetParam();
  TPainted P = Paint(C.Html);
  ASSERT_GE(P.Left, 0) << C.Name << ": nothing painted";
  EXPECT_EQ(P.At(0, 0), clBlue) << C.Name;
  EXPECT_EQ(P.At(2, 0), clRed) << C.Name;
  EXPECT_EQ(P.At(0, 2), clRed) << C.Name;
  EXPECT_EQ(P.At(4, 4), clBlue) << C.Name;     // the next tile
  EXPECT_EQ(P.At(37, 25), clBlue) << C.Name;   // still tiling near the far corner
  EXPECT_EQ(P.At(39, 29), clRed) << C.Name;
  EXPECT_EQ(P.At(10, 30), clWhite) << C.Name;  // below the table
  EXPECT_EQ(P.At(40, 0), C.SecondCell) << C.Name;
  EXPECT_EQ(P.At(80, 0), clWhite) << C.Name;   // right of the table
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundSources,
    ::testing::Values(
        TSourceCase{"cell attribute", TwoCells("", "", "background=\"$Q\""), clWhite},
        TSourceCase{"cell style", TwoCells("", "", "style=\"background-image:url($Q)\""),
                    clWhite},
        TSourceCase{"row attribute", TwoCells("", "background=\"$Q\"", ""), clBlue},
        TSourceCase{"row style", TwoCells("", "style=\"background-image:url($Q)\"", ""), clBlue},
        TSourceCase{"row image under a cell's own",
                    TwoCells("", "background=\"$G\"", "background=\"$Q\""), clLime},
        TSourceCase{"table attribute", TwoCells("background=\"$Q\"", "", ""), clBlue},
        TSourceCase{"table style", TwoCells("style=\"background-image:url($Q)\"", "", ""),
                    clBlue},
        TSourceCase{"cell of a nested table",
                    "<table cellspacing=0 cellpadding=0><tr><td>" +
                        TwoCells("", "", "background=\"$Q\"") + "</td></tr></table>",
                    clWhite}),
    CaseName<TSourceCase>);

TEST(TableBackgrounds, StylePositionAndRepeatPlaceOneTileOverTheColour) {
  TPainted P = Paint(TwoCells(
      "", "",
      "style=\"background-image:url($Q); background-repeat:no-repeat; "
      "background-position:10px 20px; background-color:#00FF00\""));
  ASSERT_GE(P.Left, 0);
  EXPECT_EQ(P.At(0, 0), clLime);
  EXPECT_EQ(P.At(10, 20), clBlue);
  EXPECT_EQ(P.At(13, 23), clRed);
  EXPECT_EQ(P.At(14, 24), clLime);
  EXPECT_EQ(P.At(30, 5), clLime);
}

TEST(TableBackgrounds, TilesStartInsideTheBorder) {
  TPainted P = Paint(
      "<table cellspacing=0 cellpadding=0><tr><td width=40 height=30 background=\"$Q\" "
      "style=\"border:3px solid black; padding:5px\">x</td></tr></table>");
  ASSERT_GE(P.Left, 0);
  EXPECT_EQ(P.At(0, 0), clBlack);
  EXPECT_EQ(P.At(3, 3), clBlue);  // the padding box's corner
  EXPECT_EQ(P.At(5, 3), clRed);
  EXPECT_EQ(P.At(7, 7), clBlue);
}

TEST(TableBackgrounds, ABandCutThroughACellContinuesTheTiles) {
  const std::string Html = TwoCells("", "", "background=\"$Q\"");
  TPainted Whole = Paint(Html);
  ASSERT_GE(Whole.Top, 0);
  // Start the band 5 rows into the cell: rows 5, 6 and 9 of the cell are blue, red and blue.
  TPainted Band = Paint(Html, Whole.Top + 5);
  ASSERT_TRUE(Band.Bitmap);
  EXPECT_EQ(Band.Bitmap->GetPixel(Whole.Left, 0), clBlue);
  EXPECT_EQ(Band.Bitmap->GetPixel(Whole.Left, 1), clRed);
  EXPECT_EQ(Band.Bitmap->GetPixel(Whole.Left, 4), clBlue);
  EXPECT_EQ(Band.Bitmap->GetPixel(Whole.Left + 2, 4), clRed);
}

struct TNoImageCase {
  const char* Name;
  std::string CellAttrs;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TNoImageCase& C, std::ostream* Os) { *Os << C.Name; }

class BackgroundsWithoutAPicture : public ::testing::TestWithParam<TNoImageCase> {};

// A picture that cannot be shown leaves the cell's colour, edge to edge.
TEST_P(BackgroundsWithoutAPicture, LeaveTheColour) {
  const TNoImageCase& C = GetParam();
  TPainted P = Paint(TwoCells("", "", "bgcolor=#00FF00 " + C.CellAttrs));
  ASSERT_GE(P.Left, 0) << C.Name;
  int Lime = 0, Other = 0;
  for (int Y = 0; Y < 120; ++Y)
    for (int X = 0; X < 200; ++X) {
      const TColor Px = P.Bitmap->GetPixel(X, Y);
      Lime += Px == clLime;
      Other += Px != clLime && Px != clWhite;
    }
  EXPECT_EQ(Lime, 40 * 30) << C.Name;
  EXPECT_EQ(Other, 0) << C.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundsWithoutAPicture,
    ::testing::Values(TNoImageCase{"undecodable", "background=\"data:image/png;base64,AAAA\""},
                      TNoImageCase{"missing file", "background=\"no-such-picture.png\""},
                      TNoImageCase{"fully transparent", "background=\"$Q0\""},
                      TNoImageCase{"empty address", "background=\"  \""}),
    CaseName<TNoImageCase>);

TEST(TableBackgrounds, NothingIsPaintedWhenImagesAreNotShown) {
  TDocument D;
  D.Doc.ShowImages = false;
  TPainted P = D.Paint(TwoCells("", "", "background=\"$Q\""));
  EXPECT_LT(P.Left, 0);
}

TEST(TableBackgrounds, PrintedCopiesKeepTablePicturesOnlyWhenAsked) {
  const std::string Html = TwoCells("background=\"$G\"", "background=\"$Q\"", "");
  TDocument D;
  D.Doc.PrintTableBackground = false;
  TPainted Without = D.Paint(Html);
  EXPECT_LT(Without.Left, 0) << "table and cell pictures painted without the option";
  TPainted With = Paint(Html);
  ASSERT_GE(With.Left, 0);
  EXPECT_EQ(With.At(0, 0), clBlue);
}

}  // namespace
