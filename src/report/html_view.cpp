/*
 * Presents an HTML document as a report object: it keeps the settings and source text, hands both
 * to the engine in FPagivo, cuts the document into pieces and paints them. Text comes from the
 * template, a data field or a data link; text met while the template is being read waits in FData
 * until a later load passes it on. In a run, BeforePrint saves the text and part state, GetData
 * fills in the record's values, InitPart and DrawPart move FPartStart and FPartHeight through the
 * document, Draw paints that piece and AfterPrint restores. FRunWidth set to -1 marks the cached
 * height and page breaks as stale, so the next cut measures again.
 */
#include "report/html_view.h"

#include <algorithm>
#include <cmath>

#include "common/exceptions.h"
#include "common/math.h"
#include "common/strings.h"
#include "host/base64.h"
#include "host/bracket.h"
#include "host/picture_formats.h"
#include "report_engine/registries.h"
#include "report_engine/report_values.h"
#include "host/stream_helpers.h"
#include "platform/bitmap.h"
#include "report/band_edge.h"
#include "report/stored_caches.h"
#include "text/resource_policy.h"
#include "text/url_utils.h"

namespace pagivo {

namespace {

// Sets a flag for the lifetime of the object, clearing it again also on failure.
struct TFlagLock {
  // The destructor writes false and not the earlier value, so two locks on one flag must not be
  // nested: the inner one would release the outer.
  bool& F;
  explicit TFlagLock(bool& f) : F(f) { F = true; }
  ~TFlagLock() { F = false; }
};

// Infinite and NaN values become 0, and values beyond the int range stop at its ends, so the
// callers' pixel sums start from a defined number.
int RoundInt(long double v) {
  if (!std::isfinite(static_cast<double>(v))) return 0;
  return SaturateToInt(Round(v));
}

}  // namespace

// ---- life ----------------------------------------------------------------------------------

TnzoHtmlView::TnzoHtmlView(TnzoComponent* AOwner) : TnzoStretcheable(AOwner) {
  FPagivo = std::make_unique<TnzoPagivo>();
  FPagivo->OnImageCacheChanged = [this] { DoOnImageCacheChanged(); };
  FPagivo->InitCache();
  {
    // Every setter in this block ends in Reload. With the flag up they only mark the measurements
    // stale, so the engine is not made to load an empty document once per setting.
    TFlagLock lock(FReloadLocked);
    SetDefBackground(RGBColor(255, 255, 255));
    SetDefFontColor(clBtnText);
    SetDefFontName(u"Serif");
    SetDefFontSize(12);
    SetDefHotSpotColor(RGBColor(0, 0, 255));
    SetDefPreFontName(u"Monospace");
    SetMarginHeight(5);
    SetMarginWidth(10);
  }
  FAllowExpressions = true;
  FExpressionDelimiters = u"[,]";
  FGapX = 2.0;
  FGapY = 1.0;
  FWysiwyg = true;
  // IsUpdateRequired compares with this, so a first question about cgtOriginal is answered with
  // false.
  FNewCacheType = cgtOriginal;
}

// The engine is released first, while the other members still exist, because its cache callback
// holds this.
TnzoHtmlView::~TnzoHtmlView() {
  FPagivo.reset();
  FDataLink.reset();
}

htString TnzoHtmlView::GetDescription() const {
  htString d = nzoResources().Get(u"obHTML");
  return d.empty() ? htString(u"HTML") : d;
}

// ---- settings ------------------------------------------------------------------------------

void TnzoHtmlView::SetDefBackground(TColor v) {
  FPagivo->SetDefBackground(v);
  Reload();
}
void TnzoHtmlView::SetDefFontColor(TColor v) {
  FPagivo->SetFontColor(v);
  Reload();
}
void TnzoHtmlView::SetDefHotSpotColor(TColor v) {
  FPagivo->SetHotSpotColor(v);
  Reload();
}
void TnzoHtmlView::SetDefFontName(const htString& v) {
  FPagivo->SetFontName(v);
  Reload();
}
void TnzoHtmlView::SetDefPreFontName(const htString& v) {
  FPagivo->SetPreFontName(v);
  Reload();
}
int TnzoHtmlView::DefFontSize() const {
  return RoundInt(static_cast<long double>(FPagivo->DefFontSize()) * ScreenPixelsPerInch / 96);
}
void TnzoHtmlView::SetDefFontSize(int v) {
  // Sizes below 1 are raised to 1, so 0 and -3 both store 1.
  FPagivo->SetFontSize(v < 1 ? 1 : v);
  Reload();
}
void TnzoHtmlView::SetMarginHeight(int v) {
  FPagivo->SetMarginHeight(v);
  Reload();
}
void TnzoHtmlView::SetMarginWidth(int v) {
  FPagivo->SetMarginWidth(v);
  Reload();
}

void TnzoHtmlView::SetLayoutMode(ThtLayoutMode v) {
  // An unchanged mode returns before Reload, so the loaded document and the measured page breaks
  // stay valid.
  if (v == FPagivo->LayoutMode()) return;
  FPagivo->SetLayoutMode(v);
  Reload();
}

// The path goes to the engine together with the source on a load, so a new one takes effect only
// through a reload.
void TnzoHtmlView::SetFilePath(const htString& v) {
  FFilePath = v;
  Reload();
}

void TnzoHtmlView::SetEmbeddedObjects(TnzoEmbeddedDataType v) {
  // Leaving edExternal drops the pictures held for that mode and reloads, so the document obtains
  // its images again. Other changes only store the mode, which then decides what DefineProperties
  // writes.
  if (FEmbeddedObjects == edExternal && v != edExternal) {
    if (FPagivo->ImageCache()) FPagivo->ImageCache()->Clear();
    FEmbeddedObjects = v;
    Reload();
    return;
  }
  FEmbeddedObjects = v;
}

// The object counts as being read during its own streaming and also while the report around it is
// loading, when other properties may still follow.
bool TnzoHtmlView::IsReading() const {
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) return true;
  TnzoReport* r = GetReport();
  return r && r->IsLoading();
}

