// CSS lengths and font sizes turned into pixels and points, and the seven HTML font-size steps.
#pragma once

#include <array>

#include "common/types.h"

namespace pagivo {

// The seven HTML font-size steps in points at a default size of 12 points (index 1..7; 0 unused).
extern const std::array<double, 8> FontConvBase;
extern const std::array<double, 8> PreFontConvBase;
// The steps for the current default size: base x DefPointSize / 12 (step 3 is the default).
// Per thread: a document sets them while it loads, and documents may load on several threads.
extern thread_local std::array<double, 8> FontConv;
extern thread_local std::array<double, 8> PreFontConv;
// Rescales FontConv and PreFontConv to a default size (at least 1 point).
void SetFontConvBase(double DefPointSize);

// One CSS length in whole pixels (truncated toward zero): px, in, cm, mm, pt, pc at 96 pixels
// per inch; % of Base; em and ex of EmSize and ExSize; a bare number is pixels, or a multiple
// of Base when Relative. Units compare exactly (they arrive lower-cased). Anything else gives
// Default. Results are bounded to a million pixels either way.
int LengthConv(const htString& Str, bool Relative, int Base, int EmSize, int ExSize, int Default);

// One CSS font size in points; Base is the parent's size in points. Absolute units mean CSS
// pixels at 96 per inch; em, ex and % scale Base; the size keywords use FontConv; "smaller"
// and "larger" step Base by one step of FontConv.
double FontSizeConv(const htString& Str, double Base, double Default);

// A size stepped by Increment (-1 or +1) steps of FontConv, scaling by the ratio of adjacent
// steps (also past either end of the table).
double StepFontSize(double Size, int Increment);

}  // namespace pagivo
