// The viewer base classes the document reports to, the objects the document finds by id, and
// the link targets that text runs point to.
//
// The document (layout) sits below the engine, so it sees its viewer only through
// TnzoPagivoBase: the settings, the viewport, name expansion, the style-sheet request used by
// the parser, and the resource access policy that decides which files a document may read.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/colors.h"
#include "common/keyed_list.h"
#include "common/streams.h"
#include "common/string_list.h"
#include "common/types.h"
#include "platform/gdi_types.h"
#include "text/resource_policy.h"

namespace pagivo {

class TnzoHtAttributeList;
class TnzoPagivoBase;

// Told where a link was painted: the page number the document was given, the link's URL and
// target, and the box it covers on the canvas.
using TLinkDrawnEvent = std::function<void(TnzoPagivoBase* Sender, int Page, const htString& Url,
                                           const htString& Target, const TRect& ARect)>;

// A persistent object with no fields: the root of the viewer classes.
class TnzoHtControlBase {
 public:
  virtual ~TnzoHtControlBase() = default;
};

// The default presentation settings of a viewer. Every setting has a virtual setter so that a
// viewer can pass the value on to its document.
class TnzoHtViewerBase : public TnzoHtControlBase {
 public:
  TnzoHtViewerBase();
  ~TnzoHtViewerBase() override = default;
  TnzoHtViewerBase(const TnzoHtViewerBase&) = delete;
  TnzoHtViewerBase& operator=(const TnzoHtViewerBase&) = delete;

  // Copies every setting from Source through the setters (the copy constructor's work).
  void CopySettings(const TnzoHtViewerBase& Source);

  virtual void SetActiveColor(TColor Value) { FOverColor = Value; }
  virtual void SetCharset(Byte Value) { FCharset = Value; }
  virtual void SetCodePage(int Value) { FCodePage = Value; }
  virtual void SetDefBackground(TColor Value) { FBackGround = Value; }
  virtual void SetFontColor(TColor Value) { FFontColor = Value; }
  virtual void SetFontName(const htString& Value) { FFontName = Value; }
  // Stores Value * 96 / the screen's pixels per inch (so the body font keeps its pixel size);
  // a size of 0 or less (or not a number) becomes 1.
  virtual void SetFontSize(double Value);
  virtual void SetHistoryMaxCount(int Value) { FHistoryMaxCount = Value; }
  virtual void SetHotSpotColor(TColor Value) { FHotSpotColor = Value; }
  virtual void SetMarginHeight(int Value) { FMarginHeight = Value; }
  virtual void SetMarginWidth(int Value) { FMarginWidth = Value; }
  virtual void SetNoSelect(bool Value) { FNoSelect = Value; }
  virtual void SetPreFontName(const htString& Value) { FPreFontName = Value; }
  virtual void SetPrintMarginBottom(double Value) { FPrintMarginBottom = Value; }
  virtual void SetPrintMarginLeft(double Value) { FPrintMarginLeft = Value; }
  virtual void SetPrintMarginRight(double Value) { FPrintMarginRight = Value; }
  virtual void SetPrintMarginTop(double Value) { FPrintMarginTop = Value; }
  virtual void SetPrintMaxHPages(int Value) { FPrintMaxHPages = Value; }
  // Trimmed, without a trailing path delimiter.
  virtual void SetServerRoot(const htString& Value);
  virtual void SetVisitedColor(TColor Value) { FVisitedColor = Value; }
  virtual void SetVisitedMaxCount(int Value) { FVisitedMaxCount = Value; }

  virtual void Load(const htString& Url) = 0;
  virtual htString HtmlExpandFilename(const htString& Filename,
                                      const htString& CurrentFilename) = 0;

