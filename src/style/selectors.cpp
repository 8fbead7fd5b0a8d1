/*
 * Reads selector text into a ThtComplexSelector and tests open elements against it.
 * ParseComplexSelector moves one TReader over the text and lets ParseCompound, ParsePseudo and
 * ParseAttribute fill each compound; a false from one of them rejects the whole selector.
 * MatchComplex starts at the subject and goes leftwards, down the list of open elements. Earlier
 * siblings are no longer in that list, so for "+" and "~" it reads bits recorded in the node,
 * which needs SiblingSlot and those bits set beforehand.
 */
#include "style/selectors.h"

#include "markup/attributes.h"

namespace pagivo {

namespace {

class TReader {
 public:
  explicit TReader(const htString& S) : S(S) {}
  // Past the end this gives 0, which equals none of the characters the parsers look for, so they
  // need no end test of their own.
  htChar Peek(size_t Ahead = 0) const { return Pos + Ahead < S.size() ? S[Pos + Ahead] : htChar(0); }
  void Skip() { ++Pos; }
  bool AtEnd() const { return Pos >= S.size(); }
  bool SkipBlanks() {
    size_t p = Pos;
    while (Pos < S.size() && (S[Pos] == u' ' || S[Pos] == u'\t' || S[Pos] == u'\n' || S[Pos] == u'\r' || S[Pos] == u'\f'))
      ++Pos;
    return Pos != p;
  }
  static bool IdentChar(htChar c) {
    return c == u'-' || c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           c >= 0x80;
  }
  // A name (identifier characters and escapes); empty when none stands here.
  htString Name() {
    htString r;
    while (!AtEnd()) {
      htChar c = Peek();
      // The character after a backslash is taken as it stands: "a\.b" gives the name "a.b". A
      // backslash at the very end of the text ends the name.
      if (c == u'\\' && Pos + 1 < S.size()) {
        r += S[Pos + 1];
        Pos += 2;
      } else if (IdentChar(c)) {
        r += c;
        ++Pos;
      } else {
        break;
      }
    }
    return r;
  }
  // A quoted string (LCh is the quote); false when it does not end.
  bool Quoted(htString& Out) {
    htChar q = Peek();
    Skip();
    Out.clear();
    while (!AtEnd()) {
      htChar c = Peek();
      if (c == q) {
        Skip();
        return true;
      }
      if (c == u'\\' && Pos + 1 < S.size()) {
        Out += S[Pos + 1];
        Pos += 2;
        continue;
      }
      Out += c;
      Skip();
    }
    return false;
  }
  // The text up to the ")" that closes the "(" just read; false when none closes it.
  bool Argument(htString& Out) {
    // Inner parentheses stay in Out: from "li:nth-child(2))" the depth goes 1, 2, 1, 0 and Out is
    // "li:nth-child(2)".
    int depth = 1;
    Out.clear();
    while (!AtEnd()) {
      htChar c = Peek();
      Skip();
      if (c == u'(') ++depth;
      else if (c == u')' && --depth == 0) return true;
      Out += c;
    }
    return false;
  }

 private:
  const htString& S;
  size_t Pos = 0;
};

// Blanks are dropped and case is folded, then the text is read as a signed An+B: "2n + 1" gives A
// 2 and B 1, "-n+3" gives A -1 and B 3, and "5" gives A 0 and B 5.
bool ParseNth(htString T, int& A, int& B) {
  htString s;
  for (htChar c : T)
    if (c != u' ' && c != u'\t' && c != u'\n') s += htLowerChar(c);
  if (s == u"odd") return A = 2, B = 1, true;
  if (s == u"even") return A = 2, B = 0, true;
  size_t i = 0;
  auto number = [&](int& Out) {
    size_t st = i;
    long v = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
      // Further digits are skipped once v has reached 100000000, so it stays below 1000000000 and
      // fits an int.
      if (v < 100000000) v = v * 10 + (s[i] - u'0');
      ++i;
    }
    Out = static_cast<int>(v);
    return i > st;
  };
  int sign = 1;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) sign = s[i++] == u'-' ? -1 : 1;
  int n = 0;
  const bool digits = number(n);
  if (i < s.size() && s[i] == u'n') {
    ++i;
    A = sign * (digits ? n : 1);
    B = 0;
    if (i == s.size()) return true;
    if (s[i] != u'+' && s[i] != u'-') return false;
    int bs = s[i++] == u'-' ? -1 : 1;
    if (!number(n) || i != s.size()) return false;
    B = bs * n;
    return true;
  }
  if (!digits || i != s.size()) return false;
  A = 0;
  B = sign * n;
  return true;
}

