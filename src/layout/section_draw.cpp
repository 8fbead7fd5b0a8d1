// Painting of laid-out text sections (text run by run, inline images, deferred floats, the
// boxes of inline elements) and the text-search and position queries of a section.
#include "layout/section_draw.h"

#include <algorithm>
#include <cmath>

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
  Rect = ARect;
  if (!Canvas) return;
  TPoint Org{0, 0};
  GetWindowOrgEx(Canvas->Handle(), &Org);
  Rect.Left -= Org.X;
  Rect.Right -= Org.X;
  Rect.Top -= Org.Y;
  Rect.Bottom -= Org.Y;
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
  Rgn = nullptr;
  SaveRgn = nullptr;
  if (!Canvas) return;
  HRGN Cur = CreateRectRgn(0, 0, 1, 1);
  if (GetClipRgn(Canvas->Handle(), Cur) == 1)
    SaveRgn = Cur;
  else
    DeleteObject(Cur);
  TRect R;
  CalcClipRect(Canvas, ARect, Printing, R);
  Rgn = CreateRectRgnIndirect(R);
  if (SaveRgn) CombineRgn(Rgn, Rgn, SaveRgn, RGN_AND);
}

void FillRectWhite(TCanvas* Canvas, int X1, int Y1, int X2, int Y2, TColor Color) {
  if (!Canvas) return;
  TBrush Saved;
  Saved.Assign(Canvas->Brush());
  Canvas->Brush().Color = ThemedColor(Color);
  Canvas->Brush().Style = bsSolid;
  Canvas->FillRect(Rect(X1, Y1, X2, Y2));
  Canvas->Brush().Assign(Saved);
}

void WrapTextW(TCanvas* Canvas, int X1, int Y1, int X2, int Y2, const htString& S) {
  if (!Canvas) return;
  unsigned Saved = SetTextAlign(Canvas->Handle(), TA_LEFT);
  TRect R = Rect(X1, Y1, X2, Y2);
  DrawTextW(Canvas->Handle(), S.c_str(), static_cast<int>(S.size()), &R, DT_WORDBREAK);
  SetTextAlign(Canvas->Handle(), Saved);
}

// ---- inline boxes ---------------------------------------------------------------------------

void TnzoHtBorderRec::DrawTheBorder(TCanvas* Canvas, int XOffset, int YOffset, bool Printing) {
  if (!Canvas) return;
  TRect IR = Rect(ClampCoord(int64_t{BRect.Left} + XOffset),
                  ClampCoord(int64_t{BRect.Top} - YOffset),
                  ClampCoord(int64_t{BRect.Right} + XOffset),
                  ClampCoord(int64_t{BRect.Bottom} - YOffset));
  if (OpenStart) MargArray[BorderLeftStyle] = bssNone;
  if (OpenEnd) MargArray[BorderRightStyle] = bssNone;
  const TColor BG = static_cast<TColor>(MargArray[BackgroundColor]);
  if (BG != clNone) {
    Canvas->Brush().Color = ThemedColor(BG);
    Canvas->Brush().Style = bsSolid;
    Canvas->FillRect(IR);
  }
  auto Width = [this](int I) { return std::max(0, MargArray[I]); };
  TRect OR = Rect(ClampCoord(int64_t{IR.Left} - Width(BorderLeftWidth)),
                  ClampCoord(int64_t{IR.Top} - Width(BorderTopWidth)),
                  ClampCoord(int64_t{IR.Right} + Width(BorderRightWidth)),
                  ClampCoord(int64_t{IR.Bottom} + Width(BorderBottomWidth)));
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
  LR.FirstDraw = false;
  TInlineList* IL = FDocument ? FDocument->InlineList : nullptr;
  if (!IL) return;
  const int B = StartCurs + LR.Start;
  const int E = B + LR.Ln;
  for (int I = 0; I < IL->Count(); ++I) {
    const int SB = IL->GetStartB(I), EB = IL->GetEndB(I);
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
    LR.BorderList->push_back(std::move(R));
  }
}

// ---- painting -------------------------------------------------------------------------------

