/*
 * Holds a whole document: its settings, its item tree, and the lists that map source positions,
 * ids and sections. Layout and drawing run through the cell base, with per-pass state reset around
 * them. Inline records gather source positions during building and are turned into document
 * positions on the first query after a change. Pictures come from the cache, the host's handler,
 * files or data links, in an order set in GetTheImage. A copy borrows the original's inline list
 * and has no style, id or position lists, so code that touches those must allow for their absence.
 */
#include "layout/document.h"

#include <algorithm>
#include <numeric>

#include "common/exceptions.h"
#include "common/strings.h"
#include "host/base64.h"
#include "host/data_links.h"
#include "host/md5.h"
#include "layout/replaced.h"
#include "platform/canvas.h"
#include "platform/device.h"
#include "style/browser_sheet.h"
#include "style/length_conv.h"
#include "style/properties.h"
#include "text/url_utils.h"

namespace pagivo {

// The stream is only a marker: GetTheImage compares its address to learn that the host will
// deliver the picture later, and its content is not read there.
TMemoryStream* WaitStream() {
  static TMemoryStream S;
  return &S;
}

TMemoryStream* ErrorStream() {
  static TMemoryStream S;
  return &S;
}

// ---- inline list ----------------------------------------------------------------------------

void TInlineList::Convert() {
  // Both ends of every record, sorted by source position, answered in one walk over the
  // document; a record whose element was never closed ends where the document ends.
  const int N = Count();
  // Record 3 owns slots 6 (start) and 7 (end), so after sorting, slot / 2 finds the record again
  // and slot % 2 tells which end was answered.
  std::vector<std::pair<int, int>> Keys;  // (source position, slot: 2 * record + end?)
  Keys.reserve(static_cast<size_t>(N) * 2);
  for (int I = 0; I < N; ++I) {
    Keys.emplace_back(FItems[I]->StartBDoc, 2 * I);
    if (FItems[I]->EndBDoc != InlineEndNone) Keys.emplace_back(FItems[I]->EndBDoc, 2 * I + 1);
  }
  std::sort(Keys.begin(), Keys.end());
  TDocPosRequests R;
  R.SourcePos.reserve(Keys.size());
  for (auto& K : Keys) R.SourcePos.push_back(K.first);
  R.Result.assign(Keys.size(), -1);
  // Answers come back in the order of the sorted keys; an entry still at -1 was not found and
  // falls back to the document's end below.
  if (Owner) Owner->FindDocPositions(R);
  const int DocEnd = Owner ? Owner->Len : 0;
  // Presetting the end matters for unclosed elements, which put no end key in the list and so are
  // not reached by the next loop.
  for (int I = 0; I < N; ++I) FItems[I]->EndB = DocEnd;
  for (size_t K = 0; K < Keys.size(); ++K) {
    int D = R.Result[K] >= 0 ? R.Result[K] : DocEnd;
    ThtInlineRec& Rec = *FItems[Keys[K].second / 2];
    if (Keys[K].second % 2 == 0)
      Rec.StartB = D;
    else
      Rec.EndB = D;
  }
  // With both ends at 12 the range becomes 11 to 12. This has to follow the loop above, since the
  // two ends of a record are filled in separately.
  for (auto& Rec : FItems)
    if (Rec->StartB == Rec->EndB) --Rec->StartB;  // an empty element still gets one position
  NeedsConverting = false;
}

// The first query after a change pays for converting the whole list; later ones just read it. An
// index outside the list gives 99999999 instead of failing.
int TInlineList::GetStartB(int I) {
  if (NeedsConverting) Convert();
  if (I < 0 || I >= Count()) return 99999999;
  return FItems[I]->StartB;
}

int TInlineList::GetEndB(int I) {
  if (NeedsConverting) Convert();
  if (I < 0 || I >= Count()) return 99999999;
  return FItems[I]->EndB;
}

// ---- construction ---------------------------------------------------------------------------

TnzoHtDocument::TnzoHtDocument(TnzoPagivoBase* Owner)
    : TnzoHtCell(this, nullptr), FServices(ImageServices()) {
  IDNameList = std::make_unique<TnzoHtIDObjectList>();
  MissingImages = std::make_unique<TStringListT<TnzoHtDocument>>(false, false, false);
  LinkList = std::make_unique<TnzoHtLinkList>();
  DrawList = std::make_unique<TnzoHtDrawList>();
  PositionList = std::make_unique<std::vector<TnzoHtSectionBase*>>();
  // The document owns the list through FOwnInlineList but uses it through InlineList, because a
  // copy points InlineList at its source's list and owns none.
  FOwnInlineList = std::make_unique<TInlineList>(this);
  InlineList = FOwnInlineList.get();
  TheOwner = Owner;
  Styles = std::make_unique<TnzoHtmlStyleList>(&FStyleReceiver);
  // The stack is given a pointer to Styles, so Styles must be created first.
  FPropStack = std::make_unique<TnzoHtmlPropStack>(Styles.get(), &FStyleReceiver);
}

TnzoHtDocument::TnzoHtDocument(const TnzoHtDocument& T)
    : TnzoHtCell(this, nullptr), FServices(T.FServices) {
  ImageCache = T.ImageCache;
  // The list is shared, not duplicated, so the source document must outlive this copy.
  InlineList = T.InlineList;
  IsCopy = true;
  ShowImages = T.ShowImages;
  YOff = T.YOff;
  NoPartialLine = T.NoPartialLine;
  LinkVisitedColor = T.LinkVisitedColor;
  LinkActiveColor = T.LinkActiveColor;
  HotSpotColor = T.HotSpotColor;
  PrintTableBackground = T.PrintTableBackground;
  PrintBackground = T.PrintBackground;
  PrintMonoBlack = T.PrintMonoBlack;
  TheOwner = T.TheOwner;
  GetImage = T.GetImage;
  GottenImage = T.GottenImage;
  OnExpandName = T.OnExpandName;
  BackGround = T.BackGround;
  PreFontName = T.PreFontName;
  FFontSettings = T.FFontSettings;
  FLayoutMode = T.FLayoutMode;
  FCompatMode = T.FCompatMode;
  LinksActive = T.LinksActive;
  ShowDummyCaret = T.ShowDummyCaret;
  LinkDrawnEvent = T.LinkDrawnEvent;
  if (!LinkDrawnEvent && TheOwner) LinkDrawnEvent = TheOwner->LinkDrawnHandler();
  ScriptEvent = T.ScriptEvent;
  LinkPage = T.LinkPage;
  BandSearch = T.BandSearch;
  MissingImages = std::make_unique<TStringListT<TnzoHtDocument>>(false, false, false);
  DrawList = std::make_unique<TnzoHtDrawList>();
  // The items are copied last, when the settings and lists of this document that they may reach
  // through it are in place.
  CopyItems(T);
}

TnzoHtDocument::~TnzoHtDocument() {
  // The items first: they leave the id and link lists while those still exist.
  TnzoHtCell::Clear();
}

void TnzoHtDocument::SetServices(std::shared_ptr<TDocumentServices> S) {
  // A null argument restores the shared ImageServices() rather than leaving the document without
  // services.
  FServices = S ? std::move(S) : ImageServices();
}

// ---- clearing and layout --------------------------------------------------------------------

void TnzoHtDocument::Clear() {
  // A copy must not empty the inline list it borrows, and its id and position lists were never
  // created, so these calls are for originals only.
  if (!IsCopy) {
    IDNameList->Clear();
    PositionList->clear();
    InlineList->Clear();
  }
  BackgroundImage = nullptr;
  BackgroundImageName.clear();
  BackgroundImageLoaded = false;
  MissingImages->Clear();
  if (LinkList) LinkList->clear();
  if (!IsCopy && Styles) Styles->Clear();
  // Since the mode falls back to no quirks here, SetCompatMode has to be called after Clear, not
  // before it.
  if (!IsCopy) FCompatMode = cmNoQuirks;
  TnzoHtCell::Clear();
}

void TnzoHtDocument::SetCompatMode(ThtCompatMode Mode) {
  FCompatMode = Mode;
  if (Styles && Rules().Quirks) AddQuirksSheet(*Styles);
  InlineList->NeedsConverting = true;
}

int TnzoHtDocument::DoLogic(TCanvas* Canvas, int Y, int Width, int AHeight, int BlHt,
                            int& ScrollWidth, int& Curs, int ARemainHeight) {
  ++CycleNumber;
  static thread_local uint64_t Serial = 0;
  // The counter is shared by all documents laid out on this thread, so a document and its copy get
  // different serials there, while CycleNumber counts the passes of one document.
  LayoutSerial = ++Serial;
  TableNestLevel = 0;
  InLogic2 = false;
  if (Canvas) {
    // Justification is state of the device context; spacing left over from earlier text output
    // would otherwise widen the measured text.
    SetTextJustification(Canvas->Handle(), 0, 0);
    SetFractionalAdvances(Canvas->Handle(), Rules().BrowserFontMetrics);
  }
  InlineList->NeedsConverting = true;
  int H = TnzoHtCell::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs, ARemainHeight);
  // The list is filled by the first layout after a Clear and kept by later ones. IsCopy must be
  // tested first, as a copy's PositionList is null.
  if (!IsCopy && PositionList->empty()) AddSectionsToList();
  return H;
}

