/*
 * Keeps the font, coordinate mapping and text state of a drawing canvas and turns GDI-style calls
 * into cairo drawing. A drawing call gets a cairo context that has just been put back to its base
 * state, clipped in device space and then given the window-to-viewport mapping. Text settings sit
 * in the canvas state and the font, so setter calls affect the runs measured or shown after them.
 * Text output measures advances, puts characters in display order, gives each a place and shows
 * the glyphs face by face. Measuring goes through the same advance code, and DrawText() builds its
 * line breaking and alignment on both.
 */
#include "platform/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

#include "common/math.h"
#include "common/strings.h"
#include "platform/canvas_state.h"
#include "platform/fonts.h"
#include "platform/region.h"

namespace pagivo {

// ---------------------------------------------------------------------------------------------
// TFont

TFont::TFont()
    : FName(u"Serif"), FHeight(-16), FCharset(DEFAULT_CHARSET), FColor(clBlack),
      FPitch(fpDefault) {}

// Starts from the defaults and copies attributes only. The realised handle and OnChange stay
// behind, so the copy realises its own font when Handle() is first called.
TFont::TFont(const TFont& other) : TFont() { Assign(other); }

TFont& TFont::operator=(const TFont& other) {
  if (this != &other) Assign(other);
  return *this;
}

TFont::~TFont() = default;

// The comparison has to come before the fields are overwritten. Colour and pitch are left out of
// it because Handle() does not pass them to RealiseFont(), so assigning a font that differs only
// in those keeps the handle and does not call OnChange.
void TFont::Assign(const TFont& s) {
  if (&s == this) return;
  bool changed = FName != s.FName || FHeight != s.FHeight || !(FStyle == s.FStyle) ||
                 FCharset != s.FCharset;
  FName = s.FName;
  FHeight = s.FHeight;
  FStyle = s.FStyle;
  FCharset = s.FCharset;
  FColor = s.FColor;
  FPitch = s.FPitch;
  if (changed) Changed();
}

void TFont::SetName(const htString& name) {
  if (name == FName) return;
  FName = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == FHeight) return;
  FHeight = height;
  Changed();
}

// Height and point size have opposite signs. At 96 pixels per inch a height of -16 gives 12
// points, and SetSize(12) gives -16 again.
int TFont::Size() const { return -MulDiv(FHeight, 72, ScreenPixelsPerInch); }

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, ScreenPixelsPerInch, 72)); }

void TFont::SetStyle(TFontStyles style) {
  if (style == FStyle) return;
  FStyle = style;
  Changed();
}

void TFont::SetCharset(uint8_t charset) {
  if (charset == FCharset) return;
  FCharset = charset;
  Changed();
}

// The handle is dropped before OnChange runs, so a listener that calls Handle() gets a font with
// the new attributes.
void TFont::Changed() {
  FHandle = nullptr;
  if (OnChange) OnChange();
}

// Realises the font on first use, so several setter calls in a row cost one realisation. Fetch the
// reference again after changing the font, because Changed() clears the pointer behind it.
TRealFont& TFont::Handle() const {
  if (!FHandle)
    FHandle = RealiseFont(FName, FHeight, FStyle.Contains(fsBold), FStyle.Contains(fsItalic),
                           FStyle.Contains(fsUnderline), FStyle.Contains(fsStrikeOut), FCharset);
  return *FHandle;
}

// ---------------------------------------------------------------------------------------------
// Helpers shared by the drawing functions

void SetSourceColor(cairo_t* cr, TColor c, double alpha) {
  TColor rgb = ColorToRGB(c);
  cairo_set_source_rgba(cr, GetRValue(rgb) / 255.0, GetGValue(rgb) / 255.0,
                        GetBValue(rgb) / 255.0, alpha);
}

TCanvasState& StateOf(HDC dc) { return dc->State(); }

// ---------------------------------------------------------------------------------------------
// TCanvas

TCanvas::TCanvas() : FState(std::make_unique<TState>()) {}

TCanvas::~TCanvas() {
  if (FCr) cairo_destroy(FCr);
}

// A cairo context stays tied to the surface it was created for, so this must be called when the
// surface is replaced. The next DeviceContext() call then creates a context on the new one.
void TCanvas::ResetContext() {
  if (FCr) cairo_destroy(FCr);
  FCr = nullptr;
}

// Returns the one cached context in device coordinates, with the clip rebuilt from the state on
// each call. Clips and matrices set by an earlier drawing therefore do not pile up.
cairo_t* TCanvas::DeviceContext() {
  if (!FCr) {
    FCr = cairo_create(Surface());
    FPlaced = PlaceDeviceSpace(FCr);
    if (FPlaced) cairo_save(FCr);
  }
  // When PlaceDeviceSpace() has set up the context, its result is kept as a saved state. Restoring
  // and saving again returns to it and leaves exactly one level on the stack. Resetting to the
  // identity matrix here would lose that placement.
  if (FPlaced) {
    cairo_restore(FCr);
    cairo_save(FCr);
  } else {
    cairo_identity_matrix(FCr);
    cairo_reset_clip(FCr);
  }
  // The rectangles are added while the context is still in device space, so the clip region does
  // not move with the window or viewport origin. A region without rectangles adds an empty one,
  // which clips away all drawing, unlike a null Clip, which sets no limit.
  if (FState->Clip) {
    std::vector<TRect> rects = FState->Clip->Rects();
    if (rects.empty()) {
      cairo_rectangle(FCr, 0, 0, 0, 0);
    } else {
      for (const TRect& r : rects) cairo_rectangle(FCr, r.Left, r.Top, r.Width(), r.Height());
    }
    cairo_clip(FCr);
  }
  LimitDeviceClip(FCr);
  return FCr;
}

