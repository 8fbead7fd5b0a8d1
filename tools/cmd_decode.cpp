// pagivo decode: decodes bytes in a code page to UTF-8, as the engine reads them.
//
// This command stays on the engine's own reader (text/buffer.h), not the public interface: its
// job is to show how the reader decodes bytes position by position (code page detection,
// replacement characters, cut-off sequences), which is the reader's inside and no part of
// what a program embedding the library does or should depend on.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "common/streams.h"
#include "common/strings.h"
#include "text/buffer.h"

using namespace pagivo;

namespace {

const cli::Usage kUsage{
    "Usage: pagivo decode (--codepage N | --detect) [INPUT]\n"
    "\n"
    "Decodes bytes the way the engine reads a document and writes the text as UTF-8 to\n"
    "standard output. INPUT is a file, or - (the default) for standard input.\n"
    "\n",
  {{"", {
        {"--codepage", "N",
         "decode in Windows code page N (65001 UTF-8, 1252 Western, 932\n"
         "Shift_JIS, 54936 GB 18030, ...); a code page without a converter of\n"
         "its own is decoded byte by byte through the system's conversion\n"},
        {"--detect", "",
         "detect the code page from a byte-order mark or a UTF-16 or\n"
         "ISO-2022-JP pattern (else the default ANSI code page, 0) and print it\n"
         "on standard error as \"code page N\"\n"},
   }}},
    "Bytes that do not decode become replacement characters; characters UTF-8 cannot hold\n"
    "(halves of surrogate pairs) and sequences cut off by the end of the input are written as\n"
    "U+FFFD. A zero byte is written as it is (the engine ends a document there).\n",
  17};

int RunDecode(const std::vector<std::string>& argv) {
  cli::Args args(argv, kUsage);
  bool detect = args.Has("--detect");
  if (detect == args.Has("--codepage"))
    throw cli::UsageError{"decode needs --codepage N or --detect"};
  if (args.Positional().size() > 1)
    throw cli::UsageError{"decode takes at most one INPUT (a file or -)"};
  std::string input = args.Positional().empty() ? "-" : args.Positional()[0];
  const std::string bytes = cli::ReadInput(input);
  TMemoryStream stream(bytes);
  htString name = Utf8ToHt(input == "-" ? std::string() : input);
  std::unique_ptr<TBuffer> doc;
  if (detect)
    doc = std::make_unique<TBuffer>(stream, name);
  else
    doc = std::make_unique<TBuffer>(stream, args.GetInt("--codepage", 0, -1, 65535), name);

  // Every character to the end of the data. A character 0 read from zero bytes is kept (the
  // engine ends the text there); one that stands for a sequence cut off by the end of the data
  // or an overlong zero is not text, and is written as U+FFFD.
  htString text;
  for (;;) {
    int before = doc->Position();
    htChar c = doc->NextChar();
    int after = doc->Position();
    if (c == 0 && after == before) break;
    if (c == 0) {
      size_t from = static_cast<size_t>(before);
      size_t to = std::min(static_cast<size_t>(after), bytes.size());
      if (bytes.find_first_not_of('\0', from) < to) c = 0xFFFD;
    }
    text.push_back(c);
  }
  if (detect) std::cerr << "code page " << doc->CodePage() << "\n";
  std::cout << HtToUtf8(text);
  std::cout.flush();
  if (!std::cout) throw std::runtime_error("cannot write to standard output");
  return 0;
}

cli::Command reg{"decode", "decode bytes in a code page to UTF-8, as the engine reads them",
                 kUsage, RunDecode};

}  // namespace
