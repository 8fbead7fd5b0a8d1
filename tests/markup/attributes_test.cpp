/*
 * Checks how attribute text becomes a number and how an attribute list derives, finds, caches and
 * copies its values. The list tests build their input through one helper, which fills in names and
 * leaves numbers and code pages at 0. The number tests need no list.
 */
#include "markup/attributes.h"

#include <gtest/gtest.h>

#include "common/strings.h"

namespace pagivo {
namespace {

TEST(AttributeNumber, ReadsValuesAsDocumentsWriteThem) {
  // Ties go to the even neighbour (2.5 gives 2, 3.5 gives 4), and 1e12 is held at 2147483647.
  // Rejected text must leave 0 in the result.
  struct Case {
    const char* text;
    bool numeric;
    double number;
  } cases[] = {
      {"50%", true, 50},      {" 40% ", true, 40},   {"2.5", true, 2},  {"3.5", true, 4},
      {"-2.5", true, -2},     {"*", true, 1},        {"3*", true, 3},   {"+7", true, 7},
      {".6", true, 1},        {"1e3", true, 1000},   {"007", true, 7},
      {"1e12", true, 2147483647.0},  {"-1e12", true, -2147483647.0},
      {"12px", false, 0},     {"abc", false, 0},     {"", false, 0},    {"%", false, 0},
      {"+", false, 0},        {"1e999", false, 0},   {"none", false, 0}, {"1,5", false, 0},
  };
  for (const Case& c : cases) {
    double n = 0;
    EXPECT_EQ(AttributeNumber(htS(c.text), n), c.numeric) << c.text;
    EXPECT_EQ(n, c.number) << c.text;
  }
}

TEST(AttributeNumber, IntegerValueIsTheNumberCutTowardZero) {
  // Rounding or flooring -3.75 would give -4; cutting gives -3.
  TnzoHtAttribute a(WidthSy, -3.75, u"WIDTH", u"x", 1252);
  EXPECT_EQ(a.AsInteger(), -3);
  EXPECT_EQ(a.AsDouble(), -3.75);
  EXPECT_EQ(a.AsString(), u"x");
  EXPECT_EQ(a.CodePage, 1252);
}

std::unique_ptr<TnzoHtAttributeList> MakeList(
    std::initializer_list<std::pair<TAttrSymb, const char16_t*>> items) {
  auto l = std::make_unique<TnzoHtAttributeList>();
  for (auto& [sym, value] : items) {
    // OtherAttribute entries all share one fixed name, so a lookup by name can find them.
    htString name = sym == OtherAttribute ? htString(u"DATA-X") : htUpperCase(SymbToStr(sym));
    l->Add(std::make_unique<TnzoHtAttribute>(sym, 0, name, value, 0));
  }
  return l;
}

TEST(AttributeList, DerivedValues) {
  auto l = MakeList({{ClassSy, u"  Nav  Main\tbox "}, {IDSy, u"Top"}, {TitleSy, u"Hint"},
                     {OtherAttribute, u"1"}});
  // Blanks and tabs separate the names, and a run of them adds no empty part between the dots.
  EXPECT_EQ(l->TheClass(), u"box.main.nav");
  EXPECT_EQ(l->TheID(), u"top");
  EXPECT_EQ(l->TheTitle(), u"Hint");
  TnzoHtAttribute* t = nullptr;
  ASSERT_TRUE(l->Find(u"DATA-X", t));
  // Name holds the attribute's value, here 1, not DATA-X.
  EXPECT_EQ(t->Name, u"1");
  EXPECT_FALSE(l->Find(u"data-x", t));
  EXPECT_FALSE(l->Find(HrefSy, t));

  auto none = MakeList({});
  EXPECT_EQ(none->TheClass(), u"");
  EXPECT_EQ(none->TheID(), u"");
  EXPECT_EQ(MakeList({{ClassSy, u"One"}})->TheClass(), u"one");
}

TEST(AttributeList, FindGivesTheFirstOfRepeatedAttributes) {
  auto l = MakeList({{AlignSy, u"left"}, {AlignSy, u"right"}});
  TnzoHtAttribute* t = nullptr;
  ASSERT_TRUE(l->Find(AlignSy, t));
  EXPECT_EQ(t->Name, u"left");
}

TEST(AttributeList, CachedIdFollowsClearAndNewAttributes) {
  auto l = MakeList({{IDSy, u"A"}});
  // This read comes before Clear so that an id kept from it would show up below.
  EXPECT_EQ(l->TheID(), u"a");
  l->Clear();
  EXPECT_EQ(l->Count(), 0);
  EXPECT_EQ(l->TheID(), u"");
  l->Add(std::make_unique<TnzoHtAttribute>(IDSy, 0, u"ID", u"B", 0));
  EXPECT_EQ(l->TheID(), u"b");
}

TEST(AttributeList, CloneIsDeepAndStringListKeepsOrder) {
  auto l = MakeList({{SrcSy, u"a.png"}, {AltSy, u"x=y"}});
  auto c = l->Clone();
  // Changing the source after the copy would show in c if the two shared items.
  l->Items(0)->Name = u"changed";
  ASSERT_EQ(c->Count(), 2);
  EXPECT_EQ(c->Items(0)->Name, u"a.png");
  auto sl = c->CreateStringList();
  ASSERT_EQ(sl->Count(), 2);
  EXPECT_EQ(sl->Strings(0), u"SRC=a.png");
  EXPECT_EQ(sl->Strings(1), u"ALT=x=y");
}

}  // namespace
}  // namespace pagivo
