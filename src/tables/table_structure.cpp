// Table, row and cell objects: their settings from attributes and properties, copies, and the
// grid built by TnzoHtmlTable::Initialize.
#include <algorithm>

#include "common/strings.h"
#include "layout/box_decor.h"
#include "layout/document.h"
#include "markup/attributes.h"
#include "style/css_colors.h"
#include "style/length_conv.h"
#include "style/properties.h"
#include "style/style_list.h"
#include "tables/table.h"

namespace pagivo {

namespace {

// Used to tell the unit of a length from its text, since the parsed number no longer shows a
// percent sign or an asterisk.
bool HasChar(const htString& S, htChar C) { return S.find(C) != htString::npos; }

// Properties are read through accessors that build the font lazily; the values do not change.
TnzoHtProperties* Mutable(const TnzoHtProperties* P) { return const_cast<TnzoHtProperties*>(P); }

// Callers use C only when this returns true, so text that is not a colour leaves the colour set
// earlier in force.
bool ColorAttribute(const TnzoHtAttribute* A, TColor& C) {
  return TryStrToColor(A->Name, false, C);
}

// What the table element's attributes and properties say, needed by the table block before
// its own construction and by the table.
struct TTableSettings {
  // Tells a border attribute of 0 apart from no attribute at all: the first makes BlockProperties
  // offer explicit border styles, the second leaves them to the style.
  bool HasBorderWidthAttr = false;
  int BorderWidth = 0;
  // Same value as BorderWidth once read. This one becomes the default width of the block's border,
  // while BorderWidth above zero gives the cells their one-pixel borders.
  int brdWidthAttr = 0;
  TTableFrame Frame = tfVoid;
  TTableRules Rules = trNone;
  // A frame or rules attribute names the lines itself: solid, one pixel unless the border
  // attribute says otherwise, in the bordercolor or the text's colour.
  bool FrameGiven = false, RulesGiven = false;
  // The border attribute's grid is mid grey, as browsers draw it, unless bordercolor says.
  TColor BorderColor = TableGridGrey;
  // While false, the text colour may still replace the grey, as decided after the attribute loop.
  bool BorderColorGiven = false;
  TColor FrameColor = TableGridGrey;  // of the table's own border
  int CellPadding = 1;
  int SpacingHorz = 2, SpacingVert = 2;
};

// Runs twice for one table element, in the block's constructor and again in the table's. It
// depends on nothing but its arguments, so both arrive at the same settings. Attributes are read
// first and properties then adjust colours and spacing. Either argument may be null.
TTableSettings ReadTableSettings(const TnzoHtAttributeList* Attr, const TnzoHtProperties* Prop) {
  TTableSettings S;
  if (Attr) {
    TnzoHtAttribute* A = nullptr;
    // Looked up ahead of the loop because border sets both Frame and Rules. The frame and rules
    // attributes then override it, whatever order the element lists them in.
    if (Attr->Find(BorderSy, A)) {
      S.HasBorderWidthAttr = true;
      // A border attribute without a value counts as 1. Otherwise the number is held between 0 and
      // 100, so 250 becomes 100 and a negative number becomes 0.
      S.BorderWidth = htTrim(A->Name).empty() ? 1 : std::clamp(A->Value, 0, 100);
      S.brdWidthAttr = S.BorderWidth;
      if (S.BorderWidth > 0) {
        S.Frame = tfBorder;
        S.Rules = trAll;
      } else {
        S.Frame = tfVoid;
        S.Rules = trNone;
      }
    }
    for (const auto& It : *Attr) {
      const TnzoHtAttribute* At = It.get();
      switch (At->Which) {
        case BorderColorSy: {
          TColor C;
          if (ColorAttribute(At, C)) {
            S.BorderColor = C;
            S.BorderColorGiven = true;
          }
          break;
        }
        case CellPaddingSy:
          S.CellPadding = std::clamp(At->Value, 0, 50);
          break;
        case CellSpacingSy:
          // One attribute sets both directions. The lower bound is -1 rather than 0 because -1
          // stands for overlapping borders.
          S.SpacingHorz = S.SpacingVert = std::clamp(At->Value, -1, 40);
          break;
        case FrameAttrSy:
          // An unknown word leaves S.Frame as the border attribute set it and FrameGiven false, so
          // the attribute counts as absent.
          if (TryStrToTableFrame(At->Name, S.Frame)) S.FrameGiven = true;
          break;
        case RulesSy:
          if (TryStrToTableRules(At->Name, S.Rules)) S.RulesGiven = true;
          break;
        default:
          break;
      }
    }
  }
  // The two colours start out equal and can part only below. With a frame attribute, no rules
  // attribute and no bordercolor, the frame takes the text colour while the grid stays grey.
  S.FrameColor = S.BorderColor;
  if (!S.BorderColorGiven && Prop && VarIsInt(Prop->Props[Color])) {
    const TColor Text = VarToColor(Prop->Props[Color]);
    if (S.FrameGiven) S.FrameColor = Text;
    if (S.RulesGiven) S.BorderColor = Text;
  }
  if (Prop) {
    TnzoHtProperties* P = Mutable(Prop);
    // Collapsed borders win over a border spacing, and that wins over the overlap a rules
    // attribute asks for. The cellspacing value stands only when none of the three applies.
    if (P->Collapse()) {
      S.SpacingHorz = S.SpacingVert = -1;
    } else if (P->HasBorderSpacing()) {
      // -1 is the least spacing, as for the attribute: neighbouring borders overlap.
      S.SpacingHorz = std::clamp(P->GetBorderSpacingHorz(), -1, MaxTableWidth);
      S.SpacingVert = std::clamp(P->GetBorderSpacingVert(), -1, MaxTableWidth);
    } else if (S.RulesGiven) {
      // Rules are single lines between the cells: their borders overlap.
      S.SpacingHorz = S.SpacingVert = -1;
    }
  }
  return S;
}

// Folds a row's height into one cell's. An absolute height outranks a percentage, a percentage
// outranks a relative height, and any of them outranks none; between two of the same kind the
// larger wins. A row of 30 pixels replaces a cell's 50%, but leaves a cell of 45 pixels at 45.
void MergeHeight(const TSpecWidth& Row, TSpecWidth& Cell) {
  switch (Row.VType) {
    case wtAbsolute:
      if (Cell.VType == wtAbsolute)
        Cell.Value = std::max(Cell.Value, Row.Value);
      else
        Cell = Row;
      break;
    // An absolute cell height is left alone here, being the stronger kind.
    case wtPercent:
      if (Cell.VType == wtNone || Cell.VType == wtRelative)
        Cell = Row;
      else if (Cell.VType == wtPercent)
        Cell.Value = std::max(Cell.Value, Row.Value);
      break;
    case wtRelative:
      if (Cell.VType == wtNone)
        Cell = Row;
      else if (Cell.VType == wtRelative)
        Cell.Value = std::max(Cell.Value, Row.Value);
      break;
    case wtNone:
      break;
  }
}

}  // namespace

// Value is the number already parsed and Text only decides the unit. Percentages are stored in
// tenths: 45 with "45%" gives 450, and 150 with "150%" is cut to 100 and gives 1000. "3*" gives a
// relative 3, and a plain number is absolute. Negative values become 0.
TSpecWidth ToSpecWidth(int Value, const htString& Text) {
  Value = std::clamp(Value, 0, MaxBoxLength);
  if (HasChar(Text, u'%')) return SpecWidth(std::min(100, Value) * 10, wtPercent);
  if (HasChar(Text, u'*')) return SpecWidth(Value, wtRelative);
  return SpecWidth(Value, wtAbsolute);
}

TSpecWidth BoundedSpec(const TSpecWidth& S) {
  // A percentage arriving here is already in tenths, so its ceiling is 1000, meaning 100%. It must
  // not be multiplied by ten again.
  const int Top = S.VType == wtPercent ? 1000 : MaxBoxLength;
  return SpecWidth(std::clamp(S.Value, 0, Top), S.VType);
}

// Ignores case and surrounding blanks. On an unknown word it returns false and leaves Frame
// untouched, which ReadTableSettings relies on to keep the border attribute's choice.
bool TryStrToTableFrame(const htString& S, TTableFrame& Frame) {
  // The position of a word is cast to TTableFrame, so the list has to follow the order of the
  // enumerators, and the loop bound has to match its length.
  static const char16_t* const Words[] = {u"VOID", u"ABOVE", u"BELOW", u"HSIDES", u"LHS",
                                          u"RHS",  u"VSIDES", u"BOX",  u"BORDER"};
  const htString U = htUpperCase(htTrim(S));
  for (int I = 0; I < 9; ++I)
    if (U == Words[I]) {
      Frame = static_cast<TTableFrame>(I);
      return true;
    }
  return false;
}

bool TryStrToTableRules(const htString& S, TTableRules& Rules) {
  // As with the frame words, the index is cast to the enumeration, so order and loop bound have to
  // change together with TTableRules.
  static const char16_t* const Words[] = {u"NONE", u"GROUPS", u"ROWS", u"COLS", u"ALL"};
  const htString U = htUpperCase(htTrim(S));
  for (int I = 0; I < 5; ++I)
    if (U == Words[I]) {
      Rules = static_cast<TTableRules>(I);
      return true;
    }
  return false;
}

// ---- cell objects -------------------------------------------------------------------------------

void TnzoHtfrcHtCellObjBase::AssignTo(TnzoHtfrcHtCellObjBase& Destin) const {
  // Limited to the spans, spacing and requested sizes that real cells and placeholders share.
  // TnzoHtCellObj::AssignTo calls this and then adds its own fields.
  Destin.FColSpan = FColSpan;
  Destin.FRowSpan = FRowSpan;
  Destin.FHzSpace = FHzSpace;
  Destin.FVrSpace = FVrSpace;
  Destin.FSpecWd = FSpecWd;
  Destin.FSpecHt = FSpecHt;
}

std::unique_ptr<TnzoHtfrcHtCellObjBase> TnzoHtDummyCellObj::Clone(TnzoHtBlock*) const {
  auto D = std::make_unique<TnzoHtDummyCellObj>(FRowSpan);
  // Coming after the constructor, this gives the copy exactly the source's spans and sizes,
  // whatever the constructor put there.
  AssignTo(*D);
  return D;
}

namespace {

// Converted margin arrays shared between cells: a table's cells mostly convert equal ones, so
// each cell compares with the array the previous cell of the thread made.
std::shared_ptr<const ThtMarginArray> ShareMargArray(const ThtMarginArray& M) {
  // One slot per thread, so no lock is needed. It keeps the last array alive even after the cells
  // using it are gone.
  static thread_local std::shared_ptr<const ThtMarginArray> Last;
  // The comparison is by content. A different array gets a new object and the old one is never
  // written to, because earlier cells may still point at it.
  if (!Last || Last->Items != M.Items) Last = std::make_shared<const ThtMarginArray>(M);
  return Last;
}

// The array of a cell without properties: all zero.
const std::shared_ptr<const ThtMarginArray>& ZeroMargArray() {
  static const std::shared_ptr<const ThtMarginArray> Zero =
      std::make_shared<const ThtMarginArray>();
  return Zero;
}

}  // namespace

// Replaces the cell's pointer instead of writing through it, since the array may be shared with
// other cells.
void TnzoHtCellObj::SetMargArray(const ThtMarginArray& M) { FMargArray = ShareMargArray(M); }

// Reads the attributes first and then lets the properties override them, for sizes, colours, image
// and vertical alignment. Padding and border widths are only collected here; Initialize settles
// them once the table's own padding and border are known.
TnzoHtCellObj::TnzoHtCellObj(TnzoHtBlock* Parent, ThtAlignmentStyle AVAlign,
                             const TnzoHtAttributeList* Attr, const TnzoHtProperties* Prop)
    : FContent(Parent ? Parent->Document() : nullptr, Parent) {
  // Set before anything else because a cell without properties returns early and must still have
  // an array to point at.
  FMargArray = ZeroMargArray();
  if (Prop) FContent.SetTitle(Prop->PropTitle);
  FColSpan = 1;
  FRowSpan = 1;
  FVAlign = AVAlign;
  htString ImageURL;  // the attribute's, unless a style gives one
  if (Attr) {
    for (const auto& It : *Attr) {
      const TnzoHtAttribute* A = It.get();
      switch (A->Which) {
        case BackgroundSy:
          ImageURL = htTrim(A->Name);
          break;
        case BGColorSy: {
          TColor C;
          if (ColorAttribute(A, C)) {
            FContent.BkGnd = true;
            FContent.BkColor = C;
          }
          break;
        }
        case ColSpanSy:
          // Values of 1 or less, including 0 and negative ones, leave the span at 1. The upper
          // limit bounds how far a single cell can widen the grid.
          if (A->Value > 1) FColSpan = std::min(A->Value, MaxColSpan);
          break;
        case RowSpanSy:
          if (A->Value > 1) FRowSpan = std::min(A->Value, MaxRowSpan);
          break;
        case HeightSy:
          if (A->Value >= 0) FSpecHt = ToSpecWidth(A->Value, A->Name);
          break;
        case WidthSy:
          // A negative number counts as no width, while 0 is accepted. The text goes along so that
          // "40%" is stored as 400 tenths.
          if (A->Value >= 0) FSpecWd = ToSpecWidth(A->Value, A->Name);
          break;
        case HrefSy:
          FContent.SetUrl(A->Name);
          break;
        case TargetSy:
          FContent.SetTarget(A->Name);
          break;
        default:
          break;
      }
    }
  }
  // Without properties there is no decor, padding or border to read, so the attribute's image is
  // placed with the default tiling and the work ends here.
  if (!Prop) {
    SetBackgroundImage(ImageURL, TiledFromOrigin());
    return;
  }
  TnzoHtProperties* P = Mutable(Prop);
  ThtAlignmentStyle VA;
  // Other vertical alignments do not apply to a cell here; for those the value handed in by the
  // caller stays.
  if (P->GetVertAlign(VA) && (VA == aTop || VA == aMiddle || VA == aBottom)) FVAlign = VA;
  MargArrayO = ThtSharedVMargins::Of(ShareProperties(*P, false));
  // The font sizes convert the lengths here; layout needs none of them later.
  const int EmSize = P->GetEmSize();
  const int ExSize = P->GetExSize();
  // Has to happen while the property set is at hand, as the decor is read from it with the font
  // sizes.
  Decor = TBoxDecor::Read(*P, EmSize, ExSize);
  int AutoCount = 0;
  // Base width 100 keeps percentages as percentages.
  ThtMarginArray MargArray;
  ConvMargArray(MargArrayO, 100, 0, EmSize, ExSize, 0, AutoCount, MargArray);
  SetMargArray(MargArray);
  // The original text in MargArrayO still shows the unit, while MargArray holds the number. "50%"
  // converts to 50 on the base of 100 and is then stored as 500 tenths. A value that is not text,
  // or converts to a negative number, leaves the width attribute in force.
  if (VarIsStr(MargArrayO[piWidth]) && MargArray[piWidth] >= 0)
    FSpecWd = ToSpecWidth(MargArray[piWidth], VarStr(MargArrayO[piWidth]));
  if (VarIsStr(MargArrayO[piHeight]) && MargArray[piHeight] >= 0) {
    // A percentage height keeps its number like a percentage width (the conversion's base
    // height of 0 would turn every one into 0%).
    const htString& H = VarStr(MargArrayO[piHeight]);
    // For "60%" this yields 60, which ToSpecWidth stores as 600 tenths. Other units keep the
    // number already converted above.
    const int V = HasChar(H, u'%') ? LengthConv(H, false, 100, EmSize, ExSize, 0)
                                   : MargArray[piHeight];
    if (V >= 0) FSpecHt = ToSpecWidth(V, H);
  }
  const TColor BC = P->GetBackgroundColor();
  // clNone means the style names no background colour, so a colour from the bgcolor attribute
  // stays.
  if (BC != clNone) {
    FContent.BkGnd = true;
    FContent.BkColor = BC;
  }
  htString Img;
  // A blank image name is ignored, so it does not wipe out the image given by the attribute.
  if (P->GetBackgroundImage(Img) && !htTrim(Img).empty()) {
    ImageURL = htTrim(Img);
  }
  // An attribute's image is placed and repeated as the style says (by default tiled from the
  // top left corner).
  if (!ImageURL.empty()) {
    PtPositionRec PRec;
    P->GetBackgroundPos(EmSize, ExSize, PRec);
    SetBackgroundImage(ImageURL, PRec);
  }
  ThtMarginArray Pads;
  ConvMargArrayForCellPadding(MargArrayO, EmSize, ExSize, Pads);
  // A negative entry is kept as it is; Initialize replaces it with the table's cell padding.
  FPad = Rect(Pads[PaddingLeft], Pads[PaddingTop], Pads[PaddingRight], Pads[PaddingBottom]);
  static constexpr ThtPropertyIndex Styles[4] = {BorderLeftStyle, BorderTopStyle,
                                                 BorderRightStyle, BorderBottomStyle};
  static constexpr ThtPropertyIndex Widths[4] = {BorderLeftWidth, BorderTopWidth,
                                                 BorderRightWidth, BorderBottomWidth};
  int* Brd[4] = {&FBrd.Left, &FBrd.Top, &FBrd.Right, &FBrd.Bottom};
  // A width counts only on a side that has a border style. One styled side is enough to set
  // FHasBorderStyle, which then keeps Initialize from adding the border attribute's pixel on any
  // side. With just the left side styled and 2 wide, the left gets 2 and the other sides gain
  // nothing.
  for (int I = 0; I < 4; ++I) {
    if (MargArray[Styles[I]] != bssNone && MargArray[Styles[I]] != IntNullMarker) {
      FHasBorderStyle = true;
      *Brd[I] = std::max(0, MargArray[Widths[I]]);
    }
  }
  // The row takes these flags over when the cell is added to it.
  P->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
  FShowEmptyCells = P->ShowEmptyCells();
  FHideOverflow = P->IsOverflowHidden();
}

// Copies the settings through AssignTo and then the content, link and colours, which AssignTo
// leaves out. The background image comes last because it depends on the document.
TnzoHtCellObj::TnzoHtCellObj(TnzoHtBlock* Parent, const TnzoHtCellObj& T)
    : FContent(Parent ? Parent->Document() : nullptr, Parent) {
  // FBack is still empty at this point, so AssignTo copies no background position; that is done
  // below. The image flag it copies is overwritten in both branches at the end.
  T.AssignTo(*this);
  FContent.CopyItems(T.FContent);
  FContent.MyRect = T.FContent.MyRect;
  FContent.SetTitle(T.FContent.Title());
  FContent.SetUrl(T.FContent.Url());
  FContent.SetTarget(T.FContent.Target());
  FContent.BkGnd = T.FContent.BkGnd;
  FContent.BkColor = T.FContent.BkColor;
  // Copies keep table backgrounds only when the document prints them; the copy tiles its
  // image again at its first paint.
  TnzoHtDocument* Doc = FContent.Document();
  if (T.FBack && Doc && Doc->PrintTableBackground) {
    FBack = std::make_unique<TBackground>();
    // The image is rebuilt with this cell's own content as its parent, so it does not refer to the
    // source cell. FBack never exists without an image, which makes the dereference valid.
    FBack->Image = std::make_unique<TnzoFrHtImageObj>(&FContent, *T.FBack->Image);
    FBack->PRec = T.FBack->PRec;
    NeedDoImageStuff = true;
  } else {
    NeedDoImageStuff = false;
  }
}

TnzoHtCellObj::~TnzoHtCellObj() = default;

void TnzoHtCellObj::AssignTo(TnzoHtfrcHtCellObjBase& Destin) const {
  // The shared part comes first and is all that a placeholder as destination receives.
  TnzoHtfrcHtCellObjBase::AssignTo(Destin);
  auto* D = dynamic_cast<TnzoHtCellObj*>(&Destin);
  if (!D) return;
  D->FWd = FWd;
  D->FHt = FHt;
  D->FVSize = FVSize;
  D->FYIndent = FYIndent;
  D->FVAlign = FVAlign;
  // Copies the position only where the destination already has a background; the image itself is
  // not passed on here.
  if (D->FBack) D->FBack->PRec = BGPosition();
  D->Decor = Decor;
  D->FPad = FPad;
  D->FBrd = FBrd;
  D->FHideOverflow = FHideOverflow;
  D->FHasBorderStyle = FHasBorderStyle;
  D->FShowEmptyCells = FShowEmptyCells;
  D->NeedDoImageStuff = NeedDoImageStuff;
  // Both cells now share one array. SetMargArray swaps the pointer, so a later change to one cell
  // does not reach the other.
  D->FMargArray = FMargArray;
  D->MargArrayO = MargArrayO;
  D->NoMask = NoMask;
  D->BreakBefore = BreakBefore;
  D->BreakAfter = BreakAfter;
  D->KeepIntact = KeepIntact;
}

std::unique_ptr<TnzoHtfrcHtCellObjBase> TnzoHtCellObj::Clone(TnzoHtBlock* Parent) const {
  // Goes through the copying constructor, since AssignTo alone would leave the content out.
  return std::make_unique<TnzoHtCellObj>(Parent, *this);
}

// Settles padding and borders with the table's values. It has to run before FHzSpace and FVrSpace
// are used, and the table calls it before spreading the column spans. A second run changes no
// padding, because no negative entry is left.
void TnzoHtCellObj::Initialize(int TablePadding, const htString& RowImage, bool BorderAttr,
                               const PtPositionRec& RowPRec) {
  for (int* P : {&FPad.Left, &FPad.Top, &FPad.Right, &FPad.Bottom})
    *P = *P < 0 ? TablePadding : std::min(*P, MaxBoxLength);
  // With a border attribute, a cell without any border style of its own gets at least one pixel on
  // each side. A cell with a style keeps its own widths, zero sides included.
  for (int* B : {&FBrd.Left, &FBrd.Top, &FBrd.Right, &FBrd.Bottom}) {
    if (BorderAttr && !FHasBorderStyle) *B = std::max(*B, 1);
    *B = std::clamp(*B, 0, MaxBoxLength);
  }
  // The space taken beside the content. With 4 pixels of padding and a border of 1 on both sides
  // this is 4 + 1 + 1 + 4 = 10.
  FHzSpace = FPad.Left + FBrd.Left + FBrd.Right + FPad.Right;
  FVrSpace = FPad.Top + FBrd.Top + FBrd.Bottom + FPad.Bottom;
  // (A copy that does not print table backgrounds has dropped the cells' own images; the
  // row's are dropped alike.)
  TnzoHtDocument* Doc = FContent.Document();
  const bool DropsImages = Doc && Doc->IsCopy && !Doc->PrintTableBackground;
  // The row's image serves as a fallback: a cell that has its own background keeps it.
  if (!RowImage.empty() && !FBack && !DropsImages) SetBackgroundImage(RowImage, RowPRec);
}

const PtPositionRec& TnzoHtCellObj::NoPosition() {
  // Static so that a reference to it stays valid for callers.
  static const PtPositionRec None{};
  return None;
}

// Drops the old background before anything else, so a blank address or a failed creation leaves
// the cell without one. FBack is filled only after an image was made; other code dereferences the
// image on the strength of that.
void TnzoHtCellObj::SetBackgroundImage(const htString& URL, const PtPositionRec& PRec) {
  FBack.reset();
  NeedDoImageStuff = false;
  const htString U = htTrim(URL);
  if (U.empty()) return;
  auto Img = TnzoFrHtImageObj::SimpleCreate(&FContent, U);
  if (!Img) return;
  FBack = std::make_unique<TBackground>();
  FBack->Image = std::move(Img);
  FBack->PRec = PRec;
}

PtPositionRec TiledFromOrigin() {
  PtPositionRec P;
  // Both axes get a fixed offset of zero and repeat, which fills the whole area.
  for (PositionRec* R : {&P.X, &P.Y}) {
    R->PosType = bpDim;
    R->Value = 0;
    R->RepeatD = true;
  }
  return P;
}

bool TnzoHtCellObj::HasContent() const { return FContent.Count() > 0; }

// ---- rows ---------------------------------------------------------------------------------------

TnzoHtCellList::TnzoHtCellList(const TnzoHtAttributeList* Attr, const TnzoHtProperties* Prop) {
  // Attributes come first so that the properties below can override the colour and the image.
  if (Attr) {
    for (const auto& It : *Attr) {
      const TnzoHtAttribute* A = It.get();
      switch (A->Which) {
        case BackgroundSy:
          BkImage = htTrim(A->Name);
          APRec = TiledFromOrigin();
          break;
        case BGColorSy: {
          TColor C;
          if (ColorAttribute(A, C)) {
            BkGnd = true;
            BkColor = C;
          }
          break;
        }
        case HeightSy:
          SpecRowHeight = ToSpecWidth(std::clamp(A->Value, 0, 100), A->Name);
          break;
        default:
          break;
      }
    }
  }
  // A row without properties keeps what its attributes said, with no page break settings of its
  // own.
  if (!Prop) return;
  TnzoHtProperties* P = Mutable(Prop);
  const TColor BC = P->GetBackgroundColor();
  if (BC != clNone) {
    BkGnd = true;
    BkColor = BC;
  }
  htString Img;
  if (P->GetBackgroundImage(Img) && !htTrim(Img).empty()) BkImage = htTrim(Img);
  // An attribute's image is placed and repeated as the style says, like a style's image.
  if (!BkImage.empty()) P->GetBackgroundPos(P->GetEmSize(), P->GetExSize(), APRec);
  P->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
}

TnzoHtCellList::TnzoHtCellList(TnzoHtBlock* Parent, const TnzoHtCellList& T)
    : RowHeight(T.RowHeight),
      SpecRowHeight(T.SpecRowHeight),
      RowSpanHeight(T.RowSpanHeight),
      BkGnd(T.BkGnd),
      BkColor(T.BkColor),
      BkImage(T.BkImage),
      APRec(T.APRec),
      BreakBefore(T.BreakBefore),
      BreakAfter(T.BreakAfter),
      KeepIntact(T.KeepIntact),
      RowType(T.RowType) {
  FItems.reserve(T.FItems.size());
  // Empty entries are copied as empty, because the index of an entry is its column in the grid.
  for (const auto& C : T.FItems) FItems.push_back(C ? C->Clone(Parent) : nullptr);
}

// Returns null for an index out of range, an empty entry and a placeholder alike, so callers can
// walk the whole grid and skip whatever is not a real cell.
TnzoHtCellObj* TnzoHtCellList::GetCellObj(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return dynamic_cast<TnzoHtCellObj*>(FItems[Index].get());
}

// Besides storing the entry, this ties row and cell together: a page break flag on one cell
// becomes the row's, and the row's height is folded into the cell's. The row's height must
// therefore be known before its cells are added.
void TnzoHtCellList::Add(std::unique_ptr<TnzoHtfrcHtCellObjBase> CellObj) {
  if (auto* C = dynamic_cast<TnzoHtCellObj*>(CellObj.get())) {
    BreakBefore = BreakBefore || C->BreakBefore;
    BreakAfter = BreakAfter || C->BreakAfter;
    KeepIntact = KeepIntact || C->KeepIntact;
  }
  if (CellObj) MergeHeight(SpecRowHeight, CellObj->FSpecHt);
  FItems.push_back(std::move(CellObj));
}

void TnzoHtCellList::Insert(int Index, std::unique_ptr<TnzoHtfrcHtCellObjBase> CellObj) {
  // An index out of range lands at the nearer end. Unlike Add, inserting merges neither page
  // breaks nor heights.
  Index = std::clamp(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, std::move(CellObj));
}

// Puts placeholders after each wide cell so that an entry's index becomes its column. Cells with
// spans 2, 1 and 3 turn into six entries: the first cell and a placeholder, the second cell, the
// third cell and two placeholders.
void TnzoHtCellList::SpreadColumnSpans(int MaxColumns) {
  size_t Extra = 0;
  for (const auto& C : FItems)
    if (C && C->FColSpan > 1) Extra += static_cast<size_t>(C->FColSpan - 1);
  // Without a wide cell the entries already match the columns, and the row is left as it is.
  if (Extra == 0) return;
  // One pass: rows of many wide cells cost what they hold, not its square.
  std::vector<std::unique_ptr<TnzoHtfrcHtCellObjBase>> Out;
  // The declared spans may add up to far more than the grid can hold, so the reservation is capped
  // by the column limit.
  Out.reserve(std::min(FItems.size() + Extra, FItems.size() + static_cast<size_t>(MaxColumns)));
  for (auto& C : FItems) {
    // Taken before the move below empties C. The object itself stays in place when its ownership
    // passes to Out.
    TnzoHtfrcHtCellObjBase* Obj = C.get();
    const int P = static_cast<int>(Out.size());
    Out.push_back(std::move(C));
    if (!Obj || !dynamic_cast<TnzoHtCellObj*>(Obj) || Obj->FColSpan <= 1) continue;
    // Cuts the span at the column limit: a cell at position 998 with a limit of 1000 and a span of
    // 5 keeps 2. A cell at or past the limit keeps 1, so no placeholders follow it.
    Obj->FColSpan = std::max(1, std::min(Obj->FColSpan, MaxColumns - P));
    // The placeholders carry the cell's row span, so that PlaceRowSpans reserves every column of a
    // cell that is both wide and tall, not just its first.
    const int RS = Obj->FRowSpan >= 2 ? Obj->FRowSpan : 1;
    for (int K = 1; K < Obj->FColSpan; ++K) Out.push_back(std::make_unique<TnzoHtDummyCellObj>(RS));
  }
  FItems = std::move(Out);
}

// Rebuilds the row around the columns still covered from above, and reports in Spans the column
// and length of each span longer than one row that starts here. RowsLeft counts this row too. With
// Reaching at 0, 1, 0 and entries A and B, the result is A, a placeholder, B.
void TnzoHtCellList::PlaceRowSpans(const std::vector<int>& Reaching, int RowsLeft,
                                   std::vector<std::pair<int, int>>& Spans) {
  std::vector<std::unique_ptr<TnzoHtfrcHtCellObjBase>> Out;
  Out.reserve(std::max(FItems.size(), Reaching.size()));
  size_t Next = 0;  // the next entry of the row as it was
  auto Placeholder = [] { return std::make_unique<TnzoHtDummyCellObj>(0); };
  for (size_t K = 0; K < Reaching.size() || Next < FItems.size(); ++K) {
    // Out holds exactly the entries before K, or fewer when the row has ended.
    if (K < Reaching.size() && Reaching[K] > 0) {
      while (Out.size() < K) Out.push_back(Placeholder());
      // Stands for the part of a taller cell above; the row's own next entry waits for a later
      // column.
      Out.push_back(Placeholder());
    } else if (Next < FItems.size()) {
      Out.push_back(std::move(FItems[Next++]));
    } else {
      // Not a break, because a later column may still be covered from above. The gap up to it is
      // then filled with placeholders.
      continue;  // the row ends before K
    }
    if (TnzoHtfrcHtCellObjBase* Obj = Out.back().get()) {
      // Keeps a span from running past the last row, which in turn keeps the table's index of
      // ending rows within its bounds.
      Obj->FRowSpan = std::min(Obj->FRowSpan, RowsLeft);
      if (Obj->FRowSpan > 1) Spans.emplace_back(static_cast<int>(K), Obj->FRowSpan);
    }
  }
  FItems = std::move(Out);
}

void TnzoHtCellList::Initialize() {
  // Hands the row's colour to cells without one. The table calls this before offering its own
  // colour, so a cell's colour beats the row's and the row's beats the table's.
  if (!BkGnd) return;
  for (int I = 0; I < Count(); ++I) {
    TnzoHtCellObj* C = GetCellObj(I);
    if (C && !C->Cell()->BkGnd) {
      C->Cell()->BkGnd = true;
      C->Cell()->BkColor = BkColor;
    }
  }
}

// Reverses placeholders along with cells, so a wide cell then follows its placeholders instead of
// leading them.
void TnzoHtCellList::RTLSwap() { std::reverse(FItems.begin(), FItems.end()); }

void TnzoHtRowList::RTLSwap() {
  for (auto& R : FItems) R->RTLSwap();
}

// ---- the table ----------------------------------------------------------------------------------

TnzoHtmlTable::TnzoHtmlTable(TnzoHtTableBlock* OwnerTableBlock, TnzoHtCellBasic* Parent,
                             const TnzoHtAttributeList* Attr, const TnzoHtProperties* Prop)
    : TnzoHtSectionBase(Parent, Attr, Prop), FOwnerTableBlock(OwnerTableBlock) {
  // A display value from the style is kept; only an unassigned one becomes a table.
  if (FDisplay == pdUnassigned) FDisplay = pdTable;
  // Reads the caller's attributes and properties, the same that the block has read, so the two
  // agree. The frame's colour is not kept here, since the block's border defaults carry it.
  const TTableSettings S = ReadTableSettings(Attr, Prop);
  HasBorderWidthAttr = S.HasBorderWidthAttr;
  BorderWidth = S.BorderWidth;
  brdWidthAttr = S.brdWidthAttr;
  Frame = S.Frame;
  Rules = S.Rules;
  RulesGiven = S.RulesGiven;
  BorderColor = S.BorderColor;
  FCellPadding = S.CellPadding;
  FCellSpacingHorz = S.SpacingHorz;
  FCellSpacingVert = S.SpacingVert;
}

// Copies settings, measured positions and rows. Initialized comes along too, so the grid of a
// finished source is taken as it is and not built a second time.
TnzoHtmlTable::TnzoHtmlTable(TnzoHtTableBlock* OwnerTableBlock, TnzoHtCellBasic* Parent,
                             const TnzoHtmlTable& Source)
    : TnzoHtSectionBase(Parent, Source), FOwnerTableBlock(OwnerTableBlock) {
  OwnerIndent = Source.OwnerIndent;
  StartCurs = Source.StartCurs;
  Len = Source.Len;
  ZIndex = Source.ZIndex;
  YDraw = Source.YDraw;
  DrawTop = Source.DrawTop;
  ContentTop = Source.ContentTop;
  ContentBot = Source.ContentBot;
  DrawBot = Source.DrawBot;
  SectionHeight = Source.SectionHeight;
  DrawHeight = Source.DrawHeight;
  TagClass = Source.TagClass;
  CycleNumber = Source.CycleNumber;
  Initialized = Source.Initialized;
  brdWidthAttr = Source.brdWidthAttr;
  HasBorderWidthAttr = Source.HasBorderWidthAttr;
  Frame = Source.Frame;
  Float = Source.Float;
  NumCols = Source.NumCols;
  TableWidth = Source.TableWidth;
  tblWidthAttr = Source.tblWidthAttr;
  FCellPadding = Source.FCellPadding;
  FCellSpacingHorz = Source.FCellSpacingHorz;
  FCellSpacingVert = Source.FCellSpacingVert;
  Rules = Source.Rules;
  RulesGiven = Source.RulesGiven;
  BorderWidth = Source.BorderWidth;
  BorderColor = Source.BorderColor;
  FBkColor = Source.FBkColor;
  // The table's colour survives only when the copy's document prints table backgrounds.
  FBkGnd = Source.FBkGnd && FDocument && FDocument->PrintTableBackground;
  const size_t N = static_cast<size_t>(std::max(0, NumCols));
  // One entry per column, all zero. Only Widths gets the source's numbers back below, resized in
  // case their count differs from NumCols.
  for (TIntArray* A : {&Percents, &Multis, &MaxWidths, &MinWidths, &Widths}) A->assign(N, 0);
  ColumnSpecs.assign(N, wtNone);
  Widths = Source.Widths;
  Widths.resize(N, 0);
  if (Source.FColSpecs) FColSpecs = std::make_unique<TnzoHtColSpecList>(*Source.FColSpecs);
  // May be null when there is no parent cell; the cells' constructor accepts that and then has no
  // document.
  TnzoHtBlock* CellOwner = Parent ? Parent->OwnerBlock() : nullptr;
  for (int I = 0; I < Source.Rows.Count(); ++I)
    Rows.Add(std::make_unique<TnzoHtCellList>(CellOwner, *Source.Rows[I]));
}

TnzoHtmlTable::~TnzoHtmlTable() = default;

std::unique_ptr<TnzoHtSectionBase> TnzoHtmlTable::CreateCopy(TnzoHtCellBasic* Parent) const {
  // The copied table block links itself to the copy once its own construction is done.
  return std::make_unique<TnzoHtmlTable>(nullptr, Parent, *this);
}

// A table not yet linked to its block counts as left to right.
bool TnzoHtmlTable::IsRTL() const { return FOwnerTableBlock && FOwnerTableBlock->RTL; }

// Appends the same specification Count times. The limit applies to the whole list over all calls:
// with room for 3 more, a Count of 10 adds 3. A Count of 0 or less adds nothing.
void TnzoHtmlTable::DoColumns(int Count, const TSpecWidth& SpecWidth, ThtAlignmentStyle VAlign,
                              const htString& Align) {
  if (!FColSpecs) FColSpecs = std::make_unique<TnzoHtColSpecList>();
  const int Room = MaxColSpecs - static_cast<int>(FColSpecs->size());
  const int N = std::min(Count, Room);
  const TSpecWidth W = BoundedSpec(SpecWidth);
  for (int I = 0; I < N; ++I) FColSpecs->push_back(TnzoHtColSpec{W, Align, VAlign});
}

// Turns the rows as read into a grid in which an entry's index is its column. Column spans are
// spread first, then row spans push entries right, then short rows are filled and spans clipped.
// All rows have to be present beforehand, as a second call returns at once.
void TnzoHtmlTable::Initialize() {
  if (Initialized) return;
  const int R = Rows.Count();
  // Column spans.
  NumCols = 0;
  for (int r = 0; r < R; ++r) {
    TnzoHtCellList* Row = Rows[r];
    // Must precede the table's colour below, or the table's colour would take the place of the
    // row's.
    Row->Initialize();
    for (int I = Row->Count() - 1; I >= 0; --I) {
      TnzoHtCellObj* C = Row->GetCellObj(I);
      if (!C) continue;
      C->Initialize(FCellPadding, Row->BkImage, BorderWidth > 0, Row->APRec);
      if (FBkGnd && !C->Cell()->BkGnd) {
        C->Cell()->BkGnd = true;
        C->Cell()->BkColor = FBkColor;
      }
      // Cut to the rows that remain: in a table of 4 rows, a span of 5 in the third row becomes 2.
      // This has to come before the column spans are spread, because the placeholders copy the
      // value.
      C->FRowSpan = std::min(C->FRowSpan, R - r);
    }
    Row->SpreadColumnSpans(MaxGridColumns);
    NumCols = std::max(NumCols, Row->Count());
  }
  // Row spans: every grid position covered from above takes a placeholder, pushing the row's
  // later entries right (the grid widens when a row's cells do not fit beside the spans). The rows are rebuilt one after the other, top down, with a count per column of the
  // objects above still reaching down, so the cost is the size of the grid whatever the spans.
  {
    // Take 3 rows with a span of 2 starting in the first row at column 1. Reaching[1] becomes 1
    // and the column is noted in Ending[2]. The second row gets a placeholder there, and the third
    // row lowers the count to 0 and may use the column again.
    std::vector<int> Reaching(static_cast<size_t>(NumCols), 0);        // per column
    // One list more than there are rows, because a span that reaches the bottom ends at index R.
    std::vector<std::vector<int>> Ending(static_cast<size_t>(R) + 1);  // columns freed per row
    std::vector<std::pair<int, int>> Spans;
    for (int r = 0; r < R; ++r) {
      // Done before the row is placed, so that its own entries can move into the columns just
      // freed.
      for (int K : Ending[r]) --Reaching[K];
      Spans.clear();
      Rows[r]->PlaceRowSpans(Reaching, R - r, Spans);
      for (auto [K, Span] : Spans) {
        // An entry pushed to the right may start a span in a column beyond the width known so far.
        if (static_cast<size_t>(K) >= Reaching.size()) Reaching.resize(static_cast<size_t>(K) + 1, 0);
        ++Reaching[K];
        Ending[static_cast<size_t>(r) + Span].push_back(K);
      }
    }
  }
  // Counted again because placeholders may have made rows longer than after the first pass.
  for (int r = 0; r < R; ++r) NumCols = std::max(NumCols, Rows[r]->Count());
  // Short rows.
  for (int r = 0; r < R;) {
    TnzoHtCellList* Row = Rows[r];
    int Advance = 1;
    if (Row->Count() < NumCols) {
      // The last entry with a column span above 0 decides whether to fill up. In a grid of 5
      // columns, a row of 3 entries whose last has a span of 1 passes, since 2 + 1 reaches 3, and
      // gets two placeholders.
      int Last = -1;
      for (int I = Row->Count() - 1; I >= 0; --I)
        if (Row->Items(I) && Row->Items(I)->FColSpan > 0) {
          Last = I;
          break;
        }
      if (Last >= 0) {
        TnzoHtfrcHtCellObjBase* C = Row->Items(Last);
        if (Last + C->FColSpan >= Row->Count())
          while (Row->Count() < NumCols) Row->Add(std::make_unique<TnzoHtDummyCellObj>(1));
        // A span below 1 keeps the step at 1, so the loop still moves on.
        if (C->FRowSpan >= 1) Advance = C->FRowSpan;
      }
    }
    r += Advance;
  }
  // Clip the spans to the grid.
  for (int r = 0; r < R; ++r) {
    TnzoHtCellList* Row = Rows[r];
    for (int I = 0; I < Row->Count(); ++I) {
      TnzoHtfrcHtCellObjBase* C = Row->Items(I);
      if (!C) continue;
      // A cell in column 3 of a grid of 5 cannot span more than 2, so layout can add the span to
      // the index without leaving the grid.
      C->FColSpan = std::min(C->FColSpan, NumCols - I);
      C->FRowSpan = std::min(C->FRowSpan, R - r);
    }
  }
  const size_t N = static_cast<size_t>(NumCols);
  // Layout works with one entry per column; these start from zero at the final column count.
  for (TIntArray* A : {&Widths, &MaxWidths, &MinWidths, &Percents, &Multis}) A->assign(N, 0);
  ColumnSpecs.assign(N, wtNone);
  Initialized = true;
}

// ---- the table block ----------------------------------------------------------------------------

struct TnzoHtTableBlock::TSetup {
  // Kept beside the property set so that one object carries everything the delegated constructor
  // needs.
  TTableSettings Settings;
  // Lives only while the delegated constructor runs, as the object holding it is a temporary. It
  // is empty when the element has no properties.
  std::unique_ptr<TnzoHtProperties> Prop;  // the block's private property set
};

namespace {

// Builds the property set for the block around the table, offering the attributes' border and
// spacing as defaults. It works on a copy, so the caller's properties stay as they were.
std::unique_ptr<TnzoHtProperties> BlockProperties(const TTableSettings& S,
                                                  const TnzoHtProperties* Prop) {
  if (!Prop) return nullptr;
  auto P = TnzoHtProperties::CreateCopy(*Prop);
  TColor BC = S.FrameColor;
  P->SetPropertyDefaults(
      ThtPropIndexSet{BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor},
      VarFromColor(BC));
  P->SetPropertyDefault(BorderSpacingHorz, ThtVariant(int32_t(S.SpacingHorz)));
  P->SetPropertyDefault(BorderSpacingVert, ThtVariant(int32_t(S.SpacingVert)));
  // A border attribute sets the width even when a frame is given: border 5 with a box frame uses
  // 5, and a frame alone uses 1.
  if (S.HasBorderWidthAttr || S.FrameGiven)
    P->SetPropertyDefaults(
        ThtPropIndexSet{BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth},
        ThtVariant(int32_t(S.HasBorderWidthAttr ? S.brdWidthAttr : 1)));
  // Border styles by frame: left, top, right, bottom.
  int St[4] = {-1, -1, -1, -1};
  // An entry left at -1 offers no default for that side. With neither a border nor a frame
  // attribute all four stay at -1, and the style alone decides. For tfHSides the top and bottom
  // get 1, the left and right 0.
  switch (S.Frame) {
    case tfAbove: St[0] = 0, St[1] = 1, St[2] = 0, St[3] = 0; break;
    case tfBelow: St[0] = 0, St[1] = 0, St[2] = 0, St[3] = 1; break;
    case tfHSides: St[0] = 0, St[1] = 1, St[2] = 0, St[3] = 1; break;
    case tfLhs: St[0] = 1, St[1] = 0, St[2] = 0, St[3] = 0; break;
    case tfRhs: St[0] = 0, St[1] = 0, St[2] = 1, St[3] = 0; break;
    case tfVSides: St[0] = 1, St[1] = 0, St[2] = 1, St[3] = 0; break;
    case tfBox:
    case tfBorder: St[0] = St[1] = St[2] = St[3] = S.FrameGiven ? 1 : 3; break;
    case tfVoid:
      if (S.FrameGiven) {  // frame=void draws no side, whatever the border attribute says
        St[0] = St[1] = St[2] = St[3] = 0;
      } else if (S.HasBorderWidthAttr) {
        const int V = S.brdWidthAttr == 0 ? 0 : 3;
        St[0] = St[1] = St[2] = St[3] = V;
      }
      break;
  }
  // Has to keep the order left, top, right, bottom that St uses.
  static constexpr ThtPropertyIndex Sides[4] = {BorderLeftStyle, BorderTopStyle,
                                                BorderRightStyle, BorderBottomStyle};
  for (int I = 0; I < 4; ++I)
    if (St[I] >= 0) P->SetPropertyDefault(Sides[I], ThtVariant(int32_t(St[I])));
  return P;
}

}  // namespace

// Delegates because the base class needs the adjusted property set while it is being constructed,
// before any body could prepare it. The lambda reads the settings first and then derives the
// properties from them.
TnzoHtTableBlock::TnzoHtTableBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attr,
                                   const TnzoHtProperties* Prop, int ATableLevel)
    : TnzoHtTableBlock(Parent, Attr, Prop, ATableLevel, [&] {
        TSetup S;
        S.Settings = ReadTableSettings(Attr, Prop);
        S.Prop = BlockProperties(S.Settings, Prop);
        return S;
      }()) {}

