// Kept layouts: an engine that reuses its laid-out copies must measure and paint exactly as
// one that lays a fresh copy out for every call, on documents whose layout depends on the
// band painted (percentage heights), on the viewport (fixed boxes), on positioning and floats,
// and on pictures that come late; and every change that can move a line must drop the copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "host/base64.h"
#include "host/picture_formats.h"
#include "reader/tree_dump.h"

using namespace pagivo;

namespace {

std::string Paragraphs(int N) {
  std::string S;
  for (int I = 1; I <= N; ++I)
    S += "<p>Paragraph " + std::to_string(I) +
         " has words enough to wrap over a few lines of the narrow column it is set in.</p>";
  return S;
}

std::string SolidPng(int W, int H, TColor C) {
  TnzoPixelBlock P;
  P.Allocate(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      uint8_t* Px = P.Row(Y) + X * 4;
      Px[0] = GetBValue(C);
      Px[1] = GetGValue(C);
      Px[2] = GetRValue(C);
      Px[3] = 255;
    }
  return EncodePng(P);
}

bool SamePixels(TBitmap& A, TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int Y = 0; Y < A.Height(); ++Y)
    if (std::memcmp(A.ScanLine(Y), B.ScanLine(Y), size_t(A.Width()) * 3) != 0) return false;
  return true;
}

// What a sequence of measurements and paintings gives: sizes, pixels of every band and the
// laid-out tree of the last one.
struct TOutcome {
  std::vector<TSize> Sizes;
  std::vector<std::unique_ptr<TBitmap>> Bands;
  std::string Tree;
};

struct TBand {
  int Y, H;
};

constexpr int W = 320;

TOutcome Exercise(TnzoPagivo& E, const std::vector<TBand>& Bands) {
  TOutcome R;
  R.Sizes.push_back(E.FullDisplaySize(W));
  for (const TBand& B : Bands) {
    R.Bands.push_back(E.MakeBitmap(B.Y, W, W, B.H));
    R.Sizes.push_back(E.FullDisplaySize(W));
  }
  // The tree lists what the last paint recorded as well as the layout: the whole document
  // is painted twice (a second paint of a kept copy meets the records of the first), then
  // listed.
  const int Full = std::clamp(E.FullDisplaySize(W).cy, 1, 32767);
  for (int I = 0; I < 2; ++I) R.Bands.push_back(E.MakeBitmap(0, W, W, Full));
  if (const TnzoHtDocument* D = E.LastLaidOut()) R.Tree = DumpLayoutTree(*D);
  return R;
}

void ExpectSame(const TOutcome& Kept, const TOutcome& Fresh, const std::string& Name) {
  ASSERT_EQ(Kept.Sizes.size(), Fresh.Sizes.size()) << Name;
  for (size_t I = 0; I < Kept.Sizes.size(); ++I) {
    EXPECT_EQ(Kept.Sizes[I].cx, Fresh.Sizes[I].cx) << Name << ", size " << I;
    EXPECT_EQ(Kept.Sizes[I].cy, Fresh.Sizes[I].cy) << Name << ", size " << I;
  }
  for (size_t I = 0; I < Kept.Bands.size(); ++I)
    EXPECT_TRUE(SamePixels(*Kept.Bands[I], *Fresh.Bands[I])) << Name << ", band " << I;
  EXPECT_FALSE(Kept.Tree.empty()) << Name;
  EXPECT_EQ(Kept.Tree, Fresh.Tree) << Name;
}

struct TCase {
  const char* Name;
  std::string Html;
};

// Bands of different heights (the base height of percentages) at the start, the middle and
// past the end.
const std::vector<TBand> kBands = {{0, 300}, {400, 250}, {0, 300}, {900, 500}, {5000, 100}};

