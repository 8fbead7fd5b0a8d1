#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include <cairo-ft.h>
#include <cairo.h>

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <unordered_map>

#include "common/strings.h"

namespace pagivo {

std::string FindFontConfig(const std::string& ProgramPath) {
  struct stat st;
  char real[PATH_MAX];
  if (!ProgramPath.empty() && realpath(ProgramPath.c_str(), real)) {
    std::string dir = real;
    dir.erase(dir.find_last_of('/') + 1);
    // bin/ or lib/ beside share/, or a multiarch lib/x86_64-linux-gnu/ one level deeper.
    for (const char* up : {"../", "../../"}) {
      const std::string installed = dir + up + kInstalledFontConfig;
      if (stat(installed.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return installed;
    }
  }
#ifdef PAGIVO_FONTCONFIG_FILE
  if (stat(PAGIVO_FONTCONFIG_FILE, &st) == 0 && S_ISREG(st.st_mode)) return PAGIVO_FONTCONFIG_FILE;
#endif
  return std::string();
}

std::string FontConfigFile() {
  // The module this code is in: the program, or the shared library a program loaded.
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&FindFontConfig), &info) && info.dli_fname &&
      info.dli_fname[0] == '/') {
    std::string found = FindFontConfig(info.dli_fname);
    if (!found.empty() && found.find(kInstalledFontConfig) != std::string::npos) return found;
  }
  return FindFontConfig("/proc/self/exe");
}

