// Line layout of text sections: fitting text and images into lines at a width beside the
// floats of the indent manager, choosing break points, line heights, leading and alignment,
// and the minimum and maximum content widths.
#include "layout/line_layout.h"

#include <algorithm>
#include <cstdint>

#include "common/strings.h"
#include "layout/document.h"
#include "layout/indent_manager.h"
#include "layout/replaced_base.h"
#include "layout/section.h"
#include "platform/canvas.h"

namespace pagivo {

// ---- free measuring functions ---------------------------------------------------------------

int FitText(HDC DC, const htChar* Text, int Count, int MaxExtent, TSize& Size) {
  // Size is cleared before the early return, so a caller that gets 0 also reads an empty extent,
  // not one left from an earlier call.
  Size = TSize{0, 0};
  if (!DC || !Text || MaxExtent <= 0 || Count <= 0) return 0;
  // Measure a stretch proportional to what can fit, doubling it while all of it fits, so a
  // line taken from a long run costs about the line.
  TTextMetric TM;
  GetTextMetrics(DC, &TM);
  const int Ave = std::max(1, TM.tmAveCharWidth);
  // Twice the average-width estimate plus 16 usually covers the line in one measurement. With a
  // MaxExtent of 600 and an average width of 8 the first stretch is 166 characters, then 332 if
  // all 166 fit. The 64-bit arithmetic keeps the doubling from overflowing.
  int64_t Guess = 2 * static_cast<int64_t>(MaxExtent) / Ave + 16;
  int N = static_cast<int>(std::min<int64_t>(Count, Guess));
  // The buffer is kept per thread and grows but does not shrink, so fitting line after line does
  // not allocate each time.
  thread_local std::vector<int> Extents;
  for (;;) {
    if (static_cast<int>(Extents.size()) < N) Extents.resize(N);
    int Fit = 0;
    TSize S{0, 0};
    GetTextExtentExPoint(DC, Text, N, MaxExtent, &Fit, Extents.data(), &S);
    // Fit < N means the limit lies inside the measured stretch, and N == Count means there is no
    // more text to try. In both cases the answer is final.
    if (Fit < N || N == Count) {
      // S.cx covers the whole stretch of N characters, including those that did not fit, so the
      // width comes from the partial extent of the last fitting character.
      Size.cx = Fit > 0 ? Extents[Fit - 1] : 0;
      Size.cy = S.cy;
      return Fit;
    }
    N = static_cast<int>(std::min<int64_t>(Count, 2 * static_cast<int64_t>(N)));
  }
}

void GetTextExtent(HDC DC, const htChar* Text, int Count, TSize& Size) {
  Size = TSize{0, 0};
  if (!DC || Count <= 0) return;
  // With a null fit pointer the call ignores the maximum extent, so -1 is merely a filler and the
  // full extent comes back.
  GetTextExtentExPoint(DC, Text, Count, -1, nullptr, nullptr, &Size);
}

// ---- line records ---------------------------------------------------------------------------

TnzoHtLineRec::TnzoHtLineRec(TnzoHtDocument* Document) {
  FirstDraw = Document && Document->InlineList && Document->InlineList->Count() > 0;
}

bool TnzoHtLineRec::SameLayout(const TnzoHtLineRec& O) const {
  return Start == O.Start && SpaceBefore == O.SpaceBefore && SpaceAfter == O.SpaceAfter &&
         LineHt == O.LineHt && LineImgHt == O.LineImgHt && Ln == O.Ln && Descent == O.Descent &&
         LineIndent == O.LineIndent && DrawWidth == O.DrawWidth && Spaces == O.Spaces &&
         Extra == O.Extra && Shy == O.Shy;
}

// ---- helpers of the section -----------------------------------------------------------------

namespace {

bool InFlow(const TnzoHtFloatingObj* Obj) { return Obj && Obj->IsInFlow(); }

// The font's widest character bounds these characters: every face has them. Others may be
// drawn from a fallback face (ideographs in a monospaced font are half as wide again as its
// widest character), so text with them is measured.
bool WithinFontMetrics(const htChar* Text, int N) {
  for (int I = 0; I < N; ++I) {
    const htChar C = Text[I];
    if (C > 0xFF || (C >= 0x7F && C < 0xA0)) return false;
  }
  return true;
}

bool IsFloat(const TnzoHtFloatingObj* Obj) {
  return Obj && Obj->IsFloating();
}

}  // namespace

// Running state of one DoLines pass, shared with FitLine and FinishLine. Begin and Y move together
// as lines are finished, and Y moves alone for a gap line. FloatY keeps a later float from being
// placed above an earlier one, and MaxY collects the lowest image or float bottom.
struct TnzoHtSection::TLayoutState {
  TCanvas* Canvas = nullptr;
  TnzoHtIndentManager* IMgr = nullptr;
  int X = 0;
  int Y = 0;
  int Top = 0;
  int Begin = 0;
  int FloatY = 0;
  int MaxY = 0;
  int AW = 0;
  int* MaxWidth = nullptr;
  TnzoHtFontObj* Selected = nullptr;
  int MarkerIndent = 0;  // an inside list marker before the first line
};

// Selected is the caller's record of the font now on the canvas, and it saves repeated selections.
// Code that puts another font on the canvas behind this record must set it back to null, or the
// next text is measured in the wrong font.
void TnzoHtSection::SelectFont(TCanvas* Canvas, TnzoHtFontObj* F, TnzoHtFontObj*& Selected) {
  if (!F || F == Selected) return;
  F->TheFont->AssignToCanvas(*Canvas);
  Selected = F;
}

// Changes the canvas font without updating a caller's Selected pointer; FinishLine therefore
// clears S.Selected after using it.
int TnzoHtSection::HyphenWidth(TCanvas* Canvas, int P) {
  TnzoHtFontObj* F = Fonts.GetFontObjAt(std::max(P, 0));
  if (!F || !Canvas) return 0;
  F->TheFont->AssignToCanvas(*Canvas);
  return Canvas->TextWidth(u"-");
}

// Remembers the last search: if a scan from 0 found a break at 40, a start of 25 gets 40 at once,
// while 41 scans again. Len stands for "no further break". DoLines resets the memory at the start
// of a pass.
int TnzoHtSection::NextBrkFrom(int Start) {
  // Starts only move forward during a layout pass: each character is scanned once.
  if (FBrkFrom >= 0 && Start >= FBrkFrom && Start <= FNextBrk) return FNextBrk;
  FBrkFrom = Start;
  size_t P = BuffS.find(BrkChar, static_cast<size_t>(Start));
  FNextBrk = P == htString::npos ? Len : static_cast<int>(P);
  return FNextBrk;
}

// Binary search for the first image at or after P, or Len if there is none. It relies on Images
// being sorted by StartCurs.
int TnzoHtSection::NextImageFrom(int P) const {
  int Lo = 0, Hi = Images.Count();
  while (Lo < Hi) {
    int M = (Lo + Hi) / 2;
    if (Images[M]->StartCurs < P)
      Lo = M + 1;
    else
      Hi = M;
  }
  return Lo < Images.Count() ? Images[Lo]->StartCurs : Len;
}

// ---- measuring ------------------------------------------------------------------------------

template <class TOnImage, class TOnText>
void TnzoHtSection::MeasurePieces(TCanvas* Canvas, int Start, int End, TOnImage&& OnImage,
                                  TOnText&& OnText) {
  // Walks the range in pieces that have one font and contain no image, handing images and text to
  // separate callbacks. Objects out of the flow are stepped over without a callback, so they add
  // no width. It keeps its own font record, so a caller's Selected is stale afterwards.
  int Pos = Start;
  TnzoHtFontObj* Selected = nullptr;
  while (Pos < End) {
    if (BuffS[Pos] == ImageChar) {
      TnzoHtFloatingObj* Obj = ImageAt(Pos);
      if (InFlow(Obj)) OnImage(*Obj);
      ++Pos;
      continue;
    }
    TnzoHtFontObj* FO = nullptr;
    int Piece = std::min(Fonts.GetFontObjAt(Pos, Len, FO), End - Pos);
    // Cutting the piece at the next image keeps the placeholder character from being measured as
    // text.
    Piece = std::min(Piece, NextImageFrom(Pos) - Pos);
    if (Piece <= 0 || !FO) break;
    SelectFont(Canvas, FO, Selected);
    TSize S;
    GetTextExtent(Canvas->Handle(), BuffS.c_str() + Pos, Piece, S);
    OnText(*FO, S);
    Pos += Piece;
  }
}

TSize TnzoHtSection::FindTextSize(TCanvas* Canvas, int Start, int N, bool RemoveSpaces) {
  TSize R{0, 0};
  if (!Canvas || Start < 0) return R;
  N = std::min(N, Len - Start);
  // Trailing spaces and forced breaks are dropped, so the spaces a line absorbed at its end do not
  // count in its width and do not shift centred or right-aligned text.
  if (RemoveSpaces)
    while (N > 0 && (BuffS[Start + N - 1] == u' ' || BuffS[Start + N - 1] == BrkChar)) --N;
  int64_t W = 0;
  MeasurePieces(
      Canvas, Start, Start + N,
      [&](const TnzoHtFloatingObj& Obj) {
        W += Obj.TotalWidth();
        R.cy = std::max(R.cy, Obj.TotalHeight());
      },
      [&](const TnzoHtFontObj& FO, const TSize& S) {
        // Each piece adds its font's Overhang here, while FindTextWidthA subtracts it, so the two
        // results are not interchangeable. The sum is 64-bit and is clamped once at the end.
        W += int64_t{FO.Overhang} + S.cx;
        R.cy = std::max(R.cy, S.cy);
      });
  R.cx = ClampCoord(W);
  return R;
}

int TnzoHtSection::FindTextWidthA(TCanvas* Canvas, int Start, int N) {
  int64_t W = 0;
  if (!Canvas || Start < 0) return 0;
  MeasurePieces(
      Canvas, Start, Start + std::min(N, Len - Start),
      [&](const TnzoHtFloatingObj& Obj) { W += Obj.TotalWidth(); },
      [&](const TnzoHtFontObj& FO, const TSize& S) { W += int64_t{S.cx} - FO.Overhang; });
  return ClampCoord(W);
}

// Counts characters purely by width and ignores the break codes, so the result may fall inside a
// word. An object out of the flow counts as a character but takes no width.
int TnzoHtSection::FindCountThatFits(TCanvas* Canvas, int Width, int Start, int Max) {
  // The memory belongs to the section: the same numbers asked of another section mean
  // another text.
  if (FFitMemo.Width == Width && FFitMemo.Start == Start && FFitMemo.Max == Max)
    return FFitMemo.Result;
  int Count = 0;
  if (Canvas && Start >= 0 && Start < Len) {
    const int End = Start + std::min(Max, Len - Start);
    int Pos = Start;
    int64_t W = 0;
    TnzoHtFontObj* Selected = nullptr;
    while (Pos < End) {
      if (BuffS[Pos] == ImageChar) {
        TnzoHtFloatingObj* Obj = ImageAt(Pos);
        if (InFlow(Obj)) {
          if (W + Obj->TotalWidth() > Width) break;
          W += Obj->TotalWidth();
        }
        ++Pos;
        ++Count;
        continue;
      }
      TnzoHtFontObj* FO = nullptr;
      int Piece = std::min(Fonts.GetFontObjAt(Pos, Len, FO), End - Pos);
      Piece = std::min(Piece, NextImageFrom(Pos) - Pos);
      if (Piece <= 0 || !FO) break;
      SelectFont(Canvas, FO, Selected);
      TSize S;
      // The room left shrinks with each piece. Once it reaches zero, FitText returns 0, which is
      // less than Piece, and the loop ends.
      int B = FitText(Canvas->Handle(), BuffS.c_str() + Pos, Piece, ClampCoord(Width - W), S);
      Count += B;
      if (B < Piece) break;
      W += S.cx;
      Pos += Piece;
    }
  }
  FFitMemo = {Width, Start, Max, Count};
  return Count;
}

// ---- layout ---------------------------------------------------------------------------------

int TnzoHtSection::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                              int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                              int& Curs, int ARemainHeight) {
  X = ClampCoord(X);
  Y = ClampCoord(Y);
  YDraw = Y;
  DrawTop = Y;
  ContentTop = Y;
  StartCurs = Curs;
  Lines.clear();
  TextWidth = 0;
  if (WhiteSpaceStyle == wsNoWrap || WhiteSpaceStyle == wsPre) {
    // An empty unwrapped section still takes the height of its first font, unlike the empty case
    // in DoLines, which yields just the clear space.
    if (Len == 0) {
      int H = Fonts.Count() > 0 ? Fonts[0]->FontHeight : 0;
      SectionHeight = DrawHeight = H;
      ContentBot = DrawBot = CoordSum(Y) + H;
      MaxWidth = 0;
      Curs = StartCurs;
      return H;
    }
    if (!BreakWord) {
      int SaveWidth = IMgr ? IMgr->Width : 0;
      // The manager is widened for the duration of DoLines so its right edge does not limit
      // unwrapped text. The old width has to be put back, because the same manager goes on to
      // serve other content.
      if (IMgr) IMgr->Width = 32000;
      int R = DoLines(Canvas, X, Y, AWidth, AHeight, BlHt, IMgr, MaxWidth);
      if (IMgr) IMgr->Width = SaveWidth;
      Curs = StartCurs + Len;
      int Mn = 0, Mx = 0;
      // DoLines reports the width of the band it was given, not that of the unwrapped text, so
      // MaxWidth is replaced by the natural width found here.
      MinMaxWidth(Canvas, Mn, Mx, AWidth, AHeight);
      MaxWidth = Mx;
      return R;
    }
  }
  int R = DoLines(Canvas, X, Y, AWidth, AHeight, BlHt, IMgr, MaxWidth);
  Curs = StartCurs + Len;
  return R;
}