// Runs the current source through the engine again after a setting changed. Stale measurements are
// marked even when the flag stops the reload. With text waiting in FData, or during reading, the
// request is only noted: the engine's own source would be the old text, and Loaded picks the
// request up.
void TnzoHtmlView::Reload() {
  FRunWidth = -1;
  if (FReloadLocked) return;
  if (!FData.empty() || IsReading()) {
    FNeedReload = true;
    return;
  }
  FPagivo->LoadFromString(FPagivo->GetDocumentSource(), FFilePath);
  FNeedReload = false;
}

// FData is text the engine has not seen yet, and empty FData means the engine's source is the
// current one. It is therefore cleared only after the load; if the load throws, the text is still
// there.
void TnzoHtmlView::DoDelayLoad() {
  FRunWidth = -1;
  FPagivo->LoadFromString(FData, FFilePath);
  FData.clear();
}

void TnzoHtmlView::Loaded() {
  TnzoStretcheable::Loaded();
  // When picture indexes were read, the text stays in FData: GetCachedGraphic first fills the
  // image cache and then loads it. Loading here would lay the document out before its pictures are
  // present.
  if (!FIsIndexesRead && !FData.empty()) {
    // The load takes the settings read with the template: no reload is needed for them.
    DoDelayLoad();
    FNeedReload = false;
  }
  FIsIndexesRead = false;
  // A link that is an expression needs the report's values, so it is left to GetData.
  if (!IsExpressionLink()) FollowDataLink(lmOnLoad);
  if (FNeedReload) Reload();
}

// ---- template properties ------------------------------------------------------------------

bool TnzoHtmlView::SetProperty(const htString& Name, const htString& Value) {
  // Surrounding spaces and letter case do not matter, so " Yes " is true. Other words raise
  // EConvertError instead of counting as false, and the setter is then not called.
  auto Bool = [&]() {
    const htString v = htLowerCase(htTrim(Value));
    if (v == u"true" || v == u"1" || v == u"yes") return true;
    if (v == u"false" || v == u"0" || v == u"no") return false;
    throw EConvertError(u"'" + Value + u"' is not true or false (property " + Name + u")");
  };
  auto Num = [&]() -> long double {
    double d;
    // Infinity and NaN are refused as well as text that is no number, so they cannot reach the gap
    // fields.
    if (!TryStrToFloat(htTrim(Value), d) || !std::isfinite(d))
      throw EConvertError(u"'" + Value + u"' is not a number (property " + Name + u")");
    return d;
  };
  auto Int = [&]() {
    const long double d = Num();
    // Accepts whole values from -1000000 to 1000000, which keeps the cast below in range: "12.0"
    // gives 12, while "12.5" and "2000000" raise.
    if (d != std::floor(d) || std::fabs(static_cast<double>(d)) > 1e6)
      throw EConvertError(u"'" + Value + u"' is not a whole number (property " + Name + u")");
    return static_cast<int>(d);
  };
  // Names match without regard to case, and a name not listed here goes to the base class. The
  // setters are used instead of the fields so that a changed setting also asks for a reload.
  const htString n = htUpperCase(Name);
  if (n == u"ALLOWEXPRESSIONS") SetAllowExpressions(Bool());
  else if (n == u"EXPRESSIONDELIMITERS") SetExpressionDelimiters(Value);
  else if (n == u"GAPX") SetGapX(Num());
  else if (n == u"GAPY") SetGapY(Num());
  else if (n == u"WYSIWYG") SetWysiwyg(Bool());
  else if (n == u"EMBEDDEDOBJECTS") {
    const htString v = htLowerCase(htTrim(Value));
    if (v == u"ednone") SetEmbeddedObjects(edNone);
    else if (v == u"edinternal") SetEmbeddedObjects(edInternal);
    else if (v == u"edexternal") SetEmbeddedObjects(edExternal);
    else
      throw EConvertError(u"'" + Value + u"' is not edNone, edInternal or edExternal (property " +
                          Name + u")");
  } else if (n == u"DEFBACKGROUND") SetDefBackground(StrToColor(Value, Name));
  else if (n == u"DEFFONTCOLOR") SetDefFontColor(StrToColor(Value, Name));
  else if (n == u"DEFHOTSPOTCOLOR") SetDefHotSpotColor(StrToColor(Value, Name));
  else if (n == u"DEFFONTNAME") SetDefFontName(htTrim(Value));
  else if (n == u"DEFPREFONTNAME") SetDefPreFontName(htTrim(Value));
  else if (n == u"DEFFONTSIZE") SetDefFontSize(Int());
  else if (n == u"MARGINHEIGHT") SetMarginHeight(Int());
  else if (n == u"MARGINWIDTH") SetMarginWidth(Int());
  else if (n == u"LAYOUTMODE") {
    const htString v = htLowerCase(htTrim(Value));
    if (v == u"lmdescribed") SetLayoutMode(lmDescribed);
    else if (v == u"lmstandards") SetLayoutMode(lmStandards);
    else
      throw EConvertError(u"'" + Value + u"' is not lmDescribed or lmStandards (property " + Name +
                          u")");
  }
  else if (n == u"FILEPATH") SetFilePath(Value);
  else if (n == u"DATALINK") GetDataLink()->Link = Value;
  else if (n == u"DATALINKLOADMETHOD") {
    const htString v = htLowerCase(htTrim(Value));
    if (v == u"lmonload") GetDataLink()->LoadMethod = lmOnLoad;
    else if (v == u"lmonprint") GetDataLink()->LoadMethod = lmOnPrint;
    else
      throw EConvertError(u"'" + Value + u"' is not lmOnLoad or lmOnPrint (property " + Name + u")");
  }
  else if (n == u"HTML") return SetContent(Value, htString());
  else return TnzoStretcheable::SetProperty(Name, Value);
  return true;
}

