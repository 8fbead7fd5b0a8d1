// Values of report expressions and the text forms the report host reads and writes: numbers,
// strings, truth values and dates (days since 30 December 1899, the time as the fraction),
// colours in templates, and the formatting functions FormatFloat and FormatDateTime.
#pragma once

#include <string>

#include "common/colors.h"
#include "common/types.h"

namespace pagivo {

enum TnzoValueKind { vkNull, vkNumber, vkString, vkBoolean, vkDate };

struct TnzoValue {
  TnzoValueKind Kind = vkNull;
  long double Number = 0;  // vkNumber, vkDate; vkBoolean as 0 or 1
  htString Text;           // vkString
  // vkString: the text is HTML written in the template (string literals, Html()); text read
  // from data is not, and is escaped where it goes into HTML.
  // Text then holds the text with every part as written, HtmlText the HTML: markup parts as
  // they are, the others escaped (so 'Name: <b>' + Items.Name prints right in both).
  bool Markup = false;
  htString HtmlText;

  static TnzoValue Num(long double v) { return {vkNumber, v, {}, false, {}}; }
  static TnzoValue Str(const htString& s) { return {vkString, 0, s, false, {}}; }
  static TnzoValue Html(const htString& s) { return {vkString, 0, s, true, s}; }
  static TnzoValue Bool(bool b) { return {vkBoolean, b ? 1.0L : 0.0L, {}, false, {}}; }
  static TnzoValue Date(long double d) { return {vkDate, d, {}, false, {}}; }
};

// Text as HTML: & < > " and ' become character references.
htString HtmlEscape(const htString& s);
// The value as HTML: markup as it is, anything else escaped.
htString ValueToHtml(const TnzoValue& v);

// Separators and names FormatFloat and FormatDateTime print: English by default, or a
// system locale's ("de_DE": decimal comma, thousands point, German month and day names).
struct TnzoFormatSettings {
  htString DecimalSeparator = u".", ThousandSeparator = u",";
  htString LongMonthNames[12], ShortMonthNames[12], LongDayNames[7], ShortDayNames[7];
  htString Name;  // the locale's name, empty for the default
  TnzoFormatSettings();
  // From the system's locale data ("de_DE", "fr_FR.UTF-8"); raises EConvertError naming the
  // locale when the system has no such locale.
  static TnzoFormatSettings FromLocale(const std::string& Name);
};
const TnzoFormatSettings& DefaultFormatSettings();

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
htString FormatFloat(const htString& Format, long double Value,
                     const TnzoFormatSettings& Settings = DefaultFormatSettings());
// FormatDateTime(Format, Value): yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n ss s and
// "am/pm"; m and mm right after hours mean minutes; text in quotes is copied.
htString FormatDateTime(const htString& Format, long double Value,
                        const TnzoFormatSettings& Settings = DefaultFormatSettings());

// Colours in templates: "#RRGGBB", "#RGB", "none" or a name (black, white, red, green, blue,
// yellow, aqua, fuchsia, gray, silver, maroon, olive, navy, purple, teal, lime, or "cl" and
// one of those). Raises EConvertError naming Property otherwise.
TColor StrToColor(const htString& s, const htString& Property);
// The text StrToColor reads back: a name for the named colours, "#rrggbb" for others.
htString ColorToStr(TColor c);
// The shortest text of v that reads back (as a double) to the same value: "2", "0.5".
htString FloatToText(long double v);

}  // namespace pagivo
