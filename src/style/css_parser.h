// The style sheet reader: style elements and linked style sheets into a document's style list
// (THtmlStyleTagParser::DoStyle), style attributes into a property set (ParsePropertyStr).
// Both share THtmlStyleParser, which reads characters from a TBuffer, skips comments, reads
// declaration blocks with their "!important" flags, and expands shorthand properties into the
// real ones. The reader is forgiving: it never rejects a sheet, it skips what it does not
// understand.
#pragma once

#include <functional>

#include "common/exceptions.h"
#include "common/string_list.h"
#include "common/types.h"
#include "style/media_queries.h"
#include "style/property_index.h"

namespace pagivo {

class TBuffer;
class TStream;
class TnzoHtProperties;
class TnzoHtStyleList;

// The class of a character with respect to the terminators of a declaration block.
enum ThtTermCharKind { tckNone, tckGood, tckBad };

// How far comments may run before the reader gives up on them.
enum ThtCommentEnd {
  ceRaise,         // a whole sheet: the end of text inside a comment raises EParseError
  ceAtTextEnd,     // a style attribute: the comment ends with the text
  ceAtClosingTag,  // a style element inside HTML: the comment ends before "</style" or the end
};

class THtmlStyleParser {
 public:
  THtmlStyleParser() = default;
  virtual ~THtmlStyleParser() = default;
  THtmlStyleParser(const THtmlStyleParser&) = delete;
  THtmlStyleParser& operator=(const THtmlStyleParser&) = delete;

  // The location of the style sheet; relative url() addresses are resolved against it.
  const htString& LinkPath() const { return FLinkPath; }

 protected:
  // Receives every real property a declaration gives (shorthands already expanded).
  virtual void ProcessProperty(const htString& PropName, const htString& PropValue,
                               bool IsImportant) = 0;

  // The next character into LCh: tabs become spaces, line breaks a line feed (KeepNewLine)
  // or a space, and a comment one space. The end of text is 0.
  void GetCh(bool KeepNewLine = false);
  void SkipWhiteSpace();
  bool GetIdentifier(htString& S);
  // A string in double or single quotes, quotes included; false at a line feed or the end.
  bool GetString(htString& S);
  // Reads declarations up to a good or bad terminator (LCh is the opener; reading starts after
  // it). The end of text always counts as a bad terminator.
  void GetCollection(const htString& GoodTerms, const htString& BadTerms);
  void ProcessPropertyOrShortHand(const htString& Prop, const htString& Value, bool IsImportant);
  void ProcessShortHand(ThtPropertyIndex Index, const htString& Prop, const htString& Value,
                        const htString& StrippedValue, bool IsImportant);
  // The url() notation in Value with its address resolved against LinkPath.
  htString AddPath(const htString& Value) const;

  TBuffer* Doc = nullptr;  // borrowed while reading
  htChar LCh = 0;
  htString FLinkPath;
  ThtCommentEnd FCommentEnd = ceRaise;

 private:
  ThtTermCharKind TermKind(htChar c, const htString& GoodTerms, const htString& BadTerms);
  void SkipComment();

 protected:
  // Whether the characters after LCh are Text (lower case; letter case ignored). Nothing is
  // consumed.
  bool NextCharsAre(const char16_t* Text) const;
  // Just after a "<": whether "/style" follows.
  bool AtStyleClosingTag();
  // LCh is the "<" of the closing tag of the style element being read.
  bool AtClosingTag();
  // LCh is a "<" that ends what is being read: any "<" in a linked sheet, only the closing
  // tag of the style element inside HTML.
  bool AtTagStop();
};

// Called for an @import rule at the head of a sheet (before any rule) whose media match,
// with the address of the sheet it names: in a linked sheet a relative name is joined with
// that sheet's folder, in a style element it stays relative to the document. The handler
// fetches the sheet (through the document's resource policy) and reads it in place, before
// the rules that follow the @import.
using ThtImportEvent = std::function<void(const htString& Url)>;

class THtmlStyleTagParser : public THtmlStyleParser {
 public:
  THtmlStyleTagParser() = default;

