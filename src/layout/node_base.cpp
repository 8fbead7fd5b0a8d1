/*
 * Builds the nodes of the layout tree and runs the layout, painting, searching and freeing shared
 * by sections, blocks and cells. A node takes its document and owner block from its parent cell
 * and reads its style once, while being built. A cell owns its sections and passes each call down
 * to them in order. Layout must come before painting and character lookup, because it leaves the
 * positions, cursor ranges and heights that those read. The tree can also be copied under another
 * cell; copied nodes borrow the style data of their source.
 */
#include "layout/node_base.h"

#include <algorithm>

#include "common/exceptions.h"
#include "common/strings.h"
#include "layout/block.h"
#include "layout/document.h"
#include "layout/list_item.h"
#include "layout/replaced_base.h"
#include "markup/attributes.h"
#include "style/properties.h"
#include "style/style_list.h"

namespace pagivo {

// ---- TnzoHtmlNode ---------------------------------------------------------------------------

TnzoHtmlNode::TnzoHtmlNode(TnzoHtCellBasic* Parent, const htString& AnId)
    : TnzoHtIDObject(AnId), FOwnerCell(Parent) {
  // FDocument has to be set before the two calls below, since both look at it and do nothing for a
  // node without a document.
  if (Parent) {
    FOwnerBlock = Parent->FOwnerBlock;
    FDocument = Parent->FDocument;
  }
  CountNode();
  RegisterId();
}

// Attributes are cloned, while the properties go through ShareProperties, so the set may be in use
// by other nodes; PrivateProperties gives a set that can be changed. ReadProperties comes after
// FProperties is set because it fills the cached style fields from it.
TnzoHtmlNode::TnzoHtmlNode(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                           const TnzoHtProperties* Properties, const htString& AnId)
    : TnzoHtIDObject(AnId), FOwnerCell(Parent) {
  if (Parent) {
    FOwnerBlock = Parent->FOwnerBlock;
    FDocument = Parent->FDocument;
  }
  if (Attributes) {
    FOwnAttributes = Attributes->Clone();
    FAttributes = FOwnAttributes.get();
  }
  if (Properties) {
    FOwnProperties = ShareProperties(*Properties, false);
    FProperties = FOwnProperties.get();
  }
  ReadProperties();
  CountNode();
  RegisterId();
}

// A copy points at the attribute and property sets its source uses and leaves its own holders
// unset, so those sets must live as long as the copy does. The cached style values are copied
// instead of being read again, and the copy is neither counted nor entered in the id list.
TnzoHtmlNode::TnzoHtmlNode(TnzoHtCellBasic* Parent, const TnzoHtmlNode& Source)
    : TnzoHtIDObject(Source.HtmlId()), FOwnerCell(Parent) {
  SetGlobalId(Source.GlobalId());
  if (Parent) {
    FOwnerBlock = Parent->FOwnerBlock;
    FDocument = Parent->FDocument;
  }
  FAttributes = Source.FAttributes;
  FProperties = Source.FProperties;
  FDisplay = Source.FDisplay;
  FEmSize = Source.FEmSize;
  FExSize = Source.FExSize;
  FPositioning = Source.FPositioning;
  FPositions = Source.FPositions;
  FFloating = Source.FFloating;
  FClearing = Source.FClearing;
  FIndent = Source.FIndent;
}

// FRegistered is set only by RegisterId, so a copy, which carries the same id as its source,
// leaves the list alone. The document must still exist when a registered node is destroyed.
TnzoHtmlNode::~TnzoHtmlNode() {
  if (FRegistered && FDocument && FDocument->IDNameList)
    FDocument->IDNameList->RemoveObject(HtmlId(), this);
}

void TnzoHtmlNode::CountNode() {
  if (FDocument && !FDocument->IsCopy && FDocument->PropStack()) FDocument->PropStack()->Pool().CountNode();
}

void TnzoHtmlNode::RegisterId() {
  if (!HtmlId().empty() && FDocument && !FDocument->IsCopy && FDocument->IDNameList) {
    FDocument->IDNameList->AddObject(HtmlId(), this);
    FRegistered = true;
  }
}

// Called from the constructor, TryGetClear reaches the version of this class, as overrides of
// derived classes are not yet active. FClearing is set before the test for properties, so it has a
// definite value for a node without them as well.
void TnzoHtmlNode::ReadProperties() {
  ThtClearStyle C = clrNone;
  FClearing = TryGetClear(C) ? C : clrNone;
  if (!FProperties) return;
  TnzoHtProperties& P = *FProperties;
  FDisplay = P.GetDisplay();
  FPositioning = P.GetPosition();
  // Only left and right count as floating. Absolute or fixed positioning cancels the float, which
  // is why FPositioning is read first: a left float that is also absolute ends with aNone.
  ThtAlignmentStyle F = aNone;
  if (!P.GetFloat(F) || (F != aLeft && F != aRight) || FPositioning == posAbsolute ||
      FPositioning == posFixed)
    F = aNone;
  FFloating = F;
  FEmSize = P.GetEmSize();
  FExSize = P.GetExSize();
  ThtVMarginArray VM;
  P.GetVMarginArray(VM);
  // The em and ex sizes must have been read by now, since the offsets are converted with them.
  ThtConvData CD = ConvData(100, 100, FEmSize, FExSize, 0, 0);
  ThtMarginArray M;
  static constexpr ThtPropertyIndex Sides[4] = {piLeft, piTop, piRight, piBottom};
  // E indexes both Sides and FPositions, so the order of Sides has to match the constants from
  // reLeft to reBottom.
  for (int E = reLeft; E <= reBottom; ++E) {
    ConvMargProp(Sides[E], VM, CD, M);
    FPositions[E] = M[Sides[E]];
  }
}

// Returns a set that may be changed for this node alone. A new one is made when the node has no
// set of its own, as in a copy that borrows from its source, when it uses a different one, or when
// its own is shared. Returns nullptr for a node without properties.
TnzoHtProperties* TnzoHtmlNode::PrivateProperties() {
  if (!FProperties) return nullptr;
  if (!FOwnProperties || FOwnProperties.get() != FProperties || FOwnProperties->IsShared())
    FOwnProperties = TnzoHtPropertyPool::MakePrivate(*FProperties);
  FProperties = FOwnProperties.get();
  return FProperties;
}

// A null result sends GetContainingBox to the view port. That is the case for fixed nodes, and for
// absolute ones whose chain of owner blocks holds only static blocks. For a static or relative
// node the owner block counts whatever its own positioning is.
TnzoHtBlock* TnzoHtmlNode::GetContainingBlock() const {
  switch (FPositioning) {
    case posFixed:
      return nullptr;
    case posAbsolute: {
      for (TnzoHtBlock* B = FOwnerBlock; B; B = B->FOwnerBlock)
        if (B->FPositioning != posStatic) return B;
      return nullptr;
    }
    default:
      return FOwnerBlock;
  }
}

bool TnzoHtmlNode::TryGetClear(ThtClearStyle& Clear) const {
  return FProperties && FProperties->GetClear(Clear);
}

// The display as the surroundings see it: an inline block or inline table takes part in a line
// like inline content. CalcDisplayIntern gives the other half, how the inside is laid out.
ThtDisplayStyle TnzoHtmlNode::CalcDisplayExtern() const {
  if (FDisplay == pdInlineBlock || FDisplay == pdInlineTable) return pdInline;
  return FDisplay;
}

ThtDisplayStyle TnzoHtmlNode::CalcDisplayIntern() const {
  if (FDisplay == pdInlineBlock) return pdBlock;
  if (FDisplay == pdInlineTable) return pdTable;
  return FDisplay;
}

bool TnzoHtmlNode::IsCopy() const { return FDocument && FDocument->IsCopy; }

// Gives the extra height needed to move down from Y past the floats on the cleared sides. If
// CoordSum gives 120 for the left side and Y is 100, a left clear takes 19. S starts at 0, so
// floats that end above Y never pull the node up, and with clrBoth the larger need wins.
int TnzoHtmlNode::GetClearSpace(TnzoHtIndentManager* IMgr, int Y) const {
  if (FClearing == clrNone || !IMgr) return 0;
  int CL = 0, CR = 0;
  IMgr->GetClearY(CL, CR);
  int S = 0;
  if (FClearing == clrLeft || FClearing == clrBoth)
    S = std::max<int>(S, CoordSum(CL) - Y - 1);
  if (FClearing == clrRight || FClearing == clrBoth)
    S = std::max<int>(S, CoordSum(CR) - Y - 1);
  return S;
}

TRect TnzoHtmlNode::GetContainingBox() const {
  if (TnzoHtBlock* B = GetContainingBlock()) {
    // The containing block's content box where it was laid out; a relative box counts where
    // its offsets put it.
    int L = B->ContentX, T = B->ContentTop;
    if (B->Positioning() == posRelative) {
      L += B->LeftP;
      T += B->TopP;
    }
    return TRect(L, T, L + B->ContentWidth, T + B->ContainingHeight());
  }
  // Reached when there is no containing block: fixed nodes, absolute ones without a positioned
  // ancestor, and nodes at the top of the tree.
  if (FDocument) return FDocument->ViewPort();
  return TRect();
}

bool TnzoHtmlNode::FindAttribute(TAttrSymb Name, TnzoHtAttribute*& Attr) const {
  Attr = nullptr;
  return FAttributes && FAttributes->Find(Name, Attr);
}

// The name is put in upper case before the lookup, so callers may pass it in either case.
bool TnzoHtmlNode::FindAttribute(const htString& Name, TnzoHtAttribute*& Attr) const {
  Attr = nullptr;
  return FAttributes && FAttributes->Find(htUpperCase(Name), Attr);
}

htString TnzoHtmlNode::GetAttribute(TAttrSymb Name) const {
  TnzoHtAttribute* A = nullptr;
  return FindAttribute(Name, A) ? A->Name : htString();
}

htString TnzoHtmlNode::GetAttribute(const htString& Name) const {
  TnzoHtAttribute* A = nullptr;
  return FindAttribute(Name, A) ? A->Name : htString();
}

// An index out of range gives an empty variant, as does a node without properties.
ThtVariant TnzoHtmlNode::GetProperty(ThtPropertyIndex Index) const {
  if (!FProperties || Index < 0 || Index >= PropIndicesCount) return ThtVariant();
  return FProperties->Props[Index];
}

void TnzoHtmlNode::GetVMarginArray(ThtVMarginArray& M) const {
  if (FProperties) FProperties->GetVMarginArray(M);
  else M = ThtVMarginArray();
}

TElemSymb TnzoHtmlNode::Symbol() const { return FProperties ? FProperties->PropSym : OtherChar; }

// ---- TnzoHtSectionBase ----------------------------------------------------------------------

namespace {

// An id held by the properties wins over the one in the attributes, which is used only when the
// former is empty.
htString SectionId(const TnzoHtAttributeList* Attributes, const TnzoHtProperties* Properties) {
  if (Properties && !Properties->PropID.empty()) return Properties->PropID;
  if (Attributes) return Attributes->TheID();
  return htString();
}

}  // namespace

TnzoHtSectionBase::TnzoHtSectionBase(TnzoHtCellBasic* Parent, const htString& AnId)
    : TnzoHtmlNode(Parent, AnId) {}

TnzoHtSectionBase::TnzoHtSectionBase(TnzoHtCellBasic* Parent,
                                     const TnzoHtAttributeList* Attributes,
                                     const TnzoHtProperties* Properties)
    : TnzoHtmlNode(Parent, Attributes, Properties, SectionId(Attributes, Properties)) {
  htString Tag, Class;
  if (Properties) {
    Tag = Properties->PropTag;
    Class = Properties->PropClass;
  }
  if (Class.empty() && Attributes) Class = Attributes->TheClass();
  // Both separators are there even when a part is empty: tag p, class note and id x give
  // "p.note#x", and p alone gives "p.#".
  TagClass = Tag + u"." + Class + u"#" + HtmlId();
}

// The vertical positions and DrawHeight are not taken over here, so a copy has to be laid out
// before it is painted.
TnzoHtSectionBase::TnzoHtSectionBase(TnzoHtCellBasic* Parent, const TnzoHtSectionBase& Source)
    : TnzoHtmlNode(Parent, Source) {
  StartCurs = Source.StartCurs;
  Len = Source.Len;
  SectionHeight = Source.SectionHeight;
  ZIndex = Source.ZIndex;
  OwnerIndent = Source.OwnerIndent;
  TagClass = Source.TagClass;
}

// A derived class has to override this, or its copy would be a plain section without the derived
// data and behaviour.
std::unique_ptr<TnzoHtSectionBase> TnzoHtSectionBase::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtSectionBase>(Parent, *this);
}

