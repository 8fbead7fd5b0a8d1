/*
 * Drives the tokenizer directly, with no tree builder, and turns its tokens into lines of text.
 * DumpTokens reads the first character, then loops over Next; after a tag it takes the charset,
 * script and style steps that the tokenizer leaves to its caller. The dump helpers append to one
 * string, which is returned even when a parse error ends the loop.
 */
#include "reader/token_dump.h"

#include <cstdio>

#include "common/exceptions.h"
#include "common/strings.h"
#include "reader/tokenizer.h"
#include "text/codepages.h"

namespace pagivo {

std::string QuoteForDump(const htString& S) {
  htString out;
  out.reserve(S.size() + 2);
  out.push_back(u'"');
  for (htChar c : S) {
    switch (c) {
      case '\n': out += u"\\n"; break;
      case '\r': out += u"\\r"; break;
      case '\t': out += u"\\t"; break;
      case '"': out += u"\\\""; break;
      case '\\': out += u"\\\\"; break;
      default:
        // Character 1 becomes \x01; characters above 127 pass through and come out as UTF-8.
        if (c < 32 || c == 127) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
          out += htS(buf);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back(u'"');
  return HtToUtf8(out);
}

namespace {

void DumpText(std::string& out, const TnzoHtTokenObj& T) {
  if (T.Count() == 0) return;  // the empty token before a control character carries nothing
  out += "StringSy ";
  out += QuoteForDump(T.S());
  out += ' ';
  out += std::to_string(T.I(1));
  out += '\n';
}

void DumpTag(std::string& out, const TnzoHtmlTokenizer& T) {
  out += ElemSymbIdent(T.Sy);
  for (const auto& a : *T.Attributes) {
    out += ' ';
    out += HtToUtf8(a->WhichName);
    out += '=';
    out += QuoteForDump(a->Name);
  }
  if (T.IsXhtmlEndSy) out += " /";
  out += '\n';
}

// Applies the charset declarations the tree builder honours, so the listing decodes the text
// as a parse would.
void FollowCharset(TnzoHtmlTokenizer& T) {
  TnzoHtAttribute* a;
  switch (T.Sy) {
    case MetaSy: {
      htString httpEq, content;
      if (T.Attributes->Find(HttpEqSy, a)) httpEq = a->Name;
      if (T.Attributes->Find(ContentSy, a)) {
        // CONTENT wins; CHARSET counts only without it, and then sets httpEq so that the test
        // below passes.
        content = a->Name;
      } else if (T.Attributes->Find(CharSetSy, a)) {
        httpEq = u"content-type";
        content = a->Name;
      }
      if (htSameText(httpEq, u"content-type")) T.DoCharSet(content);
      break;
    }
    case FontSy:
      if (T.Attributes->Find(CharSetSy, a)) T.DoCharSet(a->Name);
      break;
    case XmlSy:
      for (const auto& attr : *T.Attributes) {
        if (attr->Which != EncodingSy) continue;
        int cp = StrToCodePage(attr->Name);
        if (cp >= 0) T.SwitchCodePage(cp);
      }
      break;
    default:
      break;
  }
}

}  // namespace

std::string DumpTokens(TBuffer& Doc) {
  TnzoHtmlTokenizer t(&Doc);
  std::string out;
  try {
    // Next decides by the character already in LCh, so one must be read first.
    t.GetCh();
    for (;;) {
      t.Next();
      if (t.Sy == EofSy) break;
      if (t.Sy == StringSy) {
        DumpText(out, t.LCToken);
        continue;
      }
      DumpTag(out, t);
      // Must precede the following Next: the character read ahead is decoded again if the code
      // page changes.
      FollowCharset(t);
      if (t.Sy == ScriptSy) {
        if (t.IsXhtmlEndSy) {
          t.DoScript(nullptr);  // no content: steps over the '>'
          continue;
        }
        // Set before stepping off the '>', or a "<!--" opening the script would be skipped as a
        // comment.
        t.InScript = true;
        t.GetCh();
        for (;;) {
          t.NextScriptPiece();
          if (t.Sy == EofSy) break;
          if (t.Sy == ScriptEndSy) {
            out += "ScriptEndSy\n";
            break;
          }
          if (t.Sy == EolSy) out += "EolSy\n";
          else DumpText(out, t.LCToken);
        }
        // Still set when the input ended before the end tag's '>'.
        t.InScript = false;
      } else if (t.Sy == StyleSy && t.LCh == '>') {
        // ReadTag stops on the '>' of a style tag; unread, it would begin the style text.
        t.GetCh();
      }
    }
  } catch (const EParseError& e) {
    out += "EParseError ";
    out += QuoteForDump(e.Message());
    out += '\n';
  }
  out += "EofSy\n";
  return out;
}

}  // namespace pagivo
