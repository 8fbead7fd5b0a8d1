// The style list's order of rules and the pool of shared computed sets.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/strings.h"
#include "style/style_list.h"

using namespace pagivo;

namespace {

// Checks which style rule wins and that equal computed sets and fonts become one shared object.
// SetUp gives every test a style list and a prop stack whose base entry holds the defaults. A test
// then adds rules, pushes elements, and looks at the top entry or at what the pool hands out for
// it. Every push is popped again in the same test or helper, so the base entry stays on top
// afterwards.
class RuleStore : public ::testing::Test {
 protected:
  TnzoHtmlStyleList styles{nullptr};
  TnzoHtmlPropStack stack{&styles, nullptr};

  void SetUp() override {
    styles.Initialize(u"Serif", u"Monospace", 12, 0, 0, 0, 0, true, 1252, 0, 5, 10);
    auto base = std::make_unique<TnzoHtProperties>(&stack);
    base->CopyDefault(*styles.DefProp());
    stack.Add(std::move(base));
  }
  // "div p { margin-left: Px }" with the next sequence number.
  void DivP(int Px) {
    styles.AddModifyProp(ContextualRuleKey(u"p", {u"div"}, {false}, styles.GetSeqNo()), u"margin-left",
                         IntToStr(Px) + u"px", false);
  }
  // The p goes on top of the div because the contextual rule needs that parent. The margin is read
  // before the pops, since Last() names another entry after them.
  int MarginOfPInDiv() {
    stack.PushNewProp(DivSy, nullptr, nullptr, u"");
    stack.PushNewProp(PSy, nullptr, nullptr, u"");
    const int M = LengthConv(VarStr(stack.Last()->Props[MarginLeft]), false, 0, 0, 0, -1);
    stack.PopProp();
    stack.PopProp();
    return M;
  }
};

}  // namespace

// Sequence numbers of six digits and more compare by value: the later rule wins also after
// rule 99,999 (as text "100000" sorts before "99999").
TEST_F(RuleStore, LaterContextualRuleWinsAcrossEveryNumberWidth) {
  // From 99998 the rules are numbered 99998, 99999 and 100000. Compared as text, the third would
  // sort first and the margin would be 2 instead of 3. The start 10 is the plain case that keeps
  // its width.
  for (int Start : {10, 99998, 999998, 9999998}) {
    SCOPED_TRACE(Start);
    styles.Initialize(u"Serif", u"Monospace", 12, 0, 0, 0, 0, true, 1252, 0, 5, 10);
    styles.SeqNo = Start;
    DivP(1);
    DivP(2);
    DivP(3);  // numbers Start .. Start + 2 cross a digit boundary for the larger starts
    EXPECT_EQ(MarginOfPInDiv(), 3);
  }
}

TEST_F(RuleStore, RulesAddedInAnyOrderAreFoundSortedAndKeepTheirAddingOrder) {
  const int Before = styles.Count();
  // Falling keys, a key added twice, and a declaration into a set not yet sorted in.
  styles.AddModifyProp(u".c3", u"color", u"red", false);
  styles.AddModifyProp(u".c2", u"color", u"red", false);
  styles.AddModifyProp(u".c3", u"margin-top", u"4px", false);
  styles.AddModifyProp(u".c1", u"color", u"red", false);
  ASSERT_EQ(styles.Count(), Before + 3) << "the second .c3 declaration joined the first set";
  std::vector<htString> Keys;
  for (int I = 0; I < styles.Count(); ++I)
    if (styles.Strings(I).rfind(u".c", 0) == 0) Keys.push_back(styles.Strings(I));
  EXPECT_EQ(Keys, (std::vector<htString>{u".c1", u".c2", u".c3"}));
  int I1, I3;
  // I1 and I3 have no starting value, so a failed search must end the test before they are used as
  // indexes.
  ASSERT_TRUE(styles.Find(u".c1", I1));
  ASSERT_TRUE(styles.Find(u".C3", I3)) << "letter case ignored";
  EXPECT_LT(styles.RuleOrder(I3), styles.RuleOrder(I1)) << ".c3 came first";
  EXPECT_EQ(VarStr(styles.Objects(I3)->Props[MarginTop]), u"4px");
  EXPECT_EQ(styles.FirstObjectOf(u".c2"), styles.Objects(I3 - 1));
  EXPECT_EQ(styles.FirstObjectOf(u".none"), nullptr);
}

