/*
 * Draws, tiles, prints and saves pictures, decodes them from streams and paints the two small
 * built-in ones. The base image draws through the graphic it gets from GetGraphic; the bitmap
 * image works on a bitmap with an optional mask, which DrawSource turns into a 32-bit copy with
 * alpha. The base tiling code goes through Draw, which the bitmap image replaces with its own.
 * Screen drawing blends alpha, while a masked bitmap is usually printed through a clip region of
 * its visible pixels. The drawing primitives swallow exceptions, so a picture that fails is left
 * out, and a failed load gives null.
 */
#include "resources/images.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "common/exceptions.h"
#include "common/strings.h"
#include "text/resource_policy.h"
#include "text/url_utils.h"

namespace pagivo {

namespace {

constexpr int MaxBitmapSide = 32767;  // the largest side a platform bitmap takes
// More rectangles than this make a printing clip region too costly: the picture is then
// drawn with its mask as alpha instead.
constexpr size_t MaxClipRects = 100000;

// Edges are summed in 64 bits and cut back here: X = INT_MAX - 5 with W = 10 gives INT_MAX instead
// of an overflow.
int Clamp(int64_t V) { return int(std::clamp<int64_t>(V, INT_MIN, INT_MAX)); }

// Whether the mask pixel is white (transparent). Monochrome masks are read bit by bit, other
// formats by colour.
bool MaskWhite(TBitmap& Mask, const uint8_t* Row, int X) {
  // The leftmost pixel is the top bit of its byte: X = 10 is in byte 1, shifted right by 5.
  if (Mask.PixelFormat() == pf1bit) return (Row[X >> 3] >> (7 - (X & 7))) & 1;
  switch (Mask.PixelFormat()) {
    case pf24bit: return Row[X * 3] == 255 && Row[X * 3 + 1] == 255 && Row[X * 3 + 2] == 255;
    case pf32bit: return Row[X * 4] == 255 && Row[X * 4 + 1] == 255 && Row[X * 4 + 2] == 255;
    default: return false;
  }
}

// One pixel of a scan line as blue, green, red, alpha.
void ReadBgra(TBitmap& B, const uint8_t* Row, int X, int Y, uint8_t Out[4]) {
  switch (B.PixelFormat()) {
    case pf24bit:
      Out[0] = Row[X * 3], Out[1] = Row[X * 3 + 1], Out[2] = Row[X * 3 + 2], Out[3] = 255;
      return;
    case pf32bit: std::memcpy(Out, Row + X * 4, 4); return;
    default: {
      TColor C = B.GetPixel(X, Y);
      Out[0] = uint8_t(GetBValue(C)), Out[1] = uint8_t(GetGValue(C)),
      Out[2] = uint8_t(GetRValue(C)), Out[3] = 255;
    }
  }
}

// A monochrome mask of Bitmap's size, white where the pixel has colour Key.
std::unique_ptr<TBitmap> MaskForColor(TBitmap& Bitmap, TColor Key) {
  const int W = Bitmap.Width(), H = Bitmap.Height();
  if (W < 1 || H < 1) return nullptr;
  Key = ColorToRGB(Key) & 0xFFFFFF;
  auto M = std::make_unique<TBitmap>(W, H, pf1bit);
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* S = Bitmap.ScanLine(Y);
    uint8_t* D = M->ScanLine(Y);
    if (!S || !D) return nullptr;
    // Cleared first, since the loop sets bits for matching pixels but clears none.
    std::memset(D, 0, size_t(M->BytesPerLine()));
    for (int X = 0; X < W; ++X) {
      uint8_t P[4];
      ReadBgra(Bitmap, S, X, Y, P);
      if (RGBColor(P[2], P[1], P[0]) == Key) D[X >> 3] |= uint8_t(0x80 >> (X & 7));
    }
  }
  return M;
}

// The clip box of the canvas in logical coordinates, when it bounds anything.
bool ClipBox(TCanvas& Canvas, TRect& Box) {
  // False tells the tiling callers that no bounds are known; they then go over the whole area.
  if (GetClipBox(Canvas.Handle(), &Box) == RGN_ERROR) return false;
  return Box.Right > Box.Left && Box.Bottom > Box.Top;
}

// The first tile start at or before Lo on the grid Start + k * Step (k >= 0).
int64_t FirstTile(int64_t Start, int64_t Step, int64_t Lo) {
  // With Start 10, Step 50 and Lo 135 this gives 10 + 2 * 50 = 110, the tile that covers 135. Step
  // must not be 0; the callers have checked W and H by then.
  if (Lo <= Start) return Start;
  return Start + ((Lo - Start) / Step) * Step;
}

}  // namespace

// ---- the base image ------------------------------------------------------------------------

void TnzoHtImage::DoBaseDraw(TCanvas& Canvas, int X, int Y, int W, int H,
                             TnzoDrawProperties Props, TnzoDrawQuality Quality) {
  if (W < 1 || H < 1) return;
  TGraphic* G = GetGraphic();
  if (!G || G->Width() < 1 || G->Height() < 1) return;
  try {
    const TRect R = Rect(X, Y, Clamp(int64_t(X) + W), Clamp(int64_t(Y) + H));
    if (auto* NG = dynamic_cast<TnzoGraphic*>(G)) {
      const TnzoGraphicFormat& F = NG->Format();
      if (F.Capabilities().Contains(gcTransparency)) Props.Include(dpTransparent);
      F.Draw(*NG, Canvas, R, 1.0, 1.0, Props, Quality);
    } else if (Props.Contains(dpStretch)) {
      Canvas.StretchDraw(R, *G);
    } else {
      HDC DC = Canvas.Handle();
      TSavedDC Saved(DC);
      IntersectClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);
      // Draw uses the graphic's own size, so the clip just set is what holds it to W by H.
      Canvas.Draw(X, Y, *G);
    }
  } catch (...) {
    // A picture that fails to draw is left out.
  }
}

