/*
 * Turns the text of a media query list into ThtMediaQuery values and decides whether one of them
 * matches. ParseMediaQueries drives a small reader over the text; MediaQueriesMatch then puts the
 * queries one by one to a handler or, without one, to a default test that looks at the media type
 * alone. MakeMediaQueryHandler supplies such a handler, which fetches the environment and
 * evaluates the expressions through MatchMediaQuery. Enum values are used as indexes into the two
 * keyword tables, so enums and tables must change together.
 */
#include "style/media_queries.h"

#include <cmath>

#include "common/strings.h"
#include "style/css_chars.h"
#include "style/length_conv.h"

namespace pagivo {

const std::array<const char16_t*, 10> CMediaTypes = {
    u"all", u"braille", u"embossed", u"handheld", u"print",
    u"projection", u"screen", u"speech", u"tty", u"tv"};

const std::array<const char16_t*, 14> CMediaFeatures = {
    u"", u"width", u"height", u"orientation", u"aspect-ratio", u"device-width",
    u"device-height", u"device-aspect-ratio", u"color", u"color-index", u"monochrome",
    u"resolution", u"scan", u"grid"};

bool TryStrToMediaType(const htString& Str, ThtMediaType& MediaType) {
  for (size_t i = 0; i < CMediaTypes.size(); ++i)
    if (Str == CMediaTypes[i]) {
      MediaType = static_cast<ThtMediaType>(i);
      return true;
    }
  if (Str == u"aural") {
    MediaType = mtSpeech;
    return true;
  }
  return false;
}

bool TryStrToMediaFeature(const htString& Str, ThtMediaFeature& Feature, ThtMediaOperator& Oper) {
  htString name = Str;
  size_t dash = Str.find(u'-');
  if (dash == htString::npos) {
    Oper = moEq;
  } else {
    // Only the text before the first dash is tested as a prefix: "min-device-width" gives moGe and
    // "device-width", while "device-width" itself keeps its whole name.
    htString prefix = Str.substr(0, dash);
    if (prefix == u"min") {
      Oper = moGe;
      name = Str.substr(dash + 1);
    } else if (prefix == u"max") {
      Oper = moLe;
      name = Str.substr(dash + 1);
    } else {
      Oper = moUnknown;
    }
  }
  // Starts at 1 because entry 0 is the empty string; otherwise "min-", whose name part is empty,
  // would be found as a feature.
  for (size_t i = 1; i < CMediaFeatures.size(); ++i)
    if (name == CMediaFeatures[i]) {
      Feature = static_cast<ThtMediaFeature>(i);
      return true;
    }
  Feature = mfUnknown;
  return false;
}

namespace {

// Reads a media query list character by character, blanks skipped between tokens.
class TMediaListReader {
 public:
  explicit TMediaListReader(const htString& Text) : FText(Text) {}

  // Reads queries until one fails or no comma follows. Empty text is a well-formed query with
  // default fields, so the result holds at least one query.
  ThtMediaQueries Parse() {
    ThtMediaQueries result;
    bool first = true;
    for (;;) {
      ThtMediaQuery q;
      bool ok = ReadQuery(q);
      if (!ok) {
        // The fallback applies when nothing has been read yet; after a later failure the queries
        // already in the list stand.
        if (first) result.assign(1, ThtMediaQuery());
        break;
      }
      result.push_back(std::move(q));
      first = false;
      if (Ch() != u',') break;
      Next();
    }
    return result;
  }

 private:
  // Past the end this gives 0, which EndsList treats as a terminator, so the callers need no
  // separate length test.
  htChar Ch() const { return FPos < FText.size() ? FText[FPos] : htChar(0); }
  htChar Peek() const { return FPos + 1 < FText.size() ? FText[FPos + 1] : htChar(0); }
  void Next() {
    if (FPos < FText.size()) ++FPos;
  }
  void SkipBlanks() {
    while (CssIsBlank(Ch())) Next();
  }
  // An identifier after blanks, lower-cased; empty when there is none.
  htString Identifier() {
    SkipBlanks();
    htString s;
    // A dash may start an identifier unless another dash or a digit follows. The position then
    // stays on the dash, and the caller sees a character it cannot accept.
    if (Ch() == u'-') {
      htChar n = Peek();
      if (n == u'-' || CssIsDigit(n)) return s;
    } else if (!CssIsIdentChar(Ch()) || CssIsDigit(Ch())) {
      return s;
    }
    while (CssIsIdentChar(Ch())) {
      s.push_back(CssLowerAscii(Ch()));
      Next();
    }
    return s;
  }
  static bool EndsList(htChar c) { return c == 0 || c == u'{' || c == u'<'; }

