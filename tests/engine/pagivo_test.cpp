/*
 * Drives the whole engine through its public interface: a test loads a string, file or stream, or
 * puts probe items straight into the section list, then checks the engine's state, measured sizes
 * or painted pixels. Measuring and painting to a bitmap or metafile work on copies of the
 * document, and several tests rely on the loaded master staying as it was. Files come from the
 * fixed test data folder or from a temporary site that is deleted with its object. Apart from the
 * probe's layout counter, which a test must reset before counting, the tests share no changing
 * state.
 */
#include "engine/pagivo.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <tuple>
#include <fstream>

#include "common/exceptions.h"
#include "common/strings.h"
#include "layout/replaced.h"
#include "platform/bitmap.h"
#include "style/fonts.h"

using namespace pagivo;
namespace fs = std::filesystem;

namespace {

// PAGIVO_TEST_DATA must be a string literal supplied by the build. kSite is built from kData, so
// this order has to stay: namespace variables in one source file are initialised from top to
// bottom.
const std::string kData = std::string(PAGIVO_TEST_DATA) + "/engine";
const std::string kSite = kData + "/site";

htString H(const std::string& s) { return Utf8ToHt(s); }

// An item that counts how often any copy of it was laid out and paints a fixed band.
struct TProbeSection : TnzoHtSectionBase {
  // Static, so layouts of copies are counted together with those of the original. Nothing resets
  // it automatically; tests that merely paint probes raise it too.
  static inline int Layouts = 0;
  int Height;
  TColor Color;
  TProbeSection(TnzoHtCellBasic* P, int AHeight, TColor AColor = clNone)
      : TnzoHtSectionBase(P), Height(AHeight), Color(AColor) {}
  TProbeSection(TnzoHtCellBasic* P, const TProbeSection& S)
      : TnzoHtSectionBase(P, S), Height(S.Height), Color(S.Color) {}
  // Builds the copy under the new parent P with the same height and colour, so a copied document
  // still holds probes that count their layouts and paint the same bands.
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* P) const override {
    return std::make_unique<TProbeSection>(P, *this);
  }
  int DrawLogic1(TCanvas* C, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                 TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs, int R) override {
    ++Layouts;
    // The base runs first because the lines below replace the heights and the width it works out;
    // called last, it could overwrite the probe's fixed values.
    TnzoHtSectionBase::DrawLogic1(C, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth,
                                  Curs, R);
    SectionHeight = DrawHeight = Height;
    ContentBot = DrawBot = Y + Height;
    // Half the offered width makes the width result recognisable: measuring at 300 must report
    // 150, which could not be mistaken for the width passed in.
    MaxWidth = AWidth / 2;
    return Height;
  }
  int Draw1(TCanvas* C, const TRect& ARect, TnzoHtIndentManager*, int X, int, int) override {
    // Turns the document row into a canvas row. With the view starting at row 5, the first probe
    // (YDraw 0, height 10) gets Top -5 and shows its lower five rows at canvas rows 0 to 4.
    int Top = YDraw - Document()->YOff;
    if (Color != clNone) {
      C->Brush().Color = Color;
      C->FillRect(Rect(0, Top, ARect.Right, Top + Height));
    }
    return Top + Height;
  }
};

void AddProbe(TnzoPagivo& E, int Height, TColor Color = clNone) {
  // The document is both the parent of the probe and its owner after the move. Probes stack in the
  // order they are added.
  E.SectionList()->Add(std::make_unique<TProbeSection>(E.SectionList(), Height, Color), 0);
}