// Lists, after the base class's properties, the settings that differ from the constructor's
// values. The defaults tested here must stay equal to those set there: if only one side changes, a
// template saved with the old default reads back with the new one. The HTML text is not listed;
// GetContent gives it.
void TnzoHtmlView::GetProperties(TnzoPropertyList& List) const {
  TnzoStretcheable::GetProperties(List);
  auto Add = [&](const char16_t* Name, bool Differs, const htString& V) {
    if (Differs) List.emplace_back(Name, V);
  };
  Add(u"AllowExpressions", !FAllowExpressions, u"false");
  Add(u"ExpressionDelimiters", FExpressionDelimiters != u"[,]", FExpressionDelimiters);
  Add(u"GapX", FGapX != 2.0L, FloatToText(FGapX));
  Add(u"GapY", FGapY != 1.0L, FloatToText(FGapY));
  Add(u"Wysiwyg", !FWysiwyg, u"false");
  Add(u"EmbeddedObjects", FEmbeddedObjects != edNone,
      FEmbeddedObjects == edInternal ? u"edInternal" : u"edExternal");
  Add(u"DefBackground", DefBackground() != clWhite, ColorToStr(DefBackground()));
  Add(u"DefFontColor", DefFontColor() != clBtnText, ColorToStr(DefFontColor()));
  Add(u"DefHotSpotColor", DefHotSpotColor() != clBlue, ColorToStr(DefHotSpotColor()));
  Add(u"DefFontName", DefFontName() != u"Serif", DefFontName());
  Add(u"DefPreFontName", DefPreFontName() != u"Monospace", DefPreFontName());
  Add(u"DefFontSize", DefFontSize() != 12, IntToStr(int64_t(DefFontSize())));
  Add(u"MarginHeight", MarginHeight() != 5, IntToStr(int64_t(MarginHeight())));
  Add(u"MarginWidth", MarginWidth() != 10, IntToStr(int64_t(MarginWidth())));
  Add(u"LayoutMode", LayoutMode() != lmDescribed, u"lmStandards");
  Add(u"FilePath", !FFilePath.empty(), FFilePath);
  // The text argument is evaluated even when nothing is to be added, so a missing link object has
  // to be tested here too.
  Add(u"DataLink", IsDataLinkStored(), FDataLink ? FDataLink->Link : htString());
  Add(u"DataLinkLoadMethod", IsDataLinkStored() && FDataLink->LoadMethod == lmOnPrint, u"lmOnPrint");
}

bool TnzoHtmlView::GetContent(htString& Value) const {
  // Waiting text comes before the engine's source, so an object that has not been loaded yet still
  // reports its own content.
  Value = FData.empty() ? FPagivo->GetDocumentSource() : FData;
  return true;
}

// Replaces the text. A given file name counts only when no path was set before. During reading the
// text stays in FData for Loaded; otherwise it is loaded at once.
bool TnzoHtmlView::SetContent(const htString& Value, const htString& FileName) {
  if (FFilePath.empty() && !FileName.empty()) FFilePath = FileName;
  FData = Value;
  if (!IsReading()) DoDelayLoad();
  return true;
}

// Extends the engine's readable folders by those of the policy and settles FFilePath inside them.
// The field is set directly, without Reload, so the result counts from the next load on.
void TnzoHtmlView::SetFileAccess(const TResourcePolicy& Policy, const htString& TemplateFile) {
  FPagivo->ResourcePolicy().AddRootsOf(Policy);
  if (!Policy.ServerRoot().empty()) FPagivo->SetServerRoot(Utf8ToHt(Policy.ServerRoot()));
  htString Scheme, Specific;
  SplitScheme(FFilePath, Scheme, Specific);
  if (!Scheme.empty() && !htSameText(Scheme, u"file")) return;  // no folder to read from
  std::string Path = HtToUtf8(htSameText(Scheme, u"file") ? HTMLToPath(FFilePath) : FFilePath);
  // An object without a path takes the template's own file as its path.
  if (Path.empty()) {
    FFilePath = TemplateFile;
    return;
  }
  const std::string TemplateFolder = ExtractFilePath(HtToUtf8(TemplateFile));
  // A relative path is taken from the template's folder, not from the process's current one: with
  // the template /r/t.xml, "img/a.html" becomes /r/img/a.html.
  if (Path[0] != '/' && !TemplateFolder.empty()) Path = TemplateFolder + Path;
  // Expanded before the folder test, so that ".." parts are resolved first: /r/../x/a.html is
  // judged by the folder /x/.
  Path = ExpandFileName(Path);
  if (Policy.FolderInside(ExtractFilePath(Path))) {
    FFilePath = Utf8ToHt(Path);
    return;
  }
  // The refusal is reported with the path as it was stored, before FFilePath is overwritten by the
  // fallback.
  if (Policy.OnRefused) Policy.OnRefused(HtToUtf8(FFilePath), "outside the folders that may be read");
  FFilePath = TemplateFile;
}

void TnzoHtmlView::DefineProperties(TnzoFiler& Filer) {
  TnzoStretcheable::DefineProperties(Filer);
  // Prepared pages and templates store pictures differently. With edInternal the pictures are
  // written in both. With edExternal a template holds the pictures, while a prepared page holds
  // only their indexes and SetCachedGraphic passes the pictures to the report's picture cache.
  const bool prepared = ComponentState().Contains(csPreparedPages);
  const bool hasImages = FPagivo->ImageCache() && FPagivo->ImageCache()->Count() > 0;
  Filer.DefineBinaryProperty(
      u"CSSCache", [this](TStream& s) { ReadCSSCacheData(s); },
      [this](TStream& s) { WriteCSSCacheData(s); },
      IsEmbedded() && FPagivo->CSSCache().Count() > 0);
  Filer.DefineBinaryProperty(
      u"IndexCache", [this](TStream& s) { ReadIndexCacheData(s); },
      [this](TStream& s) { WriteIndexCacheData(s); },
      FEmbeddedObjects == edExternal && hasImages && prepared);
  Filer.DefineBinaryProperty(
      u"ImageCache", [this](TStream& s) { ReadImageCacheData(s); },
      [this](TStream& s) { WriteImageCacheData(s); },
      IsEmbedded() && hasImages && (!prepared || FEmbeddedObjects == edInternal));
  // Written unconditionally, since it carries the text and the part's position. Reading it only
  // fills FData, so nothing is laid out before Loaded runs.
  Filer.DefineBinaryProperty(
      u"Pagivo", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, true);
  const bool hasPath = !FPagivo->CurrentFile().empty() || !FFilePath.empty();
  // The engine's current file is preferred to FFilePath, which is stored only when the engine has
  // none.
  Filer.DefineProperty(
      u"FilePath", [this](const htString& v) { ReadFilePath(v); },
      [this] { return FPagivo->CurrentFile().empty() ? FFilePath : FPagivo->CurrentFile(); },
      hasPath);
}

