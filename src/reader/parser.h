// The HTML parser's entry points: builds the document tree from a character buffer.
//
// This first version reads nothing: every document comes out empty (background only) with an
// empty title, base and base target. The tree builder replaces it.
#pragma once

#include <functional>

#include "common/types.h"
#include "layout/document.h"
#include "markup/html_events.h"
#include "style/media_queries.h"
#include "text/buffer.h"

namespace pagivo {

// Events the parser raises with the viewer as Sender.
using TSoundType = std::function<void(TnzoHtViewerBase* Sender, const htString& SRC, int Loop,
                                      bool Terminate)>;
using TMetaType = std::function<void(TnzoHtViewerBase* Sender, const htString& HttpEq,
                                     const htString& Name, const htString& Content)>;
using TLinkType = std::function<void(TnzoHtViewerBase* Sender, const htString& Rel,
                                     const htString& Rev, const htString& Href)>;

class TnzoHtmlParser {
 public:
  explicit TnzoHtmlParser(TBuffer* Doc) : FDoc(Doc) {}

  // Builds the document from HTML. Any event may be empty.
  void ParseHtml(TnzoHtDocument* ASectionList, TIncludeType AIncludeEvent,
                 TSoundType ASoundEvent, TMetaType AMetaEvent, TLinkType ALinkEvent,
                 ThtMediaQueryEvent AMatchMediaQuery);
  // Builds the document from plain text shown preformatted.
  void ParseText(TnzoHtDocument* ASectionList);

  htString Title() const { return htString(); }
  const htString& Base() const { return FBase; }
  const htString& BaseTarget() const { return FBaseTarget; }
  bool IsXHTML() const { return FIsXHTML; }
  void SetIsXHTML(bool V) { FIsXHTML = V; }

 private:
  TBuffer* FDoc;
  bool FIsXHTML = false;
  htString FBase, FBaseTarget;
};

}  // namespace pagivo
