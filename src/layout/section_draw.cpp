// Painting of laid-out text sections (text run by run, inline images, deferred floats, the
// boxes of inline elements) and the text-search and position queries of a section.
#include "layout/section_draw.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/strings.h"
#include "layout/borders.h"
#include "layout/document.h"
#include "layout/replaced_base.h"
#include "layout/indent_manager.h"
#include "layout/replaced.h"
#include "layout/section.h"
#include "platform/canvas.h"
#include "platform/region.h"

namespace pagivo {

// ---- free helpers ---------------------------------------------------------------------------

void CalcClipRect(TCanvas* Canvas, const TRect& ARect, bool Printing, TRect& Rect) {
  // The steps run in this order: the window origin comes off first, then the scale is applied.
  // With a null canvas the rectangle goes back unchanged, in the caller's coordinates.
  Rect = ARect;
  if (!Canvas) return;
  TPoint Org{0, 0};
  GetWindowOrgEx(Canvas->Handle(), &Org);
  Rect.Left -= Org.X;
  Rect.Right -= Org.X;
  Rect.Top -= Org.Y;
  Rect.Bottom -= Org.Y;
  // When printing, logical units and device units can differ, and clip regions are measured in
  // device units. A left edge of 100 with window origin 20, viewport extent 600 and window extent
  // 300 gives (100 - 20) * 2 = 160. A zero window extent falls back to a factor of 1 instead of
  // dividing by zero.
  if (Printing) {
    TSize VE{1, 1}, WE{1, 1};
    GetViewportExtEx(Canvas->Handle(), &VE);
    GetWindowExtEx(Canvas->Handle(), &WE);
    const double FX = WE.cx != 0 ? static_cast<double>(VE.cx) / WE.cx : 1.0;
    const double FY = WE.cy != 0 ? static_cast<double>(VE.cy) / WE.cy : 1.0;
    Rect.Left = static_cast<int>(std::lround(Rect.Left * FX));
    Rect.Right = static_cast<int>(std::lround(Rect.Right * FX));
    Rect.Top = static_cast<int>(std::lround(Rect.Top * FY));
    Rect.Bottom = static_cast<int>(std::lround(Rect.Bottom * FY));
  }
}

void GetClippingRgn(TCanvas* Canvas, const TRect& ARect, bool Printing, HRGN& Rgn,
                    HRGN& SaveRgn) {
  // Both handles are cleared first, so a null canvas yields two null regions. Otherwise the caller
  // receives the regions created here and has to delete them.
  Rgn = nullptr;
  SaveRgn = nullptr;
  if (!Canvas) return;
  // GetClipRgn copies into a region that must already exist, hence the dummy rectangle. It returns
  // 1 only when the device context has a clip region; in the other cases the dummy is deleted and
  // SaveRgn stays null, meaning there is no clip to restore.
  HRGN Cur = CreateRectRgn(0, 0, 1, 1);
  if (GetClipRgn(Canvas->Handle(), Cur) == 1)
    SaveRgn = Cur;
  else
    DeleteObject(Cur);
  TRect R;
  CalcClipRect(Canvas, ARect, Printing, R);
  Rgn = CreateRectRgnIndirect(R);
  // Intersecting with the present clip means the new region can only narrow what may be painted,
  // never widen it.
  if (SaveRgn) CombineRgn(Rgn, Rgn, SaveRgn, RGN_AND);
}

void FillRectWhite(TCanvas* Canvas, int X1, int Y1, int X2, int Y2, TColor Color) {
  if (!Canvas) return;
  // The brush is saved and put back, so the caller's brush survives the fill. The fill uses Color,
  // whatever the function's name suggests.
  TBrush Saved;
  Saved.Assign(Canvas->Brush());
  Canvas->Brush().Color = ThemedColor(Color);
  Canvas->Brush().Style = bsSolid;
  Canvas->FillRect(Rect(X1, Y1, X2, Y2));
  Canvas->Brush().Assign(Saved);
}

void WrapTextW(TCanvas* Canvas, int X1, int Y1, int X2, int Y2, const htString& S) {
  if (!Canvas) return;
  // DrawTextW expects top-left alignment, while section painting leaves the canvas at TA_BASELINE;
  // without this switch the text would sit at the wrong height. The previous mode is restored
  // afterwards.
  unsigned Saved = SetTextAlign(Canvas->Handle(), TA_LEFT);
  TRect R = Rect(X1, Y1, X2, Y2);
  DrawTextW(Canvas->Handle(), S.c_str(), static_cast<int>(S.size()), &R, DT_WORDBREAK);
  SetTextAlign(Canvas->Handle(), Saved);
}

// ---- inline boxes ---------------------------------------------------------------------------

void TnzoHtBorderRec::DrawTheBorder(TCanvas* Canvas, int XOffset, int YOffset, bool Printing) {
  if (!Canvas) return;
  // BRect holds document coordinates, taken when the line was measured. XOffset corrects for a
  // line now painted at another X, and YOffset is the scroll position, so one measurement serves
  // repeated paints.
  TRect IR = Rect(CoordSum(BRect.Left) + XOffset,
                  CoordSum(BRect.Top) - YOffset,
                  CoordSum(BRect.Right) + XOffset,
                  CoordSum(BRect.Bottom) - YOffset);
  // A box that continues from the previous line or onto the next has no edge on that side. Across
  // three lines, the left edge shows on the first only and the right edge on the last only.
  if (OpenStart) MargArray[BorderLeftStyle] = bssNone;
  if (OpenEnd) MargArray[BorderRightStyle] = bssNone;
  const TColor BG = static_cast<TColor>(MargArray[BackgroundColor]);
  if (BG != clNone) {
    Canvas->Brush().Color = ThemedColor(BG);
    Canvas->Brush().Style = bsSolid;
    Canvas->FillRect(IR);
  }
  // Negative widths count as zero, so the outer rectangle never falls inside the inner one.
  auto Width = [this](int I) { return std::max(0, MargArray[I]); };
  TRect OR = Rect(CoordSum(IR.Left) - Width(BorderLeftWidth),
                  CoordSum(IR.Top) - Width(BorderTopWidth),
                  CoordSum(IR.Right) + Width(BorderRightWidth),
                  CoordSum(IR.Bottom) + Width(BorderBottomWidth));
  // A stored value outside the range bssNone to bssDouble is treated as no border, so the cast
  // cannot produce an undefined style.
  auto Style = [this](int I) {
    int V = MargArray[I];
    return V >= bssNone && V <= bssDouble ? static_cast<ThtBorderStyle>(V) : bssNone;
  };
  ThtRectColors C = htRectColors(
      static_cast<TColor>(MargArray[BorderLeftColor]), static_cast<TColor>(MargArray[BorderTopColor]),
      static_cast<TColor>(MargArray[BorderRightColor]),
      static_cast<TColor>(MargArray[BorderBottomColor]));
  ThtRectStyles S = htRectStyles(Style(BorderLeftStyle), Style(BorderTopStyle),
                                 Style(BorderRightStyle), Style(BorderBottomStyle));
  bool Any = false;
  for (auto St : S) Any = Any || St != bssNone;
  if (Any) DrawBorder(Canvas, OR, IR, C, S, BG, Printing);
}

void TnzoHtSection::CheckForInlines(TnzoHtLineRec& LR) {
  // FirstDraw ends up true only if at least one inline box touches the line.
  LR.FirstDraw = false;
  TInlineList* IL = FDocument ? FDocument->InlineList : nullptr;
  if (!IL) return;
  // Inline list entries use document positions, while the line and its records use section
  // positions; StartCurs converts between them.
  const int B = StartCurs + LR.Start;
  const int E = B + LR.Ln;
  for (int I = 0; I < IL->Count(); ++I) {
    const int SB = IL->GetStartB(I), EB = IL->GetEndB(I);
    // Both ranges exclude their end, so a box that merely touches the line's edge is left out.
    // With StartCurs 100 and a line at Start 20 of length 10, the line covers 120 to 130. A box
    // from 110 to 125 overlaps it, is cut to BStart 20 with OpenStart set, and gets BEnd 25.
    if (!(SB < E && EB > B)) continue;
    if (!LR.BorderList) LR.BorderList = std::make_unique<TnzoHtBorderRecList>();
    LR.FirstDraw = true;
    auto R = std::make_unique<TnzoHtBorderRec>();
    R->MargArray = IL->Items(I).MargArray;
    if (SB < B) {
      R->OpenStart = true;
      R->BStart = LR.Start;
    } else {
      R->BStart = SB - StartCurs;
    }
    if (EB > E) {
      R->OpenEnd = true;
      R->BEnd = LR.Start + LR.Ln;
    } else {
      R->BEnd = EB - StartCurs;
    }
    // Records are appended, so a second call for the same line would double its boxes unless the
    // list was emptied. DrawLine clears FirstDraw after calling here, so that flag guards against
    // a repeat.
    LR.BorderList->push_back(std::move(R));
  }
}

// ---- painting -------------------------------------------------------------------------------

int TnzoHtSection::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                         int XRef, int YRef) {
  int Y = YDraw;
  // The result is the section's bottom edge and does not depend on whether anything is painted, so
  // callers can keep stacking content after an early return.
  const int Result = CoordSum(YDraw) + SectionHeight;
  if (!Canvas || !FDocument || !IMgr) return Result;
  // Content of a fixed owner ignores the scroll position.
  const int YOff = OwnerIsFixed() ? 0 : FDocument->YOff;
  // Positions on the screen: far off it they stay far off in 64 bits.
  const int64_t Top = int64_t{YDraw} - YOff;
  // The margin of 40 keeps content that reaches slightly beyond its measured box from being cut
  // off. With an area starting at 0, a section at -100 of height 50 is skipped, as -100 + 50 + 40
  // is still below 0.
  if (Len == 0 || Top + DrawHeight + 40 < ARect.Top || Top - 40 >= ARect.Bottom) return Result;
  SetTextAlign(Canvas->Handle(), TA_BASELINE);
  // PaintTextPiece reads this later to decide which links to report, so it must be set before any
  // line is drawn.
  FPaintArea = ARect;
  for (auto& LR : Lines) {
    const int64_t LineTop = int64_t{Y} - YOff;
    // A skipped line must move Y by the same total as DrawLine does, or the lines below it would
    // shift. Its FirstDraw flag is left alone, so its boxes are measured when it first comes into
    // view.
    if (LR->Ln == 0 || LineTop + LR->LineImgHt + 40 < ARect.Top || LineTop - 40 >= ARect.Bottom)
      Y = CoordSum(Y) + LR->SpaceBefore + LR->LineHt + LR->SpaceAfter;
    else
      DrawLine(Canvas, *LR, IMgr, X, Y, YOff);
  }
  return Result;
}

