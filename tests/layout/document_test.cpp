/*
 * Exercises the document object without real markup: fetching pictures, the list of ids, turning
 * source positions into document positions, inline boxes, copying and painting. A small section
 * type with a known source range and a fixed height replaces real content, so expected positions
 * can be worked out by hand. Tests about positions first add sections, then run DoLogic, which
 * hands each section its place, and only then ask for results. Picture tests go through one owner
 * and one cache, which the document holds by pointer.
 */
#include "layout/document.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/strings.h"
#include "host/data_links.h"
#include "host/md5.h"
#include "platform/bitmap.h"
#include "style/properties.h"

using namespace pagivo;

namespace {

const std::string kSite = std::string(PAGIVO_TEST_DATA) + "/engine/site";
// A 4 x 4 green PNG.
const char16_t* kGreenPng =
    u"iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAD0lEQVR4nGNgOMGAQMRxAEVDDIH5SLQMAAAAAElFTkSuQmCC";

// Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
// cannot be opened gives an empty string, not an error, so a missing fixture shows up as a failed
// picture.
std::string ReadFile(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

// An owner that resolves names inside the fixture folder and allows that folder.
struct TTestOwner : TnzoPagivoBase {
  TTestOwner() { FResourcePolicy.SetDocumentFolder(kSite); }
  void Load(const htString&) override {}
  htString HtmlExpandFilename(const htString& Filename, const htString&) override {
    // A name with a colon, such as a data URL or "pics:green", or with a leading slash comes back
    // as it stands. Anything else is taken as relative: "img/green.png" becomes kSite +
    // "/img/green.png".
    if (Filename.find(u':') != htString::npos || Filename.compare(0, 1, u"/") == 0)
      return Filename;
    return Utf8ToHt(kSite + "/") + Filename;
  }
};

// Owner and Cache are declared before Doc because Doc keeps pointers to both: members are
// destroyed in reverse order, so the document goes first.
struct DocumentTest : ::testing::Test {
  TTestOwner Owner;
  TnzoHtImageCache Cache;
  TnzoHtDocument Doc{&Owner};
  DocumentTest() {
    Doc.ImageCache = &Cache;
    Doc.ShowImages = true;
  }
  TnzoHtImage* Get(const htString& Name, bool& FromCache, bool& Delay) {
    ThtImageTransparency Tr = itrNone;
    return Doc.GetTheImage(Name, Tr, FromCache, Delay);
  }
  TnzoHtImage* Get(const htString& Name) {
    bool F, D;
    return Get(Name, F, D);
  }
};

// An item covering the source positions [Src, Src + Len): position p shows at
// StartCurs + (p - Src). Counts the questions it is asked.
struct TSourceSection : TnzoHtSectionBase {
  // Shared by all sections of all tests, so a test that measures it must set it to zero first.
  static inline int Questions = 0;
  int Src, Count;
  TSourceSection(TnzoHtCellBasic* P, int ASrc, int ALen, const htString& Id = htString())
      : TnzoHtSectionBase(P, Id), Src(ASrc), Count(ALen) {}
  TSourceSection(TnzoHtCellBasic* P, const TSourceSection& S)
      : TnzoHtSectionBase(P, S), Src(S.Src), Count(S.Count) {}
  // Copying a document goes through here for its items, with P as the new parent.
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* P) const override {
    return std::make_unique<TSourceSection>(P, *this);
  }
  // Takes the place given by Curs and Y and moves Curs on by Count, so sections follow each other
  // without gaps in the document even when their source ranges have gaps. The canvas is not
  // touched, which is why the tests can lay out with a null one.
  int DrawLogic1(TCanvas* C, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                 TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs, int R) override {
    StartCurs = Curs;
    Len = Count;
    Curs += Count;
    YDraw = ContentTop = DrawTop = Y;
    SectionHeight = 10;
    ContentBot = DrawBot = Y + 10;
    return 10;
  }
  // Works only after DrawLogic1 has set StartCurs. A position at or past the end gives -1, so the
  // search can go on to the next section; one before Src is raised to the section's start. With
  // Src 100, Count 50 and StartCurs 50, position 130 gives 80, 90 gives 50 and 150 gives -1.
  int FindDocPos(int SourcePos, bool Prev) override {
    ++Questions;
    if (SourcePos >= Src + Count) return -1;
    return StartCurs + std::max(0, SourcePos - Src);
  }
};

}  // namespace

