// Tables: the table block that places a table among its siblings, the table section that owns
// the grid of rows and cells, the caption wrapper, the column width algorithm, row heights,
// cell placement and painting.
//
// A table element becomes a TnzoHtTableBlock whose only section is a TnzoHtmlTable; with a
// caption both sit in a TnzoHtTableAndCaptionBlock. The table owns its rows (TnzoHtCellList),
// each row owns its cell objects: real cells (TnzoHtCellObj, whose content is a
// TnzoHtCellObjCell) and placeholders (TnzoHtDummyCellObj) for grid positions covered by a
// span. Initialize makes the grid rectangular once, before widths are first needed.
//
// Widths and heights include one cell spacing on their leading side; the table is the sum of
// its column widths plus one more horizontal spacing wide. Percentages are kept in tenths of
// a percent (500 = 50%).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "common/colors.h"
#include "common/types.h"
#include "layout/block.h"
#include "layout/node_base.h"
#include "layout/replaced.h"
#include "style/property_index.h"
#include "style/style_types.h"

namespace pagivo {

class TCanvas;
class TnzoHtTableBlock;
class TnzoHtmlTable;

// ---- width specifications --------------------------------------------------------------------

enum TWidthType { wtNone, wtAbsolute, wtPercent, wtRelative };

struct TSpecWidth {
  int Value = 0;
  TWidthType VType = wtNone;
  bool operator==(const TSpecWidth&) const = default;
};

inline TSpecWidth SpecWidth(int Value, TWidthType VType) { return TSpecWidth{Value, VType}; }
// A width or height attribute: text with "%" gives (min(100, Value) * 10, wtPercent), text
// with "*" gives (Value, wtRelative), anything else (Value, wtAbsolute). Value is first cut to
// 0 .. MaxBoxLength.
TSpecWidth ToSpecWidth(int Value, const htString& Text);
// The same cut for a column width read elsewhere (col and colgroup): absolute and relative values
// to 0 .. MaxBoxLength, percentages to 0 .. 1000.
TSpecWidth BoundedSpec(const TSpecWidth& S);

using TIntArray = std::vector<int>;
using TWidthTypeArray = std::vector<TWidthType>;
using TIntegerPerWidthType = std::array<int, 4>;

// The colour of the grid a border attribute draws.
constexpr TColor TableGridGrey = 0x808080;

enum TTableFrame { tfVoid, tfAbove, tfBelow, tfHSides, tfLhs, tfRhs, tfVSides, tfBox, tfBorder };
enum TTableRules { trNone, trGroups, trRows, trCols, trAll };
enum TRowType { THead, TBody, TFoot };

// Frame and rules keywords (compared in upper case); false leaves the value alone.
bool TryStrToTableFrame(const htString& S, TTableFrame& Frame);
bool TryStrToTableRules(const htString& S, TTableRules& Rules);

// Limits on what hostile markup can ask for: spans are clamped when read, and a table keeps at
// most MaxColSpecs column specifications in all.
constexpr int MaxColSpan = 1000;
constexpr int MaxRowSpan = 65534;
constexpr int MaxColSpecs = 10000;
// Column spans never carry a row of the grid past this many entries.
constexpr int MaxGridColumns = 10000;
// Tables nest at most this deep; a deeper table tag is ignored by the reader.
constexpr int MaxTableNesting = 51;
// The widest table: a column asks for at most this much, and columns that together would be
// wider are scaled down to it (the block holding the table is no wider either). Cell spacing
// is cut to it as well.
constexpr int MaxTableWidth = MaxBoxLength;
// The tallest table: rows that together would be taller are scaled down to it, so that row
// positions and sums stay far inside the integer range.
constexpr int MaxTableHeight = 100 * MaxBoxLength;
// V cut to -MaxTableHeight .. MaxTableHeight.
int ClampHeight(int64_t V);

// ---- column specifications ------------------------------------------------------------------

struct TnzoHtColSpec {
  TSpecWidth ColWidth;
  htString ColAlign;
  ThtAlignmentStyle ColVAlign = aNone;
};

using TnzoHtColSpecList = std::vector<TnzoHtColSpec>;

// ---- cells ------------------------------------------------------------------------------------

// The content of a table cell: a cell with an indent context of its own. The indent manager
// is lent from a pool for each layout and paint, and kept only when the content leaves
// something in it or may hold on to it (floats, blocks, inline objects): a table of a million
// text cells holds no million managers.
class TnzoHtCellObjCell : public TnzoHtCell {
 public:
  TnzoHtCellObjCell(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock)
      : TnzoHtCell(Document, OwnerBlock, TNoIndentManager{}) {}
  ~TnzoHtCellObjCell() override;
  int DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt, int& ScrollWidth,
              int& Curs, int ARemainHeight) override;
  int Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y, int XRef,
           int YRef) override;
  // The cell keeps an indent manager of its own (its last layout needed one kept).
  bool KeepsIndentManager() const { return FRare && FRare->KeptIMgr; }

  TRect MyRect;  // the cell's drawn area, from the last paint
  // The title, link and link target of the cell (empty when none; held only when set).
  const htString& Title() const { return FRare ? FRare->Title : NoText(); }
  const htString& Url() const { return FRare ? FRare->Url : NoText(); }
  const htString& Target() const { return FRare ? FRare->Target : NoText(); }
  void SetTitle(const htString& S) { if (!S.empty() || FRare) Rare().Title = S; }
  void SetUrl(const htString& S) { if (!S.empty() || FRare) Rare().Url = S; }
  void SetTarget(const htString& S) { if (!S.empty() || FRare) Rare().Target = S; }

 private:
  // What few cells have: a title or link, an indent manager kept between layout and paint.
  struct TRare {
    htString Title, Url, Target;
    std::unique_ptr<TnzoHtIndentManager> KeptIMgr;
  };
  TRare& Rare() {
    if (!FRare) FRare = std::make_unique<TRare>();
    return *FRare;
  }
  static const htString& NoText() {
    static const htString Empty;
    return Empty;
  }
  // The content after layout leaves nothing in the manager and holds no pointer to it.
  bool CanLendIndentManager() const;
  std::unique_ptr<TRare> FRare;
  int FLayoutWidth = 0;  // the width of the last layout (a lent manager starts from it)
};

