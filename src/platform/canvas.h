// The canvas: a drawing surface with its font, brush and pen, and the device-context operations
// the engine calls (text measuring and output, shapes, paths, clipping, coordinate mapping,
// block transfers). Canvases draw through cairo; bitmaps, metafiles, PDF pages and the screen
// measuring context are kinds of canvas.
//
// Coordinates are logical pixels, mapped to the device by the window origin and, in the
// anisotropic mapping mode, by viewport extent / window extent. Clip regions are kept in device
// pixels. Text is measured with FreeType in whole device pixels at 96 pixels per inch and each
// glyph is output at its measured position, so measuring matches output on every surface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/colors.h"
#include "common/set.h"
#include "common/types.h"
#include "platform/gdi_types.h"
#include "platform/region.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pagivo {

class TCanvas;
class TRealFont;

// ---------------------------------------------------------------------------------------------
// Font

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, 8>;

enum TFontPitch { fpDefault, fpVariable, fpFixed };

// A font description: face name, height in pixels (negative: character height without the
// internal leading; positive: cell height), style, character set and colour. Realising it
// (fontconfig + FreeType) happens on first use and is cached process-wide.
class TFont : public TGdiObject {
 public:
  TFont();
  TFont(const TFont& other);
  TFont& operator=(const TFont& other);
  ~TFont() override;

  // Copies name, height, style, character set, colour and pitch.
  virtual void Assign(const TFont& source);

  const htString& Name() const { return FName; }
  void SetName(const htString& name);
  // Pixel height: negative = character (em) height, positive = cell height, 0 = default size.
  int Height() const { return FHeight; }
  void SetHeight(int height);
  // Size in points at 96 pixels per inch: -Height * 72 / 96 (rounded), and the reverse.
  int Size() const;
  void SetSize(int points);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles style);
  uint8_t Charset() const { return FCharset; }
  void SetCharset(uint8_t charset);
  TColor Color() const { return FColor; }
  void SetColor(TColor color) { FColor = color; }
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch pitch) { FPitch = pitch; }

  // The realised font (faces, metrics, cached advances); never null.
  TRealFont& Handle() const;

  // Called after any change of name, height, style or character set (canvases re-select).
  std::function<void()> OnChange;

 protected:
  void Changed();

 private:
  htString FName;
  int FHeight;
  TFontStyles FStyle;
  uint8_t FCharset;
  TColor FColor;
  TFontPitch FPitch;
  mutable std::shared_ptr<TRealFont> FHandle;  // shared with the process-wide font cache
};

// ---------------------------------------------------------------------------------------------
// Brush and pen

enum TBrushStyle { bsSolid, bsClear };

class TBrush : public TGdiObject {
 public:
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
  void Assign(const TBrush& b) { Color = b.Color; Style = b.Style; }
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmCopy, pmNot, pmXor, pmMerge, pmMask, pmNotXor, pmBlack, pmWhite, pmNop };

// The canvas's simple pen: one pixel wide or Width pixels wide, round ends as on screen.
class TPen : public TGdiObject {
 public:
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
  TPenMode Mode = pmCopy;
  void Assign(const TPen& p) { Color = p.Color; Width = p.Width; Style = p.Style; Mode = p.Mode; }
};

// A pen made by ExtCreatePen: cosmetic or geometric, with its end caps and joins.
class TExtPen : public TGdiObject {
 public:
  unsigned PenStyle = PS_SOLID;  // PS_* style | end cap | join | type
  int Width = 1;
  TLogBrush Brush;
};
using HPEN = TExtPen*;

// ---------------------------------------------------------------------------------------------
// Graphics that a canvas can draw: bitmaps and metafiles (and images built on them).

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
  // Paints the graphic scaled into Dest (logical coordinates of the canvas).
  virtual void DrawInto(TCanvas& canvas, const TRect& dest) const = 0;
};

// ---------------------------------------------------------------------------------------------
// Canvas