void TnzoHtImage::DoBaseDrawUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX,
                                        int SrcY, bool FillBackground, TnzoDrawQuality Quality) {
  if (W < 1 || H < 1) return;
  const TRect R = Rect(X, Y, Clamp(int64_t(X) + W), Clamp(int64_t(Y) + H));
  // Filled before the extent test, so an area whose picture is empty still gets its background.
  if (FillBackground) Canvas.FillRect(R);
  if (!HasExtent()) return;
  HDC DC = Canvas.Handle();
  TSavedDC Saved(DC);
  IntersectClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);
  // The whole picture is drawn at its own size, moved back by the source offset, and the clip
  // shows the window: with X = 100 and SrcX = 30 it starts at 70 and its first 30 columns are cut
  // off.
  DoBaseDraw(Canvas, Clamp(int64_t(X) - SrcX), Clamp(int64_t(Y) - SrcY), Width(), Height(),
             {dpStretch, dpClip}, Quality);
}

void TnzoHtImage::Draw(TCanvas& Canvas, int X, int Y, int W, int H) {
  DoBaseDraw(Canvas, X, Y, W, H, {dpStretch, dpClip}, dqDraft);
}

void TnzoHtImage::Print(TCanvas& Canvas, int X, int Y, int W, int H, TColor) {
  DoBaseDraw(Canvas, X, Y, W, H, {dpStretch}, dqBest);
}

void TnzoHtImage::DrawUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX,
                                  int SrcY, bool FillBackground) {
  DoBaseDrawUnstretched(Canvas, X, Y, W, H, SrcX, SrcY, FillBackground, dqDraft);
}

void TnzoHtImage::PrintUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX,
                                   int SrcY, bool FillBackground) {
  DoBaseDrawUnstretched(Canvas, X, Y, W, H, SrcX, SrcY, FillBackground, dqBest);
}

bool TnzoHtImage::SaveToStream(TStream& Stream) {
  auto* G = dynamic_cast<TnzoGraphic*>(GetGraphic());
  return G && G->SaveToStream(Stream);
}

void TnzoHtImage::DrawTiled(TCanvas& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W,
                            int H) {
  if (W < 1 || H < 1 || XStart >= XEnd || YStart >= YEnd || !HasExtent()) return;
  // Only the tiles the clip box shows.
  int64_t X0 = XStart, Y0 = YStart, X1 = XEnd, Y1 = YEnd;
  TRect Box;
  if (ClipBox(Canvas, Box)) {
    // Starting on the grid keeps the pattern in place whatever part is repainted. A tile that
    // starts before XEnd is drawn whole, even where it passes XEnd, so a caller needing a hard
    // edge sets a clip, as DrawBackground does.
    X0 = FirstTile(XStart, W, Box.Left);
    Y0 = FirstTile(YStart, H, Box.Top);
    X1 = std::min<int64_t>(X1, Box.Right);
    Y1 = std::min<int64_t>(Y1, Box.Bottom);
  }
  for (int64_t Y = Y0; Y < Y1; Y += H)
    for (int64_t X = X0; X < X1; X += W) Draw(Canvas, int(X), int(Y), W, H);
}

std::unique_ptr<TnzoHtImage> TnzoHtImage::EnlargeImage(int W, int H) {
  if (!HasExtent()) return nullptr;
  try {
    std::unique_ptr<TBitmap> Own;
    TBitmap* Src = nullptr;
    TBitmap* SrcMask = nullptr;
    TGraphic* G = GetGraphic();
    if (auto* NG = dynamic_cast<TnzoGraphic*>(G)) {
      Own = NG->CreateBitmap();  // 32 bits: the alpha comes along
      Src = Own.get();
    } else if (auto* B = dynamic_cast<TBitmap*>(G)) {
      Src = B;
      SrcMask = GetMask();
    } else {
      Src = GetBitmap();
      SrcMask = GetMask();
    }
    if (!Src) return nullptr;
    // The namespace is spelled out because this method's own name hides the free function. That
    // function lengthens sides of one pixel and keeps the others, so W and H may go unused.
    auto NewBitmap = pagivo::EnlargeImage(*Src, W, H);
    if (!NewBitmap) return nullptr;
    std::unique_ptr<TBitmap> NewMask;
    if (SrcMask) NewMask = pagivo::EnlargeImage(*SrcMask, W, H);
    return std::make_unique<TnzoHtBitmapImage>(std::move(NewBitmap), std::move(NewMask), Transp);
  } catch (...) {
    return nullptr;
  }
}

void TnzoHtImage::TileImage(const PtPositionRec& PRec, int DstW, int DstH,
                            std::unique_ptr<TnzoHtImage>& TiledImage, bool& NoMask) {
  TileImageSized(PRec, DstW, DstH, 0, 0, TiledImage, NoMask);
}

