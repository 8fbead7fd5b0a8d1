// Fieldsets with a legend: the fieldset lays its legend out at its top and moves its top margin
// and padding so that the border line runs through the middle of the legend.
#pragma once

#include <memory>

#include "common/types.h"
#include "layout/block.h"
#include "layout/node_base.h"

namespace pagivo {

class TnzoHtFieldsetBlock : public TnzoHtBlock {
 public:
  TnzoHtFieldsetBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                      const TnzoHtProperties* Prop);
  TnzoHtFieldsetBlock(TnzoHtCellBasic* Parent, const TnzoHtFieldsetBlock& Source);
  ~TnzoHtFieldsetBlock() override;

  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
  void ContentMinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                          int AvailableHeight) override;
  void ConvMargArray(int BaseWidth, int BaseHeight, int& AutoCount) override;
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;
  void ReleaseChildren(TSectionOwnerList& Out) override;
  // Positions, search and characters cover the legend (it comes first) and then the content.
  int FindDocPos(int SourcePos, bool Prev) override;
  void FindDocPositions(TDocPosRequests& R) override;
  int FindSourcePos(int DocPos) override;
  int FindString(int From, const htString& ToFind, bool MatchCase) override;
  int FindStringR(int From, const htString& ToFind, bool MatchCase) override;
  bool GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) override;
  void AddSectionsToList() override;

  // The cell the tree builder fills with the legend's content.
  TnzoHtBlockCell* Legend() const { return FLegend.get(); }

  std::unique_ptr<TnzoHtBlockCell> FLegend;
};

}  // namespace pagivo
