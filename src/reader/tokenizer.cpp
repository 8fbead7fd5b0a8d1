#include "reader/tokenizer.h"

#include "common/exceptions.h"
#include "common/strings.h"
#include "markup/entities.h"
#include "text/codepages.h"

namespace pagivo {

namespace {

inline bool IsAsciiLetter(htChar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsAsciiDigit(htChar c) { return c >= '0' && c <= '9'; }
inline bool IsIdentStart(htChar c) { return IsAsciiLetter(c) || c == '_'; }
inline bool IsIdentChar(htChar c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '_';
}
inline bool IsTagNameChar(htChar c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; }
inline bool IsAttrNameChar(htChar c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == ':' || c == '-' || c == '$';
}
inline htChar AsciiUpper(htChar c) { return (c >= 'a' && c <= 'z') ? htChar(c - 32) : c; }

const char* const kOpenComment = "Open Comment at End of HTML File";

constexpr htChar CR = 13;

}  // namespace

TnzoHtmlTokenizer::TnzoHtmlTokenizer(TBuffer* ADoc)
    : Doc(ADoc), Attributes(std::make_unique<TnzoHtAttributeList>()) {
  if (!Doc) {
    // Nothing to read: an empty buffer stands in, so every read simply gives the end.
    FEmpty = std::make_unique<TBuffer>(htString());
    Doc = FEmpty.get();
  }
  FCodePage = Doc->CodePage();
}

TnzoHtmlTokenizer::~TnzoHtmlTokenizer() = default;

// ---- characters ---------------------------------------------------------------------------

void TnzoHtmlTokenizer::PopDocument() {
  FIncluded.pop_back();
  Doc = DocStack.back();
  DocStack.pop_back();
  FRawDoc = nullptr;
}

htChar TnzoHtmlTokenizer::ReadRaw() {
  for (;;) {
    int pos = Doc->Position();
    if (DocStack.empty()) *FSIndex = pos;
    htChar c = Doc->NextChar();
    if (c == 0 && !DocStack.empty()) {
      PopDocument();
      continue;
    }
    FRawPos = pos;
    FRawDoc = Doc;
    LCh = c;
    return c;
  }
}

void TnzoHtmlTokenizer::ReadCh() {
  // Works on a local copy: LCh is stored once at the end.
  htChar c = ReadRaw();
  TLastChar last = LastChar;
  if ((c == 10 && last == lcCR) || (c == CR && last == lcLF)) c = ReadRaw();
  switch (c) {
    case 9:
      c = ' ';
      break;
    case 10:
      c = CR;
      last = lcLF;
      break;
    case CR:
      last = lcCR;
      break;
    default:
      last = lcOther;
      if (c == 0 && InComment) {
        LCh = 0;
        LastChar = last;
        throw EParseError(kOpenComment);
      }
  }
  LCh = c;
  LastChar = last;
}

htChar TnzoHtmlTokenizer::Peek() {
  for (;;) {
    htChar c = Doc->PeekChar();
    if (c == 0 && !DocStack.empty()) {
      PopDocument();
      continue;
    }
    return c;
  }
}

void TnzoHtmlTokenizer::GetCh() {
  // Once the input ended inside a comment nothing more is read. The error is raised by the
  // next Next, so that the token being read when the input ran out (the text before the
  // comment, the tag before it) still reaches the caller.
  if (FStopped) {
    LCh = 0;
    return;
  }
  try {
    ReadNextCh();
  } catch (const EParseError& e) {
    LCh = 0;
    InComment = false;
    FStopped = true;
    FPendingError = e.Message();
    FErrorPending = true;
  }
}

void TnzoHtmlTokenizer::ReadNextCh() {
  for (;;) {
    ReadCh();
    if (LCh != '<' || InScript) return;
    htChar next = Peek();
    if (next == '!') {
      ReadCh();  // the '!'
      InComment = true;
      ReadCh();
      if (LCh == '-' && Peek() == '-') {
        ReadCh();  // the second dash
        ReadCh();
        if (IncludeEvent && LCh == '#' && static_cast<int>(DocStack.size()) < MaxIncludeDepth &&
            FIncludeCount < MaxIncludes)
          DoInclude();
        else
          SkipCommentBody();
      } else {
        // <!DOCTYPE ...>, <![CDATA[...]> and the like: everything up to the next '>'.
        while (LCh != '>') ReadCh();
        InComment = false;
      }
    } else if (next == '%') {
      ReadCh();  // the '%'
      ReadCh();
      while (LCh != 0 && !(LCh == '%' && Peek() == '>')) ReadCh();
      if (LCh == '%') ReadCh();  // onto the '>'
    } else {
      return;
    }
  }
}

void TnzoHtmlTokenizer::SkipCommentBody() {
  InComment = true;  // the end of the input inside the body is an error
  for (;;) {
    if (LCh != '-') {
      ReadCh();
      continue;
    }
    ReadCh();
    if (LCh != '-') continue;
    while (LCh == '-') ReadCh();
    while (LCh == ' ' || LCh == CR) ReadCh();
    if (LCh == '!') ReadCh();
    if (LCh == '>') {
      InComment = false;
      return;
    }
  }
}

namespace {
// Character-reference readers over the tokenizer: one that reads like the text does, one for
// the inside of a comment (no comment skipping there).
template <void (TnzoHtmlTokenizer::*Step)()>
struct TokenizerReader {
  TnzoHtmlTokenizer& T;
  htChar Cur() const { return T.LCh; }
  void Advance() { (T.*Step)(); }
};
}  // namespace

void TnzoHtmlTokenizer::DoInclude() {
  // LCh is the '#' of <!--#command name=value ... -->.
  ++FIncludeCount;
  ReadCh();
  htString command;
  std::vector<int> positions;
  TBuffer* startDoc = Doc;
  while (command.empty() ? IsIdentStart(LCh) : IsIdentChar(LCh)) {
    command.push_back(LCh);
    positions.push_back(FRawPos);
    ReadCh();
  }
  size_t n = command.size();
  if (LCh == '>' && n > 2 && command[n - 2] == '-' && command[n - 1] == '-') {
    // The name ran into the comment's end: step back so that the end is seen again.
    if (Doc == startDoc) {
      Doc->SetPosition(positions[n - 2]);
      ReadCh();
    }
    command.resize(n - 2);
  }

  TStringList params;
  auto skipWhite = [this] {
    while (IsWhiteSpace(LCh)) ReadCh();
  };
  TokenizerReader<&TnzoHtmlTokenizer::ReadCh> refs{*this};
  int cp = CurrentCodePage();
  for (;;) {
    skipWhite();
    htString name;
    while (name.empty() ? IsIdentStart(LCh) : IsIdentChar(LCh)) {
      name.push_back(LCh);
      ReadCh();
    }
    if (name.empty()) break;
    skipWhite();
    htString value;
    if (LCh == '=') {
      ReadCh();
      skipWhite();
      if (LCh == '"' || LCh == '\'') {
        htChar q = LCh;
        ReadCh();
        while (LCh != q && LCh != 0) {
          if (LCh == '&') {
            value += DecodeCharRef(refs, cp);
          } else {
            value.push_back(LCh == CR ? htChar(' ') : LCh);
            ReadCh();
          }
        }
        if (LCh == q) ReadCh();
      } else {
        while (LCh != 0 && LCh != ' ' && LCh != CR && LCh != '-' && LCh != '>') {
          if (LCh == '&') {
            value += DecodeCharRef(refs, cp);
          } else {
            value.push_back(LCh);
            ReadCh();
          }
        }
      }
    }
    params.Add(name + u"=" + value);
  }
  SkipCommentBody();

  std::unique_ptr<TBuffer> included;
  IncludeEvent(CallingObject, command, params, included);
  if (included) {
    DocStack.push_back(Doc);
    FIncluded.push_back(std::move(included));
    Doc = FIncluded.back().get();
  }
}

bool TnzoHtmlTokenizer::GetIdentifier(htString& S) {
  S.clear();
  if (!IsIdentStart(LCh)) return false;
  while (IsIdentChar(LCh)) {
    S.push_back(LCh);
    GetCh();
  }
  return true;
}

void TnzoHtmlTokenizer::SkipWhiteSpace() {
  while (IsWhiteSpace(LCh)) GetCh();
}

htString TnzoHtmlTokenizer::GetEntityStr(int CodePage) {
  TokenizerReader<&TnzoHtmlTokenizer::GetCh> r{*this};
  return DecodeCharRef(r, CodePage);
}

// ---- tokens -------------------------------------------------------------------------------

void TnzoHtmlTokenizer::Next() {
  LCToken.Clear();
  IsXhtmlEndSy = false;
  TagName.clear();
  if (LCh != 0 && StopReading && StopReading()) {
    Sy = EofSy;
  } else if (LCh == 0) {
    Sy = EofSy;
    if (FErrorPending) {
      FErrorPending = false;
      throw EParseError(FPendingError);
    }
  } else if (LCh <= 8) {
    // A control character: an empty text token now, a '?' in the text of the next one.
    Sy = StringSy;
    LCh = '?';
  } else if (LCh == '<') {
    ReadTag();
  } else {
    Sy = StringSy;
    CollectNormalText(LCToken);
  }
}

void TnzoHtmlTokenizer::ReadTag() {
  TagIndex = SIndex();
  GetCh();
  bool endTag = false;
  htString name;
  if (LCh == '/') {
    endTag = true;
    GetCh();
  } else if (IsAsciiLetter(LCh) || LCh == '!' || LCh == '?') {
    name.push_back(AsciiUpper(LCh));
    GetCh();
  } else {
    Sy = StringSy;
    LCToken.AddUnicodeChar(u'<', TagIndex);
    return;
  }
  Sy = CommandSy;
  for (;;) {
    if (IsTagNameChar(LCh)) name.push_back(AsciiUpper(LCh));
    else if (LCh == '/' && name.empty()) name.push_back(u'/');
    else break;
    GetCh();
  }
  if (!name.empty()) {
    if (const TResWord* w = FindElement(name)) Sy = endTag ? w->EndSym : w->Symbol;
  }
  TagName = name;
  SkipWhiteSpace();
  Attributes->Clear();
  int cp = CurrentCodePage();
  while (ReadAttribute(cp)) {
  }
  while (LCh != '>' && LCh != 0) {
    if (LCh == '/') IsXhtmlEndSy = true;
    GetCh();
  }
  // After <style> and <script> the raw-content readers start at the '>'.
  if (LCh == '>' && Sy != StyleSy && Sy != ScriptSy) GetCh();
}

bool TnzoHtmlTokenizer::ReadAttribute(int CodePage) {
  SkipWhiteSpace();
  htString name;
  while (IsAttrNameChar(LCh)) {
    name.push_back(AsciiUpper(LCh));
    GetCh();
  }
  if (name.empty()) return false;
  TAttrSymb sym = FindAttribute(name);
  SkipWhiteSpace();
  htString value;
  double number = sym == BorderSy ? 1 : 0;  // a bare BORDER means a border of 1
  if (LCh == '=') {
    GetCh();
    SkipWhiteSpace();
    if (LCh == '"' || LCh == '\'') {
      htChar q = LCh;
      GetCh();
      bool keepLineEnds = sym == AltSy || sym == TitleSy;
      while (LCh != q && LCh != 0) {
        if (LCh == '&') {
          value += GetEntityStr(CodePage);
        } else {
          if (LCh == CR) {
            if (keepLineEnds) value += u"\r\n";
            else value.push_back(u' ');
          } else {
            value.push_back(LCh);
          }
          GetCh();
        }
      }
      if (LCh == q) GetCh();
    } else {
      while (LCh != '>' && LCh != 0 && LCh != ' ' && LCh != CR && LCh != 9) {
        if (LCh == '&') {
          value += GetEntityStr(CodePage);
        } else {
          value.push_back(LCh);
          GetCh();
        }
      }
      // <img src=a.png/> keeps the slash in the value and still closes the element.
      if (!value.empty() && value.back() == '/' && LCh == '>') IsXhtmlEndSy = true;
      SkipWhiteSpace();
    }
    if (!AttributeNumber(value, number) && sym == BorderSy && htSameText(value, u"none"))
      number = 0;
    if (sym == IDSy && !value.empty()) AddIDName(value, SIndex());
  }
  Attributes->Add(std::make_unique<TnzoHtAttribute>(sym, number, name, value, CodePage));
  return true;
}

// ---- text ---------------------------------------------------------------------------------

void TnzoHtmlTokenizer::CollectText(TnzoHtTokenObj& Token, ThtWhiteSpaceStyle WhiteSpace) {
  CollectTextInto(Token, WhiteSpace == wsPre);
}

void TnzoHtmlTokenizer::CollectNormalText(TnzoHtTokenObj& Token) { CollectTextInto(Token, false); }

void TnzoHtmlTokenizer::CollectPreText(TnzoHtTokenObj& Token) { CollectTextInto(Token, true); }

void TnzoHtmlTokenizer::CollectTextInto(TnzoHtTokenObj& Token, bool Pre) {
  FCollection.Reset();
  for (;;) {
    htChar c = LCh;
    if (c <= 8 || c == '<') break;
    if (c == ' ' || c == CR || c == 9 || c == 10) {
      if (Pre) {
        if (c == CR) break;
        FCollection.Add(c, SIndex());
        GetCh();
      } else {
        FCollection.Add(u' ', SIndex());
        GetCh();
        while (IsWhiteSpace(LCh)) GetCh();
      }
    } else if (c == '&') {
      int pos = SIndex();
      FCollection.Add(GetEntityStr(CurrentCodePage()), pos);
    } else {
      FCollection.Add(c, SIndex());
      GetCh();
    }
  }
  Token.AddString(FCollection);
}

// ---- script content -----------------------------------------------------------------------

void TnzoHtmlTokenizer::NextScriptPiece() {
  LCToken.Clear();
  if (LCh == 0) {
    Sy = EofSy;
    return;
  }
  if (LCh == CR) {
    Sy = EolSy;
    GetCh();
    return;
  }
  if (LCh != '<') {
    Sy = StringSy;
    while (LCh != 0 && LCh != CR && LCh != '<') {
      LCToken.AddUnicodeChar(LCh, SIndex());
      GetCh();
    }
    return;
  }
  LCToken.AddUnicodeChar(u'<', SIndex());
  GetCh();
  if (!IsAsciiLetter(LCh) && LCh != '/') {
    Sy = StringSy;
    return;
  }
  Sy = CommandSy;
  while (IsAsciiLetter(LCh) || LCh == '/') {
    LCToken.AddUnicodeChar(LCh, SIndex());
    GetCh();
  }
  if (htSameText(LCToken.S(), u"</script")) Sy = ScriptEndSy;
  // A few more characters up to the '>'. A '<' ends them too: it starts the next piece, which
  // may be the end tag ("x<y</script>" must not run on past the end of the script).
  for (int i = 0; i < 6 && LCh != '>' && LCh != '<' && LCh != 0; ++i) {
    LCToken.AddUnicodeChar(LCh == CR || LCh == 9 ? htChar(' ') : LCh, SIndex());
    GetCh();
  }
  if (LCh == '>') {
    LCToken.AddUnicodeChar(u'>', SIndex());
    if (Sy == ScriptEndSy) InScript = false;
    GetCh();
  }
}

void TnzoHtmlTokenizer::DoScript(const TScriptEvent& AScript) {
  if (IsXhtmlEndSy) {
    if (LCh == '>') GetCh();
    return;
  }
  // Script content is raw text with or without a handler: a "<!--" inside it must not start
  // a comment that swallows (or, unterminated, ends) the rest of the document.
  struct ScriptMode {
    bool& Flag;
    explicit ScriptMode(bool& f) : Flag(f) { Flag = true; }
    ~ScriptMode() { Flag = false; }
  } mode(InScript);

  htString name, contentType, src, script;
  if (AScript) {
    TnzoHtAttribute* t;
    if (Attributes->Find(TypeSy, t) || Attributes->Find(LanguageSy, t)) contentType = t->Name;
    if (Attributes->Find(NameSy, t)) name = t->Name;
    if (Attributes->Find(SrcSy, t)) src = t->Name;
  }
  GetCh();  // the '>' of the start tag
  for (;;) {
    NextScriptPiece();
    if (Sy == ScriptEndSy || Sy == EofSy) break;
    if (!AScript) continue;
    if (Sy == EolSy) script += u"\r\n";
    else script += LCToken.S();
  }
  InScript = false;
  if (AScript) AScript(CallingObject, name, contentType, src, script);
}

// ---- code pages ---------------------------------------------------------------------------

bool TnzoHtmlTokenizer::DoCharSet(const htString& S) {
  int cp = StrToCodePage(S);
  if (cp < 0) return false;
  AssignCodePage(cp);
  SwitchCodePage(CurrentCodePage());
  return true;
}

void TnzoHtmlTokenizer::SwitchCodePage(int CodePage) {
  int before = Doc->CodePage();
  Doc->SetCodePage(CodePage);
  // The character after the declaring tag was read ahead in the old code page: decode it again.
  // Spaces and line ends are left alone (they may stand for a tab or a pair of line-end bytes).
  if (Doc->CodePage() != before && FRawDoc == Doc && LCh != 0 && LCh != ' ' && LCh != CR) {
    Doc->SetPosition(FRawPos);
    ReadRaw();
    LastChar = lcOther;
  }
}

bool TnzoHtmlTokenizer::ExtractCharsetFromXMLProlog() {
  const int start = Doc->Position();
  bool result = false;
  htChar c = Doc->NextChar();
  auto next = [&] { c = Doc->NextChar(); };
  auto readName = [&] {
    htString n;
    while (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '_' || c == ':') {
      n.push_back(c);
      next();
    }
    return n;
  };
  auto skipWhite = [&] {
    while (IsWhiteSpace(c)) next();
  };
  for (;;) {
    while (c != 0 && c != '<') next();
    if (c == 0) break;
    next();
    if (c == '!') {
      next();
      if (htSameText(readName(), u"DOCTYPE")) break;
      while (c != 0 && c != '>') next();
    } else if (c == '?') {
      next();
      if (readName() != u"xml") continue;
      // Pseudo-attributes up to "?>"; values must be in double quotes.
      for (;;) {
        skipWhite();
        htString attr = readName();
        if (attr.empty()) break;
        skipWhite();
        if (c != '=') break;
        next();
        skipWhite();
        if (c != '"') break;
        next();
        htString value;
        while (c != 0 && c != '"') {
          value.push_back(c);
          next();
        }
        if (c != '"') break;
        next();
        if (attr == u"encoding") {
          int cp = StrToCodePage(value);
          if (cp >= 0) {
            Doc->SetCodePage(cp);
            result = true;
          }
        }
      }
      while (c != 0 && !(c == '?' && Doc->PeekChar() == '>')) next();
    } else {
      htString tag = readName();
      if (htSameText(tag, u"HTML") || htSameText(tag, u"HEAD") || htSameText(tag, u"BODY")) break;
    }
  }
  Doc->SetPosition(start);
  return result;
}

}  // namespace pagivo
