/*
 * Holds the style sheet's rules in sorted order and the stack of property sets for the open
 * elements. Initialize clears the list and adds the built-in rules; AddModifyProp adds or changes
 * one declaration at a time. Plain rules gather in FPending and are merged into FItems when a
 * lookup needs the order, while selectors marked with ComplexKeyMark go to FComplex. For an opened
 * element, PushNewProp inherits from the parent entry, combines the rules and records in the
 * parent's node what later siblings must know. FFirst, FBlockSets and FDefProp only point at sets
 * owned elsewhere in the list.
 */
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
  size_t Sp = Key.find(u' ');
  if (Sp == htString::npos) return Key;
  size_t D = Sp + 1;
  size_t E = D;
  while (E < Key.size() && Key[E] >= u'0' && Key[E] <= u'9') ++E;
  int Ancestors = 0;
  for (size_t I = E; I < Key.size(); ++I)
    if (Key[I] == u' ' && I > E && Key[I - 1] != u' ') ++Ancestors;
  htString Count = IntToStr(static_cast<int64_t>(Ancestors));
  size_t Digits = E - D;
  // Fewer than six sequence digits, or a count that does not agree, leaves the key as it is: "p
  // 100010div " has six digits, one for the count and five for the number. "p 1100000div " has
  // seven and becomes "p 1:6100000div ".
  if (Digits < Count.size() + 6 || Key.compare(D, Count.size(), Count) != 0) return Key;
  size_t Seq = D + Count.size(), SeqLen = E - Seq;
  while (SeqLen > 1 && Key[Seq] == u'0') ++Seq, --SeqLen;  // leading zeros add nothing
  if (SeqLen < 6) return Key;
  htString R = Key.substr(0, D + Count.size());
  R += u':';
  R += static_cast<htChar>(u'0' + std::min<size_t>(SeqLen, 9));
  R.append(Key, Seq, SeqLen);
  R.append(Key, E, htString::npos);
  return R;
}

}  // namespace

TnzoHtStyleList::TnzoHtStyleList() = default;

TnzoHtStyleList::~TnzoHtStyleList() = default;

size_t TnzoHtStyleList::TTextHash::operator()(const htString& S) const {
  size_t H = 1469598103934665603ull;
  for (htChar C : S) H = (H ^ htLowerChar(C)) * 1099511628211ull;
  return H;
}

int TnzoHtStyleList::Compare(const htString& A, const htString& B) const {
  return htCompareText(RuleSortKey(A), RuleSortKey(B));
}

// Sorting the new rules apart and merging once spares an ordered insertion for each added rule.
// At, Find and InsertObject call this first, as an index means nothing while rules are still
// pending.
void TnzoHtStyleList::Flush() const {
  if (FPending.empty()) return;
  auto& Pending = const_cast<std::vector<TItem>&>(FPending);
  auto Less = [](const TItem& A, const TItem& B) { return htCompareText(A.SortKey, B.SortKey) < 0; };
  std::stable_sort(Pending.begin(), Pending.end(), Less);
  size_t Mid = FItems.size();
  FItems.reserve(FItems.size() + Pending.size());
  for (TItem& It : Pending) FItems.push_back(std::move(It));
  Pending.clear();
  // Stable: rules already in place stay ahead of equal keys added after them.
  std::inplace_merge(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(Mid), FItems.end(), Less);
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
  const htString& K = Long ? Rewritten : Key;
  int Lo = 0, Hi = static_cast<int>(FItems.size()) - 1;
  bool Found = false;
  while (Lo <= Hi) {
    int Mid = (Lo + Hi) / 2;
    int C = htCompareText(FItems[static_cast<size_t>(Mid)].SortKey, K);
    if (C < 0) {
      Lo = Mid + 1;
    } else {
      // An equal key also moves Hi down, so the search ends on the first of several equal rules;
      // without a match Lo is where the key would be inserted.
      Hi = Mid - 1;
      if (C == 0) Found = true;
    }
  }
  Index = Lo;
  return Found;
}