TColor PixelRGB(TBitmap& B, int X, int Y) {
  // Expects a 24-bit bitmap, whose pixels are stored as blue, green, red; pixel X = 25 occupies
  // bytes 75 to 77 of its row. Nothing is range-checked, so X and Y must lie inside the bitmap.
  const uint8_t* Row = B.ScanLine(Y);
  return RGBColor(Row[X * 3 + 2], Row[X * 3 + 1], Row[X * 3]);
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------------

TEST(PagivoSettings, DefaultsOfANewEngine) {
  TnzoPagivo E;
  EXPECT_EQ(E.DefFontName(), u"Serif");
  EXPECT_EQ(E.DefPreFontName(), u"Monospace");
  EXPECT_EQ(E.DefFontSize(), 12);
  EXPECT_EQ(E.MarginWidth(), 10);
  EXPECT_EQ(E.MarginHeight(), 5);
  EXPECT_EQ(E.DefBackground(), clBtnFace);
  EXPECT_EQ(E.DefVisitedLinkColor(), RGBColor(128, 0, 128));
  EXPECT_EQ(E.Width, 150);
  EXPECT_EQ(E.Height, 150);
  // Compares the complete option set at once; the checks after it sample individual options to see
  // that they were also passed on to the document the engine created.
  EXPECT_EQ(E.HtOptions().ToBits(), DefaultPagivoOptions);
  // The options reach the document.
  EXPECT_TRUE(E.SectionList()->PrintTableBackground);
  EXPECT_TRUE(E.SectionList()->PrintMonoBlack);
  EXPECT_FALSE(E.SectionList()->PrintBackground);
  EXPECT_TRUE(E.ViewImages());
}

TEST(PagivoSettings, FontSizeOfZeroOrLessBecomesOne) {
  TnzoPagivo E;
  // NaN makes every ordered comparison false, so a plain "V <= 0" test in the setter would let it
  // through. It has to end up as 1 like zero and negative sizes.
  for (double V : {0.0, -3.0, std::nan("")}) {
    E.SetFontSize(V);
    EXPECT_EQ(E.DefFontSize(), 1) << V;
  }
  E.SetFontSize(9.5);
  EXPECT_EQ(E.DefFontSize(), 9.5);
}

TEST(PagivoSettings, ServerRootIsTrimmedWithoutTrailingDelimiter) {
  TnzoPagivo E;
  // The blanks must go before the delimiter: the '/' is the last character only once the trailing
  // spaces have been removed.
  E.SetServerRoot(u"  /srv/www/  ");
  EXPECT_EQ(E.ServerRoot(), u"/srv/www");
}

TEST(PagivoSettings, CopyTakesSettingsBaseAndOptions) {
  TnzoPagivo A;
  A.SetFontName(u"Sans");
  A.SetMarginWidth(33);
  A.SetDefBackground(clYellow);
  A.SetBase(u"http://example.com/");
  A.SetOptions({htPrintBackground});
  A.ResourcePolicy().AddRoot(kData);
  // The values set on A differ from the defaults (33 against a margin of 10, background printing
  // against off), so a copy that merely started as a new engine would fail here.
  TnzoPagivo B(A);
  EXPECT_EQ(B.DefFontName(), u"Sans");
  EXPECT_EQ(B.MarginWidth(), 33);
  EXPECT_EQ(B.DefBackground(), clYellow);
  EXPECT_EQ(B.PaintColor(), clYellow);
  EXPECT_EQ(B.Base(), u"http://example.com/");
  EXPECT_TRUE(B.SectionList()->PrintBackground);
  EXPECT_EQ(B.ResourcePolicy().Roots(), A.ResourcePolicy().Roots());
}

TEST(PagivoSettings, FileTypesAndMask) {
  // The type follows the extension of the last path part, in any letter case. "dir.v2/pic.PNG" is
  // a picture despite the earlier dot, and "dir.htm/file" has no extension at all because its dot
  // belongs to the folder.
  struct Case {
    const char16_t* Name;
    ThtDocType Type;
  } Cases[] = {{u"a.htm", HTMLType},    {u"A.HTML", HTMLType},      {u"x.css", HTMLType},
               {u"p.xhtml", XHtmlType}, {u"dir.v2/pic.PNG", ImgType}, {u"notes.txt", TextType},
               {u"noext", OtherType},   {u"dir.htm/file", OtherType}, {u"a.doc", OtherType}};
  for (auto& C : Cases) EXPECT_EQ(GetFileType(C.Name), C.Type) << HtToUtf8(C.Name);
  htString M = GetFileMask();
  // The mask is a '|' separated list of alternating group names and pattern lists; the first 11
  // characters are the first name with its separator.
  EXPECT_EQ(M.substr(0, 11), u"HTML Files|");
  EXPECT_NE(M.find(u"*.htm;*.html;"), htString::npos);
  EXPECT_NE(M.find(u"|Text Files|*.txt|Any Files|*.*"), htString::npos);
  EXPECT_EQ(M.find(u";|"), htString::npos);  // no separator left before a group ends
}

// ---- loading ------------------------------------------------------------------------------------

TEST(PagivoLoad, MissingFileRaisesAndChangesNothing) {
  TnzoPagivo E;
  // A successful load comes first, so that the failing one has a current file it could wrongly
  // replace.
  E.LoadFromFile(H(kSite + "/doc.html"));
  htString Before = E.CurrentFile();
  try {
    E.LoadFromFile(H(kSite + "/missing.html"));
    FAIL() << "no error";
  } catch (const EhtLoadError& X) {
    EXPECT_EQ(X.Message(), u"Can't locate file '" + H(kSite) + u"/missing.html'.");
  }
  EXPECT_EQ(E.CurrentFile(), Before);
  EXPECT_FALSE(E.ViewerState().Contains(vsProcessing));
}

TEST(PagivoLoad, FragmentIsNotPartOfTheCurrentFile) {
  TnzoPagivo E;
  E.LoadFromFile(H(kSite + "/doc.html#part2"));
  EXPECT_EQ(E.CurrentFile(), H(kSite + "/doc.html"));
  EXPECT_EQ(E.CurrentFileType(), HTMLType);
  // The source is kept and read back without its byte-order mark.
  EXPECT_EQ(E.GetDocumentSource().substr(0, 6), u"<html>");
}

TEST(PagivoLoad, BadArgumentsToLoadDocument) {
  TnzoPagivo E;
  try {
    // A ready-made document can be loaded as text or HTML, but not as a picture. The error must
    // name the refused type.
    E.LoadFromDocument(std::make_unique<TBuffer>(htString(u"x")), u"", ImgType);
    FAIL();
  } catch (const EhtException& X) {
    EXPECT_STREQ(X.what(), "LoadDocument with DocType = 'ImgType' not supported.");
  }
  try {
    E.LoadFromDocument(nullptr, u"", HTMLType);
    FAIL();
  } catch (const EhtException& X) {
    EXPECT_STREQ(X.what(),
                 "LoadDocument requires document to load. Parameter 'Document' must not be nil.");
  }
  // Both refusals must leave the engine out of its processing state, otherwise it would ignore
  // later requests.
  EXPECT_FALSE(E.ViewerState().Contains(vsProcessing));
}

TEST(PagivoLoad, EmptyAndBinaryInputsLoadAndPaint) {
  std::string Binary;
  // 131 is odd, so every run of 256 steps yields each byte value once; the 4096 bytes hold all
  // values sixteen times, zero bytes included.
  for (int I = 0; I < 4096; ++I) Binary.push_back(char((I * 131 + 7) & 0xFF));
  // The inputs are nothing, three zero bytes, a lone UTF-16 mark, a lone UTF-8 mark and the binary
  // block. The zero bytes need the explicit length, since a string built from the literal alone
  // would be empty.
  const std::string Inputs[] = {"", std::string("\0\0\0", 3), "\xFF\xFE", "\xEF\xBB\xBF",
                                Binary};
  for (auto& In : Inputs) {
    TnzoPagivo E;
    E.SetDefBackground(clWhite);
    TStringStream S(In);
    EXPECT_NO_THROW(E.LoadFromStream(&S, u"", HTMLType));
    EXPECT_NO_THROW(E.LoadFromStream(&S, u"", TextType));
    auto B = E.MakeBitmap(0, 50, 50, 20);
    ASSERT_TRUE(B);
    EXPECT_EQ(PixelRGB(*B, 25, 10), clWhite);
  }
}

TEST(PagivoLoad, PictureStreamIsLentOnlyDuringTheLoad) {
  TnzoPagivo E;
  TStringStream Pic("not really a picture");
  E.LoadFromStream(&Pic, u"pic.png", ImgType);
  EXPECT_EQ(E.CurrentFile(), u"pic.png");
  // The picture is wrapped in a one-element HTML document, so the type reads HTMLType although the
  // load was asked for with ImgType.
  EXPECT_EQ(E.CurrentFileType(), HTMLType);
  EXPECT_EQ(E.GetDocumentSource(), u"<img src=\"pic.png\">");
  // Afterwards the engine no longer answers image requests with the stream.
  TStream* S = nullptr;
  E.DoGetImage(&E, u"pic.png", S);
  EXPECT_EQ(S, nullptr);
}

namespace {
// Tries to start another load and a clear from inside a load.
struct TReentrantPagivo : TnzoPagivo {
  // Shows that the hook ran, and stops the attempts from recursing without end if the engine did
  // accept the inner load.
  bool Tried = false;
  void InitLoad() override {
    TnzoPagivo::InitLoad();
    if (Tried) return;
    Tried = true;
    // All three calls arrive while the outer load is running. Each must be dropped silently: the
    // inner text, the clearing and the red background would otherwise show in the state checked
    // after the load.
    LoadFromString(u"<p>inner</p>", u"inner.html");
    Clear();
    SetDefBackground(clRed);
  }
};
}  // namespace

TEST(PagivoLoad, RequestsDuringALoadAreIgnored) {
  TReentrantPagivo E;
  E.SetDefBackground(clWhite);
  E.LoadFromString(u"<p>outer</p>", u"outer.html");
  // Without this check the expectations below would also hold if InitLoad had never been called
  // and nothing had been attempted.
  EXPECT_TRUE(E.Tried);
  EXPECT_EQ(E.CurrentFile(), u"outer.html");
  EXPECT_EQ(E.GetDocumentSource(), u"<p>outer</p>");
  EXPECT_EQ(E.DefBackground(), clWhite);
  EXPECT_FALSE(E.ViewerState().Contains(vsProcessing));
}

namespace {
// Fails in the middle of the first load, after the engine has taken the document.
struct TFailingPagivo : TnzoPagivo {
  bool Fail = true;
  void InitLoad() override {
    TnzoPagivo::InitLoad();
    if (Fail) {
      // Cleared before the throw, so the second load on the same engine runs through.
      Fail = false;
      throw EhtException("failed on purpose");
    }
  }
};
}  // namespace

TEST(PagivoLoad, AFailedLoadPassesItsErrorOnAndLeavesTheEngineUsable) {
  TFailingPagivo E;
  EXPECT_THROW(E.LoadFromString(u"<p>first</p>", u"first.html"), EhtException);
  // The exception leaves the load half-way, so these flags are reset only if the engine cleans up
  // on the error path too. A remaining vsProcessing would make it ignore the next load.
  EXPECT_FALSE(E.ViewerState().Contains(vsProcessing));
  EXPECT_FALSE(E.ViewerState().Contains(vsDontDraw));
  // Not stuck in "loading": the next load, painting and the setters work.
  E.LoadFromString(u"<p>second</p>", u"second.html");
  EXPECT_EQ(E.CurrentFile(), u"second.html");
  EXPECT_EQ(E.GetDocumentSource(), u"<p>second</p>");
  EXPECT_TRUE(E.MakeBitmap(0, 50, 50, 20));
  E.SetDefBackground(clRed);
  EXPECT_EQ(E.DefBackground(), clRed);
}

TEST(PagivoLoad, ClearForgetsTheDocument) {
  TnzoPagivo E;
  E.SetBase(u"http://x/");
  E.LoadFromFile(H(kSite + "/doc.html"));
  E.Clear();
  EXPECT_TRUE(E.CurrentFile().empty());
  EXPECT_TRUE(E.GetDocumentSource().empty());
  EXPECT_TRUE(E.Base().empty());
  // With no document there is no detected code page, so the engine's own setting is reported.
  EXPECT_EQ(E.DocumentCodePage(), E.CodePage());
  // Nor may the document's folder be read from any more.
  ThtImageTransparency Tr = itrNone;
  bool FromCache, Delay;
  EXPECT_FALSE(E.SectionList()->GetTheImage(u"img/green.png", Tr, FromCache, Delay));
}

// ---- measuring and painting ---------------------------------------------------------------------

TEST(PagivoPaint, MakeBitmapHeightLimit) {
  TnzoPagivo E;
  E.SetDefBackground(clWhite);
  E.LoadFromString(u"");
  // 32767 rows is the largest height accepted and 32768 the first refused. Two columns keep so
  // tall a bitmap small.
  auto B = E.MakeBitmap(0, 2, 2, 32767);
  ASSERT_TRUE(B);
  EXPECT_EQ(B->Height(), 32767);
  EXPECT_EQ(PixelRGB(*B, 1, 32766), clWhite);
  // Declared outside the try block so that it can be checked after the exception.
  std::unique_ptr<TBitmap> None;
  try {
    None = E.MakeBitmap(0, 2, 2, 32768);
    FAIL() << "no error";
  } catch (const EExcessiveSizeError& X) {
    EXPECT_STREQ(X.what(), "Vertical Height exceeds 32767");
  }
  EXPECT_FALSE(None);
}

TEST(PagivoPaint, DegenerateSizesDoNotFail) {
  TnzoPagivo E;
  E.LoadFromString(u"");
  AddProbe(E, 10, clBlue);
  // Covers a zero full width, a zero width, a zero height, negative sizes and a single pixel. Only
  // the absence of an exception is required; whether a picture comes back is left open. Inside the
  // loop, H is the height and hides the helper function of that name.
  for (auto [FW, W, H] : {std::tuple{0, 0, 0}, {10, 0, 10}, {10, 10, 0}, {-5, -5, -5}, {1, 1, 1}}) {
    EXPECT_NO_THROW(E.MakeBitmap(0, FW, W, H)) << FW << " " << W << " " << H;
    EXPECT_NO_THROW(E.MakeMetaFile(-20, FW, W, H)) << FW << " " << W << " " << H;
  }
}

TEST(PagivoPaint, EmptyDocumentPaintsItsBackgroundAndHasNoMetafile) {
  TnzoPagivo E;
  E.LoadFromString(u"");
  // The colour is set after the load and must still reach the painted picture without loading
  // again.
  E.SetDefBackground(RGBColor(10, 20, 30));
  auto B = E.MakeBitmap(0, 40, 40, 30);
  ASSERT_TRUE(B);
  EXPECT_EQ(PixelRGB(*B, 0, 0), RGBColor(10, 20, 30));
  EXPECT_EQ(PixelRGB(*B, 39, 29), RGBColor(10, 20, 30));
  // A document without sections (nothing loaded, or cleared) has no metafile.
  E.Clear();
  EXPECT_EQ(E.SectionList()->Count(), 0);
  EXPECT_FALSE(E.MakeMetaFile(0, 40, 40, 30));
  EXPECT_FALSE(TnzoPagivo().MakeMetaFile(0, 40, 40, 30));
  // The system colour a new engine starts with is painted as its RGB value.
  TnzoPagivo D;
  auto B2 = D.MakeBitmap(0, 4, 4, 4);
  EXPECT_EQ(PixelRGB(*B2, 2, 2), ColorToRGB(clBtnFace));
}

TEST(PagivoPaint, MetafileOfADocumentReplaysLikeTheBitmap) {
  TnzoPagivo E;  // nothing loaded: the probes are the only items
  E.SetDefBackground(clWhite);
  AddProbe(E, 10, clBlue);
  AddProbe(E, 10, clRed);
  EXPECT_THROW(E.MakeMetaFile(0, 30, 30, 32768), EExcessiveSizeError);
  // The probes cover document rows 0 to 9 and 10 to 19. A band of 20 rows from row 5 therefore
  // shows five blue rows, ten red ones and five of background.
  auto MF = E.MakeMetaFile(5, 30, 30, 20);
  ASSERT_TRUE(MF);
  EXPECT_EQ(MF->Width(), 30);
  EXPECT_EQ(MF->Height(), 20);
  TBitmap Replay(30, 20, pf24bit);
  // The target rectangle has exactly the metafile's size, so nothing is scaled and the replayed
  // pixels can be compared one by one with the bitmap.
  Replay.Canvas().StretchDraw(Rect(0, 0, 30, 20), *MF);
  auto B = E.MakeBitmap(5, 30, 30, 20);
  // The band from row 5: blue to row 4 of the band, red to row 14, then background.
  for (int Y : {0, 4, 5, 14, 15, 19}) {
    EXPECT_EQ(PixelRGB(*B, 15, Y), Y < 5 ? clBlue : Y < 15 ? clRed : clWhite) << Y;
    EXPECT_EQ(PixelRGB(Replay, 15, Y), PixelRGB(*B, 15, Y)) << Y;
  }
}

TEST(PagivoPaint, HtmlPaintDrawsTheOwnedDocumentWithTheBrushColour) {
  TnzoPagivo E;  // nothing loaded: the probe is the only item
  AddProbe(E, 6, clRed);
  // HTMLPaint draws the owned document itself rather than a fresh copy, so the layout has to exist
  // before the call; the probe gets its place and height only in the layout pass.
  E.DoLogic();  // the owned document laid out at the viewport
  TBitmap B(20, 20, pf24bit);
  // Here the canvas brush supplies the background instead of DefBackground: the area below the six
  // rows of the probe must come out yellow.
  B.Canvas().Brush().Color = clYellow;
  E.HTMLPaint(B.Canvas(), Rect(0, 0, 20, 20));
  EXPECT_EQ(PixelRGB(B, 10, 2), clRed);
  EXPECT_EQ(PixelRGB(B, 10, 12), clYellow);
  EXPECT_FALSE(E.ViewerState().Contains(vsBGFixed));
}

TEST(PagivoPaint, MeasuringWorksOnCopies) {
  TnzoPagivo E;  // nothing loaded: the probes are the only items
  AddProbe(E, 40);
  AddProbe(E, 25);
  // The counter is shared by all probes of the program, so earlier tests may have left it above
  // zero.
  TProbeSection::Layouts = 0;
  EXPECT_EQ(E.FullDisplaySize(0), (TSize{0, 0}));
  EXPECT_EQ(E.PartDisplaySize(0, 100), (TSize{0, 0}));
  EXPECT_EQ(E.FullDisplaySize(-5), (TSize{0, 0}));
  EXPECT_EQ(TProbeSection::Layouts, 0);  // nothing was laid out

  // The width is the probes' half of 300 and the height their sum, 40 + 25 = 65.
  EXPECT_EQ(E.FullDisplaySize(300), (TSize{150, 65}));
  // The part size leaves out the top margin: 65 - 5 = 60. The limit of 100 is above that and does
  // not cut it.
  EXPECT_EQ(E.PartDisplaySize(300, 100), (TSize{150, 65 - E.MarginHeight()}));
  // Two measurements of two probes: each probe is laid out once per call, without a second pass.
  EXPECT_EQ(TProbeSection::Layouts, 4);
  // The master document was not laid out by the measurements.
  EXPECT_EQ(E.SectionList()->Items(1)->YDraw, 0);
}

TEST(PagivoPaint, BackgroundPictureBesideTheDocumentIsTiled) {
  TnzoPagivo E;
  E.SetDefBackground(clWhite);
  E.LoadFromString(u"", H(kSite + "/empty.html"));  // no text over the background
  PtPositionRec P;
  P.X.RepeatD = P.Y.RepeatD = true;
  // The relative name is looked up in the folder of the reference name given to the load above.
  // That file name is just text here: the content came from the string.
  E.SectionList()->SetBackgroundImage(u"img/green.png", P);
  E.SectionList()->GetBackgroundImage();
  ASSERT_TRUE(E.SectionList()->BackgroundImage);
  auto B = E.MakeBitmap(0, 30, 30, 30);
  for (auto [X, Y] : {std::pair{0, 0}, {3, 3}, {17, 22}, {29, 29}})
    EXPECT_EQ(PixelRGB(*B, X, Y), RGBColor(0, 200, 0)) << X << "," << Y;
  // Not shown when images are off.
  E.SetViewImages(false);
  auto B2 = E.MakeBitmap(0, 30, 30, 30);
  EXPECT_EQ(PixelRGB(*B2, 3, 3), clWhite);
}

// ---- names --------------------------------------------------------------------------------------

TEST(PagivoNames, PositionToIgnoresHashAndLetterCase) {
  TnzoPagivo E;
  E.LoadFromString(u"");
  E.SectionList()->AddChPosObjectToIDNameList(u"CHAPTER2", 12);
  // One leading '#' is dropped and no more, so "##chapter2" looks for "#chapter2" and fails. The
  // whole name has to match: "chapter" is not enough.
  struct Case {
    const char16_t* Dest;
    bool Found;
  } Cases[] = {{u"#chapter2", true}, {u"chapter2", true}, {u"ChApTeR2", true},
               {u"#CHAPTER2", true}, {u"##chapter2", false}, {u"chapter", false}, {u"", false}};
  for (auto& C : Cases) EXPECT_EQ(E.PositionTo(C.Dest), C.Found) << HtToUtf8(C.Dest);
}

TEST(PagivoNames, ExpandToggleSwapsTheTwoElements) {
  TnzoPagivo E;
  E.LoadFromString(u"");
  // The toggle finds its two elements by name: "idexpand_notes" stands for the pair "notesPlus"
  // and "notesMinus", of which one is displayed at a time.
  auto Plus = std::make_unique<TnzoHtSectionBase>(E.SectionList(), u"notesPlus");
  auto Minus = std::make_unique<TnzoHtSectionBase>(E.SectionList(), u"notesMinus");
  // The display values are set before the elements are added, because the moves below leave Plus
  // and Minus empty.
  Plus->SetDisplay(pdBlock);
  Minus->SetDisplay(pdNone);
  E.SectionList()->Add(std::move(Plus), 0);
  E.SectionList()->Add(std::move(Minus), 0);
  bool Handled = false;
  // An ordinary link must come back unhandled, so that the caller goes on to follow it.
  E.ToggleIDExpand(u"https://example.com/", Handled);
  EXPECT_FALSE(Handled);
  E.ToggleIDExpand(u"idexpand_notes", Handled);
  EXPECT_TRUE(Handled);
  EXPECT_EQ(E.GetIDDisplay(u"notesPlus"), pdNone);
  EXPECT_EQ(E.GetIDDisplay(u"NOTESMINUS"), pdBlock);
  // An unknown id gets a value of its own, which keeps it apart from an element that exists but is
  // hidden.
  EXPECT_EQ(E.GetIDDisplay(u"absent"), pdUnassigned);
}

TEST(PagivoNames, HtmlExpandFilename) {
  TnzoPagivo E;
  E.SetServerRoot(u"/srv/www");
  // The last local case of the server root shows that expansion alone does not confine a name:
  // "/img/../../a.png" becomes "/srv/www/img/../../a.png" and then "/srv/a.png", outside the root.
  // In the web cases "//cdn.example.com/a.png" borrows only the scheme of the current document.
  struct Case {
    const char* Name;
    const char* Current;
    const char* Base;
    const char* Expected;
  } Cases[] = {
      // The current document came from the web: names combine with its folder.
      {"img/a.png", "http://example.com/docs/page.html", "", "http://example.com/docs/img/a.png"},
      {"../a.png", "http://example.com/docs/page.html", "", "http://example.com/a.png"},
      {"img\\a.png", "http://example.com/docs/page.html", "", "http://example.com/docs/img/a.png"},
      {"//cdn.example.com/a.png", "https://example.com/p.html", "", "https://cdn.example.com/a.png"},
      {"ftp://host/a.png", "http://example.com/p.html", "", "ftp://host/a.png"},
      // A name with its own scheme stays as it is.
      {"http://other/a.png", "/tmp/doc/p.html", "", "http://other/a.png"},
      {"data:image/png;base64,xx", "/tmp/doc/p.html", "", "data:image/png;base64,xx"},
      // Local documents: a full path in the document's folder.
      {"a.png", "/tmp/doc/p.html", "", "/tmp/doc/a.png"},
      {"sub/a%20b.png", "/tmp/doc/p.html", "", "/tmp/doc/sub/a b.png"},
      {"file:///tmp/x/a.png", "/tmp/doc/p.html", "", "/tmp/x/a.png"},
      {"/img/a.png", "/tmp/doc/p.html", "", "/srv/www/img/a.png"},
      {"/img/../../a.png", "/tmp/doc/p.html", "", "/srv/a.png"},
      // A base element wins over the document's folder; "DosPath" keeps names relative.
      {"a.png", "/tmp/doc/p.html", "/var/base/", "/var/base/a.png"},
      {"a.png", "/tmp/doc/p.html", "DosPath", "a.png"},
      {"a.png", "/tmp/doc/p.html", "dospath", "a.png"},
  };
  for (auto& C : Cases) {
    // Set for every case, also when empty, so that the base of one case does not carry over into
    // the next.
    E.SetBase(H(C.Base));
    EXPECT_EQ(HtToUtf8(E.HtmlExpandFilename(H(C.Name), H(C.Current))), C.Expected)
        << C.Name << " in " << C.Current;
  }
}

TEST(PagivoNames, ExpandUsesTheCurrentFileWhenNoneIsGiven) {
  TnzoPagivo E;
  E.LoadFromFile(H(kSite + "/doc.html"));
  EXPECT_EQ(E.HtmlExpandFilename(u"img/green.png", u""), H(kSite + "/img/green.png"));
}

// ---- linked style sheets ------------------------------------------------------------------------

namespace {
// A small site on disk that exists as long as the object. Tests use it where they need to change
// files or need a second folder outside the first.
struct TempSite {
  fs::path Dir;
  TempSite() {
    // The process id separates test programs running at the same time, and the object's address
    // separates two sites alive in one test, such as Site and Other below.
    Dir = fs::temp_directory_path() / ("pagivo-engine-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(Dir / "css");
    Write("doc.html", "<p>x</p>");
    Write("css/main.css", "p { color: red }");
  }
  ~TempSite() { fs::remove_all(Dir); }
  void Write(const std::string& Name, const std::string& Text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the engine reads it. The folder must already exist; opening a file does not create
    // it.
    std::ofstream(Dir / Name, std::ios::binary) << Text;
  }
  htString Path(const std::string& Name) const { return H((Dir / Name).string()); }
};
}  // namespace

TEST(PagivoLoad, AFileUrlNamesTheFile) {
  TempSite Site;
  fs::create_directories(Site.Dir / "a folder");
  Site.Write("a folder/doc.html", "<p>spaced</p>");
  const std::string Dir = Site.Dir.string();
  TnzoPagivo E;
  // The first form has an escaped space; the second has an upper-case scheme, a plain space and a
  // fragment. Both must lead to the same file on disk.
  for (const std::string& Url : {"file://" + Dir + "/a%20folder/doc.html",
                                 "FILE://" + Dir + "/a folder/doc.html#top"}) {
    SCOPED_TRACE(Url);
    // Empties the engine between the two forms, so the second cannot pass on what the first one
    // loaded.
    E.Clear();
    E.Load(H(Url));
    EXPECT_EQ(E.CurrentFile(), Site.Path("a folder/doc.html"));
    EXPECT_EQ(E.GetDocumentSource(), u"<p>spaced</p>");
  }
  EXPECT_THROW(E.Load(H("file://" + Dir + "/a%20folder/missing.html")), EhtLoadError);
}

TEST(PagivoStyleSheets, ASheetLinkedTwiceIsReadOnceAndKeepsItsFolder) {
  TempSite Site;
  TnzoPagivo E;
  E.LoadFromFile(Site.Path("doc.html"));
  htString Url = u"css/main.css", Path;
  TStream* S = nullptr;
  // Url goes in as written in the document and comes back as the full path; Path receives the
  // sheet's folder with its closing '/'. The stream stays with the engine's cache, so it must not
  // be deleted here.
  E.htStreamRequest(Url, S, Path);
  ASSERT_TRUE(S);
  EXPECT_EQ(Url, Site.Path("css/main.css"));
  EXPECT_EQ(Path, Site.Path("css/"));
  // The stream is shared and its position travels with it, so it is rewound before reading.
  S->SetPosition(0);
  EXPECT_EQ(S->ReadRest(), "p { color: red }");

  // Changed on disk: the second request is served from the cache, with the sheet's folder.
  Site.Write("css/main.css", "p { color: blue }");
  // Path2 starts with a wrong value, so a cached answer that forgets to fill in the folder is
  // noticed.
  htString Url2 = u"css/main.css", Path2 = u"stale";
  TStream* S2 = nullptr;
  E.htStreamRequest(Url2, S2, Path2);
  // Compares the pointers: the same stream object has to be returned, not a second one with equal
  // text. It also guards the dereference that follows.
  ASSERT_EQ(S2, S);
  S2->SetPosition(0);
  EXPECT_EQ(S2->ReadRest(), "p { color: red }");
  EXPECT_EQ(Path2, Site.Path("css/"));
  EXPECT_EQ(E.CSSCache().Count(), 1);
}

TEST(PagivoLoadFiles, ReloadReadsTheFileAgain) {
  TempSite Site;
  TnzoPagivo E;
  E.LoadFromFile(Site.Path("doc.html"));
  // The file changes behind the engine's back, so the new text can only come from reading the disk
  // again.
  Site.Write("doc.html", "<p>changed</p>");
  E.Reload();
  EXPECT_EQ(E.GetDocumentSource(), u"<p>changed</p>");
  EXPECT_EQ(E.CurrentFile(), Site.Path("doc.html"));
}

TEST(PagivoLoadFiles, ReloadReadsAPictureAsAPictureAgain) {
  TempSite Site;
  fs::copy_file(kSite + "/img/green.png", Site.Dir / "pic.png");
  TnzoPagivo E;
  E.SetDefBackground(clWhite);
  // The type is given explicitly and has to be remembered: a Reload that took the file for HTML
  // would replace the one-element source with the picture's bytes.
  E.LoadFromFile(Site.Path("pic.png"), ImgType);
  const htString Source = u"<img src=\"" + Site.Path("pic.png") + u"\">";
  EXPECT_EQ(E.GetDocumentSource(), Source);
  E.Reload();
  EXPECT_EQ(E.GetDocumentSource(), Source);
  auto B = E.MakeBitmap(0, 100, 100, 60);
  ASSERT_TRUE(B);
  // Counts pixels of the picture's colour instead of probing one place, so the test does not
  // depend on where margins and layout put the picture.
  int Green = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) Green += PixelRGB(*B, X, Y) == RGBColor(0, 200, 0);
  EXPECT_GT(Green, 0) << "the picture is not shown after Reload";
}

TEST(PagivoPictures, ALentImageCacheIsUsedAndNotFreed) {
  // Declared outside the block so that it outlives the engine, which only borrows it through the
  // raw pointer.
  auto Cache = std::make_unique<TnzoHtImageCache>();
  int Changes = 0;
  {
    TnzoPagivo E;
    E.OnImageCacheChanged = [&] { ++Changes; };
    E.SetImageCache(Cache.get());
    E.LoadFromFile(H(kSite + "/doc.html"));
    // This flag marks a cache the engine owns. It must be off for a lent one, or the engine would
    // free an object that belongs to the caller.
    EXPECT_FALSE(E.ViewerState().Contains(vsLocalImageCache));
    EXPECT_EQ(E.ImageCache(), Cache.get());
    ThtImageTransparency Tr = itrNone;
    bool FromCache, Delay;
    EXPECT_TRUE(E.SectionList()->GetTheImage(u"img/green.png", Tr, FromCache, Delay));
  }
  EXPECT_EQ(Cache->Count(), 1);  // the engine is gone, the cache and its picture stay
  // Handing over the cache is reported once; the load, the picture request and the engine's end
  // add no further calls.
  EXPECT_EQ(Changes, 1);
}

TEST(PagivoStyleSheets, MissingAndForbiddenSheetsGiveNoStream) {
  TempSite Site;
  TempSite Other;
  TnzoPagivo E;
  E.LoadFromFile(Site.Path("doc.html"));
  // Both temporary sites share one parent folder, so the "../" name leads to a sheet that really
  // exists. It and the absolute name of the same sheet are refused for their place, not because
  // they are missing.
  struct Case {
    htString Url;
  } Cases[] = {{u"css/none.css"},
               {Other.Path("css/main.css")},
               {u"../" + H(Other.Dir.filename().string()) + u"/css/main.css"},
               {u"/etc/passwd"},
               {u"css"},  // a folder
               {u"http://example.com/a.css"}};
  for (auto& C : Cases) {
    htString Url = C.Url, Path;
    TStream* S = nullptr;
    E.htStreamRequest(Url, S, Path);
    EXPECT_EQ(S, nullptr) << HtToUtf8(C.Url);
  }
  // Refused and missing sheets leave no cache entry, so they cannot block a later request that is
  // allowed.
  EXPECT_EQ(E.CSSCache().Count(), 0);
  // A root the caller adds opens the other folder.
  E.ResourcePolicy().AddRoot(Other.Dir.string());
  htString Url = Other.Path("css/main.css"), Path;
  TStream* S = nullptr;
  E.htStreamRequest(Url, S, Path);
  EXPECT_NE(S, nullptr);
}

// ---- pictures through the policy ----------------------------------------------------------------

TEST(PagivoPictures, OnlyFilesInsideAllowedRootsAreRead) {
  TnzoPagivo E;
  E.LoadFromFile(H(kSite + "/doc.html"));
  TnzoHtDocument& D = *E.SectionList();
  // From the site's img folder, two steps up and "outside" name an existing file, once plainly and
  // once with the dots written as "%2e". The check therefore has to look at the decoded, resolved
  // path. A device and a folder are turned down as well.
  struct Case {
    std::string Name;
    bool Found;
  } Cases[] = {{"img/green.png", true},
               {kSite + "/img/green.png", true},
               {"file://" + kSite + "/img/green.png", true},
               {"../outside/secret.png", false},
               {"img/%2e%2e/%2e%2e/outside/secret.png", false},
               {kData + "/outside/secret.png", false},
               {"/dev/zero", false},
               {"img", false},
               {"res:///green.png", false}};
  for (auto& C : Cases) {
    ThtImageTransparency Tr = itrNone;
    bool FromCache, Delay;
    TnzoHtImage* Img = D.GetTheImage(H(C.Name), Tr, FromCache, Delay);
    EXPECT_EQ(Img != nullptr, C.Found) << C.Name;
    EXPECT_FALSE(Delay);
  }
  // The name refused above is now found, so a refusal is not remembered and a new root counts at
  // once, without another load.
  E.ResourcePolicy().AddRoot(kData + "/outside");
  ThtImageTransparency Tr = itrNone;
  bool FromCache, Delay;
  EXPECT_TRUE(D.GetTheImage(u"../outside/secret.png", Tr, FromCache, Delay));
}

TEST(PagivoPictures, ServerRootNamesAreAllowedUnderTheRoot) {
  TnzoPagivo E;
  // The root is given with a trailing '/', which the setter cuts off before the name's own '/' is
  // joined to it.
  E.SetServerRoot(H(kSite) + u"/");
  E.LoadFromString(u"<p>from a string</p>");  // no folder of its own
  ThtImageTransparency Tr = itrNone;
  bool FromCache, Delay;
  EXPECT_TRUE(E.SectionList()->GetTheImage(u"/img/green.png", Tr, FromCache, Delay));
  // Server-root names are held to the root as well: this one climbs to the existing picture beside
  // the site and is refused. The plain relative name after it fails because a document from a
  // string has no folder to start from.
  EXPECT_FALSE(E.SectionList()->GetTheImage(u"/../outside/secret.png", Tr, FromCache, Delay));
  EXPECT_FALSE(E.SectionList()->GetTheImage(u"img/green.png", Tr, FromCache, Delay));
}

TEST(PagivoPictures, ALoadKeepsOnlyThePicturesItUsed) {
  TnzoPagivo E;
  // doc.html must not show a picture itself, otherwise each load would ask for it again and the
  // last count could not fall to zero.
  E.LoadFromFile(H(kSite + "/doc.html"));
  ThtImageTransparency Tr = itrNone;
  bool FromCache, Delay;
  ASSERT_TRUE(E.SectionList()->GetTheImage(u"img/green.png", Tr, FromCache, Delay));
  EXPECT_EQ(E.ImageCache()->Count(), 1);
  // Asked for since the last load: it stays through the next one and loses its mark there;
  // the load after that did not ask for it and frees it.
  E.LoadFromFile(H(kSite + "/doc.html"));
  EXPECT_EQ(E.ImageCache()->Count(), 1);
  E.LoadFromFile(H(kSite + "/doc.html"));
  EXPECT_EQ(E.ImageCache()->Count(), 0);
}

// ---- media queries ------------------------------------------------------------------------------

TEST(PagivoMedia, QueriesSeeTheViewportAndTheDefaultFont) {
  TnzoPagivo E;
  E.Width = 600;
  E.Height = 400;
  E.SetFontSize(10);
  // The viewport of 600 by 400 decides: 601 is one pixel too many for min-width, and 59em is 590,
  // less than the width. The width being larger than the height makes it landscape. The
  // device-width query fails even though it names the viewport's width, because the two are
  // separate values.
  struct Case {
    const char16_t* List;
    bool Matches;
  } Cases[] = {{u"screen", true},
               {u"print", false},
               {u"not print", true},
               {u"screen and (min-width: 500px)", true},
               {u"screen and (min-width: 601px)", false},
               {u"(max-width: 60em)", true},   // 60 x 10 points
               {u"(max-width: 59em)", false},
               {u"(orientation: landscape)", true},
               {u"(orientation: portrait)", false},
               {u"(color)", true},
               {u"(grid)", false},
               {u"(device-width: 600px)", false}};
  for (auto& C : Cases)
    EXPECT_EQ(MediaQueryListMatches(C.List, E.MediaQueryHandler(), &E), C.Matches)
        << HtToUtf8(C.List);
}

// ---- tiling -------------------------------------------------------------------------------------

namespace {
cairo_status_t AppendPng(void* Closure, const unsigned char* Data, unsigned int Length) {
  // Cairo hands over the file in pieces, one call each, so every piece is appended to the string
  // behind Closure.
  static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Data), Length);
  return CAIRO_STATUS_SUCCESS;
}