// The base is built from the private set, or from Prop when there is none. Collapsing the margins
// is held back until the end, once the widths are converted.
TnzoHtTableBlock::TnzoHtTableBlock(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attr,
                                   const TnzoHtProperties* Prop, int ATableLevel, TSetup&& S)
    : TnzoHtBlock(Parent, Attr, S.Prop ? S.Prop.get() : Prop, TNoCollapse{}),
      TableLevel(ATableLevel) {
  // Gets the caller's Prop rather than the private set. OwnTable holds the ownership, and Table is
  // a plain pointer that stays usable if the table moves into the cell.
  OwnTable = std::make_unique<TnzoHtmlTable>(this, MyCell.get(), Attr, Prop);
  Table = OwnTable.get();
  Justify = NoJustify;
  RTL = Prop && VarStr(Prop->Props[TextDirection]) == u"rtl";
  if (Attr) {
    for (const auto& It : *Attr) {
      const TnzoHtAttribute* A = It.get();
      switch (A->Which) {
        case AlignSy: {
          // Centring sets only Justify. Left and right make the table float, unless the block
          // already floats, so a style takes precedence over the attribute.
          const htString V = htUpperCase(htTrim(A->Name));
          if (V == u"CENTER") {
            Justify = Centered;
          } else if ((V == u"LEFT" || V == u"RIGHT") && FFloating == aNone) {
            FFloating = V == u"LEFT" ? aLeft : aRight;
          }
          break;
        }
        case BackgroundSy: {
          const htString URL = htTrim(A->Name);
          // The attribute's image is used only when the base constructor has not already made one.
          if (!URL.empty() && !BGImage) {
            BGImageURL = URL;
            BGImage = TnzoFrHtImageObj::SimpleCreate(MyCell.get(), URL);
            PRec = TiledFromOrigin();
          }
          break;
        }
        case BGColorSy: {
          TColor C;
          if (ColorAttribute(A, C)) {
            BkColor = C;
            BkGnd = true;
          }
          break;
        }
        case HeightSy:
          // Stored as text so that the conversion after this loop handles its unit, and only where
          // the style gives no height.
          if (VarIsEmpty(MargArrayO[piHeight]) || VarIsIntNull(MargArrayO[piHeight]))
            MargArrayO.Set(piHeight, ThtVariant(htTrim(A->Name)));
          break;
        case WidthSy:
          // A percentage is kept in tenths, so 50% becomes 500; one outside 1 to 100 leaves
          // WidthAttr as it was. Other widths are pixels up to MaxTableWidth.
          if (!HasChar(A->Name, u'%')) {
            WidthAttr = std::clamp(A->Value, 0, MaxTableWidth);
          } else {
            AsPercent = true;
            if (A->Value >= 1 && A->Value <= 100) WidthAttr = A->Value * 10;
          }
          break;
        default:
          break;
      }
    }
  }
  int AutoCount = 0;
  // On a base of 100 a percentage keeps its number. It must follow the loop above, which may have
  // added a height.
  ConvMargArray(100, 0, AutoCount);
  // A positive width from the converted properties replaces the width attribute, together with its
  // unit.
  if (MargArray[piWidth] > 0) {
    if (VarIsStr(MargArrayO[piWidth]) && HasChar(VarStr(MargArrayO[piWidth]), u'%')) {
      AsPercent = true;
      WidthAttr = std::min(1000, MargArray[piWidth] * 10);
    } else {
      WidthAttr = MargArray[piWidth];
      // WidthAttr holds the full width and MargArray that of the content. At 300 pixels with
      // borders of 1 and padding of 4 on both sides, the content gets 290. The reduced value is
      // also stored in MargArrayO, so converting again starts from the same figure.
      MargArray[piWidth] -= MargArray[BorderLeftWidth] + MargArray[BorderRightWidth] +
                            MargArray[PaddingLeft] + MargArray[PaddingRight];
      MargArrayO.Set(piWidth, ThtVariant(int32_t(MargArray[piWidth])));
      AsPercent = false;
    }
  }
  CollapseAdjoiningMargins();
  // Follows the attribute loop, because the align attribute may have made the block float.
  Table->Float = IsFloating();
  if (Table->Float && ZIndex == 0) ZIndex = 1;
}