struct TCounts {
  int Ids = 0, Classes = 0, Names = 0;
};

bool ParseCompound(TReader& R, ThtCompound& C, TCounts& K, int Depth);

bool ParsePseudo(TReader& R, ThtCompound& C, TCounts& K, int Depth) {
  if (R.Peek() == u':') return false;  // pseudo-elements are not supported
  const htString name = htLowerCase(R.Name());
  // Names such as "hover" get kind pkNever: the selector is accepted but that test fails, which in
  // turn makes ":not(:hover)" hold.
  ThtPseudoTest t;
  if (name == u"first-child") t.Kind = pkFirstChild;
  else if (name == u"checked") t.Kind = pkChecked;
  else if (name == u"link") t.Kind = pkLink;
  else if (name == u"visited" || name == u"hover" || name == u"active" || name == u"focus") t.Kind = pkNever;
  else if (name == u"nth-child" && R.Peek() == u'(') {
    R.Skip();
    htString arg;
    if (!R.Argument(arg) || !ParseNth(arg, t.A, t.B)) return false;
    t.Kind = pkNthChild;
  } else if (name == u"not" && R.Peek() == u'(' && Depth == 0) {
    R.Skip();
    htString arg;
    if (!R.Argument(arg)) return false;
    // The argument must be exactly one compound, so "a b" fails at the AtEnd test, and Depth keeps
    // a second :not() out of it. Its contents add to K, but the :not itself returns before
    // ++K.Classes and counts nothing.
    TReader inner(arg);
    inner.SkipBlanks();
    ThtCompound n;
    if (!ParseCompound(inner, n, K, Depth + 1)) return false;
    inner.SkipBlanks();
    if (!inner.AtEnd()) return false;
    C.Not.push_back(std::move(n));
    return true;
  } else {
    return false;
  }
  ++K.Classes;
  C.Pseudos.push_back(t);
  return true;
}

bool ParseAttribute(TReader& R, ThtCompound& C, TCounts& K) {
  R.SkipBlanks();
  ThtAttrTest t;
  t.Name = htLowerCase(R.Name());
  if (t.Name.empty()) return false;
  R.SkipBlanks();
  htChar c = R.Peek();
  if (c != u']') {
    if (c == u'=') {
      t.Op = aoEquals;
    } else {
      switch (c) {
        case u'~': t.Op = aoIncludes; break;
        case u'|': t.Op = aoDash; break;
        case u'^': t.Op = aoPrefix; break;
        case u'$': t.Op = aoSuffix; break;
        case u'*': t.Op = aoSubstring; break;
        default: return false;
      }
      R.Skip();
      if (R.Peek() != u'=') return false;
    }
    R.Skip();
    R.SkipBlanks();
    if (R.Peek() == u'"' || R.Peek() == u'\'') {
      if (!R.Quoted(t.Value)) return false;
    } else {
      t.Value = R.Name();
      if (t.Value.empty()) return false;
    }
    R.SkipBlanks();
  }
  if (R.Peek() != u']') return false;
  R.Skip();
  ++K.Classes;
  C.Attrs.push_back(std::move(t));
  return true;
}

// A compound may be a lone "*" or begin directly with ".", "#", "[" or ":". False is also the
// answer when nothing at all was read, which is how a dangling "a >" gets rejected.
bool ParseCompound(TReader& R, ThtCompound& C, TCounts& K, int Depth) {
  bool any = false;
  if (R.Peek() == u'*') {
    R.Skip();
    any = true;
  } else if (TReader::IdentChar(R.Peek()) || R.Peek() == u'\\') {
    C.Tag = htLowerCase(R.Name());
    ++K.Names;
    any = true;
  }
  for (;;) {
    htChar c = R.Peek();
    if (c == u'.' || c == u'#') {
      R.Skip();
      htString n = htLowerCase(R.Name());
      if (n.empty()) return false;
      if (c == u'.') {
        C.Classes.push_back(n);
        ++K.Classes;
      } else {
        if (!C.ID.empty() && C.ID != n) C.Pseudos.push_back(ThtPseudoTest{});  // two ids: never
        C.ID = n;
        ++K.Ids;
      }
    } else if (c == u'[') {
      R.Skip();
      if (!ParseAttribute(R, C, K)) return false;
    } else if (c == u':') {
      R.Skip();
      if (!ParsePseudo(R, C, K, Depth)) return false;
    } else {
      break;
    }
    any = true;
  }
  return any;
}

