// Events the HTML reader raises with the viewer that owns the document as Sender.
#pragma once

#include <functional>
#include <memory>

#include "common/string_list.h"
#include "common/types.h"

namespace pagivo {

class TBuffer;
class TnzoHtViewerBase;

// An include directive <!--#Command name=value ...-->: Params holds one "name=value" line per
// parameter. A handler that sets IncludedDocument hands that buffer to the reader, which reads
// it in place of the directive and frees it when done.
using TIncludeType = std::function<void(TnzoHtViewerBase* Sender, const htString& Command,
                                        TStringList& Params,
                                        std::unique_ptr<TBuffer>& IncludedDocument)>;

// The content of a script element, with its NAME, TYPE (or LANGUAGE) and SRC attributes.
using TScriptEvent = std::function<void(TnzoHtViewerBase* Sender, const htString& Name,
                                        const htString& ContentType, const htString& Src,
                                        const htString& Script)>;

}  // namespace pagivo
