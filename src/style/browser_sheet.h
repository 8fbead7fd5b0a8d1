// The browsers' default style sheet, the one the standards layout mode starts from.
#pragma once

#include "common/colors.h"
#include "common/strings.h"

namespace pagivo {

class TnzoHtStyleList;

// Adds the browsers' rules for HTML elements to Styles (after its "default" and link rules);
// PreFontName is the face of preformatted and code text, TextColor that of form controls.
void AddBrowserDefaultSheet(TnzoHtStyleList& Styles, const htString& PreFontName, TColor TextColor);

}  // namespace pagivo