// ---- images ---------------------------------------------------------------------------------

TEST_F(DocumentTest, TheSameDataUrlIsDecodedOnce) {
  htString Url = u"data:image/png;base64," + htString(kGreenPng);
  // Both start as true, so the checks below prove that the call writes them.
  bool FromCache = true, Delay = true;
  TnzoHtImage* A = Get(Url, FromCache, Delay);
  ASSERT_TRUE(A);
  EXPECT_FALSE(FromCache);
  EXPECT_FALSE(Delay);
  EXPECT_EQ(A->Width(), 4);
  EXPECT_TRUE(A->IsInternal());
  // The blanks around the URL must be trimmed before the lookup, or the same picture would be
  // decoded and filed a second time.
  TnzoHtImage* B = Get(u"  " + Url + u"  ", FromCache, Delay);
  EXPECT_EQ(B, A);
  EXPECT_TRUE(FromCache);
  EXPECT_EQ(Cache.Count(), 1);
  // Filed under the digest of the URL text.
  int I;
  EXPECT_TRUE(Cache.IsFound(nzMD5String(Url), I));
  // Two calls of Get, two references, although both returned the same object.
  EXPECT_EQ(A->RefCount(), 2);
}

TEST_F(DocumentTest, DataUrlForms) {
  htString Payload = kGreenPng;
  struct Case {
    htString Url;
    bool Image;
  } Cases[] = {
      {u"data:image/png;base64," + Payload, true},
      // Line feeds written as %0A inside the payload are skipped by the decoding.
      {u"data:image/png;base64," + Payload.substr(0, 20) + u"%0A" + Payload.substr(20), true},
      {u"data:image/png;base64,%0A" + Payload + u"%0A", true},
      {u"data:image/png," + Payload, false},            // no marker
      {u"data:image/png;base64,AAAAAAAA", false},        // not a picture
      {u"data:image/png;base64,", false},
      {u"data:image/png;base64,!!!!", false},
  };
  // All cases share one cache, so each needs a URL text of its own; otherwise a later case could
  // be answered by an earlier one's entry.
  for (auto& C : Cases) EXPECT_EQ(Get(C.Url) != nullptr, C.Image) << HtToUtf8(C.Url);
}

TEST_F(DocumentTest, ImageSourcesInOrder) {
  int Asked = 0, Told = 0;
  // The stream lives on the stack, so the document may read it but must not delete it. GottenImage
  // is the handler's sign that it has been read.
  TStringStream Stream(ReadFile(kSite + "/img/green.png"));
  TStream* Answer = &Stream;
  // Answer is captured by reference, so assigning to it later changes what the handler gives
  // without installing a new one.
  Doc.GetImage = [&](TnzoPagivoBase* Sender, const htString& SRC, TStream*& S) {
    EXPECT_EQ(Sender, &Owner);
    ++Asked;
    S = Answer;
  };
  Doc.GottenImage = [&](TnzoPagivoBase*, const htString&, TStream* S) {
    EXPECT_EQ(S, &Stream);
    ++Told;
  };
  // The handler's stream is read and the handler told.
  EXPECT_TRUE(Get(u"from-handler.png"));
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Told, 1);
  // A handler that gives nothing (or the error marker) leaves it to the files.
  for (TStream* A : {static_cast<TStream*>(nullptr), static_cast<TStream*>(ErrorStream())}) {
    Answer = A;
    // Without this the second round would find img/green.png in the cache and would not show that
    // the error marker also leads on to the files.
    Cache.Clear();
    EXPECT_TRUE(Get(u"img/green.png"));
    EXPECT_FALSE(Get(u"img/none.png"));
  }
  // Still one: the handler is told only about a stream it really supplied, not about null or the
  // error marker.
  EXPECT_EQ(Told, 1);
  // "Later": nothing else is tried.
  Answer = WaitStream();
  // The picture was cached by the loop above and would otherwise be found before the handler's
  // answer counts.
  Cache.Clear();
  bool FromCache, Delay;
  EXPECT_FALSE(Get(u"img/green.png", FromCache, Delay));
  // The file exists, yet no picture comes back; Delay is what tells "not yet" from "not found".
  EXPECT_TRUE(Delay);
}

