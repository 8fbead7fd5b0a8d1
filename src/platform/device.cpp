/*
 * Answers device queries from fixed values and the canvas behind a handle, supplies the 8-bit
 * palette, and hands out measuring contexts. A context from GetDC belongs to the calling thread's
 * own bitmap, while one from CreateCompatibleDC is owned by a locked map until DeleteDC removes
 * it.
 */
#include "platform/device.h"

#include <map>
#include <memory>
#include <mutex>

namespace pagivo {

int ColorBits = 24;
bool PalRelative = false;

const std::vector<TPaletteEntry>& ThePalette() {
  static const std::vector<TPaletteEntry> None;
  return ColorBits == 8 ? DefaultPalette256() : None;
}

const std::vector<TPaletteEntry>& DefaultPalette256() {
  static const std::vector<TPaletteEntry> Pal = [] {
    std::vector<TPaletteEntry> P;
    // A 6 x 6 x 6 colour cube, then a ramp of greys.
    for (int R = 0; R < 6; ++R)
      for (int G = 0; G < 6; ++G)
        for (int B = 0; B < 6; ++B)
          P.push_back(TPaletteEntry{uint8_t(R * 51), uint8_t(G * 51), uint8_t(B * 51), 0});
    // The cube gives 216 entries and these 40 greys, from 6 to 240, complete the 256.
    for (int I = 0; I < 40; ++I) {
      auto V = uint8_t(6 + I * 6);
      P.push_back(TPaletteEntry{V, V, V, 0});
    }
    return P;
  }();
  return Pal;
}

int GetDeviceCaps(HDC Dc, int Index) {
  switch (Index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return ScreenPixelsPerInch;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    // A null context counts as the display, but its sizes below are 0.
    case TECHNOLOGY: return Dc ? Dc->DeviceTechnology() : DT_RASDISPLAY;
    case HORZRES: return Dc ? Dc->DeviceSize().cx : 0;
    case VERTRES: return Dc ? Dc->DeviceSize().cy : 0;
    // Millimetres, as 25.4 per inch scaled by ten to stay in integers: at 96 pixels per inch, 960
    // pixels give 960 * 254 / 960 = 254.
    case HORZSIZE: return Dc ? Dc->DeviceSize().cx * 254 / (ScreenPixelsPerInch * 10) : 0;
    case VERTSIZE: return Dc ? Dc->DeviceSize().cy * 254 / (ScreenPixelsPerInch * 10) : 0;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA | SB_PREMULT_ALPHA;
    default: return 0;
  }
}

bool CanPrintAlpha(HDC Dc) {
  return Dc && (GetDeviceCaps(Dc, SHADEBLENDCAPS) & SB_PIXEL_ALPHA) != 0;
}

namespace {
std::map<HDC, std::unique_ptr<TBitmap>>& MemoryDCs() {
  static std::map<HDC, std::unique_ptr<TBitmap>> Dcs;
  return Dcs;
}
}  // namespace

// Each thread measures on a screen of its own.
HDC GetDC(void*) {
  thread_local TBitmap Screen(16, 16);
  return Screen.Canvas().Handle();
}

// Nothing to free: the thread's bitmap lasts until the thread ends.
int ReleaseDC(void*, HDC) { return 1; }

std::mutex& MemoryDCLock() {
  static std::mutex Lock;
  return Lock;
}

HDC CreateCompatibleDC(HDC) {
  auto Bmp = std::make_unique<TBitmap>(1, 1);
  // The handle is taken before the bitmap's ownership moves into the map, where it becomes the key
  // DeleteDC looks up.
  HDC Dc = Bmp->Canvas().Handle();
  std::lock_guard<std::mutex> Guard(MemoryDCLock());
  MemoryDCs()[Dc] = std::move(Bmp);
  return Dc;
}

bool DeleteDC(HDC Dc) {
  // Declared before the guard so that it is destroyed after it: the bitmap is freed once the lock
  // is released.
  std::unique_ptr<TBitmap> Gone;
  std::lock_guard<std::mutex> Guard(MemoryDCLock());
  auto It = MemoryDCs().find(Dc);
  // Handles from GetDC are not in the map, so they are refused here, as is a null one.
  if (It == MemoryDCs().end()) return false;
  Gone = std::move(It->second);
  MemoryDCs().erase(It);
  return true;
}

}  // namespace pagivo
