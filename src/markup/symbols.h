// The vocabulary of the HTML reader: element symbols (which double as token kinds), attribute
// symbols, and the sorted look-up tables that turn tag and attribute names into symbols.
#pragma once

#include "common/set.h"
#include "common/string_list.h"
#include "common/types.h"

namespace pagivo {

// Element symbols. The order matters: symbols are kept in sets and compared as ranges.
// The first five are token kinds; liAloneSy is the tree builder's list item outside a list.
#define PAGIVO_ELEM_SYMBOLS(X) \
  X(OtherChar) X(CommandSy) X(StringSy) X(EolSy) X(EofSy) X(XmlSy) X(DocTypeSy) X(HtmlSy) \
  X(HeadSy) X(HtmlEndSy) X(HeadEndSy) X(FrameSetSy) X(FrameSetEndSy) X(FrameSy) X(NoFramesSy) \
  X(NoFramesEndSy) X(TitleElemSy) X(TitleEndSy) X(BaseSy) X(LinkElemSy) X(MetaSy) X(StyleSy) \
  X(StyleEndSy) X(ScriptSy) X(ScriptEndSy) X(BaseFontSy) X(BgSoundSy) X(HRSy) X(BRSy) X(ImageSy) \
  X(PanelSy) X(IFrameSy) X(IFrameEndSy) X(ProgressSy) X(ProgressEndSy) X(MeterSy) X(MeterEndSy) \
  X(MapSy) X(MapEndSy) X(AreaSy) X(PageSy) X(ObjectSy) X(ObjectEndSy) X(ParamSy) X(SpanSy) \
  X(NoBrSy) X(SpanEndSy) X(NoBrEndSy) X(WbrSy) X(FontSy) X(BSy) X(ISy) X(SSy) X(StrikeSy) X(USy) \
  X(SubSy) X(SupSy) X(BigSy) X(SmallSy) X(TTSy) X(FontEndSy) X(BEndSy) X(IEndSy) X(SEndSy) \
  X(StrikeEndSy) X(UEndSy) X(SubEndSy) X(SupEndSy) X(BigEndSy) X(SmallEndSy) X(TTEndSy) X(EmSy) \
  X(StrongSy) X(CodeSy) X(KbdSy) X(SampSy) X(CiteSy) X(VarSy) X(AbbrSy) X(AcronymSy) X(DfnSy) \
  X(EmEndSy) X(StrongEndSy) X(CodeEndSy) X(KbdEndSy) X(SampEndSy) X(CiteEndSy) X(VarEndSy) \
  X(AbbrEndSy) X(AcronymEndSy) X(DfnEndSy) X(DelSy) X(InsSy) X(MarkSy) X(TimeSy) X(DelEndSy) \
  X(InsEndSy) X(MarkEndSy) X(TimeEndSy) X(ASy) X(AEndSy) X(BodySy) X(PSy) X(DivSy) X(CenterSy) \
  X(BodyEndSy) X(PEndSy) X(DivEndSy) X(CenterEndSy) X(ArticleSy) X(SectionSy) X(MainSy) X(NavSy) \
  X(AsideSy) X(ArticleEndSy) X(SectionEndSy) X(MainEndSy) X(NavEndSy) X(AsideEndSy) X(H1Sy) \
  X(H2Sy) X(H3Sy) X(H4Sy) X(H5Sy) X(H6Sy) X(H1EndSy) X(H2EndSy) X(H3EndSy) X(H4EndSy) X(H5EndSy) \
  X(H6EndSy) X(HGroupSy) X(HeaderSy) X(FooterSy) X(AddressSy) X(BlockQuoteSy) X(PreSy) \
  X(HGroupEndSy) X(HeaderEndSy) X(FooterEndSy) X(AddressEndSy) X(BlockQuoteEndSy) X(PreEndSy) \
  X(OLSy) X(LISy) X(ULSy) X(DirSy) X(MenuSy) X(DLSy) X(DDSy) X(DTSy) X(OLEndSy) X(LIEndSy) \
  X(ULEndSy) X(DirEndSy) X(MenuEndSy) X(DLEndSy) X(DDEndSy) X(DTEndSy) X(liAloneSy) X(TableSy) \
  X(TableEndSy) X(ColGroupSy) X(ColGroupEndSy) X(ColSy) X(CaptionSy) X(CaptionEndSy) X(THeadSy) \
  X(TBodySy) X(TFootSy) X(THeadEndSy) X(TBodyEndSy) X(TFootEndSy) X(TRSy) X(TREndSy) X(THSy) \
  X(TDSy) X(THEndSy) X(TDEndSy) X(FormSy) X(FormEndSy) X(FieldsetSy) X(FieldsetEndSy) X(LegendSy) \
  X(LegendEndSy) X(LabelSy) X(LabelEndSy) X(TextAreaSy) X(SelectSy) X(OptionSy) X(ButtonSy) \
  X(ButtonEndSy) X(InputSy) X(TextAreaEndSy) X(SelectEndSy) X(OptionEndSy)

#define PAGIVO_SYMBOL_ITEM(name) name,
enum TElemSymb { PAGIVO_ELEM_SYMBOLS(PAGIVO_SYMBOL_ITEM) };
#undef PAGIVO_SYMBOL_ITEM
constexpr int ElemSymbCount = OptionEndSy + 1;
static_assert(ElemSymbCount == 196);

#define PAGIVO_ATTR_SYMBOLS(X) \
  X(OtherAttribute) X(ActionSy) X(ActiveSy) X(AlignSy) X(AltSy) X(BackgroundSy) X(BGColorSy) \
  X(BGPropertiesSy) X(BorderSy) X(BorderColorSy) X(BorderColorDarkSy) X(BorderColorLightSy) \
  X(CellPaddingSy) X(CellSpacingSy) X(CharSetSy) X(CheckBoxSy) X(CheckedSy) X(ClassSy) X(ClearSy) \
  X(ColorSy) X(ColsSy) X(ColSpanSy) X(ContentSy) X(CoordsSy) X(atDirSy) X(DisabledSy) \
  X(EncodingSy) X(EncTypeSy) X(FaceSy) X(FrameAttrSy) X(FrameBorderSy) X(HeightSy) X(HighSy) \
  X(HrefSy) X(HSpaceSy) X(HttpEqSy) X(IDSy) X(IsMapSy) X(LabelAttrSy) X(LanguageSy) \
  X(LeftMarginSy) X(LinkSy) X(LoopSy) X(LowSy) X(MarginHeightSy) X(MarginWidthSy) X(MaxSy) \
  X(MaxLengthSy) X(MediaSy) X(MethodSy) X(MinSy) X(MultipleSy) X(NameSy) X(NoHrefSy) \
  X(NoResizeSy) X(NoShadeSy) X(NoWrapSy) X(OLinkSy) X(OnBlurSy) X(OnChangeSy) X(OnClickSy) \
  X(OnFocusSy) X(OptimumSy) X(PlaceholderSy) X(PlainSy) X(RadioSy) X(RatioSy) X(ReadonlySy) \
  X(RelSy) X(RevSy) X(RowsSy) X(RowSpanSy) X(RulesSy) X(ScrollingSy) X(SelectedSy) X(ShapeSy) \
  X(SizeSy) X(SpanAttrSy) X(SpellCheckSy) X(SrcSy) X(StartSy) X(StyleAttrSy) X(TabIndexSy) \
  X(TargetSy) X(TextSy) X(TitleSy) X(TopMarginSy) X(TypeSy) X(UseMapSy) X(VAlignSy) X(ValueSy) \
  X(VersionSy) X(VLinkSy) X(VSpaceSy) X(WidthSy) X(WrapSy)

#define PAGIVO_SYMBOL_ITEM(name) name,
enum TAttrSymb { PAGIVO_ATTR_SYMBOLS(PAGIVO_SYMBOL_ITEM) };
#undef PAGIVO_SYMBOL_ITEM
constexpr int AttrSymbCount = WrapSy + 1;
static_assert(AttrSymbCount == 96);

using TElemSymbSet = TSet<TElemSymb, ElemSymbCount>;
using TAttrSymbSet = TSet<TAttrSymb, AttrSymbCount>;

// An entry of the element table: the upper-case tag name, its start symbol and its end symbol
// (CommandSy for elements without an end tag).
struct TResWord {
  htString Name;
  TElemSymb Symbol = CommandSy;
  TElemSymb EndSym = CommandSy;
};
using PResWord = TResWord*;

// An entry of the attribute table: the upper-case attribute name and its symbol.
struct TSymbolRec {
  htString Name;
  TAttrSymb Value = OtherAttribute;
};
using PSymbol = TSymbolRec*;

// The process-wide tables, built on first use, sorted and case-sensitive. Callers upper-case
// tag and attribute names before looking them up.
const TStringListT<TResWord>& ElementNames();
const TStringListT<TSymbolRec>& AttributeNames();

// Look-ups over the tables; the name must already be upper case. nullptr when unknown.
const TResWord* FindElement(const htString& UpperName);
// OtherAttribute when the name is not an attribute of the table.
TAttrSymb FindAttribute(const htString& UpperName);

// Lower-case tag name owning Sym as start or end symbol; empty for token kinds and liAloneSy.
htString SymbToStr(TElemSymb Sym);
htString EndSymbToStr(TElemSymb Sym);
// Lower-case attribute name; empty for OtherAttribute.
htString SymbToStr(TAttrSymb Sym);
// The start symbol of the entry owning Sym (a start symbol gives itself); CommandSy when none.
TElemSymb EndSymbToSymb(TElemSymb Sym);
// The end symbol of the entry owning Sym; CommandSy when none or the element has no end tag.
TElemSymb EndSymbFromSymb(TElemSymb Sym);
// Stores the lower-cased Name as the symbol's name (used while the tables are built).
void SetSymbolName(TElemSymb Sym, const htString& Name);
void SetSymbolName(TAttrSymb Sym, const htString& Name);

// The identifier of a symbol as written in code ("PSy", "StringSy", "HrefSy"), for dumps and
// test messages.
const char* ElemSymbIdent(TElemSymb Sym);
const char* AttrSymbIdent(TAttrSymb Sym);

}  // namespace pagivo
