// The tree builder of the HTML parser: turns the token stream of TnzoHtmlTokenizer into the
// document's layout tree (a body block whose cells hold blocks, text sections, rules, breaks,
// tables and lists).
//
// It is a recursive-descent reader with one routine per construct. Each routine is given a
// termination set: it returns, without consuming the token, as soon as the current symbol is
// in that set, so that an enclosing construct can close implicitly. While it reads, the
// builder keeps the document's property stack in step with the open elements, applies the
// presentational attributes the cascade does not handle, creates the layout objects with the
// computed properties of their element, and raises the viewer's events.
//
// Nesting of blocks (and of every construct that recurses) stops at MaxBuildNesting levels:
// past it a start tag is ignored and its content flows into the cell being filled, so no
// document can exhaust the stack.
#pragma once

#include <functional>
#include <memory>

#include "common/types.h"
#include "layout/viewer_base.h"
#include "markup/html_events.h"
#include "markup/symbols.h"
#include "reader/tokenizer.h"
#include "style/media_queries.h"
#include "text/buffer.h"

namespace pagivo {

class TnzoHtDocument;
class TnzoHtBlock;
class TnzoHtBodyBlock;
class TnzoHtCellBasic;
class TnzoHtSection;
class TnzoHtProperties;
class TnzoHtmlPropStack;

// Events the parser raises with the viewer as Sender.
using TSoundType = std::function<void(TnzoHtViewerBase* Sender, const htString& SRC, int Loop,
                                      bool Terminate)>;
using TMetaType = std::function<void(TnzoHtViewerBase* Sender, const htString& HttpEq,
                                     const htString& Name, const htString& Content)>;
using TLinkType = std::function<void(TnzoHtViewerBase* Sender, const htString& Rel,
                                     const htString& Rev, const htString& Href)>;

// The deepest nesting of blocks and other recursing constructs the builder makes. It stays
// well below the depth layout and painting walk (MaxBlockNesting), leaving room for the body,
// tables and their cells, so everything built is also laid out.
constexpr int MaxBuildNesting = 300;

// Symbols of text-level content: inline elements and links, images, objects and form controls,
// line breaks, style and script.
bool IsTextLevel(TElemSymb S);
// What DoCommonSy reads: text-level content, rules, headings, pre and tables.
bool IsCommonContent(TElemSymb S);

class TnzoHtmlParser : public TnzoHtmlTokenizer {
 public:
  // Doc is read, not owned.
  explicit TnzoHtmlParser(TBuffer* Doc);
  ~TnzoHtmlParser() override;

  // Builds the document from HTML. Any event may be empty. An error while reading (an
  // unterminated comment, a failing constructor) ends the parse quietly: what was built so far
  // stays in the document.
  void ParseHtml(TnzoHtDocument* ASectionList, TIncludeType AIncludeEvent,
                 TSoundType ASoundEvent, TMetaType AMetaEvent, TLinkType ALinkEvent,
                 ThtMediaQueryEvent AMatchMediaQuery);
  // Builds the document from plain text shown preformatted. Errors reach the caller.
  void ParseText(TnzoHtDocument* ASectionList);

  // Read after parsing: the title (character references decoded), base href and target.
  htString Title() const;
  const htString& Base() const { return FBase; }
  const htString& BaseTarget() const { return FBaseTarget; }
  TnzoHtmlPropStack* PropStack() const { return FPropStack; }
  bool NoBreak() const { return FNoBreak; }
  // Stores the no-wrap state in the parser and in the document (new sections read it there).
  void SetNoBreak(bool Value);

  // ---- the state of the tree builder, shared with the list and table reader ----
  int TitleStart = 0, TitleEnd = 0;  // source positions of the title's raw text
  htString FBase, FBaseTarget;
  int BaseFontSize = 3;                 // the font size step relative font sizes count from
  TnzoHtDocument* Document = nullptr;   // the document being built
  TnzoHtBodyBlock* BodyBlock = nullptr;  // owned by the document
  std::unique_ptr<TnzoHtSection> Section;  // the inline run being filled, or nullptr
  TnzoHtCellBasic* SectionList = nullptr;  // the cell being filled; nullptr between table cells
  std::unique_ptr<TnzoHtUrlTarget> CurrentURLTarget;  // the link in force
  int TableLevel = 0;  // nesting depth of tables being read
  bool InHref = false;  // an a element with an href is open
  int ListLevel = 0;    // nesting depth of lists
  int BlockLevel = 0;   // nesting depth of blocks and other recursing constructs
  // The termination set of the innermost DoBody running: what ends the enclosing constructs.
  // Blocks opened by text-level routines (a div inside a heading) end on it too.
  TElemSymbSet EnclosingTermSet;
  TSoundType SoundEvent;
  TMetaType MetaEvent;
  TLinkType LinkEvent;
  ThtMediaQueryEvent MatchMediaQuery;
  TnzoHtmlPropStack* FPropStack = nullptr;  // the document's stack, borrowed for the parse
  bool FNoBreak = false;

