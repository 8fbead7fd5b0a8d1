/*
 * Lays out, paints and searches a block whose legend sits in a cell of its own, FLegend, apart
 * from the block's other content. Layout runs the legend first, because its height then decides
 * the top margin and padding that ConvMargArray works out. Painting relies on the content width,
 * margins and legend size which that layout left behind. Display positions run through the legend
 * and then the body, so the lookups ask the two parts in an order that suits their direction.
 */
#include "layout/fieldset.h"

#include <algorithm>

#include "layout/document.h"
#include "platform/canvas.h"
#include "platform/region.h"
#include "style/properties.h"

namespace pagivo {

// ---- TnzoHtFieldsetBlock --------------------------------------------------------------------

TnzoHtFieldsetBlock::TnzoHtFieldsetBlock(TnzoHtCellBasic* Parent,
                                         const TnzoHtAttributeList* Attributes,
                                         const TnzoHtProperties* Prop)
    : TnzoHtBlock(Parent, Attributes, Prop) {
  HasBorderStyle = true;
  // What the element does not set: solid grey borders (red 165, green 172, blue 178) 1 wide,
  // padding 10.
  const struct {
    // Both ends are inclusive, so each row relies on the property index keeping the sides of one
    // property together, from Top to Left.
    int From, To;
    ThtVariant Value;
  } Defaults[] = {
      {BorderTopStyle, BorderLeftStyle, ThtVariant(int32_t(bssSolid))},
      {BorderTopColor, BorderLeftColor, VarFromColor(178 << 16 | 172 << 8 | 165)},
      {BorderTopWidth, BorderLeftWidth, ThtVariant(int32_t(1))},
      {PaddingTop, PaddingLeft, ThtVariant(int32_t(10))},
  };
  if (FProperties) {
    PrivateProperties();
    for (const auto& D : Defaults)
      for (int I = D.From; I <= D.To; ++I)
        FProperties->SetPropertyDefault(static_cast<ThtPropertyIndex>(I), D.Value);
    // The base constructor ran before these defaults were set, so padding and border values are
    // read again into MargArrayO. The margins lie outside this loop and stay as the base left
    // them.
    ThtVMarginArray M;
    FProperties->GetVMarginArray(M);
    for (int I = PaddingTop; I <= BorderLeftStyle; ++I) MargArrayO.Set(I, M[I]);
  } else {
    for (const auto& D : Defaults)
      for (int I = D.From; I <= D.To; ++I) MargArrayO.Set(I, D.Value);
  }
  FLegend = std::make_unique<TnzoHtBlockCell>(FDocument, this);
}

// The base copy knows nothing of FLegend, so the copy gets a new cell parented to itself. When
// nesting is too deep the legend stays empty but is never null, which the other methods depend on.
TnzoHtFieldsetBlock::TnzoHtFieldsetBlock(TnzoHtCellBasic* Parent,
                                         const TnzoHtFieldsetBlock& Source)
    : TnzoHtBlock(Parent, Source) {
  FLegend = std::make_unique<TnzoHtBlockCell>(FDocument, this);
  TNestingGuard Guard;
  if (!Guard.TooDeep()) FLegend->CopyItems(*Source.FLegend);
}

TnzoHtFieldsetBlock::~TnzoHtFieldsetBlock() = default;

std::unique_ptr<TnzoHtSectionBase> TnzoHtFieldsetBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtFieldsetBlock>(Parent, *this);
}

void TnzoHtFieldsetBlock::ReleaseChildren(TSectionOwnerList& Out) {
  TnzoHtBlock::ReleaseChildren(Out);
  if (FLegend) FLegend->ReleaseItems(Out);
}

// The box must hold the wider of legend and body. With a body of 80 to 300 and a legend of 120 to
// 200, the result is 120 to 300.
void TnzoHtFieldsetBlock::ContentMinMaxWidth(TCanvas* Canvas, int& Min, int& Max,
                                             int AvailableWidth, int AvailableHeight) {
  int LMin = 0, LMax = 0;
  {
    TNestingGuard Guard;
    if (!Guard.TooDeep()) FLegend->MinMaxWidth(Canvas, LMin, LMax, AvailableWidth, AvailableHeight);
  }
  TnzoHtBlock::ContentMinMaxWidth(Canvas, Min, Max, AvailableWidth, AvailableHeight);
  Min = std::max(Min, LMin);
  Max = std::max(Max, LMax);
}

