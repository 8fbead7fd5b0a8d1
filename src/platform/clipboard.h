// The clipboard: a process-wide store of data by format. There is no desktop to share it with,
// so what is put here is what a later read gets back; formats are registered by name as on a
// desktop clipboard, and CopyToClipBoardAsHtml / CopyToClipBoardAsText write the two formats
// other programs read HTML and text from.
#pragma once

#include <string>

#include "common/types.h"

namespace pagivo {

// The standard format of UTF-16 text (ended by a zero character).
constexpr unsigned CF_UNICODETEXT = 13;

// The number of a named format (letter case ignored); the same name always gives the same
// number, 0xC000 or more. 0 for an empty name.
unsigned RegisterClipboardFormatW(const htString& Name);
// Empties the clipboard (every format).
bool EmptyClipboard();
// Puts Data under Format, replacing what the format held; false for format 0.
bool SetClipboardData(unsigned Format, const std::string& Data);
// What Format holds; false (Data emptied) when it holds nothing.
bool GetClipboardData(unsigned Format, std::string& Data);
bool IsClipboardFormatAvailable(unsigned Format);

// Puts the HTML fragment S on the clipboard as "HTML Format": a UTF-8 description whose header
// gives the byte offsets of the HTML and of the fragment, and the fragment inside a document
// between the StartFragment and EndFragment comments. Replaces the whole clipboard.
void CopyToClipBoardAsHtml(const htString& S);
// The "HTML Format" data CopyToClipBoardAsHtml writes for S.
std::string HtmlClipboardData(const htString& S);
// Puts S on the clipboard as UTF-16 text. Replaces the whole clipboard.
void CopyToClipBoardAsText(const htString& S);

}  // namespace pagivo
