// The document root: the top-level cell of a laid-out document plus everything the whole
// document shares while it is parsed, laid out and painted (lists, background, image lookup,
// the settings handed down by the viewer).
//
// The viewer keeps one master document; every measurement and painting works on a light copy
// (the copy constructor) that shares the master's image cache and inline list and has its own
// copies of the items. Only the master keeps the id, link and position lists.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/colors.h"
#include "common/layout_mode.h"
#include "common/streams.h"
#include "common/string_list.h"
#include "layout/node_base.h"
#include "layout/viewer_base.h"
#include "markup/html_events.h"
#include "resources/image_cache.h"
#include "style/property_index.h"
#include "style/style_list.h"
#include "style/style_types.h"

namespace pagivo {

class TCanvas;
class TnzoHtBlock;
class TnzoHtDocument;
class TnzoHtFloatingObj;

// Source of images: may set Stream to a stream it keeps; WaitStream() means "later",
// ErrorStream() or nothing means "not from here".
using TGetImageEvent =
    std::function<void(TnzoPagivoBase* Sender, const htString& SRC, TStream*& Stream)>;
using TExpandNameEvent =
    std::function<void(TnzoPagivoBase* Sender, const htString& SRC, htString& Result)>;
using TNotifyEvent = std::function<void()>;

// Marker streams a GetImage handler hands back (never read).
TMemoryStream* WaitStream();
TMemoryStream* ErrorStream();

// What layout asks of the image code: the background images of blocks. A document holds one
// (ImageServices() from replaced.h unless it is given another) and its copies share it.
class TDocumentServices {
 public:
  virtual ~TDocumentServices() = default;
  // The background image object of a block whose cell is Cell; nullptr for none.
  virtual std::unique_ptr<TnzoHtFloatingObj> MakeBackgroundImage(TnzoHtCellBasic* Cell,
                                                                 const htString& URL) = 0;
  // Sizes Block's BGImage after layout; false drops it (it failed to load).
  virtual bool SizeBackgroundImage(TnzoHtBlock& Block, TCanvas* Canvas) = 0;
  // Paints Block's background image over the visible part Visible of its padding box PadBox;
  // false when nothing was painted (the colour fill is used instead).
  virtual bool PaintBackgroundImage(TnzoHtBlock& Block, TCanvas* Canvas, const TRect& PadBox,
                                    const TRect& Visible, TColor Background) = 0;
};

// The id object of a bare character position (a named anchor).
class TnzoHtChPosObj : public TnzoHtIDObject {
 public:
  TnzoHtChPosObj(TnzoHtDocument* ADocument, int APos) : FDocument(ADocument), FChPos(APos) {}
  int GetYPosition() override { return 0; }
  bool FreeMe() override { return true; }
  int ChPos() const { return FChPos; }
  void SetChPos(int V) { FChPos = V; }
  TnzoHtDocument* Document() const { return FDocument; }

 private:
  TnzoHtDocument* FDocument;
  int FChPos;
};

// The end source position of an inline box whose element was never closed explicitly; it
// converts to the end of the document.
constexpr int InlineEndNone = -1;

// The box of an inline element with borders, padding or background.
struct ThtInlineRec {
  int StartB = 0, EndB = 999999;  // display positions
  int IDB = 0;                    // the element's property-set id
  int StartBDoc = 0;              // source positions
  int EndBDoc = InlineEndNone;
  ThtMarginArray MargArray{};  // converted margins, padding and borders
};

class TInlineList {
 public:
  explicit TInlineList(TnzoHtDocument* AOwner) : Owner(AOwner) {}
  void Clear() {
    FItems.clear();
    NeedsConverting = true;
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  ThtInlineRec& Items(int I) { return *FItems[I]; }
  ThtInlineRec* Add() {
    FItems.push_back(std::make_unique<ThtInlineRec>());
    return FItems.back().get();
  }
  // Display positions of record I (99999999 outside the list); converts first when needed.
  int GetStartB(int I);
  int GetEndB(int I);

  bool NeedsConverting = true;
  TnzoHtDocument* Owner;

 private:
  void Convert();
  std::vector<std::unique_ptr<ThtInlineRec>> FItems;
};

// The font and colour settings the viewer hands down (kept for the style list).
struct ThtFontSettings {
  htString Name, PreName;
  double Size = 12;
  TColor Color = clBlack, HotSpot = clBlue, VisitedColor = clPurple, ActiveColor = clBlue,
         Background = clWhite;
  bool LinksActive = false, LinkUnderLine = true;
  int CodePage = 0;
  Byte CharSet = 1;
  int MarginHeight = 5, MarginWidth = 10;
};

class TnzoHtDocument : public TnzoHtCell {
 public:
  explicit TnzoHtDocument(TnzoPagivoBase* Owner);
  // A copy for one measurement or painting.
  explicit TnzoHtDocument(const TnzoHtDocument& T);
  ~TnzoHtDocument() override;
  TnzoHtDocument& operator=(const TnzoHtDocument&) = delete;

