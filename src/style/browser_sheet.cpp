// The default style sheet of the standards layout mode: the one browsers apply to HTML
// documents, read as CSS into the rule store after the engine's own "default" and link rules.
#include "style/browser_sheet.h"

#include <string>

#include "common/streams.h"
#include "common/strings.h"
#include "style/css_parser.h"
#include "style/style_list.h"

namespace pagivo {

namespace {

// Margins in em follow the element's own font size, as in browsers; preformatted and code
// text is 13 px at a 16 px body (monospace faces are set a size smaller). The cells' 1 px
// padding is the table's default cell padding, so that a cellpadding attribute overrides it.
const char kBrowserSheet[] = R"(
p, dl, blockquote, figure, pre, xmp, listing, plaintext { margin-top: 1em; margin-bottom: 1em }
blockquote, figure { margin-left: 40px; margin-right: 40px }
ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; padding-left: 40px }
ul, menu, dir { list-style-type: disc }
ol { list-style-type: decimal }
ul ul, ol ul, menu ul, dir ul { list-style-type: circle }
ul ul ul, ul ol ul, ol ul ul, ol ol ul { list-style-type: square }
dir dir, dir dl, dir menu, dir ol, dir ul, dl dir, dl dl, dl menu, dl ol, dl ul,
menu dir, menu dl, menu menu, menu ol, menu ul, ol dir, ol dl, ol menu, ol ol, ol ul,
ul dir, ul dl, ul menu, ul ol, ul ul, dd ul, dd ol, li ul, li ol, li dl { margin-top: 0; margin-bottom: 0 }
dd { margin-left: 40px }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold }
h4 { font-size: 1em; margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold }
pre, xmp, listing, plaintext { white-space: pre }
b, strong, th { font-weight: bold }
th { text-align: center }
table { text-align: none }
caption, center { text-align: center }
i, em, cite, var, dfn, address { font-style: italic }
u, ins { text-decoration: underline }
s, strike, del { text-decoration: line-through }
sup { font-size: 0.83em; vertical-align: super }
sub { font-size: 0.83em; vertical-align: sub }
big { font-size: 1.17em }
small { font-size: 0.83em }
mark { font-style: normal; background-color: yellow; color: black }
abbr, acronym { border-bottom-style: dotted; border-bottom-width: 1px }
hr { margin-top: 0.5em; margin-bottom: 0.5em; margin-left: auto; margin-right: auto;
     border-style: inset; border-width: 1px; color: gray }
)";

const char kQuirksSheet[] = R"(
table { font-size: medium; font-weight: normal; font-style: normal; font-variant: normal;
        line-height: normal; white-space: normal; text-align: left }
form { margin-bottom: 1em }
p, pre, xmp, listing, plaintext { margin-top: 1__qem; margin-bottom: 1__qem }
blockquote, ul, ol, menu, dir, dl { margin-top: 1__qem }
h1 { margin-top: 0.67__qem } h2 { margin-top: 0.83__qem } h3 { margin-top: 1__qem }
h4 { margin-top: 1.33__qem } h5 { margin-top: 1.67__qem } h6 { margin-top: 2.33__qem }
)";

}  // namespace

void AddQuirksSheet(TnzoHtStyleList& Styles) {
  TStringStream S(kQuirksSheet);
  ReadLinkedStyleSheet(Styles, S, u"about:quirks", htString(), htString(), ThtMediaQueryEvent());
  Styles.EndBuiltInRules();
}

void AddBrowserDefaultSheet(TnzoHtStyleList& Styles, const htString& PreFontName, TColor TextColor) {
  const std::string Pre = HtToUtf8(PreFontName);
  const TColor C = ColorToRGB(TextColor);
  const std::string Rgb = "rgb(" + std::to_string(C & 0xFF) + "," + std::to_string((C >> 8) & 0xFF) +
                          "," + std::to_string((C >> 16) & 0xFF) + ")";
  std::string Css = kBrowserSheet;
  Css += "pre, xmp, listing, plaintext, code, tt, kbd, samp { font-family: \"" + Pre +
         "\"; font-size: 0.8125em }\n";
  Css += "input, select, textarea { font-size: 10pt; font-style: normal; font-weight: normal;"
         " text-align: left; text-decoration: none; color: " + Rgb + " }\n";
  Css += "input, select { font-family: \"Arial Unicode MS\", Arial }\n";
  Css += "textarea { font-family: \"" + Pre + "\" }\n";
  TStringStream S(Css);
  ReadLinkedStyleSheet(Styles, S, u"about:default", htString(), htString(), ThtMediaQueryEvent());
}

}  // namespace pagivo
