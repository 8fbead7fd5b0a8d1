// The cascade: how one element's computed property set is merged from the rules of the style
// list, its presentational attributes and its style attribute.
#include <algorithm>
#include <vector>

#include "common/strings.h"
#include "markup/attributes.h"
#include "style/properties.h"
#include "style/style_list.h"

namespace pagivo {

namespace {

// Builds one element's property set by laying rules over the values the set already holds, so a
// later merge wins unless the slot is marked important. Combine fixes the parent and the inherited
// font size, then runs CombinePass for each single class and for the joined class list. A pass
// turns tag, class, ID and pseudo into lookup keys; MergeKey and MergeContextual find the list
// entries and hand them to MergeRule, which writes Props. Identity fields are stored after the
// passes, for later ancestor tests by descendants. Once InLink is set, merged font values are
// mirrored into FIObj.
bool Contains(const htString& s, const htString& sub) { return s.find(sub) != htString::npos; }

// Cuts the compound from its right end, so the parts must stand in the order name, classes, ID,
// pseudo: "td.a.b#x:hover" gives Pseudo "hover", then ID "x", then Classes "a.b", and leaves Name
// "td". Parts that do not occur stay empty.
ThtSelectorCompound SplitCompound(htString s) {
  ThtSelectorCompound c;
  size_t p = s.find(u':');
  if (p != htString::npos) {
    c.Pseudo = s.substr(p + 1);
    s.erase(p);
  }
  p = s.find(u'#');
  if (p != htString::npos) {
    c.ID = s.substr(p + 1);
    s.erase(p);
  }
  p = s.find(u'.');
  if (p != htString::npos) {
    c.Classes = s.substr(p + 1);
    s.erase(p);
  }
  c.Name = s;
  return c;
}

}  // namespace

// Splits a list key at its blanks into compounds, the element itself first and its ancestors
// outwards after it. For example "em 0012>p div" yields em, p and div, with ChildOfNext set on em.
// A key of blanks only yields an empty result, which MergeContextual skips.
ThtContextualSelector SplitContextualKey(const htString& key) {
  constexpr size_t MaxCompounds = 20;
  std::vector<htString> parts;
  size_t i = 0, n = key.size();
  while (i < n) {
    while (i < n && key[i] == u' ') ++i;
    if (i >= n) break;
    if (parts.size() == MaxCompounds - 1) {  // the rest stays in the last compound
      htString rest = key.substr(i);
      while (!rest.empty() && rest.back() == u' ') rest.pop_back();
      parts.push_back(rest);
      break;
    }
    size_t j = key.find(u' ', i);
    if (j == htString::npos) j = n;
    parts.push_back(key.substr(i, j - i));
    i = j;
  }
  // Leading digits of the second part are not selector text and must go before the compound is
  // split, or they would become part of its tag name and no ancestor would match.
  if (parts.size() >= 2) {
    htString& second = parts[1];
    size_t d = 0;
    while (d < second.size() && second[d] >= u'0' && second[d] <= u'9') ++d;
    second.erase(0, d);
  }
  std::vector<ThtSelectorCompound> result;
  for (size_t k = 0; k < parts.size(); ++k) {
    htString s = parts[k];
    bool child = false;
    size_t gt;
    while ((gt = s.find(u'>')) != htString::npos) {
      s.erase(gt, 1);
      child = true;
    }
    result.push_back(SplitCompound(s));
    // The ">" is found in the ancestor's part, but the flag is kept on the compound before it,
    // where MergeContextual looks when an ancestor fails to match.
    if (child && k > 0) result[k - 1].ChildOfNext = true;
  }
  return result;
}

namespace {

// Every class of Want is among the dot-joined classes of Have.
bool ClassesContained(const htString& Want, const htString& Have) {
  std::vector<htString> have;
  size_t i = 0;
  while (i <= Have.size()) {
    size_t j = Have.find(u'.', i);
    if (j == htString::npos) j = Have.size();
    have.push_back(Have.substr(i, j - i));
    i = j + 1;
  }
  i = 0;
  while (i <= Want.size()) {
    size_t j = Want.find(u'.', i);
    if (j == htString::npos) j = Want.size();
    htString w = Want.substr(i, j - i);
    // Order does not matter and empty names are skipped: Want "a.b" is contained in Have "b.c.a",
    // while "a.d" is not.
    if (!w.empty() && std::find(have.begin(), have.end(), w) == have.end()) return false;
    i = j + 1;
  }
  return true;
}

// An empty field of the compound accepts any element. Tag, ID and pseudo must be equal, whereas
// classes need only be a subset of the element's classes.
bool AncestorMatches(const ThtSelectorCompound& c, const TnzoHtProperties& e) {
  if (!c.Name.empty() && c.Name != e.PropTag) return false;
  if (!c.ID.empty() && c.ID != e.PropID) return false;
  if (!c.Pseudo.empty() && c.Pseudo != e.PropPseudo) return false;
  return c.Classes.empty() || c.Classes == e.PropClass || ClassesContained(c.Classes, e.PropClass);
}

// Prefix test that ignores case; the exact comparison comes first so that characters are lowered
// only where they differ.
bool StartsWithText(const htString& s, const htString& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (s[i] != prefix[i] && htLowerChar(s[i]) != htLowerChar(prefix[i])) return false;
  return true;
}

// The keys an element with name T, class C, id I and pseudo P is looked up under, after its
// name alone, in the order the described cascade merges them.
std::vector<htString> RuleKeys(const htString& T, const htString& C, const htString& I,
                               const htString& P, bool plain) {
  std::vector<htString> keys;
  if (!P.empty()) keys.push_back(u":" + P);
  if (plain && !C.empty()) {
    keys.push_back(u"." + C);
    keys.push_back(T + u"." + C);
  }
  if (!P.empty()) {
    keys.push_back(T + u":" + P);
    if (!C.empty()) {
      keys.push_back(u"." + C + u":" + P);
      keys.push_back(T + u"." + C + u":" + P);
    }
  }
  if (!I.empty()) {
    keys.push_back(u"#" + I);
    keys.push_back(T + u"#" + I);
    if (!C.empty()) keys.push_back(u"." + C + u"#" + I);
    if (!P.empty()) {
      keys.push_back(u"#" + I + u":" + P);
      keys.push_back(T + u"#" + I + u":" + P);
    }
    if (!C.empty()) keys.push_back(T + u"." + C + u"#" + I);
    if (!C.empty() && !P.empty()) {
      keys.push_back(u"." + C + u"#" + I + u":" + P);
      keys.push_back(T + u"." + C + u"#" + I + u":" + P);
    }
  }
  return keys;
}

// Specificity of one compound: ids, then classes and pseudo-classes, then the element name,
// as one number that orders the same way.
int CompoundSpecificity(const htString& Name, const htString& Classes, const htString& ID,
                        const htString& Pseudo) {
  int classes = Classes.empty() ? 0 : 1 + static_cast<int>(std::count(Classes.begin(), Classes.end(), u'.'));
  if (!Pseudo.empty()) classes += 1 + static_cast<int>(std::count(Pseudo.begin(), Pseudo.end(), u':'));
  const int ids = ID.empty() ? 0 : 1;
  const int names = Name.empty() || Name == u"*" ? 0 : 1;
  return ids * 1000000 + classes * 1000 + names;
}

// A plain key in canonical order: name, then ".classes", "#id", ":pseudo".
int KeySpecificity(const htString& Key) {
  ThtSelectorCompound c = SplitCompound(Key);
  return CompoundSpecificity(c.Name, c.Classes, c.ID, c.Pseudo);
}

int SelectorSpecificity(const ThtContextualSelector& Comps) {
  int s = 0;
  for (const ThtSelectorCompound& c : Comps) s += CompoundSpecificity(c.Name, c.Classes, c.ID, c.Pseudo);
  return s;
}

// Every non-empty combination of the dot-joined classes of AClass, each joined again in the
// order they stand (the canonical order of rule keys). Beyond a few classes only the single
// ones and all of them together: the number of combinations doubles with each class.
std::vector<htString> ClassCombinations(const htString& AClass) {
  std::vector<htString> names;
  size_t start = 0;
  while (start <= AClass.size()) {
    size_t dot = AClass.find(u'.', start);
    if (dot == htString::npos) dot = AClass.size();
    if (dot > start) names.push_back(AClass.substr(start, dot - start));
    start = dot + 1;
  }
  std::vector<htString> out;
  constexpr size_t MaxCombined = 6;
  if (names.size() <= MaxCombined) {
    for (unsigned mask = 1; mask < (1u << names.size()); ++mask) {
      htString c;
      for (size_t k = 0; k < names.size(); ++k)
        if (mask & (1u << k)) c += (c.empty() ? u"" : u".") + names[k];
      out.push_back(c);
    }
  } else {
    out = names;
    out.push_back(AClass);
  }
  return out;
}

// The last steps of a pass: a link fills what no rule set from its own link rules (latest
// first), and a relative font size becomes points against the inherited size S0.
void FinishLinkAndFontSize(TnzoHtProperties& E, TnzoHtStyleList& Styles, const htString& T,
                           const htString& P, double S0) {
  if (T == u"a" && P != u"hover" && P != u"active") {
    const htString key = u"::" + P;
    int first = Styles.FirstIndexOf(key);
    if (first >= 0) {
      int last = first;
      while (last + 1 < Styles.Count() && htSameText(Styles.Strings(last + 1), key)) ++last;
      for (int j = last; j >= first; --j) E.MergeRule(*Styles.Objects(j), true);
    }
  }
  if (!VarIsNumeric(E.Props[FontSize]))
    E.Props[FontSize] = ThtVariant(FontSizeConv(VarStr(E.Props[FontSize]), S0, E.FDefPointSize));
}

// One value with its "rem" lengths (each word of the value that is a number and "rem")
// written as pixels of RootPx. Anything else stays as it was.
htString RemToPixels(const htString& V, double RootPx) {
  if (V.find(u"rem") == htString::npos) return V;
  htString out;
  size_t i = 0;
  while (i < V.size()) {
    size_t j = V.find(u' ', i);
    if (j == htString::npos) j = V.size();
    htString w = V.substr(i, j - i);
    long double n;
    htString unit;
    if (w.size() > 3 && w.compare(w.size() - 3, 3, u"rem") == 0 && ParseNumberAndUnit(w, n, unit) &&
        unit == u"rem")
      w = FloatToStr(static_cast<double>(n * RootPx)) + u"px";
    out += w;
    if (j < V.size()) out += u' ';
    i = j + 1;
  }
  return out;
}

// The root element's font size in pixels, what "rem" is of: the html element's size; for
// the html element itself, and where it is not open, the document's default size.
double RootFontPixels(const TnzoHtProperties& E) {
  const TnzoHtPropStack* S = E.PropStack;
  const TnzoHtProperties* root = nullptr;
  if (S && S->Count() > 0) {
    root = S->GetProp(0);
    for (int k = 1; k < S->Count(); ++k)
      if (S->GetProp(k)->PropSym == HtmlSy && S->GetProp(k) != &E) {
        root = S->GetProp(k);
        break;
      }
  }
  const ThtVariant& fs = root ? root->Props[FontSize] : E.Props[FontSize];
  const double pt = VarIsNumeric(fs) && VarNumber(fs) > 0 ? VarNumber(fs) : E.FDefPointSize;
  return pt * ScreenPixelsPerInch / 72.0;
}

// Lengths that CSS computes where they are declared, before they are inherited: "rem"
// anywhere (before the font size is computed, so that "font-size: 2rem" reads it), and a
// line height in %, em, ex or rem declared on this element becomes pixels of its own font
// size, so that children inherit the length and not the factor ("body { font: 80%/126% }"
// gives an h1 the body's line height, not 126% of the h1's size).
void ResolveRem(TnzoHtProperties& E) {
  double rootPx = -1;
  for (int i = 0; i < PropIndicesCount; ++i) {
    // Inherited values were resolved in the parent: only what this element's rules set.
    if (!E.Originals[i]) continue;
    ThtVariant& v = E.Props[i];
    if (!VarIsStr(v) || VarStr(v).find(u"rem") == htString::npos) continue;
    if (rootPx < 0) rootPx = RootFontPixels(E);
    v = ThtVariant(RemToPixels(VarStr(v), rootPx));
  }
}

void ComputeLineHeight(TnzoHtProperties& E) {
  ThtVariant& v = E.Props[LineHeight];
  if (!E.Originals[LineHeight] || !VarIsStr(v)) return;
  long double n;
  htString unit;
  if (!ParseNumberAndUnit(VarStr(v), n, unit)) return;
  const ThtVariant& fs = E.Props[FontSize];
  const double px = (VarIsNumeric(fs) && VarNumber(fs) > 0 ? VarNumber(fs) : E.FDefPointSize) *
                    ScreenPixelsPerInch / 72.0;
  long double r;
  if (unit == u"%") r = n * px / 100;
  else if (unit == u"em") r = n * px;
  else if (unit == u"ex") r = n * px / 2;
  else return;
  v = ThtVariant(FloatToStr(static_cast<double>(r)) + u"px");
}

struct TComplexMatch {
  int Specificity, Order;
  const TnzoHtProperties* Rule;
};

// The complex rules that match the element at ElementIndex of Stack, in no particular order.
void MatchComplexRules(const TnzoHtStyleList& Styles, const TnzoHtPropStack* Stack, int ElementIndex,
                       const htString& T, const htString& AClass, const htString& I,
                       std::vector<TComplexMatch>& Out) {
  if (!Styles.HasComplex() || !Stack || ElementIndex < 1 || ElementIndex >= Stack->Count()) return;
  std::vector<int> candidates;
  Styles.ComplexCandidates(T, AClass, I, candidates);
  for (int r : candidates) {
    const TnzoHtStyleList::ThtComplexRule& rule = Styles.ComplexRule(r);
    int budget = MatchBudget;
    if (MatchComplex(rule.Sel, 0, Stack->Nodes(), ElementIndex, budget))
      Out.push_back({rule.Sel.Specificity, rule.Order, rule.Obj.get()});
  }
}

// The elements on which ApplyAttributes turns an align attribute into text alignment; on others
// the attribute leaves TextAlign untouched.
bool IsAlignElement(TElemSymb Sym) {
  switch (Sym) {
    case PSy: case DivSy: case H1Sy: case H2Sy: case H3Sy: case H4Sy: case H5Sy: case H6Sy:
    case ColGroupSy: case ColSy: case THeadSy: case TBodySy: case TFootSy: case TRSy: case THSy:
    case TDSy:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Records that slot i was set by a rule rather than inherited, and takes over the rule's
// importance. MergeRule calls it only after its importance check, so an important slot cannot be
// downgraded here.
void TnzoHtProperties::MarkSlot(int i, const TnzoHtProperties& R) {
  Originals[i] = true;
  Important[i] = R.Important[i];
}

// Copies slot i from Props into the link's font record, so the slot must be stored before the
// call. Values that cannot be interpreted leave the record as it was, and slots without a
// counterpart there are ignored.
void TnzoHtProperties::MirrorLinkFont(int i) {
  if (!FIObj) return;
  TnzoHtFontInfo& fi = FIObj->Info;
  const ThtVariant& v = Props[i];
  switch (i) {
    case FontFamily: {
      htString n = ReadFontName(VarStr(v));
      if (!n.empty()) fi.iName = n;
      break;
    }
    case FontSize:
      // A number is taken as it is; text is resolved against the size the record holds at this
      // moment.
      if (VarIsNumeric(v)) fi.iSize = VarNumber(v);
      else fi.iSize = FontSizeConv(VarStr(v), fi.iSize, FDefPointSize);
      break;
    case FontStyle: {
      const htString& s = VarStr(v);
      if (s == u"italic" || s == u"oblique") fi.iStyle.Include(fsItalic);
      else if (s == u"normal") fi.iStyle.Exclude(fsItalic);
      break;
    }
    case FontWeight: {
      const htString& s = VarStr(v);
      double n;
      if (Contains(s, u"bold")) fi.iStyle.Include(fsBold);
      else if (Contains(s, u"normal")) fi.iStyle.Exclude(fsBold);
      else if ((VarIsNumeric(v) && VarNumber(v) >= 600) || (TryStrToFloat(s, n) && n >= 600))
        fi.iStyle.Include(fsBold);
      break;
    }
    case LetterSpacing:
      fi.iCharExtra = v;
      break;
    case Color:
      // Only a slot that holds an integer is a colour here; text is not mirrored.
      if (VarIsInt(v)) fi.iColor = VarToColor(v);
      break;
    case BackgroundColor:
      if (VarIsInt(v)) fi.ibgColor = VarToColor(v);
      break;
    default:
      break;
  }
}

// Works from the merged decoration, not from the single rule, so a "none" that cleared the slot
// also clears both font styles.
void TnzoHtProperties::MirrorLinkDecoration() {
  if (!InLink || !FIObj) return;
  const htString& res = VarStr(Props[TextDecoration]);
  if (res.empty() || res == u"none") {
    FIObj->Info.iStyle.Exclude(fsUnderline);
    FIObj->Info.iStyle.Exclude(fsStrikeOut);
  } else {
    if (Contains(res, u"underline")) FIObj->Info.iStyle.Include(fsUnderline);
    if (Contains(res, u"line-through")) FIObj->Info.iStyle.Include(fsStrikeOut);
  }
}

// Lays R over this set slot by slot; empty slots of R say nothing. With FillOnly, only slots that
// are still open receive a value.
void TnzoHtProperties::MergeRule(const TnzoHtProperties& R, bool FillOnly) {
  for (int i = 0; i < PropIndicesCount; ++i) {
    ThtVariant& e = Props[i];
    const ThtVariant& r = R.Props[i];
    if (FillOnly && !VarIsEmpty(e) && !VarIsIntNull(e)) continue;
    // An important value gives way only to another important one, whatever the merge order.
    if (Important[i] && !R.Important[i]) continue;
    if (VarIsEmpty(r)) continue;
    if (VarIsStrEqual(r, u"inherit")) {
      // The parent's value, also where an earlier rule replaced it: a link's colour and
      // underline come from the link rules first, and a { color: inherit } takes them back.
      // The slot stays unmarked, so that re-inheritance keeps following the parent.
      if (FInheritFrom && FInheritFrom != this) {
        e = FInheritFrom->Props[i];
        Important[i] = R.Important[i];
        if (i == TextDecoration) MirrorLinkDecoration();
        else if (InLink) MirrorLinkFont(i);
      }
      continue;
    }
    if (i == TextDecoration) {
      MarkSlot(i, R);
      htString ev = VarStr(e), rv = VarStr(r);
      // Decorations add up instead of replacing each other: "underline" followed by "line-through"
      // gives "underline line-through", a repeated word is not added twice, and "none" drops all
      // that was gathered so far.
      if (!ev.empty() && ev != u"none") {
        if (rv == u"none") e = htString(u"none");
        else if (!Contains(ev, rv)) e = ev + u" " + rv;
      } else {
        e = rv;
      }
      MirrorLinkDecoration();
      continue;
    }
    // IntNull in this index range marks a slot the rule left unset; copying it would wipe out a
    // value from an earlier rule.
    if (i >= MarginTop && i <= BorderSpacingVert && VarIsIntNull(r)) continue;
    // Every set starts with the integer 0 in z-index, and declarations store their text, so
    // an integer there means the rule says nothing about z-index: it must not reset the
    // value an earlier rule gave (.box after .top { z-index: 3 }).
    if (i == ZIndex && VarIsInt(r)) continue;
    e = r;
    MarkSlot(i, R);
    if (InLink) MirrorLinkFont(i);
  }
}

// Merges the entries stored under exactly this key. MayHaveKey rules out absent keys before the
// search is made.
void TnzoHtProperties::MergeKey(TnzoHtStyleList& Styles, const htString& Key) {
  if (!Styles.MayHaveKey(Key)) return;
  int idx = Styles.FirstIndexOf(Key);
  if (idx < 0) return;
  // Entries with the same key stand next to each other and are merged in list order, so the later
  // one wins where both set a slot.
  for (; idx < Styles.Count() && htSameText(Styles.Strings(idx), Key); ++idx) MergeRule(*Styles.Objects(idx));
}

void TnzoHtProperties::MergeContextual(TnzoHtStyleList& Styles, const htString& Key, const htString& T,
                                       const htString& C, const htString& I, const htString& P,
                                       int ElementIndex) {
  if (!PropStack || !Styles.MayHaveContextual(Key)) return;
  std::vector<int> Matched;
  MatchContextual(Styles, Key, T, C, I, P, ElementIndex, Matched);
  for (int idx : Matched) MergeRule(*Styles.Objects(idx));
}

void TnzoHtProperties::MatchContextual(TnzoHtStyleList& Styles, const htString& Key, const htString& T,
                                       const htString& C, const htString& I, const htString& P,
                                       int ElementIndex, std::vector<int>& Out) {
  if (!PropStack || !Styles.MayHaveContextual(Key)) return;
  const htString prefix = Key + u" ";
  int idx;
  Styles.Find(prefix, idx);
  for (; idx < Styles.Count() && StartsWithText(Styles.Strings(idx), prefix); ++idx) {
    const ThtContextualSelector& comps = Styles.ContextualSelector(idx);
    if (comps.empty()) continue;
    const ThtSelectorCompound& subj = comps[0];
    if (subj.Name != T && subj.Classes != C && subj.Pseudo != P) break;
    if (comps.size() < 2) continue;
    if (!subj.Name.empty() && subj.Name != T) continue;
    if (!subj.Classes.empty() && subj.Classes != C) continue;
    if (!subj.ID.empty() && subj.ID != I) continue;
    if (!(subj.Pseudo == P || (subj.Pseudo.empty() && P == u"link"))) continue;
    size_t c = 1;
    int top = std::min(ElementIndex, PropStack->Count()) - 1;
    for (int j = top; j >= 1; --j) {
      if (AncestorMatches(comps[c], *PropStack->GetProp(j))) {
        if (++c == comps.size()) {
          Out.push_back(idx);
          break;
        }
      } else if (comps[c - 1].ChildOfNext) {
        break;
      }
    }
  }
}

// Writes attribute values straight into Props without marking the slots. CombinePass calls it
// after the tag's rules and before those for classes and IDs, so attributes override the former
// and yield to the latter.
void TnzoHtProperties::ApplyAttributes(const TnzoHtAttributeList* Attributes) {
  if (!Attributes) return;
  TnzoHtAttribute* a;
  if (Attributes->Find(atDirSy, a)) Props[TextDirection] = htLowerCase(a->Name);
  if (Attributes->Find(VAlignSy, a)) Props[VerticalAlign] = htLowerCase(a->Name);
  if (Attributes->Find(CellSpacingSy, a)) {
    Props[BorderSpacingHorz] = a->Name;
    Props[BorderSpacingVert] = a->Name;
  }
  if (IsAlignElement(PropSym) && Attributes->Find(AlignSy, a)) {
    htString v = htLowerCase(htTrim(a->Name));
    Props[TextAlign] = v == u"char" ? htString(u"right") : v;
  }
  // One attribute serves all four sides; the loop relies on the four indices being consecutive, as
  // does the one for the border colours.
  if (Attributes->Find(BorderSy, a))
    for (int i = BorderTopWidth; i <= BorderLeftWidth; ++i) Props[i] = a->Name;
  if (Attributes->Find(BorderColorSy, a))
    for (int i = BorderTopColor; i <= BorderLeftColor; ++i) Props[i] = a->Name;
}

void TnzoHtProperties::CombinePass(TnzoHtStyleList& Styles, const htString& T, const htString& C,
                                   const htString& I, const htString& P, const TnzoHtProperties* AProp,
                                   const TnzoHtAttributeList* Attributes, int ElementIndex, double S0) {
  const bool plain = P.empty() || (P != u"hover" && P != u"visited");
  if (T == u"a" && (P == u"link" || P == u"visited")) MergeKey(Styles, u"::" + P);
  if (plain) MergeKey(Styles, T);
  ApplyAttributes(Attributes);

  // The keys of the remaining steps, in merge order; the contextual rules follow the same order.
  const std::vector<htString> keys = RuleKeys(T, C, I, P, plain);
  for (const htString& k : keys) MergeKey(Styles, k);

  if (plain) MergeContextual(Styles, T, T, C, I, P, ElementIndex);
  for (const htString& k : keys) MergeContextual(Styles, k, T, C, I, P, ElementIndex);

  if (AProp) MergeRule(*AProp);

  FinishLinkAndFontSize(*this, Styles, T, P, S0);
}

void TnzoHtProperties::CombineBySpecificity(TnzoHtStyleList& Styles, const htString& T, const htString& AClass,
                                            const htString& I, const htString& P, const TnzoHtProperties* AProp,
                                            const TnzoHtAttributeList* Attributes, int ElementIndex,
                                            double S0) {
  const bool plain = P.empty() || (P != u"hover" && P != u"visited");
  // The engine's own link colours come first, then the browser sheet's rules, then the
  // presentational attributes (hints of specificity 0 above the browser sheet, so that
  // <th align=left> is left-aligned), then the document's rules.
  if (T == u"a" && (P == u"link" || P == u"visited")) MergeKey(Styles, u"::" + P);

  std::vector<htString> keys;
  if (plain) keys.push_back(T);
  for (const htString& k : RuleKeys(T, htString(), I, P, plain)) keys.push_back(k);
  if (!AClass.empty())
    for (const htString& c : ClassCombinations(AClass))
      for (const htString& k : RuleKeys(T, c, I, P, plain))
        if (k.find(u'.') != htString::npos) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

  using TMatch = TComplexMatch;
  std::vector<TMatch> matches;
  MatchComplexRules(Styles, PropStack, ElementIndex, T, AClass, I, matches);
  std::vector<int> contextual;
  for (const htString& k : keys) {
    if (Styles.MayHaveKey(k)) {
      int idx = Styles.FirstIndexOf(k);
      if (idx >= 0) {
        const int specificity = KeySpecificity(k);
        for (; idx < Styles.Count() && htSameText(Styles.Strings(idx), k); ++idx)
          matches.push_back({specificity, Styles.RuleOrder(idx), Styles.Objects(idx)});
      }
    }
    // The contextual rules whose subject is this key (the subject's class part must be the
    // combination exactly).
    ThtSelectorCompound subj = SplitCompound(k);
    contextual.clear();
    MatchContextual(Styles, k, T, subj.Classes, I, subj.Pseudo.empty() ? P : subj.Pseudo, ElementIndex,
                    contextual);
    for (int idx : contextual)
      matches.push_back({SelectorSpecificity(Styles.ContextualSelector(idx)), Styles.RuleOrder(idx),
                         Styles.Objects(idx)});
  }
  std::stable_sort(matches.begin(), matches.end(), [](const TMatch& a, const TMatch& b) {
    return a.Specificity != b.Specificity ? a.Specificity < b.Specificity : a.Order < b.Order;
  });
  const int authorOrder = Styles.FirstAuthorOrder();
  size_t m = 0;
  for (; m < matches.size(); ++m)
    if (matches[m].Order < authorOrder) MergeRule(*matches[m].Rule);
  ApplyAttributes(Attributes);
  for (m = 0; m < matches.size(); ++m)
    if (matches[m].Order >= authorOrder) MergeRule(*matches[m].Rule);

  if (AProp) MergeRule(*AProp);

  const bool computed = LayoutRules(Styles.LayoutMode).CssComputedValues;
  if (computed) ResolveRem(*this);
  FinishLinkAndFontSize(*this, Styles, T, P, S0);
  if (computed) ComputeLineHeight(*this);
}

// Takes class, ID and title from the attributes and passes them on; without attributes all three
// are empty.
void TnzoHtProperties::Combine(TnzoHtStyleList& Styles, TElemSymb Sym, const htString& Tag, const htString& Pseudo,
                               const TnzoHtProperties* Properties, const TnzoHtAttributeList* Attributes,
                               int ParentIndexInPropStack) {
  htString cls, id, title;
  if (Attributes) {
    cls = Attributes->TheClass();
    id = Attributes->TheID();
    title = Attributes->TheTitle();
  }
  Combine(Styles, Sym, Tag, cls, id, Pseudo, title, Properties, Attributes, ParentIndexInPropStack);
}

void TnzoHtProperties::Combine(TnzoHtStyleList& Styles, TElemSymb Sym, const htString& Tag, const htString& AClass0,
                               const htString& AnID, const htString& Pseudo, const htString& ATitle,
                               const TnzoHtProperties* AProp, const TnzoHtAttributeList* Attributes,
                               int ParentIndexInPropStack) {
  PropSym = Sym;
  const htString AClass = htTrim(AClass0);
  // The entry below this one on the stack is the parent that "inherit" reads.
  struct ParentScope {
    const TnzoHtProperties*& Slot;
    ~ParentScope() { Slot = nullptr; }
  } scope{FInheritFrom};
  FInheritFrom = nullptr;
  if (PropStack && ParentIndexInPropStack >= 1 && ParentIndexInPropStack <= PropStack->Count())
    FInheritFrom = PropStack->GetProp(ParentIndexInPropStack - 1);
  // The inherited size, taken once: relative sizes of later class passes scale the parent's
  // size, never the result of an earlier pass.
  const ThtVariant& fs = Props[FontSize];
  const double S0 = VarIsNumeric(fs) && VarNumber(fs) > 0 ? VarNumber(fs) : FDefPointSize;

  if (LayoutRules(Styles.LayoutMode).SpecificityCascade) {
    CombineBySpecificity(Styles, Tag, AClass, AnID, Pseudo, AProp, Attributes, ParentIndexInPropStack, S0);
  } else if (AClass.find(u'.') != htString::npos) {
    size_t start = 0, dot;
    while ((dot = AClass.find(u'.', start)) != htString::npos) {
      CombinePass(Styles, Tag, AClass.substr(start, dot - start), AnID, Pseudo, nullptr, Attributes,
                  ParentIndexInPropStack, S0);
      start = dot + 1;
    }
    CombinePass(Styles, Tag, AClass.substr(start), AnID, Pseudo, AProp, Attributes, ParentIndexInPropStack, S0);
    CombinePass(Styles, Tag, AClass, AnID, Pseudo, AProp, Attributes, ParentIndexInPropStack, S0);
  } else {
    CombinePass(Styles, Tag, AClass, AnID, Pseudo, AProp, Attributes, ParentIndexInPropStack, S0);
  }
  if (!LayoutRules(Styles.LayoutMode).SpecificityCascade && Styles.HasComplex()) {
    // The described cascade has no place for these rules: they come after every keyed rule,
    // by specificity and then order, and the style attribute still has the last word.
    std::vector<TComplexMatch> matches;
    MatchComplexRules(Styles, PropStack, ParentIndexInPropStack, Tag, AClass, AnID, matches);
    if (!matches.empty()) {
      std::stable_sort(matches.begin(), matches.end(), [](const TComplexMatch& a, const TComplexMatch& b) {
        return a.Specificity != b.Specificity ? a.Specificity < b.Specificity : a.Order < b.Order;
      });
      for (const TComplexMatch& m : matches) MergeRule(*m.Rule);
      if (AProp) MergeRule(*AProp);
      FinishLinkAndFontSize(*this, Styles, Tag, Pseudo, S0);
    }
  }

  PropTag = Tag;
  PropClass = AClass;
  PropID = AnID;
  PropPseudo = Pseudo;
  PropStyle = AProp;
  if (!ATitle.empty()) PropTitle = ATitle;

  if (Pseudo == u"link") {
    if (!FIObj) FIObj = std::make_unique<TFontInfoObj>();
    CalcLinkFontInfo(PropStack ? PropStack->Count() - 1 : -1);
    InLink = true;
  }
}

}  // namespace pagivo
