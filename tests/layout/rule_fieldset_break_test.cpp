// Horizontal rules, fieldsets with a legend, clearing line breaks and page break markers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/strings.h"
#include "layout/breaks.h"
#include "layout/document.h"
#include "layout/fieldset.h"
#include "layout/horz_rule.h"
#include "markup/attributes.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/region.h"
#include "style/css_parser.h"
#include "style/properties.h"
#include "style/style_list.h"

#include "document_fixture.h"

using namespace pagivo;

namespace {

// A fixed box of content: W wide (its minimum and maximum width too), H tall.
struct TBox : TnzoHtSectionBase {
  int W, H;
  // With clNone, Draw1 paints nothing, so the box takes up room in the layout but leaves the
  // bitmap as it was.
  TColor Fill;
  TBox(TnzoHtCellBasic* P, int AW, int AH, TColor AFill = clNone)
      : TnzoHtSectionBase(P), W(AW), H(AH), Fill(AFill) {}
  // The copy takes size and fill only; X0 starts again at 0 until the copy itself is laid out.
  TBox(TnzoHtCellBasic* P, const TBox& S) : TnzoHtSectionBase(P, S), W(S.W), H(S.H), Fill(S.Fill) {}
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* P) const override {
    return std::make_unique<TBox>(P, *this);
  }
  // The X passed to the latest DrawLogic1, kept so that a test can check where the parent placed
  // the box.
  int X0 = 0;
  // Ignores the width it is offered and reports W by H. Curs is recorded but not advanced, so the
  // box covers no document positions. YDraw must be set here because Draw1 paints from it.
  int DrawLogic1(TCanvas*, int X, int Y, int, int, int, int, int, TnzoHtIndentManager*,
                 int& MaxWidth, int& Curs, int) override {
    X0 = X;
    StartCurs = Curs;
    YDraw = ContentTop = DrawTop = Y;
    SectionHeight = DrawHeight = H;
    ContentBot = DrawBot = Y + H;
    MaxWidth = W;
    return H;
  }
  int GetTextWidth() const override { return W; }
  void MinMaxWidth(TCanvas*, int& Min, int& Max, int, int) override { Min = Max = W; }
  // The horizontal place comes from the caller at paint time, the vertical one from the last
  // layout, so a box that was never laid out cannot be painted meaningfully.
  int Draw1(TCanvas* C, const TRect&, TnzoHtIndentManager*, int X, int, int) override {
    if (Fill != clNone) {
      C->Brush().Color = Fill;
      C->Brush().Style = bsSolid;
      C->FillRect(Rect(X, YDraw, X + W, YDraw + H));
    }
    return YDraw + H;
  }
};

// Fixture whose helpers build a block from attributes and inline style, lay it out in a fresh
// indent context and paint it to a bitmap, where tests read single pixels or the bounding box of
// the ink. A block has to go through Layout before Paint, since painting uses the positions layout
// stored.
class RuleTest : public testing_document::DocumentFixture<> {
 public:
  // Clear, Paint and the default area of Ink repeat this 700 by 300 size, so a change here must be
  // made there too.
  TBitmap Bmp{700, 300};
  // Shared by layout and painting: Layout initialises it for a width, and Paint then resets it
  // without a new width.
  TnzoHtIndentManager IMgr;
  // Owns the lists handed out by Attrs as raw pointers, keeping them valid for the whole test.
  std::vector<std::unique_ptr<TnzoHtAttributeList>> AttrLists;

  RuleTest() { Clear(); }

  // Paints everything white, the colour that Ink treats as empty. Tests that paint several cases
  // call it between them so that earlier ink is not counted.
  void Clear() {
    Bmp.Canvas().Brush().Color = clWhite;
    Bmp.Canvas().Brush().Style = bsSolid;
    Bmp.Canvas().FillRect(Rect(0, 0, 700, 300));
  }

  // Attributes from "NAME=value" pairs.
  TnzoHtAttributeList* Attrs(std::initializer_list<std::pair<TAttrSymb, const char16_t*>> L) {
    auto A = std::make_unique<TnzoHtAttributeList>();
    for (auto& [Sym, Value] : L) {
      // Starts at 0 so that the attribute has a defined number even if the parser leaves N
      // untouched; the parser's result is not looked at.
      double N = 0;
      AttributeNumber(Value, N);
      A->Add(std::make_unique<TnzoHtAttribute>(Sym, N, htString(), htString(Value), 0));
    }
    AttrLists.push_back(std::move(A));
    // The pointer is to the list on the heap, not to the vector's slot, so it stays valid when
    // later calls make the vector grow.
    return AttrLists.back().get();
  }


  // The rule and its block as the tree builder makes them.
  std::unique_ptr<TnzoHtHRBlock> Rule(TnzoHtAttributeList* A, const htString& Style = htString()) {
    TnzoHtProperties* P = Push(HRSy, A, Style);
    auto Line = std::make_unique<TnzoHtHorzLine>(&Doc, A, P);
    auto Block = std::make_unique<TnzoHtHRBlock>(&Doc, A, P);
    // A non-owning pointer, taken while Line still holds the rule. The move into the cell below
    // empties Line, so this and the alignment have to be read first.
    Block->MyHRule = Line.get();
    // FindWidth places the rule by the block's alignment, so the value the line worked out from
    // attribute and style is carried over.
    Block->Align = Line->Align;
    Block->MyCell->AddItem(std::move(Line));
    // Takes the element off the stack again, so that the next element pushed does not inherit from
    // this rule.
    Doc.PropStack()->PopAProp(HRSy);
    return Block;
  }