// The caller chooses the place, and Find goes on working only if it fits the sort order; the Index
// a failed Find gives is such a place. Obj is owned from the first line, so it is freed when the
// range check throws.
void TnzoHtStyleList::InsertObject(int Index, const htString& Key, TnzoHtProperties* Obj) {
  std::unique_ptr<TnzoHtProperties> Owned(Obj);
  Flush();
  if (Index < 0 || Index > Count()) throw EListError("List index out of bounds");
  FItems.insert(FItems.begin() + Index, TItem{Key, RuleSortKey(Key), std::move(Owned), FNextOrder++});
  FFirstValid = false;
}

// False means no rule has the key, true only that one may. InsertObject does not record keys, so
// after it FIndexed falls behind Count() and the answer is true for everything until Clear.
bool TnzoHtStyleList::MayHaveKey(const htString& Key) const {
  return FIndexed != Count() || FKeys.count(Key) != 0;
}

bool TnzoHtStyleList::MayHaveContextual(const htString& Subject) const {
  return FIndexed != Count() || FSubjects.count(Subject) != 0;
}

// Takes ownership of Obj and leaves the sorting to Flush. FIndexed is compared with Count() before
// the rule is added, so the key sets go on growing only while they cover the full list.
void TnzoHtStyleList::AddObject(const htString& S, TnzoHtProperties* Obj) {
  std::unique_ptr<TnzoHtProperties> Owned(Obj);
  if (FIndexed == Count()) {
    FKeys.insert(S);
    size_t Sp = S.find(u' ');
    if (Sp != htString::npos) FSubjects.insert(S.substr(0, Sp));
    ++FIndexed;
  }
  Obj->PropTag = S;
  Obj->FDefPointSize = FDefPointSize;
  if (FFirstValid) FFirst.emplace(S, Obj);  // keeps an earlier rule under the same key
  // Equal keys keep the order they were added in.
  FPending.push_back(TItem{S, RuleSortKey(S), std::move(Owned), FNextOrder++});
}

// The map is rebuilt on demand. As emplace ignores a key it already has, walking FItems in order
// keeps the first rule of each key. The result still belongs to the list.
TnzoHtProperties* TnzoHtStyleList::FirstObjectOf(const htString& Key) const {
  if (!FFirstValid) {
    Flush();
    FFirst.clear();
    for (const TItem& It : FItems) FFirst.emplace(It.Str, It.Obj.get());
    FFirstValid = true;
  }
  auto It = FFirst.find(Key);
  return It == FFirst.end() ? nullptr : It->second;
}

TnzoHtProperties* TnzoHtStyleList::AddDuplicate(const htString& Tag, const TnzoHtProperties& Prop) {
  auto* P = new TnzoHtProperties(Prop.PropStack);
  P->Copy(Prop);
  P->Important = Prop.Important;
  P->DefFontname = Prop.DefFontname;
  AddObject(Tag, P);
  return P;
}

// At least five digits, so that numbers compare rightly as text: 10 gives "00010". From 100000 on
// the width grows, which RuleSortKey allows for.
htString TnzoHtStyleList::GetSeqNo() {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%.5d", SeqNo);
  ++SeqNo;
  return Utf8ToHt(Buf);
}

int TnzoHtStyleList::FirstIndexOf(const htString& Key) const {
  int Idx;
  return Find(Key, Idx) ? Idx : -1;
}

// Splitting is done once per lower-case key. The reference points into FSelectors, so it must not
// be kept beyond Clear.
const ThtContextualSelector& TnzoHtStyleList::ContextualSelector(int Index) const {
  htString Key = htLowerCase(Strings(Index));
  auto It = FSelectors.find(Key);
  if (It == FSelectors.end()) It = FSelectors.emplace(Key, SplitContextualKey(Key)).first;
  return It->second;
}

