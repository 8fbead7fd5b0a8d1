// One set of CSS property values (TnzoHtProperties): the declarations of a style rule, or the
// computed style of one open element. Values stay as the style sheet wrote them and are read
// by typed getters; the margin converters turn them into pixels once per box.
#pragma once

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/colors.h"
#include "common/types.h"
#include "markup/symbols.h"
#include "style/css_colors.h"
#include "style/fonts.h"
#include "style/length_conv.h"
#include "style/property_index.h"
#include "style/style_types.h"
#include "style/variant.h"

namespace pagivo {

class TnzoHtPropStack;
class TnzoHtProperties;
class TnzoHtStyleList;
class TnzoHtAttributeList;

// The context of margin conversion.
struct ThtConvData {
  int BaseWidth = 0, BaseHeight = 0, EmSize = 0, ExSize = 0, BorderWidth = 0, AutoCount = 0;
  ThtPropertyIndexes IsAutoParagraph;  // sides holding the default paragraph margin
};
ThtConvData ConvData(int BaseWidth, int BaseHeight, int EmSize, int ExSize, int BorderWidth, int AutoCount);

// The margin slots of a box as its property set holds them, shared between the boxes of one
// set until a box changes a slot of its own (Set, Edit), which copies the array first.
class ThtSharedVMargins {
 public:
  ThtSharedVMargins();  // every slot unassigned
  explicit ThtSharedVMargins(std::shared_ptr<const ThtVMarginArray> A) : FArray(std::move(A)) {}
  ThtSharedVMargins(const ThtSharedVMargins& O) : FArray(O.FArray) {}
  ThtSharedVMargins& operator=(const ThtSharedVMargins& O) {
    FArray = O.FArray;
    FOwn = false;
    return *this;
  }
  // The slots of P: shared with every box of a shared set, a fresh array for any other set;
  // every slot unassigned when P is nullptr.
  static ThtSharedVMargins Of(const TnzoHtProperties* P);
  // The slots of a shared set, keeping the set alive (and so shared with the boxes made of
  // equal sets later) while the array is held.
  static ThtSharedVMargins Of(const std::shared_ptr<TnzoHtProperties>& P);

  // One slot of a box's array: reads as the value, and an assignment changes this box only.
  class TSlot {
   public:
    TSlot(ThtSharedVMargins& A, int I) : FA(A), FI(I) {}
    operator const ThtVariant&() const { return FA.Get()[FI]; }
    TSlot& operator=(ThtVariant V) {
      FA.Set(FI, std::move(V));
      return *this;
    }
    friend bool operator==(const TSlot& A, const ThtVariant& B) { return static_cast<const ThtVariant&>(A) == B; }
    friend bool operator!=(const TSlot& A, const ThtVariant& B) { return !(A == B); }

   private:
    ThtSharedVMargins& FA;
    int FI;
  };

  const ThtVariant& operator[](int I) const { return (*FArray)[I]; }
  TSlot operator[](int I) { return TSlot(*this, I); }
  const ThtVMarginArray& Get() const { return *FArray; }
  operator const ThtVMarginArray&() const { return *FArray; }
  ThtVariant& Edit(int I);
  void Set(int I, ThtVariant V) { Edit(I) = std::move(V); }

 private:
  std::shared_ptr<const ThtVMarginArray> FArray;
  // The array is this box's own copy (made by Edit): changed in place while no copy of this
  // box shares it. An array handed in may belong to a shared set, whatever its use count.
  bool FOwn = false;
};

class TnzoHtProperties {
 public:
  TnzoHtProperties();
  explicit TnzoHtProperties(TnzoHtPropStack* APropStack);
  virtual ~TnzoHtProperties();
  TnzoHtProperties(const TnzoHtProperties&) = delete;
  TnzoHtProperties& operator=(const TnzoHtProperties&) = delete;

  // A copy of everything but Important (the font and the link font are deep-copied).
  static std::unique_ptr<TnzoHtProperties> CreateCopy(const TnzoHtProperties& ASource);
  // A copy that also keeps Important.
  virtual std::unique_ptr<TnzoHtProperties> Clone() const;
  // The default point size and the 80 values only.
  void Copy(const TnzoHtProperties& Source);
  // The values, code page, default font and size; PropTag becomes "default".
  void CopyDefault(const TnzoHtProperties& Source);

