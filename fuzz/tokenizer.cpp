// fuzz-links: reader
// Fuzz target for the HTML tokenizer: any bytes, read the way the tree builder reads them,
// must come to the end of the input without a crash, a hang or a position outside the input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/exceptions.h"
#include "markup/entities.h"
#include "reader/token_dump.h"
#include "reader/tokenizer.h"

using namespace pagivo;

namespace {

// The first byte picks how the rest is decoded.
constexpr int kCodePages[] = {1252, 65001, 1200, 1251, 932, 50220, 65000, 0};

// Aborts rather than asserts, so a failed check still stops the run when NDEBUG is defined.
void Check(bool ok) {
  if (!ok) std::abort();
}

void ReadTokens(TBuffer& doc, bool withHandlers) {
  TnzoHtmlTokenizer t(&doc);
  if (withHandlers) {
    // The included text holds another include directive with a command starting with i, so an
    // include can lead to further includes.
    t.IncludeEvent = [](TnzoHtViewerBase*, const htString& cmd, TStringList&,
                        std::unique_ptr<TBuffer>& inc) {
      if (!cmd.empty() && cmd[0] == 'i') inc = std::make_unique<TBuffer>(cmd + u"<!--#i-->x");
    };
  }
  TScriptEvent onScript = [](TnzoHtViewerBase*, const htString&, const htString&,
                             const htString&, const htString&) {};
  // The step budget grows with the input, 464 for a size of 100, so an endless loop ends in an
  // abort. The 64 leaves room for tiny documents.
  const long limit = 4L * doc.Size() + 64;
  long tokens = 0;
  try {
    t.ExtractCharsetFromXMLProlog();
    // Loads the first lookahead character, which has to be in place before the first Next.
    t.GetCh();
    for (t.Next(); t.Sy != EofSy; t.Next()) {
      Check(++tokens <= limit);
      // LCToken counts from 1, and a position equal to the document size, just past its end, is
      // allowed.
      for (int i = 1; i <= t.LCToken.Count(); ++i)
        Check(t.LCToken.I(i) >= 0 && t.LCToken.I(i) <= doc.Size());
      TnzoHtAttribute* a;
      if (t.Sy == ScriptSy) {
        t.DoScript(withHandlers ? onScript : nullptr);
      } else if (t.Sy == StyleSy && t.LCh == '>') {
        t.GetCh();
      } else if ((t.Sy == MetaSy || t.Sy == FontSy) && t.Attributes->Find(CharSetSy, a)) {
        t.DoCharSet(a->Name);
      } else if (t.Sy == PreSy) {
        TnzoHtTokenObj pre;
        while (t.LCh != 0 && t.LCh != '<') {
          // These passes use the same budget, so a CollectText that consumes nothing cannot spin
          // here forever.
          Check(++tokens <= limit);
          if (t.LCh == 13 || t.LCh <= 8) t.GetCh();
          else t.CollectText(pre, wsPre);
        }
      }
    }
  } catch (const EParseError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // With eight code pages the low three bits choose one and bit 7 turns the handlers on: 0x83
  // gives 1251 with handlers.
  int cp = kCodePages[data[0] % std::size(kCodePages)];
  bool handlers = data[0] & 0x80;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  {
    TBuffer doc(bytes, cp);
    ReadTokens(doc, handlers);
  }
  {
    TBuffer doc(bytes, cp);
    std::string dump = DumpTokens(doc);
    // The length test comes first because size() - 6 would wrap around on a shorter dump.
    Check(dump.size() >= 6 && dump.compare(dump.size() - 6, 6, "EofSy\n") == 0);
  }
  {
    htString text;
    // Going through uint8_t avoids sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
    for (char c : bytes) text.push_back(static_cast<uint8_t>(c));
    ReplaceEntities(text, cp);
  }
  return 0;
}