// Tells whether a line may end right after character Q, judged by that character alone. Spaces,
// objects and forced breaks qualify whatever their break code; characters above 0x2FFF need a code
// other than twNo. Soft hyphens are left to LastBreakBefore.
bool TnzoHtSection::BreaksAfter(int Q) const {
  const htChar C = BuffS[Q];
  return C == u' ' || C == ObjChar || C == ImageChar || C == BrkChar ||
         (C > 0x2FFF && Brk[Q] != twNo);
}

// Searches backwards from Q, Q included, for the last character a line may end with, and returns
// -1 if there is none. In "well-known" with Q at the "o" (7) and ordinary break codes, it returns
// 4, the hyphen, so the line keeps "well-".
int TnzoHtSection::LastBreakBefore(int Begin, int Q) const {
  const htChar* B = BuffS.c_str();
  for (int I = Q; I >= Begin; --I) {
    if (Brk[I] == twNo) continue;
    // Surrogates lie above 0x2FFF and would pass the tests below as break characters, so the first
    // half of a pair has to be ruled out here.
    if (IsHighSurrogate(B[I])) continue;  // never inside a surrogate pair
    if (Brk[I] == twSoft || Brk[I] == twOptional || IsBreakChar(B, I, Len) ||
        (I + 1 < Len && B[I + 1] > 0x2FFF))
      return I;
  }
  return -1;
}

