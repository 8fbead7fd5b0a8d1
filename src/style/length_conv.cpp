/*
 * Converts CSS lengths to whole pixels and CSS font sizes to points. LengthConv and FontSizeConv
 * both split the text into number and unit with ParseNumberAndUnit and fall back to the caller's
 * default when the text or unit is unknown. Font size keywords and StepFontSize read the FontConv
 * table, so SetFontConvBase must have run on the same thread for them to follow a default size
 * other than 12 points.
 */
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

// The negated test also catches NaN. A default of 10 points gives 10 for step 3 and 30 for step 7.
void SetFontConvBase(double DefPointSize) {
  if (!(DefPointSize >= 1)) DefPointSize = 1;
  for (int I = 1; I <= 7; ++I) {
    FontConv[I] = FontConvBase[I] * DefPointSize / 12;
    PreFontConv[I] = PreFontConvBase[I] * DefPointSize / 12;
  }
}

namespace {

// Lengths are bounded to a million pixels (some 260 metres at 96 per inch): layout adds
// margins, borders and paddings to them without overflowing, the drawing surface keeps
// them inside the coordinates it can represent (about 8.3 million), and no written length
// reads as one of the integer markers (about -12.3 million) for "no value" or "auto".
constexpr long double MaxLength = 1000000;

int TruncToInt(long double V, int Default) {
  if (!std::isfinite(V)) return Default;
  V = std::trunc(V);
  if (V > MaxLength) return static_cast<int>(MaxLength);
  if (V < -MaxLength) return static_cast<int>(-MaxLength);
  return static_cast<int>(V);
}

}  // namespace

int LengthConv(const htString& Str, bool Relative, int Base, int EmSize, int ExSize, int Default) {
  long double V;
  htString Unit;
  if (!ParseNumberAndUnit(Str, V, Unit)) return Default;
  long double R;
  // This case must come first, as the next one takes every bare number for pixels: "1.5" with a
  // Base of 20 is 30 when Relative, otherwise 1.
  if (Unit.empty() && Relative) R = Base * V;
  else if (Unit == u"px" || Unit.empty()) R = V;
  else if (Unit == u"in") R = V * 96;
  else if (Unit == u"cm") R = V * 96 / 2.54L;
  else if (Unit == u"mm") R = V * 96 / 25.4L;
  else if (Unit == u"pt") R = V * 96 / 72;
  else if (Unit == u"pc") R = V * 16;
  else if (Unit == u"%") R = Base * V / 100;
  else if (Unit == u"em" || Unit == u"__qem") R = EmSize * V;
  else if (Unit == u"ex") R = ExSize * V;
  else return Default;
  return TruncToInt(R, Default);
}

// Walks from step 4 to the step K nearest to X, then scales X by the ratio of step N to step K.
// With the 12-point table, 12 stepped by -1 is 12 x 10 / 12 = 10.
double StepFontSize(double X, int D) {
  int K = 4;
  while (K != 1 && K != 7) {
    if (X < FontConv[K]) {
      if (X < FontConv[K - 1]) {
        --K;
        continue;
      }
      if (FontConv[K] - X >= X - FontConv[K - 1]) --K;
    } else if (X > FontConv[K]) {
      if (X > FontConv[K + 1]) {
        ++K;
        continue;
      }
      if (FontConv[K + 1] - X <= X - FontConv[K]) ++K;
    }
    break;
  }
  int N = K + D;
  // Past an end of the table, both steps move back inside, so the ratio of the last two steps is
  // used again: 6 stepped down becomes 6 x 8 / 10 = 4.8.
  if (N < 1) {
    K += 1 - N;
    N = 1;
  }
  if (N > 7) {
    K -= N - 7;
    N = 7;
  }
  return N == K ? X : X * FontConv[N] / FontConv[K];
}

double FontSizeConv(const htString& Str, double Base, double Default) {
  const long double PPI = ScreenPixelsPerInch;
  long double V;
  htString Unit;
  if (ParseNumberAndUnit(Str, V, Unit)) {
    long double R;
    if (Unit.empty() || Unit == u"px") R = V * 72 / PPI;
    else if (Unit == u"in") R = V * 72 * 96 / PPI;
    else if (Unit == u"cm") R = V * 72 * 96 / PPI / 2.54L;
    else if (Unit == u"mm") R = V * 72 * 96 / PPI / 25.4L;
    else if (Unit == u"pt") R = V * 96 / PPI;
    else if (Unit == u"pc") R = V * 72 * 16 / PPI;
    else if (Unit == u"em") R = Base * V;
    else if (Unit == u"ex") R = Base * V * 0.5L;
    else if (Unit == u"%") R = Base * V / 100;
    else return Default;
    // Tested as a double, because a finite long double may become infinite when narrowed. A size
    // of 0 is accepted.
    double D = static_cast<double>(R);
    // A negative size is no size at all.
    return std::isfinite(D) && D >= 0 ? D : Default;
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