int TnzoHtDocument::Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y,
                         int XRef, int YRef) {
  FirstPageItem = true;
  TableNestLevel = 0;
  // Text is output with the advances it was measured with.
  if (Canvas) SetFractionalAdvances(Canvas->Handle(), Rules().BrowserFontMetrics);
  // Every surface here has 24 bits per pixel: no palette to select.
  DrawList->Clear();
  int R = TnzoHtCell::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
  // Images queued while the cell was drawing are painted now, after it, and so lie over its
  // output. The list is emptied again so that none carries over to the next pass.
  if (DrawList->Count() > 0) {
    DrawList->DrawImages();
    DrawList->Clear();
    FPrinted = true;
  }
  return R;
}

int TnzoHtDocument::FindDocPos(int SourcePos, bool Prev) {
  int R = TnzoHtCell::FindDocPos(SourcePos, Prev);
  // A source position that the cell can't place maps to the end of the document, so callers get no
  // negative result from here.
  return R < 0 ? Len : R;
}

TRect TnzoHtDocument::ViewPort() const {
  return TheOwner ? Rect(0, 0, TheOwner->Width, TheOwner->Height) : Rect(0, 0, 150, 150);
}

// ---- settings and background ----------------------------------------------------------------

void TnzoHtDocument::SetFonts(const htString& Name, const htString& PreName, double ASize,
                              TColor AColor, TColor AHotSpot, TColor AVisitedColor,
                              TColor AActiveColor, TColor ABackground, bool LnksActive,
                              bool LinkUnderLine, int ACodePage, Byte ACharSet, int MarginHeight,
                              int MarginWidth) {
  // The full set is kept because copies take it over, while the style list it also feeds exists
  // only in an original.
  FFontSettings = ThtFontSettings{Name,          PreName,      ASize,        AColor,
                                  AHotSpot,      AVisitedColor, AActiveColor, ABackground,
                                  LnksActive,    LinkUnderLine, ACodePage,    ACharSet,
                                  MarginHeight,  MarginWidth};
  if (Styles)
    Styles->Initialize(Name, PreName, ASize, AColor, AHotSpot, AVisitedColor, AActiveColor,
                       LinkUnderLine, ACodePage, ACharSet, MarginHeight, MarginWidth);
  SetFontConvBase(ASize);
  PreFontName = PreName;
  HotSpotColor = AHotSpot;
  LinkVisitedColor = AVisitedColor;
  LinkActiveColor = AActiveColor;
  LinksActive = LnksActive;
  SetBackground(ABackground);
}

