#include "style/css_parser.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "common/strings.h"
#include "style/css_chars.h"
#include "style/css_colors.h"
#include "style/properties.h"
#include "style/style_list.h"
#include "text/buffer.h"
#include "text/url_utils.h"

namespace pagivo {

namespace {

// At-rules nested deeper than this inside at-media blocks are skipped unread.
constexpr int MaxAtRuleDepth = 16;

bool IsQuote(htChar c) { return c == u'"' || c == u'\''; }

// Clears the borrowed links of a parser when reading ends, also by an exception.
template <class F>
struct TScopeExit {
  F Fn;
  ~TScopeExit() { Fn(); }
};
template <class F>
TScopeExit<F> OnScopeExit(F Fn) {
  return TScopeExit<F>{Fn};
}

// Splits a shorthand value into at most MaxWords words: runs of blanks separate words, except
// inside quotes and parentheses; blanks after a comma are dropped (so "a, b" is the one word
// "a,b"); a "/" after the first character of a word starts a new word ("12px/1.5" is "12px"
// and "/1.5"), except inside quotes and parentheses (url(img/a.png) stays whole).
std::vector<htString> SplitWords(const htString& Value, size_t MaxWords) {
  std::vector<htString> words;
  htString cur;
  htChar quote = 0;
  int depth = 0;
  auto flush = [&] {
    if (!cur.empty()) words.push_back(cur);
    cur.clear();
  };
  for (htChar c : Value) {
    if (quote) {
      if (c == quote) quote = 0;
      cur += c;
      continue;
    }
    if (CssIsBlank(c)) {
      if (cur.empty() || cur.back() == u',') continue;  // "a, b" is one word
      if (depth > 0) cur += c;
      else flush();
      continue;
    }
    if (depth > 0) {
      if (c == u'(') ++depth;
      else if (c == u')') --depth;
      cur += c;
      continue;
    }
    if (c == u'/' && !cur.empty()) flush();
    if (IsQuote(c)) quote = c;
    else if (c == u'(') depth = 1;
    cur += c;
  }
  flush();
  if (words.size() > MaxWords) words.resize(MaxWords);
  return words;
}

// Takes out of Value the url(), rgb(), rgba(), hsla() and hsl() notations (each up to the first
// ")" after it; url() first), at most 7 of them, leaving a blank where each stood.
std::vector<htString> ExtractFunctions(htString& Value) {
  static const char16_t* const colorFuncs[] = {u"rgb(", u"rgba(", u"hsla(", u"hsl("};
  std::vector<htString> funcs;
  while (funcs.size() < 7) {
    size_t p = Value.find(u"url(");
    if (p == htString::npos)
      for (const char16_t* f : colorFuncs) p = std::min(p, Value.find(f));
    if (p == htString::npos) break;
    size_t e = Value.find(u')', p);
    if (e == htString::npos) break;
    funcs.push_back(Value.substr(p, e - p + 1));
    Value.replace(p, e - p + 1, u" ");
  }
  return funcs;
}

bool StartsWith(const htString& S, const char16_t* Prefix) { return S.rfind(Prefix, 0) == 0; }

bool IsColorWord(const htString& S) {
  TColor c;
  return TryStrToColor(S, true, c);
}

bool IsBorderStyleWord(const htString& S) {
  static const char16_t* const styles[] = {u"none",   u"solid", u"dashed", u"dotted", u"double",
                                           u"groove", u"inset", u"outset", u"ridge"};
  for (const char16_t* s : styles)
    if (S == s) return true;
  return false;
}

// A word that starts with a number: 12px, 1.5em, .8em.
bool StartsNumber(const htString& W) {
  return !W.empty() && (CssIsDigit(W[0]) || (W[0] == u'.' && W.size() > 1 && CssIsDigit(W[1])));
}

// A number below zero, with or without a unit: "-2px", "-.5em", "-1". "-0" is zero, and a
// word such as "-moz-box" is no number.
bool IsNegativeNumber(const htString& W) {
  if (W.size() < 2 || W[0] != u'-') return false;
  size_t i = 1;
  bool digits = false, nonZero = false;
  for (; i < W.size() && (CssIsDigit(W[i]) || W[i] == u'.'); ++i) {
    if (W[i] == u'.') continue;
    digits = true;
    nonZero = nonZero || W[i] != u'0';
  }
  return digits && nonZero;
}

// Properties whose lengths and numbers may not be negative: a declaration giving them a
// negative value is invalid and dropped whole, leaving the value declared before it.
bool TakesNoNegative(int Index) {
  switch (Index) {
    case FontSize: case piMinHeight: case piMinWidth: case piMaxHeight: case piMaxWidth:
    case PaddingTop: case PaddingRight: case PaddingBottom: case PaddingLeft:
    case BorderTopWidth: case BorderRightWidth: case BorderBottomWidth: case BorderLeftWidth:
    case piWidth: case piHeight: case BorderSpacingHorz: case BorderSpacingVert: case LineHeight:
    case PaddingX: case BorderWidthX: case BorderSpacing:
      return true;
    default:
      return false;
  }
}

// A word of a background size: cover, contain, auto or a length.
bool IsBackgroundSizeWord(const htString& W) {
  return W == u"cover" || W == u"contain" || W == u"auto" || StartsNumber(W);
}

bool IsOneOf(const htString& S, std::initializer_list<const char16_t*> Words) {
  for (const char16_t* w : Words)
    if (S == w) return true;
  return false;
}

const char16_t* const SideNames[4] = {u"top", u"right", u"bottom", u"left"};

// A trailing ">" (child combinator) stays where it is when the compound is sorted.
htString SortCompound(const htString& Compound) {
  htString c = Compound, tail;
  while (!c.empty() && c.back() == u'>') {
    tail += u'>';
    c.pop_back();
  }
  return SortContextualItems(c) + tail;
}

}  // namespace

// ---- canonical keys ---------------------------------------------------------------------------

htString SortContextualItems(const htString& S) {
  struct Item {
    int Kind;  // 0 name, 1 class, 2 id, 3 pseudo-class
    htString Text;
  };
  std::vector<Item> items;
  for (htChar c : S) {
    int kind = c == u'.' ? 1 : c == u'#' ? 2 : c == u':' ? 3 : -1;
    if (kind >= 0 || items.empty()) items.push_back(Item{kind < 0 ? 0 : kind, htString()});
    items.back().Text += c;
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.Kind != b.Kind ? a.Kind < b.Kind : a.Text < b.Text;
  });
  htString r;
  for (const Item& it : items) r += it.Text;
  return r;
}

