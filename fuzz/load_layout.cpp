// fuzz-links: engine
// Fuzz target for the whole load-and-layout path: any bytes, loaded as HTML, XHTML or plain
// text, are parsed, laid out at a width taken from the input, measured and painted. Nothing may
// crash or hang; errors must be the engine's own.
#include <cstdint>
#include <string>

#include "common/exceptions.h"
#include "common/streams.h"
#include "engine/pagivo.h"

using namespace pagivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  // The first byte picks the document type (HTML in the described or the standards layout
  // mode, XHTML, text) and the width; the rest is the document.
  const uint8_t Mode = Data[0];
  const ThtDocType Types[] = {HTMLType, HTMLType, XHtmlType, TextType};
  const ThtDocType Type = Types[Mode & 3];
  const int Width = 40 + (Mode >> 2) * 12;
  TMemoryStream Stream(std::string(reinterpret_cast<const char*>(Data) + 1, Size - 1));
  TnzoPagivo E;
  if ((Mode & 3) == 1) E.SetLayoutMode(lmStandards);
  E.Width = Width;
  try {
    E.LoadFromStream(&Stream, htString(), Type);
    TSize S = E.FullDisplaySize(Width);
    int Height = S.cy < 1 ? 1 : (S.cy > 400 ? 400 : S.cy);
    E.MakeBitmap(0, Width, Width, Height);
  } catch (const Exception&) {
    // the engine's own errors (sizes it refuses) are fine
  }
  return 0;
}