// A 3 x 2 picture with six different pixels, two of them half transparent.
std::string MakeChequerPng() {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
  // In this format the colours are already multiplied by alpha, so no channel may exceed it:
  // 0x80404040 is a half transparent grey, 0x80008000 a half transparent pure green.
  uint32_t Px[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80404040, 0xFFFFFF00, 0x80008000};
  // Direct access to the pixels needs this flush before it and the mark_dirty call after it, so
  // that Cairo's own view of the surface stays in step.
  cairo_surface_flush(S);
  uint8_t* D = cairo_image_surface_get_data(S);
  int Stride = cairo_image_surface_get_stride(S);
  // Rows are Stride bytes apart, which may be more than three pixels. Index 4, for example, goes
  // to row 1, column 1.
  for (int I = 0; I < 6; ++I) reinterpret_cast<uint32_t*>(D + (I / 3) * Stride)[I % 3] = Px[I];
  cairo_surface_mark_dirty(S);
  std::string Out;
  cairo_surface_write_to_png_stream(S, AppendPng, &Out);
  cairo_surface_destroy(S);
  return Out;
}
}  // namespace

TEST(PagivoTiling, RepeatedBlockPaintsLikeSingleTiles) {
  TStringStream S(MakeChequerPng());
  auto Img = LoadImageFromStream(&S, itrNone);
  ASSERT_TRUE(Img);
  ASSERT_EQ(Img->Width(), 3);
  // The rectangles start left of or above the canvas, end between tile borders, or are narrower or
  // lower than one tile. The loop below still paints the last tile in full: from 5 to 6 it covers
  // columns 5 to 7, and the block painter has to do the same.
  struct Case {
    int XStart, YStart, XEnd, YEnd;
  } Cases[] = {{0, 0, 600, 120}, {-2, -1, 401, 97}, {5, 7, 6, 120}, {-1, 3, 200, 4}};
  for (auto& C : Cases) {
    TBitmap Fast(600, 120, pf24bit), Slow(600, 120, pf24bit);
    // Both start from the same white because the half transparent pixels mix with what lies
    // beneath. A tile painted twice would come out darker or stronger and be counted as a
    // difference.
    Fast.Fill(clWhite);
    Slow.Fill(clWhite);
    Img->DrawTiled(Fast.Canvas(), C.XStart, C.YStart, C.XEnd, C.YEnd, 3, 2);
    for (int Y = C.YStart; Y < C.YEnd; Y += 2)
      for (int X = C.XStart; X < C.XEnd; X += 3) Img->Draw(Slow.Canvas(), X, Y, 3, 2);
    int Diff = 0;
    for (int Y = 0; Y < 120; ++Y)
      for (int X = 0; X < 600; ++X) Diff += PixelRGB(Fast, X, Y) != PixelRGB(Slow, X, Y);
    EXPECT_EQ(Diff, 0) << C.XStart << "," << C.YStart << " to " << C.XEnd << "," << C.YEnd;
  }
}

