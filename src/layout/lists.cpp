/*
 * Lays out and paints list items, horizontal rules, fieldsets with their legends, clearing line
 * breaks and page sections. Layout stores positions in document coordinates, and painting takes
 * the document's scroll offset from them, so each DrawLogic1 has to run before its Draw1. A list
 * item learns the baseline for its marker through a pointer lent to the document. A rule is made
 * of a block that settles width, alignment and height, and an inner line that draws itself between
 * the floats. A fieldset lays out its legend first, because the legend's height changes the top
 * margin and padding of the body.
 */
#include "layout/lists.h"

#include <algorithm>

#include "common/strings.h"
#include "layout/document.h"
#include "layout/replaced.h"
#include "layout/section_draw.h"
#include "markup/attributes.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "resources/images.h"
#include "style/css_colors.h"
#include "style/properties.h"

namespace pagivo {

// The entry for a number is at that number minus 1; ListMarkerText keeps the index within the 26
// entries.
const std::array<const char16_t*, 26> LowerRomanNumerals = {
    u"i",   u"ii",   u"iii",   u"iv",   u"v",   u"vi",   u"vii", u"viii", u"ix",
    u"x",   u"xi",   u"xii",   u"xiii", u"xiv", u"xv",   u"xvi", u"xvii", u"xviii",
    u"xix", u"xx",   u"xxi",   u"xxii", u"xxiii", u"xxiv", u"xxv", u"xxvi"};
const std::array<const char16_t*, 26> UpperRomanNumerals = {
    u"I",   u"II",   u"III",   u"IV",   u"V",   u"VI",   u"VII", u"VIII", u"IX",
    u"X",   u"XI",   u"XII",   u"XIII", u"XIV", u"XV",   u"XVI", u"XVII", u"XVIII",
    u"XIX", u"XX",   u"XXI",   u"XXII", u"XXIII", u"XXIV", u"XXV", u"XXVI"};
// The extra element holds the terminating zero.
const char16_t LowerAlphaLetters[27] = u"abcdefghijklmnopqrstuvwxyz";
const char16_t UpperAlphaLetters[27] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {

// A converted value that is a marker (absent, auto, default paragraph margin) counts as 0 in
// the sums of margins, borders and padding.
int Px(int V) {
  // An auto margin with a border of 2 and a padding of 3 thus adds up to 5 instead of dragging the
  // marker's own value into the sum.
  return V == IntNullMarker || V == AutoMarker || V == ParagraphMarginMarker ? 0 : V;
}

// Tells items of a list, whose unset left margin becomes 0, from items standing alone, which get
// 16.
bool IsListSymbol(TElemSymb Sy) {
  return Sy == OLSy || Sy == ULSy || Sy == DirSy || Sy == MenuSy || Sy == DLSy;
}

// Keeps the canvas's pen and brush and puts them back when it goes.
class TPenBrushSaver {
 public:
  // Takes its copies at once, so create it ahead of any change to the pen or brush.
  explicit TPenBrushSaver(TCanvas* C) : FCanvas(C) {
    FPen.Assign(C->Pen());
    FBrush.Assign(C->Brush());
  }
  ~TPenBrushSaver() {
    FCanvas->Pen().Assign(FPen);
    FCanvas->Brush().Assign(FBrush);
  }
  // Two savers with the same copies would both write to the canvas, so neither copying nor
  // assignment is allowed.
  TPenBrushSaver(const TPenBrushSaver&) = delete;
  TPenBrushSaver& operator=(const TPenBrushSaver&) = delete;

 private:
  // Borrowed, and still used by the destructor.
  TCanvas* FCanvas;
  TPen FPen;
  TBrush FBrush;
};

}  // namespace

htString ListMarkerText(ThtBulletStyle Style, int Numb) {
  htString S;
  // Numbers past the tables repeat the last entry: 30 gives "z." or "xxvi.". Zero and negative
  // numbers have no entry and are written in decimal below.
  const int N = std::min(Numb, 26);
  const bool HasEntry = N >= 1;
  switch (Style) {
    case lbLowerAlpha:
      if (HasEntry) S = htString(1, LowerAlphaLetters[N - 1]);
      break;
    case lbUpperAlpha:
      if (HasEntry) S = htString(1, UpperAlphaLetters[N - 1]);
      break;
    case lbLowerRoman:
      if (HasEntry) S = LowerRomanNumerals[N - 1];
      break;
    case lbUpperRoman:
      if (HasEntry) S = UpperRomanNumerals[N - 1];
      break;
    default:
      break;
  }
  // Also the normal way for decimal and any other style without a case above: 0 gives "0." and -2
  // gives "-2.".
  if (S.empty()) S = Utf8ToHt(std::to_string(Numb));
  S += u'.';
  return S;
}

ThtBulletStyle DefaultListStyle(TElemSymb Sy, htChar AIndexType, int ListLevel) {
  switch (Sy) {
    case OLSy:
      switch (AIndexType) {
        case u'A': return lbUpperAlpha;
        case u'I': return lbUpperRoman;
        case u'a': return lbLowerAlpha;
        case u'i': return lbLowerRoman;
        default: return lbDecimal;
      }
    case ULSy:
    case DirSy:
    case MenuSy:
      switch (AIndexType) {
        case u'c': return lbCircle;
        case u'd': return lbDisc;
        case u's': return lbSquare;
        default:
          // Adding 3 keeps the result in 0..2 for a negative level too. The styles repeat every
          // three levels: 1 is a disc, 2 a circle, 3 a square, 4 a disc.
          switch (((ListLevel % 3) + 3) % 3) {
            case 0: return lbSquare;
            case 1: return lbDisc;
            default: return lbCircle;
          }
      }
    case DLSy:
      // Blank makes the marker routine return without painting.
      return lbBlank;
    default:
      return lbDisc;
  }
}

// ---- TnzoHtBlockLI --------------------------------------------------------------------------

TnzoHtBlockLI::TnzoHtBlockLI(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                             const TnzoHtProperties* Prop, TElemSymb Sy, bool APlain,
                             htChar AIndexType, int AListNumb, int ListLevel)
    : TnzoHtBlock(Parent, Attributes, Prop) {
  // lbBlank here means that the properties name no style, and the defaults of the list apply.
  const ThtBulletStyle PropStyle = FProperties ? FProperties->GetListStyleType() : lbBlank;
  const bool StyleGiven = PropStyle != lbBlank;
  if (StyleGiven) FListStyleType = PropStyle;

  switch (Sy) {
    case OLSy:
      FListType = Ordered;
      if (!StyleGiven) FListStyleType = DefaultListStyle(Sy, AIndexType, ListLevel);
      break;
    case ULSy:
    case DirSy:
    case MenuSy:
      FListType = Unordered;
      // APlain and inline display win over a style given in the properties.
      if (APlain || FDisplay == pdInline)
        FListStyleType = lbNone;
      else if (!StyleGiven)
        FListStyleType = DefaultListStyle(Sy, AIndexType, ListLevel);
      break;
    case DLSy:
      FListType = Definition;
      break;
    default:
      FListType = liAlone;
      // A lone item gets a disc, as there is no list whose type code or level could choose.
      if (!StyleGiven) FListStyleType = lbDisc;
      // An item outside a list indents itself; a margin written with a unit stays.
      if (const ThtVariant& LeftMargin = MargArrayO[MarginLeft];
          VarIsEmpty(LeftMargin) ||
          (VarIsInt(LeftMargin) && (VarInt(LeftMargin) == IntNullMarker || VarInt(LeftMargin) == 0)))
        MargArrayO.Set(MarginLeft, ThtVariant(int32_t(16)));
      break;
  }
  // Inside a list the list block carries the indentation.
  if (IsListSymbol(Sy) && (VarIsEmpty(MargArrayO[MarginLeft]) || VarIsIntNull(MargArrayO[MarginLeft])))
    MargArrayO.Set(MarginLeft, ThtVariant(int32_t(0)));

  FListNumb = AListNumb;
  // Made in every case, because DrawMarker and the copy constructor dereference it unchecked.
  FListFont = std::make_unique<TnzoHtFont>();
  if (FProperties) FListFont->Assign(*FProperties->GetFont());
  if (FProperties) {
    htString URL = FProperties->GetListStyleImage();
    if (!URL.empty()) Image = TnzoFrHtImageObj::SimpleCreate(MyCell.get(), URL);
  }
}

TnzoHtBlockLI::TnzoHtBlockLI(TnzoHtCellBasic* Parent, const TnzoHtBlockLI& Source)
    : TnzoHtBlock(Parent, Source),
      FListType(Source.FListType),
      FListNumb(Source.FListNumb),
      FListStyleType(Source.FListStyleType),
      FirstLineHt(Source.FirstLineHt) {
  // The font is held by a unique_ptr, so the copy needs its own object.
  FListFont = std::make_unique<TnzoHtFont>(*Source.FListFont);
  // Cloned into the cell of this copy, which keeps the image independent of the source item.
  if (Source.Image) Image = Source.Image->Clone(MyCell.get());
}

TnzoHtBlockLI::~TnzoHtBlockLI() {
  // Leaves the pointer alone when it belongs to another item, and otherwise keeps a later line
  // from writing into freed memory.
  if (FDocument && FDocument->FirstLineHtPtr == &FirstLineHt) FDocument->FirstLineHtPtr = nullptr;
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtBlockLI::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtBlockLI>(Parent, *this);
}

void TnzoHtBlockLI::SetListFont(const TnzoHtFont& Font) {
  FListFont = std::make_unique<TnzoHtFont>(Font);
}

int TnzoHtBlockLI::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                              int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                              int& Curs, int ARemainHeight) {
  // The image is laid out before it is compared with the error picture. Once dropped, it stays
  // dropped for later painting, and the bullet or number appears instead.
  if (Image) {
    Image->DrawLogicInline(Canvas, nullptr, 100, 0);
    auto* Img = static_cast<TnzoFrHtImageObj*>(Image.get());
    if (Img->Image() == ErrorImage()) Image.reset();
  }
  // Clears the result of the last layout, so an item that has no text line this time shows no
  // marker at a stale height.
  FirstLineHt = 0;
  if (!FDocument)
    return TnzoHtBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr,
                                   MaxWidth, Curs, ARemainHeight);
  // The first text line laid out below stores its baseline through the pointer; it is
  // cleared again whatever happens, so no later line writes into this item.
  struct TReset {
    TnzoHtDocument* D;
    ~TReset() { D->FirstLineHtPtr = nullptr; }
  } Reset{FDocument};
  // Has to be set before the block's layout below, during which the first line reports its
  // baseline.
  FDocument->FirstLineHtPtr = &FirstLineHt;
  return TnzoHtBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth,
                                 Curs, ARemainHeight);
}

