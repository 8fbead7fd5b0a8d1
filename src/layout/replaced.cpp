/*
 * Sizes, places and paints images in the flow of a document, and tiles pictures behind blocks.
 * Construction reads the element's attributes, ProcessProperties lays the style over them,
 * DrawLogicInline obtains a picture and settles the size through CalcSize, and DrawInline paints
 * from the sizes that layout left behind. The horizontal and vertical spacing fields hold margin,
 * frame and padding added together, so a change of frame or padding must replace its old share in
 * them. While a picture is pending, failed or switched off, a placeholder box with the alternative
 * text stands in for it. Block backgrounds use the same image object through a small service
 * class, which sizes it as in layout and then paints a cached tiled picture.
 */
#include "layout/replaced.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "common/colors.h"
#include "common/strings.h"
#include "layout/block.h"
#include "layout/box_decor.h"
#include "layout/borders.h"
#include "layout/document.h"
#include "layout/section.h"
#include "layout/section_draw.h"
#include "markup/attributes.h"
#include "platform/canvas.h"
#include "style/base_height_uses.h"
#include "style/properties.h"

namespace pagivo {

namespace {

// Lower V to a positive Max, then raise it to a positive Min (Min wins).
int ClampSize(int V, int Min, int Max) {
  // The order decides a conflict: V 100 with Min 80 and Max 60 drops to 60 and then rises to 80. A
  // limit of 0 or less sets no bound.
  if (Max > 0 && V > Max) V = Max;
  if (Min > 0 && V < Min) V = Min;
  return V;
}

// Converted margin arrays hold plain pixels, so a percentage can be recognised only in the raw
// style value, which is what callers must pass.
bool HasPercent(const ThtVariant& V) { return VarIsStr(V) && VarStr(V).find(u'%') != htString::npos; }

// A length cut to what a box takes: sizes, spacings and frames are at most MaxBoxLength, so
// that the sums layout forms of them (spacing round the object, line heights, float widths)
// stay far inside the integer range.
int BoxLength(int64_t V) { return int(std::clamp<int64_t>(V, -MaxBoxLength, MaxBoxLength)); }

// A coordinate cut to half the integer range: document positions are not bounded by the box
// length limit, and the few box lengths added to a cut one (frame, padding, size) stay in range.
constexpr int64_t MaxCoordinate = std::numeric_limits<int>::max() / 2;
// The limit is 1073741823, so even the difference of two cut coordinates, at most 2147483646,
// still fits an int.
int Coord(int64_t V) { return int(std::clamp<int64_t>(V, -MaxCoordinate, MaxCoordinate)); }

// A * B / C rounded to nearest, halves away from zero, as a box length; -1 when C is 0 (no
// natural size to keep the ratio of).
int ScaleLength(int A, int B, int C) {
  if (C == 0) return -1;
  // The product is formed in 64 bits because two large ints would overflow before the division
  // brings the result down.
  const int64_t N = int64_t(A) * B, D = C;
  int64_t Q = N / D;
  const int64_t R = N % D;
  // Division truncates toward zero and the remainder takes the sign of N, so the doubled remainder
  // is compared by magnitude and Q moves away from zero. For 5 / 2, Q is 2 and R is 1, giving 3;
  // for -5 / 2 the same steps give -3.
  if (2 * (R < 0 ? -R : R) >= (D < 0 ? -D : D)) Q += (N < 0) != (D < 0) ? -1 : 1;
  return BoxLength(Q);
}

// Placeholder boxes are never smaller than the built-in pictures and their inset.
constexpr int MinAltBox = 24;
// Alternative text starts this far inside the box, right of the placeholder picture.
constexpr int AltTextIndent = 24;

// Layout measures the alternative text in this font and painting writes it in the same one, so the
// two must keep sharing this function. It changes the canvas in place; callers hold a
// TCanvasRestore around it.
void SetAltFont(TCanvas* Canvas) {
  TFont& F = Canvas->Font();
  F.SetName(u"Arial");
  F.SetSize(8);
  TFontStyles S = F.Style();
  S.Exclude(fsBold);
  F.SetStyle(S);
}

// Puts the canvas's font, brush and text colour back as they were: the text of a line is
// measured and written after its images in its own font.
struct TCanvasRestore {
  TCanvas* C;
  TFont Font;
  TBrush Brush;
  TColor Text;
  // The text colour belongs to the device handle, not to the font or brush, so it is read and put
  // back separately.
  explicit TCanvasRestore(TCanvas* AC) : C(AC), Text(GetTextColor(AC->Handle())) {
    Font.Assign(C->Font());
    Brush.Assign(C->Brush());
  }
  // Running in the destructor covers early returns too, such as the one in DrawInline for an
  // object outside the clip box.
  ~TCanvasRestore() {
    C->Font().Assign(Font);
    C->Brush().Assign(Brush);
    SetTextColor(C->Handle(), Text);
  }
  // A copy would restore the canvas a second time and could undo changes made in between.
  TCanvasRestore(const TCanvasRestore&) = delete;
  TCanvasRestore& operator=(const TCanvasRestore&) = delete;
};

}  // namespace

// ---- sizeable objects ----------------------------------------------------------------------

TnzoHtSizeableObj::TnzoHtSizeableObj(TnzoHtCellBasic* Parent, int Position,
                                     const TnzoHtAttributeList* L, const TnzoHtProperties* Prop)
    : TnzoHtFloatingObj(Parent, Position, L, Prop) {
  // Without an align attribute the object stands on the baseline of its line, which is how
  // DrawInline treats aBottom.
  VertAlign = aBottom;
  if (!L) return;
  bool HaveHSpace = false;
  for (const auto& A : *L) {
    switch (A->Which) {
      case AlignSy: {
        const htString S = htUpperCase(htTrim(A->Name));
        if (S == u"TOP") {
          VertAlign = aTop;
        } else if (S == u"MIDDLE" || S == u"ABSMIDDLE") {
          VertAlign = aMiddle;
        } else if (S == u"LEFT" || S == u"RIGHT") {
          VertAlign = aNone;
          // This overwrites the float the base constructor read from the properties;
          // ProcessProperties later lets a float from the style win again.
          FFloating = S == u"LEFT" ? aLeft : aRight;
        }
        break;
      }
      case HeightSy:
      case WidthSy: {
        double N;
        if (!AttributeNumber(A->Name, N)) break;
        const bool IsWidth = A->Which == WidthSy;
        // For "50%" the number 50 is stored with the percent flag set, and CalcSize turns it into
        // pixels once the available area is known. A plain "50" is stored as pixels with the flag
        // cleared.
        if (A->Name.find(u'%') != htString::npos) {
          if (N < 0 || N > 100) break;  // a percentage outside 0..100 is ignored
          (IsWidth ? SpecWidth : SpecHeight) = int(N);
          (IsWidth ? PercentWidth : PercentHeight) = true;
        } else if (N >= 0) {
          (IsWidth ? SpecWidth : SpecHeight) = int(std::min(N, double(MaxBoxLength)));
          (IsWidth ? PercentWidth : PercentHeight) = false;
        }
        break;
      }
      case HSpaceSy:
        // The value is widened before abs because the most negative int has no positive
        // counterpart in int. A negative hspace counts by its magnitude, so -5 gives 5 on both
        // sides.
        HSpaceL = HSpaceR = int(std::min<int64_t>(std::abs(int64_t(A->Value)), MaxAttributeSpace));
        HaveHSpace = true;
        break;
      case VSpaceSy:
        VSpaceT = VSpaceB = int(std::min<int64_t>(std::abs(int64_t(A->Value)), MaxAttributeSpace));
        break;
      default: break;
    }
  }
  if (!HaveHSpace) HSpaceR = HSpaceL;
}

// Serves objects that have neither attributes nor style. No border is set, so UpdateFrame finds no
// attribute frame to add.
TnzoHtSizeableObj::TnzoHtSizeableObj(TnzoHtCellBasic* Parent)
    : TnzoHtFloatingObj(Parent, 0, nullptr, nullptr) {
  VertAlign = aBottom;
  NoBorder = true;
  BorderWidth = 0;
}

// FRegisteredName is not taken over, so destroying a copy leaves the source's entry in the name
// list alone.
TnzoHtSizeableObj::TnzoHtSizeableObj(TnzoHtCellBasic* Parent, const TnzoHtSizeableObj& Source)
    : TnzoHtFloatingObj(Parent, Source),
      FAlt(Source.FAlt),
      ClientSizeKnown(Source.ClientSizeKnown),
      SpecWidth(Source.SpecWidth),
      SpecHeight(Source.SpecHeight),
      Title(Source.Title),
      NoBorder(Source.NoBorder),
      BorderWidth(Source.BorderWidth),
      MargArray(Source.MargArray),
      FrameL(Source.FrameL),
      FrameT(Source.FrameT),
      FrameR(Source.FrameR),
      FrameB(Source.FrameB),
      PadL(Source.PadL),
      PadT(Source.PadT),
      PadR(Source.PadR),
      PadB(Source.PadB) {}

// The name list holds a plain pointer to this object, which must leave the list before the object
// is gone.
TnzoHtSizeableObj::~TnzoHtSizeableObj() {
  if (!FRegisteredName.empty() && FDocument && FDocument->IDNameList)
    FDocument->IDNameList->RemoveObject(FRegisteredName, this);
}

void TnzoHtSizeableObj::RegisterName(const htString& Name) {
  const htString N = htTrim(Name);
  if (N.empty() || !FDocument || FDocument->IsCopy || !FDocument->IDNameList) return;
  // An earlier name is withdrawn first, so the object has at most one entry made here and the
  // destructor has just one to remove.
  if (!FRegisteredName.empty()) FDocument->IDNameList->RemoveObject(FRegisteredName, this);
  FDocument->IDNameList->AddObject(N, this);
  FRegisteredName = N;
}

// Trailing line breaks are dropped, so "Logo\r\n" is kept as "Logo", because layout appends one
// break of its own when it measures the text. Breaks inside the text stay.
void TnzoHtSizeableObj::SetAlt(int, const htString& Value) {
  FAlt = Value;
  while (!FAlt.empty() && (FAlt.back() == u'\r' || FAlt.back() == u'\n')) FAlt.pop_back();
}

// Lays the style over the values from the attributes, and can run again without the spacing
// growing. A null Prop falls back to the node's own properties; without those nothing changes.
void TnzoHtSizeableObj::ProcessProperties(const TnzoHtProperties* Prop) {
  if (!Prop) Prop = FProperties;
  if (!Prop) return;
  // The spacing is worked out afresh, the frame and padding added at the end.
  HSpaceL -= FrameL + PadL, HSpaceR -= FrameR + PadR, VSpaceT -= FrameT + PadT,
      VSpaceB -= FrameB + PadB;
  // Zeroed only after being subtracted above, so UpdateFrame adds the full new amounts. With
  // margin 5, frame 2 and padding 3 the spacing goes from 10 to 5 here and back to 10 there.
  FrameL = FrameT = FrameR = FrameB = 0;
  PadL = PadT = PadR = PadB = 0;
  ThtAlignmentStyle A;
  if (Prop->GetVertAlign(A)) VertAlign = A;
  if (Prop->GetFloat(A) && A != aNone) {
    FFloating = A;
    VertAlign = aNone;
  }
  // A title that is already set stays; for images the constructor takes it from the alt or title
  // attribute.
  if (Title.empty()) Title = Prop->PropTitle;

  ThtVMarginArray VM;
  Prop->GetVMarginArray(VM);
  // The real area is not known yet, so percentages are converted against 200 pixels. CalcSize
  // converts the minimum and maximum limits again with the true area. The result is kept in
  // MargArray because DrawInline looks at its border widths.
  ConvInlineMargArray(VM, 200, 200, EmSize(), ExSize(), BorderWidth, MargArray);
  // An absent margin leaves the hspace or vspace value in place, while an auto margin sets the
  // spacing to 0.
  auto Space = [&](int I, int& Into) {
    const int V = MargArray[I];
    if (V != IntNullMarker) Into = V == AutoMarker ? 0 : BoxLength(V);
  };
  Space(MarginLeft, HSpaceL);
  Space(MarginRight, HSpaceR);
  Space(MarginTop, VSpaceT);
  Space(MarginBottom, VSpaceB);

  // True for a length in pixels from the style.
  auto Size = [&](int I, int& Spec, bool& Percent) {
    const int V = MargArray[I];
    // No size in the style: the attribute's size and its percent flag both stay.
    if (V == IntNullMarker) return false;
    Percent = false;
    if (V == AutoMarker) {
      Spec = -1;  // the natural size, whatever the attribute asked (50% never becomes 50px)
      return false;
    }
    if (HasPercent(VM[I])) {
      Percent = true;
      // For "50%" V is 100, and 100 * 100 / 200 gives back 50, in the same form as a percentage
      // from an attribute.
      Spec = std::max(ScaleLength(V, 100, 200), 0);  // the percentage back from the 200-pixel base
      return false;
    }
    Spec = std::clamp(V, 0, MaxBoxLength);
    return true;
  };
  // The results matter for border-box below: only a pixel length from the style is reduced there,
  // never an attribute size or a percentage.
  const bool StyleWidth = Size(piWidth, SpecWidth, PercentWidth);
  const bool StyleHeight = Size(piHeight, SpecHeight, PercentHeight);

  if (Prop->GetVertAlign(A)) VertAlign = A;
  if (Prop->GetFloat(A) && A != aNone) FFloating = A;

  if (Prop->BorderStyleNotBlank()) {
    // The CSS border takes the place of the border attribute's width.
    NoBorder = true;
    // If the CSS widths all turn out to be 0, CssBorder answers false and UpdateFrame would fall
    // back to this width, so it has to be cleared first.
    BorderWidth = 0;
  }
  // Must run before the border-box step, which subtracts the frame and padding set here.
  UpdateFrame();
  // "box-sizing: border-box": the style's width and height include the padding and border.
  ThtBoxSizing Sizing;
  if (FDocument && FDocument->Rules().BorderBoxReplaced && Prop->GetBoxSizing(Sizing) &&
      Sizing == BorderBox) {
    // With a width of 100, borders of 2 and paddings of 5 on each side, 86 pixels are left for the
    // picture. Where they exceed the given width, the result is 0.
    if (StyleWidth) SpecWidth = std::max(0, SpecWidth - FrameL - FrameR - PadL - PadR);
    if (StyleHeight) SpecHeight = std::max(0, SpecHeight - FrameT - FrameB - PadT - PadB);
  }
}

// Converts the style's border into M and tells whether some side has a width to draw. On the early
// return M is untouched, which is why callers pass a zeroed array.
bool TnzoHtSizeableObj::CssBorder(ThtMarginArray& M) const {
  if (!FProperties || !FProperties->BorderStyleNotBlank()) return false;
  ThtVMarginArray VM;
  FProperties->GetVMarginArray(VM);
  // As the inline box of the element converts it, so that both agree on the widths (a style
  // without a width is medium).
  int AutoCount = 0;
  ConvMargArray(VM, 200, 200, EmSize(), ExSize(), 0, AutoCount, M);
  ConvInlineMargArray(VM, 200, 200, EmSize(), ExSize(), 0, M);
  bool Any = false;
  // Styles and widths are stored as runs of four in the same edge order, so one index pairs them.
  // A side keeps its width only with a style after bssNone and up to bssDouble and with a real,
  // non-negative width.
  for (int I = 0; I < 4; ++I) {
    const int Style = M[BorderTopStyle + I];
    int& W = M[BorderTopWidth + I];
    if (Style <= bssNone || Style > bssDouble || W < 0 || W == IntNullMarker || W == AutoMarker)
      W = 0;
    W = std::min(W, MaxBoxLength);
    Any = Any || W > 0;
  }
  return Any;
}

// Works out frame and padding anew and moves the spacing by the difference from the old values.
// Repeated calls therefore add nothing: a frame going from 1 to 3 adds 2, and the next call adds
// 0. A CSS border takes precedence over the border attribute.
void TnzoHtSizeableObj::UpdateFrame() {
  int L = 0, T = 0, R = 0, B = 0;
  ThtMarginArray M{};
  if (CssBorder(M)) {
    T = M[BorderTopWidth], R = M[BorderRightWidth], B = M[BorderBottomWidth],
    L = M[BorderLeftWidth];
  } else if (BorderWidth > 0 && !NoBorder) {
    L = T = R = B = BorderWidth;
  }
  // The frame takes room beside the picture: it never covers the text next to it.
  HSpaceL += L - FrameL, HSpaceR += R - FrameR, VSpaceT += T - FrameT, VSpaceB += B - FrameB;
  FrameL = L, FrameT = T, FrameR = R, FrameB = B;

  int P[4] = {0, 0, 0, 0};  // top, right, bottom, left
  if (FProperties) {
    ThtVMarginArray VM;
    FProperties->GetVMarginArray(VM);
    ThtMarginArray PM{};
    int AutoCount = 0;
    ConvMargArray(VM, 200, 200, EmSize(), ExSize(), 0, AutoCount, PM);
    for (int I = 0; I < 4; ++I) {
      const int V = PM[PaddingTop + I];
      // Negative padding is not allowed.
      P[I] = V == IntNullMarker || V == AutoMarker || V < 0 ? 0 : std::min(V, MaxBoxLength);
    }
  }
  // The old padding is still needed for these differences, so the fields are overwritten only
  // afterwards.
  HSpaceL += P[3] - PadL, HSpaceR += P[1] - PadR, VSpaceT += P[0] - PadT, VSpaceB += P[2] - PadB;
  PadT = P[0], PadR = P[1], PadB = P[2], PadL = P[3];
}

// Widens the client box at (X, Y) by the padding. With X 10, width 100 and 5 of padding on both
// sides it reaches from 5 to 115. The sums are made in 64 bits so that an extreme position is cut
// instead of wrapping.
TRect TnzoHtSizeableObj::PaddingBox(int X, int Y) const {
  auto Edge = [](int64_t V) {
    return int(std::clamp<int64_t>(V, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  return Rect(Edge(int64_t(X) - PadL), Edge(int64_t(Y) - PadT),
              Edge(int64_t(X) + ClientWidth() + PadR), Edge(int64_t(Y) + ClientHeight() + PadB));
}

// Tells CalcSize that a limit depends on the available area, so the size cannot be remembered
// between layouts.
bool TnzoHtSizeableObj::MinMaxInPercent() const {
  if (!FProperties) return false;
  ThtVMarginArray VM;
  FProperties->GetVMarginArray(VM);
  for (int I : {piMinHeight, piMinWidth, piMaxHeight, piMaxWidth})
    if (HasPercent(VM[I])) return true;
  return false;
}

// Chooses by what was specified: a percentage width first, then a percentage height, then both,
// one or neither in pixels. A negative Spec value means not given. A missing side follows the
// natural ratio of the side already clamped: a 400 by 200 picture with width 100 gets height 50.
// SetClientSizeKnown is false for placeholders, so that the real picture can still change the
// size.
void TnzoHtSizeableObj::CalcSize(int AvailableWidth, int AvailableHeight, int NaturalWidth,
                                 int NaturalHeight, bool SetClientSizeKnown) {
  ThtVMarginArray VM;
  GetVMarginArray(VM);  // all absent without properties
  ThtMarginArray M;
  // Converted again on each call because percentage limits must follow the area offered now, not
  // the 200-pixel base used for MargArray.
  ConvInlineMargArray(VM, AvailableWidth, AvailableHeight, EmSize(), ExSize(), BorderWidth, M);
  const int MinW = M[piMinWidth], MaxW = M[piMaxWidth];
  const int MinH = M[piMinHeight], MaxH = M[piMaxHeight];
  // ScaleLength gives -1 without a natural size; sizes never go below 0 and never beyond the
  // box length limit (a percentage of a wide area, a ratio kept from a long, thin picture).
  int W = 0, H = 0;
  if (PercentHeight) NoteBaseHeightUse();
  if (PercentWidth) {
    // With 640 pixels available, 50% gives 320 before the limits apply. The percentage branches do
    // not set ClientSizeKnown.
    W = ClampSize(ScaleLength(AvailableWidth, SpecWidth, 100), MinW, MaxW);
    if (SpecHeight < 0)
      H = ScaleLength(W, NaturalHeight, NaturalWidth);
    else if (PercentHeight)
      H = ScaleLength(AvailableHeight, SpecHeight, 100);
    else
      H = SpecHeight;
    H = ClampSize(H, MinH, MaxH);
  } else if (PercentHeight) {
    H = ClampSize(ScaleLength(AvailableHeight, SpecHeight, 100), MinH, MaxH);
    W = SpecWidth < 0 ? ScaleLength(H, NaturalWidth, NaturalHeight) : SpecWidth;
    W = ClampSize(W, MinW, MaxW);
  } else if (SpecWidth >= 0 && SpecHeight >= 0) {
    // Each side is clamped by itself, so limits may change the ratio of the picture.
    W = ClampSize(SpecWidth, MinW, MaxW);
    H = ClampSize(SpecHeight, MinH, MaxH);
    // Known even for a placeholder: with both sides given, the natural size of a picture arriving
    // later has no influence.
    ClientSizeKnown = true;
  } else if (SpecHeight >= 0) {
    H = ClampSize(SpecHeight, MinH, MaxH);
    W = ClampSize(ScaleLength(H, NaturalWidth, NaturalHeight), MinW, MaxW);
    ClientSizeKnown = SetClientSizeKnown;
  } else if (SpecWidth >= 0) {
    W = ClampSize(SpecWidth, MinW, MaxW);
    H = ClampSize(ScaleLength(W, NaturalHeight, NaturalWidth), MinH, MaxH);
    ClientSizeKnown = SetClientSizeKnown;
  } else {
    CalcAutoMinMaxConstraints(NaturalWidth, NaturalHeight, MinW, MaxW, MinH, MaxH, W, H);
    ClientSizeKnown = SetClientSizeKnown;
  }
  SetClientWidth(std::clamp(W, 0, MaxBoxLength));
  SetClientHeight(std::clamp(H, 0, MaxBoxLength));
  // Runs last to override the branches above: a size under a percentage limit has to be computed
  // again at the next layout.
  if (ClientSizeKnown && MinMaxInPercent()) ClientSizeKnown = false;
}

// The base only notes where the object was placed and paints nothing. In a copy of the document
// even the position is left alone.
void TnzoHtSizeableObj::DrawInline(TCanvas*, int X, int Y, int, TnzoHtFontObj*) {
  if (FDocument && FDocument->IsCopy) return;
  DrawXX = X;
  DrawYY = Y;
}

// ---- images --------------------------------------------------------------------------------

TnzoFrHtImageObj::TnzoFrHtImageObj(TnzoHtCellBasic* Parent, int Position,
                                   const TnzoHtAttributeList* L, const TnzoHtProperties* Prop)
    : TnzoHtSizeableObj(Parent, Position, L, Prop) {
  if (L) {
    for (const auto& A : *L) {
      switch (A->Which) {
        case AltSy:
          SetAlt(A->CodePage, A->Name);
          // The alternative text also serves as the title until a title attribute replaces it.
          // That one is looked up after the loop, so the order of the attributes does not matter.
          Title = FAlt;
          break;
        case BorderSy: BorderWidth = std::clamp(A->Value, 0, MaxAttributeBorder); break;
        case IsMapSy: IsMap = true; break;
        case NameSy: RegisterName(A->Name); break;
        case SrcSy: FSource = htTrim(A->Name); break;
        case UseMapSy: {
          UseMap = true;
          htString S = htUpperCase(htTrim(A->Name));
          // The name is stored trimmed, in upper case and without the leading mark, so "#nav"
          // becomes "NAV".
          if (!S.empty() && S[0] == u'#') S.erase(0, 1);
          MapName = S;
          break;
        }
        default: break;
      }
    }
    TnzoHtAttribute* T;
    if (L->Find(TitleSy, T)) Title = T->Name;
  }
  // A width of 0 also turns off the frame that DrawLogicInline gives linked images. A style with
  // both a border style and a border width turns that permission back on.
  NoBorder = BorderWidth == 0;
  if (NoBorder && Prop && Prop->HasBorderStyle() && Prop->HasBorderWidth()) NoBorder = false;
  // Needs the final BorderWidth and NoBorder, and makes the spacing include the frame from the
  // start.
  UpdateFrame();
}

TnzoFrHtImageObj::TnzoFrHtImageObj(TnzoHtCellBasic* Parent) : TnzoHtSizeableObj(Parent) {}

// The picture pointers and laid-out sizes come along, so a picture the source has already obtained
// is not fetched again for the copy.
TnzoFrHtImageObj::TnzoFrHtImageObj(TnzoHtCellBasic* Parent, const TnzoFrHtImageObj& Source)
    : TnzoHtSizeableObj(Parent, Source),
      FSource(Source.FSource),
      FImage(Source.FImage),
      OrigImage(Source.OrigImage),
      Transparent(Source.Transparent),
      AltHeight(Source.AltHeight),
      AltWidth(Source.AltWidth),
      ObjHeight(Source.ObjHeight),
      ObjWidth(Source.ObjWidth),
      IsMap(Source.IsMap),
      UseMap(Source.UseMap),
      MapName(Source.MapName),
      Swapped(Source.Swapped),
      Missing(Source.Missing) {}

// Nothing is loaded here; the picture is fetched when DrawLogicInline first runs with images
// shown.
std::unique_ptr<TnzoFrHtImageObj> TnzoFrHtImageObj::SimpleCreate(TnzoHtCellBasic* Parent,
                                                                 const htString& AnURL) {
  std::unique_ptr<TnzoFrHtImageObj> R(new TnzoFrHtImageObj(Parent));
  R->FSource = htTrim(AnURL);
  return R;
}

std::unique_ptr<TnzoHtFloatingObj> TnzoFrHtImageObj::Clone(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoFrHtImageObj>(Parent, *this);
}

std::unique_ptr<TnzoHtSectionBase> TnzoFrHtImageObj::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoFrHtImageObj>(Parent, *this);
}

// True without a picture, with the default picture (pending or images off) and with the error
// picture. In these states the box is sized for the alternative text unless its size is already
// known.
bool TnzoFrHtImageObj::IsPlaceholder() const {
  return !FImage || FImage == DefImage() || FImage == ErrorImage();
}

// The error picture gives nullptr, but the default picture gives its own graphic, so a result does
// not prove that the real image is there.
TGraphic* TnzoFrHtImageObj::GetGraphic() const {
  if (!FImage || FImage == ErrorImage()) return nullptr;
  return FImage->GetGraphic();
}

// Takes a picture that arrives after layout. One without extent is ignored and the current state
// stays. Clearing ClientSizeKnown makes the next layout compute the size from the new natural
// size.
void TnzoFrHtImageObj::SetImage(TnzoHtImage* AImage) {
  if (!AImage || !AImage->HasExtent()) return;
  FImage = AImage;
  OrigImage = AImage;
  Missing = false;
  ClientSizeKnown = false;
}

// Leaves FImage in one of three states: the picture itself, the default picture with Missing set
// while it is awaited, or the error picture. FDocument must not be null; DrawLogicInline checks
// that before calling.
void TnzoFrHtImageObj::FetchImage() {
  TnzoHtDocument* D = FDocument;
  htString Src = htTrim(FSource);
  TnzoHtImage* Got = nullptr;
  Missing = false;
  if (!Src.empty()) {
    // Without a GetImage handler the owner expands the name. With one, only OnExpandName may
    // change it, and Renamed starts as the original so that a handler which leaves it alone keeps
    // the name.
    if (!D->GetImage) {
      if (D->TheOwner) Src = D->TheOwner->HtmlExpandFilename(Src, htString());
    } else if (D->OnExpandName) {
      htString Renamed = Src;
      D->OnExpandName(D->TheOwner, Src, Renamed);
      Src = Renamed;
    }
    Src = htTrim(Src);
    // A name already on the waiting list is not requested again. The list holds names in their
    // expanded form, so the lookup has to follow the expansion.
    if (D->MissingImages && D->MissingImages->IndexOf(Src) >= 0) {
      Missing = true;
    } else {
      // The document's fourth argument says the image comes later: that is Missing.
      bool FromCache = false;
      Got = D->GetTheImage(Src, Transparent, FromCache, Missing);
    }
  }
  if (Got && !Got->HasExtent()) Got = nullptr;  // a picture without extent is absent
  if (Got) {
    FImage = Got;
  } else if (Missing) {
    // The default picture together with Missing tells DrawLogicInline to wait; without the flag it
    // would fetch again at each layout.
    FImage = DefImage();
    if (D->MissingImages && D->MissingImages->IndexOf(Src) < 0)
      D->MissingImages->AddObject(Src, nullptr);
  } else {
    FImage = ErrorImage();
  }
  // Stays nullptr for both placeholder states, unlike FImage.
  OrigImage = Got;
}

// Settles the picture, the frame and the size, in that order, and leaves the object and
// placeholder sizes for DrawInline to paint with.
void TnzoFrHtImageObj::DrawLogicInline(TCanvas* Canvas, TnzoHtFontObj* FO, int AvailableWidth,
                                       int AvailableHeight) {
  // An undisplayed image takes no room, and its picture is not even requested.
  if (Display() == pdNone) {
    SetClientWidth(0);
    SetClientHeight(0);
    ObjWidth = ObjHeight = AltWidth = AltHeight = 0;
    return;
  }
  TnzoHtDocument* D = FDocument;
  // Switching images off puts the default picture in place. Once they are shown again, that
  // picture without Missing is the sign to fetch.
  const bool Show = D && D->ShowImages;
  if (!Show)
    FImage = DefImage();
  else if (!FImage || (FImage == DefImage() && !Missing))
    FetchImage();
  // Asked only after the fetch, which may have replaced FImage.
  const bool Placeholder = IsPlaceholder();

  if (FO && !FO->URL().empty() && !NoBorder) {
    // A linked image gets a frame of at least one pixel, and a wider border attribute is kept. The
    // spacing must be updated before the line uses it.
    BorderWidth = std::max(1, BorderWidth);
    UpdateFrame();
  }

  // Percentages depend on the area offered, so they are computed at each layout even when the size
  // counts as known.
  if (!ClientSizeKnown || PercentWidth || PercentHeight) {
    CalcSize(AvailableWidth, AvailableHeight, FImage->Width(), FImage->Height(), !Placeholder);
    ObjWidth = ClientWidth();
    ObjHeight = ClientHeight();
  }

  if (Placeholder || !Show) {
    // The size is still open, so the box is made to fit the text. ClientSizeKnown stays false,
    // which lets the real picture take its own size later.
    if (!ClientSizeKnown) {
      if (!FAlt.empty() && Canvas) {
        TCanvasRestore Restore(Canvas);
        SetAltFont(Canvas);
        htString Text = FAlt + u"\n";
        TRect R = Rect(0, 0, 0, 0);
        // DT_CALCRECT measures without drawing, and DT_NOPREFIX keeps an ampersand as a character
        // instead of an underline mark.
        DrawTextW(Canvas->Handle(), Text.data(), int(Text.size()), &R, DT_CALCRECT | DT_NOPREFIX);
        // The 26 pixels match what DrawInline leaves free: a text 100 wide gives 126, and the text
        // is written from 24 to 124, exactly 100 again.
        AltWidth = BoxLength(int64_t(R.Right) - R.Left + 26);
        AltHeight = std::max(MinAltBox, BoxLength(int64_t(R.Bottom) - R.Top));
      } else {
        AltWidth = std::max(ObjWidth, MinAltBox);
        AltHeight = std::max(ObjHeight, MinAltBox);
      }
      // The line reserves room by the client size, so the placeholder's size has to be stored
      // there too.
      SetClientWidth(AltWidth);
      SetClientHeight(AltHeight);
    } else {
      // A size that is already fixed is not enlarged for the text, so this box can be smaller than
      // MinAltBox.
      AltWidth = ObjWidth;
      AltHeight = ObjHeight;
    }
  }
}

void TnzoFrHtImageObj::DoDraw(TCanvas* Canvas, int X, int Y, TnzoHtImage* AImage) {
  if (!Canvas || !AImage) return;
  const bool PH = AImage == DefImage() || AImage == ErrorImage();
  // Placeholder pictures are drawn in their own size and never stretched; a real picture fills the
  // size from layout.
  const int W = PH ? AImage->Width() : ObjWidth;
  const int H = PH ? AImage->Height() : ObjHeight;
  if (W <= 0 || H <= 0) return;
  try {
    if (FDocument && FDocument->IsCopy)
      AImage->Print(*Canvas, X, Y, W, H, clWhite);
    else
      AImage->Draw(*Canvas, X, Y, W, H);
  } catch (...) {
    // An image that fails to paint is left out.
  }
}

void TnzoFrHtImageObj::DrawAltText(TCanvas* Canvas, TnzoHtFontObj* FO, int Left, int Top,
                                   int Right, int Bottom) {
  // A small box leaves no room: at a width of 20 the text would start at 24 and end at 18, so
  // nothing is written.
  if (FAlt.empty() || Right <= Left || Bottom <= Top) return;
  TColor C = clBlack;
  if (FO && FO->TheFont) C = FO->TheFont->Color();
  SetTextColor(Canvas->Handle(), ThemedColor(C));
  Canvas->Font().SetColor(ThemedColor(C));
  WrapTextW(Canvas, Left, Top, Right, Bottom, FAlt);
}

// Paints the frame in the ring between the padding box and the same box widened by the frame
// widths. A border from the attribute is solid and has the colour of the text.
void TnzoFrHtImageObj::DrawFrame(TCanvas* Canvas, TnzoHtFontObj* FO, const TRect& Box) {
  if (FrameL <= 0 && FrameT <= 0 && FrameR <= 0 && FrameB <= 0) return;
  const TColor Text = FO && FO->TheFont ? FO->TheFont->Color() : clBlack;
  const TRect O = Rect(Coord(int64_t(Box.Left) - FrameL), Coord(int64_t(Box.Top) - FrameT),
                       Coord(int64_t(Box.Right) + FrameR),
                       Coord(int64_t(Box.Bottom) + FrameB));  // Box is the padding box
  ThtMarginArray M{};
  if (CssBorder(M)) {
    // An inline box paints the CSS border of an image in a line; floats have none.
    if (!IsFloating()) return;
    // A side without a colour of its own takes the text colour.
    auto Colour = [&](int I) {
      const TColor C = static_cast<TColor>(M[I]);
      return ThemedColor(C == clNone ? Text : C);
    };
    auto Style = [&](int I) { return static_cast<ThtBorderStyle>(M[I]); };
    DrawBorder(Canvas, O, Box,
               htRectColors(Colour(BorderLeftColor), Colour(BorderTopColor),
                            Colour(BorderRightColor), Colour(BorderBottomColor)),
               htRectStyles(Style(BorderLeftStyle), Style(BorderTopStyle),
                            Style(BorderRightStyle), Style(BorderBottomStyle)),
               clNone, FDocument && FDocument->IsCopy);
    return;
  }
  const TColor C = ThemedColor(Text);
  DrawBorder(Canvas, O, Box, htRectColors(C, C, C, C),
             htRectStyles(bssSolid, bssSolid, bssSolid, bssSolid), clNone,
             FDocument && FDocument->IsCopy);
}

// Turns the line's document coordinates into canvas coordinates, applies alignment or positioning,
// records the place in DrawXX and DrawYY, and paints. It relies on DrawLogicInline having set the
// sizes.
void TnzoFrHtImageObj::DrawInline(TCanvas* Canvas, int X, int Y, int YBaseline,
                                  TnzoHtFontObj* FO) {
  TnzoHtDocument* D = FDocument;
  if (!Canvas || !D) return;
  // The text of the line goes on after the image in its own font, brush and colour.
  TCanvasRestore Restore(Canvas);
  const bool Show = D->ShowImages;
  // With images off the default picture is used even if a real one is loaded, without touching
  // FImage.
  TnzoHtImage* Img = Show && FImage ? FImage : DefImage();
  const bool Placeholder = Img == ErrorImage() || Img == DefImage() || !Show;
  Canvas->Brush().Style = bsClear;
  SetAltFont(Canvas);
  const int K = Placeholder ? 4 : 0;
  // Positions are worked out in 64 bits and cut to the integer range: the sizes are bounded,
  // but a line may lie anywhere in a long document.
  const int YOff = D->YOff;
  Y = Coord(int64_t(Y) - YOff);
  YBaseline = Coord(int64_t(YBaseline) - YOff);
  const int FODescent = FO ? FO->Descent : 0, FOHeight = FO ? FO->tmHeight : 0;
  // Centres the object with its spacing on the middle of the font's line. With baseline 100,
  // descent 4 and font height 16 the middle is 96; a height of 40 without spacing puts the top at
  // 76.
  const int MidY = Coord(int64_t(YBaseline) + FODescent - FOHeight / 2 -
                         (int64_t(ClientHeight()) + VSpaceB - VSpaceT) / 2);

  DrawXX = Coord(X);
  DrawYY = Y;
  // A float keeps the X and Y it was called with; only objects in a line or positioned ones are
  // moved here.
  if (!IsFloating()) {
    auto Given = [](int V) { return V != IntNullMarker && V != AutoMarker; };
    const int Left = FPositions[reLeft], Top = FPositions[reTop];
    if (Positioning() == posAbsolute) {
      const TRect Box = GetContainingBox();
      if (Given(Left)) DrawXX = Coord(int64_t(Box.Left) + Left);
      // The containing box is in document coordinates, so the scroll offset is taken off. For a
      // fixed object the viewport is used without it, so scrolling does not move the object.
      if (Given(Top)) DrawYY = Coord(int64_t(Box.Top) + Top - YOff);
    } else if (Positioning() == posFixed) {
      const TRect VP = D->ViewPort();
      if (Given(Left)) DrawXX = Coord(int64_t(VP.Left) + Left);
      if (Given(Top)) DrawYY = Coord(int64_t(VP.Top) + Top);
    } else {
      switch (VertAlign) {
        case aNone:
        case aTop: DrawYY = Coord(int64_t(Y) + VSpaceT); break;
        case aMiddle: DrawYY = MidY; break;
        // The lower spacing edge rests on the baseline: with baseline 100, height 40 and 5 below,
        // the top is at 55.
        default: DrawYY = Coord(int64_t(YBaseline) - ClientHeight() - VSpaceB); break;
      }
      // Relative offsets are added to the place the line gave, so this has to follow the vertical
      // alignment.
      if (Positioning() == posRelative) {
        if (Given(Left)) DrawXX = Coord(int64_t(DrawXX) + Left);
        if (Given(Top)) DrawYY = Coord(int64_t(DrawYY) + Top);
      }
    }
  }

  // The placeholder box sits where the image would: its top is the image's top.
  const int BoxLeft = DrawXX, BoxTop = DrawYY;
  // BoxTop keeps the canvas position for painting, while DrawYY goes back to document coordinates
  // and stays valid when the view scrolls.
  DrawYY = Coord(int64_t(DrawYY) + YOff);
  SetTextAlign(Canvas->Handle(), TA_LEFT);

  // Nothing is painted for an object wholly outside the clip box: the drawing surface holds
  // coordinates only some millions of pixels either way, and farther ones would wrap round
  // onto the page.
  TRect Clip;
  // If the clip box cannot be read, painting goes ahead without this test.
  if (GetClipBox(Canvas->Handle(), &Clip) != RGN_ERROR) {
    constexpr int Slack = 32;  // the placeholder picture's inset and rounding
    const int64_t L = int64_t(BoxLeft) - PadL - FrameL - Slack,
                  T = int64_t(BoxTop) - PadT - FrameT - Slack;
    // The placeholder box can be larger than the framed client box, so the wider of the two
    // decides.
    const int64_t R = int64_t(BoxLeft) + std::max(ClientWidth() + PadR + FrameR, AltWidth) + Slack,
                  B = int64_t(BoxTop) + std::max(ClientHeight() + PadB + FrameB, AltHeight) + Slack;
    if (R <= Clip.Left || L >= Clip.Right || B <= Clip.Top || T >= Clip.Bottom) {
      // A copy reports the link area even when nothing is painted there.
      ReportLink(BoxLeft, BoxTop, FO);
      return;
    }
  }

  // The placeholder picture is left out of a box below 24 by 24, where it would stick out. A real
  // picture has no such minimum.
  if (!Placeholder || (AltWidth >= MinAltBox && AltHeight >= MinAltBox))
    DoDraw(Canvas, BoxLeft + K, BoxTop + K, Img);
  // The placeholder box's edges.
  const int AltL = BoxLeft + AltTextIndent, AltT = BoxTop + K;
  const int AltR = BoxLeft + AltWidth, AltB = BoxTop + AltHeight;

  bool TextDrawn = false;
  if (Placeholder && BorderWidth == 0) {
    DrawAltText(Canvas, FO, AltL, AltT, AltR - 2, AltB - 1);
    TextDrawn = true;
    const TColor Shadow = ThemedColor(clBtnShadow);
    // On a white page silver replaces the highlight colour for the right and bottom edges, so that
    // they stand out from the background.
    const TColor Light = ColorToRGB(D->BackGround) == clWhite ? clSilver
                                                              : ThemedColor(clBtnHighlight);
    const TRect O = Rect(BoxLeft, BoxTop, AltR, AltB);
    const TRect I = Rect(O.Left + 1, O.Top + 1, O.Right - 1, O.Bottom - 1);
    DrawBorder(Canvas, O, I, htRectColors(Shadow, Shadow, Light, Light),
               htRectStyles(bssSolid, bssSolid, bssSolid, bssSolid), clNone, D->IsCopy);
  }
  if (!TextDrawn && Placeholder && !FAlt.empty()) {
    bool CssBorder = false;
    for (int I = BorderTopWidth; I <= BorderLeftWidth; ++I)
      CssBorder = CssBorder || (MargArray[I] > 0 && MargArray[I] != IntNullMarker);
    if (CssBorder)
      DrawAltText(Canvas, FO, AltL, AltT, AltR - 2, AltB - 1);
  }

  DrawFrame(Canvas, FO, PaddingBox(BoxLeft, BoxTop));
  ReportLink(BoxLeft, BoxTop, FO);
}

// Only a copy of the document reports links, and only when a handler is set and the font carries a
// URL. The rectangle is the client box in canvas coordinates, without frame or padding. Callers
// must have checked FDocument.
void TnzoFrHtImageObj::ReportLink(int BoxLeft, int BoxTop, TnzoHtFontObj* FO) {
  TnzoHtDocument* D = FDocument;
  if (D->IsCopy && D->LinkDrawnEvent && FO && !FO->URL().empty()) {
    const TRect R = Rect(BoxLeft, BoxTop, BoxLeft + ClientWidth(), BoxTop + ClientHeight());
    D->LinkDrawnEvent(D->TheOwner, D->LinkPage, FO->URL(), FO->UrlTarget.Target(), R);
  }
}

// ---- block backgrounds ---------------------------------------------------------------------

ThtBackgroundPaint PaintTiledBackground(TnzoFrHtImageObj& Img, const PtPositionRec& PRec,
                                        std::unique_ptr<TnzoHtImage>& TiledImage, bool& NoMask,
                                        bool& NeedDoImageStuff, TCanvas* Canvas,
                                        const TRect& PadBox, const TRect& Visible,
                                        TColor Background, bool Printing, int TileW,
                                        int TileH) {
  // A pending picture gives bgpNotPainted, so the caller keeps the image and can try again, while
  // the error picture gives bgpFailed for good.
  TnzoHtImage* Picture = Img.Image();
  if (!Canvas || !Picture || Picture == DefImage()) return bgpNotPainted;  // still to come
  if (Picture == ErrorImage()) {
    TiledImage.reset();
    NeedDoImageStuff = false;
    return bgpFailed;
  }
  // The tiled picture is kept between paints and built again only when the caller raises the flag
  // or no tiled picture exists.
  if (NeedDoImageStuff || !TiledImage) {
    Picture->TileImageSized(PRec, Coord(int64_t(PadBox.Right) - PadBox.Left),
                            Coord(int64_t(PadBox.Bottom) - PadBox.Top), TileW, TileH, TiledImage,
                            NoMask);
    NeedDoImageStuff = false;
  }
  if (!TiledImage) return bgpNotPainted;
  const int W = Coord(int64_t(Visible.Right) - Visible.Left);
  const int H = Coord(int64_t(Visible.Bottom) - Visible.Top);
  // With no visible area there is nothing left to do, which counts as painted.
  if (W <= 0 || H <= 0) return bgpPainted;
  const bool Fill = Background != clNone;
  TBrush Saved;
  Saved.Assign(Canvas->Brush());
  if (Fill) {
    Canvas->Brush().Color = ThemedColor(Background);
    Canvas->Brush().Style = bsSolid;
  }
  // The source offset ties the pattern to the padding box: with the box at 10 and the visible part
  // starting at 60, copying begins at 50. The tiles thus keep their place however the box is
  // clipped.
  const int SrcX = Coord(int64_t(Visible.Left) - PadBox.Left);
  const int SrcY = Coord(int64_t(Visible.Top) - PadBox.Top);
  if (Printing)
    TiledImage->PrintUnstretched(*Canvas, Visible.Left, Visible.Top, W, H, SrcX, SrcY, Fill);
  else
    TiledImage->DrawUnstretched(*Canvas, Visible.Left, Visible.Top, W, H, SrcX, SrcY, Fill);
  Canvas->Brush().Assign(Saved);
  return bgpPainted;
}

namespace {

// Lets blocks use images through the TDocumentServices interface. It has no state of its own; the
// image and the tiled picture live in the block.
class TImageServices : public TDocumentServices {
 public:
  std::unique_ptr<TnzoHtFloatingObj> MakeBackgroundImage(TnzoHtCellBasic* Cell,
                                                         const htString& URL) override {
    return std::unique_ptr<TnzoHtFloatingObj>(TnzoFrHtImageObj::SimpleCreate(Cell, URL));
  }

  bool SizeBackgroundImage(TnzoHtBlock& Block, TCanvas* Canvas) override {
    auto* Img = dynamic_cast<TnzoFrHtImageObj*>(Block.BGImage.get());
    if (!Img) return false;
    // Without a font object there is no link, so no link frame is added to the background picture.
    Img->DrawLogicInline(Canvas, nullptr, 100, 0);
    if (Img->Image() == ErrorImage()) return false;
    // Fixes the size, even that of a placeholder, until SetImage clears the flag for a picture
    // that arrives later.
    Img->ClientSizeKnown = true;
    return true;
  }

  bool PaintBackgroundImage(TnzoHtBlock& Block, TCanvas* Canvas, const TRect& PadBox,
                            const TRect& Visible, TColor Background) override {
    auto* Img = dynamic_cast<TnzoFrHtImageObj*>(Block.BGImage.get());
    if (!Img) return false;
    // A background-size scales the picture into each tile.
    int TileW = 0, TileH = 0;
    // Placeholders are excluded because their natural size says nothing about the picture to be
    // scaled. The tile sizes then stay 0.
    if (Block.Decor && Img->Image() && Img->Image() != DefImage() && Img->Image() != ErrorImage())
      Block.Decor->BackgroundTile(Img->Image()->Width(), Img->Image()->Height(), PadBox, TileW,
                                  TileH);
    const ThtBackgroundPaint R = PaintTiledBackground(
        *Img, Block.PRec, Block.TiledImage, Block.NoMask, Block.NeedDoImageStuff, Canvas, PadBox,
        Visible, Background, Block.Document() && Block.Document()->IsCopy, TileW, TileH);
    // Destroys the object Img points to, so Img must not be used after this. Later paints find no
    // image and return false at once.
    if (R == bgpFailed) Block.BGImage.reset();
    return R == bgpPainted;
  }
};

}  // namespace

// The object is made on the first call and shared by all callers; the static keeps it alive until
// the program ends.
std::shared_ptr<TDocumentServices> ImageServices() {
  static const std::shared_ptr<TDocumentServices> Services = std::make_shared<TImageServices>();
  return Services;
}

}  // namespace pagivo
