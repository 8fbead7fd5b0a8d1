// The two empty items of the flow: the clearing line break and the page break marker.
#pragma once

#include <memory>

#include "common/types.h"
#include "layout/node_base.h"
#include "style/style_types.h"

namespace pagivo {

// A br that clears floats: takes its clearance and draws nothing.
class TnzoHtLineBreak : public TnzoHtSectionBase {
 public:
  TnzoHtLineBreak(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                  const TnzoHtProperties* Prop);
  TnzoHtLineBreak(TnzoHtCellBasic* Parent, const TnzoHtLineBreak& Source)
      : TnzoHtSectionBase(Parent, Source) {}
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
  // The clear property, else the clear attribute.
  bool TryGetClear(ThtClearStyle& Clear) const override;
};

// A page break marker: an empty block-level item.
class TnzoHtPage : public TnzoHtSectionBase {
 public:
  TnzoHtPage(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
             const TnzoHtProperties* Properties);
  TnzoHtPage(TnzoHtCellBasic* Parent, const TnzoHtPage& Source)
      : TnzoHtSectionBase(Parent, Source) {}
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;
};

}  // namespace pagivo
