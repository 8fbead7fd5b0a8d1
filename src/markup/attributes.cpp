/*
 * Turns the text of an HTML attribute value into a number and keeps the attributes of one tag in
 * the order they were added. AttributeNumber strips and checks the text, then leaves the
 * conversion to ReadDecimal. The list owns its attributes, and its look-ups return the first
 * match, so the earlier of two equal names wins. The lower-cased ID is cached behind a flag that
 * Add and Clear reset.
 */
#include "markup/attributes.h"

#include <algorithm>
#include <cmath>

#include "common/math.h"
#include "common/strings.h"

namespace pagivo {

// AValue must fit an int once truncated, because the cast is undefined outside that range;
// AttributeNumber clamps its results to fit.
TnzoHtAttribute::TnzoHtAttribute(TAttrSymb ASym, double AValue, const htString& NameStr,
                                 const htString& ValueStr, int ACodePage)
    : Which(ASym),
      WhichName(NameStr),
      Value(static_cast<int>(Trunc(AValue))),
      DblValue(AValue),
      Name(ValueStr),
      CodePage(ACodePage) {}

namespace {

// A decimal number: optional sign, digits with an optional fraction, optional exponent; the
// whole text must match. Written out here because attribute values are read for every tag.
bool ReadDecimal(const htString& s, double& v) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "." and "+" fail.
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    size_t ed = 0;
    while (j < n && s[j] >= '0' && s[j] <= '9') { ++j; ++ed; }
    if (ed == 0) return false;
    i = j;
  }
  if (i != n) return false;
  // Plain integers of modest length need no library call.
  bool simple = true;
  for (htChar c : s) simple = simple && c >= '0' && c <= '9';
  // Signed, fractional, exponent and longer texts fall through to TryStrToFloat.
  if (simple && n <= 9) {
    int64_t x = 0;
    for (htChar c : s) x = x * 10 + (c - '0');
    v = static_cast<double>(x);
    return true;
  }
  return TryStrToFloat(s, v);
}

}  // namespace

bool AttributeNumber(const htString& Text, double& Number) {
  // Trimming happens before the suffix is cut and not again after it: "50%" gives 50, but "50 %"
  // leaves "50 " and ReadDecimal refuses it.
  htString s = htTrim(Text);
  if (!s.empty() && s.back() == '%') {
    s.pop_back();
  } else if (!s.empty() && s.back() == '*') {
    s.pop_back();
    if (s.empty()) {
      Number = 1;
      return true;
    }
  }
  if (s.empty()) return false;
  htChar c = s[0];
  if (!(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'))) return false;
  double d;
  // Infinity has to be refused before the clamp, which would turn it into kMax.
  if (!ReadDecimal(s, d) || !std::isfinite(d)) return false;
  constexpr double kMax = 2147483647.0;
  d = std::clamp(d, -kMax, kMax);
  Number = static_cast<double>(Round(d));
  return true;
}

void TnzoHtAttributeList::Clear() {
  FItems.clear();
  SaveID.clear();
  FIDSaved = false;
}

std::unique_ptr<TnzoHtAttributeList> TnzoHtAttributeList::Clone() const {
  auto copy = std::make_unique<TnzoHtAttributeList>();
  for (const auto& a : FItems) copy->Add(TnzoHtAttribute::CreateCopy(*a));
  return copy;
}

void TnzoHtAttributeList::Add(std::unique_ptr<TnzoHtAttribute> A) {
  // The symbol is read before the move, which leaves A empty; A must not be null.
  if (A->Which == IDSy) FIDSaved = false;
  FItems.push_back(std::move(A));
}

bool TnzoHtAttributeList::Find(TAttrSymb Sy, TnzoHtAttribute*& T) const {
  for (const auto& a : FItems)
    if (a->Which == Sy) {
      // The list keeps ownership. The pointer survives later Adds, since a growing vector moves
      // the unique_ptrs and not the attributes, but Clear ends it.
      T = a.get();
      return true;
    }
  return false;
}

bool TnzoHtAttributeList::Find(const htString& Name, TnzoHtAttribute*& T) const {
  for (const auto& a : FItems)
    if (a->WhichName == Name) {
      T = a.get();
      return true;
    }
  return false;
}

const htString& TnzoHtAttributeList::TheID() const {
  // A missing ID is cached too, as an empty string, so the search is not repeated.
  if (!FIDSaved) {
    TnzoHtAttribute* t;
    SaveID = Find(IDSy, t) ? htLowerCase(t->Name) : htString();
    FIDSaved = true;
  }
  return SaveID;
}

htString TnzoHtAttributeList::TheClass() const {
  TnzoHtAttribute* t;
  if (!Find(ClassSy, t)) return htString();
  htString s = htLowerCase(htTrim(t->Name));
  std::vector<htString> names;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsWhiteOrControl(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !IsWhiteOrControl(s[j])) ++j;
    if (j > i) names.push_back(s.substr(i, j - i));
    i = j;
  }
  // Sorting makes the result independent of the written order; repeated names stay, so "b a b"
  // gives "a.b.b".
  std::sort(names.begin(), names.end());
  htString r;
  for (size_t k = 0; k < names.size(); ++k) {
    if (k) r.push_back(u'.');
    r += names[k];
  }
  return r;
}

htString TnzoHtAttributeList::TheTitle() const {
  TnzoHtAttribute* t;
  return Find(TitleSy, t) ? t->Name : htString();
}

std::unique_ptr<TStringList> TnzoHtAttributeList::CreateStringList() const {
  auto list = std::make_unique<TStringList>();
  for (const auto& a : FItems) list->Add(a->WhichName + u"=" + a->Name);
  return list;
}

}  // namespace pagivo
