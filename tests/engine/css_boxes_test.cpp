// List markers and box decorations through the engine: small documents painted in each layout
// mode, read back at chosen pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "platform/bitmap.h"

using namespace pagivo;

namespace {

struct TRgb {
  int R = 0, G = 0, B = 0;
  bool Near(int r, int g, int b, int Tol = 24) const {
    return std::abs(R - r) <= Tol && std::abs(G - g) <= Tol && std::abs(B - b) <= Tol;
  }
  // Paper: white or the engine's light grey page colour; text and markers are darker.
  bool White() const { return R > 200 && G > 200 && B > 200; }
};

std::ostream& operator<<(std::ostream& O, const TRgb& C) {
  return O << "rgb(" << C.R << "," << C.G << "," << C.B << ")";
}

// The document painted at Width in Mode with no page margins.
struct TPicture {
  std::unique_ptr<TBitmap> B;
  int W = 0, H = 0;
  TPicture(ThtLayoutMode Mode, const std::string& Html, int Width = 300, int Height = 0) {
    TnzoPagivo E;
    E.SetLayoutMode(Mode);
    E.SetMarginWidth(0);
    E.SetMarginHeight(0);
    E.Width = Width;
    E.LoadFromString(Utf8ToHt(Html));
    W = Width;
    H = Height > 0 ? Height : std::max(1, E.FullDisplaySize(Width).cy);
    B = E.MakeBitmap(0, Width, Width, H);
  }
  TRgb At(int X, int Y) const {
    if (!B || X < 0 || Y < 0 || X >= W || Y >= H) return {};
    const TColor C = B->GetPixel(X, Y);
    return {int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)};
  }
  // The leftmost column with ink (not white) between rows Y0 and Y1; -1 when none.
  int FirstInk(int Y0, int Y1, int X0 = 0) const {
    for (int X = X0; X < W; ++X)
      for (int Y = Y0; Y < Y1 && Y < H; ++Y)
        if (!At(X, Y).White()) return X;
    return -1;
  }
};

// ---- lists ------------------------------------------------------------------------------------

const char* const InsideList =
    "<!DOCTYPE html><body style=\"margin:0;font:16px 'DejaVu Sans'\">"
    "<ol style=\"margin:0;padding-left:40px;list-style-position:inside\"><li>x</li></ol>";

// Standards: the inside marker "1." starts at the content's left edge and the text follows it;
// described: the marker stays outside, left of the content, and the text at the edge.
TEST(ListMarkersByMode, InsidePutsTheMarkerIntoTheFirstLine) {
  const TPicture S(lmStandards, InsideList), D(lmDescribed, InsideList);
  ASSERT_TRUE(S.B && D.B);
  EXPECT_EQ(S.FirstInk(0, 18), 40 + 1) << "the marker starts at the content edge";
  EXPECT_LT(D.FirstInk(0, 18), 40) << "the described marker is outside";
  // The "x" after "1. " is further right than the content edge by the marker's width.
  const TPicture Plain(lmStandards,
                       "<!DOCTYPE html><body style=\"margin:0;font:16px 'DejaVu Sans'\">"
                       "<div style=\"padding-left:40px\">1. x</div>");
  EXPECT_EQ(S.FirstInk(0, 18, 52), Plain.FirstInk(0, 18, 52)) << "x where a browser puts it";
}

TEST(ListMarkersByMode, LettersPastZAndTheTypeAttribute) {
  // Two items numbered 26 and 27 with type=a: "z." and "aa." in standards mode, "z." twice in
  // the described mode. The marker widths tell them apart.
  const std::string Doc =
      "<!DOCTYPE html><body style=\"margin:0;font:16px 'DejaVu Sans'\">"
      "<ol type=a start=26 style=\"margin:0;padding-left:60px\"><li>x<li>x</ol>";
  const TPicture S(lmStandards, Doc), D(lmDescribed, Doc);
  ASSERT_TRUE(S.B && D.B);
  const int LineH = S.H / 2, DLineH = D.H / 2;
  const int SFirst = S.FirstInk(0, LineH), SSecond = S.FirstInk(LineH, S.H);
  const int DFirst = D.FirstInk(0, DLineH), DSecond = D.FirstInk(DLineH, D.H);
  EXPECT_LT(SSecond, SFirst - 5) << "\"aa.\" is wider than \"z.\"";
  EXPECT_EQ(DFirst, DSecond) << "the described mode shows \"z.\" again";
}

}  // namespace