htString StyleSelectorKey(const htString& Selector, bool Sort,
                          const std::function<htString()>& GetSeqNo) {
  htString s = htLowerCase(htTrim(Selector));
  // Each ">" loses the blanks before it and gets one after it: div > p and div>p are "div> p".
  htString t;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'>') {
      while (!t.empty() && t.back() == u' ') t.pop_back();
      t += u"> ";
      while (i + 1 < s.size() && s[i + 1] == u' ') ++i;
    } else {
      t += s[i];
    }
  }
  t = htTrim(t);
  while (!t.empty() && t.front() == u'>') t = htTrim(t.substr(1));
  while (!t.empty() && t.back() == u'>') t = htTrim(t.substr(0, t.size() - 1));

  std::vector<htString> compounds;
  htString cur;
  for (htChar c : t) {
    if (c == u' ') {
      if (!cur.empty()) compounds.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) compounds.push_back(cur);
  if (compounds.empty()) return htString();
  if (Sort)
    for (htString& c : compounds) c = SortCompound(c);
  if (compounds.size() == 1) return compounds[0];

  // The subject, the ancestor count and sequence number, then the ancestors nearest first.
  size_t n = compounds.size();
  htString key = compounds[n - 1] + u" " + IntToStr(static_cast<int64_t>(n - 1)) +
                 (GetSeqNo ? GetSeqNo() : htString(u"00000"));
  for (size_t i = n - 1; i-- > 0;) key += compounds[i] + u" ";
  return key;
}

// ---- characters -------------------------------------------------------------------------------

void THtmlStyleParser::GetCh(bool KeepNewLine) {
  htChar c = Doc ? Doc->NextChar() : htChar(0);
  switch (c) {
    case u'\t':
      LCh = u' ';
      return;
    case u'\r':
      if (Doc->PeekChar() == u'\n') Doc->NextChar();
      [[fallthrough]];
    case u'\n':
    case u'\f':
      LCh = KeepNewLine ? u'\n' : u' ';
      return;
    case u'/':
      if (Doc->PeekChar() == u'*') {
        Doc->NextChar();
        SkipComment();
        return;
      }
      LCh = c;
      return;
    default:
      LCh = c;
  }
}

// After "/*": reads up to a "/" that directly follows a "*" (the opener's "*" counts).
void THtmlStyleParser::SkipComment() {
  htChar prev = u'*';
  for (;;) {
    htChar c = Doc->NextChar();
    if (c == 0) {
      if (FCommentEnd == ceRaise)
        throw EParseError(u"Unterminated comment in style file: " + Doc->Name());
      LCh = u' ';
      return;
    }
    if (c == u'/' && prev == u'*') {
      LCh = u' ';
      return;
    }
    if (c == u'<' && FCommentEnd == ceAtClosingTag && AtStyleClosingTag()) {
      LCh = u'<';
      return;
    }
    prev = c;
  }
}

bool THtmlStyleParser::NextCharsAre(const char16_t* Text) const {
  const TBuffConverter* converter = Doc ? Doc->Converter() : nullptr;
  if (!converter || !*Text) return false;
  if (CssLowerAscii(converter->PeekChar()) != Text[0]) return false;
  // Read on over a copy of the converter, so the buffer and its decoding state stay as they are.
  std::unique_ptr<TBuffConverter> ahead = converter->Clone();
  for (const char16_t* p = Text; *p; ++p)
    if (CssLowerAscii(ahead->NextChar()) != *p) return false;
  return true;
}

bool THtmlStyleParser::AtStyleClosingTag() { return NextCharsAre(u"/style"); }

bool THtmlStyleParser::AtClosingTag() {
  return LCh == u'<' && FCommentEnd == ceAtClosingTag && AtStyleClosingTag();
}

bool THtmlStyleParser::AtTagStop() {
  if (LCh != u'<') return false;
  return FCommentEnd != ceAtClosingTag || AtStyleClosingTag();
}

void THtmlStyleParser::SkipWhiteSpace() {
  while (LCh == u' ' || LCh == u'\n') GetCh();
}

bool THtmlStyleParser::GetIdentifier(htString& S) {
  S.clear();
  if (LCh == u'-') {
    htChar n = Doc ? Doc->PeekChar() : htChar(0);
    if (n == u'-' || CssIsDigit(n)) return false;
  } else if (CssIsDigit(LCh)) {
    return false;
  }
  while (CssIsIdentChar(LCh)) {
    S += LCh;
    GetCh();
  }
  return !S.empty();
}