int TnzoHtBlockLI::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                         int XRef, int YRef) {
  // Painted ahead of the marker, whose pixels would otherwise lie under the block's background.
  const int Result = TnzoHtBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  // A hidden item keeps its room but shows no marker, as it shows no content.
  if (!Canvas || FDisplay == pdNone || Visibility == viHidden) return Result;
  const int YOff = FDocument ? FDocument->YOff : 0;
  // Right-to-left items have the marker near the right edge of the content, others at the left
  // edge of the block's content.
  const int MX = RTL ? X + ContentWidth - 40 : X + FIndent;
  const int MY = FirstLineHt - YOff;
  // Without a baseline there is nothing to align to. The allowance of 50 keeps markers whose
  // baseline is just outside the rectangle: with Top at 100 a baseline at 50 is painted, one at 49
  // is not.
  if (FirstLineHt <= 0 || MY < ARect.Top - 50 || MY > ARect.Bottom + 50) return Result;

  if (Image) {
    auto* Img = static_cast<TnzoFrHtImageObj*>(Image.get());
    // The default picture does not count as a marker; until it is replaced, the bullet or number
    // below is painted.
    if (Img->Image() != DefImage() && FDocument && FDocument->ShowImages) {
      // The image stands on the baseline, its top ObjHeight above it, and starts 16 left of the
      // content.
      Img->DoDraw(Canvas, MX - 16, MY - Img->ObjHeight, Img->Image());
      return Result;
    }
  }
  DrawMarker(Canvas, MX, MY);
  return Result;
}

