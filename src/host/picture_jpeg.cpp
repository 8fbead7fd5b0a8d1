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

}  // namespace

bool IsJpeg(const uint8_t* d, size_t n) {
  return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}

bool DecodeJpeg(const uint8_t* d, size_t n, TDecoded& out) {
  if (!IsJpeg(d, n)) return false;
  TJpegReader r;
  std::memset(&r, 0, sizeof r);
  if (!JpegStart(&r, d, n)) return false;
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
