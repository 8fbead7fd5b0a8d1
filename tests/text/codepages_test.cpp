// The code page registries: name look-up, charsets, registration and the built-in content.
#include <gtest/gtest.h>

#include <set>

#include "common/strings.h"
#include "text/buffer.h"
#include "text/codepages.h"
#include "text/converters.h"

namespace pagivo {
namespace {

// Tests that change a registry put the built-in content back afterwards.
class Registry : public ::testing::Test {
 protected:
  // The registries are global: an entry removed or replaced by one test would otherwise change the
  // look-ups of the tests after it. Tests that only read them do without this fixture.
  void TearDown() override { ResetCodePageRegistries(); }
};

struct NameCase {
  const char16_t* name;
  // -1 when no name matches, which includes the empty string.
  int codePage;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const NameCase& C, std::ostream* Os) {
  for (const char16_t* P = C.name; *P; ++P) *Os << char(*P);
}

class NameLookup : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameLookup, FindsTheCodePage) {
  EXPECT_EQ(StrToCodePage(GetParam().name), GetParam().codePage) << HtToUtf8(htString(GetParam().name));
}

// The bare names test the direct look-up, which ignores case; the content-type values test the
// search for a name inside a longer text. "charset=ISO-8859-15" contains both iso-8859-1 and
// iso-8859-15, so stopping at the first hit could give 28591 instead of 28605.
const NameCase kNameCases[] = {
    {u"UTF-8", 65001},
    {u"utf8", 65001},
    {u"unicode", 1200},
    {u"Shift_JIS", 932},
    {u"cp437", 437},
    {u"437", 437},  // like every other OEM code page with a table, by its bare number
    {u"737", 737},
    {u"l5", 28599},
    {u"iso 8859-1", 28591},
    {u"_iso-2022-jp$sio", 50222},
    // Whole content-type values: the longest name that extends a shorter one wins.
    {u"text/html; charset=ISO-8859-15", 28605},
    {u"text/html; charset=iso-8859-1", 28591},
    {u"text/html; charset=windows-1251", 1251},
    {u"application/xhtml+xml; charset=GB18030", 54936},
    {u"text/html; charset=x-unknown", -1},
    {u"x-unknown", -1},
    {u"", -1},
};

INSTANTIATE_TEST_SUITE_P(All, NameLookup, ::testing::ValuesIn(kNameCases));

// 1 is also the answer for a code page without an entry, such as 12345, so it does not prove that
// an entry exists.
TEST(CharSets, CodePageToCharSet) {
  const std::pair<int, int> cases[] = {{1251, 204}, {932, 128}, {1252, 0},    {10000, 0},
                                       {57002, 1},  {12345, 1}, {70000, 1},   {-1, 1},
                                       {1, 255},    {2, 77},    {20866, 204}, {949, 129}};
  for (auto [cp, cs] : cases) EXPECT_EQ(CodePageToCharSet(cp), cs) << cp;
}

TEST(BuiltIn, EveryNameMapsToARegisteredCodePage) {
  TBuffConvInfoList* list = CodePageToUnicodeConverters();
  // The list is null once the registries are finalised, hence the check before it is used.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 162);
  std::set<int> codePages;
  for (int i = 0; i < list->Count(); ++i) {
    // insert reports false for a code page already seen. Look-ups go by this number, so two
    // entries for one code page would be ambiguous.
    EXPECT_TRUE(codePages.insert(list->Items(i)->CodePage()).second) << "twice";
    EXPECT_FALSE(list->Items(i)->Name().empty());
  }
  const auto* names = CodePageNames();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->size(), 408u);
  for (const auto& n : *names) {
    // A name leading to a code page without an entry would be decoded by the fallback class
    // without any error.
    EXPECT_TRUE(codePages.count(n->CodePage())) << HtToUtf8(htString(n->Name()));
    // Looks each name up in full, so a misplaced entry in the sorted part, or a name hidden by
    // another one, fails here.
    EXPECT_EQ(StrToCodePage(n->Name()), n->CodePage()) << HtToUtf8(htString(n->Name()));
  }
}

// Classes are compared, not decoded text. Unrelated code pages may share one: 1200 and 28591 both
// use the base class, and 0 uses the same class as code pages that are not registered.
TEST(BuiltIn, ConverterClassPerCodePage) {
  const std::pair<int, TBuffConverterClass> cases[] = {
      {1200, ConverterClassOf<TBuffConverter>()},
      {28591, ConverterClassOf<TBuffConverter>()},
      {0, ConverterClassOf<TBuffConvSingleByte>()},
      {28597, ConverterClassOf<TBuffConvSingleByte>()},
      {1252, ConverterClassOf<TBuffConvHighMap>()},
      {20866, ConverterClassOf<TBuffConvHighMap>()},
      {28592, ConverterClassOf<TBuffConvIsoMap>()},
      {29001, ConverterClassOf<TBuffConvSingleByteMap>()},
      {51949, ConverterClassOf<TBuffConvDoubleByte>()},
      {943, ConverterClassOf<TBuffConvShiftJis932>()},
      {936, ConverterClassOf<TBuffConvIBM936>()},
      {949, ConverterClassOf<TBuffConvHangeul949>()},
      {51950, ConverterClassOf<TBuffConvBig5CP950>()},
      {51932, ConverterClassOf<TBuffConvEUC_JP>()},
      {54936, ConverterClassOf<TBuffConvGB18030>()},
      {50222, ConverterClassOf<TBuffConvISO2022JP>()},
      {50225, ConverterClassOf<TBuffConvISO2022KR>()},
      {50227, ConverterClassOf<TBuffConvISO2022CN>()},
      {65000, ConverterClassOf<TBuffConvUTF7>()},
      {65001, ConverterClassOf<TBuffConvUTF8>()},
      {99999, ConverterClassOf<TBuffConvSingleByte>()},  // not registered: the -1 entry
  };
  for (auto [cp, cls] : cases) EXPECT_EQ(FindConverterClass(cp), cls) << cp;
}