void TnzoHtSection::DrawLine(TCanvas* Canvas, TnzoHtLineRec& LR, TnzoHtIndentManager* IMgr,
                             int X, int& Y, int YOff) {
  // Y arrives as the top of the line's space and becomes the line's bottom edge here. Everything
  // below measures upwards from it; SpaceAfter is added only once the line is painted.
  Y = CoordSum(Y) + LR.LineHt + LR.SpaceBefore;
  if (LR.FirstDraw) {
    CheckForInlines(LR);
    if (LR.BorderList && !LR.BorderList->empty()) {
      // FirstX records the X the boxes are measured at. If the line was measured at 30 and is
      // later painted at 50, the boxes shift by 20 without a new measurement.
      LR.FirstX = X;
      MeasureInlineBoxes(Canvas, LR, X, Y, YOff);
    }
  }
  LR.FirstDraw = false;
  LR.Drawn = true;
  // Boxes go before the pieces because their background fill would otherwise cover the text.
  if (LR.BorderList)
    for (auto& R : *LR.BorderList) R->DrawTheBorder(Canvas, X - LR.FirstX, YOff, false);
  PaintLinePieces(Canvas, LR, IMgr, X, Y, YOff);
  Y = CoordSum(Y) + LR.SpaceAfter;
  FDocument->FirstPageItem = false;
}

