// Block boxes: margins, borders, padding, explicit sizes, positioning, floating, overflow and
// visibility around a cell of sections; the body block.
//
// Vertical margins collapse once, when the tree is built (CollapseAdjoiningMargins from the
// constructor, CollapseNestedMargins when the block's content is complete); every layout pass
// converts the other values again against the width it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layout/replaced_base.h"
#include "layout/node_base.h"
#include "style/properties.h"
#include "style/property_index.h"
#include "style/style_types.h"

namespace pagivo {

class TnzoHtImage;
class TnzoHtBlock;
class TBoxDecor;

// Collapsed value of two adjoining vertical margins.
int CollapseMargins(int A, int B);

// The largest length, in pixels either way, that a box takes from its properties: larger
// margins, paddings, borders, sizes and offsets are cut to it, so that the sums layout forms
// of them stay far inside the integer range.
constexpr int MaxBoxLength = 1000000;
// Cuts the converted lengths of M (not the auto and absent markers) to MaxBoxLength, and
// raises paddings and border widths below zero to zero.
void ClampBoxLengths(ThtMarginArray& M);
// A converted value of the margin array for sums of margins, borders and padding: the markers
// (absent, auto, default paragraph margin) count as 0.
inline int PxOrZero(int V) {
  return V == IntNullMarker || V == AutoMarker || V == ParagraphMarginMarker ? 0 : V;
}

class TnzoHtBlock : public TnzoHtBlockBase {
 public:
  // A block for the element with these attributes and computed properties, to be added to
  // Parent. Its top margin collapses here with the previous sibling's bottom margin.
  TnzoHtBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
              const TnzoHtProperties* Prop);
  TnzoHtBlock(TnzoHtCellBasic* Parent, const TnzoHtBlock& Source);
  ~TnzoHtBlock() override;

  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;

  // Build time: the first in-flow child's top margin and the last one's bottom margin merge
  // into this block's (called when the content is complete).
  void CollapseNestedMargins();

