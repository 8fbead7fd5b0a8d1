/*
 * Maps CSS property names to the numbers the rest of the engine uses for them. PropWords gives the
 * name for an index, and PropertyNameIndex goes the other way by binary search in a sorted copy
 * that is built on its first call. Both rest on PropWords standing in the same order as
 * ThtPropertyIndex.
 */
#include "style/property_index.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/strings.h"

namespace pagivo {

// The position of a word is its index, so a new property needs its enum value and its word at the
// same place: u"font-size" stands at 1 because FontSize is 1, and u"margin" at 80 because MarginX
// is the first shorthand. A word too few still compiles and leaves a null pointer at the end.
const std::array<const char16_t*, PropertyCount> PropWords = {
    u"font-family", u"font-size", u"font-style", u"font-weight", u"text-align", u"dir",
    u"text-decoration", u"letter-spacing", u"color", u"background-color", u"background-image",
    u"background-position", u"background-repeat", u"background-attachment", u"min-height",
    u"min-width", u"max-height", u"max-width", u"box-sizing", u"margin-top", u"margin-right",
    u"margin-bottom", u"margin-left", u"padding-top", u"padding-right", u"padding-bottom",
    u"padding-left", u"border-top-width", u"border-right-width", u"border-bottom-width",
    u"border-left-width", u"border-top-color", u"border-right-color", u"border-bottom-color",
    u"border-left-color", u"border-top-style", u"border-right-style", u"border-bottom-style",
    u"border-left-style", u"width", u"height", u"top", u"right", u"bottom", u"left",
    u"pgv-border-spacing-horz", u"pgv-border-spacing-vert", u"visibility", u"line-height",
    u"vertical-align", u"position", u"z-index", u"list-style-type", u"list-style-image", u"float",
    u"clear", u"text-indent", u"page-break-before", u"page-break-after", u"page-break-inside",
    u"text-transform", u"word-wrap", u"font-variant", u"border-collapse", u"overflow", u"display",
    u"empty-cells", u"white-space", u"table-layout", u"list-style-position",
    u"border-top-left-radius", u"border-top-right-radius", u"border-bottom-right-radius",
    u"border-bottom-left-radius", u"outline-width", u"outline-style", u"outline-color", u"outline-offset", u"box-shadow", u"background-size",
    // shorthands
    u"margin", u"padding", u"border-width", u"border", u"border-top", u"border-right",
    u"border-bottom", u"border-left", u"font", u"background", u"list-style", u"border-color",
    u"border-style", u"border-spacing", u"border-radius",
    u"outline"};

int PropertyNameIndex(const htString& Name) {
  using Entry = std::pair<htString, int>;
  static const std::vector<Entry> Index = [] {
    std::vector<Entry> V;
    for (int I = 0; I < PropertyCount; ++I) V.emplace_back(PropWords[I], I);
    std::sort(V.begin(), V.end());
    return V;
  }();
  htString Key = htLowerCase(Name);
  // The first entry not below Key may be a different, later name, hence the equality test at the
  // return.
  auto It = std::lower_bound(Index.begin(), Index.end(), Key,
                             [](const Entry& E, const htString& K) { return E.first < K; });
  return It != Index.end() && It->first == Key ? It->second : -1;
}

}  // namespace pagivo
