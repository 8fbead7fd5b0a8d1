// The report engine around report objects: component classes with the virtual operations the
// engine calls, the report with its expression evaluation and data sets, the filer through
// which objects store extra properties, the printer list, and the interfaces a report object
// may implement for the picture store and for data links. (Picture formats are in
// host/picture_formats.h.)
//
// This is the boundary the HTML report object builds on. The runner that places objects on
// pages and calls them (BeforePrint, GetData, CalcHeight or InitPart/DrawPart, Draw,
// AfterPrint) is in report_runner.h, the template files in report_template.h, the CSV, JSON
// and SQLite data sets in datasets.h and the expression evaluator in report_calc.h.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/colors.h"
#include "common/set.h"
#include "common/streams.h"
#include "common/types.h"
#include "host/data_links.h"
#include "host/cached_pictures.h"

namespace pagivo {

class TCanvas;
class TResourcePolicy;
class TnzoReport;
class TnzoDataSet;

// Published properties in the text form SetProperty takes: (name, value) in a fixed order.
using TnzoPropertyList = std::vector<std::pair<htString, htString>>;

// ---- component state -------------------------------------------------------------------
enum TnzoComponentStateItem {
  csLoading,       // the template is being loaded (Loaded follows)
  csReading,       // properties are being read
  csWriting,       // properties are being written
  csDesigning,     // inside the designer
  csDestroying,
  csPreparedPages  // being stored as part of prepared pages
};
using TnzoComponentState = TSet<TnzoComponentStateItem, 8>;

// ---- the filer ---------------------------------------------------------------------------
// Through DefineProperties an object names the extra properties it stores beside its
// published ones: binary blocks (opaque to the host) and strings.
class TnzoFiler {
 public:
  using TStreamProc = std::function<void(TStream&)>;
  using TReadText = std::function<void(const htString&)>;
  using TWriteText = std::function<htString()>;
  virtual ~TnzoFiler() = default;
  virtual void DefineBinaryProperty(const htString& Name, TStreamProc ReadData,
                                    TStreamProc WriteData, bool HasData) = 0;
  virtual void DefineProperty(const htString& Name, TReadText ReadData, TWriteText WriteData,
                              bool HasData) = 0;
};

// What an object stored: binary blocks and strings by property name.
struct TnzoStoredProperties {
  std::map<htString, std::string> Binary;
  std::map<htString, htString> Text;
  std::vector<htString> Order;  // names in the order they were written
};

// Writes the properties whose HasData holds.
class TnzoPropertyWriter : public TnzoFiler {
 public:
  explicit TnzoPropertyWriter(TnzoStoredProperties& Out) : FOut(Out) {}
  void DefineBinaryProperty(const htString& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;
  void DefineProperty(const htString& Name, TReadText ReadData, TWriteText WriteData,
                      bool HasData) override;

 private:
  TnzoStoredProperties& FOut;
};

// Hands stored properties to their readers (each block as a stream positioned at 0).
class TnzoPropertyReader : public TnzoFiler {
 public:
  explicit TnzoPropertyReader(const TnzoStoredProperties& In) : FIn(In) {}
  void DefineBinaryProperty(const htString& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override;
  void DefineProperty(const htString& Name, TReadText ReadData, TWriteText WriteData,
                      bool HasData) override;

 private:
  const TnzoStoredProperties& FIn;
};

// ---- components --------------------------------------------------------------------------
class TnzoComponent {
 public:
  explicit TnzoComponent(TnzoComponent* AOwner = nullptr);
  virtual ~TnzoComponent();
  TnzoComponent(const TnzoComponent&) = delete;
  TnzoComponent& operator=(const TnzoComponent&) = delete;

  TnzoComponent* Owner() const { return FOwner; }
  const htString& Name() const { return FName; }
  void SetName(const htString& N) { FName = N; }
  virtual htString ClassName() const { return u"TnzoComponent"; }

  TnzoComponentState& ComponentState() { return FComponentState; }
  const TnzoComponentState& ComponentState() const { return FComponentState; }

  virtual void DefineProperties(TnzoFiler& Filer) {}
  // Called once the template was read; clears csLoading and csReading.
  virtual void Loaded();
  virtual htString GetDescription() const { return ClassName(); }

 private:
  TnzoComponent* FOwner;
  htString FName;
  TnzoComponentState FComponentState;
};

class TnzoReportComponent : public TnzoComponent {
 public:
  using TnzoComponent::TnzoComponent;
  htString ClassName() const override { return u"TnzoReportComponent"; }
  // The report this object belongs to: set directly, or found through the owners.
  TnzoReport* GetReport() const;
  void SetReport(TnzoReport* R) { FReport = R; }

