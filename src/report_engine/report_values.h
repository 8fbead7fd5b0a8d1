// Values of report expressions and the text forms the report host reads and writes: numbers,
// strings, truth values and dates (days since 30 December 1899, the time as the fraction),
// colours in templates, and the formatting functions FormatFloat and FormatDateTime.
#pragma once

#include "common/colors.h"
#include "common/types.h"

namespace pagivo {

enum TnzoValueKind { vkNull, vkNumber, vkString, vkBoolean, vkDate };

struct TnzoValue {
  TnzoValueKind Kind = vkNull;
  long double Number = 0;  // vkNumber, vkDate; vkBoolean as 0 or 1
  htString Text;           // vkString

  static TnzoValue Num(long double v) { return {vkNumber, v, {}}; }
  static TnzoValue Str(const htString& s) { return {vkString, 0, s}; }
  static TnzoValue Bool(bool b) { return {vkBoolean, b ? 1.0L : 0.0L, {}}; }
  static TnzoValue Date(long double d) { return {vkDate, d, {}}; }
};

// The value as text: whole numbers without a fraction, others in their shortest form with a
// '.'; dates as "yyyy-mm-dd" (with " hh:nn:ss" when there is a time); "True" / "False".
htString ValueToText(const TnzoValue& v);

// Dates.
long double EncodeDate(int year, int month, int day);  // raises EConvertError when invalid
void DecodeDate(long double d, int& year, int& month, int& day);
// "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss]" or "yyyy-mm-ddThh:nn[:ss]", "hh:nn[:ss]"; false when
// the text is none of them.
bool TryTextToDate(const htString& s, long double& d);

// FormatFloat(Format, Value): '0' a digit always shown, '#' a digit shown when significant,
// '.' the decimal point, ',' anywhere in the integer part turns on thousands separators,
// text in quotes and other characters are copied; up to three sections separated by ';'
// (positive; negative; zero). An empty format gives the plain text of the value.
htString FormatFloat(const htString& Format, long double Value);
// FormatDateTime(Format, Value): yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n ss s and
// "am/pm"; m and mm right after hours mean minutes; text in quotes is copied.
htString FormatDateTime(const htString& Format, long double Value);

// Colours in templates: "#RRGGBB", "#RGB", "none" or a name (black, white, red, green, blue,
// yellow, aqua, fuchsia, gray, silver, maroon, olive, navy, purple, teal, lime, or "cl" and
// one of those). Raises EConvertError naming Property otherwise.
TColor StrToColor(const htString& s, const htString& Property);

}  // namespace pagivo