namespace {
struct TPictureProtocol : TnzoDataProtocol {
  int Asked = 0;
  htString Scheme() const override { return u"pics"; }
  // Receives the whole link, scheme included. Refused links are counted too, and leave the stream
  // unwritten.
  bool LoadStream(const htString& Link, TStream& Stream) override {
    ++Asked;
    if (Link != u"pics:green") return false;
    std::string B = ReadFile(kSite + "/img/green.png");
    Stream.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    return true;
  }
};
}  // namespace

TEST_F(DocumentTest, DataLinksOnlyForAllowedSchemes) {
  // The test keeps its own shared pointer so that it can read Asked after handing the protocol to
  // the registry.
  auto Protocol = std::make_shared<TPictureProtocol>();
  nzoDataProtocols().Register(Protocol);
  EXPECT_FALSE(Get(u"pics:green"));  // the scheme is not on the allow-list
  // The refusal comes before the protocol is reached, not after it has loaded something.
  EXPECT_EQ(Protocol->Asked, 0);
  Owner.ResourcePolicy().AllowScheme("pics");
  EXPECT_TRUE(Get(u"pics:green"));
  EXPECT_FALSE(Get(u"pics:red"));
  // Green and red after the scheme was allowed; the first attempt added nothing.
  EXPECT_EQ(Protocol->Asked, 2);
  // The registry does not belong to this test's document, so the scheme is taken out again for the
  // tests that follow. The checks above are EXPECTs, which do not return early, so a failed one
  // still reaches this line.
  nzoDataProtocols().Unregister(u"pics");
}

TEST_F(DocumentTest, DeferredBackgroundIsListedAndNotAskedAgain) {
  int Asked = 0;
  Doc.GetImage = [&](TnzoPagivoBase*, const htString&, TStream*& S) {
    ++Asked;
    S = WaitStream();
  };
  Doc.SetBackgroundImage(u" later.png ", PtPositionRec{});
  Doc.GetBackgroundImage();
  Doc.GetBackgroundImage();
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Doc.BackgroundImage, nullptr);
  // Set although there is no picture: the flag means that the background has been asked for, and
  // it is what a second call can go by.
  EXPECT_TRUE(Doc.BackgroundImageLoaded);
  ASSERT_EQ(Doc.MissingImages->Count(), 1);
  EXPECT_EQ(Doc.MissingImages->Strings(0), u"later.png");
  // The entry points to the document itself, since the waiting picture belongs to it and not to a
  // section.
  EXPECT_EQ(Doc.MissingImages->Objects(0), &Doc);
}

TEST_F(DocumentTest, BackgroundIsFetchedOnceAndForgottenByClear) {
  Doc.SetBackgroundImage(u"img/green.png", PtPositionRec{});
  Doc.GetBackgroundImage();
  ASSERT_TRUE(Doc.BackgroundImage);
  EXPECT_EQ(Doc.BackgroundImage->RefCount(), 1);
  Doc.GetBackgroundImage();
  // A count still at one shows that the second call did not fetch again from the cache, which
  // would have added a reference.
  EXPECT_EQ(Doc.BackgroundImage->RefCount(), 1);
  Doc.Clear();
  EXPECT_EQ(Doc.BackgroundImage, nullptr);
  EXPECT_TRUE(Doc.BackgroundImageName.empty());
  // Clear resets the flag as well; if it stayed set, the next background would count as already
  // asked for.
  EXPECT_FALSE(Doc.BackgroundImageLoaded);
  // Not fetched while images are off.
  Doc.ShowImages = false;
  Doc.SetBackgroundImage(u"img/green.png", PtPositionRec{});
  Doc.GetBackgroundImage();
  EXPECT_EQ(Doc.BackgroundImage, nullptr);
}