  void Clear() override;
  int DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt, int& ScrollWidth,
              int& Curs, int ARemainHeight) override;
  int Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y, int XRef,
           int YRef) override;
  // The display position of a source position; the document's length when none.
  int FindDocPos(int SourcePos, bool Prev) override;

  void SetFonts(const htString& Name, const htString& PreName, double ASize, TColor AColor,
                TColor AHotSpot, TColor AVisitedColor, TColor AActiveColor, TColor ABackground,
                bool LnksActive, bool LinkUnderLine, int ACodePage, Byte ACharSet,
                int MarginHeight, int MarginWidth);
  void SetBackground(TColor ABackground);
  void SetBackgroundImage(const htString& Name, const PtPositionRec& APrec);
  void GetBackgroundImage();

  // Finds or loads an image and returns it with one more use counted, or nullptr. Delay is
  // set when the GetImage handler promises it for later.
  TnzoHtImage* GetTheImage(const htString& BMName, ThtImageTransparency& Transparent,
                           bool& FromCache, bool& Delay);

  TnzoHtSectionBase* FindSectionAtPosition(int Pos, int& TopPos, int& Index);
  // Files a source position under the id or name S (the latest wins); returns how many ids
  // the list holds then, or -1 when this document has no id list (a copy).
  int AddChPosObjectToIDNameList(const htString& S, int Pos);
  void AddSectionsToPositionList(TnzoHtSectionBase* Sections);

  // An inline element with borders, padding or background starts (Start) or ends at source
  // position SIndex; Prop is its computed property set.
  void ProcessInlines(int SIndex, TnzoHtProperties* Prop, bool Start);
  // The same with the set's id and converted margins given.
  void ProcessInlines(int SIndex, int PropID, const ThtMarginArray& MargArray, bool Start);

  void SetYOffset(int Y) { YOff = Y; }
  void SetPrinted(bool V) { FPrinted = V; }
  bool Printed() const { return FPrinted; }
  TRect ViewPort() const;
  bool NoBreak() const { return FNoBreak; }
  void SetNoBreak(bool V) { FNoBreak = V; }
  const ThtFontSettings& FontSettings() const { return FFontSettings; }
  // The layout mode: the default style sheet and cascade of the next load, and the margin,
  // table and text rules of every layout. Changing it makes the laid-out state stale.
  ThtLayoutMode LayoutMode() const { return FLayoutMode; }
  const ThtLayoutRules& Rules() const { return LayoutRules(FLayoutMode, FCompatMode); }
  void SetLayoutMode(ThtLayoutMode Mode);
  // The compatibility mode of the loaded document's doctype, set by the HTML reader before
  // it reads the document (in the standards layout mode quirks mode adds its style sheet).
  ThtCompatMode CompatMode() const { return FCompatMode; }
  void SetCompatMode(ThtCompatMode Mode);
  // What layout asks of the image code (never null; see TDocumentServices).
  TDocumentServices& Services() const { return *FServices; }
  // Puts S in place of the services (nullptr: the image code's again).
  void SetServices(std::shared_ptr<TDocumentServices> S);

