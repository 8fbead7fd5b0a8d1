// Replaced image objects: attributes and style, the displayed size, finding the image through
// the document (loaded, missing, failed, not shown), the placeholder box and painting.
#include "layout/replaced.h"

#include <gtest/gtest.h>

#include "common/strings.h"
#include "host/base64.h"
#include "host/picture_formats.h"
#include "layout/block.h"
#include "layout/document.h"
#include "markup/attributes.h"
#include "platform/bitmap.h"
#include "style/properties.h"

using namespace pagivo;

namespace {

// Expanding a name gives the name itself, so GetImage and MissingImages see a source such as
// later.png just as the attribute wrote it.
struct TOwner : TnzoPagivoBase {
  void Load(const htString&) override {}
  htString HtmlExpandFilename(const htString& Filename, const htString&) override {
    return Filename;
  }
};

// Builds the attribute list a parsed tag would give, with each value both as text and as a number.
std::unique_ptr<TnzoHtAttributeList> Attrs(
    std::initializer_list<std::pair<TAttrSymb, const char16_t*>> List) {
  auto L = std::make_unique<TnzoHtAttributeList>();
  for (auto& [Sym, Value] : List) {
    // Set to 0 first because the result of AttributeNumber is not looked at: a value such as
    // "left" or "#nav" still gives the attribute a defined number.
    double N = 0;
    AttributeNumber(Value, N);
    L->Add(std::make_unique<TnzoHtAttribute>(Sym, N, u"", Value, 1252));
  }
  return L;
}

// A data URL of a W x H PNG in one colour.
htString PngUrl(int W, int H, TColor C, int A = 255) {
  TnzoPixelBlock B;
  B.Allocate(W, H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // The row holds blue, green, red, alpha, so the colour is taken apart and stored with blue
      // first.
      uint8_t* P = B.Row(Y) + X * 4;
      P[0] = uint8_t(GetBValue(C)), P[1] = uint8_t(GetGValue(C)), P[2] = uint8_t(GetRValue(C));
      P[3] = uint8_t(A);
    }
  return Utf8ToHt("data:image/png;base64," + nzBase64Encode(EncodePng(B)));
}

// Owner and Cache come before Doc, which is given pointers to both, so they outlive it. Page
// serves both for measuring in layout and as the surface that is painted.
struct ReplacedTest : ::testing::Test {
  TOwner Owner;
  TnzoHtImageCache Cache;
  TnzoHtDocument Doc{&Owner};
  TBitmap Page{200, 120};
  ReplacedTest() {
    Doc.ImageCache = &Cache;
    Doc.ShowImages = true;
  }
  // Creates the object from its attributes and then applies the style, in that order, so that
  // style can override what the attributes set. The attribute list dies on return; only the object
  // goes to the caller. Prop may be null for an image without style.
  std::unique_ptr<TnzoFrHtImageObj> Img(
      std::initializer_list<std::pair<TAttrSymb, const char16_t*>> List,
      const TnzoHtProperties* Prop = nullptr) {
    auto L = Attrs(List);
    auto I = std::make_unique<TnzoFrHtImageObj>(&Doc, 0, L.get(), Prop);
    I->ProcessProperties(Prop);
    return I;
  }
  // AW and AH are the width and height of the area that percentage sizes refer to. Client sizes
  // may be read only after this call.
  void Layout(TnzoFrHtImageObj& I, int AW = 400, int AH = 300) {
    I.DrawLogicInline(&Page.Canvas(), nullptr, AW, AH);
  }
};

TEST_F(ReplacedTest, AttributesGiveAlignmentSpacingAndRequestedSize) {
  // SpecW and SpecH of -1 mean that no size is requested. For a percentage they hold the bare
  // number, 50 for "50%", and the flags tell it from pixels.
  struct Case {
    const char* Name;
    std::initializer_list<std::pair<TAttrSymb, const char16_t*>> List;
    ThtAlignmentStyle VertAlign, Floating;
    int SpecW, SpecH;
    bool PercentW, PercentH;
    int HL, HR, VT, VB;
  } Cases[] = {
      {"plain", {}, aBottom, aNone, -1, -1, false, false, 0, 0, 0, 0},
      {"top", {{AlignSy, u" top "}}, aTop, aNone, -1, -1, false, false, 0, 0, 0, 0},
      {"absmiddle", {{AlignSy, u"AbsMiddle"}}, aMiddle, aNone, -1, -1, false, false, 0, 0, 0, 0},
      {"left", {{AlignSy, u"left"}}, aNone, aLeft, -1, -1, false, false, 0, 0, 0, 0},
      {"right", {{AlignSy, u"RIGHT"}}, aNone, aRight, -1, -1, false, false, 0, 0, 0, 0},
      {"unknown align", {{AlignSy, u"sideways"}}, aBottom, aNone, -1, -1, false, false, 0, 0, 0, 0},
      {"pixels", {{WidthSy, u"120"}, {HeightSy, u"30"}}, aBottom, aNone, 120, 30, false, false,
       0, 0, 0, 0},
      {"percent", {{WidthSy, u"50%"}, {HeightSy, u"100%"}}, aBottom, aNone, 50, 100, true, true,
       0, 0, 0, 0},
      {"percent out of range", {{WidthSy, u"150%"}, {HeightSy, u"-5%"}}, aBottom, aNone, -1, -1,
       false, false, 0, 0, 0, 0},
      {"not a number", {{WidthSy, u"wide"}}, aBottom, aNone, -1, -1, false, false, 0, 0, 0, 0},
      {"hspace capped", {{HSpaceSy, u"100"}}, aBottom, aNone, -1, -1, false, false, 40, 40, 0, 0},
      {"vspace absolute", {{VSpaceSy, u"-7"}}, aBottom, aNone, -1, -1, false, false, 0, 0, 7, 7},
  };
  for (const Case& C : Cases) {
    // Alignment words are trimmed and their case ignored. "left" and "right" make the image float
    // and leave no vertical alignment; an unknown word keeps the default, bottom. A percentage
    // outside the range, such as 150% or -5%, counts as no request at all. HSPACE 100 is cut to
    // 40, and VSPACE -7 gives 7 above and below.
    auto I = Img(C.List);
    EXPECT_EQ(I->VertAlign, C.VertAlign) << C.Name;
    EXPECT_EQ(I->Floating(), C.Floating) << C.Name;
    EXPECT_EQ(I->SpecWidth, C.SpecW) << C.Name;
    EXPECT_EQ(I->SpecHeight, C.SpecH) << C.Name;
    EXPECT_EQ(I->PercentWidth, C.PercentW) << C.Name;
    EXPECT_EQ(I->PercentHeight, C.PercentH) << C.Name;
    EXPECT_EQ(I->HSpaceL, C.HL) << C.Name;
    EXPECT_EQ(I->HSpaceR, C.HR) << C.Name;
    EXPECT_EQ(I->VSpaceT, C.VT) << C.Name;
    EXPECT_EQ(I->VSpaceB, C.VB) << C.Name;
  }
}

// Checks how raw values are normalised: the line break after the alt text and the blanks round the
// source go, a border of 25 is cut to 10, and the map name loses its "#" and is put in capitals.
TEST_F(ReplacedTest, ImageAttributes) {
  auto I = Img({{AltSy, u"A cat\r\n"},
                {BorderSy, u"25"},
                {IsMapSy, u""},
                {SrcSy, u"  cat.png "},
                {UseMapSy, u"#nav"}});
  EXPECT_EQ(I->Alt(), u"A cat");
  // Without a TITLE attribute the alt text serves as the title; the second image below shows that
  // a TITLE of its own wins.
  EXPECT_EQ(I->Title, u"A cat");
  EXPECT_EQ(I->BorderWidth, 10);
  EXPECT_FALSE(I->NoBorder);
  EXPECT_TRUE(I->IsMap);
  EXPECT_TRUE(I->UseMap);
  EXPECT_EQ(I->MapName, u"NAV");
  EXPECT_EQ(I->Source(), u"cat.png");
  auto T = Img({{AltSy, u"alt"}, {TitleSy, u"tip"}, {BorderSy, u"0"}});
  EXPECT_EQ(T->Title, u"tip");
  // BORDER="0" is an explicit request for no border, which NoBorder records besides the width of
  // 0.
  EXPECT_TRUE(T->NoBorder);
  EXPECT_EQ(T->BorderWidth, 0);
}

TEST_F(ReplacedTest, StyleGivesSpacingSizeFloatAndReplacesTheBorderAttribute) {
  TnzoHtProperties P;
  P.AddPropertyByName(u"margin-left", u"7px", false);
  P.AddPropertyByName(u"margin-top", u"3px", false);
  P.AddPropertyByName(u"width", u"25%", false);
  P.AddPropertyByName(u"height", u"40px", false);
  P.AddPropertyByName(u"float", u"right", false);
  P.AddPropertyByName(u"border-left-style", u"solid", false);
  auto I = Img({{HSpaceSy, u"5"}, {BorderSy, u"3"}, {WidthSy, u"90"}}, &P);
  EXPECT_EQ(I->HSpaceL, 7 + 4);  // the margin and the medium left border
  // No right margin is given, so HSPACE 5 still holds on this side. The 3 pixels of the BORDER
  // attribute are not added, because one border style on any side, here the left, switches that
  // attribute off.
  EXPECT_EQ(I->HSpaceR, 5);
  EXPECT_EQ(I->VSpaceT, 3);
  EXPECT_TRUE(I->PercentWidth);
  // The style's 25% replaces both the number and the unit of WIDTH="90", so flag and value have to
  // change together.
  EXPECT_EQ(I->SpecWidth, 25);
  EXPECT_FALSE(I->PercentHeight);
  EXPECT_EQ(I->SpecHeight, 40);
  EXPECT_EQ(I->Floating(), aRight);
  // A float has no place on the baseline, so its vertical alignment is cleared, as with
  // ALIGN="right".
  EXPECT_EQ(I->VertAlign, aNone);
  EXPECT_TRUE(I->NoBorder);
  EXPECT_EQ(I->BorderWidth, 0);
}

// "auto" is a value and not a missing one: it has to remove the 50% of the attribute, flag
// included, instead of leaving it in force.
TEST_F(ReplacedTest, StyleAutoSizeOverridesTheAttributes) {
  TnzoHtProperties P;
  P.AddPropertyByName(u"width", u"auto", false);
  auto I = Img({{WidthSy, u"50%"}, {HeightSy, u"30"}}, &P);
  EXPECT_FALSE(I->PercentWidth);
  EXPECT_EQ(I->SpecWidth, -1);
  EXPECT_EQ(I->SpecHeight, 30);  // the height attribute still holds
  // The source is put in after creation but before layout, since layout is what looks the image
  // up.
  I->FSource = PngUrl(100, 50, clRed);
  Layout(*I);
  // Only the height is left as a request, so the width follows the natural ratio: 100 * 30 / 50 =
  // 60.
  EXPECT_EQ(I->ClientWidth(), 60);
  EXPECT_EQ(I->ClientHeight(), 30);
}

TEST_F(ReplacedTest, DisplayedSizeFromRequestAndNaturalSize) {
  // AW and AH are the area, W and H the displayed size. Known tells whether that size is
  // independent of the area; one percentage, in either direction, makes it false.
  struct Case {
    const char* Name;
    std::initializer_list<std::pair<TAttrSymb, const char16_t*>> List;
    int AW, AH;
    int W, H;
    bool Known;
  } Cases[] = {
      {"50% of 400", {{WidthSy, u"50%"}}, 400, 300, 200, 100, false},
      {"only height 30", {{HeightSy, u"30"}}, 400, 300, 60, 30, true},
      {"only width 40", {{WidthSy, u"40"}}, 400, 300, 40, 20, true},
      {"both", {{WidthSy, u"10"}, {HeightSy, u"70"}}, 400, 300, 10, 70, true},
      {"percent height", {{HeightSy, u"10%"}}, 400, 300, 60, 30, false},
      {"percent width with pixel height", {{WidthSy, u"10%"}, {HeightSy, u"5"}}, 400, 300, 40, 5,
       false},
      {"natural", {}, 400, 300, 100, 50, true},
  };
  const htString Url = PngUrl(100, 50, clRed);
  // The picture is 100 x 50. With one size given the other follows the ratio: 50% of 400 is 200
  // wide and so 100 high, and 10% of 300 is 30 high and so 60 wide. With both given the ratio is
  // dropped: 10% of 400 with height 5 gives 40 x 5.
  for (const Case& C : Cases) {
    auto L = Attrs(C.List);
    TnzoFrHtImageObj I(&Doc, 0, L.get(), nullptr);
    I.FSource = Url;
    Layout(I, C.AW, C.AH);
    EXPECT_FALSE(I.IsPlaceholder()) << C.Name;
    EXPECT_EQ(I.ClientWidth(), C.W) << C.Name;
    EXPECT_EQ(I.ClientHeight(), C.H) << C.Name;
    EXPECT_EQ(I.ObjWidth, C.W) << C.Name;
    EXPECT_EQ(I.ClientSizeKnown, C.Known) << C.Name;
  }
}

// A limit that cuts the width also scales the height: 100 x 50 under a maximum of 50 becomes 50 x
// 25. In the second half the limit is 10% of 400, so 40.
TEST_F(ReplacedTest, MinAndMaxSizesKeepTheAspect) {
  TnzoHtProperties P;
  P.AddPropertyByName(u"max-width", u"50px", false);
  auto I = Img({{SrcSy, u""}}, &P);
  I->FSource = PngUrl(100, 50, clRed);
  Layout(*I);
  EXPECT_EQ(I->ClientWidth(), 50);
  EXPECT_EQ(I->ClientHeight(), 25);
  EXPECT_TRUE(I->ClientSizeKnown);

  TnzoHtProperties Pc;
  Pc.AddPropertyByName(u"max-width", u"10%", false);
  auto J = Img({}, &Pc);
  J->FSource = PngUrl(100, 50, clRed);
  Layout(*J, 400, 300);
  EXPECT_EQ(J->ClientWidth(), 40);
  EXPECT_FALSE(J->ClientSizeKnown);  // depends on the container
}

TEST_F(ReplacedTest, TheSameDataUrlIsDecodedOnce) {
  const htString Url = PngUrl(3, 3, clBlue);
  auto A = Img({});
  auto B = Img({});
  A->FSource = B->FSource = Url;
  int Told = 0;
  // Counts the notices of the cache: the first layout brings a new image and gives one, the second
  // finds it there and gives none.
  Cache.OnCacheImageChanged = [&] { ++Told; };
  Layout(*A);
  Layout(*B);
  EXPECT_EQ(Cache.Count(), 1);
  EXPECT_EQ(Told, 1);
  EXPECT_EQ(A->Image(), B->Image());
  // Both objects point to one image, and each of them counts as a user of it.
  EXPECT_EQ(A->Image()->RefCount(), 2);
  // A picture decoded from a data URL is marked as internal.
  EXPECT_TRUE(A->Image()->IsInternal());
}

TEST_F(ReplacedTest, ImagesThatCannotBeHadGivePlaceholders) {
  Doc.GetImage = [](TnzoPagivoBase*, const htString& Src, TStream*& S) {
    // WaitStream tells the document that the picture will be delivered later. For other names S
    // stays as it came, which means there is nothing to load.
    if (Src == u"later.png") S = WaitStream();
  };
  struct Case {
    const char* Name;
    std::initializer_list<std::pair<TAttrSymb, const char16_t*>> List;
    bool Show;
    TnzoHtImage* Want;
    bool Missing;
  } Cases[] = {
      {"broken data", {{SrcSy, u"data:image/png;base64,AAAA"}}, true, ErrorImage(), false},
      {"no source", {}, true, ErrorImage(), false},
      {"later", {{SrcSy, u"later.png"}}, true, DefImage(), true},
      {"images not shown", {{SrcSy, u"later.png"}}, false, DefImage(), false},
  };
  for (const Case& C : Cases) {
    // Must be set before layout, which reads it. The last case uses the name that the case before
    // it recorded as missing, and still expects Missing to be false: with images switched off the
    // list plays no part.
    Doc.ShowImages = C.Show;
    auto I = Img(C.List);
    Layout(*I);
    EXPECT_EQ(I->Image(), C.Want) << C.Name;
    EXPECT_TRUE(I->IsPlaceholder()) << C.Name;
    EXPECT_EQ(I->Missing, C.Missing) << C.Name;
    EXPECT_EQ(I->OrigImage, nullptr) << C.Name;
    // The error image carries no graphic of its own, while the default image hands out its
    // picture.
    EXPECT_EQ(I->Graphic(), C.Want == ErrorImage() ? nullptr : DefImage()->Graphic()) << C.Name;
    // Without alt text the box is the requested size, at least 24 x 24.
    EXPECT_EQ(I->ClientWidth(), 24) << C.Name;
    EXPECT_EQ(I->ClientHeight(), 24) << C.Name;
  }
  // The missing one is remembered once, and not asked for again.
  EXPECT_EQ(Doc.MissingImages->Count(), 1);
  // Of the four cases only the delayed one is listed; failed data, an empty source and images not
  // shown leave no entry.
  EXPECT_EQ(Doc.MissingImages->IndexOf(u"later.png"), 0);
  int Asked = 0;
  // The last case switched images off. Without this line the image would not be asked for in any
  // event, and the count of 0 below would prove nothing.
  Doc.ShowImages = true;
  Doc.GetImage = [&](TnzoPagivoBase*, const htString&, TStream*&) { ++Asked; };
  auto Again = Img({{SrcSy, u"later.png"}});
  Layout(*Again);
  EXPECT_EQ(Asked, 0);
  EXPECT_TRUE(Again->Missing);
  // A delivered image replaces the placeholder.
  auto Later = std::make_unique<TnzoHtBitmapImage>(std::make_unique<TBitmap>(30, 20), itrNone);
  Again->SetImage(Later.get());
  // Layout has to run again, because the client size still is that of the placeholder; with no
  // size requested it becomes the 30 x 20 of the bitmap.
  Layout(*Again);
  EXPECT_EQ(Again->ClientWidth(), 30);
  EXPECT_FALSE(Again->IsPlaceholder());
}

TEST_F(ReplacedTest, AltTextSizesThePlaceholderBox) {
  auto I = Img({{SrcSy, u"data:image/png;base64,AAAA"}, {AltSy, u"Company logo"}});
  Layout(*I);
  EXPECT_EQ(I->Image(), ErrorImage());
  TCanvas& C = Page.Canvas();
  // The text has to be measured in the font the placeholder uses, Arial 8, or the widths would not
  // agree.
  C.Font().SetName(u"Arial");
  C.Font().SetSize(8);
  const int TextW = C.TextWidth(u"Company logo");
  // The text starts 24 pixels in, after the sign, and 2 more pixels follow it, which makes 26.
  EXPECT_EQ(I->ClientWidth(), TextW + 26);
  EXPECT_EQ(I->AltWidth, TextW + 26);
  EXPECT_GE(I->ClientHeight(), 24);
  // Requested sizes do not hold the box of a failed image with text: only both do.
  auto Sized = Img({{SrcSy, u"x"}, {AltSy, u"Company logo"}, {WidthSy, u"80"}, {HeightSy, u"60"}});
  Layout(*Sized);
  EXPECT_EQ(Sized->ClientWidth(), 80);
  EXPECT_EQ(Sized->ClientHeight(), 60);
}

// display: none wins over the requested 50 x 50 as well as over a picture that loads, so the image
// takes no room in its line.
TEST_F(ReplacedTest, DisplayNoneHasNoSize) {
  TnzoHtProperties P;
  P.AddPropertyByName(u"display", u"none", false);
  auto I = Img({{WidthSy, u"50"}, {HeightSy, u"50"}}, &P);
  I->FSource = PngUrl(4, 4, clRed);
  Layout(*I);
  EXPECT_EQ(I->ClientWidth(), 0);
  EXPECT_EQ(I->ClientHeight(), 0);
}

TEST_F(ReplacedTest, PaintsTheImageAtItsAlignedPlace) {
  TnzoHtDocument Copy(Doc);  // painting works on a copy
  struct Case {
    const char* Name;
    std::initializer_list<std::pair<TAttrSymb, const char16_t*>> List;
    // For an image 20 high: 60 - 20 = 40 at the bottom, 10 + 3 = 13 at the top, 60 - 10 = 50 in
    // the middle. Spacing or a frame below the image lifts it by its own size, to 36 for VSPACE 4
    // and 38 for a frame of 2.
    int Top;  // the image's top for a line from 10 with its baseline at 60
    int Frame = 0;
  } Cases[] = {
      {"bottom", {}, 60 - 20},
      {"top", {{AlignSy, u"top"}, {VSpaceSy, u"3"}}, 10 + 3},
      {"middle", {{AlignSy, u"middle"}}, 60 - 20 / 2},  // centred on the baseline (no run)
      {"bottom with spacing", {{VSpaceSy, u"4"}}, 60 - 20 - 4},
      {"framed", {{BorderSy, u"2"}}, 60 - 20 - 2, 2},  // in black without a run
  };
  for (const Case& C : Cases) {
    auto L = Attrs(C.List);
    TnzoFrHtImageObj I(&Copy, 0, L.get(), nullptr);
    I.FSource = PngUrl(30, 20, clBlue, 255);
    I.DrawLogicInline(&Page.Canvas(), nullptr, 400, 300);
    // Wiped after layout and before painting, so that ink of the case before cannot satisfy or
    // spoil the checks.
    Page.Fill(clWhite);
    Copy.YOff = 0;
    I.DrawInline(&Page.Canvas(), 50, 10, 60, nullptr);
    EXPECT_EQ(Page.GetPixel(50, C.Top), clBlue) << C.Name;
    // The x given to DrawInline is the left edge of the picture itself, frame excluded. At 30 x 20
    // its last pixel is column 50 + 29 = 79, nineteen rows below the top.
    EXPECT_EQ(Page.GetPixel(79, C.Top + 19), clBlue) << C.Name;
    EXPECT_EQ(Page.GetPixel(80, C.Top + 5), C.Frame ? clBlack : clWhite) << C.Name;
    // The frame lies outside the picture: with a width of 2 it fills columns 80 and 81, and 82 is
    // white again. Without a frame both checks look at column 80.
    EXPECT_EQ(Page.GetPixel(80 + C.Frame, C.Top + 5), clWhite) << C.Name;
    EXPECT_EQ(Page.GetPixel(50, C.Top - 1), C.Frame ? clBlack : clWhite) << C.Name;
    EXPECT_EQ(Page.GetPixel(50, C.Top - 1 - C.Frame), clWhite) << C.Name;
    EXPECT_EQ(I.DrawYY, C.Top) << C.Name;
  }
  // The document's offset moves painting up; DrawYY stays in document coordinates.
  auto L = Attrs({});
  TnzoFrHtImageObj I(&Copy, 0, L.get(), nullptr);
  I.FSource = PngUrl(30, 20, clBlue, 255);
  I.DrawLogicInline(&Page.Canvas(), nullptr, 400, 300);
  Page.Fill(clWhite);
  // The line runs from 40 to its baseline at 90, so the image starts at 90 - 20 = 70 in the
  // document and at 70 - 30 = 40 on the page, covering rows 40 to 59.
  Copy.YOff = 30;
  I.DrawInline(&Page.Canvas(), 50, 40, 90, nullptr);
  EXPECT_EQ(Page.GetPixel(60, 40), clBlue);
  EXPECT_EQ(Page.GetPixel(60, 61), clWhite);
  EXPECT_EQ(I.DrawYY, 70);
}

TEST_F(ReplacedTest, PlaceholderShowsTheSignAndTheText) {
  auto I = Img({{SrcSy, u"x"}, {AltSy, u"Missing picture text"}});
  Layout(*I);
  Page.Fill(clWhite);
  // With the baseline one box height below row 10, the placeholder's box starts at row 10.
  I->DrawInline(&Page.Canvas(), 10, 10, 10 + I->ClientHeight(), nullptr);
  const int W = I->AltWidth, H = I->AltHeight;
  // The broken-picture sign 4 pixels in, the text from 24 pixels in.
  int Sign = 0, Text = 0, Before = 0;
  // Starts at 11 and stops before the last row and column, so the frame is not counted as ink.
  for (int Y = 11; Y < 10 + H - 1; ++Y)
    for (int X = 11; X < 10 + W - 1; ++X) {
      const bool Ink = Page.GetPixel(X, Y) != clWhite;
      // Three bands, measured from the box at column 10: 14 to 29 is the sign, 34 onwards the
      // text, and 11 to 13 has to stay empty. Columns 30 to 33 count for none of them.
      if (X >= 14 && X < 30) Sign += Ink;
      if (X >= 34) Text += Ink;
      if (X < 14) Before += Ink;
    }
  EXPECT_GT(Sign, 20);
  EXPECT_GT(Text, 20);
  EXPECT_EQ(Before, 0);
}

TEST_F(ReplacedTest, NamesRegisterOnlyForTheMasterAndLeaveWithTheObject) {
  {
    // Lives only in this inner block, so that its destructor runs before the last check of the
    // test.
    auto I = Img({{NameSy, u"logo"}});
    int Index;
    ASSERT_TRUE(Doc.IDNameList->Find(u"logo", Index));
    // The list holds a plain pointer to the object, which is why the entry must not outlive it.
    EXPECT_EQ(Doc.IDNameList->GetObject(Index), I.get());
    TnzoHtDocument Copy(Doc);
    auto L = Attrs({{NameSy, u"copyname"}});
    TnzoFrHtImageObj C(&Copy, 0, L.get(), nullptr);
    // An object created for a copy of the document does not register, so its name is unknown to
    // the master's list.
    EXPECT_FALSE(Doc.IDNameList->Find(u"copyname", Index));
    auto Clone = I->Clone(&Copy);  // copies never touch the list
  }
  int Index;
  // The image is destroyed by now and has taken its name with it; an entry left behind would point
  // to freed memory.
  EXPECT_FALSE(Doc.IDNameList->Find(u"logo", Index));
}

TEST_F(ReplacedTest, SimpleImagesForBackgroundsTakeTheNaturalSize) {
  auto I = TnzoFrHtImageObj::SimpleCreate(&Doc, u" " + PngUrl(7, 5, clRed) + u" ");
  EXPECT_TRUE(I->NoBorder);
  EXPECT_EQ(I->BorderWidth, 0);
  EXPECT_EQ(I->SpecWidth, -1);
  // The height of the area is 0. That does no harm, as there is neither a percentage nor a limit
  // to work out, and the blanks put round the source are trimmed off.
  I->DrawLogicInline(&Page.Canvas(), nullptr, 100, 0);
  EXPECT_EQ(I->ClientWidth(), 7);
  EXPECT_EQ(I->ClientHeight(), 5);
  ASSERT_NE(I->Graphic(), nullptr);
  auto Copy = I->Clone(&Doc);
  // Clone returns a more general type, so the cast also checks that the copy is an image object
  // again.
  auto* C = dynamic_cast<TnzoFrHtImageObj*>(Copy.get());
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->Image(), I->Image());  // copies share the image
  // The copy was not laid out itself: it carries over the size the original had got.
  EXPECT_EQ(C->ClientWidth(), 7);
}

}  // namespace