// ---- elements by id and characters by position ----------------------------------------------

TEST(PagivoNames, IdControlIsOnlyAnImageElement) {
  TnzoPagivo E;
  E.LoadFromString(u"<p id=para>text <a name=mark>here</a> <img id=pic src='img/green.png'>"
                   u" <img name=named src='img/green.png'></p>",
                   H(kSite + "/doc.html"));
  // An image is found by its id or by its name attribute, in any letter case. The paragraph and
  // the anchor are known names too, yet they give null because they are not images.
  struct Case {
    const char16_t* ID;
    bool IsImage;
  } Cases[] = {{u"pic", true},    {u"PIC", true},   {u"named", true},
               {u"para", false},  {u"mark", false}, {u"absent", false}, {u"", false}};
  for (auto& C : Cases) {
    TnzoFrHtImageObj* Img = E.GetIDControl(C.ID);
    EXPECT_EQ(Img != nullptr, C.IsImage) << HtToUtf8(C.ID);
    if (Img) {
      EXPECT_TRUE(htSameText(Img->Source(), u"img/green.png"));
    }
  }
}

TEST(PagivoNames, CharacterAtAPositionComesWithItsRunFont) {
  TnzoPagivo E;
  E.LoadFromString(u"<p>ab<b>cd</b>ef</p>");
  // Walk the display positions and note each character's boldness.
  htString Text, Bold;
  for (int P = 0; P < 100; ++P) {
    htChar Ch = 0;
    // A deliberately wrong address that is never followed: it shows whether a failed call really
    // sets the font to null instead of leaving it untouched.
    const TnzoHtFont* Font = reinterpret_cast<const TnzoHtFont*>(1);
    if (!E.GetCharAtPos(P, Ch, Font)) {
      EXPECT_EQ(Font, nullptr);
      continue;
    }
    ASSERT_NE(Font, nullptr) << P;
    Text += Ch;
    Bold += Font->Style().Contains(fsBold) ? u'B' : u'-';
  }
  // The text is searched for because positions around it may hold other characters, such as the
  // breaks of the paragraph. Bold has one mark for every character of Text, so the same index fits
  // both.
  size_t At = Text.find(u"abcdef");
  ASSERT_NE(At, htString::npos) << HtToUtf8(Text);
  EXPECT_EQ(Bold.substr(At, 6), u"--BB--");
  htChar Ch;
  EXPECT_FALSE(E.GetCharAtPos(-1, Ch));
}