class TCanvas {
 public:
  TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  virtual ~TCanvas();

  HDC Handle() { return this; }
  bool HandleAllocated() const { return true; }
  void Lock() {}
  void Unlock() {}

  TFont& Font() { return FFont; }
  TBrush& Brush() { return FBrush; }
  TPen& Pen() { return FPen; }
  void SetFont(const TFont& f) { FFont.Assign(f); }

  // Fills with the brush (nothing when the brush is clear); covers [Left, Right) x [Top, Bottom).
  void FillRect(const TRect& r);
  // Outline with the pen, inside filled with the brush; the outline covers the rectangle's
  // outer pixels.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // Filled with the brush (alternate fill), outlined with the pen.
  void Polygon(const TPoint* points, int count);
  void Polygon(const std::vector<TPoint>& points) { Polygon(points.data(), int(points.size())); }
  void Polyline(const TPoint* points, int count);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint p) { FPenPos = p; }

  // Text at (X, Y) with the canvas's alignment (top-left by default), background per the brush
  // (a solid brush paints the cell behind the text).
  void TextOut(int x, int y, const htString& text);
  int TextWidth(const htString& text);
  int TextHeight(const htString& text);
  TSize TextExtent(const htString& text);
  void TextRect(const TRect& r, int x, int y, const htString& text);

  // Graphic at its own size, or scaled into a rectangle.
  void Draw(int x, int y, const TGraphic& graphic);
  void StretchDraw(const TRect& dest, const TGraphic& graphic);
  // Copies (scaling when the sizes differ) from another canvas.
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
  uint32_t CopyMode = SRCCOPY;

  // Pixel access: only bitmap canvases hold pixels (others return clNone / ignore).
  TColor Pixel(int x, int y);
  void SetPixel(int x, int y, TColor c);

  // ---- what kind of device this is ----
  virtual int DeviceTechnology() const { return DT_RASDISPLAY; }
  // Device size in pixels (0 x 0 for unbounded recordings).
  virtual TSize DeviceSize() const = 0;
  // True for surfaces with pixels that raster operations can work on.
  virtual bool IsRaster() const { return false; }

  // ---- state the free functions below read and change ----
  struct TState;
  TState& State() { return *FState; }

  // The cairo context with the device matrix applied (logical coordinates) and clip set.
  cairo_t* Context();
  // The same with the identity matrix (device pixels).
  cairo_t* DeviceContext();
  // The pixels of a raster canvas as a cairo image surface (nullptr for vector surfaces);
  // draw to it only between BeginPixelAccess and EndPixelAccess.
  virtual cairo_surface_t* ImageSurface() { return nullptr; }

 protected:
  // The surface drawing goes to; created by subclasses.
  virtual cairo_surface_t* Surface() = 0;
  // Called before any drawing (a bitmap writes back scan-line changes) and after it.
  // Lets a surface narrow what drawing reaches, in device pixels, beyond the clip region the
  // canvas reports (GetClipBox does not see it).
  virtual void LimitDeviceClip(cairo_t* cr) {}
  // Sets up where device pixels lie on the surface, before the clip, and says whether it did:
  // the identity here; a canvas that draws into a part of another canvas's surface moves and
  // clips to it (once per context: the state is saved and gone back to).
  virtual bool PlaceDeviceSpace(cairo_t* cr) { return false; }
  virtual void BeforeDraw() {}
  virtual void AfterDraw() {}
  // Drops the cairo context (after the surface was replaced).
  void ResetContext();

 private:
  friend struct TCanvasAccess;
  TFont FFont;
  TBrush FBrush;
  TPen FPen;
  TPoint FPenPos;
  std::unique_ptr<TState> FState;
  cairo_t* FCr = nullptr;
  bool FPlaced = false;  // FCr's saved state is the placed device space
};

// ---------------------------------------------------------------------------------------------
// Device-context operations. Each takes the canvas handle.