void TnzoHtBlockLI::DrawMarker(TCanvas* Canvas, int MX, int MY) {
  if (FListType == None || FListType == Definition) return;
  switch (FListStyleType) {
    case lbBlank:
    case lbNone:
      return;
    case lbCircle:
    case lbDisc:
    case lbSquare: {
      // Restores the canvas when this case returns, so the following content does not inherit the
      // bullet's colours.
      TPenBrushSaver Saver(Canvas);
      const TColor C = ThemedColor(FListFont->Color());
      Canvas->Pen().Color = C;
      Canvas->Pen().Style = psSolid;
      Canvas->Brush().Color = C;
      Canvas->Brush().Style = bsSolid;
      if (RTL) MX += 25;
      if (FListStyleType == lbCircle) {
        // An empty brush leaves the circle as an outline; the disc and the square keep the solid
        // one.
        Canvas->Brush().Style = bsClear;
        Circle(*Canvas, MX - 16, MY, 7);
      } else if (FListStyleType == lbDisc) {
        Circle(*Canvas, MX - 15, MY - 1, 5);
      } else {
        // A square of 5 by 5 whose lower edge is 1 above the baseline.
        Canvas->Rectangle(MX - 15, MY - 6, MX - 10, MY - 1);
      }
      return;
    }
    default:
      break;
  }
  const htString S = ListMarkerText(FListStyleType, FListNumb);
  // Goes before the colour, which is then set on the font in place, and before the width is
  // measured.
  FListFont->AssignToCanvas(*Canvas);
  Canvas->Font().SetColor(ThemedColor(FListFont->Color()));
  HDC DC = Canvas->Handle();
  // Keeps the text from filling its cell with a background colour; both old modes are put back at
  // the end, since the device context is shared with other drawing.
  const int OldBk = SetBkMode(DC, TRANSPARENT);
  const unsigned OldAlign = SetTextAlign(DC, RTL ? TA_BASELINE | TA_RTLREADING : TA_BASELINE);
  const int Len = static_cast<int>(S.size());
  if (RTL) {
    ExtTextOutW(DC, MX + 5, MY, 0, nullptr, S.data(), Len, nullptr);
  } else {
    // The width is needed to end the text 5 before MX whatever its length: at MX 100 a marker 20
    // wide starts at 75.
    const int W = Canvas->TextWidth(S);
    ExtTextOutW(DC, MX - W - 5, MY, 0, nullptr, S.data(), Len, nullptr);
  }
  SetTextAlign(DC, OldAlign);
  SetBkMode(DC, OldBk);
}