  // ---- settings: set by the viewer before a load, a layout or a painting; a copy takes
  // them from its master ----
  bool ShowImages = false;
  bool NoPartialLine = false;
  TColor LinkVisitedColor = clPurple, LinkActiveColor = clBlue, HotSpotColor = clBlue;
  bool PrintTableBackground = false, PrintBackground = false, PrintMonoBlack = false;
  TnzoPagivoBase* TheOwner = nullptr;
  TGetImageEvent GetImage;
  TGetImageEvent GottenImage;
  TExpandNameEvent OnExpandName;
  TNotifyEvent OnBackgroundChange;  // not copied
  TColor BackGround = clWhite;
  htString PreFontName;
  TScriptEvent ScriptEvent;
  TLinkDrawnEvent LinkDrawnEvent;
  int LinkPage = 0;  // the page number link reports carry
  bool LinksActive = false, ShowDummyCaret = false;
  // Painting visits only the children that can reach the band (off: every child, as a check).
  bool BandSearch = true;
  TnzoHtImageCache* ImageCache = nullptr;

  // ---- painting: the state of the band being painted ----
  int YOff = 0;          // the document row at the top of the band
  bool FPrinted = false;  // something was painted (Printed())
  bool NoOutput = false;  // walk the band without painting (nothing sets it at present)
  bool FirstPageItem = false;
  std::unique_ptr<TnzoHtDrawList> DrawList;  // images painted after the text of the band

  // ---- layout: the state of the layout pass under way ----
  int CycleNumber = 0;
  // Unique to each layout of any document in the process (memos of one layout check it).
  uint64_t LayoutSerial = 0;
  int* FirstLineHtPtr = nullptr;  // the list item waiting for its first line's baseline
  // An inside list marker's width, waiting for the first text line laid out after it (which
  // starts that much further right and clears it), and where that line's marker stands.
  int FirstLineMarkerIndent = 0;
  int FirstLineMarkerX = 0;
  bool InLogic2 = false;          // tables: the second pass over the rows is under way
  int TableNestLevel = 0;         // tables entered (painting counts them too)

  // ---- the tree: built with the document and read by layout and painting; a copy shares
  // the master's inline list and has its own missing-image and draw lists, no other lists ----
  bool IsCopy = false;
  TnzoHtImage* BackgroundImage = nullptr;  // owned by the image cache
  PtPositionRec BackgroundImagePosition;
  htString BackgroundImageName;
  bool BackgroundImageLoaded = false;
  std::unique_ptr<TStringListT<TnzoHtDocument>> MissingImages;  // name -> the asker (not owned)
  std::unique_ptr<TnzoHtLinkList> LinkList;                      // master only
  std::unique_ptr<TnzoHtIDObjectList> IDNameList;                // master only
  std::unique_ptr<std::vector<TnzoHtSectionBase*>> PositionList;  // master only
  int SectionCount = 0;
  TInlineList* InlineList = nullptr;  // owned by the master, shared by copies
  std::unique_ptr<TnzoHtmlStyleList> Styles;     // master only
  std::unique_ptr<TnzoHtmlPropStack> FPropStack;  // master only
  TnzoHtmlPropStack* PropStack() const { return FPropStack.get(); }
  bool FNoBreak = false;  // the tree builder's no-wrap state, read by new sections

 private:
  // What the style list and the property stack report to the document.
  class TStyleReceiver : public ThtStyleDocument {
   public:
    explicit TStyleReceiver(TnzoHtDocument* D) : Doc(D) {}
    void SetLinksActive(bool Value) override { Doc->LinksActive = Value; }
    void ProcessInlines(int SIndex, TnzoHtProperties* Prop, bool Start) override {
      Doc->ProcessInlines(SIndex, Prop, Start);
    }
    TnzoHtDocument* Doc;
  };
  TStyleReceiver FStyleReceiver{this};
  std::unique_ptr<TInlineList> FOwnInlineList;
  ThtFontSettings FFontSettings;
  ThtLayoutMode FLayoutMode = lmDescribed;
  ThtCompatMode FCompatMode = cmNoQuirks;
  std::shared_ptr<TDocumentServices> FServices;
  // Reads an image from a file or a program resource, through the resource policy.
  TnzoHtImage* LoadImageFromSource(const htString& BMName, ThtImageTransparency& Transparent);
  // Asks the host's data-link protocols, for schemes the resource policy allows.
  TnzoHtImage* LoadImageFromDataLink(const htString& BMName, ThtImageTransparency& Transparent);
};

}  // namespace pagivo