void TnzoHtImage::TileImageSized(const PtPositionRec& PRec, int DstW, int DstH, int TileW,
                                 int TileH, std::unique_ptr<TnzoHtImage>& TiledImage,
                                 bool& NoMask) {
  // Failure leaves no image and NoMask true, so a caller has to test TiledImage before it relies
  // on NoMask.
  auto Fail = [&] {
    TiledImage.reset();
    NoMask = true;
  };
  if (DstW < 1 || DstH < 1 || !HasExtent()) return Fail();
  const bool Sized = TileW > 0 || TileH > 0;
  const int W = TileW > 0 ? TileW : Width(), H = TileH > 0 ? TileH : Height();
  if (Sized && (W < 1 || H < 1 || W > MaxBitmapSide || H > MaxBitmapSide)) return Fail();
  if (!Sized && (W == 1 || H == 1)) {
    // A one-pixel strip is widened first, so that tiling it costs a few hundred copies.
    auto Enlarged = EnlargeImage(Clamp(int64_t(DstW) + 1), Clamp(int64_t(DstH) + 1));
    // Without this test a copy that kept its size would lead back here without end. As DstW + 1 is
    // at least 2, a one-pixel side normally comes out 2 to 100 pixels long and the second call
    // takes the ordinary way.
    if (!Enlarged || (Enlarged->Width() == W && Enlarged->Height() == H)) return Fail();
    Enlarged->TileImage(PRec, DstW, DstH, TiledImage, NoMask);
    return;
  }
  if (DstW > MaxBitmapSide || DstH > MaxBitmapSide || !PictureSizeAllowed(DstW, DstH))
    return Fail();
  try {
    // X becomes the first tile start and X2 the end of the starts, as the loops below use them; Y
    // and Y2 do the same downwards. For a tile larger than the area the range passed in is
    // negative.
    int X = GetPositionInRange(PRec.X.PosType, PRec.X.Value, Clamp(int64_t(DstW) - W)), X2;
    AdjustForTiling(PRec.X.RepeatD, 0, DstW, W, X, X2);
    int Y = GetPositionInRange(PRec.Y.PosType, PRec.Y.Value, Clamp(int64_t(DstH) - H)), Y2;
    AdjustForTiling(PRec.Y.RepeatD, 0, DstH, H, Y, Y2);

    auto Bmp = std::make_unique<TBitmap>(DstW, DstH, pf32bit);  // starts transparent
    if (int64_t(W) * H >= int64_t(DstW) * DstH) {
      // A picture as large as the area: drawn straight at its few places, clipped by the
      // bitmap, never copied whole.
      for (int64_t TY = Y; TY < Y2; TY += H)
        for (int64_t TX = X; TX < X2; TX += W) Draw(Bmp->Canvas(), int(TX), int(TY), W, H);
    } else {
      // One tile with its transparency as alpha, copied to every place.
      TBitmap Tile(W, H, pf32bit);
      Draw(Tile.Canvas(), 0, 0, W, H);
      for (int64_t TY = Y; TY < Y2; TY += H) {
        const int R0 = int(std::max<int64_t>(TY, 0)), R1 = int(std::min<int64_t>(TY + H, DstH));
        for (int Row = R0; Row < R1; ++Row) {
          const uint8_t* S = Tile.ScanLine(int(Row - TY));
          uint8_t* D = Bmp->ScanLine(Row);
          for (int64_t TX = X; TX < X2; TX += W) {
            // The part of the tile inside the bitmap: TX = -30 with W = 50 gives columns 0 to 20,
            // read from source column 30. Plain copying is enough because tiles are W apart and do
            // not overlap.
            const int C0 = int(std::max<int64_t>(TX, 0)), C1 = int(std::min<int64_t>(TX + W, DstW));
            if (C1 > C0)
              std::memcpy(D + size_t(C0) * 4, S + size_t(C0 - TX) * 4, size_t(C1 - C0) * 4);
          }
        }
      }
    }
    // Opaque everywhere: nothing of what lies behind shows through.
    bool Opaque = true;
    for (int Row = 0; Row < DstH && Opaque; ++Row) {
      const uint8_t* S = Bmp->ScanLine(Row);
      for (int C = 0; C < DstW; ++C)
        if (S[C * 4 + 3] != 255) {
          Opaque = false;
          break;
        }
    }
    // Opaque alone is not taken as enough: both directions must also repeat before the caller
    // hears that no mask is needed.
    NoMask = Opaque && PRec.X.RepeatD && PRec.Y.RepeatD;
    TiledImage = std::make_unique<TnzoHtBitmapImage>(std::move(Bmp), Transp);
  } catch (...) {
    Fail();
  }
}

// ---- bitmap images -------------------------------------------------------------------------

TnzoHtBitmapImage::TnzoHtBitmapImage(std::unique_ptr<TBitmap> AImage, ThtImageTransparency Tr)
    : TnzoHtBitmapImage(std::move(AImage), nullptr, Tr) {}

TnzoHtBitmapImage::TnzoHtBitmapImage(std::unique_ptr<TBitmap> AImage,
                                     std::unique_ptr<TBitmap> AMask, ThtImageTransparency Tr)
    : TnzoHtImage(Tr) {
  if (!AImage) throw EInvalidImage("TnzoHtBitmapImage requires an image");
  FBitmap = AImage.release();
  FMask = AMask.release();
}

TnzoHtBitmapImage::TnzoHtBitmapImage(TBitmap* AImage, TBitmap* AMask, ThtImageTransparency Tr,
                                     bool AOwnsBitmap, bool AOwnsMask)
    : TnzoHtImage(Tr) {
  if (!AImage) {
    // A constructor that throws runs no destructor, so an owned mask must be freed here or it
    // leaks.
    if (AOwnsMask) delete AMask;
    throw EInvalidImage("TnzoHtBitmapImage requires an image");
  }
  FBitmap = AImage;
  FMask = AMask;
  FOwnsBitmap = AOwnsBitmap;
  FOwnsMask = AOwnsMask;
}

TnzoHtBitmapImage::TnzoHtBitmapImage(TBitmap* AImage, ThtImageTransparency Tr, TColor Color,
                                     bool AOwnsBitmap)
    : TnzoHtImage(Tr) {
  if (!AImage) throw EInvalidImage("TnzoHtBitmapImage requires an image");
  FBitmap = AImage;
  FOwnsBitmap = AOwnsBitmap;
  if (Tr == itrNone || FBitmap->Width() < 1 || FBitmap->Height() < 1) return;
  // Unless the mode is intrinsic, the lower left pixel gives the key colour: in a picture 16 high
  // that is row 15. The mask is white wherever the picture has that colour.
  TColor Key = Tr == itrIntrinsic ? Color : FBitmap->GetPixel(0, FBitmap->Height() - 1);
  try {
    FMask = MaskForColor(*FBitmap, Key).release();
  } catch (...) {
    FMask = nullptr;  // no mask then
  }
  FOwnsMask = true;
}