  std::unique_ptr<TnzoHtFieldsetBlock> Fieldset(const htString& Style = htString()) {
    TnzoHtProperties* P = Push(FieldsetSy, nullptr, Style);
    // Built while the element is still on the property stack; the pop comes afterwards, as in
    // Rule.
    auto F = std::make_unique<TnzoHtFieldsetBlock>(&Doc, nullptr, P);
    Doc.PropStack()->PopAProp(FieldsetSy);
    return F;
  }

  int Layout(TnzoHtSectionBase& S, int Width, int X = 0, int Y = 0) {
    // Starts a new context on each call, so floats added to IMgr earlier are gone. A test that
    // needs floats calls DrawLogic1 itself.
    IMgr.Init(0, Width);
    int MaxW = 0, Curs = 0;
    return S.DrawLogic1(&Bmp.Canvas(), X, Y, 0, 0, Width, 0, 0, &IMgr, MaxW, Curs, 0);
  }

  void Paint(TnzoHtSectionBase& S, int X = 0) {
    // Must follow a Layout of the same section, as only the indent state is reset here and no
    // positions are computed.
    IMgr.Reset(0);
    IMgr.ClipWidth = 700;
    S.Draw1(&Bmp.Canvas(), Rect(0, 0, 700, 300), &IMgr, X, 0, 0);
  }

  // Bounding box of the pixels not white inside Area.
  TRect Ink(const TRect& Area = Rect(0, 0, 700, 300)) {
    // Right and Bottom lie one past the last inked pixel: a rule in columns 400 to 599 gives Left
    // 400 and Right 600. With no ink at all Right is -1, which tests use to show that nothing was
    // painted.
    return testing_document::NonWhiteBox(Bmp, Area);
  }
};

// ---- rule construction ----------------------------------------------------------------------

TEST_F(RuleTest, AttributesOfTheRule) {
  // Each row changes at most one attribute and expects the defaults for the rest: thickness 2,
  // centred, shaded. Sizes 7 and 20 are taken, while 30, 0 and text leave the thickness at 2.
  struct Case {
    const char* What;
    TAttrSymb Sym;
    const char16_t* Value;
    int VSize;
    ThtJustify Align;
    bool NoShade;
  } Cases[] = {
      {"no attribute", OtherAttribute, u"", 2, Centered, false},
      {"size 7", SizeSy, u"7", 7, Centered, false},
      {"size 20", SizeSy, u"20", 20, Centered, false},
      {"size 30 ignored", SizeSy, u"30", 2, Centered, false},
      {"size 0 ignored", SizeSy, u"0", 2, Centered, false},
      {"size text ignored", SizeSy, u"thick", 2, Centered, false},
      {"align left", AlignSy, u"left", 2, Left, false},
      {"align RIGHT", AlignSy, u"RIGHT", 2, Right, false},
      {"align center", AlignSy, u"center", 2, Centered, false},
      {"align justify", AlignSy, u"justify", 2, Centered, false},
      {"noshade", NoShadeSy, u"", 2, Centered, true},
  };
  for (const Case& C : Cases) {
    // OtherAttribute stands for no attribute list at all, so the first row also covers
    // construction from a null list.
    auto B = Rule(C.Sym == OtherAttribute ? nullptr : Attrs({{C.Sym, C.Value}}));
    ASSERT_NE(B->MyHRule, nullptr);
    EXPECT_EQ(B->MyHRule->VSize, C.VSize) << C.What;
    EXPECT_EQ(B->MyHRule->Align, C.Align) << C.What;
    EXPECT_EQ(B->Align, C.Align) << C.What;
    EXPECT_EQ(B->MyHRule->NoShade, C.NoShade) << C.What;
    EXPECT_TRUE(B->MyHRule->UseDefBorder) << C.What;
    EXPECT_EQ(B->MyHRule->Color, clNone) << C.What;
    EXPECT_EQ(B->MyHRule->Display(), pdBlock) << C.What;
  }
}

TEST_F(RuleTest, WidthAttributeReachesTheBlock) {
  // Plain numbers arrive as integers and percentages as strings, because a percentage can only be
  // resolved once layout knows the room. IntNullMarker is the automatic width.
  struct Case {
    const char16_t* Width;
    ThtVariant Expected;
  } Cases[] = {
      {u"200", ThtVariant(int32_t(200))},
      {u"50%", ThtVariant(htString(u"50%"))},
      {u"100%", ThtVariant(htString(u"100%"))},
      // A percentage above 100, zero and negative widths keep the automatic width.
      {u"150%", ThtVariant(int32_t(IntNullMarker))},
      {u"0", ThtVariant(int32_t(IntNullMarker))},
      {u"-5", ThtVariant(int32_t(IntNullMarker))},
  };
  for (const Case& C : Cases) {
    auto B = Rule(Attrs({{WidthSy, C.Width}}));
    EXPECT_EQ(B->MargArrayO[piWidth], C.Expected) << HtToUtf8(C.Width);
  }
}

TEST_F(RuleTest, ThicknessBecomesTheBlocksHeight) {
  auto B = Rule(Attrs({{SizeSy, u"6"}}));
  // The line's thickness is handed on as the block's height, stored as an integer because it did
  // not come from the style sheet.
  EXPECT_EQ(B->MargArrayO[piHeight], ThtVariant(int32_t(6)));
  // A height from the style sheet wins; layout then takes it as the thickness.
  auto C = Rule(Attrs({{SizeSy, u"6"}}), u"height: 9px");
  // MargArrayO still holds the style sheet's text at this point; the length becomes the number 9
  // only during the layout below.
  EXPECT_EQ(VarStr(C->MargArrayO[piHeight]), u"9px");
  EXPECT_EQ(Layout(*C, 600), 9 + 20);  // default margins 10 above and below
  EXPECT_EQ(C->MyHRule->VSize, 9);
}

