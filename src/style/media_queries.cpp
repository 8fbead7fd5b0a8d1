/*
 * Turns the text of a media query list into ThtMediaQuery records and decides whether they match.
 * TMediaListReader walks the text once and looks words up in the two keyword tables, whose
 * positions are enum ordinals. MediaQueriesMatch then puts the queries, in order, to a handler or
 * to the type-only default test. The handler built by MakeMediaQueryHandler fetches an environment
 * for each query and passes both to MatchMediaQuery, which checks the type first and then the
 * expressions. Apart from the constant tables, no state is kept between calls.
 */
#include "style/media_queries.h"

#include <cmath>

#include "common/strings.h"
#include "style/css_chars.h"
#include "style/length_conv.h"

namespace pagivo {

// TryStrToMediaType casts the position found here straight to the enum, so inserting or moving a
// word without the same change to ThtMediaType shifts the types after it.
const std::array<const char16_t*, 10> CMediaTypes = {
    u"all", u"braille", u"embossed", u"handheld", u"print",
    u"projection", u"screen", u"speech", u"tty", u"tv"};

const std::array<const char16_t*, 14> CMediaFeatures = {
    u"", u"width", u"height", u"orientation", u"aspect-ratio", u"device-width",
    u"device-height", u"device-aspect-ratio", u"color", u"color-index", u"monochrome",
    u"resolution", u"scan", u"grid"};

bool TryStrToMediaType(const htString& Str, ThtMediaType& MediaType) {
  for (size_t I = 0; I < CMediaTypes.size(); ++I)
    if (Str == CMediaTypes[I]) {
      MediaType = static_cast<ThtMediaType>(I);
      return true;
    }
  if (Str == u"aural") {
    MediaType = mtSpeech;
    return true;
  }
  return false;
}

// Cuts at the first "-" only: "min-device-width" splits into the prefix "min", giving moGe, and
// the name "device-width", which is looked up whole.
bool TryStrToMediaFeature(const htString& Str, ThtMediaFeature& Feature, ThtMediaOperator& Oper) {
  htString Name = Str;
  size_t Dash = Str.find(u'-');
  if (Dash == htString::npos) {
    Oper = moEq;
  } else {
    htString Prefix = Str.substr(0, Dash);
    if (Prefix == u"min") {
      Oper = moGe;
      Name = Str.substr(Dash + 1);
    } else if (Prefix == u"max") {
      Oper = moLe;
      Name = Str.substr(Dash + 1);
    } else {
      Oper = moUnknown;
    }
  }
  // Starts at 1 because entry 0 is the empty word: "min-" leaves an empty Name, which would
  // otherwise be found there and reported as a feature.
  for (size_t I = 1; I < CMediaFeatures.size(); ++I)
    if (Name == CMediaFeatures[I]) {
      Feature = static_cast<ThtMediaFeature>(I);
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

  ThtMediaQueries Parse() {
    ThtMediaQueries Result;
    bool First = true;
    for (;;) {
      ThtMediaQuery Q;
      // Empty text is not malformed: ReadQuery meets the end at once and returns the untouched
      // default query, which is "all".
      bool Ok = ReadQuery(Q);
      if (!Ok) {
        if (First) Result.assign(1, ThtMediaQuery());
        break;
      }
      Result.push_back(std::move(Q));
      First = false;
      if (Ch() != u',') break;
      Next();
    }
    return Result;
  }

 private:
  // Past the end this gives 0, which EndsList takes as the end of the list, so the readers need no
  // bounds checks of their own.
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
    htString S;
    // A leading "-" starts an identifier unless another "-" or a digit follows, so "-5" and "--x"
    // come back empty with the position still on the "-".
    if (Ch() == u'-') {
      htChar N = Peek();
      if (N == u'-' || CssIsDigit(N)) return S;
    } else if (!CssIsIdentChar(Ch()) || CssIsDigit(Ch())) {
      return S;
    }
    while (CssIsIdentChar(Ch())) {
      S.push_back(CssLowerAscii(Ch()));
      Next();
    }
    return S;
  }
  static bool EndsList(htChar C) { return C == 0 || C == u'{' || C == u'<'; }

  // One query; false when it is malformed.
  bool ReadQuery(ThtMediaQuery& Q) {
    htString Id = Identifier();
    if (Id == u"not") {
      Q.Negated = true;
      Id = Identifier();
    } else if (Id == u"only") {
      Id = Identifier();
    }
    if (!Id.empty()) {
      ThtMediaType T;
      // With an unknown word MediaType stays mtAll, and mtAll with Negated set fails both type
      // tests. "foo" and "not foo" therefore fail alike.
      if (TryStrToMediaType(Id, T)) Q.MediaType = T;
      else Q.Negated = true;  // an unknown type never matches
      Id = Identifier();
    }
    bool AfterExpression = false;
    for (;;) {
      // Id is the word read ahead after the type or after a ")". At this point only "and" may
      // stand there; it also clears the way for the next expression.
      if (!Id.empty()) {
        if (Id != u"and") return false;
        AfterExpression = false;
      }
      SkipBlanks();
      htChar C = Ch();
      if (C == u',' || EndsList(C)) return true;
      if (C != u'(') return false;
      if (AfterExpression) return false;  // two expressions without "and"
      Next();
      htString Name = Identifier();
      if (Name.empty()) return false;
      ThtMediaExpression E;
      // An unknown feature does not make the query malformed. It is kept as mfUnknown, which
      // ExpressionHolds rejects, so this query fails while the rest of the list is still read.
      if (!TryStrToMediaFeature(Name, E.Feature, E.Oper)) {
        E.Feature = mfUnknown;
        E.Oper = moUnknown;
      }
      SkipBlanks();
      // Without a value the operator derived from the name is replaced: "(color)" arrives as moEq
      // and becomes moIs.
      if (Ch() == u')') {
        E.Oper = moIs;
        Next();
      } else if (Ch() == u':') {
        Next();
        htString Value;
        for (;;) {
          htChar V = Ch();
          if (V == u')') break;
          // A comma or a list end inside the parentheses means the ")" is missing, so the whole
          // query is malformed.
          if (V == u',' || EndsList(V)) return false;
          Value.push_back(V);
          Next();
        }
        Next();  // the ")"
        E.Expression = htTrim(Value);
      } else {
        return false;
      }
      Q.Expressions.push_back(std::move(E));
      AfterExpression = true;
      Id = Identifier();
    }
  }

  // A reference, not a copy: the text must outlive the reader.
  const htString& FText;
  size_t FPos = 0;
};

bool IsScreenType(ThtMediaType T) { return T == mtAll || T == mtScreen; }

// A non-negative integer written in full; false otherwise.
bool ReadCount(const htString& S, int& V) {
  htString T = htTrim(S);
  if (T.empty()) return false;
  long long N = 0;
  for (htChar C : T) {
    if (!CssIsDigit(C)) return false;
    N = N * 10 + (C - u'0');
    // Checked after each digit, so N never grows past 10000000009 before it is refused, and an
    // accepted value (at most 1000000000) fits an int.
    if (N > 1000000000) return false;
  }
  V = static_cast<int>(N);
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
  long long FeatureValue = 0;
  bool IsLength = false, IsCount = false;
  switch (E.Feature) {
    case mfWidth: FeatureValue = Env.Width; IsLength = true; break;
    case mfHeight: FeatureValue = Env.Height; IsLength = true; break;
    case mfDeviceWidth: FeatureValue = Env.DeviceWidth; IsLength = true; break;
    case mfDeviceHeight: FeatureValue = Env.DeviceHeight; IsLength = true; break;
    case mfColor:
    case mfMonochrome: FeatureValue = 8; IsCount = true; break;
    case mfColorIndex:
    case mfGrid: FeatureValue = 0; IsCount = true; break;
    // Orientation leaves both flags false, so a bare "(orientation)" fails the moIs test below.
    case mfOrientation: break;
    default: return false;
  }
  // A bare feature holds when its value is above zero: "(color)" holds with 8, "(grid)" fails with
  // 0.
  if (E.Oper == moIs) return (IsLength || IsCount) && FeatureValue > 0;
  if (E.Oper == moUnknown || !E.Expression) return false;
  htString Text = htLowerCase(htTrim(*E.Expression));
  if (E.Feature == mfOrientation) {
    if (E.Oper != moEq) return false;
    if (Text == u"landscape") return Env.Height < Env.Width;
    if (Text == u"portrait") return Env.Height >= Env.Width;
    return false;
  }
  if (IsLength) {
    // Em is the default font size in points, as a whole number of at least 1.
    double Pts = std::fabs(Env.DefFontSize);
    // The range is tested before rounding so that the conversion to int cannot overflow; a size
    // that is not finite or is too large counts as 12. A size of 0.3 rounds to 0 and is raised to
    // 1.
    int Em = (std::isfinite(Pts) && Pts < 1e6) ? static_cast<int>(std::lround(Pts)) : 12;
    if (Em < 1) Em = 1;
    int V = LengthConv(Text, false, static_cast<int>(FeatureValue), Em, Em / 2, -1);
    // A negative length, including the -1 passed as fallback, makes the expression fail whatever
    // the operator.
    if (V < 0) return false;
    return Compare(E.Oper, FeatureValue, V);
  }
  int N;
  if (!ReadCount(Text, N)) return false;
  // Grid takes 0 or 1. Without this line "max-grid: 2" would hold, since 0 <= 2.
  if (E.Feature == mfGrid && N > 1) return false;
  return Compare(E.Oper, FeatureValue, N);
}

}  // namespace