TEST_F(DocumentTest, BackgroundChangeIsTold) {
  TColor Seen = clNone;
  // The handler reads the colour from the document, so SetFonts must store the new value before it
  // calls the handler.
  Doc.OnBackgroundChange = [&] { Seen = Doc.BackGround; };
  Doc.SetFonts(u"Serif", u"Mono", 10, clBlack, clBlue, clPurple, clRed, clYellow, true, true, 0,
               1, 5, 10);
  EXPECT_EQ(Seen, clYellow);
  EXPECT_EQ(Doc.PreFontName, u"Mono");
  EXPECT_EQ(Doc.LinkActiveColor, clRed);
  EXPECT_TRUE(Doc.LinksActive);
}

// ---- id list --------------------------------------------------------------------------------

namespace {
// Reports its own destruction through Freed, which must outlive the object. FreeMe is the answer
// the list goes by when it drops an entry: true means the list deletes it, false that somebody
// else owns it.
struct TOwnedId : TnzoHtIDObject {
  bool* Freed;
  bool Owned;
  TOwnedId(bool* F, bool O) : Freed(F), Owned(O) {}
  ~TOwnedId() override { *Freed = true; }
  int GetYPosition() override { return 0; }
  bool FreeMe() override { return Owned; }
};
}  // namespace

TEST(IDObjectList, AddingAnIdTwiceKeepsTheLatest) {
  bool FreedOwned = false, FreedShared = false, FreedNew = false;
  auto* Shared = new TOwnedId(&FreedShared, false);
  {
    // The inner block ends the list's life while the flags can still be checked.
    TnzoHtIDObjectList L;
    L.AddObject(u"a", new TOwnedId(&FreedOwned, true));
    L.AddObject(u"A", Shared);  // letter case ignored: replaces, frees the owned one
    EXPECT_TRUE(FreedOwned);
    EXPECT_EQ(L.Count(), 1);
    EXPECT_EQ(L.GetObject(0), Shared);
    L.AddObject(u"a", new TOwnedId(&FreedNew, true));  // the shared one is not freed
    EXPECT_FALSE(FreedShared);
    EXPECT_EQ(L.Count(), 1);
  }
  EXPECT_TRUE(FreedNew);  // the list frees what it owns when it goes
  EXPECT_FALSE(FreedShared);
  // The list let go of this one without freeing it, so the test has to.
  delete Shared;
}

TEST_F(DocumentTest, OnlyMasterNodesRegisterTheirIds) {
  Doc.Add(std::make_unique<TSourceSection>(&Doc, 0, 5, u" intro "), 0);
  int I;
  ASSERT_TRUE(Doc.IDNameList->Find(u"INTRO", I));
  TnzoHtIDObject* Master = Doc.IDNameList->GetObject(I);
  {
    // The copied section is built under a document whose IDNameList is null, so it has nowhere to
    // register and nothing to remove when it is destroyed.
    TnzoHtDocument Copy(Doc);
    EXPECT_EQ(Copy.IDNameList, nullptr);
    EXPECT_EQ(Copy.Count(), 1);
  }  // destroying the copy leaves the master's entry
  ASSERT_TRUE(Doc.IDNameList->Find(u"intro", I));
  EXPECT_EQ(Doc.IDNameList->GetObject(I), Master);
  // A newer element with the same id takes the entry; the old one leaving does not remove it.
  Doc.Add(std::make_unique<TSourceSection>(&Doc, 5, 5, u"intro"), 0);
  TnzoHtIDObject* Newer = Doc.Items(1);
  // The older section leaves while the entry already points to the newer one. Removal must
  // therefore compare the object and not just the id, or the newer section could no longer be
  // found.
  Doc.Delete(0);
  ASSERT_TRUE(Doc.IDNameList->Find(u"intro", I));
  EXPECT_EQ(Doc.IDNameList->GetObject(I), Newer);
  // The newer section has moved up to index 0; this time the entry is its own and goes with it.
  Doc.Delete(0);
  EXPECT_FALSE(Doc.IDNameList->Find(u"intro", I));
}

TEST_F(DocumentTest, CharacterPositionsAreOwnedByTheList) {
  Doc.AddChPosObjectToIDNameList(u"TOP", 3);
  Doc.AddChPosObjectToIDNameList(u"TOP", 9);  // the first is freed (checked by sanitizers)
  int I;
  ASSERT_TRUE(Doc.IDNameList->Find(u"top", I));
  auto* P = dynamic_cast<TnzoHtChPosObj*>(Doc.IDNameList->GetObject(I));
  ASSERT_TRUE(P);
  EXPECT_EQ(P->ChPos(), 9);
  EXPECT_EQ(P->Document(), &Doc);
  Doc.Clear();
  EXPECT_EQ(Doc.IDNameList->Count(), 0);
}