// ---- TnzoHtHRBlock --------------------------------------------------------------------------

TnzoHtHRBlock::TnzoHtHRBlock(TnzoHtCellBasic* Parent, const TnzoHtHRBlock& Source)
    : TnzoHtBlock(Parent, Source), Align(Source.Align) {
  // The base has copied the cell's items, so the rule is looked up among them. Taking the source's
  // pointer would tie this block to a line owned by another block. The first match ends the
  // search.
  for (int I = 0; I < MyCell->Count() && !MyHRule; ++I)
    MyHRule = dynamic_cast<TnzoHtHorzLine*>(MyCell->Items(I));
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtHRBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtHRBlock>(Parent, *this);
}

// Returns the content width and, as a side effect, moves the rule by enlarging MargArray's left
// margin.
int TnzoHtHRBlock::FindWidth(TCanvas* Canvas, int AWidth, int AHeight, int AutoCount) {
  // An absolutely positioned rule keeps its left edge, since its place comes from the positioning.
  const ThtJustify A = FPositioning == posAbsolute ? Left : Align;
  // Auto side margins take no room of their own: the alignment places the rule.
  if (MargArray[MarginLeft] == AutoMarker || MargArray[MarginLeft] == IntNullMarker)
    MargArray[MarginLeft] = 0;
  if (MargArray[MarginRight] == AutoMarker || MargArray[MarginRight] == IntNullMarker)
    MargArray[MarginRight] = 0;
  const int L = MargArray[MarginLeft] + Px(MargArray[PaddingLeft]) + Px(MargArray[BorderLeftWidth]);
  const int R =
      MargArray[MarginRight] + Px(MargArray[PaddingRight]) + Px(MargArray[BorderRightWidth]);
  const int Given = MargArray[piWidth];
  const bool HasWidth = Given > 0 && Given != IntNullMarker && Given != AutoMarker;
  // A given width is cut to the room between the sides; without one the rule fills that room, but
  // is at least 15 wide. With AWidth 500 and 10 on each side, a width of 600 becomes 480.
  const int W = HasWidth ? std::min(Given, AWidth - L - R) : std::max(15, AWidth - L - R);
  if (A != Left) {
    // For a width of 200 in 500 without side lengths the room is 300: right alignment adds all of
    // it to the left margin, centring adds 150. A rule that leaves no room is not moved.
    const int Room = AWidth - (W + L + R);
    if (Room > 0) {
      if (A == Right)
        MargArray[MarginLeft] += Room;
      else if (A == Centered)
        MargArray[MarginLeft] += Room >> 1;
    }
  }
  if (!IsCopy() && MyHRule) {
    const int H = MargArray[piHeight];
    // The line's DrawLogic1 returns VSize as its height, so it has to be set before the line is
    // laid out. A height of 0 is accepted; the markers for unset and auto are not.
    if (H >= 0 && H != IntNullMarker && H != AutoMarker) MyHRule->VSize = H;
  }
  return W;
}

// ---- TnzoHtHorzLine -------------------------------------------------------------------------

TnzoHtHorzLine::TnzoHtHorzLine(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* L,
                               TnzoHtProperties* Prop)
    : TnzoHtSectionBase(Parent, L, Prop) {
  // A rule with no display of its own is a block, not part of a text line.
  if (FDisplay == pdUnassigned) FDisplay = pdBlock;
  if (L) {
    for (const auto& A : *L) {
      switch (A->Which) {
        case AlignSy: {
          // Only left and right are looked for; any other value keeps the alignment the member
          // started with.
          const htString V = htLowerCase(htTrim(A->Name));
          if (V == u"left")
            Align = Left;
          else if (V == u"right")
            Align = Right;
          break;
        }
        case NoShadeSy:
          NoShade = true;
          break;
        case SizeSy:
          // Sizes outside 1..20 are ignored, not cut to the range.
          if (A->Value >= 1 && A->Value <= 20) VSize = A->Value;
          break;
        default:
          break;
      }
    }
  }
  // The attributes go into the properties first, because the colour and other settings are read
  // back from there below. Prop is the caller's object and is changed by this.
  if (Prop) ApplyToProperties(*Prop, L);
  if (FProperties && FProperties != Prop) ApplyToProperties(*FProperties, L);
  if (FProperties) {
    // A border style in the properties turns off the bevelled edge that Draw1 would otherwise
    // paint.
    UseDefBorder = !FProperties->HasBorderStyle();
    const TColor C = FProperties->GetOriginalForegroundColor();
    if (C != clNone) Color = C;
    // Looks at the alignment only if it was set for this element, and then lets it override the
    // align attribute.
    if (FProperties->Originals[TextAlign]) {
      const htString& T = VarStr(FProperties->Props[TextAlign]);
      if (T == u"left")
        Align = Left;
      else if (T == u"right")
        Align = Right;
      else if (T == u"center")
        Align = Centered;
    }
  } else {
    UseDefBorder = true;
  }
}

