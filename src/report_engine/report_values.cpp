/*
 * Turns report values into text and back: numbers, dates, colours and HTML. Dates are day counts
 * from 1899-12-30 with the time as the fraction; SplitDateTime breaks one into a day and whole
 * seconds, and the civil date helpers, which count from 1970-01-01, give year, month and day once
 * kDelphiEpoch is added. FormatFloat picks a section of its format by sign and lets FormatSection
 * build the digits, while FormatDateTime walks its format letter by letter. Bad input raises
 * EConvertError, except in TryTextToDate, which returns false.
 */
#include "report_engine/report_values.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/exceptions.h"
#include "common/strings.h"

namespace pagivo {

namespace {

// Days from 1970-01-01 for a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls at the end of a year and needs no special
  // case; January and February belong to the year before. For 1970-01-01 this gives year 1969, era
  // 4, day 306 of that year and 719468 in total, so the result is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  // Division truncates toward zero, so a negative count is shifted first to round down; otherwise
  // doe would be negative.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr int64_t kDelphiEpoch = -25569;  // 1899-12-30 in days from 1970-01-01

// m must be 1 to 12, as it indexes the table unchecked; callers test the month first. February
// 1900 gets 28 days, February 2000 gets 29.
int DaysInMonth(int y, int m) {
  static const int k[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return k[m - 1];
}

// Days of 0001-01-01 and of the day after 9999-12-31, counted from 1899-12-30.
constexpr long double kFirstDay = -693593, kEndDay = 2958466;

// Whole seconds of the day part of a date, rounded to the nearest second. A value outside
// the years 1 to 9999 (computed from other values; data never holds one) is no date.
void SplitDateTime(long double v, int64_t& day, int& secs) {
  // Written as a negated test so that NaN, which fails both comparisons, is refused too.
  if (!(v >= kFirstDay && v < kEndDay))
    throw EConvertError(u"'" + FloatToStr(static_cast<double>(v)) + u"' is not a valid date");
  // floor, not truncation, keeps the time positive before 1899-12-30: -1.25 is day -2 at 18:00.
  long double whole = std::floor(v);
  long double frac = v - whole;
  int64_t s = static_cast<int64_t>(std::llround(static_cast<double>(frac * 86400)));
  // Rounding can reach a full day, as for 23:59:59.7; the carry keeps secs within 0 to 86399, so
  // no hour of 24 is printed.
  if (s >= 86400) {
    s -= 86400;
    whole += 1;
  }
  day = static_cast<int64_t>(whole);
  secs = static_cast<int>(s);
}

htString Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return Utf8ToHt(b);
}

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

}  // namespace

TnzoFormatSettings::TnzoFormatSettings() {
  for (int k = 0; k < 12; ++k) {
    LongMonthNames[k] = Utf8ToHt(kMonthNames[k]);
    ShortMonthNames[k] = Utf8ToHt(std::string(kMonthNames[k], 3));
  }
  for (int k = 0; k < 7; ++k) {
    LongDayNames[k] = Utf8ToHt(kDayNames[k]);
    ShortDayNames[k] = Utf8ToHt(std::string(kDayNames[k], 3));
  }
}

const TnzoFormatSettings& DefaultFormatSettings() {
  static const TnzoFormatSettings s;
  return s;
}

TnzoFormatSettings TnzoFormatSettings::FromLocale(const std::string& Name) {
  // The names come as UTF-8 only from a UTF-8 variant of the locale.
  // A name, not a path: newlocale would read a file from a name with a slash.
  if (Name.empty() || Name.find('/') != std::string::npos || Name.find("..") != std::string::npos)
    throw EConvertError(Utf8ToHt("the system has no locale '" + Name + "'"));
  std::string base = Name;
  if (size_t dot = base.find('.'); dot != std::string::npos) base.erase(dot);
  locale_t loc = nullptr;
  for (const std::string& n : {base + ".UTF-8", base + ".utf8", Name}) {
    loc = newlocale(LC_CTYPE_MASK | LC_NUMERIC_MASK | LC_TIME_MASK, n.c_str(), nullptr);
    // Names are decoded as UTF-8 below, so a locale with another codeset is freed and the search
    // goes on; loc is null when nothing fits.
    if (loc && htSameText(Utf8ToHt(nl_langinfo_l(CODESET, loc)), u"UTF-8")) break;
    if (loc) freelocale(loc);
    loc = nullptr;
  }
  if (!loc)
    throw EConvertError(Utf8ToHt("the system has no locale '" + Name + "'"));
  TnzoFormatSettings s;
  s.Name = Utf8ToHt(Name);
  s.DecimalSeparator = Utf8ToHt(nl_langinfo_l(RADIXCHAR, loc));
  s.ThousandSeparator = Utf8ToHt(nl_langinfo_l(THOUSEP, loc));
  if (s.DecimalSeparator.empty()) s.DecimalSeparator = u".";
  for (int k = 0; k < 12; ++k) {
    s.LongMonthNames[k] = Utf8ToHt(nl_langinfo_l(nl_item(MON_1 + k), loc));
    s.ShortMonthNames[k] = Utf8ToHt(nl_langinfo_l(nl_item(ABMON_1 + k), loc));
  }
  for (int k = 0; k < 7; ++k) {
    s.LongDayNames[k] = Utf8ToHt(nl_langinfo_l(nl_item(DAY_1 + k), loc));
    s.ShortDayNames[k] = Utf8ToHt(nl_langinfo_l(nl_item(ABDAY_1 + k), loc));
  }
  // Comes after the last lookup, because the strings from nl_langinfo_l may lie inside the locale.
  freelocale(loc);
  return s;
}

htString HtmlEscape(const htString& s) {
  htString r;
  r.reserve(s.size());
  // One pass over the input, so an ampersand written here is not escaped again.
  for (htChar c : s) {
    switch (c) {
      case '&': r += u"&amp;"; break;
      case '<': r += u"&lt;"; break;
      case '>': r += u"&gt;"; break;
      case '"': r += u"&quot;"; break;
      case '\'': r += u"&#39;"; break;
      default: r.push_back(c);
    }
  }
  return r;
}

htString ValueToHtml(const TnzoValue& v) {
  if (v.Kind == vkString && v.Markup) return v.HtmlText;
  return HtmlEscape(ValueToText(v));
}

long double EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    throw EConvertError(u"Invalid date");
  return static_cast<long double>(DaysFromCivil(year, month, day) - kDelphiEpoch);
}

