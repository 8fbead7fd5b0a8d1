// Horizontal rules: a block holding one TnzoHtHorzLine; the block finds the rule's width and
// alignment, the line paints it.
#pragma once

#include <memory>

#include "common/colors.h"
#include "common/types.h"
#include "layout/block.h"
#include "layout/node_base.h"
#include "style/style_types.h"

namespace pagivo {

class TnzoHtHorzLine;

// The block around a horizontal rule.
class TnzoHtHRBlock : public TnzoHtBlock {
 public:
  using TnzoHtBlock::TnzoHtBlock;
  TnzoHtHRBlock(TnzoHtCellBasic* Parent, const TnzoHtHRBlock& Source);
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
  // The rule's width; puts the room left into the left margin for centred and right rules.
  int FindWidth(TCanvas* Canvas, int AWidth, int AHeight, int AutoCount) override;

  ThtJustify Align = Centered;
  TnzoHtHorzLine* MyHRule = nullptr;  // the only section of MyCell
};

// A horizontal rule (hr) inside its TnzoHtHRBlock.
class TnzoHtHorzLine : public TnzoHtSectionBase {
 public:
  // Reads the align, color, noshade, size and width attributes. The width, the colour and the
  // thickness (as height) are written into Prop as well as into the rule's own properties, so
  // the block made next from the same Prop sizes itself by them; values the style sheets set
  // on the element win over the attributes.
  TnzoHtHorzLine(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* L, TnzoHtProperties* Prop);
  TnzoHtHorzLine(TnzoHtCellBasic* Parent, const TnzoHtHorzLine& Source);
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
  // Takes the room beside the floats at Y (Indent, Width) and VSize as its height.
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  // Paints the rule: filled with its colour, else, without a CSS border style, as a sunken
  // line (plain black with noshade).
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;

  int VSize = 2;  // thickness
  TColor Color = clNone;
  ThtJustify Align = Centered;
  bool UseDefBorder = false;  // no CSS border style: painted as a sunken line
  bool NoShade = false;
  bool BkGnd = false;
  int Width = 0;   // drawn length
  int Indent = 0;  // offset from the left edge

 private:
  void ApplyToProperties(TnzoHtProperties& P, const TnzoHtAttributeList* L) const;
};

}  // namespace pagivo
