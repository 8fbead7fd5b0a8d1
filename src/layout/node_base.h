// The node and container base classes of the layout tree and the layout protocol they share.
//
// Every element of a laid-out document is a node of one tree: blocks own a cell, a cell owns an
// ordered list of sections, and a section is inline content or a nested block, table, rule or
// break. Layout (DrawLogic1) places a section at a Y and returns how far the flow moves down;
// painting (Draw1) reads what the last layout wrote; MinMaxWidth measures the narrowest and the
// widest widths the content can take.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/colors.h"
#include "common/shared_text.h"
#include "common/types.h"
#include "layout/indent_manager.h"
#include "layout/viewer_base.h"
#include "markup/symbols.h"
#include "style/property_index.h"
#include "style/style_types.h"
#include "style/variant.h"

namespace pagivo {

class TCanvas;
class TnzoHtAttribute;
class TnzoHtAttributeList;
class TnzoHtProperties;
class TnzoHtDocument;
class TnzoHtBlock;
class TnzoHtCellBasic;
class TnzoHtSectionBase;

// Block alignment of lines (from text-align).
enum ThtJustify { NoJustify, Left, Centered, Right, FullJustify };

// Nesting deeper than this many blocks is not walked: layout, painting, measuring and copying
// treat a block below the cap as empty, so hostile documents cannot exhaust the stack. The
// tree builder caps nesting at the same depth when it builds.
constexpr int MaxBlockNesting = 400;

// Counts the recursion of layout, painting, measuring and copying walks through blocks.
class TNestingGuard {
 public:
  TNestingGuard() { ++FDepth; }
  ~TNestingGuard() { --FDepth; }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;
  // The walk is deeper than the cap: the caller does not descend.
  bool TooDeep() const { return FDepth > MaxBlockNesting; }
  static int Depth() { return FDepth; }

 private:
  // Defined in the header with a constant initialiser, so every file reaches it at its fixed
  // thread offset. (Defined in one .cpp, other files reach it through the thread wrapper, and
  // g++'s -fsanitize=null check of that address reads the flags of an add that the linker
  // relaxes into a lea: it reports null pointers that are not there.)
  static inline thread_local int FDepth = 0;
};

// Display positions for many source positions at once (the inline list asks for two per
// inline box after every layout). Requests are sorted by source position; Next is the first
// one not yet answered. Items are visited in document order and each answers the requests it
// covers, so the whole list costs one walk over the tree.
struct TDocPosRequests {
  std::vector<int> SourcePos;  // ascending
  std::vector<int> Result;     // -1 until answered
  size_t Next = 0;
  bool Done() const { return Next >= SourcePos.size(); }
};

using TSectionOwnerList = std::vector<std::unique_ptr<TnzoHtSectionBase>>;

// Base of every element of the layout tree.
class TnzoHtmlNode : public TnzoHtIDObject {
 public:
  // Parent is the cell that holds the node (nullptr for the document itself). A node with an
  // id registers in the document's id list, unless the document is a copy.
  TnzoHtmlNode(TnzoHtCellBasic* Parent, const htString& AnId = htString());
  // Takes private clones of the attributes and the properties (either may be nullptr) and the
  // display, positioning, floating, clearing, em/ex sizes and position offsets from them.
  TnzoHtmlNode(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
               const TnzoHtProperties* Properties, const htString& AnId);
  // Copy for a copy of the whole document: shares the source's attributes and properties and
  // never touches the id list.
  TnzoHtmlNode(TnzoHtCellBasic* Parent, const TnzoHtmlNode& Source);
  ~TnzoHtmlNode() override;
  TnzoHtmlNode(const TnzoHtmlNode&) = delete;
  TnzoHtmlNode& operator=(const TnzoHtmlNode&) = delete;

  int GetYPosition() override { return 0; }

  // The block positioned descendants are placed against: nullptr for fixed boxes (the
  // viewport), the nearest positioned ancestor block for absolute ones, else the owner block.
  virtual TnzoHtBlock* GetContainingBlock() const;
  // The clear value of the element (the base reads the clear property). The constructor uses
  // the base reading; a class that falls back to the clear attribute sets FClearing itself.
  virtual bool TryGetClear(ThtClearStyle& Clear) const;
  // pdInlineBlock and pdInlineTable count as pdInline from outside.
  virtual ThtDisplayStyle CalcDisplayExtern() const;
  // pdInlineBlock lays out as pdBlock, pdInlineTable as pdTable.
  virtual ThtDisplayStyle CalcDisplayIntern() const;
  virtual bool IsCopy() const;
  virtual int IndexOf() const { return -1; }

