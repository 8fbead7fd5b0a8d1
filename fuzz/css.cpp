// fuzz-links: style
// Fuzz target for the style sheet reader: any text, read as a style attribute, as a linked
// sheet and as the content of a style element inside HTML, must be read to its end without a
// crash or a hang; inside HTML reading must stop at the first closing tag of the style element.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/exceptions.h"
#include "common/strings.h"
#include "style/css_parser.h"
#include "style/properties.h"
#include "style/style_list.h"
#include "text/buffer.h"

using namespace pagivo;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The position of the first "</style" (letter case ignored) before any character 0, or npos.
size_t FirstClosingTag(const htString& Text) {
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == 0) return htString::npos;
    if (Text[i] == u'<' && i + 7 <= Text.size() &&
        htSameText(Text.substr(i + 1, 6), u"/style"))
      return i;
  }
  return htString::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 64 * 1024) return 0;
  const htString text = Utf8ToHt(std::string_view(reinterpret_cast<const char*>(Data), Size));

  TnzoHtProperties props;
  ParsePropertyStr(text, props);  // never raises

  ThtMediaQueryEvent viewer =
      MakeMediaQueryHandler([] { return ThtMediaEnvironment{640, 480, 1920, 1080, 12}; });
  for (int fromLink = 0; fromLink < 2; ++fromLink) {
    TnzoHtStyleList styles;
    THtmlStyleTagParser parser;
    if (Size % 2) parser.OnMatchMediaQuery = viewer;
    TBuffer doc(text, 1200, u"fuzz.css");
    htChar c = u' ';
    try {
      parser.DoStyle(styles, c, doc, fromLink ? u"/sheets" : u"", u"", fromLink == 1);
    } catch (const EParseError&) {
      Check(fromLink == 1);  // only a whole sheet may end inside a comment
      continue;
    }
    htString rest = doc.AsString();
    if (fromLink) {
      Check(c == 0);
    } else if (size_t tag = FirstClosingTag(text); tag != htString::npos) {
      Check(c == u'<');
      Check(rest.size() == text.size() - tag - 1 || text.find(u'\0') != htString::npos);
    } else {
      Check(c == 0 || c == u'<');
    }
  }
  return 0;
}
