// Metafiles over cairo recording surfaces, and the PDF writer.
#include "platform/metafile.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/exceptions.h"
#include "common/strings.h"
#include "platform/canvas_state.h"

namespace pagivo {

// ---------------------------------------------------------------------------------------------
// TMetafile

TMetafile::TMetafile() = default;

TMetafile::~TMetafile() {
  // Close has to come first: it hands the canvas's surface to this metafile through SetRecording,
  // so the release below frees it too. It also clears the canvas's pointer back, so a canvas that
  // outlives the metafile no longer reaches it.
  if (FOpenCanvas) FOpenCanvas->Close();
  if (FRecording) cairo_surface_destroy(FRecording);
}

// A recording without a positive width and height counts as empty as well, which keeps DrawInto
// from dividing by zero.
bool TMetafile::Empty() const { return !FRecording || FWidth <= 0 || FHeight <= 0; }

// A canvas still recording is left open; its Close later stores a new recording and, with the size
// now 0, takes the size from what was drawn.
void TMetafile::Clear() {
  SetRecording(nullptr);
  FWidth = FHeight = 0;
}

// Takes over the caller's reference to the surface without adding one, and drops the reference to
// the recording it replaces.
void TMetafile::SetRecording(cairo_surface_t* s) {
  if (FRecording) cairo_surface_destroy(FRecording);
  FRecording = s;
}

void TMetafile::DrawInto(TCanvas& canvas, const TRect& dest) const {
  if (Empty() || dest.Width() == 0 || dest.Height() == 0) return;
  TDrawScope d(canvas);
  cairo_t* cr = d.cr();
  // The clip and the move are in the canvas's own units, so they come before the scale. A
  // recording 200 wide drawn into a Dest with Left 50 and width 100 is scaled by 0.5: recorded x =
  // 120 lands at 50 + 60 = 110.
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

// The metafile keeps its earlier recording until Close replaces it. The bounds are fixed here,
// from the size the metafile has on entry.
TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, HDC)
    : FMetafile(&metafile), FSurface(NewRecording(metafile.Width(), metafile.Height())) {
  // A metafile has one recording canvas at a time; an older one is closed first.
  if (metafile.FOpenCanvas) metafile.FOpenCanvas->Close();
  // Registering here lets the metafile's destructor, or the next canvas opened on it, end this
  // recording.
  metafile.FOpenCanvas = this;
}

TMetafileCanvas::~TMetafileCanvas() {
  Close();
  // Repeated after Close to cover drawing done since then on the dummy surface, which is the only
  // surface this canvas still owns.
  ResetContext();
  if (FOwnsDummy) cairo_surface_destroy(FSurface);
}

// Reached from the owner, the destructor, the metafile's destructor or a newer canvas, so repeated
// calls must do nothing.
void TMetafileCanvas::Close() {
  if (FClosed) return;
  FClosed = true;
  ResetContext();
  cairo_surface_flush(FSurface);
  if (FMetafile) {
    if (FMetafile->FWidth <= 0 || FMetafile->FHeight <= 0) {
      double x, y, w, h;
      cairo_recording_surface_ink_extents(FSurface, &x, &y, &w, &h);
      // Only a missing dimension is filled in. The far edge of the ink counts, not its width, so
      // that the origin stays at 0: ink starting at x = 10.5 and 20.2 wide gives ceil(30.7) = 31.
      // Ink wholly left of 0 gives 0, which leaves the metafile empty.
      if (FMetafile->FWidth <= 0) FMetafile->FWidth = std::max(0, int(std::ceil(x + w)));
      if (FMetafile->FHeight <= 0) FMetafile->FHeight = std::max(0, int(std::ceil(y + h)));
    }
    // The surface's reference passes to the metafile here, so this canvas must not destroy it.
    FMetafile->SetRecording(FSurface);
    FMetafile->FOpenCanvas = nullptr;
    // Kept because DeviceSize can no longer ask the metafile once the pointer is cleared.
    FFinalSize = TSize{FMetafile->FWidth, FMetafile->FHeight};
    FMetafile = nullptr;
  } else {
    cairo_surface_destroy(FSurface);
  }
  // Drawing after the end goes nowhere.
  FSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 0, 0);
  FOwnsDummy = true;
}

// While recording, this follows later SetSize calls on the metafile, though the bounds of the
// recording surface stay as created.
TSize TMetafileCanvas::DeviceSize() const {
  return FMetafile ? TSize{FMetafile->Width(), FMetafile->Height()} : FFinalSize;
}

cairo_surface_t* TMetafileCanvas::Surface() { return FSurface; }

// ---------------------------------------------------------------------------------------------
// TPlacedCanvas

