// Images: the wrappers the engine draws pictures through (bitmaps with an optional mask,
// graphics of the host's picture formats, pictures of the host's picture store), the loader
// that turns a byte stream into an image, the built-in placeholder and broken-picture images,
// and the drawing routines for backgrounds, tiling and printing with transparency.
//
// Transparency: decoded pictures keep their alpha and draw with it on every canvas (bitmaps,
// recordings, PDF pages). Bitmap images with a monochrome mask (white = transparent) draw
// through an alpha copy made from the mask, so the mask means the same on every canvas.
//
// A picture with a side below 1 pixel is treated as absent: it is never loaded, tiled, scaled
// or drawn.
#pragma once

#include <cstdint>
#include <memory>

#include "common/colors.h"
#include "common/streams.h"
#include "common/types.h"
#include "host/cached_pictures.h"
#include "host/picture_formats.h"
#include "platform/bitmap.h"
#include "style/style_types.h"

namespace pagivo {

enum ThtImageTransparency { itrNone, itrIntrinsic, itrLLCorner };

// Anything a cache holds.
class ThtCachable {
 public:
  virtual ~ThtCachable() = default;
};

class TnzoHtBitmapImage;

// A picture with a use count in the current document.
class TnzoHtImage : public ThtCachable {
 public:
  explicit TnzoHtImage(ThtImageTransparency Tr = itrNone) : Transp(Tr) {}
  TnzoHtImage(const TnzoHtImage&) = delete;
  TnzoHtImage& operator=(const TnzoHtImage&) = delete;

  // The picture as a bitmap and its monochrome mask (white = transparent); nullptr when the
  // image has none.
  virtual TBitmap* GetBitmap() { return nullptr; }
  virtual TGraphic* GetGraphic() { return nullptr; }
  virtual int GetImageHeight() = 0;
  virtual int GetImageWidth() = 0;
  virtual TBitmap* GetMask() { return nullptr; }

  // Builds one DstW x DstH picture holding every tile of a background placed and repeated as
  // PRec says (into TiledImage, made or remade as needed). NoMask tells that the tiled picture
  // covers the whole area opaquely. With a side of 0 (or a picture without extent) TiledImage
  // is freed and NoMask set; when the area is too large to hold, TiledImage stays empty.
  virtual void TileImage(const PtPositionRec& PRec, int DstW, int DstH,
                         std::unique_ptr<TnzoHtImage>& TiledImage, bool& NoMask);
  // The same with each tile TileW x TileH pixels, the picture scaled into it (a CSS
  // background-size); a side of 0 or less keeps the picture's own.
  void TileImageSized(const PtPositionRec& PRec, int DstW, int DstH, int TileW, int TileH,
                      std::unique_ptr<TnzoHtImage>& TiledImage, bool& NoMask);
  // The picture scaled into (X, Y, X + W, Y + H), with its transparency.
  virtual void Draw(TCanvas& Canvas, int X, int Y, int W, int H);
  // The same for printing (smooth scaling); BgColor is the colour behind the picture.
  virtual void Print(TCanvas& Canvas, int X, int Y, int W, int H, TColor BgColor);
  // Tiles from (XStart, YStart) while below (XEnd, YEnd) in steps of W and H; only the tiles
  // inside the canvas's clip box are drawn.
  virtual void DrawTiled(TCanvas& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W,
                         int H);
  // W x H pixels of the picture at its own size from (SrcX, SrcY) to (X, Y); with
  // FillBackground the area is first filled with the canvas's brush.
  virtual void DrawUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                               bool FillBackground);
  virtual void PrintUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                                bool FillBackground);
  // The picture in its own file format; false when nothing could be written.
  virtual bool SaveToStream(TStream& Stream);

  TBitmap* Bitmap() { return GetBitmap(); }
  TBitmap* Mask() { return GetMask(); }
  TGraphic* Graphic() { return GetGraphic(); }
  int Width() { return GetImageWidth(); }
  int Height() { return GetImageHeight(); }
  // Both sides at least one pixel.
  bool HasExtent() { return GetImageWidth() >= 1 && GetImageHeight() >= 1; }

  void AddRef() { ++FRefCount; }
  void ClearRef() { FRefCount = 0; }
  bool IsUsed() const { return FRefCount > 0; }
  int RefCount() const { return FRefCount; }
  bool IsInternal() const { return FIsInternal; }
  void SetIsInternal(bool V) { FIsInternal = V; }
  int Index() const { return FIndex; }
  void SetIndex(int V) { FIndex = V; }

  // A copy whose width becomes min(100, W) when the picture is 1 pixel wide and whose height
  // becomes min(100, H) when it is 1 pixel high, the picture stretched over it; nullptr for a
  // picture without extent.
  std::unique_ptr<TnzoHtImage> EnlargeImage(int W, int H);

  ThtImageTransparency Transp;

 protected:
  // Hands the graphic to its format's drawing (or stretches a plain bitmap), failures ignored.
  void DoBaseDraw(TCanvas& Canvas, int X, int Y, int W, int H, TnzoDrawProperties Props,
                  TnzoDrawQuality Quality);
  // The picture unscaled with its top left at (X - SrcX, Y - SrcY), clipped to (X, Y, W, H).
  void DoBaseDrawUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                             bool FillBackground, TnzoDrawQuality Quality);

  int FIndex = -1;
  int FRefCount = 0;
  bool FIsInternal = false;
};

