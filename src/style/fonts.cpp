/*
 * Turns font descriptions into measured platform fonts and hands out copies of them. GetFontLike
 * looks for a cached font with Find; failing that it builds one, files it with Add and has Measure
 * fill in the metrics. It then copies the cached font and gives the copy the caller's colours and
 * letter spacing. The lookup and the new font both take their height from FontHeightOfSize, so
 * equal descriptions lead to the same cached font.
 */
#include "style/fonts.h"

#include "common/math.h"
#include "platform/device.h"
#include "platform/fonts.h"
#include "style/style_types.h"

namespace pagivo {

// The height is negative, which asks the platform for a character height without internal leading:
// 12 points at 96 pixels per inch give -16. The range test is written so that NaN fails it too,
// and it comes before the cast to int, which could not hold a huge value.
int FontHeightOfSize(double Size) {
  long double H = static_cast<long double>(Screen().PixelsPerInch()) * Size / 72;
  if (!(H > -1e6 && H < 1e6)) return 0;  // no sensible font; never realised
  int Height = -static_cast<int>(Round(H));
  // A height of 0 asks the font system for its default size (12 points); text of size 0
  // (font-size: 0 hides the blanks between inline boxes) gets the smallest font instead.
  if (Height == 0) Height = -1;
  return Height;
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

// A plain TFont as source has none of the extra fields, so this font then keeps the ones it had.
void TnzoHtFont::Assign(const TFont& Source) {
  if (auto* S = dynamic_cast<const TnzoHtFont*>(&Source)) {
    bgColor = S->bgColor;
    tmHeight = S->tmHeight;
    tmDescent = S->tmDescent;
    tmExternalLeading = S->tmExternalLeading;
    tmAveCharWidth = S->tmAveCharWidth;
    tmMaxCharWidth = S->tmMaxCharWidth;
    tmCharset = S->tmCharset;
    CharExtra = S->CharExtra;
    EmSize = S->EmSize;
    ExSize = S->ExSize;
    RequestedCharSet = S->RequestedCharSet;
  }
  TFont::Assign(Source);
}

void TnzoHtFont::AssignToCanvas(TCanvas& Canvas) const {
  Canvas.SetFont(*this);
  SetTextCharacterExtra(Canvas.Handle(), CharExtra);
}

namespace {

bool ReadScreenMetrics(const TFont& Font, TTextMetric& Tm) {
  HDC Dc = GetDC(nullptr);
  if (!Dc) return false;
  TFont Saved(Dc->Font());
  Dc->SetFont(Font);
  bool Ok = GetTextMetrics(Dc, &Tm);
  // The former font is selected again first, so the context is not released with Font still in it.
  Dc->SetFont(Saved);
  ReleaseDC(nullptr, Dc);
  return Ok;
}

}  // namespace

TnzoHtFontCache::TnzoHtFontCache() : FReader(ReadScreenMetrics) {}

void TnzoHtFontCache::Add(std::unique_ptr<TnzoHtFont> Font) {
  htString Key = htLowerCase(Font->Name());
  int Idx;
  if (!FFontsByName.Find(Key, Idx)) Idx = FFontsByName.AddObject(Key, new TFaceFonts);
  FFontsByName.Objects(Idx)->Fonts.push_back(std::move(Font));
}

TnzoHtFont* TnzoHtFontCache::Find(const TnzoHtFontInfo& Info) const {
  int Idx;
  if (!FFontsByName.Find(htLowerCase(Info.iName), Idx)) return nullptr;
  int Height = FontHeightOfSize(Info.iSize);
  for (auto& F : FFontsByName.Objects(Idx)->Fonts)
    if (F->Height() == Height && F->Style() == Info.iStyle && F->RequestedCharSet == Info.iCharSet)
      return F.get();
  return nullptr;
}

void TnzoHtFontCache::Measure(TnzoHtFont& Font) {
  Byte Requested = Font.Charset();
  TTextMetric Tm;
  // The first reading asks for the default character set, to find out whether this is a symbol
  // face. Other faces are read again with the requested set, unless that is the default set and
  // the first reading already serves.
  Font.SetCharset(DEFAULT_CHARSET);
  bool Ok = FReader(Font, Tm);
  if (Ok) {
    if (Tm.tmCharSet == SYMBOL_CHARSET) {
      Font.SetCharset(SYMBOL_CHARSET);  // symbol faces are used as they are
    } else {
      Font.SetCharset(Requested);
      if (Requested != DEFAULT_CHARSET) Ok = FReader(Font, Tm);
    }
  } else {
    Font.SetCharset(Requested);
  }
  // After a failed reading the metrics keep their former values, 0 in a new font.
  if (!Ok) return;
  Font.EmSize = Tm.tmHeight - Tm.tmInternalLeading;
  Font.ExSize = Font.EmSize / 2;
  Font.tmHeight = Tm.tmHeight;
  Font.tmDescent = Tm.tmDescent;
  Font.tmExternalLeading = Tm.tmExternalLeading;
  Font.tmMaxCharWidth = Tm.tmMaxCharWidth;
  Font.tmAveCharWidth = Tm.tmAveCharWidth;
  Font.tmCharset = Tm.tmCharSet;
}

std::unique_ptr<TnzoHtFont> TnzoHtFontCache::GetFontLike(TnzoHtFontInfo& Info) {
  // FontCount and Clear take the same lock again further down, which works only because the mutex
  // is recursive.
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  TnzoHtFont* Cached = Find(Info);
  if (!Cached) {
    // Callers get copies, so the cache may start over; documents may name any number of faces.
    if (FontCount() >= 2048) Clear();
    auto F = std::make_unique<TnzoHtFont>();
    F->SetName(Info.iName);
    F->SetHeight(FontHeightOfSize(Info.iSize));
    F->SetStyle(Info.iStyle);
    F->SetCharset(Info.iCharSet);
    F->RequestedCharSet = Info.iCharSet;
    Cached = F.get();
    Add(std::move(F));
    if (Cached->Height() != 0) Measure(*Cached);
  }
  auto Result = std::make_unique<TnzoHtFont>();
  Result->Assign(static_cast<const TFont&>(*Cached));
  Result->bgColor = Info.ibgColor;
  Result->SetColor(Info.iColor);
  if (VarIsInt(Info.iCharExtra)) {
    Result->CharExtra = VarInt(Info.iCharExtra);
  } else if (VarIsStr(Info.iCharExtra) && VarStr(Info.iCharExtra) != u"normal") {
    // Em lengths need the measured EmSize, so this has to follow the copy from the cache. A length
    // of 1.6 pixels becomes 2; NaN or anything beyond 10000 pixels either way becomes 0. Once
    // written back, the value takes the integer branch above on the next call.
    double Em = Result->EmSize;
    long double Px = StrToLength(VarStr(Info.iCharExtra), false, Em, Em, 0);
    int Extra = (Px > -10000 && Px < 10000) ? static_cast<int>(Round(Px)) : 0;
    Result->CharExtra = Extra;
    Info.iCharExtra = ThtVariant(static_cast<int32_t>(Extra));
  }
  return Result;
}

void TnzoHtFontCache::Clear() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  FFontsByName.Clear();
}

int TnzoHtFontCache::FontCount() const {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  int N = 0;
  for (auto& Item : FFontsByName) N += static_cast<int>(Item.Obj->Fonts.size());
  return N;
}

TnzoHtFontCache& nzoAllMyFonts() {
  static TnzoHtFontCache Cache;
  return Cache;
}

}  // namespace pagivo