TEST_F(RuleTest, ColourFromAttributeOrStyle) {
  // Colours carry red in the lowest byte, so red is 0x0000FF and blue 0xFF0000. The mask drops the
  // top byte, which is not part of the colour compared here.
  EXPECT_EQ(Rule(Attrs({{ColorSy, u"red"}}))->MyHRule->Color & 0xFFFFFF, TColor(0x0000FF));
  EXPECT_EQ(Rule(Attrs({{ColorSy, u"#00ff00"}}))->MyHRule->Color & 0xFFFFFF, TColor(0x00FF00));
  // Compared without the mask, since clNone is a marker for no colour and not a colour value.
  EXPECT_EQ(Rule(Attrs({{ColorSy, u"not a colour"}}))->MyHRule->Color, clNone);
  // The style sheet wins over the attribute.
  EXPECT_EQ(Rule(Attrs({{ColorSy, u"red"}}), u"color: #0000ff")->MyHRule->Color & 0xFFFFFF,
            TColor(0xFF0000));
  // An inherited colour is not the rule's own.
  Push(DivSy, nullptr, u"color: #ff0000");
  EXPECT_EQ(Rule(nullptr)->MyHRule->Color, clNone);
  Doc.PropStack()->PopAProp(DivSy);
}

TEST_F(RuleTest, StyleSheetAlignmentAndBorders) {
  EXPECT_EQ(Rule(Attrs({{AlignSy, u"left"}}), u"text-align: right")->MyHRule->Align, Right);
  EXPECT_EQ(Rule(nullptr, u"text-align: left")->MyHRule->Align, Left);
  // Justify has no meaning of its own for a rule and falls back to centred, just as the align
  // attribute does.
  EXPECT_EQ(Rule(nullptr, u"text-align: justify")->MyHRule->Align, Centered);
  // A style on a single side is enough to turn the default border off.
  EXPECT_FALSE(Rule(nullptr, u"border-top-style: solid")->MyHRule->UseDefBorder);
}

// ---- rule width -----------------------------------------------------------------------------

TEST_F(RuleTest, FindWidthPlacesTheRule) {
  // The room is AWidth less the left and right margins, borders and paddings, and alignment adds
  // what is left over to the left margin. For "right with margin", 600 - 30 - 10 - 100 leaves 460,
  // giving a margin of 490. For "centred odd room", 401 left over is halved to 200.
  struct Case {
    const char* What;
    ThtJustify Align;
    int Width;  // 0: none given
    int MarginL, PaddingL, BorderR;
    int AWidth;
    int ExpectedWidth, ExpectedMarginL;
  } Cases[] = {
      {"right in 600", Right, 200, 0, 0, 0, 600, 200, 400},
      {"centred in 600", Centered, 200, 0, 0, 0, 600, 200, 200},
      {"centred odd room", Centered, 199, 0, 0, 0, 600, 199, 200},
      {"left in 600", Left, 200, 0, 0, 0, 600, 200, 0},
      {"automatic fills", Centered, 0, 10, 5, 3, 600, 582, 10},
      {"automatic at least 15", Centered, 0, 0, 0, 0, 8, 15, 0},
      {"too wide is cut", Right, 900, 20, 0, 0, 600, 580, 20},
      {"right with margin", Right, 100, 30, 10, 0, 600, 100, 30 + 460},
  };
  for (const Case& C : Cases) {
    auto B = Rule(nullptr);
    // Alignment and the computed margins are written directly, so the arithmetic of FindWidth is
    // tested without style resolution or layout before it.
    B->Align = C.Align;
    B->MargArray = ThtMarginArray();
    // Zero in the table becomes the automatic marker. The width then fills the room, 600 - 10 - 5
    // - 3 = 582, but never drops below 15.
    B->MargArray[piWidth] = C.Width ? C.Width : IntNullMarker;
    B->MargArray[piHeight] = 2;
    B->MargArray[MarginLeft] = C.MarginL;
    B->MargArray[PaddingLeft] = C.PaddingL;
    B->MargArray[BorderRightWidth] = C.BorderR;
    EXPECT_EQ(B->FindWidth(&Bmp.Canvas(), C.AWidth, 0, 0), C.ExpectedWidth) << C.What;
    EXPECT_EQ(B->MargArray[MarginLeft], C.ExpectedMarginL) << C.What;
  }
}

TEST_F(RuleTest, AbsoluteRuleIsLeftAligned) {
  auto B = Rule(nullptr, u"position: absolute");
  // Right alignment would move the margin to 400, as in the table above; with absolute positioning
  // the margin has to stay 0.
  B->Align = Right;
  B->MargArray = ThtMarginArray();
  B->MargArray[piWidth] = 200;
  EXPECT_EQ(B->FindWidth(&Bmp.Canvas(), 600, 0, 0), 200);
  EXPECT_EQ(B->MargArray[MarginLeft], 0);
}