// Extends forward from Q to the last character of a word too long for the line. In "extraordinary
// day" with Q = 4 it returns 12, the "y", because a breakable space follows. Trailing punctuation
// and soft or optional breaks also end the word.
int TnzoHtSection::OverlongWordEnd(int Q) const {
  const htChar* B = BuffS.c_str();
  int J = Q;
  while (J + 1 < Len) {
    if (IsTrailingPunct(B, J, Len) || Brk[J] == twSoft || Brk[J] == twOptional) break;
    const htChar C = B[J + 1];
    if (Brk[J + 1] != twNo &&
        (C == u' ' || C == ObjChar || C == ImageChar || C == BrkChar || C > 0x2FFF))
      break;
    ++J;
  }
  return J;
}

int TnzoHtSection::DoLines(TCanvas* Canvas, int X, int Y, int AWidth, int AHeight, int BlHt,
                           TnzoHtIndentManager* IMgr, int& MaxWidth) {
  SectionHeight = 0;
  X = ClampCoord(X);
  Y = ClampCoord(Y);
  const int Top = Y;
  // With no text or no indent manager there are no lines to build; the section is as high as the
  // space needed to clear floats, or 0 without a manager.
  if (Len == 0 || !IMgr) {
    int CS = IMgr ? GetClearSpace(IMgr, Y) : 0;
    SectionHeight = DrawHeight = CS;
    ContentBot = DrawBot = CoordSum(Y) + CS;
    MaxWidth = 0;
    DrawWidth = 0;
    return CS;
  }
  // A percentage indent is worked out again on each pass because it depends on the width: 5
  // percent of 600 gives 30.
  if (FLPercent != 0) FirstLineIndent = CoordSum(FLPercent) * AWidth / 100;
  DrawWidth = CoordSum(IMgr->RightSide(Y)) - X;
  const int AW =
      std::min<int>(CoordSum(IMgr->RightSide(Y)) - IMgr->LeftIndent(Y), AWidth);
  MaxWidth = AW;
  const bool Hides = OwnerHidesOverflow();
  const int ImgH = AHeight != 0 ? AHeight : BlHt;
  // Images get their sizes before the first line is fitted, since FitLine reads their total widths
  // and heights. An owner that hides overflow has wide images shrunk to the available width;
  // otherwise they raise MaxWidth.
  for (int I = 0; I < Images.Count(); ++I) {
    TnzoHtFloatingObj* Obj = Images[I];
    Obj->DrawLogicInline(Canvas, Fonts.GetFontObjAt(Obj->StartCurs), AW, ImgH);
    if (Hides) {
      if (Obj->ClientWidth() > AW) Obj->SetClientWidth(AW);
    } else {
      MaxWidth = std::max(MaxWidth, Obj->ClientWidth());
    }
  }

  TLayoutState S;
  S.Canvas = Canvas;
  S.IMgr = IMgr;
  S.X = X;
  S.Y = Y;
  S.Top = Top;
  S.FloatY = Top;
  S.MaxY = Top;
  S.AW = AW;
  S.MaxWidth = &MaxWidth;
  if (FDocument && FDocument->FirstLineMarkerIndent > 0) {
    S.MarkerIndent = FDocument->FirstLineMarkerIndent;
    // The marker's indent is taken over once and cleared in the document, so that the next section
    // laid out does not indent its first line as well.
    FDocument->FirstLineMarkerIndent = 0;
  }
  // Both memories belong to a single pass: floats have to be placed again in the indent manager,
  // and the search for forced breaks starts over at character 0.
  FLastPlacedFloat = -1;
  FBrkFrom = -1;
  const htChar* B = BuffS.c_str();
  const bool Wrap = WhiteSpaceStyle == wsNormal || WhiteSpaceStyle == wsPreWrap || BreakWord;
  bool First = true;

  // Adds an empty line that fills vertical space. Begin stays where it is, so the next record
  // starts at the same character, and Ln stays 0 to mark the gap.
  auto GapLine = [&](int Gap) {
    auto LR = std::make_unique<TnzoHtLineRec>(FDocument);
    LR->Start = S.Begin;
    LR->LineHt = Gap;
    LR->LineImgHt = Gap;
    Lines.push_back(std::move(LR));
    SectionHeight = CoordSum(SectionHeight) + Gap;
    S.Y = CoordSum(S.Y) + Gap;
  };
  // Spaces at a break stay with the line that ends there, so the next line does not begin with
  // them.
  auto AbsorbSpaces = [&](int& N) {
    while (S.Begin + N < Len && B[S.Begin + N] == u' ') ++N;
  };

  int Guard = 0;  // retries lower down; each one moves Y past a float bottom
  while (S.Begin < Len) {
    if (First) {
      First = false;
      int CS = GetClearSpace(IMgr, S.Y);
      if (CS > 0) GapLine(CS);
    }
    const int Count = Len - S.Begin;
    int L = 0, N, ImgHt = 0, TextHt = 0;
    if (Wrap) {
      L = FitLine(Canvas, S, S.Begin, Count, ImgHt, TextHt);
      // At least one character is taken even if nothing fits, which keeps the loop moving forward.
      N = std::max(L, 1);
    } else {
      // Only forced breaks split the text.
      int BrAt = NextBrkFrom(S.Begin);
      N = BrAt < Len ? BrAt - S.Begin + 1 : Count;
    }
    S.MaxY = std::max<int>(S.MaxY, CoordSum(S.Y) + ImgHt);
    // Gap is the distance down to where the floats leave more room, considered when not a single
    // character fitted. A space or object at the start takes the line as it is; other text gets a
    // gap line and is fitted again lower down.
    int Gap = (Wrap && L == 0) ? CoordSum(IMgr->GetNextWiderY(S.Y)) - S.Y : 0;
    if (Gap > 0) {
      if (BreaksAfter(S.Begin) || B[S.Begin] == ImageChar) {
        AbsorbSpaces(N);
      } else {
        GapLine(Gap);
        continue;
      }
    } else if (N < Count) {
      // Q is the last character that fitted and P the first that did not. For "the cat sat" with
      // room for 7 characters, P is the space, so N becomes 8 and the next line starts at "sat".
      // With room for 6, the search backwards finds the space at 3 and N becomes 4.
      const int Q = S.Begin + N - 1;
      const int P = Q + 1;
      if (BreaksAfter(Q)) {
        AbsorbSpaces(N);
      } else if (B[P] == u' ' && Brk[P] != twNo) {
        AbsorbSpaces(N);
      } else if ((B[P] == ObjChar || B[P] == ImageChar) && Brk[Q] != twNo) {
        // The line simply ends before the object.
      } else {
        const int Found = LastBreakBefore(S.Begin, Q);
        // A break found at the line's first character is accepted just for an object. When no
        // usable break exists and BreakWord is set, N stays as fitted and the word is split there.
        if (Found > S.Begin || (Found == S.Begin && (B[Found] == ImageChar || B[Found] == ObjChar))) {
          N = Found - S.Begin + 1;
          AbsorbSpaces(N);
        } else if (!BreakWord) {
          // The first word is longer than the line.
          N = OverlongWordEnd(Q) - S.Begin + 1;
          AbsorbSpaces(N);
          // A forced break right after the long word is taken into this line; otherwise it would
          // produce an additional empty line.
          if (S.Begin + N < Len && B[S.Begin + N] == BrkChar) ++N;
          // Before letting the word overflow, the line is tried again further down if floats leave
          // more room there. Where no wider place is found, the word stays and widens MaxWidth.
          int Lower = CoordSum(IMgr->GetNextWiderY(S.Y)) - S.Y;
          if (Lower > 0 && Guard < 100000) {
            ++Guard;
            GapLine(Lower);
            continue;
          }
          MaxWidth = std::max(MaxWidth, FindTextSize(Canvas, S.Begin, N, true).cx);
          // FindTextSize has selected fonts of its own, so the remembered selection no longer
          // matches the canvas.
          S.Selected = nullptr;
        }
      }
    }
    // A line never ends between the two halves of a surrogate pair.
    if (S.Begin + N < Len && IsSurrogatePairAt(B, S.Begin + N - 1, Len)) ++N;
    FinishLine(Canvas, S, N, ImgHt);
  }

  // Passes the first line's baseline to the document if no value has been set yet. With YDraw 100,
  // SpaceBefore 4, LineHt 20 and Descent 5 that is 119.
  if (FDocument && FDocument->FirstLineHtPtr && *FDocument->FirstLineHtPtr == 0 &&
      !Lines.empty()) {
    const TnzoHtLineRec& F = *Lines.front();
    *FDocument->FirstLineHtPtr =
        CoordSum(YDraw) + F.LineHt + F.SpaceBefore - F.Descent;
  }
  // SectionHeight is what the flow advances by, while DrawHeight also reaches down to floats that
  // hang below the last line.
  DrawHeight = std::max<int>(CoordSum(S.MaxY) - Top, SectionHeight);
  ContentBot = CoordSum(Top) + SectionHeight;
  DrawBot = CoordSum(Top) + DrawHeight;
  if (FDocument) ThisCycle = FDocument->CycleNumber;
  if (Hides) MaxWidth = std::min(MaxWidth, AW);
  return SectionHeight;
}

