// The rule store of a document (TnzoHtStyleList), seeded with the built-in default style sheet
// and filled by the style sheet reader, and the property stack of the open elements
// (TnzoHtmlPropStack), whose pushes compute each element's style.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/layout_mode.h"
#include "common/strings.h"
#include "style/properties.h"
#include "style/selectors.h"

namespace pagivo {

// What the cascade needs of the document that owns the style list and the property stack.
class ThtStyleDocument {
 public:
  virtual ~ThtStyleDocument() = default;
  // A rule mentions ":hover": links react to the pointer.
  virtual void SetLinksActive(bool Value) = 0;
  // An inline element with a border starts (Start) or ends at source position SIndex.
  virtual void ProcessInlines(int SIndex, TnzoHtProperties* Prop, bool Start) = 0;
};

// One compound of a contextual selector key, split into its parts.
struct ThtSelectorCompound {
  htString Name, Classes, ID, Pseudo;
  bool ChildOfNext = false;  // the next compound of the key must be its direct parent
};

// A contextual key split into compounds: the subject first, then the ancestors nearest first.
using ThtContextualSelector = std::vector<ThtSelectorCompound>;
ThtContextualSelector SplitContextualKey(const htString& Key);

// Sorted by key, duplicates accepted, letter case ignored; owns its rule sets. Keys compare
// as text, except that the sequence number of a contextual key compares as a number (rule
// 100000 comes after rule 99999). Rules added by AddObject wait unsorted until the list is
// next read, so reading a style sheet of N rules costs N log N.
class TnzoHtStyleList {
 public:
  TnzoHtStyleList();
  virtual ~TnzoHtStyleList();
  TnzoHtStyleList(const TnzoHtStyleList&) = delete;
  TnzoHtStyleList& operator=(const TnzoHtStyleList&) = delete;

  int Count() const { return static_cast<int>(FItems.size() + FPending.size()); }
  const htString& Strings(int Index) const { return At(Index).Str; }
  TnzoHtProperties* Objects(int Index) const { return At(Index).Obj.get(); }
  // The order in which the rule at Index was added (earlier rules have smaller numbers): what
  // decides between two rules that are otherwise equal.
  int RuleOrder(int Index) const { return At(Index).Order; }
  // Key order: negative, zero or positive as A sorts before, with or after B.
  int Compare(const htString& A, const htString& B) const;
  // Binary search: true when Key is stored; Index is the first match or the insertion point.
  bool Find(const htString& Key, int& Index) const;
  // Inserts a rule set (taking ownership) at Index, ahead of the sorted place if need be.
  void InsertObject(int Index, const htString& Key, TnzoHtProperties* Obj);

  // Adds a rule set (taking ownership) under key S; the set's PropTag becomes the key and its
  // default point size the list's.
  void AddObject(const htString& S, TnzoHtProperties* Obj);
  // A new set with Prop's values under Tag.
  TnzoHtProperties* AddDuplicate(const htString& Tag, const TnzoHtProperties& Prop);
  // The next sequence number as five digits.
  htString GetSeqNo();
  // A rule's declaration block begins. In the specificity cascade each block keeps a set of its
  // own per selector, so that its place in the order is its own (the described cascade merges
  // every declaration for a selector into the set of its first rule).
  void BeginRuleBlock() { FBlockSets.clear(); }
  // One declaration of a rule; Selector is a canonical key.
  void AddModifyProp(const htString& Selector, const htString& Prop, const htString& Value, bool IsImportant);
  // Sets the colour of the engine's own link rule "::" + Pseudo.
  void ModifyLinkColor(const htString& Pseudo, TColor AColor);
  // Clears the list and builds the default style sheet from the viewer's settings.
  void Initialize(const htString& FontName, const htString& PreFontName, double PointSize, TColor AColor,
                  TColor AHotspot, TColor AVisitedColor, TColor AActiveColor, bool LinkUnderline,
                  int ACodePage, Byte ACharSet, int MarginHeight, int MarginWidth);
  virtual void SetLinksActive(bool Value) {}
  void Clear();