// A bitmap and an optional monochrome mask (white = transparent).
class TnzoHtBitmapImage : public TnzoHtImage {
 public:
  // Each raises EInvalidImage with "TnzoHtBitmapImage requires an image" without a bitmap.
  // The bitmap and mask as given (both owned). A pf32bit bitmap draws with its alpha.
  TnzoHtBitmapImage(std::unique_ptr<TBitmap> AImage, ThtImageTransparency Tr);
  TnzoHtBitmapImage(std::unique_ptr<TBitmap> AImage, std::unique_ptr<TBitmap> AMask,
                    ThtImageTransparency Tr);
  // The bitmap and mask as given, owned as the flags say.
  TnzoHtBitmapImage(TBitmap* AImage, TBitmap* AMask, ThtImageTransparency Tr, bool AOwnsBitmap,
                    bool AOwnsMask);
  // Builds the mask from the bitmap: itrIntrinsic makes Color transparent, itrLLCorner the
  // colour of the bottom-left pixel, itrNone gives no mask.
  TnzoHtBitmapImage(TBitmap* AImage, ThtImageTransparency Tr, TColor Color, bool AOwnsBitmap);
  ~TnzoHtBitmapImage() override;

  TBitmap* GetBitmap() override { return FBitmap; }
  TGraphic* GetGraphic() override { return FBitmap; }
  TBitmap* GetMask() override { return FMask; }
  int GetImageWidth() override { return FBitmap->Width(); }
  int GetImageHeight() override { return FBitmap->Height(); }
  void Draw(TCanvas& Canvas, int X, int Y, int W, int H) override;
  void Print(TCanvas& Canvas, int X, int Y, int W, int H, TColor BgColor) override;
  void DrawUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                       bool FillBackground) override;
  void PrintUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                        bool FillBackground) override;
  bool SaveToStream(TStream& Stream) override;

  bool OwnsBitmap() const { return FOwnsBitmap; }
  bool OwnsMask() const { return FOwnsMask; }
  // Whether drawing shows anything behind the picture (a mask, a transparency or alpha).
  bool SeeThrough() const;

 private:
  // What drawing uses: the bitmap itself, or its alpha copy made from the mask.
  TBitmap& DrawSource();
  void Unstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                   bool FillBackground);

  TBitmap* FBitmap = nullptr;
  TBitmap* FMask = nullptr;
  bool FOwnsBitmap = true;
  bool FOwnsMask = true;
  std::unique_ptr<TBitmap> FAlpha;  // the bitmap with the mask as alpha, made on first need
};

// Any graphic of the host's picture formats; drawn with its own transparency.
class TnzoHtGraphicImage : public TnzoHtImage {
 public:
  // Raises EInvalidImage without a graphic.
  explicit TnzoHtGraphicImage(std::unique_ptr<TnzoGraphic> AGraphic);
  ~TnzoHtGraphicImage() override;

  TGraphic* GetGraphic() override { return FGraphic.get(); }
  TnzoGraphic* NzoGraphic() { return FGraphic.get(); }
  // The picture over black, and the mask white where it is fully transparent; made once.
  TBitmap* GetBitmap() override;
  TBitmap* GetMask() override;
  int GetImageWidth() override { return FGraphic->Width(); }
  int GetImageHeight() override { return FGraphic->Height(); }
  // Small pictures drawn at their own size are first repeated into one larger block, so that
  // a tiny picture tiled over a page costs a few hundred draws, not one per tile.
  void DrawTiled(TCanvas& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W,
                 int H) override;

 private:
  void MakeImage();
  std::unique_ptr<TnzoGraphic> FGraphic;
  std::unique_ptr<TnzoHtBitmapImage> FImage;
  bool FImageTried = false;
  TnzoPixelBlock FTiled;  // the picture repeated kx x ky times, made on first need
};

// A picture of the host's picture store (the pictures of prepared pages).
class TnzoCachedGraphicImage : public TnzoHtImage {
 public:
  // The handle's picture of that kind; a null handle gives a placeholder until SetGraphic or
  // SetCachedGraphic gives it a picture.
  TnzoCachedGraphicImage(InzoCachedGraphic* ACachedGraphic, TnzoCachedGraphicType CacheType);
  TGraphic* GetGraphic() override;
  int GetImageWidth() override;
  int GetImageHeight() override;
  void SetCachedGraphic(InzoCachedGraphic* ACachedGraphic) { FCachedGraphic = ACachedGraphic; }
  void SetGraphic(std::shared_ptr<TGraphic> AGraphic) { FGraphic = std::move(AGraphic); }
  InzoCachedGraphic* CachedGraphic() const { return FCachedGraphic; }
  TnzoCachedGraphicType CacheType() const { return FCacheType; }
  bool SaveToStream(TStream& Stream) override;

 private:
  InzoCachedGraphic* FCachedGraphic;
  TnzoCachedGraphicType FCacheType;
  std::shared_ptr<TGraphic> FGraphic;
};