// Returns how many characters from Start fit at S.Y, counting a forced break that ends them. It
// does not look for a word boundary; DoLines moves the end back or forward. Floats met on the way
// are entered in the indent manager.
int TnzoHtSection::FitLine(TCanvas* Canvas, TLayoutState& S, int Start, int N, int& ImgHt,
                           int& TextHt) {
  TnzoHtIndentManager* IMgr = S.IMgr;
  // Taken before this line adds floats, so that AdjustY can be told which entries were there
  // already.
  const int LCount = IMgr->L.Count(), RCount = IMgr->R.Count();
  ImgHt = 0;
  TextHt = 0;
  bool Cut = false;
  int BrAt = NextBrkFrom(Start);
  // The forced break is kept out of the measuring and added back in Result. For two characters and
  // a break, N is 2 and the result is 3 if both fit. A break at the very start returns 1 straight
  // away.
  if (BrAt < Start + N) {
    N = BrAt - Start;
    Cut = true;
    if (N == 0) return 1;
  }
  const int LI = CoordSum(IMgr->LeftIndent(S.Y)) + (Start == 0 ? FirstLineIndent : 0) +
                 (Start == 0 ? S.MarkerIndent : 0);
  int AV = CoordSum(IMgr->RightSide(S.Y)) - LI;
  // Shortcut for short text: 40 characters in a font at most 12 wide need no more than 480, so
  // with 600 available they fit without being measured. It requires a single font and no images,
  // because one maximum width has to bound the whole text.
  if (Start == 0 && Images.Count() == 0 && Fonts.Count() == 1 &&
      static_cast<int64_t>(AV) >= static_cast<int64_t>(N) * Fonts[0]->tmMaxCharWidth &&
      WithinFontMetrics(BuffS.c_str() + Start, N)) {
    TextHt = Fonts[0]->FontHeight;
    return N + (Cut ? 1 : 0);
  }
  const htChar* B = BuffS.c_str();
  HDC DC = Canvas->Handle();
  std::vector<TnzoHtFloatingObj*> PlacedNow;
  int C = 0;
  bool Restart = true;
  // Placing a float starts the line over with the room left. The pass up to the float is the
  // same again when that room did not change or nothing before the float took room (only
  // floats, which are skipped once placed), so the next pass resumes at the float: a line of
  // N floats costs N, not N squared.
  int ResumePos = Start, ResumeC = 0;
  int64_t ResumeW = 0;
  bool FloatsOnly = true;  // everything from Start to the resume point is a placed float
  while (Restart) {
    Restart = false;
    int64_t W = ResumeW;
    C = ResumeC;
    int Pos = ResumePos;
    while (C < N) {
      if (B[Pos] == ImageChar) {
        TnzoHtFloatingObj* Obj = ImageAt(Pos);
        bool NoRoom = false;
        if (!IsFloat(Obj)) FloatsOnly = false;
        if (IsFloat(Obj)) {
          // Floats are met in rising text order, so one index tells which are already placed. On a
          // restart, or a retry on a lower line, those are counted as characters but not entered a
          // second time.
          if (Pos > FLastPlacedFloat) {
            S.FloatY = std::max(S.FloatY, S.Y);
            int FY = S.FloatY;
            int XL = Obj->Floating() == aLeft ? IMgr->AlignLeft(FY, Obj->TotalWidth())
                                              : IMgr->AlignRight(FY, Obj->TotalWidth());
            S.FloatY = FY;
            Obj->FIndent = CoordSum(XL) + Obj->HSpaceL;
            const int FB = CoordSum(S.FloatY) + Obj->TotalHeight();
            if (Obj->Floating() == aLeft)
              IMgr->AddLeft(S.FloatY, FB, Obj->TotalWidth());
            else
              IMgr->AddRight(S.FloatY, FB, Obj->TotalWidth());
            Obj->DrawXX = Obj->FIndent;
            Obj->DrawYY = CoordSum(S.FloatY) + Obj->VSpaceT;
            ImgHt = std::max(ImgHt, Obj->TotalHeight());
            FLastPlacedFloat = Pos;
            PlacedNow.push_back(Obj);
            // Room is measured at the line's own Y, not the float's. A float that had to go lower
            // down may leave it unchanged, and then the text before it need not be fitted again.
            const int NewAV = CoordSum(IMgr->RightSide(S.Y)) - IMgr->LeftIndent(S.Y);
            if (NewAV == AV || FloatsOnly) {
              ResumePos = Pos;
              ResumeC = C;
              ResumeW = W;
            } else {
              ResumePos = Start;
              ResumeC = 0;
              ResumeW = 0;
              FloatsOnly = true;
            }
            AV = NewAV;
            Restart = true;
            break;
          }
        } else if (Obj && !Obj->IsAbsolutelyPositioned()) {
          ImgHt = std::max(ImgHt, Obj->TotalHeight());
          W += Obj->TotalWidth();
          NoRoom = W > AV;
        }
        if (NoRoom) break;
        ++C;
        ++Pos;
        continue;
      }
      FloatsOnly = false;
      TnzoHtFontObj* FO = nullptr;
      int Piece = std::min(Fonts.GetFontObjAt(Pos, Len, FO), Start + N - Pos);
      Piece = std::min(Piece, NextImageFrom(Pos) - Pos);
      if (Piece <= 0 || !FO) break;
      SelectFont(Canvas, FO, S.Selected);
      TSize Sz;
      int Bn = FitText(DC, B + Pos, Piece, ClampCoord(AV - W), Sz);
      // A line ending at a soft hyphen also needs room for the "-". With 100 available, text of 97
      // and a hyphen of 5 come to 102, so one character is given back and DoLines looks for an
      // earlier break.
      if (Bn > 0 && Pos + Bn < Len && Brk[Pos + Bn - 1] == twSoft) {
        int HW = Canvas->TextWidth(u"-");
        if (W + Sz.cx + HW > AV) --Bn;
      }
      if (Bn > 0) TextHt = std::max(TextHt, FO->FontHeight);
      if (C + Bn >= N) {
        C = N;
        break;
      }
      C += Bn;
      if (Bn < Piece) break;
      W += Sz.cx;
      Pos += Piece;
    }
  }
  int Result = C + (Cut && C == N ? 1 : 0);
  IMgr->AdjustY(LCount, RCount, S.Y, TextHt);
  // Floats placed below the line's top while it was fitted start below its text.
  int64_t Move = 0;
  for (TnzoHtFloatingObj* Obj : PlacedNow) {
    const int64_t Top = int64_t{S.Y} + Obj->VSpaceT;
    if (Obj->DrawYY <= Top) continue;
    // For a line at 100 with text 20 high, a float at 110 (no top margin) moves by 10 to 120. Move
    // is kept for the floats after it, so one at 150 goes to 160 and their spacing holds.
    if (Obj->DrawYY < Top + TextHt) Move = Top + TextHt - Obj->DrawYY;
    Obj->DrawYY = ClampCoord(Obj->DrawYY + Move);
  }
  return Result;
}