namespace {

constexpr int kMaxPixelHeight = 16384;

// The font layer's lock: fontconfig's configuration, the FreeType library and faces, and every
// cache below are used under it (the public entry points take it). Our FreeType faces are ours
// alone: cairo draws from faces opened for it alone (CairoFace), so it never reads one of ours
// while we do. A realised font's glyph table has a lock of its own, taken before this one.
std::recursive_mutex& FontLock() {
  static std::recursive_mutex lock;
  return lock;
}

FcConfig* Config() {
  static FcConfig* config = [] {
    FcConfig* c = nullptr;
    const std::string file = FontConfigFile();
    if (!file.empty()) {
      c = FcConfigCreate();
      if (!FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
          !FcConfigBuildFonts(c)) {
        FcConfigDestroy(c);
        c = nullptr;
      }
    }
    if (!c) c = FcInitLoadConfigAndFonts();
    return c;
  }();
  return config;
}

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// FreeType faces by file and index, opened once.
FT_Face OpenFace(const std::string& file, int index) {
  // Entries are never erased, because MatchFace, CairoFace and each TFaceSize keep the raw
  // pointers. A file that fails to open is stored as null and is not tried again.
  static std::map<std::pair<std::string, int>, FT_Face> faces;
  auto key = std::make_pair(file, index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  FT_Face face = nullptr;
  if (Library() && FT_New_Face(Library(), file.c_str(), index, &face) != 0) face = nullptr;
  // Bitmap-only faces are refused: the metrics and advances are computed by scaling design units,
  // which needs outlines.
  if (face && !(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
    FT_Done_Face(face);
    face = nullptr;
  }
  faces[key] = face;
  return face;
}

struct TFaceChoice {
  FT_Face Face = nullptr;
  std::string File;
  int Index = 0;
  std::string Family;
  bool SynthBold = false, SynthItalic = false;
};

std::string PatternFamily(FcPattern* p) {
  FcChar8* fam = nullptr;
  if (FcPatternGetString(p, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
    return reinterpret_cast<const char*>(fam);
  return {};
}

// The font's family name that the request asked for: a face file may carry several (the
// condensed DejaVu faces are listed as "DejaVu Sans" and "DejaVu Sans Condensed"), and the
// one to report is the first the request's own family list names; the font's first otherwise.
std::string MatchedFamily(FcPattern* font, FcPattern* request) {
  if (request) {
    FcChar8* wanted = nullptr;
    for (int i = 0; FcPatternGetString(request, FC_FAMILY, i, &wanted) == FcResultMatch; ++i) {
      FcChar8* fam = nullptr;
      for (int j = 0; FcPatternGetString(font, FC_FAMILY, j, &fam) == FcResultMatch; ++j)
        if (fam && wanted && FcStrCmpIgnoreCase(fam, wanted) == 0)
          return reinterpret_cast<const char*>(fam);
    }
  }
  return PatternFamily(font);
}

TFaceChoice ChoiceFromPattern(FcPattern* font, bool bold, bool italic,
                              FcPattern* request = nullptr) {
  TFaceChoice c;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return c;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  c.Face = OpenFace(reinterpret_cast<const char*>(file), index);
  c.File = reinterpret_cast<const char*>(file);
  c.Index = index;
  c.Family = MatchedFamily(font, request);
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(font, FC_SLANT, 0, &slant);
  c.SynthBold = bold && weight < FC_WEIGHT_DEMIBOLD;
  c.SynthItalic = italic && slant == FC_SLANT_ROMAN;
  return c;
}

// The caller owns the returned pattern and must destroy it. Weight and slant are preferences for
// the matcher, not filters, which is why ChoiceFromPattern compares what was found with what was
// asked.
FcPattern* MakePattern(const std::string& family, bool bold, bool italic) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  return p;
}

TFaceChoice MatchFace(const std::string& family, bool bold, bool italic) {
  static std::map<std::tuple<std::string, bool, bool>, TFaceChoice> cache;
  auto key = std::make_tuple(family, bold, italic);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  TFaceChoice c;
  FcPattern* p = MakePattern(family, bold, italic);
  // Fontconfig expects both substitutions before a match: first the configuration's aliases, then
  // defaults for whatever is still unset.
  FcConfigSubstitute(Config(), p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult res;
  FcPattern* font = FcFontMatch(Config(), p, &res);
  if (font) {
    // The request p must still exist here, since its family list, now extended by the aliases,
    // decides the reported name. The choice holds its own copy of that name, so both patterns can
    // be destroyed afterwards.
    c = ChoiceFromPattern(font, bold, italic, p);
    FcPatternDestroy(font);
  }
  FcPatternDestroy(p);
  if (cache.size() >= 4096) cache.clear();  // documents may name any number of faces
  cache[key] = c;
  return c;
}

// The fonts fontconfig would fall back to for a family, best first (computed once a family).
FcFontSet* FallbackSet(const std::string& family, bool bold, bool italic) {
  // Keyed by the family a name resolved to, so there are no more than the installed families.
  struct TSets : std::map<std::tuple<std::string, bool, bool>, FcFontSet*> {
    ~TSets() {
      for (auto& [key, set] : *this)
        if (set) FcFontSetDestroy(set);
    }
  };
  static TSets cache;
  auto key = std::make_tuple(family, bold, italic);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  FcPattern* p = MakePattern(family, bold, italic);
  FcConfigSubstitute(Config(), p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult res;
  // FcFalse turns trimming off, so fonts that add no new characters over earlier ones stay in the
  // list too.
  FcFontSet* set = FcFontSort(Config(), p, FcFalse, nullptr, &res);
  FcPatternDestroy(p);
  cache[key] = set;
  return set;
}

// Cairo's face for a choice: a FreeType face of the same file (so glyph indices are the same)
// that only cairo uses, under its own lock, so cairo never reads one of our faces while we do.
// One per synthesis too: cairo shares the font face of one FreeType face and load flags.
cairo_font_face_t* CairoFace(const TFaceChoice& c) {
  static std::map<std::tuple<std::string, int, bool, bool>, cairo_font_face_t*> cache;
  auto key = std::make_tuple(c.File, c.Index, c.SynthBold, c.SynthItalic);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  FT_Face face = nullptr;
  if (!Library() || FT_New_Face(Library(), c.File.c_str(), c.Index, &face) != 0) face = nullptr;
  cairo_font_face_t* cf =
      face ? cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING) : nullptr;
  unsigned synth = 0;
  if (c.SynthBold) synth |= CAIRO_FT_SYNTHESIZE_BOLD;
  if (c.SynthItalic) synth |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
  if (cf && synth) cairo_ft_font_face_set_synthesize(cf, synth);
  cache[key] = cf;
  return cf;
}

// A face counts as a symbol face only if it has a Microsoft symbol map and no Unicode map; one
// Unicode map settles the answer at once, whatever the order of the maps.
bool IsSymbolFace(FT_Face face) {
  if (!face) return false;
  bool symbol = false;
  for (int i = 0; i < face->num_charmaps; ++i) {
    if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE) return false;
    if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) symbol = true;
  }
  return symbol;
}

uint32_t CharIndex(FT_Face face, uint32_t cp, bool symbol) {
  if (!face) return 0;
  uint32_t gi = FT_Get_Char_Index(face, cp);
  // Symbol fonts commonly place their glyphs at 0xF000 to 0xF0FF, so a code such as 0x41 that is
  // not found directly is tried again as 0xF041.
  if (!gi && symbol && cp < 0x100) gi = FT_Get_Char_Index(face, 0xF000 | cp);
  return gi;
}

std::string Utf8(const htString& s) { return HtToUtf8(s); }

}  // namespace

struct TFontRealiser {
  static void Realise(TRealFont& f, const htString& name, int height, uint8_t charset);
};

void TFontRealiser::Realise(TRealFont& f, const htString& name, int height, uint8_t charset) {
  std::lock_guard<std::recursive_mutex> guard(FontLock());
  f.FFaces.reserve(TRealFont::kMaxFaces);
  std::string family = Utf8(htTrim(name));
  if (family.empty()) family = "serif";
  TFaceChoice c = MatchFace(family, f.FBold, f.FItalic);
  TFaceSize main;
  main.Face = c.Face;
  main.Family = c.Family;
  main.SynthBold = c.SynthBold;
  main.SynthItalic = c.SynthItalic;
  TTextMetric& tm = f.FMetrics;
  tm.tmWeight = f.FBold ? 700 : 400;
  tm.tmItalic = f.FItalic;
  tm.tmUnderlined = f.FUnderline;
  tm.tmStruckOut = f.FStrikeOut;
  if (!c.Face) {
    // No face at all: keep zero metrics; text measures as nothing.
    f.FFaces.push_back(main);
    return;
  }
  FT_Face face = c.Face;
  double upem = face->units_per_EM ? face->units_per_EM : 1000;
  double winAsc = face->ascender, winDesc = -face->descender;
  double lineGap = face->height - (face->ascender - face->descender);
  int avgWidth = 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      winAsc = os2->usWinAscent;
      winDesc = os2->usWinDescent;
    }
    avgWidth = os2->xAvgCharWidth;
  }
  double hheaAsc = face->ascender, hheaDesc = -face->descender;
  int maxAdvance = face->max_advance_width;
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    hheaAsc = hhea->Ascender;
    hheaDesc = -hhea->Descender;
    lineGap = hhea->Line_Gap;
    maxAdvance = hhea->advance_Width_Max;
  }
  if (winAsc + winDesc <= 0) winAsc = upem;
  if (height == 0) height = -16;  // the platform's default: 12 points
  // Sizes past what any page shows are clamped (a runaway size must not exhaust the renderer).
  height = std::clamp(height, -kMaxPixelHeight, kMaxPixelHeight);
  double ppem;
  if (height < 0) {
    ppem = -height;
    tm.tmAscent = int(std::ceil(winAsc * ppem / upem - 0.001));
    tm.tmDescent = int(std::ceil(winDesc * ppem / upem - 0.001));
  } else {
    ppem = height * upem / (winAsc + winDesc);
    tm.tmAscent = int(std::lround(winAsc * ppem / upem));
    tm.tmDescent = height - tm.tmAscent;
  }
  main.PixelSize = ppem;
  main.CairoFace = CairoFace(c);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - int(std::lround(ppem)));
  double ext = lineGap - ((winAsc + winDesc) - (hheaAsc + hheaDesc));
  tm.tmExternalLeading = std::max(0, int(std::lround(ext * ppem / upem)));
  tm.LineAscent = int(std::lround(hheaAsc * ppem / upem));
  tm.LineDescent = int(std::lround(hheaDesc * ppem / upem));
  tm.LineGap = std::max(0, int(std::lround(lineGap * ppem / upem)));
  tm.tmAveCharWidth = int(std::lround(avgWidth * ppem / upem));
  tm.tmMaxCharWidth = int(std::lround(maxAdvance * ppem / upem));
  if (tm.tmAveCharWidth <= 0) tm.tmAveCharWidth = std::max(1, int(ppem / 2));
  tm.tmOverhang = 0;
  bool symbol = IsSymbolFace(face);
  tm.tmCharSet = symbol ? uint8_t(SYMBOL_CHARSET)
                         : (charset == DEFAULT_CHARSET ? uint8_t(ANSI_CHARSET) : uint8_t(charset));
  tm.tmPitchAndFamily = FT_IS_FIXED_WIDTH(face) ? 0 : 1;  // TMPF_FIXED_PITCH set = variable
  f.FFaces.push_back(main);
  // Decoration lines from the face's post table, at least one pixel.
  double thick = face->underline_thickness * ppem / upem;
  f.FLineThickness = std::max(1, int(std::lround(thick)));
  f.FUnderlinePos = std::max(1, int(std::lround(-face->underline_position * ppem / upem)));
  if (f.FUnderlinePos > tm.tmDescent) f.FUnderlinePos = std::max(1, tm.tmDescent - 1);
  int strike = int(std::lround(tm.tmAscent * 0.3));
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
    if (os2->yStrikeoutPosition > 0) strike = int(std::lround(os2->yStrikeoutPosition * ppem / upem));
  f.FStrikeOutPos = std::max(1, strike);
}

