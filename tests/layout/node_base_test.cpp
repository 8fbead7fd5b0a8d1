// The node and cell base classes: stacking, withdrawn sections, clearance, display mapping,
// the id list and copies, margin checks at the ends of a cell.
#include <gtest/gtest.h>

#include "block_fixture.h"
#include "common/strings.h"
#include "layout/block.h"
#include "layout/list_item.h"
#include "layout/node_base.h"
#include "layout/replaced_base.h"

namespace pagivo {
namespace testing_blocks {
namespace {

using NodeTest = BlockTest;

// SW starts at -1 to show that the cell really stores a width of 0. Curs stays at 3 because
// positions are used up by sections, and there are none. Draw returns the Y it was given, 42, so
// whatever follows an empty cell is not moved.
TEST_F(NodeTest, EmptyCellLaysOutToNothingAndDrawReturnsItsY) {
  TnzoHtCell Cell(&Doc, nullptr);
  int SW = -1, Curs = 3;
  EXPECT_EQ(Cell.DoLogic(&Bmp.Canvas(), 10, 300, 0, 0, SW, Curs, 0), 0);
  EXPECT_EQ(SW, 0);
  EXPECT_EQ(Curs, 3);
  EXPECT_EQ(Cell.Draw(&Bmp.Canvas(), Rect(0, 0, 400, 300), 300, 0, 42, 0, 0), 42);
}

// Heights add up, 10 + 25 = 35, while SW becomes the widest section, 70. Positions go on from the
// caller's Curs of 5, one for each of these sections, so the second starts at 6; Len counts only
// the cell's own two.
TEST_F(NodeTest, CellStacksItsSectionsAndCountsPositions) {
  TFixedSection* A = AddFixed(&Doc, 30, 10);
  TFixedSection* B = AddFixed(&Doc, 70, 25);
  int SW = 0, Curs = 5;
  EXPECT_EQ(Doc.DoLogic(&Bmp.Canvas(), 0, 300, 0, 0, SW, Curs, 0), 35);
  EXPECT_EQ(B->YDraw, 10);
  EXPECT_EQ(SW, 70);
  EXPECT_EQ(A->StartCurs, 5);
  EXPECT_EQ(B->StartCurs, 6);
  EXPECT_EQ(Doc.Len, 2);
}

TEST_F(NodeTest, SectionThatWithdrawsFromLayoutIsRemoved) {
  AddFixed(&Doc, 30, 10);
  // Throw makes the section withdraw while it is being laid out. Its height of 15 must not count:
  // the total is 10 + 20 = 30 and C moves up to 10. The cell deletes it, so no pointer to it is
  // kept.
  AddFixed(&Doc, 30, 15)->Throw = true;
  TFixedSection* C = AddFixed(&Doc, 30, 20);
  EXPECT_EQ(Layout(300), 30);
  EXPECT_EQ(Doc.Count(), 2);
  EXPECT_EQ(C->YDraw, 10);

  // The same inside a block's content.
  TnzoHtBlock* B = AddBlock(&Doc, {});
  AddFixed(B->MyCell.get(), 30, 15)->Throw = true;
  AddFixed(B->MyCell.get(), 30, 5);
  EXPECT_EQ(Layout(300), 35);
  // The block contributes only the 5 of its remaining section, which makes 30 + 5 = 35 for the
  // document.
  EXPECT_EQ(B->MyCell->Count(), 1);
}

// The left float ends at 120 and the right one at 150. From Y 100, clearing both takes 150 - 100 =
// 50 and clearing the left takes 120 - 100 = 20. At 200, below both floats, the answer is 0 and
// not a negative number.
TEST_F(NodeTest, ClearBothMovesBelowTheLowerFloat) {
  TnzoHtIndentManager M;
  M.Init(0, 600);
  M.AddLeft(0, 120, 100);
  M.AddRight(0, 150, 100);
  TnzoHtSectionBase Item(&Doc);
  Item.FClearing = clrBoth;
  int MaxW = 0, Curs = 0;
  EXPECT_EQ(Item.DrawLogic1(&Bmp.Canvas(), 0, 100, 0, 0, 600, 0, 0, &M, MaxW, Curs, 0), 50);
  EXPECT_EQ(Item.YDraw, 150);
  EXPECT_EQ(Item.GetClearSpace(&M, 200), 0);
  Item.FClearing = clrLeft;
  EXPECT_EQ(Item.GetClearSpace(&M, 100), 20);
  // A hidden item takes no clearance.
  Item.FClearing = clrBoth;
  Item.SetDisplay(pdNone);
  EXPECT_EQ(Item.DrawLogic1(&Bmp.Canvas(), 0, 100, 0, 0, 600, 0, 0, &M, MaxW, Curs, 0), 0);
}

// An inline-block has two faces: it takes part in its surroundings as inline and lays out its
// content as a block. Offsets that were not given hold AutoMarker, which keeps them apart from a
// real 0.
TEST_F(NodeTest, NodeTakesItsValuesFromTheProperties) {
  auto P = Props({{u"display", u"inline-block"}, {u"position", u"relative"}, {u"left", u"12px"},
                  {u"float", u"left"}, {u"clear", u"right"}});
  TnzoHtSectionBase S(&Doc, nullptr, P.get());
  EXPECT_EQ(S.Display(), pdInlineBlock);
  EXPECT_EQ(S.CalcDisplayExtern(), pdInline);
  EXPECT_EQ(S.CalcDisplayIntern(), pdBlock);
  EXPECT_EQ(S.Positioning(), posRelative);
  EXPECT_EQ(S.Floating(), aLeft);
  EXPECT_EQ(S.Clearing(), clrRight);
  EXPECT_EQ(S.FPositions[reLeft], 12);
  EXPECT_EQ(S.FPositions[reTop], AutoMarker);
  // Because the node works on its own clone, changing its properties does not alter the set it was
  // built from.
  EXPECT_NE(S.Properties(), P.get());  // a private clone
  EXPECT_FALSE(S.IsInFlow());

  // Absolute boxes never float.
  auto A = Props({{u"position", u"absolute"}, {u"float", u"left"}});
  TnzoHtSectionBase SA(&Doc, nullptr, A.get());
  EXPECT_EQ(SA.Floating(), aNone);
  EXPECT_FALSE(SA.IsInFlow());
}

// The outer display depends on the content at the moment of the call: inline while the block is
// empty, block once a block child is inside. An answer taken while children are still being added
// can go out of date.
TEST_F(NodeTest, InlineBlockWithOnlyInlineContentCountsAsInline) {
  TnzoHtBlock* B = AddBlock(&Doc, {{u"display", u"inline-block"}});
  EXPECT_EQ(B->CalcDisplayExtern(), pdInline);
  AddBlock(B->MyCell.get(), {{u"display", u"block"}});
  EXPECT_EQ(B->CalcDisplayExtern(), pdBlock);
}

// ---- the id list ------------------------------------------------------------------------------

TEST_F(NodeTest, NodeWithAnIdIsInTheIdListWhileItLives) {
  int Index = -1;
  {
    // The blanks around the id are trimmed before it is filed. The list stores a bare pointer to
    // the node, so the node has to take its entry out when it is destroyed at the end of this
    // scope.
    TnzoHtSectionBase S(&Doc, u" intro ");
    ASSERT_TRUE(Doc.IDNameList->Find(u"intro", Index));
    EXPECT_EQ(Doc.IDNameList->GetObject(Index), &S);
  }
  EXPECT_FALSE(Doc.IDNameList->Find(u"intro", Index));
}

TEST_F(NodeTest, OlderNodeLeavingDoesNotRemoveANewerEntryOfItsId) {
  auto Old = std::make_unique<TnzoHtSectionBase>(&Doc, u"x");
  TnzoHtSectionBase Newer(&Doc, u"x");
  // The newer node has taken over the entry for "x". The older one must find that the entry is no
  // longer its own and leave it, or lookups would lose a node that is still alive.
  Old.reset();
  int Index = -1;
  ASSERT_TRUE(Doc.IDNameList->Find(u"x", Index));
  EXPECT_EQ(Doc.IDNameList->GetObject(Index), &Newer);
}

TEST_F(NodeTest, CopiesNeverTouchTheIdList) {
  auto P = Props({});
  P->PropID = u"box";
  TnzoHtBlock* B = AddBlock(&Doc, {});
  auto Inner = std::make_unique<TnzoHtBlock>(B->MyCell.get(), nullptr, P.get());
  // The cell takes ownership on the next line, so the bare pointer is kept for the comparisons.
  TnzoHtBlock* InnerP = Inner.get();
  B->MyCell->AddItem(std::move(Inner));
  {
    // The copied nodes carry the same id, but lookups must keep returning the original, both while
    // the copy exists and after its destruction at the end of this scope.
    TnzoHtDocument Copy(Doc);
    int Index = -1;
    ASSERT_TRUE(Doc.IDNameList->Find(u"box", Index));
    EXPECT_EQ(Doc.IDNameList->GetObject(Index), InnerP);
    auto* CB = dynamic_cast<TnzoHtBlock*>(Copy.Items(0));
    ASSERT_TRUE(CB);
    EXPECT_EQ(CB->MyCell->Items(0)->Id(), u"box");
  }
  int Index = -1;
  ASSERT_TRUE(Doc.IDNameList->Find(u"box", Index));
  EXPECT_EQ(Doc.IDNameList->GetObject(Index), InnerP);
}

TEST_F(NodeTest, SectionTakesItsIdAndClassFromTheProperties) {
  auto P = Props({}, PSy, u"p");
  P->PropID = u"first";
  P->PropClass = u"lead";
  TnzoHtSectionBase S(&Doc, nullptr, P.get());
  EXPECT_EQ(S.Id(), u"first");
  // TagClass is put together like a selector: tag, then class after a dot, then id after a hash.
  EXPECT_EQ(S.TagClass, u"p.lead#first");
  EXPECT_EQ(S.ContentTop, 999999999);
  EXPECT_EQ(S.Symbol(), PSy);
}

// ---- adding sections --------------------------------------------------------------------------

struct TTextish : TnzoHtSectionBase {
  bool Keep;
  // This points to a variable of the test, because a discarded section is gone by the time the
  // result is checked.
  bool* Freed;
  TTextish(TnzoHtCellBasic* P, bool AKeep, bool* AFreed)
      : TnzoHtSectionBase(P), Keep(AKeep), Freed(AFreed) {}
  // The cell asks this before it keeps a section. On false it calls CheckFree and drops the
  // section; on true CheckFree is not called.
  bool FinishForCell(int) override { return Keep; }
  void CheckFree() override { *Freed = true; }
};

TEST_F(NodeTest, CellDiscardsSectionsThatHoldNothingToKeep) {
  bool Freed = false;
  Doc.Add(std::make_unique<TTextish>(&Doc, false, &Freed), 0);
  EXPECT_EQ(Doc.Count(), 0);
  EXPECT_TRUE(Freed);
  Freed = false;
  Doc.Add(std::make_unique<TTextish>(&Doc, true, &Freed), 0);
  EXPECT_EQ(Doc.Count(), 1);
  EXPECT_FALSE(Freed);
  // A null section is ignored, so the count stays at 1.
  Doc.Add(nullptr, 0);
  EXPECT_EQ(Doc.Count(), 1);
}

// ---- margins at the ends of a cell ------------------------------------------------------------

struct TBlank : TnzoHtSectionBase {
  using TnzoHtSectionBase::TnzoHtSectionBase;
  // Blank text does not count as content at the ends of a cell, so the margin check looks past it
  // to the nearest block.
  bool IsBlankText() const override { return true; }
};

TEST_F(NodeTest, AutoMarginsAtTheEndsOfACellAreZeroed) {
  TnzoHtBlock* Outer = AddBlock(&Doc, {});
  TnzoHtBlockCell* Cell = Outer->MyCell.get();
  Cell->AddItem(std::make_unique<TBlank>(Cell));
  TnzoHtBlock* First = AddBlock(Cell, {});
  TnzoHtBlock* Last = AddBlock(Cell, {});
  Cell->AddItem(std::make_unique<TBlank>(Cell));
  First->TopAuto = true;
  First->MargArray[MarginTop] = 14;
  Last->BottomAuto = true;
  Last->MargArray[MarginBottom] = 14;
  // The result speaks for the bottom margin only: the second call below returns false although
  // First still has an automatic top margin.
  EXPECT_TRUE(Cell->CheckLastBottomMargin());
  EXPECT_EQ(First->MargArray[MarginTop], 0);
  EXPECT_EQ(Last->MargArray[MarginBottom], 0);

  // A last block whose bottom margin was given keeps it.
  Last->BottomAuto = false;
  Last->MargArray[MarginBottom] = 9;
  EXPECT_FALSE(Cell->CheckLastBottomMargin());
  EXPECT_EQ(Last->MargArray[MarginBottom], 9);
}

TEST_F(NodeTest, ListItemAnswersForItsOwnLastChild) {
  // Items of every list kind answer for their own last child; a plain block does not.
  struct {
    TElemSymb Item, List;
    const char16_t* Tag;
  } Cases[] = {{LISy, ULSy, u"li"}, {DDSy, DLSy, u"dd"}, {DTSy, DLSy, u"dt"}};
  for (auto& C : Cases) {
    SCOPED_TRACE(HtToUtf8(C.Tag));
    TnzoHtBlock* Outer = AddBlock(&Doc, {});
    auto P = Props({}, C.Item, C.Tag);
    auto LI = std::make_unique<TnzoHtBlockLI>(Outer->MyCell.get(), nullptr, P.get(), C.List,
                                              false, u'1', 1, 1);
    // Ownership moves to the outer cell on the next line; this pointer is used to fill the item
    // afterwards.
    TnzoHtBlock* Item = LI.get();
    Outer->MyCell->AddItem(std::move(LI));
    TnzoHtBlock* Last = AddBlock(Item->MyCell.get(), {}, PSy, u"p");
    Last->BottomAuto = true;
    Last->MargArray[MarginBottom] = 14;
    // The question goes to the outer cell, whose last block is the list item. The item passes it
    // on to its own last child, so the 14 two levels down becomes 0.
    EXPECT_TRUE(Outer->MyCell->CheckLastBottomMargin());
    EXPECT_EQ(Last->MargArray[MarginBottom], 0);
  }
  TnzoHtBlock* Outer = AddBlock(&Doc, {});
  TnzoHtBlock* Div = AddBlock(Outer->MyCell.get(), {});
  TnzoHtBlock* Inner = AddBlock(Div->MyCell.get(), {}, PSy, u"p");
  Inner->BottomAuto = true;
  Inner->MargArray[MarginBottom] = 14;
  // The search stops at the div, whose own bottom margin is not automatic, and so never reaches
  // the paragraph inside.
  EXPECT_FALSE(Outer->MyCell->CheckLastBottomMargin());
  EXPECT_EQ(Inner->MargArray[MarginBottom], 14) << "a plain block keeps its child's margin";
}

}  // namespace
}  // namespace testing_blocks
}  // namespace pagivo