int TnzoHtSection::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                         int XRef, int YRef) {
  int Y = YDraw;
  const int Result = ClampCoord(int64_t{YDraw} + SectionHeight);
  if (!Canvas || !FDocument || !IMgr) return Result;
  const int YOff = OwnerIsFixed() ? 0 : FDocument->YOff;
  // Positions on the screen: far off it they stay far off in 64 bits.
  const int64_t Top = int64_t{YDraw} - YOff;
  if (Len == 0 || Top + DrawHeight + 40 < ARect.Top || Top - 40 >= ARect.Bottom) return Result;
  SetTextAlign(Canvas->Handle(), TA_BASELINE);
  FPaintArea = ARect;
  for (auto& LR : Lines) {
    const int64_t LineTop = int64_t{Y} - YOff;
    if (LR->Ln == 0 || LineTop + LR->LineImgHt + 40 < ARect.Top || LineTop - 40 >= ARect.Bottom)
      Y = ClampCoord(int64_t{Y} + LR->SpaceBefore + LR->LineHt + LR->SpaceAfter);
    else
      DrawLine(Canvas, *LR, IMgr, X, Y, YOff);
  }
  return Result;
}

void TnzoHtSection::DrawLine(TCanvas* Canvas, TnzoHtLineRec& LR, TnzoHtIndentManager* IMgr,
                             int X, int& Y, int YOff) {
  Y = ClampCoord(int64_t{Y} + LR.LineHt + LR.SpaceBefore);
  if (LR.FirstDraw) {
    CheckForInlines(LR);
    if (LR.BorderList && !LR.BorderList->empty()) {
      LR.FirstX = X;
      TextPass(Canvas, LR, IMgr, X, Y, YOff, true);
    }
  }
  LR.FirstDraw = false;
  LR.Drawn = true;
  if (LR.BorderList)
    for (auto& R : *LR.BorderList) R->DrawTheBorder(Canvas, X - LR.FirstX, YOff, false);
  TextPass(Canvas, LR, IMgr, X, Y, YOff, false);
  Y = ClampCoord(int64_t{Y} + LR.SpaceAfter);
  FDocument->FirstPageItem = false;
}