// Replaces the base's top margin, then makes room for a legend taller than margin, border and
// padding together. It reads FLegend->CellHeight, so the legend must be laid out beforehand. An
// auto or paragraph-marker margin counts as 10.
void TnzoHtFieldsetBlock::ConvMargArray(int BaseWidth, int BaseHeight, int& AutoCount) {
  TnzoHtBlock::ConvMargArray(BaseWidth, BaseHeight, AutoCount);
  const ThtVariant& MT = MargArrayO[MarginTop];
  int Top = 10;
  if (!VarIsAuto(MT) && !(VarIsInt(MT) && VarInt(MT) == ParagraphMarginMarker))
    Top = std::clamp(VMargToMarg(MT, false, BaseWidth, FEmSize, FExSize, 10), -MaxBoxLength,
                     MaxBoxLength);
  MargArray[MarginTop] = Top;
  const int BT = PxOrZero(MargArray[BorderTopWidth]);
  const int PT = PxOrZero(MargArray[PaddingTop]);
  // E is the height the legend lacks. With margin 10, border 1, padding 10 and a legend of 31, E
  // is 10: padding becomes 15 and margin 31 - 10 - 1 - 5 = 15. The three again add up to 31, so
  // the body starts below the legend.
  const int E = FLegend->CellHeight - (Top + BT + PT);
  if (E > 0) {
    MargArray[PaddingTop] = PT + (E >> 1);
    MargArray[MarginTop] = FLegend->CellHeight - PT - BT - (E >> 1);
  }
}

int TnzoHtFieldsetBlock::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef,
                                    int AWidth, int AHeight, int BlHt,
                                    TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                                    int ARemainHeight) {
  if (FDisplay == pdNone) {
    ContentBot = DrawBot = SectionHeight = DrawHeight = MaxWidth = 0;
    return 0;
  }
  int AutoCount = 0;
  // The qualified name picks the free function. The member of the same name would adjust for a
  // legend height that this pass has not yet computed.
  pagivo::ConvMargArray(MargArrayO, AWidth, AHeight, FEmSize, FExSize, GetBorderWidth(), AutoCount,
                        MargArray);
  ClampBoxLengths(MargArray);
  ApplyBoxSettings(MargArray);
  const int L = PxOrZero(MargArray[MarginLeft]) + PxOrZero(MargArray[BorderLeftWidth]) +
                PxOrZero(MargArray[PaddingLeft]);
  const int R = PxOrZero(MargArray[MarginRight]) + PxOrZero(MargArray[BorderRightWidth]) +
                PxOrZero(MargArray[PaddingRight]);
  // With side borders of 1, padding of 10 and no side margins, a width of 500 leaves 478.
  ContentWidth = std::max(0, AWidth - L - R);
  const int Height = MargArray[piHeight];
  const int BH = Height >= 1 ? Height : AHeight >= 1 ? AHeight : BlHt;

  FLegend->IMgr = IMgr;
  // Cleared so that a legend which is empty or nested too deeply does not keep the size of an
  // earlier layout.
  FLegend->CellHeight = 0;
  FLegend->TextWidth = 0;
  const int Curs0 = Curs;
  {
    TNestingGuard Guard;
    if (FLegend->Count() > 0 && !Guard.TooDeep()) {
      TCurrentIDScope Scope(IMgr, this);
      int LI = -1, RI = -1;
      // Temporary indents hold the legend to the content width. They are freed before the body is
      // laid out.
      if (IMgr) {
        LI = IMgr->SetLeftIndent(X + L, Y);
        RI = IMgr->SetRightIndent(X + L + ContentWidth, Y);
      }
      int ScrollWidth = 0;
      FLegend->DoLogicX(Canvas, X + L, Y, XRef, YRef, ContentWidth, Height, BH, ScrollWidth, Curs,
                        ARemainHeight);
      if (IMgr) {
        IMgr->FreeLeftIndentRec(LI);
        IMgr->FreeRightIndentRec(RI);
      }
    }
  }
  const int H = TnzoHtBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr,
                                        MaxWidth, Curs, ARemainHeight);
  // The legend's positions belong to the fieldset too.
  StartCurs = Curs0;
  // If Curs enters at 100, the legend takes 7 positions and the body 50, then StartCurs is 100 and
  // Len is 57.
  Len = Curs - Curs0;
  return H;
}

