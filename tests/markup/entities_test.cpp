#include "markup/entities.h"

#include <gtest/gtest.h>

#include "common/strings.h"

namespace pagivo {
namespace {

struct RefCase {
  const char* in;
  const char16_t* out;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const RefCase& C, std::ostream* Os) { *Os << ::testing::PrintToString(C.in); }

class ReplaceEntitiesTest : public testing::TestWithParam<RefCase> {};

TEST_P(ReplaceEntitiesTest, DecodesAsDocumentsExpect) {
  EXPECT_EQ(ReplaceEntities(htS(GetParam().in), 1252), GetParam().out) << GetParam().in;
}

INSTANTIATE_TEST_SUITE_P(
    References, ReplaceEntitiesTest,
    testing::Values(
        // named, with and without the semicolon
        RefCase{"&amp;", u"&"}, RefCase{"&amp", u"&"}, RefCase{"&amp x", u"& x"},
        RefCase{"&hellip;", u"\u2026"}, RefCase{"&hellip", u"&hellip"},
        RefCase{"&copy 2024", u"\u00A9 2024"}, RefCase{"&alpha", u"&alpha"},
        RefCase{"&apos;", u"\u2019"}, RefCase{"&euro;", u"\u20AC"}, RefCase{"&Yuml;", u"\u0178"},
        // names are matched with their letter case
        RefCase{"&Amp;", u"&Amp;"}, RefCase{"&AMP;", u"&AMP;"},
        // an unknown name falls back to its longest known prefix; the ';' is then plain text
        RefCase{"&notit;", u"\u00ACit;"}, RefCase{"&regular", u"\u00AEular"},
        RefCase{"&xyz;", u"&xyz;"}, RefCase{"& b", u"& b"}, RefCase{"a&", u"a&"},
        // at most 11 letters make a name
        RefCase{"&abcdefghijkl;", u"&abcdefghijkl;"}, RefCase{"&thetasymbol;", u"\u03D1bol;"},
        // numeric
        RefCase{"&#65;", u"A"}, RefCase{"&#x41;", u"A"}, RefCase{"&#X41", u"A"},
        RefCase{"&#65B", u"AB"}, RefCase{"&#;", u"&#;"}, RefCase{"&#xg;", u"&#xg;"},
        RefCase{"&#", u"&#"}, RefCase{"&#9;", u" "}, RefCase{"&#10;&#13;", u"  "},
        RefCase{"&#7;", u"?"}, RefCase{"&#0;", u"?"}, RefCase{"&#8364;", u"\u20AC"},
        // values above U+FFFF keep their low 16 bits
        RefCase{"&#x10041;", u"A"},
        // ... and low bits below 32 still follow the control-character rule
        RefCase{"&#65536;", u"?"}, RefCase{"&#x10009;", u" "},
        // the accumulator saturates instead of wrapping round to a small value
        RefCase{"&#4294967361;", u"\uFFFF"}, RefCase{"&#x100000041;", u"\uFFFF"},
        RefCase{"&#99999999999999999999999999;x", u"\uFFFFx"}));

TEST(CharacterReferences, NumericC1RangeGoesThroughTheCodePage) {
  EXPECT_EQ(ReplaceEntities(u"&#150;", 1252), u"\u2013");
  EXPECT_EQ(ReplaceEntities(u"&#128;", 1252), u"\u20AC");
  EXPECT_EQ(ReplaceEntities(u"&#127;", 1252), u"\u007F");
  EXPECT_EQ(ReplaceEntities(u"&#129;", 1252), u"\u0081");  // undefined in 1252: the value
  // Only numeric references: the named table is read as it stands.
  EXPECT_EQ(ReplaceEntities(u"&#x96;", 1251), u"\u2013");
  // Code pages in which a lone byte is no character keep the value itself.
  EXPECT_EQ(ReplaceEntities(u"&#150;", 65001), u"\u0096");
  EXPECT_EQ(ReplaceEntities(u"&#150;", 1200), u"\u0096");
}

TEST(CharacterReferences, EntityTableHoldsTheHtmlSet) {
  const auto& list = Entities();
  ASSERT_EQ(list.Count(), 253);
  for (int i = 1; i < list.Count(); ++i)
    EXPECT_LT(htCompareStr(list.Strings(i - 1), list.Strings(i)), 0);
  struct Case {
    const char* name;
    int32_t value;
  } cases[] = {{"nbsp", 160}, {"yuml", 255}, {"fnof", 402}, {"Omega", 937}, {"piv", 982},
               {"weierp", 8472}, {"crarr", 8629}, {"sdot", 8901}, {"lang", 9001},
               {"diams", 9830}, {"quot", 34}, {"lt", 60}, {"OElig", 338}, {"rlm", 8207},
               {"euro", 8364}};
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_TRUE(FindEntity(htS(c.name), v)) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
}

}  // namespace
}  // namespace pagivo