// The caches hold only what the document read through the engine's resource policy (or what
// an earlier stored block held), so nothing outside the allowed roots reaches a template.
// A block met while the object is not embedded is ignored, and so is a malformed one: the
// document then fetches its style sheets and images from their sources.
void TnzoHtmlView::WriteCSSCacheData(TStream& Stream) {
  if (IsEmbedded()) WriteToStream(FPagivo->CSSCache(), Stream);
}

void TnzoHtmlView::ReadCSSCacheData(TStream& Stream) {
  if (IsEmbedded()) ReadFromStream(FPagivo->CSSCache(), Stream);
}

void TnzoHtmlView::WriteIndexCacheData(TStream& Stream) {
  if (FEmbeddedObjects == edExternal && FPagivo->ImageCache())
    WriteIndexesToStream(*FPagivo->ImageCache(), Stream);
}

void TnzoHtmlView::ReadIndexCacheData(TStream& Stream) {
  if (FEmbeddedObjects != edExternal || !FPagivo->ImageCache()) return;
  // The flag makes Loaded keep the text in FData until GetCachedGraphic has supplied the pictures.
  // After a malformed block it stays down and the text loads normally.
  if (ReadIndexesFromStream(*FPagivo->ImageCache(), Stream)) FIsIndexesRead = true;
}

void TnzoHtmlView::WriteImageCacheData(TStream& Stream) {
  if (IsEmbedded() && FPagivo->ImageCache()) WriteToStream(*FPagivo->ImageCache(), Stream);
}

void TnzoHtmlView::ReadImageCacheData(TStream& Stream) {
  if (IsEmbedded() && FPagivo->ImageCache()) ReadFromStream(*FPagivo->ImageCache(), Stream);
}

// Writes two 10-byte reals, then the text as a 4-byte count and 2 bytes per unit, the form
// ReadData measures: "abc" takes 20 + 4 + 6 = 30 bytes. Waiting text is preferred, so saving
// before the first load loses nothing.
void TnzoHtmlView::WriteData(TStream& Stream) {
  WriteExtended10(Stream, FPartStart);
  WriteExtended10(Stream, FPartHeight);
  WriteWideStringToStream(Stream, FData.empty() ? FPagivo->GetDocumentSource() : FData);
}

void TnzoHtmlView::ReadData(TStream& Stream) {
  // The reals may have been stored 8, 10 or 16 bytes long: the width that leaves exactly a
  // wide string to the end of the block is the one. A block that fits none is ignored.
  const int64_t size = Stream.Size();
  const int64_t start = Stream.Position();
  const int64_t avail = size - start;
  // 16 is what remains when neither shorter width fits; it is not tested itself, and a block it
  // does not suit ends in the handler below.
  int width = 16;
  for (int w : {8, 10}) {
    if (avail < int64_t(2) * w + 4) continue;
    Stream.SetPosition(start + 2 * w);
    uint8_t b[4];
    Stream.ReadBuffer(b, 4);
    const int32_t n = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                              uint32_t(b[3]) << 24);
    // For a 30-byte block, width 8 would need a count of 5 at offset 16 and width 10 a count of 3
    // at offset 20. The product is taken in 64 bits, so a huge count cannot wrap round to a match.
    if (n >= 0 && n < 2147483647 && avail - 2 * w - 4 == int64_t(2) * n) {
      width = w;
      break;
    }
  }
  Stream.SetPosition(start);
  try {
    // Everything is read into locals first and the fields are set at the end, so a block that
    // breaks off halfway leaves the object as it was.
    long double ps, ph;
    if (width == 8) {
      ps = ReadExtended8(Stream);
      ph = ReadExtended8(Stream);
    } else if (width == 10) {
      ps = ReadExtended10(Stream);
      ph = ReadExtended10(Stream);
    } else {
      ps = ReadExtended16(Stream);
      ph = ReadExtended16(Stream);
    }
    htString text = ReadWideStringFromStream(Stream);
    // Negative and non-finite positions become 0: the piece then starts at the top, and a height
    // of 0 means the object is not cut.
    if (!std::isfinite(static_cast<double>(ps)) || ps < 0) ps = 0;
    if (!std::isfinite(static_cast<double>(ph)) || ph < 0) ph = 0;
    FPartStart = ps;
    FPartHeight = ph;
    FData = std::move(text);
  } catch (const EStreamError&) {
    // Not a block of ours: nothing is taken from it.
  }
}

void TnzoHtmlView::ReadFilePath(const htString& Value) {
  FFilePath = Value;
  Reload();
}

// ---- printing ------------------------------------------------------------------------------

void TnzoHtmlView::BeforePrint() {
  TnzoStretcheable::BeforePrint();
  FRunWidth = -1;
  // An object bound to a data field gets its text anew from the record, so only template text is
  // kept for AfterPrint.
  if (!IsDataField()) FOldText = FPagivo->GetDocumentSource();
  FOldStart = FPartStart;
  FOldHeight = FPartHeight;
  if (FDataLink) FDataLink->SaveState();
}

void TnzoHtmlView::AfterPrint() {
  FRunWidth = -1;
  // The comparison spares a reload when no expression or link changed the text during the run.
  if (!IsDataField() && FPagivo->GetDocumentSource() != FOldText)
    FPagivo->LoadFromString(FOldText, FFilePath);
  FPartStart = FOldStart;
  FPartHeight = FOldHeight;
  if (FDataLink) FDataLink->RestoreState();
  TnzoStretcheable::AfterPrint();
}