// The loader behind LoadImageFromStream.
class TnzoHtImageLoader {
 public:
  virtual ~TnzoHtImageLoader() = default;
  virtual std::unique_ptr<TnzoHtImage> LoadImageFromStream(TStream* Stream,
                                                           ThtImageTransparency Transparent);
};
// The process-wide loader.
TnzoHtImageLoader& ImageLoader();

// One decoded picture shown under several names: every call goes to the shared picture, the
// use count is this entry's own.
class TnzoHtSharedImage : public TnzoHtImage {
 public:
  explicit TnzoHtSharedImage(std::shared_ptr<TnzoHtImage> Picture)
      : TnzoHtImage(Picture->Transp), FPicture(std::move(Picture)) {}
  const std::shared_ptr<TnzoHtImage>& Shared() const { return FPicture; }

  TBitmap* GetBitmap() override { return FPicture->GetBitmap(); }
  TGraphic* GetGraphic() override { return FPicture->GetGraphic(); }
  int GetImageHeight() override { return FPicture->GetImageHeight(); }
  int GetImageWidth() override { return FPicture->GetImageWidth(); }
  TBitmap* GetMask() override { return FPicture->GetMask(); }
  void TileImage(const PtPositionRec& PRec, int DstW, int DstH, std::unique_ptr<TnzoHtImage>& TiledImage,
                 bool& NoMask) override {
    FPicture->TileImage(PRec, DstW, DstH, TiledImage, NoMask);
  }
  void Draw(TCanvas& Canvas, int X, int Y, int W, int H) override { FPicture->Draw(Canvas, X, Y, W, H); }
  void Print(TCanvas& Canvas, int X, int Y, int W, int H, TColor BgColor) override {
    FPicture->Print(Canvas, X, Y, W, H, BgColor);
  }
  void DrawTiled(TCanvas& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W, int H) override {
    FPicture->DrawTiled(Canvas, XStart, YStart, XEnd, YEnd, W, H);
  }
  void DrawUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                       bool FillBackground) override {
    FPicture->DrawUnstretched(Canvas, X, Y, W, H, SrcX, SrcY, FillBackground);
  }
  void PrintUnstretched(TCanvas& Canvas, int X, int Y, int W, int H, int SrcX, int SrcY,
                        bool FillBackground) override {
    FPicture->PrintUnstretched(Canvas, X, Y, W, H, SrcX, SrcY, FillBackground);
  }
  bool SaveToStream(TStream& Stream) override { return FPicture->SaveToStream(Stream); }

 private:
  std::shared_ptr<TnzoHtImage> FPicture;
};

class TResourcePolicy;
// The cache key of a picture file: "file:" and the canonical path of the file the expanded
// name Name reads under Policy, so that every spelling of one file's name ("a.png",
// "./a.png", "sub/../a.png", a link) finds the one decoded picture. Empty when Name is no
// file name or names no file Policy lets the document read.
htString CanonicalImageKey(const htString& Name, const TResourcePolicy& Policy);

// The picture in Stream (from its position), or nullptr when the data is not a picture the
// host's formats recognise and decode (pictures over the pixel limit and pictures without
// extent included). Transparency comes from the picture format itself.
std::unique_ptr<TnzoHtImage> LoadImageFromStream(TStream* Stream,
                                                 ThtImageTransparency Transparent);

// The built-in 16 x 16 pictures: a small picture placeholder, a broken-picture sign and its
// mask (white = transparent).
TBitmap& DefBitMap();
TBitmap& ErrorBitMap();
TBitmap& ErrorBitmapMask();
// Shown while images are not shown or still to come (DefImage) and when an image could not
// be loaded (ErrorImage). Never freed while the process runs; never put in a cache.
TnzoHtImage* DefImage();
TnzoHtImage* ErrorImage();

// Fills ARect with BGColor, then tiles Image (when given) from (XStart, YStart) to
// (XLast, YLast) in steps of BW and BH, clipped to ARect.
void DrawBackground(TCanvas& Canvas, const TRect& ARect, int XStart, int YStart, int XLast,
                    int YLast, TnzoHtImage* Image, int BW, int BH, TColor BGColor);
// A copy of Bitmap 1-pixel sides enlarged to min(100, W) and min(100, H), the picture
// stretched over it; nullptr for a bitmap without extent.
std::unique_ptr<TBitmap> EnlargeImage(TBitmap& Bitmap, int W, int H);
// Bitmap stretched into (X, Y, W, H) as device-independent 24-bit pixels; errors swallowed.
void PrintBitmap(TCanvas& Canvas, int X, int Y, int W, int H, TBitmap* Bitmap);
// Rows [YI, YI + HI) of Bitmap printed into (X, Y, NewW, NewH) where Mask is black, by a clip
// region made from the picture's opaque pixels (for devices that cannot combine pixels);
// errors swallowed.
void PrintTransparentBitmap3(TCanvas& Canvas, int X, int Y, int NewW, int NewH, TBitmap* Bitmap,
                             TBitmap* Mask, int YI, int HI);

}  // namespace pagivo