TnzoHtBitmapImage::~TnzoHtBitmapImage() {
  if (FOwnsBitmap) delete FBitmap;
  if (FOwnsMask) delete FMask;
}

bool TnzoHtBitmapImage::SeeThrough() const {
  return FMask || FBitmap->PixelFormat() == pf32bit;
}

// Gives the bitmap to draw from: FBitmap itself without a mask, else a 32-bit copy with the mask
// as alpha. The copy is built once and kept in FAlpha, so changes to FBitmap or FMask after the
// first call do not show. The image keeps ownership of the result.
TBitmap& TnzoHtBitmapImage::DrawSource() {
  if (!FMask) return *FBitmap;
  if (FAlpha) return *FAlpha;
  const int W = FBitmap->Width(), H = FBitmap->Height();
  auto A = std::make_unique<TBitmap>(W, H, pf32bit);
  const int MW = FMask->Width(), MH = FMask->Height();
  for (int Y = 0; Y < H; ++Y) {
    const uint8_t* S = FBitmap->ScanLine(Y);
    const uint8_t* M = Y < MH ? FMask->ScanLine(Y) : nullptr;
    uint8_t* D = A->ScanLine(Y);
    for (int X = 0; X < W; ++X) {
      uint8_t P[4];
      ReadBgra(*FBitmap, S, X, Y, P);
      // Pixels beyond the mask's edges keep their own alpha. The colour stays under alpha 0.
      if (M && X < MW && MaskWhite(*FMask, M, X)) P[3] = 0;
      std::memcpy(D + X * 4, P, 4);
    }
  }
  FAlpha = std::move(A);
  return *FAlpha;
}

void TnzoHtBitmapImage::Draw(TCanvas& Canvas, int X, int Y, int W, int H) {
  if (W < 1 || H < 1 || !HasExtent()) return;
  try {
    Canvas.StretchDraw(Rect(X, Y, Clamp(int64_t(X) + W), Clamp(int64_t(Y) + H)), DrawSource());
  } catch (...) {
  }
}

void TnzoHtBitmapImage::Print(TCanvas& Canvas, int X, int Y, int W, int H, TColor BgColor) {
  if (W < 1 || H < 1 || !HasExtent()) return;
  // Three ways: a mask on a bitmap without alpha prints through a clip region, a bitmap with alpha
  // (or a mask whose mode is itrNone) is blended by Draw, and an opaque one goes out as a plain
  // 24-bit block.
  if (Transp != itrNone && FMask && FBitmap->PixelFormat() != pf32bit)
    PrintTransparentBitmap3(Canvas, X, Y, W, H, FBitmap, FMask, 0, FBitmap->Height());
  else if (SeeThrough())
    Draw(Canvas, X, Y, W, H);  // alpha prints on every canvas here
  else
    PrintBitmap(Canvas, X, Y, W, H, FBitmap);
}

void TnzoHtBitmapImage::Unstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX,
                                    int SrcY, bool FillBackground) {
  if (W < 1 || H < 1) return;
  try {
    if (FillBackground)
      Canvas.FillRect(Rect(X, Y, Clamp(int64_t(X) + W), Clamp(int64_t(Y) + H)));
    SrcX = std::max(SrcX, 0);
    SrcY = std::max(SrcY, 0);
    // What is left of the picture right of SrcX: a width of 80 with SrcX = 30 and W = 100 copies
    // 50 columns. The remaining 50 show the background if it was filled above.
    const int CW = int(std::min<int64_t>(W, int64_t(FBitmap->Width()) - SrcX));
    const int CH = int(std::min<int64_t>(H, int64_t(FBitmap->Height()) - SrcY));
    if (CW < 1 || CH < 1) return;
    if (!SeeThrough())
      BitBlt(Canvas.Handle(), X, Y, CW, CH, FBitmap->Canvas().Handle(), SrcX, SrcY, SRCCOPY);
    else
      AlphaBlend(Canvas.Handle(), X, Y, CW, CH, DrawSource(), SrcX, SrcY, CW, CH);
  } catch (...) {
  }
}

void TnzoHtBitmapImage::DrawUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX,
                                        int SrcY, bool FillBackground) {
  Unstretched(Canvas, X, Y, W, H, SrcX, SrcY, FillBackground);
}

void TnzoHtBitmapImage::PrintUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX,
                                         int SrcY, bool FillBackground) {
  Unstretched(Canvas, X, Y, W, H, SrcX, SrcY, FillBackground);
}

bool TnzoHtBitmapImage::SaveToStream(TStream& Stream) {
  if (!HasExtent()) return false;
  try {
    TBitmap& B = DrawSource();
    TnzoPixelBlock P;
    P.Width = B.Width();
    P.Height = B.Height();
    P.Data.resize(size_t(P.Width) * P.Height * 4);
    for (int Y = 0; Y < P.Height; ++Y) {
      const uint8_t* S = B.ScanLine(Y);
      for (int X = 0; X < P.Width; ++X) ReadBgra(B, S, X, Y, P.Row(Y) + X * 4);
    }
    std::string Bytes = EncodePng(P);
    if (Bytes.empty()) return false;
    return Stream.Write(Bytes.data(), int64_t(Bytes.size())) == int64_t(Bytes.size());
  } catch (...) {
    return false;
  }
}

