/*
 * Maps upper-case tag and attribute names to symbols, and symbols back to lower-case names and
 * start or end partners. Constant arrays hold the vocabulary; the first call that needs the tables
 * copies them into sorted lists and fills arrays indexed by symbol. Name look-ups search the
 * sorted lists, while symbol look-ups check the range and then index an array directly. All of
 * them share one SymbolTables object, whose stored symbol names SetSymbolName can replace later.
 */
#include "markup/symbols.h"

#include <array>

namespace pagivo {

namespace {

// One row of the constant element list. CommandSy as EndSym marks an element without an end tag,
// and the table constructor and the partner look-ups depend on that marker.
struct ElementEntry {
  const char* Name;
  TElemSymb Symbol, EndSym;
};

// The 104 elements the reader knows, with their start and end symbols.
constexpr ElementEntry kElements[] = {
    {"!DOCTYPE", DocTypeSy, CommandSy},   {"?XML", XmlSy, CommandSy},
    {"A", ASy, AEndSy},                   {"ABBR", AbbrSy, AbbrEndSy},
    {"ACRONYM", AcronymSy, AcronymEndSy}, {"ADDRESS", AddressSy, AddressEndSy},
    {"AREA", AreaSy, CommandSy},          {"ARTICLE", ArticleSy, ArticleEndSy},
    {"ASIDE", AsideSy, AsideEndSy},       {"B", BSy, BEndSy},
    {"BASE", BaseSy, CommandSy},          {"BASEFONT", BaseFontSy, CommandSy},
    {"BGSOUND", BgSoundSy, CommandSy},    {"BIG", BigSy, BigEndSy},
    {"BLOCKQUOTE", BlockQuoteSy, BlockQuoteEndSy},
    {"BODY", BodySy, BodyEndSy},          {"BR", BRSy, CommandSy},
    {"BUTTON", ButtonSy, ButtonEndSy},    {"CAPTION", CaptionSy, CaptionEndSy},
    {"CENTER", CenterSy, CenterEndSy},    {"CITE", CiteSy, CiteEndSy},
    {"CODE", CodeSy, CodeEndSy},          {"COL", ColSy, CommandSy},
    {"COLGROUP", ColGroupSy, ColGroupEndSy},
    {"DD", DDSy, DDEndSy},                {"DEL", DelSy, DelEndSy},
    {"DFN", DfnSy, DfnEndSy},             {"DIR", DirSy, DirEndSy},
    {"DIV", DivSy, DivEndSy},             {"DL", DLSy, DLEndSy},
    {"DT", DTSy, DTEndSy},                {"EM", EmSy, EmEndSy},
    {"FIELDSET", FieldsetSy, FieldsetEndSy},
    {"FONT", FontSy, FontEndSy},          {"FOOTER", FooterSy, FooterEndSy},
    {"FORM", FormSy, FormEndSy},          {"FRAME", FrameSy, CommandSy},
    {"FRAMESET", FrameSetSy, FrameSetEndSy},
    {"H1", H1Sy, H1EndSy},                {"H2", H2Sy, H2EndSy},
    {"H3", H3Sy, H3EndSy},                {"H4", H4Sy, H4EndSy},
    {"H5", H5Sy, H5EndSy},                {"H6", H6Sy, H6EndSy},
    {"HEAD", HeadSy, HeadEndSy},          {"HEADER", HeaderSy, HeaderEndSy},
    {"HGROUP", HGroupSy, HGroupEndSy},    {"HR", HRSy, CommandSy},
    {"HTML", HtmlSy, HtmlEndSy},          {"I", ISy, IEndSy},
    {"IFRAME", IFrameSy, IFrameEndSy},    {"IMG", ImageSy, CommandSy},
    {"INPUT", InputSy, CommandSy},        {"INS", InsSy, InsEndSy},
    {"KBD", KbdSy, KbdEndSy},             {"LABEL", LabelSy, LabelEndSy},
    {"LEGEND", LegendSy, LegendEndSy},    {"LI", LISy, LIEndSy},
    {"LINK", LinkElemSy, CommandSy},      {"MAIN", MainSy, MainEndSy},
    {"MAP", MapSy, MapEndSy},             {"MARK", MarkSy, MarkEndSy},
    {"MENU", MenuSy, MenuEndSy},          {"META", MetaSy, CommandSy},
    {"METER", MeterSy, MeterEndSy},       {"NAV", NavSy, NavEndSy},
    {"NOBR", NoBrSy, NoBrEndSy},          {"NOFRAMES", NoFramesSy, NoFramesEndSy},
    {"OBJECT", ObjectSy, ObjectEndSy},    {"OL", OLSy, OLEndSy},
    {"OPTION", OptionSy, OptionEndSy},    {"P", PSy, PEndSy},
    {"PAGE", PageSy, CommandSy},          {"PANEL", PanelSy, CommandSy},
    {"PARAM", ParamSy, CommandSy},        {"PRE", PreSy, PreEndSy},
    {"PROGRESS", ProgressSy, ProgressEndSy},
    {"S", SSy, SEndSy},                   {"SAMP", SampSy, SampEndSy},
    {"SCRIPT", ScriptSy, ScriptEndSy},    {"SECTION", SectionSy, SectionEndSy},
    {"SELECT", SelectSy, SelectEndSy},    {"SMALL", SmallSy, SmallEndSy},
    {"SPAN", SpanSy, SpanEndSy},          {"STRIKE", StrikeSy, StrikeEndSy},
    {"STRONG", StrongSy, StrongEndSy},    {"STYLE", StyleSy, StyleEndSy},
    {"SUB", SubSy, SubEndSy},             {"SUP", SupSy, SupEndSy},
    {"TABLE", TableSy, TableEndSy},       {"TBODY", TBodySy, TBodyEndSy},
    {"TD", TDSy, TDEndSy},                {"TEXTAREA", TextAreaSy, TextAreaEndSy},
    {"TFOOT", TFootSy, TFootEndSy},       {"TH", THSy, THEndSy},
    {"THEAD", THeadSy, THeadEndSy},       {"TIME", TimeSy, TimeEndSy},
    {"TITLE", TitleElemSy, TitleEndSy},   {"TR", TRSy, TREndSy},
    {"TT", TTSy, TTEndSy},                {"U", USy, UEndSy},
    {"UL", ULSy, ULEndSy},                {"VAR", VarSy, VarEndSy},
    {"WBR", WbrSy, CommandSy},
};
// Adding or removing an element means changing this count as well. It checks only the number of
// rows, not that each symbol appears once.
static_assert(std::size(kElements) == 104);

// One row of the constant attribute list. Both symbol enums are unscoped and share a namespace, so
// an attribute named like an element needs its own identifier: the LINK tag is LinkElemSy and the
// LINK attribute LinkSy.
struct AttributeEntry {
  const char* Name;
  TAttrSymb Value;
};

constexpr AttributeEntry kAttributes[] = {
    {"ACTION", ActionSy}, {"ACTIVE", ActiveSy}, {"ALIGN", AlignSy}, {"ALT", AltSy},
    {"BACKGROUND", BackgroundSy}, {"BGCOLOR", BGColorSy}, {"BGPROPERTIES", BGPropertiesSy},
    {"BORDER", BorderSy}, {"BORDERCOLOR", BorderColorSy}, {"BORDERCOLORDARK", BorderColorDarkSy},
    {"BORDERCOLORLIGHT", BorderColorLightSy}, {"CELLPADDING", CellPaddingSy},
    {"CELLSPACING", CellSpacingSy}, {"CHARSET", CharSetSy}, {"CHECKBOX", CheckBoxSy},
    {"CHECKED", CheckedSy}, {"CLASS", ClassSy}, {"CLEAR", ClearSy}, {"COLOR", ColorSy},
    {"COLS", ColsSy}, {"COLSPAN", ColSpanSy}, {"CONTENT", ContentSy}, {"COORDS", CoordsSy},
    {"DIR", atDirSy}, {"DISABLED", DisabledSy}, {"ENCODING", EncodingSy}, {"ENCTYPE", EncTypeSy},
    {"FACE", FaceSy}, {"FRAME", FrameAttrSy}, {"FRAMEBORDER", FrameBorderSy},
    {"HEIGHT", HeightSy}, {"HIGH", HighSy}, {"HREF", HrefSy}, {"HSPACE", HSpaceSy},
    {"HTTP-EQUIV", HttpEqSy}, {"ID", IDSy}, {"ISMAP", IsMapSy}, {"LABEL", LabelAttrSy},
    {"LANGUAGE", LanguageSy}, {"LEFTMARGIN", LeftMarginSy}, {"LINK", LinkSy}, {"LOOP", LoopSy},
    {"LOW", LowSy}, {"MARGINHEIGHT", MarginHeightSy}, {"MARGINWIDTH", MarginWidthSy},
    {"MAX", MaxSy}, {"MAXLENGTH", MaxLengthSy}, {"MEDIA", MediaSy}, {"METHOD", MethodSy},
    {"MIN", MinSy}, {"MULTIPLE", MultipleSy}, {"NAME", NameSy}, {"NOHREF", NoHrefSy},
    {"NORESIZE", NoResizeSy}, {"NOSHADE", NoShadeSy}, {"NOWRAP", NoWrapSy}, {"OLINK", OLinkSy},
    {"ONBLUR", OnBlurSy}, {"ONCHANGE", OnChangeSy}, {"ONCLICK", OnClickSy},
    {"ONFOCUS", OnFocusSy}, {"OPTIMUM", OptimumSy}, {"PLACEHOLDER", PlaceholderSy},
    {"PLAIN", PlainSy}, {"RADIO", RadioSy}, {"RATIO", RatioSy}, {"READONLY", ReadonlySy},
    {"REL", RelSy}, {"REV", RevSy}, {"ROWS", RowsSy}, {"ROWSPAN", RowSpanSy},
    {"RULES", RulesSy}, {"SCROLLING", ScrollingSy}, {"SELECTED", SelectedSy},
    {"SHAPE", ShapeSy}, {"SIZE", SizeSy}, {"SPAN", SpanAttrSy}, {"SPELLCHECK", SpellCheckSy},
    {"SRC", SrcSy}, {"START", StartSy}, {"STYLE", StyleAttrSy}, {"TABINDEX", TabIndexSy},
    {"TARGET", TargetSy}, {"TEXT", TextSy}, {"TITLE", TitleSy}, {"TOPMARGIN", TopMarginSy},
    {"TYPE", TypeSy}, {"USEMAP", UseMapSy}, {"VALIGN", VAlignSy}, {"VALUE", ValueSy},
    {"VERSION", VersionSy}, {"VLINK", VLinkSy}, {"VSPACE", VSpaceSy}, {"WIDTH", WidthSy},
    {"WRAP", WrapSy},
};
// One less than AttrSymbCount, because OtherAttribute stands for names outside the table and has
// no row.
static_assert(std::size(kAttributes) == 95);

// Expands the same lists that define the enums, turning each symbol into its quoted identifier.
// Position and enum value therefore agree by construction, and a symbol added to a list gets its
// text here without further work.
#define PAGIVO_SYMBOL_NAME(name) #name,
constexpr const char* kElemIdents[] = {PAGIVO_ELEM_SYMBOLS(PAGIVO_SYMBOL_NAME)};
constexpr const char* kAttrIdents[] = {PAGIVO_ATTR_SYMBOLS(PAGIVO_SYMBOL_NAME)};
#undef PAGIVO_SYMBOL_NAME
// The symbol counts are taken from the last enumerator, so a symbol appended after OptionEndSy or
// WrapSy without adjusting the count is caught at compile time.
static_assert(std::size(kElemIdents) == ElemSymbCount);
static_assert(std::size(kAttrIdents) == AttrSymbCount);

// Everything built at start-up: the two sorted tables, the names of the symbols and, for every
// element symbol, the position of the table entry that owns it.
struct SymbolTables {
  TStringListT<TResWord> Elements{true, true, true};
  TStringListT<TSymbolRec> Attributes{true, true, true};
  std::array<htString, ElemSymbCount> ElemNames;
  std::array<htString, AttrSymbCount> AttrNames;
  // Indexed by start or end symbol, giving a position in Elements, or -1 when no element owns the
  // symbol. The positions hold only while Elements stays unchanged after construction.
  std::array<int, ElemSymbCount> EntryIndex;

