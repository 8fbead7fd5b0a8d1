// Every document of the malformed corpus is read to its end without a crash, a hang or a
// position outside the input, the way the tree builder drives the tokenizer.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/exceptions.h"
#include "common/streams.h"
#include "reader/token_dump.h"
#include "reader/tokenizer.h"

namespace pagivo {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int Tokens = 0;
  bool ParseError = false;
};

// Reads every token; preformatted content, scripts, styles, charsets and include directives
// are handled the way the tree builder handles them. Fails the test on a position outside the
// document or on more tokens than the input could hold.
Outcome ReadLikeTheParser(TBuffer& doc) {
  TnzoHtmlTokenizer t(&doc);
  t.IncludeEvent = [](TnzoHtViewerBase*, const htString& cmd, TStringList&,
                      std::unique_ptr<TBuffer>& inc) {
    if (cmd == u"include") inc = std::make_unique<TBuffer>(htString(u"<!--#include-->in<p"));
  };
  TScriptEvent onScript = [](TnzoHtViewerBase*, const htString&, const htString&,
                             const htString&, const htString&) {};
  Outcome r;
  const int limit = 4 * doc.Size() + 64;
  auto checkToken = [&](const TnzoHtTokenObj& tok) {
    for (int i = 1; i <= tok.Count(); ++i) {
      if (tok.I(i) < 0 || tok.I(i) > doc.Size()) {
        ADD_FAILURE() << "position " << tok.I(i) << " outside 0.." << doc.Size();
        return;
      }
    }
  };
  try {
    t.ExtractCharsetFromXMLProlog();
    t.GetCh();
    for (t.Next(); t.Sy != EofSy; t.Next()) {
      if (++r.Tokens > limit) {
        ADD_FAILURE() << "more tokens than the input can hold";
        break;
      }
      checkToken(t.LCToken);
      TnzoHtAttribute* a;
      switch (t.Sy) {
        case ScriptSy:
          t.DoScript(r.Tokens % 2 ? onScript : nullptr);
          break;
        case StyleSy:
          if (t.LCh == '>') t.GetCh();
          break;
        case MetaSy:
        case FontSy:
          if (t.Attributes->Find(CharSetSy, a)) t.DoCharSet(a->Name);
          break;
        case PreSy: {
          TnzoHtTokenObj pre;
          while (t.LCh != 0 && t.LCh != '<' && ++r.Tokens <= limit) {
            if (t.LCh == 13 || t.LCh <= 8) t.GetCh();
            else t.CollectText(pre, wsPre);
          }
          checkToken(pre);
          break;
        }
        default:
          break;
      }
    }
  } catch (const EParseError&) {
    r.ParseError = true;
  }
  return r;
}

TEST(MalformedCorpus, EveryDocumentIsReadToItsEnd) {
  const fs::path dir = fs::path(PAGIVO_TEST_DATA) / "reader" / "malformed";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    {
      auto doc = TBuffer::CreateFromFile(entry.path().string());
      ReadLikeTheParser(*doc);
    }
    {
      auto doc = TBuffer::CreateFromFile(entry.path().string());
      std::string dump = DumpTokens(*doc);
      ASSERT_GE(dump.size(), 6u);
      EXPECT_EQ(dump.substr(dump.size() - 6), "EofSy\n");
    }
  }
  EXPECT_GT(files, 0);
}

TEST(MalformedCorpus, TheSameBytesAsUtf16AndInOtherCodePages) {
  const fs::path dir = fs::path(PAGIVO_TEST_DATA) / "reader" / "malformed";
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    TMemoryStream bytes;
    bytes.LoadFromFile(entry.path().string());
    std::string raw = bytes.Bytes();
    for (int cp : {1200, 65001, 932, 50220, 65000}) {
      TBuffer doc(std::string_view(raw), cp);
      ReadLikeTheParser(doc);
    }
  }
}

TEST(MalformedCorpus, UnterminatedCommentEndsTheReadingQuietly) {
  TBuffer doc(std::string_view("<p>text<!-- never closed <b>"), 1252);
  Outcome r = ReadLikeTheParser(doc);
  EXPECT_TRUE(r.ParseError);
  EXPECT_EQ(r.Tokens, 2);
}

}  // namespace
}  // namespace pagivo