void TnzoHtSection::TextPass(TCanvas* Canvas, TnzoHtLineRec& LR, TnzoHtIndentManager* IMgr,
                             int X, int Y, int YOff, bool Measuring) {
  HDC DC = Canvas->Handle();
  const htChar* B = BuffS.c_str();
  int PenX = ClampCoord(int64_t{X} + LR.LineIndent);
  LR.DrawY = ClampCoord(int64_t{Y} - LR.LineHt);
  LR.DrawXX = PenX;
  const int Start = LR.Start, End = LR.Start + LR.Ln;
  TnzoHtBorderRecList* Recs = Measuring ? LR.BorderList.get() : nullptr;
  const bool Unwrapped =
      (WhiteSpaceStyle == wsNoWrap || WhiteSpaceStyle == wsPre || WhiteSpaceStyle == wsPreLine) &&
      !OwnerHidesOverflow();
  // The line's stretch is spread over its spaces in order, whatever pieces they fall in.
  const int Extra = LR.Spaces > 0 ? LR.Extra : 0;
  const int Spaces = LR.Spaces;
  int SpacesDone = 0;
  auto Share = [Extra, Spaces](int M) {
    if (Spaces <= 0) return 0;
    int Base = Extra / Spaces, Rem = Extra % Spaces;
    return M * Base + (Rem >= 0 ? std::min(M, Rem) : -std::min(M, -Rem));
  };
  const int SpaceLimit = End - 1;  // spaces counted among the first Ln - 1 characters
  TnzoHtFontObj* Selected = nullptr;

  int Pos = Start;
  while (Pos < End) {
    TnzoHtFontObj* FO = nullptr;
    int RunLeft = Fonts.GetFontObjAt(Pos, Len, FO);
    if (!FO) break;
    if (B[Pos] == ImageChar) {
      TnzoHtFloatingObj* Obj = ImageAt(Pos);
      const bool Floats = Obj && (Obj->Floating() == aLeft || Obj->Floating() == aRight);
      if (Obj && !Floats) {
        SetTextJustification(DC, 0, 0);
        const bool Abs = Obj->Positioning() == posAbsolute || Obj->Positioning() == posFixed;
        if (!Measuring) {
          Obj->DrawInline(Canvas, ClampCoord(int64_t{PenX} + Obj->HSpaceL), LR.DrawY,
                          ClampCoord(int64_t{Y} - LR.Descent), FO);
          FDocument->SetPrinted(true);
          Selected = nullptr;  // an image may select a font of its own (its alt text)
        } else if (Recs) {
          // In 64 bits, each side cut to the layout range.
          auto Box64 = [](int64_t L, int64_t T, int64_t R, int64_t B) {
            return Rect(ClampCoord(L), ClampCoord(T), ClampCoord(R), ClampCoord(B));
          };
          TRect Box;
          if (Abs) {
            Box = Box64(Obj->DrawXX, Obj->DrawYY, int64_t{Obj->DrawXX} + Obj->ClientWidth() - 1,
                        int64_t{Obj->DrawYY} + Obj->ClientHeight());
          } else {
            int64_t T;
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
            const int64_t L = int64_t{PenX} + Obj->HSpaceL;
            Box = Box64(L, T, L + Obj->ClientWidth(), T + Obj->ClientHeight());
          }
          // An image's padding lies inside its border.
          if (const auto* S = dynamic_cast<const TnzoHtSizeableObj*>(Obj))
            Box = Box64(int64_t{Box.Left} - S->PadL, int64_t{Box.Top} - S->PadT,
                        int64_t{Box.Right} + S->PadR, int64_t{Box.Bottom} + S->PadB);
          for (auto& R : *Recs) {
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
        }
        if (!Abs) PenX = ClampCoord(int64_t{PenX} + Obj->TotalWidth());
      } else if (Floats) {
        if (!Measuring) {
          if (FDocument->DrawList)
            FDocument->DrawList->AddImage(Obj, Canvas,
                                          ClampCoord(int64_t{IMgr->LfEdge} + Obj->FIndent),
                                          Obj->DrawYY, ClampCoord(int64_t{Y} - LR.Descent), FO);
        } else if (Recs) {
          Recs->erase(std::remove_if(Recs->begin(), Recs->end(),
                                     [Pos](const std::unique_ptr<TnzoHtBorderRec>& R) {
                                       return R->BStart == Pos && R->BEnd == Pos + 1;
                                     }),
                      Recs->end());
        }
      }
      ++Pos;
      continue;
    }
    // A text piece: to the end of the run, the next placeholder, the end of the line, the
    // next inline box edge; at most 32000 characters.
    int Piece = std::min({RunLeft, NextImageFrom(Pos) - Pos, End - Pos, 32000});
    if (LR.BorderList)
      for (auto& R : *LR.BorderList) {
        if (R->BStart > Pos && R->BStart < Pos + Piece) Piece = R->BStart - Pos;
        if (R->BEnd > Pos && R->BEnd < Pos + Piece) Piece = R->BEnd - Pos;
      }
    if (Piece <= 0) break;
    const bool LastPiece = Pos + Piece >= End;
    int Shift = FO->SScript == aSuper ? -(FO->FontHeight / 3)
                : FO->SScript == aSub ? FO->Descent / 2 + 1
                                      : 0;
    if (Recs) {
      for (auto& R : *Recs) {
        const int BoxTop = Y + FO->Descent - FO->FontHeight - LR.Descent + 1;
        const int BoxBot = Y + FO->Descent - LR.Descent;
        if (Pos == R->BStart) {
          R->BRect.Top = BoxTop;
          R->BRect.Left = PenX;
          R->BRect.Bottom = BoxBot;
        } else if (Pos == R->BEnd) {
          if (!R->RightSet) {
            R->BRect.Right = PenX;
            R->RightSet = true;
          }
        } else if (Pos > R->BStart && Pos < R->BEnd) {
          R->BRect.Top = std::min(R->BRect.Top, BoxTop);
          R->BRect.Bottom = std::max(R->BRect.Bottom, BoxBot);
        }
      }
    }
    SelectFont(Canvas, FO, Selected);
    if (!Measuring) FO->FYValue = LR.DrawY;
    const TColor FC = FO->TheFont->Color();
    const TColor BG = FO->TheFont->bgColor;
    if (FC != clNone) Canvas->Font().SetColor(ThemedColor(FC));
    if (BG != clNone) {
      SetBkMode(DC, OPAQUE);
      SetBkColor(DC, ThemedColor(BG));
      Canvas->Brush().Color = ThemedColor(BG);
      Canvas->Brush().Style = bsSolid;
    } else {
      SetBkMode(DC, TRANSPARENT);
      Canvas->Brush().Style = bsClear;
    }
    SetTextAlign(DC, TA_BASELINE);
    const int YB = ClampCoord(int64_t{Y} + Shift - LR.Descent - YOff);
    int Count = Piece;
    if (LastPiece && (B[Pos + Piece - 1] == BrkChar || B[Pos + Piece - 1] == u' ')) --Count;

    int PieceSpaces = 0;
    for (int I = Pos; I < Pos + Count && I < SpaceLimit; ++I)
      if (B[I] == u' ' || B[I] == 0xA0) ++PieceSpaces;
    const int PieceExtra = Share(SpacesDone + PieceSpaces) - Share(SpacesDone);
    SpacesDone += PieceSpaces;
    if (!Unwrapped && PieceSpaces > 0)
      SetTextJustification(DC, PieceExtra, PieceSpaces);
    else
      SetTextJustification(DC, 0, 0);
    htString Text(B + Pos, Count);
    // Non-breaking spaces stretch like spaces: output them as spaces.
    if (PieceSpaces > 0)
      for (auto& Ch : Text)
        if (Ch == 0xA0) Ch = u' ';
    const bool Hyphen = !Unwrapped && LastPiece && LR.Shy;
    if (Hyphen) Text.push_back(u'-');
    TSize Sz;
    GetTextExtent(DC, Text.c_str(), static_cast<int>(Text.size()), Sz);
    const int PenEnd = ClampCoord(int64_t{PenX} + Sz.cx);
    const bool Output = !Measuring && !FDocument->NoOutput && FO->TheFont->Height() != 0 &&
                        FC != clNone && Count + (Hyphen ? 1 : 0) > 0;
    if (Output) {
      if (!Unwrapped) {
        if (Direction == diRTL) {
          SetTextAlign(DC, TA_RTLREADING | TA_BASELINE | TA_RIGHT);
          int RX = PenEnd - (InListItem() ? 40 : 0);
          TextOutW(DC, RX, YB, Text.c_str(), static_cast<int>(Text.size()));
          SetTextAlign(DC, TA_BASELINE);
        } else {
          TextOutW(DC, PenX, YB, Text.c_str(), static_cast<int>(Text.size()));
        }
      } else {
        TRect Clip = Rect(IMgr->LfEdge, ClampCoord(int64_t{Y} - LR.LineHt - LR.SpaceBefore - YOff),
                          ClampCoord(int64_t{X} + IMgr->ClipWidth),
                          ClampCoord(int64_t{Y} + 1 - YOff));
        unsigned Opt = ETO_CLIPPED | (Direction == diRTL ? ETO_RTLREADING : 0u);
        ExtTextOutW(DC, PenX, YB, Opt, &Clip, Text.c_str(), static_cast<int>(Text.size()),
                    nullptr);
      }
      FDocument->SetPrinted(true);
    }
    if (!Measuring && (FO->Active || (FDocument->IsCopy && FDocument->LinkDrawnEvent &&
                                      !FO->URL().empty()))) {
      const int Bottom = ClampCoord(int64_t{Y} + FO->Descent + Shift - LR.Descent - YOff);
      TRect Box = Rect(PenX, Bottom - FO->FontHeight, PenEnd + 1, Bottom);
      // Lines just outside the painted area are drawn too (clipped away); only links that
      // show in the area are reported, so a link near a page's edge is told once.
      const bool Shows = Box.Left < FPaintArea.Right && Box.Right > FPaintArea.Left &&
                         Box.Top < FPaintArea.Bottom && Box.Bottom > FPaintArea.Top;
      if (FDocument->LinkDrawnEvent && Shows)
        FDocument->LinkDrawnEvent(FDocument->TheOwner, FDocument->LinkPage, FO->URL(),
                                  FO->UrlTarget.Target(), Box);
    }
    // The pen moves as measured even where nothing was drawn (transparent or hidden text),
    // so what follows stays where layout put it.
    PenX = PenEnd;
    Pos += Piece;
  }
  SetTextJustification(DC, 0, 0);
  if (Recs)
    for (auto& R : *Recs)
      if (R->OpenEnd || !R->RightSet) {
        R->BRect.Right = PenX;
        R->RightSet = true;
      }
}

// ---- search and positions -------------------------------------------------------------------

int TnzoHtSection::FindString(int From, const htString& ToFind, bool MatchCase) {
  if (Len == 0 || ToFind.empty() || From >= StartCurs + Len) return -1;
  const htString S = MatchCase ? BuffS : htLowerCase(BuffS);
  size_t I = S.find(ToFind, static_cast<size_t>(std::max(From - StartCurs, 0)));
  return I == htString::npos ? -1 : StartCurs + static_cast<int>(I);
}

int TnzoHtSection::FindStringR(int From, const htString& ToFind, bool MatchCase) {
  if (Len == 0 || ToFind.empty() || From < StartCurs) return -1;
  if (Len < static_cast<int>(ToFind.size())) return -1;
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
  const int LastSource = Last.Index + Len - Last.Pos - 1;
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
  return StartCurs + std::min(InRun, Prev ? Next->Pos - 1 : Next->Pos);
}

bool TnzoHtSection::GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) {
  Ch = 0;
  Obj = nullptr;
  if (Len == 0 || Pos < StartCurs || Pos > StartCurs + Len - 1) return false;
  Ch = BuffS[Pos - StartCurs];
  Obj = this;
  return true;
}

}  // namespace pagivo