void DecodeDate(long double d, int& year, int& month, int& day) {
  int64_t days;
  int secs;
  SplitDateTime(d, days, secs);
  CivilFromDays(days + kDelphiEpoch, year, month, day);
}

bool TryTextToDate(const htString& text, long double& d) {
  const std::string s = HtToUtf8(htTrim(text));
  int y = 0, mo = 0, da = 0, h = 0, mi = 0, se = 0;
  int n = 0;
  auto Tail = [&](size_t from) -> bool {
    if (from >= s.size()) return true;
    if (s[from] != ' ' && s[from] != 'T') return false;
    int used = 0;
    // Both %n write to used: without seconds it keeps the length up to the minutes, so 10:20
    // passes, and 10:20: fails because one character is left over.
    int k = std::sscanf(s.c_str() + from + 1, "%2d:%2d%n:%2d%n", &h, &mi, &used, &se, &used);
    if (k < 2 || from + 1 + size_t(used) != s.size()) return false;
    return h < 24 && mi < 60 && se < 60 && h >= 0 && mi >= 0 && se >= 0;
  };
  // n == 10 demands every digit: 2024-1-5 matches the fields but ends at 8, so it is not taken as
  // a date.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &da, &n) == 3 && n == 10) {
    if (!Tail(10)) return false;
    // After these tests EncodeDate cannot raise, so a bad date such as 2024-02-30 gives false; %4d
    // already limits the year to 9999.
    if (y < 1 || mo < 1 || mo > 12 || da < 1 || da > DaysInMonth(y, mo)) return false;
    // 2024-01-01 06:00 becomes 45292.25.
    d = EncodeDate(y, mo, da) + (h * 3600 + mi * 60 + se) / 86400.0L;
    return true;
  }
  int used = 0;
  if (std::sscanf(s.c_str(), "%2d:%2d%n:%2d%n", &h, &mi, &used, &se, &used) >= 2 &&
      size_t(used) == s.size() && h >= 0 && h < 24 && mi >= 0 && mi < 60 && se >= 0 && se < 60) {
    // A time alone is a fraction on day 0: 18:00 gives 0.75.
    d = (h * 3600 + mi * 60 + se) / 86400.0L;
    return true;
  }
  return false;
}