// ---- one walk over a line's pieces ----------------------------------------------------------

// One piece of a line as the walk meets it.
struct TnzoHtSection::TLinePiece {
  enum class TKind { Image, FloatingImage, Text };
  TKind Kind = TKind::Text;
  int Pos = 0;                        // its first character in the section
  int PenX = 0;                       // where it starts
  TnzoHtFontObj* FO = nullptr;        // the font run it lies in
  TnzoHtFloatingObj* Obj = nullptr;   // images: the object at Pos
  bool Abs = false;                   // an inline image placed absolutely: it takes no room
  // Text pieces: the canvas has their font, colours and justification and they are measured.
  int Count = 0;       // characters shown (a trailing space or break of the line left out)
  int Shift = 0;       // the baseline's shift for super- and subscripts
  int YB = 0;          // the baseline on the canvas
  int PenEnd = 0;      // where the pen stands after it
  bool Hyphen = false; // a hyphen ends the line
  // With clNone the text is measured but not painted.
  TColor FC = clNone;  // the text colour
  htString Text;       // as output: non-breaking spaces as spaces, the hyphen added
};

// Next hands out one piece at a time and moves past it only on the following call, so the caller
// must finish with a piece, and with the canvas state set for it, before asking again. Each pass
// needs a new walk, run until Next returns false, since that resets the canvas justification. The
// section's text and font runs must not change meanwhile.
class TnzoHtSection::TLineWalk {
 public:
  TLineWalk(TnzoHtSection& Sec, TCanvas* Canvas, TnzoHtLineRec& LR, int X, int Y, int YOff)
      : FSec(Sec), FCanvas(Canvas), FDC(Canvas->Handle()), FB(Sec.BuffS.c_str()), FLR(LR),
        FY(Y), FYOff(YOff), FEnd(LR.Start + LR.Ln), FPos(LR.Start) {
    FPenX = CoordSum(X) + LR.LineIndent;
    // The walk also records the line's top and starting X in the line record; PaintLinePieces uses
    // DrawY from there.
    LR.DrawY = CoordSum(Y) - LR.LineHt;
    LR.DrawXX = FPenX;
    // In these modes text is neither stretched nor given a hyphen, and PaintTextPiece clips it,
    // unless the owner already hides overflow.
    FUnwrapped = (Sec.WhiteSpaceStyle == wsNoWrap || Sec.WhiteSpaceStyle == wsPre ||
                  Sec.WhiteSpaceStyle == wsPreLine) &&
                 !Sec.OwnerHidesOverflow();
    FExtra = LR.Spaces > 0 ? LR.Extra : 0;
  }

