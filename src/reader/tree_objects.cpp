/*
 * Builds layout objects for the tree builder and hands them over as unique_ptr, so the caller owns
 * the result and decides where to insert it. Images are the exception, being created inside an
 * existing section. The fieldset helpers return plain pointers to cells of the block they are
 * given.
 */
#include "reader/tree_objects.h"

#include "layout/block.h"
#include "layout/breaks.h"
#include "layout/fieldset.h"
#include "layout/horz_rule.h"
#include "layout/replaced.h"
#include "layout/section.h"
#include "markup/attributes.h"
#include "style/properties.h"

namespace pagivo {

std::unique_ptr<TnzoHtBlock> MakeRuleBlock(TnzoHtCellBasic* Cell, TnzoHtAttributeList* Attr,
                                           TnzoHtProperties* Prop) {
  // The rule first: it writes its size and colour into Prop, which the block then reads.
  auto Line = std::make_unique<TnzoHtHorzLine>(Cell, Attr, Prop);
  auto Holder = std::make_unique<TnzoHtHRBlock>(Cell, Attr, Prop);
  // The pointer and the alignment have to be taken before the move below, which leaves Line null.
  // Afterwards the holder's own cell owns the rule and MyHRule merely refers to it.
  Holder->MyHRule = Line.get();
  Holder->Align = Line->Align;
  Holder->MyCell->AddItem(std::move(Line));
  return Holder;
}

std::unique_ptr<TnzoHtSectionBase> MakeLineBreak(TnzoHtCellBasic* Cell,
                                                 TnzoHtAttributeList* Attr,
                                                 TnzoHtProperties* Prop) {
  return std::make_unique<TnzoHtLineBreak>(Cell, Attr, Prop);
}

std::unique_ptr<TnzoHtSectionBase> MakePageBreak(TnzoHtCellBasic* Cell, TnzoHtProperties* Prop) {
  return std::make_unique<TnzoHtPage>(Cell, nullptr, Prop);
}

std::unique_ptr<TnzoHtBlock> MakeFieldsetBlock(TnzoHtCellBasic* Cell, TnzoHtAttributeList* Attr,
                                               TnzoHtProperties* Prop) {
  return std::make_unique<TnzoHtFieldsetBlock>(Cell, Attr, Prop);
}

TnzoHtCellBasic* FieldsetLegendCell(TnzoHtBlock* Block) {
  // The cast gives null both for a null Block and for a block of another type.
  auto* F = dynamic_cast<TnzoHtFieldsetBlock*>(Block);
  return F ? F->Legend() : nullptr;
}

TnzoHtCellBasic* FieldsetCell(TnzoHtBlock* Block) { return Block ? Block->MyCell.get() : nullptr; }

void AddImageToSection(TnzoHtSection* Section, TnzoHtAttributeList* Attr, TnzoHtCellBasic* Cell,
                       int TagIndex, TnzoHtProperties* Prop) {
  // Without a section the image is dropped silently.
  if (!Section) return;
  if (TnzoFrHtImageObj* Image = Section->AddImage(Attr, Cell, TagIndex, Prop))
    Image->ProcessProperties(Prop);
}

}  // namespace pagivo

