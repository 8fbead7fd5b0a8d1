#include "resources/image_cache.h"

#include <cairo.h>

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

namespace {
struct TPngReader {
  const uint8_t* Data;
  size_t Size, Pos;
};

cairo_status_t ReadPng(void* Closure, unsigned char* Out, unsigned int Length) {
  auto* R = static_cast<TPngReader*>(Closure);
  if (R->Size - R->Pos < Length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(Out, R->Data + R->Pos, Length);
  R->Pos += Length;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::unique_ptr<TnzoHtImage> LoadImageFromStream(TStream* Stream,
                                                 ThtImageTransparency Transparent) {
  if (!Stream) return nullptr;
  std::string Bytes = Stream->ReadRest();
  static const char Sig[] = "\x89PNG\r\n\x1a\n";
  if (Bytes.size() < 8 || std::memcmp(Bytes.data(), Sig, 8) != 0) return nullptr;
  TPngReader R{reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), 0};
  cairo_surface_t* S = cairo_image_surface_create_from_png_stream(ReadPng, &R);
  if (cairo_surface_status(S) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(S);
    return nullptr;
  }
  int W = cairo_image_surface_get_width(S), H = cairo_image_surface_get_height(S);
  if (W < 1 || H < 1) {
    cairo_surface_destroy(S);
    return nullptr;
  }
  cairo_surface_flush(S);
  auto Bmp = std::make_unique<TBitmap>(W, H, pf32bit);
  const uint8_t* Src = cairo_image_surface_get_data(S);
  int Stride = cairo_image_surface_get_stride(S);
  bool HasAlpha = cairo_image_surface_get_format(S) == CAIRO_FORMAT_ARGB32;
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Dst = Bmp->ScanLine(Y);
    const uint32_t* Row = reinterpret_cast<const uint32_t*>(Src + Y * Stride);
    for (int X = 0; X < W; ++X) {
      uint32_t P = Row[X];
      unsigned A = HasAlpha ? (P >> 24) : 255;
      unsigned Rr = (P >> 16) & 255, G = (P >> 8) & 255, B = P & 255;
      if (A > 0 && A < 255) {  // cairo keeps premultiplied pixels
        Rr = Rr * 255 / A;
        G = G * 255 / A;
        B = B * 255 / A;
      }
      Dst[X * 4 + 0] = uint8_t(B);
      Dst[X * 4 + 1] = uint8_t(G);
      Dst[X * 4 + 2] = uint8_t(Rr);
      Dst[X * 4 + 3] = uint8_t(A);
    }
  }
  cairo_surface_destroy(S);
  return std::make_unique<TnzoHtBitmapImage>(std::move(Bmp), itrNone);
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
