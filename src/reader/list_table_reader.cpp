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
  const size_t Cols = Table && Table->ColSpecs() ? Table->ColSpecs()->size() : 0;
  if (FCoveredTo.size() < Cols) FCoveredTo.resize(Cols, -1);
}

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

bool InRange(TElemSymb S, TElemSymb Lo, TElemSymb Hi) { return S >= Lo && S <= Hi; }

bool IsListEnd(TElemSymb S) {
  return S == OLEndSy || S == ULEndSy || S == DirEndSy || S == MenuEndSy || S == DLEndSy;
}

bool IsListStart(TElemSymb S) {
  return S == OLSy || S == ULSy || S == DirSy || S == MenuSy || S == DLSy;
}

// Symbols both list routines hand to DoCommonSy.
bool IsCommonContent(TElemSymb S) {
  switch (S) {
    case StringSy: case StyleSy: case StyleEndSy: case ScriptSy: case BaseFontSy: case BRSy:
    case ImageSy: case PanelSy: case IFrameSy: case IFrameEndSy: case ProgressSy:
    case ProgressEndSy: case MeterSy: case MeterEndSy: case MapSy: case PageSy: case ObjectSy:
    case ObjectEndSy: case LabelSy: case LabelEndSy: case TextAreaSy: case SelectSy:
    case ButtonSy: case ButtonEndSy: case InputSy: case TextAreaEndSy:
      return true;
    default:
      return false;
  }
}

bool IsListContent(TElemSymb S) {
  return IsCommonContent(S) || S == HRSy || InRange(S, SpanSy, DfnEndSy) || S == MarkSy ||
         S == TimeSy || S == MarkEndSy || S == TimeEndSy || S == ASy || S == AEndSy ||
         InRange(S, H1Sy, H6EndSy) || S == PreSy || S == PreEndSy || S == TableSy;
}

bool IsItemContent(TElemSymb S) {
  return IsCommonContent(S) || S == ScriptEndSy || InRange(S, SpanSy, AEndSy) ||
         InRange(S, H1Sy, H6Sy);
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
    if (const TnzoHtAttribute* A = FindAttr(Attributes.get(), StartSy))
      Number = A->Value < 0 ? 1 : A->Value;
    if (const TnzoHtAttribute* A = FindAttr(Attributes.get(), TypeSy))
      if (!A->Name.empty()) IndexType = A->Name[0];
  } else if (Sym == ULSy) {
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
  const bool Counted = Sym != AddressSy;
  if (Counted) ++ListLevel;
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
      if (!TermSet.Contains(Sy)) Next();
    } else if (Sy == LISy || Sy == DDSy || Sy == DTSy) {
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

// The state of one table being read.
struct TTableRead {
  TnzoHtCellBasic* OuterCell = nullptr;
  bool SaveNoBreak = false;
  int SaveListLevel = 0;
  std::unique_ptr<TnzoHtTableBlock> TableBlock;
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
  // The rows finished so far, footer rows included: the column slots count rows in reading
  // order, so the rows of a tfoot do not all land on one slot row.
  int RowsRead() const { return Table->Rows.Count() + static_cast<int>(FooterRows.size()); }
};

}  // namespace

