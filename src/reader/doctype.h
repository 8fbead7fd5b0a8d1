// Which compatibility mode a browser gives an HTML document, from its doctype.
#pragma once

#include "common/layout_mode.h"
#include "common/types.h"

namespace pagivo {

class TBuffer;

// The mode of a document whose doctype (the first thing after white space, comments and
// processing instructions) has the name Name, public identifier PublicId and system
// identifier SystemId (each Has* false where the doctype names none), as the HTML standard
// decides it: no doctype, a name other than "html", a malformed doctype or one of the old
// public identifiers give quirks mode; the XHTML 1.0 transitional and frameset identifiers,
// and the HTML 4.01 ones with a system identifier, give limited quirks mode.
ThtCompatMode CompatModeOfDoctype(bool Found, const htString& Name, bool HasPublic, const htString& PublicId,
                                  bool HasSystem, const htString& SystemId);

// Reads the start of the document from its current position (and goes back there) and
// returns the mode its doctype gives.
ThtCompatMode DetectCompatMode(TBuffer& Doc);

}  // namespace pagivo