bool THtmlStyleParser::GetString(htString& S) {
  htChar quote = LCh;
  S.assign(1, quote);
  GetCh(true);
  for (;;) {
    if (LCh == 0 || LCh == u'\n' || AtClosingTag()) return false;
    S += LCh;
    if (LCh == u'\\') {
      GetCh(true);
      if (LCh == 0 || LCh == u'\n' || AtClosingTag()) return false;
      S += LCh;
    } else if (LCh == quote) {
      GetCh();
      return true;
    }
    GetCh(true);
  }
}

// ---- declarations -----------------------------------------------------------------------------

ThtTermCharKind THtmlStyleParser::TermKind(htChar c, const htString& GoodTerms,
                                           const htString& BadTerms) {
  if (c == 0) return tckBad;
  if (GoodTerms.find(c) != htString::npos) return tckGood;
  if (BadTerms.find(c) != htString::npos) {
    // Inside HTML only the closing tag of the style element ends a block; another "<" (in a
    // string, say) is an ordinary character there.
    if (c == u'<' && FCommentEnd == ceAtClosingTag && c == LCh && !AtStyleClosingTag())
      return tckNone;
    return tckBad;
  }
  return tckNone;
}

void THtmlStyleParser::GetCollection(const htString& GoodTerms, const htString& BadTerms) {
  // Expected closing characters of the open parentheses, brackets, braces and quotes.
  std::vector<htChar> nesting;
  auto inQuotes = [&] { return !nesting.empty() && IsQuote(nesting.back()); };
  // A line feed inside quotes: the quotes are dropped (a quote is always innermost).
  auto dropQuotes = [&] {
    while (inQuotes()) nesting.pop_back();
  };

  GetCh(true);
  for (;;) {
    SkipWhiteSpace();
    htString prop;
    bool declarationDropped = false;
    if (GetIdentifier(prop)) {
      SkipWhiteSpace();
      if (LCh == u':' || LCh == u'=') {
        GetCh(true);
        while (LCh == u' ' || LCh == u'\n') GetCh(true);
        htString value;
        bool important = false;
        for (;;) {
          htChar c = LCh;
          if (TermKind(c, GoodTerms, BadTerms) != tckNone) break;
          if (inQuotes()) {
            if (c == u'\n') {
              dropQuotes();
              declarationDropped = true;
              break;
            }
            value += c;
            if (c == nesting.back()) {
              nesting.pop_back();
            } else if (c == u'\\') {  // the next character is taken as it is
              GetCh(true);
              if (LCh == u'\n' || TermKind(LCh, GoodTerms, BadTerms) != tckNone) continue;
              value += LCh;
            }
            GetCh(true);
            continue;
          }
          if (c == u';' && nesting.empty()) break;
          if (c == u'!') break;
          if (IsQuote(c)) nesting.push_back(c);
          else if (c == u'(') nesting.push_back(u')');
          else if (c == u')' && !nesting.empty() && nesting.back() == u')') nesting.pop_back();
          value += c;
          GetCh(true);
        }
        if (!declarationDropped) {
          if (LCh == u'!') {
            GetCh();
            SkipWhiteSpace();
            htString word;
            if (GetIdentifier(word) && htSameText(word, u"important")) important = true;
          }
          ProcessPropertyOrShortHand(prop, value, important);
        }
      }
    }
    if (declarationDropped) continue;

    // Skip to the end of the declaration; nested blocks are skipped whole.
    bool blockEnds = false;
    for (;;) {
      htChar c = LCh;
      ThtTermCharKind kind = TermKind(c, GoodTerms, BadTerms);
      if (kind == tckBad) {  // the end of text, or "<" inside HTML: always the end
        blockEnds = true;
        break;
      }
      if (inQuotes()) {
        if (c == u'\n') {
          dropQuotes();
          break;
        }
        if (c == nesting.back()) {
          nesting.pop_back();
        } else if (c == u'\\') {
          GetCh(true);
          if (LCh == u'\n' || TermKind(LCh, GoodTerms, BadTerms) == tckBad) continue;
        }
        GetCh(true);
        continue;
      }
      if (kind == tckGood) {
        if (!nesting.empty() && nesting.back() == c) {
          nesting.pop_back();
          GetCh(true);
          continue;
        }
        blockEnds = true;
        break;
      }
      if (c == u';' && nesting.empty()) {
        GetCh(true);
        break;
      }
      if (IsQuote(c)) nesting.push_back(c);
      else if (c == u'(') nesting.push_back(u')');
      else if (c == u'[') nesting.push_back(u']');
      else if (c == u'{') nesting.push_back(u'}');
      else if (!nesting.empty() && c == nesting.back()) nesting.pop_back();
      GetCh(true);
    }
    if (blockEnds) return;
  }
}

void THtmlStyleParser::ProcessPropertyOrShortHand(const htString& Prop, const htString& Value,
                                                  bool IsImportant) {
  htString v = Value;
  std::replace(v.begin(), v.end(), u'\n', u' ');
  v = LowerCaseUnquotedStr(htTrim(v));
  if (v.empty()) return;  // "color: ;" declares nothing
  htString s = RemoveQuotes(v);
  htString p = htLowerCase(Prop);
  // The newer break properties say what the page-break ones say.
  if (p == u"break-before" || p == u"break-after" || p == u"break-inside") {
    htString old = u"page-" + p;
    if (s == u"page" || s == u"always" || s == u"left" || s == u"right" || s == u"recto" ||
        s == u"verso")
      s = p == u"break-inside" ? htString() : htString(u"always");
    else if (s == u"avoid" || s == u"avoid-page")
      s = u"avoid";
    else if (s == u"auto")
      s = u"auto";
    else
      s.clear();
    if (!s.empty()) ProcessProperty(old, s, IsImportant);
    return;
  }
  int index = PropertyNameIndex(p);
  if (index >= 0 && index < LowShortHand && TakesNoNegative(index) && IsNegativeNumber(s)) return;
  if (index >= LowShortHand) {
    ProcessShortHand(static_cast<ThtPropertyIndex>(index), p, v, s, IsImportant);
  } else if (p == u"font-family") {
    ProcessProperty(p, htLowerCase(v), IsImportant);
  } else {
    if (!FLinkPath.empty() && s.find(u"url(") != htString::npos) s = AddPath(s);
    ProcessProperty(p, s, IsImportant);
  }
}