void TnzoHtmlParser::DoTable() {
  if (TableLevel >= MaxTableNesting || NestingTooDeep() || !SectionList) {
    // Too deep: the tag is ignored and what follows is read by the enclosing routine.
    Next();
    return;
  }
  TNesting Level(BlockLevel);
  ++TableLevel;
  if (InHref) DoAEnd();
  FlushSection();
  Section.reset();
  TTableRead T;
  T.OuterCell = SectionList;
  T.SaveNoBreak = FNoBreak;
  T.SaveListLevel = ListLevel;
  SectionList = nullptr;

  ThtJustify Justify = NoJustify;
  if (TnzoHtProperties* L = Last()) {
    const htString& A = VarStr(L->Props[TextAlign]);
    if (A == u"center")
      Justify = Centered;
    else if (A == u"right")
      Justify = Right;
  }

  auto PopTo = [&](int Index) {
    while (PropStackIndex() > Index) PopProp();
  };
  auto FinishCell = [&] {
    if (!SectionList) return;
    if (Section) {
      if (!Section->BuffS.empty()) {
        FlushSection();
      } else {
        Section->CheckFree();
        Section.reset();
      }
    }
    Section.reset();
    if (T.Cell && SectionList == T.Cell->Cell()) {
      SectionList->CheckLastBottomMargin();
      SectionList->DropQuirkyMargins();
      TnzoHtCellObj* C = T.Cell.get();
      if (T.Row) T.Row->Add(std::move(T.Cell));
      if (T.CellManager) T.CellManager->AddCell(T.RowsRead(), C);
      T.Cell.reset();
    }
    SectionList = nullptr;
  };
  auto FinishRow = [&] {
    if (InHref) DoAEnd();
    if (!T.Row) return;
    FinishCell();
    if (T.RowDisplay == pdNone) {
      T.Row.reset();
    } else {
      T.Row->RowType = T.RowType;
      if (T.RowType == TFoot)
        T.FooterRows.push_back(std::move(T.Row));
      else
        T.Table->Rows.Add(std::move(T.Row));
    }
    T.Row.reset();
    PopTo(T.RowBase);
  };
  // Places what was built in the enclosing cell and restores the state of the enclosing
  // content; also run when reading the table fails.
  auto PlaceTable = [&] {
    SectionList = T.OuterCell;
    if (T.CaptionBlock) {
      TnzoHtTableAndCaptionBlock* W = T.Wrapper.get();
      W->TopCaption = T.TopCaption;
      W->SetCaptionBlock(T.CaptionBlock.get());
      TnzoHtBlock* Cap = T.CaptionBlock.get();
      TnzoHtTableBlock* TB = T.TableBlock.get();
      for (TnzoHtBlock* B : {Cap, static_cast<TnzoHtBlock*>(TB)}) {
        B->SetOwnerCell(W->MyCell.get());
        B->SetOwnerBlock(W);
      }
      if (T.TopCaption) {
        W->MyCell->AddItem(std::move(T.CaptionBlock));
        W->MyCell->AddItem(std::move(T.TableBlock));
      } else {
        W->MyCell->AddItem(std::move(T.TableBlock));
        W->MyCell->AddItem(std::move(T.CaptionBlock));
      }
      T.OuterCell->Add(std::move(T.Wrapper), TagIndex);
    } else {
      T.Wrapper->CancelUsage();
      T.Wrapper.reset();
      T.OuterCell->Add(std::move(T.TableBlock), TagIndex);
    }
    PopAProp(TableSy);
    SetNoBreak(T.SaveNoBreak);
    ListLevel = T.SaveListLevel;
    T.CellManager.reset();
    T.FooterRows.clear();
  };

  PushNewProp(TableSy, Attributes.get());
  T.TableBlock =
      std::make_unique<TnzoHtTableBlock>(T.OuterCell, Attributes.get(), Last(), TableLevel);
  TnzoHtTableBlock* TB = T.TableBlock.get();
  if (TB->Justify != Centered && TB->Floating() != aLeft && TB->Floating() != aRight)
    TB->Justify = Justify;
  T.Table = TB->Table;
  TB->MyCell->AddItem(std::move(TB->OwnTable));
  T.Wrapper =
      std::make_unique<TnzoHtTableAndCaptionBlock>(T.OuterCell, Attributes.get(), Last(), TB);
  T.RowBase = PropStackIndex();
  T.GroupBase = PropStackIndex();
  TnzoHtmlTable* Table = T.Table;

  try {
    Next();
    for (bool Done = false; !Done;) {
      switch (Sy) {
        case EofSy:
        case TableEndSy:
        case CaptionEndSy:
          Done = true;
          break;
        case ColGroupSy:
        case ColSy: {
          const bool Take = T.NoCellYet;
          if (Take && Table->ColSpecs() && !Table->ColSpecs()->empty())
            T.ColGroupStarts.push_back(static_cast<int>(Table->ColSpecs()->size()));
          TSpecWidth GWidth;
          ThtAlignmentStyle GVAlign = aNone;
          htString GAlign;
          int GSpan = 1;
          // A CSS width of the column or column group (its rules and style attribute) over
          // its width attribute, where table widths are laid out as browsers do.
          auto StyleWidth = [&](TElemSymb Sym, TSpecWidth& W) {
            if (!Document->Rules().BrowserTableWidths) return;
            PushNewProp(Sym, Attributes.get());
            TnzoHtProperties* P = Last();
            const ThtVariant& V = P->Props[piWidth];
            if (VarIsStr(V) && !VarStr(V).empty() && VarStr(V) != u"auto") {
              const htString& S = VarStr(V);
              if (S.back() == u'%') {
                const int Tenths = LengthConv(S, false, 1000, 0, 0, -1);
                if (Tenths >= 0) W = SpecWidth(std::min(Tenths, 1000), wtPercent);
              } else {
                const int Px = LengthConv(S, false, 0, P->GetEmSize(), P->GetExSize(), -1);
                if (Px >= 0) W = SpecWidth(Px, wtAbsolute);
              }
            }
            PopProp();
          };
          if (Sy == ColGroupSy) {
            if (Take) {
              ReadColumnAttributes(Attributes.get(), GWidth, GVAlign, GAlign, GSpan);
              StyleWidth(ColGroupSy, GWidth);
            }
            SkipWhiteSpace();
            Next();
          }
          if (Sy == ColSy) {
            while (Sy == ColSy) {
              if (Take) {
                TSpecWidth W = GWidth;
                ThtAlignmentStyle VA = GVAlign;
                htString A = GAlign;
                int Span = 1;
                ReadColumnAttributes(Attributes.get(), W, VA, A, Span);
                StyleWidth(ColSy, W);
                Table->DoColumns(Span, W, VA, A);
              }
              SkipWhiteSpace();
              Next();
            }
          } else if (Take) {
            Table->DoColumns(GSpan, GWidth, GVAlign, GAlign);
          }
          if (Sy == ColGroupEndSy) Next();
          if (!T.CellManager && Table->ColSpecs() && !Table->ColSpecs()->empty())
            T.CellManager = std::make_unique<TCellManager>(Table);
          break;
        }
        case CaptionSy: {
          if (InHref) DoAEnd();
          SetNoBreak(false);
          FinishCell();
          if (const TnzoHtAttribute* A = FindAttr(Attributes.get(), AlignSy))
            T.TopCaption = htLowerCase(htTrim(A->Name)) != u"bottom";
          PushNewProp(CaptionSy, Attributes.get());
          if (!T.CaptionBlock)
            T.CaptionBlock =
                std::make_unique<TnzoHtBlock>(T.OuterCell, Attributes.get(), Last());
          SectionList = T.CaptionBlock->MyCell.get();
          Next();
          DoBody(CellTermSet());
          FlushSection();
          PopAProp(CaptionSy);
          Section.reset();
          SectionList = nullptr;
          if (Sy == CaptionEndSy) Next();
          break;
        }
        case THeadSy:
        case TBodySy:
        case TFootSy:
        case THeadEndSy:
        case TBodyEndSy:
        case TFootEndSy:
          FinishRow();
          PopTo(T.GroupBase);
          T.GroupBase = PropStackIndex();
          T.NewRowGroup = true;
          if (Sy == THeadSy) {
            if (Table->Rows.Count() > 0) {
              T.RowType = TBody;  // a late thead is read as body
            } else {
              T.RowType = THead;
              PushNewProp(THeadSy, Attributes.get());
            }
          } else if (Sy == TBodySy) {
            T.RowType = TBody;
            PushNewProp(TBodySy, Attributes.get());
          } else if (Sy == TFootSy) {
            T.RowType = TFoot;
            PushNewProp(TFootSy, Attributes.get());
          } else {
            T.RowType = TBody;
          }
          Next();
          break;
        case TRSy:
          FinishRow();
          T.RowStartsGroup = T.NewRowGroup && T.RowsRead() > 0;
          T.NewRowGroup = false;
          T.RowBase = PropStackIndex();
          PushNewProp(TRSy, Attributes.get());
          T.RowDisplay = Last()->GetDisplay();
          CheckForAlign();
          CheckForDirection();
          T.Row = std::make_unique<TnzoHtCellList>(Attributes.get(), Last());
          T.RowVAlign = VAlignOf(Attributes.get(), aMiddle);
          Next();
          break;
        case TREndSy:
          FinishRow();
          Next();
          break;
        case THSy:
        case TDSy: {
          const TElemSymb CellSy = Sy;
          T.NoCellYet = false;
          if (InHref) DoAEnd();
          ListLevel = 0;
          if (T.Row) {
            FinishCell();
            PopTo(T.RowBase + 1);
          } else {
            T.RowVAlign = aMiddle;
            T.RowStartsGroup = T.NewRowGroup && T.RowsRead() > 0;
            T.NewRowGroup = false;
            T.RowBase = PropStackIndex();
            PushNewProp(TRSy, nullptr);
            T.RowDisplay = Last()->GetDisplay();
            T.Row = std::make_unique<TnzoHtCellList>(nullptr, Last());
          }
          PushNewProp(CellSy, Attributes.get());
          TnzoHtProperties* L = Last();
          ThtAlignmentStyle VAlign = VAlignOf(Attributes.get(), T.RowVAlign);
          bool StartsColGroup = false;
          if (T.CellManager) {
            const int K = T.CellManager->FindColNum(T.RowsRead());
            StartsColGroup = std::find(T.ColGroupStarts.begin(), T.ColGroupStarts.end(), K) != T.ColGroupStarts.end();
            if (K >= 0 && Table->ColSpecs() && K < static_cast<int>(Table->ColSpecs()->size())) {
              const TnzoHtColSpec& Spec = (*Table->ColSpecs())[K];
              if (!Spec.ColAlign.empty()) L->Assign(ThtVariant(Spec.ColAlign), TextAlign);
              if (Spec.ColVAlign != aNone) VAlign = Spec.ColVAlign;
            }
          }
          CheckForAlign();
          CheckForDirection();
          if (VarStr(L->Props[TextAlign]) == u"none") {
            if (CellSy == THSy)
              L->Assign(ThtVariant(htString(u"center")), TextAlign);
            else
              L->Assign(ThtVariant(htString(VarStr(L->Props[TextDirection]) == u"rtl"
                                                ? u"right"
                                                : u"left")),
                        TextAlign);
          }
          // Border styles from the table's rules, only where nothing set them.
          static constexpr ThtPropertyIndex Styles[4] = {BorderLeftStyle, BorderTopStyle,
                                                         BorderRightStyle, BorderBottomStyle};
          switch (Table->Rules) {
            case trRows:
              L->SetPropertyDefault(BorderTopStyle, ThtVariant(int32_t(bssSolid)));
              L->SetPropertyDefault(BorderBottomStyle, ThtVariant(int32_t(bssSolid)));
              L->SetPropertyDefault(BorderLeftStyle, ThtVariant(int32_t(bssNone)));
              L->SetPropertyDefault(BorderRightStyle, ThtVariant(int32_t(bssNone)));
              break;
            case trGroups:
              // Lines between row groups and between column groups: the first row of a group
              // after another draws its top, the first column of a later column group its left.
              L->SetPropertyDefault(BorderTopStyle, ThtVariant(int32_t(T.RowStartsGroup ? bssSolid : bssNone)));
              L->SetPropertyDefault(BorderBottomStyle, ThtVariant(int32_t(bssNone)));
              L->SetPropertyDefault(BorderLeftStyle, ThtVariant(int32_t(StartsColGroup ? bssSolid : bssNone)));
              L->SetPropertyDefault(BorderRightStyle, ThtVariant(int32_t(bssNone)));
              break;
            case trCols:
              L->SetPropertyDefault(BorderTopStyle, ThtVariant(int32_t(bssNone)));
              L->SetPropertyDefault(BorderBottomStyle, ThtVariant(int32_t(bssNone)));
              L->SetPropertyDefault(BorderLeftStyle, ThtVariant(int32_t(bssSolid)));
              L->SetPropertyDefault(BorderRightStyle, ThtVariant(int32_t(bssSolid)));
              break;
            case trAll:
              for (ThtPropertyIndex I : Styles) {
                int S = bssInset;
                if (SlotBorderStyle(TB->MargArrayO[I], S)) {
                  if (S == bssInset)
                    S = bssOutset;
                  else if (S == bssOutset)
                    S = bssInset;
                }
                L->SetPropertyDefault(I, ThtVariant(int32_t(S)));
              }
              break;
            default:
              break;
          }
          for (ThtPropertyIndex I :
               {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth})
            if (VarIsIntNull(L->Props[I]))
              L->Props[I] = ThtVariant(int32_t(Table->BorderWidth < 1 && !Table->RulesGiven ? 3 : 1));
          for (ThtPropertyIndex I :
               {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor})
            if (VarIsIntNull(L->Props[I])) L->Props[I] = VarFromColor(Table->BorderColor);

          T.Cell = std::make_unique<TnzoHtCellObj>(TB, VAlign, Attributes.get(), L);
          SectionList = T.Cell->Cell();
          const TSpecWidth& W = T.Cell->SpecWd();
          if (W.Value != 0 && W.VType == wtAbsolute)
            SetNoBreak(false);
          else if (FindAttr(Attributes.get(), NoWrapSy))
            SetNoBreak(true);
          else
            SetNoBreak(VarStr(L->Props[piWhiteSpace]) == u"nowrap");
          OpenSection(Attributes.get(), true);
          SkipWhiteSpace();
          Next();
          DoBody(CellTermSet());
          break;
        }
        case THEndSy:
        case TDEndSy:
          FinishCell();
          Next();
          break;
        default:
          if ((Sy == StringSy && LCToken.S() == u" ") || Sy == CommandSy) {
            Next();
          } else {
            // Content outside any cell goes ahead of the table in the enclosing cell.
            TnzoHtCellBasic* Save = SectionList;
            SectionList = T.OuterCell;
            DoBody(CellTermSet());
            FlushSection();
            SectionList = Save;
          }
          break;
      }
    }
    if (InHref) DoAEnd();
    FinishCell();
    FinishRow();
    PopTo(T.GroupBase);
    for (auto& R : T.FooterRows) Table->Rows.Add(std::move(R));
    T.FooterRows.clear();
    if (TB->RTL) Table->Rows.RTLSwap();
  } catch (...) {
    // The partial table stays in the document; the open section may belong to a cell that
    // is not kept.
    if (Section) {
      Section->CheckFree();
      Section.reset();
    }
    PlaceTable();
    --TableLevel;
    throw;
  }
  PlaceTable();
  Next();
  --TableLevel;
}

}  // namespace pagivo
