// Picture formats of the host graphics library: graphics (decoded pictures and recorded
// drawings), the registry of formats that recognises a picture from its first bytes, decodes
// it, names its MIME type and file extensions, draws and scales it.
//
// Decoded pictures keep their pixels as a block of 32-bit straight (not premultiplied)
// blue, green, red, alpha pixels, rows from the top, which is what the platform layer's
// alpha drawing takes. A decoded picture also keeps the bytes it was decoded from, so it saves
// itself in its own file format.
//
// Hostile input: every decoder checks the picture's size against a process-wide pixel limit
// (PictureMaxPixels) before it allocates pixels, and a picture that cannot be decoded gives no
// graphic (never an exception, never a partial picture).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/set.h"
#include "common/streams.h"
#include "common/types.h"
#include "platform/canvas.h"

namespace pagivo {

class TBitmap;
class TMetafile;
class TnzoGraphicFormat;

// ---- limits ----------------------------------------------------------------------------------

// The largest picture (width x height) a decoder accepts; larger ones fail to load. Default
// 64 megapixels (256 MiB of pixels). Values below 1 restore the default.
constexpr int64_t DefaultPictureMaxPixels = 64 * 1024 * 1024;
int64_t PictureMaxPixels();
void SetPictureMaxPixels(int64_t pixels);
// Sets the limit for the calling thread only while it lives (values below 1 leave the process
// limit in force), so engines on different threads can each have their own.
class TPictureLimitScope {
 public:
  explicit TPictureLimitScope(int64_t pixels);
  ~TPictureLimitScope();
  TPictureLimitScope(const TPictureLimitScope&) = delete;
  TPictureLimitScope& operator=(const TPictureLimitScope&) = delete;

 private:
  int64_t FSaved;
};
// Whether a picture of W x H fits the limit (both at least 1).
bool PictureSizeAllowed(int64_t w, int64_t h);

// ---- pixels ----------------------------------------------------------------------------------

// W x H pixels, 4 bytes each: blue, green, red, alpha (straight), rows from the top, no padding.
struct TnzoPixelBlock {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Data;

  bool Empty() const { return Width < 1 || Height < 1; }
  uint8_t* Row(int y) { return Data.data() + size_t(y) * size_t(Width) * 4; }
  const uint8_t* Row(int y) const { return Data.data() + size_t(y) * size_t(Width) * 4; }
  // The pixel as a colour (red in the low byte) and its alpha; (0, 0) outside the block.
  TColor ColorAt(int x, int y) const;
  int AlphaAt(int x, int y) const;
  // Sizes the block (pixels cleared to transparent black); false when the size is not allowed.
  bool Allocate(int w, int h);
  // Whether some pixel is not fully opaque.
  bool AnyTransparent() const;
};

// ---- drawing properties ----------------------------------------------------------------------

// How a format draws a graphic into a rectangle (the ordinals are what callers pass).
enum TnzoDrawProperty {
  dpCenter,        // 0: centre the picture in the rectangle
  dpProportional,  // 1: keep the picture's aspect ratio when stretching
  dpTransparent,   // 2: honour the picture's transparency (else it draws opaque)
  dpStretch,       // 3: stretch the picture over the rectangle (else its own size x scale)
  dpTile,          // 4: repeat the picture over the rectangle (from its top left)
  dpReserved,      // 5: not used
  dpClip           // 6: nothing outside the rectangle is touched
};
using TnzoDrawProperties = TSet<TnzoDrawProperty, 8>;

// Screen drawing uses dqDraft (fast), printing dqBest (smooth when shrinking).
enum TnzoDrawQuality { dqDraft, dqNormal, dqGood, dqBest };

// What a format can do.
enum TnzoGraphicCapability {
  gcRead,          // recognises and decodes streams
  gcWrite,         // its graphics save in this format
  gcDraw,          // draws its graphics
  gcScale,         // its graphics can be scaled to a new graphic
  gcTransparency,  // its pictures can be transparent (callers add dpTransparent)
  gcVector         // its graphics are recorded drawing, not pixels
};
using TnzoGraphicCapabilities = TSet<TnzoGraphicCapability, 8>;

// ---- graphics --------------------------------------------------------------------------------

// A picture any canvas can draw. Graphics are drawn scaled into a rectangle with their
// transparency; canvas.StretchDraw(rect, graphic) works too.
class TnzoGraphic : public TGraphic {
 public:
  ~TnzoGraphic() override = default;

  // The format the graphic came from (or saves itself in); never null.
  const TnzoGraphicFormat& Format() const { return *FFormat; }
  // Whether the picture has pixels that are not fully opaque / fully transparent ones.
  virtual bool HasAlpha() const = 0;
  virtual bool Transparent() const = 0;