// Lays out a section without content: it takes up only its clearance and uses no cursor positions.
// All vertical marks are put below the clearance, and the clearance is returned as the height, so
// the next section starts at the same place. With display none even the clearance is dropped.
int TnzoHtSectionBase::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                                  int AHeight, int BlHt, TnzoHtIndentManager* IMgr,
                                  int& MaxWidth, int& Curs, int ARemainHeight) {
  int CS = FDisplay == pdNone ? 0 : GetClearSpace(IMgr, Y);
  StartCurs = Curs;
  Len = 0;
  MaxWidth = 0;
  SectionHeight = 0;
  DrawHeight = 0;
  YDraw = ContentTop = ContentBot = DrawTop = DrawBot = Y + CS;
  return CS;
}

int TnzoHtSectionBase::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr,
                             int X, int XRef, int YRef) {
  return YDraw + SectionHeight;
}

// Answers requests until one is not found here. R.Next then stays on that request, and the list
// goes on with the next section. Earlier sections are not asked again, so the source positions
// should come in document order.
void TnzoHtSectionBase::FindDocPositions(TDocPosRequests& R) {
  while (!R.Done()) {
    int D = FindDocPos(R.SourcePos[R.Next], false);
    if (D < 0) return;
    R.Result[R.Next++] = D;
  }
}

