/*
 * Builds, lays out and paints block boxes. Construction reads the style and joins vertical margins
 * with earlier siblings; once the content is complete, the nested step joins them with the
 * children's. Layout turns the stored lengths into pixels in MargArray, finds the width, places
 * the box, lays out its cell and derives the heights that painting relies on. Painting walks the
 * children in z-order and can skip those outside the painted band, using an index that is rebuilt
 * after a new layout. Floats and line edges are tracked in an indent manager, shared in the flow
 * and private outside it.
 */
#include "layout/block.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <typeinfo>

#include "common/strings.h"
#include "layout/borders.h"
#include "layout/box_decor.h"
#include "layout/document.h"
#include "layout/section.h"
#include "platform/canvas.h"
#include "platform/region.h"
#include "resources/image_cache.h"
#include "style/length_conv.h"
#include "style/properties.h"

namespace pagivo {

// Two margins of one sign give the one further from zero, mixed signs are added: 20 and 10 give
// 20, -5 and -10 give -10, 20 and -5 give 15.
int CollapseMargins(int A, int B) {
  if (A >= 0 && B >= 0) return std::max(A, B);
  if (A < 0 && B < 0) return std::min(A, B);
  return A + B;
}

// Works on runs of neighbouring array entries, so it depends on the order of the property indices:
// a property inserted into one of these runs gets that run's limits.
void ClampBoxLengths(ThtMarginArray& M) {
  auto Clamp = [&](int From, int To, int Low) {
    for (int I = From; I <= To; ++I) {
      int& V = M[I];
      // Markers must come through unchanged, because later code recognises auto by comparing for
      // the exact value.
      if (V == IntNullMarker || V == AutoMarker || V == ParagraphMarginMarker) continue;
      V = std::clamp(V, Low, MaxBoxLength);
    }
  };
  Clamp(piMinHeight, piMaxWidth, -MaxBoxLength);
  Clamp(MarginTop, MarginLeft, -MaxBoxLength);
  // Paddings and borders are never below zero: they would turn the box inside out.
  Clamp(PaddingTop, BorderLeftWidth, 0);
  Clamp(piWidth, piLeft, -MaxBoxLength);
}

namespace {

// A converted value, with auto counted as 0.
int NoAuto(int V) { return V == AutoMarker || V == IntNullMarker ? 0 : V; }

bool IsAutoValue(int V) { return V == AutoMarker; }

}  // namespace

// ---- construction ---------------------------------------------------------------------------

TnzoHtBlock::TnzoHtBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                         const TnzoHtProperties* Prop)
    : TnzoHtBlockBase(Parent, 0, Attributes, Prop) {
  Init(Prop, true);
}

// The tag argument just selects this overload. The joining with earlier siblings is left out, so
// at construction the vertical margins stay at the zeros Init writes.
TnzoHtBlock::TnzoHtBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                         const TnzoHtProperties* Prop, TNoCollapse)
    : TnzoHtBlockBase(Parent, 0, Attributes, Prop) {
  Init(Prop, false);
}

void TnzoHtBlock::Init(const TnzoHtProperties* Prop, bool Collapse) {
  // The cell comes first: the background picture is made for it and the indent manager is hung on
  // it further down.
  MyCell = std::make_unique<TnzoHtBlockCell>(FDocument, this);
  for (int I = LowMarginIndex; I <= HighMarginIndex; ++I) MargArray[I] = 0;
  // Zero would be a real colour, so "no colour" needs clNone, which DrawBlock tests before it
  // fills.
  for (int I : {int(ThtPropertyIndex::BackgroundColor), int(BorderTopColor), int(BorderRightColor),
                int(BorderBottomColor), int(BorderLeftColor)})
    MargArray[I] = static_cast<int>(clNone);
  // Zero is a valid width or offset, so these start as auto instead.
  MargArray[piWidth] = MargArray[piLeft] = MargArray[piTop] = MargArray[piRight] =
      MargArray[piBottom] = AutoMarker;
  MargArrayO = ThtSharedVMargins::Of(FProperties);
  TnzoHtProperties* P = FProperties;
  if (P) {
    HasBorderStyle = P->HasBorderStyle();
    const ThtVariant& C = P->Props[Color];
    FGColor = VarIsInt(C) ? VarToColor(C) : clNone;
    BlockTitle = P->PropTitle;
    htString URL;
    // The body is left out because its picture is handed to the document by TnzoHtBodyBlock.
    if (P->GetBackgroundImage(URL) && !URL.empty() && Symbol() != BodySy) {
      BGImageURL = URL;
      if (FDocument) BGImage = FDocument->Services().MakeBackgroundImage(MyCell.get(), URL);
      P->GetBackgroundPos(FEmSize, FExSize, PRec);
    }
    Visibility = P->GetVisibility();
    Decor = TBoxDecor::Read(*P, FEmSize, FExSize);
    P->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
    if (FPositioning != posStatic) {
      // Ten steps a level, with the level cut so the product stays an int.
      ZIndex = 10 * std::clamp(P->GetZIndex(), INT_MIN / 10, INT_MAX / 10);
      // Levels are ten apart, so 1 lies above ordinary content at 0 and below level 1, which is
      // stored as 10. An absolute box without a level thus paints over its static siblings.
      if (FPositioning == posAbsolute && ZIndex == 0) ZIndex = 1;
    }
    if (IsFloating() && ZIndex == 0) ZIndex = 1;
  }
  // With a manager of its own, the floats and indents inside such a block do not disturb the lines
  // around it. The cell holds a plain pointer; MyIMgr owns the object.
  if (!IsInFlow()) {
    MyIMgr = std::make_unique<TnzoHtIndentManager>();
    MyCell->IMgr = MyIMgr.get();
  }
  // Needs the shared lengths, display and positioning set above. HideOverflow and Justify are not
  // filled in yet, and this step must not come to depend on them.
  if (Collapse) CollapseAdjoiningMargins();
  if (P) {
    HideOverflow = P->IsOverflowHidden();
    RTL = VarIsStrEqual(P->Props[TextDirection], u"rtl");
    // An absent alignment follows the text direction, so RTL has to be read first. Values other
    // than right and center, such as justify, end up as Left.
    const htString Align = htLowerCase(htTrim(VarStr(P->Props[TextAlign])));
    if (Align.empty())
      Justify = RTL ? Right : Left;
    else if (Align == u"right")
      Justify = Right;
    else if (Align == u"center")
      Justify = Centered;
    else
      Justify = Left;
  }
}

// The margins are copied in their already joined state and no joining runs here; doing it again
// would apply it twice.
TnzoHtBlock::TnzoHtBlock(TnzoHtCellBasic* Parent, const TnzoHtBlock& Source)
    : TnzoHtBlockBase(Parent, Source),
      MargArrayO(Source.MargArrayO),
      BGImageURL(Source.BGImageURL),
      Decor(Source.Decor),
      BlockTitle(Source.BlockTitle),
      MargArray(Source.MargArray),
      FGColor(Source.FGColor),
      HasBorderStyle(Source.HasBorderStyle),
      PRec(Source.PRec),
      Visibility(Source.Visibility),
      TopAuto(Source.TopAuto),
      BottomAuto(Source.BottomAuto),
      BreakBefore(Source.BreakBefore),
      BreakAfter(Source.BreakAfter),
      KeepIntact(Source.KeepIntact),
      HideOverflow(Source.HideOverflow),
      Justify(Source.Justify),
      RTL(Source.RTL),
      Converted(Source.Converted),
      CollapsedThrough(Source.CollapsedThrough),
      NoMask(Source.NoMask) {
  MyCell = std::make_unique<TnzoHtBlockCell>(FDocument, this);
  TNestingGuard Guard;
  // Below the nesting limit the copy is left with an empty cell rather than recursing further.
  if (!Guard.TooDeep()) MyCell->CopyItems(*Source.MyCell);
  // The source's manager belongs to the source, so an out-of-flow copy gets a new one.
  if (!IsInFlow()) {
    MyIMgr = std::make_unique<TnzoHtIndentManager>();
    MyCell->IMgr = MyIMgr.get();
  }
  if (Source.BGImage && FDocument && FDocument->PrintTableBackground)
    BGImage = Source.BGImage->Clone(MyCell.get());
}

// DrawList holds plain pointers to the cell's children. The cell lets go of its manager here so it
// does not matter which of the two members is destroyed first.
TnzoHtBlock::~TnzoHtBlock() {
  DrawList.clear();
  if (MyCell) MyCell->IMgr = nullptr;
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtBlock>(Parent, *this);
}

// Overridden so a copied list item keeps its class; the inherited version would produce a plain
// TnzoHtBlock.
std::unique_ptr<TnzoHtSectionBase> TnzoHtListBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtListBlock>(Parent, *this);
}

// ---- margins at build time ------------------------------------------------------------------

namespace {

// Inline content that takes no room between blocks: white space only, or an inline element
// with nothing in it (an empty anchor), neither preformatted nor clearing.
bool TakesNoRoom(TnzoHtSectionBase* S) {
  auto* T = dynamic_cast<TnzoHtSection*>(S);
  return T && T->IsBlankText() && T->Clearing() == clrNone && T->WhiteSpaceStyle != wsPre &&
         T->WhiteSpaceStyle != wsPreWrap && T->WhiteSpaceStyle != wsPreLine;
}

}  // namespace

// Chooses between the two margin schemes below. A block without a document uses the older one.
bool TnzoHtBlock::CssMarginCollapse() const {
  return FDocument && FDocument->Rules().CssMarginCollapse;
}