htString THtmlStyleParser::AddPath(const htString& Value) const {
  htString url = ReadURL(ThtVariant(Value));
  if (url.empty()) return Value;
  if (FLinkPath.find(u"://") == htString::npos) {
    // A sheet from a local folder. Addresses with a scheme of their own (data:, http:) stay
    // as they are; file: addresses and plain names become local paths.
    if (!IsFullURL(url) || GetProtocol(url) == u"file") {
      url = HTMLToPath(url);
      if (!(StartsWith(url, u"/") || IsAbsolutePath(url))) url = CombinePath(FLinkPath, url);
    }
  } else if (!IsFullURL(url)) {
    url = CombineURL(FLinkPath, url);
  }
  return u"url(\"" + url + u"\")";
}

namespace {

// The longhand declarations a shorthand stands for, one expansion a family; each emits them
// through emit, or nothing when the value is not valid for the shorthand.
using TEmit = std::function<void(const htString& Name, const htString& Value)>;
using TResolve = std::function<htString(const htString& Value)>;

void ExpandSides(ThtPropertyIndex Index, const htString& StrippedValue, const TEmit& emit) {
  std::vector<htString> w = SplitWords(StrippedValue, 4);
  if (w.empty()) return;
  if (TakesNoNegative(Index) && std::any_of(w.begin(), w.end(), IsNegativeNumber)) return;
  htString sides[4];  // top, right, bottom, left
  switch (w.size()) {
    case 1: sides[0] = sides[1] = sides[2] = sides[3] = w[0]; break;
    case 2: sides[0] = sides[2] = w[0]; sides[1] = sides[3] = w[1]; break;
    case 3: sides[0] = w[0]; sides[1] = sides[3] = w[1]; sides[2] = w[2]; break;
    default: for (int i = 0; i < 4; ++i) sides[i] = w[i];
  }
  for (int i = 0; i < 4; ++i) {
    htString side = SideNames[i];
    htString name = Index == MarginX    ? u"margin-" + side
                    : Index == PaddingX ? u"padding-" + side
                    : Index == BorderWidthX ? u"border-" + side + u"-width"
                    : Index == BorderColorX ? u"border-" + side + u"-color"
                                            : u"border-" + side + u"-style";
    emit(name, sides[i]);
  }
}

void ExpandBorder(ThtPropertyIndex Index, const htString& StrippedValue, const TEmit& emit) {
  htString rest = StrippedValue;
  htString width = u"medium", style = u"none", color;
  for (const htString& f : ExtractFunctions(rest))
    if (!StartsWith(f, u"url(") && IsColorWord(f)) color = f;
  for (const htString& w : SplitWords(rest, 7)) {
    if (IsColorWord(w) || w == u"currentcolor") color = w;
    else if (IsBorderStyleWord(w)) style = w;
    else if (IsNegativeNumber(w)) return;  // a width below zero: the declaration is dropped
    else width = w;
  }
  for (int i = 0; i < 4; ++i) {
    if (Index != BorderX && Index != BorderTX + i) continue;
    htString prefix = u"border-" + htString(SideNames[i]);
    if (!color.empty()) emit(prefix + u"-color", color);
    emit(prefix + u"-width", width);
    emit(prefix + u"-style", style);
  }
}

void ExpandFont(const htString& StrippedValue, const TEmit& emit) {
  htString style = u"normal", variant = u"normal", weight = u"normal", size = u"medium",
           lineHeight = u"normal", family;
  // The family comes last: every word after the size (and its line height) belongs to
  // it, so a family name written without quotes (Times New Roman, Small Fonts) keeps
  // all its words, keywords among them.
  bool sizeSeen = false, familyStarted = false, lineHeightNext = false;
  for (const htString& w : SplitWords(StrippedValue, 64)) {
    if (!familyStarted && IsNegativeNumber(w)) return;  // "-12px", "-12px/2"
    if (lineHeightNext) {  // "12px / 1.5"
      lineHeight = w;
      lineHeightNext = false;
    } else if (familyStarted) {
      family += u" " + w;
    } else if (w[0] == u'/') {
      lineHeight = w.substr(1);
      lineHeightNext = w.size() == 1;
    } else if (sizeSeen) {
      family = w;
      familyStarted = true;
    } else if (StartsNumber(w)) {
      size_t slash = w.find(u'/', 1);
      int n;
      if (slash != htString::npos) {
        size = w.substr(0, slash);
        lineHeight = w.substr(slash + 1);
      } else if (!TryStrToInt(w, n) || n < 100) {
        size = w;  // 12px is a size, a weight such as 700 is passed over
      }
      sizeSeen = sizeSeen || size == w || slash != htString::npos;
    } else if (IsOneOf(w, {u"italic", u"oblique"})) {
      style = w;
    } else if (IsOneOf(w, {u"normal", u"bolder", u"lighter", u"bold"})) {
      weight = w;
    } else if (w == u"small-caps") {
      variant = w;
    } else if (IsOneOf(w, {u"larger", u"smaller", u"xx-small", u"x-small", u"small",
                           u"medium", u"large", u"x-large", u"xx-large"})) {
      size = w;
      sizeSeen = true;
    } else {
      family = w;
    }
  }
  if (family.empty() || IsNegativeNumber(size) || IsNegativeNumber(lineHeight)) return;
  emit(u"font-style", style);
  emit(u"font-variant", variant);
  emit(u"font-weight", weight);
  emit(u"font-size", size);
  emit(u"line-height", lineHeight);
  emit(u"font-family", family);
}

void ExpandBackground(const htString& StrippedValue, const TEmit& emit, const TResolve& resolve) {
  htString rest = StrippedValue;
  htString color = u"transparent", image = u"none", repeat, attachment,
           position = u"0% 0%";
  // Several layers: every layer's image goes into the list; repeat, position and size come
  // from the layer with the picture (else the last), the colour from the last layer.
  htString layerImages;
  {
    std::vector<htString> layers(1);
    int depth = 0;
    for (htChar ch : rest) {
      if (ch == u'(') ++depth;
      if (ch == u')') depth = std::max(0, depth - 1);
      if (ch == u',' && depth == 0) layers.emplace_back();
      else layers.back().push_back(ch);
    }
    if (layers.size() > 1) {
      auto function = [](const htString& layer, const char16_t* name) {
        const size_t g = htLowerCase(layer).find(name);
        if (g == htString::npos) return htString();
        size_t e = g;
        for (int d = 0; e < layer.size(); ++e) {
          if (layer[e] == u'(') ++d;
          if (layer[e] == u')' && --d == 0) break;
        }
        return layer.substr(g, e + 1 - g);
      };
      size_t main = layers.size() - 1;
      for (size_t i = 0; i < layers.size(); ++i)
        if (!function(layers[i], u"url(").empty()) {
          main = i;
          break;
        }
      for (const htString& layer : layers) {
        htString img = function(layer, u"linear-gradient(");
        if (img.empty() && !(img = function(layer, u"url(")).empty()) img = resolve(img);
        layerImages += (layerImages.empty() ? u"" : u", ") + (img.empty() ? htString(u"none") : img);
      }
      rest = layers[main];
      if (main + 1 != layers.size()) {
        htString last = layers.back();
        const htString g = function(last, u"linear-gradient(");
        if (!g.empty()) last.replace(last.find(g), g.size(), u" ");
        rest += u" " + last;
      }
    }
  }
  // A linear gradient as the image, taken out whole (its colours are not the background's).
  if (const size_t g = htLowerCase(rest).find(u"linear-gradient("); g != htString::npos) {
    size_t e = g;
    for (int depth = 0; e < rest.size(); ++e) {
      if (rest[e] == u'(') ++depth;
      if (rest[e] == u')' && --depth == 0) break;
    }
    image = rest.substr(g, e + 1 - g);
    rest.replace(g, std::min(e + 1, rest.size()) - g, u" ");
  }
  for (const htString& f : ExtractFunctions(rest)) {
    if (StartsWith(f, u"url(")) image = resolve(f);
    else if (IsColorWord(f)) color = f;
  }
  std::vector<htString> positional;
  int sizeWords = 0;  // words of a "/ size" after the position
  htString size;
  for (const htString& w : SplitWords(rest, 7)) {
    if (w[0] == u'/') {
      sizeWords = w.size() > 1 ? 1 : 2;
      if (w.size() > 1 && IsBackgroundSizeWord(w.substr(1))) {
        size = w.substr(1);
        sizeWords = 1;
      }
      continue;
    }
    if (sizeWords > 0 && IsBackgroundSizeWord(w)) {
      --sizeWords;
      size += (size.empty() ? u"" : u" ") + w;
      continue;
    }
    sizeWords = 0;
    if (w == u"none") image = w;
    else if (IsColorWord(w)) color = w;
    else if (w.find(u"repeat") != htString::npos) repeat = w;
    else if (w == u"fixed" || w == u"scroll") attachment = w;
    else positional.push_back(w);
  }
  emit(u"background-color", color);
  emit(u"background-image", layerImages.empty() ? image : layerImages);
  if (!repeat.empty()) emit(u"background-repeat", repeat);
  if (!attachment.empty()) emit(u"background-attachment", attachment);
  if (!positional.empty()) {
    size_t n = positional.size();
    position = n >= 2 ? positional[n - 2] + u" " + positional[n - 1] + u" " : positional[0] + u" ";
  }
  emit(u"background-position", position);
  emit(u"background-size", size.empty() ? htString(u"auto") : size);
}

void ExpandListStyle(const htString& StrippedValue, const TEmit& emit, const TResolve& resolve) {
  htString type = u"disc", position = u"outside", image = u"none";
  for (const htString& w : SplitWords(StrippedValue, 7)) {
    if (w == u"none") type = w;
    else if (w.find(u"url(") != htString::npos) image = resolve(w);
    else if (w == u"inside" || w == u"outside") position = w;
    else type = w;
  }
  emit(u"list-style-type", type);
  emit(u"list-style-position", position);
  emit(u"list-style-image", image);
}

void ExpandBorderRadius(const htString& StrippedValue, const TEmit& emit) {
  // "a [b [c [d]]] [/ e [f [g [h]]]]": horizontal radii, then vertical ones, spread over
  // the corners from the top left as margins are over the sides.
  std::vector<htString> h, v;
  bool slash = false;
  for (htChar ch : StrippedValue) {
    if (ch == u'/') {
      if (slash) return;
      slash = true;
      (slash ? v : h).emplace_back();
      continue;
    }
    std::vector<htString>& l = slash ? v : h;
    if (ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r') {
      if (!l.empty() && !l.back().empty()) l.emplace_back();
      continue;
    }
    if (l.empty()) l.emplace_back();
    l.back().push_back(ch);
  }
  for (auto* l : {&h, &v})
    l->erase(std::remove_if(l->begin(), l->end(), [](const htString& w) { return w.empty(); }),
             l->end());
  if (h.empty() || h.size() > 4 || v.size() > 4 || (slash && v.empty())) return;
  if (std::any_of(h.begin(), h.end(), IsNegativeNumber) ||
      std::any_of(v.begin(), v.end(), IsNegativeNumber))
    return;
  auto corners = [](const std::vector<htString>& l, htString (&out)[4]) {
    switch (l.size()) {
      case 1: out[0] = out[1] = out[2] = out[3] = l[0]; break;
      case 2: out[0] = out[2] = l[0]; out[1] = out[3] = l[1]; break;
      case 3: out[0] = l[0]; out[1] = out[3] = l[1]; out[2] = l[2]; break;
      default: for (int i = 0; i < 4; ++i) out[i] = l[i];
    }
  };
  htString x[4], y[4];
  corners(h, x);
  corners(v.empty() ? h : v, y);
  static const char16_t* const names[4] = {u"border-top-left-radius", u"border-top-right-radius",
                                           u"border-bottom-right-radius",
                                           u"border-bottom-left-radius"};
  for (int i = 0; i < 4; ++i) emit(names[i], x[i] == y[i] ? x[i] : x[i] + u" " + y[i]);
}

void ExpandOutline(const htString& StrippedValue, const TEmit& emit) {
  // Width, style and colour in any order; what is left out takes its initial value.
  htString rest = StrippedValue, width = u"medium", style = u"none", color = u"currentcolor";
  for (const htString& f : ExtractFunctions(rest))
    if (IsColorWord(f)) color = f;
  for (const htString& w : SplitWords(rest, 3)) {
    if (w == u"auto" || IsBorderStyleWord(w)) style = w;
    else if (w == u"thin" || w == u"medium" || w == u"thick" || StartsNumber(w)) width = w;
    else color = w;
  }
  emit(u"outline-width", width);
  emit(u"outline-style", style);
  emit(u"outline-color", color);
}

void ExpandBorderSpacing(const htString& StrippedValue, const TEmit& emit) {
  std::vector<htString> w = SplitWords(StrippedValue, 2);
  if (w.empty() || std::any_of(w.begin(), w.end(), IsNegativeNumber)) return;
  emit(u"pgv-border-spacing-horz", w[0]);
  emit(u"pgv-border-spacing-vert", w.size() > 1 ? w[1] : w[0]);
}

}  // namespace

