// TnzoHtmlView: the report object that shows HTML inside a report page. It owns one engine
// holding the HTML (from the template, from a data field, or the template text with its
// bracketed expressions replaced by their values), tells the report runner its height,
// prepares the pieces of a document taller than the room on a page, and paints the band it
// shows through a metafile stretched into its rectangle.
#pragma once

#include <memory>

#include "engine/pagivo.h"
#include "host/data_links.h"
#include "report_engine/report_host.h"
#include "platform/metafile.h"
#include "report/page_cut.h"

namespace pagivo {

enum TnzoEmbeddedDataType { edNone, edInternal, edExternal };

class TnzoHtmlView : public TnzoStretcheable, public InzoCachedView, public InzoDataLinkObject {
 public:
  explicit TnzoHtmlView(TnzoComponent* AOwner = nullptr);
  ~TnzoHtmlView() override;
  htString ClassName() const override { return u"TnzoHtmlView"; }
  htString GetDescription() const override;

  // ---- published properties ----------------------------------------------------------
  bool AllowExpressions() const { return FAllowExpressions; }
  void SetAllowExpressions(bool v) { FAllowExpressions = v; }
  const htString& ExpressionDelimiters() const { return FExpressionDelimiters; }
  void SetExpressionDelimiters(const htString& v) { FExpressionDelimiters = v; }
  long double GapX() const { return FGapX; }
  void SetGapX(long double v) { FGapX = v; }
  long double GapY() const { return FGapY; }
  void SetGapY(long double v) { FGapY = v; }
  bool Wysiwyg() const { return FWysiwyg; }
  void SetWysiwyg(bool v) { FWysiwyg = v; }
  TnzoEmbeddedDataType EmbeddedObjects() const { return FEmbeddedObjects; }
  void SetEmbeddedObjects(TnzoEmbeddedDataType v);

  // The engine's settings; each setter sets the engine, then Reload.
  TColor DefBackground() const { return FPagivo->DefBackground(); }
  void SetDefBackground(TColor v);
  TColor DefFontColor() const { return FPagivo->DefFontColor(); }
  void SetDefFontColor(TColor v);
  TColor DefHotSpotColor() const { return FPagivo->DefHotSpotColor(); }
  void SetDefHotSpotColor(TColor v);
  const htString& DefFontName() const { return FPagivo->DefFontName(); }
  void SetDefFontName(const htString& v);
  const htString& DefPreFontName() const { return FPagivo->DefPreFontName(); }
  void SetDefPreFontName(const htString& v);
  // Points; a size below 1 counts as 1.
  int DefFontSize() const;
  void SetDefFontSize(int v);
  int MarginHeight() const { return FPagivo->MarginHeight(); }
  void SetMarginHeight(int v);
  int MarginWidth() const { return FPagivo->MarginWidth(); }
  void SetMarginWidth(int v);
  // lmDescribed (the default: templates print as they always did) or lmStandards (the
  // browsers' style sheet, cascade, margins, table widths and font metrics). Stored in
  // templates as LayoutMode="lmDescribed" or "lmStandards".
  ThtLayoutMode LayoutMode() const { return FPagivo->LayoutMode(); }
  void SetLayoutMode(ThtLayoutMode v);

  // The name relative names in the HTML resolve against.
  const htString& FilePath() const { return FFilePath; }
  void SetFilePath(const htString& v);

  TnzoPagivo& Pagivo() { return *FPagivo; }

  // ---- template properties -----------------------------------------------------------
  // The published properties above by name; HTML is the text, FilePath the reference name.
  bool SetProperty(const htString& Name, const htString& Value) override;
  bool SetContent(const htString& Value, const htString& FileName) override;
  void GetProperties(TnzoPropertyList& List) const override;
  // The pending template HTML, else the document's source.
  bool GetContent(htString& Value) const override;
  // The engine reads no more than the template may; FilePath (relative names count from the
  // template's folder) must lie in a folder the template may read, else it is refused and the
  // template file takes its place, as it does for an object that names no file.
  void SetFileAccess(const TResourcePolicy& Policy, const htString& TemplateFile) override;
  // Stores "CSSCache", "IndexCache" and "ImageCache" as EmbeddedObjects and the component
  // state say (report/stored_caches.h has their forms), then "Pagivo" (part start, part
  // height, text) and "FilePath".
  void DefineProperties(TnzoFiler& Filer) override;
  void Loaded() override;
  // Whether the template text still waits to be loaded.
  const htString& PendingData() const { return FData; }

  // ---- host operations ---------------------------------------------------------------
  void BeforePrint() override;
  void GetData() override;
  void AfterPrint() override;
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
            long double OffsetY) override;
  long double CalcHeight() override;
  void InitPart() override;
  long double DrawPart() override;
  long double PartPadding() const override { return 2 * FGapY; }
  // The host's test, with a repeated table header not counted as progress.
  bool HasNextDataPart(long double aFreeSpace) override {
    return TnzoStretcheable::HasNextDataPart(aFreeSpace + FPartHead + FPartFoot);
  }