void TnzoHtmlView::LoadFromDataField() {
  // A misspelt field would otherwise print as an empty object in every record.
  if (!DataSet->HasField(DataField))
    throw EhtException(u"data set '" + DataSet->Name + u"' has no field '" + DataField + u"'");
  htString text;
  if (DataSet->IsBlobField(DataField)) {
    text = DataSet->GetBlobText(DataField);
  } else {
    text = DataSet->GetFieldValue(DataField);
  }
  FPagivo->LoadFromString(text, FFilePath);
}

// Splits at the first comma: "[,]" gives "[" and "]", and "<%,%>" gives "<%" and "%>". Without a
// comma both come back empty, which makes GetData leave the text alone.
void TnzoHtmlView::GetExpressionDelimiters(htString& Open, htString& Close) const {
  const size_t comma = FExpressionDelimiters.find(u',');
  if (comma == htString::npos) {
    Open.clear();
    Close.clear();
    return;
  }
  Open = FExpressionDelimiters.substr(0, comma);
  Close = FExpressionDelimiters.substr(comma + 1);
}

// Builds the text for the current record. The field is loaded first, then the links, so a link
// that loads replaces the field's text; expressions are filled in last, in whatever text resulted.
void TnzoHtmlView::GetData() {
  TnzoStretcheable::GetData();
  FRunWidth = -1;
  const bool fromField = IsDataField();
  if (fromField) LoadFromDataField();
  FollowDataLink(lmOnPrint);
  // The counterpart of the test in Loaded: an expression link is followed here, once values exist,
  // and so can lead to another document for each record.
  if (IsExpressionLink()) FollowDataLink(lmOnLoad);
  if (!FAllowExpressions) return;
  const htString source = FPagivo->GetDocumentSource();
  htString S = source;
  htString Open, Close;
  GetExpressionDelimiters(Open, Close);
  // Nothing is scanned or reloaded when a delimiter is empty or the opening one does not occur.
  if (Open.empty() || Close.empty() || htPos(Open, S) == 0) return;
  TnzoReport* report = GetReport();
  // Values are appended to the result and never searched again, so delimiters inside a
  // value stay as they are; the text is read once from left to right.
  htString R;
  // Positions count from 1, while append counts from 0. In "a[x]b" the call gives i = 2 and j = 4:
  // "a" is copied, the value follows, pos becomes 5 and the tail "b" is added after the loop.
  int pos = 1;  // first position of S not yet copied
  for (;;) {
    int i = pos, j = 0;
    const htString expr = nzoGetBrackedVariableW(S, Open, Close, i, j);
    // Equal positions mean that no further bracketed expression was found.
    if (i == j) break;
    R.append(S, pos - 1, i - pos);
    htString Value;
    bool keep = false;
    // Picture fields are tried first; only what is not one goes to the calculator as an
    // expression.
    if (!IsLoadPicture(expr, Value)) {
      if (!report) throw EhtException(u"error in expression \"" + expr + u"\": no report");
      try {
        Value = report->CalcHtml(expr);
      } catch (const Exception&) {
        // Text a data field held may contain brackets that were never meant as an
        // expression ("[1]", "[sic]"): it stays as it was. Template text reports the error.
        if (!fromField) throw;
        keep = true;
      }
    }
    if (keep)
      R.append(S, i - 1, j - i + 1);
    else
      R += Value;
    pos = j + 1;
    if (pos > Length(S)) break;
  }
  if (pos <= Length(S)) R.append(S, pos - 1, htString::npos);
  S = std::move(R);
  // The engine lays the document out again only if a value really changed the text.
  if (S != source) FPagivo->LoadFromString(S, FFilePath);
}

// Turns an expression naming a picture field into text usable as an image source. False sends the
// caller on to CalcHtml, which is what happens for memo fields, whose content is text.
bool TnzoHtmlView::IsLoadPicture(const htString& Expr, htString& Res) {
  Res.clear();
  TnzoReport* report = GetReport();
  if (!report) return false;
  TnzoDataSet* ds = nullptr;
  htString field;
  if (!report->GetDatasetAndField(Expr, ds, field) || !ds) return false;
  if (!ds->IsBlobField(field) || ds->IsMemoField(field) || ds->IsWideMemoField(field))
    return false;
  TMemoryStream m;
  ds->AssignBlobTo(field, m);
  m.SetPosition(0);
  if (m.Size() >= 8) {
    uint8_t h[8];
    m.ReadBuffer(h, 8);
    const unsigned w1 = h[0] | h[1] << 8, w2 = h[2] | h[3] << 8;
    const uint32_t size = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 |
                          uint32_t(h[7]) << 24;
    // A leading 8-byte header is skipped only if its two words match and its length equals the
    // bytes after it: 108 bytes stating a length of 100 start at byte 8. Otherwise the position
    // returns to 0, because those bytes belong to the picture.
    if (!(w1 == 1 && w2 == 256 && int64_t(size) == m.Size() - 8)) m.SetPosition(0);
  }
  const TnzoGraphicFormat* format = GetGraphicFormats().FindByFormat(m);
  // Encoding begins at the stream's current position, so it relies on FindByFormat leaving that
  // where the header test put it.
  const std::string b64 = nzBase64Encode(m.ReadRest());
  if (format)
    Res = Utf8ToHt("data:" + format->MimeType() + ";base64," + b64);
  else
    Res = Utf8ToHt(b64);
  return true;
}

// ---- painting ------------------------------------------------------------------------------