TnzoHtTableBlock::TnzoHtTableBlock(TnzoHtCellBasic* Parent, const TnzoHtTableBlock& Source)
    : TnzoHtBlock(Parent, Source),
      WidthAttr(Source.WidthAttr),
      AsPercent(Source.AsPercent),
      BkColor(Source.BkColor),
      BkGnd(Source.BkGnd),
      HasCaption(Source.HasCaption),
      TableIndent(Source.TableIndent),
      TableLevel(Source.TableLevel) {
  // The base class has already copied the cell's content, so the table is looked for there first.
  if (MyCell->Count() > 0) Table = dynamic_cast<TnzoHtmlTable*>(MyCell->Items(0));
  if (!Table && Source.OwnTable) {
    // The source's table was never added to its cell: copy it here all the same.
    OwnTable = std::make_unique<TnzoHtmlTable>(this, MyCell.get(), *Source.OwnTable);
    Table = OwnTable.get();
  }
  // Completes the link that TnzoHtmlTable::CreateCopy leaves empty; without it the copied table
  // would not know its direction.
  if (Table) Table->FOwnerTableBlock = this;
}

TnzoHtTableBlock::~TnzoHtTableBlock() = default;

std::unique_ptr<TnzoHtSectionBase> TnzoHtTableBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtTableBlock>(Parent, *this);
}