// Adds the logical mapping on top of the device context. Cairo applies the last transform to a
// point first, so the window origin is subtracted, the result scaled and the viewport origin
// added. With WinOrg 100, WinExt 200, VpExt 100 and VpOrg 10, x = 150 becomes (150 - 100) * 0.5 +
// 10 = 35.
cairo_t* TCanvas::Context() {
  cairo_t* cr = DeviceContext();
  const TState& s = *FState;
  cairo_translate(cr, s.VpOrg.X, s.VpOrg.Y);
  // MM_TEXT ignores the extents, and a zero window extent skips the scale because it would be a
  // divisor.
  if (s.MapMode != MM_TEXT && s.WinExt.cx != 0 && s.WinExt.cy != 0)
    cairo_scale(cr, double(s.VpExt.cx) / s.WinExt.cx, double(s.VpExt.cy) / s.WinExt.cy);
  cairo_translate(cr, -s.WinOrg.X, -s.WinOrg.Y);
  return cr;
}

void TCanvas::FillRect(const TRect& r) {
  if (FBrush.Style == bsClear || r.IsEmpty()) return;
  TDrawScope d(*this);
  cairo_t* cr = d.cr();
  // Without antialiasing, rectangles that share an edge under a scaled mapping meet without a
  // half-blended seam.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  SetSourceColor(cr, FBrush.Color, 1);
  cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(cr);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) { pagivo::Rectangle(this, x1, y1, x2, y2); }
void TCanvas::Ellipse(int x1, int y1, int x2, int y2) { pagivo::Ellipse(this, x1, y1, x2, y2); }
void TCanvas::Polygon(const TPoint* p, int n) { pagivo::Polygon(this, p, n); }
void TCanvas::Polyline(const TPoint* p, int n) { pagivo::Polyline(this, p, n); }
void TCanvas::MoveTo(int x, int y) { MoveToEx(this, x, y, nullptr); }
void TCanvas::LineTo(int x, int y) { pagivo::LineTo(this, x, y); }

// The brush decides the text background here: a clear brush leaves it alone, any other paints its
// colour behind the text. The state's own mode and colour are lent for the call and put back, so
// settings made with SetBkMode() and SetBkColor() survive.
void TCanvas::TextOut(int x, int y, const htString& text) {
  TState& s = *FState;
  int oldMode = s.BkMode;
  TColor oldBk = s.BkColor;
  if (FBrush.Style == bsClear) {
    s.BkMode = TRANSPARENT;
  } else {
    s.BkMode = OPAQUE;
    s.BkColor = FBrush.Color;
  }
  pagivo::ExtTextOut(this, x, y, 0, nullptr, text.data(), int(text.size()), nullptr);
  s.BkMode = oldMode;
  s.BkColor = oldBk;
  FPenPos = TPoint{x + TextWidth(text), y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const htString& text) {
  TState& s = *FState;
  int oldMode = s.BkMode;
  TColor oldBk = s.BkColor;
  unsigned opts = ETO_CLIPPED;
  if (FBrush.Style == bsClear) {
    s.BkMode = TRANSPARENT;
  } else {
    s.BkMode = OPAQUE;
    s.BkColor = FBrush.Color;
    // With a filled brush the whole rectangle is painted, not just the box behind the text.
    opts |= ETO_OPAQUE;
  }
  pagivo::ExtTextOut(this, x, y, opts, &r, text.data(), int(text.size()), nullptr);
  s.BkMode = oldMode;
  s.BkColor = oldBk;
}

TSize TCanvas::TextExtent(const htString& text) {
  TSize sz;
  GetTextExtentPoint32(this, text.data(), int(text.size()), &sz);
  return sz;
}

int TCanvas::TextWidth(const htString& text) { return TextExtent(text).cx; }
int TCanvas::TextHeight(const htString& text) { return TextExtent(text).cy; }

void TCanvas::Draw(int x, int y, const TGraphic& g) {
  if (g.Empty()) return;
  g.DrawInto(*this, TRect{x, y, x + g.Width(), y + g.Height()});
}

void TCanvas::StretchDraw(const TRect& dest, const TGraphic& g) {
  // Only a zero extent is refused. A destination with its sides swapped is passed on to DrawInto()
  // as it is.
  if (g.Empty() || dest.Right == dest.Left || dest.Bottom == dest.Top) return;
  g.DrawInto(*this, dest);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sr) {
  StretchBlt(this, dest.Left, dest.Top, dest.Width(), dest.Height(), &source, sr.Left, sr.Top,
             sr.Width(), sr.Height(), CopyMode);
}

// Takes logical coordinates and reads the device pixel they map to. The result is clNone when the
// canvas has no image surface or the point lies outside it.
TColor TCanvas::Pixel(int x, int y) {
  TPoint p{x, y};
  LPtoDP(this, &p, 1);
  BeforeDraw();
  cairo_surface_t* img = ImageSurface();
  if (!img) return clNone;
  // Cairo requires a flush before the pixel memory is read directly, otherwise pending drawing
  // could be missing from it.
  cairo_surface_flush(img);
  int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h) return clNone;
  const uint8_t* row = cairo_image_surface_get_data(img) + p.Y * cairo_image_surface_get_stride(img);
  uint32_t v;
  std::memcpy(&v, row + p.X * 4, 4);
  int a = (v >> 24) & 0xFF;
  int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
  // ARGB32 stores colours multiplied by alpha, so a partly transparent pixel is divided back: a
  // stored red of 64 at alpha 128 gives 64 * 255 / 128 = 127. Alpha 0 is left out because it would
  // be the divisor.
  if (cairo_image_surface_get_format(img) == CAIRO_FORMAT_ARGB32 && a != 0 && a != 255) {
    r = r * 255 / a;
    g = g * 255 / a;
    b = b * 255 / a;
  }
  return RGBColor(r, g, b);
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  TDrawScope d(*this);
  cairo_t* cr = d.cr();
  // SOURCE replaces the pixel, alpha included, instead of blending with what is there. The square
  // is one logical unit wide, so under a scaling map mode it may cover more or less than one
  // device pixel.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  SetSourceColor(cr, c, 1);
  cairo_rectangle(cr, x, y, 1, 1);
  cairo_fill(cr);
}

