// The public C++ interface, used as an embedding program uses it.
#include "pagivo/pagivo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "api_util.h"

using namespace apitest;
using pagivo::Document;
using pagivo::Error;
using pagivo::LoadOptions;
using pagivo::Settings;

namespace {

// A red box 50 x 20 at the top left of the content; no margins, so it starts at (0, 0).
const char* kBox =
    "<html><head><title>Box</title></head><body style='margin:0'>"
    "<div style='width:50px;height:20px;background:#ff0000'></div>"
    "<p style='margin:0'>Hello</p></body></html>";

// Zero margins put the content at pixel (0, 0), so that the tests can work out the pixels they
// probe from the sizes in the markup alone. A default Settings object would shift everything by
// the margins of its layout mode.
Settings NoMargins() {
  Settings S;
  S.MarginWidth = 0;
  S.MarginHeight = 0;
  return S;
}

// Gives 0xRRGGBB from the bytes R, G, B, A and drops the alpha, which is the same form as
// TPicture::At, so the two can be compared directly. Rows are stepped by Stride, not by Width * 4.
// X and Y must lie inside the image, as nothing checks them here.
uint32_t RgbaAt(const pagivo::Image& I, int X, int Y) {
  const uint8_t* P = I.Pixels.data() + size_t(Y) * I.Stride + size_t(X) * 4;
  return uint32_t(P[0]) << 16 | uint32_t(P[1]) << 8 | P[2];
}

// Runs Fn and returns the code of the Error it raises, after checking that the error carries a
// message. Exceptions of other types are not caught and go on to the test framework.
Error::Code CodeOf(const std::function<void()>& Fn) {
  try {
    Fn();
  } catch (const Error& E) {
    EXPECT_NE(std::string(E.what()), "");
    return E.code();
  }
  // This failure is recorded without leaving the test, so a table of cases runs on to its end. The
  // value returned below only completes the function: the test has failed by then, whatever code
  // the caller compares.
  ADD_FAILURE() << "no error raised";
  return Error::Internal;
}

TEST(Document, MeasuresAndPaintsEveryOutputAlike) {
  Document D(NoMargins());
  D.LoadHtml(kBox);
  EXPECT_EQ(D.Title(), "Box");
  pagivo::Size S = D.Measure(200);
  EXPECT_EQ(S.Width, 200);
  // The box alone takes 20 pixels, and the paragraph under it has to add to that.
  EXPECT_GT(S.Height, 20);

  pagivo::Image I = D.PaintRgba(200);
  ASSERT_EQ(I.Width, 200);
  ASSERT_EQ(I.Height, S.Height);
  // The box covers columns 0 to 49, so x = 10 is red and x = 120 shows the white page.
  EXPECT_EQ(RgbaAt(I, 10, 10), 0xFF0000u);
  EXPECT_EQ(RgbaAt(I, 120, 10), 0xFFFFFFu);
  EXPECT_EQ(I.Pixels[3], 255);  // opaque

  // The PNG holds the same pixels; a band from y = 10 starts inside the box.
  TPicture P = DecodePng(D.RenderPng(200));
  // These must be ASSERTs: the loops below index both pictures by P's size. DecodePng gives 0 x 0
  // for bytes it can't read, and the loops would then compare nothing and pass.
  ASSERT_EQ(P.W, 200);
  ASSERT_EQ(P.H, S.Height);
  for (int Y = 0; Y < P.H; Y += 3)
    for (int X = 0; X < P.W; X += 7) ASSERT_EQ(P.At(X, Y), RgbaAt(I, X, Y)) << X << "," << Y;
  // Row y of the band is row 10 + y of the document. Row 5 is document row 15, inside the box
  // (rows 0 to 19); row 12 is document row 22, below it.
  TPicture Band = DecodePng(D.RenderPng(200, 10, 15));
  EXPECT_EQ(Band.H, 15);
  EXPECT_EQ(Band.At(10, 5), 0xFF0000u);
  EXPECT_EQ(Band.At(10, 12), 0xFFFFFFu);

  // Into a caller's buffer with a wider stride: the padding stays as it was.
  std::vector<uint8_t> Buf(size_t(300) * 4 * 30, 7);
  // Each row of the buffer has room for 300 pixels but only 200 are painted. Byte 200 * 4 = 800 is
  // therefore the first padding byte of row 0 and must still hold the fill value 7.
  D.PaintRgba(200, 0, 30, Buf.data(), 300 * 4);
  EXPECT_EQ(Buf[0], 255);
  EXPECT_EQ(Buf[1], 0);
  EXPECT_EQ(Buf[200 * 4], 7);

  std::vector<uint8_t> Pdf = D.RenderPdf(200);
  ASSERT_TRUE(StartsWith(Pdf, "%PDF-"));
}

TEST_F(TScratch, PdfKeepsTheText) {
  Document D;
  D.LoadHtml("<title>Quarterly</title><p>Revenue grew by forty percent</p>");
  std::string Text = PdfText(D.RenderPdf(400), Dir);
  // PdfText returns an empty string when the tool can't be run, so the test is skipped instead of
  // failing on such a machine.
  if (Text.empty()) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_NE(Text.find("Revenue grew by forty percent"), std::string::npos) << Text;
}

TEST(Document, SettingsChangeWhatIsPainted) {
  Settings S = NoMargins();
  S.Background = "navy";
  Document D(S);
  D.LoadHtml("<p>x</p>");
  // Column 90 lies far to the right of the single letter, so the probe meets the background and
  // not the text.
  EXPECT_EQ(RgbaAt(D.PaintRgba(100, 0, 10), 90, 5), 0x000080u);

  // A setting changed later takes effect at the next load.
  S.Background = "#00ff00";
  D.SetSettings(S);
  // Still navy: the document loaded before SetSettings keeps the look it was loaded with.
  EXPECT_EQ(RgbaAt(D.PaintRgba(100, 0, 10), 90, 5), 0x000080u);
  D.LoadHtml("<p>x</p>");
  EXPECT_EQ(RgbaAt(D.PaintRgba(100, 0, 10), 90, 5), 0x00FF00u);

  // The layout mode decides the default margins (a browser's 8 pixels, or 10 and 5).
  for (auto [Mode, X] : {std::pair{pagivo::LayoutMode::Standards, 8},
                         std::pair{pagivo::LayoutMode::Described, 10}}) {
    // NoMargins() can't be used here, because the defaults themselves are under test.
    Settings L;
    L.Layout = Mode;
    Document Doc(L);
    Doc.LoadHtml("<div style='height:10px;background:red'></div>");
    pagivo::Image Px = Doc.PaintRgba(100, 0, 12);
    // X is the first red column, so the pixel just left of it must be white. Row 9 suits both
    // modes: the box covers rows 8 to 17 with a top margin of 8, and rows 5 to 14 with one of 5.
    EXPECT_EQ(RgbaAt(Px, X - 1, 9), 0xFFFFFFu) << X;
    EXPECT_EQ(RgbaAt(Px, X, 9), 0xFF0000u) << X;
  }

  // Margins move the content.
  Settings M;
  M.MarginWidth = 30;
  M.MarginHeight = 0;
  Document W(M);
  W.LoadHtml("<div style='height:10px;background:red'></div>");
  pagivo::Image I = W.PaintRgba(100, 0, 10);
  // With a left margin of 30, column 20 is in the margin and column 40 in the box.
  EXPECT_EQ(RgbaAt(I, 20, 5), 0xFFFFFFu);
  EXPECT_EQ(RgbaAt(I, 40, 5), 0xFF0000u);
}

TEST(Settings, SetByNameChecksEveryValue) {
  struct TCase {
    const char* Name;
    const char* Value;
    bool Ok;
  };
  // The pairs sit around the rules: a margin of 0 is accepted but -1 is not, a font size takes a
  // fraction but neither 0 nor a unit, and an unknown name is refused with the same error as a bad
  // value.
  const TCase Cases[] = {
      {"background", "navy", true},         {"background", "#xyz", false},
      {"background", "nocolour", false},    {"font", "Liberation Sans", true},
      {"font", "", false},                  {"font-size", "9.5", true},
      {"font-size", "0", false},            {"font-size", "12pt", false},
      {"margin-width", "0", true},          {"margin-width", "-1", false},
      {"margin-height", "10001", false},    {"codepage", "1252", true},
      {"layout", "described", true},        {"layout", "quirks", false},
      {"max-picture-pixels", "100", true},  {"max-picture-pixels", "0", false},
      {"link-color", "rgb(1, 2, 3)", true}, {"colour", "red", false},
  };
  for (const TCase& C : Cases) {
    // A new object for each case keeps an accepted value from leaking into the next one.
    Settings S;
    if (C.Ok) {
      EXPECT_NO_THROW(S.Set(C.Name, C.Value)) << C.Name << "=" << C.Value;
    } else {
      // The copy lets the checks below show that a refused value leaves the background and the
      // font size as they were.
      Settings Before = S;
      EXPECT_EQ(CodeOf([&] { S.Set(C.Name, C.Value); }), Error::InvalidArgument)
          << C.Name << "=" << C.Value;
      EXPECT_EQ(S.Background, Before.Background);
      EXPECT_EQ(S.FontSize, Before.FontSize);
    }
  }
  Settings S;
  S.Set("font-size", "20");
  S.Set("layout", "described");
  EXPECT_EQ(S.FontSize, 20);
  EXPECT_EQ(S.Layout, pagivo::LayoutMode::Described);
  // A bad Settings object is refused whole by a document.
  Settings Bad;
  // Assigning the field directly goes past the checks of Set, so it is the Document constructor
  // that has to refuse the value.
  Bad.FontColor = "no such colour";
  EXPECT_EQ(CodeOf([&] { Document D(Bad); }), Error::InvalidArgument);
}

TEST(Document, BadCallsRaiseTheDocumentedError) {
  Document D;
  D.LoadHtml("<p>Hello</p>");
  struct TCase {
    const char* What;
    std::function<void()> Fn;
    Error::Code Code;
  };
  // The codes follow the kind of failure: a value out of range is InvalidArgument, a band that is
  // too tall is RenderFailed, and a file that can't be found is LoadFailed. An empty file name
  // counts as a bad argument, not as a missing file.
  const TCase Cases[] = {
      {"width 0", [&] { D.Measure(0); }, Error::InvalidArgument},
      {"width too wide", [&] { D.RenderPng(40000); }, Error::InvalidArgument},
      {"negative top", [&] { D.RenderPng(100, -1, 10); }, Error::InvalidArgument},
      {"band too tall", [&] { D.RenderPng(100, 0, 40000); }, Error::RenderFailed},
      {"pdf band too tall", [&] { D.RenderPdf(100, 0, 40000); }, Error::RenderFailed},
      {"no buffer", [&] { D.PaintRgba(100, 0, 10, nullptr, 400); }, Error::InvalidArgument},
      {"short stride", [&] {
         // A row of 100 pixels needs 400 bytes, so a stride of 399 is one short. The buffer holds
         // the full 400 * 10 bytes, which leaves the stride as the only thing wrong.
         std::vector<uint8_t> B(4000);
         D.PaintRgba(100, 0, 10, B.data(), 399);
       }, Error::InvalidArgument},
      {"missing file", [&] { D.LoadFile("/no/such/file.html"); }, Error::LoadFailed},
      {"empty file name", [&] { D.LoadFile(""); }, Error::InvalidArgument},
      {"missing base folder", [&] {
         LoadOptions O;
         O.BaseFolder = "/no/such/folder";
         D.LoadHtml("<p>x</p>", O);
       }, Error::InvalidArgument},
  };
  for (const TCase& C : Cases) EXPECT_EQ(CodeOf(C.Fn), C.Code) << C.What;
  // Failed loads left the document as it was.
  EXPECT_GT(D.Measure(100).Height, 0);
  // The table above already requires this load to throw; here only the wording of the message is
  // checked.
  try {
    D.LoadFile("/no/such/file.html");
  } catch (const Error& E) {
    EXPECT_EQ(std::string(E.what()), "Can't locate file '/no/such/file.html'.");
  }
}

// The same markup is loaded again and again with wider access: no folder, then a base folder, then
// an extra root. The pictures stand side by side, each 40 wide, so x = 20 probes the first and x =
// 60 the one reached through "../other".
TEST_F(TScratch, PicturesComeFromTheBaseFolderAndTheAllowedRootsOnly) {
  fs::create_directories(Dir / "doc");
  fs::create_directories(Dir / "other");
  fs::copy_file(kResources / "blue.jpg", Dir / "doc" / "blue.jpg");
  fs::copy_file(kResources / "blue.jpg", Dir / "other" / "blue.jpg");
  const std::string Html =
      "<body style='margin:0'><img src='blue.jpg' width=40 height=30>"
      "<img src='../other/blue.jpg' width=40 height=30></body>";
  // Thresholds are used because JPEG colours are not exact. White has a full blue channel too, so
  // the red channel must also be low; a picture that was not loaded thus gives false.
  auto BlueAt = [](Document& D, int X) {
    pagivo::Image I = D.PaintRgba(200, 0, 30);
    uint32_t P = RgbaAt(I, X, 15);
    return (P & 0xFF) > 0xC0 && (P >> 16) < 0x40;
  };
  Document D(NoMargins());
  LoadOptions O;
  D.LoadHtml(Html, O);
  EXPECT_FALSE(BlueAt(D, 20)) << "no base folder: no pictures";
  O.BaseFolder = (Dir / "doc").string();
  D.LoadHtml(Html, O);
  EXPECT_TRUE(BlueAt(D, 20));
  EXPECT_FALSE(BlueAt(D, 60)) << "a folder outside the roots";
  // The base folder stays set, as "../other/blue.jpg" is still resolved against it; the root only
  // permits the place it leads to.
  O.ResourceRoots = {(Dir / "other").string()};
  D.LoadHtml(Html, O);
  EXPECT_TRUE(BlueAt(D, 60));

  // A file's own folder is its base; a stream reads like a string.
  Write("doc/page.html", Html);
  D.LoadFile((Dir / "doc" / "page.html").string());
  EXPECT_TRUE(BlueAt(D, 20));
  std::istringstream In(Html);
  LoadOptions Base;
  Base.BaseFolder = (Dir / "doc").string();
  D.LoadStream(In, Base);
  EXPECT_TRUE(BlueAt(D, 20));

  // The picture limit belongs to the document that set it.
  Settings Small = NoMargins();
  Small.MaxPicturePixels = 100;
  Document Limited(Small);
  Limited.LoadHtml(Html, Base);
  // Both documents are loaded before either is painted. If they shared one limit, the two probes
  // would come out alike and one of the checks would fail.
  Document Free(NoMargins());
  Free.LoadHtml(Html, Base);
  EXPECT_FALSE(BlueAt(Limited, 20));
  EXPECT_TRUE(BlueAt(Free, 20));
}

TEST(Document, TypesAndViewport) {
  Document D(NoMargins());
  LoadOptions O;
  O.Type = pagivo::DocumentType::Text;
  D.LoadHtml("<b>not bold</b>", O);
  EXPECT_EQ(D.Title(), "");
  // The viewport decides which media rules apply.
  const char* Media =
      "<style>div{height:10px;background:red} @media (min-width: 500px) "
      "{div{background:lime}}</style><body style='margin:0'><div></div>";
  // The rule needs at least 500 pixels, so 300 leaves the box red and 600 turns it lime. Both are
  // painted at a width of 100, which shows that the viewport given at load decides, not the paint
  // width.
  LoadOptions Narrow, Wide;
  Narrow.ViewportWidth = 300;
  Wide.ViewportWidth = 600;
  D.LoadHtml(Media, Narrow);
  EXPECT_EQ(RgbaAt(D.PaintRgba(100, 0, 10), 5, 5), 0xFF0000u);
  D.LoadHtml(Media, Wide);
  EXPECT_EQ(RgbaAt(D.PaintRgba(100, 0, 10), 5, 5), 0x00FF00u);
}

// ---- reports -------------------------------------------------------------------------------

const char* kTemplate =
    "<report title='Names'><dataset name='Items' type='csv' file='items.csv'/>"
    "<page width='300' height='200' margin='10'>"
    "<band type='MasterData' dataset='Items' height='20'>"
    "<object class='TnzoText' left='0' top='0' width='200' height='18'>Item [Items.Name]</object>"
    "</band><band type='PageFooter' height='20'><object class='TnzoText' left='0' top='0' "
    "width='200' height='18'>Page [Page] of [TotalPages]</object></band></page></report>";

// CSV text with the header "Name", which the template reads as [Items.Name], and the lines row1 to
// rowN.
std::string Rows(int N) {
  std::string S = "Name\n";
  for (int I = 1; I <= N; ++I) S += "row" + std::to_string(I) + "\n";
  return S;
}

TEST_F(TScratch, ReportRunsIntoPdfAndPngPages) {
  Write("names.xml", kTemplate);
  Write("items.csv", Rows(3));
  Write("more.csv", Rows(20));
  pagivo::Report R = pagivo::Report::FromFile((Dir / "names.xml").string());
  EXPECT_EQ(R.Title(), "Names");
  EXPECT_EQ(R.PageCount(), 0);
  pagivo::ReportOptions O;
  // Replaces the file named in the template for this run. The 3 rows of items.csv fit on one page,
  // while 20 bands of height 20 can't fit on a page 200 high, so more than one page proves that
  // more.csv was read.
  O.Data["Items"] = (Dir / "more.csv").string();
  int Pages = R.Run(O);
  EXPECT_GT(Pages, 1);
  EXPECT_EQ(R.PageCount(), Pages);
  std::vector<uint8_t> Pdf = R.RenderPdf();
  ASSERT_TRUE(StartsWith(Pdf, "%PDF-"));
  std::string Text = PdfText(Pdf, Dir);
  if (!Text.empty()) {
    EXPECT_NE(Text.find("Item row20"), std::string::npos);
    EXPECT_NE(Text.find("Page 1 of " + std::to_string(Pages)), std::string::npos);
  }
  // The page of 300 x 200 is in units of 1/96 inch, so 192 dots per inch doubles it to 600 x 400.
  TPicture P = DecodePng(R.RenderPng(1, 192));
  EXPECT_EQ(P.W, 600);
  EXPECT_EQ(P.H, 400);
  // Pages count from 1, so Pages + 1 is the first number past the end.
  EXPECT_EQ(CodeOf([&] { R.RenderPng(Pages + 1); }), Error::InvalidArgument);
  EXPECT_EQ(CodeOf([&] { R.RenderPng(1, 5); }), Error::InvalidArgument);
  // A report that has run can't be run again; each further run in these tests starts from a new
  // Report.
  EXPECT_EQ(CodeOf([&] { R.Run(); }), Error::InvalidArgument);

  // From a string, its files found beside the name it is given.
  pagivo::Report S = pagivo::Report::FromString(kTemplate, (Dir / "t.xml").string());
  // t.xml itself is never written: only its folder matters, where items.csv with 3 rows is found.
  EXPECT_EQ(S.Run(), 1);
}

TEST_F(TScratch, ReportRunsStreamIntoPdfAndPngPages) {
  Write("names.xml", kTemplate);
  Write("items.csv", Rows(20));
  // The reference: an ordinary run that keeps its pages, against which the two streaming runs are
  // measured.
  pagivo::Report Kept = pagivo::Report::FromFile((Dir / "names.xml").string());
  pagivo::ReportOptions O;
  O.Date = "2026-03-01";
  const int Pages = Kept.Run(O);
  ASSERT_GT(Pages, 1);

  // Into a PDF file as the pages are finished: the same pages, and none kept.
  pagivo::Report Pdf = pagivo::Report::FromFile((Dir / "names.xml").string());
  int Progress = 0;
  // O is passed on to the PNG run as well, so Progress, captured by reference, has to outlive both
  // runs.
  O.OnProgress = [&](int N) { Progress = N; };
  EXPECT_EQ(Pdf.RunPdf((Dir / "out.pdf").string(), O), Pages);
  EXPECT_GT(Progress, 0);
  EXPECT_EQ(Pdf.PageCount(), Pages);
  std::ifstream F(Dir / "out.pdf", std::ios::binary);
  std::string Bytes((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
  std::string Text = PdfText(std::vector<uint8_t>(Bytes.begin(), Bytes.end()), Dir);
  if (!Text.empty()) {
    EXPECT_NE(Text.find("Item row20"), std::string::npos);
    EXPECT_NE(Text.find("Page 1 of " + std::to_string(Pages)), std::string::npos);
  }
  // The page count survives a streamed run but the pages do not, so there is nothing left to
  // render.
  EXPECT_EQ(CodeOf([&] { Pdf.RenderPdf(); }), Error::InvalidArgument);
  EXPECT_EQ(CodeOf([&] { Pdf.RenderPng(1); }), Error::InvalidArgument);

  // PNG pages by callback, the prepared report kept along: all three give the same pictures.
  pagivo::Report Png = pagivo::Report::FromFile((Dir / "names.xml").string());
  // Needed for Png.Prepared() below. Kept ran without it, which is why asking Kept for its
  // prepared form is refused further down.
  O.KeepPrepared = true;
  std::vector<std::vector<uint8_t>> Given;
  // Pages must arrive in order and without gaps: the number given is always one more than the
  // pages stored so far.
  EXPECT_EQ(Png.RunPng(96, [&](int Page, const std::vector<uint8_t>& B) {
    EXPECT_EQ(Page, int(Given.size()) + 1);
    Given.push_back(B);
  }, O), Pages);
  // An ASSERT, because the loop below indexes Given up to Pages - 1.
  ASSERT_EQ(int(Given.size()), Pages);
  pagivo::PreparedReport P = pagivo::PreparedReport::FromBytes(Png.Prepared());
  EXPECT_EQ(P.Title(), "Names");
  ASSERT_EQ(P.PageCount(), Pages);
  for (int K = 1; K <= Pages; ++K) {
    EXPECT_EQ(Given[size_t(K) - 1], Kept.RenderPng(K)) << K;
    EXPECT_EQ(P.RenderPng(K), Kept.RenderPng(K)) << K;
  }
  // An extract keeps the numbering of the whole report: its page still reads "Page 2 of", not
  // "Page 1 of".
  std::string Part = PdfText(P.RenderPdf(2, 2), Dir);
  if (!Part.empty()) {
    EXPECT_NE(Part.find("Page 2 of"), std::string::npos) << Part;
    EXPECT_EQ(Part.find("Page 1 of"), std::string::npos) << Part;
  }
  // A range that runs past the last page is refused, not cut short.
  EXPECT_EQ(CodeOf([&] { P.RenderPdf(2, Pages + 1); }), Error::InvalidArgument);
  EXPECT_EQ(CodeOf([&] { Kept.Prepared(); }), Error::InvalidArgument);
  EXPECT_EQ(CodeOf([] { pagivo::PreparedReport::FromBytes("not a prepared report"); }),
            Error::LoadFailed);
  EXPECT_EQ(CodeOf([&] { pagivo::PreparedReport::FromFile((Dir / "none").string()); }),
            Error::LoadFailed);
  // The template saved as loaded runs alike.
  Write("saved.xml", Kept.SaveTemplate((Dir / "saved.xml").string()));
  // The saved copy lies in the same folder as items.csv, so its relative file name still leads to
  // the data.
  EXPECT_EQ(pagivo::Report::FromFile((Dir / "saved.xml").string()).Run(), Pages);
}

TEST_F(TScratch, ReportTemplatesReadOnlyTheirRoots) {
  fs::create_directories(Dir / "outside");
  Write("outside/items.csv", Rows(2));
  // The 9 is the length of "items.csv", which is replaced by an absolute path outside the
  // template's own folder.
  Write("t/names.xml",
        std::string(kTemplate).replace(std::string(kTemplate).find("items.csv"), 9,
                                       (Dir / "outside/items.csv").string()));
  LoadOptions L;
  pagivo::Report R = pagivo::Report::FromFile((Dir / "t/names.xml").string(), L);
  // Loading the template succeeds; the forbidden file is only met when the data is read, so the
  // error is ReportFailed and comes from Run.
  EXPECT_EQ(CodeOf([&] { R.Run(); }), Error::ReportFailed);
  L.ResourceRoots = {(Dir / "outside").string()};
  // The roots are handed over at load, so the template is loaded anew with the widened options.
  EXPECT_EQ(pagivo::Report::FromFile((Dir / "t/names.xml").string(), L).Run(), 1);
}

TEST(ReportLimits, AreCheckedAndKept) {
  // The limits are set by free functions and belong to no single report, so the old ones are put
  // back at the end to keep other tests unaffected. The checks between are EXPECTs, which don't
  // leave the test, so a failed one still reaches that last line.
  const pagivo::ReportLimits Old = pagivo::GetReportLimits();
  EXPECT_EQ(CodeOf([] { pagivo::SetReportLimits({0, 10}); }), Error::InvalidArgument);
  pagivo::SetReportLimits({5, 2});
  EXPECT_EQ(pagivo::GetReportLimits().SqlSeconds, 5);
  EXPECT_EQ(pagivo::GetReportLimits().ScriptSeconds, 2);
  pagivo::SetReportLimits(Old);
}

TEST_F(TScratch, ReportErrorsNameWhatWentWrong) {
  Write("items.csv", Rows(2));
  EXPECT_EQ(CodeOf([&] { pagivo::Report::FromString("<report><page>", "t.xml"); }),
            Error::LoadFailed);
  EXPECT_EQ(CodeOf([&] { pagivo::Report::FromFile((Dir / "none.xml").string()); }),
            Error::LoadFailed);
  pagivo::Report R = pagivo::Report::FromString(kTemplate, (Dir / "t.xml").string());
  // Nothing has been run yet, so there are no pages to render.
  EXPECT_EQ(CodeOf([&] { R.RenderPdf(); }), Error::InvalidArgument);
  pagivo::ReportOptions O;
  O.Data["Items"] = (Dir / "missing.csv").string();
  // The override is only opened during the run, so a missing data file is ReportFailed and not
  // LoadFailed.
  EXPECT_EQ(CodeOf([&] { R.Run(O); }), Error::ReportFailed);
  // A new report, so that the bad date is the only possible cause of the error and not the failed
  // run before it.
  pagivo::Report D = pagivo::Report::FromString(kTemplate, (Dir / "t.xml").string());
  pagivo::ReportOptions BadDate;
  BadDate.Date = "yesterday";
  EXPECT_EQ(CodeOf([&] { D.Run(BadDate); }), Error::InvalidArgument);
}

TEST_F(TScratch, ReportParametersReachTheExpressions) {
  Write("items.csv", Rows(1));
  pagivo::Report R = pagivo::Report::FromString(
      "<report><dataset name='Items' type='csv' file='items.csv'/>"
      "<page width='300' height='200' margin='10'><band type='MasterData' dataset='Items' "
      "height='20'><object class='TnzoText' left='0' top='0' width='250' height='18'>"
      "[Items.Name] for [Param('Who')]</object></band></page></report>",
      (Dir / "t.xml").string());
  pagivo::ReportOptions O;
  O.Params["Who"] = "Alice";
  R.Run(O);
  std::string Text = PdfText(R.RenderPdf(), Dir);
  if (Text.empty()) GTEST_SKIP() << "pdftotext is not installed";
  // One text object mixes a data field and a parameter, so the match needs both to be filled in.
  EXPECT_NE(Text.find("row1 for Alice"), std::string::npos) << Text;
}

TEST(Version, ComesFromTheProject) {
  EXPECT_STREQ(pagivo::Version(), PAGIVO_VERSION_STRING);
  // The text must be the three numbers joined by dots: 1, 2 and 3 would have to give "1.2.3".
  EXPECT_EQ(std::string(PAGIVO_VERSION_STRING),
            std::to_string(PAGIVO_VERSION_MAJOR) + "." + std::to_string(PAGIVO_VERSION_MINOR) +
                "." + std::to_string(PAGIVO_VERSION_PATCH));
}

}  // namespace
