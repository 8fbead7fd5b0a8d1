/*
 * Builds the document tree from the tokenizer's symbols: DoBody looks at the current symbol Sy and
 * hands it to a routine for that element, which reads on from there. Four pieces of state move
 * together: Section collects the running text, SectionList is the cell that receives finished
 * sections and blocks, FPropStack holds the styles of the open elements, and CurrentURLTarget
 * describes the open link. A typical block routine flushes the section, pushes properties, adds
 * its block, reads the content up to a terminator symbol, then pops and returns to the block's
 * owner cell. Preformatted and plain text are read by character from LCh instead. ParseInit sets
 * up this state and ParseDone takes it down; ParseHtml and ParseText call both.
 */
#include "reader/parser.h"
#include "reader/doctype.h"

#include <cstdio>

#include <algorithm>

#include "common/exceptions.h"
#include "common/strings.h"
#include "layout/block.h"
#include "layout/document.h"
#include "layout/section.h"
#include "markup/attributes.h"
#include "markup/entities.h"
#include "reader/tree_objects.h"
#include "style/css_colors.h"
#include "style/css_parser.h"
#include "style/length_conv.h"
#include "style/properties.h"
#include "style/style_list.h"
#include "text/codepages.h"

namespace pagivo {

namespace {

// The line end as the preformatted and plain text loops test for it in LCh.
constexpr htChar CR = 13;

// Inline elements nest at most this deep on the property stack; deeper start tags are ignored
// (their text keeps the style of the innermost element kept), so pops and the cascade stay cheap.
constexpr int MaxInlineStackDepth = 500;

// Both bounds are included. The callers depend on the order in which TElemSymb declares its
// symbols, so a symbol inserted between two bounds changes its classification without any change
// here.
bool InRange(TElemSymb S, TElemSymb Lo, TElemSymb Hi) { return S >= Lo && S <= Hi; }

TElemSymbSet Set1(TElemSymb S) { return TElemSymbSet{S}; }

// Font and anchor start tags are absent because DoCommonSy and TPreReader::ReadTag handle them in
// cases of their own before they ask this.
bool IsInlineStart(TElemSymb S) {
  switch (S) {
    case SpanSy: case BSy: case ISy: case SSy: case StrikeSy: case USy: case SubSy: case SupSy:
    case BigSy: case SmallSy: case TTSy: case EmSy: case StrongSy: case CodeSy: case KbdSy:
    case SampSy: case CiteSy: case VarSy: case AbbrSy: case AcronymSy: case DfnSy: case DelSy:
    case InsSy: case MarkSy: case TimeSy: case LabelSy: case ButtonSy:
      return true;
    default:
      return false;
  }
}

// The font end tag is included although its start tag is no inline start: outside a pre it needs
// nothing beyond the general pop in DoInlineEnd.
bool IsInlineEnd(TElemSymb S) {
  return S == SpanEndSy || S == FontEndSy || InRange(S, BEndSy, TTEndSy) ||
         InRange(S, EmEndSy, DfnEndSy) || InRange(S, DelEndSy, TimeEndSy) || S == LabelEndSy ||
         S == ButtonEndSy;
}

// DoP stops at the first symbol for which this is false, so a paragraph needs no end tag to be
// closed.
bool IsParagraphContent(TElemSymb S) {
  return S == CommandSy || S == StringSy || IsTextLevel(S);
}

// The text-level symbols without iframes, maps and page breaks, but with rules. DoHeading tests
// this first, then paragraphs and div-like elements; whatever remains closes the heading.
bool IsHeadingContent(TElemSymb S) {
  if (S == IFrameSy || S == IFrameEndSy || S == MapSy || S == PageSy) return false;
  return S == StringSy || S == HRSy || IsTextLevel(S);
}

// A null list and an absent attribute both give an empty string, so a caller that must tell absent
// from empty asks HasAttr too, as DoMeta does.
htString AttrString(const TnzoHtAttributeList* L, TAttrSymb Sym) {
  TnzoHtAttribute* T = nullptr;
  if (L && L->Find(Sym, T)) return T->Name;
  return htString();
}

bool HasAttr(const TnzoHtAttributeList* L, TAttrSymb Sym) {
  TnzoHtAttribute* T = nullptr;
  return L && L->Find(Sym, T);
}

ThtVariant ColorVar(TColor C) { return VarFromColor(C | PalRelativeFlag()); }

// Without a document or a link list the callers get one shared static list. It is emptied on each
// such call, so links recorded through it do not pile up, and nothing put there can be relied on
// later.
TnzoHtLinkList& LinkListOf(TnzoHtDocument* D) {
  static TnzoHtLinkList Empty;
  if (D && D->LinkList) return *D->LinkList;
  Empty.clear();
  return Empty;
}

}  // namespace

// The symbols that may stand in a run of text. The paragraph, heading and common content tests
// build on this one, so a change here moves the boundaries of all three. The default branch rests
// on the enum order from SpanSy to AEndSy.
bool IsTextLevel(TElemSymb S) {
  switch (S) {
    case StyleSy: case StyleEndSy: case ScriptSy: case ScriptEndSy: case BaseFontSy: case BRSy:
    case ImageSy: case PanelSy: case IFrameSy: case IFrameEndSy: case ProgressSy:
    case ProgressEndSy: case MeterSy: case MeterEndSy: case MapSy: case PageSy: case ObjectSy:
    case ObjectEndSy: case LabelSy: case LabelEndSy: case TextAreaSy: case SelectSy:
    case ButtonSy: case ButtonEndSy: case InputSy: case TextAreaEndSy:
      return true;
    default:
      return InRange(S, SpanSy, AEndSy);
  }
}

// What DoBody passes on to DoCommonSy. A symbol that has no case in DoBody and is not accepted
// here is skipped, and one added here needs a branch in DoCommonSy as well, which otherwise just
// reads past it.
bool IsCommonContent(TElemSymb S) {
  return IsTextLevel(S) || S == HRSy || InRange(S, H1Sy, H6EndSy) || S == PreSy ||
         S == PreEndSy || S == TableSy;
}

// ---- construction and entry points ----------------------------------------------------------

TnzoHtmlParser::TnzoHtmlParser(TBuffer* ADoc) : TnzoHtmlTokenizer(ADoc) {}

// Repeats the reset of ParseDone, for a parser destroyed before its ParseDone has run.
TnzoHtmlParser::~TnzoHtmlParser() {
  SetSIndexTarget(nullptr);
}

// During a parse the code page belongs to the innermost property entry, so a value assigned to an
// entry goes away when that entry is popped. With no stack or an empty one the tokenizer's own
// value applies.
int TnzoHtmlParser::CurrentCodePage() {
  if (FPropStack && FPropStack->Last()) return FPropStack->Last()->CodePage();
  return TnzoHtmlTokenizer::CurrentCodePage();
}

// Chooses between stack and tokenizer by the same test as CurrentCodePage; if the two tests
// differed, a value written here would not be read back.
void TnzoHtmlParser::AssignCodePage(int CodePage) {
  if (FPropStack && FPropStack->Last())
    FPropStack->Last()->AssignCodePage(CodePage);
  else
    TnzoHtmlTokenizer::AssignCodePage(CodePage);
}

void TnzoHtmlParser::AddIDName(const htString& Value, int Pos) {
  if (Document) Document->AddChPosObjectToIDNameList(Value, Pos);
}

// The flag exists in the parser and in the document; setting it through this method keeps the two
// equal.
void TnzoHtmlParser::SetNoBreak(bool Value) {
  FNoBreak = Value;
  if (Document) Document->SetNoBreak(Value);
}

// DoTitle records only buffer positions, and the text is cut out and its entities resolved on each
// call, so Doc must still hold the source. A title element without text leaves both positions
// equal and gives an empty string.
htString TnzoHtmlParser::Title() const {
  if (TitleStart >= TitleEnd || !Doc) return htString();
  return ReplaceEntities(Doc->GetString(TitleStart, TitleEnd), Doc->CodePage());
}

// The order matters: the body block is built from the first property entry, and OpenSection needs
// SectionList to point at the body's cell already. ASectionList must have a property stack, which
// both callers check beforehand.
void TnzoHtmlParser::ParseInit(TnzoHtDocument* ASectionList, TIncludeType AIncludeEvent) {
  Document = ASectionList;
  SectionList = ASectionList;
  FPropStack = ASectionList->PropStack();
  CallingObject = ASectionList->TheOwner;
  IncludeEvent = std::move(AIncludeEvent);
  SetSIndexTarget(&FPropStack->SIndex);

  FPropStack->Clear();
  // Past the node budget the rest of the document is left out, named in one line.
  TnzoHtPropertyPool& Pool = FPropStack->Pool();
  // The count starts afresh, so the budget applies to each parse and not to the lifetime of the
  // pool.
  Pool.Nodes = 0;
  // The lambda holds the pool by reference, so ParseDone clears StopReading before it lets go of
  // the stack. Warned lives inside the closure, which keeps the message to one per parse however
  // often the question is asked.
  StopReading = [&Pool, Warned = false]() mutable {
    if (!Pool.PastNodeBudget()) return false;
    if (!Warned) {
      Warned = true;
      std::fprintf(stderr, "pagivo: the document holds more than %lld elements; the rest is left out\n",
                   static_cast<long long>(Pool.NodeBudget));
    }
    return true;
  };
  // The bottom entry of the stack, a copy of the style list's defaults where there are any. It
  // must exist before the body block, which is constructed from it.
  auto Entry0 = std::make_unique<TnzoHtProperties>(FPropStack);
  if (Document->Styles && Document->Styles->DefProp())
    Entry0->CopyDefault(*Document->Styles->DefProp());
  TnzoHtProperties* P0 = FPropStack->Add(std::move(Entry0));
  // No character has been read yet: the callers make their first GetCh after this method returns.
  FPropStack->SIndex = -1;
  if (Document->TheOwner) Document->TheOwner->SetCodePage(P0->CodePage());

  auto Body = std::make_unique<TnzoHtBodyBlock>(Document, nullptr, P0);
  BodyBlock = Body.get();
  Document->AddItem(std::move(Body));
  SectionList = BodyBlock->MyCell.get();

  CurrentURLTarget = std::make_unique<TnzoHtUrlTarget>();
  InHref = false;
  // Relative font sizes count from this value until a basefont element changes it: size=+2 gives
  // 5.
  BaseFontSize = 3;
  FBase.clear();
  FBaseTarget.clear();
  OpenSection(nullptr, true);
  InScript = false;
  SetNoBreak(false);
  InComment = false;
  ListLevel = 0;
  TableLevel = 0;
  BlockLevel = 0;
  // FBodyStyled says that a body entry is on the property stack and must be popped before another
  // is pushed. FBodySettled says that the question of an implicit body has been answered, so
  // StyleImplicitBody returns at once.
  FBodyStyled = FBodySettled = false;
  FImportDepth = FImports = 0;
}

// Also runs after a parse that ended in an exception, so it must cope with elements left open. The
// last section is flushed while the property stack and the link target still exist; both are given
// up only afterwards.
void TnzoHtmlParser::ParseDone() {
  StopReading = nullptr;
  Attributes->Clear();
  FRootAttributes.reset();
  try {
    // A failure while flushing costs only the last section. It must not leave this method, or the
    // steps below would be missed and the position target would go on pointing into the property
    // stack.
    FlushSection();
  } catch (...) {
    Section.reset();
  }
  // The body's margins meet its children's (only where the layout mode collapses them).
  if (BodyBlock) BodyBlock->CollapseNestedMargins();
  if (FPropStack) FPropStack->Clear();
  CurrentURLTarget.reset();
  InHref = false;
  SetSIndexTarget(nullptr);
  FPropStack = nullptr;
}

// Returns without doing anything for a null document or one without a property stack. The handlers
// are stored after ParseInit but before the first character is read, so no element can be met
// without them.
void TnzoHtmlParser::ParseHtml(TnzoHtDocument* ASectionList, TIncludeType AIncludeEvent,
                               TSoundType ASoundEvent, TMetaType AMetaEvent, TLinkType ALinkEvent,
                               ThtMediaQueryEvent AMatchMediaQuery) {
  if (!ASectionList || !ASectionList->PropStack()) return;
  if (IsXHTML()) ExtractCharsetFromXMLProlog();
  // Set before ParseInit, so that the first properties and the body block are already created
  // under the final mode. XHTML counts as no-quirks whatever its doctype says.
  ASectionList->SetCompatMode(IsXHTML() ? cmNoQuirks : DetectCompatMode(*Doc));
  ParseInit(ASectionList, std::move(AIncludeEvent));
  SoundEvent = std::move(ASoundEvent);
  MetaEvent = std::move(AMetaEvent);
  LinkEvent = std::move(ALinkEvent);
  MatchMediaQuery = std::move(AMatchMediaQuery);
  try {
    // GetCh fills the character lookahead LCh and Next the symbol lookahead Sy; DoBody expects
    // both.
    GetCh();
    Next();
    // With an empty terminator set only the end of the input ends the loop.
    DoBody(TElemSymbSet());
  } catch (...) {
    // The parse ends here; what was built stays in the document.
  }
  ParseDone();
}

// Reads the whole input as plain text. Unlike ParseHtml it passes an exception on to the caller,
// but only after ParseDone has cleaned up.
void TnzoHtmlParser::ParseText(TnzoHtDocument* ASectionList) {
  if (!ASectionList || !ASectionList->PropStack()) return;
  ParseInit(ASectionList, TIncludeType());
  // Must follow ParseInit, which clears this flag.
  InScript = true;
  try {
    GetCh();
    DoText();
  } catch (...) {
    ParseDone();
    throw;
  }
  ParseDone();
}

// ---- common steps ---------------------------------------------------------------------------

TnzoHtProperties* TnzoHtmlParser::Last() const { return FPropStack ? FPropStack->Last() : nullptr; }

// The index of the innermost entry, -1 without a stack or with an empty one. TPreReader remembers
// it to know how far to pop at the end.
int TnzoHtmlParser::PropStackIndex() const { return FPropStack ? FPropStack->Count() - 1 : -1; }

// A style attribute is parsed into a temporary set that lives only for the push. The element
// routines pair each push with a PopAProp of the same symbol; the html and body entries stay until
// ParseDone clears the stack.
void TnzoHtmlParser::PushNewProp(TElemSymb Sym, const TnzoHtAttributeList* AAttributes,
                                 const htString& APseudo) {
  TnzoHtAttribute* T = nullptr;
  if (AAttributes && AAttributes->Find(StyleAttrSy, T)) {
    TnzoHtProperties StyleProps;
    ParsePropertyStr(T->Name, StyleProps);
    FPropStack->PushNewProp(Sym, &StyleProps, AAttributes, APseudo);
    // The pushed entry keeps no link to the temporary set.
    if (TnzoHtProperties* L = FPropStack->Last()) L->PropStyle = nullptr;
  } else {
    FPropStack->PushNewProp(Sym, nullptr, AAttributes, APseudo);
  }
}

void TnzoHtmlParser::PopProp() { FPropStack->PopProp(); }

void TnzoHtmlParser::PopAProp(TElemSymb Sym) { FPropStack->PopAProp(Sym); }

// Leaves Section null, so a second call does nothing. It must run before SectionList is switched
// to another cell, or the collected text would land in the wrong one.
void TnzoHtmlParser::FlushSection() {
  if (!Section) return;
  std::unique_ptr<TnzoHtSection> S = std::move(Section);
  if (SectionList)
    SectionList->Add(std::move(S), TagIndex);
  else
    S->CheckFree();
}

// Replaces whatever Section holds without adding it to the cell, so callers flush first when the
// text is to be kept. The new section takes its style from Last(), hence properties are pushed
// before. Without a SectionList nothing is opened, which is why callers test Section afterwards.
void TnzoHtmlParser::OpenSection(TnzoHtAttributeList* Attr, bool FirstItem, bool Pre) {
  if (!SectionList) return;
  if (Pre)
    Section = std::make_unique<TnzoHtPreFormated>(SectionList, Attr, Last(),
                                                  CurrentURLTarget.get(), FirstItem);
  else
    Section = std::make_unique<TnzoHtSection>(SectionList, Attr, Last(), CurrentURLTarget.get(),
                                              FirstItem);
}

// Gives the block to the current cell and descends into it: from here on content goes into the
// block's own cell. The cell owns the block; the returned pointer lets the caller climb back
// through OwnerCell(). SectionList must not be null.
TnzoHtBlock* TnzoHtmlParser::AddBlock(std::unique_ptr<TnzoHtBlock> Block) {
  TnzoHtBlock* B = Block.get();
  SectionList->Add(std::move(Block), TagIndex);
  SectionList = B->MyCell.get();
  return B;
}

// Works on the innermost entry, so it has to follow the push of the inline element directly. Only
// an element with a border style is reported to the document, together with the source position
// where it starts.
void TnzoHtmlParser::StartInlineBox() {
  TnzoHtProperties* L = Last();
  if (!L) return;
  L->SetFontBG();
  if (L->HasBorderStyle()) Document->ProcessInlines(SIndex(), L, true);
}

// Asks the cell about its content, so the last section must have been flushed before. The block's
// own bottom margin is decided first because the collapsing step afterwards works with it.
void TnzoHtmlParser::SettleMargins(TnzoHtBlock* Block) {
  if (Block->MyCell->CheckLastBottomMargin()) {
    Block->MargArray[MarginBottom] = 14;
    Block->BottomAuto = true;
  }
  Block->CollapseNestedMargins();
}

// Align is written only when the result is true. The value middle is taken as center, and an
// unknown value counts as if the attribute were absent, which leaves the inherited alignment
// alone.
bool TnzoHtmlParser::FindAlignment(htString& Align) const {
  TnzoHtAttribute* T = nullptr;
  if (!Attributes->Find(AlignSy, T)) return false;
  htString S = htLowerCase(T->Name);
  if (S == u"left" || S == u"center" || S == u"right" || S == u"justify") {
    Align = S;
    return true;
  }
  if (S == u"middle") {
    Align = u"center";
    return true;
  }
  return false;
}

// Unlike FindAlignment this does not reject unknown values: dir=foo yields ltr, which replaces an
// inherited direction.
bool TnzoHtmlParser::FindDirection(htString& Dir) const {
  TnzoHtAttribute* T = nullptr;
  if (!Attributes->Find(atDirSy, T)) return false;
  htString S = htLowerCase(T->Name);
  Dir = (S == u"auto" || S == u"rtl") ? S : htString(u"ltr");
  return true;
}

// Changes the entry on top of the stack, so it belongs after the element's push and before the
// block is constructed from Last(). The same holds for CheckForDirection.
void TnzoHtmlParser::CheckForAlign() {
  htString A;
  if (FindAlignment(A)) Last()->Assign(ThtVariant(A), TextAlign);
}

void TnzoHtmlParser::CheckForDirection() {
  htString D;
  if (FindDirection(D)) Last()->Assign(ThtVariant(D), TextDirection);
}

static_assert(MaxBuildNesting + 60 < MaxBlockNesting, "built trees must stay within the layout cap");

// The block routines ask this before they count their own level. A start tag refused here is
// skipped, and its content is then read as content of the surrounding block.
bool TnzoHtmlParser::NestingTooDeep() const { return BlockLevel >= MaxBuildNesting; }

namespace {
// Counts one level of block nesting for the life of a block routine.
struct TLevel {
  // Keeps a reference to the counter, so the level is given back on every way out of the routine,
  // early returns and exceptions included.
  explicit TLevel(int& L) : Level(L) { ++Level; }
  ~TLevel() { --Level; }
  int& Level;
};
}  // namespace

// ---- the main loop ---------------------------------------------------------------------------

void TnzoHtmlParser::ApplyRootAttributes() {
  // Where CSS computes values as browsers do, the html element waits for the style sheets of
  // the head, so that their rules for it apply.
  if (Document->Rules().CssComputedValues &&
      (Sy == StyleSy || Sy == StyleEndSy || Sy == ScriptSy || Sy == ScriptEndSy))
    return;
  // Runs ahead of every element that begins content, but does nothing once the stored attributes
  // are used up. The html entry has to be on the stack before the body's, so that the body comes
  // to lie above it.
  ApplyHtmlAttributes();
  // Content begins (a style or script element is no content): the body is the html's child.
  if (Sy != BodySy && Sy != StyleSy && Sy != StyleEndSy && Sy != ScriptSy && Sy != ScriptEndSy)
    StyleImplicitBody();
}

// Moving the stored attributes out makes this take effect once per stored html tag. No block is
// created for the html element; its background image and color go to the document itself.
void TnzoHtmlParser::ApplyHtmlAttributes() {
  if (!FRootAttributes) return;
  std::unique_ptr<TnzoHtAttributeList> Root = std::move(FRootAttributes);
  PushNewProp(HtmlSy, Root.get());
  TnzoHtProperties* L = Last();
  htString Image;
  if (L->GetBackgroundImage(Image) && !Image.empty()) {
    PtPositionRec P;
    L->GetBackgroundPos(0, 0, P);
    Document->SetBackgroundImage(Image, P);
  }
  TColor C = L->GetBackgroundColor();
  if (C != clNone) Document->SetBackground(C | PalRelativeFlag());
}

// Reads content until a symbol of TermSet, which stays in Sy for the caller to consume or pass
// further out. Nested blocks add their own end tag to the set they were given, so whatever ends an
// outer construct also ends the blocks left open inside it. Each branch must read on, or the loop
// would meet the same symbol again.
void TnzoHtmlParser::DoBody(const TElemSymbSet& TermSet) {
  struct TKeep {
    TElemSymbSet& Set;
    TElemSymbSet Saved;
    ~TKeep() { Set = Saved; }
  } Keep{EnclosingTermSet, EnclosingTermSet};
  // DoHeading is not given a terminator set and takes this one for the blocks inside a heading.
  // Keep puts the outer set back on return and on an exception alike.
  EnclosingTermSet = TermSet;
  while (Sy != EofSy) {
    if (TermSet.Contains(Sy)) return;
    switch (Sy) {
      case StringSy:
        // White space between head elements is not content, so only the first other character
        // starts the implicit body. Once the body is settled the token is no longer scanned. Token
        // characters count from 1.
        for (int I = 1; I <= LCToken.Count() && !FBodySettled; ++I)
          if (LCToken.C(I) != u' ' && LCToken.C(I) != u'\n' && LCToken.C(I) != u'\r' &&
              LCToken.C(I) != u'\t') {
            StyleImplicitBody();  // text begins the content (the html's attributes wait)
            break;
          }
        DoCommonSy();
        break;
      case XmlSy: {
        SetIsXHTML(true);
        for (const auto& A : *Attributes)
          if (A->Which == EncodingSy) {
            // A negative result leaves the current code page as it is.
            int CP = StrToCodePage(A->Name);
            if (CP >= 0) SwitchCodePage(CP);
          }
        Next();
        break;
      }
      case HtmlSy:
        // The attributes are cloned because the next tag replaces them, and kept until
        // ApplyHtmlAttributes uses them. An html tag after content or inside a table is ignored; a
        // second one before any content replaces the first.
        if (BodyBlock->MyCell->Count() == 0 && TableLevel == 0)
          FRootAttributes = Attributes->Clone();
        Next();
        break;
      case TitleElemSy:
        DoTitle();
        break;
      case BaseSy:
        DoBase();
        break;
      case LinkElemSy:
        DoStyleLink();
        break;
      case MetaSy:
        DoMeta();
        break;
      case BgSoundSy:
        ApplyRootAttributes();
        DoSound();
        break;
      case BodySy:
        ApplyRootAttributes();
        DoBodyStep();
        break;
      case PSy:
        ApplyRootAttributes();
        DoP(TermSet);
        break;
      case DivSy: case CenterSy: case ArticleSy: case SectionSy: case MainSy: case NavSy:
      case AsideSy: case HGroupSy: case HeaderSy: case FooterSy: case AddressSy:
      case BlockQuoteSy: case FormSy: case FieldsetSy: case LegendSy:
        ApplyRootAttributes();
        DoDivEtc(Sy, TermSet);
        break;
      case OLSy: case ULSy: case DirSy: case MenuSy: case DLSy:
        ApplyRootAttributes();
        DoLists(Sy, TermSet);
        // A symbol that also ends this loop is left in place for the check at its top; any other
        // one on which DoLists stopped is consumed here.
        if (!TermSet.Contains(Sy)) Next();
        break;
      case LISy:
        ApplyRootAttributes();
        DoListItem(liAloneSy, LISy, 1, u'1', false, TermSet);
        break;
      case DDSy: case DTSy:
        ApplyRootAttributes();
        DoListItem(DLSy, Sy, 1, u'1', false, TermSet);
        break;
      default:
        if (IsCommonContent(Sy)) {
          ApplyRootAttributes();
          DoCommonSy();
        } else {
          Next();  // ignored; the content of the element is read as ordinary content
        }
    }
  }
  // Reached only at the end of the input, since a terminator returns from inside the loop.
  Next();
}

// Only a body tag that comes before any content counts. StartBody throws the existing body block
// away, so letting a later tag through would lose what has been read.
void TnzoHtmlParser::DoBodyStep() {
  if (BodyBlock->MyCell->Count() != 0 || TableLevel != 0) {
    Next();
    return;
  }
  StartBody(*Attributes);
  Next();
}

// Lets the style rules for body apply to a document whose content starts without a body tag. Items
// in the body cell, an open table, a position inside a nested block or a section with visible text
// all mean content exists, and then the present block stays.
void TnzoHtmlParser::StyleImplicitBody() {
  if (FBodySettled) return;
  // Text begins the content: the html element, if it still waits, comes first.
  if (Document->Rules().CssComputedValues) ApplyHtmlAttributes();
  // Once content was added it is too late, for good: asked once, not at every text token.
  FBodySettled = true;
  if (!BodyBlock || BodyBlock->MyCell->Count() != 0 || TableLevel != 0 ||
      SectionList != BodyBlock->MyCell.get() || (Section && !Section->IsBlankText()))
    return;
  TnzoHtAttributeList None;
  StartBody(None);
}

// Puts a new body block in place of the old one, so it may run only while the body is empty. It
// can run twice, first for an implicit body and then for the real tag; the second run pops the
// entry of the first.
void TnzoHtmlParser::StartBody(const TnzoHtAttributeList& A) {
  // The open section was made for the cell of the old body block, so it has to go before that
  // block is deleted.
  if (Section) {
    Section->CheckFree();
    Section.reset();
  }
  if (FBodyStyled) PopAProp(BodySy);
  FBodyStyled = FBodySettled = true;
  PushNewProp(BodySy, &A);
  TnzoHtProperties* L = Last();
  // The owner's margins replace these defaults, and attributes replace both. Attribute values are
  // held between 0 and 200, so marginwidth=500 gives 200.
  int Width = 10, Height = 5;
  if (Document->TheOwner) {
    Width = Document->TheOwner->MarginWidth();
    Height = Document->TheOwner->MarginHeight();
  }
  for (const auto& At : A) {
    TColor C = clNone;
    switch (At->Which) {
      case BackgroundSy:
        L->Assign(ThtVariant(htString(u"url(") + At->Name + u")"), BackgroundImage);
        break;
      case BGColorSy:
        if (TryStrToColor(At->Name, false, C)) L->Assign(ColorVar(C), BackgroundColor);
        break;
      case BGPropertiesSy:
        if (htSameText(At->Name, u"fixed"))
          L->Assign(ThtVariant(htString(u"fixed")), BackgroundAttachment);
        break;
      case LeftMarginSy: case MarginWidthSy:
        Width = std::clamp(At->Value, 0, 200);
        break;
      case TopMarginSy: case MarginHeightSy:
        Height = std::clamp(At->Value, 0, 200);
        break;
      // The link colors change the document's style list, not the body entry, so they are not
      // passed on by inheritance from the body.
      case LinkSy:
        if (TryStrToColor(At->Name, false, C)) Document->Styles->ModifyLinkColor(u"link", C);
        break;
      case VLinkSy:
        if (TryStrToColor(At->Name, false, C)) Document->Styles->ModifyLinkColor(u"visited", C);
        break;
      case OLinkSy:
        if (TryStrToColor(At->Name, false, C)) {
          Document->Styles->ModifyLinkColor(u"hover", C);
          Document->LinksActive = true;
        }
        break;
      case TextSy:
        if (TryStrToColor(At->Name, false, C)) L->Assign(ColorVar(C), Color);
        break;
      default:
        break;
    }
  }
  // Assigned after the loop because two attribute names feed each value and the later one wins,
  // and before the new block is constructed from this entry.
  L->Assign(ThtVariant(int32_t(Width)), MarginLeft);
  L->Assign(ThtVariant(int32_t(Width)), MarginRight);
  L->Assign(ThtVariant(int32_t(Height)), MarginTop);
  L->Assign(ThtVariant(int32_t(Height)), MarginBottom);

  // The old body block goes; a new one takes the body element's attributes and properties.
  SectionList = Document;
  // SectionList already points at the document here, so it does not refer to the cell that goes
  // away with the old block.
  for (int I = Document->Count() - 1; I >= 0; --I)
    if (Document->Items(I) == BodyBlock) {
      Document->Delete(I);
      break;
    }
  auto Body = std::make_unique<TnzoHtBodyBlock>(Document, &A, L);
  BodyBlock = Body.get();
  Document->AddItem(std::move(Body));
  SectionList = BodyBlock->MyCell.get();
  OpenSection(nullptr, true);
}

// ---- head elements ---------------------------------------------------------------------------

void TnzoHtmlParser::DoTitle() {
  // Records only where the text begins and ends; Title() cuts it out later. Reading stops at the
  // first symbol that is not text and leaves it to DoBody. A second title element overwrites the
  // positions of the first.
  TitleStart = TitleEnd = SIndex();
  Next();
  while (Sy == StringSy) {
    TitleEnd = SIndex();
    Next();
  }
}

// A later base element replaces only the values it carries: one with just a target keeps the
// earlier address.
void TnzoHtmlParser::DoBase() {
  for (const auto& A : *Attributes) {
    if (A->Which == HrefSy) FBase = A->Name;
    else if (A->Which == TargetSy) FBaseTarget = A->Name;
  }
  Next();
}

void TnzoHtmlParser::DoMeta() {
  htString HttpEq = AttrString(Attributes.get(), HttpEqSy);
  htString Name = AttrString(Attributes.get(), NameSy);
  htString Content = AttrString(Attributes.get(), ContentSy);
  // The short form with nothing but a charset is rewritten as the content-type form, so DoCharSet
  // and the event handler see a single shape. When a content attribute is present the charset
  // attribute is not looked at.
  if (!HasAttr(Attributes.get(), ContentSy) && HasAttr(Attributes.get(), CharSetSy)) {
    HttpEq = u"content-type";
    Content = AttrString(Attributes.get(), CharSetSy);
  }
  if (Document->TheOwner && htSameText(HttpEq, u"content-type")) DoCharSet(Content);
  if (MetaEvent) MetaEvent(CallingObject, HttpEq, Name, Content);
  Next();
}

void TnzoHtmlParser::DoSound() {
  TnzoHtAttribute* T = nullptr;
  if (SoundEvent && Attributes->Find(SrcSy, T)) {
    TnzoHtAttribute* L = nullptr;
    // Without a loop attribute the sound is requested once.
    int Loop = Attributes->Find(LoopSy, L) ? L->Value : 1;
    SoundEvent(CallingObject, T->Name, Loop, false);
  }
  Next();
}

void TnzoHtmlParser::DoStyleElement(bool InPre) {
  TnzoHtAttribute* T = nullptr;
  // A missing type counts as CSS. The content of any other type is passed over symbol by symbol up
  // to the end tag.
  bool IsCss = !Attributes->Find(TypeSy, T) || htLowerCase(T->Name) == u"text/css";
  if (IsXhtmlEndSy) {
    // <style/> has no content: reading on as a style sheet would take the rest of the document.
    GetCh();
    if (InPre) return;
  } else if (IsCss) {
    // ReadStyleElement reads from the buffer itself, so the lookahead character goes in through Ch
    // and is stored back afterwards. Without that the tokenizer would continue with the character
    // it held before the sheet.
    htChar Ch = LCh;
    // A sheet for other media (media=print) is read over, as a linked one is not fetched.
    if (Document->Styles)
      ReadStyleElement(*Document->Styles, Ch, *Doc, AttrString(Attributes.get(), MediaSy),
                       MatchMediaQuery, [this](const htString& Url) { ReadImportedSheet(Url); });
    LCh = Ch;
  } else {
    GetCh();
    Next();
    while (Sy != StyleEndSy && Sy != EofSy) Next();
    // Sy is StyleEndSy (consumed by the caller) or EofSy.
    return;
  }
  Next();
}

void TnzoHtmlParser::DoStyleLink() {
  htString Url = AttrString(Attributes.get(), HrefSy);
  htString Media = AttrString(Attributes.get(), MediaSy);
  htString Rel = AttrString(Attributes.get(), RelSy);
  htString Rev = AttrString(Attributes.get(), RevSy);
  TnzoPagivoBase* Owner = Document->TheOwner;
  // The rel value must be exactly stylesheet, in any letter case; a value such as alternate
  // stylesheet loads nothing. The link event further down is raised for every rel.
  if (htSameText(Rel, u"stylesheet") && !Url.empty() && Owner && Document->Styles) {
    TStream* Stream = nullptr;
    htString Path;
    try {
      Owner->htStreamRequest(Url, Stream, Path);
      if (Stream)
        ReadLinkedStyleSheet(*Document->Styles, *Stream, Url, Path, Media, MatchMediaQuery,
                             [this](const htString& U) { ReadImportedSheet(U); });
    } catch (...) {
      // a sheet that cannot be fetched or read is skipped
    }
    // The owner is told about the end of every request, including one that failed or gave no
    // stream. The separate try keeps an exception from here from ending the parse.
    try {
      Owner->htStreamRequested(Url, Stream);
    } catch (...) {
    }
  }
  if (LinkEvent) LinkEvent(CallingObject, Rel, Rev, Url);
  Next();
}

// The sheet readers call this for each import, so nested imports come back here through
// ReadLinkedStyleSheet. FImportDepth counts the chain now open and falls again on leaving, while
// FImports counts all imports of the parse and only grows. The first therefore stops cycles, the
// second a very wide set of imports.
void TnzoHtmlParser::ReadImportedSheet(const htString& Requested) {
  TnzoPagivoBase* Owner = Document->TheOwner;
  // A sheet importing itself, or a long chain, stops here; so does a document importing
  // without end.
  if (!Owner || !Document->Styles || FImportDepth >= MaxImportDepth || FImports >= MaxImports)
    return;
  ++FImports;
  ++FImportDepth;
  struct TLeave {
    int& D;
    ~TLeave() { --D; }
  } Leave{FImportDepth};
  htString Url = Requested, Path;
  TStream* Stream = nullptr;
  try {
    Owner->htStreamRequest(Url, Stream, Path);  // through the resource policy, as links are
    if (Stream)
      ReadLinkedStyleSheet(*Document->Styles, *Stream, Url, Path, htString(), MatchMediaQuery,
                           [this](const htString& U) { ReadImportedSheet(U); });
  } catch (...) {
    // a sheet that cannot be fetched or read is skipped
  }
  try {
    Owner->htStreamRequested(Url, Stream);
  } catch (...) {
  }
}

void TnzoHtmlParser::DoScriptElement() {
  DoScript(Document->ScriptEvent);
  Next();
}

// ---- text-level content ----------------------------------------------------------------------

void TnzoHtmlParser::DoCommonSy() {
  // DoBody, DoP and DoHeading call this in a loop and just look at Sy again afterwards, so each
  // branch has to read past its symbol, here or in the routine it calls.
  switch (Sy) {
    case StringSy:
      DoTextStep();
      return;
    case StyleSy:
      DoStyleElement();
      return;
    case StyleEndSy: case ObjectEndSy: case TextAreaEndSy: case ObjectSy:
      Next();
      return;
    case ScriptSy:
      DoScriptElement();
      return;
    case BaseFontSy: case FontSy:
      // DoFontStep changes only the property stack. Telling the open section and reading on are
      // left to the caller, because TPreReader uses the same routine but continues by character.
      DoFontStep(false);
      if (Section) Section->ChangeFont(Last());
      Next();
      return;
    case HRSy:
      DoRule();
      return;
    case BRSy:
      // DoBr leaves a br unread when its set contains one; the empty set makes sure the symbol is
      // consumed.
      DoBr(TElemSymbSet());
      return;
    case ImageSy:
      DoImage();
      return;
    case PanelSy: case IFrameSy: case ProgressSy: case MeterSy:
      DoPlaceholder(true);
      return;
    case TextAreaSy: case SelectSy: case InputSy:
      DoPlaceholder(false);
      return;
    case MapSy:
      DoMap();
      return;
    case PageSy:
      DoPageBreak();
      Next();
      return;
    case NoBrSy: case NoBrEndSy:
      SetNoBreak(Sy == NoBrSy);
      Next();
      return;
    case WbrSy:
      if (Section) Section->AddOpBrk();
      Next();
      return;
    case ASy:
      DoAnchor();
      Next();
      return;
    case AEndSy:
      DoAEnd();
      Next();
      return;
    case H1Sy: case H2Sy: case H3Sy: case H4Sy: case H5Sy: case H6Sy:
      DoHeading();
      return;
    case PreSy:
      // With a wrap attribute there is no block and no line by line reading: the content is
      // ordinary content under the pre's properties, until the PreEndSy case pops them.
      if (HasAttr(Attributes.get(), WrapSy)) {
        FlushSection();
        PushNewProp(PreSy, Attributes.get());
        Next();
      } else {
        DoPre();
      }
      return;
    case PreEndSy:
      // <pre wrap> content after the end tag is no longer under the element's properties.
      PopAProp(PreSy);
      if (Section) Section->ChangeFont(Last());
      Next();
      return;
    case TableSy:
      DoTable();
      return;
    default:
      break;
  }
  // A heading end tag arrives here when no open heading consumed it, for instance an h3 end tag
  // that closed an h2. It is skipped.
  if (InRange(Sy, H1EndSy, H6EndSy)) {
    Next();
  } else if (IsInlineStart(Sy)) {
    DoInlineStart();
  } else if (IsInlineEnd(Sy)) {
    DoInlineEnd();
  } else {
    Next();
  }
}

void TnzoHtmlParser::DoTextStep() {
  if (Section) {
    // A lone space opens no section, so white space between two blocks leaves no empty line
    // behind. In a section that is already open it is kept.
    Section->AddTokenObj(LCToken);
  } else if (LCToken.Count() > 0 && !(LCToken.Count() == 1 && LCToken.C(1) == u' ')) {
    OpenSection(Attributes.get(), true);
    if (Section) Section->AddTokenObj(LCToken);
  }
  Next();
}

// An open section must be told about the new font. When none is open nothing is lost, since the
// next OpenSection takes the same entry from Last().
void TnzoHtmlParser::DoInlineStart() {
  if (FPropStack->Count() < MaxInlineStackDepth) {
    PushNewProp(Sy, Attributes.get());
    StartInlineBox();
    if (Section) Section->ChangeFont(Last());
  }
  Next();
}

// The font changes after the pop, so that the following text takes the style of the element that
// is now innermost.
void TnzoHtmlParser::DoInlineEnd() {
  PopAProp(EndSymbToSymb(Sy));
  if (Section) Section->ChangeFont(Last());
  Next();
}

// Collects the attribute values first and writes them after the push, because they belong to the
// new entry. It does not read on; both callers do that in their own way.
void TnzoHtmlParser::DoFontStep(bool InPre) {
  bool IsBaseFont = Sy == BaseFontSy;
  bool HaveColor = false, HaveSize = false, HaveFace = false, HaveCharSet = false;
  TColor FontColor = clNone;
  int Size = 3;
  htString Face;
  Byte CharSet = 0;
  int CodePage = 0;
  for (const auto& A : *Attributes) {
    switch (A->Which) {
      case CharSetSy:
        // The character set is read back from the entry that is current now, since the font's own
        // entry is pushed only further down and receives the values there.
        if (DoCharSet(A->Name)) {
          CharSet = Last()->CharSet();
          CodePage = Last()->CodePage();
          A->CodePage = CodePage;
          HaveCharSet = true;
        }
        break;
      case ColorSy:
        if (TryStrToColor(A->Name, false, FontColor)) HaveColor = true;
        break;
      case FaceSy:
        if (!IsBaseFont && !A->Name.empty()) {
          Face = A->Name;
          HaveFace = true;
        }
        break;
      case SizeSy: {
        // A sign followed by something makes the size relative to BaseFontSize. With a base of 3,
        // size=+5 gives 8, which is cut to 7; a plain size=9 becomes 7 as well.
        int N = A->Value;
        if (A->Name.size() > 1 && (A->Name[0] == u'+' || A->Name[0] == u'-')) N += BaseFontSize;
        Size = std::clamp(N, 1, 7);
        HaveSize = true;
        if (IsBaseFont) BaseFontSize = Size;
        break;
      }
      default:
        break;
    }
  }
  // Checked only after the loop, so a basefont nested too deeply still changes BaseFontSize for
  // later relative sizes.
  if (FPropStack->Count() >= MaxInlineStackDepth) return;
  PushNewProp(FontSy, Attributes.get());
  StartInlineBox();
  TnzoHtProperties* L = Last();
  if (HaveColor) L->Assign(ColorVar(FontColor), Color);
  // Size lies between 1 and 7 here by the clamp above, which both conversion tables rely on. Text
  // in a pre has a table of its own.
  if (HaveSize) L->Assign(ThtVariant(InPre ? PreFontConv[Size] : FontConv[Size]), FontSize);
  if (HaveFace) L->Assign(ThtVariant(ReadFontName(Face)), FontFamily);
  if (HaveCharSet) L->AssignCharSetAndCodePage(CharSet, CodePage);
}

// The flush puts the preceding text before the rule. The entry is needed only while the rule's
// block is built. No section is opened afterwards; the next text does that.
void TnzoHtmlParser::DoRule() {
  FlushSection();
  if (!NestingTooDeep() && SectionList) {
    PushNewProp(HRSy, Attributes.get());
    SectionList->Add(MakeRuleBlock(SectionList, Attributes.get(), Last()), TagIndex);
    PopAProp(HRSy);
  }
  Section.reset();
  Next();
}

void TnzoHtmlParser::DoImage() {
  // An image is added to a section and not to the cell, so one has to be open, even when the image
  // stands alone.
  if (!Section) OpenSection(nullptr, true);
  PushNewProp(ImageSy, Attributes.get());
  StartInlineBox();
  AddImageToSection(Section.get(), Attributes.get(), SectionList, TagIndex, Last());
  PopAProp(ImageSy);
  Next();
}

void TnzoHtmlParser::DoPlaceholder(bool InlineBox) {
  if (!Section) OpenSection(nullptr, true);
  TElemSymb S = Sy;
  PushNewProp(S, Attributes.get());
  if (InlineBox) StartInlineBox();
  PopAProp(S);
  Next();
}

void TnzoHtmlParser::DoPageBreak() {
  FlushSection();
  if (SectionList) SectionList->Add(MakePageBreak(SectionList, Last()), TagIndex);
}

// Skips the content up to the map's end tag. Without an end tag the skipping gives up after the
// third symbol that is neither area nor text, so the rest of the document is not swallowed.
void TnzoHtmlParser::DoMap() {
  Next();
  int Foreign = 0;
  while (Sy != MapEndSy && Sy != EofSy && Foreign < 3) {
    if (Sy != AreaSy && Sy != StringSy) ++Foreign;
    Next();
  }
  Next();
}

// Links do not nest, so an open one is closed first. The element may be a link, a named target or
// both. It does not read on, because DoCommonSy continues with the next symbol and TPreReader with
// the next character.
void TnzoHtmlParser::DoAnchor() {
  if (InHref) DoAEnd();
  htString Pseudo;
  TnzoHtAttribute* Href = nullptr;
  bool HasHref = Attributes->Find(HrefSy, Href);
  if (HasHref) {
    InHref = true;
    // Filled in before the section is opened or told about the link, as both steps below are
    // handed CurrentURLTarget.
    CurrentURLTarget->Assign(Href->Name, AttrString(Attributes.get(), TargetSy), Attributes.get(),
                             SIndex());
    TnzoHtAttribute* Tab = nullptr;
    if (Attributes->Find(TabIndexSy, Tab)) CurrentURLTarget->TabIndex = Tab->Value;
    Pseudo = u"link";
  }
  PushNewProp(ASy, Attributes.get(), Pseudo);
  StartInlineBox();
  // A section is opened when there is none, because the name mark and the link are recorded in it.
  if (Section)
    Section->ChangeFont(Last());
  else
    OpenSection(nullptr, true);
  TnzoHtAttribute* Name = nullptr;
  if (Attributes->Find(NameSy, Name) && Section) {
    // Names are stored in upper case and without a leading number sign, so #top becomes TOP. A
    // lookup has to bring its name into the same form.
    htString N = htUpperCase(Name->Name);
    if (!N.empty() && N[0] == u'#') N.erase(0, 1);
    Document->AddChPosObjectToIDNameList(N, SIndex());
    Section->AnchorName = true;
  }
  if (HasHref && Section)
    Section->HRef(true, &LinkListOf(Document), CurrentURLTarget.get(), Attributes.get(), Last());
  // An empty element in XML notation has no end tag that would close the link later.
  if (IsXhtmlEndSy) DoAEnd();
}

// Besides the end tag, a new anchor and the end of a block also close a link through this method,
// and a link closed that way is not resumed. The end position is recorded before the target is
// cleared.
void TnzoHtmlParser::DoAEnd() {
  if (InHref) {
    CurrentURLTarget->SetLast(LinkListOf(Document), SIndex());
    CurrentURLTarget->Clear();
    InHref = false;
  }
  PopAProp(ASy);
  if (Section) Section->HRef(false, &LinkListOf(Document), CurrentURLTarget.get(), nullptr, Last());
}

// The br gets an entry only so that its clear and page break properties can be read. It is popped
// before any section is opened, so the text that follows has the surrounding style.
void TnzoHtmlParser::DoBr(const TElemSymbSet& TermSet) {
  if (TermSet.Contains(BRSy)) return;
  PushNewProp(BRSy, Attributes.get());
  bool Clearing = HasAttr(Attributes.get(), ClearSy) || VarIsStr(Last()->Props[Clear]);
  std::unique_ptr<TnzoHtSectionBase> Break;
  // Built while the br's entry is still on the stack, since it takes its properties from Last().
  if (Clearing && SectionList) Break = MakeLineBreak(SectionList, Attributes.get(), Last());
  bool Before = false, After = false, Intact = false;
  Last()->GetPageBreaks(Before, After, Intact);
  bool PageBreak = Before || After;
  PopAProp(BRSy);
  // A clearing break becomes an item of its own in the cell. A plain break is a character that
  // ends the current section.
  if (Break) {
    FlushSection();
    SectionList->Add(std::move(Break), TagIndex);
    if (PageBreak) {
      SectionList->Add(MakePageBreak(SectionList, Last()), TagIndex);
      OpenSection(Attributes.get(), false);
    }
  } else if (SectionList) {
    // A section is opened if needed just to hold the break character, so each of several br
    // elements in a row leaves a section of its own.
    if (!Section) OpenSection(Attributes.get(), false);
    Section->AddChar(BrkChar, TagIndex);
    FlushSection();
    if (PageBreak) SectionList->Add(MakePageBreak(SectionList, Last()), TagIndex);
    OpenSection(Attributes.get(), false);
  }
  Next();
}

// ---- blocks ----------------------------------------------------------------------------------

void TnzoHtmlParser::DoDivEtc(TElemSymb Sym, const TElemSymbSet& TermSet) {
  if (NestingTooDeep() || !SectionList) {
    Next();
    return;
  }
  TLevel Level(BlockLevel);
  switch (Sym) {
    case CenterSy:
      DoCenter(TermSet);
      return;
    case FormSy:
      DoForm(TermSet);
      return;
    case FieldsetSy:
      DoFieldset(TermSet);
      return;
    case LegendSy:
      DoLegend(TermSet);
      return;
    case AddressSy:
      FlushSection();
      Section.reset();
      DoLists(AddressSy, TermSet + Set1(AddressEndSy));
      // The list routine has read the element with the address end tag among its terminators; that
      // tag is consumed here, while an outer terminator stays in Sy.
      if (Sy == AddressEndSy) Next();
      return;
    default:
      break;
  }
  // The remaining elements share one pattern: everything set up before the content is undone after
  // it. If the end tag is missing and an outer terminator ends the content, that symbol stays in
  // Sy. A div left open in a table cell is thus closed by the cell's end, which the cell's reader
  // still sees.
  TElemSymb EndSym = EndSymbFromSymb(Sym);
  FlushSection();
  PushNewProp(Sym, Attributes.get());
  CheckForAlign();
  CheckForDirection();
  TnzoHtBlock* Block = AddBlock(std::make_unique<TnzoHtBlock>(SectionList, Attributes.get(), Last()));
  OpenSection(nullptr, true);
  Next();
  DoBody(TermSet + Set1(EndSym));
  FlushSection();
  // A link still open is closed before the element's own entry is popped, because the anchor's
  // entry was pushed after it.
  if (InHref) DoAEnd();
  PopAProp(Sym);
  SettleMargins(Block);
  SectionList = Block->OwnerCell();
  Section.reset();
  if (Sy == EndSym) Next();
}

// Creates no block: the content goes into the same cell and is centered only through the pushed
// entry. Flushing before and after keeps centered and other text out of a common section.
void TnzoHtmlParser::DoCenter(const TElemSymbSet& TermSet) {
  FlushSection();
  PushNewProp(CenterSy, nullptr);
  Section.reset();
  Next();
  // What ends the enclosing construct (a cell, an item, a block end) ends an open center too.
  DoBody(TermSet + Set1(CenterEndSy));
  FlushSection();
  PopAProp(CenterSy);
  Section.reset();
  if (Sy == CenterEndSy) Next();
}

// Forms do not nest. A form start tag inside an open form ends its content, and the loop then
// closes that block and opens the next one beside it in the same cell. Two start tags and one end
// tag therefore give two sibling blocks.
void TnzoHtmlParser::DoForm(const TElemSymbSet& TermSet) {
  do {
    FlushSection();
    PushNewProp(FormSy, Attributes.get());
    TnzoHtBlock* Block =
        AddBlock(std::make_unique<TnzoHtBlock>(SectionList, Attributes.get(), Last()));
    Next();
    DoBody(TermSet + TElemSymbSet{FormSy, FormEndSy});
    FlushSection();
    PopAProp(FormSy);
    SettleMargins(Block);
    SectionList = Block->OwnerCell();
    if (Sy == FormEndSy) Next();
  } while (Sy == FormSy);
}

void TnzoHtmlParser::DoFieldset(const TElemSymbSet& TermSet) {
  FlushSection();
  PushNewProp(FieldsetSy, Attributes.get());
  CheckForAlign();
  // Differs from the other blocks in having a second cell for the legend, which DoLegend looks up
  // through the owner of the current cell.
  TnzoHtBlock* Block = AddBlock(MakeFieldsetBlock(SectionList, Attributes.get(), Last()));
  OpenSection(nullptr, true);
  Next();
  DoBody(TermSet + Set1(FieldsetEndSy));
  FlushSection();
  PopAProp(FieldsetSy);
  SettleMargins(Block);
  SectionList = Block->OwnerCell();
  OpenSection(nullptr, true);
  if (Sy == FieldsetEndSy) Next();
}

// Inside a fieldset the content goes into the fieldset's legend cell, and reading then returns to
// its main cell. Where no legend cell is found, the content stays in the current cell with the
// legend's properties. The flush has to come before the switch, so earlier text remains in the
// main cell.
void TnzoHtmlParser::DoLegend(const TElemSymbSet& TermSet) {
  FlushSection();
  PushNewProp(LegendSy, Attributes.get());
  CheckForAlign();
  TnzoHtBlock* Fieldset = SectionList ? SectionList->OwnerBlock() : nullptr;
  TnzoHtCellBasic* Legend = FieldsetLegendCell(Fieldset);
  if (Legend) SectionList = Legend;
  OpenSection(nullptr, true);
  Next();
  DoBody(TermSet + Set1(LegendEndSy));
  FlushSection();
  PopAProp(LegendSy);
  if (Legend) SectionList = FieldsetCell(Fieldset);
  OpenSection(nullptr, true);
  if (Sy == LegendEndSy) Next();
}

void TnzoHtmlParser::DoP(const TElemSymbSet& TermSet) {
  // A caller that ends at a paragraph start gets the symbol back unread.
  if (TermSet.Contains(PSy)) return;
  if (NestingTooDeep() || !SectionList) {
    Next();
    return;
  }
  TLevel Level(BlockLevel);
  FlushSection();
  PushNewProp(PSy, Attributes.get());
  TnzoHtBlock* Block = AddBlock(std::make_unique<TnzoHtBlock>(SectionList, Attributes.get(), Last()));
  OpenSection(Attributes.get(), true);
  // Must come before Next(), so that the first text token does not begin with the white space
  // after the start tag.
  SkipWhiteSpace();
  Next();
  // The content is not read through DoBody, because a paragraph is closed by the first symbol that
  // cannot stand in it. That symbol stays in Sy for the caller; only the paragraph's own end tag
  // is consumed below.
  while (!TermSet.Contains(Sy) && IsParagraphContent(Sy)) {
    if (Sy == CommandSy)
      Next();
    else
      DoCommonSy();
  }
  // A table that closes the paragraph follows it without the paragraph's bottom margin.
  if (Sy == TableSy) Block->MargArray[MarginBottom] = 0;
  FlushSection();
  if (InHref) DoAEnd();
  PopAProp(PSy);
  SectionList = Block->OwnerCell();
  if (Sy == PEndSy) Next();
}

void TnzoHtmlParser::DoHeading() {
  if (NestingTooDeep() || !SectionList) {
    Next();
    return;
  }
  TLevel Level(BlockLevel);
  TElemSymb Sym = Sy;
  TElemSymb EndSym = EndSymbFromSymb(Sym);
  FlushSection();
  PushNewProp(Sym, Attributes.get());
  CheckForAlign();
  CheckForDirection();
  // Next() replaces the attributes, and the block and its first section are built only after it,
  // so they need a copy.
  std::unique_ptr<TnzoHtAttributeList> HeadingAttributes = Attributes->Clone();
  SkipWhiteSpace();
  Next();
  // A center tag right after the start tag is turned into the heading's alignment. This happens
  // before the block is constructed, which reads the alignment from Last().
  if (Sy == CenterSy) {
    Last()->Assign(ThtVariant(htString(u"center")), TextAlign);
    Next();
  }
  TnzoHtBlock* Block =
      AddBlock(std::make_unique<TnzoHtBlock>(SectionList, HeadingAttributes.get(), Last()));
  OpenSection(HeadingAttributes.get(), true);
  // Text and inline elements go to DoCommonSy, paragraphs and div-like elements open blocks within
  // the heading. Anything else ends it and is left for the caller, except the matching end tag.
  for (;;) {
    if (Sy == CommandSy) {
      Next();
    } else if (IsHeadingContent(Sy)) {
      DoCommonSy();
    } else if (Sy == PSy) {
      DoP(TElemSymbSet());
    } else if (Sy == DivSy || Sy == ArticleSy || Sy == SectionSy || Sy == MainSy ||
               Sy == NavSy || Sy == AsideSy || Sy == HGroupSy || Sy == HeaderSy ||
               Sy == FooterSy) {
      // The heading's end closes the block, and so does whatever ends the constructs around
      // the heading (a table cell, a list item).
      DoDivEtc(Sy, EnclosingTermSet + Set1(EndSym));
    } else {
      break;
    }
  }
  FlushSection();
  PopAProp(Sym);
  SectionList = Block->OwnerCell();
  if (Sy == EndSym) Next();
}

// ---- preformatted text -----------------------------------------------------------------------

// Reads one pre element for DoPre: its text line by line (a line end starts a new section),
// the tags that may stand in it, and the paragraphs and forms opened inside it.
class TnzoHtmlParser::TPreReader {
 public:
  explicit TPreReader(TnzoHtmlParser& AParser) : P(AParser) {}
  TPreReader(const TPreReader&) = delete;
  TPreReader& operator=(const TPreReader&) = delete;
  // From the start tag; the parser is left after the end tag (or on what ended the pre).
  void Read();