TRealFont::TRealFont(const htString& name, int height, bool bold, bool italic, bool underline,
                     bool strikeOut, uint8_t charset)
    : FBold(bold), FItalic(italic), FUnderline(underline), FStrikeOut(strikeOut) {
  TFontRealiser::Realise(*this, name, height, charset);
}

TRealFont::~TRealFont() {
  for (auto& page : FPages) delete[] page.load(std::memory_order_relaxed);
}

namespace {

// A glyph as one word, so a table slot is read and written whole.
uint64_t PackGlyph(const TGlyphInfo& g) {
  return uint64_t(g.Index) | uint64_t(uint8_t(g.Face)) << 32 | uint64_t(uint8_t(g.Frac)) << 40 |
         uint64_t(uint16_t(g.Advance)) << 48;
}

TGlyphInfo UnpackGlyph(uint64_t v) {
  TGlyphInfo g;
  g.Index = uint32_t(v);
  g.Face = int8_t(uint8_t(v >> 32));
  g.Frac = int8_t(uint8_t(v >> 40));
  g.Advance = int16_t(uint16_t(v >> 48));
  return g;
}

// A slot not looked up yet (face -2).
const uint64_t kUnknownGlyph = PackGlyph(TGlyphInfo{0, -2, 0});

}  // namespace

