// Tables read from HTML and laid out in a document: the table block's width among floats and
// captions, heights, and the search queries over cells.
#include <gtest/gtest.h>

#include "parser_fixture.h"
#include "platform/bitmap.h"
#include "tables/table.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// A document read from HTML and a laid-out copy of it.
struct TLaidOut {
  // Members are destroyed from the last to the first, so Copy goes before the bitmap it was
  // measured on and the document it was made from. Keep this order when adding members.
  TParsed P;
  // Used for measuring text only, so its size does not limit the layout.
  TBitmap Canvas{16, 16};
  std::unique_ptr<TnzoHtDocument> Copy;
  int Height = 0;
  // Parses, copies and lays out at once, so a test can read widths and heights as soon as the
  // object exists. Width is the whole document's width; the body's margins still come off it.
  TLaidOut(const char* Html, int Width, int AHeight = 400) {
    P.Html(Html);
    Copy = std::make_unique<TnzoHtDocument>(P.Doc);
    int ScrollWidth = 0, Curs = 0;
    Height = Copy->DoLogic(&Canvas.Canvas(), 0, Width, AHeight, 0, ScrollWidth, Curs, 0);
  }
  // Gives the content of the first body block at the top level, or the whole document when there
  // is none, so a search works either way.
  const TnzoHtCellBasic& Body() const {
    for (int I = 0; I < Copy->Count(); ++I)
      if (auto* B = dynamic_cast<TnzoHtBodyBlock*>(Copy->Items(I))) return *B->MyCell;
    return *Copy;
  }
  // The pointer belongs to Copy and is valid only while this TLaidOut lives. Tests assert it
  // before use, as a document may lack the type.
  template <class T>
  T* Find() const {
    return FindFirst<T>(Body());
  }
};

// The room is 400 high, yet the table must stay under 100: the room's height is no reason to
// stretch. Both rows hold a single letter, hence the equal heights.
TEST(TableInDocument, WithoutAHeightRowsTakeWhatTheyNeed) {
  TLaidOut L("<table><tr><td>x</td></tr><tr><td>y</td></tr></table>", 400, 400);
  auto* T = L.Find<TnzoHtmlTable>();
  ASSERT_TRUE(T);
  ASSERT_EQ(T->Heights.size(), 2u);
  EXPECT_LT(T->SectionHeight, 100);
  EXPECT_EQ(T->Heights[0], T->Heights[1]);
}

// The 300 pixels include the cell spacing, so the two rows share somewhat less.
TEST(TableInDocument, WithAHeightRowsStretchToIt) {
  TLaidOut L("<table height=300 cellspacing=2 cellpadding=0><tr><td>x</td></tr><tr><td>y</td></tr></table>",
             400);
  auto* T = L.Find<TnzoHtmlTable>();
  ASSERT_TRUE(T);
  EXPECT_EQ(T->SectionHeight, 300);
  ASSERT_EQ(T->Heights.size(), 2u);
  // An odd number of pixels cannot be halved evenly: 293 would split into 146 and 147.
  EXPECT_LE(std::abs(T->Heights[0] - T->Heights[1]), 1);
}

// A table with no width of its own whose cells ask for percentages is as wide as those
// percentages need to hold the cells' content, and its box stays around its cells.
TEST(TableInDocument, PercentageColumnsOfAnAutoTableKeepTheBoxAroundTheCells) {
  TLaidOut L("<table cellspacing=0 border=1><tr><td width=25%>a</td><td width=25%>b</td></tr></table>",
             400);
  auto* TB = L.Find<TnzoHtTableBlock>();
  auto* T = L.Find<TnzoHtmlTable>();
  ASSERT_TRUE(TB && T);
  EXPECT_EQ(TB->ContentWidth, T->TableWidth);
  // The room is 400 less the two body margins of 10, so 380, and two columns of 25% would take 190
  // of it.
  EXPECT_LT(T->TableWidth, 190);  // not the share of the room
  // Each 25% column holds its widest content.
  ASSERT_EQ(T->Widths.size(), 2u);
  EXPECT_GE(T->Widths[0], T->MaxWidths[0]);
  EXPECT_GE(T->Widths[1], T->MaxWidths[1]);
  // The same kind of table without percentages serves as a comparison: its box must shrink to the
  // content as well.
  TLaidOut N("<table cellspacing=0><tr><td>a</td><td>b</td></tr></table>", 400);
  auto* NB = N.Find<TnzoHtTableBlock>();
  ASSERT_TRUE(NB);
  EXPECT_LT(NB->ContentWidth, 100);
}