// ---- graphic images ------------------------------------------------------------------------

TnzoHtGraphicImage::TnzoHtGraphicImage(std::unique_ptr<TnzoGraphic> AGraphic)
    : TnzoHtImage(itrNone), FGraphic(std::move(AGraphic)) {
  if (!FGraphic) throw EInvalidImage("TnzoHtGraphicImage requires a graphic");
}

TnzoHtGraphicImage::~TnzoHtGraphicImage() = default;

void TnzoHtGraphicImage::MakeImage() {
  if (FImageTried) return;
  // Set before the work, so a picture that cannot be converted is tried once and then stays
  // without a bitmap.
  FImageTried = true;
  const TnzoPixelBlock* P = FGraphic->Pixels();
  if (!P || P->Empty() || P->Width > MaxBitmapSide || P->Height > MaxBitmapSide) return;
  try {
    const int W = P->Width, H = P->Height;
    auto A = std::make_unique<TBitmap>(W, H, pf24bit);
    std::unique_ptr<TBitmap> M;
    if (FGraphic->Transparent()) M = std::make_unique<TBitmap>(W, H, pf1bit);
    for (int Y = 0; Y < H; ++Y) {
      const uint8_t* S = P->Row(Y);
      uint8_t* D = A->ScanLine(Y);
      uint8_t* MR = M ? M->ScanLine(Y) : nullptr;
      if (MR) std::memset(MR, 0, size_t(M->BytesPerLine()));
      for (int X = 0; X < W; ++X) {
        const unsigned Al = S[X * 4 + 3];
        // The colour is weighted by alpha, as if laid on black, with rounding: 200 at alpha 128
        // gives (25600 + 127) / 255 = 100.
        for (int C = 0; C < 3; ++C) D[X * 3 + C] = uint8_t((S[X * 4 + C] * Al + 127) / 255);
        // The mask has one bit, so it hides fully transparent pixels; half transparent ones stay
        // as their darkened colour.
        if (MR && Al == 0) MR[X >> 3] |= uint8_t(0x80 >> (X & 7));
      }
    }
    FImage = std::make_unique<TnzoHtBitmapImage>(std::move(A), std::move(M),
                                                 FGraphic->Transparent() ? itrLLCorner : itrNone);
  } catch (...) {
    FImage.reset();
  }
}

// The bitmap belongs to FImage and is built at the first request; null means the conversion failed
// or the picture is empty or too large.
TBitmap* TnzoHtGraphicImage::GetBitmap() {
  MakeImage();
  return FImage ? FImage->GetBitmap() : nullptr;
}

TBitmap* TnzoHtGraphicImage::GetMask() {
  MakeImage();
  return FImage ? FImage->GetMask() : nullptr;
}

// Draws small tiles in blocks: a block of several tiles is assembled once in FTiled and then
// blended at block steps, so a tiny pattern on a large area needs far fewer blends.
void TnzoHtGraphicImage::DrawTiled(TCanvas& Canvas, int XStart, int YStart, int XEnd, int YEnd,
                                   int W, int H) {
  const TnzoPixelBlock* P = FGraphic->Pixels();
  if (W < 1 || H < 1 || XStart >= XEnd || YStart >= YEnd || !HasExtent()) return;
  int64_t X0 = XStart, Y0 = YStart, X1 = XEnd, Y1 = YEnd;
  TRect Box;
  if (ClipBox(Canvas, Box)) {
    X0 = FirstTile(XStart, W, Box.Left);
    Y0 = FirstTile(YStart, H, Box.Top);
    X1 = std::min<int64_t>(X1, Box.Right);
    Y1 = std::min<int64_t>(Y1, Box.Bottom);
  }
  if (X0 >= X1 || Y0 >= Y1) return;
  const int64_t NX = (X1 - X0 + W - 1) / W, NY = (Y1 - Y0 + H - 1) / H;
  // The block is copied pixel for pixel, so it serves tiles of the picture's own size; scaled
  // tiles and counts up to 16 take the plain loop.
  if (!P || P->Empty() || P->Width != W || P->Height != H || NX * NY <= 16) {
    TnzoHtImage::DrawTiled(Canvas, XStart, YStart, XEnd, YEnd, W, H);
    return;
  }
  constexpr int Side = 256;  // the repeated block is at most about this wide and high
  // Whole tiles up to 256 pixels: 30-pixel tiles give 8, a block 240 wide. For a tile wider than
  // 256 the division gives 0 and max makes it 1.
  const int KX = int(std::min<int64_t>(NX, std::max(1, Side / W)));
  const int KY = int(std::min<int64_t>(NY, std::max(1, Side / H)));
  const int TW = KX * W, TH = KY * H;
  // W and H equal the picture's size here, so a block of the same size has the same content and
  // the stored one is reused.
  if (FTiled.Width != TW || FTiled.Height != TH) {
    if (!FTiled.Allocate(TW, TH)) {
      TnzoHtImage::DrawTiled(Canvas, XStart, YStart, XEnd, YEnd, W, H);
      return;
    }
    for (int Y = 0; Y < TH; ++Y) {
      const uint8_t* Src = P->Row(Y % H);
      uint8_t* Dst = FTiled.Row(Y);
      for (int K = 0; K < KX; ++K) std::memcpy(Dst + size_t(K) * W * 4, Src, size_t(W) * 4);
    }
  }
  // Exactly the tiles the picture itself would cover.
  HDC DC = Canvas.Handle();
  TSavedDC Saved(DC);
  // Blocks may run past the last tile, so the clip ends on a tile edge: from 0 to 100 with
  // 30-pixel tiles it ends at 120, where the base loop would end too.
  IntersectClipRect(DC, XStart, YStart, Clamp(XStart + ((int64_t(XEnd) - XStart + W - 1) / W) * W),
                    Clamp(YStart + ((int64_t(YEnd) - YStart + H - 1) / H) * H));
  for (int64_t Y = Y0; Y < Y1; Y += TH)
    for (int64_t X = X0; X < X1; X += TW)
      DrawAlphaPixels(DC, Rect(int(X), int(Y), Clamp(X + TW), Clamp(Y + TH)), FTiled.Data.data(),
                      TW, TH);
}

