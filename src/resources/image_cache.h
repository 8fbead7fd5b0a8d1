// Images, the keyed image cache and the cache of linked style sheets.
//
// This is a small first version: pictures are the host's graphics (any format its registry
// decodes) or bitmaps; the cache counts the uses of each image so that a new load keeps only
// what the latest document asked for.
#pragma once

#include <functional>
#include <memory>

#include "common/streams.h"
#include "common/string_list.h"
#include "common/types.h"
#include "host/picture_formats.h"
#include "platform/bitmap.h"

namespace pagivo {

enum ThtImageTransparency { itrNone, itrIntrinsic, itrLLCorner };

// Anything a cache holds.
class ThtCachable {
 public:
  virtual ~ThtCachable() = default;
};

// A sorted list (letter case ignored) of key -> object; it owns its objects.
class ThtCache {
 public:
  ThtCache() : FList(true, false, true) {}
  virtual ~ThtCache() = default;
  ThtCache(const ThtCache&) = delete;
  ThtCache& operator=(const ThtCache&) = delete;

  virtual void Clear() { FList.Clear(); }
  virtual void ClearUnused() { Clear(); }
  bool IsFound(const htString& S, int& Index) const { return FList.Find(S, Index); }
  int Count() const { return FList.Count(); }
  const htString& Strings(int I) const { return FList.Strings(I); }

 protected:
  TStringListT<ThtCachable> FList;
};

// One cached style sheet: a copy of its bytes.
class ThtCSSObject : public ThtCachable {
 public:
  TMemoryStream CSSStream;
};

class ThtCSSCache : public ThtCache {
 public:
  // Copies the whole of AStream (from its start) into a new entry under S; returns its stream.
  TMemoryStream* AddStream(const htString& S, TStream& AStream);
  TMemoryStream* GetStream(int I) const;
};

// A picture with a use count in the current document.
class TnzoHtImage : public ThtCachable {
 public:
  explicit TnzoHtImage(ThtImageTransparency Tr = itrNone) : Transp(Tr) {}
  virtual TBitmap* GetBitmap() { return nullptr; }
  virtual int GetImageWidth() = 0;
  virtual int GetImageHeight() = 0;
  // Draws the picture scaled into (X, Y, X + W, Y + H).
  virtual void Draw(TCanvas& Canvas, int X, int Y, int W, int H) = 0;
  // Tiles from (XStart, YStart) while below (XEnd, YEnd) in steps of W and H.
  virtual void DrawTiled(TCanvas& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W,
                         int H);

  int Width() { return GetImageWidth(); }
  int Height() { return GetImageHeight(); }
  void AddRef() { ++FRefCount; }
  void ClearRef() { FRefCount = 0; }
  bool IsUsed() const { return FRefCount > 0; }
  int RefCount() const { return FRefCount; }
  bool IsInternal() const { return FIsInternal; }
  void SetIsInternal(bool V) { FIsInternal = V; }
  int Index() const { return FIndex; }

  ThtImageTransparency Transp;

 protected:
  int FIndex = -1;
  int FRefCount = 0;
  bool FIsInternal = false;
};

// A picture held as a bitmap (32 bits with alpha for decoded pictures).
class TnzoHtBitmapImage : public TnzoHtImage {
 public:
  // Raises EInvalidImage with "TnzoHtBitmapImage requires an image" without a bitmap.
  TnzoHtBitmapImage(std::unique_ptr<TBitmap> AImage, ThtImageTransparency Tr);
  TBitmap* GetBitmap() override { return FBitmap.get(); }
  int GetImageWidth() override { return FBitmap->Width(); }
  int GetImageHeight() override { return FBitmap->Height(); }
  void Draw(TCanvas& Canvas, int X, int Y, int W, int H) override;

 private:
  std::unique_ptr<TBitmap> FBitmap;
};

// Any graphic of the host's picture formats; drawn with its own transparency.
class TnzoHtGraphicImage : public TnzoHtImage {
 public:
  explicit TnzoHtGraphicImage(std::unique_ptr<TnzoGraphic> AGraphic);
  TnzoGraphic* GetGraphic() { return FGraphic.get(); }
  int GetImageWidth() override { return FGraphic->Width(); }
  int GetImageHeight() override { return FGraphic->Height(); }
  void Draw(TCanvas& Canvas, int X, int Y, int W, int H) override;
  // Small pictures drawn at their own size are first repeated into one larger block, so that
  // a tiny picture tiled over a page costs a few hundred draws, not one per tile.
  void DrawTiled(TCanvas& Canvas, int XStart, int YStart, int XEnd, int YEnd, int W,
                 int H) override;

 private:
  std::unique_ptr<TnzoGraphic> FGraphic;
  TnzoPixelBlock FTiled;  // the picture repeated kx x ky times, made on first need
};

class TnzoHtImageCache : public ThtCache {
 public:
  // Adds the image (the cache owns it) and tells the listener.
  int AddObject(const htString& S, TnzoHtImage* AObject);
  TnzoHtImage* GetImage(int I) const;
  void Clear() override;
  // Used images lose their use mark and stay; unused ones are freed.
  void ClearUnused() override;

  std::function<void()> OnCacheImageChanged;
};

// The picture in Stream (from its position), or nullptr when the data is not a picture.
std::unique_ptr<TnzoHtImage> LoadImageFromStream(TStream* Stream,
                                                 ThtImageTransparency Transparent);

// Fills ARect with BGColor, then tiles Image (when given) from (XStart, YStart) to
// (XLast, YLast) in steps of BW and BH, clipped to ARect.
void DrawBackground(TCanvas& Canvas, const TRect& ARect, int XStart, int YStart, int XLast,
                    int YLast, TnzoHtImage* Image, int BW, int BH, TColor BGColor);

}  // namespace pagivo
