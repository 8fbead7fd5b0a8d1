// JPEG through libjpeg(-turbo). libjpeg reports fatal errors by calling error_exit, which must
// not return; ours jumps back with longjmp. Every setjmp sits in a function that holds only
// plain C data and calls only libjpeg, so the jump never skips a C++ destructor: pixel memory
// is allocated by the caller between the header and the scan-line calls.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "host/picture_codecs.h"

namespace pagivo::picture_codecs {

namespace {

// Progressive files can hold very many scans of almost no data; each costs a pass over the
// whole picture, so a small file could take minutes. Real pictures use a dozen or so.
constexpr int MaxJpegScans = 200;

struct TJpegError {
  jpeg_error_mgr Mgr;
  jmp_buf Jump;
  bool Truncated;  // the data ended before the picture did
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
  std::longjmp(err->Jump, 1);
}
extern "C" void JpegOutputMessage(j_common_ptr) {}
// Warnings (corrupt data that libjpeg can work around) are not fatal, except that the data
// ended early: a cut picture is no picture.
extern "C" void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  cinfo->err->num_warnings++;
  if (cinfo->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<TJpegError*>(cinfo->err)->Truncated = true;
}

extern "C" void JpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > MaxJpegScans) JpegErrorExit(cinfo);
  }
}

struct TJpegReader {
  jpeg_decompress_struct Info;
  TJpegError Err;
  jpeg_progress_mgr Progress;
  bool Created;
  bool Cmyk;
};

// Reads the header and starts decompression; false on any error (the decompressor is then
// destroyed).
bool JpegStart(TJpegReader* r, const uint8_t* d, size_t n) {
  r->Info.err = jpeg_std_error(&r->Err.Mgr);
  r->Err.Mgr.error_exit = JpegErrorExit;
  r->Err.Mgr.output_message = JpegOutputMessage;
  r->Err.Mgr.emit_message = JpegEmitMessage;
  r->Created = false;
  if (setjmp(r->Err.Jump)) {
    if (r->Created) jpeg_destroy_decompress(&r->Info);
    r->Created = false;
    return false;
  }
  jpeg_create_decompress(&r->Info);
  r->Created = true;
  // Kept for the Exif orientation; libjpeg frees them with the decompressor.
  jpeg_save_markers(&r->Info, JPEG_APP0 + 1, 0xFFFF);
  r->Progress.progress_monitor = JpegProgress;
  r->Info.progress = &r->Progress;
  jpeg_mem_src(&r->Info, d, static_cast<unsigned long>(n));
  if (jpeg_read_header(&r->Info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&r->Info);
    r->Created = false;
    return false;
  }
  r->Cmyk = r->Info.jpeg_color_space == JCS_CMYK || r->Info.jpeg_color_space == JCS_YCCK;
  if (r->Cmyk)
    r->Info.out_color_space = JCS_CMYK;
  else
    r->Info.out_color_space = JCS_EXT_BGRA;
  // The size is checked by the caller before any scan is decoded; start_decompress of a
  // progressive file would read every scan first, so it comes in JpegRead.
  return true;
}

// Decodes every scan line into Out (Width * 4 bytes a row); false on error. The decompressor
// is destroyed in every case.
bool JpegRead(TJpegReader* r, uint8_t* out, size_t stride, unsigned height) {
  if (setjmp(r->Err.Jump)) {
    jpeg_destroy_decompress(&r->Info);
    r->Created = false;
    return false;
  }
  jpeg_start_decompress(&r->Info);
  if (r->Info.output_components != 4 || r->Info.output_height != height) {
    jpeg_destroy_decompress(&r->Info);
    r->Created = false;
    return false;
  }
  bool complete = true;
  while (r->Info.output_scanline < r->Info.output_height) {
    JSAMPROW row = out + size_t(r->Info.output_scanline) * stride;
    if (jpeg_read_scanlines(&r->Info, &row, 1) != 1) {
      complete = false;
      break;
    }
  }
  // Once every row is there the end marker is not needed.
  jpeg_abort_decompress(&r->Info);
  jpeg_destroy_decompress(&r->Info);
  r->Created = false;
  return complete && !r->Err.Truncated;
}