TEST(KeptLayouts, MeasureAndPaintAsFreshCopiesDo) {
  const TCase Cases[] = {
      {"plain text", Paragraphs(12)},
      {"percentage heights",
       "<div style='height:40%;background:#cde'>forty</div><img style='height:20%' src='x'>" +
           Paragraphs(6) +
           "<table border=1><tr><td style='height:30%'>cell</td><td>b</td></tr></table>"},
      {"fixed and absolute boxes",
       "<div style='position:fixed;top:10px;right:0;width:80px;background:#fc8'>fixed</div>"
       "<div style='position:relative;height:300px'>" + Paragraphs(3) +
           "<div style='position:absolute;top:200px;left:20px;width:100px;background:#8cf'>abs"
           "</div></div>" + Paragraphs(6)},
      {"floats and relative offsets",
       "<div style='float:left;width:90px;height:240px;background:#9c9'>left</div>" +
           Paragraphs(4) +
           "<div style='float:right;width:60px;height:500px;border:3px solid red'>r</div>"
           "<p style='position:relative;top:-30px;left:15px;background:#eee'>moved up</p>" +
           Paragraphs(6) + "<div style='overflow:hidden;height:50px'>" + Paragraphs(2) + "</div>"},
      {"floating, inline and positioned pictures",
       [] {
         const std::string Src = "data:image/png;base64," +
                                 nzBase64Encode(SolidPng(30, 90, RGBColor(0, 120, 200)));
         // The pictures lie where the bands at 400 and 900 paint them: a painting at an
         // offset must not move them for the next one.
         return Paragraphs(6) + "<p><img src='" + Src + "' style='float:left'>" +
                Paragraphs(3) + "</p><p>" +
                "Inline <img src='" + Src + "' width=20 height=20> picture</p>" +
                "<img src='" + Src + "' style='float:right;margin:4px'>" + Paragraphs(5) +
                "<div style='position:relative;height:60px'><img src='" + Src +
                "' style='position:absolute;top:30px;left:100px'></div>" + Paragraphs(4);
       }()},
      {"borders and tables",
       "<table border=1 cellpadding=3 width=100%>" +
           [] {
             std::string R;
             for (int I = 0; I < 60; ++I)
               R += "<tr><td>row " + std::to_string(I) + "</td><td>text of the row</td></tr>";
             return R;
           }() +
           "</table><div style='border:4px double blue;padding:6px'>" + Paragraphs(3) + "</div>"},
  };
  for (const TCase& C : Cases) {
    TnzoPagivo Kept, Fresh;
    Fresh.SetReuseLayouts(false);
    for (TnzoPagivo* E : {&Kept, &Fresh}) E->LoadFromString(Utf8ToHt(C.Html));
    TOutcome K = Exercise(Kept, kBands), F = Exercise(Fresh, kBands);
    ExpectSame(K, F, C.Name);
    // One layout serves every call: percentages of height take one base height whatever the
    // band, so even the percentage case lays out once.
    EXPECT_EQ(Kept.LayoutsMade(), 1) << C.Name;
    EXPECT_EQ(Fresh.LayoutsMade(), int(1 + 2 * kBands.size() + 3)) << C.Name;
  }
}

// An engine whose pictures come later: "later.png" is promised until Arrived is set.
class TLateEngine : public TnzoPagivo {
 public:
  bool Arrived = false;
  TMemoryStream Picture{SolidPng(40, 120, RGBColor(200, 0, 0))};
  void DoGetImage(TnzoPagivoBase*, const htString& SRC, TStream*& Stream) override {
    if (SRC != u"later.png") return;
    Stream = Arrived ? static_cast<TStream*>(&Picture) : WaitStream();
  }
};

TEST(KeptLayouts, APictureThatArrivesLateIsShownAndMovesTheLines) {
  const std::string Html = "<p>Before <img src='later.png'> after</p>" + Paragraphs(4);
  TLateEngine Kept, Fresh;
  Fresh.SetReuseLayouts(false);
  for (TnzoPagivo* E : {&Kept, &Fresh}) E->LoadFromString(Utf8ToHt(Html));
  const TSize Before = Kept.FullDisplaySize(W);
  ExpectSame(Exercise(Kept, {{0, 400}}), Exercise(Fresh, {{0, 400}}), "waiting");
  // The host has the picture now and loads the text again (a copy takes its pictures from
  // the loaded document, which asks for them while it loads).
  for (TLateEngine* E : {&Kept, &Fresh}) {
    E->Arrived = true;
    E->LoadFromString(E->GetDocumentSource());
  }
  ExpectSame(Exercise(Kept, {{0, 400}}), Exercise(Fresh, {{0, 400}}), "arrived");
  EXPECT_GT(Kept.FullDisplaySize(W).cy, Before.cy) << "the picture is taller than the placeholder";
}

