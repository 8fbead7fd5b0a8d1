#include "platform/device.h"

#include <map>
#include <memory>
#include <mutex>

namespace pagivo {

int ColorBits = 24;
bool PalRelative = false;

const std::vector<TPaletteEntry>& ThePalette() {
  static const std::vector<TPaletteEntry> none;
  return ColorBits == 8 ? DefaultPalette256() : none;
}

const std::vector<TPaletteEntry>& DefaultPalette256() {
  static const std::vector<TPaletteEntry> pal = [] {
    std::vector<TPaletteEntry> p;
    // A 6 x 6 x 6 colour cube, then a ramp of greys.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          p.push_back(TPaletteEntry{uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51), 0});
    for (int i = 0; i < 40; ++i) {
      auto v = uint8_t(6 + i * 6);
      p.push_back(TPaletteEntry{v, v, v, 0});
    }
    return p;
  }();
  return pal;
}

int GetDeviceCaps(HDC dc, int index) {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return ScreenPixelsPerInch;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    case TECHNOLOGY: return dc ? dc->DeviceTechnology() : DT_RASDISPLAY;
    case HORZRES: return dc ? dc->DeviceSize().cx : 0;
    case VERTRES: return dc ? dc->DeviceSize().cy : 0;
    case HORZSIZE: return dc ? dc->DeviceSize().cx * 254 / (ScreenPixelsPerInch * 10) : 0;
    case VERTSIZE: return dc ? dc->DeviceSize().cy * 254 / (ScreenPixelsPerInch * 10) : 0;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA | SB_PREMULT_ALPHA;
    default: return 0;
  }
}

bool CanPrintAlpha(HDC dc) {
  return dc && (GetDeviceCaps(dc, SHADEBLENDCAPS) & SB_PIXEL_ALPHA) != 0;
}

namespace {
std::map<HDC, std::unique_ptr<TBitmap>>& MemoryDCs() {
  static std::map<HDC, std::unique_ptr<TBitmap>> dcs;
  return dcs;
}
}  // namespace

// Each thread measures on a screen of its own.
HDC GetDC(void*) {
  thread_local TBitmap screen(16, 16);
  return screen.Canvas().Handle();
}

int ReleaseDC(void*, HDC) { return 1; }

std::mutex& MemoryDCLock() {
  static std::mutex lock;
  return lock;
}

HDC CreateCompatibleDC(HDC) {
  auto bmp = std::make_unique<TBitmap>(1, 1);
  HDC dc = bmp->Canvas().Handle();
  std::lock_guard<std::mutex> guard(MemoryDCLock());
  MemoryDCs()[dc] = std::move(bmp);
  return dc;
}

bool DeleteDC(HDC dc) {
  std::unique_ptr<TBitmap> gone;
  std::lock_guard<std::mutex> guard(MemoryDCLock());
  auto it = MemoryDCs().find(dc);
  if (it == MemoryDCs().end()) return false;
  gone = std::move(it->second);
  MemoryDCs().erase(it);
  return true;
}

}  // namespace pagivo