// What every grid position holds: a real cell or a placeholder covered by a span.
class TnzoHtfrcHtCellObjBase {
 public:
  virtual ~TnzoHtfrcHtCellObjBase() = default;
  virtual TnzoHtCellObjCell* GetCell() const { return nullptr; }
  TnzoHtCellObjCell* Cell() const { return GetCell(); }
  virtual void Draw(TCanvas* Canvas, const TRect& ARect, int X, int Y, int CellSpacingHorz,
                    int CellSpacingVert, bool Border) {}
  virtual void DrawLogic2(TCanvas* Canvas, int Y, int CellSpacingHorz, int CellSpacingVert,
                          int& Curs) {}
  // A copy whose content cell (if any) belongs to the table block Parent.
  virtual std::unique_ptr<TnzoHtfrcHtCellObjBase> Clone(TnzoHtBlock* Parent) const = 0;
  virtual void AssignTo(TnzoHtfrcHtCellObjBase& Destin) const;

  int ColSpan() const { return FColSpan; }
  void SetColSpan(int V) { FColSpan = V; }
  int RowSpan() const { return FRowSpan; }
  void SetRowSpan(int V) { FRowSpan = V; }
  int HzSpace() const { return FHzSpace; }
  int VrSpace() const { return FVrSpace; }
  const TSpecWidth& SpecWd() const { return FSpecWd; }
  const TSpecWidth& SpecHt() const { return FSpecHt; }

  int FColSpan = 1, FRowSpan = 1;
  int FHzSpace = 0;  // left padding + left border + right border + right padding
  int FVrSpace = 0;  // the same vertically
  TSpecWidth FSpecWd, FSpecHt;
};

// A grid position covered by a span: no cell, lays out and paints nothing.
class TnzoHtDummyCellObj : public TnzoHtfrcHtCellObjBase {
 public:
  explicit TnzoHtDummyCellObj(int RSpan) {
    FColSpan = 0;
    FRowSpan = RSpan;
  }
  std::unique_ptr<TnzoHtfrcHtCellObjBase> Clone(TnzoHtBlock* Parent) const override;
};

// A real cell (td or th).
class TnzoHtCellObj : public TnzoHtfrcHtCellObjBase {
 public:
  // Parent is the table block; AVAlign the vertical alignment the row or table hands down.
  TnzoHtCellObj(TnzoHtBlock* Parent, ThtAlignmentStyle AVAlign,
                const TnzoHtAttributeList* Attr, const TnzoHtProperties* Prop);
  TnzoHtCellObj(TnzoHtBlock* Parent, const TnzoHtCellObj& T);
  ~TnzoHtCellObj() override;