TEST_F(RuleTest, AutoMarginsDoNotCorruptTheWidth) {
  // Auto margins are markers rather than lengths and must be replaced before any sum uses them.
  // The right margin becomes 0 and the left takes all the spare room, 600 - 200 = 400.
  auto B = Rule(Attrs({{WidthSy, u"200"}, {AlignSy, u"right"}}), u"margin-left: auto; margin-right: auto");
  Layout(*B, 600);
  EXPECT_EQ(B->ContentWidth, 200);
  EXPECT_EQ(B->MargArray[MarginLeft], 400);
  EXPECT_EQ(B->MargArray[MarginRight], 0);
}

TEST_F(RuleTest, LayoutOfARightAlignedRule) {
  auto B = Rule(Attrs({{AlignSy, u"right"}, {WidthSy, u"200"}, {SizeSy, u"4"}}));
  // The block's height is the thickness of 4 plus the default margins of 10 above and below, which
  // is why the ink starts at row 10.
  const int H = Layout(*B, 600);
  EXPECT_EQ(H, 4 + 20);
  TnzoHtHorzLine& L = *B->MyHRule;
  EXPECT_EQ(L.Width, 200);
  EXPECT_EQ(L.SectionHeight, 4);
  EXPECT_EQ(L.ContentBot - L.YDraw, 4);
  Paint(*B);
  const TRect R = Ink();
  EXPECT_EQ(R.Left, 400);
  EXPECT_EQ(R.Right, 600);
  EXPECT_EQ(R.Top, 10);
  EXPECT_EQ(R.Bottom, 14);
}

TEST_F(RuleTest, PercentWidthIsOfTheRoom) {
  // Half of 600 is 300, and centring halves the other 300 into a left margin of 150.
  auto B = Rule(Attrs({{WidthSy, u"50%"}}));
  Layout(*B, 600);
  EXPECT_EQ(B->MyHRule->Width, 300);
  EXPECT_EQ(B->MargArray[MarginLeft], 150);
}

TEST_F(RuleTest, RuleBesideAFloatStartsAfterIt) {
  auto* L = new TnzoHtHorzLine(&Doc, nullptr, nullptr);
  // Takes ownership at once, so the rule is freed even if an expectation fails; L remains as a
  // plain alias.
  std::unique_ptr<TnzoHtHorzLine> Own(L);
  IMgr.Init(0, 500);
  // Both floats reach from 0 to 100, so a rule laid out at Y 10 lies between them: it starts at
  // 120 and is 500 - 80 - 120 = 300 wide.
  IMgr.AddLeft(0, 100, 120);
  IMgr.AddRight(0, 100, 80);
  int MaxW = 0, Curs = 5;
  EXPECT_EQ(L->DrawLogic1(&Bmp.Canvas(), 0, 10, 0, 0, 500, 0, 0, &IMgr, MaxW, Curs, 0), 2);
  EXPECT_EQ(L->Indent, 120);
  EXPECT_EQ(L->Width, 500 - 80 - 120);
  EXPECT_EQ(MaxW, L->Width);
  EXPECT_EQ(Curs, 5);  // the rule takes no position
  EXPECT_EQ(L->StartCurs, 5);
}

// ---- rule painting --------------------------------------------------------------------------

TEST_F(RuleTest, SunkenLineColours) {
  // A thickness of 5 below the margin of 10 covers rows 10 to 14, and the width of 100 covers
  // columns 0 to 99. The pixels checked are on those outer rows and columns, with row 12 in the
  // middle.
  struct Case {
    const char* What;
    bool NoShade;
    TColor DocBackground;
    TColor Light, Dark;
  } Cases[] = {
      {"white document", false, clWhite, clSilver, ThemedColor(clBtnShadow)},
      {"grey document", false, TColor(0x808080), ThemedColor(clBtnHighlight),
       ThemedColor(clBtnShadow)},
      {"noshade", true, clWhite, clBlack, clBlack},
  };
  for (const Case& C : Cases) {
    Clear();
    // The light edge depends on the document's background: silver on white, the themed highlight
    // on grey.
    Doc.BackGround = C.DocBackground;
    auto B = Rule(Attrs({{SizeSy, u"5"}, {WidthSy, u"100"}, {AlignSy, u"left"}}));
    // Set on the line after construction, as painting reads the flag from there.
    B->MyHRule->NoShade = C.NoShade;
    Layout(*B, 600);
    Paint(*B);
    // Top and left edges dark, bottom and right edges light; the inside left alone.
    EXPECT_EQ(Bmp.GetPixel(50, 10) & 0xFFFFFF, C.Dark & 0xFFFFFF) << C.What;
    EXPECT_EQ(Bmp.GetPixel(0, 12) & 0xFFFFFF, C.Dark & 0xFFFFFF) << C.What;
    EXPECT_EQ(Bmp.GetPixel(50, 14) & 0xFFFFFF, C.Light & 0xFFFFFF) << C.What;
    EXPECT_EQ(Bmp.GetPixel(99, 12) & 0xFFFFFF, C.Light & 0xFFFFFF) << C.What;
    EXPECT_EQ(Bmp.GetPixel(50, 12), clWhite) << C.What;
    EXPECT_EQ(Ink(Rect(100, 0, 700, 300)).Right, -1) << C.What;
  }
}

TEST_F(RuleTest, ColouredRuleIsFilledAndKeepsTheBrush) {
  auto B = Rule(Attrs({{ColorSy, u"#ff0000"}, {SizeSy, u"3"}, {WidthSy, u"50"}, {AlignSy, u"left"}}));
  Layout(*B, 600);
  // A colour unlike both the rule and the background, set after layout so that the last check sees
  // whether painting put the brush back.
  Bmp.Canvas().Brush().Color = clLime;
  Paint(*B);
  EXPECT_EQ(Bmp.GetPixel(25, 11) & 0xFFFFFF, TColor(0x0000FF));
  const TRect R = Ink();
  EXPECT_EQ(R.Left, 0);
  EXPECT_EQ(R.Right, 50);
  EXPECT_EQ(R.Top, 10);
  EXPECT_EQ(R.Bottom, 13);
  EXPECT_EQ(Bmp.Canvas().Brush().Color, clLime);
}

