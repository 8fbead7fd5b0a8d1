// TnzoPagivo: the HTML engine without a window. It holds the default presentation settings,
// the source of the current document and the parsed document; it lays the document out at any
// width, measures it and paints any horizontal band of it onto a canvas, a 24-bit bitmap or a
// metafile.
//
// Layout and painting work on copies of the document, so one loaded document can be measured
// and painted at many widths and offsets without being disturbed. A laid-out copy is kept and
// reused by every later measurement and painting with the same layout key (the width, the
// canvas kind, the engine's settings and, when the layout read it, the base height); anything
// that can move a line drops the kept copies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/set.h"
#include "common/streams.h"
#include "common/types.h"
#include "layout/document.h"
#include "layout/viewer_base.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"
#include "resources/image_cache.h"
#include "style/media_queries.h"
#include "text/buffer.h"
#include "text/url_utils.h"

namespace pagivo {

class TnzoFrHtImageObj;
class TnzoHtFont;

enum TPagivoOption {
  htOverLinksActive, htNoLinkUnderline, htPrintTableBackground, htPrintBackground,
  htPrintMonochromeBlack, htShowDummyCaret, htShowVScroll, htNoWheelMouse, htNoLinkHilite,
  htNoFocusRect, htAllowHotSpotDblClick
};
using TPagivoOptions = TSet<TPagivoOption, 16>;

enum TPagivoStateBit {
  vsBGFixed, vsDontDraw, vsCreating, vsProcessing, vsLocalImageCache, vsHotSpotAction,
  vsMouseScrolling, vsLeftButtonDown, vsMiddleScrollOn, vsHiliting
};
using TPagivoState = TSet<TPagivoStateBit, 16>;

// The options a new engine starts with: [htPrintTableBackground, htPrintMonochromeBlack].
constexpr uint64_t DefaultPagivoOptions = 20;

// The type a file is read as, from its extension; OtherType when unknown.
ThtDocType GetFileType(const htString& FileName);
// The open-dialog filter built from the file-type table.
htString GetFileMask();

class TnzoPagivo : public TnzoPagivoBase {
 public:
  TnzoPagivo();
  // A new engine with Source's settings (and, from another engine, its base, base target,
  // options, link-drawn handler and resource policy).
  explicit TnzoPagivo(const TnzoHtViewerBase& Source);
  TnzoPagivo(const TnzoPagivo& Source) : TnzoPagivo(static_cast<const TnzoHtViewerBase&>(Source)) {}
  TnzoPagivo& operator=(const TnzoPagivo&) = delete;
  ~TnzoPagivo() override;

  // ---- settings passed on to the document --------------------------------------------
  void SetActiveColor(TColor Value) override;
  void SetDefBackground(TColor Value) override;
  void SetHotSpotColor(TColor Value) override;
  void SetPreFontName(const htString& Value) override;
  void SetVisitedColor(TColor Value) override;
  void SetServerRoot(const htString& Value) override;

  TPagivoOptions HtOptions() const { return FOptions; }
  void SetOptions(TPagivoOptions Value);
  bool ViewImages() const { return FSectionList->ShowImages; }
  void SetViewImages(bool Value);
  const TPagivoState& ViewerState() const { return FViewerState; }
  // lmDescribed (the default) or lmStandards. The default style sheet and the cascade follow
  // the mode from the next load on; layout and painting follow it at once.
  ThtLayoutMode LayoutMode() const { return FSectionList->LayoutMode(); }
  void SetLayoutMode(ThtLayoutMode Value) { FSectionList->SetLayoutMode(Value); }