  // ---- setting values ----
  // Real property names only; shorthands and unknown names are ignored.
  void AddPropertyByName(const htString& PropName, const htString& PropValue, bool IsImportant);
  void AddPropertyByIndex(ThtPropertyIndex Index, const htString& PropValue, bool IsImportant);
  // Sets a slot not yet set on this element; marks it as set here.
  void Assign(const ThtVariant& Item, ThtPropertyIndex Index);
  // Stores Value only into an unassigned slot or one holding IntNullMarker.
  void SetPropertyDefault(ThtPropertyIndex Index, const ThtVariant& Value);
  void SetPropertyDefaults(const ThtPropIndexSet& Indexes, const ThtVariant& Value);
  void AssignCodePage(int CP);
  void AssignCharSetAndCodePage(Byte CS, int CP);

  // ---- typed getters ----
  TColor GetBackgroundColor() const;
  TColor GetOriginalForegroundColor() const;
  void SetFontBG();
  bool GetBackgroundImage(htString& Image) const;
  void GetBackgroundPos(int EmSize, int ExSize, PtPositionRec& P) const;
  bool GetVertAlign(ThtAlignmentStyle& Align) const;
  bool GetFloat(ThtAlignmentStyle& Align) const;
  bool GetClear(ThtClearStyle& Clr) const;
  ThtDisplayStyle GetDisplay() const;
  ThtDisplayStyle Display() const { return GetDisplay(); }
  ThtBulletStyle GetListStyleType() const;
  htString GetListStyleImage() const;
  ThtBoxPositionStyle GetPosition() const;
  ThtVisibilityStyle GetVisibility() const;
  int GetZIndex() const;
  ThtTextTransformStyle GetTextTransform() const;
  htString GetFontVariant() const;
  void GetPageBreaks(bool& Before, bool& After, bool& Intact) const;
  bool IsOverflowHidden() const;
  bool Collapse() const;
  bool ShowEmptyCells() const;
  // "table-layout: fixed" (not inherited; anything else is the automatic layout).
  bool FixedTableLayout() const;
  // "list-style-position: inside" (inherited).
  bool ListStyleInside() const;
  // A slot's value as the style sheet wrote it (border-radius, outline, box-shadow and the other
  // decorations); empty when unset or not a string.
  htString GetWritten(ThtPropertyIndex Index) const;
  bool GetBoxSizing(ThtBoxSizing& B) const;
  bool GetBorderStyle(ThtPropertyIndex Index, ThtBorderStyle& S) const;
  bool HasBorderStyle() const;
  bool BorderStyleNotBlank() const;
  bool HasBorderWidth() const;
  bool HasBorderSpacing() const;
  int GetBorderSpacingHorz();
  int GetBorderSpacingVert();
  int GetLineHeight(int NewHeight);
  int GetTextIndent(bool& PC);
  void GetVMarginArray(ThtVMarginArray& MArray) const;
  void GetVMarginArrayDefBorder(ThtVMarginArray& MArray, const ThtVariant& ADefColor) const;

  // ---- fonts ----
  // The realised font of this set, made on first request and owned by the set.
  TnzoHtFont* GetFont();
  TnzoHtFont* Font() { return GetFont(); }
  int GetEmSize() { return GetFont()->EmSize; }
  int GetExSize() { return GetFont()->ExSize; }
  int EmSize() { return GetEmSize(); }
  int ExSize() { return GetExSize(); }
  void GetSingleFontInfo(TnzoHtFontInfo& Info) const;
  // The font description of the link this set belongs to: SetFontBG on the stack entry at
  // Index (this set when it has no stack), then this set's font description into FIObj.
  void CalcLinkFontInfo(int Index);
  void GetFontInfo(TFontInfoObj& AFI) const;

  // ---- the cascade (style_list.cpp) ----
  // Takes the values a child inherits from its parent's computed set.
  void Inherit(const htString& Tag, const TnzoHtProperties& Source);
  // Re-inherits from a new parent after a mis-nested element was removed under this one.
  void Update(const TnzoHtProperties& Source, TnzoHtStyleList* Styles, int I);
  void Combine(TnzoHtStyleList& Styles, TElemSymb Sym, const htString& Tag, const htString& Pseudo,
               const TnzoHtProperties* Properties, const TnzoHtAttributeList* Attributes,
               int ParentIndexInPropStack);
  void Combine(TnzoHtStyleList& Styles, TElemSymb Sym, const htString& Tag, const htString& AClass,
               const htString& AnID, const htString& Pseudo, const htString& ATitle,
               const TnzoHtProperties* AProp, const TnzoHtAttributeList* Attributes,
               int ParentIndexInPropStack);
  // Merges a rule set into this set (Combine's step for every matching rule).
  void MergeRule(const TnzoHtProperties& R, bool FillOnly = false);