TEST_F(RuleTest, RuleOutsideThePaintedRectangleIsSkipped) {
  auto B = Rule(Attrs({{ColorSy, u"#ff0000"}}));
  // At Y 200 the rule itself lies at 210, below the first rectangle, which ends at 100, and inside
  // the second one.
  Layout(*B, 600, 0, 200);
  Doc.FirstPageItem = true;
  B->MyHRule->Draw1(&Bmp.Canvas(), Rect(0, 0, 700, 100), &IMgr, 0, 0, 0);
  EXPECT_EQ(Ink().Right, -1);
  // A skipped rule must not count as the first item of the page; only one that is really painted
  // clears the flag.
  EXPECT_TRUE(Doc.FirstPageItem);
  B->MyHRule->Draw1(&Bmp.Canvas(), Rect(0, 150, 700, 300), &IMgr, 0, 0, 0);
  EXPECT_NE(Ink().Right, -1);
  EXPECT_FALSE(Doc.FirstPageItem);
}

TEST_F(RuleTest, CopyOfARuleBlockPointsAtItsOwnLine) {
  auto B = Rule(Attrs({{SizeSy, u"8"}, {AlignSy, u"right"}}));
  auto C = B->CreateCopy(&Doc);
  auto* CB = dynamic_cast<TnzoHtHRBlock*>(C.get());
  ASSERT_NE(CB, nullptr);
  ASSERT_NE(CB->MyHRule, nullptr);
  EXPECT_NE(CB->MyHRule, B->MyHRule);
  // The copy's pointer must name the line in its own cell. One carried over from B would lay out
  // B's line and dangle once B was freed.
  EXPECT_EQ(CB->MyHRule, CB->MyCell->Items(0));
  EXPECT_EQ(CB->MyHRule->VSize, 8);
  EXPECT_EQ(CB->Align, Right);
}

// ---- fieldsets ------------------------------------------------------------------------------

// Boxes of equal sets share one record; the fieldset writes its defaults into a copy of its
// own, never into the record a plain block of the same values holds.
TEST_F(RuleTest, FieldsetDefaultsStayOutOfSharedRecords) {
  TnzoHtProperties* P = Push(FieldsetSy, nullptr, htString());
  // One plain block is made before the fieldset and one after it, from the same properties, so
  // that defaults leaking into the shared record would show up in either.
  auto Before = std::make_unique<TnzoHtBlock>(&Doc, nullptr, P);
  auto F = std::make_unique<TnzoHtFieldsetBlock>(&Doc, nullptr, P);
  auto After = std::make_unique<TnzoHtBlock>(&Doc, nullptr, P);
  Doc.PropStack()->PopAProp(FieldsetSy);
  // These compare pointers: the plain blocks hold the very same record, the fieldset a different
  // one.
  EXPECT_EQ(Before->Properties(), After->Properties());
  EXPECT_NE(F->Properties(), Before->Properties());
  EXPECT_EQ(F->MargArrayO[BorderTopStyle], ThtVariant(int32_t(bssSolid)));
  for (TnzoHtBlock* B : {Before.get(), After.get()}) {
    EXPECT_NE(B->MargArrayO[BorderTopStyle], ThtVariant(int32_t(bssSolid)));
    EXPECT_NE(B->Properties()->Props[PaddingTop], ThtVariant(int32_t(10)));
  }
}

TEST_F(RuleTest, FieldsetDefaultsAndGivenValues) {
  auto F = Fieldset();
  EXPECT_TRUE(F->HasBorderStyle);
  ASSERT_NE(F->Legend(), nullptr);
  // This loop and those below rely on the four sides of each property being consecutive, running
  // from top to left.
  for (int I = BorderTopStyle; I <= BorderLeftStyle; ++I)
    EXPECT_EQ(F->MargArrayO[I], ThtVariant(int32_t(bssSolid)));
  for (int I = BorderTopColor; I <= BorderLeftColor; ++I)
    EXPECT_EQ(VarToColor(F->MargArrayO[I]) & 0xFFFFFF, TColor(178 << 16 | 172 << 8 | 165));
  for (int I = BorderTopWidth; I <= BorderLeftWidth; ++I)
    EXPECT_EQ(F->MargArrayO[I], ThtVariant(int32_t(1)));
  for (int I = PaddingTop; I <= PaddingLeft; ++I)
    EXPECT_EQ(F->MargArrayO[I], ThtVariant(int32_t(10)));

  // Defaults are filled in side by side: a side the style sheet sets keeps its value, still as
  // text for lengths, and its neighbours get the default.
  auto G = Fieldset(u"padding-left: 3px; border-top-style: dashed; border-right-width: 4px");
  EXPECT_EQ(VarStr(G->MargArrayO[PaddingLeft]), u"3px");
  EXPECT_EQ(G->MargArrayO[PaddingTop], ThtVariant(int32_t(10)));
  EXPECT_EQ(G->MargArrayO[BorderTopStyle], ThtVariant(int32_t(bssDashed)));
  EXPECT_EQ(G->MargArrayO[BorderLeftStyle], ThtVariant(int32_t(bssSolid)));
  EXPECT_EQ(VarStr(G->MargArrayO[BorderRightWidth]), u"4px");
}

