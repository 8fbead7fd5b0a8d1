#include "layout/block.h"

#include <algorithm>

#include "layout/document.h"
#include "resources/image_cache.h"
#include "style/properties.h"

namespace pagivo {

int CollapseMargins(int A, int B) {
  if (A >= 0 && B >= 0) return std::max(A, B);
  if (A < 0 && B < 0) return std::min(A, B);
  return A + B;
}

TnzoHtBlock::TnzoHtBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                         const TnzoHtProperties* Prop)
    : TnzoHtBlockBase(Parent, 0, Attributes, Prop) {
  Init(Prop, true);
}

TnzoHtBlock::TnzoHtBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                         const TnzoHtProperties* Prop, TNoCollapse)
    : TnzoHtBlockBase(Parent, 0, Attributes, Prop) {
  Init(Prop, false);
}

TnzoHtBlock::TnzoHtBlock(TnzoHtCellBasic* Parent, const TnzoHtBlock& Source)
    : TnzoHtBlockBase(Parent, Source) {
  MyCell = std::make_unique<TnzoHtBlockCell>(FDocument, this);
  MyCell->CopyItems(*Source.MyCell);
}

TnzoHtBlock::~TnzoHtBlock() = default;

void TnzoHtBlock::Init(const TnzoHtProperties* Prop, bool Collapse) {
  MyCell = std::make_unique<TnzoHtBlockCell>(FDocument, this);
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtBlock>(Parent, *this);
}

void TnzoHtBlock::CollapseAdjoiningMargins() {}
void TnzoHtBlock::CollapseNestedMargins() {}
int TnzoHtBlock::ContentBottom(int B, int AHeight) const { return B; }
TColor TnzoHtBlock::BackgroundColor() const { return clNone; }

void TnzoHtBlock::ContentMinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                                     int AvailableHeight) {
  MyCell->MinMaxWidth(Canvas, Min, Max, AvailableWidth, AvailableHeight);
}

void TnzoHtBlock::ConvMargArray(int BaseWidth, int BaseHeight, int& AutoCount) { AutoCount = 0; }
void TnzoHtBlock::DrawBlockBorder(TCanvas* Canvas, const TRect& ORect, const TRect& IRect) {}
int TnzoHtBlock::FindWidth(TCanvas* Canvas, int AWidth, int AHeight, int AutoCount) {
  return AWidth;
}

void TnzoHtBlock::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                              int AvailableHeight) {
  ContentMinMaxWidth(Canvas, Min, Max, AvailableWidth, AvailableHeight);
}

int TnzoHtBlock::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                            int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                            int& Curs, int ARemainHeight) {
  return TnzoHtSectionBase::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr,
                                       MaxWidth, Curs, ARemainHeight);
}

int TnzoHtBlock::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                       int XRef, int YRef) {
  return YDraw + SectionHeight;
}

void TnzoHtBlock::DrawBlock(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr,
                            int X, int Y, int XRef, int YRef) {}
void TnzoHtBlock::DrawTheList(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X,
                              int XRef, int YRef) {}
void TnzoHtBlock::DrawSort() {}

int TnzoHtBlock::FindDocPos(int SourcePos, bool Prev) { return MyCell->FindDocPos(SourcePos, Prev); }
void TnzoHtBlock::FindDocPositions(TDocPosRequests& R) { MyCell->FindDocPositions(R); }
int TnzoHtBlock::FindSourcePos(int DocPos) { return MyCell->FindSourcePos(DocPos); }
int TnzoHtBlock::FindString(int From, const htString& ToFind, bool MatchCase) {
  return MyCell->FindString(From, ToFind, MatchCase);
}
int TnzoHtBlock::FindStringR(int From, const htString& ToFind, bool MatchCase) {
  return MyCell->FindStringR(From, ToFind, MatchCase);
}
bool TnzoHtBlock::GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
  return MyCell->GetChAtPos(Pos, Ch, Obj);
}
void TnzoHtBlock::AddSectionsToList() { MyCell->AddSectionsToList(); }
void TnzoHtBlock::ReleaseChildren(TSectionOwnerList& Out) {
  DrawList.clear();
  if (MyCell) MyCell->ReleaseItems(Out);
}
ThtDisplayStyle TnzoHtBlock::CalcDisplayExtern() const { return TnzoHtmlNode::CalcDisplayExtern(); }

int TnzoHtBlock::LeftW() const { return 0; }
int TnzoHtBlock::RightW() const { return 0; }
int TnzoHtBlock::HPB() const { return 0; }

std::unique_ptr<TnzoHtSectionBase> TnzoHtListBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtListBlock>(Parent, *this);
}

TnzoHtBodyBlock::TnzoHtBodyBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                                 const TnzoHtProperties* Prop)
    : TnzoHtBlock(Parent, Attributes, Prop) {}

std::unique_ptr<TnzoHtSectionBase> TnzoHtBodyBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtBodyBlock>(Parent, *this);
}

int TnzoHtBodyBlock::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                                int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                                int& Curs, int ARemainHeight) {
  return TnzoHtBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth,
                                 Curs, ARemainHeight);
}

int TnzoHtBodyBlock::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                           int XRef, int YRef) {
  return YDraw + SectionHeight;
}

}  // namespace pagivo