int TRealFont::FallbackFor(uint32_t cp) {
  // Faces already in use first.
  for (int i = 1; i < int(FFaces.size()); ++i)
    if (FT_Get_Char_Index(FFaces[i].Face, cp)) return i;
  FcFontSet* set = FallbackSet(FFaces[0].Family, FBold, FItalic);
  // A glyph names its face in a byte: no more fallback faces than that holds.
  if (!set || FFaces.size() > 127) return -1;
  for (int i = 0; i < set->nfont; ++i) {
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch || !cs) continue;
    if (!FcCharSetHasChar(cs, cp)) continue;
    TFaceChoice c = ChoiceFromPattern(set->fonts[i], FBold, FItalic);
    if (!c.Face || c.Face == FFaces[0].Face || !FT_Get_Char_Index(c.Face, cp)) continue;
    for (int j = 1; j < int(FFaces.size()); ++j)
      if (FFaces[j].Face == c.Face) return j;
    if (FFaces.size() >= kMaxFaces) return -1;
    TFaceSize fs;
    fs.Face = c.Face;
    fs.Family = c.Family;
    fs.SynthBold = c.SynthBold;
    fs.SynthItalic = c.SynthItalic;
    fs.PixelSize = FFaces[0].PixelSize;
    fs.CairoFace = CairoFace(c);
    FFaces.push_back(fs);
    return int(FFaces.size()) - 1;
  }
  return -1;
}