  // Reads a style sheet from Doc at its current position into Styles. APath is the sheet's
  // location (LinkPath); AMedia the media attribute of its element (empty for none); FromLink
  // is true for a linked sheet (a whole file) and false for a style element's content inside
  // HTML. On return C holds the character at which reading stopped: the "<" of the closing
  // tag of a style element, or 0 at the end of text. When AMedia is given and none of its
  // queries matches, nothing is read and C is left as it was.
  // A linked sheet that ends inside a comment raises EParseError (the rules before it are
  // kept); in a style element a comment ends before "</style" or at the end of the text.
  void DoStyle(TnzoHtStyleList& Styles, htChar& C, TBuffer& ADoc, const htString& APath,
               const htString& AMedia, bool FromLink);

  ThtMediaQueryEvent OnMatchMediaQuery;
  // Loads the sheet an @import names (see ThtImportEvent).
  ThtImportEvent OnImport;

 protected:
  void ProcessProperty(const htString& PropName, const htString& PropValue,
                       bool IsImportant) override;
  // Reads the selectors of one rule into Selectors (canonical keys).
  void ReadSelectors();
  // The declaration block after the selectors, when LCh is "{".
  void ReadDeclarationBlock();
  // Selectors and declaration block.
  void ReadRule();
  // An at-rule; LCh is its "@".
  void DoAtRule();
  void DoMediaRule();
  void DoImportRule();
  // "@page" has been read: a plain rule's declarations go to the style list's PageRule;
  // one with a page selector (":first", ":left") is read over.
  void DoPageRule();
  void SkipAtRule();
  void SkipHtmlComment();
  // Skips a "{...}" block (LCh is "{"), nested braces counted; stops at "<" or the end.
  void SkipBlock();

  TStringList Selectors;  // the canonical keys of the rule being read
  TnzoHtStyleList* Styles = nullptr;  // borrowed during DoStyle
  bool FFromLink = false;
  int FAtDepth = 0;  // at-media blocks open around the reading position
  bool FSawRule = false;  // a rule was read: later @import rules are ignored, as in CSS
  bool FInPageRule = false;  // declarations being read belong to an @page rule
};

class THtmlStyleAttrParser : public THtmlStyleParser {
 public:
  THtmlStyleAttrParser() = default;
  // Reads the declarations of a style attribute up to the end of the text into Propty.
  void ParseProperties(TBuffer& ADoc, TnzoHtProperties& Propty);

 protected:
  void ProcessProperty(const htString& PropName, const htString& PropValue,
                       bool IsImportant) override;
  TnzoHtProperties* Propty = nullptr;  // borrowed during ParseProperties
};

// Reads the text of a style attribute into Properties. Never raises: a declaration cut short
// by the end of the text (an unclosed comment, a missing ";") is still read.
void ParsePropertyStr(const htString& Text, TnzoHtProperties& Properties);

// Reads a linked style sheet held in Stream into Styles: the stream is rewound and its code
// page detected from its bytes (byte order marks included); Url names the buffer, Path is
// the sheet's folder for url() addresses, Media the link's media attribute. Never raises:
// false when the sheet ended inside a comment (the rules before it are kept).
bool ReadLinkedStyleSheet(TnzoHtStyleList& Styles, TStream& Stream, const htString& Url,
                          const htString& Path, const htString& Media,
                          const ThtMediaQueryEvent& OnMatchMediaQuery,
                          const ThtImportEvent& OnImport = nullptr);

// Reads the content of a style element from Doc, the HTML being parsed (positioned just after
// the start tag), into Styles. Ch receives the character reading stopped at: the "<" of the
// closing tag, or 0 at the end of the text. When Media (the element's media attribute) does
// not match, the content is read over without adding anything, so the caller goes on at the
// closing tag either way. Never raises.
void ReadStyleElement(TnzoHtStyleList& Styles, htChar& Ch, TBuffer& Doc, const htString& Media,
                      const ThtMediaQueryEvent& OnMatchMediaQuery,
                      const ThtImportEvent& OnImport = nullptr);

// Puts the parts of one compound selector into the canonical key order: the element name,
// then the classes, the id and the pseudo-classes, those of one kind in alphabetical order
// ("p#x.b.a:hover" becomes "p.a.b#x:hover").
htString SortContextualItems(const htString& S);

// The canonical key of one selector as collected by the reader (compounds separated by
// spaces, child combinators as ">"): trimmed and lower-cased; Sort asks for compound sorting;
// GetSeqNo gives the sequence number of a contextual key. Empty when nothing is left.
htString StyleSelectorKey(const htString& Selector, bool Sort,
                          const std::function<htString()>& GetSeqNo);

}  // namespace pagivo