void TnzoHtHorzLine::ApplyToProperties(TnzoHtProperties& P, const TnzoHtAttributeList* L) const {
  TnzoHtAttribute* A = nullptr;
  if (L && L->Find(ColorSy, A)) {
    TColor C;
    // A colour that cannot be read leaves the property as it was.
    if (TryStrToColor(htTrim(A->Name), false, C))
      P.Assign(VarFromColor(C), ThtPropertyIndex::Color);
  }
  if (L && L->Find(WidthSy, A) && A->Value > 0) {
    const htString V = htTrim(A->Name);
    if (!V.empty() && V.back() == u'%') {
      // A percentage stays text so that it can be resolved against the available width later.
      // "50%" is passed on, "150%" is dropped, and a plain "150" becomes the number 150.
      if (A->Value <= 100) P.Assign(ThtVariant(Utf8ToHt(std::to_string(A->Value)) + u"%"), piWidth);
    } else {
      P.Assign(ThtVariant(int32_t(A->Value)), piWidth);
    }
  }
  // Assigned even without a size attribute, so the constructor has to read that attribute into
  // VSize before calling this.
  P.Assign(ThtVariant(int32_t(VSize)), piHeight);
}

TnzoHtHorzLine::TnzoHtHorzLine(TnzoHtCellBasic* Parent, const TnzoHtHorzLine& Source)
    : TnzoHtSectionBase(Parent, Source),
      VSize(Source.VSize),
      Color(Source.Color),
      Align(Source.Align),
      UseDefBorder(Source.UseDefBorder),
      NoShade(Source.NoShade),
      BkGnd(Source.BkGnd),
      Width(Source.Width),
      Indent(Source.Indent) {}

std::unique_ptr<TnzoHtSectionBase> TnzoHtHorzLine::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtHorzLine>(Parent, *this);
}

int TnzoHtHorzLine::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                               int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                               int& Curs, int ARemainHeight) {
  YDraw = ContentTop = DrawTop = Y;
  // A rule holds no characters: it notes the current text position but does not advance it.
  StartCurs = Curs;
  Len = 0;
  int W = AWidth;
  Indent = 0;
  if (IMgr) {
    // Floats narrow the rule on both sides. With X 10, a left indent at 60, a right side at 410
    // and AWidth 500, Indent is 50, W is 400 and Width becomes 350.
    Indent = std::max(0, IMgr->LeftIndent(Y) - X);
    W = std::min(AWidth, IMgr->RightSide(Y) - X);
  }
  // Floats that leave no room make the width 0 instead of negative.
  Width = std::max(0, W - Indent);
  MaxWidth = Width;
  SectionHeight = DrawHeight = VSize;
  ContentBot = DrawBot = Y + VSize;
  return VSize;
}

int TnzoHtHorzLine::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                          int XRef, int YRef) {
  const int Result = YDraw + SectionHeight;
  if (!Canvas || !FDocument) return Result;
  const int YT = YDraw - FDocument->YOff;
  // A rule wholly outside the rectangle returns before anything is drawn and leaves FirstPageItem
  // as it was.
  if (YT > ARect.Bottom || YT + VSize < ARect.Top) return Result;
  X += Indent;
  // The last column of the rule, which is why the fill below adds 1 for its exclusive right edge.
  const int XR = X + Width - 1;
  // A colour of its own gives a flat bar and takes precedence over the bevel.
  if (Color != clNone) {
    FillRectWhite(Canvas, X, YT, XR + 1, YT + VSize, Color | PalRelativeFlag());
  } else if (UseDefBorder && VSize > 0 && Width > 0) {
    TColor Light, Dark;
    if (NoShade) {
      Light = Dark = clBlack;
    } else {
      // On a white page silver replaces the themed highlight for the light edges.
      Light = ColorToRGB(FDocument->BackGround) == clWhite ? clSilver : ThemedColor(clBtnHighlight);
      Dark = ThemedColor(clBtnShadow);
    }
    TPen Saved;
    Saved.Assign(Canvas->Pen());
    Canvas->Pen().Style = psSolid;
    Canvas->Pen().Width = 1;
    Canvas->Pen().Color = Light;
    // The strokes form one path, each starting where the last ended: the light pen runs down the
    // right side and along the bottom, then the dark one up the left side and along the top.
    // Changing their order would colour the wrong edges.
    Canvas->MoveTo(XR, YT);
    Canvas->LineTo(XR, YT + VSize - 1);
    Canvas->LineTo(X, YT + VSize - 1);
    Canvas->Pen().Color = Dark;
    Canvas->LineTo(X, YT);
    Canvas->LineTo(XR, YT);
    Canvas->Pen().Assign(Saved);
  }
  // Reached by any rule within the rectangle, even if neither the colour nor the bevel applied.
  FDocument->FirstPageItem = false;
  return Result;
}

