// Where a table sits across its room: auto margins share what is left beside the table's own
// width (from its columns, the width attribute or a style width), read from HTML and laid out in a document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "parser_fixture.h"
#include "platform/bitmap.h"
#include "tables/table.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// A document read from Html and laid out Width pixels wide, with no page margins.
struct TLaidOut : TParsed {
  TBitmap Out;
  TLaidOut(const std::string& Html, int Width) : Out(Width, 60) {
    Owner.SetMarginWidth(0);
    Owner.SetMarginHeight(0);
    Doc.ShowImages = true;
    this->Html(Html.c_str());
    Out.Fill(clWhite);
    int ScrollW = 0, Curs = 0;
    Doc.DoLogic(&Out.Canvas(), 0, Width, 60, 0, ScrollW, Curs, 0);
  }
  void Paint() { Doc.Draw(&Out.Canvas(), Rect(0, 0, Out.Width(), 60), 100000, 0, 0, 0, 0); }
};

TnzoHtBlock* ById(TLaidOut& D, const htString& Id) {
  int I = -1;
  if (!D.Doc.IDNameList || !D.Doc.IDNameList->Find(Id, I)) return nullptr;
  return dynamic_cast<TnzoHtBlock*>(D.Doc.IDNameList->GetObject(I));
}

// The border box of a laid-out block across the room: left edge and width.
struct TSpan {
  int Left = 0, Width = 0;
};
TSpan SpanOf(const TnzoHtBlock& B) {
  return {B.ContentX - B.MargArray[PaddingLeft] - B.MargArray[BorderLeftWidth],
          B.ContentWidth + B.HPB()};
}

}  // namespace

TEST(TableMargins, AutoMarginsShareTheRoomBesideTheTable) {
  struct TCase {
    const char* Name;
    const char* Html;
    int Room, Left, Width;
  } Cases[] = {
      {"width attribute, both auto", "<table id=t width=200 style='margin:0 auto'>", 300, 50,
       200},
      {"width attribute, both auto, wider room", "<table id=t width=200 style='margin:0 auto'>",
       501, 150, 200},
      {"style width, both auto", "<table id=t style='width:200px;margin:0 auto'>", 300, 50,
       200},
      {"percentage width, both auto", "<table id=t width=50% style='margin:0 auto'>", 300, 75,
       150},
      {"left auto takes all", "<table id=t width=200 style='margin-left:auto'>", 300, 100, 200},
      {"left auto beside a given right margin",
       "<table id=t width=200 style='margin-left:auto;margin-right:30px'>", 300, 70, 200},
      {"right auto keeps the left margin",
       "<table id=t width=200 style='margin-left:10px;margin-right:auto'>", 300, 10, 200},
      {"wider than the room sits at the left", "<table id=t width=400 style='margin:0 auto'>",
       300, 0, 400},
      {"align=center without auto margins", "<table id=t width=200 align=center>", 300, 50,
       200},
      {"align=right floats to the right edge", "<table id=t width=200 align=right>", 300, 100,
       200},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLaidOut D(std::string(C.Html) + "<tr><td>x</td></tr></table>", C.Room);
    TnzoHtBlock* B = ById(D, u"t");
    ASSERT_TRUE(dynamic_cast<TnzoHtTableBlock*>(B));
    const TSpan S = SpanOf(*B);
    EXPECT_EQ(S.Left, C.Left);
    EXPECT_EQ(S.Width, C.Width);
  }
}

// A table as wide as its content: the margins left and right of it differ by at most the odd
// pixel, whatever the room.
TEST(TableMargins, AnAutoWidthTableIsCentredByAutoMargins) {
  for (int Room : {120, 300, 777}) {
    SCOPED_TRACE(Room);
    TLaidOut D(
        "<table id=t style='margin:4px auto;border:1px solid blue'>"
        "<tr><td>auto width</td></tr></table>",
        Room);
    TnzoHtBlock* B = ById(D, u"t");
    ASSERT_TRUE(B);
    const TSpan S = SpanOf(*B);
    ASSERT_GT(S.Width, 20);
    ASSERT_LT(S.Width, Room);
    const int Right = Room - S.Left - S.Width;
    EXPECT_GE(S.Left, 0);
    EXPECT_LE(std::abs(S.Left - Right), 1) << S.Left << " " << S.Width;
  }
}

// With a caption the wrapper holds the margins: the table and its caption are centred together.
TEST(TableMargins, ACaptionedTableIsCentredByAutoMargins) {
  TLaidOut D(
      "<table id=t width=200 style='margin:0 auto'><caption>c</caption>"
      "<tr><td>x</td></tr></table>",
      300);
  TnzoHtBlock* W = ById(D, u"t");
  auto* Wrapper = dynamic_cast<TnzoHtTableAndCaptionBlock*>(W);
  ASSERT_TRUE(Wrapper);
  ASSERT_TRUE(Wrapper->TableBlock);
  const TSpan S = SpanOf(*Wrapper->TableBlock);
  EXPECT_EQ(S.Left, 50);
  EXPECT_EQ(S.Width, 200);
}

// The painted border: as much white to the left of the table as to the right.
TEST(TableMargins, ThePaintedTableIsCentred) {
  const int Room = 300;
  TLaidOut D(
      "<table style='margin:4px auto;border:2px solid blue'><tr><td>auto width</td></tr></table>",
      Room);
  D.Paint();
  const int Y = 10;
  int First = -1, Last = -1;
  for (int X = 0; X < Room; ++X) {
    if (D.Out.GetPixel(X, Y) != clBlue) continue;
    if (First < 0) First = X;
    Last = X;
  }
  ASSERT_GE(First, 0) << "no border painted on row " << Y;
  EXPECT_GT(First, 20);
  EXPECT_LE(std::abs(First - (Room - 1 - Last)), 1) << First << " " << Last;
}
