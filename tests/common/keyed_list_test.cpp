#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "common/keyed_list.h"
#include "common/strings.h"

using namespace pagivo;

namespace {

struct TObj {
  int N = 0;
};

// What the list must look like: keyed by lower case, the latest spelling and object kept.
using TModel = std::map<htString, std::pair<htString, TObj*>>;

void ExpectSame(const TKeyedList<TObj>& L, const TModel& M) {
  ASSERT_EQ(L.Count(), int(M.size()));
  int I = 0;
  for (const auto& [Key, Entry] : M) {
    EXPECT_EQ(L.Strings(I), Entry.first) << I;
    EXPECT_EQ(L.Objects(I), Entry.second) << I;
    int At = -1;
    EXPECT_TRUE(L.Find(htUpperCase(Key), At));
    EXPECT_EQ(At, I);
    ++I;
  }
}

}  // namespace

// Adds (some replacing in another letter case), removes with the right and a stale object and
// reads interleaved at random must read exactly like a sorted map, including after the list
// settles itself while it is changed without being read.
TEST(KeyedList, BehavesLikeASortedMapUnderAnyMixOfChanges) {
  std::vector<TObj> Objs(64);
  std::mt19937 Rng(7);
  for (int ReadEvery : {1, 7, 1000}) {
    SCOPED_TRACE(ReadEvery);
    TKeyedList<TObj> L;
    TModel M;
    for (int Step = 0; Step < 3000; ++Step) {
      const int K = int(Rng() % 40);
      htString S = Utf8ToHt("id" + std::to_string(K));
      if (Rng() % 2) S = htUpperCase(S);
      TObj* O = &Objs[Rng() % Objs.size()];
      const htString Key = htLowerCase(S);
      switch (Rng() % 4) {
        case 0:
        case 1: {
          TObj* Old = nullptr;
          const bool Had = M.count(Key) > 0;
          EXPECT_EQ(L.Put(S, O, Old), Had);
          EXPECT_EQ(Old, Had ? M[Key].second : nullptr);
          M[Key] = {S, O};
          break;
        }
        case 2: {  // the entry's own object: removed
          auto It = M.find(Key);
          if (It == M.end()) break;
          EXPECT_TRUE(L.Remove(S, It->second.second));
          M.erase(It);
          break;
        }
        default: {  // a stale object leaves a newer entry alone
          auto It = M.find(Key);
          const bool Match = It != M.end() && It->second.second == O;
          EXPECT_EQ(L.Remove(S, O), Match);
          if (Match) M.erase(It);
        }
      }
      TObj* Found = nullptr;
      EXPECT_EQ(L.Lookup(S, Found), M.count(Key) > 0);
      if (M.count(Key)) {
        EXPECT_EQ(Found, M[Key].second);
      }
      if (Step % ReadEvery == 0) ExpectSame(L, M);
    }
    ExpectSame(L, M);
  }
}

TEST(KeyedList, FindGivesTheInsertionPointAndIndexesAreChecked) {
  TKeyedList<TObj> L;
  TObj A, C;
  TObj* Old;
  L.Put(u"c", &C, Old);
  L.Put(u"A", &A, Old);
  int I = -1;
  EXPECT_FALSE(L.Find(u"B", I));
  EXPECT_EQ(I, 1);
  EXPECT_FALSE(L.Find(u"d", I));
  EXPECT_EQ(I, 2);
  EXPECT_EQ(L.IndexOf(u"zz"), -1);
  EXPECT_THROW(L.Strings(2), EListError);
  EXPECT_THROW(L.Objects(-1), EListError);
  L.Remove(u"a", &A);
  EXPECT_THROW(L.Objects(1), EListError);  // the count shrank with the removal
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_FALSE(L.Find(u"c", I));
}