// ---- picture-store images ------------------------------------------------------------------

TnzoCachedGraphicImage::TnzoCachedGraphicImage(InzoCachedGraphic* ACachedGraphic,
                                               TnzoCachedGraphicType CacheType)
    : TnzoHtImage(itrNone), FCachedGraphic(ACachedGraphic), FCacheType(CacheType) {}

TGraphic* TnzoCachedGraphicImage::GetGraphic() {
  // A graphic held by the picture store takes precedence over the image's own; both may be absent,
  // and the size is then 0 by 0.
  if (FCachedGraphic) return FCachedGraphic->Graphic();
  return FGraphic.get();
}

int TnzoCachedGraphicImage::GetImageWidth() {
  TGraphic* G = GetGraphic();
  return G ? G->Width() : 0;
}

int TnzoCachedGraphicImage::GetImageHeight() {
  TGraphic* G = GetGraphic();
  return G ? G->Height() : 0;
}

bool TnzoCachedGraphicImage::SaveToStream(TStream& Stream) {
  return TnzoHtImage::SaveToStream(Stream);
}

// ---- loading -------------------------------------------------------------------------------

std::unique_ptr<TnzoHtImage> TnzoHtImageLoader::LoadImageFromStream(TStream* Stream,
                                                                    ThtImageTransparency) {
  // The transparency comes from the picture format itself.
  if (!Stream) return nullptr;
  try {
    const TnzoGraphicFormat* F = GetGraphicFormats().FindByFormat(*Stream, {gcRead});
    if (!F) return nullptr;
    std::unique_ptr<TnzoGraphic> G = F->CreateFromStream(*Stream);
    if (!G || G->Width() < 1 || G->Height() < 1) return nullptr;
    return std::make_unique<TnzoHtGraphicImage>(std::move(G));
  } catch (...) {
    return nullptr;  // undecodable data gives no image
  }
}

TnzoHtImageLoader& ImageLoader() {
  static TnzoHtImageLoader Loader;
  return Loader;
}

std::unique_ptr<TnzoHtImage> LoadImageFromStream(TStream* Stream,
                                                 ThtImageTransparency Transparent) {
  return ImageLoader().LoadImageFromStream(Stream, Transparent);
}

// ---- built-in pictures ---------------------------------------------------------------------

namespace {

using TPixelFn = TColor (*)(int X, int Y);

std::unique_ptr<TBitmap> Paint16(TPixelFn Fn) {
  auto B = std::make_unique<TBitmap>(16, 16, pf24bit);
  for (int Y = 0; Y < 16; ++Y) {
    uint8_t* D = B->ScanLine(Y);
    for (int X = 0; X < 16; ++X) {
      TColor C = Fn(X, Y);
      D[X * 3] = uint8_t(GetBValue(C)), D[X * 3 + 1] = uint8_t(GetGValue(C)),
      D[X * 3 + 2] = uint8_t(GetRValue(C));
    }
  }
  return B;
}

// A framed little landscape: grey frame, sky, sun and a green hill.
TColor PlaceholderPixel(int X, int Y) {
  if (X == 0 || Y == 0) return RGBColor(255, 255, 255);
  if (X == 15 || Y == 15) return RGBColor(128, 128, 128);
  if (X == 1 || Y == 1 || X == 14 || Y == 14) return RGBColor(192, 192, 192);
  const int DX = X - 10, DY = Y - 5;
  if (DX * DX + DY * DY <= 4) return RGBColor(255, 224, 0);
  // The hill is a parabola with its top at X = 6 in row 9; at X = 12 it begins 36 / 12 = 3 rows
  // lower, in row 12.
  const int HillTop = 9 + (X - 6) * (X - 6) / 12;
  if (Y >= HillTop) return RGBColor(0, 160, 64);
  return RGBColor(128, 192, 255);
}

// The page shape of the broken-picture sign: inside it the mask is black.
bool OnErrorPage(int X, int Y) {
  if (X < 2 || X > 13 || Y < 1 || Y > 14) return false;
  // The cut runs diagonally: row 1 ends at X = 9, row 3 at X = 11, and from row 5 on the full
  // width to 13 remains.
  return !(X - 9 > Y - 1);  // the folded top-right corner is cut off
}

// A white page with a grey outline and a folded corner, crossed out in red; black outside.
TColor ErrorPixel(int X, int Y) {
  if (!OnErrorPage(X, Y)) return clBlack;
  const bool Edge = X == 2 || X == 13 || Y == 1 || Y == 14 || X - 9 == Y - 1;
  if (X >= 9 && Y <= 5 && X - 9 <= Y - 1 && (X == 9 || Y == 5)) return RGBColor(128, 128, 128);
  if (Edge) return RGBColor(128, 128, 128);
  // One stroke is Y = X + 1, from (4, 5) to (11, 12); the other is X + Y = 14.
  if ((X - 3 == Y - 4 || X - 3 == 11 - Y) && X >= 4 && X <= 11 && Y >= 5 && Y <= 12)
    return RGBColor(224, 0, 0);
  return RGBColor(255, 255, 255);
}

TColor ErrorMaskPixel(int X, int Y) { return OnErrorPage(X, Y) ? clBlack : clWhite; }

}  // namespace

TBitmap& DefBitMap() {
  static std::unique_ptr<TBitmap> B = Paint16(PlaceholderPixel);
  return *B;
}