TGlyphInfo TRealFont::Glyph(uint32_t cp) {
  if (cp < kPagedChars) {
    if (std::atomic<uint64_t>* page = FPages[cp >> 8].load(std::memory_order_acquire)) {
      uint64_t v = page[cp & 0xFF].load(std::memory_order_acquire);
      if (v != kUnknownGlyph) return UnpackGlyph(v);
    }
  }
  std::lock_guard<std::mutex> own(FLock);
  std::atomic<uint64_t>* slot = nullptr;
  if (cp < kPagedChars) {
    std::atomic<uint64_t>* page = FPages[cp >> 8].load(std::memory_order_relaxed);
    if (!page) {
      page = new std::atomic<uint64_t>[256];
      for (int i = 0; i < 256; ++i) page[i].store(kUnknownGlyph, std::memory_order_relaxed);
      FPages[cp >> 8].store(page, std::memory_order_release);
    }
    slot = &page[cp & 0xFF];
    uint64_t v = slot->load(std::memory_order_relaxed);
    if (v != kUnknownGlyph) return UnpackGlyph(v);
  } else {
    auto it = FOther.find(cp);
    if (it != FOther.end()) return it->second;
  }
  std::lock_guard<std::recursive_mutex> guard(FontLock());  // FreeType's faces
  TGlyphInfo g;
  g.Face = -1;
  const TFaceSize& main = FFaces[0];
  bool control = cp < 32 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFEFF ||
                 (cp >= 0x200B && cp <= 0x200F);
  if (main.Face) {
    bool symbol = FMetrics.tmCharSet == SYMBOL_CHARSET;
    int faceIndex = 0;
    uint32_t gi = CharIndex(main.Face, cp, symbol);
    if (!gi && !control) {
      int fb = FallbackFor(cp);
      if (fb > 0) {
        faceIndex = fb;
        gi = FT_Get_Char_Index(FFaces[fb].Face, cp);
      }
    }
    if (gi || !control) {
      // A character no face has shows the main face's missing-glyph box (glyph 0).
      if (!gi) faceIndex = 0;
      const TFaceSize& fs = FFaces[faceIndex];
      FT_Fixed adv = 0;
      FT_Get_Advance(fs.Face, gi, FT_LOAD_NO_SCALE, &adv);
      double upem = fs.Face->units_per_EM ? fs.Face->units_per_EM : 1000;
      int px = int(std::lround(double(adv) * fs.PixelSize / upem));
      g.Index = gi;
      g.Face = int8_t(faceIndex);
      g.Advance = int16_t(std::clamp(px, 0, 32767));
      const long a26 = std::lround(double(adv) * fs.PixelSize * 64 / upem);
      g.Frac = int8_t(std::clamp(a26 - 64L * g.Advance, -32L, 32L));
    }
  }
  if (slot) slot->store(PackGlyph(g), std::memory_order_release);
  else FOther[cp] = g;
  return g;
}

namespace {

// The realised fonts most recently asked for, newest first. Fonts in use stay alive through
// the TFont objects that hold them; the cache only decides which ones outlive their users.
class TRealFontCache {
 public:
  using Key = std::tuple<htString, int, int, uint8_t>;

  std::shared_ptr<TRealFont> Get(const htString& name, int height, bool bold, bool italic,
                                 bool underline, bool strikeOut, uint8_t charset) {
    int style = (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0) | (strikeOut ? 8 : 0);
    // The name is lower-cased but not trimmed, so spellings that differ only in outer spaces get
    // separate entries. The style is a bit set: bold with underline is 1 | 4 = 5.
    Key key(htLowerCase(name), height, style, charset);
    auto it = FIndex.find(key);
    if (it != FIndex.end()) {
      // Splicing moves the node to the front without copying it, so the iterators stored in FIndex
      // stay valid.
      FOrder.splice(FOrder.begin(), FOrder, it->second);
      return it->second->second;
    }
    auto f = std::make_shared<TRealFont>(name, height, bold, italic, underline, strikeOut,
                                         charset);
    // The list gets a copy of the key because eviction needs it to find the index entry; the
    // original is moved into FIndex next.
    FOrder.emplace_front(key, f);
    FIndex.emplace(std::move(key), FOrder.begin());
    while (FOrder.size() > kMaxRealFonts) {
      // The index entry has to go first, while the list node still holds its key.
      FIndex.erase(FOrder.back().first);
      FOrder.pop_back();
    }
    return f;
  }
  size_t Count() const { return FOrder.size(); }