void TnzoHtDocument::SetLayoutMode(ThtLayoutMode Mode) {
  // Setting the same mode again returns early and leaves the converted inline positions valid.
  if (Mode == FLayoutMode) return;
  FLayoutMode = Mode;
  if (Styles) Styles->LayoutMode = Mode;
  InlineList->NeedsConverting = true;
}

void TnzoHtDocument::SetBackground(TColor ABackground) {
  BackGround = ABackground;
  if (OnBackgroundChange) OnBackgroundChange();
}

void TnzoHtDocument::SetBackgroundImage(const htString& Name, const PtPositionRec& APrec) {
  BackgroundImage = nullptr;
  BackgroundImageName = Name;
  // Only the name is stored here; resetting the flag makes the next GetBackgroundImage do a full
  // load for it.
  BackgroundImageLoaded = false;
  BackgroundImagePosition = APrec;
}

void TnzoHtDocument::GetBackgroundImage() {
  htString Name = htTrim(BackgroundImageName);
  if (!ShowImages || Name.empty() || BackgroundImage) return;
  // After one attempt the host is not asked again: later calls only look in the cache, which is
  // how a delayed picture turns up once it has been stored under this name.
  if (BackgroundImageLoaded) {
    int I;
    if (ImageCache && ImageCache->IsFound(Name, I)) BackgroundImage = ImageCache->GetImage(I);
    return;
  }
  ThtImageTransparency Tr = itrNone;
  htString Src = Name;
  // Without a GetImage handler the owner expands the name. With one, only OnExpandName may change
  // it, and lacking that the handler gets the name as written.
  if (!GetImage) {
    if (TheOwner) Src = TheOwner->HtmlExpandFilename(Src, htString());
  } else if (OnExpandName) {
    OnExpandName(TheOwner, Name, Src);
  }
  bool FromCache = false, Delay = false;
  BackgroundImage = GetTheImage(Src, Tr, FromCache, Delay);
  // Recorded under the name as written, trimmed, which is also the name the cache lookup above
  // uses.
  if (Delay) MissingImages->AddObject(Name, this);
  BackgroundImageLoaded = true;
}

