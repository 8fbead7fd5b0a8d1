#include "layout/borders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/canvas.h"
#include "platform/region.h"

namespace pagivo {

namespace {

// Corner order: bottom-left, top-left, top-right, bottom-right; side I runs from corner I to
// corner I + 1 (the bottom side from bottom-right back to bottom-left).
using TCorners = std::array<TPoint, 4>;

TCorners Corners(const TRect& R) {
  return {TPoint{R.Left, R.Bottom}, TPoint{R.Left, R.Top}, TPoint{R.Right, R.Top},
          TPoint{R.Right, R.Bottom}};
}

// Whether every edge of P that row Y's centre line crosses is vertical.
bool AllVertical(const TPoint (&P)[4], int Y) {
  const double CY = Y + 0.5;
  for (int I = 0; I < 4; ++I) {
    const TPoint A = P[I], B = P[(I + 1) % 4];
    if (A.Y == B.Y) continue;
    const double Y0 = std::min(A.Y, B.Y), Y1 = std::max(A.Y, B.Y);
    if (CY >= Y0 && CY < Y1 && A.X != B.X) return false;
  }
  return true;
}

// The first row after Y at which a corner of P lies (rows up to it cross the same edges).
int NextCornerRow(const TPoint (&P)[4], int Y) {
  int Next = 1 << 30;
  for (const TPoint& Q : P)
    if (Q.Y > Y) Next = std::min(Next, Q.Y);
  return Next;
}

// The pixels of the quadrilateral P as a polygon region covers them (a row is in where its
// centre line crosses the figure, a column where its centre lies between two crossings,
// alternate fill), as rectangles: rows with the same spans merge into one rectangle, so a
// side costs a few rectangles however tall it is.
std::vector<TRect> QuadRects(const TPoint (&P)[4]) {
  int MinY = P[0].Y, MaxY = P[0].Y;
  for (const TPoint& Q : P) {
    MinY = std::min(MinY, Q.Y);
    MaxY = std::max(MaxY, Q.Y);
  }
  MinY = std::max(MinY, -(1 << 22));
  MaxY = std::min(MaxY, 1 << 22);
  std::vector<TRect> Out;
  std::array<int, 4> Spans{}, Prev{};  // up to two spans a row: left, right, left, right
  int PrevCount = -1, Open = -1;       // Out[Open..] hold the rectangles of the previous row
  for (int Y = MinY; Y < MaxY; ++Y) {
    const double CY = Y + 0.5;
    std::array<double, 4> Xs{};
    int N = 0;
    for (int I = 0; I < 4; ++I) {
      const TPoint A = P[I], B = P[(I + 1) % 4];
      if (A.Y == B.Y) continue;
      const bool Down = A.Y < B.Y;
      const double Y0 = Down ? A.Y : B.Y, Y1 = Down ? B.Y : A.Y;
      if (CY < Y0 || CY >= Y1) continue;
      Xs[N++] = A.X + (CY - A.Y) * double(B.X - A.X) / double(B.Y - A.Y);
    }
    // At most four crossings: an insertion sort (std::sort here makes g++ warn of a bound it
    // cannot see).
    for (int I = 1; I < N; ++I)
      for (int J = I; J > 0 && Xs[J] < Xs[J - 1]; --J) std::swap(Xs[J], Xs[J - 1]);
    int Count = 0;
    for (int I = 0; I + 1 < N; I += 2) {
      const int L = int(std::ceil(Xs[I] - 0.5)), R = int(std::ceil(Xs[I + 1] - 0.5));
      if (R > L) {
        Spans[Count++] = L;
        Spans[Count++] = R;
      }
    }
    // The rows up to the next corner cross the same edges; when those are all vertical
    // they have this row's spans (a tall side is one step, not a row at a time).
    int Last = Y;
    if (AllVertical(P, Y)) Last = std::min(NextCornerRow(P, Y), MaxY) - 1;
    if (Count == PrevCount && std::equal(Spans.begin(), Spans.begin() + Count, Prev.begin())) {
      for (size_t K = size_t(Open); K < Out.size(); ++K) Out[K].Bottom = Last + 1;
      Y = Last;
      continue;
    }
    Open = int(Out.size());
    for (int K = 0; K < Count; K += 2)
      Out.push_back(TRect(Spans[K], Y, Spans[K + 1], Last + 1));
    Prev = Spans;
    PrevCount = Count;
    Y = Last;
  }
  return Out;
}

// Fills the quadrilateral between two corner sets for side I.
void FillSide(HDC DC, const TCorners& Outer, const TCorners& Inner, int I, TColor C) {
  const int J = (I + 1) % 4;
  const TPoint P[4] = {Outer[I], Outer[J], Inner[J], Inner[I]};
  const std::vector<TRect> Rects = QuadRects(P);
  if (Rects.empty()) return;
  HRGN Rgn = ExtCreateRegion(Rects);
  if (!Rgn) return;
  FillRgn(DC, Rgn, C);
  DeleteObject(Rgn);
}

// The vertical range borders are cut to: the usual drawable range, widened to the canvas's
// visible area when that is taller (a bitmap of a long document keeps its lower borders).
void VerticalLimits(HDC DC, int& Lo, int& Hi) {
  Lo = BorderClipTop;
  Hi = BorderClipBottom;
  TRect Box;
  if (GetClipBox(DC, &Box) == RGN_ERROR) return;
  constexpr int Far = 1 << 22;
  if (Box.Top - 200 < Lo) Lo = std::max(-Far, Box.Top - 200);
  if (Box.Bottom + 200 > Hi) Hi = std::min(Far, Box.Bottom + 200);
}

// A dashed or dotted stroke in progress: the pen stays selected until the path is stroked.
struct TStroke {
  HDC DC = nullptr;
  HPEN Pen = nullptr;
  HGDIOBJ OldPen = nullptr;
  bool Open = false;
  int StartSide = -1;