htString ValueToText(const TnzoValue& v) {
  switch (v.Kind) {
    case vkNull: return htString();
    case vkString: return v.Text;
    case vkBoolean: return v.Number != 0 ? u"True" : u"False";
    case vkDate: {
      int64_t day;
      int secs;
      SplitDateTime(v.Number, day, secs);
      int y, m, d;
      CivilFromDays(day + kDelphiEpoch, y, m, d);
      char b[48];
      std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
      htString r = Utf8ToHt(b);
      if (secs) r += u" " + Two(secs / 3600) + u":" + Two(secs / 60 % 60) + u":" + Two(secs % 60);
      return r;
    }
    case vkNumber: {
      const long double x = v.Number;
      if (!std::isfinite(static_cast<double>(x))) return std::isnan(static_cast<double>(x)) ? u"NaN" : (x > 0 ? u"INF" : u"-INF");
      if (x == std::floor(x) && std::fabs(static_cast<double>(x)) < 1e15)
        return IntToStr(static_cast<int64_t>(x));
      return FloatToStr(static_cast<double>(x));
    }
  }
  return htString();
}

// ---- FormatFloat -------------------------------------------------------------------------

namespace {

// Splits a format at ';' outside quotes.
std::vector<htString> Sections(const htString& f) {
  std::vector<htString> r(1);
  htChar q = 0;
  for (htChar c : f) {
    if (q) {
      if (c == q) q = 0;
    } else if (c == '"' || c == '\'') {
      q = c;
    } else if (c == ';') {
      r.emplace_back();
      continue;
    }
    // Quotes stay in the section because FormatSection needs them to tell literal text from
    // placeholders.
    r.back().push_back(c);
  }
  return r;
}

// Counts the placeholders, prints the absolute value, then trims, pads and groups the digits and
// adds sign and literals. With #,##0.00 the value 1234.5 goes through 1234.50 to 1,234.50.
// keepSign is false where the section itself has to show that the value is negative.
htString FormatSection(const htString& f, long double value, bool keepSign,
                       const TnzoFormatSettings& fs) {
  // Read the placeholders.
  int intZeros = 0, fracZeros = 0, fracHashes = 0;
  bool thousands = false, point = false, anyPlaceholder = false;
  htString prefix, suffix;
  htChar q = 0;
  for (htChar c : f) {
    if (q) {
      if (c == q) q = 0;
      else (anyPlaceholder ? suffix : prefix).push_back(c);
      continue;
    }
    if (c == '"' || c == '\'') {
      q = c;
    } else if (c == '0' || c == '#') {
      if (!suffix.empty()) {  // a placeholder after literal text: the text stays in between
        prefix += suffix;
        suffix.clear();
      }
      anyPlaceholder = true;
      if (point) (c == '0' ? fracZeros : fracHashes)++;
      else if (c == '0') intZeros++;
    } else if (c == '.') {
      if (!point) {
        point = true;
        anyPlaceholder = true;
      }
    } else if (c == ',') {
      if (!point) thousands = true;
    } else {
      (anyPlaceholder ? suffix : prefix).push_back(c);
    }
  }
  if (!anyPlaceholder) return prefix;
  // Zeros set the fewest decimals, zeros and hashes together the most: 0.0## prints 1 as 1.0 and
  // 1.25 as 1.25.
  const int decimals = fracZeros + fracHashes;
  char buf[512];
  // The value is finite as a double, so at most 309 integer digits, the point and 18 decimals have
  // to fit in buf.
  std::snprintf(buf, sizeof buf, "%.*Lf", decimals > 18 ? 18 : decimals, std::fabs(value));
  std::string digits = buf;
  std::string ip = digits, fp;
  if (size_t dot = digits.find('.'); dot != std::string::npos) {
    ip = digits.substr(0, dot);
    fp = digits.substr(dot + 1);
  }
  while (fp.size() > size_t(fracZeros) && !fp.empty() && fp.back() == '0') fp.pop_back();
  // Without a '0' before the point the lone zero goes: #.## prints 0.5 as .5.
  if (ip == "0" && intZeros == 0) ip.clear();
  while (ip.size() < size_t(intZeros)) ip.insert(ip.begin(), '0');
  // Grouping follows the padding, so added zeros are grouped too: 0,000 prints 7 as 0,007.
  if (thousands && ip.size() > 3) {
    std::string t;
    int n = 0;
    for (size_t k = ip.size(); k-- > 0;) {
      t.insert(t.begin(), ip[k]);
      if (++n % 3 == 0 && k > 0) t.insert(t.begin(), ',');
    }
    ip = t;
  }
  std::string num = ip;
  if (!fp.empty()) num += "." + fp;
  if (num.empty()) num.assign(1, '0');
  bool negative = value < 0 && keepSign;
  if (negative) {
    // No minus sign when every shown digit is zero.
    bool allZero = num.find_first_of("123456789") == std::string::npos;
    if (allZero) negative = false;
  }
  // The separators of the settings.
  htString shown;
  // Done in a single pass: with German settings 1,234.50 becomes 1.234,50, whereas two
  // replacements in a row would change the new separators again.
  for (char ch : num) {
    if (ch == '.') shown += fs.DecimalSeparator;
    else if (ch == ',') shown += fs.ThousandSeparator;
    else shown.push_back(htChar(ch));
  }
  return prefix + (negative ? u"-" : u"") + shown + suffix;
}

}  // namespace