  // The margin slots as GetVMarginArray gives them, made on first request and kept: for a set
  // that no longer changes (a shared computed set), so that every box of it shares one array.
  const std::shared_ptr<const ThtVMarginArray>& SharedVMarginArray() const;
  // A record of a TnzoHtPropertyPool, shared by boxes: never to be changed.
  bool IsShared() const { return FShared; }

  // ---- state ----
  double DefPointSize() const { return FDefPointSize; }
  void SetDefPointSize(double V) { FDefPointSize = V; }
  Byte CharSet() const { return FCharSet; }
  int CodePage() const { return FCodePage; }
  void SetCodePage(int CP) { AssignCodePage(CP); }
  TFontInfoObj* LinkFontInfo() const { return FIObj.get(); }

  double FDefPointSize = 12;
  TnzoHtPropStack* PropStack = nullptr;  // not owned; nullptr for rule sets
  std::unique_ptr<TnzoHtFont> TheFont;
  bool InLink = false;
  htString DefFontname;
  TElemSymb PropSym = OtherChar;
  htString PropTag;
  htString PropClass;
  htString PropID;
  htString PropPseudo;
  htString PropTitle;
  const TnzoHtProperties* PropStyle = nullptr;  // not owned
  TColor FontBG = clNone;
  Byte FCharSet = 0;
  int FCodePage = 0;
  ThtPropertyArray Props;
  std::array<bool, PropIndicesCount> Originals{};
  std::array<bool, PropIndicesCount> Important{};
  std::unique_ptr<TFontInfoObj> FIObj;
  int ID = 0;

 private:
  void InitValues();
  void CopyFrom(const TnzoHtProperties& Source, bool WithImportant);
  void CombinePass(TnzoHtStyleList& Styles, const htString& T, const htString& C, const htString& I,
                   const htString& P, const TnzoHtProperties* AProp,
                   const TnzoHtAttributeList* Attributes, int ElementIndex, double S0);
  void MergeKey(TnzoHtStyleList& Styles, const htString& Key);
  void MergeContextual(TnzoHtStyleList& Styles, const htString& Key, const htString& T, const htString& C,
                       const htString& I, const htString& P, int ElementIndex);
  // The contextual rules under Key + " " that apply to this element, as list indexes in list
  // order (MergeContextual merges them in that order).
  void MatchContextual(TnzoHtStyleList& Styles, const htString& Key, const htString& T, const htString& C,
                       const htString& I, const htString& P, int ElementIndex, std::vector<int>& Out);
  // The standards mode's cascade: every matching rule, by specificity and then rule order.
  void CombineBySpecificity(TnzoHtStyleList& Styles, const htString& T, const htString& AClass,
                            const htString& I, const htString& P, const TnzoHtProperties* AProp,
                            const TnzoHtAttributeList* Attributes, int ElementIndex, double S0);
  void ApplyAttributes(const TnzoHtAttributeList* Attributes);
  void MarkSlot(int i, const TnzoHtProperties& R);
  void MirrorLinkFont(int i);
  void MirrorLinkDecoration();

  // The parent's computed set while Combine runs: what a declared "inherit" takes.
  const TnzoHtProperties* FInheritFrom = nullptr;
  mutable std::shared_ptr<const ThtVMarginArray> FVMargins;  // SharedVMarginArray's array
  bool FShared = false;  // held by a TnzoHtPropertyPool: read only

  friend class TnzoHtPropertyPool;
};

// The computed sets of one document's boxes, one record per distinct set of values: a box
// takes a shared record in place of a copy of its element's set, so ten thousand sibling
// blocks hold one record between them. Shared records are read, never changed; a box that
// changes its set makes a private copy first (MakePrivate). The pool holds its records weakly:
// a record goes when the last box holding it goes.
class TnzoHtPropertyPool {
 public:
  // A record equal to CreateCopy(Source) (WithImportant false) or Source.Clone() (true).
  std::shared_ptr<TnzoHtProperties> Share(const TnzoHtProperties& Source, bool WithImportant);
  // A private copy of a shared record, with the same values (Important included).
  static std::shared_ptr<TnzoHtProperties> MakePrivate(const TnzoHtProperties& Shared);
  // Records alive, for tests and benchmarks.
  int LiveCount() const;

