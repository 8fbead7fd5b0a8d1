// Metafiles over cairo recording surfaces, and the PDF writer.
#include "platform/metafile.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

#include "common/exceptions.h"
#include "common/strings.h"
#include "platform/canvas_state.h"

namespace pagivo {

// ---------------------------------------------------------------------------------------------
// TMetafile

TMetafile::TMetafile() = default;

// Closing the canvas first makes it hand over its recording and forget this metafile, so a canvas
// that lives longer does not touch a destroyed object. The recording it handed over is then
// released here.
TMetafile::~TMetafile() {
  if (FOpenCanvas) FOpenCanvas->Close();
  if (FRecording) cairo_surface_destroy(FRecording);
}

bool TMetafile::Empty() const { return !FRecording || FWidth <= 0 || FHeight <= 0; }

// A canvas that is still open is left alone: its later Close installs its recording and, as the
// size is now zero, measures it from the ink.
void TMetafile::Clear() {
  SetRecording(nullptr);
  FWidth = FHeight = 0;
}

// Takes over the caller's reference to s without adding one, and releases the previous recording.
void TMetafile::SetRecording(cairo_surface_t* s) {
  if (FRecording) cairo_surface_destroy(FRecording);
  FRecording = s;
}

void TMetafile::DrawInto(TCanvas& canvas, const TRect& dest) const {
  if (Empty() || dest.Width() == 0 || dest.Height() == 0) return;
  TDrawScope d(canvas);
  cairo_t* cr = d.cr();
  // The clip is set while coordinates are still those of the canvas, before the scaling. A 200 x
  // 100 metafile drawn into 100 x 100 pixels is then scaled by 0.5 and 1; Empty() has already
  // ruled out a division by zero.
  cairo_rectangle(cr, dest.Left, dest.Top, dest.Width(), dest.Height());
  cairo_clip(cr);
  cairo_translate(cr, dest.Left, dest.Top);
  cairo_scale(cr, double(dest.Width()) / FWidth, double(dest.Height()) / FHeight);
  cairo_set_source_surface(cr, FRecording, 0, 0);
  cairo_paint(cr);
}

// ---------------------------------------------------------------------------------------------
// TMetafileCanvas

namespace {

// A metafile of known size records into a recording of those bounds (replays clip to them
// anyway); one whose size is found at the end records unbounded. cairo's PDF surface (1.16)
// never frees what it keeps of an unbounded recording painted into it, so bounds are given
// whenever they are known.
cairo_surface_t* NewRecording(int width, int height) {
  if (width <= 0 || height <= 0)
    return cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  const cairo_rectangle_t extents{0, 0, double(width), double(height)};
  return cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
}

}  // namespace

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, HDC)
    : FMetafile(&metafile), FSurface(NewRecording(metafile.Width(), metafile.Height())) {
  // A metafile has one recording canvas at a time; an older one is closed first.
  if (metafile.FOpenCanvas) metafile.FOpenCanvas->Close();
  // Registered only after the older canvas has closed, since its Close sets FOpenCanvas to null.
  metafile.FOpenCanvas = this;
}

// After Close, FSurface is the empty image made there and no longer the recording, so destroying
// it leaves the metafile's content intact.
TMetafileCanvas::~TMetafileCanvas() {
  Close();
  ResetContext();
  if (FOwnsDummy) cairo_surface_destroy(FSurface);
}

// Ends the recording and passes it to the metafile; further calls do nothing.
void TMetafileCanvas::Close() {
  if (FClosed) return;
  FClosed = true;
  ResetContext();
  cairo_surface_flush(FSurface);
  if (FMetafile) {
    if (FMetafile->FWidth <= 0 || FMetafile->FHeight <= 0) {
      double x, y, w, h;
      cairo_recording_surface_ink_extents(FSurface, &x, &y, &w, &h);
      // The size is measured from the origin, so blank space at the left or top is kept: ink
      // starting at 10 and 90.5 wide gives 101. A dimension that was set beforehand is not
      // changed.
      if (FMetafile->FWidth <= 0) FMetafile->FWidth = std::max(0, int(std::ceil(x + w)));
      if (FMetafile->FHeight <= 0) FMetafile->FHeight = std::max(0, int(std::ceil(y + h)));
    }
    FMetafile->SetRecording(FSurface);
    FMetafile->FOpenCanvas = nullptr;
    // The size is copied before the link is cut, because DeviceSize answers from FFinalSize
    // afterwards.
    FFinalSize = TSize{FMetafile->FWidth, FMetafile->FHeight};
    FMetafile = nullptr;
  } else {
    cairo_surface_destroy(FSurface);
  }
  // Drawing after the end goes nowhere.
  FSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 0, 0);
  FOwnsDummy = true;
}