  // False for floats and for absolute and fixed boxes.
  bool IsInFlow() const { return !IsFloating() && !IsAbsolutelyPositioned(); }
  // Floated left or right.
  bool IsFloating() const { return FFloating == aLeft || FFloating == aRight; }
  // Positioned absolute or fixed: placed against a containing box, out of the flow.
  bool IsAbsolutelyPositioned() const {
    return FPositioning == posAbsolute || FPositioning == posFixed;
  }
  // How far a clearing element moves down from Y past the floats it clears.
  int GetClearSpace(TnzoHtIndentManager* IMgr, int Y) const;
  // The containing block's content rectangle, or the document's viewport.
  TRect GetContainingBox() const;
  bool FindAttribute(TAttrSymb Name, TnzoHtAttribute*& Attr) const;
  bool FindAttribute(const htString& Name, TnzoHtAttribute*& Attr) const;
  // The attribute's string value, empty when absent.
  htString GetAttribute(TAttrSymb Name) const;
  htString GetAttribute(const htString& Name) const;
  // The raw property value; unassigned without properties.
  ThtVariant GetProperty(ThtPropertyIndex Index) const;
  // The properties' unconverted margin array (all unassigned without properties).
  void GetVMarginArray(ThtVMarginArray& M) const;

  TElemSymb Symbol() const;
  TnzoHtDocument* Document() const { return FDocument; }
  TnzoHtBlock* OwnerBlock() const { return FOwnerBlock; }
  void SetOwnerBlock(TnzoHtBlock* B) { FOwnerBlock = B; }
  TnzoHtCellBasic* OwnerCell() const { return FOwnerCell; }
  void SetOwnerCell(TnzoHtCellBasic* C) { FOwnerCell = C; }
  ThtDisplayStyle Display() const { return FDisplay; }
  void SetDisplay(ThtDisplayStyle D) { FDisplay = D; }
  int EmSize() const { return FEmSize; }
  int ExSize() const { return FExSize; }
  void SetEmSize(int V) { FEmSize = V; }
  void SetExSize(int V) { FExSize = V; }
  ThtBoxPositionStyle Positioning() const { return FPositioning; }
  ThtAlignmentStyle Floating() const { return FFloating; }
  ThtClearStyle Clearing() const { return FClearing; }
  int Indent() const { return FIndent; }
  TnzoHtAttributeList* Attributes() const { return FAttributes; }
  TnzoHtProperties* Properties() const { return FProperties; }

  TnzoHtDocument* FDocument = nullptr;
  TnzoHtBlock* FOwnerBlock = nullptr;
  TnzoHtCellBasic* FOwnerCell = nullptr;
  TnzoHtAttributeList* FAttributes = nullptr;  // owned through FOwnAttributes on a master
  TnzoHtProperties* FProperties = nullptr;     // owned through FOwnProperties on a master
  ThtDisplayStyle FDisplay = pdUnassigned;
  int FEmSize = 0, FExSize = 0;
  ThtBoxPositionStyle FPositioning = posStatic;
  std::array<int, 4> FPositions{IntNullMarker, IntNullMarker, IntNullMarker,
                                IntNullMarker};  // indexed by ThtRectEdge
  ThtAlignmentStyle FFloating = aNone;
  ThtClearStyle FClearing = clrNone;
  int FIndent = 0;

 private:
  bool FRegistered = false;  // this node holds its entry in the id list

 protected:
  // Registers the node under its id (masters only); called once construction is done.
  void RegisterId();
  // Counts a master node against its document's node budget.
  void CountNode();
  // Reads clearing, display, positioning, floating, sizes and offsets from FProperties.
  void ReadProperties();
  // FProperties made this node's own, to change: the shared record is copied first.
  TnzoHtProperties* PrivateProperties();

 private:
  std::unique_ptr<TnzoHtAttributeList> FOwnAttributes;
  std::shared_ptr<TnzoHtProperties> FOwnProperties;  // shared with the boxes of equal sets
};

// A laid-out item with a range of document positions and vertical extents.
class TnzoHtSectionBase : public TnzoHtmlNode {
 public:
  explicit TnzoHtSectionBase(TnzoHtCellBasic* Parent, const htString& AnId = htString());
  // Id and class from the properties (PropID, PropClass), else from the attributes.
  TnzoHtSectionBase(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                    const TnzoHtProperties* Properties);
  TnzoHtSectionBase(TnzoHtCellBasic* Parent, const TnzoHtSectionBase& Source);