  // Draws the graphic scaled into Dest (logical coordinates), blending by its alpha.
  void Draw(TCanvas& canvas, const TRect& dest) const { DrawInto(canvas, dest); }
  void DrawInto(TCanvas& canvas, const TRect& dest) const override {
    DrawEx(canvas, dest, true);
  }
  // Draws into Dest; without UseAlpha the pixels draw opaque.
  virtual void DrawEx(TCanvas& canvas, const TRect& dest, bool useAlpha) const = 0;

  // The pixels (rendered once for recorded drawing); null when they cannot be had.
  virtual const TnzoPixelBlock* Pixels() const = 0;
  // A new 32-bit bitmap of the pixels (straight alpha); null when there are none. A picture
  // with a side over 16384 is scaled down to fit (keeping its aspect).
  std::unique_ptr<TBitmap> CreateBitmap() const;

  // Writes the picture in its format's bytes (the bytes it was decoded from, when it was).
  // False when nothing could be written.
  virtual bool SaveToStream(TStream& stream) const = 0;
  // The bytes SaveToStream writes.
  std::string SavedBytes() const;
  // MIME type of those bytes (the format's, unless the graphic saves in another form).
  virtual std::string MimeType() const;

 protected:
  explicit TnzoGraphic(const TnzoGraphicFormat& format) : FFormat(&format) {}
  const TnzoGraphicFormat* FFormat;
};

// A decoded picture: pixels and the bytes they came from.
class TnzoRasterGraphic : public TnzoGraphic {
 public:
  // Bytes may be empty (a graphic made from pixels): it is then encoded in its format on save.
  TnzoRasterGraphic(const TnzoGraphicFormat& format, TnzoPixelBlock pixels, std::string bytes);
  ~TnzoRasterGraphic() override;

  int Width() const override { return FPixels.Width; }
  int Height() const override { return FPixels.Height; }
  bool HasAlpha() const override { return FHasAlpha; }
  bool Transparent() const override { return FTransparent; }
  void DrawEx(TCanvas& canvas, const TRect& dest, bool useAlpha) const override;
  const TnzoPixelBlock* Pixels() const override { return &FPixels; }
  bool SaveToStream(TStream& stream) const override;
  // The bytes the picture was decoded from (empty for made pictures).
  const std::string& OriginalBytes() const { return FBytes; }

 private:
  TnzoPixelBlock FPixels;
  std::string FBytes;
  bool FHasAlpha;     // some pixel is not fully opaque
  bool FTransparent;  // some pixel is fully transparent
  // The pixels as the platform draws them, made on first drawing.
  mutable std::unique_ptr<TBitmap> FAlphaBitmap, FOpaqueBitmap;
  mutable std::string FEncoded;  // the made picture's bytes, encoded on first save
};

// A recorded drawing as a graphic. It draws as vector drawing on every canvas; its pixels are
// its rendering at its own size over transparency, and it saves itself as that rendering in
// PNG (a recording has no file form of its own here).
class TnzoMetafileGraphic : public TnzoGraphic {
 public:
  // Raises EInvalidImage with "TnzoMetafileGraphic requires a metafile" without one.
  explicit TnzoMetafileGraphic(std::shared_ptr<const TMetafile> metafile);
  ~TnzoMetafileGraphic() override;

  int Width() const override;
  int Height() const override;
  bool HasAlpha() const override { return true; }
  bool Transparent() const override { return true; }
  void DrawEx(TCanvas& canvas, const TRect& dest, bool useAlpha) const override;
  const TnzoPixelBlock* Pixels() const override;
  bool SaveToStream(TStream& stream) const override;
  std::string MimeType() const override { return "image/png"; }
  const TMetafile& Metafile() const { return *FMetafile; }
  // The recording rendered at W x H pixels (empty when W or H is below 1 or too large).
  TnzoPixelBlock Render(int w, int h) const;