TEST_F(RuleTest, TallLegendMovesTheBorderIntoItsMiddle) {
  // With "own top margin", 2 + 1 + 10 = 13 lies under a legend of 30. Half of the missing 17,
  // rounded down to 8, goes to the padding, making 18, and the margin becomes 30 - 1 - 18 = 11. A
  // legend no taller than the sum changes nothing.
  struct Case {
    const char* What;
    const char16_t* Style;
    int LegendHeight;
    int MarginTop, PaddingTop;
  } Cases[] = {
      // 10 + 1 + 10 = 21 under a legend of 30: padding + 9 div 2, margin takes the rest.
      {"legend 30", u"", 30, 30 - 10 - 1 - 4, 14},
      {"legend 31", u"", 31, 31 - 10 - 1 - 5, 15},
      {"legend fits", u"", 21, 10, 10},
      {"short legend", u"", 12, 10, 10},
      {"no legend", u"", 0, 10, 10},
      {"own top margin", u"margin-top: 2px", 30, 30 - 10 - 1 - 8, 18},
  };
  for (const Case& C : Cases) {
    auto F = Fieldset(C.Style);
    // A height of 0 leaves the legend in place but empty.
    if (C.LegendHeight) F->Legend()->AddItem(std::make_unique<TBox>(F->Legend(), 40, C.LegendHeight));
    F->MyCell->AddItem(std::make_unique<TBox>(F->MyCell.get(), 100, 50));
    Layout(*F, 400);
    EXPECT_EQ(F->Legend()->CellHeight, C.LegendHeight) << C.What;
    EXPECT_EQ(F->MargArray[MarginTop], C.MarginTop) << C.What;
    EXPECT_EQ(F->MargArray[PaddingTop], C.PaddingTop) << C.What;
    // Only a legend taller than the default 21 is stretched to match exactly; for shorter ones the
    // sum stays larger than the legend.
    if (C.LegendHeight > 21) {
      EXPECT_EQ(F->MargArray[MarginTop] + F->MargArray[BorderTopWidth] + F->MargArray[PaddingTop],
                C.LegendHeight)
          << C.What;
    }
    // The content starts below the legend.
    EXPECT_GE(F->MyCell->Items(0)->YDraw, C.LegendHeight) << C.What;
  }
}

TEST_F(RuleTest, LegendSitsAtTheTopInsideTheBorder) {
  auto F = Fieldset(u"margin-left: 5px");
  // AddItem takes over ownership, so the raw pointer is kept to read the box's position after
  // layout.
  auto* Leg = new TBox(F->Legend(), 40, 16);
  F->Legend()->AddItem(std::unique_ptr<TnzoHtSectionBase>(Leg));
  Layout(*F, 400, 0, 7);
  // Margin 5, border 1, padding 10.
  EXPECT_EQ(Leg->X0, 16);
  // The legend starts at the Y of the layout itself, not below the top margin.
  EXPECT_EQ(Leg->YDraw, 7);
  // 22 is the border of 1 and the padding of 10, on both sides.
  EXPECT_EQ(F->ContentWidth, 400 - 5 - 22);
}

TEST_F(RuleTest, BorderIsInterruptedBehindTheLegend) {
  auto F = Fieldset();
  // The box has no fill, so white pixels in its place show that the border was left out and not
  // merely painted over.
  F->Legend()->AddItem(std::make_unique<TBox>(F->Legend(), 60, 30));
  F->MyCell->AddItem(std::make_unique<TBox>(F->MyCell.get(), 100, 50));
  Layout(*F, 400);
  Paint(*F);
  // The top border runs 15 pixels down, through the legend's middle.
  const int BorderY = F->MargArray[MarginTop];
  EXPECT_EQ(BorderY, 15);
  EXPECT_NE(Bmp.GetPixel(200, BorderY), clWhite);
  EXPECT_NE(Bmp.GetPixel(4, BorderY), clWhite);
  // Behind the legend (from 2 before to 2 after it) the border is left out.
  for (int X = 11 - 2; X < 11 + 60 + 2; ++X) EXPECT_EQ(Bmp.GetPixel(X, BorderY), clWhite) << X;
  // The canvas clips nothing afterwards: later painting may reach that rectangle.
  HRGN R = CreateRectRgn(0, 0, 1, 1);
  // GetClipRgn returns 0 when no clip region is set and 1 when it has copied one into R, which
  // must already be a valid region.
  EXPECT_EQ(GetClipRgn(Bmp.Canvas().Handle(), R), 0);
  DeleteObject(R);
  Bmp.Canvas().Brush().Color = clRed;
  Bmp.Canvas().FillRect(Rect(20, 10, 30, 20));
  EXPECT_EQ(Bmp.GetPixel(25, 15), clRed);
}

TEST_F(RuleTest, ClipRegionInForceIsKept) {
  auto F = Fieldset();
  F->Legend()->AddItem(std::make_unique<TBox>(F->Legend(), 60, 30));
  Layout(*F, 400);
  HRGN Clip = CreateRectRgn(0, 0, 300, 200);
  // The device context takes a copy of the region, so Clip stays the test's own: it serves for the
  // comparison below and is deleted at the end.
  SelectClipRgn(Bmp.Canvas().Handle(), Clip);
  Paint(*F);
  HRGN After = CreateRectRgn(0, 0, 1, 1);
  ASSERT_EQ(GetClipRgn(Bmp.Canvas().Handle(), After), 1);
  EXPECT_TRUE(EqualRgn(After, Clip));
  SelectClipRgn(Bmp.Canvas().Handle(), nullptr);
  DeleteObject(After);
  DeleteObject(Clip);
}

