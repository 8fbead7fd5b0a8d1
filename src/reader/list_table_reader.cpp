// The list and table routines of the tree builder: ol, ul, dir, menu, dl and address with their
// items, and tables with implied rows and cells, row groups, column groups and captions.
#include "reader/list_table_reader.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "common/strings.h"
#include "layout/block.h"
#include "layout/document.h"
#include "layout/list_item.h"
#include "layout/section.h"
#include "markup/attributes.h"
#include "reader/parser.h"
#include "style/properties.h"
#include "tables/table.h"

namespace pagivo {

// ---- column slots -------------------------------------------------------------------------------

void TCellManager::SizeColumns() {
  // DoTable accepts further col elements until the first cell, so the slots are brought up to date
  // before each search. A new column starts at -1, which is below row 0 and so free in every row.
  const size_t Cols = Table && Table->ColSpecs() ? Table->ColSpecs()->size() : 0;
  if (FCoveredTo.size() < Cols) FCoveredTo.resize(Cols, -1);
}

// A column is free at Row when the last row covered in it lies above Row. With FCoveredTo at {2,
// 0, -1}, a search for row 1 passes column 0 (2 >= 1) and stops at column 1 (0 < 1). A negative
// Row gives -1 and changes nothing.
int TCellManager::FindColNum(int Row) {
  if (Row < 0) return -1;
  SizeColumns();
  FRowCount = std::max(FRowCount, Row + 1);
  // Columns only become covered at a row, never free again at it: the search for a row goes
  // on from where the last one for the same row stopped, so a row costs its width once.
  if (Row != FFirstFreeRow) {
    FFirstFreeRow = Row;
    FFirstFree = 0;
  }
  while (FFirstFree < FCoveredTo.size() && FCoveredTo[FFirstFree] >= Row) ++FFirstFree;
  return FFirstFree < FCoveredTo.size() ? static_cast<int>(FFirstFree) : -1;
}

// Places a cell at the first free column and covers its rows. With three free columns, a cell at
// row 0 that spans two rows and two columns turns FCoveredTo into {1, 1, -1}, so the next cell of
// row 0 and the first cell of row 1 both land in column 2.
void TCellManager::AddCell(int Row, TnzoHtfrcHtCellObjBase* CellObj) {
  if (Row < 0 || !CellObj) return;
  const int Span = std::max(1, CellObj->RowSpan());
  const int P = FindColNum(Row);
  FRowCount = std::max(FRowCount, Row + Span);
  if (P < 0) return;
  // The free run from P at Row stays free in every row the cell spans (what covers it ends
  // above Row), so the first row alone decides how many columns the cell keeps.
  int Marked = 0;
  const int Cols = static_cast<int>(FCoveredTo.size());
  // The walk stops at the last declared column, at the requested span or at a column still covered
  // from above. With {-1, -1, 3} at row 1, a column span of 3 is cut to 2.
  while (P + Marked < Cols && Marked < CellObj->ColSpan() && FCoveredTo[P + Marked] < Row)
    ++Marked;
  if (Marked < CellObj->ColSpan()) CellObj->SetColSpan(Marked);
  for (int K = P; K < P + Marked; ++K) FCoveredTo[K] = Row + Span - 1;
}

htString TCellManager::Strings(int I) const {
  htString S;
  for (int C : FCoveredTo) S += C >= I ? u'x' : u'o';
  return S;
}

namespace {

struct TNesting {
  explicit TNesting(int& L) : Level(L) { ++Level; }
  ~TNesting() { --Level; }
  int& Level;
};

// Both ends count. The callers depend on the order in which TElemSymb declares its symbols, so a
// symbol inserted between SpanSy and AEndSy changes what lists and items accept.
bool InRange(TElemSymb S, TElemSymb Lo, TElemSymb Hi) { return S >= Lo && S <= Hi; }

bool IsListEnd(TElemSymb S) {
  return S == OLEndSy || S == ULEndSy || S == DirEndSy || S == MenuEndSy || S == DLEndSy;
}

bool IsListStart(TElemSymb S) {
  return S == OLSy || S == ULSy || S == DirSy || S == MenuSy || S == DLSy;
}

// What a list hands to DoCommonSy between its items: text and common content, except a stray
// script end tag and del and ins tags, which are passed over there.
bool IsListContent(TElemSymb S) {
  switch (S) {
    case ScriptEndSy: case DelSy: case InsSy: case DelEndSy: case InsEndSy:
      return false;
    default:
      return S == StringSy || IsCommonContent(S);
  }
}

// What a list item hands to DoCommonSy: text, text-level content and heading start tags.
bool IsItemContent(TElemSymb S) {
  return S == StringSy || IsTextLevel(S) || InRange(S, H1Sy, H6Sy);
}

bool IsDivLike(TElemSymb S) {
  switch (S) {
    case DivSy: case CenterSy: case ArticleSy: case SectionSy: case MainSy: case NavSy:
    case AsideSy: case HGroupSy: case HeaderSy: case FooterSy: case FormSy:
      return true;
    default:
      return false;
  }
}

// Handed to DoBody for cells, captions and stray content, so that these tags bring control back to
// the loop in DoTable. TableSy is not among them: a table start inside a cell is read as a nested
// table.
const TElemSymbSet& CellTermSet() {
  static const TElemSymbSet S{TableEndSy, ColGroupSy,  ColSy,      CaptionSy,  CaptionEndSy,
                              THeadSy,    TBodySy,     TFootSy,    THeadEndSy, TBodyEndSy,
                              TFootEndSy, TRSy,        TREndSy,    THSy,       TDSy,
                              THEndSy,    TDEndSy};
  return S;
}

const TnzoHtAttribute* FindAttr(const TnzoHtAttributeList* L, TAttrSymb Sym) {
  TnzoHtAttribute* A = nullptr;
  return L && L->Find(Sym, A) ? A : nullptr;
}

// The VALIGN attribute, or Default.
ThtAlignmentStyle VAlignOf(const TnzoHtAttributeList* L, ThtAlignmentStyle Default) {
  const TnzoHtAttribute* A = FindAttr(L, VAlignSy);
  if (!A) return Default;
  const htString V = htLowerCase(htTrim(A->Name));
  // Rows and cells treat baseline as top, while ReadColumnAttributes keeps it as a value of its
  // own. An unknown word gives Default, which for a cell is the alignment of its row.
  if (V == u"top" || V == u"baseline") return aTop;
  if (V == u"middle") return aMiddle;
  if (V == u"bottom") return aBottom;
  return Default;
}

// An alignment word of a col or colgroup element.
ThtAlignmentStyle ClassifyAlignment(const htString& Lower) {
  if (Lower == u"absmiddle" || Lower == u"center") return aMiddle;
  ThtAlignmentStyle A = aNone;
  return TryStrToAlignmentStyle(Lower, A) ? A : aNone;
}

// Writes a parameter only when its attribute is present and acceptable, so the caller's values act
// as defaults: DoTable loads those of the colgroup before it reads a col.
void ReadColumnAttributes(const TnzoHtAttributeList* L, TSpecWidth& Width,
                          ThtAlignmentStyle& VAlign, htString& Align, int& Span) {
  if (!L) return;
  for (const auto& It : *L) {
    const TnzoHtAttribute* A = It.get();
    switch (A->Which) {
      case AlignSy: {
        const htString V = htLowerCase(htTrim(A->Name));
        const ThtAlignmentStyle C = ClassifyAlignment(V);
        if (C == aMiddle || C == aLeft || C == aRight || C == aJustify) Align = V;
        break;
      }
      case SpanAttrSy:
        Span = std::max(1, A->Value);
        break;
      case VAlignSy: {
        const ThtAlignmentStyle C = ClassifyAlignment(htLowerCase(htTrim(A->Name)));
        if (C == aTop || C == aMiddle || C == aBaseline || C == aBottom) VAlign = C;
        break;
      }
      case WidthSy:
        // Percentages are kept in tenths and limited to the full width: 30% gives 300 and 250%
        // gives 1000. The other two forms keep the number as it is.
        if (A->Name.find(u'%') != htString::npos)
          Width = SpecWidth(std::clamp(A->Value, 0, 100) * 10, wtPercent);
        else if (A->Name.find(u'*') != htString::npos)
          Width = SpecWidth(A->Value, wtRelative);
        else
          Width = SpecWidth(A->Value, wtAbsolute);
        break;
      default:
        break;
    }
  }
}

// An ordinal border style from a property slot (text or integer); false when it holds none.
bool SlotBorderStyle(const ThtVariant& V, int& Style) {
  // The null marker is itself an integer and has to be ruled out first. When false is returned
  // Style stays as the caller set it, which the trAll case in DoTable uses as its fallback.
  if (VarIsInt(V) && VarInt(V) != IntNullMarker) {
    Style = VarInt(V);
    return true;
  }
  ThtBorderStyle S;
  if (VarIsStr(V) && TryStrToBorderStyle(VarStr(V), S)) {
    Style = S;
    return true;
  }
  return false;
}

}  // namespace

// ---- lists --------------------------------------------------------------------------------------

void TnzoHtmlParser::DoLists(TElemSymb Sym, const TElemSymbSet& TermSet) {
  // A refused start tag is still consumed, since a calling loop would otherwise meet the same
  // symbol again. The limit bounds the recursion through DoLists, DoListItem and DoDivEtc. After a
  // list has been read, Sy rests on the symbol that ended it, and the caller decides whether to
  // step over it.
  if (NestingTooDeep() || !SectionList) {
    Next();
    return;
  }
  TNesting Level(BlockLevel);
  const TElemSymb EndSym = EndSymbFromSymb(Sym);
  int Number = 1;
  htChar IndexType = u'1';
  bool Plain = false;
  if (Sym == OLSy) {
    // A negative start falls back to 1, while 0 is kept. Of the type only the first character
    // counts, in the case it was written in, so "a" and "A" stay distinct.
    if (const TnzoHtAttribute* A = FindAttr(Attributes.get(), StartSy))
      Number = A->Value < 0 ? 1 : A->Value;
    if (const TnzoHtAttribute* A = FindAttr(Attributes.get(), TypeSy))
      if (!A->Name.empty()) IndexType = A->Name[0];
  } else if (Sym == ULSy) {
    // For ul the marker shape travels in the same character as the numbering style of ol, as d, c
    // or s. The words none and plain act like the plain attribute.
    const TnzoHtAttribute* T = FindAttr(Attributes.get(), TypeSy);
    const htString Type = T ? htLowerCase(htTrim(T->Name)) : htString();
    Plain = FindAttr(Attributes.get(), PlainSy) || Type == u"none" || Type == u"plain";
    if (Type == u"disc")
      IndexType = u'd';
    else if (Type == u"circle")
      IndexType = u'c';
    else if (Type == u"square")
      IndexType = u's';
  }
  // Open text goes to the enclosing cell first, because AddBlock then points SectionList at the
  // cell of the new block. The entry and the block are made before Next, while Attributes still
  // describe the list's tag.
  FlushSection();
  Section.reset();
  PushNewProp(Sym, Attributes.get());
  TnzoHtBlock* Block =
      AddBlock(std::make_unique<TnzoHtListBlock>(SectionList, Attributes.get(), Last()));
  Next();
  if (Sy == BlockQuoteEndSy || IsListEnd(Sy)) {
    // An empty list; the end tag is left for the caller. The list's own entry is the one to
    // close, also when the end tag names another element.
    PopAProp(Sym);
    SectionList = Block->OwnerCell();
    return;
  }
  // An address element is read by this routine too but adds no list level, so items inside it get
  // the level of the lists around it.
  const bool Counted = Sym != AddressSy;
  if (Counted) ++ListLevel;
  // Added to the terminators of a div directly in the list: if its end tag is missing, the next
  // item or the end of a list closes it.
  const TElemSymbSet ItemEnds{EofSy,    LISy,      DDSy,      DTSy,     OLEndSy,
                              ULEndSy,  DirEndSy,  MenuEndSy, DLEndSy};
  while (Sy != EofSy && Sy != EndSym && !TermSet.Contains(Sy)) {
    if (Sy == PSy) {
      DoP(TermSet);
    } else if (IsDivLike(Sy)) {
      DoDivEtc(Sy, TermSet + ItemEnds);
    } else if (Sy == AddressSy || Sy == BlockQuoteSy) {
      DoDivEtc(Sy, TermSet);
    } else if (IsListStart(Sy)) {
      DoLists(Sy, TermSet);
      // The nested call stopped on its own end tag, which is stepped over here unless an outer
      // routine waits for that symbol.
      if (!TermSet.Contains(Sy)) Next();
    } else if (Sy == LISy || Sy == DDSy || Sy == DTSy) {
      // A value of 0 counts as none. Counting goes on from the item's own number, so after value 5
      // the next item is 6; dd and dt advance it as well.
      if (Sy == LISy)
        if (const TnzoHtAttribute* V = FindAttr(Attributes.get(), ValueSy))
          if (V->Value != 0) Number = V->Value;
      DoListItem(Sym, Sy, Number, IndexType, Plain, TermSet);
      if (Number < INT_MAX) ++Number;  // the count stops at the largest number
    } else if (IsListContent(Sy)) {
      DoCommonSy();
    } else if (!TermSet.Contains(Sy)) {
      Next();
    }
  }
  if (Counted) --ListLevel;
  // The last section has to be in the block's cell before SettleMargins looks at the bottom margin
  // there.
  FlushSection();
  SettleMargins(Block);
  Section.reset();
  if (InHref) DoAEnd();
  PopAProp(Sym);
  SectionList = Block->OwnerCell();
}

void TnzoHtmlParser::DoListItem(TElemSymb BlockType, TElemSymb Sym, int LNum, htChar IndexType,
                                bool Plain, const TElemSymbSet& TermSet) {
  if (NestingTooDeep() || !SectionList) {
    Next();
    return;
  }
  TNesting Level(BlockLevel);
  FlushSection();
  PushNewProp(Sym, Attributes.get());
  TnzoHtBlock* Item = AddBlock(std::make_unique<TnzoHtBlockLI>(
      SectionList, Attributes.get(), Last(), BlockType, Plain, IndexType, LNum, ListLevel));
  OpenSection(nullptr, true);
  const TnzoHtSection* First = Section.get();
  SectionList = Item->MyCell.get();
  SkipWhiteSpace();
  Next();
  const bool InList = IsListStart(BlockType);
  for (bool Done = false; !Done;) {
    if (Sy == CommandSy || Sy == PEndSy) {
      Next();
    } else if (IsItemContent(Sy)) {
      DoCommonSy();
    } else if (Sy == PSy) {
      if (InList)
        DoP(TElemSymbSet());
      else
        Done = true;
    } else if (IsDivLike(Sy) || Sy == AddressSy || Sy == BlockQuoteSy || Sy == FieldsetSy) {
      DoDivEtc(Sy, TermSet);
    } else if (IsListStart(Sy)) {
      DoLists(Sy, TermSet);
      Item->MyCell->CheckLastBottomMargin();
      Next();
    } else if (Sy == TableSy) {
      DoTable();
    } else {
      Done = true;
    }
  }
  // An empty item still gets a line for its marker.
  if (Section && Section.get() == First && Section->BuffS.empty())
    Section->AddChar(u'\u00A0', TagIndex);
  FlushSection();
  Section.reset();
  SectionList->CheckLastBottomMargin();
  Item->CollapseNestedMargins();
  PopAProp(Sym);
  SectionList = Item->OwnerCell();
}

// ---- tables -------------------------------------------------------------------------------------

namespace {

// Reads one table for the tree builder, from its start tag to just past its end tag, one method
// per construct. The rows, cells and caption are built here; the finished table (inside a
// caption wrapper when it has a caption) goes into the cell the table stands in, which becomes
// the current cell again.
class TTableReader {
 public:
  explicit TTableReader(TnzoHtmlParser& AParser)
      : P(AParser), FBlockLevel(AParser.BlockLevel), FTableLevel(*this) {}
  TTableReader(const TTableReader&) = delete;
  TTableReader& operator=(const TTableReader&) = delete;

