// Metafiles (recorded drawing that replays scaled into any rectangle of any canvas) and the PDF
// writer (pages of vector drawing; text stays text).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace pagivo {

// A recorded drawing of Width x Height logical pixels. The recording is kept in a cairo
// recording surface; a closed recording is never changed, so replays (also nested inside other
// recordings) stay as they were.
class TMetafile : public TGraphic, public TGdiObject {
 public:
  TMetafile();
  TMetafile(const TMetafile&) = delete;
  TMetafile& operator=(const TMetafile&) = delete;
  ~TMetafile() override;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int w) { FWidth = w; }
  void SetHeight(int h) { FHeight = h; }
  void SetSize(int w, int h) { FWidth = w; FHeight = h; }
  // Whether nothing was recorded.
  bool Empty() const override;
  void Clear();
  // Whether the drawing is kept as an enhanced metafile (always; kept for callers).
  bool Enhanced = true;

  // Replays the recording scaled so that Width x Height fills Dest, clipped to Dest.
  void DrawInto(TCanvas& canvas, const TRect& dest) const override;

  // The closed recording (nullptr when empty).
  cairo_surface_t* Recording() const { return FRecording; }

 private:
  friend class TMetafileCanvas;
  void SetRecording(cairo_surface_t* s);
  int FWidth = 0, FHeight = 0;
  cairo_surface_t* FRecording = nullptr;
  class TMetafileCanvas* FOpenCanvas = nullptr;
};

// Records drawing into a metafile until the canvas is destroyed (or Close is called); the
// metafile's previous content is replaced. A metafile canvas has no reference device: text is
// measured as on every other surface.
class TMetafileCanvas : public TCanvas {
 public:
  explicit TMetafileCanvas(TMetafile& metafile, HDC referenceDevice = nullptr);
  ~TMetafileCanvas() override;
  // Ends the recording and hands it to the metafile; later drawing is ignored.
  void Close();

  int DeviceTechnology() const override { return DT_METAFILE; }
  TSize DeviceSize() const override;

 protected:
  cairo_surface_t* Surface() override;

 private:
  TMetafile* FMetafile;
  cairo_surface_t* FSurface;
  bool FClosed = false;
  bool FOwnsDummy = false;
  TSize FFinalSize;
};

// Draws into Dest of a vector canvas (a PDF page or a recording) what a metafile of Width x
// Height recorded on a TMetafileCanvas and then stretch-drawn into Dest would show there, the
// same canvas kind and size to what paints, the same clips and scale, without the recording
// in between (a recording replayed into a PDF or into another recording costs a pass over it
// each time). Target's state (mapping, clip) is taken as it is now; nothing may draw on Target
// while this canvas lives. Not for raster canvases: use a metafile there.
class TPlacedCanvas : public TCanvas {
 public:
  TPlacedCanvas(TCanvas& target, const TRect& dest, int width, int height);
  ~TPlacedCanvas() override;
  int DeviceTechnology() const override { return DT_METAFILE; }
  TSize DeviceSize() const override { return TSize{FWidth, FHeight}; }

 protected:
  cairo_surface_t* Surface() override { return FSurface; }
  bool PlaceDeviceSpace(cairo_t* cr) override;

 private:
  TCanvas& FTarget;
  cairo_surface_t* FSurface;
  int FWidth, FHeight;
  TRect FDest;
  // The target's clip (device pixels; none: its whole surface) and mapping at creation.
  bool FHasClip = false;
  std::vector<TRect> FClip;
  int FMapMode;
  TPoint FWinOrg, FVpOrg;
  TSize FWinExt, FVpExt;
};

// A PDF file of pages. Page sizes are in pixels at 96 per inch (0.75 point each); each page has
// a canvas in pixels. The file is complete after Close (or destruction).
class TPdfWriter {
 public:
  // Raises EStreamError when the file cannot be created.
  explicit TPdfWriter(const std::string& fileName);
  TPdfWriter(const TPdfWriter&) = delete;
  TPdfWriter& operator=(const TPdfWriter&) = delete;
  ~TPdfWriter();

  // Starts a page (ending the previous one) and returns its canvas; the page is exactly
  // widthPx x heightPx pixels large, its canvas that rounded up.
  TCanvas& NewPage(double widthPx, double heightPx);
  // Places a metafile scaled into Dest of the current page (a page is started when none is).
  void DrawMetafile(const TMetafile& mf, const TRect& dest);
  void SetTitle(const std::string& utf8Title);
  void SetAuthor(const std::string& utf8Author);
  void SetSubject(const std::string& utf8Subject);
  // A link over Box (pixels) of the current page to an address.
  void AddLink(const TRect& box, const std::string& utf8Uri);
  // A link over Box of the current page to page Page (1-based) at (X, Y) pixels of it.
  void AddPageLink(const TRect& box, int page, double x, double y);
  // An outline (bookmark) entry under Parent (0 = the top level) that opens page Page
  // (1-based) at (X, Y) pixels; returns its id for entries below it.
  int AddOutline(int parent, const std::string& utf8Title, int page, double x, double y);
  int PageCount() const { return FPageCount; }
  // Finishes the file; false when writing failed.
  bool Close();

 private:
  class TPdfCanvas;
  std::string FFileName;
  cairo_surface_t* FSurface = nullptr;
  std::unique_ptr<TPdfCanvas> FCanvas;
  int FPageCount = 0;
  double FPageHeightPx = 0;
  bool FPageOpen = false;
  bool FClosed = false;
};

}  // namespace pagivo