// ---- images ---------------------------------------------------------------------------------


TnzoHtImage* TnzoHtDocument::LoadImageFromSource(const htString& BMName,
                                                 ThtImageTransparency& Transparent) {
  if (!TheOwner) return nullptr;
  const TResourcePolicy& Policy = TheOwner->ResourcePolicy();
  htString Name = TheOwner->HtmlExpandFilename(BMName, htString());
  htString Scheme, Specific;
  SplitScheme(Name, Scheme, Specific);
  if (Scheme == u"res") {
    // Only resources the engine registered; none of them is a picture yet.
    if (!Policy.MayOpenResource(Name)) return nullptr;
    return nullptr;
  }
  // Only plain names and file: names go on to be read; other schemes are left to
  // LoadImageFromDataLink, which GetTheImage tries next.
  if (!Scheme.empty() && Scheme != u"file") return nullptr;
  std::string Bytes;
  // A file: name is turned into a path first, while a name without a scheme is passed on
  // unchanged. The policy does the reading, so its refusal and a failed read both end in null.
  if (!Policy.ReadFile(Scheme.empty() ? Name : HTMLToPath(Name), Bytes)) return nullptr;
  TMemoryStream S(std::move(Bytes));
  try {
    return LoadImageFromStream(&S, Transparent).release();
  } catch (const Exception&) {
    return nullptr;
  }
}