void TnzoHtSectionBase::AddSectionsToList() {
  if (FDocument) FDocument->AddSectionsToPositionList(this);
}

// ---- TnzoHtBlockBase ------------------------------------------------------------------------

TnzoHtBlockBase::TnzoHtBlockBase(TnzoHtCellBasic* Parent, int Position,
                                 const TnzoHtAttributeList* Attributes,
                                 const TnzoHtProperties* Prop)
    : TnzoHtSectionBase(Parent, Attributes, Prop) {
  // The base constructor has already read the display, so only a block whose style gave none
  // becomes pdBlock here.
  if (FDisplay == pdUnassigned) FDisplay = pdBlock;
  StartCurs = Position;
}

TnzoHtBlockBase::TnzoHtBlockBase(TnzoHtCellBasic* Parent, const TnzoHtBlockBase& Source)
    : TnzoHtSectionBase(Parent, Source) {}

std::unique_ptr<TnzoHtSectionBase> TnzoHtBlockBase::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtBlockBase>(Parent, *this);
}

// ---- lists and cells ------------------------------------------------------------------------

TnzoHtSectionBaseList::~TnzoHtSectionBaseList() { FreeSections(FItems); }

void TnzoHtSectionBaseList::FreeSections(TSectionOwnerList& Items) {
  // A deep tree would free itself recursively (block, cell, block...). Take every item's own
  // sections out before freeing it, so the work list stays flat.
  TSectionOwnerList Work;
  // Items is empty before the first destructor runs, so nothing reached from there can find a half
  // freed section in it.
  Work.swap(Items);
  while (!Work.empty()) {
    // The item is taken out and popped before ReleaseChildren appends to Work, because that may
    // move the storage and change which entry is last.
    std::unique_ptr<TnzoHtSectionBase> S = std::move(Work.back());
    Work.pop_back();
    if (S) {
      S->ReleaseChildren(Work);
      S.reset();
    }
  }
}