void THtmlStyleParser::ProcessShortHand(ThtPropertyIndex Index, const htString& Prop,
                                        const htString& Value, const htString& StrippedValue,
                                        bool IsImportant) {
  auto emit = [&](const htString& Name, const htString& V) { ProcessProperty(Name, V, IsImportant); };
  auto resolve = [&](const htString& V) { return FLinkPath.empty() ? V : AddPath(V); };

  switch (Index) {
    case MarginX:
    case PaddingX:
    case BorderWidthX:
    case BorderColorX:
    case BorderStyleX:
      return ExpandSides(Index, StrippedValue, emit);
    case BorderX:
    case BorderTX:
    case BorderRX:
    case BorderBX:
    case BorderLX:
      return ExpandBorder(Index, StrippedValue, emit);
    case FontX:
      return ExpandFont(StrippedValue, emit);
    case BackgroundX:
      return ExpandBackground(StrippedValue, emit, resolve);
    case ListStyleX:
      return ExpandListStyle(StrippedValue, emit, resolve);
    case BorderRadiusX:
      return ExpandBorderRadius(StrippedValue, emit);
    case OutlineX:
      return ExpandOutline(StrippedValue, emit);
    case BorderSpacing:
      return ExpandBorderSpacing(StrippedValue, emit);
    default:
      return;
  }
}

