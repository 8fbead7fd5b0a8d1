// List items with their markers.
//
// A list item is a block whose first text line reports its baseline (FirstLineHt) while the
// item is laid out; the marker (bullet, number, letter, roman numeral or image) is painted to
// the left of that baseline after the block itself.
#pragma once

#include <array>
#include <memory>

#include "common/types.h"
#include "layout/block.h"
#include "layout/node_base.h"
#include "layout/replaced_base.h"
#include "markup/symbols.h"
#include "style/fonts.h"
#include "style/style_types.h"

namespace pagivo {

// The kind of list an item belongs to; liAlone is an li outside any list.
enum ThtListType { None, Ordered, Unordered, Definition, liAlone };

// Marker tables: 26 entries each.
extern const std::array<const char16_t*, 26> LowerRomanNumerals;
extern const std::array<const char16_t*, 26> UpperRomanNumerals;
extern const char16_t LowerAlphaLetters[27];  // "abcdefghijklmnopqrstuvwxyz"
extern const char16_t UpperAlphaLetters[27];  // "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

// The text of a numbered marker, "." included: letter and roman styles take entry
// min(Numb, 26) of their table, or with BrowserCounting count on as browsers do (letters "aa",
// "ab", ... after "z"; roman numerals to 3999); lower-greek letters count on the same way,
// armenian numerals go to 9999, georgian to 19999, decimal-leading-zero writes 01..09; numbers
// a style cannot write (below 1, past its range) give the number in decimal.
htString ListMarkerText(ThtBulletStyle Style, int Numb, bool BrowserCounting = false);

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
  // Lays the item out as a block; its first text line reports its baseline into FirstLineHt.
  // A list-style image that failed to load is dropped here.
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  // Paints the block, then the marker beside its first line.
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
  // "list-style-position: inside" where the layout mode places markers so: the marker stands
  // at the start of the first line (FInsideX right of the content's left edge) and that line
  // starts after it.
  bool FInside = false;
  int FInsideX = 0;

 private:
  // Paints the bullet, number or letter with its baseline at MY.
  void DrawMarker(TCanvas* Canvas, int MX, int MY);
  // Paints an inside marker from MX rightwards with its baseline at MY.
  void DrawInsideMarker(TCanvas* Canvas, int MX, int MY);
  // The text a browser sets for an inside marker ("1. ", a bullet and a space); empty for none.
  htString InsideMarkerText() const;
  bool BrowserCounting() const;
};

}  // namespace pagivo