  // The content is part of the cell object (one allocation a cell); the grid hands it out
  // for changes through const paths as it did when it was held by pointer.
  TnzoHtCellObjCell* GetCell() const override { return const_cast<TnzoHtCellObjCell*>(&FContent); }
  std::unique_ptr<TnzoHtfrcHtCellObjBase> Clone(TnzoHtBlock* Parent) const override;
  void AssignTo(TnzoHtfrcHtCellObjBase& Destin) const override;
  // Completes the cell once the table is known: percentage and unset paddings become the
  // table's cell padding, a table border gives borders of at least 1, the spaces are summed,
  // and the row's background image is taken when the cell has none.
  void Initialize(int TablePadding, const htString& RowImage, bool BorderAttr,
                  const PtPositionRec& RowPRec);
  // Makes the background image object for URL (none for an empty URL).
  void SetBackgroundImage(const htString& URL, const PtPositionRec& PRec);
  void DrawLogic2(TCanvas* Canvas, int Y, int CellSpacingHorz, int CellSpacingVert,
                  int& Curs) override;
  void Draw(TCanvas* Canvas, const TRect& ARect, int X, int Y, int CellSpacingHorz,
            int CellSpacingVert, bool Border) override;

  int PadLeft() const { return FPad.Left; }
  int PadTop() const { return FPad.Top; }
  int PadRight() const { return FPad.Right; }
  int PadBottom() const { return FPad.Bottom; }
  int BrdLeft() const { return FBrd.Left; }
  int BrdTop() const { return FBrd.Top; }
  int BrdRight() const { return FBrd.Right; }
  int BrdBottom() const { return FBrd.Bottom; }
  bool ShowEmptyCells() const { return FShowEmptyCells; }

  // The converted margin array (borders, colours, sizes). Cells of equal style share one.
  const ThtMarginArray& MargArray() const { return *FMargArray; }
  // Sets the converted array (shared with the previous cell's when equal).
  void SetMargArray(const ThtMarginArray& M);

  int FWd = 0, FHt = 0;  // laid-out width and height (spacing included)
  int FVSize = 0;        // content height
  int FYIndent = 0;      // vertical offset of the content
  TRect FPad;  // paddings: left, top, right, bottom
  TRect FBrd;  // border widths
  ThtAlignmentStyle FVAlign = aMiddle;
  bool FHideOverflow = false, FHasBorderStyle = false, FShowEmptyCells = false;
  bool NeedDoImageStuff = false;  // the background image must be tiled before the next paint
  bool NoMask = false, BreakBefore = false, BreakAfter = false, KeepIntact = false;
  TnzoHtCellObjCell FContent;
  ThtSharedVMargins MargArrayO;
  // border-radius, outline, box-shadow and gradients when the cell's style sets any.
  std::shared_ptr<const TBoxDecor> Decor;

  // The background image (nullptr when none), its position and its tiling over the cell.
  TnzoFrHtImageObj* BGImage() const { return FBack ? FBack->Image.get() : nullptr; }
  const PtPositionRec& BGPosition() const { return FBack ? FBack->PRec : NoPosition(); }
  TnzoHtImage* TiledImage() const { return FBack ? FBack->Tiled.get() : nullptr; }

 private:
  bool HasContent() const;
  std::shared_ptr<const ThtMarginArray> FMargArray;
  // Held only while the cell has a background image.
  struct TBackground {
    std::unique_ptr<TnzoFrHtImageObj> Image;
    std::unique_ptr<TnzoHtImage> Tiled;
    PtPositionRec PRec;
  };
  std::unique_ptr<TBackground> FBack;
  static const PtPositionRec& NoPosition();
  // Tiles the background image over TileBox when it was sized since the last paint; drops it
  // when it failed to load or cannot be tiled.
  void PrepareBackgroundImage(const TRect& TileBox);
};

// A background given by an attribute: tiled in both directions from the top left corner.
PtPositionRec TiledFromOrigin();

// ---- rows -------------------------------------------------------------------------------------

// One row: an owning list of cell objects (a slot may be empty).
class TnzoHtCellList {
 public:
  TnzoHtCellList(const TnzoHtAttributeList* Attr, const TnzoHtProperties* Prop);
  // A copy whose cells belong to the table block Parent.
  TnzoHtCellList(TnzoHtBlock* Parent, const TnzoHtCellList& T);