  // One query; false when it is malformed.
  bool ReadQuery(ThtMediaQuery& q) {
    htString id = Identifier();
    if (id == u"not") {
      q.Negated = true;
      id = Identifier();
    } else if (id == u"only") {
      id = Identifier();
    }
    if (!id.empty()) {
      ThtMediaType t;
      if (TryStrToMediaType(id, t)) q.MediaType = t;
      else q.Negated = true;  // an unknown type never matches
      id = Identifier();
    }
    bool afterExpression = false;
    for (;;) {
      // At this point id is the word after the media type or after the last expression, and it
      // must be "and". An empty id means that no word was found.
      if (!id.empty()) {
        if (id != u"and") return false;
        afterExpression = false;
      }
      SkipBlanks();
      htChar c = Ch();
      // The comma is left unread, since Parse uses it to decide whether another query follows.
      if (c == u',' || EndsList(c)) return true;
      if (c != u'(') return false;
      if (afterExpression) return false;  // two expressions without "and"
      Next();
      htString name = Identifier();
      if (name.empty()) return false;
      ThtMediaExpression e;
      // An unknown feature does not make the query malformed. It is kept as mfUnknown, for which
      // ExpressionHolds gives false, so the queries after it are still read.
      if (!TryStrToMediaFeature(name, e.Feature, e.Oper)) {
        e.Feature = mfUnknown;
        e.Oper = moUnknown;
      }
      SkipBlanks();
      if (Ch() == u')') {
        e.Oper = moIs;
        Next();
      } else if (Ch() == u':') {
        Next();
        htString value;
        // The value runs to the first ")" and is kept with its case and inner blanks;
        // ExpressionHolds trims and lower-cases it later. A comma or the end of the list before
        // the ")" makes the query malformed.
        for (;;) {
          htChar v = Ch();
          if (v == u')') break;
          if (v == u',' || EndsList(v)) return false;
          value.push_back(v);
          Next();
        }
        Next();  // the ")"
        e.Expression = htTrim(value);
      } else {
        return false;
      }
      q.Expressions.push_back(std::move(e));
      afterExpression = true;
      id = Identifier();
    }
  }

