#include "style/length_conv.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gdi_types.h"
#include "style/style_types.h"

namespace pagivo {

const std::array<double, 8> FontConvBase = {0, 8, 10, 12, 14, 18, 24, 36};
const std::array<double, 8> PreFontConvBase = {0, 7, 8, 10, 12, 15, 20, 30};
thread_local std::array<double, 8> FontConv = FontConvBase;
thread_local std::array<double, 8> PreFontConv = PreFontConvBase;

void SetFontConvBase(double DefPointSize) {
  if (!(DefPointSize >= 1)) DefPointSize = 1;
  for (int i = 1; i <= 7; ++i) {
    FontConv[i] = FontConvBase[i] * DefPointSize / 12;
    PreFontConv[i] = PreFontConvBase[i] * DefPointSize / 12;
  }
}

namespace {

// Lengths are bounded to a million pixels (some 260 metres at 96 per inch): layout adds
// margins, borders and paddings to them without overflowing, the drawing surface keeps
// them inside the coordinates it can represent (about 8.3 million), and no written length
// reads as one of the integer markers (about -12.3 million) for "no value" or "auto".
constexpr long double MaxLength = 1000000;

int TruncToInt(long double v, int Default) {
  if (!std::isfinite(v)) return Default;
  v = std::trunc(v);
  if (v > MaxLength) return static_cast<int>(MaxLength);
  if (v < -MaxLength) return static_cast<int>(-MaxLength);
  return static_cast<int>(v);
}

}  // namespace

int LengthConv(const htString& Str, bool Relative, int Base, int EmSize, int ExSize, int Default) {
  long double v;
  htString unit;
  if (!ParseNumberAndUnit(Str, v, unit)) return Default;
  long double r;
  if (unit.empty() && Relative) r = Base * v;
  else if (unit == u"px" || unit.empty()) r = v;
  else if (unit == u"in") r = v * 96;
  else if (unit == u"cm") r = v * 96 / 2.54L;
  else if (unit == u"mm") r = v * 96 / 25.4L;
  else if (unit == u"pt") r = v * 96 / 72;
  else if (unit == u"pc") r = v * 16;
  else if (unit == u"%") r = Base * v / 100;
  else if (unit == u"em" || unit == u"__qem") r = EmSize * v;
  else if (unit == u"ex") r = ExSize * v;
  else return Default;
  return TruncToInt(r, Default);
}

double StepFontSize(double x, int d) {
  int k = 4;
  while (k != 1 && k != 7) {
    if (x < FontConv[k]) {
      if (x < FontConv[k - 1]) {
        --k;
        continue;
      }
      if (FontConv[k] - x >= x - FontConv[k - 1]) --k;
    } else if (x > FontConv[k]) {
      if (x > FontConv[k + 1]) {
        ++k;
        continue;
      }
      if (FontConv[k + 1] - x <= x - FontConv[k]) ++k;
    }
    break;
  }
  int n = k + d;
  if (n < 1) {
    k += 1 - n;
    n = 1;
  }
  if (n > 7) {
    k -= n - 7;
    n = 7;
  }
  return n == k ? x : x * FontConv[n] / FontConv[k];
}

double FontSizeConv(const htString& Str, double Base, double Default) {
  const long double PPI = ScreenPixelsPerInch;
  long double v;
  htString unit;
  if (ParseNumberAndUnit(Str, v, unit)) {
    long double r;
    if (unit.empty() || unit == u"px") r = v * 72 / PPI;
    else if (unit == u"in") r = v * 72 * 96 / PPI;
    else if (unit == u"cm") r = v * 72 * 96 / PPI / 2.54L;
    else if (unit == u"mm") r = v * 72 * 96 / PPI / 25.4L;
    else if (unit == u"pt") r = v * 96 / PPI;
    else if (unit == u"pc") r = v * 72 * 16 / PPI;
    else if (unit == u"em") r = Base * v;
    else if (unit == u"ex") r = Base * v * 0.5L;
    else if (unit == u"%") r = Base * v / 100;
    else return Default;
    double d = static_cast<double>(r);
    // A negative size is no size at all.
    return std::isfinite(d) && d >= 0 ? d : Default;
  }
  if (Str == u"smaller") return StepFontSize(Base, -1);
  if (Str == u"larger") return StepFontSize(Base, +1);
  if (Str == u"xx-small" || Str == u"x-small") return FontConv[1];
  if (Str == u"small") return FontConv[2];
  if (Str == u"medium") return FontConv[3];
  if (Str == u"large") return FontConv[4];
  if (Str == u"x-large") return FontConv[5];
  if (Str == u"xx-large") return FontConv[6];
  return Default;
}

}  // namespace pagivo