  // The declarations of the sheets' plain "@page" rules (page size and margins), by property
  // name in lower case, later ones winning; paged output reads them.
  std::vector<std::pair<htString, htString>> PageRule;

  // The index of the first rule stored under exactly Key; -1 when none.
  int FirstIndexOf(const htString& Key) const;
  // The first rule set stored under exactly Key, without sorting the list; nullptr when none.
  TnzoHtProperties* FirstObjectOf(const htString& Key) const;
  // The compounds of the contextual key at Index, split once and remembered.
  const ThtContextualSelector& ContextualSelector(int Index) const;
  // False only when no rule is stored under Key (a quick test before the search).
  bool MayHaveKey(const htString& Key) const;
  // False only when no contextual rule has Subject as its subject compound.
  bool MayHaveContextual(const htString& Subject) const;
  TnzoHtProperties* DefProp() const { return FDefProp; }
  // The order number of the first rule after the built-in sheets (the engine's, the
  // browsers' and the quirks rules): the document's own rules have this number or more.
  int FirstAuthorOrder() const { return FFirstAuthorOrder; }
  // The rules added so far are built-in ones (called after each built-in sheet).
  void EndBuiltInRules() { FFirstAuthorOrder = FNextOrder; }
  double DefPointSize() const { return FDefPointSize; }

  // Rules whose selectors the keys cannot express (style/selectors.h). The reader gives their
  // selectors to AddModifyProp as ComplexKeyMark followed by the selector's text.
  struct ThtComplexRule {
    ThtComplexSelector Sel;
    std::unique_ptr<TnzoHtProperties> Obj;
    int Order = 0;
  };
  // A part of a complex selector that a sibling must match: Rule's selector from compound From on.
  struct ThtSiblingPart {
    int Rule;
    size_t From;
  };
  bool HasComplex() const { return !FComplex.empty(); }
  const ThtComplexRule& ComplexRule(int Index) const { return FComplex[static_cast<size_t>(Index)]; }
  const std::vector<ThtSiblingPart>& SiblingParts() const { return FSiblingParts; }
  // The complex rules whose subject compound could match an element of this tag, dot-joined
  // classes and id (a superset), in the order they were added.
  void ComplexCandidates(const htString& Tag, const htString& Classes, const htString& ID,
                         std::vector<int>& Out) const;

  int SeqNo = 10;
  TnzoHtProperties* FDefProp = nullptr;
  double FDefPointSize = 12;
  // Chooses the default style sheet Initialize builds and how the cascade orders rules.
  ThtLayoutMode LayoutMode = lmDescribed;

 private:
  struct TTextHash {
    size_t operator()(const htString& S) const;
  };
  struct TTextEqual {
    bool operator()(const htString& A, const htString& B) const { return htSameText(A, B); }
  };
  using TTextSet = std::unordered_set<htString, TTextHash, TTextEqual>;
  struct TItem {
    htString Str;
    htString SortKey;  // Str with a long sequence number rewritten to sort by its value
    std::unique_ptr<TnzoHtProperties> Obj;
    int Order = 0;
  };
  // Sorts the pending rules into place.
  void Flush() const;
  const TItem& At(int Index) const;