  // A reference, not a copy: the text must outlive the reader. ParseMediaQueries creates and uses
  // the reader within one expression.
  const htString& FText;
  size_t FPos = 0;
};

bool IsScreenType(ThtMediaType t) { return t == mtAll || t == mtScreen; }

// A non-negative integer written in full; false otherwise.
bool ReadCount(const htString& S, int& V) {
  htString t = htTrim(S);
  if (t.empty()) return false;
  long long n = 0;
  for (htChar c : t) {
    if (!CssIsDigit(c)) return false;
    n = n * 10 + (c - u'0');
    // Tested after each digit, so n cannot overflow however long the text is, and the result fits
    // an int.
    if (n > 1000000000) return false;
  }
  V = static_cast<int>(n);
  return true;
}

bool Compare(ThtMediaOperator Oper, long long Feature, long long Value) {
  switch (Oper) {
    case moEq: return Feature == Value;
    case moLe: return Feature <= Value;
    case moGe: return Feature >= Value;
    default: return false;
  }
}

bool ExpressionHolds(const ThtMediaExpression& E, const ThtMediaEnvironment& Env) {
  long long featureValue = 0;
  bool isLength = false, isCount = false;
  switch (E.Feature) {
    case mfWidth: featureValue = Env.Width; isLength = true; break;
    case mfHeight: featureValue = Env.Height; isLength = true; break;
    case mfDeviceWidth: featureValue = Env.DeviceWidth; isLength = true; break;
    case mfDeviceHeight: featureValue = Env.DeviceHeight; isLength = true; break;
    case mfColor:
    case mfMonochrome: featureValue = 8; isCount = true; break;
    case mfColorIndex:
    case mfGrid: featureValue = 0; isCount = true; break;
    case mfOrientation: break;
    default: return false;
  }
  // A feature without a value asks whether it is non-zero: (color) holds with 8, (grid) fails with
  // 0. A bare (orientation) fails, as it is neither a length nor a count.
  if (E.Oper == moIs) return (isLength || isCount) && featureValue > 0;
  if (E.Oper == moUnknown || !E.Expression) return false;
  htString text = htLowerCase(htTrim(*E.Expression));
  if (E.Feature == mfOrientation) {
    if (E.Oper != moEq) return false;
    if (text == u"landscape") return Env.Height < Env.Width;
    if (text == u"portrait") return Env.Height >= Env.Width;
    return false;
  }
  if (isLength) {
    // em is the default font size in points, as a whole number of at least 1.
    double pts = std::fabs(Env.DefFontSize);
    int em = (std::isfinite(pts) && pts < 1e6) ? static_cast<int>(std::lround(pts)) : 12;
    if (em < 1) em = 1;
    // A percentage counts against the feature's own value, and -1 marks text that is no length.
    // With a default font size of 12, "40em" is 480, so (min-width: 40em) holds at a width of 500.
    int v = LengthConv(text, false, static_cast<int>(featureValue), em, em / 2, -1);
    if (v < 0) return false;
    return Compare(E.Oper, featureValue, v);
  }
  int n;
  if (!ReadCount(text, n)) return false;
  // Grid is a yes or no feature, so values above 1 fail before the comparison, even with "max-".
  if (E.Feature == mfGrid && n > 1) return false;
  return Compare(E.Oper, featureValue, n);
}

}  // namespace

ThtMediaQueries ParseMediaQueries(const htString& Text) { return TMediaListReader(Text).Parse(); }

bool MediaQueryMatchesByDefault(const ThtMediaQuery& MediaQuery) {
  // True for a plain screen or all query and for a negated query of another type, such as "not
  // print".
  return IsScreenType(MediaQuery.MediaType) != MediaQuery.Negated;
}

// Stops at the first match, so a handler may not see the later queries. An empty list does not
// match.
bool MediaQueriesMatch(const ThtMediaQueries& Queries, const ThtMediaQueryEvent& Handler,
                       void* Sender) {
  for (const ThtMediaQuery& q : Queries) {
    bool matches = false;
    if (Handler) Handler(Sender, q, matches);
    else matches = MediaQueryMatchesByDefault(q);
    if (matches) return true;
  }
  return false;
}

bool MediaQueryListMatches(const htString& Text, const ThtMediaQueryEvent& Handler, void* Sender) {
  return MediaQueriesMatch(ParseMediaQueries(Text), Handler, Sender);
}

// The type is tested first; a query without expressions is then decided by the type alone.
bool MatchMediaQuery(const ThtMediaQuery& MediaQuery, const ThtMediaEnvironment& Env) {
  if (IsScreenType(MediaQuery.MediaType) == MediaQuery.Negated) return false;
  for (const ThtMediaExpression& e : MediaQuery.Expressions)
    if (!ExpressionHolds(e, Env)) return false;
  return true;
}

// The handler keeps its own GetEnvironment and calls it again for each query, so a resized viewer
// is seen at the next question. Whatever GetEnvironment refers to must live as long as the
// handler. With an empty function the default environment is used, whose widths and heights are 0.
ThtMediaQueryEvent MakeMediaQueryHandler(std::function<ThtMediaEnvironment()> GetEnvironment) {
  return [GetEnvironment = std::move(GetEnvironment)](void*, const ThtMediaQuery& Q, bool& Matches) {
    Matches = MatchMediaQuery(Q, GetEnvironment ? GetEnvironment() : ThtMediaEnvironment());
  };
}

}  // namespace pagivo