  int GetYPosition() override { return ContentTop; }

  // A copy of this item for a copy of the whole document, held by Parent.
  virtual std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const;

  // Layout: places the item at Y and returns the vertical advance. The base lays out an empty
  // item that only takes its clearance.
  virtual int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                         int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                         int& Curs, int ARemainHeight);
  // Painting; the result is the Y just below the item.
  virtual int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                    int XRef, int YRef);
  virtual int FindDocPos(int SourcePos, bool Prev) { return -1; }
  // Answers the pending requests this item covers (the forward FindDocPos of each), stopping at
  // the first one it does not cover. Containers pass the requests on to their children.
  virtual void FindDocPositions(TDocPosRequests& R);
  virtual int FindSourcePos(int DocPos) { return -1; }
  virtual int FindString(int From, const htString& ToFind, bool MatchCase) { return -1; }
  virtual int FindStringR(int From, const htString& ToFind, bool MatchCase) { return -1; }
  virtual bool GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
    Ch = 0;
    Obj = nullptr;
    return false;
  }
  virtual void AddSectionsToList();
  virtual void MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                           int AvailableHeight) {
    Min = 0;
    Max = 0;
  }
  // Moves the sections this item owns (a block's content) into Out, so that a deep tree is
  // freed by a loop instead of by recursion. The item is destroyed right after.
  virtual void ReleaseChildren(TSectionOwnerList& Out) {}

  // Text sections override these four; the other items keep the defaults.
  // Finishes inline content when its cell adds it (ProcessText); false when the section then
  // holds nothing to keep (no text, no anchor, no clearing, white space not preserved) and the
  // cell should discard it.
  virtual bool FinishForCell(int TagIndex) { return true; }
  // Unlinks the section from the document before its cell discards it.
  virtual void CheckFree() {}
  // The section is inline text whose characters trim to empty (margin checks skip it).
  virtual bool IsBlankText() const { return false; }
  // The widest line of a text section after layout; 0 for other items.
  virtual int GetTextWidth() const { return 0; }

  int OwnerIndent = 0;
  int StartCurs = 0;
  int Len = 0;
  int ZIndex = 0;
  int YDraw = 0;
  int DrawTop = 0;
  int ContentTop = 999999999;
  int ContentBot = 0;
  int DrawBot = 0;
  int SectionHeight = 0;
  int DrawHeight = 0;
  TSharedText TagClass;  // "tag.class#id"
};

// The base of block-like items: blocks and floating objects.
class TnzoHtBlockBase : public TnzoHtSectionBase {
 public:
  TnzoHtBlockBase(TnzoHtCellBasic* Parent, int Position, const TnzoHtAttributeList* Attributes,
                  const TnzoHtProperties* Prop);
  TnzoHtBlockBase(TnzoHtCellBasic* Parent, const TnzoHtBlockBase& Source);
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
  int GetPosition(ThtRectEdge Edge) const { return FPositions[Edge]; }
};

// An owning, ordered list of sections.
class TnzoHtSectionBaseList {
 public:
  TnzoHtSectionBaseList() = default;
  virtual ~TnzoHtSectionBaseList();
  TnzoHtSectionBaseList(const TnzoHtSectionBaseList&) = delete;
  TnzoHtSectionBaseList& operator=(const TnzoHtSectionBaseList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TnzoHtSectionBase* Items(int I) const { return FItems[I].get(); }
  TnzoHtSectionBase* operator[](int I) const { return FItems[I].get(); }
  // Frees the item at I.
  void Delete(int I);
  // Takes the item at I out of the list without freeing it.
  std::unique_ptr<TnzoHtSectionBase> Extract(int I);
  // Frees every item; nested content is freed by a loop, not by recursion.
  virtual void Clear();
  virtual int FindDocPos(int SourcePos, bool Prev);
  // Passes the requests to the items in order (see TDocPosRequests).
  virtual void FindDocPositions(TDocPosRequests& R);
  // Moves every item into Out (see TnzoHtSectionBase::ReleaseChildren).
  void ReleaseItems(TSectionOwnerList& Out);

  // Frees a list of sections and everything they own without recursing.
  static void FreeSections(TSectionOwnerList& Items);

 protected:
  TSectionOwnerList FItems;
};

// A list of sections that lays them out one under the other.
class TnzoHtCellBasic : public TnzoHtSectionBaseList {
 public:
  TnzoHtCellBasic(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock);
  // A copy of Source's items held by this cell (of a copy of the document).
  void CopyItems(const TnzoHtCellBasic& Source);

