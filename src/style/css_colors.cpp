/*
 * Reads the text of a CSS colour into a TColor (red in the low byte, blue in the third) and an
 * opacity from 0 to 255. The text is trimmed and lower-cased, compared with the last colour the
 * thread parsed, and then tried as an hsl form, an rgb form, a name and finally hexadecimal
 * digits. The first form that applies decides the result, so a malformed function is not tried
 * again as a name or a number. Names are looked up by binary search in one list, built and sorted
 * on first use. Only a successful parse is remembered or written to the caller's colour.
 */
#include "style/css_colors.h"

#include <algorithm>
#include <cmath>

#include "common/math.h"
#include "common/strings.h"
#include "platform/device.h"

namespace pagivo {

namespace {

// Red is in the high byte here, the reverse of a TColor, so these values have to go through SwapRB
// before use.
struct NamedRGB {
  const char16_t* Name;
  uint32_t RGB;  // 0xRRGGBB as CSS writes it
};

// The colour keywords of CSS Color Level 4.
constexpr NamedRGB kCssColors[] = {
    {u"aliceblue", 0xF0F8FF}, {u"antiquewhite", 0xFAEBD7}, {u"aqua", 0x00FFFF},
    {u"aquamarine", 0x7FFFD4}, {u"azure", 0xF0FFFF}, {u"beige", 0xF5F5DC}, {u"bisque", 0xFFE4C4},
    {u"black", 0x000000}, {u"blanchedalmond", 0xFFEBCD}, {u"blue", 0x0000FF},
    {u"blueviolet", 0x8A2BE2}, {u"brown", 0xA52A2A}, {u"burlywood", 0xDEB887},
    {u"cadetblue", 0x5F9EA0}, {u"chartreuse", 0x7FFF00}, {u"chocolate", 0xD2691E},
    {u"coral", 0xFF7F50}, {u"cornflowerblue", 0x6495ED}, {u"cornsilk", 0xFFF8DC},
    {u"crimson", 0xDC143C}, {u"cyan", 0x00FFFF}, {u"darkblue", 0x00008B}, {u"darkcyan", 0x008B8B},
    {u"darkgoldenrod", 0xB8860B}, {u"darkgray", 0xA9A9A9}, {u"darkgreen", 0x006400},
    {u"darkgrey", 0xA9A9A9}, {u"darkkhaki", 0xBDB76B}, {u"darkmagenta", 0x8B008B},
    {u"darkolivegreen", 0x556B2F}, {u"darkorange", 0xFF8C00}, {u"darkorchid", 0x9932CC},
    {u"darkred", 0x8B0000}, {u"darksalmon", 0xE9967A}, {u"darkseagreen", 0x8FBC8F},
    {u"darkslateblue", 0x483D8B}, {u"darkslategray", 0x2F4F4F}, {u"darkslategrey", 0x2F4F4F},
    {u"darkturquoise", 0x00CED1}, {u"darkviolet", 0x9400D3}, {u"deeppink", 0xFF1493},
    {u"deepskyblue", 0x00BFFF}, {u"dimgray", 0x696969}, {u"dimgrey", 0x696969},
    {u"dodgerblue", 0x1E90FF}, {u"firebrick", 0xB22222}, {u"floralwhite", 0xFFFAF0},
    {u"forestgreen", 0x228B22}, {u"fuchsia", 0xFF00FF}, {u"gainsboro", 0xDCDCDC},
    {u"ghostwhite", 0xF8F8FF}, {u"gold", 0xFFD700}, {u"goldenrod", 0xDAA520}, {u"gray", 0x808080},
    {u"green", 0x008000}, {u"greenyellow", 0xADFF2F}, {u"grey", 0x808080}, {u"honeydew", 0xF0FFF0},
    {u"hotpink", 0xFF69B4}, {u"indianred", 0xCD5C5C}, {u"indigo", 0x4B0082}, {u"ivory", 0xFFFFF0},
    {u"khaki", 0xF0E68C}, {u"lavender", 0xE6E6FA}, {u"lavenderblush", 0xFFF0F5},
    {u"lawngreen", 0x7CFC00}, {u"lemonchiffon", 0xFFFACD}, {u"lightblue", 0xADD8E6},
    {u"lightcoral", 0xF08080}, {u"lightcyan", 0xE0FFFF}, {u"lightgoldenrodyellow", 0xFAFAD2},
    {u"lightgray", 0xD3D3D3}, {u"lightgreen", 0x90EE90}, {u"lightgrey", 0xD3D3D3},
    {u"lightpink", 0xFFB6C1}, {u"lightsalmon", 0xFFA07A}, {u"lightseagreen", 0x20B2AA},
    {u"lightskyblue", 0x87CEFA}, {u"lightslategray", 0x778899}, {u"lightslategrey", 0x778899},
    {u"lightsteelblue", 0xB0C4DE}, {u"lightyellow", 0xFFFFE0}, {u"lime", 0x00FF00},
    {u"limegreen", 0x32CD32}, {u"linen", 0xFAF0E6}, {u"magenta", 0xFF00FF}, {u"maroon", 0x800000},
    {u"mediumaquamarine", 0x66CDAA}, {u"mediumblue", 0x0000CD}, {u"mediumorchid", 0xBA55D3},
    {u"mediumpurple", 0x9370DB}, {u"mediumseagreen", 0x3CB371}, {u"mediumslateblue", 0x7B68EE},
    {u"mediumspringgreen", 0x00FA9A}, {u"mediumturquoise", 0x48D1CC},
    {u"mediumvioletred", 0xC71585}, {u"midnightblue", 0x191970}, {u"mintcream", 0xF5FFFA},
    {u"mistyrose", 0xFFE4E1}, {u"moccasin", 0xFFE4B5}, {u"navajowhite", 0xFFDEAD},
    {u"navy", 0x000080}, {u"oldlace", 0xFDF5E6}, {u"olive", 0x808000}, {u"olivedrab", 0x6B8E23},
    {u"orange", 0xFFA500}, {u"orangered", 0xFF4500}, {u"orchid", 0xDA70D6},
    {u"palegoldenrod", 0xEEE8AA}, {u"palegreen", 0x98FB98}, {u"paleturquoise", 0xAFEEEE},
    {u"palevioletred", 0xDB7093}, {u"papayawhip", 0xFFEFD5}, {u"peachpuff", 0xFFDAB9},
    {u"peru", 0xCD853F}, {u"pink", 0xFFC0CB}, {u"plum", 0xDDA0DD}, {u"powderblue", 0xB0E0E6},
    {u"purple", 0x800080}, {u"rebeccapurple", 0x663399}, {u"red", 0xFF0000},
    {u"rosybrown", 0xBC8F8F}, {u"royalblue", 0x4169E1}, {u"saddlebrown", 0x8B4513},
    {u"salmon", 0xFA8072}, {u"sandybrown", 0xF4A460}, {u"seagreen", 0x2E8B57},
    {u"seashell", 0xFFF5EE}, {u"sienna", 0xA0522D}, {u"silver", 0xC0C0C0}, {u"skyblue", 0x87CEEB},
    {u"slateblue", 0x6A5ACD}, {u"slategray", 0x708090}, {u"slategrey", 0x708090},
    {u"snow", 0xFFFAFA}, {u"springgreen", 0x00FF7F}, {u"steelblue", 0x4682B4}, {u"tan", 0xD2B48C},
    {u"teal", 0x008080}, {u"thistle", 0xD8BFD8}, {u"tomato", 0xFF6347}, {u"turquoise", 0x40E0D0},
    {u"violet", 0xEE82EE}, {u"wheat", 0xF5DEB3}, {u"white", 0xFFFFFF}, {u"whitesmoke", 0xF5F5F5},
    {u"yellow", 0xFFFF00}, {u"yellowgreen", 0x9ACD32},
};

// Unlike NamedRGB, the value is already a TColor and goes into the name list without a byte swap.
struct NamedSystem {
  const char16_t* Name;
  TColor Value;
};

// The CSS system colour names and the system colours they stand for.
constexpr NamedSystem kSystemColors[] = {
    {u"background", clBackground}, {u"activecaption", clActiveCaption},
    {u"inactivecaption", clInactiveCaption}, {u"menu", clMenu}, {u"window", clWindow},
    {u"windowframe", clWindowFrame}, {u"menutext", clMenuText}, {u"windowtext", clWindowText},
    {u"captiontext", clCaptionText}, {u"activeborder", clActiveBorder},
    {u"inactiveborder", clInactiveBorder}, {u"appworkspace", clAppWorkSpace},
    {u"highlight", clHighlight}, {u"highlighttext", clHighlightText}, {u"buttonface", clBtnFace},
    {u"buttonshadow", clBtnShadow}, {u"graytext", clGrayText}, {u"buttontext", clBtnText},
    {u"inactivecaptiontext", clInactiveCaptionText}, {u"buttonhighlight", clBtnHighlight},
    {u"threeddarkshadow", cl3DDkShadow}, {u"threedlightshadow", clBtnHighlight},
    {u"infotext", clInfoText}, {u"infobackground", clInfoBk}, {u"scrollbar", clScrollBar},
    {u"threedface", clBtnFace}, {u"threedhighlight", cl3DLight}, {u"threedshadow", clBtnShadow},
};

// Exchanges the outer two bytes and keeps green in place: 0xFF8C00 becomes 0x008CFF. Bits above
// the low 24 are dropped, so flags have to be added after the swap.
constexpr TColor SwapRB(uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// The last colour string parsed, with the parse options it was read under.
struct ColorCache {
  // False until a first success. Without it, text of blanks alone, which trims to nothing, would
  // match the initial empty Text and be reported as a colour.
  bool Valid = false;
  htString Text;
  // Part of the key, because the same text can have two outcomes: "fff" is white without the
  // requirement and refused with it.
  bool RequireHash = false;
  TColor Color = 0;
  Byte Opacity = 255;
};
// One entry for each thread, so it is read and written without a lock.
ColorCache& LastColorCache() {
  thread_local ColorCache cache;
  return cache;
}

// The three or four comma-separated parts between the first "(" and the first ")".
bool SplitFunction(const htString& S, htString Parts[3], htString& Alpha, bool& HasAlpha) {
  size_t open = S.find(u'('), close = S.find(u')');
  // The last test refuses text such as ")(", where the length passed to substr would otherwise
  // wrap around.
  if (open == htString::npos || close == htString::npos || close < open) return false;
  htString inner = htTrim(S.substr(open + 1, close - open - 1));
  size_t c1 = inner.find(u',');
  // Two commas are the minimum; with fewer, the function fails and the output arguments are not to
  // be used.
  if (c1 == htString::npos) return false;
  size_t c2 = inner.find(u',', c1 + 1);
  if (c2 == htString::npos) return false;
  size_t c3 = inner.find(u',', c2 + 1);
  Parts[0] = htTrim(inner.substr(0, c1));
  Parts[1] = htTrim(inner.substr(c1 + 1, c2 - c1 - 1));
  // A third comma is what marks an alpha part, whatever the function was called. Further commas
  // stay inside the alpha text.
  HasAlpha = c3 != htString::npos;
  Parts[2] = htTrim(HasAlpha ? inner.substr(c2 + 1, c3 - c2 - 1) : inner.substr(c2 + 1));
  Alpha = HasAlpha ? htTrim(inner.substr(c3 + 1)) : htString();
  return true;
}

// Limits the value while it still has 64 bits, so a huge number ends at a bound instead of
// wrapping when narrowed to int.
int Clamp(int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); }

// One channel as a percentage or an integer. Malformed text counts as 0 and does not fail the
// whole colour; numbers out of range are limited, so 300 gives 255.
int RGBComponent(const htString& s) {
  size_t pc = s.find(u'%');
  if (pc != htString::npos) {
    double v;
    // Just the text before the "%" is read; whatever follows it is ignored.
    if (!TryStrToFloat(htTrim(s.substr(0, pc)), v)) return 0;
    // v * 2.55, computed as v * 255 / 100 so that 50% gives exactly 127.5 (rounded to 128).
    return Clamp(Round(static_cast<long double>(v) * 255 / 100), 0, 255);
  }
  int v;
  if (!TryStrToInt(s, v)) return 0;
  return Clamp(v, 0, 255);
}

// An integer with its first "%" removed, 0 when malformed.
int HSLComponent(const htString& s) {
  htString t = s;
  size_t pc = t.find(u'%');
  if (pc != htString::npos) t.erase(pc, 1);
  int v;
  return TryStrToInt(htTrim(t), v) ? v : 0;
}

// One channel of the colour at position h on the hue circle, measured in turns. It climbs from m1
// to m2 over the first sixth, stays at m2 up to one half, falls back by two thirds and is m1 for
// the rest. A single wrap is enough because callers are at most a third of a turn outside 0..1.
double HueToRGB(double m1, double m2, double h) {
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  if (h * 6 < 1) return m1 + (m2 - m1) * h * 6;
  if (h * 2 < 1) return m2;
  if (h * 3 < 2) return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
  return m1;
}

// The HSL to RGB conversion of CSS Color Level 3; hue 0..359, saturation and lightness 0..100.
TColor HSL2Color(int H, int S, int L) {
  double h = H / 360.0, s = S / 100.0, l = L / 100.0;
  // m2 is the highest channel level and m1 the lowest, with l halfway between. Zero saturation
  // makes both equal l, which gives a grey.
  double m2 = l <= 0.5 ? l * (s + 1) : l + s - l * s;
  double m1 = l * 2 - m2;
  auto ch = [](double x) { return Clamp(Round(x * 255), 0, 255); };
  // Red is read a third of a turn ahead of the hue and blue a third behind. For hue 120,
  // saturation 100 and lightness 50, m2 is 1 and m1 is 0: green falls on the plateau and gives
  // 255, red and blue give 0.
  return RGBColor(ch(HueToRGB(m1, m2, h + 1.0 / 3)), ch(HueToRGB(m1, m2, h)), ch(HueToRGB(m1, m2, h - 1.0 / 3)));
}

// S starts after "rgb", so for rgba() the "a" comes before the parenthesis and is passed over; one
// function serves both spellings.
bool ParseRGB(const htString& S, TColor& Color, Byte& Opacity) {
  htString parts[3], alpha;
  bool hasAlpha;
  if (!SplitFunction(S, parts, alpha, hasAlpha)) return false;
  Color = RGBColor(RGBComponent(parts[0]), RGBComponent(parts[1]), RGBComponent(parts[2]));
  // Without an alpha part Opacity keeps the value the caller put there, so it must be set
  // beforehand.
  if (hasAlpha) Opacity = OpacityFromStr(alpha);
  return true;
}

bool ParseHSL(const htString& S, TColor& Color, Byte& Opacity) {
  htString parts[3], alpha;
  bool hasAlpha;
  if (!SplitFunction(S, parts, alpha, hasAlpha)) return false;
  int h;
  // A malformed hue counts as 0, like a malformed saturation or lightness.
  if (!TryStrToInt(parts[0], h)) h = 0;
  h %= 360;  // the same as adding or subtracting 360 until in range
  // The remainder keeps the sign of the dividend in C++: -30 stays -30 and becomes 330 here.
  if (h < 0) h += 360;
  int s = std::clamp(HSLComponent(parts[1]), 0, 100);
  int l = std::clamp(HSLComponent(parts[2]), 0, 100);
  Color = HSL2Color(h, s, l);
  if (hasAlpha) Opacity = OpacityFromStr(alpha);
  return true;
}

bool IsHexDigit(htChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

bool ThtNamedColorList::Find(const htString& Name, TColor& Value) const {
  htString key = htLowerCase(Name);
  // Relies on the entries being in ascending order under the same "<" that SortedColors sorts
  // with, and on their names being lower case like the key.
  auto it = std::lower_bound(FEntries.begin(), FEntries.end(), key,
                             [](const Entry& e, const htString& k) { return e.Name < k; });
  // The search gives the first name not below the key, which may be a different name, hence the
  // comparison. Value is left alone on a miss.
  if (it == FEntries.end() || it->Name != key) return false;
  Value = it->Value;
  return true;
}

const ThtNamedColorList& SortedColors() {
  // A local static is initialised once even when several threads arrive together; afterwards the
  // list is only read.
  static const ThtNamedColorList list = [] {
    ThtNamedColorList l;
    l.FEntries.push_back({u"none", clNone});
    l.FEntries.push_back({u"transparent", clNone});
    for (auto& c : kCssColors) l.FEntries.push_back({c.Name, SwapRB(c.RGB)});
    for (auto& c : kSystemColors) l.FEntries.push_back({c.Name, c.Value});
    std::sort(l.FEntries.begin(), l.FEntries.end(),
              [](const ThtNamedColorList::Entry& a, const ThtNamedColorList::Entry& b) { return a.Name < b.Name; });
    return l;
  }();
  return list;
}

TColor PalRelativeFlag() { return PalRelative ? 0x02000000u : 0u; }

Byte OpacityFromStr(const htString& S) {
  double v;
  if (!TryStrToFloat(S, v)) return 255;
  // The limits apply before the cast: an alpha of 2 gives 510 and then 255, where a bare cast to
  // Byte would leave 254. An alpha of 0.5 gives 127.
  return static_cast<Byte>(Clamp(Trunc(static_cast<long double>(v) * 255), 0, 255));
}

bool ColorAndOpacityFromString(const htString& S0, bool RequireHash, TColor& Color, Byte& Opacity) {
  // Set before any test, so Opacity is 255 after a failure too, while Color then keeps its old
  // value.
  Opacity = 255;
  if (S0.empty()) return false;
  htString S = htLowerCase(htTrim(S0));
  ColorCache& cache = LastColorCache();
  if (cache.Valid && cache.RequireHash == RequireHash && cache.Text == S) {
    Color = cache.Color;
    Opacity = cache.Opacity;
    return true;
  }
  TColor c = 0;
  Byte op = 255;
  bool ok = false;
  size_t p;
  // The name is looked for anywhere in the text, not just at its start. Skipping three characters
  // leaves "(" or "a(" for the parser.
  if ((p = S.find(u"hsl")) != htString::npos) {
    ok = ParseHSL(S.substr(p + 3), c, op);
  } else if ((p = S.find(u"rgb")) != htString::npos) {
    ok = ParseRGB(S.substr(p + 3), c, op);
  } else if (!S.empty() && S[0] != u'#' && SortedColors().Find(S, c)) {
    ok = true;
  } else {
    // The digits begin after the last "#"; text before it is ignored. With no "#" and none
    // required, the whole text is taken as digits.
    size_t hash = S.rfind(u'#');
    if (hash == htString::npos && RequireHash) return false;
    htString h = htTrim(hash == htString::npos ? S : S.substr(hash + 1));
    // Short forms double each digit: abc is aabbcc, and the four-digit form with alpha
    // (#rgba) becomes rrggbbaa.
    if (h.size() <= 4) {
      htString d;
      for (htChar ch : h) { d.push_back(ch); d.push_back(ch); }
      h = d;
    }
    // Eight digits are the most that fit the 32-bit value built below. Empty text is still empty
    // after the doubling and is refused here.
    if (h.empty() || h.size() > 8) return false;
    uint32_t v = 0;
    for (htChar ch : h) {
      if (!IsHexDigit(ch)) return false;
      // Digits sort below letters, so one comparison separates them, and the 0x20 bit makes a
      // letter lower case: "f" gives 15. The check above has already excluded other characters.
      v = v * 16 + static_cast<uint32_t>(ch <= u'9' ? ch - u'0' : (ch | 0x20) - u'a' + 10);
    }
    // Eight digits are rrggbbaa: the colour, then its opacity.
    if (h.size() == 8) {
      // For 11223380 the opacity is 0x80, or 128, and the shift leaves 0x112233 as the colour.
      op = static_cast<Byte>(v & 0xFF);
      v >>= 8;
    }
    // The flag is added after the swap, which would have removed it. Named and functional colours
    // do not get it here.
    c = SwapRB(v & 0xFFFFFF) | PalRelativeFlag();
    ok = true;
  }
  if (!ok) return false;
  // Reached on success alone, so refused text is parsed afresh each time and the previous good
  // entry stays.
  cache.Valid = true;
  cache.Text = S;
  cache.RequireHash = RequireHash;
  cache.Color = c;
  cache.Opacity = op;
  Color = c;
  Opacity = op;
  return true;
}

bool TryStrToColor(const htString& S, bool RequireHash, TColor& Color) {
  Byte opacity;
  // Color is untouched when this fails, so a caller can set its default first.
  if (!ColorAndOpacityFromString(S, RequireHash, Color, opacity)) return false;
  // A colour with no opacity at all (rgba(0,0,0,0), #0000) shows nothing: without its
  // opacity it is no colour, not the opaque colour it names.
  if (opacity == 0) Color = clNone;
  return true;
}

}  // namespace pagivo