// Text measuring. Count is in UTF-16 code units; Extents (when given) receives Count cumulative
// extents; Fit (when given) the number of code units whose cumulative extent is <= MaxExtent
// (all of them when MaxExtent < 0). Returns false for a null canvas or a negative count.
bool GetTextExtentExPoint(HDC dc, const htChar* text, int count, int maxExtent, int* fit,
                          int* extents, TSize* size);
bool GetTextExtentPoint32(HDC dc, const htChar* text, int count, TSize* size);
inline bool GetTextExtentExPointW(HDC dc, const htChar* text, int count, int maxExtent, int* fit,
                                  int* extents, TSize* size) {
  return GetTextExtentExPoint(dc, text, count, maxExtent, fit, extents, size);
}
inline bool GetTextExtentPoint32W(HDC dc, const htChar* text, int count, TSize* size) {
  return GetTextExtentPoint32(dc, text, count, size);
}
bool GetTextMetrics(HDC dc, TTextMetric* tm);
inline bool GetTextMetricsW(HDC dc, TTextMetric* tm) { return GetTextMetrics(dc, tm); }
// The face name of the selected font as realised (the family fontconfig chose).
htString GetTextFace(HDC dc);

// DrawText: with DT_CALCRECT only measures (sets Rect's right and bottom); otherwise draws
// lines (broken at line breaks and, with DT_WORDBREAK, between words) inside Rect. Count -1
// means the whole string. Returns the height of the text.
int DrawText(HDC dc, const htChar* text, int count, TRect* rect, unsigned format);
inline int DrawTextW(HDC dc, const htChar* text, int count, TRect* rect, unsigned format) {
  return DrawText(dc, text, count, rect, format);
}

// Text output. Dx (when given) holds Count advances to use in place of the measured ones.
// Right-to-left scripts are shown in display order (letters, numbers and neutrals resolved to
// levels; TA_RTLREADING or ETO_RTLREADING makes the run's own direction right to left, with
// brackets mirrored) and Arabic letters take their joining forms, in measuring as in output.
bool ExtTextOut(HDC dc, int x, int y, unsigned options, const TRect* rect, const htChar* text,
                int count, const int* dx);
inline bool ExtTextOutW(HDC dc, int x, int y, unsigned options, const TRect* rect,
                        const htChar* text, int count, const int* dx) {
  return ExtTextOut(dc, x, y, options, rect, text, count, dx);
}
bool TextOut(HDC dc, int x, int y, const htChar* text, int count);
inline bool TextOutW(HDC dc, int x, int y, const htChar* text, int count) {
  return TextOut(dc, x, y, text, count);
}
// Returns the previous alignment.
unsigned SetTextAlign(HDC dc, unsigned align);
unsigned GetTextAlign(HDC dc);
// Returns the previous mode. A canvas starts TRANSPARENT with a white background colour (the
// canvas's own TextOut follows its brush instead).
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
TColor SetBkColor(HDC dc, TColor color);
TColor GetBkColor(HDC dc);
TColor SetTextColor(HDC dc, TColor color);
TColor GetTextColor(HDC dc);
// Extra pixels spread over the next BreakCount break characters (spaces) of each measuring and
// output call; (0, 0) resets.
bool SetTextJustification(HDC dc, int extra, int breakCount);
// Extra pixels after every character; returns the previous value.
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
// On: glyph advances add up in 26.6 fixed point and only the running sum is rounded, so a
// run is as wide as its unrounded advances (browsers measure so); off: each advance is a whole
// pixel. Measuring and output follow the same setting. Returns the previous one.
bool SetFractionalAdvances(HDC dc, bool on);

// Objects: SelectObject takes a TExtPen, a TFont (copied into the canvas font) or a region
// (as SelectClipRgn); returns the previously selected pen for pens, nullptr otherwise.
// A null pen selects the canvas's own TPen again.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
// Frees a pen, region or font made by the functions here. Never pass a selected object.
bool DeleteObject(HGDIOBJ obj);
HPEN ExtCreatePen(unsigned penStyle, int width, const TLogBrush& brush, int styleCount = 0,
                  const uint32_t* styles = nullptr);