// ---- style sheets -----------------------------------------------------------------------------

void THtmlStyleTagParser::DoStyle(TnzoHtStyleList& AStyles, htChar& C, TBuffer& ADoc,
                                  const htString& APath, const htString& AMedia, bool FromLink) {
  if (!AMedia.empty() && !MediaQueryListMatches(AMedia, OnMatchMediaQuery, this)) return;
  auto reset = OnScopeExit([this] {
    Doc = nullptr;
    Styles = nullptr;
    Selectors.Clear();
  });
  Doc = &ADoc;
  Styles = &AStyles;
  FLinkPath = APath;
  FFromLink = FromLink;
  FCommentEnd = FromLink ? ceRaise : ceAtClosingTag;
  FAtDepth = 0;
  FSawRule = false;

  // A sheet wrapped in "<!--" ... "-->": continue after the opener (the main loop passes over
  // the closer). Any other "<" is left to the main loop.
  GetCh();
  SkipWhiteSpace();
  if (LCh == u'<' && NextCharsAre(u"!--")) {
    for (int i = 0; i < 4; ++i) GetCh();
  }

  for (;;) {
    switch (LCh) {
      case 0:
        C = LCh;
        return;
      case u' ':
      case u'\n':
      case u'-':
      case u'>':
        GetCh();
        break;
      case u'<': {
        htChar next = Doc->PeekChar();
        if (next == u'!' || next == u'-') {
          SkipHtmlComment();
        } else if (!FFromLink && AtStyleClosingTag()) {
          C = LCh;  // the closing tag of the style element
          return;
        } else {
          GetCh();  // a stray "<"
        }
        break;
      }
      case u'@':
        DoAtRule();
        break;
      default:
        ReadRule();
    }
  }
}

