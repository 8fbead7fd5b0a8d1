// Pictures named several ways, or given again as data, decode once; the document's pictures
// stay within their pixel budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "host/base64.h"
#include "layout/document.h"
#include "resources/image_cache.h"
#include "style/style_list.h"

using namespace pagivo;

namespace {

const std::string kSite = std::string(PAGIVO_TEST_DATA) + "/engine/site";

std::string FileBytes(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

}  // namespace

TEST(SharedPictures, EverySpellingAndEqualDataShareOneDecodedPicture) {
  const std::string Png = FileBytes(kSite + "/img/green.png");
  ASSERT_FALSE(Png.empty());
  // The file's bytes as a data URL. Its name gives no link to the path, so only equal bytes can
  // tie it to the other pictures.
  const htString Data = u"data:image/png;base64," + Utf8ToHt(nzBase64Encode(Png));
  TnzoPagivo E;
  // The first three names resolve to one file and the fourth holds its bytes. The fifth adds only
  // a space to the fourth, which may or may not earn it an entry, so the count below accepts four
  // or more.
  E.LoadFromString(u"<img src='img/green.png'><img src='./img/green.png'>"
                   u"<img src='img/../img/./green.png'><img src='" + Data + u"'>"
                   u"<img src='" + Data + u" '>",
                   Utf8ToHt(kSite + "/page.html"));  // in the site's folder
  TnzoHtImageCache* Cache = E.ImageCache();
  ASSERT_NE(Cache, nullptr);
  ASSERT_GE(Cache->Count(), 4) << "one entry per name, as the names are written";
  std::set<TBitmap*> Bitmaps;
  int64_t Pixels = 0;
  for (int I = 0; I < Cache->Count(); ++I) {
    TnzoHtImage* Img = Cache->GetImage(I);
    ASSERT_NE(Img, nullptr);
    Bitmaps.insert(Img->GetBitmap());
    // Assigned, not summed: it ends as the size of one picture, so a total counted per entry would
    // be at least four times too large.
    Pixels = int64_t{Img->Width()} * Img->Height();
  }
  EXPECT_EQ(Bitmaps.size(), 1u);
  EXPECT_EQ(Cache->UsedPixels(), Pixels) << "counted once";
}

TEST(SharedPictures, PicturesPastTheBudgetShowAsBrokenWithOneLine) {
  TnzoPagivo E;
  E.LoadFromString(u"<p>x</p>", Utf8ToHt(kSite + "/page.html"));
  TnzoHtImageCache* Cache = E.ImageCache();
  ASSERT_NE(Cache, nullptr);
  // Set between two loads of one engine: the second load has to keep this cache and its budget,
  // since Cache is read again afterwards.
  Cache->PixelBudget = 1;  // less than any picture
  ::testing::internal::CaptureStderr();
  E.LoadFromString(u"<img src='img/green.png'><img src='./img/green.png'>", Utf8ToHt(kSite + "/page.html"));
  const std::string Err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Cache->UsedPixels(), 0);
  // A refused picture may stay listed in the cache, but its area must be 0.
  for (int I = 0; I < Cache->Count(); ++I) EXPECT_EQ(Cache->GetImage(I)->Width() * Cache->GetImage(I)->Height(), 0);
  EXPECT_NE(Err.find("not shown"), std::string::npos) << Err;
  // Two names ask for the picture, yet only one newline may be written.
  EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
}

TEST(NodeBudget, ContentPastTheBudgetIsLeftOutWithOneLine) {
  htString Html;
  for (int I = 0; I < 400; ++I) Html += u"<div>line</div>";
  TnzoPagivo Whole;
  Whole.LoadFromString(Html);
  const int Full = Whole.FullDisplaySize(300).cy;
  TnzoPagivo E;
  E.SectionList()->PropStack()->Pool().NodeBudget = 100;
  ::testing::internal::CaptureStderr();
  E.LoadFromString(Html);
  const std::string Err = ::testing::internal::GetCapturedStderr();
  const int Cut = E.FullDisplaySize(300).cy;
  EXPECT_GT(Cut, 0);
  // 100 of 400 blocks would give a quarter of the height; the bound of half leaves room for how
  // elements are counted.
  EXPECT_LT(Cut, Full / 2) << "about a quarter of the blocks";
  EXPECT_NE(Err.find("more than 100 elements"), std::string::npos) << Err;
  EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
  // The same engine loads again, so the cut must not outlast the load that met the limit.
  E.SectionList()->PropStack()->Pool().NodeBudget = TnzoHtPropertyPool::DefaultNodeBudget;
  E.LoadFromString(Html);
  EXPECT_EQ(E.FullDisplaySize(300).cy, Full) << "the next load under the default budget is whole";
}