// Covers the source positions [Src, Src + N): source position p shows at StartCurs + p - Src.
struct TSourceText : TBox {
  int Src, N;
  TSourceText(TnzoHtCellBasic* P, int ASrc, int AN) : TBox(P, 30, 10), Src(ASrc), N(AN) {}
  int DrawLogic1(TCanvas* C, int X, int Y, int XRef, int YRef, int AW, int AH, int BlHt,
                 TnzoHtIndentManager* M, int& MaxWidth, int& Curs, int R) override {
    // Has to run before Curs is advanced, because it records the incoming Curs as StartCurs, the
    // base of both position searches.
    TBox::DrawLogic1(C, X, Y, XRef, YRef, AW, AH, BlHt, M, MaxWidth, Curs, R);
    Len = N;
    Curs += N;
    return H;
  }
  int FindDocPos(int SourcePos, bool Prev) override {
    // Searching backwards, a position past the end gives the last one covered. With Src 100, N 5
    // and StartCurs 40, source 110 gives 44, and 99 gives -1.
    if (Prev) return SourcePos < Src ? -1 : StartCurs + std::min(SourcePos - Src, N - 1);
    // Searching forwards is the mirror image: a position past the end is not found, and one before
    // Src gives StartCurs.
    if (SourcePos >= Src + N) return -1;
    return StartCurs + std::max(0, SourcePos - Src);
  }
  int FindSourcePos(int DocPos) override {
    return DocPos >= StartCurs && DocPos < StartCurs + N ? Src + DocPos - StartCurs : -1;
  }
};

TEST_F(RuleTest, LegendPositionsComeFirst) {
  auto F = Fieldset();
  F->Legend()->AddItem(std::make_unique<TSourceText>(F->Legend(), 100, 5));
  F->MyCell->AddItem(std::make_unique<TSourceText>(F->MyCell.get(), 120, 8));
  IMgr.Init(0, 400);
  // Starting at 40, the legend takes 40 to 44 and the content 45 to 52, which leaves Curs at 53
  // and a length of 13.
  int MaxW = 0, Curs = 40;
  F->DrawLogic1(&Bmp.Canvas(), 0, 0, 0, 0, 400, 0, 0, &IMgr, MaxW, Curs, 0);
  EXPECT_EQ(Curs, 53);
  EXPECT_EQ(F->StartCurs, 40);
  EXPECT_EQ(F->Len, 13);
  EXPECT_EQ(F->FindDocPos(102, false), 42);
  // Source 110 falls in the gap between the legend (100 to 104) and the content (120 to 127):
  // forwards it gives the content's first position, backwards the legend's last.
  EXPECT_EQ(F->FindDocPos(110, false), 45);
  EXPECT_EQ(F->FindDocPos(123, false), 48);
  EXPECT_EQ(F->FindDocPos(110, true), 44);
  EXPECT_EQ(F->FindSourcePos(41), 101);
  EXPECT_EQ(F->FindSourcePos(46), 121);
  TDocPosRequests R;
  // The batch search has to fill each result in the order of its request, across legend and
  // content alike: 104 is the legend's last position, 125 the content's sixth.
  R.SourcePos = {101, 104, 125};
  R.Result.assign(3, -1);
  F->FindDocPositions(R);
  EXPECT_EQ(R.Result, (std::vector<int>{41, 44, 50}));
}

TEST_F(RuleTest, FieldsetWidthsCoverLegendAndContent) {
  auto F = Fieldset();
  F->Legend()->AddItem(std::make_unique<TBox>(F->Legend(), 150, 20));
  F->MyCell->AddItem(std::make_unique<TBox>(F->MyCell.get(), 90, 20));
  int Min = 0, Max = 0;
  F->ContentMinMaxWidth(&Bmp.Canvas(), Min, Max, 500, 0);
  EXPECT_EQ(Min, 150);
  EXPECT_EQ(Max, 150);
  // Items in the cell stack vertically, so the widest one counts: 240, not 90 + 240. The content
  // now exceeds the legend's 150.
  F->MyCell->AddItem(std::make_unique<TBox>(F->MyCell.get(), 240, 20));
  F->ContentMinMaxWidth(&Bmp.Canvas(), Min, Max, 500, 0);
  EXPECT_EQ(Min, 240);
  EXPECT_EQ(Max, 240);
}

TEST_F(RuleTest, HiddenFieldsetTakesNoRoom) {
  auto F = Fieldset(u"display: none");
  F->Legend()->AddItem(std::make_unique<TBox>(F->Legend(), 60, 30));
  EXPECT_EQ(Layout(*F, 400), 0);
  EXPECT_EQ(F->SectionHeight, 0);
  // The legend is not laid out either, although its box would be 30 tall.
  EXPECT_EQ(F->Legend()->CellHeight, 0);
  Paint(*F);
  EXPECT_EQ(Ink().Right, -1);
}

