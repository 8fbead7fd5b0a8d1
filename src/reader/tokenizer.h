// The reading layer of the HTML parser: turns the characters of a TBuffer into tokens (start
// and end tags with their attributes, runs of text with a source position per character).
// It normalises line ends and tabs, skips comments, declarations and server-side blocks,
// reads include directives, decodes character references, reads script content raw and
// switches the buffer's code page when the document declares its charset.
//
// The tree builder derives from TnzoHtmlTokenizer: it calls Next and reads Sy, Attributes,
// LCToken, TagIndex and IsXhtmlEndSy, and calls CollectText itself for preformatted content.
#pragma once

#include <functional>

#include <memory>
#include <vector>

#include "common/string_list.h"
#include "common/types.h"
#include "markup/attributes.h"
#include "markup/html_events.h"
#include "markup/symbols.h"
#include "markup/text_token.h"
#include "style/style_types.h"
#include "text/buffer.h"

namespace pagivo {

// TAB, LF, FF, CR and space.
inline bool IsWhiteSpace(htChar Ch) {
  return Ch == 9 || Ch == 10 || Ch == 12 || Ch == 13 || Ch == ' ';
}

enum TLastChar { lcOther, lcCR, lcLF };

class TnzoHtmlTokenizer {
 public:
  // Doc is read but not owned.
  explicit TnzoHtmlTokenizer(TBuffer* Doc);
  TnzoHtmlTokenizer(const TnzoHtmlTokenizer&) = delete;
  TnzoHtmlTokenizer& operator=(const TnzoHtmlTokenizer&) = delete;
  virtual ~TnzoHtmlTokenizer();

  // Reads the next token into Sy (with Attributes, LCToken, TagIndex, IsXhtmlEndSy). LCh must
  // hold the token's first character: call GetCh once before the first Next.
  void Next();
  // Asked before each token: true reads the rest of the input as its end (a document past its
  // node budget). Empty: never.
  std::function<bool()> StopReading;
  // Reads the next character into LCh, pairing CR and LF into one CR, turning TAB into a space
  // and skipping comments, declarations and <% %> blocks. When the input ends inside a comment
  // LCh becomes 0 and the next Next raises EParseError ("Open Comment at End of HTML File").
  void GetCh();
  // The character after LCh without reading it (from the including document once an included
  // one is exhausted).
  htChar Peek();
  // A name: a letter or '_', then letters, digits, '-' and '_'. False when none is there.
  bool GetIdentifier(htString& S);
  void SkipWhiteSpace();
  // Decodes the character reference at LCh == '&'.
  htString GetEntityStr(int CodePage);

  // Appends the text at LCh to Token: preformatted for wsPre, normal otherwise.
  void CollectText(TnzoHtTokenObj& Token, ThtWhiteSpaceStyle WhiteSpace);
  // Runs of white space become one space; stops at a control character 0..8 or '<'.
  void CollectNormalText(TnzoHtTokenObj& Token);
  // White space kept; also stops at a line end (CR).
  void CollectPreText(TnzoHtTokenObj& Token);

  // Reads the content of a script element; LCh is the '>' of its start tag. With a handler the
  // content is passed to it; without one it is skipped.
  void DoScript(const TScriptEvent& AScript);
  // One piece of script content into Sy and LCToken: EofSy, EolSy (a line end), StringSy (text
  // up to a line end or '<') or a tag-like piece (CommandSy, or ScriptEndSy for "</script").
  // InScript must be set.
  void NextScriptPiece();

  // Switches to the code page named in S (a charset name or a whole content-type value).
  // False when the name is unknown.
  bool DoCharSet(const htString& S);
  // Sets the buffer's code page (ignored when the buffer's code page is fixed); the character
  // already read ahead into LCh is decoded again in the new code page.
  void SwitchCodePage(int CodePage);
  // XHTML pre-scan: reads an XML declaration's encoding before anything else; the read
  // position is restored. True when it set a code page.
  bool ExtractCharsetFromXMLProlog();

  bool IsXHTML() const { return FIsXHTML; }
  void SetIsXHTML(bool Value) { FIsXHTML = Value; }

  // The source position of the character last read into LCh (stays at the position reached in
  // the main document while an included document is read).
  int SIndex() const { return *FSIndex; }
  // Makes the tokenizer write source positions into Target (the property stack's field)
  // instead of its own.
  void SetSIndexTarget(int* Target) { FSIndex = Target ? Target : &FOwnSIndex; }

  // Include directives nest at most this deep; deeper ones are skipped as comments. A parse
  // honours at most MaxIncludes directives in all.
  static constexpr int MaxIncludeDepth = 16;
  static constexpr int MaxIncludes = 1000;

  // ---- state read by the tree builder ----
  TBuffer* Doc;                       // the buffer being read
  std::vector<TBuffer*> DocStack;     // buffers suspended by include directives
  htChar LCh = 0;                     // current character, read but not consumed
  TLastChar LastChar = lcOther;
  TElemSymb Sy = EofSy;               // symbol of the last token
  bool IsXhtmlEndSy = false;          // the last tag had a '/' before its '>'
  std::unique_ptr<TnzoHtAttributeList> Attributes;
  TnzoHtTokenObj LCToken;             // text of the last text token
  int TagIndex = 0;                   // source position of the last tag's '<'
  htString TagName;                   // upper-case name of the last tag (empty for text)
  bool InComment = false;
  bool InScript = false;
  TIncludeType IncludeEvent;
  TnzoHtViewerBase* CallingObject = nullptr;

 protected:
  // The code page of the innermost open element (numeric references 127..159 and attributes
  // are read in it). The tree builder answers from its property stack; by itself the tokenizer
  // follows the code page set by DoCharSet, starting with the buffer's.
  virtual int CurrentCodePage() { return FCodePage; }
  // Gives the innermost open element the code page DoCharSet found.
  virtual void AssignCodePage(int CodePage) { FCodePage = CodePage; }
  // An ID attribute with a non-empty value was read at source position Pos.
  virtual void AddIDName(const htString& Value, int Pos) {}

  bool FIsXHTML = false;

 private:
  htChar ReadRaw();       // one character from the buffers into LCh
  void PopDocument();     // an included document is exhausted: back to the one below
  void ReadCh();          // ReadRaw with line-end and tab handling
  void ReadNextCh();      // GetCh without the handling of an unterminated comment
  void SkipCommentBody();
  void DoInclude();
  void ReadTag();
  bool ReadAttribute(int CodePage);
  void CollectTextInto(TnzoHtTokenObj& Token, bool Pre);

  int FOwnSIndex = -1;
  int* FSIndex = &FOwnSIndex;
  int FRawPos = 0;              // byte position of LCh in the buffer it came from
  TBuffer* FRawDoc = nullptr;   // that buffer (nullptr once it has been left)
  std::unique_ptr<TBuffer> FEmpty;  // stands in when no buffer was given
  int FCodePage = 0;
  int FIncludeCount = 0;
  bool FStopped = false;       // the input ended inside a comment
  bool FErrorPending = false;  // ... and Next has not raised that yet
  htString FPendingError;
  std::vector<std::unique_ptr<TBuffer>> FIncluded;  // owned buffers: Doc and DocStack above [0]
  TnzoHtCharCollection FCollection;                 // reused for every run of text
};

}  // namespace pagivo
