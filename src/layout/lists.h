// List items with their markers, horizontal rules, fieldsets with a legend, and the two empty
// items of the flow: the clearing line break and the page break marker.
//
// A list item is a block whose first text line reports its baseline (FirstLineHt) while the
// item is laid out; the marker (bullet, number, letter, roman numeral or image) is painted to
// the left of that baseline after the block itself. A rule is a block holding one
// TnzoHtHorzLine; the block finds the rule's width and alignment, the line paints it. A
// fieldset lays its legend out at its top and moves its top margin and padding so that the
// border line runs through the middle of the legend.
#pragma once

#include <array>
#include <memory>

#include "common/colors.h"
#include "common/types.h"
#include "layout/block.h"
#include "layout/floating_obj.h"
#include "layout/node_base.h"
#include "markup/symbols.h"
#include "style/fonts.h"
#include "style/style_types.h"

namespace pagivo {

class TCanvas;
class TnzoHtAttributeList;
class TnzoHtProperties;

// The kind of list an item belongs to; liAlone is an li outside any list.
enum ThtListType { None, Ordered, Unordered, Definition, liAlone };

// Marker tables: 26 entries each.
extern const std::array<const char16_t*, 26> LowerRomanNumerals;
extern const std::array<const char16_t*, 26> UpperRomanNumerals;
extern const char16_t LowerAlphaLetters[27];  // "abcdefghijklmnopqrstuvwxyz"
extern const char16_t UpperAlphaLetters[27];  // "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

// The text of a numbered marker, "." included: letter and roman styles take entry
// min(Numb, 26) of their table; every other style, and numbers below 1 (which have no entry),
// give the number in decimal.
htString ListMarkerText(ThtBulletStyle Style, int Numb);

// The bullet style an item gets from its list (the construction rules without the properties):
// Sy is the enclosing list's symbol, AIndexType the list's marker code, ListLevel the nesting
// depth of unordered lists. lbBlank for items that show no marker by default.
ThtBulletStyle DefaultListStyle(TElemSymb Sy, htChar AIndexType, int ListLevel);

class TnzoHtBlockLI : public TnzoHtBlock {
 public:
  // An item of the list element Sy (OLSy, ULSy, DirSy, MenuSy, DLSy; anything else is an item
  // outside a list). APlain: a plain unordered list without markers; AIndexType: the marker
  // code from the list's type attribute ("1", "a", "A", "i", "I" for ordered lists, "d", "c",
  // "s" for unordered ones); AListNumb: the item's number; ListLevel: the nesting depth of
  // unordered lists.
  TnzoHtBlockLI(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                const TnzoHtProperties* Prop, TElemSymb Sy, bool APlain, htChar AIndexType,
                int AListNumb, int ListLevel);
  TnzoHtBlockLI(TnzoHtCellBasic* Parent, const TnzoHtBlockLI& Source);
  ~TnzoHtBlockLI() override;

  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;

  int ListNumb() const { return FListNumb; }
  void SetListNumb(int V) { FListNumb = V; }
  ThtBulletStyle ListStyleType() const { return FListStyleType; }
  void SetListStyleType(ThtBulletStyle V) { FListStyleType = V; }
  ThtListType ListType() const { return FListType; }
  void SetListType(ThtListType V) { FListType = V; }
  const TnzoHtFont& ListFont() const { return *FListFont; }
  // Keeps a copy of Font.
  void SetListFont(const TnzoHtFont& Font);

  ThtListType FListType = None;
  int FListNumb = 0;
  ThtBulletStyle FListStyleType = lbBlank;
  std::unique_ptr<TnzoHtFont> FListFont;
  // The list-style-image (a TnzoFrHtImageObj), nullptr when none or when it failed to load.
  std::unique_ptr<TnzoHtFloatingObj> Image;
  int FirstLineHt = 0;  // baseline of the first line from the last layout; 0 when none

 private:
  // Paints the bullet, number or letter with its baseline at MY.
  void DrawMarker(TCanvas* Canvas, int MX, int MY);
};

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
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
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