TEST_F(RuleTest, CopyOfAFieldsetCopiesTheLegend) {
  auto F = Fieldset();
  F->Legend()->AddItem(std::make_unique<TBox>(F->Legend(), 60, 30));
  auto C = F->CreateCopy(&Doc);
  auto* CF = dynamic_cast<TnzoHtFieldsetBlock*>(C.get());
  ASSERT_NE(CF, nullptr);
  ASSERT_EQ(CF->Legend()->Count(), 1);
  EXPECT_NE(CF->Legend()->Items(0), F->Legend()->Items(0));
  // The copied legend must belong to the copied fieldset, not to the original.
  EXPECT_EQ(CF->Legend()->OwnerBlock(), CF);
  Layout(*CF, 400);
  // Laying out the copy adjusts its own margin and padding around the copied legend of 30.
  EXPECT_EQ(CF->MargArray[MarginTop] + CF->MargArray[BorderTopWidth] + CF->MargArray[PaddingTop], 30);
}

TEST_F(RuleTest, DeepFieldsetsAreFreedWithTheirLegends) {
  // Legends holding fieldsets many levels deep: freeing must not recurse per level.
  auto Root = Fieldset();
  TnzoHtFieldsetBlock* Cur = Root.get();
  // Each fieldset goes into the legend of the one before, so the chain runs through legends only
  // and not through the ordinary content cells.
  for (int I = 0; I < 100000; ++I) {
    auto Next = std::make_unique<TnzoHtFieldsetBlock>(Cur->Legend(), nullptr, nullptr);
    // Taken before the move, which hands the fieldset to the legend and leaves Next empty.
    TnzoHtFieldsetBlock* N = Next.get();
    Cur->Legend()->AddItem(std::move(Next));
    Cur = N;
  }
  TnzoHtCellBasic Holder(&Doc, nullptr);
  Holder.AddItem(std::move(Root));
  // Frees the whole chain at once; recursion per level would exhaust the call stack at this depth.
  Holder.Clear();
  EXPECT_EQ(Holder.Count(), 0);
}

// ---- breaks ---------------------------------------------------------------------------------

TEST_F(RuleTest, LineBreakClearing) {
  // The attribute is read without regard to case or surrounding spaces, an unknown word clears
  // nothing, and the style sheet wins when both are given.
  struct Case {
    const char16_t* Attr;  // nullptr: no clear attribute
    const char16_t* Style;
    ThtClearStyle Expected;
  } Cases[] = {
      {u"left", u"", clrLeft},      {u"RIGHT", u"", clrRight},    {u" all ", u"", clrBoth},
      {u"both", u"", clrBoth},      {u"nonsense", u"", clrNone},  {nullptr, u"", clrNone},
      {nullptr, u"clear: right", clrRight},
      {u"left", u"clear: right", clrRight},
  };
  for (const Case& C : Cases) {
    TnzoHtAttributeList* A = C.Attr ? Attrs({{ClearSy, C.Attr}}) : nullptr;
    TnzoHtProperties* P = Push(BRSy, A, C.Style);
    TnzoHtLineBreak B(&Doc, A, P);
    Doc.PropStack()->PopAProp(BRSy);
    EXPECT_EQ(B.Clearing(), C.Expected) << (C.Attr ? HtToUtf8(C.Attr) : "-") << " "
                                        << HtToUtf8(C.Style);
    // The copy is made after the element has left the property stack, so it has to take the
    // clearing from B.
    auto Copy = B.CreateCopy(&Doc);
    EXPECT_EQ(Copy->Clearing(), C.Expected);
  }
}

TEST_F(RuleTest, ClearingBreakMovesBelowTheFloat) {
  TnzoHtAttributeList* A = Attrs({{ClearSy, u"left"}});
  TnzoHtLineBreak B(&Doc, A, nullptr);
  IMgr.Init(0, 500);
  // The left float ends at 60 and the right one at 90, so clearing only the left must stop the
  // break between the two.
  IMgr.AddLeft(0, 60, 100);
  IMgr.AddRight(0, 90, 100);
  int MaxW = 0, Curs = 0;
  const int H = B.DrawLogic1(&Bmp.Canvas(), 0, 10, 0, 0, 500, 0, 0, &IMgr, MaxW, Curs, 0);
  EXPECT_GT(H, 0);
  // Below the break the left side is free again, the right float still there.
  EXPECT_EQ(IMgr.LeftIndent(10 + H), 0);
  EXPECT_LT(IMgr.RightSide(10 + H), 500);
  // Two pixels above the break's end the left float is still there, so the break stops at the
  // float's lower edge and does not overshoot.
  EXPECT_GT(IMgr.LeftIndent(10 + H - 2), 0);
  Paint(B);
  EXPECT_EQ(Ink().Right, -1);
}

TEST_F(RuleTest, PageBreakMarkerIsAnEmptyBlockItem) {
  TnzoHtProperties* P = Push(BRSy, nullptr, u"page-break-after: always");
  TnzoHtPage Page(&Doc, nullptr, P);
  Doc.PropStack()->PopAProp(BRSy);
  EXPECT_EQ(Page.Display(), pdBlock);
  int MaxW = 0, Curs = 3;
  IMgr.Init(0, 500);
  EXPECT_EQ(Page.DrawLogic1(&Bmp.Canvas(), 0, 20, 0, 0, 500, 0, 0, &IMgr, MaxW, Curs, 0), 0);
  EXPECT_EQ(Curs, 3);
  // Returns the Y it was laid out at, 20, because an item of no height ends where it begins.
  EXPECT_EQ(Page.Draw1(&Bmp.Canvas(), Rect(0, 0, 700, 300), &IMgr, 0, 0, 0), 20);
  EXPECT_EQ(Ink().Right, -1);
  auto Copy = Page.CreateCopy(&Doc);
  EXPECT_NE(dynamic_cast<TnzoHtPage*>(Copy.get()), nullptr);
}

}  // namespace