  int Count() const { return static_cast<int>(FItems.size()); }
  TnzoHtfrcHtCellObjBase* Items(int I) const { return FItems[I].get(); }
  TnzoHtfrcHtCellObjBase* operator[](int I) const { return FItems[I].get(); }
  // The real cell at I, or nullptr.
  TnzoHtCellObj* GetCellObj(int Index) const;
  // Appends a cell and merges its break flags and height specification with the row's.
  void Add(std::unique_ptr<TnzoHtfrcHtCellObjBase> CellObj);
  void Insert(int Index, std::unique_ptr<TnzoHtfrcHtCellObjBase> CellObj);
  // Gives the row's background colour to cells without one.
  void Initialize();
  // Puts placeholders after every real cell spanning columns (carrying its row span when that
  // is 2 or more, else 1); spans that would carry the row past MaxColumns entries are cut.
  void SpreadColumnSpans(int MaxColumns);
  // Rebuilds the row for the row spans above it: a column K that Reaching[K] > 0 objects of
  // the rows above still cover takes one placeholder, and the row's later entries move right
  // (past the grid's width when they must; a short row is first filled up to the column). The
  // row spans of the row's own entries are cut to RowsLeft, and (column, span) of those
  // spanning two rows or more are added to Spans.
  void PlaceRowSpans(const std::vector<int>& Reaching, int RowsLeft,
                     std::vector<std::pair<int, int>>& Spans);
  // Reverses the order of the cell objects (right-to-left tables).
  void RTLSwap();

  // Lays out the cell at K for the height it needs (AHeight is the room the rows share, Rows
  // their number) and raises H, Desired and Spec by what it asks for.
  void MeasureCellHeight(TCanvas* Canvas, int K, int CellSpacingHorz, int AHeight, int Rows,
                         int& H, int& Desired, bool& Spec);
  // The height this row needs for its cells that span exactly Span rows.
  int DrawLogicA(TCanvas* Canvas, const TIntArray& Widths, int Span, int CellSpacingHorz,
                 int CellSpacingVert, int AHeight, int Rows, int& Desired, bool& Spec,
                 bool& More);
  // Positions the row's cells at Y.
  void DrawLogicB(TCanvas* Canvas, int Y, int CellSpacingHorz, int CellSpacingVert, int& Curs);
  // Paints the row; the result is Y + RowHeight.
  int Draw(TCanvas* Canvas, const TRect& ARect, const TIntArray& Widths, int X, int Y,
           int YOffset, int CellSpacingHorz, int CellSpacingVert, bool Border);

  int RowHeight = 0;
  TSpecWidth SpecRowHeight;
  int RowSpanHeight = 0;
  bool BkGnd = false;
  TColor BkColor = clNone;
  htString BkImage;
  PtPositionRec APRec;
  bool BreakBefore = false, BreakAfter = false, KeepIntact = false;
  TRowType RowType = TBody;

 private:
  std::vector<std::unique_ptr<TnzoHtfrcHtCellObjBase>> FItems;
};

class TnzoHtRowList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TnzoHtCellList* Items(int I) const { return FItems[I].get(); }
  TnzoHtCellList* operator[](int I) const { return FItems[I].get(); }
  void Add(std::unique_ptr<TnzoHtCellList> Row) { FItems.push_back(std::move(Row)); }
  void Clear() { FItems.clear(); }
  void RTLSwap();

 private:
  std::vector<std::unique_ptr<TnzoHtCellList>> FItems;
};

// ---- the table section ------------------------------------------------------------------------

class TnzoHtmlTable : public TnzoHtSectionBase {
 public:
  TnzoHtmlTable(TnzoHtTableBlock* OwnerTableBlock, TnzoHtCellBasic* Parent,
                const TnzoHtAttributeList* Attr, const TnzoHtProperties* Prop);
  // A copy for a copy of the document; OwnerTableBlock is the copied block.
  TnzoHtmlTable(TnzoHtTableBlock* OwnerTableBlock, TnzoHtCellBasic* Parent,
                const TnzoHtmlTable& Source);
  ~TnzoHtmlTable() override;

  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;

  // Appends min(Count, room left) column specifications with these values.
  void DoColumns(int Count, const TSpecWidth& SpecWidth, ThtAlignmentStyle VAlign,
                 const htString& Align);
  // Makes the grid rectangular with placeholders (once).
  void Initialize();