 private:
  std::shared_ptr<const TMetafile> FMetafile;
  mutable std::unique_ptr<TnzoPixelBlock> FPixels;
};

// ---- formats ---------------------------------------------------------------------------------

class TnzoGraphicFormat {
 public:
  virtual ~TnzoGraphicFormat() = default;
  // Short name: "PNG", "JPEG", "GIF", "BMP", "ICO", "WEBP", "Metafile".
  virtual std::string Name() const = 0;
  virtual std::string MimeType() const = 0;
  // Lower-case file extensions with their dot; the first is the usual one.
  virtual std::vector<std::string> Extensions() const = 0;
  virtual TnzoGraphicCapabilities Capabilities() const = 0;
  // Whether the first bytes of a stream (Count of them; at least 32 when the stream has them)
  // look like this format.
  virtual bool IsFormat(const uint8_t* head, size_t count) const { return false; }
  // Decodes a picture from Data; null when the data is not a valid picture of this format.
  // Consumed (when given) receives the length of the picture's bytes within Data.
  virtual std::unique_ptr<TnzoGraphic> CreateFromBytes(const uint8_t* data, size_t size,
                                                       size_t* consumed = nullptr) const {
    return nullptr;
  }
  // Decodes from the stream's position; on success the stream is left just after the
  // picture's bytes, on failure where it was.
  std::unique_ptr<TnzoGraphic> CreateFromStream(TStream& stream) const;
  // Encodes pixels in this format (empty when the format cannot write).
  virtual std::string Encode(const TnzoPixelBlock& pixels) const { return std::string(); }
  // Whether a graphic belongs to this format.
  bool IsGraphicOfFormat(const TnzoGraphic& graphic) const { return &graphic.Format() == this; }

  // Draws the graphic into Rect with Props: the picture at its size times (ScaleX, ScaleY)
  // at Rect's top left unless dpStretch (or dpCenter) says otherwise; dpProportional keeps
  // its aspect; dpClip keeps the drawing inside Rect; dpTransparent honours its alpha;
  // dqBest smooths pictures drawn much smaller than their size.
  virtual void Draw(const TnzoGraphic& graphic, TCanvas& canvas, const TRect& rect,
                    double scaleX, double scaleY, TnzoDrawProperties props,
                    TnzoDrawQuality quality) const;
};

// The process-wide registry of formats (built on first use with PNG, JPEG, GIF, BMP, ICO,
// WEBP and Metafile).
class TnzoGraphicFormats {
 public:
  TnzoGraphicFormats();
  TnzoGraphicFormats(const TnzoGraphicFormats&) = delete;
  TnzoGraphicFormats& operator=(const TnzoGraphicFormats&) = delete;

  int Count() const { return int(FFormats.size()); }
  const TnzoGraphicFormat& Items(int i) const { return *FFormats[i]; }
  // Adds a format; it is asked after the ones already there.
  void Register(std::unique_ptr<TnzoGraphicFormat> format);

  // The format whose signature the stream's bytes (from its position) show, among those with
  // every capability in Caps; null when none. The stream's position is left as it was.
  const TnzoGraphicFormat* FindByFormat(TStream& stream,
                                        TnzoGraphicCapabilities caps = {gcRead}) const;
  const TnzoGraphicFormat* FindByFormat(const uint8_t* head, size_t count,
                                        TnzoGraphicCapabilities caps = {gcRead}) const;
  // The format of a graphic (null only for graphics of formats not registered here).
  const TnzoGraphicFormat* FindByGraphic(const TnzoGraphic& graphic) const;
  // By extension (".png" or "png", letter case ignored), by MIME type, by name.
  const TnzoGraphicFormat* FindByExtension(const std::string& ext) const;
  const TnzoGraphicFormat* FindByMimeType(const std::string& mime) const;
  const TnzoGraphicFormat* FindByName(const std::string& name) const;

  // Recognises and decodes a picture; null when it is not one.
  std::unique_ptr<TnzoGraphic> LoadFromStream(TStream& stream) const;
  std::unique_ptr<TnzoGraphic> LoadFromBytes(const uint8_t* data, size_t size) const;
  std::unique_ptr<TnzoGraphic> LoadFromBytes(const std::string& bytes) const {
    return LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  // A new graphic of W x H holding the picture scaled (area-averaged when shrinking, with
  // alpha); recorded drawing is rendered at the new size. It saves itself in the source's
  // format when that format writes, else in PNG. Null when W or H is below 1, the size is over
  // the pixel limit or the graphic has no pixels.
  std::unique_ptr<TnzoGraphic> ScaleGraphicToNew(const TnzoGraphic& graphic, int w,
                                                 int h) const;

 private:
  std::vector<std::unique_ptr<TnzoGraphicFormat>> FFormats;
};

// The registry.
TnzoGraphicFormats& GetGraphicFormats();

// ---- helpers ---------------------------------------------------------------------------------

// Pixels resampled to W x H (area average over premultiplied pixels); empty when W or H is
// below 1 or over the limit.
TnzoPixelBlock ScalePixels(const TnzoPixelBlock& src, int w, int h);
// PNG (8-bit, with alpha) and JPEG (baseline, alpha dropped over white) encoders;
// empty on failure.
std::string EncodePng(const TnzoPixelBlock& pixels);
std::string EncodeJpeg(const TnzoPixelBlock& pixels, int quality = 90);
// "data:<mime>;base64,<bytes>" for a graphic's saved bytes (empty when it saves nothing).
std::string GraphicToDataUrl(const TnzoGraphic& graphic);

}  // namespace pagivo
