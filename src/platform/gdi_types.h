// Constants and plain records of the drawing layer: text alignment, output options, pen styles,
// region combination modes, raster operations, character sets, device capability indexes and
// the text metrics record. The values are those the engine's algorithms are written against.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace pagivo {

class TCanvas;
class TRegion;
class TGdiObject;

// A device context is a canvas; the engine passes `Canvas.Handle()` to the free functions.
using HDC = TCanvas*;
// Regions are heap objects owned by whoever created them; DeleteObject frees them.
using HRGN = TRegion*;
using HGDIOBJ = TGdiObject*;

// ---- text alignment (SetTextAlign) ----
enum : unsigned {
  TA_NOUPDATECP = 0, TA_UPDATECP = 1,
  TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
  TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
  TA_RTLREADING = 256,
  TA_HORZMASK = 6, TA_VERTMASK = 24,
  GDI_ERROR = 0xFFFFFFFFu
};

// ---- background mode (SetBkMode) ----
enum { TRANSPARENT = 1, OPAQUE = 2 };

// ---- ExtTextOut options ----
enum : unsigned { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_RTLREADING = 128 };

// ---- DrawText formats ----
enum : unsigned {
  DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
  DT_WORDBREAK = 16, DT_SINGLELINE = 32, DT_EXPANDTABS = 64, DT_NOCLIP = 256,
  DT_CALCRECT = 1024, DT_NOPREFIX = 2048
};

// ---- pens (ExtCreatePen) ----
enum : unsigned {
  PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
  PS_INSIDEFRAME = 6, PS_STYLE_MASK = 0xF,
  PS_ENDCAP_ROUND = 0x000, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200,
  PS_ENDCAP_MASK = 0xF00,
  PS_JOIN_ROUND = 0x0000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000,
  PS_COSMETIC = 0x00000, PS_GEOMETRIC = 0x10000, PS_TYPE_MASK = 0xF0000
};

// ---- brushes (LOGBRUSH) ----
enum : unsigned { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1 };

struct TLogBrush {
  unsigned lbStyle = BS_SOLID;
  TColor lbColor = 0;
  uintptr_t lbHatch = 0;
};

// ---- regions ----
enum { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
// Region kinds returned by CombineRgn, GetRgnBox, SelectClipRgn, IntersectClipRect...
enum { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
// Polygon fill modes.
enum { ALTERNATE = 1, WINDING = 2 };

// ---- raster operations (BitBlt, StretchBlt, PatBlt) ----
enum : uint32_t {
  SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
  SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
  MERGEPAINT = 0x00BB0226, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
  WHITENESS = 0x00FF0062, PATCOPY = 0x00F00021, PATINVERT = 0x005A0049,
  DSTCOPY = 0x00AA0029
};
// MaskBlt's four-operand code: the foreground operation where the mask bit is 1, the
// background operation where it is 0.
constexpr uint32_t MAKEROP4(uint32_t fore, uint32_t back) {
  return ((back << 8) & 0xFF000000u) | fore;
}

// ---- stretch modes ----
enum { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };

// ---- mapping modes ----
enum { MM_TEXT = 1, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };

// ---- character sets ----
enum : uint8_t {
  ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, MAC_CHARSET = 77,
  SHIFTJIS_CHARSET = 128, HANGEUL_CHARSET = 129, JOHAB_CHARSET = 130, GB2312_CHARSET = 134,
  CHINESEBIG5_CHARSET = 136, GREEK_CHARSET = 161, TURKISH_CHARSET = 162,
  VIETNAMESE_CHARSET = 163, HEBREW_CHARSET = 177, ARABIC_CHARSET = 178, BALTIC_CHARSET = 186,
  RUSSIAN_CHARSET = 204, THAI_CHARSET = 222, EASTEUROPE_CHARSET = 238, OEM_CHARSET = 255
};

// ---- GetDeviceCaps indexes and values ----
enum {
  TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12,
  PLANES = 14, NUMCOLORS = 24, RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90,
  SIZEPALETTE = 104, SHADEBLENDCAPS = 120
};
enum { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_METAFILE = 5 };
enum { RC_BITBLT = 1, RC_PALETTE = 0x100, RC_STRETCHBLT = 0x800, RC_STRETCHDIB = 0x2000 };
enum { SB_NONE = 0, SB_CONST_ALPHA = 1, SB_PIXEL_ALPHA = 2, SB_PREMULT_ALPHA = 4 };

// Pixels per inch of every surface here.
constexpr int ScreenPixelsPerInch = 96;

// ---- text metrics (GetTextMetrics), all in device pixels ----
struct TTextMetric {
  int tmHeight = 0;            // ascent + descent
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;   // tmHeight minus the em size
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 400;
  int tmOverhang = 0;
  int tmDigitizedAspectX = ScreenPixelsPerInch;
  int tmDigitizedAspectY = ScreenPixelsPerInch;
  char16_t tmFirstChar = 32;
  char16_t tmLastChar = 0xFFFC;
  char16_t tmDefaultChar = 0x25A1;
  char16_t tmBreakChar = 32;
  uint8_t tmItalic = 0;
  uint8_t tmUnderlined = 0;
  uint8_t tmStruckOut = 0;
  uint8_t tmPitchAndFamily = 0;
  uint8_t tmCharSet = ANSI_CHARSET;
  // The face's horizontal header (hhea) ascent, descent and line gap at this size, each
  // rounded to whole pixels as browsers on Linux round them: their sum is the line height
  // "normal" of the standards layout mode.
  int LineAscent = 0, LineDescent = 0, LineGap = 0;
};
// The same record under the name the engine's metric reads use.
using TEXTMETRIC = TTextMetric;

// Base of the objects a device context can select or that DeleteObject frees.
class TGdiObject {
 public:
  virtual ~TGdiObject() = default;
};

}  // namespace pagivo