 private:
  using TOrder = std::list<std::pair<Key, std::shared_ptr<TRealFont>>>;
  TOrder FOrder;
  std::map<Key, TOrder::iterator> FIndex;
};

TRealFontCache& RealFonts() {
  static TRealFontCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<TRealFont> RealiseFont(const htString& name, int height, bool bold, bool italic,
                                       bool underline, bool strikeOut, uint8_t charset) {
  std::lock_guard<std::recursive_mutex> guard(FontLock());
  return RealFonts().Get(name, height, bold, italic, underline, strikeOut, charset);
}

int RealisedFontCount() {
  std::lock_guard<std::recursive_mutex> guard(FontLock());
  return int(RealFonts().Count());
}

namespace {

// The family that a name resolves to through the configuration's aliases alone (no default
// fallback), or empty when the name is not mapped.
std::string MappedFamily(const std::string& name) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(Config(), p, FcMatchPattern);
  // Aliases that put another family in front change the first entry. If none does, it is still the
  // name itself, which is why IsFontInstalled compares the result with its input.
  std::string first = PatternFamily(p);
  FcPatternDestroy(p);
  return first;
}

// Built once, so fonts installed while the process runs do not appear. Names equal under
// htSameText are listed once, in the spelling met first.
const std::vector<std::string>& ListedFamilies() {
  static std::vector<std::string> families = [] {
    std::vector<std::string> v;
    FcPattern* p = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
    FcFontSet* set = FcFontList(Config(), p, os);
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcBool scalable = FcFalse;
        FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
        if (!scalable) continue;
        // Every family name of the face: the later ones name its width or weight variant.
        FcChar8* fam = nullptr;
        for (int j = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, j, &fam) == FcResultMatch;
             ++j) {
          if (!fam || !*fam) continue;
          std::string name = reinterpret_cast<const char*>(fam);
          bool known = false;
          for (const auto& f : v)
            if (htSameText(Utf8ToHt(f), Utf8ToHt(name))) known = true;
          if (!known) v.push_back(std::move(name));
        }
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(p);
    return v;
  }();
  return families;
}

bool IsListedFamily(const std::string& name) {
  htString n = Utf8ToHt(name);
  for (const auto& f : ListedFamilies())
    if (htSameText(Utf8ToHt(f), n)) return true;
  return false;
}

}  // namespace

const TStringListT<void>& InstalledFontNames() {
  std::lock_guard<std::recursive_mutex> guard(FontLock());
  static TStringListT<void>* list = [] {
    auto* l = new TStringListT<void>(true, false, false);
    l->SetDuplicates(dupIgnore);
    for (const auto& f : ListedFamilies()) l->Add(Utf8ToHt(f));
    // Names the configuration maps to installed twins.
    for (const char* n : {"Times New Roman", "Arial", "Courier New", "Times", "Helvetica",
                          "Courier"})
      if (IsFontInstalled(Utf8ToHt(n))) l->Add(Utf8ToHt(n));
    return l;
  }();
  return *list;
}

bool IsFontInstalled(const htString& name) {
  // Answers are remembered: style resolution asks for the same few names again and again.
  std::lock_guard<std::recursive_mutex> guard(FontLock());
  static std::map<htString, bool> known;
  htString key = htLowerCase(htTrim(name));
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  bool result = false;
  std::string n = Utf8(htTrim(name));
  if (!n.empty()) {
    if (IsListedFamily(n)) {
      result = true;
    } else {
      std::string mapped = MappedFamily(n);
      if (!mapped.empty() && !htSameText(Utf8ToHt(mapped), Utf8ToHt(n))) {
        // One more step for a name mapped to a generic family.
        if (!IsListedFamily(mapped)) mapped = MappedFamily(mapped);
        result = IsListedFamily(mapped);
      }
    }
  }
  if (known.size() >= 4096) known.clear();  // documents may name any number of faces
  known.emplace(std::move(key), result);
  return result;
}

htString ResolveFontFamily(const htString& name) {
  std::lock_guard<std::recursive_mutex> guard(FontLock());
  std::string n = Utf8(htTrim(name));
  if (n.empty()) n = "serif";
  return Utf8ToHt(MatchFace(n, false, false).Family);
}

TScreen& Screen() {
  static TScreen s;
  return s;
}

}  // namespace pagivo