TnzoHtmlView::TGraphicParts TnzoHtmlView::GraphicParts() {
  // Works out the sizes PaintGraphic needs: the inner width, the height shown, and the header and
  // footer rows repeated around the piece. An FPartHeight of 0 stands for an uncut object, which
  // takes the whole inner box and repeats nothing.
  TGraphicParts P;
  const int W = RoundInt(Width - 2 * FGapX);
  const int Y = RoundInt(FPartStart);
  // A piece that starts inside a table's body shows the table's header rows first.
  const TPageBreakMap::TSpan Head = FPartHeight > 0 && W >= 1 ? RepeatedHead(W, Y)
                                                             : TPageBreakMap::TSpan{};
  // And one that ends inside a table's body its footer rows, when its box has room for them.
  TPageBreakMap::TSpan Foot = FPartHeight > 0 && W >= 1 ? RepeatedFoot(W, Y + RoundInt(FPartHeight))
                                                        : TPageBreakMap::TSpan{};
  const long double Room = Height - 2 * FGapY;
  // The half pixel absorbs rounding. With a room of 100, a piece of 70, a header of 20 and a
  // footer of 15 need 105, so the footer is dropped and the height becomes 90.
  if (FPartHeight + (Head.Bottom - Head.Top) + (Foot.Bottom - Foot.Top) > Room + 0.5) Foot = {};
  long double H = Room;
  if (FPartHeight > 0)
    H = std::min(FPartHeight + (Head.Bottom - Head.Top) + (Foot.Bottom - Foot.Top), H);
  const int h = std::max(RoundInt(H), 0);
  P.W = W;
  P.H = h;
  P.Y = Y;
  P.Head = Head;
  P.Foot = Foot;
  // The header is limited to the height first and the footer to what is left, so the body between
  // them never gets a negative height.
  P.HeadH = std::min(Head.Bottom - Head.Top, h);
  P.FootH = std::min(Foot.Bottom - Foot.Top, h - P.HeadH);
  return P;
}

// Paints header, body and footer one below the other; with h = 100, HH = 20 and FH = 10 they take
// rows 0 to 20, 20 to 90 and 90 to 100. Placed tells whether the parts are painted straight onto C
// or recorded one by one and drawn from their recordings.
bool TnzoHtmlView::PaintGraphic(TCanvas& C, const TGraphicParts& P, bool Placed) {
  const int W = P.W, h = P.H, HH = P.HeadH, FH = P.FootH;
  // Each part is laid out at W, the width it was measured and cut at, so lines fall where
  // the cut expects them; its recording is one pixel larger and clipped back to W.
  auto Part = [&](int Top, int DestY, int PartH) {
    if (Placed) {
      TPlacedCanvas Q(C, Rect(0, DestY, W + 1, DestY + PartH), W + 1, PartH);
      FPagivo->PaintMetaFile(&Q, Top, W, W + 1, PartH);
    } else if (std::unique_ptr<TMetafile> M = FPagivo->MakeMetaFile(Top, W, W + 1, PartH)) {
      C.Draw(0, DestY, *M);
    }
  };
  // The call without a canvas comes before any drawing, so a false result leaves C untouched.
  if (!FPagivo->PaintMetaFile(nullptr, P.Y, W, W + 1, h - HH - FH + 1)) return false;
  if (HH > 0) {
    IntersectClipRect(C.Handle(), 0, 0, W, HH);
    Part(P.Head.Top, 0, HH + 1);
    // IntersectClipRect can only narrow the clip, so it is reset after each part; otherwise the
    // next part would fall outside it and vanish.
    SelectClipRgn(C.Handle(), nullptr);
  }
  IntersectClipRect(C.Handle(), 0, HH, W, h - FH);
  Part(P.Y, HH, h - HH - FH + 1);
  SelectClipRgn(C.Handle(), nullptr);
  if (FH > 0) {
    IntersectClipRect(C.Handle(), 0, h - FH, W, h);
    Part(P.Foot.Top, h - FH, FH + 1);
    SelectClipRgn(C.Handle(), nullptr);
  }
  return true;
}

std::unique_ptr<TMetafile> TnzoHtmlView::CreateGraphic() {
  const TGraphicParts P = GraphicParts();
  auto R = std::make_unique<TMetafile>();
  // The size is set before the early return, so a document with nothing to paint still gives a
  // recording of the right size, only empty.
  R->SetSize(std::max(P.W, 0), P.H);
  if (P.W < 1 || P.H < 1 ||
      !FPagivo->PaintMetaFile(nullptr, P.Y, P.W, P.W + 1, P.H - P.HeadH - P.FootH + 1))
    return R;
  TMetafileCanvas C(*R);
  PaintGraphic(C, P, false);
  // Closed before R is returned, so that the caller gets a finished recording.
  C.Close();
  return R;
}

void TnzoHtmlView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY,
                        long double OffsetX, long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawBackground();
  Canvas.Lock();
  // The canvas stays locked while the content is painted, and the handler unlocks it before
  // passing an error on. The frame is drawn only after the unlock.
  try {
    // Where a graphic of W x H is shown on the canvas.
    auto Place = [&](int W, int H) {
      // Gaps and size are scaled separately and the size is added to the rounded corner. With FX =
      // 10, a scale of 0.5, a gap of 2 and a width of 100, Left is 11 and Right is 61.
      TRect r;
      r.Left = FX + RoundInt(FGapX * ScaleX);
      r.Top = FY + RoundInt(FGapY * ScaleY);
      r.Right = r.Left + RoundInt(W * ScaleX);
      r.Bottom = r.Top + RoundInt(H * ScaleY);
      return r;
    };
    if (!Canvas.IsRaster()) {
      // A vector canvas (a report page's recording, a PDF page) is painted in place, as the
      // graphic's replay would show it, without recording the graphic first.
      const TGraphicParts P = GraphicParts();
      const TRect r = Place(P.W, P.H);
      // At a small scale the target can round to no width or height, and then nothing is painted.
      if (P.W > 0 && P.H > 0 && r.Right != r.Left && r.Bottom != r.Top) {
        TPlacedCanvas C(Canvas, r, P.W, P.H);
        PaintGraphic(C, P, true);
      }
    } else {
      std::unique_ptr<TMetafile> G = CreateGraphic();
      if (G && G->Width() > 0 && G->Height() > 0)
        Canvas.StretchDraw(Place(G->Width(), G->Height()), *G);
    }
  } catch (...) {
    Canvas.Unlock();
    throw;
  }
  Canvas.Unlock();
  if (!SkipFrame) DrawFrame();
}

