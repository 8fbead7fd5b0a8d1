// pagivo dump: shows how the engine reads a document.
//
// This command stays on the engine's internal classes (the reader's token stream, the laid-out
// section tree), not the public interface: tokens and trees are the engine's inside, shown for
// people working on the engine and its tests. The public interface hides them on purpose, so
// that they can change without breaking programs that embed the library.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "common/streams.h"
#include "common/strings.h"
#include "engine/pagivo.h"
#include "layout/document.h"
#include "platform/bitmap.h"
#include "reader/token_dump.h"
#include "reader/tree_dump.h"
#include "text/buffer.h"

using namespace pagivo;

namespace {

// Prints one of two views of an HTML document: its tokens straight from a TBuffer, or the section
// tree after a layout at a given width. RunDump checks the options, reads the whole input into a
// memory stream and hands it to DumpTree or DumpTokens. Either result comes back as one string and
// goes to standard output, where a failed write raises an error. The usage table drives both
// parsing and the help text.
const cli::Usage kUsage{
    "Usage: pagivo dump --tokens [--codepage N] INPUT\n"
    "       pagivo dump --tree -w WIDTH [--codepage N] [--layout MODE] INPUT\n"
    "\n"
    "Prints what the HTML reader makes of a document. INPUT is a file, or - for standard input.\n"
    "\n",
  {{"", {
        {"--tokens", "",
         "the token stream, one token a line:\n"
         "  a tag as its symbol and attributes:  PSy CLASS=\"x\" ID=\"top\"\n"
         "  (followed by / when written self-closing),\n"
         "  text as StringSy, the text and the source position (byte offset)\n"
         "  of its first character:               StringSy \"Hello\" 12\n"
         "  and EofSy last. In texts \\n, \\r, \\t, \\\" and \\\\ are escaped.\n"
         "  An unterminated comment shows as EParseError before EofSy.\n"},
        {"--tree", "",
         "the tree the engine builds, laid out at WIDTH pixels: one line per\n"
         "node, indented two spaces per level, with its class, <tag>, id= and\n"
         "class= attributes as the style sheets match them (lower case, class\n"
         "names sorted and joined by .) and its box as LEFT,TOP WIDTHxHEIGHT\n"
         "in document pixels (the border box of a block); below a text section\n"
         "each of its lines as\n"
         "  line \"text\" at X,Y height H\n"
         "(\"not painted\" in place of the position for hidden text) and its\n"
         "images with their boxes; below a table its rows and their cells\n"
         "(numbered by grid column) as\n"
         "  row N BOX   and   cell N BOX\n"
         "with each cell's content below it. The first line gives the\n"
         "document's size.\n"},
        {"--width|-w", "WIDTH",
         "layout width for --tree, 1 to 32767\n"},
        {"--layout", "MODE",
         "standards (default) or described, as for render; standards lays the\n"
         "page out with 8 px margins\n"},
        {"--codepage", "N",
         "read the bytes in code page N (default: detected from a byte-order\n"
         "mark, else the document's charset declaration)\n"},
   }}},
    "",
  17};

// Loads the document into an engine, lays a copy out at Width and paints it (painting records
// the boxes), and lists the copy's tree.
std::string DumpTree(TMemoryStream& Stream, const htString& Name, int Width, int CodePage,
                     ThtLayoutMode Mode) {
  TnzoPagivo E;
  E.Width = Width;
  E.SetLayoutMode(Mode);
  // The margins and the layout mode are set before the load; in described mode the engine keeps
  // its own margins.
  if (Mode == lmStandards) {  // as render does
    E.SetMarginWidth(8);
    E.SetMarginHeight(8);
  }
  // A negative CodePage means that none was given, so the engine is left to find it; 0 is a value
  // a user may ask for and is passed on.
  if (CodePage >= 0) E.SetCodePage(CodePage);
  E.LoadFromStream(&Stream, Name, HTMLType);
  TnzoHtDocument Copy(*E.SectionList());
  // One pixel is enough: the picture is thrown away, and only the boxes recorded while painting
  // are wanted.
  TBitmap Canvas(1, 1);
  int ScrollWidth = 0, Curs = 0;
  // Layout has to come before Draw, which takes its Height for the rectangle; std::max there keeps
  // the rectangle one pixel high when the layout gives 0.
  int Height = Copy.DoLogic(&Canvas.Canvas(), 0, Width, 300, 0, ScrollWidth, Curs, 0);
  Copy.Draw(&Canvas.Canvas(), Rect(0, 0, Width, std::max(Height, 1)), 100000, 0, 0, 0, 0);
  // Content wider than the layout widens the reported size: with Width 400 and ScrollWidth 650 the
  // line starts "document 650x". Height is printed as laid out, without the minimum of 1 used for
  // painting.
  return "document " + std::to_string(std::max(Width, ScrollWidth)) + "x" +
         std::to_string(Height) + "\n" + DumpLayoutTree(Copy);
}

int RunDump(const std::vector<std::string>& argv) {
  cli::Args args(argv, kUsage);
  bool Tokens = args.Has("--tokens"), Tree = args.Has("--tree");
  // Equal flags mean both or neither was given; exactly one must be.
  if (Tokens == Tree) throw cli::UsageError{"dump needs --tokens or --tree"};
  // "-w" is found here too, since Args files values under the long name. With presence assured,
  // the default 0 given to GetInt below is never used.
  if (Tree && !args.Has("--width")) throw cli::UsageError{"option '--tree' needs -w WIDTH"};
  if (args.Positional().size() != 1) throw cli::UsageError{"dump needs one INPUT (a file or -)"};
  const std::string& input = args.Positional()[0];
  TMemoryStream stream(cli::ReadInput(input));
  htString name = Utf8ToHt(input == "-" ? std::string() : input);
  if (Tree) {
    int Width = args.GetInt("--width", 0, 1, 32767);
    // -1 lies outside the accepted 0 to 65535, so it cannot clash with a code page the user names.
    int CodePage = args.Has("--codepage") ? args.GetInt("--codepage", 0, 0, 65535) : -1;
    const std::string Mode = args.Get("--layout", "standards");
    if (Mode != "standards" && Mode != "described")
      throw cli::UsageError{"--layout must be standards or described, not '" + Mode + "'"};
    std::cout << DumpTree(stream, name, Width, CodePage,
                          Mode == "standards" ? lmStandards : lmDescribed);
  } else {
    // A pointer, because the two branches use different constructors: with a code page it is
    // fixed, without one the buffer detects it.
    std::unique_ptr<TBuffer> doc;
    if (args.Has("--codepage"))
      doc = std::make_unique<TBuffer>(stream, args.GetInt("--codepage", 0, 0, 65535), name);
    else
      doc = std::make_unique<TBuffer>(stream, name);
    std::cout << DumpTokens(*doc);
  }
  // Flushing first brings out errors of text still buffered, such as a full disk, so that the
  // check below sees them and the command does not return 0.
  std::cout.flush();
  if (!std::cout) throw std::runtime_error("cannot write to standard output");
  return 0;
}

// Must stay below kUsage: statics of one source file are initialised in order, and this
// constructor takes the table.
cli::Command reg{"dump", "show how the HTML reader reads a document (its tokens or its tree)",
                 kUsage, RunDump};

}  // namespace