TSize TMetafileCanvas::DeviceSize() const {
  return FMetafile ? TSize{FMetafile->Width(), FMetafile->Height()} : FFinalSize;
}

cairo_surface_t* TMetafileCanvas::Surface() { return FSurface; }

// ---------------------------------------------------------------------------------------------
// TPdfWriter

class TPdfWriter::TPdfCanvas : public TCanvas {
 public:
  TPdfCanvas(cairo_surface_t* s, int w, int h) : FSurface(s), FSize{w, h} {}
  int DeviceTechnology() const override { return DT_RASPRINTER; }
  TSize DeviceSize() const override { return FSize; }

 protected:
  cairo_surface_t* Surface() override { return FSurface; }

 private:
  // Borrowed from the writer, which must drop this canvas before it destroys the surface.
  cairo_surface_t* FSurface;
  TSize FSize;
};

TPdfWriter::TPdfWriter(const std::string& fileName) : FFileName(fileName) {
  // The size given here is provisional: NewPage sets the real one, in points, before anything is
  // drawn.
  FSurface = cairo_pdf_surface_create(fileName.c_str(), 595, 842);
  if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
    // On failure cairo returns an error surface, not null. The destructor does not run when a
    // constructor throws, so it is released here.
    cairo_surface_destroy(FSurface);
    FSurface = nullptr;
    throw EStreamError(Utf8ToHt("Cannot create file \"" + fileName + "\""));
  }
  // Drawing units are pixels at 96 per inch.
  cairo_surface_set_device_scale(FSurface, 72.0 / ScreenPixelsPerInch,
                                 72.0 / ScreenPixelsPerInch);
}

TPdfWriter::~TPdfWriter() { Close(); }

// Ends the current page, if there is one, and starts the next. The returned canvas is valid until
// the next NewPage or Close, and no page may be requested after Close, which releases the surface.
TCanvas& TPdfWriter::NewPage(int widthPx, int heightPx) {
  widthPx = std::max(1, widthPx);
  heightPx = std::max(1, heightPx);
  if (FPageOpen) {
    FCanvas.reset();
    cairo_surface_show_page(FSurface);
  }
  // The page size is not affected by the device scale and is converted by hand: 794 pixels are
  // 595.5 points. It has to be set before the page is drawn on.
  cairo_pdf_surface_set_size(FSurface, widthPx * 72.0 / ScreenPixelsPerInch,
                             heightPx * 72.0 / ScreenPixelsPerInch);
  FCanvas = std::make_unique<TPdfCanvas>(FSurface, widthPx, heightPx);
  FPageOpen = true;
  ++FPageCount;
  return *FCanvas;
}

void TPdfWriter::DrawMetafile(const TMetafile& mf, const TRect& dest) {
  if (FClosed) return;
  // Without an open page, one is made that reaches from the origin to the far corner of dest: a
  // rectangle from 10,10 to 110,60 gives a page of 110 x 60.
  if (!FPageOpen) NewPage(std::max(1, dest.Right), std::max(1, dest.Bottom));
  FCanvas->StretchDraw(dest, mf);
}

void TPdfWriter::SetTitle(const std::string& title) {
  if (FSurface) cairo_pdf_surface_set_metadata(FSurface, CAIRO_PDF_METADATA_TITLE, title.c_str());
}

// The first call finishes the file and reports whether that worked; later calls just return true.
bool TPdfWriter::Close() {
  if (FClosed) return true;
  FClosed = true;
  if (!FSurface) return false;
  if (!FPageOpen) NewPage(794, 1123);  // an empty A4 page
  FCanvas.reset();
  cairo_surface_finish(FSurface);
  // Finishing writes out the remaining data, so the status is read after it, and before the
  // surface is destroyed.
  bool ok = cairo_surface_status(FSurface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(FSurface);
  FSurface = nullptr;
  return ok;
}

}  // namespace pagivo