  // ---- column widths ----
  void GetMinMaxWidths(TCanvas* Canvas, int AvailableWidth, int AvailableHeight);
  void MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                   int AvailableHeight) override;
  // The table width for the room the indent manager leaves at Y (or for tblWidthAttr).
  int ResolveColumnWidths(TCanvas* Canvas, TnzoHtIndentManager* IMgr, int Y);
  // Browsers' automatic layout: the untyped columns, now at their minima, together take
  // Required pixels, each a share by its maximum width and never below its minimum.
  void IncreaseWidthsByMaxWidth(TIntArray& Widths, int Required);
  void IncreaseWidthsEvenly(TWidthType WidthType, TIntArray& Widths, int StartIndex,
                            int EndIndex, int NewSum, int OldSum, int Count);
  void IncreaseWidthsByWidth(TWidthType WidthType, TIntArray& Widths, int StartIndex,
                             int EndIndex, int Required, int Current, int Count);
  void IncreaseWidthsByPercentage(TIntArray& Widths, int StartIndex, int EndIndex,
                                  int Required, int Current, int PctSum, int Count);
  void IncreaseWidthsByMinMaxDelta(TWidthType WidthType, TIntArray& Widths, int StartIndex,
                                   int EndIndex, int Required, int DeltaSum, int Count,
                                   const TIntArray& Deltas);
  void IncreaseWidthsRelatively(TIntArray& Widths, int StartIndex, int EndIndex, int Required,
                                int SumOfMultis, bool UseCurrent);
  int SumOfType(TWidthType WidthType, const TIntArray& A, int StartIndex, int EndIndex) const;
  int SumOfNotType(TWidthType WidthType, const TIntArray& A, int StartIndex,
                   int EndIndex) const;
  TIntegerPerWidthType CountsPerType(int StartIndex, int EndIndex) const;

  // ---- layout and painting ----
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;
  void CalcRowHeights(TCanvas* Canvas, int AHeight);
  int PlaceRows(TCanvas* Canvas, int Y, int AHeight, int& Curs);

  int FindDocPos(int SourcePos, bool Prev) override;
  int FindSourcePos(int DocPos) override;
  int FindString(int From, const htString& ToFind, bool MatchCase) override;
  int FindStringR(int From, const htString& ToFind, bool MatchCase) override;
  bool GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) override;

  TnzoHtColSpecList* ColSpecs() const { return FColSpecs.get(); }
  int TableHeight() const { return SectionHeight; }
  int CellPadding() const { return FCellPadding; }
  int CellSpacingHorz() const { return FCellSpacingHorz; }
  int CellSpacingVert() const { return FCellSpacingVert; }
  bool BkGnd() const { return FBkGnd; }
  TColor BkColor() const { return FBkColor; }
  // The table block is right-to-left.
  bool IsRTL() const;

  TnzoHtTableBlock* FOwnerTableBlock = nullptr;
  std::unique_ptr<TnzoHtColSpecList> FColSpecs;
  TIntArray Percents, Multis, MaxWidths, MinWidths;
  TWidthTypeArray ColumnSpecs;
  int CycleNumber = 0;
  bool Initialized = false;
  int brdWidthAttr = 0;
  bool HasBorderWidthAttr = false;
  TTableFrame Frame = tfVoid;
  bool Float = false;
  int NumCols = 0;
  int TableWidth = 0, tblWidthAttr = 0;
  int FCellPadding = 1;
  int FCellSpacingHorz = 2, FCellSpacingVert = 2;
  int DrawX = 0;
  bool FBkGnd = false;
  TColor FBkColor = clNone;
  TIntArray Widths, Heights;
  // Where each row starts and how far down it may paint (its row spans included), from the
  // last layout, for painting a band without visiting the rows that cannot reach it; empty
  // when rows do not run downwards in order (every row is then visited).
  struct TRowBand {
    bool Built = false;
    uint64_t Layout = 0;
    int FromY = 0;
    std::vector<int> Top, ReachBottom;  // ReachBottom: the lowest reach of rows 0..i
  } FRowBand;
  TnzoHtRowList Rows;
  TTableRules Rules = trNone;
  bool RulesGiven = false;  // a rules attribute, not only the border attribute, chose Rules
  int BorderWidth = 0;
  TColor BorderColor = TableGridGrey;

 private:
  // The measurement of GetMinMaxWidths, without the cache of one layout pass: the columns'
  // own widths, then every cell by span (narrowest first), then relative columns and bounds.
  void MeasureColumns(TCanvas* Canvas);
  // What one cell asks of its columns: minimum and maximum with spacing, padding and borders,
  // and its percentage and relative widths.
  struct TCellWidths {
    int Min = 0, Max = 0, Pct = 0, Rel = 0;
  };
  // A real cell: its column span, row and index in the row.
  struct TCellVisit {
    int Span, Row, Index;
  };
  // The widths of the columns' specifications (in visual order); true when one is relative.
  bool TakeColumnSpecs();
  // The real cells, narrowest spans first; among equal spans rows in order and cells left to
  // right.
  std::vector<TCellVisit> CellsBySpan() const;
  TCellWidths MeasureCell(TCanvas* Canvas, TnzoHtfrcHtCellObjBase& Obj) const;
  // A one-column cell widens its column to what it asks.
  void WidenColumn(int I, const TnzoHtfrcHtCellObjBase& Obj, const TCellWidths& W);
  // A cell spanning columns I..J shares what its columns lack among them, by their kinds.
  void SpreadSpanningCell(int I, int J, const TCellWidths& W, TIntArray& Deltas);
  // Relative columns of the specifications: at least one pixel per multiplier unit.
  void ApplyRelativeColumnSpecs();
  // Columns within the widest table, alone and together.
  void BoundColumnWidths();
  // "table-layout: fixed" applies: the mode reads it and the table has a width of its own.
  bool FixedLayout() const;
  // The fixed layout's columns: widths of the columns and of the first row's cells only.
  void MeasureFixedColumns();
  // The last measurement and the document's layout pass it belongs to (never copied).
  struct TMeasured {
    bool Valid = false;
    int Cycle = 0;
    TIntArray MinWidths, MaxWidths, Percents, Multis;
    TWidthTypeArray ColumnSpecs;
  };
  TMeasured FMeasured;
};

