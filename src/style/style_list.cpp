#include "style/style_list.h"

#include <algorithm>
#include <cstdio>

#include "common/exceptions.h"

#include "common/strings.h"
#include "markup/attributes.h"
#include "markup/symbols.h"
#include "style/browser_sheet.h"

namespace pagivo {

// ---- style list -----------------------------------------------------------------------------

namespace {

// The key a rule sorts by. A contextual key is the subject, a space, the ancestor count, the
// sequence number (five digits or more) and the ancestors, each followed by a space. A sequence
// number of six digits or more is written as ':', its digit count and its digits: ':' sorts
// after every digit, so longer numbers come after shorter ones and equal lengths compare
// digit by digit, which is the order of their values. Every other key sorts as written.
htString RuleSortKey(const htString& Key) {
  size_t sp = Key.find(u' ');
  if (sp == htString::npos) return Key;
  size_t d = sp + 1;
  size_t e = d;
  while (e < Key.size() && Key[e] >= u'0' && Key[e] <= u'9') ++e;
  int ancestors = 0;
  for (size_t i = e; i < Key.size(); ++i)
    if (Key[i] == u' ' && i > e && Key[i - 1] != u' ') ++ancestors;
  htString count = IntToStr(static_cast<int64_t>(ancestors));
  size_t digits = e - d;
  if (digits < count.size() + 6 || Key.compare(d, count.size(), count) != 0) return Key;
  size_t seq = d + count.size(), seqLen = e - seq;
  while (seqLen > 1 && Key[seq] == u'0') ++seq, --seqLen;  // leading zeros add nothing
  if (seqLen < 6) return Key;
  htString r = Key.substr(0, d + count.size());
  r += u':';
  r += static_cast<htChar>(u'0' + std::min<size_t>(seqLen, 9));
  r.append(Key, seq, seqLen);
  r.append(Key, e, htString::npos);
  return r;
}

}  // namespace

TnzoHtStyleList::TnzoHtStyleList() = default;

TnzoHtStyleList::~TnzoHtStyleList() = default;

size_t TnzoHtStyleList::TTextHash::operator()(const htString& s) const {
  size_t h = 1469598103934665603ull;
  for (htChar c : s) h = (h ^ htLowerChar(c)) * 1099511628211ull;
  return h;
}

int TnzoHtStyleList::Compare(const htString& A, const htString& B) const {
  return htCompareText(RuleSortKey(A), RuleSortKey(B));
}

void TnzoHtStyleList::Flush() const {
  if (FPending.empty()) return;
  auto& pending = const_cast<std::vector<TItem>&>(FPending);
  auto less = [](const TItem& a, const TItem& b) { return htCompareText(a.SortKey, b.SortKey) < 0; };
  std::stable_sort(pending.begin(), pending.end(), less);
  size_t mid = FItems.size();
  FItems.reserve(FItems.size() + pending.size());
  for (TItem& it : pending) FItems.push_back(std::move(it));
  pending.clear();
  // Stable: rules already in place stay ahead of equal keys added after them.
  std::inplace_merge(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(mid), FItems.end(), less);
}

const TnzoHtStyleList::TItem& TnzoHtStyleList::At(int Index) const {
  Flush();
  if (Index < 0 || Index >= static_cast<int>(FItems.size())) throw EListError("List index out of bounds");
  return FItems[static_cast<size_t>(Index)];
}

bool TnzoHtStyleList::Find(const htString& Key, int& Index) const {
  Flush();
  // Most keys sort as written: no copy for them.
  htString Rewritten;
  const bool Long = Key.find(u' ') != htString::npos && (Rewritten = RuleSortKey(Key)) != Key;
  const htString& k = Long ? Rewritten : Key;
  int lo = 0, hi = static_cast<int>(FItems.size()) - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = htCompareText(FItems[static_cast<size_t>(mid)].SortKey, k);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  Index = lo;
  return found;
}

void TnzoHtStyleList::InsertObject(int Index, const htString& Key, TnzoHtProperties* Obj) {
  std::unique_ptr<TnzoHtProperties> owned(Obj);
  Flush();
  if (Index < 0 || Index > Count()) throw EListError("List index out of bounds");
  FItems.insert(FItems.begin() + Index, TItem{Key, RuleSortKey(Key), std::move(owned), FNextOrder++});
  FFirstValid = false;
}

bool TnzoHtStyleList::MayHaveKey(const htString& Key) const {
  return FIndexed != Count() || FKeys.count(Key) != 0;
}

bool TnzoHtStyleList::MayHaveContextual(const htString& Subject) const {
  return FIndexed != Count() || FSubjects.count(Subject) != 0;
}

void TnzoHtStyleList::AddObject(const htString& S, TnzoHtProperties* Obj) {
  std::unique_ptr<TnzoHtProperties> owned(Obj);
  if (FIndexed == Count()) {
    FKeys.insert(S);
    size_t sp = S.find(u' ');
    if (sp != htString::npos) FSubjects.insert(S.substr(0, sp));
    ++FIndexed;
  }
  Obj->PropTag = S;
  Obj->FDefPointSize = FDefPointSize;
  if (FFirstValid) FFirst.emplace(S, Obj);  // keeps an earlier rule under the same key
  // Equal keys keep the order they were added in.
  FPending.push_back(TItem{S, RuleSortKey(S), std::move(owned), FNextOrder++});
}

TnzoHtProperties* TnzoHtStyleList::FirstObjectOf(const htString& Key) const {
  if (!FFirstValid) {
    Flush();
    FFirst.clear();
    for (const TItem& it : FItems) FFirst.emplace(it.Str, it.Obj.get());
    FFirstValid = true;
  }
  auto it = FFirst.find(Key);
  return it == FFirst.end() ? nullptr : it->second;
}

TnzoHtProperties* TnzoHtStyleList::AddDuplicate(const htString& Tag, const TnzoHtProperties& Prop) {
  auto* p = new TnzoHtProperties(Prop.PropStack);
  p->Copy(Prop);
  p->Important = Prop.Important;
  p->DefFontname = Prop.DefFontname;
  AddObject(Tag, p);
  return p;
}

htString TnzoHtStyleList::GetSeqNo() {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.5d", SeqNo);
  ++SeqNo;
  return Utf8ToHt(buf);
}

int TnzoHtStyleList::FirstIndexOf(const htString& Key) const {
  int idx;
  return Find(Key, idx) ? idx : -1;
}

const ThtContextualSelector& TnzoHtStyleList::ContextualSelector(int Index) const {
  htString key = htLowerCase(Strings(Index));
  auto it = FSelectors.find(key);
  if (it == FSelectors.end()) it = FSelectors.emplace(key, SplitContextualKey(key)).first;
  return it->second;
}

void TnzoHtStyleList::Clear() {
  FItems.clear();
  FPending.clear();
  FFirst.clear();
  FFirstValid = true;
  FNextOrder = 0;
  FFirstAuthorOrder = 0;
  FBlockSets.clear();
  PageRule.clear();
  FSelectors.clear();
  FKeys.clear();
  FSubjects.clear();
  FIndexed = 0;
  FComplex.clear();
  FSiblingParts.clear();
  FComplexBySubject.clear();
  FDefProp = nullptr;
  SeqNo = 10;
}

void TnzoHtStyleList::ModifyLinkColor(const htString& Pseudo, TColor AColor) {
  if (TnzoHtProperties* p = FirstObjectOf(u"::" + Pseudo)) p->Props[Color] = VarFromColor(AColor);
}

void TnzoHtStyleList::AddModifyProp(const htString& Selector, const htString& Prop, const htString& Value,
                                    bool IsImportant) {
  int index = PropertyNameIndex(Prop);
  if (index < 0 || index >= PropIndicesCount) return;
  if (!Selector.empty() && Selector[0] == ComplexKeyMark) {
    AddComplexProp(Selector, index, Value, IsImportant);
    return;
  }
  const bool ownSets = LayoutRules(LayoutMode).SpecificityCascade;
  TnzoHtProperties* set = nullptr;
  if (!ownSets) {
    set = FirstObjectOf(Selector);
  } else if (auto it = FBlockSets.find(Selector); it != FBlockSets.end()) {
    set = it->second;
  }
  std::unique_ptr<TnzoHtProperties> fresh;
  if (!set) {
    fresh = std::make_unique<TnzoHtProperties>();
    fresh->FDefPointSize = FDefPointSize;
    set = fresh.get();
  }
  TColor c;
  if (index == Color && TryStrToColor(Value, false, c)) {
    if (Selector == u":link") {
      ModifyLinkColor(u"hover", c);
      ModifyLinkColor(u"visited", c);
    } else if (Selector == u":visited") {
      ModifyLinkColor(u"hover", c);
    }
  }
  set->AddPropertyByIndex(static_cast<ThtPropertyIndex>(index), Value, IsImportant);
  if (fresh) {
    if (ownSets) FBlockSets[Selector] = set;
    AddObject(Selector, fresh.release());
  }
  if (Selector.find(u":hover") != htString::npos) SetLinksActive(true);
  if (Selector == u"a") AddModifyProp(u"::link", Prop, Value, IsImportant);
}

void TnzoHtStyleList::AddComplexProp(const htString& Selector, int Index, const htString& Value,
                                     bool IsImportant) {
  // Every declaration block has its own set, in both cascades: the rule's place in the order
  // is its own.
  TnzoHtProperties* set = nullptr;
  if (auto it = FBlockSets.find(Selector); it != FBlockSets.end()) {
    set = it->second;
  } else {
    ThtComplexRule rule;
    if (!ParseComplexSelector(Selector.substr(1), rule.Sel)) return;
    rule.Obj = std::make_unique<TnzoHtProperties>();
    rule.Obj->FDefPointSize = FDefPointSize;
    rule.Obj->PropTag = Selector;
    rule.Order = FNextOrder++;
    set = rule.Obj.get();
    const int r = static_cast<int>(FComplex.size());
    for (size_t i = 0; i < rule.Sel.Combinators.size(); ++i)
      if (rule.Sel.Combinators[i] == cbNext || rule.Sel.Combinators[i] == cbSubsequent) {
        rule.Sel.SiblingSlot[i] = static_cast<int>(FSiblingParts.size());
        FSiblingParts.push_back({r, i + 1});
      }
    const ThtCompound& subj = rule.Sel.Compounds[0];
    htString key = !subj.ID.empty()        ? u"#" + subj.ID
                   : !subj.Classes.empty() ? u"." + subj.Classes[0]
                   : !subj.Tag.empty()     ? subj.Tag
                                           : htString(u"*");
    FComplexBySubject[key].push_back(r);
    FComplex.push_back(std::move(rule));
    FBlockSets[Selector] = set;
  }
  set->AddPropertyByIndex(static_cast<ThtPropertyIndex>(Index), Value, IsImportant);
}

void TnzoHtStyleList::ComplexCandidates(const htString& Tag, const htString& Classes, const htString& ID,
                                        std::vector<int>& Out) const {
  Out.clear();
  auto take = [&](const htString& Key) {
    auto it = FComplexBySubject.find(Key);
    if (it != FComplexBySubject.end()) Out.insert(Out.end(), it->second.begin(), it->second.end());
  };
  take(u"*");
  take(Tag);
  if (!ID.empty()) take(u"#" + ID);
  size_t i = 0;
  while (i < Classes.size()) {
    size_t j = Classes.find(u'.', i);
    if (j == htString::npos) j = Classes.size();
    if (j > i) take(u"." + Classes.substr(i, j - i));
    i = j + 1;
  }
  std::sort(Out.begin(), Out.end());
  Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
}

namespace {

ThtVariant Int(int v) { return ThtVariant(static_cast<int32_t>(v)); }
ThtVariant Str(const char16_t* s) { return ThtVariant(htString(s)); }
ThtVariant Num(double v) { return ThtVariant(v); }

}  // namespace

void TnzoHtStyleList::Initialize(const htString& FontName, const htString& PreFontName, double PointSize,
                                 TColor AColor, TColor AHotspot, TColor AVisitedColor, TColor AActiveColor,
                                 bool LinkUnderline, int ACodePage, Byte ACharSet, int MarginHeight,
                                 int MarginWidth) {
  Clear();
  if (!(PointSize >= 1)) PointSize = 1;  // a size of zero or less would give invisible text
  FDefPointSize = PointSize;
  SetFontConvBase(PointSize);

  // Adds a set under each key, the later ones copies of the first.
  auto add = [this](std::initializer_list<const char16_t*> keys,
                    std::initializer_list<std::pair<ThtPropertyIndex, ThtVariant>> values) {
    auto* p = new TnzoHtProperties();
    for (auto& [i, v] : values) p->Props[i] = v;
    auto it = keys.begin();
    AddObject(*it, p);
    for (++it; it != keys.end(); ++it) AddDuplicate(*it, *p);
    return p;
  };

  TnzoHtProperties* def = add({u"default"}, {{FontFamily, ThtVariant(FontName)},
                                             {FontSize, Num(PointSize)},
                                             {FontStyle, Str(u"none")},
                                             {FontWeight, Str(u"normal")},
                                             {TextDecoration, Str(u"none")},
                                             {TextTransform, Int(0)},
                                             {WordWrap, Str(u"normal")},
                                             {piWhiteSpace, Str(u"normal")},
                                             {FontVariant, Str(u"normal")},
                                             {Color, VarFromColor(AColor)},
                                             {MarginTop, Int(MarginHeight)},
                                             {MarginBottom, Int(MarginHeight)},
                                             {MarginLeft, Int(MarginWidth)},
                                             {MarginRight, Int(MarginWidth)},
                                             {Visibility, Int(2)},
                                             {LetterSpacing, Int(0)},
                                             {BoxSizing, Int(0)}});
  def->DefFontname = FontName;
  def->AssignCharSetAndCodePage(ACharSet, ACodePage);
  FDefProp = def;

  const TColor pal = PalRelativeFlag();
  add({u"::link"}, {{Color, VarFromColor(AHotspot | pal)},
                    {TextDecoration, Str(LinkUnderline ? u"underline" : u"none")}});
  add({u"::visited"}, {{Color, VarFromColor(AVisitedColor | pal)}});
  add({u"::hover"}, {{Color, VarFromColor(AActiveColor | pal)}});
  add({u"null"}, {});
  if (LayoutRules(LayoutMode).BrowserDefaultSheet) {
    AddBrowserDefaultSheet(*this, PreFontName, AColor);
    EndBuiltInRules();
    return;
  }
  add({u"pre"}, {{FontFamily, ThtVariant(PreFontName)},
                 {FontSize, Num(PointSize * 10 / 12)},
                 {FontStyle, Str(u"none")},
                 {FontWeight, Str(u"normal")},
                 {TextDecoration, Str(u"none")},
                 {piWhiteSpace, Str(u"pre")}});
  add({u"p"}, {{MarginTop, Int(ParagraphMarginMarker)}, {MarginBottom, Int(ParagraphMarginMarker)}});
  add({u"p 11pre"}, {{MarginTop, Int(0)}});
  add({u"ul", u"ol", u"menu", u"dir"}, {{ListStyleType, Str(u"blank")},
                                         {MarginTop, Int(ParagraphMarginMarker)},
                                         {MarginBottom, Int(ParagraphMarginMarker)},
                                         {MarginLeft, Int(IntNullMarker)},
                                         {PaddingLeft, Int(40)}});
  add({u"dl"}, {{ListStyleType, Str(u"none")}, {MarginTop, Int(0)}, {MarginBottom, Int(0)}, {MarginLeft, Int(0)}});
  add({u"dd"}, {{MarginTop, Int(0)}, {MarginBottom, Int(0)}, {MarginLeft, Int(40)}});
  add({u"blockquote"}, {{MarginTop, Int(ParagraphMarginMarker)}, {MarginBottom, Int(14)}, {MarginLeft, Int(40)}});
  add({u"code", u"tt", u"kbd", u"samp"}, {{FontFamily, ThtVariant(PreFontName)}, {FontSize, Str(u"0.83em")}});
  add({u"b", u"strong", u"th"}, {{FontWeight, Str(u"bold")}});
  add({u"table"}, {{TextAlign, Str(u"none")}});
  add({u"sup"}, {{FontSize, Str(u"0.83em")}, {VerticalAlign, Str(u"super")}});
  add({u"sub"}, {{FontSize, Str(u"0.83em")}, {VerticalAlign, Str(u"sub")}});
  add({u"big"}, {{FontSize, Str(u"1.17em")}});
  add({u"small"}, {{FontSize, Str(u"0.83em")}});
  add({u"i", u"em", u"cite", u"var", u"dfn", u"address"}, {{FontStyle, Str(u"italic")}});
  add({u"u", u"ins"}, {{TextDecoration, Str(u"underline")}});
  add({u"s", u"strike", u"del"}, {{TextDecoration, Str(u"line-through")}});
  add({u"center", u"caption"}, {{TextAlign, Str(u"center")}});
  add({u"input", u"select"}, {{FontFamily, Str(u"Arial Unicode MS, Arial")},
                               {FontSize, Str(u"10pt")},
                               {FontStyle, Str(u"none")},
                               {FontWeight, Str(u"normal")},
                               {TextAlign, Str(u"left")},
                               {TextDecoration, Str(u"none")},
                               {Color, VarFromColor(AColor)}});
  add({u"textarea"}, {{FontFamily, ThtVariant(PreFontName)},
                      {FontSize, Str(u"10pt")},
                      {FontStyle, Str(u"none")},
                      {FontWeight, Str(u"normal")},
                      {TextAlign, Str(u"left")},
                      {TextDecoration, Str(u"none")},
                      {Color, VarFromColor(AColor)}});
  add({u"hr"}, {{MarginLeft, Int(0)}, {MarginRight, Int(0)}, {MarginTop, Int(10)}, {MarginBottom, Int(10)}});
  struct Heading {
    const char16_t *Key, *Size;
    ThtVariant Margin;
  };
  const Heading headings[] = {{u"h1", u"2em", Int(19)},    {u"h2", u"1.5em", Int(19)},
                              {u"h3", u"1.17em", Int(19)}, {u"h4", u"1em", Str(u"1.67em")},
                              {u"h5", u"1em", Str(u"1.5em")}, {u"h6", u"1em", Str(u"1.12em")}};
  for (const Heading& h : headings)
    add({h.Key}, {{FontSize, Str(h.Size)},
                  {MarginTop, h.Margin},
                  {MarginBottom, h.Margin},
                  {FontWeight, Str(u"bolder")}});
  add({u"mark"}, {{FontStyle, Str(u"none")}, {BackgroundColor, VarFromColor(0x0000FFFF)}, {Color, Int(0)}});
  add({u"abbr", u"acronym"}, {{BorderBottomStyle, Str(u"dotted")}, {BorderBottomWidth, Str(u"1px")}});
}

void TnzoHtmlStyleList::SetLinksActive(bool Value) {
  if (Document) Document->SetLinksActive(Value);
}

htString ContextualRuleKey(const htString& Subject, const std::vector<htString>& Ancestors,
                           const std::vector<bool>& ChildOf, const htString& SeqNo) {
  htString key = Subject + u" " + IntToStr(static_cast<int64_t>(Ancestors.size())) + SeqNo;
  for (size_t i = 0; i < Ancestors.size(); ++i) {
    key += Ancestors[i];
    if (i < ChildOf.size() && ChildOf[i]) key += u">";
    key += u" ";
  }
  return key;
}

// ---- property stack -------------------------------------------------------------------------

std::shared_ptr<TnzoHtProperties> ShareProperties(const TnzoHtProperties& Source, bool WithImportant) {
  if (Source.PropStack) return Source.PropStack->Pool().Share(Source, WithImportant);
  std::shared_ptr<TnzoHtProperties> P = WithImportant ? Source.Clone() : TnzoHtProperties::CreateCopy(Source);
  return P;
}

TnzoHtProperties* TnzoHtPropStack::Add(std::unique_ptr<TnzoHtProperties> P) {
  FItems.push_back(std::move(P));
  FNodes.emplace_back();
  return FItems.back().get();
}

void TnzoHtPropStack::Delete(int Index) {
  if (Index >= 0 && Index < Count()) {
    FItems.erase(FItems.begin() + Index);
    FNodes.erase(FNodes.begin() + Index);
  }
}

void TnzoHtmlPropStack::PushNewProp(TElemSymb Sym, const TnzoHtProperties* Properties,
                                    const TnzoHtAttributeList* Attributes, const htString& APseudo) {
  htString Tag = htLowerCase(SymbToStr(Sym));
  auto p = std::make_unique<TnzoHtProperties>(this);
  p->PropSym = Sym;
  if (TnzoHtProperties* parent = Last()) p->Inherit(Tag, *parent);
  TnzoHtProperties* added = Add(std::move(p));
  const int k = Count() - 1;
  // The element's place among its parent's children, and what its earlier siblings matched.
  const bool complex = Styles && Styles->HasComplex() && k >= 1;
  if (k >= 1) {
    ThtElementNode& parent = FNodes[static_cast<size_t>(k - 1)];
    ThtElementNode& node = FNodes[static_cast<size_t>(k)];
    node.ChildIndex = ++parent.Children;
    if (complex) {
      node.PrevBits = parent.LastChildBits;
      node.EarlierBits = parent.ChildBits;
      htString cls, id;
      if (Attributes) {
        cls = htTrim(Attributes->TheClass());
        id = Attributes->TheID();
      }
      node.Fill(Tag, cls, id, APseudo, Attributes);
    }
  }
  if (Styles) added->Combine(*Styles, Sym, Tag, APseudo, Properties, Attributes, k);
  // Nothing inside an element that is not shown is shown (the text of a span inside a hidden
  // code element stayed on the line).
  if (k >= 2) {
    const ThtVariant& d = GetProp(k - 1)->Props[piDisplay];
    if (VarIsStr(d) && VarStr(d).size() == 4 && htSameText(VarStr(d), u"none")) added->Props[piDisplay] = htString(u"none");
  }
  if (complex && !Styles->SiblingParts().empty()) {
    // Which sibling parts of the sheet's selectors this element matches: its later siblings
    // read them from the parent.
    std::vector<uint64_t> own;
    const auto& parts = Styles->SiblingParts();
    for (size_t s = 0; s < parts.size(); ++s) {
      int budget = MatchBudget;
      if (MatchComplex(Styles->ComplexRule(parts[s].Rule).Sel, parts[s].From, FNodes, k, budget))
        SetSlot(own, static_cast<int>(s));
    }
    ThtElementNode& parent = FNodes[static_cast<size_t>(k - 1)];
    if (parent.ChildBits.size() < own.size()) parent.ChildBits.resize(own.size(), 0);
    for (size_t w = 0; w < own.size(); ++w) parent.ChildBits[w] |= own[w];
    parent.LastChildBits = std::move(own);
  }
}

void TnzoHtmlPropStack::PopProp() {
  if (Count() >= 2) Delete(Count() - 1);
}

void TnzoHtmlPropStack::PopAProp(TElemSymb Sym) {
  int idx = -1;
  for (int i = Count() - 1; i >= 1; --i)
    if (GetProp(i)->PropSym == Sym) {
      idx = i;
      break;
    }
  if (idx < 0) return;
  TnzoHtProperties* entry = GetProp(idx);
  if (entry->HasBorderStyle() && Document) Document->ProcessInlines(SIndex, entry, false);
  Delete(idx);
  if (idx >= 2)
    for (int j = idx; j < Count(); ++j) GetProp(j)->Update(*GetProp(j - 1), Styles, j);
}

}  // namespace pagivo
