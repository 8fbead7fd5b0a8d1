/*
 * Loads, scales, draws and saves pictures. Bytes are matched to a format in one shared registry,
 * and its decoder yields a block of B, G, R, A pixels with straight alpha. A raster graphic holds
 * that block along with the bytes it came from, while a metafile graphic holds recorded drawing
 * and renders pixels when asked. Drawing starts at the format, which works out size, place, clip
 * and tiles, and ends in the graphic's DrawEx. Pixel blocks are bounded by a limit that is global
 * unless the calling thread has set its own.
 */
#include "host/picture_formats.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "common/exceptions.h"
#include "host/picture_codecs.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"

namespace pagivo {

namespace pc = picture_codecs;

// ---- limits ----------------------------------------------------------------------------------

namespace {
std::atomic<int64_t> GMaxPixels{DefaultPictureMaxPixels};
thread_local int64_t TMaxPixels = 0;  // the calling thread's own limit; 0: none
// The most bytes read from a stream for one picture.
constexpr int64_t MaxPictureBytes = int64_t(1) << 30;
}  // namespace

// The thread's limit replaces the global one and is not combined with it, so it may also raise the
// limit.
int64_t PictureMaxPixels() { return TMaxPixels > 0 ? TMaxPixels : GMaxPixels.load(); }

// Scopes nest: each remembers the value it found and puts it back, so they must end in reverse
// order on the thread that made them. A value of 0 or less drops the thread's limit, and the
// global one applies inside the scope even if an outer scope had set another.
TPictureLimitScope::TPictureLimitScope(int64_t pixels) : FSaved(TMaxPixels) {
  TMaxPixels = pixels > 0 ? pixels : 0;
}

TPictureLimitScope::~TPictureLimitScope() { TMaxPixels = FSaved; }

void SetPictureMaxPixels(int64_t pixels) {
  // A value below 1 brings back the default; it does not mean "no limit".
  GMaxPixels.store(pixels < 1 ? DefaultPictureMaxPixels : pixels);
}

bool PictureSizeAllowed(int64_t w, int64_t h) {
  // The width bound keeps a row's bytes (width times 4) within an int. Together the two bounds
  // keep the product below within 64 bits, as it stays under 2^60.
  if (w < 1 || h < 1 || w > 0x7FFFFFFF / 4 || h > 0x7FFFFFFF) return false;
  return w * h <= PictureMaxPixels();
}

// ---- pixel block -----------------------------------------------------------------------------

TColor TnzoPixelBlock::ColorAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
  const uint8_t* p = Row(y) + size_t(x) * 4;
  // Pixels are stored as B, G, R, A, while a TColor has red in its lowest byte: the stored bytes
  // 1, 2, 3 give 0x010203.
  return TColor(p[2]) | (TColor(p[1]) << 8) | (TColor(p[0]) << 16);
}

int TnzoPixelBlock::AlphaAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
  return Row(y)[size_t(x) * 4 + 3];
}

// A new block is all zeros, that is, fully transparent. When the size is refused the block keeps
// its old contents; when memory runs out it is emptied, so Width and Height never describe pixels
// that are not there.
bool TnzoPixelBlock::Allocate(int w, int h) {
  if (!PictureSizeAllowed(w, h)) return false;
  try {
    Data.assign(size_t(w) * size_t(h) * 4, 0);
  } catch (const std::bad_alloc&) {
    Data.clear();
    Width = Height = 0;
    return false;
  }
  Width = w;
  Height = h;
  return true;
}

bool TnzoPixelBlock::AnyTransparent() const {
  for (size_t i = 3; i < Data.size(); i += 4)
    if (Data[i] != 255) return true;
  return false;
}

// ---- scaling ---------------------------------------------------------------------------------

namespace {

// For each destination index, the source indexes and weights of an area average.
struct TTap {
  int Index;
  // The share this source index has in the result; the weights for one destination index add up to
  // 1.
  float Weight;
};
std::vector<std::vector<TTap>> AreaTaps(int src, int dst) {
  std::vector<std::vector<TTap>> taps(static_cast<size_t>(dst));
  double ratio = double(src) / dst;
  for (int i = 0; i < dst; ++i) {
    double a = i * ratio, b = (i + 1) * ratio;
    int first = int(std::floor(a)), last = std::min(src - 1, int(std::ceil(b)) - 1);
    if (last < first) last = first;
    double total = 0;
    for (int s = first; s <= last; ++s) {
      double w = std::min<double>(b, s + 1) - std::max<double>(a, s);
      if (w <= 0) continue;
      taps[size_t(i)].push_back({s, float(w)});
      total += w;
    }
    // If rounding leaves no overlap at all, the nearest source index is taken whole, so every
    // destination has a tap and the division below is never by zero.
    if (taps[size_t(i)].empty()) {
      taps[size_t(i)].push_back({std::min(first, src - 1), 1.0f});
      total = 1;
    }
    for (TTap& t : taps[size_t(i)]) t.Weight = float(t.Weight / total);
  }
  return taps;
}

}  // namespace