  // The next piece; false at the end of the line, with the justification reset.
  bool Next(TLinePiece& P) {
    Advance();
    while (FPos < FEnd) {
      TnzoHtFontObj* FO = nullptr;
      const int RunLeft = FSec.Fonts.GetFontObjAt(FPos, FSec.Len, FO);
      if (!FO) break;
      P.Pos = FPos;
      P.PenX = FPenX;
      P.FO = FO;
      if (FB[FPos] == ImageChar) {
        if (ImagePiece(P)) return true;
        // A placeholder character with no image object is stepped over without moving the pen.
        ++FPos;
        continue;
      }
      if (!TextPiece(P, RunLeft)) break;
      return true;
    }
    SetTextJustification(FDC, 0, 0);
    FAdvance = 0;
    return false;
  }

  // After Next has returned false this is the pen at the end of the line, because the last piece
  // has been passed by then.
  int PenX() const { return FPenX; }
  bool Unwrapped() const { return FUnwrapped; }
  // Painting an image may select a font of its own (its alt text).
  void FontChanged() { FSelected = nullptr; }

 private:
  // Moves past the piece handed out last. The pen moves as measured even where nothing was
  // drawn (transparent or hidden text), so what follows stays where layout put it.
  void Advance() {
    // A floating or absolutely positioned image sets neither FTakesRoom nor FPenEnd, so its
    // placeholder is passed while the pen stays where it is.
    if (FAdvance == 0) return;
    if (FTakesRoom) FPenX = CoordSum(FPenX) + FTakesRoom->TotalWidth();
    else if (FPenEnd) FPenX = *FPenEnd;
    FPos += FAdvance;
    FAdvance = 0;
    FTakesRoom = nullptr;
    FPenEnd.reset();
  }

  // Only Kind, Obj and Abs are filled in here; the text fields of P keep the values of an earlier
  // text piece, so they may be read only when Kind is Text.
  bool ImagePiece(TLinePiece& P) {
    TnzoHtFloatingObj* Obj = FSec.ImageAt(FPos);
    if (!Obj) return false;
    P.Obj = Obj;
    P.Abs = false;
    FAdvance = 1;
    if (Obj->IsFloating()) {
      P.Kind = TLinePiece::TKind::FloatingImage;
      return true;
    }
    P.Kind = TLinePiece::TKind::Image;
    // The stretch set for the preceding text must not carry over into anything the image draws.
    SetTextJustification(FDC, 0, 0);
    P.Abs = Obj->IsAbsolutelyPositioned();
    if (!P.Abs) FTakesRoom = Obj;
    return true;
  }