void TnzoHtStyleList::Clear() {
  FItems.clear();
  FPending.clear();
  FFirst.clear();
  // An empty map is right for an empty list; AddObject then keeps it up to date.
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
  if (TnzoHtProperties* P = FirstObjectOf(u"::" + Pseudo)) P->Props[Color] = VarFromColor(AColor);
}

// Applies one declaration to the set of Selector, making the set if needed. Unknown names give -1
// and shorthands 80 or more, and both are dropped, so shorthands must be expanded before the call.
void TnzoHtStyleList::AddModifyProp(const htString& Selector, const htString& Prop, const htString& Value,
                                    bool IsImportant) {
  int Index = PropertyNameIndex(Prop);
  if (Index < 0 || Index >= PropIndicesCount) return;
  if (!Selector.empty() && Selector[0] == ComplexKeyMark) {
    AddComplexProp(Selector, Index, Value, IsImportant);
    return;
  }
  // With SpecificityCascade only the sets in FBlockSets are reused, so a declaration does not
  // write into an earlier rule that is not listed there; otherwise the first rule under the key is
  // changed in place.
  const bool OwnSets = LayoutRules(LayoutMode).SpecificityCascade;
  TnzoHtProperties* Set = nullptr;
  if (!OwnSets) {
    Set = FirstObjectOf(Selector);
  } else if (auto It = FBlockSets.find(Selector); It != FBlockSets.end()) {
    Set = It->second;
  }
  std::unique_ptr<TnzoHtProperties> Fresh;
  if (!Set) {
    Fresh = std::make_unique<TnzoHtProperties>();
    Fresh->FDefPointSize = FDefPointSize;
    Set = Fresh.get();
  }
  TColor C;
  // A colour for :link is passed on to the ::hover and ::visited sets, and one for :visited to
  // ::hover, replacing what they held.
  if (Index == Color && TryStrToColor(Value, false, C)) {
    if (Selector == u":link") {
      ModifyLinkColor(u"hover", C);
      ModifyLinkColor(u"visited", C);
    } else if (Selector == u":visited") {
      ModifyLinkColor(u"hover", C);
    }
  }
  Set->AddPropertyByIndex(static_cast<ThtPropertyIndex>(Index), Value, IsImportant);
  if (Fresh) {
    if (OwnSets) FBlockSets[Selector] = Set;
    AddObject(Selector, Fresh.release());
  }
  if (Selector.find(u":hover") != htString::npos) SetLinksActive(true);
  // Goes one level deep only: u"::link" is not u"a", nor does it equal u":link", so no colours are
  // passed on from there.
  if (Selector == u"a") AddModifyProp(u"::link", Prop, Value, IsImportant);
}

