#include "engine/pagivo.h"

#include <algorithm>
#include <cstdlib>

#include "common/exceptions.h"
#include "common/strings.h"
#include "layout/replaced.h"
#include "layout/section.h"
#include "platform/device.h"
#include "reader/parser.h"
#include "style/base_height_uses.h"
#include "style/style_types.h"

namespace pagivo {

// ---- file types -----------------------------------------------------------------------------

namespace {

struct TFileTypeRec {
  htString FileExt;
  ThtDocType FileType;
};

// Sorted by extension, letter case counting.
const std::vector<TFileTypeRec>& FileTypes() {
  static const std::vector<TFileTypeRec> Table = [] {
    // Extensions must be in lower case here, since GetFileType lowers the file name's extension
    // before comparing.
    std::vector<TFileTypeRec> T = {
        {u".htm", HTMLType},   {u".html", HTMLType},  {u".css", HTMLType},  {u".php", HTMLType},
        {u".asp", HTMLType},   {u".shtml", HTMLType}, {u".xhtml", XHtmlType},
        {u".xht", XHtmlType},  {u".gif", ImgType},    {u".jpg", ImgType},   {u".jpeg", ImgType},
        {u".jpe", ImgType},    {u".jfif", ImgType},   {u".png", ImgType},   {u".bmp", ImgType},
        {u".rle", ImgType},    {u".dib", ImgType},    {u".ico", ImgType},   {u".emf", ImgType},
        {u".wmf", ImgType},    {u".tiff", ImgType},   {u".tif", ImgType},   {u".txt", TextType}};
    std::stable_sort(T.begin(), T.end(), [](const TFileTypeRec& A, const TFileTypeRec& B) {
      return htCompareStr(A.FileExt, B.FileExt) < 0;
    });
    return T;
  }();
  return Table;
}

htString FileExtOf(const htString& FileName) {
  // The extension of the last path component, with its dot.
  size_t Slash = FileName.find_last_of(u"/\\");
  size_t Dot = FileName.find_last_of(u'.');
  // A dot before the last slash belongs to a folder: "a.b/c" has its dot at 1 and its slash at 3,
  // so it has no extension.
  if (Dot == htString::npos || (Slash != htString::npos && Dot < Slash)) return htString();
  return FileName.substr(Dot);
}

}  // namespace

ThtDocType GetFileType(const htString& FileName) {
  // A name without an extension gives an empty string, which matches no entry and ends as
  // OtherType.
  htString Ext = htLowerCase(FileExtOf(FileName));
  for (auto& R : FileTypes())
    if (R.FileExt == Ext) return R.FileType;
  return OtherType;
}

htString GetFileMask() {
  auto Group = [](std::initializer_list<ThtDocType> Types) {
    htString R;
    for (auto& Rec : FileTypes())
      for (ThtDocType T : Types)
        if (Rec.FileType == T) R += u"*" + Rec.FileExt + u";";
    // Each pattern was added with a ';' after it, so the last one is removed: the text group
    // becomes "*.txt". The patterns follow the table's sorted order.
    if (!R.empty()) R.pop_back();
    return R;
  };
  return u"HTML Files|" + Group({HTMLType, XHtmlType}) + u"|Image Files|" + Group({ImgType}) +
         u"|Text Files|" + Group({TextType}) + u"|Any Files|*.*";
}

// ---- construction ---------------------------------------------------------------------------

TnzoPagivo::TnzoPagivo() { Construct(); }

TnzoPagivo::TnzoPagivo(const TnzoHtViewerBase& Source) {
  Construct();
  CopySettings(Source);
  if (auto* P = dynamic_cast<const TnzoPagivo*>(&Source)) {
    FBase = P->FBase;
    FBaseEx = P->FBaseEx;
    FBaseTarget = P->FBaseTarget;
    SetOptions(P->FOptions);
    FReuseLayouts = P->FReuseLayouts;
    OnLinkDrawn = P->OnLinkDrawn;
    FResourcePolicy = P->FResourcePolicy;
    SetLayoutMode(P->LayoutMode());
  }
}

void TnzoPagivo::Construct() {
  FViewerState.Include(vsCreating);
  Width = Height = 150;
  FPaintBitmap = std::make_unique<TBitmap>(150, 150, pf24bit);
  FSectionList = std::make_unique<TnzoHtDocument>(this);
  FSectionList->OnBackgroundChange = [this] { BackgroundChange(); };
  FSectionList->ShowImages = true;
  FSectionList->GetImage = [this](TnzoPagivoBase* Sender, const htString& SRC,
                                  TStream*& Stream) { DoGetImage(Sender, SRC, Stream); };
  FNameList = FSectionList->IDNameList.get();
  SetOptions(TPagivoOptions::FromBits(DefaultPagivoOptions));
  FCSSCache = std::make_unique<ThtCSSCache>();
  FPaintColor = FBackGround;
  if (const char* Reuse = std::getenv("PAGIVO_LAYOUT_REUSE")) FReuseLayouts = std::string(Reuse) != "0";
  FViewerState.Exclude(vsCreating);
}

TnzoPagivo::~TnzoPagivo() {
  DropLayouts();
  if (FViewerState.Contains(vsLocalImageCache)) FSectionList->Clear();
  // The document goes before any cache this engine made: its items may hold cached pictures.
  FSectionList.reset();
  FLocalImageCache.reset();
}

// ---- settings -------------------------------------------------------------------------------

void TnzoPagivo::SetActiveColor(TColor Value) {
  TnzoPagivoBase::SetActiveColor(Value);
  // The section list holds its own copy of the colour, so both the base class setting and this one
  // must be written. The setters below follow the same pattern.
  FSectionList->LinkActiveColor = Value;
}

void TnzoPagivo::SetDefBackground(TColor Value) {
  if (FViewerState.Contains(vsProcessing)) return;
  TnzoPagivoBase::SetDefBackground(Value);
  FSectionList->BackGround = Value;
  FPaintColor = Value;
}

void TnzoPagivo::SetHotSpotColor(TColor Value) {
  TnzoPagivoBase::SetHotSpotColor(Value);
  FSectionList->HotSpotColor = Value;
}

void TnzoPagivo::SetVisitedColor(TColor Value) {
  TnzoPagivoBase::SetVisitedColor(Value);
  FSectionList->LinkVisitedColor = Value;
}

void TnzoPagivo::SetPreFontName(const htString& Value) {
  // Names differing only in letter case count as the same font, so nothing is updated for them.
  if (htSameText(Value, FPreFontName)) return;
  TnzoPagivoBase::SetPreFontName(Value);
  FSectionList->PreFontName = Value;
}

void TnzoPagivo::SetServerRoot(const htString& Value) {
  TnzoPagivoBase::SetServerRoot(Value);
  // The resource policy gets the root as a UTF-8 file path, so it has to be told of each change
  // for reads under the root to follow it.
  FResourcePolicy.SetServerRoot(HtToUtf8(HTMLToPath(FServerRoot)));
}

void TnzoPagivo::SetOptions(TPagivoOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  // The section list mirrors some of the options; a new option that affects layout or printing has
  // to be copied here as well.
  if (FSectionList) {
    FSectionList->LinksActive = Value.Contains(htOverLinksActive);
    // Printing backgrounds in general implies printing table backgrounds, so either option turns
    // this on.
    FSectionList->PrintTableBackground =
        Value.Contains(htPrintTableBackground) || Value.Contains(htPrintBackground);
    FSectionList->PrintBackground = Value.Contains(htPrintBackground);
    FSectionList->PrintMonoBlack = Value.Contains(htPrintMonochromeBlack);
    FSectionList->ShowDummyCaret = Value.Contains(htShowDummyCaret);
  }
}

void TnzoPagivo::SetViewImages(bool Value) {
  if (FViewerState.Contains(vsProcessing) || Value == FSectionList->ShowImages) return;
  FViewerState.Include(vsProcessing);
  DropLayouts();
  try {
    FSectionList->ShowImages = Value;
    if (FSectionList->Count() > 0) {
      FSectionList->GetBackgroundImage();
      DoLogic();
    }
  } catch (...) {
    FViewerState.Exclude(vsProcessing);
    throw;
  }
  FViewerState.Exclude(vsProcessing);
}

void TnzoPagivo::BackgroundChange() {
  // Palette-relative colours exist only on displays of 8 bits or fewer; not here.
  FPaintColor = FSectionList->BackGround;
}

void TnzoPagivo::SetFontsOnDocument() {
  FSectionList->SetFonts(FFontName, FPreFontName, FFontSize, FFontColor, FHotSpotColor,
                         FVisitedColor, FOverColor, FBackGround,
                         FOptions.Contains(htOverLinksActive),
                         !FOptions.Contains(htNoLinkUnderline), FCodePage, FCharset,
                         FMarginHeight, FMarginWidth);
}

// ---- caches ---------------------------------------------------------------------------------

void TnzoPagivo::InitCache() {
  if (FSectionList->ImageCache) return;
  if (!FLocalImageCache) FLocalImageCache = std::make_unique<TnzoHtImageCache>();
  FSectionList->ImageCache = FLocalImageCache.get();
  FLocalImageCache->OnCacheImageChanged = [this] { ImageCacheChanged(); };
  FViewerState.Include(vsLocalImageCache);
  DropLayouts();
}

void TnzoPagivo::SetImageCache(TnzoHtImageCache* ImageCache) {
  // A cache this engine made stays alive (unused) until the engine goes: the loaded document
  // may still hold its pictures.
  DropLayouts();
  FSectionList->ImageCache = ImageCache;
  if (ImageCache) ImageCache->OnCacheImageChanged = [this] { ImageCacheChanged(); };
  FViewerState.Exclude(vsLocalImageCache);
}

void TnzoPagivo::ImageCacheChanged() {
  // Pictures a layout fetches into the cache are its own doing; any other change (a cleared
  // or replaced picture) may change what a kept copy shows.
  if (!FLayingOut) DropLayouts();
  if (OnImageCacheChanged) OnImageCacheChanged();
}

void TnzoPagivo::InitLoad() {
  DropLayouts();
  InitCache();
  FSectionList->Clear();
  SetFontsOnDocument();
}

void TnzoPagivo::Clear() {
  if (FViewerState.Contains(vsProcessing)) return;
  DropLayouts();
  FSectionList->Clear();
  if (FViewerState.Contains(vsLocalImageCache) && FLocalImageCache) FLocalImageCache->Clear();
  FDocument.reset();
  FCurrentFile.clear();
  FCurrentFileType = FReloadType = HTMLType;
  FResourcePolicy.SetDocumentFolder(std::string());  // no document, no folder to read from
  SetFontsOnDocument();
  FBase.clear();
  FBaseEx.clear();
  FBaseTarget.clear();
  FTitle.clear();
}

// ---- loading --------------------------------------------------------------------------------

void TnzoPagivo::LoadFromString(const htString& S, const htString& Reference,
                                ThtDocType DocType) {
  // The public entry points test the flag and the inner Load methods do not. A load requested by a
  // handler while another load runs is therefore dropped, not queued.
  if (FViewerState.Contains(vsProcessing)) return;
  LoadString(S, Reference, DocType);
}

void TnzoPagivo::LoadString(const htString& S, const htString& Reference, ThtDocType DocType) {
  LoadDocument(std::make_unique<TBuffer>(S, 1200, Reference), Reference, DocType);
}

void TnzoPagivo::LoadFromStream(TStream* AStream, const htString& Reference, ThtDocType DocType) {
  if (FViewerState.Contains(vsProcessing)) return;
  LoadStream(Reference, AStream, DocType);
}

void TnzoPagivo::LoadStream(const htString& Name, TStream* Stream, ThtDocType DocType) {
  if (!Stream) return;
  // The whole stream is loaded, wherever the caller left its position.
  Stream->SetPosition(0);
  switch (DocType) {
    case HTMLType:
    case TextType:
    case XHtmlType:
      LoadDocument(std::make_unique<TBuffer>(*Stream, Name), Name, DocType);
      break;
    // Every type other than HTML, XHTML and text is treated as a picture here, OtherType included.
    default: {
      // An image element with no source asks for nothing: a picture without a name is shown
      // under a stand-in one (a scheme no file or data link answers for).
      const htString SrcName = htTrim(Name).empty() ? htString(u"stream:") : Name;
      ReplaceCachedPicture(SrcName, Stream);
      // The stream is only lent: DoGetImage hands it out while the small document is laid out. It
      // is set back to null on both paths, because the caller may destroy the stream once this
      // call returns.
      FImageStream = Stream;
      try {
        // The name is text inside an attribute value: a quote or an ampersand in it must not
        // end the value or start a character reference.
        htString Src =
            u"<img src=\"" +
            StringReplaceAll(StringReplaceAll(SrcName, u"&", u"&amp;"), u"\"", u"&quot;") + u"\">";
        LoadDocument(std::make_unique<TBuffer>(Src, 1200, htString()), Name, HTMLType);
      } catch (...) {
        FImageStream = nullptr;
        throw;
      }
      FImageStream = nullptr;
      // LoadDocument has just set the reload type to HTML for the wrapper document. Reload must
      // read the file as a picture again, so the real type is put back.
      FReloadType = DocType;
    }
  }
}

void TnzoPagivo::ReplaceCachedPicture(const htString& Name, TStream* Stream) {
  // The one-element document looks its picture up in the image cache before it asks for the
  // lent stream, so a picture an earlier load left under the same name would be shown instead
  // of the stream's. Put the stream's picture in its place.
  InitCache();
  TnzoHtImageCache* Cache = FSectionList->ImageCache;
  const htString Key = htTrim(Name);
  int I;
  if (!Cache || Key.empty() || !Cache->IsFound(Key, I)) return;
  std::unique_ptr<TnzoHtImage> Img;
  try {
    Img = LoadImageFromStream(Stream, itrNone);
  } catch (const Exception&) {
  }
  Stream->SetPosition(0);
  if (!Img) return;
  DropLayouts();
  FSectionList->Clear();  // the current document may still show the old picture
  Cache->AddObject(Key, std::move(Img));
}

void TnzoPagivo::LoadFromFile(const htString& FileName, ThtDocType DocType) {
  if (FViewerState.Contains(vsProcessing) || FileName.empty()) return;
  LoadFile(FileName, DocType);
}

void TnzoPagivo::LoadFile(const htString& FileName, ThtDocType DocType) {
  htString Name = FileName, Dest;
  SplitDest(Name, Dest);
  // Load(Url) may be given a file URL: it names the same file as its path.
  htString Scheme, Specific;
  SplitScheme(Name, Scheme, Specific);
  if (htSameText(Scheme, u"file")) Name = HTMLToPath(Name);
  // With an absolute path, later relative names do not depend on the process's current folder.
  if (!Name.empty()) Name = Utf8ToHt(ExpandFileName(HtToUtf8(Name)));
  std::string Path = HtToUtf8(Name);
  if (Name.empty() || !FileExists(Path))
    throw EhtLoadError(FormatStr(u"Can't locate file '%s'.", {Name}));
  TFileStream F(Path, fmOpenRead);
  // Dest was split off so that the file could be found; it is joined on again to form the
  // document's reference. F is closed when this method returns, after the load has finished.
  LoadStream(Name + Dest, &F, DocType);
}

void TnzoPagivo::LoadFromDocument(std::unique_ptr<TBuffer> Document, const htString& Reference,
                                  ThtDocType DocType) {
  if (FViewerState.Contains(vsProcessing)) return;
  LoadDocument(std::move(Document), Reference, DocType);
}

void TnzoPagivo::Reload() {
  // A document loaded without a reference has no current file, so there is nothing to reload.
  if (!FCurrentFile.empty()) LoadFromUrl(FCurrentFile, FReloadType);
}

void TnzoPagivo::LoadDocument(std::unique_ptr<TBuffer> Document, const htString& Reference,
                              ThtDocType DocType) {
  htString Name = Reference, Dest;
  SplitDest(Name, Dest);
  if (DocType == ImgType)
    throw EhtException("LoadDocument with DocType = 'ImgType' not supported.");
  if (!Document)
    throw EhtException(
        "LoadDocument requires document to load. Parameter 'Document' must not be nil.");
  FViewerState.Include(vsProcessing);
  FViewerState.Include(vsDontDraw);
  ++FLoadsDone;
  auto Finally = [this] {
    if (FSectionList->ImageCache) FSectionList->ImageCache->ClearUnused();
    FViewerState.Exclude(vsDontDraw);
    FViewerState.Exclude(vsProcessing);
  };
  try {
    InitLoad();
    FDocument = std::move(Document);
    FCurrentFile = Name;
    FCurrentFileType = FReloadType = DocType;
    // A local document may read files beside it.
    htString Scheme, Specific;
    SplitScheme(Name, Scheme, Specific);
    if (!Name.empty() && (Scheme.empty() || Scheme == u"file"))
      FResourcePolicy.SetDocumentFolder(ExtractFilePath(ExpandFileName(HtToUtf8(HTMLToPath(Name)))));
    else
      FResourcePolicy.SetDocumentFolder(std::string());
    if (DocType == HTMLType)
      ParseHtml();
    else if (DocType == XHtmlType)
      ParseXHtml();
    else
      ParseText();
  } catch (...) {
    Finally();
    throw;
  }
  Finally();
}

void TnzoPagivo::ParseHtml() {
  TnzoHtmlParser Parser(FDocument.get());
  // Meta elements and media queries are answered by this engine while parsing runs, so both
  // callbacks see a document that is only partly built.
  Parser.ParseHtml(FSectionList.get(), nullptr, nullptr,
                   [this](TnzoHtViewerBase* Sender, const htString& HttpEq, const htString& Name,
                          const htString& Content) { HandleMeta(Sender, HttpEq, Name, Content); },
                   nullptr, MediaQueryHandler());
  Parsed(Parser.Title(), Parser.Base(), Parser.BaseTarget());
}

void TnzoPagivo::ParseXHtml() {
  TnzoHtmlParser Parser(FDocument.get());
  // This is the one difference from ParseHtml, and it has to be set before parsing begins.
  Parser.SetIsXHTML(true);
  Parser.ParseHtml(FSectionList.get(), nullptr, nullptr,
                   [this](TnzoHtViewerBase* Sender, const htString& HttpEq, const htString& Name,
                          const htString& Content) { HandleMeta(Sender, HttpEq, Name, Content); },
                   nullptr, MediaQueryHandler());
  Parsed(Parser.Title(), Parser.Base(), Parser.BaseTarget());
}

void TnzoPagivo::ParseText() {
  TnzoHtmlParser Parser(FDocument.get());
  Parser.ParseText(FSectionList.get());
  Parsed(Parser.Title(), Parser.Base(), Parser.BaseTarget());
}

void TnzoPagivo::Parsed(const htString& Title, const htString& ABase, const htString& ABaseTarget) {
  FTitle = Title;
  // A base given in the document takes precedence over FBaseEx, which is used when there is none.
  FBase = ABase.empty() ? FBaseEx : ABase;
  FBaseTarget = ABaseTarget;
  // The earlier state is remembered because LoadDocument has already set the flag; clearing it
  // here would allow drawing before the load has ended. DoLogic does the same.
  bool WasDontDraw = FViewerState.Contains(vsDontDraw);
  FViewerState.Include(vsDontDraw);
  FSectionList->GetBackgroundImage();
  DoLogic();
  if (!WasDontDraw) FViewerState.Exclude(vsDontDraw);
}

void TnzoPagivo::DoLogic() {
  bool WasDontDraw = FViewerState.Contains(vsDontDraw);
  FViewerState.Include(vsDontDraw);
  FScrollWidth = 0;
  int Curs = 0;
  DropLayouts();
  const uint64_t Uses = GBaseHeightUses;
  const int H =
      FSectionList->DoLogic(&FPaintBitmap->Canvas(), 0, Width, Height, 0, FScrollWidth, Curs, 0);
  FOwnLayout.Valid = FSectionList->MissingImages->Count() == 0;
  FOwnLayout.Width = Width;
  FOwnLayout.AHeight = Height;
  FOwnLayout.Height = H;
  FOwnLayout.ScrollWidth = FScrollWidth;
  FOwnLayout.ReadsBaseHeight = GBaseHeightUses != Uses;
  FOwnLayout.Settings.clear();
  AppendLayoutSettings(FOwnLayout.Settings);
  if (!WasDontDraw) FViewerState.Exclude(vsDontDraw);
}

// ---- kept layouts ---------------------------------------------------------------------------

void TnzoPagivo::SetReuseLayouts(bool Value) {
  FReuseLayouts = Value;
  if (!Value) DropLayouts();
}

void TnzoPagivo::DropLayouts() {
  FLast = nullptr;
  FLayouts.clear();
  FUnkept.reset();
  FOwnLayout.Valid = false;
}

void TnzoPagivo::AppendLayoutSettings(std::u16string& Key) const {
  auto Num = [&Key](long long V) {
    Key += Utf8ToHt(std::to_string(V));
    Key += u',';
  };
  auto Str = [&Key, &Num](const htString& V) {
    Num(static_cast<long long>(V.size()));
    Key += V;
  };
  const TnzoHtDocument& D = *FSectionList;
  Num(Width);
  Num(Height);
  Num(D.ShowImages);
  Num(static_cast<long long>(FOptions.ToBits()));
  Num(D.LinkVisitedColor);
  Num(D.LinkActiveColor);
  Num(D.HotSpotColor);
  Num(D.PrintTableBackground);
  Num(D.PrintBackground);
  Num(D.PrintMonoBlack);
  Num(D.BackGround);
  Num(D.LinksActive);
  Num(D.ShowDummyCaret);
  Num(D.NoPartialLine);
  Str(D.PreFontName);
  Num(D.LinkPage);
  Num(D.LayoutMode());
  const ThtFontSettings& F = D.FontSettings();
  Str(F.Name);
  Str(F.PreName);
  Key += Utf8ToHt(std::to_string(F.Size));
  Num(F.Color);
  Num(F.Background);
  Num(F.CodePage);
  Num(F.MarginHeight);
  Num(F.MarginWidth);
}

TnzoPagivo::TLaidOutCopy& TnzoPagivo::LaidOut(TCanvas& Canvas, int FormatWidth, int AHeight,
                                              int BlHt) {
  std::u16string Settings;
  AppendLayoutSettings(Settings);
  // The canvas kind as layout sees it. Every canvas here measures text alike (FreeType at 96
  // pixels per inch, whole device pixels) and layout asks a canvas nothing else, so bitmaps,
  // recordings and PDF pages share one layout; a canvas that measured otherwise would need
  // a kind of its own here.
  const int Kind = 0;
  for (auto& L : FLayouts)
    if (L->FormatWidth == FormatWidth && L->CanvasKind == Kind && L->Settings == Settings &&
        (!L->ReadsBaseHeight || (L->AHeight == AHeight && L->BlHt == BlHt))) {
      L->LastUse = ++FUseClock;
      FLast = L.get();
      return *L;
    }
  FLast = nullptr;
  FUnkept.reset();
  auto L = std::make_unique<TLaidOutCopy>();
  L->FormatWidth = FormatWidth;
  L->AHeight = AHeight;
  L->BlHt = BlHt;
  L->CanvasKind = Kind;
  L->Settings = std::move(Settings);
  L->Copy = std::make_unique<TnzoHtDocument>(*FSectionList);
  L->Copy->BandSearch = FReuseLayouts;
  int Curs = 0;
  const uint64_t Uses = GBaseHeightUses;
  FLayingOut = true;
  try {
    L->Height = L->Copy->DoLogic(&Canvas, 0, FormatWidth, AHeight, BlHt, L->ScrollWidth, Curs, 0);
  } catch (...) {
    FLayingOut = false;
    throw;
  }
  FLayingOut = false;
  ++FLayoutsMade;
  L->ReadsBaseHeight = GBaseHeightUses != Uses;
  L->LastUse = ++FUseClock;
  // A copy waiting for pictures would show them once they come: it is not kept.
  if (!FReuseLayouts || L->Copy->MissingImages->Count() > 0) {
    FUnkept = std::move(L);
    FLast = FUnkept.get();
    return *FUnkept;
  }
  // A few at a time (other widths, or other band heights for a layout that reads them): the
  // least recently used goes.
  constexpr size_t MaxKept = 3;
  if (FLayouts.size() >= MaxKept) {
    auto Oldest = std::min_element(FLayouts.begin(), FLayouts.end(),
                                   [](const auto& A, const auto& B) { return A->LastUse < B->LastUse; });
    FLayouts.erase(Oldest);
  }
  FLayouts.push_back(std::move(L));
  FLast = FLayouts.back().get();
  return *FLast;
}



// ---- measuring and painting -----------------------------------------------------------------

// The height percentages of the document's top-level boxes are taken of, the same for
// measuring, cutting into parts and painting: a box whose height or padding is a percentage
// is as tall when painted as when it was measured.
static constexpr int PercentBaseHeight = 300;

TSize TnzoPagivo::FullDisplaySize(int FormatWidth) {
  if (FormatWidth < 1) return TSize{0, 0};
  if (FReuseLayouts && FOwnLayout.Valid && FOwnLayout.Width == FormatWidth &&
      (!FOwnLayout.ReadsBaseHeight || FOwnLayout.AHeight == PercentBaseHeight)) {
    std::u16string Settings;
    AppendLayoutSettings(Settings);
    if (Settings == FOwnLayout.Settings) return TSize{FOwnLayout.ScrollWidth, FOwnLayout.Height};
  }
  TLaidOutCopy& L = LaidOut(FPaintBitmap->Canvas(), FormatWidth, PercentBaseHeight, 0);
  return TSize{L.ScrollWidth, L.Height};
}

TnzoHtDocument* TnzoPagivo::UnpaintedLayout(int FormatWidth, int& Height) {
  Height = 0;
  if (!FReuseLayouts || FormatWidth < 1 || FViewerState.Contains(vsProcessing)) return nullptr;
  TLaidOutCopy& L = LaidOut(FPaintBitmap->Canvas(), FormatWidth, PercentBaseHeight, 0);
  if (L.Painted) return nullptr;
  Height = L.Height;
  return L.Copy.get();
}

TSize TnzoPagivo::PartDisplaySize(int FormatWidth, int FormatHeight) {
  if (FormatWidth < 1) return TSize{0, 0};
  TnzoHtDocument Copy(*FSectionList);
  int ScrollW = 0, Curs = 0;
  int H = Copy.DoLogic(&FPaintBitmap->Canvas(), 0, FormatWidth, PercentBaseHeight, 0, ScrollW,
                       Curs, FormatHeight);
  // The part ends where its content ends: the bottom margin is not counted (an empty document
  // gives 0, not a negative height).
  return TSize{ScrollW, std::max(0, H - FMarginHeight)};
}

void TnzoPagivo::DoBackground1(TCanvas& Canvas, int YTop, int AWidth, int AHeight,
                               int FullHeight) {
  TRect ARect = Rect(0, 0, AWidth, AHeight);
  TnzoHtImage* Image = FSectionList->BackgroundImage;
  if (!FSectionList->ShowImages || !Image || Image->Width() < 1 || Image->Height() < 1) {
    DrawBackground(Canvas, ARect, 0, 0, 0, 0, nullptr, 0, 0, FPaintColor);
    return;
  }
  const int IW = Image->Width(), IH = Image->Height();
  const PtPositionRec& PRec = FSectionList->BackgroundImagePosition;
  int X, Y, X2, Y2;
  // A fixed image is placed against the visible area, so YTop plays no part. Otherwise it is
  // placed against the full document height and scrolled by YTop.
  if (PRec.Y.Fixed)
    CalcBackgroundLocationAndTiling(PRec, ARect, 0, 0, AWidth, AHeight, IW, IH, X, Y, X2, Y2);
  else
    CalcBackgroundLocationAndTiling(PRec, ARect, 0, YTop, AWidth, FullHeight, IW, IH, X, Y, X2,
                                    Y2);
  DrawBackground(Canvas, ARect, X, Y, X2, Y2, Image, IW, IH, FPaintColor);
}

void TnzoPagivo::Draw(TCanvas& Canvas, int YTop, int FormatWidth, int AWidth, int AHeight) {
  DrawBand(Canvas, YTop, FormatWidth, AWidth, AHeight, Rect(0, 0, AWidth, AHeight));
}

void TnzoPagivo::DrawBand(TCanvas& Canvas, int YTop, int FormatWidth, int AWidth, int AHeight,
                          const TRect& PaintRect) {
  TLaidOutCopy& L = LaidOut(Canvas, FormatWidth, PercentBaseHeight, 0);
  L.Painted = true;
  TnzoHtDocument& Copy = *L.Copy;
  // The handler told of painted links is the one set now, as a fresh copy would take it.
  Copy.LinkDrawnEvent = FSectionList->LinkDrawnEvent ? FSectionList->LinkDrawnEvent
                                                     : LinkDrawnHandler();
  DoBackground1(Canvas, YTop, AWidth, AHeight, L.Height);
  Copy.SetYOffset(std::max(0, YTop));
  Copy.Draw(&Canvas, PaintRect, 100000, 0, 0, 0, 0);
}

static constexpr int MaxBitmapHeight = 32767;

std::unique_ptr<TBitmap> TnzoPagivo::MakeBitmap(int YTop, int FormatWidth, int AWidth,
                                                int AHeight) {
  // While a document is being loaded there is nothing complete to draw, so callers must be ready
  // for a null result.
  if (FViewerState.Contains(vsProcessing)) return nullptr;
  if (AHeight > MaxBitmapHeight)
    throw EExcessiveSizeError("Vertical Height exceeds " + std::to_string(MaxBitmapHeight));
  auto Bmp = std::make_unique<TBitmap>(std::max(AWidth, 0), std::max(AHeight, 0), pf24bit);
  Draw(Bmp->Canvas(), YTop, FormatWidth, AWidth, AHeight);
  return Bmp;
}

void TnzoPagivo::PaintBitmapRows(TBitmap& B, int YTop, int FormatWidth, int FirstRow,
                                 int EndRow) {
  if (FViewerState.Contains(vsProcessing)) return;
  FirstRow = std::max(FirstRow, 0);
  EndRow = std::min(EndRow, B.Height());
  if (EndRow <= FirstRow || B.Width() <= 0) return;
  B.SetRasterRows(FirstRow, EndRow);
  try {
    // The rows start as a new bitmap's do: white.
    TBrush Saved;
    Saved.Assign(B.Canvas().Brush());
    B.Canvas().Brush().Color = clWhite;
    B.Canvas().Brush().Style = bsSolid;
    B.Canvas().FillRect(Rect(0, FirstRow, B.Width(), EndRow));
    B.Canvas().Brush().Assign(Saved);
    // The items are asked to paint a little more than the rows (what reaches a little
    // outside its box still reaches them); the rows' clip keeps the rest untouched.
    constexpr int Reach = 200;
    DrawBand(B.Canvas(), YTop, FormatWidth, B.Width(), B.Height(),
             Rect(0, std::max(0, FirstRow - Reach), B.Width(), std::min(B.Height(), EndRow + Reach)));
  } catch (...) {
    B.SetRasterRows(0, 0);
    throw;
  }
  B.SetRasterRows(0, 0);
}

std::unique_ptr<TMetafile> TnzoPagivo::MakeMetaFile(int YTop, int FormatWidth, int AWidth,
                                                    int AHeight) {
  if (FViewerState.Contains(vsProcessing) || FSectionList->Count() == 0) return nullptr;
  if (AHeight > MaxBitmapHeight)
    throw EExcessiveSizeError("Vertical Height exceeds " + std::to_string(MaxBitmapHeight));
  auto MF = std::make_unique<TMetafile>();
  MF->SetSize(AWidth, AHeight);
  {
    // The canvas lives in its own block so that recording is closed and the canvas destroyed
    // before the metafile is returned.
    TMetafileCanvas C(*MF);
    Draw(C, YTop, FormatWidth, AWidth, AHeight);
    C.Close();
  }
  return MF;
}

bool TnzoPagivo::PaintMetaFile(TCanvas* Canvas, int YTop, int FormatWidth, int AWidth,
                               int AHeight) {
  if (FViewerState.Contains(vsProcessing) || FSectionList->Count() == 0) return false;
  if (AHeight > MaxBitmapHeight)
    throw EExcessiveSizeError("Vertical Height exceeds " + std::to_string(MaxBitmapHeight));
  if (Canvas) Draw(*Canvas, YTop, FormatWidth, AWidth, AHeight);
  return true;
}

int TnzoPagivo::HTMLPaint(TCanvas& Canvas, const TRect& ARect) {
  TnzoHtImage* Image = FSectionList->BackgroundImage;
  if (FSectionList->ShowImages && Image && Image->Width() > 0 && Image->Height() > 0) {
    const PtPositionRec& PRec = FSectionList->BackgroundImagePosition;
    // The flag records whether the background stays in place while the content scrolls; it is
    // updated on each paint, and cleared when there is no usable image.
    if (PRec.Y.Fixed)
      FViewerState.Include(vsBGFixed);
    else
      FViewerState.Exclude(vsBGFixed);
    int X, Y, X2, Y2;
    CalcBackgroundLocationAndTiling(PRec, ARect, 0, 0, Width, Height, Image->Width(),
                                    Image->Height(), X, Y, X2, Y2);
    DrawBackground(Canvas, ARect, X, Y, X2, Y2, Image, Image->Width(), Image->Height(),
                   Canvas.Brush().Color);
  } else {
    FViewerState.Exclude(vsBGFixed);
    // The fill colour comes from the brush of the given canvas, not from FPaintColor as in
    // DoBackground1, so the caller must set the brush before painting.
    DrawBackground(Canvas, ARect, 0, 0, 0, 0, nullptr, 0, 0, Canvas.Brush().Color);
  }
  return FSectionList->Draw(&Canvas, ARect, 100000, 0, 0, 0, 0);
}

// ---- names and resources --------------------------------------------------------------------

htString TnzoPagivo::HtmlExpandFilename(const htString& Filename,
                                        const htString& CurrentFilename) {
  htString Cur = CurrentFilename.empty() ? FCurrentFile : CurrentFilename;
  htString FS, FSpecific, CS, CSpecific;
  SplitScheme(Filename, FS, FSpecific);
  SplitScheme(Cur, CS, CSpecific);
  // When the current document came from a scheme other than file, names are resolved as URLs and
  // the file rules below do not apply.
  if (!CS.empty() && CS != u"file") {
    htString R = Filename;
    if (R.find(u'\\') != htString::npos) R = DosToHTML(R);
    if (!IsFullURL(R)) {
      // A name starting with two slashes lacks only its scheme, so it takes that of the current
      // document; other partial names are combined with the document's base URL.
      if (R.compare(0, 2, u"//") == 0)
        R = CS + u":" + R;
      else
        R = CombineURL(GetURLBase(Cur), R);
    }
    return R;
  }
  if (!FS.empty() && FS != u"file") return Filename;

  // A file URL names an absolute path; only bare names beginning with '/' live under the
  // server root.
  htString R = FS.empty() ? HTMLServerToPath(Filename, FServerRoot) : htTrim(HTMLToPath(Filename));
  if (!R.empty() && R[0] == u'/') return Utf8ToHt(ExpandFileName(HtToUtf8(R)));
  // A base of "DosPath" in any letter case turns off resolution against a base or folder, and a
  // relative name is returned as it is.
  if (!IsAbsolutePath(R) && !htSameText(FBase, u"DosPath")) {
    if (!FBase.empty()) return CombinePath(HTMLToPath(FBase), R);
    htString Doc = HTMLToPath(CurrentFilename.empty() ? FCurrentFile : CurrentFilename);
    // With no current document the process's current folder is used. The slash is added because
    // ExpandFileName(".") names the folder itself, while ExtractFilePath already ends in one.
    std::string Folder = Doc.empty() ? ExpandFileName(".") + "/"
                                     : ExtractFilePath(ExpandFileName(HtToUtf8(Doc)));
    return Utf8ToHt(Folder) + R;
  }
  return R;
}

void TnzoPagivo::htStreamRequest(htString& Url, TStream*& Stream, htString& PathOfUrl) {
  PathOfUrl.clear();
  const htString Requested = Url;
  // Url is an in and out parameter: the caller gets the expanded name back, while the name as
  // requested is kept as the key for the sheet cache.
  Url = HtmlExpandFilename(Url, htString());
  // The sheet's folder, also for a sheet served from the cache, so that names inside it
  // resolve against the sheet.
  PathOfUrl = Utf8ToHt(ExtractFilePath(HtToUtf8(Url)));
  int I;
  if (FCSSCache->IsFound(Requested, I)) {
    Stream = FCSSCache->GetStream(I);
    return;
  }
  htString Scheme, Specific;
  SplitScheme(Url, Scheme, Specific);
  if (!Scheme.empty() && Scheme != u"file") return;  // no network access
  std::string Bytes;
  // Files are read through the resource policy, which works from the folder set by LoadDocument
  // and the root set by SetServerRoot. When it refuses, Stream keeps the value the caller passed
  // in.
  if (!FResourcePolicy.ReadFile(Scheme.empty() ? Url : HTMLToPath(Url), Bytes)) return;
  TMemoryStream S(std::move(Bytes));
  // S ends with this call, so the caller is given the stream that AddStream returns, not S.
  Stream = FCSSCache->AddStream(Requested, S);
}

void TnzoPagivo::DoGetImage(TnzoPagivoBase* Sender, const htString& SRC, TStream*& Stream) {
  // While a picture document is loading, the lent stream answers for any SRC. At other times
  // Stream is left untouched.
  if (FImageStream) Stream = FImageStream;
}

std::vector<TPaletteEntry> TnzoPagivo::Palette() const { return ThePalette(); }

void TnzoPagivo::SetPalette(const std::vector<TPaletteEntry>& Value) {
  // No display here has a palette to replace.
}

// ---- media queries --------------------------------------------------------------------------

ThtMediaEnvironment TnzoPagivo::MediaEnvironment() {
  ThtMediaEnvironment Env;
  // Width and Height describe the engine's own area, while the device values below come from the
  // whole screen.
  Env.Width = Width;
  Env.Height = Height;
  HDC Screen = GetDC(nullptr);
  Env.DeviceWidth = GetDeviceCaps(Screen, HORZRES);
  Env.DeviceHeight = GetDeviceCaps(Screen, VERTRES);
  ReleaseDC(nullptr, Screen);
  // em lengths count the default font's size in points.
  Env.DefFontSize = FFontSize * ScreenPixelsPerInch / 96.0;
  return Env;
}

void TnzoPagivo::MatchMediaQuery(void* Sender, const ThtMediaQuery& MediaQuery,
                                 bool& MediaMatchesQuery) {
  // The namespace must be spelled out: inside the class the plain name finds this member function
  // and hides the free one.
  MediaMatchesQuery = pagivo::MatchMediaQuery(MediaQuery, MediaEnvironment());
}

ThtMediaQueryEvent TnzoPagivo::MediaQueryHandler() {
  // The handler captures this engine, so it must not be called after the engine is destroyed.
  return [this](void* Sender, const ThtMediaQuery& Q, bool& Matches) {
    MatchMediaQuery(Sender, Q, Matches);
  };
}

// ---- source and search ----------------------------------------------------------------------

htString TnzoPagivo::GetDocumentSource() {
  if (!FDocument) return htString();
  // The buffer's position is shared with other readers of the document, so it is saved and put
  // back. Reading starts after the byte order mark, which is not part of the returned text.
  int Pos = FDocument->Position();
  FDocument->SetPosition(static_cast<int>(FDocument->BomLength()));
  htString R = FDocument->AsString();
  FDocument->SetPosition(Pos);
  return R;
}

bool TnzoPagivo::FindEx(const htString& S, bool MatchCase, bool Reverse) {
  if (S.empty()) return false;
  htString T = MatchCase ? S : htLowerCase(S);
  // There is no caret: a forward search starts at the document's beginning, a reverse one at
  // its end (a reverse search from position 0 would find nothing).
  int R = Reverse ? FSectionList->FindStringR(FSectionList->StartCurs + FSectionList->Len, T,
                                              MatchCase)
                  : FSectionList->FindString(0, T, MatchCase);
  // A negative result means no match, so a match at position 0 counts as found.
  return R >= 0;
}

bool TnzoPagivo::GetCharAtPos(int Pos, htChar& Ch, const TnzoHtFont*& Font) {
  Font = nullptr;
  TnzoHtSectionBase* Obj = nullptr;
  if (!FSectionList->GetChAtPos(Pos, Ch, Obj)) return false;
  if (auto* Section = dynamic_cast<TnzoHtSection*>(Obj)) {
    // Font runs are indexed from the start of their section, so the document position is made
    // relative: position 120 in a section starting at 100 looks up 20. Objects that are not
    // sections leave Font null although the character is returned.
    int I = Section->Fonts.IndexAt(Pos - Section->StartCurs);
    if (I >= 0) Font = Section->Fonts[I]->TheFont.get();
  }
  return true;
}

bool TnzoPagivo::GetCharAtPos(int Pos, htChar& Ch) {
  const TnzoHtFont* Font = nullptr;
  return GetCharAtPos(Pos, Ch, Font);
}

static TnzoHtSectionBase* FindIDSection(TnzoHtIDObjectList* List, const htString& ID) {
  // An unknown ID, or one that names something other than a section, gives null. GetIDDisplay
  // turns that into pdUnassigned, and SetIDDisplay then does nothing.
  return List ? dynamic_cast<TnzoHtSectionBase*>(List->ObjectOf(ID)) : nullptr;
}

ThtDisplayStyle TnzoPagivo::GetIDDisplay(const htString& ID) {
  TnzoHtSectionBase* S = FindIDSection(FNameList, ID);
  return S ? S->Display() : pdUnassigned;
}

void TnzoPagivo::SetIDDisplay(const htString& ID, ThtDisplayStyle Value) {
  if (TnzoHtSectionBase* S = FindIDSection(FNameList, ID)) {
    DropLayouts();
    S->SetDisplay(Value);
  }
}

TnzoFrHtImageObj* TnzoPagivo::GetIDControl(const htString& ID) {
  return FNameList ? dynamic_cast<TnzoFrHtImageObj*>(FNameList->ObjectOf(ID)) : nullptr;
}

void TnzoPagivo::ToggleIDExpand(const htString& URL, bool& Handled) {
  // Letter case in the prefix does not matter. For other URLs Handled is left alone, so the caller
  // goes on with its normal processing.
  if (htUpperCase(URL).compare(0, 9, u"IDEXPAND_") != 0) return;
  htString X = URL.substr(9);
  // Both styles are read before either is written, because they are swapped: for "IDEXPAND_Foo"
  // the section FooPlus gets the style of FooMinus and the reverse.
  ThtDisplayStyle Plus = GetIDDisplay(X + u"Plus"), Minus = GetIDDisplay(X + u"Minus");
  SetIDDisplay(X + u"Plus", Minus);
  SetIDDisplay(X + u"Minus", Plus);
  Handled = true;
}

bool TnzoPagivo::PositionTo(const htString& Dest) {
  if (Dest.empty()) return false;
  // A leading '#' is dropped, so "#top" and "top" look up the same entry. The result tells whether
  // the name exists in the loaded document.
  htString S = Dest[0] == u'#' ? Dest.substr(1) : Dest;
  return FNameList && FNameList->ObjectOf(S);
}

}  // namespace pagivo
