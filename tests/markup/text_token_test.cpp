/*
 * Checks two growable character containers in which each character carries an integer position,
 * such as its place in a source text. The collection gathers characters and can be appended to a
 * token; the token counts from 1 in C and I, and builds its string on request.
 */
#include "markup/text_token.h"

#include <gtest/gtest.h>

namespace pagivo {
namespace {

TEST(TextToken, CharactersKeepTheirPositionsAcrossGrowth) {
  TnzoHtCharCollection col;
  TnzoHtTokenObj tok;
  const int n = 5000;  // far beyond the initial capacity of both containers
  for (int i = 0; i < n; ++i) col.Add(static_cast<htChar>('a' + i % 26), 10 + i);
  // A single position given with a string applies to each of its characters, so both ampersands
  // read 7.
  col.Add(u"&&", 7);
  tok.AddUnicodeChar(u'<', 3);
  tok.AddString(col);
  ASSERT_EQ(tok.Count(), n + 3);
  EXPECT_EQ(tok.C(1), u'<');
  EXPECT_EQ(tok.I(1), 3);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(tok.C(i + 2), static_cast<htChar>('a' + i % 26));
    ASSERT_EQ(tok.I(i + 2), 10 + i);
  }
  EXPECT_EQ(tok.I(n + 2), 7);
  EXPECT_EQ(tok.I(n + 3), 7);
  EXPECT_EQ(tok.S().size(), size_t(n + 3));
  EXPECT_EQ(col.AsString().substr(0, 3), u"abc");
  EXPECT_GE(tok.Capacity(), tok.Count());
}

TEST(TextToken, GrowthIsGeometric) {
  TnzoHtTokenObj tok;
  int grows = 0, cap = tok.Capacity();
  for (int i = 0; i < 200000; ++i) {
    tok.AddUnicodeChar(u'x', i);
    if (tok.Capacity() != cap) {
      ++grows;
      cap = tok.Capacity();
    }
  }
  // Fixed-size steps would need thousands of reallocations here.
  EXPECT_LT(grows, 20);
}

TEST(TextToken, CachedStringFollowsChanges) {
  TnzoHtTokenObj tok;
  EXPECT_EQ(tok.S(), u"");
  tok.AddUnicodeChar(u'a', 0);
  EXPECT_EQ(tok.S(), u"a");
  tok.AddUnicodeChar(u'b', 1);
  EXPECT_EQ(tok.S(), u"ab");
  // Cutting the capacity below the count drops the characters beyond it, and the cached string has
  // to lose its "b" too.
  tok.SetCapacity(1);
  EXPECT_EQ(tok.Count(), 1);
  EXPECT_EQ(tok.S(), u"a");
  tok.Clear();
  EXPECT_EQ(tok.S(), u"");
  tok.AddUnicodeChar(u'c', 2);
  EXPECT_EQ(tok.S(), u"c");
}

TEST(TextToken, ClearedCollectionIsReusable) {
  TnzoHtCharCollection col;
  col.Add(u"abc", 1);
  col.Clear();
  EXPECT_EQ(col.Size(), 0);
  EXPECT_EQ(col.Capacity(), 0);
  col.Add(u'z', 9);
  EXPECT_EQ(col.AsString(), u"z");
  EXPECT_EQ(col.Indices()[0], 9);
}

TEST(TextToken, AddRangeCopiesPartOfAnotherToken) {
  TnzoHtTokenObj a, b;
  for (int i = 0; i < 5; ++i) a.AddUnicodeChar(static_cast<htChar>('0' + i), 100 + i);
  // Both bounds are inclusive and count from 1: 2 to 4 copies "123", then 4 to 99 adds "34".
  b.AddRange(a, 2, 4);
  b.AddRange(a, 4, 99);  // clamped to the source's end
  EXPECT_EQ(b.S(), u"12334");
  EXPECT_EQ(b.I(1), 101);
  EXPECT_EQ(b.I(5), 104);
}

}  // namespace
}  // namespace pagivo