void TnzoHtStyleList::AddComplexProp(const htString& Selector, int Index, const htString& Value,
                                     bool IsImportant) {
  // Every declaration block has its own set, in both cascades: the rule's place in the order
  // is its own.
  TnzoHtProperties* Set = nullptr;
  if (auto It = FBlockSets.find(Selector); It != FBlockSets.end()) {
    Set = It->second;
  } else {
    ThtComplexRule Rule;
    // A selector that cannot be parsed leaves no rule behind, and its declarations are ignored one
    // by one.
    if (!ParseComplexSelector(Selector.substr(1), Rule.Sel)) return;
    Rule.Obj = std::make_unique<TnzoHtProperties>();
    Rule.Obj->FDefPointSize = FDefPointSize;
    Rule.Obj->PropTag = Selector;
    // Taken from the same counter as plain rules, so the two kinds can be ordered against each
    // other.
    Rule.Order = FNextOrder++;
    Set = Rule.Obj.get();
    const int R = static_cast<int>(FComplex.size());
    for (size_t I = 0; I < Rule.Sel.Combinators.size(); ++I)
      if (Rule.Sel.Combinators[I] == cbNext || Rule.Sel.Combinators[I] == cbSubsequent) {
        // Each "+" or "~" gets a slot of its own for the part on its left. For "h1 + p" as the
        // first such rule, SiblingSlot[0] is 0 and the part is {R, 1}, which starts at the
        // compound h1.
        Rule.Sel.SiblingSlot[I] = static_cast<int>(FSiblingParts.size());
        FSiblingParts.push_back({R, I + 1});
      }
    const ThtCompound& Subj = Rule.Sel.Compounds[0];
    // A rule is filed once, under the narrowest name its subject must have: "li.x" goes under ".x"
    // only. That is enough because ComplexCandidates looks under the id, the tag and each class of
    // an element, and under "*".
    htString Key = !Subj.ID.empty()        ? u"#" + Subj.ID
                   : !Subj.Classes.empty() ? u"." + Subj.Classes[0]
                   : !Subj.Tag.empty()     ? Subj.Tag
                                           : htString(u"*");
    FComplexBySubject[Key].push_back(R);
    FComplex.push_back(std::move(Rule));
    FBlockSets[Selector] = Set;
  }
  Set->AddPropertyByIndex(static_cast<ThtPropertyIndex>(Index), Value, IsImportant);
}

void TnzoHtStyleList::ComplexCandidates(const htString& Tag, const htString& Classes, const htString& ID,
                                        std::vector<int>& Out) const {
  Out.clear();
  auto Take = [&](const htString& Key) {
    auto It = FComplexBySubject.find(Key);
    if (It != FComplexBySubject.end()) Out.insert(Out.end(), It->second.begin(), It->second.end());
  };
  Take(u"*");
  Take(Tag);
  if (!ID.empty()) Take(u"#" + ID);
  size_t I = 0;
  while (I < Classes.size()) {
    size_t J = Classes.find(u'.', I);
    if (J == htString::npos) J = Classes.size();
    if (J > I) Take(u"." + Classes.substr(I, J - I));
    I = J + 1;
  }
  // Ascending indexes are the order the rules were added in. A class written twice would give its
  // rules twice, hence the unique.
  std::sort(Out.begin(), Out.end());
  Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
}

namespace {

ThtVariant Int(int V) { return ThtVariant(static_cast<int32_t>(V)); }
ThtVariant Str(const char16_t* S) { return ThtVariant(htString(S)); }
ThtVariant Num(double V) { return ThtVariant(V); }

}  // namespace