// Scales in two passes, one axis at a time, using the taps of each axis. An empty source, a
// refused size or a shortage of memory gives an empty block, which callers must test for; an
// unchanged size gives a plain copy.
TnzoPixelBlock ScalePixels(const TnzoPixelBlock& src, int w, int h) {
  TnzoPixelBlock out;
  if (src.Empty() || !PictureSizeAllowed(w, h)) return out;
  if (w == src.Width && h == src.Height) return src;
  // The intermediate (scaled on one axis) must stay within reason.
  int64_t horizFirst = int64_t(w) * src.Height, vertFirst = int64_t(src.Width) * h;
  // The better order is judged, as that is the one used below. Shrinking 1000 x 800 to 100 x 400
  // needs 100 * 800 = 80000 pixels in between when the width goes first, against 1000 * 400 =
  // 400000 the other way.
  if (std::min(horizFirst, vertFirst) > 4 * PictureMaxPixels()) return out;
  try {
    auto tx = AreaTaps(src.Width, w), ty = AreaTaps(src.Height, h);
    if (!out.Allocate(w, h)) return out;
    // Turns sums of colour times alpha back into straight colour by dividing by the alpha sum.
    // Averaging an opaque red pixel with a fully transparent one gives r = 32512.5 and a = 127.5,
    // so red stays 255 and alpha becomes 128. Zero alpha has no colour to recover and would divide
    // by zero, so it is written as all zeros.
    auto store = [](uint8_t* p, float b, float g, float r, float a) {
      if (a <= 0.0f) {
        p[0] = p[1] = p[2] = p[3] = 0;
        return;
      }
      auto clamp = [](float v) { return uint8_t(std::min(255.0f, std::max(0.0f, v + 0.5f))); };
      p[0] = clamp(b / a);
      p[1] = clamp(g / a);
      p[2] = clamp(r / a);
      p[3] = clamp(a);
    };
    // Premultiplied floats in between; the axis that leaves the smaller intermediate goes
    // first.
    if (horizFirst <= vertFirst) {
      int mw = w, mh = src.Height;
      std::vector<float> mid(size_t(mw) * size_t(mh) * 4);
      for (int y = 0; y < mh; ++y) {
        const uint8_t* row = src.Row(y);
        float* m = mid.data() + size_t(y) * size_t(mw) * 4;
        for (int x = 0; x < mw; ++x) {
          float b = 0, g = 0, r = 0, a = 0;
          for (const TTap& t : tx[size_t(x)]) {
            const uint8_t* p = row + size_t(t.Index) * 4;
            // Colour is weighted by alpha as well as by area, so the hidden colour of transparent
            // pixels does not bleed into the edges.
            float pa = p[3] * t.Weight;
            b += p[0] * pa;
            g += p[1] * pa;
            r += p[2] * pa;
            a += pa;
          }
          m[x * 4] = b;
          m[x * 4 + 1] = g;
          m[x * 4 + 2] = r;
          m[x * 4 + 3] = a;
        }
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          float b = 0, g = 0, r = 0, a = 0;
          for (const TTap& t : ty[size_t(y)]) {
            // The alpha weighting is already in the intermediate values, so this pass applies the
            // area weight alone.
            const float* m = mid.data() + (size_t(t.Index) * size_t(mw) + size_t(x)) * 4;
            b += m[0] * t.Weight;
            g += m[1] * t.Weight;
            r += m[2] * t.Weight;
            a += m[3] * t.Weight;
          }
          store(out.Row(y) + size_t(x) * 4, b, g, r, a);
        }
    } else {
      int mw = src.Width, mh = h;
      // The values must start at zero, because the loop below adds whole source rows into each
      // target row.
      std::vector<float> mid(size_t(mw) * size_t(mh) * 4, 0.0f);
      for (int y = 0; y < mh; ++y) {
        float* m = mid.data() + size_t(y) * size_t(mw) * 4;
        for (const TTap& t : ty[size_t(y)]) {
          const uint8_t* row = src.Row(t.Index);
          for (int x = 0; x < mw; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            float pa = p[3] * t.Weight;
            m[x * 4] += p[0] * pa;
            m[x * 4 + 1] += p[1] * pa;
            m[x * 4 + 2] += p[2] * pa;
            m[x * 4 + 3] += pa;
          }
        }
      }
      for (int y = 0; y < h; ++y) {
        const float* m = mid.data() + size_t(y) * size_t(mw) * 4;
        for (int x = 0; x < w; ++x) {
          float b = 0, g = 0, r = 0, a = 0;
          for (const TTap& t : tx[size_t(x)]) {
            const float* q = m + size_t(t.Index) * 4;
            b += q[0] * t.Weight;
            g += q[1] * t.Weight;
            r += q[2] * t.Weight;
            a += q[3] * t.Weight;
          }
          store(out.Row(y) + size_t(x) * 4, b, g, r, a);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // The target may already be allocated but still blank here, so a new empty block is returned;
    // otherwise a failure would look like a transparent picture.
    return TnzoPixelBlock();
  }
  return out;
}

// ---- graphics --------------------------------------------------------------------------------

namespace {
// The largest side of the bitmaps pictures are drawn from: cairo refuses larger surfaces, and
// stretches from sides near its limit draw nothing.
constexpr int MaxBitmapSide = 16384;

// A bitmap of the pixels: 32 bits with straight alpha, or 24 bits opaque. A picture with a
// side over MaxBitmapSide is scaled down (keeping its aspect) to fit.
std::unique_ptr<TBitmap> PixelsToBitmap(const TnzoPixelBlock& px, bool alpha) {
  if (px.Empty()) return nullptr;
  int w = px.Width, h = px.Height;
  if (w > MaxBitmapSide || h > MaxBitmapSide) {
    // The smaller factor makes both sides fit: 32768 x 1000 gives 0.5 and so 16384 x 500. The
    // clamp keeps a very thin side at 1 pixel, as for 40000 x 1, where the height would be cut to
    // 0.
    double f = std::min(double(MaxBitmapSide) / w, double(MaxBitmapSide) / h);
    w = std::clamp(int(w * f), 1, MaxBitmapSide);
    h = std::clamp(int(h * f), 1, MaxBitmapSide);
  }
  auto bmp = std::make_unique<TBitmap>(w, h, alpha ? pf32bit : pf24bit);
  // The rows copied below are w pixels long, so a bitmap that did not take on the asked size must
  // not be filled.
  if (bmp->Width() != w || bmp->Height() != h) return nullptr;
  TnzoPixelBlock fitted;
  const TnzoPixelBlock* src = &px;
  if (w != px.Width || h != px.Height) {
    fitted = ScalePixels(px, w, h);
    if (fitted.Empty()) return nullptr;
    src = &fitted;
  }
  for (int y = 0; y < src->Height; ++y) {
    uint8_t* line = bmp->ScanLine(y);
    const uint8_t* row = src->Row(y);
    if (!line) return nullptr;
    if (alpha) {
      // Both sides use four bytes a pixel in the same order, so the row is copied as it stands.
      std::memcpy(line, row, size_t(src->Width) * 4);
    } else {
      // Alpha is dropped without blending: a transparent pixel shows whatever colour is stored
      // under it.
      for (int x = 0; x < src->Width; ++x) {
        line[x * 3] = row[x * 4];
        line[x * 3 + 1] = row[x * 4 + 1];
        line[x * 3 + 2] = row[x * 4 + 2];
      }
    }
  }
  return bmp;
}
}  // namespace

// Builds a new bitmap on each call, owned by the caller; null when the graphic has no pixels or
// the bitmap can't be made.
std::unique_ptr<TBitmap> TnzoGraphic::CreateBitmap() const {
  const TnzoPixelBlock* px = Pixels();
  return px ? PixelsToBitmap(*px, true) : nullptr;
}

// An empty result means that saving failed.
std::string TnzoGraphic::SavedBytes() const {
  TMemoryStream s;
  if (!SaveToStream(s)) return std::string();
  return s.Bytes();
}

std::string TnzoGraphic::MimeType() const { return FFormat->MimeType(); }

TnzoRasterGraphic::TnzoRasterGraphic(const TnzoGraphicFormat& format, TnzoPixelBlock pixels,
                                     std::string bytes)
    : TnzoGraphic(format), FPixels(std::move(pixels)), FBytes(std::move(bytes)) {
  FHasAlpha = FTransparent = false;
  // One pixel below 255 sets FHasAlpha, while FTransparent needs a pixel with alpha 0. Such a
  // pixel settles both flags, so the scan can stop there.
  for (size_t i = 3; i < FPixels.Data.size(); i += 4) {
    if (FPixels.Data[i] != 255) FHasAlpha = true;
    if (FPixels.Data[i] == 0) {
      FTransparent = true;
      break;
    }
  }
}

TnzoRasterGraphic::~TnzoRasterGraphic() = default;

void TnzoRasterGraphic::DrawEx(TCanvas& canvas, const TRect& dest, bool useAlpha) const {
  if (FPixels.Empty() || dest.IsEmpty()) return;
  // The pixels are handed to the platform once, as a 32-bit bitmap (with alpha) or a 24-bit
  // one (opaque); later drawing just paints it.
  bool alpha = useAlpha && FHasAlpha;
  // The two forms are cached apart, so drawing with and without alpha in turn does not rebuild
  // them. A failed build leaves the cache empty and is tried again at the next draw.
  std::unique_ptr<TBitmap>& cache = alpha ? FAlphaBitmap : FOpaqueBitmap;
  if (!cache) cache = PixelsToBitmap(FPixels, alpha);
  if (!cache) return;
  // Smooth stretching, as pictures are drawn on screen and page alike.
  int mode = SetStretchBltMode(canvas.Handle(), HALFTONE);
  canvas.StretchDraw(dest, *cache);
  SetStretchBltMode(canvas.Handle(), mode);
}

// Writes the bytes the picture was loaded from when there are any, so saving an unchanged picture
// loses no quality. Otherwise the pixels are encoded once and the result is kept for later saves.
bool TnzoRasterGraphic::SaveToStream(TStream& stream) const {
  const std::string* bytes = &FBytes;
  if (FBytes.empty()) {
    if (FEncoded.empty()) {
      FEncoded = FFormat->Encode(FPixels);
      // PNG steps in when the format has no encoder or its encoder returned nothing.
      if (FEncoded.empty()) FEncoded = EncodePng(FPixels);
    }
    bytes = &FEncoded;
  }
  if (bytes->empty()) return false;
  try {
    stream.WriteBuffer(bytes->data(), int64_t(bytes->size()));
  } catch (const Exception&) {
    return false;
  }
  return true;
}

TnzoMetafileGraphic::TnzoMetafileGraphic(std::shared_ptr<const TMetafile> metafile)
    : TnzoGraphic(*GetGraphicFormats().FindByName("Metafile")), FMetafile(std::move(metafile)) {
  // The base class takes its format from the shared registry, which must hold an entry named
  // "Metafile"; the registry's constructor adds it. The other methods use the metafile without a
  // null test, so null is refused here.
  if (!FMetafile) throw EInvalidImage("TnzoMetafileGraphic requires a metafile");
}

TnzoMetafileGraphic::~TnzoMetafileGraphic() = default;

int TnzoMetafileGraphic::Width() const { return FMetafile->Width(); }
int TnzoMetafileGraphic::Height() const { return FMetafile->Height(); }

void TnzoMetafileGraphic::DrawEx(TCanvas& canvas, const TRect& dest, bool) const {
  if (dest.IsEmpty() || FMetafile->Width() < 1 || FMetafile->Height() < 1) return;
  FMetafile->DrawInto(canvas, dest);
}

// Replays the recording into a cairo image of the asked size and converts the result to straight
// alpha. Being redrawn and not resampled, vector content stays sharp at any size. An empty block
// means failure.
TnzoPixelBlock TnzoMetafileGraphic::Render(int w, int h) const {
  TnzoPixelBlock out;
  cairo_surface_t* rec = FMetafile->Recording();
  int mw = FMetafile->Width(), mh = FMetafile->Height();
  if (!PictureSizeAllowed(w, h) || mw < 1 || mh < 1 || !out.Allocate(w, h)) return out;
  if (!rec) return out;  // nothing recorded: all transparent
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return TnzoPixelBlock();
  }
  cairo_t* cr = cairo_create(s);
  // With the scale set first, the clip below is given in the metafile's own units: a 200 x 100
  // metafile rendered at 400 x 100 gets the factors 2 and 1.
  cairo_scale(cr, double(w) / mw, double(h) / mh);
  cairo_rectangle(cr, 0, 0, mw, mh);
  cairo_clip(cr);
  cairo_set_source_surface(cr, rec, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the image's memory is read directly, or pending drawing could be
  // missed.
  cairo_surface_flush(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  // Rows are stepped by cairo's own stride, which may be larger than the width times 4.
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    uint8_t* dst = out.Row(y);
    for (int x = 0; x < w; ++x) {
      // A cairo ARGB32 pixel is a whole 32-bit number with alpha on top, so the shifts hold for
      // either byte order.
      uint32_t p = row[x];
      unsigned a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (a && a < 255) {  // cairo keeps premultiplied pixels
        // Half the alpha is added to round to nearest: a stored red of 64 at alpha 128 gives (64 *
        // 255 + 64) / 128 = 128.
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      dst[x * 4] = uint8_t(b);
      dst[x * 4 + 1] = uint8_t(g);
      dst[x * 4 + 2] = uint8_t(r);
      dst[x * 4 + 3] = uint8_t(a);
    }
  }
  cairo_surface_destroy(s);
  return out;
}

// Renders at the metafile's own size on first use and keeps the block, even an empty one, so a
// failed render is not repeated. The pointer belongs to this graphic.
const TnzoPixelBlock* TnzoMetafileGraphic::Pixels() const {
  if (!FPixels) {
    FPixels = std::make_unique<TnzoPixelBlock>(Render(Width(), Height()));
  }
  return FPixels->Empty() ? nullptr : FPixels.get();
}

bool TnzoMetafileGraphic::SaveToStream(TStream& stream) const {
  const TnzoPixelBlock* px = Pixels();
  if (!px) return false;
  // The output is a PNG of the rendered pixels, not the recording itself.
  std::string bytes = EncodePng(*px);
  if (bytes.empty()) return false;
  try {
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  } catch (const Exception&) {
    return false;
  }
  return true;
}

// ---- formats ---------------------------------------------------------------------------------

std::unique_ptr<TnzoGraphic> TnzoGraphicFormat::CreateFromStream(TStream& stream) const {
  try {
    int64_t pos = stream.Position();
    int64_t left = stream.Size() - pos;
    // The size is checked before reading, so an oversized stream costs no memory.
    if (left <= 0 || left > MaxPictureBytes) return nullptr;
    std::string bytes = stream.ReadRest();
    size_t consumed = 0;
    auto g = CreateFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                             &consumed);
    // Decoding reads to the end of the stream, so the position is set back to just past the
    // picture and whatever follows can be read next. Starting at 10 with 500 bytes used, it ends
    // at 510; when nothing was decoded it returns to 10.
    stream.SetPosition(g ? pos + int64_t(consumed) : pos);
    return g;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const Exception&) {
    return nullptr;
  }
}

void TnzoGraphicFormat::Draw(const TnzoGraphic& graphic, TCanvas& canvas, const TRect& rect,
                             double scaleX, double scaleY, TnzoDrawProperties props,
                             TnzoDrawQuality quality) const {
  int gw = graphic.Width(), gh = graphic.Height();
  if (gw < 1 || gh < 1 || rect.IsEmpty()) return;
  // Written as "not above zero" so that NaN is turned away too. The factors must be positive even
  // with dpStretch, which does not use them.
  if (!(scaleX > 0) || !(scaleY > 0)) return;
  // The size the picture is drawn at.
  int dw, dh;
  if (props.Contains(dpStretch)) {
    dw = rect.Width();
    dh = rect.Height();
    if (props.Contains(dpProportional)) {
      // Compares the two aspect ratios by cross-multiplying in 64 bits, then shortens the side
      // that is too long. A 200 x 100 picture in a 300 x 300 rectangle gives 30000 against 60000,
      // so the width stays 300 and the height becomes 150.
      if (int64_t(dw) * gh > int64_t(dh) * gw)
        dw = std::max(1, int(std::lround(double(dh) * gw / gh)));
      else
        dh = std::max(1, int(std::lround(double(dw) * gh / gw)));
    }
  } else {
    double w = std::round(gw * scaleX), h = std::round(gh * scaleY);
    // The upper bound keeps the conversions to int below defined.
    if (w < 1 || h < 1 || w > 1e8 || h > 1e8) return;
    dw = int(w);
    dh = int(h);
  }
  int x = rect.Left, y = rect.Top;
  if (props.Contains(dpCenter)) {
    // A picture larger than the rectangle gets a negative offset and sticks out evenly: 160 wide
    // in 100 starts 30 to the left. Only dpClip or dpTile cuts it off.
    x += (rect.Width() - dw) / 2;
    y += (rect.Height() - dh) / 2;
  }
  bool alpha = props.Contains(dpTransparent);

  // Printing quality: a picture shrunk to under half its size is averaged first, so it does
  // not alias.
  std::unique_ptr<TnzoRasterGraphic> smoothed;
  const TnzoGraphic* source = &graphic;
  // One side under half is enough: 1000 pixels drawn at 400 are averaged, at 600 they are not.
  // Vector formats are left out, as they are redrawn at the target size.
  if (quality >= dqGood && !Capabilities().Contains(gcVector) && (dw * 2 < gw || dh * 2 < gh)) {
    const TnzoPixelBlock* px = graphic.Pixels();
    if (px) {
      TnzoPixelBlock small = ScalePixels(*px, dw, dh);
      if (!small.Empty())
        smoothed = std::make_unique<TnzoRasterGraphic>(*this, std::move(small), std::string());
      // If scaling fails, the source remains the original graphic, and the picture is still drawn.
      if (smoothed) source = smoothed.get();
    }
  }

  bool clip = props.Contains(dpClip) || props.Contains(dpTile);
  // Declared outside the block below so that the saved state lasts until all drawing is done.
  std::optional<TSavedDC> saved;
  if (clip) {
    saved.emplace(canvas.Handle());
    IntersectClipRect(canvas.Handle(), rect.Left, rect.Top, rect.Right, rect.Bottom);
  }
  if (props.Contains(dpTile)) {
    // Only the tiles inside what the clip leaves of the rectangle are drawn.
    TRect box;
    int kind = GetClipBox(canvas.Handle(), &box);
    // When the clip can't be told, the whole rectangle is tiled.
    if (kind == RGN_ERROR) box = rect;
    if (kind != NULLREGION && IntersectRect(box, box, rect)) {
      int64_t x0 = x, y0 = y;
      // Skips whole tiles only, so the pattern stays aligned with its origin. With x = 0, tiles 50
      // wide and a box starting at 130, the first tile drawn starts at 100.
      if (box.Left > x) x0 = x + int64_t(box.Left - x) / dw * dw;
      if (box.Top > y) y0 = y + int64_t(box.Top - y) / dh * dh;
      for (int64_t ty = y0; ty < box.Bottom; ty += dh)
        for (int64_t tx = x0; tx < box.Right; tx += dw)
          source->DrawEx(canvas, Rect(int(tx), int(ty), int(tx + dw), int(ty + dh)), alpha);
    }
  } else {
    source->DrawEx(canvas, Rect(x, y, x + dw, y + dh), alpha);
  }
}

namespace {

using TIsFormat = bool (*)(const uint8_t*, size_t);
using TDecode = bool (*)(const uint8_t*, size_t, pc::TDecoded&);
using TEncode = std::string (*)(const TnzoPixelBlock&);

// Fixes the second argument at 90 so that the function fits the TEncode type.
std::string EncodeJpegDefault(const TnzoPixelBlock& p) { return EncodeJpeg(p, 90); }

// Serves every raster format through three plain functions: a signature test, a decoder and an
// encoder. A null encoder marks a format that can be read but not written, and the capabilities
// follow from that.
class TRasterFormat : public TnzoGraphicFormat {
 public:
  TRasterFormat(std::string name, std::string mime, std::vector<std::string> exts,
                TnzoGraphicCapabilities caps, TIsFormat is, TDecode decode, TEncode encode)
      : FName(std::move(name)), FMime(std::move(mime)), FExts(std::move(exts)), FCaps(caps),
        FIs(is), FDecode(decode), FEncode(encode) {
    FCaps.Include(gcRead).Include(gcDraw).Include(gcScale);
    if (FEncode) FCaps.Include(gcWrite);
  }
  std::string Name() const override { return FName; }
  std::string MimeType() const override { return FMime; }
  std::vector<std::string> Extensions() const override { return FExts; }
  TnzoGraphicCapabilities Capabilities() const override { return FCaps; }
  bool IsFormat(const uint8_t* head, size_t count) const override {
    return head && FIs(head, count);
  }
  std::unique_ptr<TnzoGraphic> CreateFromBytes(const uint8_t* data, size_t size,
                                               size_t* consumed) const override {
    if (!data || !size || !FIs(data, size)) return nullptr;
    try {
      pc::TDecoded d;
      if (!FDecode(data, size, d) || d.Pixels.Empty()) return nullptr;
      // Keeps the count between 1 and the size of the data. A stream thus always moves on after a
      // picture, and the kept bytes are never empty, which the graphic would take as a request to
      // encode its pixels.
      size_t used = std::min(std::max<size_t>(d.Consumed, 1), size);
      if (consumed) *consumed = used;
      return std::make_unique<TnzoRasterGraphic>(
          *this, std::move(d.Pixels), std::string(reinterpret_cast<const char*>(data), used));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  std::string Encode(const TnzoPixelBlock& pixels) const override {
    return FEncode ? FEncode(pixels) : std::string();
  }

 private:
  std::string FName, FMime;
  std::vector<std::string> FExts;
  TnzoGraphicCapabilities FCaps;
  TIsFormat FIs;
  TDecode FDecode;
  TEncode FEncode;
};

// Recorded drawing: drawn and scaled, never read from a stream.
class TMetafileFormat : public TnzoGraphicFormat {
 public:
  std::string Name() const override { return "Metafile"; }
  std::string MimeType() const override { return "image/emf"; }
  std::vector<std::string> Extensions() const override { return {".emf", ".wmf"}; }
  TnzoGraphicCapabilities Capabilities() const override {
    // Without gcRead and gcWrite, a search asking for either passes this format by.
    return {gcDraw, gcScale, gcTransparency, gcVector};
  }
};

std::string Lower(std::string s) {
  // The cast is needed because tolower is undefined for negative char values.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool HasAll(const TnzoGraphicFormat& f, TnzoGraphicCapabilities caps) {
  // The wanted set must lie wholly within the format's own; an empty set therefore matches any
  // format.
  return (f.Capabilities() * caps) == caps;
}

}  // namespace

TnzoGraphicFormats::TnzoGraphicFormats() {
  Register(std::make_unique<TRasterFormat>("PNG", "image/png", std::vector<std::string>{".png"},
                                           TnzoGraphicCapabilities{gcTransparency}, pc::IsPng,
                                           pc::DecodePng, EncodePng));
  Register(std::make_unique<TRasterFormat>(
      "JPEG", "image/jpeg", std::vector<std::string>{".jpg", ".jpeg", ".jpe", ".jfif"},
      TnzoGraphicCapabilities{}, pc::IsJpeg, pc::DecodeJpeg, EncodeJpegDefault));
  Register(std::make_unique<TRasterFormat>("GIF", "image/gif", std::vector<std::string>{".gif"},
                                           TnzoGraphicCapabilities{gcTransparency}, pc::IsGif,
                                           pc::DecodeGif, nullptr));
  Register(std::make_unique<TRasterFormat>("BMP", "image/bmp",
                                           std::vector<std::string>{".bmp", ".dib"},
                                           TnzoGraphicCapabilities{gcTransparency}, pc::IsBmp,
                                           pc::DecodeBmp, nullptr));
  Register(std::make_unique<TRasterFormat>("ICO", "image/x-icon",
                                           std::vector<std::string>{".ico", ".cur"},
                                           TnzoGraphicCapabilities{gcTransparency}, pc::IsIco,
                                           pc::DecodeIco, nullptr));
  Register(std::make_unique<TRasterFormat>("WEBP", "image/webp",
                                           std::vector<std::string>{".webp"},
                                           TnzoGraphicCapabilities{gcTransparency}, pc::IsWebp,
                                           pc::DecodeWebp, pc::EncodeWebp));
  Register(std::make_unique<TMetafileFormat>());
}

void TnzoGraphicFormats::Register(std::unique_ptr<TnzoGraphicFormat> format) {
  // Formats are added at the end and searched in that order, so on equal names or signatures the
  // earlier one wins. Each is held by its own pointer and stays in place as the list grows, which
  // matters because graphics refer to their format.
  if (format) FFormats.push_back(std::move(format));
}

const TnzoGraphicFormat* TnzoGraphicFormats::FindByFormat(const uint8_t* head, size_t count,
                                                          TnzoGraphicCapabilities caps) const {
  if (!head || !count) return nullptr;
  for (const auto& f : FFormats)
    if (HasAll(*f, caps) && f->IsFormat(head, count)) return f.get();
  return nullptr;
}

const TnzoGraphicFormat* TnzoGraphicFormats::FindByFormat(TStream& stream,
                                                          TnzoGraphicCapabilities caps) const {
  try {
    int64_t pos = stream.Position();
    uint8_t head[64];
    int64_t got = stream.Read(head, sizeof head);
    // The position is put back so that the decoder starts at the signature; a format has to be
    // recognisable from these first 64 bytes.
    stream.SetPosition(pos);
    if (got <= 0) return nullptr;
    return FindByFormat(head, size_t(got), caps);
  } catch (const Exception&) {
    return nullptr;
  }
}

const TnzoGraphicFormat* TnzoGraphicFormats::FindByGraphic(const TnzoGraphic& graphic) const {
  for (const auto& f : FFormats)
    if (f->IsGraphicOfFormat(graphic)) return f.get();
  return nullptr;
}

const TnzoGraphicFormat* TnzoGraphicFormats::FindByExtension(const std::string& ext) const {
  std::string e = Lower(ext);
  if (e.empty()) return nullptr;
  // Both "JPG" and ".jpg" are accepted. Only the argument is lowered, so formats must list their
  // extensions in lower case with the dot.
  if (e[0] != '.') e.insert(e.begin(), '.');
  for (const auto& f : FFormats)
    for (const std::string& x : f->Extensions())
      if (x == e) return f.get();
  return nullptr;
}

const TnzoGraphicFormat* TnzoGraphicFormats::FindByMimeType(const std::string& mime) const {
  std::string m = Lower(mime);
  // Common aliases are mapped to the names the formats are registered under; after that the whole
  // text must match, so a type followed by parameters is not found.
  if (m == "image/jpg" || m == "image/pjpeg") m = "image/jpeg";
  if (m == "image/vnd.microsoft.icon" || m == "image/ico") m = "image/x-icon";
  if (m == "image/x-ms-bmp" || m == "image/x-bmp") m = "image/bmp";
  for (const auto& f : FFormats)
    if (Lower(f->MimeType()) == m) return f.get();
  return nullptr;
}

const TnzoGraphicFormat* TnzoGraphicFormats::FindByName(const std::string& name) const {
  std::string n = Lower(name);
  for (const auto& f : FFormats)
    if (Lower(f->Name()) == n) return f.get();
  return nullptr;
}

std::unique_ptr<TnzoGraphic> TnzoGraphicFormats::LoadFromStream(TStream& stream) const {
  const TnzoGraphicFormat* f = FindByFormat(stream);
  return f ? f->CreateFromStream(stream) : nullptr;
}

std::unique_ptr<TnzoGraphic> TnzoGraphicFormats::LoadFromBytes(const uint8_t* data,
                                                               size_t size) const {
  const TnzoGraphicFormat* f = FindByFormat(data, size);
  return f ? f->CreateFromBytes(data, size) : nullptr;
}

std::unique_ptr<TnzoGraphic> TnzoGraphicFormats::ScaleGraphicToNew(const TnzoGraphic& graphic,
                                                                   int w, int h) const {
  if (!PictureSizeAllowed(w, h) || graphic.Width() < 1 || graphic.Height() < 1) return nullptr;
  try {
    TnzoPixelBlock px;
    if (auto* mf = dynamic_cast<const TnzoMetafileGraphic*>(&graphic)) {
      // A metafile is redrawn at the new size, which avoids the blur of scaling its cached pixels.
      px = mf->Render(w, h);
    } else {
      const TnzoPixelBlock* src = graphic.Pixels();
      if (!src) return nullptr;
      px = ScalePixels(*src, w, h);
    }
    if (px.Empty()) return nullptr;
    const TnzoGraphicFormat* f = &graphic.Format();
    // A format that can't write, such as GIF here or a metafile, gives way to PNG so that the new
    // graphic can be saved under its own type.
    if (!f->Capabilities().Contains(gcWrite)) f = FindByName("PNG");
    // The empty byte string makes saving encode the scaled pixels.
    return std::make_unique<TnzoRasterGraphic>(*f, std::move(px), std::string());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

TnzoGraphicFormats& GetGraphicFormats() {
  // Built on first use; the language guarantees this happens once, even when several threads call
  // together.
  static TnzoGraphicFormats formats;
  return formats;
}

// ---- data URLs -------------------------------------------------------------------------------

std::string GraphicToDataUrl(const TnzoGraphic& graphic) {
  std::string bytes = graphic.SavedBytes();
  if (bytes.empty()) return std::string();
  static const char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "data:" + graphic.MimeType() + ";base64,";
  // Each 3 bytes become 4 characters, rounded up: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Going through unsigned char keeps bytes from 128 up from being sign-extended into the
  // neighbouring bits.
  auto b = [&](size_t k) { return uint32_t(static_cast<unsigned char>(bytes[k])); };
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out += Alphabet[v >> 18];
    out += Alphabet[(v >> 12) & 63];
    out += Alphabet[(v >> 6) & 63];
    out += Alphabet[v & 63];
  }
  // One byte left over gives two characters and "==", two give three characters and "=". The
  // single byte 0x4D becomes "TQ==".
  if (i < bytes.size()) {
    uint32_t v = b(i) << 16;
    if (i + 1 < bytes.size()) v |= b(i + 1) << 8;
    out += Alphabet[v >> 18];
    out += Alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace pagivo