// ---- positions ------------------------------------------------------------------------------

TEST_F(DocumentTest, SectionAtPosition) {
  int Top = -1, Index = -1;
  EXPECT_EQ(Doc.FindSectionAtPosition(50, Top, Index), nullptr);  // empty list
  for (int I = 0; I < 3; ++I) Doc.Add(std::make_unique<TSourceSection>(&Doc, I * 10, 10), 0);
  int SW = 0, Curs = 0;
  Doc.DoLogic(nullptr, 5, 100, 300, 0, SW, Curs, 0);  // items at 5, 15, 25
  ASSERT_EQ(Doc.PositionList->size(), 3u);
  EXPECT_EQ(Doc.FindSectionAtPosition(4, Top, Index), nullptr);  // above the first item
  EXPECT_EQ(Doc.FindSectionAtPosition(5, Top, Index), Doc.Items(0));
  // Each item is ten pixels high, so the second covers 15 to 24 and its last row still belongs to
  // it. Below the last item the search settles on that last item.
  EXPECT_EQ(Doc.FindSectionAtPosition(24, Top, Index), Doc.Items(1));
  EXPECT_EQ(Top, 15);
  EXPECT_EQ(Index, 1);
  EXPECT_EQ(Doc.FindSectionAtPosition(1000, Top, Index), Doc.Items(2));
  // Laying out again does not list the items twice; copies keep no position list.
  Doc.DoLogic(nullptr, 5, 100, 300, 0, SW, Curs, 0);
  EXPECT_EQ(Doc.PositionList->size(), 3u);
  TnzoHtDocument Copy(Doc);
  Copy.DoLogic(nullptr, 0, 100, 300, 0, SW, Curs, 0);
  EXPECT_EQ(Copy.PositionList, nullptr);
}

TEST_F(DocumentTest, DocPosOfAnUnknownSourcePositionIsTheEnd) {
  Doc.Add(std::make_unique<TSourceSection>(&Doc, 0, 10), 0);
  int SW = 0, Curs = 0;
  Doc.DoLogic(nullptr, 0, 100, 300, 0, SW, Curs, 0);
  EXPECT_EQ(Doc.FindDocPos(4, false), 4);
  // The section answers -1 for 500, and the document turns that into its own length, so callers
  // get a usable position.
  EXPECT_EQ(Doc.FindDocPos(500, false), Doc.Len);
}

// ---- inline boxes ---------------------------------------------------------------------------

TEST_F(DocumentTest, InlineBoxes) {
  // Source ranges 0-49, 100-149, 200-249 and 300-349 become document positions 0, 50, 100 and 150
  // onwards. Source 130 thus lies 30 into the second section, at 80.
  for (int I = 0; I < 4; ++I) Doc.Add(std::make_unique<TSourceSection>(&Doc, I * 100, 50), 0);
  ThtMarginArray Marg{};
  Marg[MarginLeft] = 3;
  // The last argument opens or closes a box, and the number before the margins pairs the two
  // calls.
  Doc.ProcessInlines(10, 7, Marg, true);    // closed at 20
  Doc.ProcessInlines(20, 7, Marg, false);
  Doc.ProcessInlines(130, 8, Marg, true);   // empty: closed where it opened
  Doc.ProcessInlines(130, 8, Marg, false);
  Doc.ProcessInlines(210, 9, Marg, true);   // never closed
  int SW = 0, Curs = 0;
  Doc.DoLogic(nullptr, 0, 100, 300, 0, SW, Curs, 0);
  TInlineList& L = *Doc.InlineList;
  EXPECT_EQ(L.GetStartB(0), 10);
  EXPECT_EQ(L.GetEndB(0), 20);
  // Start and end both map to 80; the start is moved back to 79 so that the box still covers
  // something.
  EXPECT_EQ(L.GetStartB(1), 50 + 30 - 1);  // an empty element keeps one position
  EXPECT_EQ(L.GetEndB(1), 50 + 30);
  EXPECT_EQ(L.GetStartB(2), 100 + 10);
  EXPECT_EQ(L.GetEndB(2), Doc.Len);  // runs to the end of the document
  EXPECT_EQ(L.Items(0).MargArray[MarginLeft], 3);
  // Only records 0 to 2 exist. Any other index gives a number beyond the positions in this
  // document, so a caller walking towards the next box needs no check of its own.
  for (int I : {-1, 3, 1000}) {
    EXPECT_EQ(L.GetStartB(I), 99999999);
    EXPECT_EQ(L.GetEndB(I), 99999999);
  }
  // A copy shares the list; the copy's layout marks it for conversion again.
  TnzoHtDocument Copy(Doc);
  EXPECT_EQ(Copy.InlineList, Doc.InlineList);
  EXPECT_EQ(Copy.ImageCache, Doc.ImageCache);
}