  // ---- loading -------------------------------------------------------------------------
  // Every load does nothing while a load is under way.
  void LoadFromString(const htString& S, const htString& Reference = htString(),
                      ThtDocType DocType = HTMLType);
  // ImgType and OtherType show the stream as the one picture of a document
  // <img src="Reference"> (a stand-in name when Reference is empty); the stream is lent only
  // while the load runs, and its picture replaces one an earlier load cached under that name.
  void LoadFromStream(TStream* AStream, const htString& Reference = htString(),
                      ThtDocType DocType = HTMLType);
  // Raises EhtLoadError "Can't locate file '...'." when the file does not exist. A file URL
  // names the file of its path.
  void LoadFromFile(const htString& FileName, ThtDocType DocType = HTMLType);
  // Takes ownership of Document.
  void LoadFromDocument(std::unique_ptr<TBuffer> Document, const htString& Reference,
                        ThtDocType DocType);
  void LoadFromUrl(const htString& Url, ThtDocType DocType) { LoadFromFile(Url, DocType); }
  void Load(const htString& Url) override { LoadFromUrl(Url, HTMLType); }
  void Reload();
  htString Text() { return GetDocumentSource(); }
  void SetText(const htString& Value) { LoadFromString(Value, htString(), HTMLType); }

  virtual void Clear();
  virtual void InitLoad();
  void InitCache();
  // Lends an outside image cache (the engine will not free it).
  void SetImageCache(TnzoHtImageCache* ImageCache);

  // ---- measuring and painting ----------------------------------------------------------
  TSize FullDisplaySize(int FormatWidth);
  TSize PartDisplaySize(int FormatWidth, int FormatHeight);
  // Paints the band [YTop, YTop + Height) of the document laid out at FormatWidth into
  // (0, 0)-(Width, Height) of Canvas.
  void Draw(TCanvas& Canvas, int YTop, int FormatWidth, int Width, int Height);
  // nullptr while a load is under way; raises EExcessiveSizeError above 32767 rows.
  std::unique_ptr<TBitmap> MakeBitmap(int YTop, int FormatWidth, int Width, int Height);
  // Paints rows [FirstRow, EndRow) of B as MakeBitmap(YTop, FormatWidth, B's width, B's
  // height) paints them, leaving the other rows alone: a caller that reads a few rows of a
  // band pays for those only. Nothing while a load is under way.
  void PaintBitmapRows(TBitmap& B, int YTop, int FormatWidth, int FirstRow, int EndRow);
  // nullptr while a load is under way or when the document is empty; the same height limit.
  std::unique_ptr<TMetafile> MakeMetaFile(int YTop, int FormatWidth, int Width, int Height);
  // Paints onto Canvas what MakeMetaFile(YTop, FormatWidth, Width, Height) records: Canvas
  // stands for the recording (a TPlacedCanvas of Width x Height over the place the recording
  // would be replayed in), so the recording is not needed. False, painting nothing, where
  // MakeMetaFile gives nullptr; the same height limit. A null Canvas only checks.
  bool PaintMetaFile(TCanvas* Canvas, int YTop, int FormatWidth, int Width, int Height);
  // Paints the owned document (no copy, no layout) into ARect.
  int HTMLPaint(TCanvas& Canvas, const TRect& ARect);
  // Lays the owned document out at Width (fills the document's position list).
  void DoLogic();

  // ---- reuse of layouts ------------------------------------------------------------------
  // Whether laid-out copies are kept and reused (on by default; the environment variable
  // PAGIVO_LAYOUT_REUSE=0 turns it off for engines made afterwards). Off, every measurement
  // and painting lays a fresh copy out, as a check of the reuse.
  bool ReuseLayouts() const { return FReuseLayouts; }
  void SetReuseLayouts(bool Value);
  // Frees every kept layout. Loads, clears, reloads, display and image changes call it; code
  // that changes the document through SectionList() must call it too.
  void DropLayouts();
  // The copy measuring at FormatWidth lays out (FullDisplaySize's), laid out now when there is
  // none, while no painting has used it yet (a painting records positions in it), with its
  // height; nullptr when reuse is off or the copy has been painted. Valid until the next
  // measurement, painting or drop; for readers of the layout that do not change it.
  TnzoHtDocument* UnpaintedLayout(int FormatWidth, int& Height);
  // How many documents have been loaded (parsed and laid out) since the engine was made.
  int LoadsDone() const { return FLoadsDone; }
  // How many copies have been laid out (measurements and paintings that had to lay out).
  int LayoutsMade() const { return FLayoutsMade; }
  // The copy the last measurement or painting used (kept or not), nullptr when there is none;
  // valid until the next measurement, painting or drop.
  const TnzoHtDocument* LastLaidOut() const { return FLast ? FLast->Copy.get() : nullptr; }