// A min-width wider than the columns widens them instead of leaving them at their minima in
// a wider box.
TEST(TableInDocument, MinWidthWidensTheColumns) {
  TLaidOut L("<table cellspacing=0 style=\"min-width:300px\"><tr><td>x</td><td>y</td></tr></table>",
             400);
  auto* TB = L.Find<TnzoHtTableBlock>();
  auto* T = L.Find<TnzoHtmlTable>();
  ASSERT_TRUE(TB && T);
  EXPECT_EQ(TB->ContentWidth, 300);
  EXPECT_EQ(T->TableWidth, 300);
}

// The attribute covers columns and spacing together. The percentage is taken from the body's
// content width: 600 less 20 is 580, and half of that is 290.
TEST(TableInDocument, WidthAttributeFixesTheTableWidth) {
  TLaidOut L("<table width=300 cellspacing=2><tr><td>a</td><td>b</td></tr></table>", 600);
  auto* T = L.Find<TnzoHtmlTable>();
  ASSERT_TRUE(T);
  EXPECT_EQ(T->TableWidth, 300);
  TLaidOut P("<table width=50% cellspacing=2><tr><td>a</td><td>b</td></tr></table>", 600);
  auto* TP = P.Find<TnzoHtmlTable>();
  ASSERT_TRUE(TP);
  // Half the body's content width (the body's margins are 10 on each side).
  EXPECT_EQ(TP->TableWidth, (600 - 20) / 2);
}

TEST(TableInDocument, TableBesideALeftFloatStartsAtItsEdge) {
  TLaidOut L(
      "<div style=\"float:left;width:100px;height:80px\"></div>"
      "<table cellspacing=0 width=100%><tr><td>a</td></tr></table>",
      400);
  auto* TB = L.Find<TnzoHtTableBlock>();
  ASSERT_TRUE(TB && TB->Table);
  // The indent is counted from the body's content edge, so it equals the float's width of 100
  // without the margin of 10.
  EXPECT_EQ(TB->TableIndent, 100);
  // A width of 100% may only fill what the float leaves: 400 - 20 - 100 = 280.
  EXPECT_LE(TB->Table->TableWidth, 400 - 20 - 100);
}

TEST(TableInDocument, CaptionWiderThanTheTableCentresIt) {
  TLaidOut L(
      "<table cellspacing=0 cellpadding=0><caption>A rather long caption over a small table"
      "</caption><tr><td>x</td></tr></table>",
      600);
  auto* W = L.Find<TnzoHtTableAndCaptionBlock>();
  ASSERT_TRUE(W && W->TableBlock && W->CaptionBlock());
  int CMin = 0, CMax = 0;
  // Asks the caption again for its narrowest and widest widths; only the minimum is a firm lower
  // bound for the wrapper, as the caption may wrap.
  W->CaptionBlock()->MinMaxWidth(&L.Canvas.Canvas(), CMin, CMax, 600, 0);
  EXPECT_GE(W->ContentWidth, CMin);
  EXPECT_EQ(W->TableBlock->Justify, Centered);
  // The table block's margins put it in the middle of the wrapper.
  const int Left = W->TableBlock->MargArray[MarginLeft];
  const int Right = W->TableBlock->MargArray[MarginRight];
  EXPECT_GT(Left, 0);
  // Spare room of an odd size leaves one margin a pixel larger, such as 50 and 51 for 101.
  EXPECT_LE(std::abs(Left - Right), 1);
}