  // Reads the table; the parser is left on the token after it.
  void Read();

 private:
  // Holds the parser's table level while the table is read. When reading stops with an
  // exception, it places what was read so far first: the partial table stays in the document.
  class TLevelGuard {
   public:
    explicit TLevelGuard(TTableReader& R) : FReader(R) { ++R.P.TableLevel; }
    ~TLevelGuard();
    TLevelGuard(const TLevelGuard&) = delete;
    TLevelGuard& operator=(const TLevelGuard&) = delete;

   private:
    TTableReader& FReader;
  };

  // The table block and its caption wrapper, for the table start tag.
  void Start();
  // Everything up to the table's end tag (or a caption end tag, or the end of the input).
  void ReadContent();
  // A colgroup with its cols, or a run of cols; they count before the first cell only.
  void ReadColumns();
  // A CSS width of the column or column group Sym (its rules and style attribute) over its
  // width attribute W, where table widths are laid out as browsers do.
  void ApplyStyleWidth(TElemSymb Sym, TSpecWidth& W);
  void ReadCaption();
  // A thead, tbody or tfoot start or end tag.
  void ReadRowGroup();
  // A tr start tag.
  void ReadRow();
  // A th or td start tag and the cell's content; a cell outside a row opens one.
  void ReadCell();
  // What a declared column gives the cell in the current slot: its alignment, and its
  // vertical alignment into VAlign. True when the slot begins a column group after the first.
  bool ApplyColumnSpec(TnzoHtProperties& L, ThtAlignmentStyle& VAlign) const;
  // The cell's defaults where nothing set them: the text alignment (centred for th, by the
  // direction for td), and border styles, widths and colours from the table's rules, border
  // and border colour. StartsColGroup: the cell begins a column group after the first.
  void ApplyCellDefaults(TnzoHtProperties& L, TElemSymb CellSy, bool StartsColGroup) const;
  // Content outside any cell: it goes ahead of the table in the enclosing cell.
  void ReadOutsideCells();
  void FinishCell();
  void FinishRow();
  // At the end of the content: the last cell and row, then the footer rows after the others.
  void FinishContent();
  // Places what was built in the enclosing cell and restores the state of the enclosing
  // content.
  void PlaceTable();
  void PopTo(int Index);
  // The rows finished so far, footer rows included: the column slots count rows in reading
  // order, so the rows of a tfoot do not all land on one slot row.
  int RowsRead() const { return Table->Rows.Count() + static_cast<int>(FooterRows.size()); }