  TColor DefBackground() const { return FBackGround; }
  TColor DefHotSpotColor() const { return FHotSpotColor; }
  TColor DefVisitedLinkColor() const { return FVisitedColor; }
  TColor DefOverLinkColor() const { return FOverColor; }
  Byte CharSet() const { return FCharset; }
  int CodePage() const { return FCodePage; }
  TColor DefFontColor() const { return FFontColor; }
  const htString& DefFontName() const { return FFontName; }
  const htString& DefPreFontName() const { return FPreFontName; }
  double DefFontSize() const { return FFontSize; }  // the stored value
  int HistoryMaxCount() const { return FHistoryMaxCount; }
  int VisitedMaxCount() const { return FVisitedMaxCount; }
  int MarginWidth() const { return FMarginWidth; }
  int MarginHeight() const { return FMarginHeight; }
  bool NoSelect() const { return FNoSelect; }
  double PrintMarginLeft() const { return FPrintMarginLeft; }
  double PrintMarginRight() const { return FPrintMarginRight; }
  double PrintMarginTop() const { return FPrintMarginTop; }
  double PrintMarginBottom() const { return FPrintMarginBottom; }
  int PrintMaxHPages() const { return FPrintMaxHPages; }
  const htString& ServerRoot() const { return FServerRoot; }

 protected:
  TColor FBackGround = clBtnFace;
  TColor FHotSpotColor = clBlue;
  TColor FVisitedColor = RGBColor(128, 0, 128);
  TColor FOverColor = clBlue;
  Byte FCharset = 1;  // the platform's default character set
  int FCodePage = 0;
  TColor FFontColor = clBtnText;
  htString FFontName = u"Serif";
  htString FPreFontName = u"Monospace";
  double FFontSize = 12;
  int FHistoryMaxCount = 0;
  int FVisitedMaxCount = 50;
  int FMarginWidth = 10;
  int FMarginHeight = 5;
  bool FNoSelect = false;
  double FPrintMarginLeft = 2.0, FPrintMarginRight = 2.0, FPrintMarginTop = 2.0,
         FPrintMarginBottom = 2.0;
  int FPrintMaxHPages = 2;
  htString FServerRoot;
};

struct ThtTablePartRec;

// What the document and the parser need of the engine that owns them.
class TnzoPagivoBase : public TnzoHtViewerBase {
 public:
  TnzoPagivoBase() = default;

  // The viewport: the width the owned document is laid out at and the size media queries and
  // percentage sizes see.
  int Width = 150;
  int Height = 150;
  ThtTablePartRec* TablePartRec = nullptr;  // never created by the viewer

  // A linked style sheet for the parser: Stream is set to a stream the viewer keeps (the
  // caller rewinds it and never frees it) or left empty; PathOfUrl is the sheet's folder.
  virtual void htStreamRequest(htString& Url, TStream*& Stream, htString& PathOfUrl) {
    Stream = nullptr;
    PathOfUrl.clear();
  }
  virtual void htStreamRequested(const htString& Url, TStream* Stream) {}

  // Decides which files, engine resources and data links a document may read. Denied names
  // behave like missing ones.
  TResourcePolicy& ResourcePolicy() { return FResourcePolicy; }
  const TResourcePolicy& ResourcePolicy() const { return FResourcePolicy; }

  // The handler told of every link a copy of the document paints (empty when nobody listens);
  // a copy takes it when its master has no handler of its own.
  virtual TLinkDrawnEvent LinkDrawnHandler() const { return {}; }

 protected:
  TResourcePolicy FResourcePolicy;

};

// Anything that can be found by id. The id list frees an entry's object only when FreeMe says
// so; nodes are owned by their cells.
class TnzoHtIDObject {
 public:
  TnzoHtIDObject() = default;
  explicit TnzoHtIDObject(const htString& AHtmlId) { SetHtmlId(AHtmlId); }
  virtual ~TnzoHtIDObject() = default;
  virtual int GetYPosition() = 0;
  virtual bool FreeMe() { return false; }

  int YPosition() { return GetYPosition(); }
  const htString& HtmlId() const { return FIds ? FIds->HtmlId : NoId(); }
  const htString& Id() const { return HtmlId(); }
  void SetHtmlId(const htString& S) {
    htString T = htTrim(S);
    if (!T.empty() || FIds) Ids().HtmlId = std::move(T);
  }
  const htString& GlobalId() const { return FIds ? FIds->GlobalId : NoId(); }
  void SetGlobalId(const htString& S) {
    if (!S.empty() || FIds) Ids().GlobalId = S;
  }