  // The boxes of the document being read: past NodeBudget the reader leaves the rest out.
  static constexpr int64_t DefaultNodeBudget = 8000000;
  int64_t NodeBudget = DefaultNodeBudget;  // negative: no budget
  int64_t Nodes = 0;
  void CountNode() { ++Nodes; }
  bool PastNodeBudget() const { return NodeBudget >= 0 && Nodes > NodeBudget; }
  // A font equal to F (every attribute and metric) shared by the text runs that use it while
  // any of them lives; fonts handed out are read, never changed.
  std::shared_ptr<TnzoHtFont> ShareFont(const TnzoHtFont& F);

 private:
  static size_t HashOf(const TnzoHtProperties& P, bool WithImportant);
  static bool SameAs(const TnzoHtProperties& Stored, const TnzoHtProperties& Source, bool WithImportant);
  struct TEntry {
    std::weak_ptr<TnzoHtProperties> Record;
    bool CameWithFont = false;  // copied from a set that had made its font already
  };
  std::unordered_map<size_t, std::vector<TEntry>> FRecords;
  std::unordered_map<size_t, std::vector<std::weak_ptr<TnzoHtFont>>> FFonts;
  size_t FFontsAdded = 0;
  size_t FAdded = 0;  // records added since the last sweep of expired entries
};

// ---- conversions ----------------------------------------------------------------------------

// The integer AutoMarker.
inline bool IsAuto(const ThtVariant& V) { return VarIsInt(V) && VarInt(V) == AutoMarker; }
// Holds an integer, and it is AutoMarker.
inline bool VarIsAuto(const ThtVariant& V) { return VarIsInt(V) && VarInt(V) == AutoMarker; }
// A margin of the quirks mode's style sheet: a length in "__qem", which is em of the element's
// font and marks the margin as the browser sheet's (quirks mode drops it at cell edges).
inline bool IsQuirkyMargin(const ThtVariant& V) {
  if (!VarIsStr(V)) return false;
  const htString& s = VarStr(V);
  return s.size() > 5 && s.compare(s.size() - 5, 5, u"__qem") == 0;
}
// Holds the integer IntNullMarker.
inline bool VarIsIntNull(const ThtVariant& V) { return VarIsInt(V) && VarInt(V) == IntNullMarker; }

// A string: LengthConv; an integer other than IntNullMarker: itself; else Default.
int VMargToMarg(const ThtVariant& V, bool Relative, int Base, int EmSize, int ExSize, int Default);
void ConvMargProp(ThtPropertyIndex I, const ThtVMarginArray& VM, ThtConvData& ConvData, ThtMarginArray& M);
// Slots 9..46 except the vertical margins; returns the number of "auto" sides and widths.
void ConvMargArray(const ThtVMarginArray& VM, int BaseWidth, int BaseHeight, int EmSize, int ExSize,
                   int BorderWidth, int& AutoCount, ThtMarginArray& M);
void ConvVertMargins(const ThtVMarginArray& VM, ThtConvData& ConvData, ThtMarginArray& M);
void ConvInlineMargArray(const ThtVMarginArray& VM, int BaseWidth, int BaseHeight, int EmSize, int ExSize,
                         int BorderWidth, ThtMarginArray& M);
// The paddings of a cell-padding set: percentages come out negative (10% is -10), unset -1.
void ConvMargArrayForCellPadding(const ThtVMarginArray& VM, int EmSize, int ExSize, ThtMarginArray& M);
void ApplyBoxSettings(ThtMarginArray& M);
void ApplyBoxWidthSettings(ThtMarginArray& M, int& MinWidth, int& MaxWidth);
// The size of a replaced element with intrinsic size W x H under min/max constraints.
void CalcAutoMinMaxConstraints(int W, int H, int MinW, int MaxW, int MinH, int MaxH, int& RW, int& RH);

// The address inside a url(...) notation; empty when V is not such a string.
htString ReadURL(const ThtVariant& V);
// The first installed family of a comma-separated list (generic names mapped to the usual
// faces, quotes removed); empty when none is installed.
htString ReadFontName(const htString& S);
// First position >= I (1-based) that is not a line feed, form feed, carriage return or space.
int SkipWhiteSpace(const htString& S, int I, int Len);
// ASCII capitals lower-cased, except inside quotes and parentheses.
htString LowerCaseUnquotedStr(const htString& S);

}  // namespace pagivo