// After "<!" or "<-": up to the next ">" that follows a "-". Inside HTML the closing tag of the
// style element ends it too.
void THtmlStyleTagParser::SkipHtmlComment() {
  bool dash = false;
  for (;;) {
    GetCh();
    if (LCh == 0) return;
    if (LCh == u'>' && dash) {
      GetCh();
      return;
    }
    if (AtClosingTag()) return;
    dash = LCh == u'-';
  }
}

void THtmlStyleTagParser::DoAtRule() {
  GetCh();  // the "@"
  htString keyword;
  GetIdentifier(keyword);
  keyword = htLowerCase(keyword);
  if (keyword == u"media" && FAtDepth < MaxAtRuleDepth) DoMediaRule();
  else if (keyword == u"import") DoImportRule();
  else if (keyword == u"page") DoPageRule();
  else SkipAtRule();
}

void THtmlStyleTagParser::DoPageRule() {
  SkipWhiteSpace();
  if (LCh != u'{') {
    SkipAtRule();
    return;
  }
  FInPageRule = true;
  auto reset = OnScopeExit([this] { FInPageRule = false; });
  ReadDeclarationBlock();
}

void THtmlStyleTagParser::ProcessProperty(const htString& PropName, const htString& PropValue,
                                          bool IsImportant) {
  if (!Styles) return;
  if (FInPageRule) {
    Styles->PageRule.emplace_back(PropName, PropValue);
    return;
  }
  for (int i = 0; i < Selectors.Count(); ++i)
    Styles->AddModifyProp(Selectors.Strings(i), PropName, PropValue, IsImportant);
}

void THtmlStyleTagParser::ReadRule() {
  FSawRule = true;
  Selectors.Clear();
  ReadSelectors();
  if (Styles) Styles->BeginRuleBlock();
  ReadDeclarationBlock();
}

void THtmlStyleTagParser::ReadSelectors() {
  for (;;) {
    SkipWhiteSpace();
    htString sel;
    // The selector as written: what the complex rules parse when the keys cannot express it.
    htString raw;
    bool sort = false, complex = false;
    // The compound being read is a lone "*" so far (div * has no element name to look up:
    // read as a space it would make the rule apply to the div itself).
    bool universal = false;
    int markers = 0;  // "#", "." and ":" in the current compound
    for (;;) {
      htChar c = LCh;
      if (c == u'[' || c == u'(') {
        // An attribute selector or a pseudo-class argument, quotes and nesting included.
        complex = true;
        const htChar close = c == u'[' ? u']' : u')';
        int depth = 0;
        while (LCh != 0 && !AtTagStop()) {
          if (IsQuote(LCh)) {
            htString q;
            if (!GetString(q)) break;
            raw += q;
            continue;
          }
          const htChar d = LCh;
          raw += d;
          GetCh();
          if (d == c) ++depth;
          else if (d == close && --depth == 0) break;
        }
        continue;
      }
      if (c == u' ' || c == u'>') {
        markers = 0;
        sel += c;
      } else if (c == u'#' || c == u'.' || c == u':') {
        if (++markers >= 2) sort = true;
        universal = false;
        sel += c;
      } else if (c == u'*') {
        markers = 0;
        universal = true;
        sel += u' ';
        raw += c;
        GetCh();
        if (LCh == u'/') GetCh();
        continue;
      } else if (c == u'-' || c == u'_' || CssIsDigit(c) || CssIsAsciiLetter(c)) {
        universal = false;
        sel += c;
      } else if (c == u'+' || c == u'~') {
        complex = true;  // sibling combinators
        sel += c;
      } else {
        break;
      }
      raw += c;
      GetCh();
    }
    if (!complex) {
      const htString lower = htLowerCase(raw);
      complex = lower.find(u":first-child") != htString::npos || lower.find(u":checked") != htString::npos;
    }
    if (complex) {
      // Matched by the style list's complex rules (a selector they cannot read adds nothing).
      htString text = htTrim(raw);
      if (!text.empty()) Selectors.Add(htString(1, ComplexKeyMark) + text);
    } else if (!universal) {
      // A universal subject (div *, ul > *) is not supported: the rule adds nothing.
      htString key = StyleSelectorKey(sel, sort, [this] { return Styles->GetSeqNo(); });
      if (!key.empty()) Selectors.Add(key);
    }
    if (LCh != u',') break;
    GetCh();
  }
  while (LCh != u'{' && LCh != 0 && !AtTagStop()) GetCh();
}

void THtmlStyleTagParser::ReadDeclarationBlock() {
  if (LCh != u'{') return;
  GetCollection(u"}", u"<");
  if (LCh == u'}') GetCh();
  if (LCh == u'\n') LCh = u' ';
}

void THtmlStyleTagParser::SkipBlock() {
  int depth = 0;
  for (;;) {
    if (LCh == 0 || AtClosingTag()) return;
    if (LCh == u'{') {
      ++depth;
    } else if (LCh == u'}' && --depth <= 0) {
      GetCh();
      return;
    }
    GetCh();
  }
}

