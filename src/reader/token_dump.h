// A readable listing of the token stream of a document, for people debugging a document and
// for tests.
#pragma once

#include <string>

#include "common/types.h"
#include "text/buffer.h"

namespace pagivo {

// One token a line, in UTF-8:
//   a tag:   its symbol and attributes, `PSy CLASS="x" ID="top"`, with ` /` when written
//            self-closing;
//   text:    `StringSy "text" 12`: the text and the source position of its first character;
//   last:    `EofSy`.
// Quotes, backslashes and control characters in texts are escaped (\n, \r, \t, \", \\, \xNN).
// Script content is listed piece by piece (EolSy for its line ends) up to ScriptEndSy. A
// charset declared by meta, font or the XML declaration switches the code page as it does when
// the document is parsed. An unterminated comment ends the listing with a line
// `EParseError "message"` before `EofSy`.
std::string DumpTokens(TBuffer& Doc);

// Text in double quotes with the escapes above.
std::string QuoteForDump(const htString& S);

}  // namespace pagivo