  // The shown band as a metafile of the content's size (the caller owns it).
  std::unique_ptr<TMetafile> CreateGraphic();
  // What the shown band is made of: the document rows of the piece, the repeated table
  // header and footer rows above and below them, and the size (W x H) of the whole.
  struct TGraphicParts {
    int W = 0, H = 0, Y = 0, HeadH = 0, FootH = 0;
    TPageBreakMap::TSpan Head, Foot;
  };
  TGraphicParts GraphicParts();
  // Paints the parts onto C, a canvas of W x H standing for CreateGraphic's recording (a
  // TPlacedCanvas over a vector canvas, when Placed; the recording itself otherwise). False
  // when the document paints nothing (then nothing is painted).
  bool PaintGraphic(TCanvas& C, const TGraphicParts& P, bool Placed);
  bool UsePrinterCanvas() const;
  void Reload();
  void LoadFromDataField();
  // When Expr names a picture field: Res := a data URL of the picture, and true.
  bool IsLoadPicture(const htString& Expr, htString& Res);
  void GetExpressionDelimiters(htString& Open, htString& Close) const;
  // Rows of the next piece (document rows it advances by; a repeated table header shown
  // above them is not counted).
  int CalcPartHeight();
  // The table header rows a piece starting at document row Y repeats above its rows, at
  // layout width W (an empty span when the piece does not start inside a table's body).
  TPageBreakMap::TSpan RepeatedHead(int W, int Y);
  // The table footer rows a piece ending at document row End repeats below its rows (an
  // empty span when the piece does not end inside a table's body).
  TPageBreakMap::TSpan RepeatedFoot(int W, int End);

  // Part state (report units).
  long double PartStart() const { return FPartStart; }
  long double PartHeight() const { return FPartHeight; }
  void SetPart(long double Start, long double Height) {
    FPartStart = Start;
    FPartHeight = Height;
  }

  // ---- data link ---------------------------------------------------------------------
  TnzoDataLink* GetDataLink();
  void SetDataLink(const TnzoDataLink& Value);
  bool IsDataLinkStored() const { return FDataLink && FDataLink->IsStored(); }
  htString GetLink(TnzoLinkLoadMethod LoadMethod) override;
  bool IsExpressionLink() override;
  bool LoadDataStream(TStream& Stream, const htString& Source) override;
  // Fetches the content the link names, when it is followed with Method, through the protocol
  // the host registered for its scheme (when the resource policy allows that scheme), and
  // loads it. An expression link ("[...]") is evaluated first, at print time.
  void FollowDataLink(TnzoLinkLoadMethod Method);

  // ---- picture store (EmbeddedObjects = edExternal) -----------------------------------
  void SetCachedGraphic(InzoPictureCache& PictureCache) override;
  void GetCachedGraphic(TnzoCachedGraphicType CacheType, InzoPictureCache& PictureCache) override;
  bool IsUpdateRequired(TnzoCachedGraphicType CacheType) override;
  void ReleaseCachedGraphic() override;

 private:
  void DoOnImageCacheChanged() { FNewCacheType = cgtOriginal; }
  void DoDelayLoad();
  bool IsEmbedded() const { return FEmbeddedObjects != edNone; }
  void ReadCSSCacheData(TStream& Stream);
  void WriteCSSCacheData(TStream& Stream);
  void ReadIndexCacheData(TStream& Stream);
  void WriteIndexCacheData(TStream& Stream);
  void ReadImageCacheData(TStream& Stream);
  void WriteImageCacheData(TStream& Stream);
  void ReadData(TStream& Stream);
  void WriteData(TStream& Stream);
  void ReadFilePath(const htString& Value);
  bool IsReading() const;

  bool FAllowExpressions = true;
  htString FExpressionDelimiters = u"[,]";
  long double FGapX = 2.0, FGapY = 1.0;
  bool FWysiwyg = true;
  htString FFilePath;
  std::unique_ptr<TnzoDataLink> FDataLink;
  TnzoEmbeddedDataType FEmbeddedObjects = edNone;
  htString FData;
  TnzoCachedGraphicType FNewCacheType = cgtOriginal;
  bool FIsIndexesRead = false, FNeedReload = false, FReloadLocked = false;
  std::unique_ptr<TnzoPagivo> FPagivo;
  long double FPartStart = 0, FPartHeight = 0, FTempPartStart = 0;
  // The document's height at width FRunWidth, measured once per run of pieces (InitPart
  // starts a run; the text does not change until the run is over). -1: not measured.
  int FRunWidth = -1, FRunHeight = 0;
  TPageBreakMap FRunBreaks;  // where the document at FRunWidth may be cut
  int FPartHead = 0;         // rows of the header repeated above the current piece
  int FPartFoot = 0;         // rows of the footer repeated below it
  htString FOldText;
  long double FOldStart = 0, FOldHeight = 0;
};

// Registers TnzoHtmlView with the host's object classes (done once; later calls do nothing).
void RegisterHtmlView();

}  // namespace pagivo