TEST(KeptLayouts, ChangesThatMoveLinesDropTheCopies) {
  const std::string Html =
      "<div id='box' style='height:200px;background:#abc'>box</div>" + Paragraphs(8);
  struct TChange {
    const char* Name;
    std::function<void(TnzoPagivo&)> Apply;
  } Changes[] = {
      {"element hidden", [](TnzoPagivo& E) { E.SetIDDisplay(u"box", pdNone); }},
      {"images off", [](TnzoPagivo& E) { E.SetViewImages(false); }},
      {"new text", [](TnzoPagivo& E) { E.LoadFromString(u"<h1>Other</h1><p>text</p>"); }},
      {"reload after a font change",
       [](TnzoPagivo& E) {
         E.SetFontSize(20);
         E.LoadFromString(E.GetDocumentSource());
       }},
      {"background", [](TnzoPagivo& E) { E.SetDefBackground(RGBColor(10, 200, 30)); }},
      {"link colour", [](TnzoPagivo& E) { E.SetHotSpotColor(clRed); }},
      {"viewport", [](TnzoPagivo& E) { E.Height = 90; }},
      {"cleared", [](TnzoPagivo& E) { E.Clear(); }},
  };
  for (const TChange& C : Changes) {
    TnzoPagivo Kept, Fresh;
    Fresh.SetReuseLayouts(false);
    for (TnzoPagivo* E : {&Kept, &Fresh}) E->LoadFromString(Utf8ToHt(Html));
    Exercise(Kept, {{0, 300}});
    for (TnzoPagivo* E : {&Kept, &Fresh}) C.Apply(*E);
    TOutcome K = Exercise(Kept, {{0, 300}, {100, 300}}), F = Exercise(Fresh, {{0, 300}, {100, 300}});
    for (size_t I = 0; I < K.Sizes.size(); ++I)
      EXPECT_EQ(K.Sizes[I].cy, F.Sizes[I].cy) << C.Name;
    for (size_t I = 0; I < K.Bands.size(); ++I)
      EXPECT_TRUE(SamePixels(*K.Bands[I], *F.Bands[I])) << C.Name << ", band " << I;
    EXPECT_EQ(K.Tree, F.Tree) << C.Name;
  }
}

// Painting a few rows of a band gives those rows as painting the whole band does, whatever
// reaches them from outside (a tall dashed box, a background, a float, text lines cut by the
// window's edges).
TEST(KeptLayouts, PaintingSomeRowsOfABandGivesThemAsTheWholeBand) {
  TnzoPagivo E;
  E.LoadFromString(Utf8ToHt(
      "<div style='border:3px dashed #036;padding:8px;background:#ffe;height:900px'>" +
      Paragraphs(3) + "<div style='float:right;width:80px;height:400px;background:#c99'></div>" +
      Paragraphs(8) + "</div>" + Paragraphs(4)));
  const int Y = 150, H = 600;
  std::unique_ptr<TBitmap> Whole = E.MakeBitmap(Y, W, W, H);
  const std::pair<int, int> Windows[] = {{504, 600}, {0, 504}, {250, 263}, {0, 1}, {599, 600}};
  for (auto [First, End] : Windows) {
    TBitmap Part(W, H, pf24bit);
    E.PaintBitmapRows(Part, Y, W, First, End);
    for (int R = First; R < End; ++R)
      ASSERT_EQ(std::memcmp(Part.ScanLine(R), Whole->ScanLine(R), size_t(W) * 3), 0)
          << "rows " << First << "-" << End << ", row " << R;
  }
}

TEST(KeptLayouts, MeasuringAtTheViewportWidthUsesTheLoadsLayout) {
  TnzoPagivo Kept, Fresh;
  Fresh.SetReuseLayouts(false);
  for (TnzoPagivo* E : {&Kept, &Fresh}) {
    E->Width = W;
    E->LoadFromString(Utf8ToHt(Paragraphs(10)));
  }
  const TSize K = Kept.FullDisplaySize(W), F = Fresh.FullDisplaySize(W);
  EXPECT_EQ(K.cx, F.cx);
  EXPECT_EQ(K.cy, F.cy);
  EXPECT_EQ(Kept.LayoutsMade(), 0) << "the load laid the document out at this width already";
  EXPECT_EQ(Fresh.LayoutsMade(), 1);
}

}  // namespace

namespace {

// A floating picture painted twice at the same offset (the cut's bitmap, then the page's
// recording) stays where the layout put it.
TEST(KeptLayouts, AFloatPaintedAgainAtAnOffsetStaysPut) {
  const std::string Src =
      "data:image/png;base64," + nzBase64Encode(SolidPng(30, 60, RGBColor(0, 120, 200)));
  const std::string Html = Paragraphs(4) + "<p><img src='" + Src + "' style='float:left'>" +
                           Paragraphs(2) + "</p>" + Paragraphs(4);
  TnzoPagivo Kept, Fresh;
  Fresh.SetReuseLayouts(false);
  for (TnzoPagivo* E : {&Kept, &Fresh}) E->LoadFromString(Utf8ToHt(Html));
  for (int Y : {150, 150, 0, 150}) {
    auto K = Kept.MakeBitmap(Y, W, W, 300), F = Fresh.MakeBitmap(Y, W, W, 300);
    EXPECT_TRUE(SamePixels(*K, *F)) << "band at " << Y;
  }
}

}  // namespace