// A block of this kind keeps its children's margins inside itself; CollapseNestedMarginsCss asks
// before it passes a child's margin outwards.
bool TnzoHtBlock::EstablishesContext() const {
  return !IsInFlow() || HideOverflow || FDisplay == pdInlineBlock ||
         FDisplay == pdTableCell || IsTableBlock();
}

// Converts the stored vertical margins, then joins the top one with what comes before. Under the
// CSS rules that is left to CollapseWithPreviousSibling; otherwise the rest of this method does it
// and keeps the joined margin on the later block, not the earlier one.
void TnzoHtBlock::CollapseAdjoiningMargins() {
  // No container size reaches this method, so the conversion works from a fixed base of 100 by
  // 100.
  ThtConvData CD = ConvData(100, 100, FEmSize, FExSize, GetBorderWidth(), 0);
  ConvVertMargins(MargArrayO, CD, MargArray);
  ClampBoxLengths(MargArray);
  TopAuto = CD.IsAutoParagraph.Contains(MarginTop);
  BottomAuto = CD.IsAutoParagraph.Contains(MarginBottom);
  // Asked of the stored value, since the converted number no longer shows where the margin came
  // from.
  QuirkyTop = IsQuirkyMargin(MargArrayO[MarginTop]);
  QuirkyBottom = IsQuirkyMargin(MargArrayO[MarginBottom]);
  if (CssMarginCollapse()) {
    CollapseWithPreviousSibling();
    return;
  }
  // Top padding or a top border separates the margin from what is above, so nothing is joined.
  if (MargArray[PaddingTop] != 0 || MargArray[BorderTopWidth] != 0) return;
  if (FPositioning == posAbsolute) {
    if (TopAuto) MargArray[MarginTop] = 0;
    return;
  }
  if (IsFloating() || FDisplay == pdNone) return;

  // Looks backwards for the nearest sibling that counts; undisplayed items and absolute blocks are
  // passed over. The search starts at the owner's last item, as this block has not been added yet.
  TnzoHtSectionBase* Prev = nullptr;
  if (FOwnerCell)
    for (int I = FOwnerCell->Count() - 1; I >= 0; --I) {
      TnzoHtSectionBase* S = FOwnerCell->Items(I);
      if (S->Display() == pdNone) continue;
      if (auto* B = dynamic_cast<TnzoHtBlock*>(S); B && B->Positioning() == posAbsolute) continue;
      Prev = S;
      break;
    }
  if (!Prev) {
    // A first child in the body keeps only what exceeds the body's own margin: 20 against 8 leaves
    // 12, 5 against 8 leaves 0. In other parents an automatic paragraph margin is dropped and an
    // explicit one stays.
    if (FOwnerBlock && FOwnerBlock->Symbol() == BodySy)
      MargArray[MarginTop] =
          std::max(0, MargArray[MarginTop] - FOwnerBlock->MargArray[MarginTop]);
    else if (TopAuto)
      MargArray[MarginTop] = 0;
    return;
  }
  auto* PB = dynamic_cast<TnzoHtBlock*>(Prev);
  if (PB && PB->IsTableBlock() && PB->IsFloating() &&
      TopAuto) {
    MargArray[MarginTop] = 0;
  } else if (PB) {
    // A positioned predecessor keeps its own bottom margin, and this block its top one.
    if (PB->Positioning() != posStatic) return;
    // The joined gap moves wholly to this block: a bottom of 16 above a top of 10 becomes 0 and
    // 16.
    MargArray[MarginTop] = CollapseMargins(PB->MargArray[MarginBottom], MargArray[MarginTop]);
    PB->MargArray[MarginBottom] = 0;
  } else if (FOwnerBlock && FOwnerBlock->Symbol() == LISy && TopAuto &&
             (Symbol() == OLSy || Symbol() == ULSy)) {
    // A list that follows text directly inside a list item starts without its automatic gap.
    MargArray[MarginTop] = 0;
  }
}

// Returns the nearest item before index Before that takes part in the flow, or null. The result
// may be a text section, so callers have to check for a block themselves.
TnzoHtSectionBase* TnzoHtBlock::PreviousInFlow(int Before) const {
  if (!FOwnerCell) return nullptr;
  for (int I = Before - 1; I >= 0; --I) {
    TnzoHtSectionBase* S = FOwnerCell->Items(I);
    if (S->Display() == pdNone || TakesNoRoom(S)) continue;
    // A collapsed-through block has already given its margins to an earlier one, so the search
    // looks past it to find where they went.
    if (auto* B = dynamic_cast<TnzoHtBlock*>(S);
        B && (!B->IsInFlow() || B->CollapsedThrough))
      continue;
    return S;
  }
  return nullptr;
}

// Runs from the constructor and again from CollapseNestedMarginsCss. Where the first call finds an
// earlier block it leaves this top margin at 0, so the second adds just what a first child has
// contributed since.
void TnzoHtBlock::CollapseWithPreviousSibling() {
  if (!IsInFlow() || FDisplay == pdNone) return;
  // From the constructor this block is not among its owner's items yet; when its content is
  // complete it is, and a top margin its first child gave it meets the sibling's then.
  int Before = FOwnerCell ? FOwnerCell->Count() : 0;
  if (Before > 0 && FOwnerCell->Items(Before - 1) == this) --Before;
  TnzoHtSectionBase* Prev = PreviousInFlow(Before);
  // A first child's margin meets its parent's when the parent is complete (and the body's
  // when the document is).
  if (!Prev) return;
  auto* PB = dynamic_cast<TnzoHtBlock*>(Prev);
  if (!PB) return;  // text stands between the two
  // The joined margin stays below the earlier block, so that what is positioned in between
  // from its static place starts below it too.
  PB->MargArray[MarginBottom] = CollapseMargins(PB->MargArray[MarginBottom], MargArray[MarginTop]);
  // Must become 0 or the gap would count twice: a bottom of 10 and a top of 20 leave 20 on the
  // earlier block and nothing here.
  MargArray[MarginTop] = 0;
}

// Expects the block's content to be complete, since it works from the first and last child that
// count. The body, a block with nothing in the flow and an ordinary block are handled in turn, and
// the first two return early.
void TnzoHtBlock::CollapseNestedMarginsCss() {
  auto Skipped = [](TnzoHtSectionBase* S) {
    if (S->Display() == pdNone || TakesNoRoom(S)) return true;
    auto* B = dynamic_cast<TnzoHtBlock*>(S);
    return B && !B->IsInFlow();
  };
  // A child whose margins may join its parent's: an in-flow block of the same context.
  auto Joins = [](TnzoHtSectionBase* S) -> TnzoHtBlock* {
    auto* B = dynamic_cast<TnzoHtBlock*>(S);
    return B && !B->IsTableBlock() && B->Positioning() != posFixed ? B : nullptr;
  };
  const int N = MyCell->Count();
  // First equals N afterwards when no child counts, which the tests below rely on.
  int First = 0;
  while (First < N && Skipped(MyCell->Items(First))) ++First;
  // The body keeps its margins and the child gives way, the reverse of an ordinary parent.
  if (Symbol() == BodySy) {
    // The body's margins and its first and last child's collapse (the page margins stay).
    if (First < N && FDocument && FDocument->Rules().Quirks)
      if (auto* B = dynamic_cast<TnzoHtBlock*>(MyCell->Items(First)); B && B->QuirkyTop)
        B->MargArray[MarginTop] = 0;  // quirks mode: the body's first child has no sheet margin
    // The child keeps the excess: 16 against a body margin of 8 leaves 8. Negative child margins
    // are left as they are, so they still pull the child up.
    if (First < N && MargArray[PaddingTop] == 0 && MargArray[BorderTopWidth] == 0)
      if (TnzoHtBlock* B = Joins(MyCell->Items(First)); B && B->MargArray[MarginTop] >= 0)
        B->MargArray[MarginTop] = std::max(0, B->MargArray[MarginTop] - MargArray[MarginTop]);
    int Last = N - 1;
    while (Last >= First && Skipped(MyCell->Items(Last))) --Last;
    // Last falls below First when every child is skipped or there is none, so the index is tested
    // before the item is fetched.
    if (Last >= 0 && Last >= First && MargArray[PaddingBottom] == 0 && MargArray[BorderBottomWidth] == 0)
      if (TnzoHtBlock* B = Joins(MyCell->Items(Last)); B && B->MargArray[MarginBottom] >= 0)
        B->MargArray[MarginBottom] = std::max(0, B->MargArray[MarginBottom] - MargArray[MarginBottom]);
    return;
  }
  const bool OwnContext = EstablishesContext();
  if (First == N) {
    // Nothing in the flow: an empty block's margins collapse through it. Its top margin has
    // joined the previous sibling's already; its bottom margin joins them there too, and the
    // next sibling looks past it.
    const bool Closed = MargArray[PaddingTop] != 0 || MargArray[BorderTopWidth] != 0 ||
                        MargArray[PaddingBottom] != 0 || MargArray[BorderBottomWidth] != 0 ||
                        MargArray[piHeight] > 0 || MargArray[piMinHeight] > 0;
    // Padding, a border or a height holds the two margins apart, and a separate context keeps them
    // to itself; the block then stays as it is.
    if (Closed || OwnContext || !FOwnerCell || !IsInFlow()) return;
    // Ends one past this block's own index, or at 0 when it is not among the items, in which case
    // the lookup below finds nothing.
    int Self = FOwnerCell->Count();
    while (Self > 0 && FOwnerCell->Items(Self - 1) != this) --Self;
    // With an earlier bottom margin of 10, an own top of 0 and an own bottom of 30, the earlier
    // block ends with 30 and this one with 0 and 0.
    if (auto* PB = dynamic_cast<TnzoHtBlock*>(PreviousInFlow(Self - 1))) {
      PB->MargArray[MarginBottom] = CollapseMargins(
          PB->MargArray[MarginBottom], CollapseMargins(MargArray[MarginTop], MargArray[MarginBottom]));
      MargArray[MarginTop] = MargArray[MarginBottom] = 0;
      CollapsedThrough = true;
    } else {
      // No earlier block can carry the margins, because this one is first or follows text. They
      // are joined on its top, 10 and 16 becoming 16, where a parent can still pick them up as its
      // first child's margin.
      MargArray[MarginTop] = CollapseMargins(MargArray[MarginTop], MargArray[MarginBottom]);
      MargArray[MarginBottom] = 0;
    }
    return;
  }
  if (OwnContext) return;
  // With no border or padding in between, the first child's top margin moves out to this block: 0
  // here and 20 on the child become 20 and 0.
  if (MargArray[BorderTopWidth] == 0 && MargArray[PaddingTop] == 0)
    if (TnzoHtBlock* B = Joins(MyCell->Items(First)); B && B->MargArray[MarginTop] != 0) {
      // Worked out before the margin changes below, because it asks whether this block had one of
      // its own. The result stays quirky only if the child's margin is, and this block's too
      // unless it was zero.
      QuirkyTop = B->QuirkyTop && (QuirkyTop || MargArray[MarginTop] == 0);
      MargArray[MarginTop] = CollapseMargins(MargArray[MarginTop], B->MargArray[MarginTop]);
      B->MargArray[MarginTop] = 0;
      // The enlarged top margin now has to meet the previous sibling's, or the two gaps would add
      // up.
      CollapseWithPreviousSibling();
    }
  // A positive height or min-height fixes where the box ends, so the last child's margin then
  // stays inside it.
  if (MargArray[BorderBottomWidth] == 0 && MargArray[PaddingBottom] == 0 &&
      MargArray[piHeight] <= 0 && MargArray[piMinHeight] <= 0) {
    // The item at First is known to count, so this search stops there at the latest and Last is a
    // valid index.
    int Last = N - 1;
    while (Last >= First && Skipped(MyCell->Items(Last))) --Last;
    if (TnzoHtBlock* B = Joins(MyCell->Items(Last))) {
      if (B->MargArray[MarginBottom] != 0)
        QuirkyBottom = B->QuirkyBottom && (QuirkyBottom || MargArray[MarginBottom] == 0);
      MargArray[MarginBottom] = CollapseMargins(MargArray[MarginBottom], B->MargArray[MarginBottom]);
      B->MargArray[MarginBottom] = 0;
    }
  }
}

