/*
 * Follows a media query from text to answer. Names are looked up first, then whole lists are
 * parsed and compared through Describe, which writes the parsed queries back as short text. After
 * that the parsed queries are matched, either by type alone when no handler is given or through a
 * handler that knows the sizes of window and screen. The last test replaces that handler with a
 * recording one to fix the order and number of the questions asked.
 */
#include "style/media_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/strings.h"

namespace pagivo {
namespace {

// A query list written back compactly: "not screen (ge width 500px)" per query, ", " between.
std::string Describe(const ThtMediaQueries& Queries) {
  // Indexed by ThtMediaOperator, so the order of the words must follow the order of the
  // enumerators.
  static const char* ops[] = {"unknown", "is", "eq", "le", "ge"};
  std::string r;
  for (const ThtMediaQuery& q : Queries) {
    if (!r.empty()) r += ", ";
    if (q.Negated) r += "not ";
    r += HtToUtf8(CMediaTypes[q.MediaType]);
    for (const ThtMediaExpression& e : q.Expressions) {
      r += std::string(" (") + ops[e.Oper] + " " + HtToUtf8(CMediaFeatures[e.Feature]);
      // A feature written without a value, like (color), has no expression to read, so nothing
      // follows its name.
      if (e.Expression) r += " " + HtToUtf8(*e.Expression);
      r += ")";
    }
  }
  return r;
}

TEST(MediaFeatureNames, PrefixesGiveOperators) {
  struct Case {
    const char16_t* Name;
    bool Found;
    ThtMediaFeature Feature;
    ThtMediaOperator Oper;
  };
  const Case cases[] = {
      {u"width", true, mfWidth, moEq},
      {u"min-width", true, mfWidth, moGe},
      {u"max-height", true, mfHeight, moLe},
      {u"min-device-width", true, mfDeviceWidth, moGe},
      // Another prefix before the first "-" keeps the whole name and an unknown operator.
      {u"device-width", true, mfDeviceWidth, moUnknown},
      {u"color-index", true, mfColorIndex, moUnknown},
      {u"min-color-index", true, mfColorIndex, moGe},
      {u"grid", true, mfGrid, moEq},
      {u"min-foo", false, mfUnknown, moGe},
      {u"hover", false, mfUnknown, moEq},
      {u"", false, mfUnknown, moEq},
  };
  for (const Case& c : cases) {
    // The starting values make a missing write visible: a failed look-up has to reset the feature
    // to mfUnknown, and no case expects moIs.
    ThtMediaFeature f = mfWidth;
    ThtMediaOperator o = moIs;
    EXPECT_EQ(TryStrToMediaFeature(c.Name, f, o), c.Found) << HtToUtf8(c.Name);
    EXPECT_EQ(f, c.Feature) << HtToUtf8(c.Name);
    EXPECT_EQ(o, c.Oper) << HtToUtf8(c.Name);
  }
}

TEST(MediaTypeNames, ExactKeywordsAndAural) {
  ThtMediaType t = mtAll;
  EXPECT_TRUE(TryStrToMediaType(u"print", t));
  EXPECT_EQ(t, mtPrint);
  EXPECT_TRUE(TryStrToMediaType(u"aural", t));
  EXPECT_EQ(t, mtSpeech);
  // The whole word has to match, and a failure leaves the output as it was, here still mtSpeech
  // from the look-up before.
  EXPECT_FALSE(TryStrToMediaType(u"screens", t));
  EXPECT_EQ(t, mtSpeech);
}

TEST(MediaQueryParsing, Lists) {
  struct Case {
    const char* Text;
    const char* Expected;
  };
  // Queries already read survive a later malformed one: in "screen, print x, tv" the list ends
  // after screen, and tv is not reached. An unknown type gives "not all" with or without its own
  // "not", because negating it again would make it match everything.
  const Case cases[] = {
      {"", "all"},
      {"screen", "screen"},
      {"  Screen ,PRINT\n", "screen, print"},
      {"only screen", "screen"},
      {"not print", "not print"},
      {"tv, aural", "tv, speech"},
      {"screen and (min-width: 500px)", "screen (ge width 500px)"},
      {"(max-width:30em) and (orientation : portrait)", "all (le width 30em) (eq orientation portrait)"},
      {"screen and (color)", "screen (is color)"},
      {"screen and (device-width: 800px)", "screen (unknown device-width 800px)"},
      {"(scan: progressive)", "all (eq scan progressive)"},
      {"(hover: none)", "all (unknown  none)"},
      // An unknown type never matches: it negates the query.
      {"foo", "not all"},
      {"not foo", "not all"},
      // Reading stops at a block or a tag.
      {"print { p {}", "print"},
      {"screen <", "screen"},
      // A malformed query ends the list; when it is the first, the list becomes "all".
      {"(", "all"},
      {"print x", "all"},
      {"print and (color) (grid)", "all"},
      {"print and (min-width: 1px", "all"},
      {"print and (: 1px)", "all"},
      {"print and [", "all"},
      {"screen, print x, tv", "screen"},
      {"screen, (min-width: 1px, tv", "screen"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(ParseMediaQueries(Utf8ToHt(c.Text))), c.Expected) << c.Text;
}

TEST(MediaQueryDefaultTest, ScreenAndAllOnly) {
  struct Case {
    const char* Text;
    bool Matches;
  };
  // Without a handler only the type is judged: screen and all match, "not" reverses the answer,
  // and one matching query is enough for the whole list. The malformed "(" matches because it is
  // read as "all".
  const Case cases[] = {
      {"print", false},      {"screen", true},          {"all", true},
      {"not print", true},   {"not screen", false},     {"print, screen", true},
      {"foo", false},        {"(", true},               {"speech, braille", false},
      // Expressions are not evaluated without a viewer.
      {"screen and (min-width: 100000px)", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MediaQueryListMatches(Utf8ToHt(c.Text), nullptr), c.Matches) << c.Text;
}

TEST(MatchMediaQuery, FeaturesAgainstTheViewer) {
  // Some rows to trace: 10ex at half of 12 is 60, so a width of 61 is too much; 1in is 96 pixels;
  // a bare (width) holds for any width here but 0; a square window counts as portrait. The colour
  // rows agree with a depth of 8, as 4 passes as a minimum and fails as a maximum.
  struct Case {
    const char* Text;
    int Width, Height;
    bool Matches;
  };
  // The screen is 1920 x 1080, the default font 12 points.
  const Case cases[] = {
      {"screen and (min-width: 500px)", 600, 300, true},
      {"screen and (min-width: 500px)", 400, 300, false},
      {"screen and (min-width: 500px)", 500, 300, true},
      {"print and (min-width: 500px)", 600, 300, false},
      {"not print and (min-width: 500px)", 600, 300, true},
      {"not screen", 600, 300, false},
      {"(max-width: 30em)", 360, 300, true},  // 30 x 12
      {"(max-width: 30em)", 361, 300, false},
      {"(min-width: 50%)", 600, 300, true},  // a percentage of the feature itself
      {"(max-width: 10ex)", 60, 300, true},  // ex is half the em
      {"(max-width: 10ex)", 61, 300, false},
      {"(width: 600px)", 600, 300, true},
      {"(width: 600px)", 601, 300, false},
      {"(min-width: auto)", 600, 300, false},
      {"(min-height: 1in)", 600, 96, true},
      {"(max-height: 1in)", 600, 97, false},
      {"(width)", 600, 300, true},
      {"(width)", 0, 300, false},
      {"(orientation: portrait)", 300, 500, true},
      {"(orientation: portrait)", 500, 500, true},
      {"(orientation: portrait)", 600, 500, false},
      {"(orientation: landscape)", 600, 500, true},
      {"(orientation: sideways)", 600, 500, false},
      {"(color)", 600, 300, true},
      {"(monochrome)", 600, 300, true},
      {"(grid)", 600, 300, false},
      {"(color-index)", 600, 300, false},
      {"(min-color: 4)", 600, 300, true},
      {"(max-color: 4)", 600, 300, false},
      {"(color: 8)", 600, 300, true},
      {"(min-color: -1)", 600, 300, false},
      {"(grid: 0)", 600, 300, true},
      {"(grid: 2)", 600, 300, false},
      {"(min-device-width: 1024px)", 600, 300, true},
      {"(max-device-height: 1000px)", 600, 300, false},
      {"(device-width: 1920px)", 600, 300, false},  // no exact device width
      {"(aspect-ratio: 2/1)", 600, 300, false},
      {"(min-resolution: 1dpi)", 600, 300, false},
      {"(hover)", 600, 300, false},
      {"screen and (min-width: 100px) and (max-width: 700px)", 600, 300, true},
      {"screen and (min-width: 100px) and (max-width: 500px)", 600, 300, false},
      {"(min-width: 2000px), print, (max-width: 700px)", 600, 300, true},
  };
  for (const Case& c : cases) {
    ThtMediaEnvironment env{c.Width, c.Height, 1920, 1080, 12};
    // The lambda returns its own copy of env, so the handler does not depend on the loop's
    // variable.
    ThtMediaQueryEvent handler = MakeMediaQueryHandler([env] { return env; });
    EXPECT_EQ(MediaQueryListMatches(Utf8ToHt(c.Text), handler), c.Matches)
        << c.Text << " at " << c.Width << " x " << c.Height;
  }
}

TEST(MatchMediaQuery, EmFollowsTheDefaultFontAndNeverReachesZero) {
  // Element 0 exists even for empty or malformed text, since such a list is read as the single
  // query "all".
  ThtMediaQuery q = ParseMediaQueries(u"(min-width: 10em)")[0];
  // 10em at a default size of 20 is 200, which a width of 200 just reaches and 199 misses.
  EXPECT_TRUE(MatchMediaQuery(q, ThtMediaEnvironment{200, 100, 0, 0, 20}));
  EXPECT_FALSE(MatchMediaQuery(q, ThtMediaEnvironment{199, 100, 0, 0, 20}));
  // A default size of 0 counts as 1 point, so 10em is 10 pixels, not 0.
  EXPECT_FALSE(MatchMediaQuery(q, ThtMediaEnvironment{9, 100, 0, 0, 0}));
  EXPECT_TRUE(MatchMediaQuery(q, ThtMediaEnvironment{10, 100, 0, 0, 0}));
}

TEST(MediaQueriesMatch, HandlerAskedPerQueryUntilOneMatches) {
  std::vector<ThtMediaType> asked;
  void* seenSender = nullptr;
  int sender = 0;
  // The answer goes back through Matches, and the first true one ends the questioning: print is
  // refused, tv is accepted, and screen is not asked.
  ThtMediaQueryEvent handler = [&](void* Sender, const ThtMediaQuery& Q, bool& Matches) {
    EXPECT_FALSE(Matches);  // every question starts false
    asked.push_back(Q.MediaType);
    seenSender = Sender;
    Matches = Q.MediaType == mtTv;
  };
  EXPECT_TRUE(MediaQueryListMatches(u"print, tv, screen", handler, &sender));
  EXPECT_EQ(asked, (std::vector<ThtMediaType>{mtPrint, mtTv}));
  EXPECT_EQ(seenSender, &sender);

  // The vector still holds the earlier questions. Once it is emptied, a size of 2 shows that both
  // queries were asked before the list failed.
  asked.clear();
  EXPECT_FALSE(MediaQueryListMatches(u"print, screen", handler));
  EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
}  // namespace pagivo