TEST_F(DocumentTest, InlineBoxFromAPropertySet) {
  Doc.Add(std::make_unique<TSourceSection>(&Doc, 0, 50), 0);
  TnzoHtProperties P;
  // With this form the set's own ID pairs the opening and closing calls, and it ends up in IDB.
  P.ID = 77;
  P.AddPropertyByName(u"margin-left", u"4px", false);
  // In CSS a border whose style is none has no width, so the style has to be set for the width to
  // count.
  P.AddPropertyByName(u"border-left-style", u"solid", false);
  P.AddPropertyByName(u"border-left-width", u"10%", false);  // of a 200-pixel base
  Doc.ProcessInlines(5, &P, true);
  Doc.ProcessInlines(9, &P, false);
  ASSERT_EQ(Doc.InlineList->Count(), 1);
  ThtInlineRec& R = Doc.InlineList->Items(0);
  EXPECT_EQ(R.IDB, 77);
  // No layout has run, so these are still the source positions as they were passed in.
  EXPECT_EQ(R.StartBDoc, 5);
  EXPECT_EQ(R.EndBDoc, 9);
  EXPECT_EQ(R.MargArray[MarginLeft], 4);
  EXPECT_EQ(R.MargArray[BorderLeftWidth], 20);
}

TEST_F(DocumentTest, InlineListConvertsInOneWalk) {
  const int Sections = 400, Boxes = 2000;
  for (int I = 0; I < Sections; ++I)
    Doc.Add(std::make_unique<TSourceSection>(&Doc, I * 10, 10), 0);
  ThtMarginArray Marg{};
  for (int B = 0; B < Boxes; ++B) {
    // 7919 shares no factor with 4000, so the 2000 starts are all different and far from sorted:
    // 0, 3919, 3838 and so on. The conversion cannot rely on the records being in source order.
    int Start = (B * 7919) % (Sections * 10);
    Doc.ProcessInlines(Start, 1000 + B, Marg, true);
    // Keeps the end inside the last section: a start of 3998 would give 4001, which no section
    // holds, and is cut to 3999.
    Doc.ProcessInlines(std::min(Start + 3, Sections * 10 - 1), 1000 + B, Marg, false);
  }
  int SW = 0, Curs = 0;
  Doc.DoLogic(nullptr, 0, 100, 300, 0, SW, Curs, 0);
  // Reset after the layout, so the count covers only what the reads below cause.
  TSourceSection::Questions = 0;
  for (int B = 0; B < Boxes; ++B) {
    int Start = (B * 7919) % (Sections * 10);
    // The sections have no gaps between them, so source and document positions are the same here.
    ASSERT_EQ(Doc.InlineList->GetStartB(B), Start);
  }
  // Each section is asked about the positions it holds plus once more before the walk moves
  // on: a linear cost, not one search of the document per record.
  EXPECT_LE(TSourceSection::Questions, 2 * Boxes + Sections);
}

// ---- copies and painting --------------------------------------------------------------------