  // ---- reading routines: each starts at the current token and leaves the parser on the first
  // token it did not consume ----
  void DoBody(const TElemSymbSet& TermSet);
  void DoCommonSy();
  void DoDivEtc(TElemSymb Sym, const TElemSymbSet& TermSet);
  void DoP(const TElemSymbSet& TermSet);
  void DoBr(const TElemSymbSet& TermSet);
  void DoAEnd();
  void DoMap();
  void DoTitle();
  void DoBase();
  void DoMeta();
  void DoSound();
  void DoStyleLink();
  void DoText();

  // ---- list and table routines ----
  // DoLists reads ol, ul, dir, menu, dl and address; DoListItem one li, dd or dt (BlockType
  // is the enclosing list's symbol, or liAloneSy outside a list); DoTable one table. They are
  // defined by the list and table reader (list_table_reader.cpp).
  void DoLists(TElemSymb Sym, const TElemSymbSet& TermSet);
  void DoListItem(TElemSymb BlockType, TElemSymb Sym, int LNum, htChar IndexType, bool Plain,
                  const TElemSymbSet& TermSet);
  void DoTable();

  // ---- common steps ----
  // The computed properties of the innermost open element.
  TnzoHtProperties* Last() const;
  // Opens an element: a STYLE attribute is read into a property set of its own, then the
  // stack computes the element's properties.
  void PushNewProp(TElemSymb Sym, const TnzoHtAttributeList* AAttributes,
                   const htString& APseudo = htString());
  void PopProp();
  void PopAProp(TElemSymb Sym);
  int PropStackIndex() const;
  // Adds the current section (if any) to the current cell and forgets it.
  void FlushSection();
  // Opens a text section (a preformatted line with Pre) in the current cell, with the link in
  // force.
  void OpenSection(TnzoHtAttributeList* Attr = nullptr, bool FirstItem = true,
                   bool Pre = false);
  // Adds a block to the current cell and makes its cell the current one.
  TnzoHtBlock* AddBlock(std::unique_ptr<TnzoHtBlock> Block);
  // The inline box of the element just pushed (background, borders).
  void StartInlineBox();
  // The end of a block container's content: bottom margin check and nested margin collapse.
  void SettleMargins(TnzoHtBlock* Block);
  // The ALIGN attribute as "left", "center", "right" or "justify" ("middle" is "center").
  bool FindAlignment(htString& Align) const;
  // The DIR attribute as "auto", "rtl" or "ltr".
  bool FindDirection(htString& Dir) const;
  void CheckForAlign();
  void CheckForDirection();
  // True when a start tag would nest deeper than MaxBuildNesting (the list and table reader
  // checks it too before it opens a list, an item or a table).
  bool NestingTooDeep() const;

 protected:
  int CurrentCodePage() override;
  void AssignCodePage(int CodePage) override;
  void AddIDName(const htString& Value, int Pos) override;

 private:
  void ParseInit(TnzoHtDocument* ASectionList, TIncludeType AIncludeEvent);
  void ParseDone();
  // At the first content (or body): the html element's attributes, then the implicit body.
  void ApplyRootAttributes();
  void ApplyHtmlAttributes();
  void DoBodyStep();
  // The body block styled as a body element with the attributes A (its earlier, implicit
  // styling given way to).
  void StartBody(const TnzoHtAttributeList& A);
  // A document without a body element still has one: once content begins, the body rules
  // of the sheets read so far apply to it, as long as nothing was added to it yet.
  void StyleImplicitBody();
  void DoHeading();
  void DoPre();
  class TPreReader;  // the reader of one pre element (parser.cpp)
  void DoStyleElement(bool InPre = false);
  void DoScriptElement();
  void DoFontStep(bool InPre);
  void DoRule();
  void DoImage();
  void DoPlaceholder(bool InlineBox);
  void DoAnchor();
  void DoTextStep();
  void DoInlineStart();
  void DoInlineEnd();
  void DoCenter(const TElemSymbSet& TermSet);
  void DoForm(const TElemSymbSet& TermSet);
  void DoFieldset(const TElemSymbSet& TermSet);
  void DoLegend(const TElemSymbSet& TermSet);
  void DoPageBreak();

  std::unique_ptr<TnzoHtAttributeList> FRootAttributes;  // pending attributes of html
  bool FBodyStyled = false;   // the body block has body properties (StartBody ran)
  bool FBodySettled = false;  // StyleImplicitBody has nothing more to do
  // Sheets named by @import: fetched like linked sheets, at most MaxImports a document and
  // MaxImportDepth deep.
  static constexpr int MaxImportDepth = 8, MaxImports = 64;
  int FImportDepth = 0, FImports = 0;
  void ReadImportedSheet(const htString& Url);
  bool FParsing = false;
};

}  // namespace pagivo