  void Begin(int Side, ThtBorderStyle Style, int Width, TColor Color, TPoint From) {
    TLogBrush B;
    B.lbStyle = BS_SOLID;
    B.lbColor = Color;
    unsigned PS = PS_GEOMETRIC | PS_JOIN_MITER;
    PS |= Style == bssDotted ? PS_DOT : (PS_DASH | PS_ENDCAP_SQUARE);
    Pen = ExtCreatePen(PS, Width, B);
    OldPen = SelectObject(DC, Pen);
    BeginPath(DC);
    MoveToEx(DC, From.X, From.Y, nullptr);
    Open = true;
    StartSide = Side;
  }
  void End(bool Close) {
    if (!Open) return;
    if (Close) CloseFigure(DC);
    EndPath(DC);
    StrokePath(DC);
    Open = false;
    Release();
  }
  void Release() {
    if (Open) AbortPath(DC);
    Open = false;
    if (Pen) {
      SelectObject(DC, OldPen);
      DeleteObject(Pen);
      Pen = nullptr;
    }
  }
  ~TStroke() { Release(); }
};

}  // namespace

void DrawBorder(TCanvas* Canvas, const TRect& ORect, const TRect& IRect, const ThtRectColors& C,
                const ThtRectStyles& S, TColor BGround, bool Print) {
  if (!Canvas) return;
  HDC DC = Canvas->Handle();
  int Lo, Hi;
  VerticalLimits(DC, Lo, Hi);
  TRect O = ORect, I = IRect;
  O.Bottom = std::min(O.Bottom, Hi);
  I.Bottom = std::min(I.Bottom, Hi);
  O.Top = std::max(O.Top, Lo);
  I.Top = std::max(I.Top, Lo);
  if (O.Bottom <= O.Top || O.Right <= O.Left) return;

  const std::array<int, 4> W = {I.Left - O.Left, I.Top - O.Top, O.Right - I.Right,
                                O.Bottom - I.Bottom};
  if (W[0] == 0 && W[1] == 0 && W[2] == 0 && W[3] == 0) return;

  auto Is = [&](std::initializer_list<ThtBorderStyle> L) {
    for (ThtBorderStyle St : S)
      for (ThtBorderStyle X : L)
        if (St == X) return true;
    return false;
  };
  const TCorners OP = Corners(O), IP = Corners(I);
  TCorners MP{}, OT{}, IT{};
  if (Is({bssGroove, bssRidge, bssDashed, bssDotted}))
    MP = Corners(TRect((O.Left + I.Left) / 2, (O.Top + I.Top) / 2, (O.Right + I.Right) / 2,
                       (O.Bottom + I.Bottom) / 2));
  if (Is({bssDouble})) {
    std::array<int, 4> T;
    for (int K = 0; K < 4; ++K) T[K] = W[K] / 3 + (W[K] % 3 == 2 ? 1 : 0);
    OT = Corners(TRect(O.Left + T[0], O.Top + T[1], O.Right - T[2], O.Bottom - T[3]));
    IT = Corners(TRect(I.Left - T[0], I.Top - T[1], I.Right + T[2], I.Bottom + T[3]));
  }
  if (BGround != clNone && Is({bssDashed, bssDotted, bssDouble})) {
    // The gaps of these styles show the element's background.
    HRGN Ring = CreateRectRgn(O.Left, O.Top, O.Right, O.Bottom);
    HRGN Hole = CreateRectRgn(I.Left, I.Top, I.Right, I.Bottom);
    if (Ring && Hole) {
      CombineRgn(Ring, Ring, Hole, RGN_DIFF);
      FillRgn(DC, Ring, ThemedColor(BGround));
    }
    if (Ring) DeleteObject(Ring);
    if (Hole) DeleteObject(Hole);
  }

  TStroke Stroke;
  Stroke.DC = DC;
  for (int K = 0; K < 4; ++K) {
    if (C[K] == clNone) continue;  // a transparent side lets the background show
    const TColor Col = ThemedColor(C[K]);
    const bool LeftOrTop = K < 2;
    switch (S[K]) {
      case bssSolid:
        FillSide(DC, OP, IP, K, Col);
        break;
      case bssInset:
        FillSide(DC, OP, IP, K, LeftOrTop ? Darker(Col) : Lighter(Col));
        break;
      case bssOutset:
        FillSide(DC, OP, IP, K, LeftOrTop ? Lighter(Col) : Darker(Col));
        break;
      case bssGroove:
      case bssRidge: {
        const bool OuterDark = (S[K] == bssGroove) == LeftOrTop;
        FillSide(DC, OP, MP, K, OuterDark ? Darker(Col) : Lighter(Col));
        FillSide(DC, MP, IP, K, OuterDark ? Lighter(Col) : Darker(Col));
        break;
      }
      case bssDouble:
        FillSide(DC, OP, OT, K, Col);
        FillSide(DC, IT, IP, K, Col);
        break;
      case bssDashed:
      case bssDotted: {
        if (W[K] <= 0) break;
        if (!Stroke.Open) Stroke.Begin(K, S[K], W[K], Col, MP[K]);
        const TPoint To = MP[(K + 1) % 4];
        LineTo(DC, To.X, To.Y);
        const bool GoesOn = K < 3 && S[K + 1] == S[K] && C[K + 1] == C[K] && W[K + 1] == W[K];
        if (!GoesOn) Stroke.End(Stroke.StartSide == 0 && K == 3);
        break;
      }
      default:  // none, hidden and anything unknown
        break;
    }
  }
}

}  // namespace pagivo