  // Appends a section (nullptr is ignored). A text section is finished first; one that then
  // holds nothing visible is discarded.
  virtual void Add(std::unique_ptr<TnzoHtSectionBase> Item, int TagIndex);
  // Appends without any check (the tree builder's own items and tests).
  void AddItem(std::unique_ptr<TnzoHtSectionBase> Item);
  virtual int DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt,
                      int& ScrollWidth, int& Curs, int ARemainHeight);
  virtual int Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y, int XRef,
                   int YRef);
  virtual void MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                           int AvailableHeight);
  void AddSectionsToList();
  int FindString(int From, const htString& ToFind, bool MatchCase);
  int FindStringR(int From, const htString& ToFind, bool MatchCase);
  int FindSourcePos(int DocPos);
  bool GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj);
  // Zeroes an auto top margin of the first block and an auto bottom margin of the last one;
  // true when the last one's was zeroed (for list items: the answer of the item's own cell).
  bool CheckLastBottomMargin();
  // Quirks mode, at the end of a table cell: drops the browser sheet's top margin of the first
  // block and bottom margin of the last one.
  void DropQuirkyMargins();
  bool IsCopy() const;

  TnzoHtDocument* Document() const { return FDocument; }
  TnzoHtBlock* OwnerBlock() const { return FOwnerBlock; }

  TnzoHtDocument* FDocument = nullptr;
  TnzoHtBlock* FOwnerBlock = nullptr;
  int StartCurs = 0, Len = 0;
  TnzoHtIndentManager* IMgr = nullptr;  // owned only by TnzoHtCell
  bool BkGnd = false;
  TColor BkColor = clNone;
  int tcDrawTop = 0, tcContentBot = 0, tcDrawBot = 0;
};

// A cell with an indent context of its own: the base of the document and of table cells.
class TnzoHtCell : public TnzoHtCellBasic {
 public:
  TnzoHtCell(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock);
  ~TnzoHtCell() override;
  int DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt, int& ScrollWidth,
              int& Curs, int ARemainHeight) override;
  int Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y, int XRef,
           int YRef) override;
  int DrawYY = 0;

 protected:
  // A cell that sets IMgr itself before each layout and paint (table cells lend one from a
  // pool while they hold nothing that needs it kept).
  struct TNoIndentManager {};
  TnzoHtCell(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock, TNoIndentManager);

 private:
  std::unique_ptr<TnzoHtIndentManager> FOwnIMgr;
};

// The content of a block; its indent manager is the block's context.
class TnzoHtBlockCell : public TnzoHtCellBasic {
 public:
  TnzoHtBlockCell(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock);
  // Lays out the block's content from (X, Y) and returns its height. With ARemainHeight > 0
  // the sections stop before the first one (after the first) that crosses it.
  int DoLogicX(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int Width, int AHeight,
               int BlHt, int& ScrollWidth, int& Curs, int ARemainHeight);
  int CellHeight = 0;
  int TextWidth = 0;
};

class TnzoHtFloatingObj;
class TnzoHtFontObj;

// A floating image met while painting text, to be painted after all text.
struct TImageRec {
  TnzoHtFloatingObj* AObj = nullptr;
  TCanvas* ACanvas = nullptr;
  int AX = 0, AY = 0, AYBaseline = 0;
  TnzoHtFontObj* AFO = nullptr;
};

// Draws queued while painting text and run after it, in the order they were queued.
class TnzoHtDrawList {
 public:
  void AddImage(TnzoHtFloatingObj* Obj, TCanvas* Canvas, int X, int Y, int YBaseline,
                TnzoHtFontObj* FO);
  // Any other deferred drawing.
  void AddDraw(std::function<void()> Draw);
  // Paints every queued image (DrawInline) and runs every other draw.
  void DrawImages();
  int Count() const { return static_cast<int>(FItems.size()); }
  // The image record of entry I; nullptr for other draws.
  const TImageRec* Image(int I) const {
    return FItems[I].Draw ? nullptr : &FItems[I].Rec;
  }
  void Clear() { FItems.clear(); }

 private:
  struct TEntry {
    TImageRec Rec;
    std::function<void()> Draw;  // set for draws that are not images
  };
  std::vector<TEntry> FItems;
};

}  // namespace pagivo