// ---- the table block and the caption wrapper ---------------------------------------------------

class TnzoHtTableBlock : public TnzoHtBlock {
 public:
  // Creates the block and its table; the table is not yet added to MyCell (the reader adds it).
  TnzoHtTableBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attr,
                   const TnzoHtProperties* Prop, int TableLevel);
  TnzoHtTableBlock(TnzoHtCellBasic* Parent, const TnzoHtTableBlock& Source);
  ~TnzoHtTableBlock() override;

  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;

  int GetBorderWidth() const override;
  void MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                   int AvailableHeight) override;
  int FindWidth(TCanvas* Canvas, int AWidth, int AHeight, int AutoCount) override;
  // The width of a table that has a caption: content width plus horizontal padding and borders.
  int FindWidth1(TCanvas* Canvas, int AWidth, int AHeight, int ExtMarg);
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;
  void AddSectionsToList() override;
  // The height the rows stretch to for the AHeight the block handed to its content: that
  // value when the block has a height of its own, else none (a negative marker), so that a
  // table without a height is as high as its rows need.
  int RowsHeight(int AHeight) const { return HeightGiven(LayoutAHeight) ? AHeight : IntNullMarker; }

  // The table made by the constructor until it is added to MyCell; afterwards MyCell owns it.
  std::unique_ptr<TnzoHtmlTable> OwnTable;
  TnzoHtmlTable* Table = nullptr;
  int WidthAttr = 0;
  bool AsPercent = false;
  TColor BkColor = clNone;
  bool BkGnd = false;
  bool HasCaption = false;
  int TableIndent = 0;
  int TableLevel = 0;

 private:
  struct TSetup;
  TnzoHtTableBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attr,
                   const TnzoHtProperties* Prop, int TableLevel, TSetup&& S);
};

class TnzoHtTableAndCaptionBlock : public TnzoHtBlock {
 public:
  TnzoHtTableAndCaptionBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                             const TnzoHtProperties* Prop, TnzoHtTableBlock* ATableBlock);
  TnzoHtTableAndCaptionBlock(TnzoHtCellBasic* Parent, const TnzoHtTableAndCaptionBlock& Source);

  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
  // The wrapper is dropped: the table block takes the id in the document's id list.
  void CancelUsage();
  TnzoHtBlock* CaptionBlock() const { return FCaptionBlock; }
  void SetCaptionBlock(TnzoHtBlock* B);

  void MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                   int AvailableHeight) override;
  int FindWidth(TCanvas* Canvas, int AWidth, int AHeight, int AutoCount) override;
  int FindDocPos(int SourcePos, bool Prev) override;

  bool TopCaption = true;
  TnzoHtTableBlock* TableBlock = nullptr;  // held by MyCell
  TnzoHtBlock* FCaptionBlock = nullptr;    // held by MyCell
  htString TableID;
};

}  // namespace pagivo