// Turns N characters into a line record and advances the pass. It must run after the line's floats
// are placed, since it reads their positions and the indents at S.Y, and Y may change only once
// those have been used.
void TnzoHtSection::FinishLine(TCanvas* Canvas, TLayoutState& S, int N, int ImgHt) {
  TnzoHtIndentManager* IMgr = S.IMgr;
  const htChar* B = BuffS.c_str();
  const int Begin = S.Begin;
  const int End = Begin + N;
  auto LR = std::make_unique<TnzoHtLineRec>(FDocument);

  const bool LoneBr = N == 1 && B[Begin] == BrkChar;
  // A line with nothing but objects, breaks and a final space of the text gets no text height, so
  // its images alone set it. A lone forced break is excepted and keeps the height of its font.
  bool TextLess = !LoneBr;
  for (int I = Begin; TextLess && I < End; ++I) {
    htChar C = B[I];
    if (!(C == ObjChar || C == ImageChar || C == BrkChar || (I == Len - 1 && C == u' ')))
      TextLess = false;
  }
  int LineHt = 0, Desc = 0;
  if (!TextLess) {
    for (int I = std::max(Fonts.IndexAt(Begin), 0); I < Fonts.Count() && Fonts[I]->Pos < End;
         ++I) {
      LineHt = std::max(LineHt, Fonts[I]->FontHeight);
      Desc = std::max(Desc, Fonts[I]->Descent);
    }
  }
  int SB = 0, SA = 0;
  if (!TextLess) {
    const int LH = LineHeight, H = LineHt;
    // A LineHeight of 30 over text 20 high puts 10 above it. A LineHeight of 15 gives -5, split
    // into -2 above and -3 below, so lines move closer together. A negative LineHeight adds no
    // leading.
    if (LH > H) {
      SB = LH - H;
    } else if (LH >= 0) {
      SB = (LH - H) / 2;
      SA = (LH - H) - SB;
    }
  }
  for (int P = NextImageFrom(Begin); P < End; P = NextImageFrom(P + 1)) {
    TnzoHtFloatingObj* Obj = ImageAt(P);
    if (IsFloat(Obj)) {
      // The line paints its floats: it reaches down to their bottoms, also where a float
      // went lower than the line's top, so painting a band that holds only the float's
      // lower part still visits this line.
      ImgHt = std::max<int>(ImgHt, CoordSum(Obj->DrawYY) - Obj->VSpaceT +
                                         Obj->TotalHeight() - S.Y);
      continue;
    }
    if (!Obj || !Obj->IsInFlow()) continue;
    const int TH = Obj->TotalHeight();
    Obj->DrawYY = S.Y;
    switch (Obj->VertAlign) {
      case aNone:
      case aTop:
        // A top-aligned object grows the line downwards: 50 high beside text of 20 needs 30 below.
        SA = std::max(SA, TH - LineHt);
        break;
      case aMiddle: {
        int LHt = LineHt;
        if (TextLess) {
          TnzoHtFontObj* F = Fonts.GetFontObjAt(Begin);
          LHt = F ? F->FontHeight : 0;
        }
        int E = (TH - LHt) / 2;
        SA = std::max(SA, E);
        SB = std::max(SB, TH - LHt - E);
        break;
      }
      case aBaseline:
      case aBottom:
        SB = std::max(SB, TH + Desc - LineHt);
        break;
      default:
        break;
    }
  }
  LR->Start = Begin;
  LR->LineHt = LineHt;
  LR->Ln = N;
  LR->Descent = Desc;
  // A soft hyphen that ends the whole text (pre-wrap keeps no final space) breaks nothing.
  LR->Shy = N > 0 && End < Len && Brk[End - 1] == twSoft;

  const int RS = IMgr->RightSide(S.Y);
  const int LE = CoordSum(IMgr->LeftIndent(S.Y)) + (Begin == 0 ? FirstLineIndent : 0) +
                 (Begin == 0 ? S.MarkerIndent : 0);
  if (Begin == 0 && S.MarkerIndent > 0 && FDocument)
    FDocument->FirstLineMarkerX = CoordSum(LE) - S.MarkerIndent;
  int TW = FindTextSize(Canvas, Begin, N, true).cx;
  if (LR->Shy) TW = CoordSum(TW) + HyphenWidth(Canvas, End - 1);
  S.Selected = nullptr;
  TextWidth = std::max(TextWidth, TW);
  switch (Justify) {
    case Centered:
      // Centres between the line's own edges, floats included. With edges at 100 and 600 and a
      // width of 200 the text starts at 250, from which the section's X is taken.
      LR->LineIndent = ClampCoord((int64_t{RS} + LE - TW) / 2 - S.X);
      break;
    case Right:
      LR->LineIndent = CoordSum(RS) - S.X - TW;
      break;
    case FullJustify:
    case NoJustify:
      LR->LineIndent = CoordSum(LE) - S.X;
      // The last line of the text keeps Extra and Spaces at 0, so it is not stretched.
      if (End < Len) {
        LR->Extra = CoordSum(RS) - LE - TW;
        int Spaces = 0;
        for (int I = Begin; I < End - 1; ++I)
          if (B[I] == u' ' || B[I] == 0xA0) ++Spaces;
        LR->Spaces = Spaces;
      }
      break;
    default:
      LR->LineIndent = CoordSum(LE) - S.X;
      break;
  }
  LR->DrawWidth = CoordSum(RS) - LE;
  LR->SpaceBefore += SB;
  LR->SpaceAfter = SA;
  // The flow advances by Sum, leaving floats out. Text 20 high next to a float of 100 gets a
  // LineImgHt of 100, yet the next line starts 20 lower, beside the float.
  const int Sum = CoordSum(LineHt) + SA + SB;
  LR->LineImgHt = std::max(Sum, ImgHt);
  S.MaxY = std::max<int>(S.MaxY, CoordSum(S.Y) + ImgHt);
  Lines.push_back(std::move(LR));
  S.Begin += N;
  SectionHeight = CoordSum(SectionHeight) + Sum;
  S.Y = CoordSum(S.Y) + Sum;
}