bool TnzoHtmlView::UsePrinterCanvas() const { return nzoPrinters().HasPrinters() && FWysiwyg; }

// ---- splitting over pages ------------------------------------------------------------------

long double TnzoHtmlView::CalcHeight() {
  const int W = RoundInt(Width - 2 * FGapX);
  // Counts from FPartStart, so for a piece of a divided document this is the height from its start
  // to the document's end.
  return FPagivo->FullDisplaySize(W).cy - FPartStart;
}

// Must run before the first DrawPart of a printing: it takes the stored start as the first piece's
// start and forces a new measurement.
void TnzoHtmlView::InitPart() {
  FRunWidth = -1;
  FPartHead = 0;
  FPartFoot = 0;
  FTempPartStart = FPartStart;
  FPartHeight = 0;
}

// Cuts the next piece and returns the height left unused. With Height 102, gaps of 1, a cut of 80
// and a repeated header of 15, it returns 7. The next start moves on by 80 only, because repeated
// rows are not new content. A box without inner room returns its whole height and moves nothing.
long double TnzoHtmlView::DrawPart() {
  if (RoundInt(Height - 2 * FGapY) <= 0) return Height;
  FPartStart = FTempPartStart;
  FPartHeight = CalcPartHeight();
  FTempPartStart = FTempPartStart + FPartHeight;
  return Height - FPartHeight - FPartHead - FPartFoot;
}

int TnzoHtmlView::CalcPartHeight() {
  const int W = RoundInt(Width - 2 * FGapX);
  const int Y = RoundInt(FPartStart);
  const int H = RoundInt(Height - 2 * FGapY);
  // A start at or past the document's end (a stored part state of another text) leaves
  // nothing to show: an empty piece, never a negative one.
  if (W != FRunWidth) {
    // Measuring is done once per width and shared with RepeatedHead and RepeatedFoot. Code that
    // changes the text must set FRunWidth to -1, or pieces are cut at the breaks of the previous
    // document.
    FRunHeight = MeasureBreaks(*FPagivo, W, FRunBreaks);
    FRunWidth = W;
  }
  const int Rest = std::max(FRunHeight - RoundInt(FPartStart), 0);
  // The cut of paged output: break properties, rows and lines kept whole, a table's header
  // rows repeated above a piece that starts inside its body.
  const TPageBreakMap::TSpan Head = RepeatedHead(W, Y);
  // At least one pixel row stays for new content, so pieces keep advancing even under a tall
  // header: with H = 100 and a header of 120, FPartHead is 99 and Room is 1.
  FPartHead = std::min(Head.Bottom - Head.Top, std::max(H - 1, 0));
  FPartFoot = 0;
  const int Room = H - FPartHead;
  // A rest that fits still goes through CutPage, because a break property can end the piece
  // earlier. No picture of the rows is needed for that.
  if (Rest <= Room) return CutPage(FRunBreaks, nullptr, Y, Room);
  // No band while the engine is loading (MakeBitmap gives none): the piece takes the room.
  if (FPagivo->ViewerState().Contains(vsProcessing)) return Room;
  if (Room > 32767) FPagivo->MakeBitmap(Y, W, W, Room);  // raises the engine's height error
  // The cut is nearly always found near the bottom of the room: the lowest rows are painted
  // first (as painting the whole band paints them), the rest only when the answer lies
  // higher up.
  // Only the rows painted below are read: the rest of the band is never touched.
  TBitmap Full(std::max(W, 0), Room, TBitmap::Unpainted);
  std::unique_ptr<TBitmap> Strip;
  TBitmap* Band = &Full;
  int BandTop = 0, PaintedFrom = Room;
  auto PaintRest = [&] {
    if (PaintedFrom > 0) FPagivo->PaintBitmapRows(Full, Y, W, 0, PaintedFrom);
    PaintedFrom = 0;
    Band = &Full;
    BandTop = 0;
  };
  constexpr int StripRows = 128;
  if (FPagivo->ReuseLayouts() && Room > 2 * StripRows && W > 0) {
    // With a room of 1000, rows 872 to 1000 are painted first and copied to a strip whose row 0 is
    // row 872; BandTop tells CutPage about that shift.
    PaintedFrom = Room - StripRows;
    FPagivo->PaintBitmapRows(Full, Y, W, PaintedFrom, Room);
    Strip = std::make_unique<TBitmap>(W, StripRows, pf24bit);
    Strip->Canvas().Draw(0, -PaintedFrom, Full);
    Band = Strip.get();
    BandTop = PaintedFrom;
  } else {
    PaintRest();
  }
  auto CutAt = [&](int R) {
    int C = CutPage(FRunBreaks, Band, Y, R, BandTop);
    // A negative result means the strip did not contain the answer. The remaining rows are then
    // painted and the same cut is sought in the full band; later calls find it already painted.
    if (C < 0) {
      PaintRest();
      C = CutPage(FRunBreaks, Band, Y, R, 0);
    }
    return C;
  };
  int Cut = CutAt(Room);
  // A piece that leaves a table's body ends with the table's footer rows.
  const TPageBreakMap::TSpan Foot = RepeatedFoot(W, Y + Cut);
  const int FH = Foot.Bottom - Foot.Top;
  // A footer taking half the room or more is not repeated, so content keeps the larger share.
  if (FH > 0 && 2 * FH < Room) {
    // The footer needs room, so the cut is sought again higher up: at 960 for a room of 1000 and a
    // footer of 40. The shorter cut is taken only if it is positive and still lies in a body with
    // the same footer; otherwise the first cut stands without one.
    const int Shorter = CutAt(Room - FH);
    const TPageBreakMap::TSpan Again = RepeatedFoot(W, Y + Shorter);
    if (Shorter > 0 && Again.Top == Foot.Top && Again.Bottom == Foot.Bottom) {
      Cut = Shorter;
      FPartFoot = FH;
    }
  }
  return Cut;
}