// To be called when the block's items are complete. The older scheme below moves the margins of
// the first and last static child out to this block; positioned children keep theirs.
void TnzoHtBlock::CollapseNestedMargins() {
  if (!FOwnerCell) return;
  if (CssMarginCollapse()) {
    CollapseNestedMarginsCss();
    return;
  }
  if (FOwnerCell == static_cast<TnzoHtCellBasic*>(FDocument)) return;
  // A block with a height or min-height keeps its children's margins inside.
  if (MargArray[piHeight] != 0 || MargArray[piMinHeight] != 0) return;
  auto Skipped = [](TnzoHtSectionBase* S) {
    if (S->Display() == pdNone) return true;
    auto* B = dynamic_cast<TnzoHtBlock*>(S);
    return B && (B->Positioning() == posAbsolute || B->IsFloating());
  };
  const int N = MyCell->Count();
  int First = 0;
  while (First < N && Skipped(MyCell->Items(First))) ++First;
  // First equals N when every child was skipped, so the bound is tested before the item is
  // fetched.
  if (MargArray[BorderTopWidth] == 0 && First < N) {
    auto* B = dynamic_cast<TnzoHtBlock*>(MyCell->Items(First));
    if (B && B->Positioning() == posStatic && B->MargArray[PaddingTop] == 0) {
      MargArray[MarginTop] = CollapseMargins(MargArray[MarginTop], B->MargArray[MarginTop]);
      B->MargArray[MarginTop] = 0;
    }
  }
  if (MargArray[BorderBottomWidth] == 0) {
    int Last = N - 1;
    while (Last >= First && Last >= 0 && Skipped(MyCell->Items(Last))) --Last;
    if (Last >= 0 && Last >= First) {
      auto* B = dynamic_cast<TnzoHtBlock*>(MyCell->Items(Last));
      if (B && B->Positioning() == posStatic && B->MargArray[PaddingBottom] == 0) {
        MargArray[MarginBottom] =
            CollapseMargins(MargArray[MarginBottom], B->MargArray[MarginBottom]);
        B->MargArray[MarginBottom] = 0;
      }
    }
  }
}

// ---- widths ---------------------------------------------------------------------------------

int TnzoHtBlock::LeftW() const {
  // Distance from the outer margin edge to the content edge. Before FindWidth has settled the auto
  // margins they count as 0 here.
  return NoAuto(MargArray[MarginLeft]) + MargArray[PaddingLeft] + MargArray[BorderLeftWidth];
}

int TnzoHtBlock::RightW() const {
  return NoAuto(MargArray[MarginRight]) + MargArray[PaddingRight] + MargArray[BorderRightWidth];
}

int TnzoHtBlock::HPB() const {
  return MargArray[PaddingLeft] + MargArray[PaddingRight] + MargArray[BorderLeftWidth] +
         MargArray[BorderRightWidth];
}

TColor TnzoHtBlock::BackgroundColor() const {
  return static_cast<TColor>(MargArray[ThtPropertyIndex::BackgroundColor]);
}

// Overwrites MargArray from the stored lengths for the given container size and reports in
// AutoCount how many of width and side margins are auto, the number FindWidth branches on.
void TnzoHtBlock::ConvMargArray(int BaseWidth, int BaseHeight, int& AutoCount) {
  pagivo::ConvMargArray(MargArrayO, BaseWidth, BaseHeight, FEmSize, FExSize, GetBorderWidth(),
                        AutoCount, MargArray);
  // Has to follow the general conversion, whose results it replaces; the keyword is read from the
  // stored value.
  if (FDocument && FDocument->Rules().BrowserBorderKeywords)
    // thin, medium and thick are 1, 3 and 5 pixels in browsers.
    for (int I = BorderTopWidth; I <= BorderLeftWidth; ++I) {
      const ThtVariant& V = MargArrayO[I];
      if (!VarIsStr(V)) continue;
      const htString S = htLowerCase(htTrim(VarStr(V)));
      if (S == u"thin") MargArray[I] = 1;
      else if (S == u"medium") MargArray[I] = 3;
      else if (S == u"thick") MargArray[I] = 5;
    }
  if (FDocument && FDocument->Rules().PaddingPercentOfWidth)
    // Top and bottom percentages are of the containing block's width too, as in CSS.
    for (int I : {int(PaddingTop), int(PaddingBottom)}) {
      const ThtVariant& V = MargArrayO[I];
      double P;
      if (!VarIsStr(V)) continue;
      const htString S = htTrim(VarStr(V));
      // Text that is not a number followed by a percent sign keeps its converted value. With a
      // width of 400, "5%" gives 20; a negative result becomes 0.
      if (S.size() < 2 || S.back() != u'%' || !TryStrToFloat(S.substr(0, S.size() - 1), P)) continue;
      MargArray[I] = std::max(0, static_cast<int>(std::lround(P * BaseWidth / 100)));
    }
  // Comes last so that the replaced borders and paddings are held to the limits too.
  ClampBoxLengths(MargArray);
}

// MinMaxWidth and FindWidth both measure the content through this method, so they work from the
// same figures.
void TnzoHtBlock::ContentMinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                                     int AvailableHeight) {
  MyCell->MinMaxWidth(Canvas, Min, Max, AvailableWidth, AvailableHeight);
}

// Min and Max are outer widths, with margins, padding and border included. Undisplayed, absolutely
// positioned and too deeply nested blocks report 0 and so ask for no room.
void TnzoHtBlock::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                              int AvailableHeight) {
  Min = 0;
  Max = 0;
  TNestingGuard Guard;
  if (Guard.TooDeep()) return;
  if (FDisplay == pdNone || IsAbsolutelyPositioned()) return;
  int AutoCount = 0;
  ConvMargArray(AvailableWidth, AvailableHeight, AutoCount);
  const int Width = MargArray[piWidth];
  int CMin = 0, CMax = 0;
  // With hidden overflow the content cannot widen the box, so a given width above 20 replaces
  // measuring it.
  if (HideOverflow && !IsAutoValue(Width) && Width > 20) {
    CMin = CMax = Width;
  } else {
    ContentMinMaxWidth(Canvas, CMin, CMax, AvailableWidth, AvailableHeight);
  }
  // A given width makes both results equal: 200 with 15 on either side gives 230. Otherwise the
  // content's own minimum and maximum are used, with the same sides added.
  const int W = NoAuto(Width);
  if (W <= 0) {
    Min = LeftW() + std::max(CMin, W) + RightW();
    Max = LeftW() + std::max(CMax, W) + RightW();
  } else {
    Min = Max = LeftW() + W + RightW();
  }
  if (MargArray[piMinWidth] > 0) Min = std::max(Min, MargArray[piMinWidth]);
  if (MargArray[piMaxWidth] > 0) Max = std::min(Max, MargArray[piMaxWidth]);
}

