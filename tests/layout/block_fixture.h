// A document and helpers that build block trees by hand the way the tree builder does: blocks
// with properties set through the property record, holding fixed-size stand-ins for text.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "common/exceptions.h"
#include "layout/block.h"
#include "layout/document.h"
#include "layout/indent_manager.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "style/properties.h"
#include "style/style_list.h"

#include "document_fixture.h"

namespace pagivo {
namespace testing_blocks {

struct TOwner : testing_document::TTestOwner {
  TOwner() {
    Width = 1000;
    Height = 800;
  }
};

// A section of fixed size standing in for a line of text: it records where layout put it and
// what room the indent manager offered at its top, and paints its box in its colour.
struct TFixedSection : TnzoHtSectionBase {
  int W, H;
  TColor Color;
  int Tag = 0;
  std::vector<int>* PaintLog = nullptr;
  int LaidX = 0, LeftAt = 0, RightAt = 0;
  bool Throw = false;  // withdraws itself from layout

  TFixedSection(TnzoHtCellBasic* P, int AW, int AH, TColor C)
      : TnzoHtSectionBase(P), W(AW), H(AH), Color(C) {}
  TFixedSection(TnzoHtCellBasic* P, const TFixedSection& S)
      : TnzoHtSectionBase(P, S), W(S.W), H(S.H), Color(S.Color), Tag(S.Tag),
        PaintLog(S.PaintLog), Throw(S.Throw) {}
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* P) const override {
    return std::make_unique<TFixedSection>(P, *this);
  }
  int DrawLogic1(TCanvas* C, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int R) override {
    if (Throw) throw EProcessError("withdrawn");
    const int CS = TnzoHtSectionBase::DrawLogic1(C, X, Y, XRef, YRef, AWidth, AHeight, BlHt,
                                                 IMgr, MaxWidth, Curs, R);
    Len = 1;
    ++Curs;
    LaidX = X;
    LeftAt = IMgr ? IMgr->LeftIndent(YDraw) : X;
    RightAt = IMgr ? IMgr->RightSide(YDraw) : X + AWidth;
    ContentBot = DrawBot = YDraw + H;
    SectionHeight = DrawHeight = CS + H;
    MaxWidth = W;
    return CS + H;
  }
  int Draw1(TCanvas* C, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override {
    if (PaintLog) PaintLog->push_back(Tag);
    // Like text: content of a fixed box does not scroll with the document.
    const bool InFixed = OwnerBlock() && OwnerBlock()->Positioning() == posFixed;
    const int Top = YDraw - (InFixed ? 0 : Document()->YOff);
    if (Color != clNone) {
      C->Brush().Color = Color;
      C->Brush().Style = bsSolid;
      // Like a line of text: indented as far as layout found room beside floats.
      const int L = X + LeftAt - LaidX;
      C->FillRect(Rect(L, Top, L + W, Top + H));
    }
    return YDraw + SectionHeight;
  }
  void MinMaxWidth(TCanvas*, int& Min, int& Max, int, int) override { Min = Max = W; }
};

using TProps = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;

class BlockTest : public testing_document::DocumentFixture<TOwner> {
 public:
  TBitmap Bmp{400, 300};

  BlockTest() : DocumentFixture(false) {}

  // A computed property set for an element with these declarations.
  std::unique_ptr<TnzoHtProperties> Props(TProps L, TElemSymb Sym = DivSy,
                                          const htString& Tag = u"div") {
    auto P = std::make_unique<TnzoHtProperties>();
    P->CopyDefault(*Doc.Styles->DefProp());
    // Only the font settings carry over; box values start unset, as for an element.
    for (int I = BackgroundColor; I <= BorderSpacingVert; ++I) P->Props[I] = ThtVariant(IntNullMarker);
    for (int I = MarginTop; I <= BorderSpacingVert; ++I) P->Props[I] = ThtVariant(IntNullMarker);
    P->PropSym = Sym;
    P->PropTag = Tag;
    for (auto& [N, V] : L) P->AddPropertyByName(N, V, false);
    return P;
  }

  // A block appended to Cell (its top margin collapses with the previous sibling's).
  template <class TBlockClass = TnzoHtBlock>
  TBlockClass* AddBlock(TnzoHtCellBasic* Cell, TProps L, TElemSymb Sym = DivSy,
                        const htString& Tag = u"div") {
    auto P = Props(L, Sym, Tag);
    auto B = std::make_unique<TBlockClass>(Cell, nullptr, P.get());
    TBlockClass* R = B.get();
    Cell->AddItem(std::move(B));
    return R;
  }

  TFixedSection* AddFixed(TnzoHtCellBasic* Cell, int W, int H, TColor C = clNone) {
    auto S = std::make_unique<TFixedSection>(Cell, W, H, C);
    TFixedSection* R = S.get();
    Cell->AddItem(std::move(S));
    return R;
  }

  int Layout(int Width, int Remain = 0) {
    int SW = 0, Curs = 0;
    return Doc.DoLogic(&Bmp.Canvas(), 0, Width, 0, 0, SW, Curs, Remain);
  }

  void Paint() {
    Bmp.Canvas().Brush().Color = clWhite;
    Bmp.Canvas().Brush().Style = bsSolid;
    Bmp.Canvas().FillRect(Rect(0, 0, Bmp.Width(), Bmp.Height()));
    Doc.Draw(&Bmp.Canvas(), Rect(0, 0, Bmp.Width(), Bmp.Height()), Bmp.Width(), 0, 0, 0, 0);
  }

  TColor Px(int X, int Y) { return Bmp.GetPixel(X, Y); }
};

}  // namespace testing_blocks
}  // namespace pagivo
