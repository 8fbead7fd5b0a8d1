#include "reader/parser.h"

namespace pagivo {

void TnzoHtmlParser::ParseHtml(TnzoHtDocument* ASectionList, TIncludeType AIncludeEvent,
                               TSoundType ASoundEvent, TMetaType AMetaEvent, TLinkType ALinkEvent,
                               ThtMediaQueryEvent AMatchMediaQuery) {}

void TnzoHtmlParser::ParseText(TnzoHtDocument* ASectionList) {}

}  // namespace pagivo
