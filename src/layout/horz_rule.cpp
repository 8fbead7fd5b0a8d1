/*
 * Sizes, places and paints a horizontal rule. The line's constructor merges the element's
 * attributes with its properties and writes width, colour and height back into them. FindWidth
 * takes the resulting numbers from MargArray, shifts the rule through the left margin and hands
 * the height to the line as VSize. DrawLogic1 then fixes the line's position and length beside the
 * floats, and Draw1 paints from those stored values, so layout has to run before painting.
 */
#include "layout/horz_rule.h"

#include <algorithm>

#include "common/strings.h"
#include "layout/document.h"
#include "layout/section_draw.h"
#include "markup/attributes.h"
#include "platform/canvas.h"
#include "style/css_colors.h"
#include "style/properties.h"

namespace pagivo {

// ---- TnzoHtHRBlock --------------------------------------------------------------------------

TnzoHtHRBlock::TnzoHtHRBlock(TnzoHtCellBasic* Parent, const TnzoHtHRBlock& Source)
    : TnzoHtBlock(Parent, Source), Align(Source.Align) {
  // Source.MyHRule points at the source's line, so the copy looks for the line in its own MyCell.
  // With no match MyHRule stays null, which FindWidth checks for.
  for (int I = 0; I < MyCell->Count() && !MyHRule; ++I)
    MyHRule = dynamic_cast<TnzoHtHorzLine*>(MyCell->Items(I));
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtHRBlock::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtHRBlock>(Parent, *this);
}

int TnzoHtHRBlock::FindWidth(TCanvas* Canvas, int AWidth, int AHeight, int AutoCount) {
  // An absolutely positioned rule counts as left aligned, so no leftover room is added to its
  // margin.
  const ThtJustify A = FPositioning == posAbsolute ? Left : Align;
  // Auto side margins take no room of their own: the alignment places the rule.
  if (MargArray[MarginLeft] == AutoMarker || MargArray[MarginLeft] == IntNullMarker)
    MargArray[MarginLeft] = 0;
  if (MargArray[MarginRight] == AutoMarker || MargArray[MarginRight] == IntNullMarker)
    MargArray[MarginRight] = 0;
  const int L = MargArray[MarginLeft] + PxOrZero(MargArray[PaddingLeft]) + PxOrZero(MargArray[BorderLeftWidth]);
  const int R =
      MargArray[MarginRight] + PxOrZero(MargArray[PaddingRight]) + PxOrZero(MargArray[BorderRightWidth]);
  const int Given = MargArray[piWidth];
  // Zero, unset and auto all count as no width. With AWidth 500 and L and R 10 each, a given 600
  // is cut to 480, a given 200 stays, and no width yields 480.
  const bool HasWidth = Given > 0 && Given != IntNullMarker && Given != AutoMarker;
  const int W = HasWidth ? std::min(Given, AWidth - L - R) : std::max(15, AWidth - L - R);
  if (A != Left) {
    // A rule 200 wide in 500 with 10 on each side leaves Room 280: the left margin becomes 290 for
    // a right rule and 150 for a centred one. MargArray is changed in place and needs fresh
    // margins on each call, or a centred rule would move again.
    const int Room = AWidth - (W + L + R);
    if (Room > 0) {
      if (A == Right)
        MargArray[MarginLeft] += Room;
      else if (A == Centered)
        MargArray[MarginLeft] += Room >> 1;
    }
  }
  // In a copy the line keeps the VSize it was copied with. A height of 0 is accepted here and
  // leaves the line without thickness.
  if (!IsCopy() && MyHRule) {
    const int H = MargArray[piHeight];
    if (H >= 0 && H != IntNullMarker && H != AutoMarker) MyHRule->VSize = H;
  }
  return W;
}

// ---- TnzoHtHorzLine -------------------------------------------------------------------------

TnzoHtHorzLine::TnzoHtHorzLine(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* L,
                               TnzoHtProperties* Prop)
    : TnzoHtSectionBase(Parent, L, Prop) {
  if (FDisplay == pdUnassigned) FDisplay = pdBlock;
  if (L) {
    for (const auto& A : *L) {
      switch (A->Which) {
        case AlignSy: {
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
          // A size outside 1 to 20 is ignored and VSize keeps its default of 2.
          if (A->Value >= 1 && A->Value <= 20) VSize = A->Value;
          break;
        default:
          break;
      }
    }
  }
  // Has to follow the loop, because VSize is written out as the height. The pointer test below
  // avoids a second pass when FProperties is Prop itself.
  if (Prop) ApplyToProperties(*Prop, L);
  if (FProperties && FProperties != Prop) ApplyToProperties(*FProperties, L);
  if (FProperties) {
    UseDefBorder = !FProperties->HasBorderStyle();
    const TColor C = FProperties->GetOriginalForegroundColor();
    if (C != clNone) Color = C;
    // A text-align set on the element overrides the align attribute; a value other than these
    // three leaves Align as it was.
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
    if (TryStrToColor(htTrim(A->Name), false, C))
      P.Assign(VarFromColor(C), ThtPropertyIndex::Color);
  }
  // "50%" is stored as a percentage and "200" as a plain number. A percentage above 100 is
  // dropped, so the width stays as it was.
  if (L && L->Find(WidthSy, A) && A->Value > 0) {
    const htString V = htTrim(A->Name);
    if (!V.empty() && V.back() == u'%') {
      if (A->Value <= 100) P.Assign(ThtVariant(Utf8ToHt(std::to_string(A->Value)) + u"%"), piWidth);
    } else {
      P.Assign(ThtVariant(int32_t(A->Value)), piWidth);
    }
  }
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
  StartCurs = Curs;
  Len = 0;
  int W = AWidth;
  Indent = 0;
  // With X 10, AWidth 300, LeftIndent 60 and RightSide 260, Indent is 50, W is 250 and Width is
  // 200. The floats are asked about at Y only, not over the whole thickness.
  if (IMgr) {
    Indent = std::max(0, IMgr->LeftIndent(Y) - X);
    W = std::min(AWidth, IMgr->RightSide(Y) - X);
  }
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
  // A rule outside ARect is not painted and leaves FirstPageItem untouched, but its bottom is
  // still returned.
  if (YT > ARect.Bottom || YT + VSize < ARect.Top) return Result;
  X += Indent;
  const int XR = X + Width - 1;
  if (Color != clNone) {
    FillRectWhite(Canvas, X, YT, XR + 1, YT + VSize, Color | PalRelativeFlag());
  } else if (UseDefBorder && VSize > 0 && Width > 0) {
    TColor Light, Dark;
    if (NoShade) {
      Light = Dark = clBlack;
    } else {
      // On a white background silver is used, so that the light edge stands out.
      Light = ColorToRGB(FDocument->BackGround) == clWhite ? clSilver : ThemedColor(clBtnHighlight);
      Dark = ThemedColor(clBtnShadow);
    }
    TPen Saved;
    Saved.Assign(Canvas->Pen());
    Canvas->Pen().Style = psSolid;
    Canvas->Pen().Width = 1;
    // Light runs down the right side and back along the bottom; dark goes on from there, up the
    // left side and along the top. That order gives the sunken look and needs no second MoveTo.
    Canvas->Pen().Color = Light;
    Canvas->MoveTo(XR, YT);
    Canvas->LineTo(XR, YT + VSize - 1);
    Canvas->LineTo(X, YT + VSize - 1);
    Canvas->Pen().Color = Dark;
    Canvas->LineTo(X, YT);
    Canvas->LineTo(XR, YT);
    Canvas->Pen().Assign(Saved);
  }
  FDocument->FirstPageItem = false;
  return Result;
}

}  // namespace pagivo