// ---- the loaded document is never disturbed by measuring and painting ------------------------

namespace {

// A snapshot of the values layout writes into an item. The defaulted comparison covers all fields,
// including ones added later.
struct TItemLayout {
  int YDraw, DrawHeight, SectionHeight, StartCurs, Len;
  bool operator==(const TItemLayout&) const = default;
};

// Looks at the top level only; changes inside tables or lists show up here just when they alter
// the outer item.
std::vector<TItemLayout> TopLevelLayout(TnzoHtDocument& D) {
  std::vector<TItemLayout> R;
  for (int I = 0; I < D.Count(); ++I) {
    TnzoHtSectionBase* S = D.Items(I);
    R.push_back({S->YDraw, S->DrawHeight, S->SectionHeight, S->StartCurs, S->Len});
  }
  return R;
}

// Takes three bytes for each pixel of the width and leaves out any padding at the end of a row,
// whose content is undefined for a comparison. The bitmap must be 24-bit.
std::string PixelsOf(TBitmap& B) {
  std::string R;
  for (int Y = 0; Y < B.Height(); ++Y)
    R.append(reinterpret_cast<const char*>(B.ScanLine(Y)), size_t(B.Width()) * 3);
  return R;
}

}  // namespace

TEST(PagivoCopies, MeasuringAndPaintingLeaveTheLoadedDocumentAlone) {
  // Text that wraps, an inline box, a float, a percentage table, a list and a link: every kind
  // of item whose layout depends on the width.
  const htString Doc =
      u"<body style='background-color:#eeeeff'>"
      u"<p id=top>Some <span style='border:2px solid red;background:yellow'>boxed words</span>"
      u" in a paragraph that wraps over several lines at small widths.</p>"
      u"<img id=pic src='img/green.png' style='float:left' width=30 height=20>"
      u"<table border=1 width='80%'><tr><td>one</td><td>two two two</td></tr></table>"
      u"<ul><li>first<li>second item</ul><p><a href='#top'>back to the top</a></p></body>";
  TnzoPagivo E;
  E.SetDefBackground(clWhite);
  E.LoadFromString(Doc, H(kSite + "/doc.html"));
  TnzoHtDocument& D = *E.SectionList();
  ASSERT_GT(D.Count(), 0);

  const auto Layout = TopLevelLayout(D);
  const int Ids = E.NameList()->Count();
  const size_t Links = E.LinkList()->size();
  const int Images = E.ImageCache()->Count();
  const size_t Positions = D.PositionList->size();
  const int Boxes = D.InlineList->Count();
  const int Start = D.InlineList->GetStartB(0), End = D.InlineList->GetEndB(0);
  // These guards keep the test meaningful: with empty lists, the comparisons of counts further
  // down would hold no matter what the copies did.
  ASSERT_GT(Ids, 0);
  ASSERT_GT(Links, 0u);
  ASSERT_EQ(Images, 1);
  ASSERT_GT(Boxes, 0);

  // The size and the bitmap at width 200 are taken before the other widths are tried and repeated
  // at the end, so anything that leaks from a copy into the master shows up as a different size or
  // picture.
  const TSize Size = E.FullDisplaySize(200);
  auto First = E.MakeBitmap(0, 200, 200, Size.cy);
  ASSERT_TRUE(First);
  // Ranges from a width where every word is too long to one where nothing wraps, so each copy is
  // laid out quite differently from the master.
  for (int W : {1, 37, 120, 640, 3000}) {
    SCOPED_TRACE(W);
    EXPECT_GT(E.FullDisplaySize(W).cy, 0);
    E.PartDisplaySize(W, 40);
    EXPECT_TRUE(E.MakeBitmap(15, W, 120, 90));
    EXPECT_TRUE(E.MakeMetaFile(0, W, 120, 90));
  }

  EXPECT_TRUE(TopLevelLayout(D) == Layout);
  EXPECT_EQ(E.NameList()->Count(), Ids);
  EXPECT_EQ(E.LinkList()->size(), Links);
  EXPECT_EQ(E.ImageCache()->Count(), Images);
  EXPECT_EQ(D.PositionList->size(), Positions);
  EXPECT_EQ(D.InlineList->Count(), Boxes);
  EXPECT_EQ(D.InlineList->GetStartB(0), Start);
  EXPECT_EQ(D.InlineList->GetEndB(0), End);
  EXPECT_EQ(E.FullDisplaySize(200), Size);
  auto Again = E.MakeBitmap(0, 200, 200, Size.cy);
  ASSERT_TRUE(Again);
  EXPECT_TRUE(PixelsOf(*Again) == PixelsOf(*First)) << "the same band painted differently";
}