// ---- TnzoHtFieldsetBlock --------------------------------------------------------------------

TnzoHtFieldsetBlock::TnzoHtFieldsetBlock(TnzoHtCellBasic* Parent,
                                         const TnzoHtAttributeList* Attributes,
                                         const TnzoHtProperties* Prop)
    : TnzoHtBlock(Parent, Attributes, Prop) {
  HasBorderStyle = true;
  // What the element does not set: solid grey borders (red 165, green 172, blue 178) 1 wide,
  // padding 10.
  const struct {
    // Both ends are included. The loops below walk all values between them, so the four sides of
    // each property have to stay next to each other in the enumeration.
    int From, To;
    ThtVariant Value;
  } Defaults[] = {
      {BorderTopStyle, BorderLeftStyle, ThtVariant(int32_t(bssSolid))},
      {BorderTopColor, BorderLeftColor, VarFromColor(178 << 16 | 172 << 8 | 165)},
      {BorderTopWidth, BorderLeftWidth, ThtVariant(int32_t(1))},
      {PaddingTop, PaddingLeft, ThtVariant(int32_t(10))},
  };
  if (FProperties) {
    PrivateProperties();
    for (const auto& D : Defaults)
      for (int I = D.From; I <= D.To; ++I)
        FProperties->SetPropertyDefault(static_cast<ThtPropertyIndex>(I), D.Value);
    ThtVMarginArray M;
    // The base constructor ran before these defaults existed, so the padding and border entries
    // are fetched again. The range leaves MargArrayO's margins alone.
    FProperties->GetVMarginArray(M);
    for (int I = PaddingTop; I <= BorderLeftStyle; ++I) MargArrayO.Set(I, M[I]);
  } else {
    for (const auto& D : Defaults)
      for (int I = D.From; I <= D.To; ++I) MargArrayO.Set(I, D.Value);
  }
  // The legend lives in a cell of its own beside the body's cell. It exists even when there is no
  // legend, so most methods use it without a null test.
  FLegend = std::make_unique<TnzoHtBlockCell>(FDocument, this);
}

TnzoHtFieldsetBlock::TnzoHtFieldsetBlock(TnzoHtCellBasic* Parent,
                                         const TnzoHtFieldsetBlock& Source)
    : TnzoHtBlock(Parent, Source) {
  FLegend = std::make_unique<TnzoHtBlockCell>(FDocument, this);
  TNestingGuard Guard;
  // Legends can contain further fieldsets, so copying recurses; beyond the nesting limit the copy
  // keeps an empty legend.
  if (!Guard.TooDeep()) FLegend->CopyItems(*Source.FLegend);
}

TnzoHtFieldsetBlock::~TnzoHtFieldsetBlock() = default;

std::unique_ptr<TnzoHtSectionBase> TnzoHtFieldsetBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtFieldsetBlock>(Parent, *this);
}

void TnzoHtFieldsetBlock::ReleaseChildren(TSectionOwnerList& Out) {
  TnzoHtBlock::ReleaseChildren(Out);
  // The legend's items are not in the body's cell, so the base call does not hand them over.
  if (FLegend) FLegend->ReleaseItems(Out);
}

void TnzoHtFieldsetBlock::ContentMinMaxWidth(TCanvas* Canvas, int& Min, int& Max,
                                             int AvailableWidth, int AvailableHeight) {
  int LMin = 0, LMax = 0;
  {
    TNestingGuard Guard;
    // If the nesting is too deep both values stay 0, and the body alone decides.
    if (!Guard.TooDeep()) FLegend->MinMaxWidth(Canvas, LMin, LMax, AvailableWidth, AvailableHeight);
  }
  TnzoHtBlock::ContentMinMaxWidth(Canvas, Min, Max, AvailableWidth, AvailableHeight);
  // Legend and body share one column, so the wider one counts: 80 for the body and 120 for the
  // legend give 120.
  Min = std::max(Min, LMin);
  Max = std::max(Max, LMax);
}

void TnzoHtFieldsetBlock::ConvMargArray(int BaseWidth, int BaseHeight, int& AutoCount) {
  TnzoHtBlock::ConvMargArray(BaseWidth, BaseHeight, AutoCount);
  const ThtVariant& MT = MargArrayO[MarginTop];
  // The top margin for an auto or default paragraph value; anything else is converted and held
  // within the box limits.
  int Top = 10;
  if (!VarIsAuto(MT) && !(VarIsInt(MT) && VarInt(MT) == ParagraphMarginMarker))
    Top = std::clamp(VMargToMarg(MT, false, BaseWidth, FEmSize, FExSize, 10), -MaxBoxLength,
                     MaxBoxLength);
  MargArray[MarginTop] = Top;
  const int BT = Px(MargArray[BorderTopWidth]);
  const int PT = Px(MargArray[PaddingTop]);
  // The part of the legend that does not fit into margin, border and padding. This uses the height
  // from the legend's layout, so DrawLogic1 lays the legend out first.
  const int E = FLegend->CellHeight - (Top + BT + PT);
  if (E > 0) {
    // Half of the excess goes to the padding and the rest to the margin, so the three add up to
    // the legend's height. With margin 10, border 1, padding 10 and a legend of 31 the excess is
    // 10, and the result is 15 + 1 + 15. The border line thus passes near the legend's middle.
    MargArray[PaddingTop] = PT + (E >> 1);
    MargArray[MarginTop] = FLegend->CellHeight - PT - BT - (E >> 1);
  }
}

