#include "style/fonts.h"

#include "common/math.h"
#include "platform/device.h"
#include "platform/fonts.h"
#include "style/style_types.h"

namespace pagivo {

int FontHeightOfSize(double Size) {
  long double h = static_cast<long double>(Screen().PixelsPerInch()) * Size / 72;
  if (!(h > -1e6 && h < 1e6)) return 0;  // no sensible font; never realised
  int height = -static_cast<int>(Round(h));
  // A height of 0 asks the font system for its default size (12 points); text of size 0
  // (font-size: 0 hides the blanks between inline boxes) gets the smallest font instead.
  if (height == 0) height = -1;
  return height;
}

TnzoHtFont::TnzoHtFont() { SetCharset(DEFAULT_CHARSET); }

void TnzoHtFont::Assign(const TnzoHtFontInfo& Info) {
  SetName(Info.iName);
  SetHeight(FontHeightOfSize(Info.iSize));
  SetStyle(Info.iStyle);
  bgColor = Info.ibgColor;
  SetColor(Info.iColor);
  SetCharset(Info.iCharSet);
  RequestedCharSet = Info.iCharSet;
}

void TnzoHtFont::Assign(const TFont& Source) {
  if (auto* s = dynamic_cast<const TnzoHtFont*>(&Source)) {
    bgColor = s->bgColor;
    tmHeight = s->tmHeight;
    tmDescent = s->tmDescent;
    tmExternalLeading = s->tmExternalLeading;
    tmAveCharWidth = s->tmAveCharWidth;
    tmMaxCharWidth = s->tmMaxCharWidth;
    tmCharset = s->tmCharset;
    CharExtra = s->CharExtra;
    EmSize = s->EmSize;
    ExSize = s->ExSize;
    RequestedCharSet = s->RequestedCharSet;
  }
  TFont::Assign(Source);
}

void TnzoHtFont::AssignToCanvas(TCanvas& Canvas) const {
  Canvas.SetFont(*this);
  SetTextCharacterExtra(Canvas.Handle(), CharExtra);
}

namespace {

bool ReadScreenMetrics(const TFont& Font, TTextMetric& tm) {
  HDC dc = GetDC(nullptr);
  if (!dc) return false;
  TFont saved(dc->Font());
  dc->SetFont(Font);
  bool ok = GetTextMetrics(dc, &tm);
  dc->SetFont(saved);
  ReleaseDC(nullptr, dc);
  return ok;
}

}  // namespace

TnzoHtFontCache::TnzoHtFontCache() : FReader(ReadScreenMetrics) {}

void TnzoHtFontCache::Add(std::unique_ptr<TnzoHtFont> Font) {
  htString key = htLowerCase(Font->Name());
  int idx;
  if (!FFontsByName.Find(key, idx)) idx = FFontsByName.AddObject(key, new TFaceFonts);
  FFontsByName.Objects(idx)->Fonts.push_back(std::move(Font));
}

TnzoHtFont* TnzoHtFontCache::Find(const TnzoHtFontInfo& Info) const {
  int idx;
  if (!FFontsByName.Find(htLowerCase(Info.iName), idx)) return nullptr;
  int height = FontHeightOfSize(Info.iSize);
  for (auto& f : FFontsByName.Objects(idx)->Fonts)
    if (f->Height() == height && f->Style() == Info.iStyle && f->RequestedCharSet == Info.iCharSet)
      return f.get();
  return nullptr;
}

void TnzoHtFontCache::Measure(TnzoHtFont& Font) {
  Byte requested = Font.Charset();
  TTextMetric tm;
  Font.SetCharset(DEFAULT_CHARSET);
  bool ok = FReader(Font, tm);
  if (ok) {
    if (tm.tmCharSet == SYMBOL_CHARSET) {
      Font.SetCharset(SYMBOL_CHARSET);  // symbol faces are used as they are
    } else {
      Font.SetCharset(requested);
      if (requested != DEFAULT_CHARSET) ok = FReader(Font, tm);
    }
  } else {
    Font.SetCharset(requested);
  }
  if (!ok) return;
  Font.EmSize = tm.tmHeight - tm.tmInternalLeading;
  Font.ExSize = Font.EmSize / 2;
  Font.tmHeight = tm.tmHeight;
  Font.tmDescent = tm.tmDescent;
  Font.tmExternalLeading = tm.tmExternalLeading;
  Font.tmMaxCharWidth = tm.tmMaxCharWidth;
  Font.tmAveCharWidth = tm.tmAveCharWidth;
  Font.tmCharset = tm.tmCharSet;
}

std::unique_ptr<TnzoHtFont> TnzoHtFontCache::GetFontLike(TnzoHtFontInfo& Info) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TnzoHtFont* cached = Find(Info);
  if (!cached) {
    // Callers get copies, so the cache may start over; documents may name any number of faces.
    if (FontCount() >= 2048) Clear();
    auto f = std::make_unique<TnzoHtFont>();
    f->SetName(Info.iName);
    f->SetHeight(FontHeightOfSize(Info.iSize));
    f->SetStyle(Info.iStyle);
    f->SetCharset(Info.iCharSet);
    f->RequestedCharSet = Info.iCharSet;
    cached = f.get();
    Add(std::move(f));
    if (cached->Height() != 0) Measure(*cached);
  }
  auto result = std::make_unique<TnzoHtFont>();
  result->Assign(static_cast<const TFont&>(*cached));
  result->bgColor = Info.ibgColor;
  result->SetColor(Info.iColor);
  if (VarIsInt(Info.iCharExtra)) {
    result->CharExtra = VarInt(Info.iCharExtra);
  } else if (VarIsStr(Info.iCharExtra) && VarStr(Info.iCharExtra) != u"normal") {
    double em = result->EmSize;
    long double px = StrToLength(VarStr(Info.iCharExtra), false, em, em, 0);
    int extra = (px > -10000 && px < 10000) ? static_cast<int>(Round(px)) : 0;
    result->CharExtra = extra;
    Info.iCharExtra = ThtVariant(static_cast<int32_t>(extra));
  }
  return result;
}

void TnzoHtFontCache::Clear() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FFontsByName.Clear();
}

int TnzoHtFontCache::FontCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  int n = 0;
  for (auto& item : FFontsByName) n += static_cast<int>(item.Obj->Fonts.size());
  return n;
}

TnzoHtFontCache& nzoAllMyFonts() {
  static TnzoHtFontCache cache;
  return cache;
}

}  // namespace pagivo