TBitmap& ErrorBitMap() {
  static std::unique_ptr<TBitmap> B = Paint16(ErrorPixel);
  return *B;
}

TBitmap& ErrorBitmapMask() {
  static std::unique_ptr<TBitmap> B = [] {
    auto M = Paint16(ErrorMaskPixel);
    M->SetPixelFormat(pf1bit);
    return M;
  }();
  return *B;
}

TnzoHtImage* DefImage() {
  static TnzoHtBitmapImage Image(&DefBitMap(), nullptr, itrNone, false, false);
  return &Image;
}

TnzoHtImage* ErrorImage() {
  // The mode must differ from itrNone, or Print would not use the mask as a clip region. Neither
  // bitmap is owned: their static holders free them.
  static TnzoHtBitmapImage Image(&ErrorBitMap(), &ErrorBitmapMask(), itrLLCorner, false, false);
  return &Image;
}

// ---- free drawing routines -----------------------------------------------------------------

void DrawBackground(TCanvas& Canvas, const TRect& ARect, int XStart, int YStart, int XLast,
                    int YLast, TnzoHtImage* Image, int BW, int BH, TColor BGColor) {
  HDC DC = Canvas.Handle();
  // Brush and colours are put back after the catch block, so a paint that fails leaves these
  // canvas settings as they were.
  TBrush Saved;
  Saved.Assign(Canvas.Brush());
  TColor OldText = SetTextColor(DC, clBlack);
  TColor OldBk = SetBkColor(DC, clWhite);
  try {
    Canvas.Brush().Color = ColorToRGB(BGColor);
    Canvas.Brush().Style = bsSolid;
    Canvas.FillRect(ARect);
    if (Image && BW > 0 && BH > 0) {
      TSavedDC Saved(DC);
      // DrawTiled may run past XLast and YLast with its last tiles; the clip holds them inside
      // ARect.
      IntersectClipRect(DC, ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
      Image->DrawTiled(Canvas, XStart, YStart, XLast, YLast, BW, BH);
    }
  } catch (...) {
    // A background that fails to paint is left out.
  }
  Canvas.Brush().Assign(Saved);
  SetTextColor(DC, OldText);
  SetBkColor(DC, OldBk);
}

std::unique_ptr<TBitmap> EnlargeImage(TBitmap& Bitmap, int W, int H) {
  const int BW = Bitmap.Width(), BH = Bitmap.Height();
  if (BW < 1 || BH < 1) return nullptr;
  // A side of one pixel grows to W or H, within 1 to 100: a 1 by 40 bitmap with W = 300 becomes
  // 100 by 40. Longer sides keep their length, so the result may be a plain copy.
  const int NW = BW == 1 ? std::clamp(W, 1, 100) : BW;
  const int NH = BH == 1 ? std::clamp(H, 1, 100) : BH;
  const TPixelFormat F = Bitmap.PixelFormat();
  // Pixels are repeated, not filtered, so edges keep their colour and their alpha.
  const TPixelFormat Work = F == pf32bit ? pf32bit : pf24bit;
  const int BPP = Work == pf32bit ? 4 : 3;
  auto R = std::make_unique<TBitmap>(NW, NH, Work);
  std::vector<uint8_t> Line(size_t(NW) * BPP);
  for (int Y = 0; Y < NH; ++Y) {
    const int SY = BH == 1 ? 0 : Y;
    const uint8_t* S = Bitmap.ScanLine(SY);
    for (int X = 0; X < NW; ++X) {
      const int SX = BW == 1 ? 0 : X;
      uint8_t P[4];
      if (F == pf1bit) {
        const bool White = (S[SX >> 3] >> (7 - (SX & 7))) & 1;
        P[0] = P[1] = P[2] = White ? 255 : 0;
        P[3] = 255;
      } else {
        ReadBgra(Bitmap, S, SX, SY, P);
      }
      std::memcpy(&Line[size_t(X) * BPP], P, size_t(BPP));
    }
    std::memcpy(R->ScanLine(Y), Line.data(), Line.size());
  }
  // A monochrome source is worked on in 24 bits and turned back here, so an enlarged mask is still
  // read bit by bit.
  if (F == pf1bit) R->SetPixelFormat(pf1bit);
  return R;
}

void PrintBitmap(TCanvas& Canvas, int X, int Y, int W, int H, TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Width() < 1 || Bitmap->Height() < 1 || W == 0 || H == 0) return;
  try {
    const int BW = Bitmap->Width(), BH = Bitmap->Height();
    TBitmapInfoHeader Info;
    Info.biWidth = BW;
    Info.biHeight = BH;  // rows from the bottom
    Info.biBitCount = 24;
    const int Stride = DibStride(BW, 24);
    std::vector<uint8_t> Bits(size_t(Stride) * BH, 0);
    for (int Row = 0; Row < BH; ++Row) {
      const uint8_t* S = Bitmap->ScanLine(Row);
      // A positive biHeight means rows from the bottom up, so row 0 of 10 goes to offset 9 *
      // Stride. Rows are padded to four bytes: 5 pixels take 15 bytes and a stride of 16.
      uint8_t* D = Bits.data() + size_t(BH - 1 - Row) * Stride;
      for (int C = 0; C < BW; ++C) {
        uint8_t P[4];
        if (Bitmap->PixelFormat() == pf1bit) {
          const bool White = (S[C >> 3] >> (7 - (C & 7))) & 1;
          P[0] = P[1] = P[2] = White ? 255 : 0;
        } else {
          ReadBgra(*Bitmap, S, C, Row, P);
        }
        std::memcpy(D + C * 3, P, 3);
      }
    }
    StretchDIBits(Canvas.Handle(), X, Y, W, H, 0, 0, BW, BH, Bits.data(), Info, DIB_RGB_COLORS,
                  SRCCOPY);
  } catch (...) {
  }
}