 private:
  // Most elements have no id: both strings live in a record made when one is set.
  struct TIds {
    htString HtmlId, GlobalId;
  };
  TIds& Ids() {
    if (!FIds) FIds = std::make_unique<TIds>();
    return *FIds;
  }
  static const htString& NoId() {
    static const htString Empty;
    return Empty;
  }
  std::unique_ptr<TIds> FIds;
};

// Every id and name of a document: sorted, letter case ignored, each id held once (the latest).
// Adding and removing cost O(1); the sorted order is brought up to date on the first read by
// index after a change (see TKeyedList).
class TnzoHtIDObjectList {
 public:
  TnzoHtIDObjectList() = default;
  ~TnzoHtIDObjectList() { Clear(); }
  TnzoHtIDObjectList(const TnzoHtIDObjectList&) = delete;
  TnzoHtIDObjectList& operator=(const TnzoHtIDObjectList&) = delete;

  // Replaces an entry already held under S (freeing its object when the list owns it).
  void AddObject(const htString& S, TnzoHtIDObject* AObject);
  // Removes S only while its entry still holds AObject (a node leaving the list on
  // destruction must not remove a newer entry of the same id). Does not free AObject.
  void RemoveObject(const htString& S, TnzoHtIDObject* AObject);
  void Clear();
  int Count() const { return FList.Count(); }
  TnzoHtIDObject* GetObject(int Index) const { return FList.Objects(Index); }
  const htString& Strings(int Index) const { return FList.Strings(Index); }
  int IndexOf(const htString& S) const { return FList.IndexOf(S); }
  bool Find(const htString& S, int& Index) const { return FList.Find(S, Index); }
  // The object held under S, or nullptr; does not sort.
  TnzoHtIDObject* ObjectOf(const htString& S) const {
    TnzoHtIDObject* O = nullptr;
    return FList.Lookup(S, O) ? O : nullptr;
  }

 private:
  TKeyedList<TnzoHtIDObject> FList;
};

class TnzoHtFontObjBase;

// The runs of all links of a document, in document order; the runs belong to their sections.
using TnzoHtLinkList = std::vector<TnzoHtFontObjBase*>;

// The link a run of text belongs to.
class TnzoHtUrlTarget {
 public:
  TnzoHtUrlTarget() = default;
  // The link, its target and the link element's attributes (one "NAME=value" line each);
  // empty when the run is not a link.
  const htString& URL() const { return FText ? FText->URL : NoText(); }
  const htString& Target() const { return FText ? FText->Target : NoText(); }
  const htString& Attr() const { return FText ? FText->Attr : NoText(); }
  void SetURL(const htString& S) { SetText(S, Target(), Attr()); }
  void SetTarget(const htString& S) { SetText(URL(), S, Attr()); }
  int ID = 0;
  int Start = -1, Last = -1;
  int TabIndex = 0;

  // Takes the next link number (a process-wide count starting at 10) as ID.
  void Assign(const htString& AnUrl, const htString& ATarget, const htString& AttrText,
              int AStart);
  void Assign(const htString& AnUrl, const htString& ATarget, const TnzoHtAttributeList* L,
              int AStart);
  void Assign(const TnzoHtUrlTarget& UT) { *this = UT; }
  void Clear();
  // Last := ALast, and every run at the end of List that belongs to this link learns it too.
  void SetLast(TnzoHtLinkList& List, int ALast);

 private:
  // Every text run of a link holds a copy of it: the copies share one record of the texts,
  // and runs outside links hold none.
  struct TText {
    htString URL, Target, Attr;
  };
  void SetText(const htString& AnUrl, const htString& ATarget, const htString& AttrText);
  static const htString& NoText() {
    static const htString Empty;
    return Empty;
  }
  std::shared_ptr<const TText> FText;
};

// The part of a text run that the link list and link targets rely on.
class TnzoHtFontObjBase {
 public:
  virtual ~TnzoHtFontObjBase() = default;
  TnzoHtUrlTarget UrlTarget;
  // False only while the run is surely not in its document's link list (the list is entered
  // and left through the run's section, which keeps this), so those checks skip the search.
  bool MayBeInLinkList = false;
};

}  // namespace pagivo