TEST(PagivoPaint, PartOfAnEmptyDocumentHasNoNegativeHeight) {
  TnzoPagivo E;
  E.LoadFromString(u"");
  // The part size has the top margin taken off, and the content of an empty document can be lower
  // than that margin; the result must stop at zero.
  TSize S = E.PartDisplaySize(300, 100);
  EXPECT_GE(S.cy, 0);
  EXPECT_GE(S.cx, 0);
}

TEST(PagivoLoad, PictureStreamNameWithQuotesAndAmpersands) {
  // The name goes into the one-element source as an attribute value; the element must still
  // ask for the picture under exactly that name.
  const htString Name = u"odd \"name\" & more.png";
  TnzoPagivo E;
  std::vector<htString> Asked;
  // Records the requested name and then passes the request on to the engine's own handler, so the
  // load runs as usual while being watched.
  E.SectionList()->GetImage = [&](TnzoPagivoBase* Sender, const htString& SRC, TStream*& S) {
    Asked.push_back(SRC);
    E.DoGetImage(Sender, SRC, S);
  };
  TStringStream Pic("not a picture either");
  E.LoadFromStream(&Pic, Name, ImgType);
  EXPECT_EQ(E.CurrentFile(), Name);
  // One request is expected, and the assertion also protects the access to Asked[0].
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], Name);
}