void TnzoHtSectionBaseList::ReleaseItems(TSectionOwnerList& Out) {
  for (auto& S : FItems) Out.push_back(std::move(S));
  // The moved entries are null now and must go, since the other methods use items without testing
  // them.
  FItems.clear();
}

// The item leaves the list before it is freed, and its own sections are freed through the flat
// work list. An index out of range is ignored.
void TnzoHtSectionBaseList::Delete(int I) {
  if (I < 0 || I >= Count()) return;
  TSectionOwnerList One;
  One.push_back(std::move(FItems[I]));
  FItems.erase(FItems.begin() + I);
  FreeSections(One);
}

// Ownership passes to the caller; an index out of range gives nullptr.
std::unique_ptr<TnzoHtSectionBase> TnzoHtSectionBaseList::Extract(int I) {
  if (I < 0 || I >= Count()) return nullptr;
  std::unique_ptr<TnzoHtSectionBase> S = std::move(FItems[I]);
  FItems.erase(FItems.begin() + I);
  return S;
}

void TnzoHtSectionBaseList::Clear() { FreeSections(FItems); }

// The first answer that is not negative wins. With Prev the items are asked from last to first, so
// where several could answer, the last one does; -1 means none did.
int TnzoHtSectionBaseList::FindDocPos(int SourcePos, bool Prev) {
  if (!Prev) {
    for (auto& S : FItems) {
      int R = S->FindDocPos(SourcePos, false);
      if (R >= 0) return R;
    }
  } else {
    for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
      int R = (*It)->FindDocPos(SourcePos, true);
      if (R >= 0) return R;
    }
  }
  return -1;
}