// Whether Name stands among the dot-joined names of List.
bool HasDotted(const htString& List, const htString& Name) {
  size_t i = 0, n = List.size();
  while (i <= n) {
    size_t j = List.find(u'.', i);
    if (j == htString::npos) j = n;
    if (j - i == Name.size() && List.compare(i, j - i, Name) == 0) return true;
    i = j + 1;
  }
  return false;
}

bool HasWord(const htString& List, const htString& Word) {
  if (Word.empty()) return false;
  size_t i = 0, n = List.size();
  while (i < n) {
    while (i < n && (List[i] == u' ' || List[i] == u'\t' || List[i] == u'\n' || List[i] == u'\r' || List[i] == u'\f')) ++i;
    size_t j = i;
    while (j < n && !(List[j] == u' ' || List[j] == u'\t' || List[j] == u'\n' || List[j] == u'\r' || List[j] == u'\f')) ++j;
    if (j > i && j - i == Word.size() && List.compare(i, j - i, Word) == 0) return true;
    i = j;
  }
  return false;
}

const htString* FindAttr(const ThtElementNode& E, const htString& Name) {
  for (const auto& [n, v] : E.Attrs)
    if (n == Name) return &v;
  return nullptr;
}

bool AttrMatches(const ThtAttrTest& T, const ThtElementNode& E) {
  const htString* v = FindAttr(E, T.Name);
  if (!v) return false;
  const htString& s = *v;
  const htString& w = T.Value;
  switch (T.Op) {
    case aoExists: return true;
    case aoEquals: return s == w;
    case aoIncludes: return HasWord(s, w);
    // A test value of "en" matches "en" and "en-GB" but not "english".
    case aoDash: return s == w || (s.size() > w.size() && s.compare(0, w.size(), w) == 0 && s[w.size()] == u'-');
    case aoPrefix: return !w.empty() && s.compare(0, w.size(), w) == 0;
    // The size test comes before the subtraction, which would wrap round for a value shorter than
    // w. An empty w is refused, since it would fit every value.
    case aoSuffix: return !w.empty() && s.size() >= w.size() && s.compare(s.size() - w.size(), w.size(), w) == 0;
    case aoSubstring: return !w.empty() && s.find(w) != htString::npos;
  }
  return false;
}

bool PseudoMatches(const ThtPseudoTest& T, const ThtElementNode& E) {
  switch (T.Kind) {
    case pkFirstChild: return E.ChildIndex == 1;
    case pkNthChild: {
      // A match needs ChildIndex = A * k + B with k >= 0. For 2n+1 and child 5, d is 4 and k is 2;
      // for -n+3, child 2 gives k 1 and child 4 gives k -1, which fails. An A of 0 is handled
      // apart, as it cannot divide.
      const long d = static_cast<long>(E.ChildIndex) - T.B;
      if (E.ChildIndex < 1) return false;
      if (T.A == 0) return d == 0;
      return d % T.A == 0 && d / T.A >= 0;
    }
    case pkChecked: return E.Tag == u"input" && FindAttr(E, u"checked") != nullptr;
    case pkLink: return E.Pseudo == u"link";
    case pkNever: return false;
  }
  return false;
}

bool CompoundMatches(const ThtCompound& C, const ThtElementNode& E) {
  // A node that Fill has not run on matches nothing, not even "*".
  if (!E.Filled) return false;
  if (!C.Tag.empty() && C.Tag != E.Tag) return false;
  if (!C.ID.empty() && C.ID != E.ID) return false;
  for (const htString& c : C.Classes)
    if (!HasDotted(E.Classes, c)) return false;
  for (const ThtAttrTest& a : C.Attrs)
    if (!AttrMatches(a, E)) return false;
  for (const ThtPseudoTest& p : C.Pseudos)
    if (!PseudoMatches(p, E)) return false;
  for (const ThtCompound& n : C.Not)
    if (CompoundMatches(n, E)) return false;
  return true;
}

}  // namespace

