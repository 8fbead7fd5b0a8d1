// Selectors the rule keys cannot express: sibling combinators ("+", "~"), attribute selectors,
// ":first-child", ":nth-child()", ":not()", ":checked" (and ":link" inside them). Such a selector
// is parsed once into a ThtComplexSelector and matched against the open elements of the
// property stack, whose entries keep what siblings need (ThtElementNode): the position among
// the parent's children and, for each sibling part of the sheet's selectors, whether the
// previous sibling or any earlier one matched it. Matching stays linear in the document.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/strings.h"

namespace pagivo {

class TnzoHtAttributeList;

enum ThtAttrOp : uint8_t { aoExists, aoEquals, aoIncludes, aoDash, aoPrefix, aoSuffix, aoSubstring };

struct ThtAttrTest {
  htString Name;  // lower case
  ThtAttrOp Op = aoExists;
  htString Value;
};

enum ThtPseudoKind : uint8_t { pkFirstChild, pkNthChild, pkChecked, pkLink, pkNever };

struct ThtPseudoTest {
  ThtPseudoKind Kind = pkNever;
  int A = 0, B = 0;  // :nth-child(An+B)
};

struct ThtCompound {
  htString Tag;  // lower case; empty for any element
  std::vector<htString> Classes;
  htString ID;
  std::vector<ThtAttrTest> Attrs;
  std::vector<ThtPseudoTest> Pseudos;
  std::vector<ThtCompound> Not;  // the element matches none of these
};

enum ThtCombinator : uint8_t { cbDescendant, cbChild, cbNext, cbSubsequent };

struct ThtComplexSelector {
  std::vector<ThtCompound> Compounds;       // the subject first, then leftwards
  std::vector<ThtCombinator> Combinators;   // [i] stands between Compounds[i] and [i + 1]
  std::vector<int> SiblingSlot;             // [i]: the slot of the part from Compounds[i + 1] on
  int Specificity = 0;                      // ids * 1000000 + classes * 1000 + names
};

// Parses one selector (no commas). False for what is not supported: pseudo-elements, unknown
// pseudo-classes, a malformed attribute selector or nth-child argument.
bool ParseComplexSelector(const htString& Text, ThtComplexSelector& Out);

// What matching needs of one open element.
struct ThtElementNode {
  htString Tag, Classes, ID, Pseudo;                // Classes dot-joined as the rule keys have them
  std::vector<std::pair<htString, htString>> Attrs;  // lower-case name, value
  bool Filled = false;                               // the fields above were set
  int ChildIndex = 0;                                // 1 for the first element child
  int Children = 0;                                  // element children opened so far
  std::vector<uint64_t> PrevBits, EarlierBits;       // slots matched by the previous / any earlier sibling
  std::vector<uint64_t> LastChildBits, ChildBits;    // the same for this element's children so far
  void Fill(const htString& ATag, const htString& AClasses, const htString& AnID, const htString& APseudo,
            const TnzoHtAttributeList* Attributes);
};

bool TestSlot(const std::vector<uint64_t>& Bits, int Slot);
void SetSlot(std::vector<uint64_t>& Bits, int Slot);

// Whether the element Nodes[K] matches Sel from compound From leftwards; Nodes[0] is the base
// entry and no element. Budget bounds the work of backtracking over ancestors.
constexpr int MatchBudget = 10000;
bool MatchComplex(const ThtComplexSelector& Sel, size_t From, const std::vector<ThtElementNode>& Nodes, int K,
                  int& Budget);

}  // namespace pagivo