  // A text piece: to the end of the run, the next placeholder, the end of the line, the next
  // inline box edge; at most 32000 characters.
  bool TextPiece(TLinePiece& P, int RunLeft) {
    const int Pos = FPos;
    // The shortest limit wins. At position 10 with 30 characters left in the run, an image at 25
    // and the line end at 50, the piece has 15 characters; a box starting at 18 cuts it to 8.
    // Because pieces stop at box edges, MeasureInlineBoxes can find an edge by comparing it with a
    // piece's start.
    int Piece = std::min({RunLeft, FSec.NextImageFrom(Pos) - Pos, FEnd - Pos, 32000});
    if (FLR.BorderList)
      for (auto& R : *FLR.BorderList) {
        if (R->BStart > Pos && R->BStart < Pos + Piece) Piece = R->BStart - Pos;
        if (R->BEnd > Pos && R->BEnd < Pos + Piece) Piece = R->BEnd - Pos;
      }
    if (Piece <= 0) return false;
    TnzoHtFontObj* FO = P.FO;
    P.Kind = TLinePiece::TKind::Text;
    P.Obj = nullptr;
    P.Abs = false;
    FAdvance = Piece;
    const bool LastPiece = Pos + Piece >= FEnd;
    // Superscript rises by a third of the font height and subscript drops by half the descent plus
    // one: height 18 gives -6, descent 5 gives 3.
    P.Shift = FO->SScript == aSuper ? -(FO->FontHeight / 3)
              : FO->SScript == aSub ? FO->Descent / 2 + 1
                                    : 0;
    FSec.SelectFont(FCanvas, FO, FSelected);
    P.FC = FO->TheFont->Color();
    const TColor BG = FO->TheFont->bgColor;
    if (P.FC != clNone) FCanvas->Font().SetColor(ThemedColor(P.FC));
    // With a background colour the text output fills its own cells; otherwise it must leave the
    // box backgrounds already painted showing through.
    if (BG != clNone) {
      SetBkMode(FDC, OPAQUE);
      SetBkColor(FDC, ThemedColor(BG));
      FCanvas->Brush().Color = ThemedColor(BG);
      FCanvas->Brush().Style = bsSolid;
    } else {
      SetBkMode(FDC, TRANSPARENT);
      FCanvas->Brush().Style = bsClear;
    }
    SetTextAlign(FDC, TA_BASELINE);
    // FY is the line's bottom edge, so taking off the line's descent gives the shared baseline.
    // With FY 200, descent 4, shift -6 and scroll 50 the text sits at 140.
    P.YB = CoordSum(FY) + P.Shift - FLR.Descent - FYOff;
    int Count = Piece;
    // Just one trailing space or break is dropped from the output. FAdvance still covers it, so
    // the walk reaches the end of the line; a piece of a single space ends up with no text.
    if (LastPiece && (FB[Pos + Piece - 1] == BrkChar || FB[Pos + Piece - 1] == u' ')) --Count;
    P.Count = Count;

    // The line's stretch is spread over its spaces in order, whatever pieces they fall in;
    // spaces count among the first Ln - 1 characters.
    const int SpaceLimit = FEnd - 1;
    int PieceSpaces = 0;
    for (int I = Pos; I < Pos + Count && I < SpaceLimit; ++I)
      if (FB[I] == u' ' || FB[I] == 0xA0) ++PieceSpaces;
    // Taking the difference of two running totals makes the pieces add up exactly to the line's
    // stretch. For 11 pixels over 4 spaces, pieces holding 1, 2 and 1 spaces get 3, 6 and 2.
    const int PieceExtra = Share(FSpacesDone + PieceSpaces) - Share(FSpacesDone);
    FSpacesDone += PieceSpaces;
    if (!FUnwrapped && PieceSpaces > 0)
      SetTextJustification(FDC, PieceExtra, PieceSpaces);
    else
      SetTextJustification(FDC, 0, 0);
    P.Text.assign(FB + Pos, Count);
    // Non-breaking spaces stretch like spaces: output them as spaces.
    if (PieceSpaces > 0)
      for (auto& Ch : P.Text)
        if (Ch == 0xA0) Ch = u' ';
    P.Hyphen = !FUnwrapped && LastPiece && FLR.Shy;
    // The hyphen is added before measuring, so PenEnd includes its width.
    if (P.Hyphen) P.Text.push_back(u'-');
    TSize Sz;
    GetTextExtent(FDC, P.Text.c_str(), static_cast<int>(P.Text.size()), Sz);
    P.PenEnd = CoordSum(FPenX) + Sz.cx;
    FPenEnd = P.PenEnd;
    return true;
  }

  // The stretch of the line's first M spaces.
  int Share(int M) const {
    const int Spaces = FLR.Spaces;
    if (Spaces <= 0) return 0;
    // The remainder goes one pixel each to the first spaces, and a negative stretch works the same
    // way: -5 over 3 spaces gives Base -1 and Rem -2, so the running totals are -2, -4 and -5.
    const int Base = FExtra / Spaces, Rem = FExtra % Spaces;
    return M * Base + (Rem >= 0 ? std::min(M, Rem) : -std::min(M, -Rem));
  }

  TnzoHtSection& FSec;
  TCanvas* FCanvas;
  HDC FDC;
  const htChar* FB;
  TnzoHtLineRec& FLR;
  const int FY, FYOff, FEnd;
  int FPos;
  int FPenX = 0;
  // The piece handed out last: the characters it covers, the inline image whose width the
  // pen moves by (after it was painted) or where a text piece ends.
  int FAdvance = 0;
  TnzoHtFloatingObj* FTakesRoom = nullptr;
  // Optional because 0 and negative values are valid pen positions and cannot stand for "not set".
  std::optional<int> FPenEnd;
  bool FUnwrapped = false;
  int FExtra = 0;
  int FSpacesDone = 0;
  TnzoHtFontObj* FSelected = nullptr;
};