// "@media" has been read: the query list, then the block of rules (read when the list
// matches, skipped otherwise).
void THtmlStyleTagParser::DoMediaRule() {
  htString list;
  while (LCh != u';' && LCh != u'{' && LCh != 0 && !AtTagStop()) {
    list += LCh;
    GetCh();
  }
  if (LCh == u';') {
    GetCh();
    return;
  }
  if (LCh != u'{') return;
  if (!MediaQueryListMatches(list, OnMatchMediaQuery, this)) {
    SkipBlock();
    return;
  }
  GetCh();
  ++FAtDepth;
  auto leave = OnScopeExit([this] { --FAtDepth; });
  for (;;) {
    SkipWhiteSpace();
    if (LCh == u'}') {
      GetCh();
      return;
    }
    if (LCh == 0 || AtTagStop()) return;
    if (LCh == u'@') DoAtRule();
    else ReadRule();
  }
}

// "@import" has been read: the address and the media list; OnImport loads the sheet when the
// rule comes before every other rule of the sheet and its media match.
void THtmlStyleTagParser::DoImportRule() {
  SkipWhiteSpace();
  htString s;
  if (IsQuote(LCh)) {
    GetString(s);
  } else if (GetIdentifier(s) && htSameText(s, u"url") && LCh == u'(') {
    GetCh();
    SkipWhiteSpace();
    s.clear();
    if (IsQuote(LCh)) GetString(s);
    while (LCh != u')' && LCh != u';' && LCh != u'{' && LCh != 0 && !AtTagStop()) {
      if (!IsQuote(LCh) && LCh != u' ') s += LCh;  // an unquoted address
      GetCh();
    }
    if (LCh == u')') GetCh();
  } else {
    s.clear();
  }
  htString list;
  while (LCh != u';' && LCh != u'{' && LCh != 0 && !AtTagStop()) {
    list += LCh;
    GetCh();
  }
  const bool matches = MediaQueryListMatches(list, OnMatchMediaQuery, this);
  const bool block = LCh == u'{';
  if (LCh == u';') GetCh();
  else if (block) SkipBlock();
  if (block || !matches || FSawRule || FAtDepth > 0 || !OnImport || htTrim(s).empty()) return;
  htString url = htTrim(s);
  if (url.size() >= 2 && IsQuote(url[0]) && url.back() == url[0]) url = url.substr(1, url.size() - 2);
  if (url.empty()) return;
  if (!FLinkPath.empty()) url = ReadURL(ThtVariant(AddPath(u"url(\"" + url + u"\")")));
  OnImport(url);
}

// Any other at-rule (@charset, @font-face, @page, ...): read over up to its ";" or through its
// block.
void THtmlStyleTagParser::SkipAtRule() {
  for (;;) {
    if (LCh == 0 || AtClosingTag()) return;
    if (LCh == u'}' && FAtDepth > 0) return;  // the end of the enclosing at-media block
    if (LCh == u';') {
      GetCh();
      return;
    }
    if (LCh == u'{') {
      SkipBlock();
      return;
    }
    GetCh();
  }
}

// ---- style attributes -------------------------------------------------------------------------

void THtmlStyleAttrParser::ParseProperties(TBuffer& ADoc, TnzoHtProperties& APropty) {
  auto reset = OnScopeExit([this] {
    Doc = nullptr;
    Propty = nullptr;
  });
  Doc = &ADoc;
  Propty = &APropty;
  FLinkPath.clear();
  FCommentEnd = ceAtTextEnd;
  // The end of text is the only terminator, so every declaration up to it is read.
  GetCollection(htString(), htString());
}

void THtmlStyleAttrParser::ProcessProperty(const htString& PropName, const htString& PropValue,
                                           bool IsImportant) {
  if (Propty) Propty->AddPropertyByName(PropName, PropValue, IsImportant);
}

void ParsePropertyStr(const htString& Text, TnzoHtProperties& Properties) {
  TBuffer buffer(Text, 1200);
  THtmlStyleAttrParser parser;
  try {
    parser.ParseProperties(buffer, Properties);
  } catch (const EParseError&) {
    // nothing raises here (comments end with the text); what was read is kept regardless
  }
}

// ---- entry points of the HTML reader ----------------------------------------------------------

bool ReadLinkedStyleSheet(TnzoHtStyleList& Styles, TStream& Stream, const htString& Url,
                          const htString& Path, const htString& Media,
                          const ThtMediaQueryEvent& OnMatchMediaQuery,
                          const ThtImportEvent& OnImport) {
  Stream.SetPosition(0);
  TBuffer buffer(Stream, Url);
  THtmlStyleTagParser parser;
  parser.OnMatchMediaQuery = OnMatchMediaQuery;
  parser.OnImport = OnImport;
  htChar c = u' ';
  try {
    parser.DoStyle(Styles, c, buffer, Path, Media, true);
  } catch (const EParseError&) {
    return false;
  }
  return true;
}

void ReadStyleElement(TnzoHtStyleList& Styles, htChar& Ch, TBuffer& Doc, const htString& Media,
                      const ThtMediaQueryEvent& OnMatchMediaQuery,
                      const ThtImportEvent& OnImport) {
  THtmlStyleTagParser parser;
  parser.OnMatchMediaQuery = OnMatchMediaQuery;
  parser.OnImport = OnImport;
  try {
    if (Media.empty() || MediaQueryListMatches(Media, OnMatchMediaQuery, &parser)) {
      parser.DoStyle(Styles, Ch, Doc, htString(), htString(), false);
    } else {
      TnzoHtStyleList unused;  // read over to the closing tag, keeping nothing
      parser.DoStyle(unused, Ch, Doc, htString(), htString(), false);
    }
  } catch (const EParseError&) {
    // inside HTML comments end with the element's text; nothing raises
  }
}

}  // namespace pagivo