int TnzoHtFieldsetBlock::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef,
                                    int AWidth, int AHeight, int BlHt,
                                    TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                                    int ARemainHeight) {
  if (FDisplay == pdNone) {
    ContentBot = DrawBot = SectionHeight = DrawHeight = MaxWidth = 0;
    return 0;
  }
  int AutoCount = 0;
  // The legend needs the content width before the member ConvMargArray can work with the legend's
  // height, so the plain conversion of the same name is called here.
  pagivo::ConvMargArray(MargArrayO, AWidth, AHeight, FEmSize, FExSize, GetBorderWidth(), AutoCount,
                        MargArray);
  ClampBoxLengths(MargArray);
  ApplyBoxSettings(MargArray);
  const int L = Px(MargArray[MarginLeft]) + Px(MargArray[BorderLeftWidth]) +
                Px(MargArray[PaddingLeft]);
  const int R = Px(MargArray[MarginRight]) + Px(MargArray[BorderRightWidth]) +
                Px(MargArray[PaddingRight]);
  ContentWidth = std::max(0, AWidth - L - R);
  const int Height = MargArray[piHeight];
  // The first usable height is taken: the fieldset's own, then AHeight, then BlHt.
  const int BH = Height >= 1 ? Height : AHeight >= 1 ? AHeight : BlHt;

  FLegend->IMgr = IMgr;
  // Reset so that an empty or skipped legend counts as 0 high and does not enlarge the top with
  // the size from an earlier layout.
  FLegend->CellHeight = 0;
  FLegend->TextWidth = 0;
  const int Curs0 = Curs;
  {
    TNestingGuard Guard;
    if (FLegend->Count() > 0 && !Guard.TooDeep()) {
      const void* SaveID = IMgr ? IMgr->CurrentID : nullptr;
      int LI = -1, RI = -1;
      if (IMgr) {
        // While the legend is laid out, its indents are registered under this fieldset; afterwards
        // the previous owner is put back.
        IMgr->CurrentID = this;
        LI = IMgr->SetLeftIndent(X + L, Y);
        RI = IMgr->SetRightIndent(X + L + ContentWidth, Y);
      }
      int ScrollWidth = 0;
      FLegend->DoLogicX(Canvas, X + L, Y, XRef, YRef, ContentWidth, Height, BH, ScrollWidth, Curs,
                        ARemainHeight);
      if (IMgr) {
        // The legend's limits are removed before the body is laid out, which sets up its own.
        IMgr->FreeLeftIndentRec(LI);
        IMgr->FreeRightIndentRec(RI);
        IMgr->CurrentID = SaveID;
      }
    }
  }
  // Runs after the legend, whose height and text positions the body builds on.
  const int H = TnzoHtBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr,
                                        MaxWidth, Curs, ARemainHeight);
  // The legend's positions belong to the fieldset too.
  StartCurs = Curs0;
  // If the legend moves Curs from 100 to 110 and the body on to 160, the fieldset starts at 100
  // with a length of 60.
  Len = Curs - Curs0;
  return H;
}

int TnzoHtFieldsetBlock::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr,
                               int X, int XRef, int YRef) {
  if (FDisplay == pdNone) return 0;
  if (!Canvas || FLegend->Count() == 0)
    return TnzoHtBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  // The legend starts at the left edge of the content, the same place that DrawLogic1 gave it.
  const int A = X + Px(MargArray[MarginLeft]) + Px(MargArray[BorderLeftWidth]) +
                Px(MargArray[PaddingLeft]);
  FLegend->IMgr = IMgr;
  {
    TNestingGuard Guard;
    // Has to be painted before the clip region is cut, as that rectangle takes no more drawing
    // until it is restored.
    if (!Guard.TooDeep()) FLegend->Draw(Canvas, ARect, ContentWidth, A, YDraw, XRef, YRef);
  }
  // The border drawn next is interrupted behind the legend. The clip region in force before
  // is put back afterwards, so nothing painted later loses that rectangle.
  HDC DC = Canvas->Handle();
  // GetClipRgn fills an existing region, so a small one is made to receive the copy.
  HRGN Saved = CreateRectRgn(0, 0, 1, 1);
  // 1 means that a clip region was set; with none, the restore below passes a null region, which
  // removes clipping altogether.
  const bool HadClip = GetClipRgn(DC, Saved) == 1;
  const int YOff = FDocument ? FDocument->YOff : 0;
  // Leaves a gap of 2 on either side of the legend's text. The coordinates are those of the
  // canvas, hence the scroll offset.
  ExcludeClipRect(DC, A - 2, YDraw - YOff, A + FLegend->TextWidth + 2,
                  YDraw - YOff + FLegend->CellHeight);
  int Result = 0;
  try {
    Result = TnzoHtBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  } catch (...) {
    // An exception from the block must not leave the cut-out clip or the region handle behind.
    SelectClipRgn(DC, HadClip ? Saved : nullptr);
    DeleteObject(Saved);
    throw;
  }
  SelectClipRgn(DC, HadClip ? Saved : nullptr);
  // SelectClipRgn works with a copy, so the region can be deleted at once.
  DeleteObject(Saved);
  return Result;
}