TPageBreakMap::TSpan TnzoHtmlView::RepeatedFoot(int W, int End) {
  if (W != FRunWidth) {
    FRunHeight = MeasureBreaks(*FPagivo, W, FRunBreaks);
    FRunWidth = W;
  }
  const TPageBreakMap::TTable* T = End < FRunHeight ? FRunBreaks.TableAt(End) : nullptr;
  // A piece ending at or below the footer's top is past the table's body, so nothing is repeated.
  // For a footer at 480 to 500, an end at 300 repeats it and one at 480 does not.
  if (!T || T->Foot.Bottom <= T->Foot.Top || End >= T->Foot.Top) return {};
  return T->Foot;
}

TPageBreakMap::TSpan TnzoHtmlView::RepeatedHead(int W, int Y) {
  if (W != FRunWidth) {
    FRunHeight = MeasureBreaks(*FPagivo, W, FRunBreaks);
    FRunWidth = W;
  }
  const TPageBreakMap::TTable* T = Y > 0 ? FRunBreaks.TableAt(Y) : nullptr;
  // A piece starting above the header's lower edge shows those rows itself. For a header at 100 to
  // 120, a start at 110 repeats nothing and one at 300 repeats rows 100 to 120.
  if (!T || T->Head.Bottom <= T->Head.Top || Y < T->Head.Bottom) return {};
  return T->Head;
}

// ---- data link -----------------------------------------------------------------------------

TnzoDataLink* TnzoHtmlView::GetDataLink() {
  // Created on first use, so a null FDataLink means that no link was ever set.
  if (!FDataLink) FDataLink = std::make_unique<TnzoDataLink>();
  return FDataLink.get();
}

void TnzoHtmlView::SetDataLink(const TnzoDataLink& Value) { GetDataLink()->Assign(Value); }

htString TnzoHtmlView::GetLink(TnzoLinkLoadMethod LoadMethod) {
  return TnzoDataLink::GetLink(FDataLink.get(), LoadMethod);
}

bool TnzoHtmlView::IsExpressionLink() { return TnzoDataLink::IsExpressionLink(FDataLink.get()); }

// Gives the rest of the stream to the engine as HTML. An exception is turned into false, so a link
// that fails to load does not stop the report.
bool TnzoHtmlView::LoadDataStream(TStream& Stream, const htString& Source) {
  FRunWidth = -1;
  try {
    // What lies between the position and the end.
    TStringStream copy(Stream.ReadRest());
    htString ref = Source;
    // A caller that names no source gets the link's own text as the document's reference.
    if (ref.empty() && FDataLink) ref = FDataLink->Link;
    FPagivo->LoadFromStream(&copy, ref, HTMLType);
    return true;
  } catch (...) {
    return false;
  }
}

// Loads the document a link points to. A step that yields nothing simply returns, and the text the
// engine already holds is printed instead.
void TnzoHtmlView::FollowDataLink(TnzoLinkLoadMethod Method) {
  htString Link = htTrim(GetLink(Method));
  if (Link.empty()) return;
  if (IsExpressionLink()) {
    TnzoReport* Report = GetReport();
    if (!Report) return;
    // The first and last characters are stripped before the calculation: "[Url]" is calculated as
    // "Url".
    Link = htTrim(Report->Calc(Link.substr(1, Link.size() - 2)));
  }
  // Tested after the calculation, so that the policy judges the link actually followed and not the
  // expression that produced it.
  if (!FPagivo->ResourcePolicy().MayUseLink(Link)) return;
  TnzoDataProtocol* Protocol = nzoDataProtocols().GetProtocol(Link);
  if (!Protocol) return;
  TMemoryStream Content;
  if (!Protocol->LoadStream(Link, Content)) return;
  Content.SetPosition(0);
  LoadDataStream(Content, Link);
}

void TnzoHtmlView::SetCachedGraphic(InzoPictureCache& PictureCache) {
  if (FEmbeddedObjects == edExternal && FPagivo->ImageCache())
    FillPictureCache(*FPagivo->ImageCache(), PictureCache);
}

void TnzoHtmlView::GetCachedGraphic(TnzoCachedGraphicType CacheType,
                                    InzoPictureCache& PictureCache) {
  // The pictures go into the cache before the waiting text is loaded, so the load finds them
  // there. This ends the delay begun by Loaded or IsUpdateRequired.
  if (FPagivo->ImageCache()) FillFromPictureCache(*FPagivo->ImageCache(), CacheType, PictureCache);
  if (!FData.empty()) DoDelayLoad();
  // After the load: freeing the pictures it did not use tells the cache listener, which
  // would otherwise make the next IsUpdateRequired of this kind ask again.
  FNewCacheType = CacheType;
}

// True when an edExternal object is asked for another kind of picture than last time; the kind is
// remembered, so the same question repeated gives false. On true the source is put back into
// FData, which makes the following GetCachedGraphic lay the document out again with the new
// pictures.
bool TnzoHtmlView::IsUpdateRequired(TnzoCachedGraphicType CacheType) {
  const bool r = FEmbeddedObjects == edExternal && CacheType != FNewCacheType;
  FNewCacheType = CacheType;
  if (r && FData.empty()) FData = FPagivo->GetDocumentSource();
  return r;
}

void TnzoHtmlView::ReleaseCachedGraphic() {
  if (FPagivo->ImageCache()) FPagivo->ImageCache()->Clear();
}

// ---- registration --------------------------------------------------------------------------

void RegisterHtmlView() {
  // A second call does nothing, so calling it explicitly as well as through the initializer below
  // is harmless.
  if (nzoObjects().Find(u"TnzoHtmlView")) return;
  TnzoObjectInfo info;
  info.ClassName = u"TnzoHtmlView";
  info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
    return std::make_unique<TnzoHtmlView>(Owner);
  };
  info.Hint = u"HTML";
  info.Category = u"Other";
  nzoObjects().RegisterObject(info);
}

namespace {
// Registers the class during static initialization. If this object file sits in a static library
// and nothing refers to it, the linker leaves it out and this never runs; a call to
// RegisterHtmlView from the program prevents that.
const bool kRegistered = (RegisterHtmlView(), true);
}

}  // namespace pagivo