TPlacedCanvas::TPlacedCanvas(TCanvas& target, const TRect& dest, int width, int height)
    : FTarget(target),
      FSurface(cairo_surface_reference(TCanvasAccess::Surface(target))),
      FWidth(width),
      FHeight(height),
      FDest(dest) {
  const TCanvasState& s = target.State();
  // Kept apart from FClip because an empty list alone could mean either no clip or a clip that
  // lets nothing through.
  FHasClip = s.Clip.has_value();
  if (FHasClip) FClip = s.Clip->Rects();
  FMapMode = s.MapMode;
  FWinOrg = s.WinOrg;
  FVpOrg = s.VpOrg;
  FWinExt = s.WinExt;
  FVpExt = s.VpExt;
}

TPlacedCanvas::~TPlacedCanvas() {
  ResetContext();
  cairo_surface_destroy(FSurface);
}

bool TPlacedCanvas::PlaceDeviceSpace(cairo_t* cr) {
  // As a metafile's replay into the target: the target's device space, clip and mapping (as
  // its Context gives them), clipped to Dest, moved and scaled so that Width x Height fills
  // Dest; the recording's own bounds clip last.
  TCanvasAccess::PlaceDeviceSpace(FTarget, cr);
  if (FHasClip) {
    if (FClip.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
    // All rectangles go into one path before a single clip, which gives their union; clipping to
    // them one by one would leave only their intersection.
    for (const TRect& r : FClip) cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
    cairo_clip(cr);
  }
  // Applied after the clip, whose rectangles are in device pixels. Together these calls map x to
  // (x - WinOrg) * VpExt / WinExt + VpOrg: with WinOrg 10, WinExt 200, VpExt 100 and VpOrg 5, x =
  // 110 becomes 55.
  cairo_translate(cr, FVpOrg.X, FVpOrg.Y);
  if (FMapMode != MM_TEXT && FWinExt.cx != 0 && FWinExt.cy != 0)
    cairo_scale(cr, double(FVpExt.cx) / FWinExt.cx, double(FVpExt.cy) / FWinExt.cy);
  cairo_translate(cr, -FWinOrg.X, -FWinOrg.Y);
  // With no size to scale from or to, everything is clipped away, as DrawInto paints nothing for
  // such input, and the divisions below are not reached.
  if (FWidth <= 0 || FHeight <= 0 || FDest.Width() == 0 || FDest.Height() == 0) {
    cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
    return true;
  }
  cairo_rectangle(cr, FDest.Left, FDest.Top, FDest.Width(), FDest.Height());
  cairo_clip(cr);
  cairo_translate(cr, FDest.Left, FDest.Top);
  cairo_scale(cr, double(FDest.Width()) / FWidth, double(FDest.Height()) / FHeight);
  cairo_rectangle(cr, 0, 0, FWidth, FHeight);
  cairo_clip(cr);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TPdfWriter

class TPdfWriter::TPdfCanvas : public TCanvas {
 public:
  // Borrows the writer's surface; the writer drops the canvas before it ends the page or finishes
  // the surface.
  TPdfCanvas(cairo_surface_t* s, int w, int h) : FSurface(s), FSize{w, h} {}
  int DeviceTechnology() const override { return DT_RASPRINTER; }
  TSize DeviceSize() const override { return FSize; }

 protected:
  cairo_surface_t* Surface() override { return FSurface; }

 private:
  cairo_surface_t* FSurface;
  TSize FSize;
};

TPdfWriter::TPdfWriter(const std::string& fileName) : FFileName(fileName) {
  // The size is provisional: NewPage sets the real one before a page is drawn on.
  FSurface = cairo_pdf_surface_create(fileName.c_str(), 595, 842);
  if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
    // cairo reports failure through an error surface, not a null pointer. It is released here
    // because the destructor does not run when a constructor throws.
    cairo_surface_destroy(FSurface);
    FSurface = nullptr;
    throw EStreamError(Utf8ToHt("Cannot create file \"" + fileName + "\""));
  }
  // Drawing units are pixels at 96 per inch.
  cairo_surface_set_device_scale(FSurface, 72.0 / ScreenPixelsPerInch,
                                 72.0 / ScreenPixelsPerInch);
}

// The result of Close is lost here, so a caller that needs to know about write errors calls Close
// itself.
TPdfWriter::~TPdfWriter() { Close(); }

// The returned canvas lives only until the next NewPage or Close.
TCanvas& TPdfWriter::NewPage(double widthPx, double heightPx) {
  widthPx = std::max(1.0, widthPx);
  heightPx = std::max(1.0, heightPx);
  // A page is emitted when its successor starts; the last one is left to cairo_surface_finish in
  // Close.
  if (FPageOpen) {
    FCanvas.reset();
    cairo_surface_show_page(FSurface);
  }
  // cairo takes the page size in points, whatever the device scale, and wants it before any
  // drawing on the page: 800 pixels become 600 points.
  cairo_pdf_surface_set_size(FSurface, widthPx * 72.0 / ScreenPixelsPerInch,
                             heightPx * 72.0 / ScreenPixelsPerInch);
  // The small deduction absorbs rounding noise: 793.7 gives 794, but 800.0000001 stays 800.
  FCanvas = std::make_unique<TPdfCanvas>(FSurface, static_cast<int>(std::ceil(widthPx - 1e-6)),
                                         static_cast<int>(std::ceil(heightPx - 1e-6)));
  FPageHeightPx = heightPx;
  FPageOpen = true;
  ++FPageCount;
  return *FCanvas;
}

void TPdfWriter::DrawMetafile(const TMetafile& mf, const TRect& dest) {
  if (FClosed) return;
  // The page made here reaches from the origin to Dest's far corner: a Dest from (10, 10) to (210,
  // 110) gets a 210 x 110 page.
  if (!FPageOpen) NewPage(std::max(1, dest.Right), std::max(1, dest.Bottom));
  FCanvas->StretchDraw(dest, mf);
}

// Ignored once Close has cleared the surface, like the author and subject below.
void TPdfWriter::SetTitle(const std::string& title) {
  if (FSurface) cairo_pdf_surface_set_metadata(FSurface, CAIRO_PDF_METADATA_TITLE, title.c_str());
}

void TPdfWriter::SetAuthor(const std::string& author) {
  if (FSurface) cairo_pdf_surface_set_metadata(FSurface, CAIRO_PDF_METADATA_AUTHOR, author.c_str());
}

void TPdfWriter::SetSubject(const std::string& subject) {
  if (FSurface)
    cairo_pdf_surface_set_metadata(FSurface, CAIRO_PDF_METADATA_SUBJECT, subject.c_str());
}

namespace {

// A string of a tag's attributes: in single quotes, with quotes and backslashes escaped.
std::string TagString(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    // Backslashes need escaping too, or one at the end of the text would swallow the closing
    // quote.
    if (c == '\\' || c == '\'') r += '\\';
    r += c;
  }
  return r + "'";
}

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", v);
  return b;
}

}  // namespace