// The first user: the rectangles of the line's inline boxes, from the pieces they span.
void TnzoHtSection::MeasureInlineBoxes(TCanvas* Canvas, TnzoHtLineRec& LR, int X, int Y,
                                       int YOff) {
  TnzoHtBorderRecList* Recs = LR.BorderList.get();
  TLineWalk W(*this, Canvas, LR, X, Y, YOff);
  TLinePiece P;
  while (W.Next(P)) {
    if (!Recs) continue;
    const int Pos = P.Pos;
    TnzoHtFontObj* FO = P.FO;
    switch (P.Kind) {
      case TLinePiece::TKind::Image: {
        TnzoHtFloatingObj* Obj = P.Obj;
        // In 64 bits, each side cut to the layout range.
        auto Box64 = [](int64_t L, int64_t T, int64_t R, int64_t B) {
          return Rect(ClampCoord(L), ClampCoord(T), ClampCoord(R), ClampCoord(B));
        };
        TRect Box;
        if (P.Abs) {
          // An absolutely placed image is boxed at its own stored position, not at the pen.
          Box = Box64(Obj->DrawXX, Obj->DrawYY, int64_t{Obj->DrawXX} + Obj->ClientWidth() - 1,
                      int64_t{Obj->DrawYY} + Obj->ClientHeight());
        } else {
          int64_t T;
          // These cases work from the line's bottom Y. With Y 200, both descents 4, tmHeight 16, a
          // 40 high image and no margins, aMiddle gives a top of 172, centring the image 8 above
          // the baseline's descent line; aBaseline gives 156, so its bottom rests on the baseline
          // at 196.
          switch (Obj->VertAlign) {
            case aMiddle:
              T = int64_t{Y} + FO->Descent - LR.Descent - FO->tmHeight / 2 -
                  (int64_t{Obj->ClientHeight()} + Obj->VSpaceB - Obj->VSpaceT) / 2;
              break;
            case aBaseline:
            case aBottom:
              T = int64_t{Y} - LR.Descent - Obj->VSpaceB - Obj->ClientHeight();
              break;
            default:
              T = int64_t{Y} + Obj->VSpaceT - LR.LineHt;
              break;
          }
          const int64_t L = int64_t{P.PenX} + Obj->HSpaceL;
          Box = Box64(L, T, L + Obj->ClientWidth(), T + Obj->ClientHeight());
        }
        // An image's padding lies inside its border.
        if (const auto* S = dynamic_cast<const TnzoHtSizeableObj*>(Obj))
          Box = Box64(int64_t{Box.Left} - S->PadL, int64_t{Box.Top} - S->PadT,
                      int64_t{Box.Right} + S->PadR, int64_t{Box.Bottom} + S->PadB);
        for (auto& R : *Recs) {
          // A box around just this image takes its rectangle whole, and RightSet keeps the closing
          // step from stretching it to the end of the line.
          if (R->BStart == Pos && R->BEnd == Pos + 1) {
            R->BRect = Box;
            R->RightSet = true;
          } else if (R->BStart == Pos) {
            R->BRect.Top = Box.Top;
            R->BRect.Left = Box.Left;
            R->BRect.Bottom = Box.Bottom;
          } else if (Pos > R->BStart && Pos < R->BEnd) {
            R->BRect.Top = std::min(R->BRect.Top, Box.Top);
            R->BRect.Bottom = std::max(R->BRect.Bottom, Box.Bottom);
          }
        }
        break;
      }
      case TLinePiece::TKind::FloatingImage:
        // A float's box is painted with the float.
        Recs->erase(std::remove_if(Recs->begin(), Recs->end(),
                                   [Pos](const std::unique_ptr<TnzoHtBorderRec>& R) {
                                     return R->BStart == Pos && R->BEnd == Pos + 1;
                                   }),
                    Recs->end());
        break;
      case TLinePiece::TKind::Text: {
        // The height comes from this run's own font, not from the line. With Y 200, line descent
        // 6, font descent 4 and font height 16 the box runs from 183 to 198. Scrolling is left out
        // here, since DrawTheBorder subtracts it.
        const int BoxTop = Y + FO->Descent - FO->FontHeight - LR.Descent + 1;
        const int BoxBot = Y + FO->Descent - LR.Descent;
        for (auto& R : *Recs) {
          if (Pos == R->BStart) {
            R->BRect.Top = BoxTop;
            R->BRect.Left = P.PenX;
            R->BRect.Bottom = BoxBot;
          } else if (Pos == R->BEnd) {
            if (!R->RightSet) {
              R->BRect.Right = P.PenX;
              R->RightSet = true;
            }
          } else if (Pos > R->BStart && Pos < R->BEnd) {
            // Taller text or images inside the box enlarge it; smaller ones leave it as it is.
            R->BRect.Top = std::min(R->BRect.Top, BoxTop);
            R->BRect.Bottom = std::max(R->BRect.Bottom, BoxBot);
          }
        }
        break;
      }
    }
  }
  if (Recs)
    for (auto& R : *Recs)
      if (R->OpenEnd || !R->RightSet) {
        R->BRect.Right = W.PenX();
        R->RightSet = true;
      }
}

