#include "resources/image_cache.h"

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