  // Table blocks and the table-and-caption wrapper answer true (their margins collapse on
  // their own terms).
  virtual bool IsTableBlock() const { return false; }
  // The default border width (when a width cannot be converted).
  virtual int GetBorderWidth() const { return 3; }
  virtual void ContentMinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                                  int AvailableHeight);
  // Converts MargArrayO into MargArray (all but the vertical margins); AutoCount counts auto
  // among width, left margin and right margin.
  virtual void ConvMargArray(int BaseWidth, int BaseHeight, int& AutoCount);
  virtual void DrawBlockBorder(TCanvas* Canvas, const TRect& ORect, const TRect& IRect);
  // The content width; may set auto margins.
  virtual int FindWidth(TCanvas* Canvas, int AWidth, int AHeight, int AutoCount);
  // Gives the room beside a content Width of AWidth to the auto margins: half each when both
  // are auto, all of it to the one that is.
  void ShareAutoMargins(int AWidth, int Width, bool MLAuto, bool MRAuto);

  void MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                   int AvailableHeight) override;
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;
  void DrawBlock(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int Y,
                 int XRef, int YRef);
  void DrawTheList(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int XRef,
                   int YRef);
  // Orders the children for painting by z-index (document order among equals).
  void DrawSort();

  int FindDocPos(int SourcePos, bool Prev) override;
  void FindDocPositions(TDocPosRequests& R) override;
  int FindSourcePos(int DocPos) override;
  int FindString(int From, const htString& ToFind, bool MatchCase) override;
  int FindStringR(int From, const htString& ToFind, bool MatchCase) override;
  bool GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) override;
  void AddSectionsToList() override;
  void ReleaseChildren(TSectionOwnerList& Out) override;
  ThtDisplayStyle CalcDisplayExtern() const override;

  // LeftW, RightW, MiscW (LeftW + RightW) and HPB of the converted array.
  int LeftW() const;
  int RightW() const;
  int MiscW() const { return LeftW() + RightW(); }
  int HPB() const;

  std::unique_ptr<TnzoHtBlockCell> MyCell;
  ThtSharedVMargins MargArrayO;
  std::unique_ptr<TnzoHtFloatingObj> BGImage;  // the background image object
  htString BGImageURL;
  // border-radius, outline and box-shadow when the style sets any (shared by copies).
  std::shared_ptr<const TBoxDecor> Decor;
  htString BlockTitle;
  ThtMarginArray MargArray;
  TColor FGColor = clNone;
  bool HasBorderStyle = false;
  PtPositionRec PRec;
  ThtVisibilityStyle Visibility = viVisible;
  bool TopAuto = false, BottomAuto = false;
  // The top or bottom margin is the browser sheet's (quirks mode drops it at the edges of the
  // body and of table cells), also where a child's such margin collapsed into this block's.
  bool QuirkyTop = false, QuirkyBottom = false;
  bool BreakBefore = false, BreakAfter = false, KeepIntact = false;
  bool HideOverflow = false;
  ThtJustify Justify = Left;
  bool RTL = false;
  bool Converted = false;
  // An empty block whose margins collapsed through it into its previous sibling's.
  bool CollapsedThrough = false;
  int ContentWidth = 0;
  int ClearAddon = 0;
  bool NeedDoImageStuff = false;
  std::unique_ptr<TnzoHtImage> TiledImage;
  int TopP = 0, LeftP = 0;
  std::vector<TnzoHtSectionBase*> DrawList;  // MyCell's items in painting order, not owned
  bool NoMask = false;
  int ClientContentBot = 0;
  TRect MyRect;
  std::unique_ptr<TnzoHtIndentManager> MyIMgr;  // own context of an out-of-flow block
  TnzoHtIndentManager* RefIMgr = nullptr;       // the surrounding context, out of the flow
  int ContentX = 0;  // left of the content box from the last layout
  int LayoutAHeight = 0;  // the height base given to the last layout
  // The rows this block and everything in it may paint (document coordinates, before any
  // vertical offset), and the clip width its painting leaves in the surrounding indent
  // manager (NoClipEffect when none); false when that cannot be told from the layout (fixed
  // boxes, pictures, tables and other painters of their own).
  bool PaintReach(int& Top, int& Bottom, int& ClipEffect);
  static constexpr int NoClipEffect = INT32_MIN;
  // The height of the content box that positioned descendants are placed against: the
  // explicit height when one is given, else what the content has taken so far.
  int ContainingHeight() const;

 protected:
  // DrawList's painting reach, for painting a band without visiting the children that
  // cannot reach it. Built on first use after each layout.
  struct TBandIndex {
    bool Built = false;
    uint64_t Layout = 0;  // the document's LayoutSerial it was built for
    size_t Count = 0;
    bool Known = false;
    int Top = 0, Bottom = 0, ClipEffect = NoClipEffect;
    // Over the children whose reach is known (the others count as reaching nothing here):
    std::vector<int> PrefixBottom;  // the lowest reach of children 0..i
    std::vector<int> SuffixTop;     // the highest reach of children i..
    std::vector<int> Clips;         // the clip width child i leaves, NoClipEffect for none
    std::vector<int> LastClip;      // the last child at or before i that leaves one, or -1
    std::vector<size_t> Unknown;    // the children whose reach is not known: always visited
  };
  TBandIndex FBand;
  void BuildBandIndex();
  // Used by derived blocks that set themselves up differently (tables, the body).
  struct TNoCollapse {};
  TnzoHtBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
              const TnzoHtProperties* Prop, TNoCollapse);
  // Collapses this block's top margin with the previous sibling's (from the constructor).
  void CollapseAdjoiningMargins();
  // The layout mode asks for CSS margin collapsing (and then the two below serve).
  bool CssMarginCollapse() const;
  // Floats, positioned and overflow-hidden blocks, inline blocks, cells and tables keep their
  // children's margins inside.
  bool EstablishesContext() const;
  void CollapseWithPreviousSibling();
  // The nearest block or text before item Before of the owner cell that takes part in the
  // flow (nullptr when none).
  TnzoHtSectionBase* PreviousInFlow(int Before) const;
  void CollapseNestedMarginsCss();
  // The bottom of the content box for a content bottom B.
  int ContentBottom(int B, int AHeight) const;

  // Where the positioning scheme puts a box that the flow would put at (X, Y), with the point
  // (XRef, YRef) positioned descendants are placed against: a static box stays there, a
  // relative one moves by (LeftP, TopP), an absolute or fixed one goes to (LeftP, TopP) and
  // counts from 0.
  struct TBoxOrigin {
    int X, Y, XRef, YRef;
  };
  TBoxOrigin SchemeOrigin(const TBoxOrigin& Flow) const;

  // The steps of DrawLogic1. A block that is not shown (or nested too deep) takes no room.
  void LayOutNothing(int Y, int Curs, bool TooDeep);
  // Converts the box's lengths and finds the content width; the whole width of the box.
  int ResolveBox(TCanvas* Canvas, int AWidth, int AHeight);
  // Places a static or relative box (a float beside the floats already there) from (X, Y):
  // FIndent, the relative offsets and DrawTop; the top below any clearance.
  int PlaceInFlow(TnzoHtIndentManager* IMgr, int X, int Y, int TotalW);
  // Places an absolute or fixed box against its containing box or the viewport: X, Y, LeftP,
  // TopP and DrawTop; the top.
  int PlaceOutOfFlow(int& X, int& Y, int AHeight, int TotalW);
  // Lays the content out from its content-box origin in the flow; the width taken.
  int LayOutContent(TCanvas* Canvas, const TBoxOrigin& Flow, int X0, int AHeight, int BlHt,
                    TnzoHtIndentManager* IMgr, int& Curs, int ARemainHeight);
  // The bottoms of the content and of what it paints, and SectionHeight, returned.
  int FinishHeights(TCanvas* Canvas, int Y, int YClear, int Curs);
  // Sizes the background image after layout, dropping it when it has nothing to tile.
  void SizeBackgroundImage(TCanvas* Canvas);
  // A float takes its room in the surrounding context.
  void PublishFloat(int YClear, int TotalW);
  // An explicit height was given (not auto, not a percentage of an unknown height).
  bool HeightGiven(int AHeight) const;

 public:
  // The background colour of the block (clNone when none).
  TColor BackgroundColor() const;

 private:
  void Init(const TnzoHtProperties* Prop, bool Collapse);
};

// The block the tree builder makes for ol, ul, dir, menu and dl.
class TnzoHtListBlock : public TnzoHtBlock {
 public:
  using TnzoHtBlock::TnzoHtBlock;
  TnzoHtListBlock(TnzoHtCellBasic* Parent, const TnzoHtListBlock& Source)
      : TnzoHtBlock(Parent, Source) {}
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
};

// The body element: hands its background to the document and fills the document's width.
class TnzoHtBodyBlock : public TnzoHtBlock {
 public:
  TnzoHtBodyBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                  const TnzoHtProperties* Prop);
  TnzoHtBodyBlock(TnzoHtCellBasic* Parent, const TnzoHtBodyBlock& Source)
      : TnzoHtBlock(Parent, Source) {}
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;
};

}  // namespace pagivo
