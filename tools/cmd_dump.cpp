// pagivo dump: shows how the engine reads a document.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "common/streams.h"
#include "common/strings.h"
#include "reader/token_dump.h"
#include "text/buffer.h"

using namespace pagivo;

namespace {

const char* const kHelp =
    "Usage: pagivo dump --tokens [--codepage N] INPUT\n"
    "\n"
    "Prints what the HTML reader makes of a document. INPUT is a file, or - for standard input.\n"
    "\n"
    "  --tokens       the token stream, one token a line:\n"
    "                   a tag as its symbol and attributes:  PSy CLASS=\"x\" ID=\"top\"\n"
    "                   (followed by / when written self-closing),\n"
    "                   text as StringSy, the text and the source position (byte offset)\n"
    "                   of its first character:               StringSy \"Hello\" 12\n"
    "                   and EofSy last. In texts \\n, \\r, \\t, \\\" and \\\\ are escaped.\n"
    "                   An unterminated comment shows as EParseError before EofSy.\n"
    "  --codepage N   read the bytes in code page N (default: detected from a byte-order\n"
    "                 mark, else the document's charset declaration)\n";

int RunDump(const std::vector<std::string>& argv) {
  cli::Args args(argv, {"--codepage"}, {"--tokens"});
  if (!args.Has("--tokens")) throw cli::UsageError{"say what to dump: --tokens"};
  if (args.Positional().size() != 1) throw cli::UsageError{"give one INPUT (a file or -)"};
  const std::string& input = args.Positional()[0];
  TMemoryStream stream(cli::ReadInput(input));
  htString name = Utf8ToHt(input == "-" ? std::string() : input);
  std::unique_ptr<TBuffer> doc;
  if (args.Has("--codepage"))
    doc = std::make_unique<TBuffer>(stream, args.GetInt("--codepage", 0, 0, 65535), name);
  else
    doc = std::make_unique<TBuffer>(stream, name);
  std::cout << DumpTokens(*doc);
  std::cout.flush();
  if (!std::cout) throw std::runtime_error("cannot write to standard output");
  return 0;
}

cli::Command reg{"dump", "show how the HTML reader reads a document (its tokens)", kHelp, RunDump};

}  // namespace
