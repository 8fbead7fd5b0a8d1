/*
 * Checks how an HTML view stores the style sheets and pictures of its document and gets them back,
 * either as bytes inside a template or as indexes into a picture store for prepared pages. Each
 * test gets its own copy of a small site on disk, so it can delete the files and prove that what
 * is drawn came from the stored blocks. MakeView loads the page and fills the caches, Store writes
 * the view's properties, and Read builds a new view from them, whose pixels are then checked.
 * Other tests build blocks by hand from Le32, Le64 and Wide, to pin the stored bytes or to feed in
 * broken ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "common/strings.h"
#include "host/base64.h"
#include "host/cached_pictures.h"
#include "host/picture_formats.h"
#include "report_engine/report_host.h"
#include "host/stream_helpers.h"
#include "platform/bitmap.h"
#include "report/html_view.h"
#include "report/stored_caches.h"

using namespace pagivo;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = std::string(PAGIVO_TEST_DATA) + "/report/caches";

// Four bytes, lowest first. The value is shifted as unsigned, so -1 gives four FF bytes and 7
// gives 07 00 00 00.
std::string Le32(int32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k) s[k] = char(uint32_t(v) >> (8 * k));
  return s;
}
// The eight-byte form, used for the sizes of stored sheets and pictures.
std::string Le64(int64_t v) {
  std::string s(8, '\0');
  for (int k = 0; k < 8; ++k) s[k] = char(uint64_t(v) >> (8 * k));
  return s;
}
// A count followed by the characters, two bytes each, low byte first. The count is in UTF-16 units
// and not in bytes: "k" becomes 01 00 00 00 6B 00.
std::string Wide(const std::u16string& s) {
  std::string r = Le32(int32_t(s.size()));
  for (char16_t c : s) {
    r += char(c & 0xFF);
    r += char(c >> 8);
  }
  return r;
}
std::string FileBytes(const std::string& path) {
  std::string b;
  // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a value. A
  // failed read marks the test as failed and execution goes on.
  EXPECT_TRUE(ReadFileBytes(path, b)) << path;
  return b;
}
// Encodes a picture of one opaque colour. Some tests call it twice with the same arguments and
// compare the bytes, so its output must depend on nothing else.
std::string SolidPng(int w, int h, TColor c) {
  TnzoPixelBlock p;
  p.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.Row(y) + x * 4;
      // Pixels are four bytes in the order blue, green, red, alpha.
      px[0] = GetBValue(c);
      px[1] = GetGValue(c);
      px[2] = GetRValue(c);
      px[3] = 255;
    }
  return EncodePng(p);
}

// A copy of the fixture site in a folder of its own, removed at the end.
class StoredCachesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests running side by side out of each other's
    // folders.
    Root = fs::temp_directory_path() /
           ("pagivo-caches-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left, so the copy starts
    // from an empty folder.
    fs::remove_all(Root);
    fs::create_directories(Root);
    fs::copy(kFixtures, Root, fs::copy_options::recursive);
    Page = Utf8ToHt((Root / "site" / "report.html").string());
  }
  void TearDown() override { fs::remove_all(Root); }

  // A view of 300 x 200 showing the fixture page, its caches filled from the files.
  std::unique_ptr<TnzoHtmlView> MakeView(TnzoEmbeddedDataType Embedded) {
    auto v = std::make_unique<TnzoHtmlView>(&Report);
    v->Width = 300;
    v->Height = 200;
    // Set before the text is loaded. SetFilePath gives the stored FilePath property, and passing
    // Page with the text lets the page's relative names resolve against its own folder.
    v->SetEmbeddedObjects(Embedded);
    v->SetFilePath(Page);
    v->Pagivo().LoadFromString(Utf8ToHt(FileBytes(HtToUtf8(Page))), Page);
    return v;
  }
  // Runs DefineProperties with a writer. Besides the blocks, the result records in Order the names
  // in the order they were written.
  static TnzoStoredProperties Store(TnzoHtmlView& v) {
    TnzoStoredProperties stored;
    TnzoPropertyWriter w(stored);
    v.DefineProperties(w);
    return stored;
  }
  // A new view read from stored properties as the template reader does it.
  std::unique_ptr<TnzoHtmlView> Read(const TnzoStoredProperties& stored,
                                     TnzoEmbeddedDataType Embedded, bool Finish = true) {
    auto v = std::make_unique<TnzoHtmlView>(&Report);
    v->Width = 300;
    v->Height = 200;
    // With these flags set, DefineProperties holds the text back until Loaded. The embedding kind
    // has to be set before the reading, because it decides whether the cache blocks are taken or
    // ignored.
    v->ComponentState().Include(csLoading);
    v->ComponentState().Include(csReading);
    v->SetEmbeddedObjects(Embedded);
    TnzoPropertyReader r(stored);
    v->DefineProperties(r);
    if (Finish) v->Loaded();
    return v;
  }
  static std::unique_ptr<TBitmap> Render(TnzoHtmlView& v) {
    // 296 x 198 is the 300 x 200 object less its gaps of 2 at the left and right and 1 at the top
    // and bottom.
    return v.Pagivo().MakeBitmap(0, 296, 296, 198);
  }
  // The fixture tiles pic.png (red) over the body and its sheet paints a green box at the top
  // left (a sheet from outside the site would paint it blue).
  static void ExpectPictureAndSheet(TnzoHtmlView& v, TColor Picture = RGBColor(255, 0, 0)) {
    // The first point lies inside the sheet's box and the second well outside it, where the
    // background tile shows. One proves the sheet, the other the picture.
    auto b = Render(v);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetPixel(30, 25), RGBColor(0, 255, 0));
    EXPECT_EQ(b->GetPixel(250, 180), Picture);
  }

  TnzoReport Report;
  fs::path Root;
  htString Page;
};

TEST_F(StoredCachesTest, TheFixtureDrawsItsPictureOnItsSheet) {
  auto v = MakeView(edNone);
  ExpectPictureAndSheet(*v);
}

// Which extra properties an object stores, by EmbeddedObjects and whether prepared pages are
// being stored.
TEST_F(StoredCachesTest, StoredPropertiesFollowEmbeddedObjectsAndPreparedPages) {
  struct TCase {
    TnzoEmbeddedDataType Embedded;
    bool Prepared;
    std::vector<htString> Expected;
  } cases[] = {
      {edNone, false, {u"Pagivo", u"FilePath"}},
      {edNone, true, {u"Pagivo", u"FilePath"}},
      {edInternal, false, {u"CSSCache", u"ImageCache", u"Pagivo", u"FilePath"}},
      {edInternal, true, {u"CSSCache", u"ImageCache", u"Pagivo", u"FilePath"}},
      {edExternal, false, {u"CSSCache", u"ImageCache", u"Pagivo", u"FilePath"}},
      {edExternal, true, {u"CSSCache", u"IndexCache", u"Pagivo", u"FilePath"}},
  };
  // Only edExternal with prepared pages writes IndexCache in place of ImageCache; its sheets are
  // still stored as bytes. Order is compared as a whole, so the cache blocks must also come before
  // the text.
  for (const TCase& c : cases) {
    auto v = MakeView(c.Embedded);
    if (c.Prepared) v->ComponentState().Include(csPreparedPages);
    EXPECT_EQ(Store(*v).Order, c.Expected) << int(c.Embedded) << " " << c.Prepared;
  }
}

TEST_F(StoredCachesTest, UnnamedObjectWithoutEmbeddingStoresOnlyItsText) {
  TnzoHtmlView v(&Report);
  v.Pagivo().LoadFromString(u"<p>x</p>");
  // No path was set, so FilePath is left out as well.
  EXPECT_EQ(Store(v).Order, std::vector<htString>{u"Pagivo"});
}

TEST_F(StoredCachesTest, EmbeddedTemplateShowsItsPicturesWithoutTheirFiles) {
  auto v = MakeView(edInternal);
  const TnzoStoredProperties stored = Store(*v);
  // The first view is gone before the files are deleted, so the copy has only the stored blocks to
  // draw from.
  v.reset();
  fs::remove_all(Root / "site");  // the sources are gone

  auto copy = Read(stored, edInternal);
  EXPECT_EQ(copy->Pagivo().CSSCache().Count(), 1);
  ASSERT_TRUE(copy->Pagivo().ImageCache());
  // The key is the name as the page gives it, without the temporary folder, so it still matches
  // when the template is read elsewhere.
  EXPECT_TRUE(copy->Pagivo().ImageCache()->Find(u"pic.png"));
  ExpectPictureAndSheet(*copy);
}

TEST_F(StoredCachesTest, BlocksMetWhileNotEmbeddedAreIgnored) {
  auto v = MakeView(edInternal);
  const TnzoStoredProperties stored = Store(*v);
  v.reset();
  fs::remove_all(Root / "site");
  // The same blocks are offered to a view with embedding off. The files are gone too, so nothing
  // else could fill the caches.
  auto copy = Read(stored, edNone);
  EXPECT_EQ(copy->Pagivo().CSSCache().Count(), 0);
  EXPECT_EQ(copy->Pagivo().ImageCache()->Count(), 0);
}

// Files outside the document's folder are refused when the page is read, so their bytes never
// reach a cache and never a stored block, whatever name reaches them.
TEST_F(StoredCachesTest, FilesOutsideTheAllowedRootsNeverReachATemplate) {
  // Both files sit in Root, one level above the site folder that holds the page.
  const htString outside = Utf8ToHt((Root / "outside.css").string());
  const htString outsidePng = Utf8ToHt((Root / "outside.png").string());
  auto v = MakeView(edInternal);
  // The same sheet by three names: an absolute path, a file URL, and a relative path whose ".." is
  // written as "%2e%2e".
  const htString sheets = u"<link rel=\"stylesheet\" href=\"" + outside +
                          u"\"><link rel=\"stylesheet\" href=\"file://" + outside +
                          u"\"><link rel=\"stylesheet\" href=\"%2e%2e/outside.css\">";
  for (const htString& picture : std::vector<htString>{u"../outside.png", outsidePng, u"file://" + outsidePng, u"%2e%2e/outside.png",
        htString(u"/etc/passwd"), htString(u"/dev/zero")}) {
    // Page stays the reference for each load, so the allowed folder is the same throughout and
    // only the picture's name changes.
    v->Pagivo().LoadFromString(sheets + u"<body background=\"" + picture + u"\">", Page);
    EXPECT_EQ(v->Pagivo().ImageCache()->Count(), 0) << HtToUtf8(picture);
  }
  // Loading the proper page again shows that the refusals do not stop permitted files, and gives
  // the caches something to store.
  v->Pagivo().LoadFromString(Utf8ToHt(FileBytes(HtToUtf8(Page))), Page);
  ExpectPictureAndSheet(*v);
  EXPECT_EQ(v->Pagivo().CSSCache().Count(), 1);
  EXPECT_EQ(v->Pagivo().ImageCache()->Count(), 1);

  const TnzoStoredProperties stored = Store(*v);
  ASSERT_EQ(stored.Binary.count(u"CSSCache"), 1u);
  // This marker must be found, which shows that sheets are stored as plain bytes and that the
  // searches below could find a wrong one.
  EXPECT_NE(stored.Binary.at(u"CSSCache").find("kept-sheet-marker"), std::string::npos);
  const std::string pngBytes = FileBytes(HtToUtf8(outsidePng));
  for (const auto& [name, block] : stored.Binary) {
    EXPECT_EQ(block.find("outside-sheet-marker"), std::string::npos) << HtToUtf8(name);
    EXPECT_EQ(block.find(pngBytes), std::string::npos) << HtToUtf8(name);
    // Text to be expected in /etc/passwd, one of the names tried above.
    EXPECT_EQ(block.find("root:"), std::string::npos) << HtToUtf8(name);
  }
}

// Pictures from data URLs are made again by the text; the block does not carry them.
TEST_F(StoredCachesTest, DataUrlPicturesAreNotStoredButComeBackWithTheText) {
  const std::string png = SolidPng(4, 4, RGBColor(0, 0, 255));
  TnzoHtmlView v(&Report);
  v.Width = 100;
  v.Height = 100;
  v.SetEmbeddedObjects(edInternal);
  const htString html =
      u"<body background=\"data:image/png;base64," + Utf8ToHt(nzBase64Encode(png)) + u"\">";
  v.Pagivo().LoadFromString(html);
  ASSERT_EQ(v.Pagivo().ImageCache()->Count(), 1);
  const TnzoStoredProperties stored = Store(v);
  ASSERT_EQ(stored.Binary.count(u"ImageCache"), 1u);
  // The cache holds one picture, yet the block is written with a count of zero; the data URL in
  // the stored text is enough to make it again.
  EXPECT_EQ(stored.Binary.at(u"ImageCache"), Le32(0));

  auto copy = Read(stored, edInternal);
  // 100 x 100 less the gaps: 100 - 2 * 2 = 96 and 100 - 2 * 1 = 98.
  auto b = copy->Pagivo().MakeBitmap(0, 96, 96, 98);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetPixel(10, 10), RGBColor(0, 0, 255));
}

// The stored forms, byte for byte: stored templates rely on them.
TEST_F(StoredCachesTest, BlockLayouts) {
  ThtCSSCache css;
  // The length is given because the sheet contains a zero byte, at which a plain literal would
  // end. All five bytes must be stored.
  TMemoryStream sheet(std::string("p{}\0x", 5));
  css.AddStream(u"b.css", sheet);
  TMemoryStream sheet2(std::string("i{}"));
  css.AddStream(u"A.css", sheet2);
  TMemoryStream out;
  WriteToStream(css, out);
  // "A.css" was added last but is written first: entries are ordered by key, not by insertion.
  // Each is a key, an 8-byte size and the bytes.
  EXPECT_EQ(out.Bytes(), Le32(2) + Wide(u"A.css") + Le64(3) + "i{}" + Wide(u"b.css") + Le64(5) +
                             std::string("p{}\0x", 5));

  TnzoHtImageCache images;
  // A placeholder that knows only its index in a picture store, 7, and has no picture bytes of its
  // own.
  images.AddNullCachedObject(u"one.png", 7);
  // The stream is a temporary that ends with this statement, so the image must not need it
  // afterwards.
  auto img = LoadImageFromStream(
      std::make_unique<TMemoryStream>(SolidPng(2, 2, clRed)).get(), itrNone);
  ASSERT_TRUE(img);
  images.AddObject(u"two.png", std::move(img));
  TMemoryStream idx;
  WriteIndexesToStream(images, idx);
  // An image without a place in the store is written with index -1.
  EXPECT_EQ(idx.Bytes(), Le32(2) + Wide(u"one.png") + Le32(7) + Wide(u"two.png") + Le32(-1));

  // The picture-store image is left out of the images block; the other saves its own bytes.
  TMemoryStream pics;
  // The result is the number of entries written, which must agree with the count at the start of
  // the block.
  EXPECT_EQ(WriteToStream(images, pics), 1);
  EXPECT_EQ(pics.Bytes(), Le32(1) + Wide(u"two.png") + Le64(int64_t(SolidPng(2, 2, clRed).size())) +
                              SolidPng(2, 2, clRed));
}

// Malformed blocks are ignored whole: nothing is taken, nothing is read past the end.
TEST_F(StoredCachesTest, MalformedBlocksAreIgnoredAsNotCached) {
  const std::string png = SolidPng(2, 2, clRed);
  // A well-formed entry, so that a block made with it can fail only by its count. In "second entry
  // missing" the count is 2 and one entry follows: even that good one must not be kept.
  const std::string goodEntry = Wide(u"k") + Le64(int64_t(png.size())) + png;
  // The largest sizes also cover arithmetic: adding a position to a size near the 64-bit limit can
  // overflow, so a reader has to compare the size with the bytes that remain.
  struct TCase {
    const char* Name;
    std::string Block;
  } sized[] = {
      {"empty", ""},
      {"short count", std::string("\x01\x00", 2)},
      {"negative count", Le32(-1)},
      {"count past the end", Le32(0x7FFFFFFF) + goodEntry},
      {"second entry missing", Le32(2) + goodEntry},
      {"key longer than the block", Le32(1) + Le32(1000) + "ab"},
      {"negative key length", Le32(1) + Le32(-3) + Le64(0)},
      {"negative size", Le32(1) + Wide(u"k") + Le64(-1) + png},
      {"size past the end", Le32(1) + Wide(u"k") + Le64(int64_t(png.size()) + 1) + png},
      {"huge size", Le32(1) + Wide(u"k") + Le64(int64_t(1) << 62) + png},
      {"size wrapping 64 bits", Le32(1) + Wide(u"k") + Le64(INT64_MIN) + png},
  };
  for (const TCase& c : sized) {
    ThtCSSCache css;
    // One sheet is there beforehand, so a count of 1 afterwards shows that a refused block neither
    // adds entries nor removes existing ones.
    TMemoryStream keep(std::string("kept"));
    css.AddStream(u"old.css", keep);
    TMemoryStream s1(c.Block);
    EXPECT_FALSE(ReadFromStream(css, s1)) << c.Name;
    EXPECT_EQ(css.Count(), 1) << c.Name;

    TnzoHtImageCache images;
    // A stream of its own, because the first read may have moved the position of s1.
    TMemoryStream s2(c.Block);
    EXPECT_FALSE(ReadFromStream(images, s2)) << c.Name;
    EXPECT_EQ(images.Count(), 0) << c.Name;
  }
  // The index block has a 4-byte number where the others have size and data. A key length of
  // 0x40000000 characters would be 0x80000000 bytes, which no longer fits a signed 32-bit number.
  struct TIndexCase {
    const char* Name;
    std::string Block;
  } indexed[] = {
      {"empty", ""},
      {"count past the end", Le32(3) + Wide(u"k") + Le32(0)},
      {"negative count", Le32(-5)},
      {"index cut short", Le32(1) + Wide(u"k") + "\x01"},
      {"key longer than the block", Le32(1) + Le32(0x40000000) + Le32(0)},
  };
  for (const TIndexCase& c : indexed) {
    TnzoHtImageCache images;
    TMemoryStream s(c.Block);
    EXPECT_FALSE(ReadIndexesFromStream(images, s)) << c.Name;
    EXPECT_EQ(images.Count(), 0) << c.Name;
  }
}

// A bad index block is "not cached": the text loads at once and finds its files.
TEST_F(StoredCachesTest, BadIndexBlockLoadsTheTextFromItsSources) {
  auto v = MakeView(edExternal);
  TnzoStoredProperties stored = Store(*v);
  // The count says nine entries and only one follows, so the block is refused as a whole.
  stored.Binary[u"IndexCache"] = Le32(9) + Wide(u"pic.png") + Le32(0);
  stored.Order.insert(stored.Order.begin(), u"IndexCache");
  // Without these bytes the picture can come only from its file.
  stored.Binary.erase(u"ImageCache");
  auto copy = Read(stored, edExternal);
  // A good index block would make the text wait for a picture store; here it must have been loaded
  // already.
  EXPECT_TRUE(copy->PendingData().empty());
  ExpectPictureAndSheet(*copy);
}

TEST_F(StoredCachesTest, UndecodablePictureGivesNoEntryAndTheNextIsStillRead) {
  const std::string png = SolidPng(3, 3, clRed);
  // Starts like a PNG file but cannot be decoded.
  const std::string junk = "\x89PNG\r\n\x1a\n truncated";
  // The stored size says where each entry ends, so an entry without a usable picture can be passed
  // over and the next one found. The block is well formed, so reading succeeds although only one
  // of three gives an image.
  TMemoryStream s(Le32(3) + Wide(u"bad.png") + Le64(int64_t(junk.size())) + junk +
                  Wide(u"empty.png") + Le64(0) + Wide(u"good.png") + Le64(int64_t(png.size())) +
                  png);
  TnzoHtImageCache images;
  ASSERT_TRUE(ReadFromStream(images, s));
  EXPECT_EQ(images.Count(), 1);
  ASSERT_TRUE(images.Find(u"good.png"));
  EXPECT_EQ(images.Find(u"good.png")->Width(), 3);
}

// A picture store that also offers prepared pictures, each of one colour per kind.
class TPreparedStore : public TnzoPictureStore {
 public:
  class TPrepared : public InzoCachedGraphic {
   public:
    TPrepared(std::shared_ptr<TGraphic> g, TnzoCachedGraphicType t) : G(std::move(g)), T(t) {}
    // Lends the graphic; G keeps it alive as long as this object exists.
    TGraphic* Graphic() override { return G.get(); }
    TnzoCachedGraphicType CacheType() const override { return T; }
    std::shared_ptr<TGraphic> G;
    TnzoCachedGraphicType T;
  };
  bool HasCachedGraphics() const override { return true; }
  // Makes the picture for a kind and index on the first request and returns the same one later.
  // The store keeps ownership, and an index outside its pictures gives null.
  InzoCachedGraphic* GetCachedGraphic(TnzoCachedGraphicType type, int index) override {
    if (index < 0 || index >= Count()) return nullptr;
    auto& p = FPrepared[{type, index}];
    if (!p) {
      // Yellow, unlike the red of the stored pictures, so a drawn pixel tells which of the two was
      // used.
      std::shared_ptr<TGraphic> g =
          GetGraphicFormats().LoadFromBytes(SolidPng(8, 8, RGBColor(255, 255, 0)));
      p = std::make_unique<TPrepared>(g, type);
    }
    return p.get();
  }

 private:
  // Keyed by kind and index. The objects are held by pointer, so those handed out stay valid while
  // the store lives.
  std::map<std::pair<int, int>, std::unique_ptr<TPrepared>> FPrepared;
};

TEST_F(StoredCachesTest, PreparedPagesKeepPicturesInTheStoreByIndex) {
  TnzoPictureStore store;
  auto v = MakeView(edExternal);
  v->ComponentState().Include(csPreparedPages);
  // Puts the view's picture into the store and records its place, 0, in the cached image. That
  // index is what the block below carries instead of the bytes.
  v->SetCachedGraphic(store);
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(v->Pagivo().ImageCache()->Find(u"pic.png")->Index(), 0);
  v->SetCachedGraphic(store);  // an image with an index is not added again
  EXPECT_EQ(store.Count(), 1);
  const TnzoStoredProperties stored = Store(*v);
  ASSERT_EQ(stored.Binary.count(u"IndexCache"), 1u);
  EXPECT_EQ(stored.Binary.at(u"IndexCache"), Le32(1) + Wide(u"pic.png") + Le32(0));
  v.reset();
  fs::remove_all(Root / "site");

  auto copy = Read(stored, edExternal);
  EXPECT_FALSE(copy->PendingData().empty());  // waits for the store
  EXPECT_TRUE(copy->IsUpdateRequired(cgtPreview));
  // Connects the indexes with the store's pictures and then loads the waiting text. The picture's
  // file is gone, so it can only come from the store.
  copy->GetCachedGraphic(cgtPreview, store);
  EXPECT_TRUE(copy->PendingData().empty());
  ExpectPictureAndSheet(*copy);
  // The view remembers the kind it was filled for: preview is up to date, print still has to be
  // fetched.
  EXPECT_FALSE(copy->IsUpdateRequired(cgtPreview));
  EXPECT_TRUE(copy->IsUpdateRequired(cgtPrint));

  // A store with prepared pictures: the images draw from the one of the kind asked.
  TPreparedStore prepared;
  // The prepared store answers only for indexes below its count, so it needs a picture at index 0
  // before the view asks for one.
  prepared.AddGraphic(GetGraphicFormats().LoadFromBytes(SolidPng(8, 8, clRed)));
  copy->GetCachedGraphic(cgtPrint, prepared);
  ExpectPictureAndSheet(*copy, RGBColor(255, 255, 0));

  copy->ReleaseCachedGraphic();
  EXPECT_EQ(copy->Pagivo().ImageCache()->Count(), 0);
}

TEST_F(StoredCachesTest, IndexEntriesWithoutAnIndexGiveNoPlaceholder) {
  TnzoHtImageCache images;
  // The block is valid, so reading succeeds. The entry with -1 refers to no stored picture and is
  // skipped; index 4 is kept without a store being present.
  TMemoryStream s(Le32(2) + Wide(u"a.png") + Le32(-1) + Wide(u"b.png") + Le32(4));
  ASSERT_TRUE(ReadIndexesFromStream(images, s));
  EXPECT_EQ(images.Count(), 1);
  ASSERT_TRUE(images.Find(u"b.png"));
  EXPECT_EQ(images.Find(u"b.png")->Index(), 4);
}

TEST_F(StoredCachesTest, LeavingExternalDropsThePlaceholdersAndReloads) {
  TnzoPictureStore store;
  auto v = MakeView(edExternal);
  v->ComponentState().Include(csPreparedPages);
  v->SetCachedGraphic(store);
  const TnzoStoredProperties stored = Store(*v);
  v.reset();

  auto copy = Read(stored, edExternal);
  copy->GetCachedGraphic(cgtOriginal, store);
  // Makes sure that a placeholder is really in use before the change; a missing entry would fail
  // here too.
  ASSERT_TRUE(dynamic_cast<TnzoCachedGraphicImage*>(copy->Pagivo().ImageCache()->Find(u"pic.png")));
  // The site's files are kept in this test, because leaving edExternal loads the text again and
  // needs them.
  copy->SetEmbeddedObjects(edInternal);
  // The text was loaded again from its sources: the picture is a file's, no placeholder.
  TnzoHtImage* img = copy->Pagivo().ImageCache()->Find(u"pic.png");
  ASSERT_TRUE(img);
  EXPECT_FALSE(dynamic_cast<TnzoCachedGraphicImage*>(img));
  ExpectPictureAndSheet(*copy);
}

// What a data link delivers is read from the stream's position to its end, never further.
TEST_F(StoredCachesTest, DataStreamIsReadFromItsPositionToItsEnd) {
  TnzoHtmlView v(&Report);
  TMemoryStream s(std::string("junk<p>linked</p>"));
  // Skips the four characters of "junk", which must not appear in the document. The name passed
  // with the stream becomes the current file.
  s.SetPosition(4);
  EXPECT_TRUE(v.LoadDataStream(s, u"/tmp/linked.html"));
  EXPECT_EQ(v.Pagivo().GetDocumentSource(), u"<p>linked</p>");
  EXPECT_EQ(v.Pagivo().CurrentFile(), u"/tmp/linked.html");
}

}  // namespace