int TnzoHtFieldsetBlock::FindDocPos(int SourcePos, bool Prev) {
  if (FDisplay == pdNone) return -1;
  // The legend's positions come before the body's, so a backward search asks the body first and a
  // forward search the legend first. A negative result means not found and passes the question on.
  if (Prev) {
    const int R = TnzoHtBlock::FindDocPos(SourcePos, true);
    return R >= 0 ? R : FLegend->FindDocPos(SourcePos, true);
  }
  const int R = FLegend->FindDocPos(SourcePos, false);
  return R >= 0 ? R : TnzoHtBlock::FindDocPos(SourcePos, false);
}

void TnzoHtFieldsetBlock::FindDocPositions(TDocPosRequests& R) {
  if (FDisplay == pdNone) return;
  // Legend before body, in the order of their text positions.
  FLegend->FindDocPositions(R);
  TnzoHtBlock::FindDocPositions(R);
}

int TnzoHtFieldsetBlock::FindSourcePos(int DocPos) {
  if (FDisplay == pdNone) return -1;
  const int R = FLegend->FindSourcePos(DocPos);
  return R >= 0 ? R : TnzoHtBlock::FindSourcePos(DocPos);
}

int TnzoHtFieldsetBlock::FindString(int From, const htString& ToFind, bool MatchCase) {
  if (FDisplay == pdNone) return -1;
  // Forward search: the body is tried only when the legend has no match from this position on.
  const int R = FLegend->FindString(From, ToFind, MatchCase);
  return R >= 0 ? R : TnzoHtBlock::FindString(From, ToFind, MatchCase);
}

int TnzoHtFieldsetBlock::FindStringR(int From, const htString& ToFind, bool MatchCase) {
  if (FDisplay == pdNone) return -1;
  // The reverse order of FindString, so the match nearest before From is found first.
  const int R = TnzoHtBlock::FindStringR(From, ToFind, MatchCase);
  return R >= 0 ? R : FLegend->FindStringR(From, ToFind, MatchCase);
}

bool TnzoHtFieldsetBlock::GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
  // A hidden fieldset skips its legend but still asks the base.
  if (FDisplay != pdNone && FLegend->GetChAtPos(Pos, Ch, Obj)) return true;
  return TnzoHtBlock::GetChAtPos(Pos, Ch, Obj);
}

void TnzoHtFieldsetBlock::AddSectionsToList() {
  // Keeps the sections in document order, with the legend ahead of the body.
  FLegend->AddSectionsToList();
  TnzoHtBlock::AddSectionsToList();
}

// ---- TnzoHtLineBreak ------------------------------------------------------------------------

TnzoHtLineBreak::TnzoHtLineBreak(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                                 const TnzoHtProperties* Prop)
    : TnzoHtSectionBase(Parent, Attributes, Prop) {
  // The base read the clearing before this class's rule was in place.
  ThtClearStyle C = clrNone;
  // Virtual calls made by a base constructor do not reach this class, so the question is put again
  // here, where the clear attribute counts too.
  FClearing = TryGetClear(C) ? C : clrNone;
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtLineBreak::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtLineBreak>(Parent, *this);
}

bool TnzoHtLineBreak::TryGetClear(ThtClearStyle& Clear) const {
  // What the base finds wins; the clear attribute is asked only when the base has no answer.
  if (TnzoHtSectionBase::TryGetClear(Clear)) return true;
  TnzoHtAttribute* A = nullptr;
  // A missing attribute or an unknown word gives false, which the constructor turns into clrNone.
  return FindAttribute(ClearSy, A) && TryStrToClearStyle(htLowerCase(htTrim(A->Name)), Clear);
}

// ---- TnzoHtPage -----------------------------------------------------------------------------

TnzoHtPage::TnzoHtPage(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                       const TnzoHtProperties* Properties)
    : TnzoHtSectionBase(Parent, Attributes, Properties) {
  if (FDisplay == pdUnassigned) FDisplay = pdBlock;
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtPage::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtPage>(Parent, *this);
}

int TnzoHtPage::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                      int XRef, int YRef) {
  // Paints nothing and reports the bottom edge from the layout, so the drawing of following
  // sections can continue from there.
  return YDraw + SectionHeight;
}

}  // namespace pagivo