void TnzoHtSectionBaseList::FindDocPositions(TDocPosRequests& R) {
  for (auto& S : FItems) {
    if (R.Done()) return;
    S->FindDocPositions(R);
  }
}

TnzoHtCellBasic::TnzoHtCellBasic(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock)
    : FDocument(Document), FOwnerBlock(OwnerBlock) {}

// Each copy is built with this cell as its parent and takes the document and owner block from it,
// so both must be set before the call.
void TnzoHtCellBasic::CopyItems(const TnzoHtCellBasic& Source) {
  for (auto& S : Source.FItems) FItems.push_back(S->CreateCopy(this));
}

// FinishForCell decides whether the item is kept. A refused item gets CheckFree and is freed at
// once, so callers must not hold on to a raw pointer to it without checking.
void TnzoHtCellBasic::Add(std::unique_ptr<TnzoHtSectionBase> Item, int TagIndex) {
  if (!Item) return;
  if (!Item->FinishForCell(TagIndex)) {
    Item->CheckFree();
    TSectionOwnerList One;
    One.push_back(std::move(Item));
    FreeSections(One);
    return;
  }
  AddItem(std::move(Item));
}

void TnzoHtCellBasic::AddItem(std::unique_ptr<TnzoHtSectionBase> Item) {
  if (!Item) return;
  Item->SetOwnerCell(this);
  Item->FDocument = FDocument;
  FItems.push_back(std::move(Item));
}

// Stacks the items: with heights 20 and 30 the second is laid out at Y + 20 and the result is 50.
// The width reported is that of the widest item, and Len is the stretch of cursor positions the
// items used.
int TnzoHtCellBasic::DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt,
                             int& ScrollWidth, int& Curs, int ARemainHeight) {
  StartCurs = Curs;
  ScrollWidth = 0;
  int H = 0;
  size_t I = 0;
  while (I < FItems.size()) {
    int MaxW = 0;
    try {
      H += FItems[I]->DrawLogic1(Canvas, 0, Y + H, 0, 0, Width, AHeight, BlHt, IMgr, MaxW, Curs,
                                 ARemainHeight);
    } catch (const EProcessError&) {
      Delete(static_cast<int>(I));
      continue;
    }
    ScrollWidth = std::max(ScrollWidth, MaxW);
    ++I;
  }
  Len = Curs - StartCurs;
  return H;
}

// The result is what the last item returned, not the largest value; an empty cell returns Y.
int TnzoHtCellBasic::Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y,
                          int XRef, int YRef) {
  int R = Y;
  for (auto& S : FItems) R = S->Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  return R;
}

// The items stand one above the other, so each limit is the largest of theirs: 40 to 200 and 60 to
// 120 give 60 to 200.
void TnzoHtCellBasic::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                                  int AvailableHeight) {
  Min = 0;
  Max = 0;
  for (auto& S : FItems) {
    int Mn = 0, Mx = 0;
    S->MinMaxWidth(Canvas, Mn, Mx, AvailableWidth, AvailableHeight);
    Min = std::max(Min, Mn);
    Max = std::max(Max, Mx);
  }
}

void TnzoHtCellBasic::AddSectionsToList() {
  for (auto& S : FItems) S->AddSectionsToList();
}

int TnzoHtCellBasic::FindString(int From, const htString& ToFind, bool MatchCase) {
  for (auto& S : FItems) {
    int R = S->FindString(From, ToFind, MatchCase);
    if (R >= 0) return R;
  }
  return -1;
}

// Searches from the last item back, so the hit nearest to the end is found first.
int TnzoHtCellBasic::FindStringR(int From, const htString& ToFind, bool MatchCase) {
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
    int R = (*It)->FindStringR(From, ToFind, MatchCase);
    if (R >= 0) return R;
  }
  return -1;
}

int TnzoHtCellBasic::FindSourcePos(int DocPos) {
  for (auto& S : FItems) {
    int R = S->FindSourcePos(DocPos);
    if (R >= 0) return R;
  }
  return -1;
}