// Length of the picture's bytes: up to and including the end-of-image marker, or all of them.
size_t JpegLength(const uint8_t* d, size_t n) {
  size_t pos = 2;
  while (pos + 4 <= n) {
    if (d[pos] != 0xFF) return n;
    uint8_t m = d[pos + 1];
    if (m == 0xFF) { ++pos; continue; }
    if (m == 0xD9) return pos + 2;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) { pos += 2; continue; }
    size_t len = (size_t(d[pos + 2]) << 8) | d[pos + 3];
    pos += 2 + len;
    if (m == 0xDA) {  // entropy-coded data follows: skip to the next marker that is not RSTn
      while (pos + 1 < n) {
        if (d[pos] == 0xFF && d[pos + 1] != 0 && !(d[pos + 1] >= 0xD0 && d[pos + 1] <= 0xD7))
          break;
        ++pos;
      }
    }
  }
  return n;
}

// The orientation (1 to 8) an APP1 segment's Exif data gives; 1 when the data gives none or
// is malformed, 0 when the segment holds no Exif data at all (as XMP segments).
int ExifOrientation(const uint8_t* d, size_t n) {
  static const uint8_t Header[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (n < 6 || std::memcmp(d, Header, 6) != 0) return 0;
  d += 6, n -= 6;  // the TIFF structure: offsets count from here
  if (n < 8) return 1;
  bool little;
  if (d[0] == 'I' && d[1] == 'I')
    little = true;
  else if (d[0] == 'M' && d[1] == 'M')
    little = false;
  else
    return 1;
  // Callers check that 2 (4) bytes from At are there.
  auto U16 = [&](size_t at) -> unsigned {
    return little ? d[at] | d[at + 1] << 8 : d[at] << 8 | d[at + 1];
  };
  auto U32 = [&](size_t at) -> uint32_t {
    return little ? uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16
                  : uint32_t(U16(at)) << 16 | uint32_t(U16(at + 2));
  };
  if (U16(2) != 42) return 1;
  const uint32_t ifd = U32(4);  // the first directory, which describes the main picture
  if (ifd < 8 || ifd > n - 2) return 1;
  const unsigned count = U16(ifd);
  size_t pos = size_t(ifd) + 2;
  for (unsigned i = 0; i < count && pos + 12 <= n; ++i, pos += 12) {
    if (U16(pos) != 0x0112) continue;
    const unsigned type = U16(pos + 2);
    const uint32_t values = U32(pos + 4);
    uint32_t v = 0;
    if (type == 3 && values >= 1)  // SHORT: in the first two bytes of the value field
      v = U16(pos + 8);
    else if (type == 4 && values == 1)  // LONG, which some writers use
      v = U32(pos + 8);
    return v >= 1 && v <= 8 ? int(v) : 1;
  }
  return 1;
}

// The orientation of the first APP1 segment with Exif data, 1 without one.
int JpegOrientation(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || !m->data) continue;
    const int o = ExifOrientation(m->data, m->data_length);
    if (o > 0) return o;
  }
  return 1;
}

// The stored pixels turned upright for an Exif orientation: 2 mirrored, 3 turned half round,
// 4 flipped, 5 mirrored along the main diagonal, 6 turned a quarter clockwise, 7 mirrored along
// the other diagonal, 8 turned a quarter anticlockwise. False when the new block cannot be had.
bool Orient(TnzoPixelBlock& pixels, int orientation) {
  if (orientation < 2 || orientation > 8) return true;
  const int w = pixels.Width, h = pixels.Height;
  const bool turned = orientation >= 5;
  TnzoPixelBlock out;
  if (!out.Allocate(turned ? h : w, turned ? w : h)) return false;
  for (int y = 0; y < out.Height; ++y) {
    uint32_t* dst = reinterpret_cast<uint32_t*>(out.Row(y));
    for (int x = 0; x < out.Width; ++x) {
      int sx, sy;  // the stored pixel shown at (x, y)
      switch (orientation) {
        case 2: sx = w - 1 - x, sy = y; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sx = x, sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        default: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(dst + x, pixels.Row(sy) + size_t(sx) * 4, 4);
    }
  }
  pixels = std::move(out);
  return true;
}

}  // namespace