// Returns the content width. Width, ML and MR are references into MargArray, so whatever is
// settled here is what LeftW, placing and painting read afterwards. The early returns cover a
// given width; the rest works out an auto one.
int TnzoHtBlock::FindWidth(TCanvas* Canvas, int AWidth, int AHeight, int AutoCount) {
  int& Width = MargArray[piWidth];
  int& ML = MargArray[MarginLeft];
  int& MR = MargArray[MarginRight];
  const bool Floats = IsFloating();
  const bool WidthAuto = IsAutoValue(Width);
  int Dummy1 = 0, Dummy2 = 0;
  if (AutoCount == 0) {
    // Here the parent-style alignment acts on the box itself: a static block of fixed width with
    // zero side margins is moved within the room.
    if ((Justify == Centered || Justify == Right) && FPositioning == posStatic && !Floats &&
        ML == 0 && MR == 0) {
      ApplyBoxWidthSettings(MargArray, Dummy1, Dummy2);
      // With a room of 500, a width of 300 and 20 of padding and border, 180 is left: centred
      // gives 90 a side, right-aligned puts all 180 on the left.
      const int E = std::max(0, AWidth - Width - HPB());
      if (Justify == Centered)
        ML = MR = E / 2;
      else
        ML = E;
    }
    return Width;
  }
  if (AutoCount == 1 && !WidthAuto) {
    // The one auto margin takes the remainder: 500 - 20 - 30 - 300 = 150. It stops at 0 when the
    // box is too wide, and the auto right margin of a float is simply 0.
    if (!IsAutoValue(MR))
      ML = std::max(0, AWidth - HPB() - MR - Width);
    else
      MR = Floats ? 0 : std::max(0, AWidth - HPB() - ML - Width);
    return Width;
  }
  if (AutoCount == 2 && !WidthAuto) {
    const int E = std::max(0, AWidth - Width - HPB());
    // An odd pixel goes to the right: 181 is split into 90 and 91.
    ML = E / 2;
    MR = E - E / 2;
    return Width;
  }
  // Noted before the markers are overwritten with 0, because ShareAutoMargins may still need to
  // know which sides were auto.
  const bool MLAuto = IsAutoValue(ML), MRAuto = IsAutoValue(MR);
  if (AutoCount == 2) {
    if (MLAuto)
      ML = 0;
    else
      MR = 0;
  } else if (AutoCount >= 3) {
    ML = 0;
    MR = 0;
  }
  // Shrink or stretch an auto width to the content, then hold it between max-width and
  // min-width (which wins); content that does not fit overflows, as for a given width. Under
  // border-box both limits measure the border box.
  int CMin = 0, CMax = 0;
  ContentMinMaxWidth(Canvas, CMin, CMax, AWidth, AHeight);
  const bool LeftGiven = !IsAutoValue(MargArray[piLeft]);
  const bool RightGiven = !IsAutoValue(MargArray[piRight]);
  // An absolute box fills the room unless right alone is given, when it takes its content's full
  // width. Blocks in the flow fill the room but not below the content's minimum. A float shrinks
  // to its content: with a room of 300, content of 120 gives 120 and content of 500 gives 300.
  if (FPositioning == posAbsolute && (LeftGiven || !RightGiven))
    Width = std::max(CMin, AWidth - MiscW() - (LeftGiven ? MargArray[piLeft] : 0));
  else if (FPositioning == posAbsolute)
    Width = CMax;
  else if (!Floats)
    Width = std::max(CMin, AWidth - MiscW());
  else
    Width = std::min(CMax, AWidth - MiscW());
  // The array holds a content width, so border-box limits lose padding and border first: a
  // max-width of 300 with 20 of them allows 280.
  const int BoxExtra = MargArray[BoxSizing] == BorderBox ? HPB() : 0;
  // Kept to tell afterwards whether max-width really narrowed the box; only then is there room to
  // share between the margins.
  const int Stretched = Width;
  if (MargArray[piMaxWidth] > 0)
    Width = std::min(Width, std::max(0, MargArray[piMaxWidth] - BoxExtra));
  if (MargArray[piMinWidth] > 0)
    Width = std::max(Width, std::max(0, MargArray[piMinWidth] - BoxExtra));
  // A block in the flow held narrower than the room shares what is left between its auto
  // margins, as a given width does: both auto centre it, one auto takes it all.
  if (Width < Stretched && !Floats && (FPositioning == posStatic || FPositioning == posRelative))
    ShareAutoMargins(AWidth, Width, MLAuto, MRAuto);
  return Width;
}

// For a room of 800, a width of 600 and 20 of padding and border, two auto margins get 90 each. A
// single one beside a fixed 30 gets 150. Without auto margins nothing changes.
void TnzoHtBlock::ShareAutoMargins(int AWidth, int Width, bool MLAuto, bool MRAuto) {
  int& ML = MargArray[MarginLeft];
  int& MR = MargArray[MarginRight];
  if (MLAuto && MRAuto) {
    const int E = std::max(0, AWidth - Width - HPB());
    ML = E / 2;
    MR = E - E / 2;
  } else if (MLAuto) {
    ML = std::max(0, AWidth - HPB() - NoAuto(MR) - Width);
  } else if (MRAuto) {
    MR = std::max(0, AWidth - HPB() - NoAuto(ML) - Width);
  }
}

// ---- layout ---------------------------------------------------------------------------------

bool TnzoHtBlock::HeightGiven(int AHeight) const {
  // Decided from the stored value: the converted array holds a number in either case and would not
  // show whether anybody asked for it.
  const ThtVariant& V = MargArrayO[piHeight];
  if (VarIsStr(V)) {
    const htString S = htTrim(VarStr(V));
    if (S.empty() || htSameText(S, u"auto")) return false;
    // A percentage of a height nobody gave is auto.
    if (S.back() == u'%' && AHeight <= 0) return false;
    return true;
  }
  return VarIsInt(V) && VarInt(V) != IntNullMarker && VarInt(V) != AutoMarker;
}

// Uses the height basis DrawLogic1 saved for this layout. For an auto height the answer comes from
// the cell's current bottom, so it is meaningful only once content has been laid out.
int TnzoHtBlock::ContainingHeight() const {
  if (HeightGiven(LayoutAHeight)) return std::max(0, MargArray[piHeight]);
  return std::max(0, MyCell->tcContentBot - ContentTop);
}

// Content taller than a given height does not stretch the box: with the top at 100 and a height of
// 50 the bottom is 150 even if B is 300. With an auto height it would be 300.
int TnzoHtBlock::ContentBottom(int B, int AHeight) const {
  if (!HeightGiven(AHeight)) return std::max(ContentTop, B);
  return std::max(ContentTop, ContentTop + MargArray[piHeight]);
}

// Returns the room the block takes in the flow, which is 0 for floats and positioned boxes outside
// it. The order is fixed: the width is needed for placing, the place for the content, and the
// content for the heights and for entering a float.
int TnzoHtBlock::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                            int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                            int& Curs, int ARemainHeight) {
  TNestingGuard Guard;
  // The positions behind the band index are about to change, so it is dropped first, even if the
  // block then turns out not to be shown.
  FBand.Built = false;
  if (CalcDisplayIntern() == pdNone || Guard.TooDeep()) {
    LayOutNothing(Y, Curs, Guard.TooDeep());
    MaxWidth = 0;
    return 0;
  }
  if (!IMgr) {
    // Laid out on its own (no formatting context around it): its own manager stands in.
    if (!MyIMgr) MyIMgr = std::make_unique<TnzoHtIndentManager>();
    IMgr = MyIMgr.get();
    IMgr->Init(0, AWidth);
  }
  YDraw = Y;
  // Saved before the content is laid out because ContainingHeight reads it.
  LayoutAHeight = AHeight;
  // X is moved below by placing and by the indent, while LayOutContent still needs the starting
  // value.
  const int X0 = X;
  ClearAddon = GetClearSpace(IMgr, Y);
  StartCurs = Curs;
  MaxWidth = AWidth;

  const int TotalW = ResolveBox(Canvas, AWidth, AHeight);
  const int YClear = IsAbsolutelyPositioned() ? PlaceOutOfFlow(X, Y, AHeight, TotalW)
                                              : PlaceInFlow(IMgr, X, Y, TotalW);
  X += FIndent;
  ContentX = X;
  ContentTop = DrawTop + MargArray[PaddingTop] + MargArray[BorderTopWidth];

  if (IsInFlow()) {
    MyCell->IMgr = IMgr;
  } else {
    // Out of the flow the content has a formatting context of its own.
    RefIMgr = IMgr;
    if (!MyIMgr) MyIMgr = std::make_unique<TnzoHtIndentManager>();
    MyCell->IMgr = MyIMgr.get();
    IMgr = MyIMgr.get();
    IMgr->Init(0, ContentWidth);
  }
  int H;
  {
    TCurrentIDScope Current(IMgr, this);
    // Lines inside are held between these two edges. Both records have to be released below, or
    // the content after this block would stay narrowed too.
    const int LI = IMgr->SetLeftIndent(X, YClear);
    const int RI = IMgr->SetRightIndent(X + ContentWidth, YClear);

    MaxWidth = LayOutContent(Canvas, {X, ContentTop, XRef, YRef}, X0, AHeight, BlHt, IMgr, Curs,
                             ARemainHeight);
    H = FinishHeights(Canvas, Y, YClear, Curs);

    IMgr->FreeLeftIndentRec(LI);
    IMgr->FreeRightIndentRec(RI);
    if (IsInFlow()) {
      // Floats hanging out below the block count for the drawn height but not for the room taken
      // in the flow.
      DrawHeight = std::max(IMgr->ImageBottom() - Y, SectionHeight);
    } else {
      DrawHeight = 0;
      H = 0;
      // Entered only now since the float's bottom edge was unknown before FinishHeights.
      PublishFloat(YClear, TotalW);
    }
  }
  if (static_cast<int>(DrawList.size()) != MyCell->Count()) DrawSort();
  return H;
}