  mutable std::vector<TItem> FItems;    // sorted by SortKey, equal keys in the order added
  std::vector<TItem> FPending;          // added since the last read, in the order added
  // The first rule set under each key (lower case); rebuilt after an insertion by index.
  mutable std::unordered_map<htString, TnzoHtProperties*, TTextHash, TTextEqual> FFirst;
  mutable bool FFirstValid = true;
  int FNextOrder = 0;
  int FFirstAuthorOrder = 0;
  // The sets of the current declaration block by selector (specificity cascade only).
  std::unordered_map<htString, TnzoHtProperties*> FBlockSets;
  mutable std::unordered_map<htString, ThtContextualSelector> FSelectors;  // by lower-case key
  // Every key and every contextual subject added through AddObject; trusted while the list
  // holds exactly the FIndexed entries added that way.
  TTextSet FKeys, FSubjects;
  int FIndexed = 0;
  std::vector<ThtComplexRule> FComplex;
  std::vector<ThtSiblingPart> FSiblingParts;
  // Complex rules by their subject's id ("#x"), first class (".x"), name, or "*".
  std::unordered_map<htString, std::vector<int>> FComplexBySubject;
  void AddComplexProp(const htString& Selector, int Index, const htString& Value, bool IsImportant);
};

// What the reader puts before the text of a selector that only the complex rules express.
constexpr htChar ComplexKeyMark = u'\x01';

class TnzoHtmlStyleList : public TnzoHtStyleList {
 public:
  explicit TnzoHtmlStyleList(ThtStyleDocument* ADocument) : Document(ADocument) {}
  void SetLinksActive(bool Value) override;
  ThtStyleDocument* Document;
};

// The canonical key of a contextual selector: the subject compound, a space, the number of
// ancestors and a sequence number, then each ancestor (nearest first) followed by a space;
// an ancestor that must be the direct parent of the compound before it ends in ">".
htString ContextualRuleKey(const htString& Subject, const std::vector<htString>& Ancestors,
                           const std::vector<bool>& ChildOf, const htString& SeqNo);

class TnzoHtPropStack {
 public:
  TnzoHtPropStack() = default;
  virtual ~TnzoHtPropStack() = default;
  TnzoHtPropStack(const TnzoHtPropStack&) = delete;
  TnzoHtPropStack& operator=(const TnzoHtPropStack&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TnzoHtProperties* GetProp(int Index) const { return FItems[Index].get(); }
  TnzoHtProperties* operator[](int Index) const { return FItems[Index].get(); }
  TnzoHtProperties* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
  TnzoHtProperties* Add(std::unique_ptr<TnzoHtProperties> P);
  void Delete(int Index);
  void Clear() {
    FItems.clear();
    FNodes.clear();
  }
  // What complex selectors match against, one node per entry (the base entry's is no element).
  const std::vector<ThtElementNode>& Nodes() const { return FNodes; }
  // The shared computed sets of the boxes made from this stack's entries.
  TnzoHtPropertyPool& Pool() { return FPool; }

 private:
  std::vector<std::unique_ptr<TnzoHtProperties>> FItems;
  TnzoHtPropertyPool FPool;

 protected:
  std::vector<ThtElementNode> FNodes;  // parallel to FItems
};

// The record a box keeps of Source: shared through the pool of Source's property stack, or a
// private copy of a set that has no stack. WithImportant keeps the important flags (Clone).
std::shared_ptr<TnzoHtProperties> ShareProperties(const TnzoHtProperties& Source, bool WithImportant);

class TnzoHtmlPropStack : public TnzoHtPropStack {
 public:
  explicit TnzoHtmlPropStack(TnzoHtStyleList* AStyles = nullptr, ThtStyleDocument* ADocument = nullptr)
      : Styles(AStyles), Document(ADocument) {}

  // Opens an element: inherits from the top entry, then merges the matching rules, the
  // presentational attributes and the style attribute set (Properties, may be nullptr).
  void PushNewProp(TElemSymb Sym, const TnzoHtProperties* Properties, const TnzoHtAttributeList* Attributes,
                   const htString& APseudo);
  // Removes the top entry, never the base entry.
  void PopProp();
  // Closes the nearest open element with symbol Sym, even when it is not on top; the entries
  // above it re-inherit from their new parents.
  void PopAProp(TElemSymb Sym);

  TnzoHtStyleList* Styles;
  ThtStyleDocument* Document;
  int SIndex = -1;  // the current source position
};

}  // namespace pagivo
