// Realised fonts of the style system: a wanted font (TnzoHtFontInfo) becomes a platform font
// with the metrics line layout needs (TnzoHtFont). One process-wide cache keeps one measured
// font per face, pixel height, style and character set; callers get their own copy with their
// colour, background and letter spacing.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/string_list.h"
#include "platform/canvas.h"
#include "platform/gdi_types.h"
#include "style/variant.h"

namespace pagivo {

struct TnzoHtFontInfo {
  htString iName;             // face name
  double iSize = 0;           // points
  TFontStyles iStyle;         // bold, italic, underline, strike-out
  TColor iColor = 0;          // text colour
  TColor ibgColor = clNone;   // behind the glyphs, clNone for none
  Byte iCharSet = DEFAULT_CHARSET;
  ThtVariant iCharExtra;      // letter spacing: pixels, a CSS length, "normal" or unassigned
  int iWeight = 0;            // carried, not used when realising
};

class TFontInfoObj {
 public:
  TnzoHtFontInfo Info;
  void Assign(const TFontInfoObj& Source) { Info = Source.Info; }
};

// The pixel height of a size in points on the screen: -Round(PPI x Size / 72), and -1 (one
// pixel) for a size that rounds to nothing, since height 0 would mean the default size.
int FontHeightOfSize(double Size);

class TnzoHtFont : public TFont {
 public:
  TnzoHtFont();  // character set DEFAULT

  TColor bgColor = clNone;     // painted behind text, clNone for none
  int tmHeight = 0;            // cell height (ascent + descent)
  int tmDescent = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmCharset = 0;           // the character set the font system realised
  int CharExtra = 0;           // extra pixels after each character
  int EmSize = 0;              // tmHeight minus the internal leading
  int ExSize = 0;              // EmSize div 2
  // The character set the font was asked for; the cache files fonts under it, so a symbol
  // face (realised as SYMBOL whatever was asked) is still found again.
  Byte RequestedCharSet = DEFAULT_CHARSET;

  // Name, height, style, background, colour and character set from a description; the
  // metrics and CharExtra are left alone.
  void Assign(const TnzoHtFontInfo& Info);
  // From another TnzoHtFont: its extra fields, then the platform font's attributes.
  void Assign(const TFont& Source) override;
  // Selects the font into the canvas with its letter spacing.
  void AssignToCanvas(TCanvas& Canvas) const;
};

class TnzoHtFontCache {
 public:
  // Reads the text metrics of a font on the screen; false when they cannot be read.
  using TMetricsReader = std::function<bool(const TFont& Font, TTextMetric& Metrics)>;

  TnzoHtFontCache();
  TnzoHtFontCache(const TnzoHtFontCache&) = delete;
  TnzoHtFontCache& operator=(const TnzoHtFontCache&) = delete;

  // Files a font under its lower-case face name; the cache owns it.
  void Add(std::unique_ptr<TnzoHtFont> Font);
  // The cached font of the same face (case ignored), pixel height, style and requested
  // character set; nullptr when none.
  TnzoHtFont* Find(const TnzoHtFontInfo& Info) const;
  // A new font like Info, owned by the caller. A CSS length in Info.iCharExtra is converted
  // once and written back as whole pixels.
  std::unique_ptr<TnzoHtFont> GetFontLike(TnzoHtFontInfo& Info);

  void Clear();
  int FontCount() const;
  // Replaces the screen measurement (tests use a fixed reader).
  void SetMetricsReader(TMetricsReader Reader) { FReader = std::move(Reader); }

 private:
  struct TFaceFonts {
    std::vector<std::unique_ptr<TnzoHtFont>> Fonts;
  };
  void Measure(TnzoHtFont& Font);
  TStringListT<TFaceFonts> FFontsByName{true, false, true};
  TMetricsReader FReader;
  // The cache is shared by every document: GetFontLike, Clear and FontCount hold this.
  mutable std::recursive_mutex FLock;
};

// The process-wide font cache.
TnzoHtFontCache& nzoAllMyFonts();

}  // namespace pagivo