// Layout and painting both use this, so they agree on the shift. A relative box at (100, 200) with
// left 10 and top 5 starts at (110, 205). For absolute and fixed boxes LeftP and TopP already hold
// the full position, so the flow origin is ignored.
TnzoHtBlock::TBoxOrigin TnzoHtBlock::SchemeOrigin(const TBoxOrigin& Flow) const {
  switch (FPositioning) {
    case posRelative:
      return {Flow.X + LeftP, Flow.Y + TopP, Flow.XRef, Flow.YRef};
    case posAbsolute:
    case posFixed:
      return {LeftP, TopP, 0, 0};
    default:
      return Flow;
  }
}

// Sets every measure a later reader may use, so nothing survives from an earlier layout. Curs is
// not advanced, so the text positions that follow do not shift.
void TnzoHtBlock::LayOutNothing(int Y, int Curs, bool TooDeep) {
  StartCurs = Curs;
  Len = 0;
  YDraw = DrawTop = ContentTop = Y;
  SectionHeight = DrawHeight = ContentBot = DrawBot = 0;
  if (TooDeep) ContentBot = DrawBot = Y;
}

int TnzoHtBlock::ResolveBox(TCanvas* Canvas, int AWidth, int AHeight) {
  int AutoCount = 0;
  ConvMargArray(AWidth, AHeight, AutoCount);
  HasBorderStyle = false;
  for (int I = BorderTopStyle; I <= BorderLeftStyle; ++I)
    if (MargArray[I] != bssNone) HasBorderStyle = true;
  ApplyBoxSettings(MargArray);
  // Content (a table asking for a huge width) gets no more room than any box length.
  ContentWidth = std::clamp(FindWidth(Canvas, AWidth, AHeight, AutoCount), 0, MaxBoxLength);
  // Must come after FindWidth, which replaces auto margins with the pixels LeftW adds up.
  FIndent = LeftW();
  TopP = 0;
  LeftP = 0;
  return MiscW() + ContentWidth;
}

// The relative offsets are only recorded here; the room in the flow stays where it was. The
// returned Y includes the clearing space and any move down past other floats.
int TnzoHtBlock::PlaceInFlow(TnzoHtIndentManager* IMgr, int X, int Y, int TotalW) {
  if (FPositioning == posRelative) {
    if (!IsAutoValue(MargArray[piLeft])) LeftP += MargArray[piLeft];
    if (!IsAutoValue(MargArray[piTop])) TopP += MargArray[piTop];
  }
  // The manager answers with a position, while DrawLogic1 adds FIndent to X, so X is taken off
  // again below.
  int YClear = Y + ClearAddon;  // a float may move down past the floats beside it
  if (FFloating == aLeft)
    FIndent = IMgr->AlignLeft(YClear, TotalW) + LeftW() - X;
  else if (FFloating == aRight)
    FIndent = IMgr->AlignRight(YClear, TotalW) + LeftW() - X;
  // Floats keep their top margin inside the box they were placed for; in the flow a
  // negative top margin pulls the block up (collapsed margins below zero).
  const int MT = MargArray[MarginTop];
  // At 100 with a top margin of -10, a block in the flow starts at 90 and a float at 100.
  DrawTop = YClear + (IsFloating() ? std::max(0, MT) : MT);
  return YClear;
}

// Changes the caller's X and Y. An axis with neither side given keeps the place the flow had
// reached, which is the box's static position.
int TnzoHtBlock::PlaceOutOfFlow(int& X, int& Y, int AHeight, int TotalW) {
  TRect CB;
  if (FPositioning == posAbsolute)
    CB = GetContainingBox();
  else if (FDocument)
    CB = FDocument->ViewPort();
  const int MT = MargArray[MarginTop], MB = MargArray[MarginBottom];
  const int PT = MargArray[PaddingTop], PB = MargArray[PaddingBottom];
  const int BT = MargArray[BorderTopWidth], BB = MargArray[BorderBottomWidth];
  const int Width = MargArray[piWidth];
  const int Left = MargArray[piLeft], Right = MargArray[piRight];
  // FindWidth has already written an auto width into the array, so a box sized by its content can
  // be set from the right as well: a right edge of 600, right 20 and a total of 200 give X = 380.
  // A given left wins over right.
  if (IsAutoValue(Left) && !IsAutoValue(Right) && !IsAutoValue(Width))
    X = CB.Right - Right - TotalW;
  else if (!IsAutoValue(Left))
    X = Left + CB.Left;
  LeftP = X;
  const int Top = MargArray[piTop], Bottom = MargArray[piBottom];
  // Counting from the bottom needs a known height, and the content has not been laid out yet. A
  // containing bottom of 500 with bottom 10 and a plain height of 100 gives Y = 390.
  if (IsAutoValue(Top) && !IsAutoValue(Bottom) && HeightGiven(AHeight))
    Y = CB.Bottom - Bottom - (MargArray[piHeight] + std::max(0, MT) + PT + BT + PB + BB + MB);
  else if (!IsAutoValue(Top))
    Y = Top + CB.Top;
  TopP = Y;
  DrawTop = std::max(0, MT) + TopP;
  return Y;
}

// Lays out the cell, sets ClientContentBot and returns the width needed for scrolling. The schemes
// differ in the origin they give the content and in the reference point that positioned
// descendants receive.
int TnzoHtBlock::LayOutContent(TCanvas* Canvas, const TBoxOrigin& Flow, int X0, int AHeight,
                               int BlHt, TnzoHtIndentManager* IMgr, int& Curs,
                               int ARemainHeight) {
  const int Height = MargArray[piHeight];
  const int BH = HeightGiven(AHeight) && Height > 0 ? Height : AHeight > 0 ? AHeight : BlHt;
  // The children's percentage heights are worked from this block's height when it is given,
  // otherwise from the basis it received itself.
  const int ChildAHeight = HeightGiven(AHeight) ? Height : AHeight;
  const TBoxOrigin O = SchemeOrigin(Flow);
  int ScrollWidth = 0;
  if (FPositioning == posStatic) {
    MyCell->DoLogicX(Canvas, Flow.X, Flow.Y, O.XRef, O.YRef, ContentWidth, ChildAHeight, BH,
                     ScrollWidth, Curs, ARemainHeight);
    ClientContentBot = ContentBottom(MyCell->tcContentBot, AHeight);
    return FIndent + ScrollWidth + RightW();
  }
  if (FPositioning == posRelative) {
    // The content moves down with the box; its left edge moves when it is painted.
    MyCell->DoLogicX(Canvas, Flow.X, O.Y, Flow.XRef, O.Y, ContentWidth, ChildAHeight, BH,
                     ScrollWidth, Curs, ARemainHeight);
    // The cell was laid out TopP lower, so the shift is taken off again; otherwise it would
    // enlarge the room this block takes in the flow.
    ClientContentBot = ContentBottom(MyCell->tcContentBot - TopP, AHeight);
  } else {
    // Positioned descendants are placed against the padding box.
    MyCell->DoLogicX(Canvas, Flow.X, Flow.Y,
                     Flow.XRef + O.X + NoAuto(MargArray[MarginLeft]) + MargArray[BorderLeftWidth],
                     Flow.YRef + O.Y + MargArray[MarginTop] + MargArray[BorderTopWidth],
                     ContentWidth, ChildAHeight, BH, ScrollWidth, Curs, ARemainHeight);
    ClientContentBot = ContentBottom(MyCell->tcContentBot, AHeight);
    // Outside the flow, IMgr is the block's own manager, so an auto height grows to enclose the
    // floats inside.
    if (!HeightGiven(AHeight)) ClientContentBot = std::max(ClientContentBot, IMgr->ImageBottom());
  }
  return ScrollWidth + MiscW() - NoAuto(MargArray[MarginRight]) + LeftP - X0;
}

// ContentBot includes the bottom margin; DrawBot leaves it out but covers overflowing content.
// With a content bottom of 200, padding 5, border 1, margin 10 and Y at 100, ContentBot is 216 and
// the height 116.
int TnzoHtBlock::FinishHeights(TCanvas* Canvas, int Y, int YClear, int Curs) {
  const int PB = MargArray[PaddingBottom], BB = MargArray[BorderBottomWidth];
  Len = Curs - StartCurs;
  ContentBot = ClientContentBot + PB + BB + MargArray[MarginBottom];
  // A block in the flow with nothing in it and no lower edges is pulled back to YClear, so its top
  // edges leave no gap.
  if (ContentBot == ContentTop && IsInFlow())
    DrawTop = ContentTop = ClientContentBot = ContentBot = YClear;
  DrawBot = std::max(ClientContentBot, MyCell->tcDrawBot) + PB + BB;
  SizeBackgroundImage(Canvas);
  SectionHeight = ContentBot - Y;
  return SectionHeight;
}