  virtual void BeforePrint() {}
  virtual void GetData() {}
  virtual void AfterPrint() {}

 private:
  TnzoReport* FReport = nullptr;
};

// A frame drawn around a view: which sides, colour and width in pixels.
struct TnzoFrame {
  bool Left = false, Top = false, Right = false, Bottom = false;
  TColor Color = clBlack;
  int Width = 1;
  bool Any() const { return Left || Top || Right || Bottom; }
};

// A view: a rectangle on a page (report units, which are document pixels) with a fill, a
// frame, and optionally a data field it shows.
class TnzoView : public TnzoReportComponent {
 public:
  using TnzoReportComponent::TnzoReportComponent;
  htString ClassName() const override { return u"TnzoView"; }

  long double Left = 0, Top = 0, Width = 0, Height = 0;
  TColor Color = clNone;  // the fill; clNone = transparent
  TnzoFrame Frame;
  // When set, the host leaves the frame out after Draw (the object draws its own).
  bool SkipFrame = false;
  htString Cursor, TagStr, URL, Style;
  // The host's fill switches: FillType ftSolid (default) or ftNone, BrushStyle bsSolid or
  // bsClear (never stored); ftNone or bsClear leave the fill out. Fill is Color by another name.
  htString FillType, BrushStyle;

  // Data binding.
  TnzoDataSet* DataSet = nullptr;
  htString DataSetName;
  htString DataField;
  bool IsDataField() const { return DataSet != nullptr && !DataField.empty(); }

  virtual void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY,
                    long double OffsetX, long double OffsetY) {}

  // Sets a property from its text form, as report templates store it (names ignore letter
  // case). Returns false for a name the object does not have; raises EConvertError for a
  // value it cannot take. A view knows Left, Top, Width, Height, Color (also as Fill),
  // FillType, BrushStyle, Frame, FrameColor, FrameWidth, DataSet (also as DataSetName),
  // DataField, Cursor, TagStr, URL and Style.
  virtual bool SetProperty(const htString& Name, const htString& Value);
  // Text content given inside the object's element in a template (an HTML object's HTML, a
  // text object's text); false when the object takes none.
  virtual bool SetContent(const htString& Value, const htString& FileName) { return false; }
  // The published properties that differ from their defaults, as SetProperty takes them back
  // (a view: Left, Top, Width, Height, Color, Frame, FrameColor, FrameWidth, SkipFrame,
  // DataSet, DataField, Cursor, TagStr, URL, Style); the content (an HTML object's HTML, a
  // text object's text) is not among them.
  virtual void GetProperties(TnzoPropertyList& List) const;
  // The content SetContent takes back; false when the object has none.
  virtual bool GetContent(htString& Value) const { return false; }
  // The class name templates give it (the one it is registered under).
  virtual htString TemplateClassName() const { return ClassName(); }
  // Where the object may read files (the template's policy) and the template file its
  // relative names resolve against when it names no file of its own; called once its
  // properties and content are read, before Loaded.
  virtual void SetFileAccess(const TResourcePolicy& Policy, const htString& TemplateFile) {}

  // Computes the object's pixel rectangle on the canvas (FX, FY, FDX, FDY) and keeps the
  // canvas and scales for DrawBackground and DrawFrame.
  void BeginDraw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                 long double OffsetY);
  void DrawBackground();
  void DrawFrame();

 protected:
  TCanvas* FCanvas = nullptr;
  long double FScaleX = 1, FScaleY = 1;
  int FX = 0, FY = 0, FX1 = 0, FY1 = 0, FDX = 0, FDY = 0;
};

// A view whose height follows its content and that may continue over several pages.
class TnzoStretcheable : public TnzoView {
 public:
  using TnzoView::TnzoView;
  htString ClassName() const override { return u"TnzoStretcheable"; }
  // Height still needed.
  virtual long double CalcHeight() { return Height; }
  // Starts a run of pieces.
  virtual void InitPart() {}
  // Prepares the next piece; returns the height of the box that the piece leaves unused.
  virtual long double DrawPart() { return 0; }
  // The host's test whether another piece follows once the piece just prepared left
  // AFreeSpace of the box unused: the pieces so far (Height - AFreeSpace each) have not yet
  // covered the height the runner found needed when it started the run (StartParts).
  virtual bool HasNextDataPart(long double AFreeSpace);
  // The runner's bookkeeping for HasNextDataPart.
  void StartParts(long double Needed) {
    FPartNeeded = Needed;
    FPartDone = 0;
  }
  // Height of the box that surrounds the content without being content (inner gaps); the
  // runner adds it to CalcHeight and to each piece when it sizes the box it draws.
  virtual long double PartPadding() const { return 0; }

