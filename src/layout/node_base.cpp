#include "layout/node_base.h"

#include <algorithm>

#include "common/exceptions.h"
#include "layout/document.h"

namespace pagivo {

// ---- TnzoHtmlNode ---------------------------------------------------------------------------

TnzoHtmlNode::TnzoHtmlNode(TnzoHtCellBasic* Parent, const htString& AnId)
    : TnzoHtIDObject(AnId), FOwnerCell(Parent) {
  if (Parent) {
    FOwnerBlock = Parent->FOwnerBlock;
    FDocument = Parent->FDocument;
  }
  if (!FHtmlId.empty() && FDocument && !FDocument->IsCopy) {
    FDocument->IDNameList->AddObject(FHtmlId, this);
    FRegistered = true;
  }
}

TnzoHtmlNode::TnzoHtmlNode(TnzoHtCellBasic* Parent, const TnzoHtmlNode& Source)
    : TnzoHtIDObject(Source.FHtmlId), FOwnerCell(Parent) {
  FGlobalId = Source.FGlobalId;
  FDisplay = Source.FDisplay;
  if (Parent) {
    FOwnerBlock = Parent->FOwnerBlock;
    FDocument = Parent->FDocument;
  }
}

TnzoHtmlNode::~TnzoHtmlNode() {
  if (FRegistered && FDocument && FDocument->IDNameList)
    FDocument->IDNameList->RemoveObject(FHtmlId, this);
}

bool TnzoHtmlNode::IsCopy() const { return FDocument && FDocument->IsCopy; }

// ---- TnzoHtSectionBase ----------------------------------------------------------------------

TnzoHtSectionBase::TnzoHtSectionBase(TnzoHtCellBasic* Parent, const htString& AnId)
    : TnzoHtmlNode(Parent, AnId) {}

TnzoHtSectionBase::TnzoHtSectionBase(TnzoHtCellBasic* Parent, const TnzoHtSectionBase& Source)
    : TnzoHtmlNode(Parent, Source) {
  StartCurs = Source.StartCurs;
  Len = Source.Len;
  SectionHeight = Source.SectionHeight;
  ZIndex = Source.ZIndex;
  TagClass = Source.TagClass;
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtSectionBase::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtSectionBase>(Parent, *this);
}

int TnzoHtSectionBase::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                                  int AHeight, int BlHt, TnzoHtIndentManager* IMgr,
                                  int& MaxWidth, int& Curs, int ARemainHeight) {
  StartCurs = Curs;
  Len = 0;
  MaxWidth = 0;
  SectionHeight = 0;
  DrawHeight = 0;
  YDraw = ContentTop = ContentBot = DrawTop = DrawBot = Y;
  return 0;
}

int TnzoHtSectionBase::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr,
                             int X, int XRef, int YRef) {
  return YDraw + SectionHeight;
}

void TnzoHtSectionBase::FindDocPositions(TDocPosRequests& R) {
  while (!R.Done()) {
    int D = FindDocPos(R.SourcePos[R.Next], false);
    if (D < 0) return;
    R.Result[R.Next++] = D;
  }
}

void TnzoHtSectionBase::AddSectionsToList() {
  if (FDocument) FDocument->AddSectionsToPositionList(this);
}

// ---- lists and cells ------------------------------------------------------------------------

TnzoHtSectionBaseList::~TnzoHtSectionBaseList() = default;

int TnzoHtSectionBaseList::FindDocPos(int SourcePos, bool Prev) {
  if (!Prev) {
    for (auto& S : FItems) {
      int R = S->FindDocPos(SourcePos, false);
      if (R >= 0) return R;
    }
  } else {
    for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
      int R = (*It)->FindDocPos(SourcePos, true);
      if (R >= 0) return R;
    }
  }
  return -1;
}

void TnzoHtSectionBaseList::FindDocPositions(TDocPosRequests& R) {
  for (auto& S : FItems) {
    if (R.Done()) return;
    S->FindDocPositions(R);
  }
}

TnzoHtCellBasic::TnzoHtCellBasic(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock)
    : FDocument(Document), FOwnerBlock(OwnerBlock) {}

void TnzoHtCellBasic::CopyItems(const TnzoHtCellBasic& Source) {
  for (auto& S : Source.FItems) FItems.push_back(S->CreateCopy(this));
}

void TnzoHtCellBasic::Add(std::unique_ptr<TnzoHtSectionBase> Item, int TagIndex) {
  if (!Item) return;
  Item->SetOwnerCell(this);
  FItems.push_back(std::move(Item));
}

int TnzoHtCellBasic::DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt,
                             int& ScrollWidth, int& Curs, int ARemainHeight) {
  StartCurs = Curs;
  ScrollWidth = 0;
  int H = 0;
  size_t I = 0;
  while (I < FItems.size()) {
    int MaxW = 0;
    try {
      H += FItems[I]->DrawLogic1(Canvas, 0, Y + H, 0, 0, Width, AHeight, BlHt, IMgr, MaxW, Curs,
                                 ARemainHeight);
    } catch (const EProcessError&) {
      FItems.erase(FItems.begin() + static_cast<long>(I));
      continue;
    }
    ScrollWidth = std::max(ScrollWidth, MaxW);
    ++I;
  }
  Len = Curs - StartCurs;
  return H;
}

int TnzoHtCellBasic::Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y,
                          int XRef, int YRef) {
  int R = Y;
  for (auto& S : FItems) R = S->Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  return R;
}

void TnzoHtCellBasic::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                                  int AvailableHeight) {
  Min = 0;
  Max = 0;
  for (auto& S : FItems) {
    int Mn = 0, Mx = 0;
    S->MinMaxWidth(Canvas, Mn, Mx, AvailableWidth, AvailableHeight);
    Min = std::max(Min, Mn);
    Max = std::max(Max, Mx);
  }
}

void TnzoHtCellBasic::AddSectionsToList() {
  for (auto& S : FItems) S->AddSectionsToList();
}

int TnzoHtCellBasic::FindString(int From, const htString& ToFind, bool MatchCase) {
  for (auto& S : FItems) {
    int R = S->FindString(From, ToFind, MatchCase);
    if (R >= 0) return R;
  }
  return -1;
}

int TnzoHtCellBasic::FindStringR(int From, const htString& ToFind, bool MatchCase) {
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
    int R = (*It)->FindStringR(From, ToFind, MatchCase);
    if (R >= 0) return R;
  }
  return -1;
}

int TnzoHtCellBasic::FindSourcePos(int DocPos) {
  for (auto& S : FItems) {
    int R = S->FindSourcePos(DocPos);
    if (R >= 0) return R;
  }
  return -1;
}

bool TnzoHtCellBasic::GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
  Ch = 0;
  Obj = nullptr;
  if (Pos < StartCurs || Pos > StartCurs + Len) return false;
  for (auto& S : FItems)
    if (S->GetChAtPos(Pos, Ch, Obj)) return true;
  return false;
}

bool TnzoHtCellBasic::IsCopy() const { return FDocument && FDocument->IsCopy; }

TnzoHtCell::TnzoHtCell(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock)
    : TnzoHtCellBasic(Document, OwnerBlock) {}

int TnzoHtCell::DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt,
                        int& ScrollWidth, int& Curs, int ARemainHeight) {
  // Floats are kept by the indent manager of the block layout; without it the cell's height
  // is the stacked height.
  return TnzoHtCellBasic::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs,
                                  ARemainHeight);
}

int TnzoHtCell::Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y, int XRef,
                     int YRef) {
  DrawYY = Y;
  return TnzoHtCellBasic::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
}

}  // namespace pagivo