namespace {

TEST_F(ReplacedTest, FrameAndPaddingJoinTheSpacing) {
  struct Case {
    const char* Name;
    std::initializer_list<std::pair<TAttrSymb, const char16_t*>> List;
    std::initializer_list<std::pair<const char16_t*, const char16_t*>> Style;
    // Expected spacing at the left, right, top and bottom: margin, frame and padding added up for
    // each side.
    int HL, HR, VT, VB;
  } Cases[] = {
      {"border attribute", {{BorderSy, u"3"}, {HSpaceSy, u"5"}}, {}, 8, 8, 3, 3},
      {"css border", {{BorderSy, u"3"}},
       {{u"border-left-width", u"2px"}, {u"border-left-style", u"solid"},
        {u"border-bottom-width", u"4px"}, {u"border-bottom-style", u"dotted"},
        {u"border-right-width", u"5px"}, {u"margin-left", u"6px"}},
       8, 0, 0, 4},
      {"css border none wins over the attribute", {{BorderSy, u"3"}},
       {{u"border-top-style", u"none"}}, 0, 0, 0, 0},
      {"a style without a width is medium", {}, {{u"border-top-style", u"solid"}}, 0, 0, 4, 0},
      {"padding inside the attribute's frame", {{BorderSy, u"2"}, {VSpaceSy, u"1"}},
       {{u"padding-left", u"3px"}, {u"padding-bottom", u"5px"}}, 2 + 3, 2, 1 + 2, 1 + 2 + 5},
      {"padding, css border and margin; percentages of the base", {},
       {{u"padding-right", u"10%"}, {u"padding-top", u"1px"}, {u"border-right-style", u"solid"},
        {u"border-right-width", u"1px"}, {u"margin-right", u"2px"}},
       0, 2 + 1 + 20, 1, 0},
      {"negative padding is none", {}, {{u"padding-left", u"-4px"}}, 0, 0, 0, 0},
  };
  for (const Case& C : Cases) {
    TnzoHtProperties P;
    for (auto& [Name, Value] : C.Style) P.AddPropertyByName(Name, Value, false);
    // In "css border" the left side is margin 6 plus border 2, so 8; the right border has a width
    // but no style and counts as 0. The attribute's 3 pixels vanish on all sides once a border
    // style is given, even "none". A padding of 10% gives 20 before layout has run, so its base is
    // 200 and not the width of an area.
    auto I = Img(C.List, &P);
    I->ProcessProperties(&P);  // again: the frame is not counted twice
    EXPECT_EQ(I->HSpaceL, C.HL) << C.Name;
    EXPECT_EQ(I->HSpaceR, C.HR) << C.Name;
    EXPECT_EQ(I->VSpaceT, C.VT) << C.Name;
    EXPECT_EQ(I->VSpaceB, C.VB) << C.Name;
    auto Copy = I->Clone(&Doc);
    EXPECT_EQ(Copy->TotalWidth(), I->TotalWidth()) << C.Name;
  }
}

TEST_F(ReplacedTest, PaintingLeavesTheCanvasAsItWas) {
  // The line's text goes on after the image: font, brush and text colour are its own.
  TCanvas& C = Page.Canvas();
  C.Font().SetName(u"Liberation Serif");
  C.Font().SetSize(20);
  C.Brush().Color = clYellow;
  C.Brush().Style = bsSolid;
  // The text colour belongs to the device context, apart from the font object, so it is set and
  // read back through the handle.
  SetTextColor(C.Handle(), clRed);
  // Two ways of painting are tried: the empty source is given a real picture below, and
  // nothing.png ends as a placeholder that writes its alt text.
  for (const char16_t* Src : {u"", u"nothing.png"}) {
    auto I = Img({{SrcSy, Src}, {AltSy, u"Alternative"}, {BorderSy, u"2"}});
    if (!*Src) I->FSource = PngUrl(10, 10, clBlue);
    // Layout measures on this same canvas, so the checks below cover what it changes as well as
    // what painting does.
    Layout(*I);
    I->DrawInline(&C, 10, 10, 40, nullptr);
    EXPECT_EQ(C.Font().Name(), u"Liberation Serif");
    EXPECT_EQ(C.Font().Size(), 20);
    EXPECT_EQ(C.Brush().Color, clYellow);
    EXPECT_EQ(C.Brush().Style, bsSolid);
    EXPECT_EQ(GetTextColor(C.Handle()), clRed);
  }
}

}  // namespace