bool IsJpeg(const uint8_t* d, size_t n) {
  return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}

bool DecodeJpeg(const uint8_t* d, size_t n, TDecoded& out) {
  if (!IsJpeg(d, n)) return false;
  TJpegReader r;
  std::memset(&r, 0, sizeof r);
  if (!JpegStart(&r, d, n)) return false;
  const int orientation = JpegOrientation(r.Info);
  unsigned w = r.Info.image_width, h = r.Info.image_height;
  if (!PictureSizeAllowed(w, h) || !out.Pixels.Allocate(int(w), int(h))) {
    jpeg_destroy_decompress(&r.Info);
    return false;
  }
  if (!JpegRead(&r, out.Pixels.Data.data(), size_t(w) * 4, h)) return false;
  uint8_t* p = out.Pixels.Data.data();
  size_t count = size_t(w) * h;
  if (r.Cmyk) {
    // Adobe writes CMYK inverted (as most files are); convert to blue, green, red.
    for (size_t i = 0; i < count; ++i, p += 4) {
      unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      p[0] = uint8_t(y * k / 255);
      p[1] = uint8_t(m * k / 255);
      p[2] = uint8_t(c * k / 255);
      p[3] = 255;
    }
  } else {
    for (size_t i = 0; i < count; ++i) p[i * 4 + 3] = 255;
  }
  // Cameras store the sensor's rows and say in Exif how to turn them; the picture's size and
  // pixels are those of the upright picture.
  if (!Orient(out.Pixels, orientation)) return false;
  out.Consumed = JpegLength(d, n);
  return true;
}

}  // namespace pagivo::picture_codecs

namespace pagivo {

namespace {
bool JpegCompress(jpeg_compress_struct* c, picture_codecs::TJpegError* err,
                  const uint8_t* rgb, int w, int h, int quality, unsigned char** buf,
                  unsigned long* size) {
  c->err = jpeg_std_error(&err->Mgr);
  err->Mgr.error_exit = picture_codecs::JpegErrorExit;
  err->Mgr.output_message = picture_codecs::JpegOutputMessage;
  if (setjmp(err->Jump)) {
    jpeg_destroy_compress(c);
    return false;
  }
  jpeg_create_compress(c);
  jpeg_mem_dest(c, buf, size);
  c->image_width = JDIMENSION(w);
  c->image_height = JDIMENSION(h);
  c->input_components = 3;
  c->in_color_space = JCS_RGB;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, quality, TRUE);
  jpeg_start_compress(c, TRUE);
  while (c->next_scanline < c->image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t(c->next_scanline) * size_t(w) * 3;
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  jpeg_destroy_compress(c);
  return true;
}
}  // namespace

std::string EncodeJpeg(const TnzoPixelBlock& pixels, int quality) {
  if (pixels.Empty() || pixels.Data.size() < size_t(pixels.Width) * pixels.Height * 4)
    return std::string();
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  // JPEG has no alpha: transparent parts become white.
  std::vector<uint8_t> rgb(size_t(pixels.Width) * pixels.Height * 3);
  const uint8_t* s = pixels.Data.data();
  for (size_t i = 0, count = size_t(pixels.Width) * pixels.Height; i < count; ++i, s += 4) {
    unsigned a = s[3];
    rgb[i * 3 + 0] = uint8_t((s[2] * a + 255 * (255 - a) + 127) / 255);
    rgb[i * 3 + 1] = uint8_t((s[1] * a + 255 * (255 - a) + 127) / 255);
    rgb[i * 3 + 2] = uint8_t((s[0] * a + 255 * (255 - a) + 127) / 255);
  }
  jpeg_compress_struct c;
  picture_codecs::TJpegError err;
  std::memset(&c, 0, sizeof c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  bool ok = JpegCompress(&c, &err, rgb.data(), pixels.Width, pixels.Height, quality, &buf,
                         &size);
  std::string bytes;
  if (ok && buf) bytes.assign(reinterpret_cast<const char*>(buf), size);
  std::free(buf);
  return bytes;
}

}  // namespace pagivo