// ---------------------------------------------------------------------------------------------
// Text measuring

namespace {

// Arabic letters take contextual forms (isolated, final, initial, medial) from the
// presentation forms block, so joined text shows as it is written.
struct TArabicForms { uint16_t Isol, Fin, Init, Med; };

const TArabicForms* ArabicForms(uint32_t c) {
  static const TArabicForms forms[] = {
      {0xFE80, 0, 0, 0},           {0xFE81, 0xFE82, 0, 0},      {0xFE83, 0xFE84, 0, 0},
      {0xFE85, 0xFE86, 0, 0},      {0xFE87, 0xFE88, 0, 0},      {0xFE89, 0xFE8A, 0xFE8B, 0xFE8C},
      {0xFE8D, 0xFE8E, 0, 0},      {0xFE8F, 0xFE90, 0xFE91, 0xFE92}, {0xFE93, 0xFE94, 0, 0},
      {0xFE95, 0xFE96, 0xFE97, 0xFE98}, {0xFE99, 0xFE9A, 0xFE9B, 0xFE9C},
      {0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0}, {0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4},
      {0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8}, {0xFEA9, 0xFEAA, 0, 0},      {0xFEAB, 0xFEAC, 0, 0},
      {0xFEAD, 0xFEAE, 0, 0},      {0xFEAF, 0xFEB0, 0, 0},      {0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4},
      {0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8}, {0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC},
      {0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0}, {0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4},
      {0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8}, {0xFEC9, 0xFECA, 0xFECB, 0xFECC},
      {0xFECD, 0xFECE, 0xFECF, 0xFED0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
      {0, 0, 0, 0},                {0, 0, 0, 0},                {0xFED1, 0xFED2, 0xFED3, 0xFED4},
      {0xFED5, 0xFED6, 0xFED7, 0xFED8}, {0xFED9, 0xFEDA, 0xFEDB, 0xFEDC},
      {0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0}, {0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4},
      {0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8}, {0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC},
      {0xFEED, 0xFEEE, 0, 0},      {0xFEEF, 0xFEF0, 0, 0},      {0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4},
  };
  // The table is indexed by the distance from U+0621, so the rows of zeros must stay to keep later
  // letters in their slots. Such a row has no isolated form and gives nullptr, as a character
  // outside the range does.
  if (c < 0x0621 || c > 0x064A) return nullptr;
  const TArabicForms* f = &forms[c - 0x0621];
  return f->Isol ? f : nullptr;
}

bool IsArabicMark(uint32_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670; }

// 0: does not join; 1: joins the letter before it only; 2: joins on both sides.
int JoinType(uint32_t c) {
  // Must be tested before the table lookup: the slot of U+0640 is empty, so the lookup would
  // report that it does not join.
  if (c == 0x0640) return 2;  // tatweel
  const TArabicForms* f = ArabicForms(c);
  if (!f || !f->Fin) return 0;
  return f->Init ? 2 : 1;
}

// The form of the Arabic letter at Text[I] in its context; other characters unchanged.
uint32_t ShapedAt(TRealFont& font, const htChar* text, int i, int count, uint32_t c) {
  const TArabicForms* f = ArabicForms(c);
  if (!f) return c;
  // Marks between letters do not break a join, so the neighbours are looked for beyond them, in
  // logical order on both sides.
  int j = i - 1;
  while (j >= 0 && IsArabicMark(text[j])) --j;
  int k = i + 1;
  while (k < count && IsArabicMark(text[k])) ++k;
  // The letter before must be able to join forwards (type 2), while for the letter after it is
  // enough to join backwards (type 1 or 2). For U+0628 followed by U+0627 the first takes its
  // initial form and the second its final form, since U+0627 has no initial form and ends the
  // join.
  bool prev = j >= 0 && JoinType(text[j]) == 2 && f->Fin;
  bool next = k < count && JoinType(text[k]) >= 1 && f->Init;
  uint32_t form = prev && next ? f->Med : prev ? f->Fin : next ? f->Init : f->Isol;
  if (!form) return c;
  // Only when some face has the form; else the plain letter.
  const TGlyphInfo& g = font.Glyph(form);
  return (g.Face == 0 && g.Index == 0) ? c : form;
}

// Walks a run of UTF-16 code units and gives each character's advance under the canvas's
// font, letter spacing and justification. Measuring and output both use it, so they agree.
class TAdvancer {
 public:
  // One object serves one run: it counts the justification breaks used and the fractional position
  // reached, so characters must be fed in order, each once. It holds references to the font and
  // state, which must not be changed while it is in use.
  explicit TAdvancer(HDC dc) : FFont(dc->Font().Handle()), FState(dc->State()) {}
  TRealFont& Font() { return FFont; }
  // The advance of the character starting at Text[I]; Units is 2 for a surrogate pair.
  int Next(const htChar* text, int i, int count, int& units) {
    uint32_t cp = text[i];
    units = 1;
    if (IsSurrogatePairAt(text, size_t(i), size_t(count))) {
      cp = CodePointOfPair(cp, text[i + 1]);
      units = 2;
    }
    // Shaping comes before the glyph lookup because a contextual form can have another advance
    // than the plain letter. ShowGlyphRuns() shapes the same way, so the measured glyph is the one
    // shown.
    if (cp >= 0x0621 && cp <= 0x064A) cp = ShapedAt(FFont, text, i, count, cp);
    const TGlyphInfo& g = FFont.Glyph(cp);
    int a = g.Advance + FState.CharExtra;
    if (FFractional) [[unlikely]] a += FractionalCorrection(g);
    int n = FState.JustCount;
    if (cp == u' ' && n > 0 && FBreaks < n) {
      // Extra pixels spread over the first N breaks; the remainder goes to the first ones.
      int extra = FState.JustExtra;
      // An extra of 7 over 3 breaks gives base 2 and remainder 1, so the spaces grow by 3, 2 and
      // 2. An extra of -7 shrinks them by 3, 2 and 2. Spaces after the first N get nothing.
      int base = extra / n, rem = extra % n;
      a += base + (rem > 0 ? (FBreaks < rem ? 1 : 0) : (FBreaks < -rem ? -1 : 0));
      ++FBreaks;
    }
    return a;
  }

 private:
  // Rounds 1/64 pixels to the nearest whole pixel, halves upwards: 95 gives 1 and 96 gives 2.
  static int Round26(int64_t V) { return static_cast<int>((V + 32) >> 6); }
  // What the rounded running sum adds beyond the glyph's whole-pixel advance.
  [[gnu::noinline]] int FractionalCorrection(const TGlyphInfo& g) {
    // Rounding the running sum instead of each glyph stops the error from growing along the run.
    // For glyphs of 600/64 pixel with a whole advance of 9, the rounded sums are 9, 19 and 28, so
    // the corrections are 0, 1 and 0.
    const int Before = Round26(FPos26);
    FPos26 += g.Advance26();
    return Round26(FPos26) - Before - g.Advance;
  }
  TRealFont& FFont;
  const TCanvasState& FState;
  // Initialised from FState, so it must stay declared after it.
  const bool FFractional = FState.FractionalAdvances;
  int FBreaks = 0;
  int64_t FPos26 = 0;  // the run's unrounded glyph advances so far, in 1/64 pixel
};

// A sum of advances: a long run with a large letter spacing stops at the int range instead
// of wrapping.
int SaturatingAdd(int a, int b) { return SaturateToInt(int64_t{a} + b); }

// Advances of Count code units (the second unit of a pair gets 0); returns the total.
int MeasureAdvances(HDC dc, const htChar* text, int count, std::vector<int>& adv) {
  TAdvancer step(dc);
  adv.assign(size_t(count), 0);
  int total = 0, units;
  // Next() sets units before the loop increment reads it, so a surrogate pair is stepped over as
  // one character.
  for (int i = 0; i < count; i += units) {
    int a = step.Next(text, i, count, units);
    adv[size_t(i)] = a;
    total = SaturatingAdd(total, a);
  }
  return total;
}

}  // namespace

// Counts and extents are in UTF-16 code units, and extents needs room for count entries. With
// advances 8, 8, 8 and a maxExtent of 20, the sums are 8, 16, 24, fit is 2 and size still reports
// the full 24. A negative maxExtent means no limit.
bool GetTextExtentExPoint(HDC dc, const htChar* text, int count, int maxExtent, int* fit,
                          int* extents, TSize* size) {
  if (!dc || count < 0 || (count > 0 && !text)) return false;
  TAdvancer step(dc);
  int cum = 0, nfit = 0, units;
  bool fitting = true;
  for (int i = 0; i < count; i += units) {
    cum = SaturatingAdd(cum, step.Next(text, i, count, units));
    if (extents) {
      extents[i] = cum;
      if (units == 2) extents[i + 1] = cum;
    }
    if (fitting) {
      if (maxExtent < 0 || cum <= maxExtent)
        nfit = i + units;
      else
        fitting = false;
    }
    // Walking on past the limit is needed only to fill extents or size. Once fitting is false,
    // nfit stays as it is even if a negative advance brings the sum back under the limit.
    if (!fitting && !extents && !size) break;
  }
  if (fit) *fit = nfit;
  if (size) *size = TSize{cum, step.Font().Metrics().tmHeight};
  return true;
}

bool GetTextExtentPoint32(HDC dc, const htChar* text, int count, TSize* size) {
  return GetTextExtentExPoint(dc, text, count, -1, nullptr, nullptr, size);
}

bool GetTextMetrics(HDC dc, TTextMetric* tm) {
  if (!dc || !tm) return false;
  *tm = dc->Font().Handle().Metrics();
  return true;
}

htString GetTextFace(HDC dc) {
  if (!dc) return {};
  return Utf8ToHt(dc->Font().Handle().FamilyName());
}

// ---------------------------------------------------------------------------------------------
// Text output

namespace {

// Appends one code point as one to four bytes, for example U+20AC as E2 82 AC. A lone surrogate
// has no valid encoding, so U+FFFD takes its place.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    if (IsSurrogate(cp)) cp = 0xFFFD;  // a lone surrogate
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

uint32_t Mirrored(uint32_t c);

// Shows the glyphs at their measured places, one run per face, with the characters attached
// so that vector output keeps the text.
void ShowGlyphRuns(cairo_t* cr, TRealFont& f, const htChar* text, int count, const int* xs,
                   const uint8_t* mirrored, double baseline) {
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string utf8;
  int currentFace = -1;
  // Glyph indexes mean something only within their own face, so the collected run must be shown
  // before the face changes. The buffers are cleared even when the face has no cairo font and
  // nothing is shown, which keeps text, glyphs and clusters in step.
  auto flush = [&]() {
    if (!glyphs.empty() && currentFace >= 0 && f.Face(currentFace).CairoFace) {
      const TFaceSize& fs = f.Face(currentFace);
      cairo_set_font_face(cr, fs.CairoFace);
      cairo_set_font_size(cr, fs.PixelSize);
      cairo_show_text_glyphs(cr, utf8.data(), int(utf8.size()), glyphs.data(),
                             int(glyphs.size()), clusters.data(), int(clusters.size()),
                             cairo_text_cluster_flags_t(0));
    }
    glyphs.clear();
    clusters.clear();
    utf8.clear();
  };
  // Characters are visited in logical order while xs holds their display places. The attached text
  // therefore stays in reading order even where the glyphs run from right to left.
  for (int i = 0; i < count; ++i) {
    uint32_t cp = text[i];
    int start = i;
    if (IsSurrogatePairAt(text, size_t(i), size_t(count))) {
      cp = CodePointOfPair(cp, text[i + 1]);
      ++i;
    }
    // The flag belongs to the first code unit of a character, hence start and not i, which has
    // already moved on for a pair.
    if (mirrored[start]) cp = Mirrored(cp);
    if (cp >= 0x0621 && cp <= 0x064A) cp = ShapedAt(f, text, start, count, cp);
    const TGlyphInfo& g = f.Glyph(cp);
    if (g.Face < 0) continue;
    if (g.Face != currentFace) {
      flush();
      currentFace = g.Face;
    }
    size_t before = utf8.size();
    AppendUtf8(utf8, cp);
    glyphs.push_back(cairo_glyph_t{g.Index, double(xs[start]), baseline});
    // Each cluster ties one glyph to the UTF-8 bytes just appended. Cairo expects the clusters to
    // add up to the whole text and all its glyphs, so the three buffers must be filled together.
    clusters.push_back(cairo_text_cluster_t{int(utf8.size() - before), 1});
  }
  flush();
}

enum TBidiClass { bcL, bcR, bcEN, bcN };

// Sorts characters by fixed code ranges: right-to-left scripts, digits, and neutrals such as
// spaces and punctuation. What falls in none of the ranges counts as left-to-right.
TBidiClass BidiClass(uint32_t c) {
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
      (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
      (c >= 0x1E800 && c <= 0x1EFFF)) {
    // Arabic-Indic digits count as numbers.
    if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return bcEN;
    return bcR;
  }
  if (c >= u'0' && c <= u'9') return bcEN;
  if (c < 0x80) {
    return ((c | 0x20) >= u'a' && (c | 0x20) <= u'z') ? bcL : bcN;
  }
  if (c == 0xA0 || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x3003) ||
      (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7)
    return bcN;
  return bcL;
}

// The display order of a run: a reduced form of the bidirectional algorithm that resolves
// strong letters, numbers and neutrals to embedding levels and reverses runs of higher levels.
// Surrogate pairs move as one. An all left-to-right run keeps its order.
std::vector<int> VisualOrder(const htChar* text, int count, bool rtl,
                             std::vector<uint8_t>& mirrored) {
  // Levels are worked out per character, with starts and cls running in parallel, and emit() turns
  // characters back into code units. The result lists logical indexes from left to right, and
  // mirrored is indexed by logical code unit.
  mirrored.assign(size_t(count), 0);
  std::vector<int> starts;  // first code unit of each character
  std::vector<TBidiClass> cls;
  bool anyR = false;
  for (int i = 0; i < count; ++i) {
    uint32_t cp = text[i];
    starts.push_back(i);
    if (IsSurrogatePairAt(text, size_t(i), size_t(count))) {
      cp = CodePointOfPair(cp, text[i + 1]);
      ++i;
    }
    cls.push_back(BidiClass(cp));
    anyR |= cls.back() == bcR;
  }
  std::vector<int> order;
  order.reserve(size_t(count));
  auto emit = [&](int ch) {
    int end = ch + 1 < int(starts.size()) ? starts[size_t(ch) + 1] : count;
    for (int u = starts[size_t(ch)]; u < end; ++u) order.push_back(u);
  };
  int n = int(cls.size());
  if (!anyR && !rtl) {
    for (int c = 0; c < n; ++c) emit(c);
    return order;
  }
  int base = rtl ? 1 : 0;
  std::vector<int> level(size_t(n), base);
  // Numbers follow the last strong letter before them: after R they are numbers in a
  // right-to-left run.
  TBidiClass lastStrong = rtl ? bcR : bcL;
  std::vector<TBidiClass> eff(cls);
  for (int c = 0; c < n; ++c) {
    if (cls[size_t(c)] == bcL || cls[size_t(c)] == bcR) lastStrong = cls[size_t(c)];
    else if (cls[size_t(c)] == bcEN) eff[size_t(c)] = lastStrong == bcR ? bcEN : bcL;
  }
  // Neutrals between two characters of one direction take it, else the base direction.
  auto dirOf = [](TBidiClass k) { return k == bcL ? 0 : 1; };  // EN counts as R here
  for (int c = 0; c < n;) {
    if (eff[size_t(c)] != bcN) { ++c; continue; }
    int e = c;
    while (e < n && eff[size_t(e)] == bcN) ++e;
    // Beyond either end of the run the base direction counts as the neighbour, so a leading or
    // trailing neutral follows the base unless its one real neighbour already agrees.
    int before = c > 0 ? dirOf(eff[size_t(c - 1)]) : base;
    int after = e < n ? dirOf(eff[size_t(e)]) : base;
    TBidiClass k = before == after ? (before ? bcR : bcL) : (base ? bcR : bcL);
    for (int j = c; j < e; ++j) eff[size_t(j)] = k;
    c = e;
  }
  for (int c = 0; c < n; ++c) {
    TBidiClass k = eff[size_t(c)];
    // Odd levels read right to left and even ones left to right. Numbers after right-to-left text
    // get level 2, so they are reversed twice below and keep their digit order.
    if (base == 0) level[size_t(c)] = k == bcR ? 1 : k == bcEN ? 2 : 0;
    else level[size_t(c)] = k == bcR ? 1 : 2;
  }
  std::vector<int> vis(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) vis[size_t(c)] = c;
  int maxLevel = *std::max_element(level.begin(), level.end());
  // Reverses from the highest level down. For a, R1, R2, 1, 2 with levels 0, 1, 1, 2, 2, the first
  // pass gives a, R1, R2, 2, 1 and the second gives a, 1, 2, R2, R1.
  for (int lv = maxLevel; lv >= 1; --lv)
    for (int c = 0; c < n;) {
      if (level[size_t(vis[size_t(c)])] < lv) { ++c; continue; }
      int e = c;
      while (e < n && level[size_t(vis[size_t(e)])] >= lv) ++e;
      std::reverse(vis.begin() + c, vis.begin() + e);
      c = e;
    }
  for (int c : vis) emit(c);
  // Characters at right-to-left levels show their mirrored forms (brackets).
  for (int c = 0; c < n; ++c)
    if (level[size_t(c)] & 1) mirrored[size_t(starts[size_t(c)])] = 1;
  return order;
}

// Characters without a counterpart come back unchanged, so VisualOrder() can flag whole
// right-to-left runs, letters included.
uint32_t Mirrored(uint32_t c) {
  switch (c) {
    case u'(': return u')';
    case u')': return u'(';
    case u'[': return u']';
    case u']': return u'[';
    case u'{': return u'}';
    case u'}': return u'{';
    case u'<': return u'>';
    case u'>': return u'<';
    case 0xAB: return 0xBB;
    case 0xBB: return 0xAB;
    case 0x2039: return 0x203A;
    case 0x203A: return 0x2039;
    default: return c;
  }
}

}  // namespace

bool ExtTextOut(HDC dc, int x, int y, unsigned options, const TRect* rect, const htChar* text,
                int count, const int* dx) {
  if (!dc || count < 0 || (count > 0 && !text)) return false;
  TCanvasState& s = dc->State();
  TRealFont& f = dc->Font().Handle();
  const TTextMetric& tm = f.Metrics();
  std::vector<int> adv;
  int total;
  // Advances given by the caller replace measuring altogether, so letter spacing and justification
  // do not apply. dx must hold one value per code unit, including the second of a pair.
  if (dx) {
    adv.assign(dx, dx + count);
    total = 0;
    for (int a : adv) total += a;
  } else {
    total = MeasureAdvances(dc, text, count, adv);
  }
  // In this mode the pen position replaces the x and y passed in, and it must do so before the
  // alignment is worked out from them.
  if (s.TextAlign & TA_UPDATECP) {
    x = dc->PenPos().X;
    y = dc->PenPos().Y;
  }
  unsigned h = s.TextAlign & TA_HORZMASK;
  // With a total of 50 at x = 100, the text starts at 50 when right-aligned and at 75 when
  // centred.
  int left = h == TA_RIGHT ? x - total : h == TA_CENTER ? x - total / 2 : x;
  unsigned v = s.TextAlign & TA_VERTMASK;
  // With ascent 12, descent 4 and y = 100, the baseline is 112 for top, 96 for bottom and 100 for
  // baseline alignment.
  int baseline = v == TA_BASELINE ? y : v == TA_BOTTOM ? y - tm.tmDescent : y + tm.tmAscent;
  bool rtl = (s.TextAlign & TA_RTLREADING) || (options & ETO_RTLREADING);
  // Characters in display order, then each one's place from the left end.
  std::vector<uint8_t> mirrored;
  std::vector<int> order = VisualOrder(text, count, rtl, mirrored);
  std::vector<int> xs(size_t(count), 0);
  int pos = 0;
  // Places are summed in display order but stored by logical index, as ShowGlyphRuns() needs them.
  // With advances 10 and 6, order 1, 0 and left 0, unit 1 is placed at 0 and unit 0 at 6.
  for (int i : order) {
    xs[size_t(i)] = left + pos;
    pos += adv[size_t(i)];
  }
  if (s.TextAlign & TA_UPDATECP) {
    TPoint p = dc->PenPos();
    // The pen moves to the far side of the text so that the next call carries on from there.
    // Centred text leaves it where it was.
    if (h == TA_LEFT) p.X = x + total;
    else if (h == TA_RIGHT) p.X = x - total;
    dc->SetPenPos(p);
  }
  {
    TDrawScope d(*dc);
    cairo_t* cr = d.cr();
    if (rect && (options & ETO_OPAQUE) && !rect->IsEmpty()) {
      cairo_save(cr);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      SetSourceColor(cr, s.BkColor, 1);
      cairo_rectangle(cr, rect->Left, rect->Top, rect->Width(), rect->Height());
      cairo_fill(cr);
      cairo_restore(cr);
    }
    // Set after the rectangle is filled and before the rest, so the text background, glyphs and
    // lines all stay inside. A reversed rectangle becomes an empty clip and shows no text.
    if (rect && (options & ETO_CLIPPED)) {
      cairo_rectangle(cr, rect->Left, rect->Top, std::max(0, rect->Width()),
                      std::max(0, rect->Height()));
      cairo_clip(cr);
    }
    if (s.BkMode == OPAQUE && total != 0) {
      cairo_save(cr);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      SetSourceColor(cr, s.BkColor, 1);
      // Negative spacing or dx values can make the total negative, so the box starts at the
      // smaller end and takes the absolute width.
      int l = std::min(left, left + total);
      cairo_rectangle(cr, l, baseline - tm.tmAscent, std::abs(total), tm.tmHeight);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    if (count > 0) {
      SetSourceColor(cr, dc->Font().Color(), 1);
      cairo_font_options_t* fo = cairo_font_options_create();
      // The places come from xs, so cairo is kept from rounding metrics or reshaping outlines to
      // the pixel grid. The context keeps its own copy of the options, which is why they can be
      // destroyed right after being set.
      cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
      cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
      cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
      cairo_set_font_options(cr, fo);
      cairo_font_options_destroy(fo);
      ShowGlyphRuns(cr, f, text, count, xs.data(), mirrored.data(), baseline);
      // The lines are filled with the text colour still set as the source and span the whole
      // measured width, spaces included.
      if ((f.Underline() || f.StrikeOut()) && total != 0) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        int l = std::min(left, left + total);
        if (f.Underline())
          cairo_rectangle(cr, l, baseline + f.UnderlinePos(), std::abs(total), f.LineThickness());
        if (f.StrikeOut())
          cairo_rectangle(cr, l, baseline - f.StrikeOutPos(), std::abs(total), f.LineThickness());
        cairo_fill(cr);
      }
    }
  }
  return true;
}

bool TextOut(HDC dc, int x, int y, const htChar* text, int count) {
  return ExtTextOut(dc, x, y, 0, nullptr, text, count, nullptr);
}

unsigned SetTextAlign(HDC dc, unsigned align) {
  if (!dc) return GDI_ERROR;
  unsigned old = dc->State().TextAlign;
  dc->State().TextAlign = align;
  return old;
}
unsigned GetTextAlign(HDC dc) { return dc ? dc->State().TextAlign : GDI_ERROR; }

int SetBkMode(HDC dc, int mode) {
  // An unknown mode is refused with 0 and leaves the state as it was.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->State().BkMode;
  dc->State().BkMode = mode;
  return old;
}
int GetBkMode(HDC dc) { return dc ? dc->State().BkMode : 0; }

TColor SetBkColor(HDC dc, TColor color) {
  if (!dc) return clNone;
  TColor old = dc->State().BkColor;
  dc->State().BkColor = color;
  return old;
}
TColor GetBkColor(HDC dc) { return dc ? dc->State().BkColor : clNone; }

// The text colour is kept in the canvas font, not in the state, so this changes the colour of the
// font object itself.
TColor SetTextColor(HDC dc, TColor color) {
  if (!dc) return clNone;
  TColor old = dc->Font().Color();
  dc->Font().SetColor(color);
  return old;
}
TColor GetTextColor(HDC dc) { return dc ? dc->Font().Color() : clNone; }

bool SetTextJustification(HDC dc, int extra, int breakCount) {
  if (!dc) return false;
  // A count of zero or less switches justification off. The setting stays until changed, and each
  // measured or shown run counts its breaks from zero, so text split over two calls receives the
  // extra in both.
  if (breakCount <= 0) extra = 0, breakCount = 0;
  dc->State().JustExtra = extra;
  dc->State().JustCount = breakCount;
  return true;
}

int SetTextCharacterExtra(HDC dc, int extra) {
  // Zero and small negative numbers are valid old spacings, so a null canvas is reported with the
  // lowest int instead.
  if (!dc) return int(0x80000000);
  int old = dc->State().CharExtra;
  dc->State().CharExtra = extra;
  return old;
}
int GetTextCharacterExtra(HDC dc) { return dc ? dc->State().CharExtra : 0; }

bool SetFractionalAdvances(HDC dc, bool on) {
  if (!dc) return false;
  const bool old = dc->State().FractionalAdvances;
  dc->State().FractionalAdvances = on;
  return old;
}

// ---------------------------------------------------------------------------------------------
// DrawText

namespace {

struct TTextLine {
  htString Text;
  int Width = 0;
};

int Width(HDC dc, const htString& s) {
  TSize sz;
  GetTextExtentPoint32(dc, s.data(), int(s.size()), &sz);
  return sz.cx;
}

}  // namespace

// Prepares the text, splits it into paragraphs, wraps them into measured lines and then either
// reports the size or draws. The return value is the height of all lines, even where the box clips
// them.
int DrawText(HDC dc, const htChar* text, int count, TRect* rect, unsigned format) {
  if (!dc || !rect) return 0;
  if (!text) count = 0;
  // A negative count means that the text ends at a zero character.
  if (count < 0) {
    count = 0;
    while (text[count]) ++count;
  }
  htString src(text ? text : u"", size_t(count));
  if (!(format & DT_NOPREFIX)) {
    htString out;
    for (size_t i = 0; i < src.size(); ++i) {
      // An ampersand is removed and the character after it kept, so "&File" gives "File" and "&&"
      // gives "&". One at the very end is dropped.
      if (src[i] == u'&' && i + 1 < src.size()) {
        out.push_back(src[++i]);
      } else if (src[i] != u'&') {
        out.push_back(src[i]);
      }
    }
    src = out;
  }
  if (format & DT_EXPANDTABS)
    for (auto& c : src)
      if (c == u'\t') c = u' ';
  std::vector<htString> paragraphs;
  if (format & DT_SINGLELINE) {
    for (auto& c : src)
      if (c == u'\r' || c == u'\n') c = u' ';
    paragraphs.push_back(src);
  } else {
    htString cur;
    for (size_t i = 0; i < src.size(); ++i) {
      if (src[i] == u'\r' || src[i] == u'\n') {
        paragraphs.push_back(cur);
        cur.clear();
        // CR LF counts as one break, and a CR or LF alone as one too.
        if (src[i] == u'\r' && i + 1 < src.size() && src[i + 1] == u'\n') ++i;
      } else {
        cur.push_back(src[i]);
      }
    }
    // Added even when empty, so text ending in a line break gets a blank last line and empty text
    // still has the height of one line.
    paragraphs.push_back(cur);
  }
  int maxW = rect->Width();
  std::vector<TTextLine> lines;
  for (const htString& p : paragraphs) {
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
      lines.push_back({p, Width(dc, p)});
      continue;
    }
    size_t start = 0;
    while (true) {
      // Take words while the line fits; a single word wider than the box stands alone.
      size_t end = start, lastGood = start;
      bool any = false;
      // Each try measures the line from its start to the end of the next word. At 10 pixels a
      // character in a box of 50, "aa bb cc" measures 20, 50 and then 80, so the line is "aa bb"
      // and "cc" starts the next one.
      while (end <= p.size()) {
        size_t next = p.find(u' ', end);
        if (next == htString::npos) next = p.size();
        htString candidate = p.substr(start, next - start);
        // The first piece is accepted without measuring. Without that, a word wider than the box
        // would never be consumed and the outer loop would not end.
        if (any && Width(dc, candidate) > maxW) break;
        lastGood = next;
        any = true;
        end = next + 1;
        if (next >= p.size()) break;
      }
      htString line = p.substr(start, lastGood - start);
      lines.push_back({line, Width(dc, line)});
      start = lastGood;
      while (start < p.size() && p[start] == u' ') ++start;
      // Spaces at a break are swallowed, so trailing spaces do not produce an extra empty line.
      if (start >= p.size()) break;
    }
  }
  TTextMetric tm;
  GetTextMetrics(dc, &tm);
  int lineHt = tm.tmHeight;
  int height = lineHt * int(lines.size());
  // Changes only the right and bottom sides and draws nothing. Wrapping has already used the width
  // the rectangle came in with, so that width must be set beforehand.
  if (format & DT_CALCRECT) {
    int w = 0;
    for (const auto& l : lines) w = std::max(w, l.Width);
    rect->Right = rect->Left + w;
    rect->Bottom = rect->Top + height;
    return height;
  }
  int y = rect->Top;
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect->Top + (rect->Height() - height) / 2;
  else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = rect->Bottom - height;
  // The x and y computed below are the left and top of each line, so the caller's alignment is set
  // aside, along with any use of the pen position, and put back at the end.
  unsigned oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  for (const auto& l : lines) {
    int x = rect->Left;
    // A line wider than the box starts left of it: 140 in a box of 100 begins 20 pixels before the
    // left side, and clipping trims both ends unless DT_NOCLIP is set.
    if (format & DT_CENTER) x = rect->Left + (rect->Width() - l.Width) / 2;
    else if (format & DT_RIGHT) x = rect->Right - l.Width;
    ExtTextOut(dc, x, y, (format & DT_NOCLIP) ? 0u : unsigned(ETO_CLIPPED), rect, l.Text.data(),
               int(l.Text.size()), nullptr);
    y += lineHt;
  }
  SetTextAlign(dc, oldAlign);
  return height;
}

}  // namespace pagivo