TEST_F(DocumentTest, CopyTakesTheSettingsButNoLists) {
  Doc.BackGround = clYellow;
  Doc.PrintBackground = true;
  Doc.YOff = 40;
  Doc.SetBackgroundImage(u"img/green.png", PtPositionRec{});
  // The master really holds a picture at this point; otherwise the null in the copy would prove
  // nothing.
  Doc.GetBackgroundImage();
  Doc.Add(std::make_unique<TSourceSection>(&Doc, 0, 10), 0);
  TnzoHtDocument Copy(Doc);
  EXPECT_TRUE(Copy.IsCopy);
  EXPECT_EQ(Copy.BackGround, clYellow);
  EXPECT_TRUE(Copy.PrintBackground);
  EXPECT_EQ(Copy.YOff, 40);
  EXPECT_EQ(Copy.TheOwner, &Owner);
  EXPECT_EQ(Copy.BackgroundImage, nullptr);
  EXPECT_EQ(Copy.LinkList, nullptr);
  ASSERT_EQ(Copy.Count(), 1);
  EXPECT_NE(Copy.Items(0), Doc.Items(0));
  // A copied section must belong to the new document, or it would reach the master's lists through
  // its parent.
  EXPECT_EQ(Copy.Items(0)->Document(), &Copy);
  // Clearing the copy leaves the master's lists alone.
  Doc.AddChPosObjectToIDNameList(u"X", 1);
  Copy.Clear();
  EXPECT_EQ(Doc.IDNameList->Count(), 1);
  EXPECT_EQ(Doc.Count(), 1);
}

TEST_F(DocumentTest, QueuedImagesArePaintedLast) {
  std::vector<int> Order;
  struct TQueuing : TSourceSection {
    std::vector<int>* Order;
    TQueuing(TnzoHtCellBasic* P, std::vector<int>* O) : TSourceSection(P, 0, 1), Order(O) {}
    int Draw1(TCanvas*, const TRect&, TnzoHtIndentManager*, int, int, int) override {
      Order->push_back(1);
      // The pointer is captured by value under its own name because the queued call runs after
      // Draw1 has returned.
      Document()->DrawList->AddDraw([O = Order] { O->push_back(2); });
      return 0;
    }
  };
  Doc.Add(std::make_unique<TQueuing>(&Doc, &Order), 0);
  Doc.Add(std::make_unique<TQueuing>(&Doc, &Order), 0);
  TBitmap B(10, 10);
  EXPECT_FALSE(Doc.Printed());
  Doc.Draw(&B.Canvas(), Rect(0, 0, 10, 10), 100000, 0, 0, 0, 0);
  // Both sections draw before either queued call runs; painting each queue straight after its
  // section would give 1, 2, 1, 2.
  EXPECT_EQ(Order, (std::vector<int>{1, 1, 2, 2}));
  EXPECT_TRUE(Doc.Printed());
  // Emptied by the painting, so the next one does not repeat these calls.
  EXPECT_EQ(Doc.DrawList->Count(), 0);
}

TEST(UrlTarget, LastPositionReachesEveryRunOfTheLink) {
  TnzoHtFontObjBase Other, R1, R2;
  TnzoHtUrlTarget T;
  T.Assign(u"a.html", u"_top", u"HREF=a.html", 5);
  TnzoHtUrlTarget U;
  U.Assign(u"b.html", u"", u"", 0);
  EXPECT_GE(T.ID, 10);
  EXPECT_NE(T.ID, U.ID);
  // Each run holds its own copy of the target, so a later change to T does not reach the runs by
  // itself; that is what SetLast is for.
  Other.UrlTarget = U;
  R1.UrlTarget = T;
  R2.UrlTarget = T;
  TnzoHtLinkList L{&R1, &Other, &R1, &R2};
  // The walk goes from the end of the list backwards: R2, then R1, then Other, where it stops.
  // From the front it would meet Other before R2 and leave R2 unset.
  T.SetLast(L, 42);
  EXPECT_EQ(T.Last, 42);
  EXPECT_EQ(R1.UrlTarget.Last, 42);
  EXPECT_EQ(R2.UrlTarget.Last, 42);
  EXPECT_EQ(Other.UrlTarget.Last, -1);  // the walk stops at another link
  T.Clear();
  // Zero marks no link, which is why assigned targets get ids from 10 up.
  EXPECT_EQ(T.ID, 0);
  EXPECT_EQ(T.Start, -1);
  EXPECT_TRUE(T.URL().empty());
}
