// fuzz-links: api
// Fuzz target for the C interface's load-and-render calls: a few options set from the input
// (their names picked by the input, their values raw bytes, so not always UTF-8), then the rest
// loaded as a document and rendered in the format and at the width the input chooses, into a
// buffer too small at first and then into one of the size asked for. Every call must return a
// status, a failing one with a message; nothing may crash or hang.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pagivo/pagivo_c.h"

namespace {

const char* const kOptions[] = {"background",   "font",          "font-size",   "font-color",
                                "margin-width", "margin-height", "codepage",    "layout",
                                "type",         "max-picture-pixels", "viewport-width",
                                "base-folder",  "link-color",    "pre-font"};

void Check(pagivo_status St) {
  if (St != PAGIVO_OK && St != PAGIVO_ERR_BUFFER_TOO_SMALL && !*pagivo_last_error()) std::abort();
}

}  // namespace

// Input: byte 0 format and width, byte 1 number of options (low 2 bits); each option is a
// byte naming it, a length byte and that many value bytes; the rest is the document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const uint8_t Mode = Data[0];
  const int Options = Data[1] & 3;
  size_t Pos = 2;
  pagivo_document* Doc = nullptr;
  if (pagivo_document_new(&Doc) != PAGIVO_OK) std::abort();
  for (int I = 0; I < Options && Pos + 2 <= Size; ++I) {
    const char* Name = kOptions[Data[Pos] % (sizeof kOptions / sizeof *kOptions)];
    size_t Len = Data[Pos + 1];
    Pos += 2;
    if (Pos + Len > Size) Len = Size - Pos;
    std::string Value(reinterpret_cast<const char*>(Data) + Pos, Len);
    Pos += Len;
    if (std::strcmp(Name, "base-folder") == 0) Value = "/nonexistent/" + Value;  // reads nothing
    Check(pagivo_document_set(Doc, Name, Value.c_str()));
  }
  Check(pagivo_document_load_html(Doc, reinterpret_cast<const char*>(Data) + Pos, Size - Pos));
  const pagivo_format Format = (Mode & 1) ? PAGIVO_PDF : PAGIVO_PNG;
  const int Width = 1 + (Mode >> 1) * 4;
  int W = 0, H = 0;
  Check(pagivo_document_measure(Doc, Width, &W, &H));
  const int Height = H < 1 ? 1 : (H > 300 ? 300 : H);
  size_t Need = 0;
  uint8_t Small[16];
  pagivo_status St =
      pagivo_document_render(Doc, Format, Width, 0, Height, Small, sizeof Small, &Need);
  Check(St);
  if (St == PAGIVO_ERR_BUFFER_TOO_SMALL) {
    std::vector<uint8_t> Out(Need);
    Check(pagivo_document_render(Doc, Format, Width, 0, Height, Out.data(), Out.size(), &Need));
  }
  std::vector<uint8_t> Px(size_t(Width) * 4 * 8);
  Check(pagivo_document_paint_rgba(Doc, Width, 0, 8, Px.data(), Px.size(), size_t(Width) * 4));
  pagivo_document_close(Doc);
  // A closed handle is refused.
  if (pagivo_document_measure(Doc, Width, &W, &H) != PAGIVO_ERR_CLOSED) std::abort();
  return 0;
}