ThtMediaQueries ParseMediaQueries(const htString& Text) { return TMediaListReader(Text).Parse(); }

bool MediaQueryMatchesByDefault(const ThtMediaQuery& MediaQuery) {
  // The != works as an exclusive or: "not print" matches, "not screen" does not.
  return IsScreenType(MediaQuery.MediaType) != MediaQuery.Negated;
}

// An empty list matches nothing, but ParseMediaQueries always returns at least one query.
bool MediaQueriesMatch(const ThtMediaQueries& Queries, const ThtMediaQueryEvent& Handler,
                       void* Sender) {
  for (const ThtMediaQuery& Q : Queries) {
    bool Matches = false;
    if (Handler) Handler(Sender, Q, Matches);
    else Matches = MediaQueryMatchesByDefault(Q);
    if (Matches) return true;
  }
  return false;
}

bool MediaQueryListMatches(const htString& Text, const ThtMediaQueryEvent& Handler, void* Sender) {
  return MediaQueriesMatch(ParseMediaQueries(Text), Handler, Sender);
}

bool MatchMediaQuery(const ThtMediaQuery& MediaQuery, const ThtMediaEnvironment& Env) {
  if (IsScreenType(MediaQuery.MediaType) == MediaQuery.Negated) return false;
  for (const ThtMediaExpression& E : MediaQuery.Expressions)
    if (!ExpressionHolds(E, Env)) return false;
  return true;
}

ThtMediaQueryEvent MakeMediaQueryHandler(std::function<ThtMediaEnvironment()> GetEnvironment) {
  // The returned handler owns GetEnvironment and ignores Sender. When the function is empty, a
  // default environment with zero sizes is used, so "(width)" fails.
  return [GetEnvironment = std::move(GetEnvironment)](void*, const ThtMediaQuery& Q, bool& Matches) {
    Matches = MatchMediaQuery(Q, GetEnvironment ? GetEnvironment() : ThtMediaEnvironment());
  };
}

}  // namespace pagivo
