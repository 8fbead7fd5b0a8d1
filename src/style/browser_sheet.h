// The browsers' default style sheet, the one the standards layout mode starts from.
#pragma once

#include "common/colors.h"
#include "common/strings.h"

namespace pagivo {

class TnzoHtStyleList;

// Adds the browsers' rules for HTML elements to Styles (after its "default" and link rules);
// PreFontName is the face of preformatted and code text, TextColor that of form controls.
void AddBrowserDefaultSheet(TnzoHtStyleList& Styles, const htString& PreFontName, TColor TextColor);

// Adds the rules of quirks mode after the browsers' ones: tables start from the default font
// instead of inheriting it, forms have a bottom margin, and the top margins of headings, lists
// and block quotes and both margins of paragraphs and preformatted text are written in
// "__qem" (em that marks them as the sheet's, for the margin quirk of body and cells).
void AddQuirksSheet(TnzoHtStyleList& Styles);

}  // namespace pagivo
