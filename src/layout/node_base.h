// The node and container base classes of the layout tree: every laid-out item is a section;
// cells hold ordered lists of sections and stack them vertically.
//
// This is the minimum the document root needs: sections that lay out as empty items, cells
// that stack and paint them, and copies of whole cells. Blocks, text, floats and tables derive
// from these classes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/colors.h"
#include "common/types.h"
#include "layout/viewer_base.h"
#include "style/style_types.h"

namespace pagivo {

class TCanvas;
class TnzoHtDocument;
class TnzoHtBlock;
class TnzoHtCellBasic;
class TnzoHtIndentManager;
class TnzoHtSectionBase;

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

// Base of every element of the layout tree.
class TnzoHtmlNode : public TnzoHtIDObject {
 public:
  // Parent is the cell that holds the node (nullptr for the document itself). A node with an
  // id registers in the document's id list, unless the document is a copy.
  TnzoHtmlNode(TnzoHtCellBasic* Parent, const htString& AnId = htString());
  // Copy for a copy of the whole document: the copy never registers in the id list.
  TnzoHtmlNode(TnzoHtCellBasic* Parent, const TnzoHtmlNode& Source);
  ~TnzoHtmlNode() override;
  TnzoHtmlNode(const TnzoHtmlNode&) = delete;
  TnzoHtmlNode& operator=(const TnzoHtmlNode&) = delete;

  int GetYPosition() override { return 0; }
  virtual bool IsCopy() const;
  virtual int IndexOf() const { return -1; }

  TnzoHtDocument* Document() const { return FDocument; }
  TnzoHtBlock* OwnerBlock() const { return FOwnerBlock; }
  TnzoHtCellBasic* OwnerCell() const { return FOwnerCell; }
  void SetOwnerCell(TnzoHtCellBasic* C) { FOwnerCell = C; }
  ThtDisplayStyle Display() const { return FDisplay; }
  void SetDisplay(ThtDisplayStyle D) { FDisplay = D; }

 protected:
  ThtDisplayStyle FDisplay = pdUnassigned;
  TnzoHtDocument* FDocument = nullptr;
  TnzoHtBlock* FOwnerBlock = nullptr;
  TnzoHtCellBasic* FOwnerCell = nullptr;
  bool FRegistered = false;  // this node holds its entry in the id list
};

// A laid-out item with a range of document positions and vertical extents.
class TnzoHtSectionBase : public TnzoHtmlNode {
 public:
  explicit TnzoHtSectionBase(TnzoHtCellBasic* Parent, const htString& AnId = htString());
  TnzoHtSectionBase(TnzoHtCellBasic* Parent, const TnzoHtSectionBase& Source);

  int GetYPosition() override { return ContentTop; }

  // A copy of this item for a copy of the whole document, held by Parent.
  virtual std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const;

  // Layout: places the item at Y and returns the vertical advance. The base lays out an empty
  // item.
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
  htString TagClass;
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
  void Delete(int I) { FItems.erase(FItems.begin() + I); }
  virtual void Clear() { FItems.clear(); }
  virtual int FindDocPos(int SourcePos, bool Prev);
  // Passes the requests to the items in order (see TDocPosRequests).
  virtual void FindDocPositions(TDocPosRequests& R);

 protected:
  std::vector<std::unique_ptr<TnzoHtSectionBase>> FItems;
};

// A list of sections that lays them out one under the other.
class TnzoHtCellBasic : public TnzoHtSectionBaseList {
 public:
  TnzoHtCellBasic(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock);
  // A copy of Source's items held by this cell (of a copy of the document).
  void CopyItems(const TnzoHtCellBasic& Source);

  // Appends a section (nullptr is ignored).
  virtual void Add(std::unique_ptr<TnzoHtSectionBase> Item, int TagIndex);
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
  bool IsCopy() const;

  TnzoHtDocument* Document() const { return FDocument; }
  TnzoHtBlock* OwnerBlock() const { return FOwnerBlock; }

  TnzoHtDocument* FDocument = nullptr;
  TnzoHtBlock* FOwnerBlock = nullptr;
  int StartCurs = 0, Len = 0;
  TnzoHtIndentManager* IMgr = nullptr;
  bool BkGnd = false;
  TColor BkColor = clNone;
  int tcDrawTop = 0, tcContentBot = 0, tcDrawBot = 0;
};

// A cell with an indent context of its own: the base of the document.
class TnzoHtCell : public TnzoHtCellBasic {
 public:
  TnzoHtCell(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock);
  int DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt, int& ScrollWidth,
              int& Curs, int ARemainHeight) override;
  int Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y, int XRef,
           int YRef) override;
  int DrawYY = 0;
};

// Image draws queued while painting text and run after it.
class TnzoHtDrawList {
 public:
  void AddDraw(std::function<void()> Draw) { FDraws.push_back(std::move(Draw)); }
  void DrawImages() {
    for (auto& D : FDraws) D();
  }
  int Count() const { return static_cast<int>(FDraws.size()); }
  void Clear() { FDraws.clear(); }

 private:
  std::vector<std::function<void()>> FDraws;
};

}  // namespace pagivo