int TnzoHtTableBlock::GetBorderWidth() const {
  // Falls back to 3 when there is no table or its border width is 0.
  return Table && Table->BorderWidth > 0 ? Table->BorderWidth : 3;
}

void TnzoHtTableBlock::AddSectionsToList() {
  // The table stands for all of its cells in the position list.
  if (Table) Table->TnzoHtSectionBase::AddSectionsToList();
}

// ---- the caption wrapper ------------------------------------------------------------------------

TnzoHtTableAndCaptionBlock::TnzoHtTableAndCaptionBlock(TnzoHtCellBasic* Parent,
                                                       const TnzoHtAttributeList* Attributes,
                                                       const TnzoHtProperties* Prop,
                                                       TnzoHtTableBlock* ATableBlock)
    : TnzoHtBlock(Parent, Attributes, Prop, TNoCollapse{}), TableBlock(ATableBlock) {
  // Drops any background image the base constructor took on, leaving it to the table block.
  BGImage.reset();
  // The table's alignment is the starting point; an align attribute can still change it below.
  if (TableBlock) Justify = TableBlock->Justify;
  if (Attributes) {
    TnzoHtAttribute* A = nullptr;
    if (Attributes->Find(AlignSy, A)) {
      const htString V = htUpperCase(htTrim(A->Name));
      if (V == u"CENTER")
        Justify = Centered;
      else if ((V == u"LEFT" || V == u"RIGHT") && FFloating == aNone)
        FFloating = V == u"LEFT" ? aLeft : aRight;
    }
    if (Attributes->Find(IDSy, A)) TableID = A->Name;
  }
  if (TableBlock) {
    // Only the vertical margins are taken over, since the wrapper stands in the flow where the
    // table would.
    MargArray[MarginTop] = TableBlock->MargArray[MarginTop];
    MargArray[MarginBottom] = TableBlock->MargArray[MarginBottom];
  }
  TagClass = u"TableAndCaption.";
}