// The second user: the line's text and inline images on the canvas, its floats handed to the
// document's list of deferred drawing, its links reported.
void TnzoHtSection::PaintLinePieces(TCanvas* Canvas, TnzoHtLineRec& LR,
                                    TnzoHtIndentManager* IMgr, int X, int Y, int YOff) {
  TLineWalk W(*this, Canvas, LR, X, Y, YOff);
  TLinePiece P;
  while (W.Next(P)) {
    TnzoHtFontObj* FO = P.FO;
    switch (P.Kind) {
      case TLinePiece::TKind::Image:
        P.Obj->DrawInline(Canvas, CoordSum(P.PenX) + P.Obj->HSpaceL, LR.DrawY,
                          CoordSum(Y) - LR.Descent, FO);
        FDocument->SetPrinted(true);
        W.FontChanged();
        break;
      case TLinePiece::TKind::FloatingImage:
        // Floats are queued instead of painted here, placed from the left edge of the indent
        // manager and not from the pen. Without a DrawList they are passed over.
        if (FDocument->DrawList)
          FDocument->DrawList->AddImage(P.Obj, Canvas,
                                        CoordSum(IMgr->LfEdge) + P.Obj->FIndent,
                                        P.Obj->DrawYY, CoordSum(Y) - LR.Descent, FO);
        break;
      case TLinePiece::TKind::Text:
        // A run that spans several lines keeps the top of the line painted last.
        FO->FYValue = LR.DrawY;
        PaintTextPiece(Canvas, LR, IMgr, P, W.Unwrapped(), X, Y, YOff);
        break;
    }
  }
}

void TnzoHtSection::PaintTextPiece(TCanvas* Canvas, const TnzoHtLineRec& LR,
                                   TnzoHtIndentManager* IMgr, const TLinePiece& P,
                                   bool Unwrapped, int X, int Y, int YOff) {
  HDC DC = Canvas->Handle();
  TnzoHtFontObj* FO = P.FO;
  const int PenX = P.PenX;
  const htString& Text = P.Text;
  // When any of these conditions fails, only the output is skipped; the link report below still
  // runs, so invisible link text can be reported too.
  const bool Output = !FDocument->NoOutput && FO->TheFont->Height() != 0 && P.FC != clNone &&
                      P.Count + (P.Hyphen ? 1 : 0) > 0;
  if (Output) {
    if (!Unwrapped) {
      if (Direction == diRTL) {
        // Right-to-left text is anchored at its right end, where the pen will stand after it. The
        // alignment is put back at once because later output expects plain baseline alignment.
        SetTextAlign(DC, TA_RTLREADING | TA_BASELINE | TA_RIGHT);
        int RX = P.PenEnd - (InListItem() ? 40 : 0);
        TextOutW(DC, RX, P.YB, Text.c_str(), static_cast<int>(Text.size()));
        SetTextAlign(DC, TA_BASELINE);
      } else {
        TextOutW(DC, PenX, P.YB, Text.c_str(), static_cast<int>(Text.size()));
      }
    } else {
      // Unwrapped text can be wider than its room, so it is clipped sideways to the indent
      // manager's width and vertically to this line, in scrolled coordinates.
      TRect Clip = Rect(IMgr->LfEdge, CoordSum(Y) - LR.LineHt - LR.SpaceBefore - YOff,
                        CoordSum(X) + IMgr->ClipWidth,
                        CoordSum(Y) + 1 - YOff);
      unsigned Opt = ETO_CLIPPED | (Direction == diRTL ? ETO_RTLREADING : 0u);
      ExtTextOutW(DC, PenX, P.YB, Opt, &Clip, Text.c_str(), static_cast<int>(Text.size()),
                  nullptr);
    }
    FDocument->SetPrinted(true);
  }
  if (FO->Active || (FDocument->IsCopy && FDocument->LinkDrawnEvent && !FO->URL().empty())) {
    const int Bottom = CoordSum(Y) + FO->Descent + P.Shift - LR.Descent - YOff;
    TRect Box = Rect(PenX, Bottom - FO->FontHeight, P.PenEnd + 1, Bottom);
    // Lines just outside the painted area are drawn too (clipped away); only links that
    // show in the area are reported, so a link near a page's edge is told once.
    const bool Shows = Box.Left < FPaintArea.Right && Box.Right > FPaintArea.Left &&
                       Box.Top < FPaintArea.Bottom && Box.Bottom > FPaintArea.Top;
    // The event fires once for each visible text piece, so a link split by a font change or a line
    // end is reported several times, each time with its own rectangle.
    if (FDocument->LinkDrawnEvent && Shows)
      FDocument->LinkDrawnEvent(FDocument->TheOwner, FDocument->LinkPage, FO->URL(),
                                FO->UrlTarget.Target(), Box);
  }
}