namespace pagivo {
namespace testing_blocks {
namespace {

// The spaces are all different so that a mix-up shows in the sums: a client width of 50 gives a
// total of 50 + 1 + 2 = 53, and the height is 5 + 3 = 8.
struct TObj : TnzoHtFloatingObj {
  TObj(TnzoHtCellBasic* P, int Pos, int W) : TnzoHtFloatingObj(P, Pos, nullptr, nullptr) {
    FClientWidth = W;
    FClientHeight = 5;
    HSpaceL = 1;
    HSpaceR = 2;
    VSpaceT = 3;
  }
  TObj(TnzoHtCellBasic* P, const TObj& S) : TnzoHtFloatingObj(P, S) {}
  // Cloning through the virtual method keeps the concrete type, and the new object belongs to the
  // cell P.
  std::unique_ptr<TnzoHtFloatingObj> Clone(TnzoHtCellBasic* P) const override {
    return std::make_unique<TObj>(P, *this);
  }
  void DrawLogicInline(TCanvas*, TnzoHtFontObj*, int, int) override {}
  void DrawInline(TCanvas*, int, int, int, TnzoHtFontObj*) override {}
};

TEST_F(NodeTest, FloatingObjectListFindsObjectsByPosition) {
  TFloatingObjList L;
  for (int P : {2, 5, 9}) L.Add(std::make_unique<TObj>(&Doc, P, 10 * P));
  TnzoHtFloatingObj* O = nullptr;
  // The result is the distance to the next object at or after the position: from 3 to the one at 5
  // is 2. Past the last object a huge distance and a null pointer come back, so a caller taking
  // the smaller of two distances needs no special case.
  EXPECT_EQ(L.GetObjectAt(3, O), 2);
  EXPECT_EQ(O, L[1]);
  EXPECT_EQ(L.GetObjectAt(10, O), 99999999);
  EXPECT_EQ(O, nullptr);
  EXPECT_EQ(L.FindObject(9), L[2]);
  EXPECT_EQ(L.FindObject(8), nullptr);
  // Positions above 4 drop by one, so 5 becomes 4 and 9 becomes 8, while 2 stays. Skipping this
  // after removing a character would leave the objects one place too far along.
  L.Decrement(4);  // a character before positions 5 and 9 went
  EXPECT_EQ(L[0]->StartCurs, 2);
  EXPECT_EQ(L[1]->StartCurs, 4);
  EXPECT_EQ(L[2]->StartCurs, 8);
  EXPECT_EQ(L[1]->TotalWidth(), 53);
  EXPECT_EQ(L[1]->TotalHeight(), 8);

  TFloatingObjList C;
  // The copy takes over the positions as they are after the shift, in objects of its own.
  C.CreateCopy(&Doc, L);
  ASSERT_EQ(C.Count(), 3);
  EXPECT_NE(C[1], L[1]);
  EXPECT_EQ(C[1]->StartCurs, 4);
  EXPECT_EQ(C[1]->TotalWidth(), 53);
}

}  // namespace
}  // namespace testing_blocks
}  // namespace pagivo