TnzoHtImage* TnzoHtDocument::LoadImageFromDataLink(const htString& BMName,
                                                   ThtImageTransparency& Transparent) {
  if (!TheOwner) return nullptr;
  try {
    htString Name = TheOwner->HtmlExpandFilename(BMName, htString());
    // Only schemes the host allowed reach its protocols.
    if (Name.empty() || !TheOwner->ResourcePolicy().MayUseLink(Name)) return nullptr;
    TnzoDataProtocol* Protocol = nzoDataProtocols().GetProtocol(Name);
    if (!Protocol) return nullptr;
    TMemoryStream S;
    if (!Protocol->LoadStream(Name, S)) return nullptr;
    // Loading leaves the position wherever the protocol stopped writing, so it is rewound for the
    // decoder to start at the first byte.
    S.SetPosition(0);
    return LoadImageFromStream(&S, Transparent).release();
  } catch (...) {
    // Whatever a protocol throws ends here as null, so a failing one costs just this picture.
    return nullptr;
  }
}

// Tries the cache first, then either decodes an inline data picture or asks the host, the shared
// files, the plain file and the data link in turn. Delay is set only when the host answers with
// WaitStream().
TnzoHtImage* TnzoHtDocument::GetTheImage(const htString& BMName,
                                         ThtImageTransparency& Transparent, bool& FromCache,
                                         bool& Delay) {
  FromCache = false;
  Delay = false;
  if (BMName.empty()) return nullptr;
  htString Name = htTrim(BMName);
  htString Key = Name;
  const bool IsDataUrl = Name.compare(0, 11, u"data:image/") == 0;
  // The digest stands in for the whole URL as the cache key, so a long inline picture doesn't
  // become an equally long key.
  if (IsDataUrl) Key = nzMD5String(Name);

  TnzoHtImage* Result = nullptr;
  int I;
  if (ImageCache && ImageCache->IsFound(Key, I)) {
    Result = ImageCache->GetImage(I);
    FromCache = true;
  } else {
    std::unique_ptr<TnzoHtImage> Img;
    if (IsDataUrl) {
      int P = htPos(u";base64,", Name);
      if (P > 10) {
        // The marker has eight characters, so P + 8 is where the payload starts. Escaped line
        // feeds are turned back into real ones before decoding.
        htString Payload = StringReplaceAll(CopyFrom(Name, P + 8), u"%0A", u"\n");
        std::string Bytes = nzBase64Decode(htTrim(Payload));
        if (ImageCache) {
          Img = ImageCache->SharedPicture(Bytes, Transparent);  // equal pictures decode once
        } else {
          TMemoryStream S(std::move(Bytes));
          try {
            Img = LoadImageFromStream(&S, Transparent);
          } catch (const Exception&) {
          }
        }
        if (Img) Img->SetIsInternal(true);
      }
    } else {
      if (GetImage) {
        TStream* Stream = nullptr;
        GetImage(TheOwner, BMName, Stream);
        // A wait answer stops the search. Null, ErrorStream() or a stream that fails to decode
        // does not: Img stays empty and the loaders below get their turn.
        if (Stream == WaitStream()) {
          Delay = true;
        } else if (Stream && Stream != ErrorStream()) {
          try {
            Img = LoadImageFromStream(Stream, Transparent);
          } catch (const Exception&) {
          }
          // Called even when decoding failed, so the host hears about each real stream it handed
          // over and can finish with it.
          if (GottenImage) GottenImage(TheOwner, BMName, Stream);
        }
      }
      if (!Img && !Delay && TheOwner && ImageCache) {
        // Every spelling of one file's name, and every file of the same bytes, shares one
        // decoded picture.
        const TResourcePolicy& Policy = TheOwner->ResourcePolicy();
        htString C = CanonicalImageKey(TheOwner->HtmlExpandFilename(BMName, htString()), Policy);
        if (!C.empty())
          Img = ImageCache->SharedFilePicture(
              C, [&](std::string& Bytes) { return Policy.ReadFile(C.substr(5), Bytes); }, Transparent);
      }
      // Each fallback runs only while there is no picture and no delay, so the first source that
      // succeeds wins.
      if (!Img && !Delay) Img.reset(LoadImageFromSource(BMName, Transparent));
      if (!Img && !Delay) Img.reset(LoadImageFromDataLink(BMName, Transparent));
    }
    if (Img) {
      // The pointer is taken before release() hands the picture to the cache. Without a cache Img
      // keeps ownership and deletes the picture at the end of this block, so Result must not
      // survive.
      Result = Img.get();
      // Nowhere to keep it, or past the document's picture budget: shown as broken.
      if (!ImageCache || ImageCache->AddObject(Key, Img.release()) < 0) Result = nullptr;
    }
  }
  // A found picture gains one reference per call, whether it came from the cache or was just
  // loaded.
  if (Result) Result->AddRef();
  return Result;
}