 private:
  void Start();
  // The tag just read; false when it ends the pre.
  bool ReadTag();
  void ReadLineBreak();
  void ReadImage();
  void StartParagraph();
  void StartForm();
  void EndForm();
  // Inline start and end tags; other tags are passed over.
  void ReadInlineTag();
  void Finish();
  // Hands the text collected so far to the section being filled (opening one when needed).
  void HandOver();
  // Drops an empty section, else adds it to the cell.
  void DiscardOrFlush();
  void CloseParagraph();
  void CloseForm();

  // The reader works directly on the parser's section, cell and property stack, and keeps only
  // what belongs to this one pre itself.
  TnzoHtmlParser& P;
  TnzoHtTokenObj T;  // text collected and not yet handed over
  int PreIndex = 0;  // the property stack index of the pre element
  TnzoHtBlock* Block = nullptr;
  ThtWhiteSpaceStyle WS = wsNormal;
  bool LineEndAfterStartTag = false;  // the start tag was followed by a line end
  TnzoHtBlock* Para = nullptr;  // a paragraph open inside the pre
  TnzoHtBlock* Form = nullptr;  // a form block open inside the pre
};

// Runs on LCh and asks the tokenizer for a symbol only at a less-than sign. After a tag LCh is the
// first character behind it, so the branches of ReadTag must not read a further symbol, which
// would take text away from this loop. It ends at character 0 or at a symbol that closes the pre.
void TnzoHtmlParser::TPreReader::Read() {
  Start();
  for (;;) {
    const htChar C = P.LCh;
    if (C == 0) break;
    // The control characters 1 to 8 are dropped; a tab is 9 and goes on as text.
    if (C <= 8) {
      P.GetCh();
    } else if (C == CR) {
      // Every line is a section of its own. The text goes in before the flush, and two line ends
      // in a row leave an empty section between them, which is the blank line.
      HandOver();
      P.FlushSection();
      P.OpenSection(nullptr, false, true);
      P.GetCh();
    } else if (C != u'<') {
      if (!P.Section) P.OpenSection(nullptr, false, true);
      P.CollectText(T, WS);
    } else {
      P.Next();
      if (!ReadTag()) break;
    }
  }
  Finish();
}

void TnzoHtmlParser::TPreReader::Start() {
  P.FlushSection();
  P.PushNewProp(PreSy, P.Attributes.get());
  // Taken after the push, so it names the pre's own entry. Finish pops that entry and everything
  // above it, whatever was left open inside, but keeps the bottom entry of the stack.
  PreIndex = P.PropStackIndex();
  Block =
      P.AddBlock(std::make_unique<TnzoHtBlock>(P.SectionList, P.Attributes.get(), P.Last()));
  if (!TryStrToWhiteSpace(VarStr(P.Last()->Props[piWhiteSpace]), WS)) WS = wsNormal;
  P.OpenSection(nullptr, true, true);
  // Nothing has been read since the start tag, so LCh is still the character directly behind it.
  LineEndAfterStartTag = P.LCh == CR;
}

bool TnzoHtmlParser::TPreReader::ReadTag() {
  switch (P.Sy) {
    case StringSy:
      // The less-than sign began no tag, so it is text itself.
      T.AddUnicodeChar(u'<', P.TagIndex);
      break;
    case StyleSy:
      HandOver();
      P.DoStyleElement(true);
      // reading goes on right after the style element's end tag
      break;
    case ScriptSy:
      P.DoScript(P.Document->ScriptEvent);
      break;
    case BaseFontSy: case FontSy:
      HandOver();
      P.DoFontStep(true);
      if (P.Section) P.Section->ChangeFont(P.Last());
      break;
    case FontEndSy:
      // When nothing was opened inside the pre there is no font of its own to close, and one
      // opened outside has to stay.
      if (P.PropStackIndex() > PreIndex) {
        P.PopAProp(FontSy);
        HandOver();
        if (P.Section) P.Section->ChangeFont(P.Last());
      }
      break;
    case BRSy:
      ReadLineBreak();
      break;
    case ImageSy:
      ReadImage();
      break;
    case PanelSy: case IFrameSy: case ProgressSy: case MeterSy: case TextAreaSy:
    case SelectSy: case InputSy: {
      HandOver();
      const TElemSymb S = P.Sy;
      P.PushNewProp(S, P.Attributes.get());
      P.PopAProp(S);
      break;
    }
    case MapSy:
      P.DoMap();  // leaves the parser on the token after the map
      break;
    case PageSy:
      HandOver();
      P.FlushSection();
      P.SectionList->Add(MakePageBreak(P.SectionList, P.Last()), P.TagIndex);
      P.OpenSection(nullptr, false, true);
      break;
    case ObjectSy:
      HandOver();
      if (P.LCh == CR) P.GetCh();
      break;
    case ASy:
      HandOver();
      P.DoAnchor();
      break;
    case AEndSy:
      HandOver();
      P.DoAEnd();
      break;
    case PSy:
      StartParagraph();
      break;
    case PEndSy:
      if (Para) {
        CloseParagraph();
        P.OpenSection(nullptr, true, true);
      }
      break;
    case FormSy:
      StartForm();
      break;
    case FormEndSy:
      EndForm();
      break;
    // A table or the end of a table cell closes the pre as well. The symbol stays in Sy, as Finish
    // reads past it only for the pre's end tag or at the end of the input.
    case PreEndSy: case TableSy: case THEndSy: case TDEndSy: case EofSy:
      return false;
    default:
      ReadInlineTag();
      break;
  }
  return true;
}

// Unlike DoBr this adds no break character, because ending the section already ends the line here.
// The entry serves only to read the page break properties.
void TnzoHtmlParser::TPreReader::ReadLineBreak() {
  HandOver();
  P.FlushSection();
  P.PushNewProp(BRSy, P.Attributes.get());
  bool Before = false, After = false, Intact = false;
  P.Last()->GetPageBreaks(Before, After, Intact);
  if (Before || After) P.SectionList->Add(MakePageBreak(P.SectionList, P.Last()), P.TagIndex);
  P.PopAProp(BRSy);
  P.OpenSection(nullptr, false, true);
  // The br has ended the line already; counting the line end behind it too would add an empty
  // line.
  if (P.LCh == CR) P.GetCh();
}

void TnzoHtmlParser::TPreReader::ReadImage() {
  HandOver();
  if (!P.Section) P.OpenSection(nullptr, false, true);
  P.PushNewProp(ImageSy, P.Attributes.get());
  AddImageToSection(P.Section.get(), P.Attributes.get(), P.SectionList, P.TagIndex, P.Last());
  P.PopAProp(ImageSy);
}

// A new paragraph closes the previous one. Before the first, an empty line is dropped, so that the
// paragraph does not follow a blank one.
void TnzoHtmlParser::TPreReader::StartParagraph() {
  if (Para) {
    CloseParagraph();
  } else {
    HandOver();
    DiscardOrFlush();
  }
  if (P.LCh == CR) P.GetCh();
  P.PushNewProp(PSy, P.Attributes.get());
  Para = P.AddBlock(std::make_unique<TnzoHtBlock>(P.SectionList, P.Attributes.get(), P.Last()));
  P.OpenSection(nullptr, true, true);
}

// An open paragraph is closed before a form starts, so a paragraph can lie inside a form but never
// around it. EndForm relies on this and closes the paragraph first.
void TnzoHtmlParser::TPreReader::StartForm() {
  if (Para) CloseParagraph();
  if (Form) {
    CloseForm();
  } else {
    HandOver();
    P.FlushSection();
  }
  P.PushNewProp(FormSy, P.Attributes.get());
  Form = P.AddBlock(std::make_unique<TnzoHtBlock>(P.SectionList, P.Attributes.get(), P.Last()));
  P.OpenSection(nullptr, true, true);
}

void TnzoHtmlParser::TPreReader::EndForm() {
  if (Para) CloseParagraph();
  if (Form) CloseForm();
  // CloseForm leaves no section open, so one is opened for the text that follows in the pre.
  if (!P.Section) P.OpenSection(nullptr, true, true);
}

void TnzoHtmlParser::TPreReader::ReadInlineTag() {
  // The collected text is handed over before the stack changes, so it keeps the font it was
  // written under.
  if (IsInlineStart(P.Sy)) {
    HandOver();
    if (P.FPropStack->Count() < MaxInlineStackDepth) {
      P.PushNewProp(P.Sy, P.Attributes.get());
      P.StartInlineBox();
    }
    if (P.Section) P.Section->ChangeFont(P.Last());
  } else if (IsInlineEnd(P.Sy)) {
    HandOver();
    P.PopAProp(EndSymbToSymb(P.Sy));
    if (P.Section) P.Section->ChangeFont(P.Last());
  }
}

void TnzoHtmlParser::TPreReader::Finish() {
  if (Form) {
    CloseForm();
  } else {
    HandOver();
    P.FlushSection();
  }
  // The empty lines left by a line end right after the start tag and right before the end tag.
  auto EmptyText = [](TnzoHtSectionBase* S) {
    auto* TS = dynamic_cast<TnzoHtSection*>(S);
    return TS && TS->Len == 0;
  };
  TnzoHtCellBasic* Cell = P.SectionList;
  // Under HtmlPreLineEnds an empty first line goes only if a line end followed the start tag
  // directly; otherwise it always goes. For a pre holding line end, a, line end, the sections are
  // empty, a and empty, and just the middle one remains.
  if (Cell && Cell->Count() > 0 && EmptyText(Cell->Items(0)) &&
      (LineEndAfterStartTag || !P.Document->Rules().HtmlPreLineEnds))
    Cell->Delete(0);
  if (Cell && Cell->Count() > 0 && EmptyText(Cell->Items(Cell->Count() - 1)))
    Cell->Delete(Cell->Count() - 1);
  P.Section.reset();
  while (P.PropStackIndex() >= PreIndex && P.PropStackIndex() >= 1) P.PopProp();
  P.SectionList = Block->OwnerCell();
  // Any other symbol that ended the pre is left for the caller, which may need it to start a table
  // or end a cell.
  if (P.Sy == PreEndSy || P.LCh == 0) P.Next();
}

// Has to run before anything that changes the font, the section or the cell, since the text in T
// belongs to the state before that change. T is empty afterwards in any case.
void TnzoHtmlParser::TPreReader::HandOver() {
  if (T.Count() > 0) {
    if (!P.Section) P.OpenSection(nullptr, false, true);
    if (P.Section) P.Section->AddTokenObj(T);
  }
  T.Clear();
}

void TnzoHtmlParser::TPreReader::DiscardOrFlush() {
  // Both the length and the buffer must be empty for a section to count as an empty line.
  if (P.Section && P.Section->Len == 0 && P.Section->BuffS.empty()) {
    P.Section->CheckFree();
    P.Section.reset();
  } else {
    P.FlushSection();
  }
}

// Leaves Section null and makes the cell around the paragraph current again; the caller decides
// which section or block comes next.
void TnzoHtmlParser::TPreReader::CloseParagraph() {
  HandOver();
  DiscardOrFlush();
  P.Section.reset();
  P.PopAProp(PSy);
  P.SectionList = Para->OwnerCell();
  Para = nullptr;
}

void TnzoHtmlParser::TPreReader::CloseForm() {
  if (P.Section) {
    HandOver();
    P.FlushSection();
  }
  P.Section.reset();
  P.PopAProp(FormSy);
  P.SectionList = Form->OwnerCell();
  Form = nullptr;
}

void TnzoHtmlParser::DoPre() {
  if (NestingTooDeep() || !SectionList) {
    Next();
    return;
  }
  TLevel Level(BlockLevel);
  // A reader serves one element and then goes away, so nothing is carried over from one pre to the
  // next.
  TPreReader(*this).Read();
}

// ---- plain text ------------------------------------------------------------------------------

void TnzoHtmlParser::DoText() {
  // No tags are recognized here: each character up to character 0 is text, and only a line end is
  // treated differently, by starting a new section.
  TnzoHtTokenObj T;
  auto HandOver = [&] {
    if (Section && T.Count() > 0) Section->AddTokenObj(T);
    T.Clear();
  };
  FlushSection();
  PushNewProp(PreSy, Attributes.get());
  TnzoHtBlock* Block = AddBlock(std::make_unique<TnzoHtBlock>(SectionList, Attributes.get(), Last()));
  OpenSection(nullptr, false, true);
  for (;;) {
    htChar C = LCh;
    if (C == 0) break;
    if (C == CR) {
      HandOver();
      FlushSection();
      OpenSection(nullptr, false, true);
    } else {
      T.AddUnicodeChar(C, SIndex());
      // A long line is passed on in pieces of 201 characters, which keeps T small. The pieces go
      // into the same section, so the line stays whole.
      if (T.Count() > 200) HandOver();
    }
    GetCh();
  }
  HandOver();
  FlushSection();
  Section.reset();
  PopAProp(PreSy);
  SectionList = Block->OwnerCell();
}

}  // namespace pagivo