bool ParseComplexSelector(const htString& Text, ThtComplexSelector& Out) {
  Out = ThtComplexSelector();
  TReader R(Text);
  TCounts K;
  std::vector<ThtCompound> cmp;
  std::vector<ThtCombinator> comb;
  R.SkipBlanks();
  for (;;) {
    ThtCompound c;
    if (!ParseCompound(R, c, K, 0)) return false;
    cmp.push_back(std::move(c));
    // Blanks are skipped before the end test, so trailing ones make no descendant combinator, and
    // in "a > b" the ">" wins over the blank before it.
    const bool blank = R.SkipBlanks();
    if (R.AtEnd()) break;
    htChar ch = R.Peek();
    if (ch == u'>' || ch == u'+' || ch == u'~') {
      R.Skip();
      R.SkipBlanks();
      comb.push_back(ch == u'>' ? cbChild : ch == u'+' ? cbNext : cbSubsequent);
    } else if (blank) {
      comb.push_back(cbDescendant);
    } else {
      return false;
    }
  }
  constexpr size_t MaxCompounds = 20;
  if (cmp.size() > MaxCompounds) return false;
  // Out is filled only after every check has passed, subject first: "ul > li + a" becomes the
  // compounds a, li, ul with the combinators cbNext, cbChild.
  for (size_t i = cmp.size(); i-- > 0;) Out.Compounds.push_back(std::move(cmp[i]));
  for (size_t i = comb.size(); i-- > 0;) Out.Combinators.push_back(comb[i]);
  // TestSlot is false for -1, so "+" and "~" match nothing until real slots are given out.
  Out.SiblingSlot.assign(Out.Combinators.size(), -1);
  // "ul li.x:first-child" has two classes and two names, which makes 2002.
  Out.Specificity = K.Ids * 1000000 + K.Classes * 1000 + K.Names;
  return true;
}

void ThtElementNode::Fill(const htString& ATag, const htString& AClasses, const htString& AnID,
                          const htString& APseudo, const TnzoHtAttributeList* Attributes) {
  Tag = ATag;
  Classes = AClasses;
  ID = AnID;
  Pseudo = APseudo;
  Attrs.clear();
  if (Attributes)
    for (const auto& a : *Attributes) Attrs.emplace_back(htLowerCase(a->WhichName), a->Name);
  Filled = true;
}

bool TestSlot(const std::vector<uint64_t>& Bits, int Slot) {
  if (Slot < 0) return false;
  const size_t w = static_cast<size_t>(Slot) / 64;
  return w < Bits.size() && (Bits[w] >> (Slot % 64) & 1u) != 0;
}

// Slot must not be negative here, as the cast would make a huge word index. Slot 70 is bit 6 of
// word 1, and the vector grows to two words for it.
void SetSlot(std::vector<uint64_t>& Bits, int Slot) {
  const size_t w = static_cast<size_t>(Slot) / 64;
  if (Bits.size() <= w) Bits.resize(w + 1, 0);
  Bits[w] |= uint64_t{1} << (Slot % 64);
}

bool MatchComplex(const ThtComplexSelector& Sel, size_t From, const std::vector<ThtElementNode>& Nodes, int K,
                  int& Budget) {
  // Budget is shared by the whole search through the reference; once it is spent, the answer is
  // false even if a match might exist.
  if (--Budget < 0 || K < 1 || K >= static_cast<int>(Nodes.size())) return false;
  if (!CompoundMatches(Sel.Compounds[From], Nodes[static_cast<size_t>(K)])) return false;
  if (From + 1 == Sel.Compounds.size()) return true;
  const ThtElementNode& e = Nodes[static_cast<size_t>(K)];
  switch (Sel.Combinators[From]) {
    case cbChild:
      return MatchComplex(Sel, From + 1, Nodes, K - 1, Budget);
    case cbDescendant:
      // The nearest ancestor that fits may fail further left, so the outer ones are tried too: for
      // "x > b c", an inner b whose parent is not x must not hide an outer b whose parent is.
      for (int j = K - 1; j >= 1; --j)
        if (MatchComplex(Sel, From + 1, Nodes, j, Budget)) return true;
      return false;
    case cbNext:
      // No recursion: the bit already says that the sibling matched the whole rest of the selector
      // from Compounds[From + 1] on.
      return TestSlot(e.PrevBits, Sel.SiblingSlot[From]);
    case cbSubsequent:
      return TestSlot(e.EarlierBits, Sel.SiblingSlot[From]);
  }
  return false;
}

}  // namespace pagivo