TEST(PagivoLoad, APictureStreamReplacesAnEarlierPictureOfTheSameName) {
  std::string GreenPng;
  ASSERT_TRUE(ReadFileBytes(kSite + "/img/green.png", GreenPng));
  TnzoPagivo E;
  E.SetDefBackground(clWhite);
  // Paints the current document and counts the pixels of exactly colour C; partly transparent or
  // blended pixels do not count.
  auto Count = [&](TColor C) {
    auto B = E.MakeBitmap(0, 60, 60, 40);
    int N = 0;
    for (int Y = 0; Y < 40; ++Y)
      for (int X = 0; X < 60; ++X) N += PixelRGB(*B, X, Y) == C;
    return N;
  };
  for (const char16_t* Name : {u"pic.png", u""}) {  // a picture without a name is shown too
    SCOPED_TRACE(HtToUtf8(Name));
    TStringStream Green(GreenPng);
    E.LoadFromStream(&Green, Name, ImgType);
    EXPECT_GT(Count(RGBColor(0, 200, 0)), 0);
    TStringStream Chequer(MakeChequerPng());
    E.LoadFromStream(&Chequer, Name, ImgType);
    // The second picture has green of full strength (0, 255, 0) but none of (0, 200, 0), so a
    // single such pixel would come from the first. Its opaque red pixel shows that the new one is
    // there.
    EXPECT_EQ(Count(RGBColor(0, 200, 0)), 0) << "the earlier picture is still shown";
    EXPECT_GT(Count(RGBColor(255, 0, 0)), 0);
    // The new picture takes the place of the old one under the same name instead of being stored
    // beside it.
    EXPECT_EQ(E.ImageCache()->Count(), 1);
  }
}
TEST(PagivoCopies, ACopyIsLaidOutAfreshWhateverWidthTheMasterHad) {
  // Tables remember the layout pass they were laid out in; a copy of a master laid out at
  // another width must not take the master's widths and heights for its own.
  const htString Doc =
      u"<table width='100%' border=1><tr><td>some words in a cell that wrap</td>"
      u"<td>more words that wrap in narrow tables</td></tr><tr><td colspan=2>"
      u"<table border=1 width='50%'><tr><td>nested words wrapping too</td></tr></table>"
      u"</td></tr></table><p>after the table a paragraph with words</p>"
      u"<ol><li>one two three four five<li>six</ol>";
  for (int W : {80, 300, 1000}) {
    SCOPED_TRACE(W);
    // AtViewport keeps the default width of 150, so its master is laid out at another width than
    // the one measured, while AtW's master already has width W. Both must give the same result.
    TnzoPagivo AtViewport, AtW;
    AtW.Width = W;
    for (TnzoPagivo* E : {&AtViewport, &AtW}) {
      E->SetDefBackground(clWhite);
      E->LoadFromString(Doc);
    }
    const TSize S = AtW.FullDisplaySize(W);
    EXPECT_EQ(AtViewport.FullDisplaySize(W), S);
    // Both bitmaps use the one height S.cy, so their pixel strings have the same length whenever
    // the sizes agree.
    auto A = AtViewport.MakeBitmap(0, W, W, S.cy), B = AtW.MakeBitmap(0, W, W, S.cy);
    ASSERT_TRUE(A && B);
    EXPECT_TRUE(PixelsOf(*A) == PixelsOf(*B));
  }
}