bool TnzoHtCellBasic::GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
  Ch = 0;
  Obj = nullptr;
  // StartCurs and Len come from the last layout. The position just past the end is let through
  // too: with StartCurs 10 and Len 5, positions 10 to 15 reach the items.
  if (Pos < StartCurs || Pos > StartCurs + Len) return false;
  for (auto& S : FItems)
    if (S->GetChAtPos(Pos, Ch, Obj)) return true;
  return false;
}

namespace {

// Margin checks pass over blank text and absolutely positioned blocks.
bool SkippedForMargins(TnzoHtSectionBase* S) {
  if (S->IsBlankText()) return true;
  auto* B = dynamic_cast<TnzoHtBlock*>(S);
  return B && B->Positioning() == posAbsolute;
}

}  // namespace

// Drops the automatic top margin of the first item that counts and the automatic bottom margin of
// the last. The result speaks only of the bottom margin: true when one was dropped, here or inside
// a list item at the end.
bool TnzoHtCellBasic::CheckLastBottomMargin() {
  const int N = Count();
  int First = 0;
  while (First < N && SkippedForMargins(FItems[First].get())) ++First;
  if (First < N)
    if (auto* B = dynamic_cast<TnzoHtBlock*>(FItems[First].get()); B && B->TopAuto)
      B->MargArray[MarginTop] = 0;
  int Last = N - 1;
  while (Last >= First && Last >= 0 && SkippedForMargins(FItems[Last].get())) --Last;
  // Holds for an empty cell and for one whose items are all passed over; in the second case First
  // has reached N, past Last.
  if (Last < First || Last < 0) return false;
  auto* B = dynamic_cast<TnzoHtBlock*>(FItems[Last].get());
  if (!B) return false;
  if (B->BottomAuto) {
    B->MargArray[MarginBottom] = 0;
    return true;
  }
  // List items of every kind (li, dd, dt) answer for their own last child.
  if (dynamic_cast<TnzoHtBlockLI*>(B)) return B->MyCell->CheckLastBottomMargin();
  return false;
}

// Works only in quirks mode and goes by the QuirkyTop and QuirkyBottom flags instead of the
// automatic margins. A block that is the only item that counts can lose both margins. List items
// are not entered.
void TnzoHtCellBasic::DropQuirkyMargins() {
  if (!FDocument || !FDocument->Rules().Quirks) return;
  const int N = Count();
  int First = 0;
  while (First < N && SkippedForMargins(FItems[First].get())) ++First;
  int Last = N - 1;
  while (Last >= First && SkippedForMargins(FItems[Last].get())) --Last;
  if (First > Last) return;
  if (auto* B = dynamic_cast<TnzoHtBlock*>(FItems[First].get()); B && B->QuirkyTop) B->MargArray[MarginTop] = 0;
  if (auto* B = dynamic_cast<TnzoHtBlock*>(FItems[Last].get()); B && B->QuirkyBottom)
    B->MargArray[MarginBottom] = 0;
}

bool TnzoHtCellBasic::IsCopy() const { return FDocument && FDocument->IsCopy; }

TnzoHtCell::TnzoHtCell(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock)
    : TnzoHtCellBasic(Document, OwnerBlock), FOwnIMgr(std::make_unique<TnzoHtIndentManager>()) {
  IMgr = FOwnIMgr.get();
}

// Leaves IMgr for someone else to set, which must happen before DoLogic or Draw, as both use it
// untested.
TnzoHtCell::TnzoHtCell(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock, TNoIndentManager)
    : TnzoHtCellBasic(Document, OwnerBlock) {}

TnzoHtCell::~TnzoHtCell() = default;

int TnzoHtCell::DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt,
                        int& ScrollWidth, int& Curs, int ARemainHeight) {
  IMgr->Init(0, Width);
  TCurrentIDScope Scope(IMgr, this);
  // These two records span the full width from 0 to Width while the items are laid out, and are
  // freed by their handles afterwards.
  int LI = IMgr->SetLeftIndent(0, Y);
  int RI = IMgr->SetRightIndent(Width, Y);
  int H = TnzoHtCellBasic::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs,
                                   ARemainHeight);
  IMgr->FreeLeftIndentRec(LI);
  IMgr->FreeRightIndentRec(RI);
  // A float may hang below the last item. With H 80, Y 50 and an ImageBottom of 150 the cell is
  // 100 high.
  return std::max(H, IMgr->ImageBottom() - Y);
}