// Positions count through the whole document, and the table covers those from StartCurs up to, but
// not including, StartCurs + Len. The paragraph before the table keeps the two from being confused
// with positions counted from the table's start.
TEST(TableInDocument, CellTextIsFoundThroughTheTable) {
  TLaidOut L("<p>before</p><table><tr><td>alpha</td><td>beta</td></tr></table>", 400);
  auto* T = L.Find<TnzoHtmlTable>();
  ASSERT_TRUE(T);
  ASSERT_GT(T->Len, 0);
  const int Pos = L.Copy->FindString(0, u"beta", false);
  ASSERT_GE(Pos, T->StartCurs);
  EXPECT_LT(Pos, T->StartCurs + T->Len);
  EXPECT_EQ(T->FindString(0, u"beta", false), Pos);
  // The word occurs once, so searching backwards from the table's end must meet the same place as
  // searching forwards.
  EXPECT_EQ(T->FindStringR(T->StartCurs + T->Len, u"alpha", false),
            T->FindString(0, u"alpha", false));
  htChar Ch = 0;
  TnzoHtSectionBase* Obj = nullptr;
  ASSERT_TRUE(T->GetChAtPos(Pos, Ch, Obj));
  EXPECT_EQ(Ch, u'b');
  // The first position after the table belongs to something else, so the table must decline it.
  EXPECT_FALSE(T->GetChAtPos(T->StartCurs + T->Len, Ch, Obj));
}

// Index 0 is the leftmost column after the reversal, so it holds the second cell of the source.
// The single col element describes the first source column and has to move along, from index 0 to
// index 1.
TEST(TableInDocument, RightToLeftTableReversesCellsAndColumnSpecifications) {
  TLaidOut L(
      "<table dir=rtl cellspacing=0><col width=120><tr><td>first</td><td>second</td></tr>"
      "</table>",
      600);
  auto* T = L.Find<TnzoHtmlTable>();
  ASSERT_TRUE(T && T->Rows.Count() == 1);
  TnzoHtCellObj* C0 = T->Rows[0]->GetCellObj(0);
  ASSERT_TRUE(C0);
  htString Text;
  for (int I = 0; I < C0->Cell()->Count(); ++I)
    if (auto* S = dynamic_cast<TnzoHtSection*>(C0->Cell()->Items(I))) Text += S->BuffS;
  EXPECT_EQ(htTrim(Text), u"second");
  // One col element was given for two columns, so the list must be filled up to the column count
  // before it can be mirrored.
  ASSERT_EQ(T->ColumnSpecs.size(), 2u);
  EXPECT_EQ(T->ColumnSpecs[1], wtAbsolute);
  EXPECT_EQ(T->Widths[1], 120);
}

TEST(TableInDocument, PaintsCellBackgroundsAndStaysInsideItsRoom) {
  TParsed P;
  P.Html("<table cellspacing=0 bgcolor=#00ff00><tr><td width=50>a</td><td bgcolor=#0000ff width=50>b</td></tr></table>");
  TnzoHtDocument Copy(P.Doc);
  TBitmap Out(200, 100);
  // A white ground makes pixels the table did not touch recognisable in the last check.
  Out.Canvas().Brush().Color = clWhite;
  Out.Canvas().FillRect(TRect{0, 0, 200, 100});
  int ScrollWidth = 0, Curs = 0;
  Copy.DoLogic(&Out.Canvas(), 0, 200, 100, 0, ScrollWidth, Curs, 0);
  Copy.Draw(&Out.Canvas(), TRect{0, 0, 200, 100}, 200, 0, 0, 0, 0);
  TnzoHtmlTable* T = nullptr;
  for (int I = 0; I < Copy.Count() && !T; ++I)
    if (auto* B = dynamic_cast<TnzoHtBodyBlock*>(Copy.Items(I))) T = FindFirst<TnzoHtmlTable>(*B->MyCell);
  ASSERT_TRUE(T);
  TnzoHtCellObj* Blue = T->Rows[0]->GetCellObj(1);
  ASSERT_TRUE(Blue);
  const TRect R = Blue->Cell()->MyRect;
  // TColor keeps red in the lowest byte, so the HTML colour #0000ff reads 0xFF0000 here. The
  // sample lies 3 pixels in from the bottom right corner, away from the letter and the cell's
  // edge.
  EXPECT_EQ(Out.Canvas().Pixel(R.Right - 3, R.Bottom - 3), TColor(0xFF0000));
  TnzoHtCellObj* Green = T->Rows[0]->GetCellObj(0);
  const TRect G = Green->Cell()->MyRect;
  // This cell has no colour of its own, so the green must come from the table's bgcolor.
  EXPECT_EQ(Out.Canvas().Pixel(G.Left + 3, G.Bottom - 3), TColor(0x00FF00));
  EXPECT_EQ(Out.Canvas().Pixel(R.Right + 20, R.Top + 3), clWhite);
}

}  // namespace