int TnzoHtFieldsetBlock::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr,
                               int X, int XRef, int YRef) {
  if (FDisplay == pdNone) return 0;
  if (!Canvas || FLegend->Count() == 0)
    return TnzoHtBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  const int A = X + PxOrZero(MargArray[MarginLeft]) + PxOrZero(MargArray[BorderLeftWidth]) +
                PxOrZero(MargArray[PaddingLeft]);
  FLegend->IMgr = IMgr;
  {
    TNestingGuard Guard;
    if (!Guard.TooDeep()) FLegend->Draw(Canvas, ARect, ContentWidth, A, YDraw, XRef, YRef);
  }
  // The border drawn next is interrupted behind the legend. The clip region in force before
  // is put back afterwards, so nothing painted later loses that rectangle.
  HDC DC = Canvas->Handle();
  HRGN Saved = CreateRectRgn(0, 0, 1, 1);
  // A result of 1 means a clip region was in force. Otherwise the null region passed later removes
  // clipping altogether, which restores the unclipped state.
  const bool HadClip = GetClipRgn(DC, Saved) == 1;
  const int YOff = FDocument ? FDocument->YOff : 0;
  // YOff turns document rows into band rows. The gap is 2 wider than the legend text on each side:
  // A = 21 and TextWidth = 60 exclude 19 up to 83.
  ExcludeClipRect(DC, A - 2, YDraw - YOff, A + FLegend->TextWidth + 2,
                  YDraw - YOff + FLegend->CellHeight);
  int Result = 0;
  try {
    Result = TnzoHtBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  } catch (...) {
    SelectClipRgn(DC, HadClip ? Saved : nullptr);
    DeleteObject(Saved);
    throw;
  }
  SelectClipRgn(DC, HadClip ? Saved : nullptr);
  DeleteObject(Saved);
  return Result;
}

// A backward search tries the body first, since its positions follow the legend's; a forward
// search starts with the legend. A negative result passes the question to the other part.
int TnzoHtFieldsetBlock::FindDocPos(int SourcePos, bool Prev) {
  if (FDisplay == pdNone) return -1;
  if (Prev) {
    const int R = TnzoHtBlock::FindDocPos(SourcePos, true);
    return R >= 0 ? R : FLegend->FindDocPos(SourcePos, true);
  }
  const int R = FLegend->FindDocPos(SourcePos, false);
  return R >= 0 ? R : TnzoHtBlock::FindDocPos(SourcePos, false);
}

void TnzoHtFieldsetBlock::FindDocPositions(TDocPosRequests& R) {
  if (FDisplay == pdNone) return;
  FLegend->FindDocPositions(R);
  TnzoHtBlock::FindDocPositions(R);
}

int TnzoHtFieldsetBlock::FindSourcePos(int DocPos) {
  if (FDisplay == pdNone) return -1;
  const int R = FLegend->FindSourcePos(DocPos);
  return R >= 0 ? R : TnzoHtBlock::FindSourcePos(DocPos);
}

int TnzoHtFieldsetBlock::FindString(int From, const htString& ToFind, bool MatchCase) {
  if (FDisplay == pdNone) return -1;
  const int R = FLegend->FindString(From, ToFind, MatchCase);
  return R >= 0 ? R : TnzoHtBlock::FindString(From, ToFind, MatchCase);
}

// Searches in the reverse order of FindString, so the match nearest before From wins.
int TnzoHtFieldsetBlock::FindStringR(int From, const htString& ToFind, bool MatchCase) {
  if (FDisplay == pdNone) return -1;
  const int R = TnzoHtBlock::FindStringR(From, ToFind, MatchCase);
  return R >= 0 ? R : FLegend->FindStringR(From, ToFind, MatchCase);
}

bool TnzoHtFieldsetBlock::GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
  if (FDisplay != pdNone && FLegend->GetChAtPos(Pos, Ch, Obj)) return true;
  return TnzoHtBlock::GetChAtPos(Pos, Ch, Obj);
}

// Legend first, matching the order in which layout hands out display positions.
void TnzoHtFieldsetBlock::AddSectionsToList() {
  FLegend->AddSectionsToList();
  TnzoHtBlock::AddSectionsToList();
}

}  // namespace pagivo
