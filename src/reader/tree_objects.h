// The layout objects the tree builder makes for rules, line and page breaks, fieldsets and
// images.
#pragma once

#include <memory>

namespace pagivo {

class TnzoHtAttributeList;
class TnzoHtBlock;
class TnzoHtCellBasic;
class TnzoHtProperties;
class TnzoHtSection;
class TnzoHtSectionBase;

// The block holding a horizontal rule (hr).
std::unique_ptr<TnzoHtBlock> MakeRuleBlock(TnzoHtCellBasic* Cell, TnzoHtAttributeList* Attr,
                                           TnzoHtProperties* Prop);
// A clearing line break (br with clear).
std::unique_ptr<TnzoHtSectionBase> MakeLineBreak(TnzoHtCellBasic* Cell,
                                                 TnzoHtAttributeList* Attr,
                                                 TnzoHtProperties* Prop);
// A page break.
std::unique_ptr<TnzoHtSectionBase> MakePageBreak(TnzoHtCellBasic* Cell, TnzoHtProperties* Prop);
// The block of a fieldset element.
std::unique_ptr<TnzoHtBlock> MakeFieldsetBlock(TnzoHtCellBasic* Cell, TnzoHtAttributeList* Attr,
                                               TnzoHtProperties* Prop);
// The legend cell when Block is a fieldset, else nullptr.
TnzoHtCellBasic* FieldsetLegendCell(TnzoHtBlock* Block);
// The cell a legend returns to: the fieldset's own cell.
TnzoHtCellBasic* FieldsetCell(TnzoHtBlock* Block);
// An inline image at the end of Section (img), sized from Prop.
void AddImageToSection(TnzoHtSection* Section, TnzoHtAttributeList* Attr, TnzoHtCellBasic* Cell,
                       int TagIndex, TnzoHtProperties* Prop);

}  // namespace pagivo