void TPdfWriter::AddLink(const TRect& box, const std::string& uri) {
  if (FClosed || !FPageOpen || uri.empty()) return;
  // A fresh context has no mapping or clip from the page's canvas, so Box counts in plain page
  // pixels. Nothing is drawn inside the tag; rect alone gives the link's area, as x, y, width and
  // height: (10, 20) to (110, 40) becomes 10, 20, 100, 20.
  cairo_t* cr = cairo_create(FSurface);
  const std::string attrs = "uri=" + TagString(uri) + " rect=[" + Num(box.Left) + " " +
                            Num(box.Top) + " " + Num(box.Right - box.Left) + " " +
                            Num(box.Bottom - box.Top) + "]";
  cairo_tag_begin(cr, CAIRO_TAG_LINK, attrs.c_str());
  cairo_tag_end(cr, CAIRO_TAG_LINK);
  cairo_destroy(cr);
}

void TPdfWriter::AddPageLink(const TRect& box, int page, double x, double y) {
  // The page number is not compared with FPageCount here.
  if (FClosed || !FPageOpen || page < 1) return;
  cairo_t* cr = cairo_create(FSurface);
  // The target position is in points of the target page.
  const double k = 72.0 / ScreenPixelsPerInch;
  // Only pos is converted: x = 96 is written as 72.000, while rect stays in pixels because the
  // surface's device scale applies to it.
  const std::string attrs = "page=" + std::to_string(page) + " pos=[" + Num(x * k) + " " +
                            Num(y * k) + "] rect=[" + Num(box.Left) + " " + Num(box.Top) + " " +
                            Num(box.Right - box.Left) + " " + Num(box.Bottom - box.Top) + "]";
  cairo_tag_begin(cr, CAIRO_TAG_LINK, attrs.c_str());
  cairo_tag_end(cr, CAIRO_TAG_LINK);
  cairo_destroy(cr);
}

int TPdfWriter::AddOutline(int parent, const std::string& title, int page, double x, double y) {
  // Unlike a link, an entry needs no open page. The 0 returned on refusal is also the top level's
  // id, so entries added below it land at the top level.
  if (FClosed || !FSurface || page < 1) return 0;
  const double k = 72.0 / ScreenPixelsPerInch;
  const std::string attrs =
      "page=" + std::to_string(page) + " pos=[" + Num(x * k) + " " + Num(y * k) + "]";
  return cairo_pdf_surface_add_outline(FSurface, parent, title.c_str(), attrs.c_str(),
                                       static_cast<cairo_pdf_outline_flags_t>(0));
}

bool TPdfWriter::Close() {
  // Only the first call tells whether writing succeeded.
  if (FClosed) return true;
  FClosed = true;
  if (!FSurface) return false;
  // Must run while the surface is still there; NewPage does not look at FClosed, so it works at
  // this point. The page comes to 595.5 x 842.25 points.
  if (!FPageOpen) NewPage(794, 1123);  // an empty A4 page
  FCanvas.reset();
  cairo_surface_finish(FSurface);
  // Read after finishing, which writes the rest of the file and can still fail, and before the
  // surface is released.
  bool ok = cairo_surface_status(FSurface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(FSurface);
  FSurface = nullptr;
  return ok;
}

}  // namespace pagivo
