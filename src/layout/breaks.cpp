/*
 * Settles the clearing of a line break once, in its constructor, and lets the page item stand as a
 * block that reports its bottom edge without painting. Measuring and placing are left to the
 * section base.
 */
#include "layout/breaks.h"

#include "common/strings.h"
#include "markup/attributes.h"
#include "style/properties.h"

namespace pagivo {

// ---- TnzoHtLineBreak ------------------------------------------------------------------------

TnzoHtLineBreak::TnzoHtLineBreak(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                                 const TnzoHtProperties* Prop)
    : TnzoHtSectionBase(Parent, Attributes, Prop) {
  // The base read the clearing before this class's rule was in place.
  ThtClearStyle C = clrNone;
  FClearing = TryGetClear(C) ? C : clrNone;
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtLineBreak::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtLineBreak>(Parent, *this);
}

bool TnzoHtLineBreak::TryGetClear(ThtClearStyle& Clear) const {
  if (TnzoHtSectionBase::TryGetClear(Clear)) return true;
  TnzoHtAttribute* A = nullptr;
  // Trimming and lower-casing let an attribute written " LEFT " read as "left"; an unknown word
  // gives false, and the constructor then stores clrNone.
  return FindAttribute(ClearSy, A) && TryStrToClearStyle(htLowerCase(htTrim(A->Name)), Clear);
}

// ---- TnzoHtPage -----------------------------------------------------------------------------

TnzoHtPage::TnzoHtPage(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                       const TnzoHtProperties* Properties)
    : TnzoHtSectionBase(Parent, Attributes, Properties) {
  // Only a display that nothing has set becomes block, so one given by the style stays.
  if (FDisplay == pdUnassigned) FDisplay = pdBlock;
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtPage::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtPage>(Parent, *this);
}

int TnzoHtPage::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                      int XRef, int YRef) {
  return YDraw + SectionHeight;
}

}  // namespace pagivo