  TnzoHtmlParser& P;
  TNesting FBlockLevel;
  bool Started = false;  // Start ran: there is a table to place
  bool Placed = false;
  TnzoHtCellBasic* OuterCell = nullptr;
  bool SaveNoBreak = false;
  int SaveListLevel = 0;
  std::unique_ptr<TnzoHtTableBlock> TableBlock;
  TnzoHtTableBlock* TB = nullptr;  // TableBlock, also once it is placed
  TnzoHtmlTable* Table = nullptr;
  std::unique_ptr<TnzoHtTableAndCaptionBlock> Wrapper;
  std::unique_ptr<TnzoHtBlock> CaptionBlock;
  bool TopCaption = true;
  std::unique_ptr<TCellManager> CellManager;
  bool NoCellYet = true;
  std::vector<std::unique_ptr<TnzoHtCellList>> FooterRows;
  std::unique_ptr<TnzoHtCellList> Row;
  ThtAlignmentStyle RowVAlign = aMiddle;
  TRowType RowType = TBody;
  ThtDisplayStyle RowDisplay = pdUnassigned;
  int RowBase = 0;
  int GroupBase = 0;
  std::unique_ptr<TnzoHtCellObj> Cell;
  // For rules=groups: a row group began (or ended) since the last row, the current row is the
  // first of a group that follows another, and the declared columns that begin a column group
  // after the first.
  bool NewRowGroup = false, RowStartsGroup = false;
  std::vector<int> ColGroupStarts;
  // Last, so that it goes first: the guard may still place the table.
  TLevelGuard FTableLevel;
};

TTableReader::TLevelGuard::~TLevelGuard() {
  TTableReader& R = FReader;
  if (R.Started && !R.Placed) {
    try {
      // The open section may belong to a cell that is not kept.
      if (R.P.Section) {
        R.P.Section->CheckFree();
        R.P.Section.reset();
      }
      R.PlaceTable();
    } catch (...) {
      // Placing failed too: the exception that stopped the reading is already on its way.
    }
  }
  --R.P.TableLevel;
}

void TTableReader::Read() {
  Start();
  P.Next();
  ReadContent();
  FinishContent();
  PlaceTable();
  P.Next();
}

void TTableReader::Start() {
  if (P.InHref) P.DoAEnd();
  P.FlushSection();
  P.Section.reset();
  OuterCell = P.SectionList;
  SaveNoBreak = P.FNoBreak;
  SaveListLevel = P.ListLevel;
  P.SectionList = nullptr;

  // The alignment of the enclosing content.
  ThtJustify Justify = NoJustify;
  if (TnzoHtProperties* L = P.Last()) {
    const htString& A = VarStr(L->Props[TextAlign]);
    if (A == u"center")
      Justify = Centered;
    else if (A == u"right")
      Justify = Right;
  }

  P.PushNewProp(TableSy, P.Attributes.get());
  TableBlock =
      std::make_unique<TnzoHtTableBlock>(OuterCell, P.Attributes.get(), P.Last(), P.TableLevel);
  TB = TableBlock.get();
  if (TB->Justify != Centered && !TB->IsFloating())
    TB->Justify = Justify;
  Table = TB->Table;
  TB->MyCell->AddItem(std::move(TB->OwnTable));
  Wrapper =
      std::make_unique<TnzoHtTableAndCaptionBlock>(OuterCell, P.Attributes.get(), P.Last(), TB);
  RowBase = P.PropStackIndex();
  GroupBase = P.PropStackIndex();
  Started = true;
}

void TTableReader::ReadContent() {
  for (;;) {
    switch (P.Sy) {
      case EofSy:
      case TableEndSy:
      case CaptionEndSy:
        return;
      case ColGroupSy:
      case ColSy:
        ReadColumns();
        break;
      case CaptionSy:
        ReadCaption();
        break;
      case THeadSy:
      case TBodySy:
      case TFootSy:
      case THeadEndSy:
      case TBodyEndSy:
      case TFootEndSy:
        ReadRowGroup();
        break;
      case TRSy:
        ReadRow();
        break;
      case TREndSy:
        FinishRow();
        P.Next();
        break;
      case THSy:
      case TDSy:
        ReadCell();
        break;
      case THEndSy:
      case TDEndSy:
        FinishCell();
        P.Next();
        break;
      default:
        if ((P.Sy == StringSy && P.LCToken.S() == u" ") || P.Sy == CommandSy)
          P.Next();
        else
          ReadOutsideCells();
        break;
    }
  }
}

void TTableReader::ReadColumns() {
  const bool Take = NoCellYet;
  if (Take && Table->ColSpecs() && !Table->ColSpecs()->empty())
    ColGroupStarts.push_back(static_cast<int>(Table->ColSpecs()->size()));
  TSpecWidth GWidth;
  ThtAlignmentStyle GVAlign = aNone;
  htString GAlign;
  int GSpan = 1;
  if (P.Sy == ColGroupSy) {
    if (Take) {
      ReadColumnAttributes(P.Attributes.get(), GWidth, GVAlign, GAlign, GSpan);
      ApplyStyleWidth(ColGroupSy, GWidth);
    }
    P.SkipWhiteSpace();
    P.Next();
  }
  if (P.Sy == ColSy) {
    while (P.Sy == ColSy) {
      if (Take) {
        TSpecWidth W = GWidth;
        ThtAlignmentStyle VA = GVAlign;
        htString A = GAlign;
        int Span = 1;
        ReadColumnAttributes(P.Attributes.get(), W, VA, A, Span);
        ApplyStyleWidth(ColSy, W);
        Table->DoColumns(Span, W, VA, A);
      }
      P.SkipWhiteSpace();
      P.Next();
    }
  } else if (Take) {
    Table->DoColumns(GSpan, GWidth, GVAlign, GAlign);
  }
  if (P.Sy == ColGroupEndSy) P.Next();
  if (!CellManager && Table->ColSpecs() && !Table->ColSpecs()->empty())
    CellManager = std::make_unique<TCellManager>(Table);
}

void TTableReader::ApplyStyleWidth(TElemSymb Sym, TSpecWidth& W) {
  if (!P.Document->Rules().BrowserTableWidths) return;
  P.PushNewProp(Sym, P.Attributes.get());
  TnzoHtProperties* Props = P.Last();
  const ThtVariant& V = Props->Props[piWidth];
  if (VarIsStr(V) && !VarStr(V).empty() && VarStr(V) != u"auto") {
    const htString& S = VarStr(V);
    if (S.back() == u'%') {
      const int Tenths = LengthConv(S, false, 1000, 0, 0, -1);
      if (Tenths >= 0) W = SpecWidth(std::min(Tenths, 1000), wtPercent);
    } else {
      const int Px = LengthConv(S, false, 0, Props->GetEmSize(), Props->GetExSize(), -1);
      if (Px >= 0) W = SpecWidth(Px, wtAbsolute);
    }
  }
  P.PopProp();
}

void TTableReader::ReadCaption() {
  if (P.InHref) P.DoAEnd();
  P.SetNoBreak(false);
  FinishCell();
  if (const TnzoHtAttribute* A = FindAttr(P.Attributes.get(), AlignSy))
    TopCaption = htLowerCase(htTrim(A->Name)) != u"bottom";
  P.PushNewProp(CaptionSy, P.Attributes.get());
  if (!CaptionBlock)
    CaptionBlock = std::make_unique<TnzoHtBlock>(OuterCell, P.Attributes.get(), P.Last());
  P.SectionList = CaptionBlock->MyCell.get();
  P.Next();
  P.DoBody(CellTermSet());
  P.FlushSection();
  P.PopAProp(CaptionSy);
  P.Section.reset();
  P.SectionList = nullptr;
  if (P.Sy == CaptionEndSy) P.Next();
}

void TTableReader::ReadRowGroup() {
  FinishRow();
  PopTo(GroupBase);
  GroupBase = P.PropStackIndex();
  NewRowGroup = true;
  if (P.Sy == THeadSy) {
    if (Table->Rows.Count() > 0) {
      RowType = TBody;  // a late thead is read as body
    } else {
      RowType = THead;
      P.PushNewProp(THeadSy, P.Attributes.get());
    }
  } else if (P.Sy == TBodySy) {
    RowType = TBody;
    P.PushNewProp(TBodySy, P.Attributes.get());
  } else if (P.Sy == TFootSy) {
    RowType = TFoot;
    P.PushNewProp(TFootSy, P.Attributes.get());
  } else {
    RowType = TBody;
  }
  P.Next();
}

void TTableReader::ReadRow() {
  FinishRow();
  RowStartsGroup = NewRowGroup && RowsRead() > 0;
  NewRowGroup = false;
  RowBase = P.PropStackIndex();
  P.PushNewProp(TRSy, P.Attributes.get());
  RowDisplay = P.Last()->GetDisplay();
  P.CheckForAlign();
  P.CheckForDirection();
  Row = std::make_unique<TnzoHtCellList>(P.Attributes.get(), P.Last());
  RowVAlign = VAlignOf(P.Attributes.get(), aMiddle);
  P.Next();
}

void TTableReader::ReadCell() {
  const TElemSymb CellSy = P.Sy;
  NoCellYet = false;
  if (P.InHref) P.DoAEnd();
  P.ListLevel = 0;
  if (Row) {
    FinishCell();
    PopTo(RowBase + 1);
  } else {
    RowVAlign = aMiddle;
    RowStartsGroup = NewRowGroup && RowsRead() > 0;
    NewRowGroup = false;
    RowBase = P.PropStackIndex();
    P.PushNewProp(TRSy, nullptr);
    RowDisplay = P.Last()->GetDisplay();
    Row = std::make_unique<TnzoHtCellList>(nullptr, P.Last());
  }
  P.PushNewProp(CellSy, P.Attributes.get());
  TnzoHtProperties* L = P.Last();
  ThtAlignmentStyle VAlign = VAlignOf(P.Attributes.get(), RowVAlign);
  const bool StartsColGroup = ApplyColumnSpec(*L, VAlign);
  P.CheckForAlign();
  P.CheckForDirection();
  ApplyCellDefaults(*L, CellSy, StartsColGroup);

  Cell = std::make_unique<TnzoHtCellObj>(TB, VAlign, P.Attributes.get(), L);
  P.SectionList = Cell->Cell();
  const TSpecWidth& W = Cell->SpecWd();
  if (W.Value != 0 && W.VType == wtAbsolute)
    P.SetNoBreak(false);
  else if (FindAttr(P.Attributes.get(), NoWrapSy))
    P.SetNoBreak(true);
  else
    P.SetNoBreak(VarStr(L->Props[piWhiteSpace]) == u"nowrap");
  P.OpenSection(P.Attributes.get(), true);
  P.SkipWhiteSpace();
  P.Next();
  P.DoBody(CellTermSet());
}

bool TTableReader::ApplyColumnSpec(TnzoHtProperties& L, ThtAlignmentStyle& VAlign) const {
  if (!CellManager) return false;
  const int K = CellManager->FindColNum(RowsRead());
  const bool StartsColGroup =
      std::find(ColGroupStarts.begin(), ColGroupStarts.end(), K) != ColGroupStarts.end();
  if (K < 0 || !Table->ColSpecs() || K >= static_cast<int>(Table->ColSpecs()->size()))
    return StartsColGroup;
  const TnzoHtColSpec& Spec = (*Table->ColSpecs())[K];
  if (!Spec.ColAlign.empty()) L.Assign(ThtVariant(Spec.ColAlign), TextAlign);
  if (Spec.ColVAlign != aNone) VAlign = Spec.ColVAlign;
  return StartsColGroup;
}

void TTableReader::ApplyCellDefaults(TnzoHtProperties& L, TElemSymb CellSy,
                                     bool StartsColGroup) const {
  if (VarStr(L.Props[TextAlign]) == u"none") {
    if (CellSy == THSy)
      L.Assign(ThtVariant(htString(u"center")), TextAlign);
    else
      L.Assign(
          ThtVariant(htString(VarStr(L.Props[TextDirection]) == u"rtl" ? u"right" : u"left")),
          TextAlign);
  }
  // Border styles from the table's rules, only where nothing set them.
  auto RuleStyles = [&L](ThtBorderStyle Top, ThtBorderStyle Bottom, ThtBorderStyle Left,
                         ThtBorderStyle Right) {
    L.SetPropertyDefault(BorderTopStyle, ThtVariant(int32_t(Top)));
    L.SetPropertyDefault(BorderBottomStyle, ThtVariant(int32_t(Bottom)));
    L.SetPropertyDefault(BorderLeftStyle, ThtVariant(int32_t(Left)));
    L.SetPropertyDefault(BorderRightStyle, ThtVariant(int32_t(Right)));
  };
  switch (Table->Rules) {
    case trRows:
      RuleStyles(bssSolid, bssSolid, bssNone, bssNone);
      break;
    case trGroups:
      // Lines between row groups and between column groups: the first row of a group after
      // another draws its top, the first column of a later column group its left.
      RuleStyles(RowStartsGroup ? bssSolid : bssNone, bssNone,
                 StartsColGroup ? bssSolid : bssNone, bssNone);
      break;
    case trCols:
      RuleStyles(bssNone, bssNone, bssSolid, bssSolid);
      break;
    case trAll:
      // The table's own style, with inset and outset turned round.
      for (ThtPropertyIndex I :
           {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle}) {
        int S = bssInset;
        if (SlotBorderStyle(TB->MargArrayO[I], S)) {
          if (S == bssInset)
            S = bssOutset;
          else if (S == bssOutset)
            S = bssInset;
        }
        L.SetPropertyDefault(I, ThtVariant(int32_t(S)));
      }
      break;
    default:
      break;
  }
  const int Width = Table->BorderWidth < 1 && !Table->RulesGiven ? 3 : 1;
  for (ThtPropertyIndex I : {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth})
    if (VarIsIntNull(L.Props[I])) L.Props[I] = ThtVariant(int32_t(Width));
  for (ThtPropertyIndex I : {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor})
    if (VarIsIntNull(L.Props[I])) L.Props[I] = VarFromColor(Table->BorderColor);
}

void TTableReader::ReadOutsideCells() {
  TnzoHtCellBasic* Save = P.SectionList;
  P.SectionList = OuterCell;
  P.DoBody(CellTermSet());
  P.FlushSection();
  P.SectionList = Save;
}

void TTableReader::PopTo(int Index) {
  while (P.PropStackIndex() > Index) P.PopProp();
}

void TTableReader::FinishCell() {
  if (!P.SectionList) return;
  if (P.Section) {
    if (!P.Section->BuffS.empty()) {
      P.FlushSection();
    } else {
      P.Section->CheckFree();
      P.Section.reset();
    }
  }
  P.Section.reset();
  if (Cell && P.SectionList == Cell->Cell()) {
    P.SectionList->CheckLastBottomMargin();
    P.SectionList->DropQuirkyMargins();
    TnzoHtCellObj* C = Cell.get();
    if (Row) Row->Add(std::move(Cell));
    if (CellManager) CellManager->AddCell(RowsRead(), C);
    Cell.reset();
  }
  P.SectionList = nullptr;
}

void TTableReader::FinishRow() {
  if (P.InHref) P.DoAEnd();
  if (!Row) return;
  FinishCell();
  if (RowDisplay == pdNone) {
    Row.reset();
  } else {
    Row->RowType = RowType;
    if (RowType == TFoot)
      FooterRows.push_back(std::move(Row));
    else
      Table->Rows.Add(std::move(Row));
  }
  Row.reset();
  PopTo(RowBase);
}

void TTableReader::FinishContent() {
  if (P.InHref) P.DoAEnd();
  FinishCell();
  FinishRow();
  PopTo(GroupBase);
  for (auto& R : FooterRows) Table->Rows.Add(std::move(R));
  FooterRows.clear();
  if (TB->RTL) Table->Rows.RTLSwap();
}

void TTableReader::PlaceTable() {
  Placed = true;
  P.SectionList = OuterCell;
  if (CaptionBlock) {
    TnzoHtTableAndCaptionBlock* W = Wrapper.get();
    W->TopCaption = TopCaption;
    W->SetCaptionBlock(CaptionBlock.get());
    for (TnzoHtBlock* B : {CaptionBlock.get(), static_cast<TnzoHtBlock*>(TB)}) {
      B->SetOwnerCell(W->MyCell.get());
      B->SetOwnerBlock(W);
    }
    if (TopCaption) {
      W->MyCell->AddItem(std::move(CaptionBlock));
      W->MyCell->AddItem(std::move(TableBlock));
    } else {
      W->MyCell->AddItem(std::move(TableBlock));
      W->MyCell->AddItem(std::move(CaptionBlock));
    }
    OuterCell->Add(std::move(Wrapper), P.TagIndex);
  } else {
    Wrapper->CancelUsage();
    Wrapper.reset();
    OuterCell->Add(std::move(TableBlock), P.TagIndex);
  }
  P.PopAProp(TableSy);
  P.SetNoBreak(SaveNoBreak);
  P.ListLevel = SaveListLevel;
  CellManager.reset();
  FooterRows.clear();
}

}  // namespace

void TnzoHtmlParser::DoTable() {
  if (TableLevel >= MaxTableNesting || NestingTooDeep() || !SectionList) {
    // Too deep: the tag is ignored and what follows is read by the enclosing routine.
    Next();
    return;
  }
  TTableReader(*this).Read();
}

}  // namespace pagivo