// ---- lists ----------------------------------------------------------------------------------

TnzoHtSectionBase* TnzoHtDocument::FindSectionAtPosition(int Pos, int& TopPos, int& Index) {
  // Walks back from the end to the last section starting at or above Pos: with tops 0, 120 and
  // 300, position 200 gives index 1. This relies on the list running down the page. If none
  // qualifies, TopPos and Index stay untouched.
  for (int I = static_cast<int>(PositionList->size()) - 1; I >= 0; --I) {
    TnzoHtSectionBase* S = (*PositionList)[I];
    if (S->YPosition() <= Pos) {
      TopPos = S->YPosition();
      Index = I;
      return S;
    }
  }
  return nullptr;
}

int TnzoHtDocument::AddChPosObjectToIDNameList(const htString& S, int Pos) {
  if (!IDNameList) return -1;
  IDNameList->AddObject(S, new TnzoHtChPosObj(this, Pos));
  // This is the number of entries after adding, not the index of the new one; a copy, having no id
  // list, returns -1.
  return IDNameList->Count();
}

void TnzoHtDocument::AddSectionsToPositionList(TnzoHtSectionBase* Sections) {
  if (PositionList && Sections) PositionList->push_back(Sections);
}

void TnzoHtDocument::ProcessInlines(int SIndex, TnzoHtProperties* Prop, bool Start) {
  if (!Prop) return;
  // For an end tag the margins stay zero, as the closing branch of the overload doesn't use them.
  ThtMarginArray M{};
  if (Start) {
    ThtVMarginArray VM;
    Prop->GetVMarginArray(VM);
    // The colours, styles, paddings and background first: the inline conversion leaves
    // them alone, and the box is painted from them.
    int AutoCount = 0;
    ConvMargArray(VM, 200, 200, Prop->EmSize(), Prop->ExSize(), 0, AutoCount, M);
    ConvInlineMargArray(VM, 200, 200, Prop->EmSize(), Prop->ExSize(), 0, M);
  }
  ProcessInlines(SIndex, Prop->ID, M, Start);
}

void TnzoHtDocument::ProcessInlines(int SIndex, int PropID, const ThtMarginArray& MargArray,
                                    bool Start) {
  if (Start) {
    ThtInlineRec* R = InlineList->Add();
    R->StartBDoc = SIndex;
    R->IDB = PropID;
    // A placeholder until Convert writes the real end.
    R->EndB = 999999;
    R->MargArray = MargArray;
  } else {
    // Searching from the newest record closes the most recent one with this ID: with IDs 4, 7, 4
    // an end for 4 goes to the third. An end without a matching record changes none.
    for (int I = InlineList->Count() - 1; I >= 0; --I)
      if (InlineList->Items(I).IDB == PropID) {
        InlineList->Items(I).EndBDoc = SIndex;
        break;
      }
  }
  InlineList->NeedsConverting = true;
}

}  // namespace pagivo