  // ---- names and resources -------------------------------------------------------------
  htString HtmlExpandFilename(const htString& Filename,
                              const htString& CurrentFilename) override;
  void htStreamRequest(htString& Url, TStream*& Stream, htString& PathOfUrl) override;
  void htStreamRequested(const htString& Url, TStream* Stream) override {}
  virtual void DoGetImage(TnzoPagivoBase* Sender, const htString& SRC, TStream*& Stream);
  virtual void HandleMeta(TnzoHtViewerBase* Sender, const htString& HttpEq,
                          const htString& Name, const htString& Content) {}

  // ---- media queries ----------------------------------------------------------------
  // The engine renders for the screen at its viewport (Width x Height).
  virtual void MatchMediaQuery(void* Sender, const ThtMediaQuery& MediaQuery,
                               bool& MediaMatchesQuery);
  // MatchMediaQuery as the handler the parser hands to the style sheet reader.
  ThtMediaQueryEvent MediaQueryHandler();
  ThtMediaEnvironment MediaEnvironment();

  // ---- source and search ---------------------------------------------------------------
  htString GetDocumentSource();
  int DocumentCodePage() const { return FDocument ? FDocument->CodePage() : CodePage(); }
  bool Find(const htString& S, bool MatchCase) { return FindEx(S, MatchCase, false); }
  bool FindEx(const htString& S, bool MatchCase, bool Reverse);
  int FindSourcePos(int DisplayPos) { return FSectionList->FindSourcePos(DisplayPos); }
  int FindDisplayPos(int SourcePos, bool Prev) { return FSectionList->FindDocPos(SourcePos, Prev); }
  // The character at display position Pos; Font is the font of the text run holding it when
  // the character lies in an inline section (nullptr otherwise).
  bool GetCharAtPos(int Pos, htChar& Ch, const TnzoHtFont*& Font);
  bool GetCharAtPos(int Pos, htChar& Ch);
  // Whether the document has the id or anchor name Dest (a leading '#' and letter case do not
  // matter).
  bool PositionTo(const htString& Dest);

  // ---- showing and hiding elements by id ---------------------------------------------
  // The display style of the laid-out element with that id (pdUnassigned when there is none).
  ThtDisplayStyle GetIDDisplay(const htString& ID);
  void SetIDDisplay(const htString& ID, ThtDisplayStyle Value);
  // For "IDEXPAND_X": swaps the display styles of the elements "XPlus" and "XMinus" and sets
  // Handled.
  void ToggleIDExpand(const htString& URL, bool& Handled);
  // The image element with that id or name; nullptr when the id names anything else.
  TnzoFrHtImageObj* GetIDControl(const htString& ID);

  // ---- properties ----------------------------------------------------------------------
  TnzoHtDocument* SectionList() const { return FSectionList.get(); }
  const htString& CurrentFile() const { return FCurrentFile; }
  ThtDocType CurrentFileType() const { return FCurrentFileType; }
  const htString& DocumentTitle() const { return FTitle; }
  const htString& Base() const { return FBase; }
  void SetBase(const htString& Value) { FBase = FBaseEx = Value; }
  const htString& BaseTarget() const { return FBaseTarget; }
  TnzoHtIDObjectList* NameList() const { return FNameList; }
  TnzoHtLinkList* LinkList() const { return FSectionList->LinkList.get(); }
  ThtCSSCache& CSSCache() { return *FCSSCache; }
  TnzoHtImageCache* ImageCache() const { return FSectionList->ImageCache; }
  TColor PaintColor() const { return FPaintColor; }
  int ScrollWidth() const { return FScrollWidth; }
  TBitmap& PaintBitmap() { return *FPaintBitmap; }
  // The process palette of 8-bit displays. Every surface here has 24 bits per pixel, so there
  // is none: reading gives an empty palette and writing is ignored.
  std::vector<TPaletteEntry> Palette() const;
  void SetPalette(const std::vector<TPaletteEntry>& Value);

