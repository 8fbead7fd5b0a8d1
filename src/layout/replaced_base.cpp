/*
 * Holds the common behaviour of objects that stand in a line of text, and the list that owns them.
 * Each object marks its place in the text by StartCurs, and the list searches rely on objects
 * having been added in ascending order of that position. As sections, these objects only report
 * stored sizes; measuring and painting in a line go through the inline methods each subclass
 * supplies.
 */
#include "layout/replaced_base.h"

namespace pagivo {

TnzoHtFloatingObj::TnzoHtFloatingObj(TnzoHtCellBasic* Parent, int Position,
                                     const TnzoHtAttributeList* L, const TnzoHtProperties* Prop)
    : TnzoHtBlockBase(Parent, Position, L, Prop) {
  StartCurs = Position;
  VertAlign = aBottom;
}

TnzoHtFloatingObj::TnzoHtFloatingObj(TnzoHtCellBasic* Parent, const TnzoHtFloatingObj& Source)
    : TnzoHtBlockBase(Parent, Source),
      VertAlign(Source.VertAlign),
      HSpaceL(Source.HSpaceL),
      HSpaceR(Source.HSpaceR),
      VSpaceT(Source.VSpaceT),
      VSpaceB(Source.VSpaceB),
      PercentWidth(Source.PercentWidth),
      PercentHeight(Source.PercentHeight),
      DrawYY(Source.DrawYY),
      DrawXX(Source.DrawXX),
      FClientHeight(Source.FClientHeight),
      FClientWidth(Source.FClientWidth) {}

int TnzoHtFloatingObj::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                                  int AHeight, int BlHt, TnzoHtIndentManager* IMgr,
                                  int& MaxWidth, int& Curs, int ARemainHeight) {
  if (IsAbsolutelyPositioned()) return 0;
  return SectionHeight;
}

int TnzoHtFloatingObj::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr,
                             int X, int XRef, int YRef) {
  return ContentBot;
}

void TFloatingObjList::CreateCopy(TnzoHtCellBasic* Parent, const TFloatingObjList& T) {
  // Clones are appended, so objects already in this list stay in front of them.
  for (const auto& O : T.FItems) FItems.push_back(O->Clone(Parent));
}

void TFloatingObjList::Decrement(int N) {
  // Walking from the back can stop at the first object not after N, because positions ascend. With
  // positions 2, 5, 9 and N = 4 the result is 2, 4, 8.
  for (int I = Count() - 1; I >= 0 && FItems[I]->StartCurs > N; --I) --FItems[I]->StartCurs;
}

TnzoHtFloatingObj* TFloatingObjList::FindObject(int Posn) const {
  for (const auto& O : FItems)
    if (O->StartCurs == Posn) return O.get();
  return nullptr;
}

int TFloatingObjList::GetObjectAt(int Posn, TnzoHtFloatingObj*& Obj) const {
  for (const auto& O : FItems)
    if (O->StartCurs >= Posn) {
      Obj = O.get();
      // Zero means the object stands exactly at Posn.
      return O->StartCurs - Posn;
    }
  Obj = nullptr;
  return 99999999;
}

}  // namespace pagivo
