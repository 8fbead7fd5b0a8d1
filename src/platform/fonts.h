// Font realisation: fontconfig finds the face for a family name (the project's fonts.conf maps
// the generic families and the common Windows names to the Liberation faces), FreeType measures
// it in whole pixels at 96 per inch, and faces that have a character the chosen face lacks
// serve as per-character fallbacks. Realised fonts and their glyph advances are cached for the
// whole process, the most recently used ones only.
#pragma once

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/string_list.h"
#include "common/types.h"
#include "platform/gdi_types.h"

typedef struct FT_FaceRec_* FT_Face;
typedef struct _cairo_font_face cairo_font_face_t;

namespace pagivo {

class TFont;

// The font configuration the program uses. Installed, it lies at kInstalledFontConfig below
// the installation prefix: "../share/pagivo/fonts.conf" from the folder of the module (the
// real path of the program, or of the shared library a program loaded; "../../share/..." for
// a multiarch lib/<triplet>/ folder). In the build tree, where no such file is, the source
// tree's fonts/fonts.conf (compiled in) serves. "" when neither exists: fontconfig's own
// configuration is used then. FindFontConfig is the lookup for one module path.
inline constexpr const char* kInstalledFontConfig = "share/pagivo/fonts.conf";
std::string FontConfigFile();
std::string FindFontConfig(const std::string& ProgramPath);

// One face at one pixel size.
struct TFaceSize {
  FT_Face Face = nullptr;
  cairo_font_face_t* CairoFace = nullptr;
  double PixelSize = 0;        // em size in pixels
  bool SynthBold = false;      // embolden outlines (the face has no bold)
  bool SynthItalic = false;    // slant outlines (the face has no italic)
  std::string Family;
};

// A glyph of a realised font: the face it comes from and its whole-pixel advance.
struct TGlyphInfo {
  uint32_t Index = 0;          // glyph index in the face
  int8_t Face = 0;             // 0 = the main face, >0 = a fallback face, -1 = nothing drawn
  int8_t Frac = 0;             // the unrounded advance minus Advance, in 1/64 pixel
  int16_t Advance = 0;         // pixels
  // The advance in 1/64 pixel, unrounded (26.6 fixed point).
  int32_t Advance26() const { return Advance * 64 + Frac; }
};

// A font realised for one face name, pixel height, style and character set.
class TRealFont {
 public:
  TRealFont(const htString& name, int height, bool bold, bool italic, bool underline,
            bool strikeOut, uint8_t charset);
  TRealFont(const TRealFont&) = delete;
  TRealFont& operator=(const TRealFont&) = delete;
  ~TRealFont();

  const TTextMetric& Metrics() const { return FMetrics; }
  // The glyph for one UTF-16 code unit (surrogate pairs: pass the code point); cached.
  // By value: a glyph looked up once is read without a lock from then on.
  TGlyphInfo Glyph(uint32_t codePoint);
  // Face 0 is the main face; others are fallbacks in the order they were needed.
  const TFaceSize& Face(int index) const { return FFaces[index]; }
  int FaceCount() const { return int(FFaces.size()); }
  const std::string& FamilyName() const { return FFaces[0].Family; }
  bool Underline() const { return FUnderline; }
  bool StrikeOut() const { return FStrikeOut; }
  // Underline and strike-out positions below/above the baseline, and the line thickness.
  int UnderlinePos() const { return FUnderlinePos; }
  int StrikeOutPos() const { return FStrikeOutPos; }
  int LineThickness() const { return FLineThickness; }

 private:
  int FallbackFor(uint32_t cp);
  TTextMetric FMetrics;
  // Reserved for kMaxFaces up front and never moved, so a face handed out stays where it is
  // while another thread adds a fallback face.
  static constexpr size_t kMaxFaces = 32;
  std::vector<TFaceSize> FFaces;
  // Guards the glyph tables and FFaces growing: one realised font is shared by every
  // document (and thread) that uses the font.
  std::mutex FLock;
  // Code points below 0x3000 in pages of 256, made when first needed; the rest in a map.
  // Glyphs below U+3000 in pages of 256, each glyph packed into one word (PackGlyph) that is
  // written once under FLock and read without it; a page is published once, complete.
  static constexpr uint32_t kPagedChars = 0x3000;
  std::atomic<std::atomic<uint64_t>*> FPages[kPagedChars / 256] = {};
  std::unordered_map<uint32_t, TGlyphInfo> FOther;  // the rest, under FLock
  bool FBold, FItalic, FUnderline, FStrikeOut;
  int FUnderlinePos = 1, FStrikeOutPos = 3, FLineThickness = 1;
  friend struct TFontRealiser;
};

// The realised font for a description. A process-wide cache keeps the kMaxRealFonts most
// recently asked for (each holds its glyph advances); an older one lives on while a TFont
// still holds it and is realised again when asked for after that.
constexpr size_t kMaxRealFonts = 256;
std::shared_ptr<TRealFont> RealiseFont(const htString& name, int height, bool bold, bool italic,
                                       bool underline, bool strikeOut, uint8_t charset);
// How many realised fonts the cache holds.
int RealisedFontCount();

// Installed face names (families that fontconfig lists, plus the Windows names that the
// configuration maps to installed twins), sorted, letter case ignored.
const TStringListT<void>& InstalledFontNames();
// Whether a face name counts as installed (case ignored): a listed family or a name the
// configuration maps to one ("Times New Roman", "Arial", "Courier New", "Serif", "Monospace"...).
bool IsFontInstalled(const htString& name);
// The family a name resolves to through fontconfig ("serif" -> "Liberation Serif").
htString ResolveFontFamily(const htString& name);

// The Screen object of the engine: installed fonts and pixels per inch.
struct TScreen {
  const TStringListT<void>& Fonts() const { return InstalledFontNames(); }
  int PixelsPerInch() const { return ScreenPixelsPerInch; }
};
TScreen& Screen();

}  // namespace pagivo