TEST_F(Registry, NamesRegisteredLaterAreFoundAndRemoved) {
  RegisterCodePageName(u"MyCharset", 1252);
  EXPECT_EQ(StrToCodePage(u"mycharset"), 1252);  // the linear search ignores case
  // The substring scan lower-cases the text but not the entry: capitals never match there.
  EXPECT_EQ(StrToCodePage(u"text/html; charset=mycharset"), -1);
  // Removal ignores case as well: the entry was registered as "MyCharset".
  UnregisterCodePageName(u"MYCHARSET");
  EXPECT_EQ(StrToCodePage(u"mycharset"), -1);
  // A built-in name found through the substring scan is removed too; the shorter "koi8"
  // still occurs inside "koi8-r".
  size_t count = CodePageNames()->size();
  UnregisterCodePageName(u"charset=koi8-r");
  // Exactly one entry goes, the longest match koi8-r, and not koi8 along with it.
  EXPECT_EQ(CodePageNames()->size(), count - 1);
  for (const auto& n : *CodePageNames()) EXPECT_NE(n->Name(), u"koi8-r");
  // Still resolved, now through the shorter name, which leads to the same code page. That is why
  // the removal itself is checked by the count and the loop above.
  EXPECT_EQ(StrToCodePage(u"koi8-r"), 20866);
  // The binary search still works over the sorted part after a removal.
  EXPECT_EQ(StrToCodePage(u"LATIN1"), 28591);
  EXPECT_EQ(StrToCodePage(u"x-mac-ce"), 10029);
}

TEST_F(Registry, RegisteringAConverterReplacesTheEntry) {
  RegisterCodePageToUnicodeConverter(1252, ConverterClassOf<TBuffConvUTF8>(), u"mine", 5);
  EXPECT_EQ(FindConverterClass(1252), ConverterClassOf<TBuffConvUTF8>());
  EXPECT_EQ(CodePageToCharSet(1252), 5);
  // Unchanged, because the new registration took the place of the built-in entry for 1252.
  EXPECT_EQ(CodePageToUnicodeConverters()->Count(), 162);
  TBuffer b(std::string("\xC3\xA9"), 1252);
  // Two bytes give one character, so a buffer created now really uses the registered UTF-8 class.
  EXPECT_EQ(b.NextChar(), u'\u00E9');

  UnregisterCodePageToUnicodeConverter(1252);
  // Without its own entry 1252 is treated like an unknown code page: fallback class and character
  // set 1.
  EXPECT_EQ(FindConverterClass(1252), ConverterClassOf<TBuffConvSingleByte>());
  EXPECT_EQ(CodePageToCharSet(1252), 1);
  TBuffer platform(std::string("\x80"), 1252);  // now through the platform conversion
  EXPECT_EQ(platform.NextChar(), u'\u20AC');

  RegisterCodePageToUnicodeConverter(70000, ConverterClassOf<TBuffConvUTF8>(), u"new", 1);
  EXPECT_EQ(FindConverterClass(70000), ConverterClassOf<TBuffConvUTF8>());
}

TEST_F(Registry, WithoutTheFallbackEntryUnknownCodePagesReadAsLatin1) {
  // -1 is the key of the fallback entry, not a real code page.
  UnregisterCodePageToUnicodeConverter(-1);
  EXPECT_EQ(FindConverterClass(12345), nullptr);
  TBuffer b(std::string("\xE9"), 12345);
  // With no converter class to be found the buffer still reads: byte 0xE9 becomes the character of
  // the same value.
  EXPECT_EQ(b.NextChar(), u'\u00E9');
}

TEST_F(Registry, AfterFinalisationLookUpsFindNothing) {
  FinalizeCodePageRegistries();
  EXPECT_EQ(StrToCodePage(u"utf-8"), -1);
  EXPECT_EQ(CodePageToCharSet(1251), 1);
  // Registering after finalisation is ignored and does not bring the registry back, as the look-up
  // below shows. TearDown restores the content for the tests that follow.
  RegisterCodePageName(u"x", 1);
  EXPECT_EQ(StrToCodePage(u"x"), -1);
  EXPECT_EQ(CodePageToUnicodeConverters(), nullptr);
}

}  // namespace
}  // namespace pagivo
