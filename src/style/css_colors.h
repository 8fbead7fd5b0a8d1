// CSS colour values: the named colours (CSS keywords and the system colours), hexadecimal
// forms and the rgb(), rgba(), hsl() and hsla() functions.
#pragma once

#include <string>
#include <vector>

#include "common/colors.h"
#include "common/types.h"

namespace pagivo {

// The sorted, case-insensitive list of colour names: "none" and "transparent" (clNone), the
// 148 CSS colour keywords and the 28 CSS system colour names (system colour values).
class ThtNamedColorList {
 public:
  struct Entry {
    htString Name;  // lower case
    TColor Value;
  };
  int Count() const { return static_cast<int>(FEntries.size()); }
  const Entry& operator[](int i) const { return FEntries[i]; }
  // Letter case ignored.
  bool Find(const htString& Name, TColor& Value) const;

 private:
  friend const ThtNamedColorList& SortedColors();
  std::vector<Entry> FEntries;
};

const ThtNamedColorList& SortedColors();

// The colour (0x00BBGGRR, or a system colour, or clNone) and the opacity (0..255) of a CSS
// colour value. RequireHash: a bare hexadecimal number without "#" is refused.
bool ColorAndOpacityFromString(const htString& S, bool RequireHash, TColor& Color, Byte& Opacity);
// The colour alone; a fully transparent one (opacity 0) gives clNone.
bool TryStrToColor(const htString& S, bool RequireHash, TColor& Color);
// An alpha value: the number x 255 truncated, 255 when it is not a number.
Byte OpacityFromStr(const htString& S);

// The palette-relative flag OR-ed into hexadecimal colours and the link colours: 0x02000000
// on palette displays, zero on the true-colour surfaces used here.
TColor PalRelativeFlag();

}  // namespace pagivo