htString FormatFloat(const htString& Format, long double Value, const TnzoFormatSettings& fs) {
  if (Format.empty()) return ValueToText(TnzoValue::Num(Value));
  if (!std::isfinite(static_cast<double>(Value))) return ValueToText(TnzoValue::Num(Value));
  std::vector<htString> s = Sections(Format);
  // Chosen by the exact value, before rounding: 0.001 uses the first section even if it prints as
  // 0.00. An empty section falls back to the first.
  if (Value == 0 && s.size() >= 3 && !s[2].empty()) return FormatSection(s[2], Value, false, fs);
  // The section must show the sign itself: -5 prints as (5) with 0;(0), but as -5 with 0 alone.
  if (Value < 0 && s.size() >= 2 && !s[1].empty()) return FormatSection(s[1], Value, false, fs);
  return FormatSection(s[0], Value, true, fs);
}

// ---- FormatDateTime ----------------------------------------------------------------------

htString FormatDateTime(const htString& Format, long double Value,
                        const TnzoFormatSettings& fs) {
  int64_t day;
  int secs;
  SplitDateTime(Value, day, secs);
  int y, mo, d;
  CivilFromDays(day + kDelphiEpoch, y, mo, d);
  const int h = secs / 3600, mi = secs / 60 % 60, se = secs % 60;
  // 1970-01-01 was a Thursday.
  const int64_t z = day + kDelphiEpoch;
  // The remainder is negative for some days before 1970, hence the + 7; the + 4 makes Thursday 4
  // and Sunday 0. For z = -1 the result is 3, Wednesday.
  const int dow = static_cast<int>(((z % 7) + 7 + 4) % 7);

  // Letters are matched in lower case, while copied text is taken from Format to keep its case; i
  // indexes both, so their lengths must agree.
  const htString f = htLowerCase(Format);
  htString r;
  bool afterHour = false;
  bool ampm = f.find(u"am/pm") != htString::npos;
  size_t i = 0;
  auto Run = [&](htChar c) {
    size_t n = 0;
    while (i + n < f.size() && f[i + n] == c) ++n;
    return n;
  };
  while (i < f.size()) {
    const htChar c = f[i];
    if (c == '"' || c == '\'') {
      size_t e = Format.find(c, i + 1);
      if (e == htString::npos) e = Format.size();
      r += Format.substr(i + 1, e - i - 1);
      i = e + 1;
      continue;
    }
    // Tested before runs are counted, or its m would be read as a month.
    if (f.compare(i, 5, u"am/pm") == 0) {
      r += h < 12 ? u"am" : u"pm";
      i += 5;
      continue;
    }
    size_t n = Run(c);
    switch (c) {
      case 'y':
        if (n <= 2) {
          r += Two(y % 100);
        } else {
          char b[8];
          std::snprintf(b, sizeof b, "%04d", y);
          r += Utf8ToHt(b);
        }
        afterHour = false;
        break;
      case 'm':
        // A separator leaves afterHour set, so in hh:mm dd.mm the first mm is minutes; the day
        // clears the flag and the second mm is the month.
        if (afterHour && n <= 2) {
          r += n == 2 ? Two(mi) : IntToStr(mi);
        } else if (n >= 4) {
          r += fs.LongMonthNames[mo - 1];
        } else if (n == 3) {
          r += fs.ShortMonthNames[mo - 1];
        } else {
          r += n == 2 ? Two(mo) : IntToStr(mo);
        }
        afterHour = false;
        break;
      case 'd':
        if (n >= 4) r += fs.LongDayNames[dow];
        else if (n == 3) r += fs.ShortDayNames[dow];
        else r += n == 2 ? Two(d) : IntToStr(d);
        afterHour = false;
        break;
      case 'h': {
        int hh = ampm ? (h % 12 == 0 ? 12 : h % 12) : h;
        r += n >= 2 ? Two(hh) : IntToStr(hh);
        afterHour = true;
        break;
      }
      case 'n':
        r += n >= 2 ? Two(mi) : IntToStr(mi);
        break;
      case 's':
        r += n >= 2 ? Two(se) : IntToStr(se);
        afterHour = false;
        break;
      default:
        r.append(Format, i, n);
        break;
    }
    i += n;
  }
  return r;
}

