#include "resources/image_cache.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "common/colors.h"
#include "common/exceptions.h"

namespace pagivo {

// ---- style-sheet cache ----------------------------------------------------------------------

TMemoryStream* ThtCSSCache::AddStream(const htString& S, TStream& AStream) {
  auto* Obj = new ThtCSSObject;
  AStream.SetPosition(0);
  Obj->CSSStream.CopyFrom(AStream, 0);
  Obj->CSSStream.SetPosition(0);
  int I;
  if (FList.Find(S, I)) FList.Delete(I);
  FList.AddObject(S, Obj);
  return &Obj->CSSStream;
}

TMemoryStream* ThtCSSCache::GetStream(int I) const {
  auto* Obj = dynamic_cast<ThtCSSObject*>(FList.Objects(I));
  return Obj ? &Obj->CSSStream : nullptr;
}

// ---- images ---------------------------------------------------------------------------------

void TnzoHtImage::DrawTiled(TCanvas& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W,
                            int H) {
  if (W < 1 || H < 1) return;
  for (int Y = YStart; Y < YEnd; Y += H)
    for (int X = XStart; X < XEnd; X += W) Draw(Canvas, X, Y, W, H);
}

TnzoHtBitmapImage::TnzoHtBitmapImage(std::unique_ptr<TBitmap> AImage, ThtImageTransparency Tr)
    : TnzoHtImage(Tr), FBitmap(std::move(AImage)) {
  if (!FBitmap) throw EInvalidImage("TnzoHtBitmapImage requires an image");
}

void TnzoHtBitmapImage::Draw(TCanvas& Canvas, int X, int Y, int W, int H) {
  if (W < 1 || H < 1 || FBitmap->Width() < 1 || FBitmap->Height() < 1) return;
  Canvas.StretchDraw(Rect(X, Y, X + W, Y + H), *FBitmap);
}

// ---- image cache ----------------------------------------------------------------------------

int TnzoHtImageCache::AddObject(const htString& S, TnzoHtImage* AObject) {
  int R = FList.AddObject(S, AObject);
  if (OnCacheImageChanged) OnCacheImageChanged();
  return R;
}

TnzoHtImage* TnzoHtImageCache::GetImage(int I) const {
  return dynamic_cast<TnzoHtImage*>(FList.Objects(I));
}

void TnzoHtImageCache::Clear() {
  ThtCache::Clear();
  if (OnCacheImageChanged) OnCacheImageChanged();
}

void TnzoHtImageCache::ClearUnused() {
  for (int I = FList.Count() - 1; I >= 0; --I) {
    TnzoHtImage* Img = GetImage(I);
    if (Img && Img->IsUsed())
      Img->ClearRef();
    else
      FList.Delete(I);
  }
}

// ---- loading --------------------------------------------------------------------------------

TnzoHtGraphicImage::TnzoHtGraphicImage(std::unique_ptr<TnzoGraphic> AGraphic)
    : TnzoHtImage(itrNone), FGraphic(std::move(AGraphic)) {
  if (!FGraphic) throw EInvalidImage("TnzoHtGraphicImage requires a graphic");
}

void TnzoHtGraphicImage::Draw(TCanvas& Canvas, int X, int Y, int W, int H) {
  if (W < 1 || H < 1 || FGraphic->Width() < 1 || FGraphic->Height() < 1) return;
  FGraphic->Draw(Canvas, Rect(X, Y, X + W, Y + H));
}

void TnzoHtGraphicImage::DrawTiled(TCanvas& Canvas, int XStart, int YStart, int XEnd, int YEnd,
                                   int W, int H) {
  const TnzoPixelBlock* P = FGraphic->Pixels();
  if (W < 1 || H < 1 || XStart >= XEnd || YStart >= YEnd) return;
  const int64_t NX = (int64_t(XEnd) - XStart + W - 1) / W, NY = (int64_t(YEnd) - YStart + H - 1) / H;
  if (!P || P->Empty() || P->Width != W || P->Height != H || NX * NY <= 16) {
    TnzoHtImage::DrawTiled(Canvas, XStart, YStart, XEnd, YEnd, W, H);
    return;
  }
  constexpr int Side = 256;  // the repeated block is at most about this wide and high
  const int KX = int(std::min<int64_t>(NX, std::max(1, Side / W)));
  const int KY = int(std::min<int64_t>(NY, std::max(1, Side / H)));
  const int TW = KX * W, TH = KY * H;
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
  int Saved = SaveDC(DC);
  IntersectClipRect(DC, XStart, YStart, int(std::min<int64_t>(XStart + NX * W, INT32_MAX)),
                    int(std::min<int64_t>(YStart + NY * H, INT32_MAX)));
  for (int64_t Y = YStart; Y < YEnd; Y += TH)
    for (int64_t X = XStart; X < XEnd; X += TW)
      DrawAlphaPixels(DC, Rect(int(X), int(Y), int(X + TW), int(Y + TH)), FTiled.Data.data(), TW,
                      TH);
  RestoreDC(DC, Saved);
}

std::unique_ptr<TnzoHtImage> LoadImageFromStream(TStream* Stream,
                                                 ThtImageTransparency Transparent) {
  // The transparency comes from the picture format itself.
  if (!Stream) return nullptr;
  std::unique_ptr<TnzoGraphic> G = GetGraphicFormats().LoadFromStream(*Stream);
  if (!G || G->Width() < 1 || G->Height() < 1) return nullptr;
  return std::make_unique<TnzoHtGraphicImage>(std::move(G));
}

void DrawBackground(TCanvas& Canvas, const TRect& ARect, int XStart, int YStart, int XLast,
                    int YLast, TnzoHtImage* Image, int BW, int BH, TColor BGColor) {
  TBrush Saved;
  Saved.Assign(Canvas.Brush());
  Canvas.Brush().Color = ColorToRGB(BGColor);
  Canvas.Brush().Style = bsSolid;
  Canvas.FillRect(ARect);
  if (Image && BW > 0 && BH > 0) {
    int SavedDC = SaveDC(Canvas.Handle());
    IntersectClipRect(Canvas.Handle(), ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
    Image->DrawTiled(Canvas, XStart, YStart, XLast, YLast, BW, BH);
    RestoreDC(Canvas.Handle(), SavedDC);
  }
  Canvas.Brush().Assign(Saved);
}

}  // namespace pagivo
