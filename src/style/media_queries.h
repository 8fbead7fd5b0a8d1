// Media queries: the media types and features a style sheet can be limited to, the parser of
// a media query list ("screen and (min-width: 500px), print"), the default test used when no
// viewer answers the queries, and the viewer's test over its width, height and default font.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "common/types.h"

namespace pagivo {

enum ThtMediaType {
  mtAll, mtBraille, mtEmbossed, mtHandheld, mtPrint, mtProjection, mtScreen, mtSpeech, mtTty, mtTv
};
enum ThtMediaOperator { moUnknown, moIs, moEq, moLe, moGe };
enum ThtMediaFeature {
  mfUnknown, mfWidth, mfHeight, mfOrientation, mfAspectRatio, mfDeviceWidth, mfDeviceHeight,
  mfDeviceAspectRatio, mfColor, mfColorIndex, mfMonochrome, mfResolution, mfScan, mfGrid
};

// Entry i is the keyword of ordinal i.
extern const std::array<const char16_t*, 10> CMediaTypes;
extern const std::array<const char16_t*, 14> CMediaFeatures;  // entry 0 is ""

// One parenthesised test: (min-width: 500px) is moGe, mfWidth, "500px"; (color) is moIs,
// mfColor and no value.
struct ThtMediaExpression {
  ThtMediaOperator Oper = moUnknown;
  ThtMediaFeature Feature = mfUnknown;
  std::optional<htString> Expression;  // the value text as written (trimmed), or none
};
using ThtMediaExpressions = std::vector<ThtMediaExpression>;

struct ThtMediaQuery {
  ThtMediaType MediaType = mtAll;
  bool Negated = false;
  ThtMediaExpressions Expressions;
};
using ThtMediaQueries = std::vector<ThtMediaQuery>;

// Asked once per query of a list until one sets MediaMatchesQuery (which starts false).
using ThtMediaQueryEvent =
    std::function<void(void* Sender, const ThtMediaQuery& MediaQuery, bool& MediaMatchesQuery)>;

// Exact keyword match; the obsolete "aural" also gives mtSpeech.
bool TryStrToMediaType(const htString& Str, ThtMediaType& MediaType);
// "min-X" gives moGe and "max-X" moLe with X as the name; a name with another prefix before
// its first "-" gives moUnknown with the whole name; a name without "-" gives moEq. False (and
// mfUnknown) when the name is not a feature.
bool TryStrToMediaFeature(const htString& Str, ThtMediaFeature& Feature, ThtMediaOperator& Oper);

// Parses a comma-separated media query list. Reading stops at the end of the text, "{" or
// "<". A malformed query ends the list (it and the rest are dropped); when the first query
// is malformed the list is the single query "all". Never fails.
ThtMediaQueries ParseMediaQueries(const htString& Text);

// The test without a viewer: a query matches when its type is all or screen, unless negated;
// expressions are not evaluated.
bool MediaQueryMatchesByDefault(const ThtMediaQuery& MediaQuery);
// True when some query of the list matches: asked of Handler when it is set (with Sender),
// else by the default test.
bool MediaQueriesMatch(const ThtMediaQueries& Queries, const ThtMediaQueryEvent& Handler,
                       void* Sender = nullptr);
// Parses Text and tests it (see above).
bool MediaQueryListMatches(const htString& Text, const ThtMediaQueryEvent& Handler,
                           void* Sender = nullptr);

// What the viewer's test looks at.
struct ThtMediaEnvironment {
  int Width = 0;           // the viewer's current width and height in pixels
  int Height = 0;
  int DeviceWidth = 0;     // the screen's width and height in pixels
  int DeviceHeight = 0;
  double DefFontSize = 12;  // the viewer's default font size in points (em lengths)
};

// The viewer's test of one query: the type must be all or screen (unless negated) and every
// expression must hold. Widths and heights compare as CSS lengths (em counts the default font
// size in points, ex half of it); color and monochrome are 8, color-index and grid 0;
// orientation is landscape when the height is less than the width.
bool MatchMediaQuery(const ThtMediaQuery& MediaQuery, const ThtMediaEnvironment& Env);

// A handler for a style parser's OnMatchMediaQuery that runs MatchMediaQuery over the
// environment GetEnvironment returns at the time of the question. The engine installs one over
// its own state; tests install one over fixed numbers.
ThtMediaQueryEvent MakeMediaQueryHandler(std::function<ThtMediaEnvironment()> GetEnvironment);

}  // namespace pagivo
