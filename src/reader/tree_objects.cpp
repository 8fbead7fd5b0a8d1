#include "reader/tree_objects.h"

#include "layout/block.h"
#include "layout/section.h"
#include "markup/attributes.h"
#include "style/properties.h"

#define PAGIVO_HAVE_LISTS 0
#define PAGIVO_HAVE_REPLACED 0

namespace pagivo {

#if PAGIVO_HAVE_LISTS

std::unique_ptr<TnzoHtBlock> MakeRuleBlock(TnzoHtCellBasic* Cell, TnzoHtAttributeList* Attr,
                                           TnzoHtProperties* Prop) {
  auto Line = std::make_unique<TnzoHtHorzLine>(Cell, Attr, Prop);
  auto Holder = std::make_unique<TnzoHtHRBlock>(Cell, Attr, Prop);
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
  auto* F = dynamic_cast<TnzoHtFieldsetBlock*>(Block);
  return F ? F->Legend.get() : nullptr;
}

#else

std::unique_ptr<TnzoHtBlock> MakeRuleBlock(TnzoHtCellBasic* Cell, TnzoHtAttributeList* Attr,
                                           TnzoHtProperties* Prop) {
  return std::make_unique<TnzoHtBlock>(Cell, Attr, Prop);
}

std::unique_ptr<TnzoHtSectionBase> MakeLineBreak(TnzoHtCellBasic* Cell,
                                                 TnzoHtAttributeList* Attr,
                                                 TnzoHtProperties* Prop) {
  return std::make_unique<TnzoHtSectionBase>(Cell, Attr, Prop);
}

std::unique_ptr<TnzoHtSectionBase> MakePageBreak(TnzoHtCellBasic* Cell, TnzoHtProperties* Prop) {
  return std::make_unique<TnzoHtSectionBase>(Cell, nullptr, Prop);
}

std::unique_ptr<TnzoHtBlock> MakeFieldsetBlock(TnzoHtCellBasic* Cell, TnzoHtAttributeList* Attr,
                                               TnzoHtProperties* Prop) {
  return std::make_unique<TnzoHtBlock>(Cell, Attr, Prop);
}

TnzoHtCellBasic* FieldsetLegendCell(TnzoHtBlock*) { return nullptr; }

#endif

TnzoHtCellBasic* FieldsetCell(TnzoHtBlock* Block) { return Block ? Block->MyCell.get() : nullptr; }

#if PAGIVO_HAVE_REPLACED

void AddImageToSection(TnzoHtSection* Section, TnzoHtAttributeList* Attr, TnzoHtCellBasic* Cell,
                       int TagIndex, TnzoHtProperties* Prop) {
  if (!Section) return;
  auto Image = std::make_unique<TnzoFrHtImageObj>(Cell, Section->Len, Attr, Prop);
  TnzoHtFloatingObj* Added = Section->AddImageObj(std::move(Image), TagIndex);
  if (auto* I = dynamic_cast<TnzoHtSizeableObj*>(Added)) I->ProcessProperties(Prop);
}

#else

void AddImageToSection(TnzoHtSection*, TnzoHtAttributeList*, TnzoHtCellBasic*, int,
                       TnzoHtProperties*) {}

#endif

}  // namespace pagivo
