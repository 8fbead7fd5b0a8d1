#include "reader/parser.h"

namespace pagivo {

void TnzoHtmlParser::ParseHtml(TnzoHtDocument* ASectionList, TSoundType ASoundEvent,
                               TMetaType AMetaEvent, TLinkType ALinkEvent) {}

void TnzoHtmlParser::ParseText(TnzoHtDocument* ASectionList) {}

}  // namespace pagivo