TEST(PagivoNames, FindSearchesTheTextBothWays) {
  TnzoPagivo E;
  E.LoadFromString(u"<p>Hello World</p><table><tr><td>in a Cell</td></tr></table><p>last</p>");
  // One engine serves all cases, so each result has to hold whatever was searched for before. Text
  // inside a table cell is found like other text, and an empty string is never found.
  struct Case {
    const char16_t* S;
    bool MatchCase, Found;
  } Cases[] = {{u"world", false, true}, {u"WORLD", false, true}, {u"World", true, true},
               {u"world", true, false}, {u"a cell", false, true}, {u"last", true, true},
               {u"Hello", true, true},  {u"absent", false, false}, {u"", false, false}};
  for (auto& C : Cases)
    for (bool Reverse : {false, true})
      EXPECT_EQ(E.FindEx(C.S, C.MatchCase, Reverse), C.Found)
          << HtToUtf8(C.S) << (C.MatchCase ? " case" : "") << (Reverse ? " reverse" : "");
}

TEST(PagivoNames, EveryIdEntryPointsAtALiveElement) {
  // Elements the reader or layout drops (hidden rows, empty sections, duplicates, nesting past
  // the cap) must leave no entry behind that points at freed memory.
  std::string Deep;
  // The divs are left open, so each lies inside the one before it: deep599 has 599 others around
  // it.
  for (int I = 0; I < 600; ++I) Deep += "<div id=deep" + std::to_string(I) + ">";
  const std::string Docs[] = {
      "<table><tr style='display:none'><td id=cell><img id=pic src='img/green.png'>"
      "<a name=anchor>x</a></td></tr><tr><td id=shown>shown</td></tr></table>",
      "<p id=empty></p><div id=outer><span id=inner></span></div>",
      "<p id=dup>one</p><p id=DUP>two</p><img id=dup src='img/green.png'>",
      Deep + "text",
      "<ul><li id=li1>item<li id=li2></ul><table id=t><tr><td id=td rowspan=0>x</table>",
  };
  for (const std::string& Doc : Docs) {
    SCOPED_TRACE(Doc.substr(0, 60));
    TnzoPagivo E;
    E.LoadFromString(H(Doc), H(kSite + "/doc.html"));
    TnzoHtIDObjectList& L = *E.NameList();
    // Calls methods on every entry that reach through to its element. The results are ignored; an
    // entry left pointing at a deleted element would be touched here, where a memory checker can
    // report it.
    auto Visit = [&] {
      for (int I = 0; I < L.Count(); ++I) {
        TnzoHtIDObject* O = L.GetObject(I);
        // A failed assertion leaves just this lambda, so the steps after Visit still run.
        ASSERT_NE(O, nullptr) << HtToUtf8(L.Strings(I));
        O->YPosition();
        E.GetIDDisplay(L.Strings(I));
        E.GetIDControl(L.Strings(I));
      }
    };
    Visit();
    const int Count = L.Count();
    // Measuring and painting create and destroy copies of the document. The list must neither gain
    // the copies' ids nor end up pointing into them.
    E.FullDisplaySize(200);
    E.MakeBitmap(0, 200, 200, 100);
    EXPECT_EQ(L.Count(), Count);
    Visit();
    E.LoadFromString(u"<p id=next>next</p>");
    // L was taken before this load, so the list object has to survive it with its content
    // replaced: one entry for the new document and none of the old.
    EXPECT_EQ(L.Count(), 1);
    Visit();
  }
  // An id used three times names the last element that has it.
  TnzoPagivo E;
  E.LoadFromString(H(Docs[2]), H(kSite + "/doc.html"));
  // The id sits on two paragraphs and then on an image. As paragraphs give null, a result here
  // proves that the last element won.
  EXPECT_TRUE(E.GetIDControl(u"Dup"));
}

// A family a face carries as its second name (the DejaVu condensed faces are "DejaVu Sans" and
// "DejaVu Sans Condensed") is used as named, not replaced by the default face.
TEST(PagivoFonts, SecondFamilyNameOfAFaceIsUsedByAStyle) {
  auto Width = [](const std::string& Family) {
    TnzoPagivo E;
    E.LoadFromString(H("<p style=\"font-family: '" + Family + "'; font-size: 20px\">" +
                       "Thequickbrownfoxjumpsoverthelazydog</p>"));
    // At a width of 10 the word cannot be wrapped, so the reported width is that of the text in
    // the chosen face.
    return E.FullDisplaySize(10).cx;  // the unbroken word is wider
  };
  // An unknown family falls back to the default face, which gives the width to compare with. The
  // DejaVu faces must be installed for the checks below to hold.
  const int Serif = Width("No Such Face");
  const int Sans = Width("DejaVu Sans");
  const int Condensed = Width("DejaVu Sans Condensed");
  EXPECT_NE(Sans, Serif);
  EXPECT_NE(Condensed, Serif);
  // Together with the next line this sets a window: for a regular width of 400 the condensed one
  // must lie between 320 and 380. That rules out both the regular face and an unrelated narrow
  // one.
  EXPECT_LT(Condensed, Sans * 95 / 100);
  EXPECT_GT(Condensed, Sans * 80 / 100);
}
