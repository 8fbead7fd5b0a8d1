// Device services: capabilities, the screen measuring context, colour depth and palette.
#pragma once

#include <vector>

#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace pagivo {

// LOGPIXELSX/Y: 96; BITSPIXEL: 24; PLANES: 1; HORZRES/VERTRES: the device size; TECHNOLOGY:
// DT_RASDISPLAY, DT_RASPRINTER (PDF pages) or DT_METAFILE; SHADEBLENDCAPS: pixel and constant
// alpha on every surface (printers included); RASTERCAPS: blits and stretching.
int GetDeviceCaps(HDC Dc, int Index);
// Whether the printer context can blend with alpha (true for PDF pages here).
bool CanPrintAlpha(HDC Dc);

// The screen's measuring context: a small bitmap canvas shared by the process (GetDC(0)).
HDC GetDC(void* Window = nullptr);
int ReleaseDC(void* Window, HDC Dc);
// A fresh canvas compatible with DC (a 1 x 1 bitmap canvas) for measuring; DeleteDC frees it.
HDC CreateCompatibleDC(HDC Dc);
bool DeleteDC(HDC Dc);

// Colour depth of the screen (24 here), the fixed palette (empty unless ColorBits is 8) and
// the palette-relative flag.
extern int ColorBits;
extern bool PalRelative;
const std::vector<TPaletteEntry>& ThePalette();
// The fixed 256-entry palette used by pf8bit bitmaps.
const std::vector<TPaletteEntry>& DefaultPalette256();

}  // namespace pagivo