TEST_F(RuleStore, EqualSetsShareOneRecordAndDifferentOnesDoNot) {
  stack.PushNewProp(DivSy, nullptr, nullptr, u"");
  auto A = ShareProperties(*stack.Last(), false);
  stack.PopProp();
  stack.PushNewProp(DivSy, nullptr, nullptr, u"");
  auto B = ShareProperties(*stack.Last(), false);
  auto WithImportant = ShareProperties(*stack.Last(), true);
  stack.PopProp();
  // The list changes between the pushes but the values of the div do not, so Plain must still be
  // the record of A.
  styles.AddModifyProp(u".x", u"color", u"red", false);
  stack.PushNewProp(DivSy, nullptr, nullptr, u"");
  auto Plain = ShareProperties(*stack.Last(), false);
  stack.Last()->Props[Color] = VarFromColor(0x0000FF);
  auto Red = ShareProperties(*stack.Last(), false);
  stack.PopProp();

  EXPECT_EQ(A.get(), B.get()) << "two divs with the same values";
  EXPECT_TRUE(A->IsShared());
  EXPECT_EQ(WithImportant.get(), A.get()) << "no important flags: the two kinds of copy agree";
  EXPECT_EQ(Plain.get(), A.get());
  EXPECT_NE(Red.get(), A.get());
  EXPECT_EQ(VarToColor(Red->Props[Color]), 0x0000FFu);
  EXPECT_EQ(A->SharedVMarginArray().get(), B->SharedVMarginArray().get());
  // One record is held by A, B, WithImportant and Plain, the other by Red. All four holders must
  // let go before the first record disappears.
  EXPECT_EQ(stack.Pool().LiveCount(), 2);
  A.reset();
  B.reset();
  WithImportant.reset();
  Plain.reset();
  EXPECT_EQ(stack.Pool().LiveCount(), 1) << "the pool does not keep records alive";
}

TEST(SharedVMargins, ASlotSetOnOneBoxLeavesTheOthersAlone) {
  TnzoHtProperties P;
  P.Props[MarginLeft] = ThtVariant(int32_t(7));
  auto M = std::make_shared<ThtVMarginArray>();
  P.GetVMarginArray(*M);
  ThtSharedVMargins A(M), B(M);
  // A needs an array of its own for this write, because B and M share the old one and must go on
  // reading 7.
  A[MarginLeft] = ThtVariant(int32_t(16));
  EXPECT_EQ(VarInt(A[MarginLeft]), 16);
  EXPECT_EQ(VarInt(B[MarginLeft]), 7);
  EXPECT_EQ(VarInt((*M)[MarginLeft]), 7);
  EXPECT_TRUE(VarIsEmpty(ThtSharedVMargins()[MarginLeft]));
}

// A box that holds the only reference to a shared set (a table cell) changes its own slots,
// never the array the next box of that set is given.
TEST_F(RuleStore, ChangingTheSlotsOfTheLastHolderLeavesTheSharedSetAlone) {
  stack.PushNewProp(TDSy, nullptr, nullptr, u"");
  ThtSharedVMargins First = ThtSharedVMargins::Of(ShareProperties(*stack.Last(), false));
  // The handle from ShareProperties is a temporary, so First may be the sole owner here. That does
  // not permit writing in place, because the pool can still find the record and give it to Next.
  First.Set(piHeight, ThtVariant(htString(u"40")));
  ThtSharedVMargins Next = ThtSharedVMargins::Of(ShareProperties(*stack.Last(), false));
  stack.PopProp();
  EXPECT_EQ(VarStr(First[piHeight]), u"40");
  EXPECT_FALSE(VarIsStr(Next[piHeight]));
}

TEST_F(RuleStore, EqualFontsAreSharedAndOthersAreNot) {
  stack.PushNewProp(PSy, nullptr, nullptr, u"");
  TnzoHtFont F;
  // F takes a copy of the values, so it does not depend on the entry popped next.
  F.Assign(*stack.Last()->GetFont());
  stack.PopProp();
  auto A = stack.Pool().ShareFont(F);
  auto B = stack.Pool().ShareFont(F);
  TnzoHtFont Red;
  Red.Assign(F);
  Red.SetColor(0x0000FF);
  auto C = stack.Pool().ShareFont(Red);
  EXPECT_EQ(A.get(), B.get());
  EXPECT_NE(A.get(), C.get());
  EXPECT_EQ(C->Color(), TColor(0x0000FF));
  EXPECT_EQ(A->Name(), F.Name());
  EXPECT_EQ(A->tmHeight, F.tmHeight);
}