 private:
  long double FPartNeeded = 0, FPartDone = 0;
};

// ---- interfaces a report object may implement ---------------------------------------------
class InzoCachedView {
 public:
  virtual ~InzoCachedView() = default;
  virtual void SetCachedGraphic(InzoPictureCache& PictureCache) = 0;
  virtual void GetCachedGraphic(TnzoCachedGraphicType CacheType,
                                InzoPictureCache& PictureCache) = 0;
  virtual bool IsUpdateRequired(TnzoCachedGraphicType CacheType) = 0;
  virtual void ReleaseCachedGraphic() = 0;
};

class InzoDataLinkObject {
 public:
  virtual ~InzoDataLinkObject() = default;
  // Called when a data link delivers content; Source names where it came from.
  virtual bool LoadDataStream(TStream& Stream, const htString& Source) = 0;
  virtual htString GetLink(TnzoLinkLoadMethod LoadMethod) = 0;
  virtual bool IsExpressionLink() = 0;
};

// ---- data sets ---------------------------------------------------------------------------
class TnzoDataSet {
 public:
  virtual ~TnzoDataSet() = default;
  htString Name;
  virtual bool HasField(const htString& Field) const = 0;
  // A BLOB field (bytes); the two further tests tell text BLOBs apart from pictures.
  virtual bool IsBlobField(const htString& Field) const = 0;
  virtual bool IsMemoField(const htString& Field) const = 0;
  virtual bool IsWideMemoField(const htString& Field) const = 0;
  // The field's bytes into Stream (at its position).
  virtual void AssignBlobTo(const htString& Field, TStream& Stream) = 0;
  // The field's content as text (a BLOB's bytes as UTF-8 text, lines joined by line breaks).
  virtual htString GetBlobText(const htString& Field) = 0;
  // The field's value turned into text.
  virtual htString GetFieldValue(const htString& Field) = 0;
};

enum TnzoFieldKind { fkText, fkBlob, fkMemo, fkWideMemo };

// A data set of one current record held in memory.
class TnzoMemoryDataSet : public TnzoDataSet {
 public:
  void SetField(const htString& Field, const std::string& BytesOrUtf8, TnzoFieldKind Kind = fkText);
  bool HasField(const htString& Field) const override;
  bool IsBlobField(const htString& Field) const override;
  bool IsMemoField(const htString& Field) const override;
  bool IsWideMemoField(const htString& Field) const override;
  void AssignBlobTo(const htString& Field, TStream& Stream) override;
  htString GetBlobText(const htString& Field) override;
  htString GetFieldValue(const htString& Field) override;

 private:
  struct TField {
    std::string Bytes;
    TnzoFieldKind Kind = fkText;
  };
  const TField* Find(const htString& Field) const;
  std::map<htString, TField> FFields;  // keys upper case
};

// ---- the report --------------------------------------------------------------------------
class TnzoReport : public TnzoComponent {
 public:
  using TnzoComponent::TnzoComponent;
  htString ClassName() const override { return u"TnzoReport"; }

  // The value of an expression, as text. Uses OnCalc when set; otherwise the expression must
  // name a data field ("DataSet.Field", the field name optionally in double quotes), whose
  // value is returned. Anything else raises EhtException("Unknown expression: ...").
  std::function<htString(const htString& Expr)> OnCalc;
  virtual htString Calc(const htString& Expr);
  // The value as HTML, for an HTML object's text: text read from data is escaped, text the
  // template wrote (and Html(...)) stays HTML. Uses OnCalcHtml when set, else Calc escaped.
  std::function<htString(const htString& Expr)> OnCalcHtml;
  virtual htString CalcHtml(const htString& Expr);

  // The data set and field an expression names, or false.
  virtual bool GetDatasetAndField(const htString& Expr, TnzoDataSet*& DataSet, htString& Field);

  void AddDataSet(TnzoDataSet* Ds) { FDataSets.push_back(Ds); }
  TnzoDataSet* FindDataSet(const htString& Name) const;  // letter case ignored

  // Whether the report is being loaded (objects then postpone their reloads).
  bool IsLoading() const { return ComponentState().Contains(csLoading); }

 private:
  std::vector<TnzoDataSet*> FDataSets;
};

// ---- printers ----------------------------------------------------------------------------
class TnzoPrinters {
 public:
  bool HasPrinters() const { return FHasPrinters; }
  void SetHasPrinters(bool V) { FHasPrinters = V; }

 private:
  bool FHasPrinters = false;  // output goes to files here
};
TnzoPrinters& nzoPrinters();

}  // namespace pagivo