// ---- widths ---------------------------------------------------------------------------------

void TnzoHtSection::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                                int AvailableHeight) {
  Min = 0;
  Max = 0;
  if (Len == 0 || !Canvas) return;
  if ((WhiteSpaceStyle == wsNoWrap || WhiteSpaceStyle == wsPre) && !BreakWord) {
    if (StoredMax.cx == 0) StoredMax = FindTextSize(Canvas, 0, Len - 1, false);
    Max = StoredMax.cx;
    // Unwrapped text cannot be narrowed, so its minimum equals its maximum, up to a cap of 100000.
    Min = std::min(100000, Max);
    return;
  }
  // Stored widths are reused just for sections without images, because image sizes can depend on
  // the available space passed in.
  if (StoredMin.cx > 0 && Images.Count() == 0) {
    Min = StoredMin.cx;
    Max = StoredMax.cx;
    return;
  }
  for (int I = 0; I < Images.Count(); ++I) {
    TnzoHtFloatingObj* Obj = Images[I];
    Obj->DrawLogicInline(Canvas, Fonts.GetFontObjAt(Obj->StartCurs), AvailableWidth,
                         AvailableHeight);
    if (Obj->PercentWidth) continue;
    const int P = Obj->StartCurs;
    if (Obj->IsAbsolutelyPositioned()) {
      if (P >= 0 && P < static_cast<int>(Brk.size())) Brk[P] = twYes;
    } else if (IsFloat(Obj)) {
      // Floats can stand side by side, so their widths add up in Max, while Min needs room for the
      // widest one alone. The twYes code lets the word scan below end a word at the float.
      Max = CoordSum(Max) + Obj->TotalWidth();
      if (P >= 0 && P < static_cast<int>(Brk.size())) Brk[P] = twYes;
      Min = std::max(Min, Obj->TotalWidth());
    } else {
      // An inline image counts here for Min; its share of Max comes from FindTextSize, which
      // includes objects in the flow.
      Min = std::max(Min, Obj->ClientWidth());
    }
  }
  const int ImgMin = Min;
  const htChar* B = BuffS.c_str();
  // Adds the first-line indent to a piece that starts the text. A percentage refers to the
  // resulting width: 180 at 10 percent gives 200, of which 20 is the indent.
  auto FirstLine = [this](int Start, int W) -> int {
    if (Start != 0) return W;
    if (FLPercent != 0) return CoordSum(W) * 100 / (100 - int64_t{FLPercent});
    return CoordSum(W) + FirstLineIndent;
  };

  // The natural width: the widest piece between forced breaks (the last one without its
  // trailing spaces), beside the floats.
  const int FloatW = Max;
  int Widest = 0;
  int PieceStart = 0;
  for (;;) {
    size_t Br = BuffS.find(BrkChar, static_cast<size_t>(PieceStart));
    if (Br == htString::npos) {
      int W = FindTextSize(Canvas, PieceStart, Len - PieceStart, true).cx;
      Widest = std::max(Widest, FirstLine(PieceStart, W));
      break;
    }
    int W = FindTextSize(Canvas, PieceStart, static_cast<int>(Br) - PieceStart, false).cx;
    Widest = std::max(Widest, FirstLine(PieceStart, W));
    PieceStart = static_cast<int>(Br) + 1;
  }
  // With pieces of 120 and 200 between forced breaks and floats of 50, the natural width is 250.
  Max = CoordSum(FloatW) + Widest;

  if (BreakWord) {
    // When words may be split anywhere, the narrowest usable width is that of the widest single
    // character.
    for (int I = 0; I < Len; ++I) {
      if (B[I] == u' ' || B[I] == BrkChar) continue;
      Min = std::max(Min, FirstLine(I, FindTextSize(Canvas, I, 1, true).cx));
    }
  } else {
    int I = 0;
    while (I < Len && B[I] == u' ') ++I;
    while (I < Len) {
      while (I < Len && (B[I] == ObjChar || B[I] == ImageChar || B[I] == BrkChar || B[I] == u' '))
        ++I;
      if (I >= Len) break;
      int J = I;
      // A break character that may end a line, such as an ideograph, forms a word by itself; other
      // words run up to the next allowed break.
      if (!(IsBreakChar(B, I, Len) && Brk[I] == twYes)) {
        for (;;) {
          if (Brk[J] == twSoft || Brk[J] == twOptional) break;
          if (J + 1 >= Len) break;
          if (IsBreakChar(B, J + 1, Len) && Brk[J + 1] == twYes) break;
          ++J;
        }
        // Punctuation stays with the word before it: if "and/or" may break at the slash, it is
        // measured as "and/" and "or".
        if (J + 1 < Len && IsTrailingPunct(B, J + 1, Len)) ++J;
      }
      int W = FirstLine(I, FindTextSize(Canvas, I, J - I + 1, true).cx);
      // A word part ending at a soft hyphen needs room for the drawn "-", just as FinishLine adds
      // it to the line's width.
      if (Brk[J] == twSoft && J + 1 < Len) W = CoordSum(W) + HyphenWidth(Canvas, J);
      Min = std::max(Min, W);
      I = J + 1;
    }
  }
  Min = std::max(ImgMin, Min);
  StoredMin = TSize{Min, 0};
  StoredMax = TSize{Max, 0};
}

}  // namespace pagivo