void TnzoHtBlock::SizeBackgroundImage(TCanvas* Canvas) {
  // With pictures switched off the image is kept, so a later layout can still use it.
  if (!BGImage || !FDocument || !FDocument->ShowImages) return;
  if (!FDocument->Services().SizeBackgroundImage(*this, Canvas) || BGImage->ClientWidth() < 1 ||
      BGImage->ClientHeight() < 1) {
    // Failed to load, or a picture without pixels: there is nothing to tile.
    BGImage.reset();
    NeedDoImageStuff = false;
  } else {
    NeedDoImageStuff = true;
  }
}

// The area runs down to ContentBot, bottom margin included, and spans the full outer width, so
// lines beside the float keep clear of its margins.
void TnzoHtBlock::PublishFloat(int YClear, int TotalW) {
  if (FFloating == aLeft)
    RefIMgr->AddLeft(YClear, ContentBot, TotalW);
  else if (FFloating == aRight)
    RefIMgr->AddRight(YClear, ContentBot, TotalW);
}

// The sort is stable: children of one level stay in document order and later ones paint over
// earlier ones. The list holds plain pointers and has to be rebuilt when the cell's items change.
void TnzoHtBlock::DrawSort() {
  DrawList.clear();
  for (int I = 0; I < MyCell->Count(); ++I) {
    TnzoHtSectionBase* S = MyCell->Items(I);
    S->SetOwnerBlock(this);
    DrawList.push_back(S);
  }
  std::stable_sort(DrawList.begin(), DrawList.end(),
                   [](TnzoHtSectionBase* A, TnzoHtSectionBase* B) { return A->ZIndex < B->ZIndex; });
}

// ---- painting -------------------------------------------------------------------------------

int TnzoHtBlock::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                       int XRef, int YRef) {
  if (FDisplay == pdNone) return 0;
  const int Result = YDraw + SectionHeight;
  TNestingGuard Guard;
  // A hidden block still returns its bottom, so it keeps its room, but nothing below it in the
  // tree is painted either.
  if (Guard.TooDeep() || Visibility == viHidden) return Result;
  const TBoxOrigin O = SchemeOrigin({X, YDraw, XRef, YRef});
  DrawBlock(Canvas, ARect, IMgr, O.X, O.Y, O.XRef, O.YRef);
  return Result;
}

// Works from the back to the front: outer shadows, background, inner shadows, content, border,
// outline. Layout positions are in document coordinates and become screen rows by taking off the
// scroll offset.
void TnzoHtBlock::DrawBlock(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr,
                            int X, int Y, int XRef, int YRef) {
  const int YOff = FDocument ? FDocument->YOff : 0;
  const int ML = NoAuto(MargArray[MarginLeft]), MT = MargArray[MarginTop],
            MB = MargArray[MarginBottom];
  const int PL = MargArray[PaddingLeft], PR = MargArray[PaddingRight],
            PT = MargArray[PaddingTop], PB = MargArray[PaddingBottom];
  const int BL = MargArray[BorderLeftWidth], BR = MargArray[BorderRightWidth],
            BT = MargArray[BorderTopWidth], BB = MargArray[BorderBottomWidth];
  int XL, XR, YT, YB;
  if (!IsFloating()) {
    XL = X + ML;
    // ContentBot was kept at the flow position, so a relative box adds its shift here; the top
    // edge has it already through Y.
    YB = ContentBot - MB + (FPositioning == posRelative ? TopP : 0);
    X += FIndent;
    XR = X + ContentWidth + PR + BR;
    YT = Y + ClearAddon + MT;
    if (IsAbsolutelyPositioned()) YT = DrawTop;
  } else {
    // After the indent X is the content's left edge, so the border edge lies padding and border
    // further left.
    X += FIndent;
    XL = X - PL - BL;
    YB = ContentBot - MB;
    XR = X + ContentWidth + PR + BR;
    YT = DrawTop;
  }
  // A fixed box is placed against the viewport and does not move with scrolling.
  if (FPositioning != posFixed) {
    YT -= YOff;
    YB -= YOff;
  }
  MyRect = TRect(XL, YT, XR, YB);
  const TRect PadBox(XL + BL, YT + BT, XR - BR, YB - BB);
  const TRect ContentBox(PadBox.Left + PL, PadBox.Top + PT, PadBox.Right - PR,
                         PadBox.Bottom - PB);
  HDC DC = Canvas ? Canvas->Handle() : nullptr;

  // Positioned boxes and boxes with negative margins may paint outside a table cell's clip.
  HRGN SavedClip = nullptr;
  const bool NegativeMargin = ML < 0 || MT < 0 || MB < 0 || NoAuto(MargArray[MarginRight]) < 0;
  if (DC && (NegativeMargin || FPositioning != posStatic) && FDocument &&
      FDocument->TableNestLevel > 0) {
    // GetClipRgn copies into an existing region, so an empty one is made first. A result of 1
    // means a clip was set; otherwise there is nothing to restore and the region is freed at once.
    SavedClip = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(DC, SavedClip) == 1)
      SelectClipRgn(DC, nullptr);
    else {
      DeleteObject(SavedClip);
      SavedClip = nullptr;
    }
  }

  const bool NoOutput = FDocument && FDocument->NoOutput;
  // Only the box's own decoration depends on this test. The content below is visited regardless,
  // as children may stick out of the box.
  if (DC && ARect.Bottom >= MyRect.Top && MyRect.Bottom >= ARect.Top && !NoOutput) {
    const TColor BG = BackgroundColor();
    // Limits the fill to the rows of the band, so a very tall block does not paint its whole
    // height each time.
    const TRect Visible(PadBox.Left, std::max(PadBox.Top, ARect.Top - 2), PadBox.Right,
                        std::min(PadBox.Bottom, ARect.Bottom));
    bool Painted = false;
    if (Decor) Decor->PaintOuterShadows(Canvas, MyRect, FGColor);
    const bool ShowPicture = BGImage && FDocument && FDocument->ShowImages;
    auto PaintPicture = [&](TColor Under) {
      // A failing picture counts as not painted, so in the plain case the background colour is
      // still filled in.
      try {
        return FDocument->Services().PaintBackgroundImage(*this, Canvas, PadBox, Visible, Under);
      } catch (...) {
        return false;
      }
    };
    if (Decor && Decor->PaintsBackground()) {
      // Rounded corners and gradient layers: the colour first, the picture among the layers.
      Decor->PaintBackgroundLayers(Canvas, MyRect, PadBox, Visible, BG,
                                   ShowPicture ? std::function<bool()>([&] { return PaintPicture(clNone); })
                                               : std::function<bool()>());
      Painted = true;
    } else if (ShowPicture) {
      // The colour goes along for whatever the picture does not cover. On the layered path above
      // it is already down, hence clNone there.
      Painted = PaintPicture(BG);
    }
    NeedDoImageStuff = false;
    if (!Painted && BG != clNone && Visible.Bottom > Visible.Top && Visible.Right > Visible.Left) {
      TBrush Save = Canvas->Brush();
      Canvas->Brush().Color = ThemedColor(BG);
      Canvas->Brush().Style = bsSolid;
      Canvas->FillRect(Visible);
      Canvas->Brush() = Save;
    }
    if (Decor) Decor->PaintInnerShadows(Canvas, MyRect, PadBox, FGColor);
  }

  {
    // Overflow hidden clips the content (not the border) for this scope.
    std::optional<TSavedDC> Saved;
    // The saved state is restored at the end of this scope, before the border is drawn, so the
    // border is not clipped.
    if (DC && HideOverflow) {
      Saved.emplace(DC);
      const TRect& C = IsFloating() ? PadBox : ContentBox;
      IntersectClipRect(DC, C.Left, C.Top, C.Right, C.Bottom);
    }

    TCurrentIDScope Current(MyCell->IMgr ? MyCell->IMgr : IMgr, this);
    int CXRef = XRef, CYRef = YRef;
    // Chooses the point from which positioned descendants are measured. A static block passes the
    // caller's point on.
    switch (FPositioning) {
      case posRelative:
        CXRef = XL + BL + PL;
        CYRef = Y + MT + BT + PT;
        break;
      case posAbsolute:
        CXRef = XL + BL;
        CYRef = Y + MT + BT;
        break;
      case posFixed:
        CXRef = PadBox.Left;
        CYRef = PadBox.Top;
        break;
      default:
        break;
    }
    DrawTheList(Canvas, ARect, ContentWidth, X, CXRef, CYRef);
  }
  // Drawn after the content so that children reaching the edge do not cover the border.
  if (DC && !NoOutput) {
    DrawBlockBorder(Canvas, MyRect, PadBox);
    if (Decor) Decor->PaintOutline(Canvas, MyRect, FGColor);
  }
  // Puts the cell's clip back for whatever is painted next. SelectClipRgn works with a copy, so
  // the region can be deleted.
  if (SavedClip) {
    SelectClipRgn(DC, SavedClip);
    DeleteObject(SavedClip);
  }
}

