/*
 * Checks the tables that turn upper-case element and attribute names into symbols, and the
 * functions that lead back from a symbol to its lower-case name or across a start and end pair.
 * Two conventions run through the cases: an element without an end tag carries CommandSy as its
 * end symbol, and an attribute name without an entry gives OtherAttribute. Sample names are looked
 * up first; later tests walk the whole tables for size, order and round trips, so adding an entry
 * also means changing the counts here.
 */
#include "markup/symbols.h"

#include <gtest/gtest.h>

#include "common/strings.h"

namespace pagivo {
namespace {

TEST(SymbolTables, EveryElementNameLooksUpToItsSymbols) {
  struct Case {
    const char* name;
    TElemSymb start, end;
  } cases[] = {
      {"BLOCKQUOTE", BlockQuoteSy, BlockQuoteEndSy}, {"H1", H1Sy, H1EndSy},
      {"NOBR", NoBrSy, NoBrEndSy},   {"?XML", XmlSy, CommandSy},
      {"!DOCTYPE", DocTypeSy, CommandSy}, {"TITLE", TitleElemSy, TitleEndSy},
      {"IMG", ImageSy, CommandSy},   {"LINK", LinkElemSy, CommandSy},
      {"COL", ColSy, CommandSy},     {"COLGROUP", ColGroupSy, ColGroupEndSy},
      {"A", ASy, AEndSy},            {"WBR", WbrSy, CommandSy},
      {"OPTION", OptionSy, OptionEndSy},
  };
  for (const Case& c : cases) {
    const TResWord* w = FindElement(htS(c.name));
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->Symbol, c.start) << c.name;
    EXPECT_EQ(w->EndSym, c.end) << c.name;
  }
  EXPECT_EQ(FindElement(htS("p")), nullptr);  // callers upper-case first
  EXPECT_EQ(FindElement(htS("BLINK")), nullptr);
}

TEST(SymbolTables, TablesHoldTheFullVocabularyInSortedOrder) {
  const auto& el = ElementNames();
  ASSERT_EQ(el.Count(), 104);
  // The comparison is strict, so a duplicate name fails as well as one out of order.
  for (int i = 1; i < el.Count(); ++i) EXPECT_LT(htCompareStr(el.Strings(i - 1), el.Strings(i)), 0);
  int noEnd = 0;
  for (const auto& it : el) noEnd += it.Obj->EndSym == CommandSy;
  EXPECT_EQ(noEnd, 18);
  const auto& at = AttributeNames();
  ASSERT_EQ(at.Count(), 95);
  for (int i = 1; i < at.Count(); ++i) EXPECT_LT(htCompareStr(at.Strings(i - 1), at.Strings(i)), 0);
}

TEST(SymbolTables, EveryElementSymbolButTheTokenKindsHasAName) {
  const TElemSymbSet unnamed{OtherChar, CommandSy, StringSy, EolSy, EofSy, liAloneSy};
  for (int s = 0; s < ElemSymbCount; ++s) {
    TElemSymb sym = static_cast<TElemSymb>(s);
    // Both sides have to agree: a symbol in the set that has a name fails just like one outside
    // the set that has none.
    EXPECT_EQ(SymbToStr(sym).empty(), unnamed.Contains(sym)) << ElemSymbIdent(sym);
  }
  // Starts at 1 because OtherAttribute has no name; it is checked on its own below.
  for (int s = 1; s < AttrSymbCount; ++s)
    EXPECT_FALSE(SymbToStr(static_cast<TAttrSymb>(s)).empty()) << AttrSymbIdent(static_cast<TAttrSymb>(s));
  EXPECT_EQ(SymbToStr(OtherAttribute), u"");
}

TEST(SymbolTables, AttributeNamesMapToTheirSymbols) {
  struct Case {
    const char* name;
    TAttrSymb sym;
  } cases[] = {
      {"CELLPADDING", CellPaddingSy}, {"ID", IDSy},         {"DIR", atDirSy},
      {"FRAME", FrameAttrSy},         {"HTTP-EQUIV", HttpEqSy}, {"LABEL", LabelAttrSy},
      {"SPAN", SpanAttrSy},           {"STYLE", StyleAttrSy}, {"WRAP", WrapSy},
      {"ACTION", ActionSy},           {"DATA", OtherAttribute}, {"href", OtherAttribute},
  };
  for (const Case& c : cases) EXPECT_EQ(FindAttribute(htS(c.name)), c.sym) << c.name;
  EXPECT_EQ(SymbToStr(HttpEqSy), u"http-equiv");
  EXPECT_EQ(SymbToStr(atDirSy), u"dir");
}

TEST(SymbolTables, StartAndEndSymbolsPairUp) {
  EXPECT_EQ(SymbToStr(TitleEndSy), u"title");
  EXPECT_EQ(EndSymbToStr(ImageSy), u"img");
  EXPECT_EQ(EndSymbFromSymb(BRSy), CommandSy);
  EXPECT_EQ(EndSymbFromSymb(TDSy), TDEndSy);
  // A symbol that is already on the wanted side comes back unchanged, here and for TDSy below.
  EXPECT_EQ(EndSymbFromSymb(TDEndSy), TDEndSy);
  EXPECT_EQ(EndSymbToSymb(TDEndSy), TDSy);
  EXPECT_EQ(EndSymbToSymb(TDSy), TDSy);
  EXPECT_EQ(EndSymbToSymb(liAloneSy), CommandSy);
  EXPECT_EQ(EndSymbToSymb(StringSy), CommandSy);
  EXPECT_EQ(EndSymbFromSymb(EofSy), CommandSy);
  // Every end symbol of the table maps back to its start symbol.
  for (const auto& it : ElementNames()) {
    // CommandSy is shared by the 18 elements without an end tag, so it can't lead back to a single
    // start symbol.
    if (it.Obj->EndSym != CommandSy) {
      EXPECT_EQ(EndSymbToSymb(it.Obj->EndSym), it.Obj->Symbol);
    }
  }
}

TEST(SymbolTables, IdentifiersNameTheSymbols) {
  EXPECT_STREQ(ElemSymbIdent(PSy), "PSy");
  EXPECT_STREQ(ElemSymbIdent(OptionEndSy), "OptionEndSy");
  EXPECT_STREQ(AttrSymbIdent(WrapSy), "WrapSy");
}

}  // namespace
}  // namespace pagivo