// ---- colours -----------------------------------------------------------------------------

TColor StrToColor(const htString& text, const htString& Property) {
  struct TNamed {
    const char16_t* Name;
    TColor Value;
  };
  static const TNamed kNames[] = {
      {u"black", clBlack},   {u"white", clWhite},   {u"red", clRed},     {u"green", clGreen},
      {u"blue", clBlue},     {u"yellow", clYellow}, {u"aqua", clAqua},   {u"fuchsia", clFuchsia},
      {u"gray", clGray},     {u"grey", clGray},     {u"silver", clSilver}, {u"maroon", clMaroon},
      {u"olive", clOlive},   {u"navy", clNavy},     {u"purple", clPurple}, {u"teal", clTeal},
      {u"lime", clLime},     {u"none", clNone},     {u"btntext", clBtnText}};
  htString s = htLowerCase(htTrim(text));
  if (s.size() > 2 && s[0] == 'c' && s[1] == 'l') s = s.substr(2);
  for (const TNamed& n : kNames)
    if (s == n.Name) return n.Value;
  if (!s.empty() && s[0] == '#') {
    htString h = s.substr(1);
    bool hex = !h.empty() && h.find_first_not_of(u"0123456789abcdef") == htString::npos;
    // Each digit is doubled: #f80 means #ff8800.
    if (hex && h.size() == 3) h = {h[0], h[0], h[1], h[1], h[2], h[2]};
    if (hex && h.size() == 6) {
      unsigned long n = std::stoul(HtToUtf8(h), nullptr, 16);
      return RGBColor(int((n >> 16) & 255), int((n >> 8) & 255), int(n & 255));
    }
  }
  throw EConvertError(u"'" + text + u"' is not a colour (property " + Property + u")");
}

htString ColorToStr(TColor c) {
  struct TNamed {
    const char16_t* Name;
    TColor Value;
  };
  static const TNamed kNames[] = {{u"none", clNone}, {u"btntext", clBtnText}, {u"black", clBlack},
                                  {u"white", clWhite}, {u"blue", clBlue}};
  // The names come first because none and btntext would be lost once written as plain #rrggbb
  // values.
  for (const TNamed& n : kNames)
    if (c == n.Value) return n.Name;
  const TColor v = ColorToRGB(c);
  char buf[8];
  // The low byte is red; seven characters and the terminator fill buf exactly.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", int(v & 255), int((v >> 8) & 255),
                int((v >> 16) & 255));
  return Utf8ToHt(buf);
}

htString FloatToText(long double v) {
  const double d = static_cast<double>(v);
  char buf[64];
  if (std::fabs(d) < 1e15) {
    // Plain decimals, as few as read back to the same value.
    for (int decimals = 0; decimals <= 17; ++decimals) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
      // 0.1 fails as 0 and succeeds as 0.1, so the first match has the fewest decimals.
      if (std::strtod(buf, nullptr) == d) return Utf8ToHt(buf);
    }
  }
  // Reached for large values and for tiny ones such as 1e-20, which 17 decimals print as zero; 17
  // significant digits bring back any finite double.
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return Utf8ToHt(buf);
}

}  // namespace pagivo