void TnzoHtBlock::DrawBlockBorder(TCanvas* Canvas, const TRect& ORect, const TRect& IRect) {
  // Equal rectangles mean that all border widths are zero.
  if (!HasBorderStyle || ORect == IRect) return;
  const ThtRectColors C = {static_cast<TColor>(MargArray[BorderLeftColor]),
                           static_cast<TColor>(MargArray[BorderTopColor]),
                           static_cast<TColor>(MargArray[BorderRightColor]),
                           static_cast<TColor>(MargArray[BorderBottomColor])};
  // The array holds plain integers, so a value outside the enumeration's range is treated as no
  // border.
  auto Style = [&](int I) {
    const int V = MargArray[I];
    return V >= bssNone && V <= bssDouble ? static_cast<ThtBorderStyle>(V) : bssNone;
  };
  const ThtRectStyles S = {Style(BorderLeftStyle), Style(BorderTopStyle), Style(BorderRightStyle),
                           Style(BorderBottomStyle)};
  if (Decor && Decor->Rounded())
    Decor->PaintBorder(Canvas, ORect, IRect, C, S);
  else
    DrawBorder(Canvas, ORect, IRect, C, S, BackgroundColor(), false);
}

// Visits the children in z-order, either all of them or, with band search, those that can reach
// the rows of ARect. Either way the shared indent manager must end up with the same clip width,
// because the content painted next reads it.
void TnzoHtBlock::DrawTheList(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X,
                              int XRef, int YRef) {
  TnzoHtIndentManager* M = MyCell->IMgr;
  if (IsInFlow()) {
    if (M) M->ClipWidth = ClipWidth;
  } else if (MyIMgr) {
    // The current ID was set by DrawBlock for this painting and has to outlast the reset.
    const void* Keep = MyIMgr->CurrentID;
    MyIMgr->Reset(RefIMgr ? RefIMgr->LfEdge : 0);
    MyIMgr->ClipWidth = ClipWidth;
    MyIMgr->CurrentID = Keep;
    M = MyIMgr.get();
  }
  if (static_cast<int>(DrawList.size()) != MyCell->Count()) DrawSort();
  const bool IsLI = Symbol() == LISy;
  auto Visit = [&](size_t I) {
    TnzoHtSectionBase* S = DrawList[I];
    // In right-to-left text a list item receives this block's indent, and text inside a list item
    // the indent the item itself was given. This happens on each visit, which is why such blocks
    // do not use the search.
    if (RTL) {
      const bool ChildBlock = dynamic_cast<TnzoHtBlock*>(S) != nullptr;
      if (ChildBlock && S->Symbol() == LISy)
        S->OwnerIndent = FIndent;
      else if (!ChildBlock && IsLI)
        S->OwnerIndent = OwnerIndent;
    }
    S->Draw1(Canvas, ARect, M, X, XRef, YRef);
  };
  // The children of a fixed box paint where they are on every band: no search.
  if (!FDocument || !FDocument->BandSearch || RTL || !M || FPositioning == posFixed) {
    for (size_t I = 0; I < DrawList.size(); ++I) Visit(I);
    return;
  }
  // Children entirely above or below the band are not visited (see BuildBandIndex): the
  // first and the last child that can reach it are searched; children whose reach is not
  // known are visited wherever they are. The clip width skipped children would have left in
  // the indent manager is set as they would have left it.
  if (!FBand.Built || FBand.Layout != FDocument->LayoutSerial || FBand.Count != DrawList.size())
    BuildBandIndex();
  constexpr int64_t Slack = 64;  // beyond the 40 rows a text section looks around itself
  // Band rows are turned into document rows to match the index; 64 bits keep the sums from
  // overflowing for extreme rectangles.
  const int64_t Top = int64_t{ARect.Top} + FDocument->YOff - Slack;
  const int64_t Bottom = int64_t{ARect.Bottom} + FDocument->YOff + Slack;
  // Running maxima never decrease, so a binary search works: with {50, 120, 120, 300} and Top at
  // 100, First is 1, and all before it end above the band.
  const size_t First = std::partition_point(FBand.PrefixBottom.begin(), FBand.PrefixBottom.end(),
                                            [Top](int B) { return B < Top; }) -
                       FBand.PrefixBottom.begin();
  // Running minima taken from the end also rise with the index: with {0, 60, 130, 200} and Bottom
  // at 150, Last is 3, and everything from there on starts below the band. The max keeps the range
  // from turning negative.
  const size_t Last = std::max(
      First, size_t(std::partition_point(FBand.SuffixTop.begin(), FBand.SuffixTop.end(),
                                         [Bottom](int T) { return T <= Bottom; }) -
                    FBand.SuffixTop.begin()));
  int64_t Prev = -1;  // the last child visited
  auto SkippedUpTo = [&](size_t I) {  // children Prev + 1 .. I - 1 are not visited
    if (I == 0) return;
    // The nearest earlier child that sets the clip width matters only if it was skipped itself;
    // one already visited has set it.
    const int K = FBand.LastClip[I - 1];
    if (K > Prev) M->ClipWidth = FBand.Clips[size_t(K)];
  };
  auto Paint = [&](size_t I) {
    SkippedUpTo(I);
    Visit(I);
    Prev = int64_t(I);
  };
  // Unknown children before, inside and after the range are painted in list order, which keeps the
  // z-order intact.
  for (size_t U : FBand.Unknown)
    if (U < First) Paint(U);
  for (size_t I = First; I < Last; ++I) Paint(I);
  for (size_t U : FBand.Unknown)
    if (U >= Last) Paint(U);
  // Covers the children skipped at the end, so the manager is left as a full pass would leave it.
  SkippedUpTo(DrawList.size());
}

namespace {

// The painting reach of one child (see TnzoHtBlock::PaintReach); false when unknown.
bool ChildReach(TnzoHtSectionBase* S, int& Top, int& Bottom, int& ClipEffect) {
  ClipEffect = TnzoHtBlock::NoClipEffect;
  // Exact types are compared on purpose: a derived class may paint beyond these fields, so it
  // counts as unknown and is visited each time.
  const std::type_info& T = typeid(*S);
  if (T == typeid(TnzoHtSectionBase)) {  // paints nothing
    // Reversed limits drop out of any minimum or maximum they are combined with.
    Top = INT_MAX;
    Bottom = INT_MIN;
    return true;
  }
  if (T == typeid(TnzoHtSection)) {
    auto* Sec = static_cast<TnzoHtSection*>(S);
    // Pictures (floating ones are painted after all text, wherever they were placed) are
    // not told apart: such a section is always visited.
    if (Sec->Images.Count() > 0) return false;
    Top = std::min(Sec->YDraw, Sec->ContentTop);
    Bottom = std::max({Sec->YDraw + std::max(Sec->DrawHeight, Sec->SectionHeight),
                       Sec->ContentBot, Sec->DrawBot});
    return true;
  }
  // Recurses through PaintReach, so each plain block caches an index of its own.
  if (T == typeid(TnzoHtBlock)) return static_cast<TnzoHtBlock*>(S)->PaintReach(Top, Bottom, ClipEffect);
  return false;
}

}  // namespace

// Answers from the cached index, rebuilding it when the document has been laid out since or the
// number of children has changed. False means the block must be visited on every band.
bool TnzoHtBlock::PaintReach(int& Top, int& Bottom, int& ClipEffect) {
  if (!FDocument) return false;
  if (!FBand.Built || FBand.Layout != FDocument->LayoutSerial ||
      FBand.Count != static_cast<size_t>(MyCell->Count()))
    BuildBandIndex();
  Top = FBand.Top;
  Bottom = FBand.Bottom;
  ClipEffect = FBand.ClipEffect;
  return FBand.Known;
}

// Collects each child's reach in z-order, then the running limits for the searches and this
// block's own reach for its parent. Needs finished layout positions.
void TnzoHtBlock::BuildBandIndex() {
  if (static_cast<int>(DrawList.size()) != MyCell->Count()) DrawSort();
  const size_t N = DrawList.size();
  FBand = TBandIndex{};
  FBand.Built = true;
  FBand.Layout = FDocument ? FDocument->LayoutSerial : 0;
  FBand.Count = N;
  FBand.PrefixBottom.resize(N);
  FBand.SuffixTop.resize(N);
  FBand.Clips.assign(N, NoClipEffect);
  FBand.LastClip.assign(N, -1);
  std::vector<int> Tops(N);
  int ReachTop = INT_MAX, ReachBottom = INT_MIN;
  {
    TNestingGuard Guard;  // the reach of deep content is not worked out
    for (size_t I = 0; I < N; ++I) {
      int T = 0, B = 0, C = NoClipEffect;
      if (Guard.TooDeep() || !ChildReach(DrawList[I], T, B, C)) {
        FBand.Unknown.push_back(I);
        T = INT_MAX;  // neutral in the searches; the child is visited anyway
        B = INT_MIN;
        C = NoClipEffect;
      } else {
        ReachTop = std::min(ReachTop, T);
        ReachBottom = std::max(ReachBottom, B);
      }
      Tops[I] = T;
      FBand.Clips[I] = C;
      FBand.PrefixBottom[I] = I > 0 ? std::max(FBand.PrefixBottom[I - 1], B) : B;
      // Remembers the latest child so far that sets a clip width: if only the second of three
      // does, the entries are -1, 1, 1.
      FBand.LastClip[I] = C != NoClipEffect ? int(I) : I > 0 ? FBand.LastClip[I - 1] : -1;
    }
  }
  // Runs backwards because each entry is the smallest top from its index to the end.
  for (size_t I = N; I-- > 0;)
    FBand.SuffixTop[I] = I + 1 < N ? std::min(FBand.SuffixTop[I + 1], Tops[I]) : Tops[I];
  if (FDisplay == pdNone || Visibility == viHidden) {
    // Draw1 paints nothing and leaves nothing behind.
    FBand.Known = true;
    FBand.Top = INT_MAX;
    FBand.Bottom = INT_MIN;
    return;
  }
  // A single unknown child makes the whole reach unknown. A fixed box is unknown as well, since
  // its rows belong to the screen and not to the document.
  FBand.Known = FBand.Unknown.empty() && FPositioning != posFixed;
  const int MT = MargArray[MarginTop], MB = MargArray[MarginBottom];
  // Takes the outermost of all positions the box may paint at, shifted or not. Too wide a reach
  // costs a needless visit; too narrow a one would lose content.
  FBand.Top = std::min({ReachTop, YDraw, DrawTop, ContentTop, YDraw + TopP,
                        YDraw + TopP + ClearAddon + MT});
  FBand.Bottom = std::max({ReachBottom, ContentBot, DrawBot, ContentBot - MB + TopP,
                           YDraw + SectionHeight});
  // An in-flow block's painting sets the shared manager's clip width to its own content
  // width, and its children may set it again.
  if (IsInFlow()) {
    // The last child to set the width wins, else this block's own content width stands. A block
    // outside the flow uses its private manager and has no effect here.
    const int K = N > 0 ? FBand.LastClip[N - 1] : -1;
    FBand.ClipEffect = K >= 0 ? FBand.Clips[size_t(K)] : ContentWidth;
  }
}

