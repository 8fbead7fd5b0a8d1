// Block layout: margins, widths, floats, clearance, positioning, fixed heights, painting order.
#include <gtest/gtest.h>

#include <ostream>

#include "common/strings.h"
#include "layout/block.h"
#include "block_fixture.h"

namespace pagivo {
namespace testing_blocks {
namespace {

// ---- margins ----------------------------------------------------------------------------------

struct TMarginCase {
  const char16_t* Bottom;  // margin-bottom of the first paragraph
  const char16_t* Top;     // margin-top of the second
  // Distance from the bottom of the first paragraph's box to the top of the second's. It is
  // negative when the second is pulled up over the first.
  int Gap;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. It gives readable text for a failing case, where the UTF-16 pointers alone would not.
void PrintTo(const TMarginCase& C, std::ostream* Os) {
  *Os << HtToUtf8(C.Bottom) << "_then_" << HtToUtf8(C.Top);
}

class AdjoiningMargins : public BlockTest, public ::testing::WithParamInterface<TMarginCase> {};

// The top of B less the bottom of A (its top plus its height of 10) is the gap on the page. The
// margin arrays then show which block carries it, so a change that splits the gap between the two
// blocks fails even if the distance stays right.
TEST_P(AdjoiningMargins, CollapseToOneGap) {
  const TMarginCase& C = GetParam();
  // The top margin is set to 0 so that the pair under test is the only margin between the two
  // sections.
  TnzoHtBlock* P1 = AddBlock(&Doc, {{u"margin-top", u"0"}, {u"margin-bottom", C.Bottom}}, PSy, u"p");
  TFixedSection* A = AddFixed(P1->MyCell.get(), 50, 10);
  TnzoHtBlock* P2 = AddBlock(&Doc, {{u"margin-top", C.Top}}, PSy, u"p");
  TFixedSection* B = AddFixed(P2->MyCell.get(), 50, 10);
  Layout(400);
  EXPECT_EQ(B->YDraw - (A->YDraw + 10), C.Gap);
  // The second block holds the whole gap; the first keeps no bottom margin.
  EXPECT_EQ(P1->MargArray[MarginBottom], 0);
  EXPECT_EQ(P2->MargArray[MarginTop], C.Gap);
}

// Two positive margins give the larger one, and two negative ones the one further below zero.
// Mixed signs are added: 20 and -5 leave 15. The last pair covers the case with no margin at all.
INSTANTIATE_TEST_SUITE_P(Pairs, AdjoiningMargins,
                         ::testing::Values(TMarginCase{u"20px", u"10px", 20},
                                           TMarginCase{u"10px", u"20px", 20},
                                           TMarginCase{u"20px", u"-5px", 15},
                                           TMarginCase{u"-10px", u"-5px", -10},
                                           TMarginCase{u"0", u"0", 0}));

// The larger of 10 and 30 moves up to the parent and the child is left with 0. The parent's own 5
// of padding does not keep the two apart, so the content starts at 30 + 5 = 35.
TEST_F(BlockTest, FirstChildMarginCollapsesIntoParentEvenThroughPadding) {
  TnzoHtBlock* Outer = AddBlock(&Doc, {{u"margin-top", u"0"}});
  TnzoHtBlock* Parent = AddBlock(Outer->MyCell.get(), {{u"margin-top", u"10px"}, {u"padding-top", u"5px"}});
  TnzoHtBlock* Child = AddBlock(Parent->MyCell.get(), {{u"margin-top", u"30px"}});
  TFixedSection* S = AddFixed(Child->MyCell.get(), 20, 10);
  // Called by hand once the children are in place, because the result depends on the first child's
  // margin. It changes MargArray before any layout runs, which is why the margins can be checked
  // at once.
  Parent->CollapseNestedMargins();
  EXPECT_EQ(Parent->MargArray[MarginTop], 30);
  EXPECT_EQ(Child->MargArray[MarginTop], 0);
  Layout(400);
  EXPECT_EQ(S->YDraw, 35);  // 30 of margin, then the parent's padding
}

// Two separate things stop the merge: a top border on the parent, or top padding on the child
// itself. Padding on the parent does not, as the test before this one shows.
TEST_F(BlockTest, TopBorderOrOwnPaddingKeepsNestedMarginsApart) {
  TnzoHtBlock* Outer = AddBlock(&Doc, {});
  TnzoHtBlock* Bordered = AddBlock(Outer->MyCell.get(),
                                   {{u"margin-top", u"10px"}, {u"border-top-style", u"solid"},
                                    {u"border-top-width", u"2px"}});
  TnzoHtBlock* Child = AddBlock(Bordered->MyCell.get(), {{u"margin-top", u"30px"}});
  Bordered->CollapseNestedMargins();
  EXPECT_EQ(Bordered->MargArray[MarginTop], 10);
  EXPECT_EQ(Child->MargArray[MarginTop], 30);

  // The second half has no border anywhere. One pixel of padding on the inner block is enough to
  // leave 10 and 30 where they were.
  TnzoHtBlock* Plain = AddBlock(Outer->MyCell.get(), {{u"margin-top", u"10px"}});
  TnzoHtBlock* Padded = AddBlock(Plain->MyCell.get(), {{u"margin-top", u"30px"}, {u"padding-top", u"1px"}});
  Plain->CollapseNestedMargins();
  EXPECT_EQ(Plain->MargArray[MarginTop], 10);
  EXPECT_EQ(Padded->MargArray[MarginTop], 30);
}

// The same rule at the lower edge: the larger of 5 and 25 goes to the parent and the last child
// keeps 0. The fixed section in front makes the inner block the last child without also being the
// first.
TEST_F(BlockTest, LastChildBottomMarginCollapsesIntoParent) {
  TnzoHtBlock* Outer = AddBlock(&Doc, {});
  TnzoHtBlock* Parent = AddBlock(Outer->MyCell.get(), {{u"margin-bottom", u"5px"}});
  AddFixed(Parent->MyCell.get(), 20, 10);
  TnzoHtBlock* Last = AddBlock(Parent->MyCell.get(), {{u"margin-bottom", u"25px"}});
  AddFixed(Last->MyCell.get(), 20, 10);
  Parent->CollapseNestedMargins();
  EXPECT_EQ(Parent->MargArray[MarginBottom], 25);
  EXPECT_EQ(Last->MargArray[MarginBottom], 0);
}

// With nothing inside, even the 20 pixel top margin is dropped, so B follows A directly at 10. The
// empty block still gets a position, the 10 where it would have started.
TEST_F(BlockTest, EmptyBlockTakesNoRoom) {
  TFixedSection* A = AddFixed(&Doc, 20, 10);
  TnzoHtBlock* Empty = AddBlock(&Doc, {{u"margin-top", u"20px"}});
  TFixedSection* B = AddFixed(&Doc, 20, 10);
  Layout(400);
  EXPECT_EQ(B->YDraw, A->YDraw + 10);
  EXPECT_EQ(Empty->SectionHeight, 0);
  EXPECT_EQ(Empty->ContentTop, 10);
}

// ---- widths -----------------------------------------------------------------------------------

struct TAutoMarginCase {
  const char16_t* Width;
  // Margins expected after layout in a container 1000 wide, in pixels.
  int Left, Right;
};

void PrintTo(const TAutoMarginCase& C, std::ostream* Os) { *Os << "width_" << HtToUtf8(C.Width); }

class AutoMargins : public BlockTest, public ::testing::WithParamInterface<TAutoMarginCase> {};

// The box has no padding or border, so its content starts exactly at the resolved left margin.
// Checking LaidX as well as the margin array shows that the computed value was also used to place
// the content.
TEST_P(AutoMargins, CentreTheBox) {
  const TAutoMarginCase& C = GetParam();
  TnzoHtBlock* B = AddBlock(&Doc, {{u"width", C.Width}, {u"margin-left", u"auto"}, {u"margin-right", u"auto"}});
  TFixedSection* S = AddFixed(B->MyCell.get(), 10, 10);
  Layout(1000);
  EXPECT_EQ(B->MargArray[MarginLeft], C.Left);
  EXPECT_EQ(B->MargArray[MarginRight], C.Right);
  EXPECT_EQ(S->LaidX, C.Left);
}

// 1000 - 300 leaves 700, or 350 on each side. With 301 the rest is 699, and the odd pixel goes to
// the right. A box wider than its container gets margins of 0, not -100 each, so it starts at the
// left edge and overflows on the right.
INSTANTIATE_TEST_SUITE_P(Widths, AutoMargins,
                         ::testing::Values(TAutoMarginCase{u"300px", 350, 350},
                                           TAutoMarginCase{u"301px", 349, 350},
                                           TAutoMarginCase{u"1200px", 0, 0}));

// The fixed right margin is taken first: 1000 - 300 - 100 leaves 600 for the left.
TEST_F(BlockTest, OneAutoMarginTakesTheRest) {
  TnzoHtBlock* B = AddBlock(&Doc, {{u"width", u"300px"}, {u"margin-left", u"auto"}, {u"margin-right", u"100px"}});
  TFixedSection* S = AddFixed(B->MyCell.get(), 10, 10);
  Layout(1000);
  EXPECT_EQ(S->LaidX, 600);
}

// ContentWidth is the inner width, without padding and borders. The right margin and the right
// border are not declared and take nothing, so 477 remains of 500.
TEST_F(BlockTest, AutoWidthFillsTheRoomLessMarginsPaddingAndBorders) {
  TnzoHtBlock* B = AddBlock(&Doc, {{u"margin-left", u"10px"}, {u"padding-left", u"5px"},
                                   {u"padding-right", u"5px"}, {u"border-left-style", u"solid"},
                                   {u"border-left-width", u"3px"}});
  AddFixed(B->MyCell.get(), 10, 10);
  Layout(500);
  EXPECT_EQ(B->ContentWidth, 500 - 10 - 5 - 5 - 3);
}

// MinMaxWidth measures the outer width a block asks for, before it is laid out. The fixed section
// reports its own width as both minimum and maximum, which makes the sums exact: 120 + 5 + 5 = 130
// for both.
TEST_F(BlockTest, MinAndMaxWidthsBoundTheWidthAndTheMeasures) {
  TnzoHtBlock* B = AddBlock(&Doc, {{u"padding-left", u"5px"}, {u"padding-right", u"5px"}});
  AddFixed(B->MyCell.get(), 120, 10);
  int Min = 0, Max = 0;
  B->MinMaxWidth(&Bmp.Canvas(), Min, Max, 500, 0);
  EXPECT_EQ(Min, 130);
  EXPECT_EQ(Max, 130);

  // A minimum above the declared width wins, so 200 becomes 300. The layout that follows has to
  // reach the same number as the measure, otherwise a container sized from the measure would not
  // fit its content.
  TnzoHtBlock* Fixed = AddBlock(&Doc, {{u"width", u"200px"}, {u"min-width", u"300px"}});
  AddFixed(Fixed->MyCell.get(), 120, 10);
  Fixed->MinMaxWidth(&Bmp.Canvas(), Min, Max, 500, 0);
  EXPECT_EQ(Min, 300);
  Layout(500);
  EXPECT_EQ(Fixed->ContentWidth, 300);

  // Here the content wants 120 and the maximum cuts the measure to 100.
  TnzoHtBlock* Capped = AddBlock(&Doc, {{u"max-width", u"100px"}});
  AddFixed(Capped->MyCell.get(), 120, 10);
  Capped->MinMaxWidth(&Bmp.Canvas(), Min, Max, 500, 0);
  EXPECT_EQ(Max, 100);
}

// The measures start at -1 so that the test can tell a result of 0 from a call that leaves its
// outputs untouched.
TEST_F(BlockTest, OutOfFlowBoxesMeasureNothing) {
  TnzoHtBlock* B = AddBlock(&Doc, {{u"position", u"absolute"}});
  AddFixed(B->MyCell.get(), 120, 10);
  int Min = -1, Max = -1;
  B->MinMaxWidth(&Bmp.Canvas(), Min, Max, 500, 0);
  EXPECT_EQ(Min, 0);
  EXPECT_EQ(Max, 0);
}

// ---- floats and clearance ---------------------------------------------------------------------

TEST_F(BlockTest, TextBesideALeftFloatGetsTheRestOfTheWidth) {
  // The float is 50 high and the lines are 20 high, with tops at 0, 20, 40 and 60. The third line
  // starts at 40, above the float's end at 50, so it is still indented although it reaches to 60.
  // Room is asked for at the top of a line.
  TnzoHtBlock* F = AddBlock(&Doc, {{u"float", u"left"}, {u"width", u"200px"}});
  AddFixed(F->MyCell.get(), 200, 50);
  std::vector<TFixedSection*> Lines;
  for (int I = 0; I < 4; ++I) Lines.push_back(AddFixed(&Doc, 50, 20));
  const int H = Layout(500);
  // Four lines of 20 make 80. The float's 50 is not added, since the lines run beside it and not
  // after it.
  EXPECT_EQ(H, 80);
  EXPECT_EQ(F->SectionHeight, 50);
  for (int I = 0; I < 3; ++I) {  // lines at 0, 20 and 40 lie beside the float
    EXPECT_EQ(Lines[I]->LeftAt, 200) << I;
    EXPECT_EQ(Lines[I]->RightAt, 500) << I;
  }
  EXPECT_EQ(Lines[3]->LeftAt, 0);  // at 60, below it
}

// The line's right limit is 400 - 150 = 250. The float is painted from x 250 to 400, so the probe
// at 300 hits it, while the line stays at the left edge.
TEST_F(BlockTest, RightFloatNarrowsTheRightSide) {
  TnzoHtBlock* F = AddBlock(&Doc, {{u"float", u"right"}, {u"width", u"150px"}});
  AddFixed(F->MyCell.get(), 150, 30, clRed);
  TFixedSection* Line = AddFixed(&Doc, 50, 20, clBlue);
  Layout(400);
  EXPECT_EQ(Line->LeftAt, 0);
  EXPECT_EQ(Line->RightAt, 250);
  Paint();
  EXPECT_EQ(Px(300, 10), clRed);  // the float paints at the right
  EXPECT_EQ(Px(10, 10), clBlue);
}

// The line ends at 20 and the float at 120, and the document takes the lower of the two ends.
// Without that, the bottom of the float could not be scrolled into view.
TEST_F(BlockTest, AFloatThatHangsBelowTheLastSectionMakesTheDocumentTaller) {
  TnzoHtBlock* F = AddBlock(&Doc, {{u"float", u"left"}, {u"width", u"100px"}});
  AddFixed(F->MyCell.get(), 100, 120);
  AddFixed(&Doc, 20, 20);
  EXPECT_EQ(Layout(500), 120);
}

// Unlike a block in the flow, a float with auto width does not fill the 500 it is offered. The
// width is that of the content, and the 4 of padding is not part of it.
TEST_F(BlockTest, FloatWithoutWidthShrinksToItsContent) {
  TnzoHtBlock* F = AddBlock(&Doc, {{u"float", u"left"}, {u"padding-left", u"4px"}});
  AddFixed(F->MyCell.get(), 120, 10);
  Layout(500);
  EXPECT_EQ(F->ContentWidth, 120);
}

// 100 + 450 is more than 500, so the second float cannot stand beside the first. It moves down to
// 50, where the first one ends, and starts again at the left edge.
TEST_F(BlockTest, SecondLeftFloatTooWideGoesBelowTheFirst) {
  TnzoHtBlock* A = AddBlock(&Doc, {{u"float", u"left"}, {u"width", u"100px"}});
  AddFixed(A->MyCell.get(), 100, 50);
  TnzoHtBlock* B = AddBlock(&Doc, {{u"float", u"left"}, {u"width", u"450px"}});
  TFixedSection* S = AddFixed(B->MyCell.get(), 450, 10);
  Layout(500);
  EXPECT_EQ(S->YDraw, 50);
  EXPECT_EQ(S->LaidX, 0);
}

struct TClearCase {
  const char16_t* Clear;
  // Expected top of the content in the block that carries the clear property.
  int Y;
};

void PrintTo(const TClearCase& C, std::ostream* Os) { *Os << "clear_" << HtToUtf8(C.Clear); }

class Clearance : public BlockTest, public ::testing::WithParamInterface<TClearCase> {};

// The two floats have different heights, 120 and 150, so that clearing the left and clearing the
// right give different answers. Clearing both goes below the longer one. With none, the 20 pixel
// section fits between the floats and stays at 0.
TEST_P(Clearance, MovesBelowTheFloatsItClears) {
  TnzoHtBlock* L = AddBlock(&Doc, {{u"float", u"left"}, {u"width", u"100px"}});
  AddFixed(L->MyCell.get(), 100, 120);
  TnzoHtBlock* R = AddBlock(&Doc, {{u"float", u"right"}, {u"width", u"100px"}});
  AddFixed(R->MyCell.get(), 100, 150);
  TnzoHtBlock* B = AddBlock(&Doc, {{u"clear", GetParam().Clear}});
  TFixedSection* S = AddFixed(B->MyCell.get(), 20, 10);
  Layout(500);
  EXPECT_EQ(S->YDraw, GetParam().Y);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Clearance,
                         ::testing::Values(TClearCase{u"none", 0}, TClearCase{u"left", 120},
                                           TClearCase{u"right", 150}, TClearCase{u"both", 150}));

// ---- positioning ------------------------------------------------------------------------------

TEST_F(BlockTest, RelativeOffsetPaintsLowerWithoutMovingWhatFollows) {
  // The red section is painted from (7, 10) to (57, 30), while the flow still counts it at 0 to
  // 20. The blue one therefore starts at 20. The two overlap from 20 to 30, and the probes stay
  // out of those rows because they test the offset and not the stacking.
  TnzoHtBlock* Rel = AddBlock(&Doc, {{u"position", u"relative"}, {u"top", u"10px"}, {u"left", u"7px"}});
  AddFixed(Rel->MyCell.get(), 50, 20, clRed);
  TnzoHtBlock* Next = AddBlock(&Doc, {});
  TFixedSection* Blue = AddFixed(Next->MyCell.get(), 50, 20, clBlue);
  Layout(400);
  EXPECT_EQ(Blue->YDraw, 20);
  Paint();
  EXPECT_EQ(Px(30, 5), clWhite);
  EXPECT_EQ(Px(30, 15), clRed);
  EXPECT_EQ(Px(3, 15), clWhite);
  EXPECT_EQ(Px(55, 15), clRed);
  EXPECT_EQ(Px(30, 35), clBlue);
}

// Left and top count from the edges of the viewport, not from the 30 the flow has reached. The
// containing box is already known before layout, from the chain of ancestors.
TEST_F(BlockTest, AbsoluteBoxWithoutPositionedAncestorUsesTheViewport) {
  AddFixed(&Doc, 20, 30);
  TnzoHtBlock* A = AddBlock(&Doc, {{u"position", u"absolute"}, {u"left", u"30px"}, {u"top", u"40px"}, {u"width", u"100px"}});
  TFixedSection* S = AddFixed(A->MyCell.get(), 100, 10);
  TFixedSection* After = AddFixed(&Doc, 20, 10);
  EXPECT_EQ(A->GetContainingBox(), Doc.ViewPort());
  Layout(500);
  EXPECT_EQ(S->LaidX, 30);
  EXPECT_EQ(S->YDraw, 40);
  EXPECT_EQ(After->YDraw, 30);  // the box takes no room in the flow
}

// The bottom edge is measured from the owner's height of 800, set in TOwner, and the right edge
// from the layout width, also 1000 in TOwner. The declared height of 50 counts, not the content's
// 10. The content starts at 1000 - 10 - 5 - 100 = 885 and 800 - 10 - 4 - 50 = 736.
TEST_F(BlockTest, AbsoluteBoxAnchoredAtTheRightAndBottomKeepsItsWholeBoxInside) {
  TnzoHtBlock* A = AddBlock(&Doc, {{u"position", u"absolute"}, {u"right", u"10px"}, {u"bottom", u"10px"},
                                   {u"width", u"100px"}, {u"height", u"50px"}, {u"padding-left", u"5px"},
                                   {u"padding-right", u"5px"}, {u"padding-bottom", u"4px"}});
  TFixedSection* S = AddFixed(A->MyCell.get(), 100, 10);
  Layout(1000);
  EXPECT_EQ(S->LaidX, 1000 - 10 - 5 - 100);
  EXPECT_EQ(S->YDraw, 800 - 10 - 4 - 50);
}

// The relative block starts at (20, 100), so the inner box lands at 20 + 5 and 100 + 6. The 60
// pixel section before it does not count, because top is taken from the block's top and not from
// the place reached in the flow.
TEST_F(BlockTest, AbsoluteBoxInsideARelativeOneIsPlacedAgainstIt) {
  AddFixed(&Doc, 20, 100);
  TnzoHtBlock* Rel = AddBlock(&Doc, {{u"position", u"relative"}, {u"margin-left", u"20px"}});
  AddFixed(Rel->MyCell.get(), 20, 60);
  TnzoHtBlock* A = AddBlock(Rel->MyCell.get(), {{u"position", u"absolute"}, {u"left", u"5px"}, {u"top", u"6px"}});
  TFixedSection* S = AddFixed(A->MyCell.get(), 10, 10);
  Layout(500);
  EXPECT_EQ(S->LaidX, 25);
  EXPECT_EQ(S->YDraw, 106);
}

// The relative block has no content in the flow, so its 120 comes from the declared height alone.
// Its bottom is at 20 + 120 = 140, and the box above it starts at 140 - 10 - 40 = 90.
TEST_F(BlockTest, AbsoluteBoxAtTheBottomOfAPositionedBlockWithAHeight) {
  TnzoHtBlock* Rel = AddBlock(&Doc, {{u"position", u"relative"}, {u"height", u"120px"}, {u"margin-top", u"20px"}});
  TnzoHtBlock* A = AddBlock(Rel->MyCell.get(), {{u"position", u"absolute"}, {u"right", u"10px"}, {u"bottom", u"10px"},
                                                {u"width", u"80px"}, {u"height", u"40px"}});
  TFixedSection* S = AddFixed(A->MyCell.get(), 80, 10);
  Layout(400);
  EXPECT_EQ(S->LaidX, 400 - 10 - 80);
  EXPECT_EQ(S->YDraw, 20 + 120 - 10 - 40);
}

// ---- heights ----------------------------------------------------------------------------------

TEST_F(BlockTest, FixedHeightEndsTheBlockWhateverTheContent) {
  // The content is twice as high as the block and hangs out below it. The next section still
  // starts at 50, so the two overlap.
  TnzoHtBlock* B = AddBlock(&Doc, {{u"height", u"50px"}});
  AddFixed(B->MyCell.get(), 20, 100);
  TFixedSection* After = AddFixed(&Doc, 20, 10);
  Layout(400);
  EXPECT_EQ(B->ContentBot - B->ContentTop, 50);
  EXPECT_EQ(After->YDraw, 50);
}

// Lengths far beyond any page are cut, so the sums layout makes of them cannot wrap around.
TEST_F(BlockTest, HugeLengthsAreCutSoPositionsStayInRange) {
  // The first values are the largest a signed 32-bit integer holds, and the height is beyond that
  // range, so it must survive the conversion from text before it can be cut. The negative margin
  // shows that the limit works in both directions.
  TnzoHtBlock* B = AddBlock(&Doc, {{u"margin-left", u"2147483647px"},
                                   {u"padding-top", u"2147483647px"},
                                   {u"padding-left", u"2147483647px"},
                                   {u"height", u"99999999999px"},
                                   {u"padding-bottom", u"5px"},
                                   {u"margin-bottom", u"-2147483647px"}});
  TFixedSection* In = AddFixed(B->MyCell.get(), 20, 10);
  TFixedSection* After = AddFixed(&Doc, 20, 10);
  Layout(400);
  EXPECT_EQ(B->MargArray[MarginLeft], MaxBoxLength);
  EXPECT_EQ(B->MargArray[PaddingTop], MaxBoxLength);
  EXPECT_EQ(B->MargArray[piHeight], MaxBoxLength);
  EXPECT_EQ(B->MargArray[MarginBottom], -MaxBoxLength);
  // Left margin and left padding are each cut on their own and then added, which is why twice the
  // limit is expected. No top margin is set, so the vertical position is the padding alone.
  EXPECT_EQ(In->LaidX, 2 * MaxBoxLength);
  EXPECT_EQ(In->YDraw, MaxBoxLength);
  // Padding and height down, the negative bottom margin back up.
  EXPECT_EQ(After->YDraw, MaxBoxLength + MaxBoxLength + 5 - MaxBoxLength);
}

// Paddings and border widths below zero take no room instead of pulling the content out of
// its box and giving the box a negative size.
TEST_F(BlockTest, NegativePaddingsAndBorderWidthsTakeNoRoom) {
  // Each negative value counts as 0, unlike a negative margin, which is kept. Only the margin of
  // 10 is left to act: the content starts at 10, is 400 - 10 = 390 wide, and the next section
  // follows directly at 10.
  TnzoHtBlock* B = AddBlock(&Doc, {{u"margin-left", u"10px"},
                                   {u"padding-top", u"-20px"},
                                   {u"padding-left", u"-20px"},
                                   {u"padding-right", u"-20px"},
                                   {u"padding-bottom", u"-2147483647px"},
                                   {u"border-left-style", u"solid"},
                                   {u"border-left-width", u"-5px"},
                                   {u"border-top-style", u"solid"},
                                   {u"border-top-width", u"-5px"}});
  TFixedSection* In = AddFixed(B->MyCell.get(), 20, 10);
  TFixedSection* After = AddFixed(&Doc, 20, 10);
  Layout(400);
  EXPECT_EQ(In->LaidX, 10);
  EXPECT_EQ(In->YDraw, 0);
  EXPECT_EQ(B->ContentWidth, 390);
  EXPECT_EQ(After->YDraw, 10);
}

// The document offers no height to take half of, so the block grows with its content to 100.
TEST_F(BlockTest, PercentHeightOfAnUnknownHeightIsAuto) {
  TnzoHtBlock* B = AddBlock(&Doc, {{u"height", u"50%"}});
  AddFixed(B->MyCell.get(), 20, 100);
  TFixedSection* After = AddFixed(&Doc, 20, 10);
  Layout(400);
  EXPECT_EQ(After->YDraw, 100);
}

// Sections of 40 end at 40, 80 and 120. The third would pass the room of 100, so the cell stops at
// 80 and leaves it out, whole.
TEST_F(BlockTest, PageRoomStopsBeforeTheSectionThatCrossesIt) {
  TnzoHtBlock* B = AddBlock(&Doc, {});
  for (int I = 0; I < 3; ++I) AddFixed(B->MyCell.get(), 20, 40);
  Layout(400, 100);
  EXPECT_EQ(B->MyCell->CellHeight, 80);

  // The first section always counts, even when it alone crosses the room.
  TnzoHtBlock* Tall = AddBlock(&Doc, {});
  AddFixed(Tall->MyCell.get(), 20, 150);
  AddFixed(Tall->MyCell.get(), 20, 10);
  // The cell is laid out directly and not through its block, so it is handed the document's indent
  // manager here. The result is 150 and not 160: the first section is taken although it exceeds
  // 100, and the second is then left out.
  int SW = 0, Curs = 0;
  Tall->MyCell->IMgr = Doc.IMgr;
  EXPECT_EQ(Tall->MyCell->DoLogicX(&Bmp.Canvas(), 0, 0, 0, 0, 400, 0, 0, SW, Curs, 100), 150);
}

// ---- painting ---------------------------------------------------------------------------------

TEST_F(BlockTest, HiddenBlockKeepsItsRoomAndPaintsNothing) {
  // The section is 50 wide and the block fills the whole 400. The probe at x 10 would catch the
  // content, and the one at x 100, beside it, would catch the background.
  TnzoHtBlock* Hidden = AddBlock(&Doc, {{u"visibility", u"hidden"}, {u"background-color", u"red"}});
  AddFixed(Hidden->MyCell.get(), 50, 20, clRed);
  TFixedSection* After = AddFixed(&Doc, 50, 20, clBlue);
  Layout(400);
  EXPECT_EQ(After->YDraw, 20);
  Paint();
  EXPECT_EQ(Px(10, 10), clWhite);
  EXPECT_EQ(Px(100, 10), clWhite);
  EXPECT_EQ(Px(10, 30), clBlue);
}

TEST_F(BlockTest, BackgroundFillsThePaddingBoxAndTheBorderSurroundsIt) {
  TnzoHtBlock* B = AddBlock(&Doc, {{u"margin-left", u"10px"}, {u"margin-top", u"10px"}, {u"width", u"60px"},
                                   {u"padding-top", u"4px"}, {u"padding-left", u"4px"},
                                   {u"padding-right", u"4px"}, {u"padding-bottom", u"4px"},
                                   {u"background-color", u"yellow"}});
  // The borders are written straight into the block's own values after it is built, by property
  // index. This has to happen before Layout, which needs the widths to place the content. Styles
  // and colours go in as numbers, widths as text with a unit.
  for (const char16_t* Side : {u"top", u"right", u"bottom", u"left"}) {
    // A string object is needed because the names below are joined with +, which does not work on
    // two character pointers.
    htString S = Side;
    B->MargArrayO[PropertyNameIndex(u"border-" + S + u"-style")] = ThtVariant(int32_t(bssSolid));
    B->MargArrayO[PropertyNameIndex(u"border-" + S + u"-width")] = htString(u"3px");
    B->MargArrayO[PropertyNameIndex(u"border-" + S + u"-color")] = ThtVariant(int32_t(clBlue));
  }
  AddFixed(B->MyCell.get(), 20, 20, clRed);
  Layout(400);
  Paint();
  // Border box from (10, 10) to (10 + 3 + 4 + 60 + 4 + 3, 10 + 3 + 4 + 20 + 4 + 3).
  EXPECT_EQ(Px(11, 20), clBlue);
  // With the box ending at (84, 44), the right border covers x 81 to 83 and the bottom border y 41
  // to 43. That is why 82 and 42 are blue and 84 is already white.
  EXPECT_EQ(Px(40, 11), clBlue);
  EXPECT_EQ(Px(82, 20), clBlue);
  EXPECT_EQ(Px(40, 42), clBlue);
  EXPECT_EQ(Px(84, 20), clWhite);
  EXPECT_EQ(Px(14, 15), clYellow);   // padding
  EXPECT_EQ(Px(70, 30), clYellow);   // beside the content
  EXPECT_EQ(Px(20, 25), clRed);      // the content paints over the background
  EXPECT_EQ(Px(5, 20), clWhite);     // the margin is not painted
}

// A background picture of a given size standing in for a loaded image.
struct TPicture : TnzoHtFloatingObj {
  TPicture(TnzoHtCellBasic* P, int W, int H) : TnzoHtFloatingObj(P, 0, nullptr, nullptr) {
    FClientWidth = W;
    FClientHeight = H;
  }
  // The class adds no fields, so copying is left to the base class.
  TPicture(TnzoHtCellBasic* P, const TPicture& S) : TnzoHtFloatingObj(P, S) {}
  std::unique_ptr<TnzoHtFloatingObj> Clone(TnzoHtCellBasic* P) const override {
    return std::make_unique<TPicture>(P, *this);
  }
  // A background is painted through PaintBackgroundImage of the services, so both inline methods
  // are left empty.
  void DrawLogicInline(TCanvas*, TnzoHtFontObj*, int, int) override {}
  void DrawInline(TCanvas*, int, int, int, TnzoHtFontObj*) override {}
};

struct TPictureCase {
  int W, H;
  bool Painted;
};

void PrintTo(const TPictureCase& C, std::ostream* Os) { *Os << C.W << "x" << C.H; }

// Background pictures of a given size that always load and paint red where they are drawn.
struct TPictureServices : TDocumentServices {
  TPictureCase Size;
  // Counts the calls to PaintBackgroundImage. The test reads it to tell a picture that was skipped
  // from one that was painted over.
  int Paints = 0;
  explicit TPictureServices(TPictureCase C) : Size(C) {}
  // The address is ignored, and the picture comes back at once with its size set. A picture with a
  // zero side is also returned, so it is left to the block to turn it down.
  std::unique_ptr<TnzoHtFloatingObj> MakeBackgroundImage(TnzoHtCellBasic* Cell, const htString&) override {
    return std::make_unique<TPicture>(Cell, Size.W, Size.H);
  }
  bool SizeBackgroundImage(TnzoHtBlock&, TCanvas*) override { return true; }
  // Fills the whole of V and not just the picture's own size, so one probe far from the corner is
  // enough to see that the call was made.
  bool PaintBackgroundImage(TnzoHtBlock&, TCanvas* Cv, const TRect&, const TRect& V, TColor) override {
    ++Paints;
    Cv->Brush().Color = clRed;
    Cv->FillRect(V);
    return true;
  }
};

class BackgroundPictures : public BlockTest, public ::testing::WithParamInterface<TPictureCase> {};

// A picture with a zero side cannot be tiled, since no number of copies would fill the box. The
// block is expected to let go of it and show its background colour instead.
TEST_P(BackgroundPictures, WithoutPixelsAreNeitherTiledNorDrawn) {
  const TPictureCase C = GetParam();
  // Services and ShowImages are set before the block is added, because the block asks for its
  // picture while it is being built. The test keeps a shared pointer of its own, so the reference
  // to Paints stays valid to the end.
  auto Services = std::make_shared<TPictureServices>(C);
  Doc.SetServices(Services);
  const int& Paints = Services->Paints;
  Doc.ShowImages = true;
  TnzoHtBlock* B = AddBlock(&Doc, {{u"background-image", u"url(x.png)"}, {u"background-color", u"yellow"}});
  // Even a picture without pixels is present at first. It is gone after layout and painting, as
  // the check further down shows.
  ASSERT_TRUE(B->BGImage);
  AddFixed(B->MyCell.get(), 20, 20);
  Layout(400);
  Paint();
  EXPECT_EQ(Paints, C.Painted ? 1 : 0);
  EXPECT_EQ(B->BGImage != nullptr, C.Painted);
  EXPECT_EQ(Px(100, 10), C.Painted ? clRed : clYellow);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BackgroundPictures,
                         ::testing::Values(TPictureCase{10, 10, true}, TPictureCase{0, 10, false},
                                           TPictureCase{10, 0, false}));

struct TStyleCase {
  const char16_t* Style;
  bool Painted;
};

void PrintTo(const TStyleCase& C, std::ostream* Os) { *Os << HtToUtf8(C.Style); }

class BorderStylesFromProperties : public BlockTest,
                                   public ::testing::WithParamInterface<TStyleCase> {};

// A style of none or hidden makes the width of 6 count as 0, so the content moves to the left
// edge. The other styles push it to 6.
TEST_P(BorderStylesFromProperties, PaintOrTakeNoRoom) {
  TnzoHtBlock* B = AddBlock(&Doc, {{u"border-left-style", GetParam().Style}, {u"border-left-width", u"6px"},
                                   {u"border-left-color", u"blue"}, {u"width", u"50px"}});
  TFixedSection* S = AddFixed(B->MyCell.get(), 50, 20);
  Layout(400);
  Paint();
  EXPECT_EQ(S->LaidX, GetParam().Painted ? 6 : 0);
  // Asks for at least one coloured pixel in the strip of 6 by 20 and not for a full one, because
  // dashed, dotted and double borders leave gaps.
  int Coloured = 0;
  for (int X = 0; X < 6; ++X)
    for (int Y = 0; Y < 20; ++Y) Coloured += Px(X, Y) != clWhite;
  EXPECT_EQ(Coloured > 0, GetParam().Painted);
}

INSTANTIATE_TEST_SUITE_P(Styles, BorderStylesFromProperties,
                         ::testing::Values(TStyleCase{u"solid", true}, TStyleCase{u"dashed", true},
                                           TStyleCase{u"dotted", true}, TStyleCase{u"double", true},
                                           TStyleCase{u"groove", true}, TStyleCase{u"ridge", true},
                                           TStyleCase{u"inset", true}, TStyleCase{u"outset", true},
                                           TStyleCase{u"none", false}, TStyleCase{u"hidden", false}));

// Expected order: negative values from the lowest up, then the children without a z-index in
// document order, then positive values rising. The two extreme values are there because comparing
// by subtraction would overflow on them.
TEST_F(BlockTest, ChildrenPaintInZIndexOrder) {
  std::vector<int> Log;
  TnzoHtBlock* Parent = AddBlock(&Doc, {{u"position", u"relative"}});
  struct TChild {
    TProps P;
    int Tag;
  };
  // Vectors own their pairs. An initializer_list only refers to an array, which would be gone by
  // the time the loop below reads it.
  const std::vector<std::vector<std::pair<const char16_t*, const char16_t*>>> Kinds = {
      {{u"position", u"relative"}, {u"z-index", u"2"}},
      {},
      {{u"position", u"relative"}, {u"z-index", u"-1"}},
      {{u"position", u"relative"}, {u"z-index", u"1"}},
      {},
      {{u"position", u"relative"}, {u"z-index", u"2147483647"}},
      {{u"position", u"relative"}, {u"z-index", u"-2147483648"}},
  };
  int Tag = 0;
  for (const auto& K : Kinds) {
    // The declarations are in a vector, which AddBlock does not accept, so the block is put
    // together step by step from an empty property set.
    auto P = Props({});
    for (auto& [N, V] : K) P->AddPropertyByName(N, V, false);
    auto B = std::make_unique<TnzoHtBlock>(Parent->MyCell.get(), nullptr, P.get());
    // The pointer stays valid after the block is moved into the parent, since only ownership
    // changes hands and the section itself stays where it is.
    TFixedSection* S = AddFixed(B->MyCell.get(), 10, 10);
    S->Tag = Tag++;
    S->PaintLog = &Log;
    Parent->MyCell->AddItem(std::move(B));
  }
  Layout(400);
  Paint();
  EXPECT_EQ(Log, (std::vector<int>{6, 2, 1, 4, 3, 0, 5}));
}

// Both sections are 100 wide in boxes of 50. At x 70 the first is cut away, while the second, laid
// out below it from 20 to 40, shows beyond its box.
TEST_F(BlockTest, HiddenOverflowClipsTheContentToTheBox) {
  TnzoHtBlock* Clipped = AddBlock(&Doc, {{u"width", u"50px"}, {u"overflow", u"hidden"}});
  AddFixed(Clipped->MyCell.get(), 100, 20, clRed);
  TnzoHtBlock* Open = AddBlock(&Doc, {{u"width", u"50px"}});
  AddFixed(Open->MyCell.get(), 100, 20, clBlue);
  Layout(400);
  Paint();
  EXPECT_EQ(Px(40, 10), clRed);
  EXPECT_EQ(Px(70, 10), clWhite);
  EXPECT_EQ(Px(70, 30), clBlue);
}

TEST_F(BlockTest, FixedBoxStaysPutWhenTheDocumentScrolls) {
  TnzoHtBlock* Fixed = AddBlock(&Doc, {{u"position", u"fixed"}, {u"top", u"10px"}, {u"left", u"0"}, {u"width", u"50px"}});
  AddFixed(Fixed->MyCell.get(), 50, 10, clRed);
  TnzoHtBlock* Abs = AddBlock(&Doc, {{u"position", u"absolute"}, {u"top", u"50px"}, {u"left", u"100px"}, {u"width", u"50px"}});
  AddFixed(Abs->MyCell.get(), 50, 10, clBlue);
  Layout(400);
  // Set after layout and without a new one: scrolling changes where things are painted, not their
  // positions. The absolute box at 50 appears at 20, and the fixed one stays at 10.
  Doc.YOff = 30;
  Paint();
  EXPECT_EQ(Px(20, 15), clRed);
  EXPECT_EQ(Px(120, 25), clBlue);  // scrolled up by 30
  EXPECT_EQ(Px(120, 55), clWhite);
}

// The block stands on its own, is not added to the document, and gets a null indent manager. The
// section must still see the block's 80 as its right limit and not the 300 passed in.
TEST_F(BlockTest, BlockLaidOutWithoutAContextUsesItsOwn) {
  auto P = Props({{u"width", u"80px"}});
  TnzoHtBlock B(&Doc, nullptr, P.get());
  TFixedSection* S = AddFixed(B.MyCell.get(), 20, 15);
  int MaxW = 0, Curs = 0;
  EXPECT_EQ(B.DrawLogic1(&Bmp.Canvas(), 0, 0, 0, 0, 300, 0, 0, nullptr, MaxW, Curs, 0), 15);
  EXPECT_EQ(S->RightAt, 80);
}

// ---- the body ---------------------------------------------------------------------------------

TEST_F(BlockTest, BodyFillsTheDocumentWidthInsideItsMargins) {
  // 300 - 10 - 20 gives a width of 270. The body's vertical margins count toward the document: 5 +
  // 40 + 5 = 50.
  auto* Body = AddBlock<TnzoHtBodyBlock>(&Doc, {{u"margin-left", u"10px"}, {u"margin-right", u"20px"},
                                               {u"margin-top", u"5px"}, {u"margin-bottom", u"5px"}},
                                         BodySy, u"body");
  TFixedSection* S = AddFixed(Body->MyCell.get(), 30, 40, clRed);
  const int H = Layout(300);
  EXPECT_EQ(Body->ContentWidth, 270);
  EXPECT_EQ(S->LaidX, 10);
  EXPECT_EQ(S->YDraw, 5);
  EXPECT_EQ(H, 50);
  Paint();
  EXPECT_EQ(Px(15, 20), clRed);
  EXPECT_EQ(Px(5, 20), clWhite);
}

// As with an ordinary empty block, the margins do not count when there is nothing between them, so
// the result is 0 and not 10.
TEST_F(BlockTest, EmptyBodyTakesNoRoom) {
  AddBlock<TnzoHtBodyBlock>(&Doc, {{u"margin-top", u"5px"}, {u"margin-bottom", u"5px"}}, BodySy, u"body");
  EXPECT_EQ(Layout(300), 0);
}

TEST_F(BlockTest, BodyHandsItsBackgroundColourToTheDocument) {
  auto P = Props({{u"background-color", u"green"}}, BodySy, u"body");
  // Must be set before the body is built, because the colour is handed over in the constructor.
  // The check below runs without any layout.
  P->Originals[ThtPropertyIndex::BackgroundColor] = true;
  TnzoHtBodyBlock Body(&Doc, nullptr, P.get());
  EXPECT_EQ(Doc.BackGround, clGreen);
}

// ---- copies -----------------------------------------------------------------------------------

TEST_F(BlockTest, ACopyOfTheDocumentLaysOutLikeTheMaster) {
  // The float and the block beside it make the copy repeat more than plain stacking: its own
  // indent manager has to arrive at the same indents.
  TnzoHtBlock* F = AddBlock(&Doc, {{u"float", u"left"}, {u"width", u"100px"}});
  AddFixed(F->MyCell.get(), 100, 50);
  TnzoHtBlock* B = AddBlock(&Doc, {{u"margin-top", u"12px"}, {u"padding-left", u"3px"}});
  AddFixed(B->MyCell.get(), 40, 30);
  const int H = Layout(400);
  TnzoHtDocument Copy(Doc);
  int SW = 0, Curs = 0;
  EXPECT_EQ(Copy.DoLogic(&Bmp.Canvas(), 0, 400, 0, 0, SW, Curs, 0), H);
  // Stops the test here if the counts differ, since the loop uses one index for both documents.
  ASSERT_EQ(Copy.Count(), Doc.Count());
  for (int I = 0; I < Doc.Count(); ++I) {
    auto* M = dynamic_cast<TnzoHtBlock*>(Doc.Items(I));
    auto* C = dynamic_cast<TnzoHtBlock*>(Copy.Items(I));
    ASSERT_TRUE(M && C);
    EXPECT_EQ(C->ContentTop, M->ContentTop);
    EXPECT_EQ(C->ContentBot, M->ContentBot);
    EXPECT_EQ(C->ContentWidth, M->ContentWidth);
    EXPECT_EQ(C->FIndent, M->FIndent);
    EXPECT_EQ(C->Properties(), M->Properties());  // shared, not cloned
  }
}

// ---- nesting ----------------------------------------------------------------------------------

TEST_F(BlockTest, DeepNestingIsWalkedWithoutExhaustingTheStack) {
  // Each block goes into the cell of the one before, which makes a chain 100000 deep. One
  // recursive call per level in layout, painting, copying or destruction could use up the stack.
  TnzoHtCellBasic* Cell = &Doc;
  for (int I = 0; I < 100000; ++I) {
    auto B = std::make_unique<TnzoHtBlock>(Cell, nullptr, nullptr);
    TnzoHtBlock* P = B.get();
    Cell->AddItem(std::move(B));
    Cell = P->MyCell.get();
  }
  AddFixed(Cell, 10, 10, clRed);
  // Content below the nesting cap is not laid out, painted, measured or copied.
  EXPECT_EQ(Layout(400), 0);
  Paint();
  int Min = -1, Max = -1;
  Doc.MinMaxWidth(&Bmp.Canvas(), Min, Max, 400, 0);
  EXPECT_EQ(Max, 0);
  EXPECT_EQ(Doc.FindSourcePos(0), -1);
  {
    // The inner scope destroys the copy before the original is cleared, so taking down a deep tree
    // is exercised for both.
    TnzoHtDocument Copy(Doc);
    int SW = 0, Curs = 0;
    EXPECT_EQ(Copy.DoLogic(&Bmp.Canvas(), 0, 400, 0, 0, SW, Curs, 0), 0);
  }
  // The full chain is still there although layout stopped at the cap, so freeing it must cope with
  // every level.
  Doc.Clear();
  EXPECT_EQ(Doc.Count(), 0);
}

TEST_F(BlockTest, NestingWithinTheCapIsLaidOut) {
  TnzoHtCellBasic* Cell = &Doc;
  // The last depth that still counts, one below the limit. The blocks have no properties and add
  // no margins, so the section lies at the top left corner and the height is its own 10.
  for (int I = 0; I < MaxBlockNesting - 1; ++I) {
    auto B = std::make_unique<TnzoHtBlock>(Cell, nullptr, nullptr);
    TnzoHtBlock* P = B.get();
    Cell->AddItem(std::move(B));
    Cell = P->MyCell.get();
  }
  AddFixed(Cell, 10, 10, clRed);
  EXPECT_EQ(Layout(400), 10);
  Paint();
  EXPECT_EQ(Px(5, 5), clRed);
}

}  // namespace
}  // namespace testing_blocks
}  // namespace pagivo
