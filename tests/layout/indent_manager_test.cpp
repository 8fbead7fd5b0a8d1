// The indent manager: edges of the current block, float records, placement of floats, the
// lowering of floats placed while a line was fitted.
#include <gtest/gtest.h>

#include "layout/indent_manager.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace pagivo {
namespace {

class IndentTest : public ::testing::Test {
 public:
  TnzoHtIndentManager M;
  int Block = 0, Inner = 0;  // identities of two blocks
  IndentTest() { M.Init(0, 600); }
  // The current block sets its edges 20 and 580 from Y 0 down.
  void EnterBlock() {
    M.CurrentID = &Block;
    M.SetLeftIndent(20, 0);
    M.SetRightIndent(580, 0);
  }
};

TEST_F(IndentTest, EmptyManagerOffersTheWholeWidth) {
  for (int Y : {0, 10, 5000}) {
    EXPECT_EQ(M.LeftIndent(Y), 0);
    EXPECT_EQ(M.RightSide(Y), 600);
    EXPECT_EQ(M.GetNextWiderY(Y), Y);
  }
  EXPECT_EQ(M.ImageBottom(), 0);
  int CL = -1, CR = -1;
  M.GetClearY(CL, CR);
  EXPECT_EQ(CL, 0);
  EXPECT_EQ(CR, 0);
}

TEST_F(IndentTest, CurrentBlockEdgesHoldFromTheirTopDown) {
  EnterBlock();
  for (int Y : {0, 100, 100000}) {
    EXPECT_EQ(M.LeftIndent(Y), 20);
    EXPECT_EQ(M.RightSide(Y), 580);
  }
  M.LfEdge = 7;  // painting adds the cell's X
  EXPECT_EQ(M.LeftIndent(5), 27);
  EXPECT_EQ(M.RightSide(5), 587);
}

TEST_F(IndentTest, LeftFloatNarrowsTheLinesBesideIt) {
  EnterBlock();
  M.AddLeft(0, 50, 100);
  EXPECT_EQ(M.LeftIndent(10), 120);
  EXPECT_EQ(M.LeftIndent(49), 120);
  EXPECT_EQ(M.LeftIndent(50), 20);
  EXPECT_EQ(M.GetNextWiderY(10), 50);
  EXPECT_EQ(M.GetNextWiderY(50), 50);
  EXPECT_EQ(M.ImageBottom(), 50);
  M.AddRight(0, 30, 80);
  EXPECT_EQ(M.RightSide(10), 500);
  EXPECT_EQ(M.GetNextWiderY(10), 30);
  int CL, CR;
  M.GetClearY(CL, CR);
  EXPECT_EQ(CL, 51);
  EXPECT_EQ(CR, 31);
}

TEST_F(IndentTest, FloatThatDoesNotFitBesideAnotherGoesBelowIt) {
  EnterBlock();
  int Y = 0;
  EXPECT_EQ(M.AlignLeft(Y, 100), 20);
  EXPECT_EQ(Y, 0);
  M.AddLeft(Y, 50, 100);
  Y = 0;
  EXPECT_EQ(M.AlignLeft(Y, 500), 20);
  EXPECT_EQ(Y, 50);
  // One that fits goes beside the first.
  Y = 0;
  EXPECT_EQ(M.AlignLeft(Y, 200), 120);
  EXPECT_EQ(Y, 0);
}

TEST_F(IndentTest, RightFloatsMirrorLeftOnes) {
  EnterBlock();
  int Y = 0;
  EXPECT_EQ(M.AlignRight(Y, 100), 480);
  M.AddRight(Y, 40, 100);
  Y = 0;
  EXPECT_EQ(M.AlignRight(Y, 100), 380);  // beside the first
  EXPECT_EQ(Y, 0);
  Y = 0;
  EXPECT_EQ(M.AlignRight(Y, 500), 80);  // too wide beside it: below it
  EXPECT_EQ(Y, 40);
}

TEST_F(IndentTest, NewLeftFloatIsNeverPlacedAboveThePreviousOne) {
  EnterBlock();
  M.AddLeft(30, 60, 50);
  int Y = 0;
  M.AlignLeft(Y, 50);
  EXPECT_EQ(Y, 30);
}

TEST_F(IndentTest, FloatTooWideForAnyPlaceGoesBelowAllFloats) {
  EnterBlock();
  M.AddLeft(0, 50, 100);
  M.AddRight(0, 80, 100);
  int Y = 0;
  EXPECT_EQ(M.AlignLeft(Y, 1000), 20);
  EXPECT_EQ(Y, 80);
}

TEST_F(IndentTest, EnclosingBlockEdgesDoNotCountForANestedBlock) {
  M.CurrentID = &Block;
  M.SetLeftIndent(20, 0);
  M.SetRightIndent(580, 0);
  M.CurrentID = &Inner;
  const int L = M.SetLeftIndent(40, 100);
  const int R = M.SetRightIndent(300, 100);
  EXPECT_EQ(M.LeftIndent(150), 40);
  EXPECT_EQ(M.RightSide(150), 300);
  // Above its own records, the fallbacks are the nested block's own edges too.
  EXPECT_EQ(M.LeftIndent(50), 40);
  EXPECT_EQ(M.RightSide(50), 300);
  // Floats count whoever is current.
  M.AddLeft(100, 120, 30);
  EXPECT_EQ(M.LeftIndent(110), 70);
  M.FreeRightIndentRec(R);
  M.FreeLeftIndentRec(L);
  M.CurrentID = &Block;
  EXPECT_EQ(M.LeftIndent(150), 20);
  EXPECT_EQ(M.LeftIndent(110), 70);  // the float keeps the edge it was placed at
}

TEST_F(IndentTest, FloatsPlacedLowerInsideALineMoveBelowIt) {
  EnterBlock();
  const int FirstL = M.L.Count(), FirstR = M.R.Count();
  // While a line at Y 100 of height 20 was fitted, one float went to the line's own Y, one
  // inside the line and one below it.
  TnzoHtIndentRec* AtLine = M.AddLeft(100, 130, 50);
  TnzoHtIndentRec* Inside = M.AddLeft(110, 140, 50);
  TnzoHtIndentRec* Below = M.AddLeft(150, 160, 50);
  TnzoHtIndentRec* RightInside = M.AddRight(105, 125, 40);
  M.AdjustY(FirstL, FirstR, 100, 20);
  EXPECT_EQ(AtLine->YT, 100);
  EXPECT_EQ(Inside->YT, 120);
  EXPECT_EQ(Inside->YB, 150);
  EXPECT_EQ(Below->YT, 160);  // moved by the same amount as the last one
  EXPECT_EQ(Below->YB, 170);
  EXPECT_EQ(RightInside->YT, 120);
  EXPECT_EQ(M.ImageBottom(), 170);
  EXPECT_EQ(M.LeftIndent(165), 70);
}

TEST_F(IndentTest, EarlierRowsAnswerTheSameAfterQueriesFarBelow) {
  // Queries far down let the manager pass over floats that end above them; asking higher
  // again, or painting from the top after Reset, must still see every float.
  EnterBlock();
  for (int I = 0; I < 100; ++I) M.AddLeft(I * 10, I * 10 + 10, 30 + I % 3);
  EXPECT_EQ(M.LeftIndent(995), 20 + 30 + 99 % 3);
  EXPECT_EQ(M.LeftIndent(5), 50);
  EXPECT_EQ(M.GetNextWiderY(5), 10);
  int Y = 0;
  EXPECT_EQ(M.AlignLeft(Y, 540), 20);
  EXPECT_EQ(Y, 1000);
  M.Reset(3);
  M.CurrentID = &Block;
  for (int I = 0; I < 100; ++I)
    ASSERT_EQ(M.LeftIndent(I * 10 + 5), 3 + 20 + 30 + I % 3) << I;
}

TEST_F(IndentTest, ManyFloatsDownALongBodyAreEachFoundBesideTheirLines) {
  EnterBlock();
  for (int I = 0; I < 5000; ++I) {
    int Y = I * 40;
    const int X = M.AlignLeft(Y, 100);
    ASSERT_EQ(Y, I * 40);
    ASSERT_EQ(X, 20);
    M.AddLeft(Y, Y + 30, 100);
    ASSERT_EQ(M.LeftIndent(Y + 10), 120);
    ASSERT_EQ(M.LeftIndent(Y + 35), 20);
  }
}

// The edges come from the floats filed by band: they must be what every record says, for
// floats short and tall (taller than the bands filed), floats moved down after a line, and a
// freed edge record.
TEST_F(IndentTest, EdgesAgreeWithEveryRecordAcrossBandsMovesAndTallFloats) {
  EnterBlock();
  const int Own = M.SetLeftIndent(30, 200);
  struct TFloat {
    bool Left;
    int YT, YB, W;
  } Floats[] = {{true, 0, 5, 10},      {false, 0, 31, 7},     {true, 31, 33, 4},
                {true, 60, 20000, 3},  {false, 64, 97, 50},   {true, 5, 6, 100},
                {false, 500, 9000, 9}, {true, -40, 10, 2}};
  for (const TFloat& F : Floats) F.Left ? M.AddLeft(F.YT, F.YB, F.W) : M.AddRight(F.YT, F.YB, F.W);
  M.AdjustY(6, 0, 40, 30);  // the last left float moves below a line from 40 to 70
  M.FreeLeftIndentRec(Own);
  auto Expected = [this](bool Left, int Y) {
    const TnzoHtIndentRecList& List = Left ? M.L : M.R;
    bool Found = false;
    int Best = Left ? INT_MIN : INT_MAX;
    const TnzoHtIndentRec* Last = nullptr;
    for (int I = 0; I < List.Count(); ++I) {
      const TnzoHtIndentRec* R = List[I];
      if (R->Edge && R->ID == M.CurrentID) Last = R;
      if (R->ID != nullptr && R->ID != M.CurrentID) continue;
      if (R->YT <= Y && Y < R->YB) {
        Best = Left ? std::max(Best, R->X) : std::min(Best, R->X);
        Found = true;
      }
    }
    if (Found) return Best;
    return Last ? Last->X : Left ? 0 : 600;
  };
  std::vector<int> Ys = {-41, -40, 0, 4, 5, 6, 30, 31, 32, 33, 40, 63, 64, 69, 70, 96, 97, 100,
                         199, 200, 499, 500, 8999, 9000, 19999, 20000, 30000};
  for (int Pass = 0; Pass < 2; ++Pass) {  // downwards, then upwards again
    for (int Y : Ys) {
      EXPECT_EQ(M.LeftEdge(Y), Expected(true, Y)) << "Y " << Y;
      EXPECT_EQ(M.RightEdge(Y), Expected(false, Y)) << "Y " << Y;
    }
    std::reverse(Ys.begin(), Ys.end());
  }
}

}  // namespace
}  // namespace pagivo
