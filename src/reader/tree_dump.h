// Readable listings of a built document tree: a one-line outline of its structure, and the
// laid-out tree with the box of every node (pagivo dump --tree).
#pragma once

#include <string>

namespace pagivo {

class TnzoHtCellBasic;
class TnzoHtDocument;

// The structure of the items of Cell on one line: a block as its tag followed by its content
// in parentheses ("div(...)", "body(...)"), a text section as its text in double quotes, any
// other item as its class name in brackets. In texts a forced line break shows as \b, an
// image placeholder as \i, a no-break space as ~, and " and \ are escaped.
std::string TreeOutline(const TnzoHtCellBasic& Cell);

// The laid-out tree, one line per node indented by two spaces per level: the class name, the
// tag, the id and class attributes when present, and the box as left,top width x height in
// document pixels. A text section lists its lines below it (the line's text in quotes, its
// position and height) and then its images with their boxes; a table lists its rows and
// their cells with the cells' content. Positions are those recorded by the last paint: call
// after the document has been laid out and painted.
std::string DumpLayoutTree(const TnzoHtDocument& Doc);

}  // namespace pagivo