HPEN CreatePen(int style, int width, TColor color);

// Shapes.
bool MoveToEx(HDC dc, int x, int y, TPoint* old);
bool LineTo(HDC dc, int x, int y);
bool Polygon(HDC dc, const TPoint* points, int count);
bool Polyline(HDC dc, const TPoint* points, int count);
bool Rectangle(HDC dc, int x1, int y1, int x2, int y2);
bool Ellipse(HDC dc, int x1, int y1, int x2, int y2);
int SetPolyFillMode(HDC dc, int mode);

// Paths: between BeginPath and EndPath, MoveToEx/LineTo/Polygon/Rectangle build the path
// instead of drawing.
bool BeginPath(HDC dc);
bool EndPath(HDC dc);
bool CloseFigure(HDC dc);
bool AbortPath(HDC dc);
bool StrokePath(HDC dc);
bool FillPath(HDC dc);
bool StrokeAndFillPath(HDC dc);

// Pattern fill of a rectangle with the brush: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS,
// WHITENESS.
bool PatBlt(HDC dc, int x, int y, int w, int h, uint32_t rop);

// Clipping. Regions are in device pixels. GetClipRgn copies the clip region into Rgn and
// returns 1, or returns 0 (leaving Rgn alone) when there is none. SelectClipRgn copies Rgn
// (null removes the clip). IntersectClipRect/ExcludeClipRect take logical coordinates.
int GetClipRgn(HDC dc, HRGN rgn);
int SelectClipRgn(HDC dc, HRGN rgn);
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, TRect* rect);
bool FillRgn(HDC dc, HRGN rgn, const TBrush& brush);
bool FillRgn(HDC dc, HRGN rgn, TColor color);
// Saves and restores the whole drawing state (clip, mapping, text settings, pens).
int SaveDC(HDC dc);
bool RestoreDC(HDC dc, int saved);
// Saves the drawing state for a scope: it is restored when the scope ends, however it ends.
class TSavedDC {
 public:
  explicit TSavedDC(HDC dc) : FDC(dc), FSaved(SaveDC(dc)) {}
  ~TSavedDC() {
    if (FSaved) RestoreDC(FDC, FSaved);
  }
  TSavedDC(const TSavedDC&) = delete;
  TSavedDC& operator=(const TSavedDC&) = delete;

 private:
  HDC FDC;
  int FSaved;
};

// Coordinate mapping.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
bool SetWindowOrgEx(HDC dc, int x, int y, TPoint* old);
bool GetWindowOrgEx(HDC dc, TPoint* p);
bool OffsetWindowOrgEx(HDC dc, int dx, int dy, TPoint* old);
bool SetWindowExtEx(HDC dc, int x, int y, TSize* old);
bool GetWindowExtEx(HDC dc, TSize* s);
bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* old);
bool GetViewportOrgEx(HDC dc, TPoint* p);
bool SetViewportExtEx(HDC dc, int x, int y, TSize* old);
bool GetViewportExtEx(HDC dc, TSize* s);
bool LPtoDP(HDC dc, TPoint* points, int count);
bool DPtoLP(HDC dc, TPoint* points, int count);

// Block transfers between canvases (logical coordinates on both). On raster destinations the
// raster operations work on the pixels exactly; on vector destinations SRCAND, SRCPAINT and
// SRCINVERT are drawn with the multiply, lighten and difference blend modes, which give the
// same result for black-and-white masks.
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, uint32_t rop);
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs,
                uint32_t rop);
// Where the monochrome Mask's pixel is white (bit 1) the foreground operation applies, where
// black the background one (see MAKEROP4). Mask is a bitmap canvas; null means all foreground.
bool MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, HDC mask, int xm,
             int ym, uint32_t rop4);
int SetStretchBltMode(HDC dc, int mode);

}  // namespace pagivo