// ---- search and positions -------------------------------------------------------------------

int TnzoHtSection::FindString(int From, const htString& ToFind, bool MatchCase) {
  if (Len == 0 || ToFind.empty() || From >= StartCurs + Len) return -1;
  // Only the section's text is lowered, so for a search that ignores case ToFind must already be
  // lower case. The index found in the lowered copy is used as a position in the section, which
  // relies on lowering keeping the length.
  const htString S = MatchCase ? BuffS : htLowerCase(BuffS);
  // A From before this section starts the search at its first character; the clamp also prevents a
  // negative value from becoming a huge unsigned one.
  size_t I = S.find(ToFind, static_cast<size_t>(std::max(From - StartCurs, 0)));
  return I == htString::npos ? -1 : StartCurs + static_cast<int>(I);
}

int TnzoHtSection::FindStringR(int From, const htString& ToFind, bool MatchCase) {
  if (Len == 0 || ToFind.empty() || From < StartCurs) return -1;
  if (Len < static_cast<int>(ToFind.size())) return -1;
  // Only the text before From is searched, so a match has to end at or before it. With From 5
  // characters into the section, a 3 character match can start at offset 2 at the latest.
  const int N = std::min(From - StartCurs, Len);
  if (N < static_cast<int>(ToFind.size())) return -1;
  htString S = BuffS.substr(0, N);
  if (!MatchCase) S = htLowerCase(S);
  size_t I = S.rfind(ToFind);
  return I == htString::npos ? -1 : StartCurs + static_cast<int>(I);
}

int TnzoHtSection::FindSourcePos(int DocPos) {
  if (Len == 0 || DocPos >= StartCurs + Len || DocPos < StartCurs) return -1;
  return SourceOf(DocPos - StartCurs);
}

int TnzoHtSection::FindDocPos(int SourcePos, bool Prev) {
  if (Len == 0 || SIndexList.empty()) return -1;
  const TnzoHtIndexObjList& L = SIndexList;
  const TnzoHtIndexObj& Last = L.back();
  // The last run extends to the end of the text. With Len 15 and a last run at Pos 10, Index 50,
  // the last source position is 50 + 15 - 10 - 1 = 54.
  const int LastSource = Last.Index + Len - Last.Pos - 1;
  // Prev asks for the nearest character at or before SourcePos, otherwise the nearest at or after
  // it. Beyond one end of the section that gives its first or last character, beyond the other -1,
  // which tells the caller to look elsewhere.
  if (Prev) {
    if (SourcePos < L.front().Index) return -1;
    if (SourcePos > LastSource) return StartCurs + Len - 1;
  } else {
    if (SourcePos > LastSource) return -1;
    if (SourcePos <= L.front().Index) return StartCurs;
  }
  // The last run starting at or before SourcePos.
  auto It = std::upper_bound(L.begin(), L.end(), SourcePos,
                             [](int V, const TnzoHtIndexObj& E) { return V < E.Index; });
  if (It == L.begin()) return Prev ? -1 : StartCurs;
  --It;
  auto Next = std::next(It);
  if (Next == L.end()) return StartCurs + It->Pos + SourcePos - It->Index;
  const int InRun = SourcePos + It->Pos - It->Index;
  // Source positions between two runs have no character of their own. With runs {0, 20} and {5,
  // 30}, source 27 would give offset 7; Prev limits it to 4, the last character of the first run,
  // and otherwise it becomes 5, the start of the second.
  return StartCurs + std::min(InRun, Prev ? Next->Pos - 1 : Next->Pos);
}

bool TnzoHtSection::GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
  // Both outputs are cleared first, so a position outside this section leaves Obj null along with
  // the false result.
  Ch = 0;
  Obj = nullptr;
  if (Len == 0 || Pos < StartCurs || Pos > StartCurs + Len - 1) return false;
  Ch = BuffS[Pos - StartCurs];
  Obj = this;
  return true;
}

}  // namespace pagivo
