// The image cache (use counts across loads, its change notice, picture-store placeholders) and
// the cache of style-sheet bytes.
#include <gtest/gtest.h>

#include "image_test_util.h"
#include "resources/image_cache.h"

namespace pagivo {
namespace {

using namespace image_test;

std::unique_ptr<TnzoHtImage> Pic(TColor C) {
  return std::make_unique<TnzoHtBitmapImage>(Filled(2, 2, C), itrNone);
}

// What a document load does with the cache: each name used is found or added, counted once,
// and at the end of the load the unused images go.
void Load(TnzoHtImageCache& Cache, std::initializer_list<const char16_t*> Names) {
  for (const char16_t* N : Names) {
    TnzoHtImage* I = Cache.Find(N);
    if (!I) {
      I = Pic(clRed).release();
      Cache.AddObject(N, I);
    }
    I->AddRef();
  }
  Cache.ClearUnused();
}

TEST(ImageCache, KeepsExactlyTheImagesTheLastLoadUsed) {
  TnzoHtImageCache Cache;
  Load(Cache, {u"a.png", u"b.png"});
  TnzoHtImage* B = Cache.Find(u"b.png");
  ASSERT_NE(B, nullptr);
  Load(Cache, {u"B.PNG", u"c.png", u"c.png"});  // keys ignore letter case
  ASSERT_EQ(Cache.Count(), 2);
  EXPECT_EQ(Cache.Find(u"b.png"), B);  // the same image, not reloaded
  EXPECT_NE(Cache.Find(u"c.png"), nullptr);
  EXPECT_EQ(Cache.Find(u"a.png"), nullptr);
  for (int I = 0; I < Cache.Count(); ++I) EXPECT_FALSE(Cache.GetImage(I)->IsUsed());
  Load(Cache, {});
  EXPECT_EQ(Cache.Count(), 0);
}

TEST(ImageCache, TellsTheListenerOfEveryChange) {
  TnzoHtImageCache Cache;
  int Told = 0;
  Cache.OnCacheImageChanged = [&] { ++Told; };
  Cache.AddObject(u"a", Pic(clRed));
  Cache.AddObject(u"b", Pic(clBlue));
  EXPECT_EQ(Told, 2);
  Cache.Find(u"a")->AddRef();
  Cache.ClearUnused();  // frees b
  EXPECT_EQ(Told, 3);
  Cache.Find(u"a")->AddRef();
  Cache.ClearUnused();  // nothing freed
  EXPECT_EQ(Told, 3);
  Cache.Clear();
  EXPECT_EQ(Told, 4);
  EXPECT_EQ(Cache.Count(), 0);
}

TEST(ImageCache, ReplacesAnEntryOfTheSameKeyAndIgnoresNothing) {
  TnzoHtImageCache Cache;
  Cache.AddObject(u"k", Pic(clRed));
  auto Blue = Pic(clBlue);
  TnzoHtImage* BlueP = Blue.get();
  const int I = Cache.AddObject(u"K", std::move(Blue));
  EXPECT_EQ(Cache.Count(), 1);
  EXPECT_EQ(Cache.GetImage(I), BlueP);
  EXPECT_EQ(Cache.AddObject(u"x", nullptr), -1);
  EXPECT_EQ(Cache.GetImage(-1), nullptr);
  EXPECT_EQ(Cache.GetImage(5), nullptr);
}

TEST(ImageCache, PictureStorePlaceholders) {
  TnzoHtImageCache Cache;
  Cache.AddObject(u"plain", Pic(clRed));
  EXPECT_FALSE(Cache.IsNeedExternalCacheUpdate(cgtPrint));
  Cache.AddNullCachedObject(u"stored", 7);
  auto* C = dynamic_cast<TnzoCachedGraphicImage*>(Cache.Find(u"stored"));
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->Index(), 7);
  EXPECT_EQ(C->Width(), 0);  // no picture yet: nothing to draw
  TBitmap Page(4, 4);
  Page.Fill(clWhite);
  C->Draw(Page.Canvas(), 0, 0, 4, 4);
  EXPECT_EQ(Page.GetPixel(1, 1), clWhite);
  EXPECT_FALSE(Cache.IsNeedExternalCacheUpdate(cgtOriginal));
  EXPECT_TRUE(Cache.IsNeedExternalCacheUpdate(cgtPrint));
  // Given a picture, it draws it.
  C->SetGraphic(std::shared_ptr<TGraphic>(Filled(3, 3, clBlue).release()));
  EXPECT_EQ(C->Width(), 3);
  C->Draw(Page.Canvas(), 0, 0, 4, 4);
  EXPECT_EQ(Page.GetPixel(1, 1), clBlue);
}

TEST(CSSCache, CopiesTheWholeStreamAndReplacesByName) {
  ThtCSSCache Cache;
  TMemoryStream Src(std::string("body { color: red }"));
  Src.SetPosition(5);  // copied from the start anyway
  TMemoryStream* S = Cache.AddStream(u"a.css", Src);
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->Position(), 0);
  EXPECT_EQ(S->Bytes(), "body { color: red }");
  TMemoryStream Src2(std::string("p {}"));
  Cache.AddStream(u"A.CSS", Src2);
  ASSERT_EQ(Cache.Count(), 1);
  int I;
  ASSERT_TRUE(Cache.IsFound(u"a.css", I));
  EXPECT_EQ(Cache.GetStream(I)->Bytes(), "p {}");
  EXPECT_EQ(Cache.GetStream(3), nullptr);
}

}  // namespace
}  // namespace pagivo