// Starts the list afresh with the default set, the link sets and the built-in rules. LayoutMode
// must be set before the call, as it decides which rules are added.
void TnzoHtStyleList::Initialize(const htString& FontName, const htString& PreFontName, double PointSize,
                                 TColor AColor, TColor AHotspot, TColor AVisitedColor, TColor AActiveColor,
                                 bool LinkUnderline, int ACodePage, Byte ACharSet, int MarginHeight,
                                 int MarginWidth) {
  Clear();
  // The test is negated so that NaN, for which every such comparison is false, becomes 1 as well.
  if (!(PointSize >= 1)) PointSize = 1;  // a size of zero or less would give invisible text
  // Set before the first Add, because AddObject copies it into each set.
  FDefPointSize = PointSize;
  SetFontConvBase(PointSize);

  // Adds a set under each key, the later ones copies of the first.
  auto Add = [this](std::initializer_list<const char16_t*> Keys,
                    std::initializer_list<std::pair<ThtPropertyIndex, ThtVariant>> Values) {
    auto* P = new TnzoHtProperties();
    for (auto& [i, v] : Values) P->Props[i] = v;
    auto It = Keys.begin();
    AddObject(*It, P);
    for (++It; It != Keys.end(); ++It) AddDuplicate(*It, *P);
    return P;
  };

  TnzoHtProperties* Def = Add({u"default"}, {{FontFamily, ThtVariant(FontName)},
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
  Def->DefFontname = FontName;
  Def->AssignCharSetAndCodePage(ACharSet, ACodePage);
  FDefProp = Def;

  const TColor Pal = PalRelativeFlag();
  Add({u"::link"}, {{Color, VarFromColor(AHotspot | Pal)},
                    {TextDecoration, Str(LinkUnderline ? u"underline" : u"none")}});
  Add({u"::visited"}, {{Color, VarFromColor(AVisitedColor | Pal)}});
  Add({u"::hover"}, {{Color, VarFromColor(AActiveColor | Pal)}});
  Add({u"null"}, {});
  // In this mode the element rules come from AddBrowserDefaultSheet and the table below is not
  // used.
  if (LayoutRules(LayoutMode).BrowserDefaultSheet) {
    AddBrowserDefaultSheet(*this, PreFontName, AColor);
    EndBuiltInRules();
    return;
  }
  Add({u"pre"}, {{FontFamily, ThtVariant(PreFontName)},
                 {FontSize, Num(PointSize * 10 / 12)},
                 {FontStyle, Str(u"none")},
                 {FontWeight, Str(u"normal")},
                 {TextDecoration, Str(u"none")},
                 {piWhiteSpace, Str(u"pre")}});
  Add({u"p"}, {{MarginTop, Int(ParagraphMarginMarker)}, {MarginBottom, Int(ParagraphMarginMarker)}});
  // A contextual key written by hand: subject p, one ancestor, sequence number 1, ancestor pre. It
  // has fewer digits than RuleSortKey looks for, so it sorts as written.
  Add({u"p 11pre"}, {{MarginTop, Int(0)}});
  Add({u"ul", u"ol", u"menu", u"dir"}, {{ListStyleType, Str(u"blank")},
                                         {MarginTop, Int(ParagraphMarginMarker)},
                                         {MarginBottom, Int(ParagraphMarginMarker)},
                                         {MarginLeft, Int(IntNullMarker)},
                                         {PaddingLeft, Int(40)}});
  Add({u"dl"}, {{ListStyleType, Str(u"none")}, {MarginTop, Int(0)}, {MarginBottom, Int(0)}, {MarginLeft, Int(0)}});
  Add({u"dd"}, {{MarginTop, Int(0)}, {MarginBottom, Int(0)}, {MarginLeft, Int(40)}});
  Add({u"blockquote"}, {{MarginTop, Int(ParagraphMarginMarker)}, {MarginBottom, Int(14)}, {MarginLeft, Int(40)}});
  Add({u"code", u"tt", u"kbd", u"samp"}, {{FontFamily, ThtVariant(PreFontName)}, {FontSize, Str(u"0.83em")}});
  Add({u"b", u"strong", u"th"}, {{FontWeight, Str(u"bold")}});
  Add({u"table"}, {{TextAlign, Str(u"none")}});
  Add({u"sup"}, {{FontSize, Str(u"0.83em")}, {VerticalAlign, Str(u"super")}});
  Add({u"sub"}, {{FontSize, Str(u"0.83em")}, {VerticalAlign, Str(u"sub")}});
  Add({u"big"}, {{FontSize, Str(u"1.17em")}});
  Add({u"small"}, {{FontSize, Str(u"0.83em")}});
  Add({u"i", u"em", u"cite", u"var", u"dfn", u"address"}, {{FontStyle, Str(u"italic")}});
  Add({u"u", u"ins"}, {{TextDecoration, Str(u"underline")}});
  Add({u"s", u"strike", u"del"}, {{TextDecoration, Str(u"line-through")}});
  Add({u"center", u"caption"}, {{TextAlign, Str(u"center")}});
  Add({u"input", u"select"}, {{FontFamily, Str(u"Arial Unicode MS, Arial")},
                               {FontSize, Str(u"10pt")},
                               {FontStyle, Str(u"none")},
                               {FontWeight, Str(u"normal")},
                               {TextAlign, Str(u"left")},
                               {TextDecoration, Str(u"none")},
                               {Color, VarFromColor(AColor)}});
  Add({u"textarea"}, {{FontFamily, ThtVariant(PreFontName)},
                      {FontSize, Str(u"10pt")},
                      {FontStyle, Str(u"none")},
                      {FontWeight, Str(u"normal")},
                      {TextAlign, Str(u"left")},
                      {TextDecoration, Str(u"none")},
                      {Color, VarFromColor(AColor)}});
  Add({u"hr"}, {{MarginLeft, Int(0)}, {MarginRight, Int(0)}, {MarginTop, Int(10)}, {MarginBottom, Int(10)}});
  struct Heading {
    const char16_t *Key, *Size;
    // A variant, because h1 to h3 give a number and h4 to h6 a string in em.
    ThtVariant Margin;
  };
  const Heading Headings[] = {{u"h1", u"2em", Int(19)},    {u"h2", u"1.5em", Int(19)},
                              {u"h3", u"1.17em", Int(19)}, {u"h4", u"1em", Str(u"1.67em")},
                              {u"h5", u"1em", Str(u"1.5em")}, {u"h6", u"1em", Str(u"1.12em")}};
  for (const Heading& H : Headings)
    Add({H.Key}, {{FontSize, Str(H.Size)},
                  {MarginTop, H.Margin},
                  {MarginBottom, H.Margin},
                  {FontWeight, Str(u"bolder")}});
  Add({u"mark"}, {{FontStyle, Str(u"none")}, {BackgroundColor, VarFromColor(0x0000FFFF)}, {Color, Int(0)}});
  Add({u"abbr", u"acronym"}, {{BorderBottomStyle, Str(u"dotted")}, {BorderBottomWidth, Str(u"1px")}});
}

void TnzoHtmlStyleList::SetLinksActive(bool Value) {
  if (Document) Document->SetLinksActive(Value);
}

// For subject "a", ancestors "li" and "ul", the first marked in ChildOf, and number "00010", the
// key is "a 200010li> ul ". The ">" stands before the space, so RuleSortKey still counts two
// ancestors. Where ChildOf is shorter than Ancestors, the rest count as not marked.
htString ContextualRuleKey(const htString& Subject, const std::vector<htString>& Ancestors,
                           const std::vector<bool>& ChildOf, const htString& SeqNo) {
  htString Key = Subject + u" " + IntToStr(static_cast<int64_t>(Ancestors.size())) + SeqNo;
  for (size_t I = 0; I < Ancestors.size(); ++I) {
    Key += Ancestors[I];
    if (I < ChildOf.size() && ChildOf[I]) Key += u">";
    Key += u" ";
  }
  return Key;
}

// ---- property stack -------------------------------------------------------------------------

std::shared_ptr<TnzoHtProperties> ShareProperties(const TnzoHtProperties& Source, bool WithImportant) {
  if (Source.PropStack) return Source.PropStack->Pool().Share(Source, WithImportant);
  std::shared_ptr<TnzoHtProperties> P = WithImportant ? Source.Clone() : TnzoHtProperties::CreateCopy(Source);
  return P;
}

// FItems and FNodes grow and shrink together, so one index gives an element's set and its node.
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

// The order matters: the node gets its sibling bits and is filled before Combine receives K, and
// its own matches go to the parent only afterwards, so that an element is not taken for its own
// sibling.
void TnzoHtmlPropStack::PushNewProp(TElemSymb Sym, const TnzoHtProperties* Properties,
                                    const TnzoHtAttributeList* Attributes, const htString& APseudo) {
  htString Tag = htLowerCase(SymbToStr(Sym));
  auto P = std::make_unique<TnzoHtProperties>(this);
  P->PropSym = Sym;
  // Read before Add, after which Last() would be the new entry itself.
  if (TnzoHtProperties* Parent = Last()) P->Inherit(Tag, *Parent);
  TnzoHtProperties* Added = Add(std::move(P));
  const int K = Count() - 1;
  // The element's place among its parent's children, and what its earlier siblings matched.
  const bool Complex = Styles && Styles->HasComplex() && K >= 1;
  if (K >= 1) {
    ThtElementNode& Parent = FNodes[static_cast<size_t>(K - 1)];
    ThtElementNode& Node = FNodes[static_cast<size_t>(K)];
    Node.ChildIndex = ++Parent.Children;
    if (Complex) {
      Node.PrevBits = Parent.LastChildBits;
      Node.EarlierBits = Parent.ChildBits;
      htString Cls, Id;
      if (Attributes) {
        Cls = htTrim(Attributes->TheClass());
        Id = Attributes->TheID();
      }
      Node.Fill(Tag, Cls, Id, APseudo, Attributes);
    }
  }
  if (Styles) Added->Combine(*Styles, Sym, Tag, APseudo, Properties, Attributes, K);
  // Nothing inside an element that is not shown is shown (the text of a span inside a hidden
  // code element stayed on the line).
  if (K >= 2) {
    // K of 2 or more means the parent is an element and not the base entry. This runs after
    // Combine, so it overrides a display value from the element's own rules.
    const ThtVariant& D = GetProp(K - 1)->Props[piDisplay];
    if (VarIsStr(D) && VarStr(D).size() == 4 && htSameText(VarStr(D), u"none")) Added->Props[piDisplay] = htString(u"none");
  }
  if (Complex && !Styles->SiblingParts().empty()) {
    // Which sibling parts of the sheet's selectors this element matches: its later siblings
    // read them from the parent.
    std::vector<uint64_t> Own;
    const auto& Parts = Styles->SiblingParts();
    for (size_t S = 0; S < Parts.size(); ++S) {
      int Budget = MatchBudget;
      if (MatchComplex(Styles->ComplexRule(Parts[S].Rule).Sel, Parts[S].From, FNodes, K, Budget))
        SetSlot(Own, static_cast<int>(S));
    }
    ThtElementNode& Parent = FNodes[static_cast<size_t>(K - 1)];
    if (Parent.ChildBits.size() < Own.size()) Parent.ChildBits.resize(Own.size(), 0);
    // ChildBits gathers while LastChildBits is replaced, even by nothing. After an h1 and then a
    // div, the bit for h1 is gone from LastChildBits but kept in ChildBits, so a following p
    // matches "h1 ~ p" and not "h1 + p".
    for (size_t W = 0; W < Own.size(); ++W) Parent.ChildBits[W] |= Own[W];
    Parent.LastChildBits = std::move(Own);
  }
}

// The base entry stays. What the element matched was stored in its parent's node, so later
// siblings still find it.
void TnzoHtmlPropStack::PopProp() {
  if (Count() >= 2) Delete(Count() - 1);
}

// Removes the topmost entry with this symbol even when others lie above it, which stay on the
// stack; entry 0 is not considered.
void TnzoHtmlPropStack::PopAProp(TElemSymb Sym) {
  int Idx = -1;
  for (int I = Count() - 1; I >= 1; --I)
    if (GetProp(I)->PropSym == Sym) {
      Idx = I;
      break;
    }
  if (Idx < 0) return;
  TnzoHtProperties* Entry = GetProp(Idx);
  // Must come before Delete, which destroys Entry.
  if (Entry->HasBorderStyle() && Document) Document->ProcessInlines(SIndex, Entry, false);
  Delete(Idx);
  // The entries that moved down were built on the removed one. They are updated upwards, so each
  // reads a predecessor that has already been updated; when the top entry was removed the loop
  // does nothing.
  if (Idx >= 2)
    for (int J = Idx; J < Count(); ++J) GetProp(J)->Update(*GetProp(J - 1), Styles, J);
}

}  // namespace pagivo