TnzoHtTableAndCaptionBlock::TnzoHtTableAndCaptionBlock(TnzoHtCellBasic* Parent,
                                                       const TnzoHtTableAndCaptionBlock& Source)
    : TnzoHtBlock(Parent, Source), TopCaption(Source.TopCaption), TableID(Source.TableID) {
  // The copied cell holds the caption and the table block in the source's order.
  const int TableIndex = Source.TopCaption ? 1 : 0;
  // With the caption on top the table is at index 1 and the caption at 0; otherwise the other way
  // round.
  const int CaptionIndex = 1 - TableIndex;
  if (MyCell->Count() == 2) {
    TableBlock = dynamic_cast<TnzoHtTableBlock*>(MyCell->Items(TableIndex));
    FCaptionBlock = dynamic_cast<TnzoHtBlock*>(MyCell->Items(CaptionIndex));
  } else {
    // Reached when the cell does not hold exactly two blocks. It finds the table wherever it is,
    // and no caption is linked.
    for (int I = 0; I < MyCell->Count(); ++I)
      if (auto* T = dynamic_cast<TnzoHtTableBlock*>(MyCell->Items(I))) TableBlock = T;
  }
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtTableAndCaptionBlock::CreateCopy(
    TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtTableAndCaptionBlock>(Parent, *this);
}

// Registers the ID for the table block itself. Copies are skipped, so the name keeps pointing at
// the block of the original document.
void TnzoHtTableAndCaptionBlock::CancelUsage() {
  if (!TableBlock || TableID.empty() || !FDocument || FDocument->IsCopy || !FDocument->IDNameList)
    return;
  FDocument->IDNameList->AddObject(htTrim(TableID), TableBlock);
}

// Keeps the table's HasCaption in step with the pointer; passing null clears both. The wrapper
// does not take ownership of B.
void TnzoHtTableAndCaptionBlock::SetCaptionBlock(TnzoHtBlock* B) {
  FCaptionBlock = B;
  if (TableBlock) TableBlock->HasCaption = B != nullptr;
}

}  // namespace pagivo