// Prints HI rows of a masked picture, from row YI on, normally without blending. Runs of visible
// pixels become rectangles, these become a clip region, and the picture is printed through it by
// PrintBitmap.
void PrintTransparentBitmap3(TCanvas& Canvas, int X, int Y, int NewW, int NewH, TBitmap* Bitmap,
                             TBitmap* Mask, int YI, int HI) {
  if (!Bitmap || !Mask || Mask->Width() < 1 || Mask->Height() < 1 || HI <= 0) return;
  if (Bitmap->Width() < 1 || NewW == 0 || NewH == 0) return;
  try {
    YI = std::max(YI, 0);
    HI = std::min({HI, Bitmap->Height() - YI, Mask->Height() - YI});
    if (HI <= 0) return;
    const int W = Bitmap->Width(), MW = Mask->Width();
    // The picture ORed into the mask: transparent pixels become white.
    TBitmap Combined(W, HI, pf24bit);
    std::vector<TRect> Rects;
    bool TooMany = false;
    for (int Row = 0; Row < HI; ++Row) {
      const uint8_t* S = Bitmap->ScanLineRead(YI + Row);  // may be a shared built-in picture
      const uint8_t* M = Mask->ScanLineRead(YI + Row);
      uint8_t* D = Combined.ScanLine(Row);
      int RunStart = -1;
      // One step past the last column, where White stays true, closes a run that reaches the right
      // edge.
      for (int C = 0; C <= W; ++C) {
        bool White = true;
        if (C < W) {
          uint8_t P[4];
          ReadBgra(*Bitmap, S, C, YI + Row, P);
          if (C < MW && MaskWhite(*Mask, M, C)) P[0] = P[1] = P[2] = 255;
          std::memcpy(D + C * 3, P, 3);
          // On the clip path, white pixels of the picture itself get no rectangle either, so they
          // are left unpainted like transparent ones.
          White = P[0] == 255 && P[1] == 255 && P[2] == 255;
        }
        if (!White && RunStart < 0) RunStart = C;
        if (White && RunStart >= 0) {
          // Past the limit no rectangles are collected, but the loop goes on because Combined is
          // still needed for the alpha drawing.
          if (Rects.size() >= MaxClipRects) TooMany = true;
          if (!TooMany) {
            // Both ends use the same scaling, so neighbours meet without a gap: with W = 10 and
            // NewW = 25 a run from 2 to 4 covers 5 to 10, and one beginning at 4 begins at 10.
            TPoint P[2] = {
                {Clamp(X + int64_t(RunStart) * NewW / W), Clamp(Y + int64_t(Row) * NewH / HI)},
                {Clamp(X + int64_t(C) * NewW / W), Clamp(Y + int64_t(Row + 1) * NewH / HI)}};
            // Clip regions are in device units, unlike the drawing coordinates. The mapping may
            // turn an axis round, hence the min and max after it.
            LPtoDP(Canvas.Handle(), P, 2);
            TRect R{std::min(P[0].X, P[1].X), std::min(P[0].Y, P[1].Y),
                    std::max(P[0].X, P[1].X), std::max(P[0].Y, P[1].Y)};
            if (R.Right > R.Left && R.Bottom > R.Top) Rects.push_back(R);
          }
          RunStart = -1;
        }
      }
    }
    HDC DC = Canvas.Handle();
    if (TooMany) {
      // Too detailed for a clip region: draw with the mask as alpha.
      TBitmap Part(W, HI, pf32bit);
      for (int Row = 0; Row < HI; ++Row) {
        const uint8_t* S = Combined.ScanLine(Row);
        const uint8_t* M = Mask->ScanLine(YI + Row);
        uint8_t* PD = Part.ScanLine(Row);
        for (int C = 0; C < W; ++C) {
          std::memcpy(PD + C * 4, S + C * 3, 3);
          PD[C * 4 + 3] = (C < MW && MaskWhite(*Mask, M, C)) ? 0 : 255;
        }
      }
      Canvas.StretchDraw(Rect(X, Y, Clamp(int64_t(X) + NewW), Clamp(int64_t(Y) + NewH)), Part);
      return;
    }
    if (Rects.empty()) return;
    HRGN Rgn = ExtCreateRegion(Rects);
    HRGN Old = CreateRectRgn(0, 0, 0, 0);
    const bool HadClip = GetClipRgn(DC, Old) == 1;
    // The old clip still holds: the new region is cut down to it.
    if (HadClip) CombineRgn(Rgn, Rgn, Old, RGN_AND);
    SelectClipRgn(DC, Rgn);
    PrintBitmap(Canvas, X, Y, NewW, NewH, &Combined);
    // Null removes the clip when there was none before. Selecting copies the region, so both
    // handles can be deleted afterwards.
    SelectClipRgn(DC, HadClip ? Old : nullptr);
    DeleteObject(Rgn);
    DeleteObject(Old);
  } catch (...) {
  }
}

// ---- cache keys -----------------------------------------------------------------------------

htString CanonicalImageKey(const htString& Name, const TResourcePolicy& Policy) {
  htString Scheme, Specific;
  SplitScheme(Name, Scheme, Specific);
  // Names with another scheme, such as http, give an empty key, as do files the policy refuses.
  if (!Scheme.empty() && Scheme != u"file") return htString();
  std::string Canonical;
  if (!Policy.MayRead(Scheme.empty() ? Name : HTMLToPath(Name), &Canonical) || Canonical.empty())
    return htString();
  // The prefix keeps file keys apart from the "md5:" keys in the same map of the image cache.
  return u"file:" + Utf8ToHt(Canonical);
}

}  // namespace pagivo
