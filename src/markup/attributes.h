// The attributes of one tag, as the tokenizer reads them and every later layer receives them.
#pragma once

#include <memory>
#include <vector>

#include "common/string_list.h"
#include "common/types.h"
#include "markup/symbols.h"

namespace pagivo {

// One attribute: its symbol and upper-case name, its value text with character references
// decoded, the number that text stands for, and the code page in force when it was read.
class TnzoHtAttribute {
 public:
  TnzoHtAttribute(TAttrSymb ASym, double AValue, const htString& NameStr,
                  const htString& ValueStr, int ACodePage);
  TnzoHtAttribute(const TnzoHtAttribute& ASource) = default;
  TnzoHtAttribute& operator=(const TnzoHtAttribute&) = default;
  static std::unique_ptr<TnzoHtAttribute> CreateCopy(const TnzoHtAttribute& ASource) {
    return std::make_unique<TnzoHtAttribute>(ASource);
  }

  const htString& AsString() const { return Name; }
  int AsInteger() const { return Value; }
  double AsDouble() const { return DblValue; }

  TAttrSymb Which;
  htString WhichName;  // the attribute's name, upper case
  int Value;           // DblValue cut toward zero
  double DblValue;     // 0 when the text is not numeric
  htString Name;       // the value text
  int CodePage;
};

// The number an attribute value stands for: trimmed, a trailing '%' dropped, a trailing '*'
// dropped (a bare '*' is 1); a text starting with a sign, '.' or a digit that reads as a decimal
// number gives that number rounded half to even and clamped to 32 bits. Anything else gives
// false and leaves Number untouched.
bool AttributeNumber(const htString& Text, double& Number);

// The attribute list of one tag; owns its attributes.
class TnzoHtAttributeList {
 public:
  TnzoHtAttributeList() = default;
  TnzoHtAttributeList(const TnzoHtAttributeList&) = delete;
  TnzoHtAttributeList& operator=(const TnzoHtAttributeList&) = delete;
  virtual ~TnzoHtAttributeList() = default;

  // Frees the attributes and forgets the cached id.
  virtual void Clear();
  // A deep copy.
  virtual std::unique_ptr<TnzoHtAttributeList> Clone() const;
  static std::unique_ptr<TnzoHtAttributeList> CreateCopy(const TnzoHtAttributeList& ASource) {
    return ASource.Clone();
  }

  void Add(std::unique_ptr<TnzoHtAttribute> A);
  int Count() const { return static_cast<int>(FItems.size()); }
  TnzoHtAttribute* operator[](int Index) const { return FItems[Index].get(); }
  TnzoHtAttribute* Items(int Index) const { return FItems[Index].get(); }

  // The first attribute with that symbol.
  bool Find(TAttrSymb Sy, TnzoHtAttribute*& T) const;
  // The first attribute whose upper-case name equals Name exactly.
  bool Find(const htString& Name, TnzoHtAttribute*& T) const;

  // The ID value lower-cased (cached); empty when there is none.
  const htString& TheID() const;
  // The CLASS value trimmed and lower-cased, its names sorted and joined by '.'
  // ("Nav  Main" gives "main.nav"); empty when there is none.
  htString TheClass() const;
  // The TITLE value, or empty.
  htString TheTitle() const;
  // One line NAME=value per attribute, in attribute order; the caller owns the list.
  std::unique_ptr<TStringList> CreateStringList() const;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<std::unique_ptr<TnzoHtAttribute>> FItems;
  mutable htString SaveID;
  mutable bool FIDSaved = false;
};

}  // namespace pagivo