  TLinkDrawnEvent OnLinkDrawn;
  TLinkDrawnEvent LinkDrawnHandler() const override { return OnLinkDrawn; }
  std::function<void()> OnImageCacheChanged;

 protected:
  void LoadFile(const htString& FileName, ThtDocType DocType);
  void LoadString(const htString& S, const htString& Reference, ThtDocType DocType);
  void LoadStream(const htString& Name, TStream* Stream, ThtDocType DocType);
  void ReplaceCachedPicture(const htString& Name, TStream* Stream);
  void LoadDocument(std::unique_ptr<TBuffer> Document, const htString& Reference,
                    ThtDocType DocType);
  void ParseHtml();
  void ParseXHtml();
  void ParseText();
  void Parsed(const htString& Title, const htString& Base, const htString& BaseTarget);
  void BackgroundChange();
  void DoBackground1(TCanvas& Canvas, int YTop, int Width, int Height, int FullHeight);
  // Draw, with the items asked to paint PaintRect of the band (the background is the band's).
  void DrawBand(TCanvas& Canvas, int YTop, int FormatWidth, int Width, int Height,
                const TRect& PaintRect);
  void SetFontsOnDocument();
  // Every engine setting that reaches layout or painting, written into Key. A setting added to
  // the engine (or a subclass) that changes how a copy lays out or paints must be added here:
  // kept layouts are reused only while this key stays the same.
  virtual void AppendLayoutSettings(std::u16string& Key) const;

  TColor FPaintColor = clBtnFace;
  std::unique_ptr<TBitmap> FPaintBitmap;
  htString FBase, FBaseEx, FBaseTarget;
  TPagivoOptions FOptions;
  TPagivoState FViewerState;
  std::unique_ptr<TnzoHtDocument> FSectionList;
  htString FCurrentFile;
  ThtDocType FCurrentFileType = HTMLType;
  // The type the caller asked for: a picture is parsed as an HTML document around it, and
  // Reload must read the file as a picture again.
  ThtDocType FReloadType = HTMLType;
  std::unique_ptr<TBuffer> FDocument;
  htString FTitle;
  TnzoHtIDObjectList* FNameList = nullptr;
  int FScrollWidth = 0;
  TStream* FImageStream = nullptr;
  std::unique_ptr<ThtCSSCache> FCSSCache;
  std::unique_ptr<TnzoHtImageCache> FLocalImageCache;

 private:
  void Construct();

  // A laid-out copy and what it was laid out for.
  struct TLaidOutCopy {
    std::unique_ptr<TnzoHtDocument> Copy;
    int FormatWidth = 0, AHeight = 0, BlHt = 0, CanvasKind = 0;
    std::u16string Settings;
    bool ReadsBaseHeight = false;  // the layout took lengths from AHeight or BlHt
    int Height = 0, ScrollWidth = 0;
    uint64_t LastUse = 0;
    bool Painted = false;
  };
  // The copy laid out for these arguments: a kept one when the key matches, else a new one
  // (kept unless reuse is off or it waits for images). Valid until the next call or drop.
  TLaidOutCopy& LaidOut(TCanvas& Canvas, int FormatWidth, int AHeight, int BlHt);
  // The listener of the image cache: a picture that changes can move lines.
  void ImageCacheChanged();

  std::vector<std::unique_ptr<TLaidOutCopy>> FLayouts;
  std::unique_ptr<TLaidOutCopy> FUnkept;  // the last copy LaidOut did not keep
  TLaidOutCopy* FLast = nullptr;
  bool FReuseLayouts = true;
  bool FLayingOut = false;
  uint64_t FUseClock = 0;
  int FLayoutsMade = 0;
  int FLoadsDone = 0;
  // The owned document's own layout (DoLogic), which a measurement of the same width reuses.
  struct {
    bool Valid = false;
    int Width = 0, AHeight = 0, Height = 0, ScrollWidth = 0;
    bool ReadsBaseHeight = false;
    std::u16string Settings;
  } FOwnLayout;
};

}  // namespace pagivo