int TnzoHtCell::Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y, int XRef,
                     int YRef) {
  // The indent manager is set to the painting position first, because the items are handed it when
  // they paint.
  IMgr->Reset(X);
  IMgr->ClipWidth = ClipWidth;
  DrawYY = Y;
  return TnzoHtCellBasic::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
}

// ---- TnzoHtBlockCell ------------------------------------------------------------------------

TnzoHtBlockCell::TnzoHtBlockCell(TnzoHtDocument* Document, TnzoHtBlock* OwnerBlock)
    : TnzoHtCellBasic(Document, OwnerBlock) {}

// Unlike TnzoHtCell::DoLogic this does not initialise the indent manager; it lays the items out
// with the one IMgr already points to. Besides the height it gathers the text width, the content
// bottom and the drawn extent.
int TnzoHtBlockCell::DoLogicX(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int Width,
                              int AHeight, int BlHt, int& ScrollWidth, int& Curs,
                              int ARemainHeight) {
  StartCurs = Curs;
  ScrollWidth = 0;
  TextWidth = 0;
  tcContentBot = 0;
  // Starts high so that the first item's DrawTop replaces it; a cell without items keeps this
  // value.
  tcDrawTop = 990000;
  tcDrawBot = 0;
  int H = 0;
  const bool Hides = FOwnerBlock && FOwnerBlock->HideOverflow;
  size_t I = 0;
  while (I < FItems.size()) {
    TnzoHtSectionBase* S = FItems[I].get();
    int MaxW = 0;
    const int R = ARemainHeight > 0 ? ARemainHeight - H : 0;
    int h;
    try {
      h = S->DrawLogic1(Canvas, X, Y + H, XRef, YRef, Width, AHeight, BlHt, IMgr, MaxW, Curs, R);
    } catch (const EProcessError&) {
      Delete(static_cast<int>(I));
      continue;
    }
    // Stops before an item that would pass the remaining height: with 100 available and 60 used,
    // an item of 50 is left out and the cell stays 60 high. The first item with height is accepted
    // even if it is too tall, so the cell can make progress. A limit of 0 or less means no limit.
    if (ARemainHeight > 0 && H > 0 && H + h > ARemainHeight) break;
    H += h;
    // When the owner block hides its overflow, content that is too wide must not widen the scroll
    // range.
    ScrollWidth = Hides ? Width : std::max(ScrollWidth, MaxW);
    TextWidth = std::max(TextWidth, S->GetTextWidth());
    auto* B = dynamic_cast<TnzoHtBlock*>(S);
    // Absolutely positioned blocks do not stretch the content, but they do count in the drawn
    // extent below.
    if (!B || B->Positioning() != posAbsolute) tcContentBot = std::max(tcContentBot, S->ContentBot);
    tcDrawTop = std::min(tcDrawTop, S->DrawTop);
    tcDrawBot = std::max(tcDrawBot, S->DrawBot);
    ++I;
  }
  CellHeight = H;
  Len = Curs - StartCurs;
  return CellHeight;
}

// ---- TnzoHtDrawList -------------------------------------------------------------------------

void TnzoHtDrawList::AddImage(TnzoHtFloatingObj* Obj, TCanvas* Canvas, int X, int Y,
                              int YBaseline, TnzoHtFontObj* FO) {
  // DrawImages calls the object without a test, so null is refused here. The object, canvas and
  // font must stay valid until then.
  if (!Obj) return;
  TEntry E;
  E.Rec = TImageRec{Obj, Canvas, X, Y, YBaseline, FO};
  FItems.push_back(std::move(E));
}

void TnzoHtDrawList::AddDraw(std::function<void()> Draw) {
  // An empty function has to be refused, because DrawImages takes an entry without one for an
  // image.
  if (!Draw) return;
  TEntry E;
  E.Draw = std::move(Draw);
  FItems.push_back(std::move(E));
}

// Paints in the order of adding, so later entries cover earlier ones. The list is not emptied, and
// a second call would paint everything again.
void TnzoHtDrawList::DrawImages() {
  for (auto& E : FItems) {
    if (E.Draw)
      E.Draw();
    else
      E.Rec.AObj->DrawInline(E.Rec.ACanvas, E.Rec.AX, E.Rec.AY, E.Rec.AYBaseline, E.Rec.AFO);
  }
}

}  // namespace pagivo