namespace {

// Hostile sizes and spacings: every length an image takes is cut to the box length limit, so
// that the sums layout forms of them (spacing, line heights, float widths) cannot overflow.
TEST_F(ReplacedTest, HostileSizesAreCutToTheBoxLengthLimit) {
  constexpr int M = MaxBoxLength;
  // One picture of ratio 2 to 1 and one 3000 times as high as wide, whose ratio blows up a length
  // that is still modest.
  const htString Wide = PngUrl(100, 50, clRed), Thin = PngUrl(1, 3000, clRed);
  struct Case {
    const char* Name;
    std::initializer_list<std::pair<TAttrSymb, const char16_t*>> List;
    std::initializer_list<std::pair<const char16_t*, const char16_t*>> Style;
    const htString* Src;
    int AW, AH;
    int W, H;
    int HL, HR, VT, VB;
  } Cases[] = {
      {"huge pixel attributes", {{WidthSy, u"99999999999"}, {HeightSy, u"99999999999"}}, {},
       &Wide, 400, 300, M, M, 0, 0, 0, 0},
      {"huge width keeps the ratio", {{WidthSy, u"99999999999"}}, {}, &Wide, 400, 300, M, M / 2,
       0, 0, 0, 0},
      {"height whose ratio gives a width past the limit", {{HeightSy, u"99999999999"}}, {}, &Wide,
       400, 300, M, M, 0, 0, 0, 0},
      {"thin picture widened", {{WidthSy, u"1000000"}}, {}, &Thin, 400, 300, M, M, 0, 0, 0, 0},
      {"thin picture with a huge min-width", {}, {{u"min-width", u"2147483647px"}}, &Thin, 400,
       300, M, M, 0, 0, 0, 0},
      {"full percentage of a huge area", {{WidthSy, u"100%"}, {HeightSy, u"100%"}}, {}, &Wide,
       2147483647, 2147483647, M, M, 0, 0, 0, 0},
      {"huge style percentage", {}, {{u"width", u"99999999%"}}, &Wide, 1000000, 300, M, M / 2, 0,
       0, 0, 0},
      {"huge percentage height of a thin picture", {}, {{u"height", u"2147483647%"}}, &Thin, 400,
       300, M / 3000, M, 0, 0, 0, 0},
      {"huge style sizes", {}, {{u"width", u"2147483647px"}, {u"height", u"99999999999px"}},
       &Wide, 400, 300, M, M, 0, 0, 0, 0},
      {"spacing and border attributes",
       {{WidthSy, u"10"}, {HeightSy, u"10"}, {HSpaceSy, u"2147483647"}, {VSpaceSy, u"-2147483647"},
        {BorderSy, u"2147483647"}},
       {}, &Wide, 400, 300, 10, 10, 50, 50, 50, 50},
      {"huge margin, border and padding",
       {{WidthSy, u"10"}, {HeightSy, u"10"}},
       {{u"margin-left", u"2147483647px"}, {u"margin-top", u"-2147483647px"},
        {u"border-left-width", u"2147483647px"}, {u"border-left-style", u"solid"},
        {u"padding-left", u"2147483647px"}, {u"padding-bottom", u"99999999999px"}},
       &Wide, 400, 300, 10, 10, 3 * M, 0, -M, M},
  };
  for (const Case& C : Cases) {
    TnzoHtProperties P;
    for (auto& [Name, Value] : C.Style) P.AddPropertyByName(Name, Value, false);
    auto I = Img(C.List, &P);
    // A length derived from the ratio is cut too. Height M of the wide picture asks for a width of
    // 2 * M and gets M. The thin one at 1000000 wide would be 3000000000 high, past the range of
    // int, and stops at M as well.
    I->FSource = *C.Src;
    Layout(*I, C.AW, C.AH);
    EXPECT_FALSE(I->IsPlaceholder()) << C.Name;
    EXPECT_EQ(I->ClientWidth(), C.W) << C.Name;
    EXPECT_EQ(I->ClientHeight(), C.H) << C.Name;
    // The attributes have small caps of their own: 40 for HSPACE plus 10 for BORDER gives 50.
    // Style lengths are cut one by one before they are added, so margin, border and padding can
    // reach 3 * M together.
    EXPECT_EQ(I->HSpaceL, C.HL) << C.Name;
    EXPECT_EQ(I->HSpaceR, C.HR) << C.Name;
    // A negative margin keeps its sign and is cut at -M.
    EXPECT_EQ(I->VSpaceT, C.VT) << C.Name;
    EXPECT_EQ(I->VSpaceB, C.VB) << C.Name;
  }
  // A placeholder's box for a huge attribute size is cut as well.
  auto I = Img({{SrcSy, u"x"}, {WidthSy, u"99999999999"}, {HeightSy, u"99999999999"}});
  // There is no alt text here, so the requested size alone gives the box.
  Layout(*I);
  EXPECT_TRUE(I->IsPlaceholder());
  EXPECT_EQ(I->ClientWidth(), M);
  EXPECT_EQ(I->ClientHeight(), M);
}

// Lines far down a long document, or far off to a side: nothing wraps round onto the page.
TEST_F(ReplacedTest, PaintingAtExtremePositionsLeavesThePageAlone) {
  // Small is written as a difference because 2147483648 does not fit an int, and the minus sign
  // would be applied only afterwards.
  constexpr int Big = 2147483647, Small = -2147483647 - 1;
  TnzoHtDocument Copy(Doc);
  struct Case {
    const char* Name;
    std::initializer_list<std::pair<TAttrSymb, const char16_t*>> List;
    int X, Y, YBaseline, YOff;
  } Cases[] = {
      {"bottom of the range", {{BorderSy, u"5"}}, 10, Big, Big, 0},
      {"middle, top of the range", {{AlignSy, u"middle"}, {VSpaceSy, u"40"}}, 10, Small, Small, 0},
      {"scrolled past the range", {{AlignSy, u"top"}, {VSpaceSy, u"40"}}, 10, Big - 10, Big, Small},
      {"right of the range", {{BorderSy, u"5"}}, Big, 10, 30, 0},
      {"placeholder at the bottom", {{SrcSy, u"x"}, {AltSy, u"gone"}}, Big, Big, Big, Small},
  };
  for (const Case& C : Cases) {
    auto L = Attrs(C.List);
    TnzoFrHtImageObj I(&Copy, 0, L.get(), nullptr);
    // Cases without a source paint a real picture; the last one keeps its source "x" and paints
    // the placeholder.
    if (I.Source().empty()) I.FSource = PngUrl(30, 20, clBlue);
    I.DrawLogicInline(&Page.Canvas(), nullptr, 400, 300);
    Page.Fill(clWhite);
    Copy.YOff = C.YOff;
    // The scrolled case shows the danger: 2147483637 - (-2147483648) wraps round to -11 in 32
    // bits, and with the spacing of 40 the image would land on row 29, in the middle of the page.
    I.DrawInline(&Page.Canvas(), C.X, C.Y, C.YBaseline, nullptr);
    int Ink = 0;
    for (int Y = 0; Y < Page.Height(); ++Y)
      for (int X = 0; X < Page.Width(); ++X) Ink += Page.GetPixel(X, Y) != clWhite;
    EXPECT_EQ(Ink, 0) << C.Name;
    // The sides have to stay in order even at the edge of the range: a right or bottom side that
    // wrapped round would turn negative and fall below its opposite.
    const TRect Box = I.PaddingBox(I.DrawXX, I.DrawYY);
    EXPECT_LE(Box.Left, Box.Right) << C.Name;
    EXPECT_LE(Box.Top, Box.Bottom) << C.Name;
  }
}

}  // namespace
