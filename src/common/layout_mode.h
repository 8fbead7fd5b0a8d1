// The two layout modes and the rules in which they differ.
//
// lmDescribed is the look report templates were written for (fixed paragraph margins that are
// dropped at the edges of cells, margins that do not collapse through borders, element rules
// merged again in every class pass, extra table width shared by the columns' spread); it is the
// default of the engine and of the report object. lmStandards follows what browsers do with
// documents written for them. Code that behaves differently asks LayoutRules(Mode) for the one
// switch it needs instead of testing the mode itself.
#pragma once

#include <cstdint>

namespace pagivo {

enum ThtLayoutMode : uint8_t { lmDescribed, lmStandards };

// What a document's doctype asks of a browser (the HTML reader finds it). Only the standards
// layout mode reads it: quirks mode keeps a few old browser habits for documents without a
// doctype or with an old one; limited quirks mode lays out as no-quirks mode here.
enum ThtCompatMode : uint8_t { cmNoQuirks, cmLimitedQuirks, cmQuirks };

struct ThtLayoutRules {
  // The browsers' default style sheet (1em paragraph margins, em heading margins, 8 px body).
  bool BrowserDefaultSheet;
  // CSS 2.1 margin collapsing: siblings whatever their borders; parent and child unless the
  // parent has a border, padding or its own formatting context; empty blocks collapse through;
  // runs of white space and empty inline elements take no room between blocks.
  bool CssMarginCollapse;
  // Rules apply by specificity (ids, classes, elements) and then by source order, instead of
  // the per-class passes that merge the element rules again each time.
  bool SpecificityCascade;
  // Automatic table layout gives extra width by the columns' maximum widths.
  bool BrowserTableWidths;
  // Line height "normal" from the face's hhea metrics and advances summed in 26.6 fixed point.
  bool BrowserFontMetrics;
  // Percentage paddings are taken of the containing block's width, also top and bottom.
  bool PaddingPercentOfWidth;
  // Block borders "thin", "medium" and "thick" are 1, 3 and 5 pixels (described: 2, 4, 6).
  bool BrowserBorderKeywords;
  // "table-layout: fixed" on a table with a width takes the column widths from the columns and
  // the first row, and content does not widen them (described: every table is laid out
  // automatically, the property is not read).
  bool FixedTableLayout;
  // Values CSS computes before they are inherited: "rem" lengths, and line heights in %, em
  // or ex as pixels of the declaring element's font; rules for the html element apply to it.
  bool CssComputedValues;
  // In preformatted text only a line end right after the start tag is dropped, as the HTML
  // standard reads it (described: the first empty line, also after an inline tag such as <b>).
  bool HtmlPreLineEnds;
  // Quirks mode (standards mode, documents in quirks mode only): tables take the default font
  // size, weight, style, line height, white space and alignment instead of inheriting them,
  // and forms have a 1em bottom margin (a style sheet after the browsers' one); the browser
  // sheet's top margin of the first child and bottom margin of the last child of the body and
  // of table cells are dropped (margins the document sets itself stay).
  bool Quirks;
  // List markers as browsers count and place them: letters past "z" go on as "aa", "ab", ...,
  // roman numerals up to 3999, and "list-style-position: inside" sets the marker into the
  // item's first line (described: past 26 the 26th entry stays, markers stay outside).
  bool BrowserListMarkers;
  // "box-sizing: border-box" on images and other replaced objects: the width and height of
  // the style include padding and border (described: they are the picture's own size).
  bool BorderBoxReplaced;
};

inline const ThtLayoutRules& LayoutRules(ThtLayoutMode Mode, ThtCompatMode Compat = cmNoQuirks) {
  static constexpr ThtLayoutRules Described{false, false, false, false, false, false, false,
                                            false, false, false, false, false, false};
  static constexpr ThtLayoutRules Standards{true, true, true, true, true, true, true,
                                            true, true, true, false, true, true};
  static constexpr ThtLayoutRules Quirks{true, true, true, true, true, true, true,
                                         true, true, true, true, true, true};
  if (Mode != lmStandards) return Described;
  return Compat == cmQuirks ? Quirks : Standards;
}

// "described" or "standards".
inline const char* LayoutModeName(ThtLayoutMode Mode) {
  return Mode == lmStandards ? "standards" : "described";
}

}  // namespace pagivo