// ---- search and positions -------------------------------------------------------------------

int TnzoHtBlock::FindDocPos(int SourcePos, bool Prev) {
  // The guard counts a nesting level for as long as it lives. Here and in the searches below,
  // undisplayed or too deeply nested content is reported as not found.
  TNestingGuard Guard;
  if (FDisplay == pdNone || Guard.TooDeep()) return -1;
  return MyCell->FindDocPos(SourcePos, Prev);
}

void TnzoHtBlock::FindDocPositions(TDocPosRequests& R) {
  TNestingGuard Guard;
  if (FDisplay == pdNone || Guard.TooDeep()) return;
  MyCell->FindDocPositions(R);
}

int TnzoHtBlock::FindSourcePos(int DocPos) {
  TNestingGuard Guard;
  if (FDisplay == pdNone || Guard.TooDeep()) return -1;
  return MyCell->FindSourcePos(DocPos);
}

int TnzoHtBlock::FindString(int From, const htString& ToFind, bool MatchCase) {
  TNestingGuard Guard;
  if (FDisplay == pdNone || Guard.TooDeep()) return -1;
  return MyCell->FindString(From, ToFind, MatchCase);
}

int TnzoHtBlock::FindStringR(int From, const htString& ToFind, bool MatchCase) {
  TNestingGuard Guard;
  if (FDisplay == pdNone || Guard.TooDeep()) return -1;
  return MyCell->FindStringR(From, ToFind, MatchCase);
}

bool TnzoHtBlock::GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
  // Cleared before the tests so a failing call still leaves defined results.
  Ch = 0;
  Obj = nullptr;
  TNestingGuard Guard;
  if (FDisplay == pdNone || Guard.TooDeep()) return false;
  return MyCell->GetChAtPos(Pos, Ch, Obj);
}

// Unlike the searches this does not ask about display, so the sections of undisplayed blocks are
// listed too.
void TnzoHtBlock::AddSectionsToList() {
  TNestingGuard Guard;
  if (Guard.TooDeep()) return;
  MyCell->AddSectionsToList();
}

void TnzoHtBlock::ReleaseChildren(TSectionOwnerList& Out) {
  // Emptied first, as its plain pointers would otherwise refer to children this block no longer
  // owns.
  DrawList.clear();
  if (MyCell) MyCell->ReleaseItems(Out);
}

// An inline element counts as a block as soon as one child does. The children are asked the same
// question, so a block deep inside shows through several inline levels.
ThtDisplayStyle TnzoHtBlock::CalcDisplayExtern() const {
  const ThtDisplayStyle D = TnzoHtmlNode::CalcDisplayExtern();
  if (D != pdInline) return D;
  for (int I = 0; I < MyCell->Count(); ++I)
    if (MyCell->Items(I)->CalcDisplayExtern() != pdInline) return pdBlock;
  return pdInline;
}

// ---- the body -------------------------------------------------------------------------------

TnzoHtBodyBlock::TnzoHtBodyBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                                 const TnzoHtProperties* Prop)
    : TnzoHtBlock(Parent, Attributes, Prop) {
  // The body stays in the flow whatever its style says; its layout below has no out-of-flow
  // branch.
  FPositioning = posStatic;
  if (FProperties && FDocument) {
    FProperties->GetBackgroundPos(0, 0, PRec);
    htString URL;
    if (FProperties->GetBackgroundImage(URL) && !URL.empty())
      FDocument->SetBackgroundImage(URL, PRec);
    const TColor C = FProperties->GetBackgroundColor();
    if (C != clNone) FDocument->SetBackground(C);
  }
  // The picture now belongs to the document, so the body keeps none that could be painted a second
  // time.
  BGImage.reset();
  BGImageURL.clear();
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtBodyBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtBodyBlock>(Parent, *this);
}

// A simpler form of the block layout: the width comes from the manager and not from FindWidth, and
// there is no float or positioned case.
int TnzoHtBodyBlock::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                                int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                                int& Curs, int ARemainHeight) {
  if (!IMgr) {
    if (!MyIMgr) MyIMgr = std::make_unique<TnzoHtIndentManager>();
    IMgr = MyIMgr.get();
    IMgr->Init(0, AWidth);
  }
  YDraw = Y;
  StartCurs = Curs;
  int AutoCount = 0;
  ConvMargArray(AWidth, AHeight, AutoCount);
  // Auto margins become 0 here, so they do not centre the body.
  if (IsAutoValue(MargArray[MarginLeft])) MargArray[MarginLeft] = 0;
  if (IsAutoValue(MargArray[MarginRight])) MargArray[MarginRight] = 0;
  ApplyBoxSettings(MargArray);
  const int MT = MargArray[MarginTop], MB = MargArray[MarginBottom];
  const int PT = MargArray[PaddingTop], PB = MargArray[PaddingBottom];
  const int BT = MargArray[BorderTopWidth], BB = MargArray[BorderBottomWidth];
  const int XLeft = MargArray[MarginLeft] + MargArray[PaddingLeft] + MargArray[BorderLeftWidth];
  // A manager 800 wide with 10 of edges on either side leaves 780 for the content.
  ContentWidth = std::max(0, IMgr->Width - XLeft - MargArray[MarginRight] -
                                 MargArray[PaddingRight] - MargArray[BorderRightWidth]);
  DrawTop = Y + MT;
  MyCell->IMgr = IMgr;
  const int LI = IMgr->SetLeftIndent(XLeft, Y);
  const int RI = IMgr->SetRightIndent(XLeft + ContentWidth, Y);
  ContentTop = Y + MT + PT + BT;
  ContentX = XLeft;
  int ScrollWidth = 0;
  // The body is the origin for positioned descendants, hence the zero references. A known height
  // is passed on without the vertical margins.
  MyCell->DoLogicX(Canvas, XLeft, ContentTop, 0, 0, ContentWidth,
                   AHeight > 0 ? AHeight - MT - MB : AHeight, BlHt, ScrollWidth, Curs,
                   ARemainHeight);
  Len = Curs - StartCurs;
  const int C = std::max(ContentTop, MyCell->tcContentBot);
  ClientContentBot = C;
  ContentBot = C + PB + BB + MB;
  DrawBot = std::max(C, MyCell->tcDrawBot) + PB + BB;
  MyCell->tcDrawTop = 0;
  // Overwrites the cell's bottom after the real value went into C; code that needs the true bottom
  // must use C or the block's own fields.
  MyCell->tcContentBot = 999000;
  // Measured from DrawBot, so content overflowing the body lengthens it, unlike an ordinary block.
  SectionHeight = DrawBot + MB - Y;
  if (C == ContentTop && DrawBot == C && PT + BT + PB + BB == 0) {
    // An empty body takes no room, like any empty block in the flow.
    DrawTop = ContentTop = ClientContentBot = ContentBot = DrawBot = Y;
    SectionHeight = 0;
  }
  IMgr->FreeLeftIndentRec(LI);
  IMgr->FreeRightIndentRec(RI);
  DrawHeight = std::max(IMgr->ImageBottom() - Y, SectionHeight);
  // Added in 64 bits and cut to the int range, because a huge scroll width plus margins could
  // overflow.
  const int64_t Wide = int64_t(std::max(ScrollWidth, ContentWidth)) + MargArray[MarginLeft] +
                       MargArray[MarginRight];
  MaxWidth = std::max(IMgr->Width, int(std::min<int64_t>(Wide, INT32_MAX)));
  if (static_cast<int>(DrawList.size()) != MyCell->Count()) DrawSort();
  return SectionHeight;
}

int TnzoHtBodyBlock::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                           int XRef, int YRef) {
  // Starts from the manager's left edge when there is one. No background or border is painted
  // here; the children are simply visited.
  const int E = IMgr ? IMgr->LfEdge : X;
  DrawTheList(Canvas, ARect, ContentWidth,
              E + MargArray[MarginLeft] + MargArray[BorderLeftWidth] + MargArray[PaddingLeft], E,
              0);
  return YDraw + SectionHeight;
}

}  // namespace pagivo