  SymbolTables() {
    // The token kinds OtherChar, CommandSy, StringSy, EolSy and EofSy keep this -1, and so does
    // liAloneSy.
    EntryIndex.fill(-1);
    for (const ElementEntry& e : kElements) {
      htString name = htS(e.Name);
      Elements.AddObject(name, new TResWord{name, e.Symbol, e.EndSym});
    }
    // A second pass is needed because adding to a sorted list can shift earlier entries; positions
    // are final only once every element is in. For P at position i, both PSy and PEndSy get index
    // i and the name "p".
    for (int i = 0; i < Elements.Count(); ++i) {
      const TResWord* w = Elements.Objects(i);
      EntryIndex[w->Symbol] = i;
      ElemNames[w->Symbol] = htLowerCase(w->Name);
      // Without this test, each element lacking an end tag would write its own index and name
      // under CommandSy, and CommandSy would end up as "wbr", the last such element.
      if (w->EndSym != CommandSy) {
        EntryIndex[w->EndSym] = i;
        ElemNames[w->EndSym] = htLowerCase(w->Name);
      }
    }
    for (const AttributeEntry& a : kAttributes) {
      htString name = htS(a.Name);
      Attributes.AddObject(name, new TSymbolRec{name, a.Value});
      AttrNames[a.Value] = htLowerCase(name);
    }
  }
};

// The function-local static is built on the first call, and the language makes concurrent first
// calls wait for it. The SymbolTables constructor must not call this function, even indirectly,
// since re-entering the initialisation is undefined.
SymbolTables& Tables() {
  static SymbolTables t;
  return t;
}

// Guards the array accesses below against values cast from an integer outside the enum.
bool ValidElem(TElemSymb s) { return s >= 0 && s < ElemSymbCount; }
bool ValidAttr(TAttrSymb s) { return s >= 0 && s < AttrSymbCount; }

}  // namespace

const TStringListT<TResWord>& ElementNames() { return Tables().Elements; }
const TStringListT<TSymbolRec>& AttributeNames() { return Tables().Attributes; }

// The result points into the shared table and is not the caller's to free. Case is not folded
// here, so "p" finds nothing where "P" finds the paragraph entry.
const TResWord* FindElement(const htString& UpperName) {
  int i;
  const auto& list = Tables().Elements;
  return list.Find(UpperName, i) ? list.Objects(i) : nullptr;
}

TAttrSymb FindAttribute(const htString& UpperName) {
  int i;
  const auto& list = Tables().Attributes;
  return list.Find(UpperName, i) ? list.Objects(i)->Value : OtherAttribute;
}

htString SymbToStr(TElemSymb Sym) { return ValidElem(Sym) ? Tables().ElemNames[Sym] : htString(); }
// Needs no search of its own, because the constructor stores the tag name under the end symbol as
// well as the start symbol.
htString EndSymbToStr(TElemSymb Sym) { return SymbToStr(Sym); }
htString SymbToStr(TAttrSymb Sym) { return ValidAttr(Sym) ? Tables().AttrNames[Sym] : htString(); }

// Accepts either half of a pair: PEndSy and PSy both give PSy, and BRSy gives itself. StringSy has
// index -1 and gives CommandSy, as does a value out of range.
TElemSymb EndSymbToSymb(TElemSymb Sym) {
  if (!ValidElem(Sym)) return CommandSy;
  int i = Tables().EntryIndex[Sym];
  return i < 0 ? CommandSy : Tables().Elements.Objects(i)->Symbol;
}

// PSy and PEndSy both give PEndSy. CommandSy has two meanings here: BRSy reaches it through its
// entry, which has no end tag, while StringSy has no entry at all.
TElemSymb EndSymbFromSymb(TElemSymb Sym) {
  if (!ValidElem(Sym)) return CommandSy;
  int i = Tables().EntryIndex[Sym];
  return i < 0 ? CommandSy : Tables().Elements.Objects(i)->EndSym;
}

// Replaces the name of this one symbol only: the partner start or end symbol keeps its own, and
// the entry that FindElement searches is untouched. A symbol out of range is ignored.
void SetSymbolName(TElemSymb Sym, const htString& Name) {
  if (ValidElem(Sym)) Tables().ElemNames[Sym] = htLowerCase(Name);
}

void SetSymbolName(TAttrSymb Sym, const htString& Name) {
  if (ValidAttr(Sym)) Tables().AttrNames[Sym] = htLowerCase(Name);
}

// Returns string literals, so the pointer stays valid for the whole run and the call does not
// build the tables. A value out of range gives "?" rather than null, which lets callers print the
// result directly.
const char* ElemSymbIdent(TElemSymb Sym) { return ValidElem(Sym) ? kElemIdents[Sym] : "?"; }
const char* AttrSymbIdent(TAttrSymb Sym) { return ValidAttr(Sym) ? kAttrIdents[Sym] : "?"; }

}  // namespace pagivo
