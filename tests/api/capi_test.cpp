// The C interface: its buffer protocol, its handles and every kind of bad input it must turn
// into an error code and a message.
#include "pagivo/pagivo_c.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api_util.h"

using namespace apitest;

namespace {

// Runs the C functions against a document that is made anew for each test and closed after it;
// Load and Render work on that document. A document is loaded, given options and then measured,
// painted or rendered, while a report is opened, set and run, and then rendered, or streamed while
// it runs. Rendered output comes back in two calls, one to learn the size and one to fill a buffer
// of that size. Tests read pagivo_last_error before the next call, because a later success clears
// it. TCollected plays the caller's part and gathers streamed pages and bytes.
struct CApi : TScratch {
  pagivo_document* Doc = nullptr;
  void SetUp() override {
    TScratch::SetUp();
    ASSERT_EQ(pagivo_document_new(&Doc), PAGIVO_OK);
  }
  void TearDown() override {
    pagivo_document_close(Doc);
    TScratch::TearDown();
  }
  pagivo_status Load(const std::string& Html) {
    return pagivo_document_load_html(Doc, Html.data(), Html.size());
  }
  // Asks with a null buffer and capacity 0 first, which must fail as too small yet still fill in
  // Size, then renders again into exactly that many bytes. A height of 0 is accepted here, while
  // pagivo_document_paint_rgba refuses it.
  std::vector<uint8_t> Render(pagivo_format F, int W, int Top = 0, int H = 0) {
    size_t Size = 0;
    EXPECT_EQ(pagivo_document_render(Doc, F, W, Top, H, nullptr, 0, &Size),
              PAGIVO_ERR_BUFFER_TOO_SMALL);
    std::vector<uint8_t> Out(Size);
    size_t Again = 0;
    EXPECT_EQ(pagivo_document_render(Doc, F, W, Top, H, Out.data(), Out.size(), &Again),
              PAGIVO_OK)
        << pagivo_last_error();
    EXPECT_EQ(Again, Size);
    return Out;
  }
};

TEST_F(CApi, RendersThroughCallerOwnedBuffers) {
  // With both margins at 0 the blue block starts at pixel 0,0, which the pixel checks below count
  // on.
  ASSERT_EQ(pagivo_document_set(Doc, "margin-width", "0"), PAGIVO_OK);
  ASSERT_EQ(pagivo_document_set(Doc, "margin-height", "0"), PAGIVO_OK);
  ASSERT_EQ(Load("<meta charset='utf-8'><title>T\xC3\xA9st</title><body style='margin:0'>"
                 "<div style='width:30px;height:10px;background:#0000ff'></div>"),
            PAGIVO_OK);
  int W = 0, H = 0;
  ASSERT_EQ(pagivo_document_measure(Doc, 120, &W, &H), PAGIVO_OK);
  EXPECT_EQ(W, 120);
  EXPECT_GE(H, 10);

  char Title[16];
  size_t Len = 0;
  ASSERT_EQ(pagivo_document_title(Doc, Title, sizeof Title, &Len), PAGIVO_OK);
  EXPECT_STREQ(Title, "T\xC3\xA9st");
  // The length counts UTF-8 bytes without the terminator: T, two for the accented letter, s and t
  // make 5. A buffer of 5 is therefore one short, since the text needs 6 with its zero.
  EXPECT_EQ(Len, 5u);
  EXPECT_EQ(pagivo_document_title(Doc, Title, 5, &Len), PAGIVO_ERR_BUFFER_TOO_SMALL);

  // Four bytes for each pixel make rows of 120 * 4 = 480, which is the stride passed last; one
  // byte less than H full rows must be refused.
  std::vector<uint8_t> Px(size_t(120) * 4 * H);
  EXPECT_EQ(pagivo_document_paint_rgba(Doc, 120, 0, H, Px.data(), Px.size() - 1, 480),
            PAGIVO_ERR_BUFFER_TOO_SMALL);
  ASSERT_EQ(pagivo_document_paint_rgba(Doc, 120, 0, H, Px.data(), Px.size(), 480), PAGIVO_OK);
  // Pixel 5 of the first row starts at byte 20 and lies inside the blue block, so red is 0 and
  // both blue and alpha are 255.
  EXPECT_EQ(Px[4 * 5 + 0], 0);
  EXPECT_EQ(Px[4 * 5 + 2], 255);
  EXPECT_EQ(Px[4 * 5 + 3], 255);

  TPicture P = DecodePng(Render(PAGIVO_PNG, 120));
  ASSERT_EQ(P.W, 120);
  EXPECT_EQ(P.At(5, 5), 0x0000FFu);
  EXPECT_EQ(P.At(60, 5), 0xFFFFFFu);
  EXPECT_TRUE(StartsWith(Render(PAGIVO_PDF, 120), "%PDF-"));
  // A buffer too small by one byte is refused, and the kept output is not spoiled.
  size_t Size = 0;
  std::vector<uint8_t> Small(10);
  EXPECT_EQ(pagivo_document_render(Doc, PAGIVO_PNG, 120, 0, 0, Small.data(), Small.size(), &Size),
            PAGIVO_ERR_BUFFER_TOO_SMALL);
  // Size is filled in although the call failed, and the message must name the same number.
  EXPECT_NE(std::string(pagivo_last_error()).find(std::to_string(Size)), std::string::npos);
  std::vector<uint8_t> Exact(Size);
  EXPECT_EQ(pagivo_document_render(Doc, PAGIVO_PNG, 120, 0, 0, Exact.data(), Size, &Size),
            PAGIVO_OK);
  EXPECT_EQ(DecodePng(Exact).W, 120);
}

TEST_F(CApi, PagedPdfTakesThePageOptions) {
  std::string Html = "<title>Long</title>";
  for (int I = 0; I < 200; ++I) Html += "<p>line " + std::to_string(I) + "</p>";
  ASSERT_EQ(Load(Html), PAGIVO_OK);
  // The bad page size is accepted here and refused only when rendering needs it, whereas a bad
  // landscape value is refused at once by pagivo_document_set.
  ASSERT_EQ(pagivo_document_set(Doc, "page-size", "A6x100mm"), PAGIVO_OK);
  size_t Size = 0;
  EXPECT_EQ(pagivo_document_render(Doc, PAGIVO_PAGED_PDF, 0, 0, 0, nullptr, 0, &Size),
            PAGIVO_ERR_ARGUMENT);
  EXPECT_NE(std::string(pagivo_last_error()).find("A6x100mm"), std::string::npos);
  ASSERT_EQ(pagivo_document_set(Doc, "page-size", "100x80mm"), PAGIVO_OK);
  ASSERT_EQ(pagivo_document_set(Doc, "landscape", "yes"), PAGIVO_OK);
  ASSERT_EQ(pagivo_document_set(Doc, "footer-html", "<p>[Page]/[TotalPages]</p>"), PAGIVO_OK);
  EXPECT_EQ(pagivo_document_set(Doc, "landscape", "sideways"), PAGIVO_ERR_ARGUMENT);
  std::vector<uint8_t> Pdf = Render(PAGIVO_PAGED_PDF, 0);
  ASSERT_TRUE(StartsWith(Pdf, "%PDF-"));
  std::string Text = PdfText(Pdf, Dir);
  // PdfText gives an empty string when its tool is missing, so the footer is checked only where
  // text came out.
  if (!Text.empty()) { EXPECT_NE(Text.find("1/"), std::string::npos) << Text; }
}

TEST_F(CApi, LoadsFilesAndStreams) {
  Write("page.html", "<title>From a file</title><p>x</p>");
  ASSERT_EQ(pagivo_document_load_file(Doc, (Dir / "page.html").c_str()), PAGIVO_OK);
  char T[32];
  ASSERT_EQ(pagivo_document_title(Doc, T, sizeof T, nullptr), PAGIVO_OK);
  EXPECT_STREQ(T, "From a file");

  struct TSource {
    std::string Bytes;
    size_t Pos = 0;
    bool FailAtEnd = false;
  } Src{"<title>From a stream</title>" + std::string(200000, 'x')};
  // The reader returns the number of bytes it copied, 0 at the end or a negative number on
  // failure. It captures nothing, so it converts to a plain C function pointer, and its state
  // arrives through C.
  auto Read = [](void* C, char* Buf, size_t Cap) -> long {
    auto* S = static_cast<TSource*>(C);
    if (S->Pos == S->Bytes.size()) return S->FailAtEnd ? -1 : 0;
    size_t N = std::min(Cap, S->Bytes.size() - S->Pos);
    std::memcpy(Buf, S->Bytes.data() + S->Pos, N);
    S->Pos += N;
    return long(N);
  };
  ASSERT_EQ(pagivo_document_load_stream(Doc, Read, &Src), PAGIVO_OK);
  ASSERT_EQ(pagivo_document_title(Doc, T, sizeof T, nullptr), PAGIVO_OK);
  EXPECT_STREQ(T, "From a stream");
  // The whole title is delivered before the -1: with room for all 20 bytes the first call returns
  // 20 and the second fails. A load that replaced the document too early would show up as the
  // title Never.
  TSource Failing{"<title>Never</title>", 0, true};
  EXPECT_EQ(pagivo_document_load_stream(Doc, Read, &Failing), PAGIVO_ERR_LOAD);
  ASSERT_EQ(pagivo_document_title(Doc, T, sizeof T, nullptr), PAGIVO_OK);
  EXPECT_STREQ(T, "From a stream") << "a failed load keeps the document";
}

TEST_F(CApi, BadInputGivesACodeAndAMessage) {
  ASSERT_EQ(Load("<p>x</p>"), PAGIVO_OK);
  const char* BadUtf8 = "caf\xC3";      // cut off
  const char* Overlong = "\xC0\xAF";    // an overlong '/'
  // These bytes encode U+D800, a surrogate, which UTF-8 does not allow.
  const char* Surrogate = "\xED\xA0\x80";
  // Not a handle the library gave out. It must be refused as closed without being read as an
  // address.
  pagivo_document* Made = reinterpret_cast<pagivo_document*>(uintptr_t(0xDEAD0000));
  // Shared by the report cases; it must still be null at the end, so a failed open leaves the
  // caller's pointer alone.
  pagivo_report* Rep = nullptr;
  std::vector<uint8_t> Buf(100);
  size_t Size = 0;
  int W = 0, H = 0;
  // Fn holds the call back until the loop runs it, so the message read right after it belongs to
  // this case.
  struct TCase {
    const char* What;
    std::function<pagivo_status()> Fn;
    pagivo_status Want;
  };
  const TCase Cases[] = {
      {"new into NULL", [&] { return pagivo_document_new(nullptr); }, PAGIVO_ERR_ARGUMENT},
      {"NULL handle", [&] { return pagivo_document_measure(nullptr, 10, &W, &H); },
       PAGIVO_ERR_ARGUMENT},
      {"made-up handle", [&] { return pagivo_document_measure(Made, 10, &W, &H); },
       PAGIVO_ERR_CLOSED},
      {"NULL size", [&] { return pagivo_document_measure(Doc, 10, nullptr, &H); },
       PAGIVO_ERR_ARGUMENT},
      {"NULL option", [&] { return pagivo_document_set(Doc, nullptr, "x"); },
       PAGIVO_ERR_ARGUMENT},
      {"unknown option", [&] { return pagivo_document_set(Doc, "colour", "red"); },
       PAGIVO_ERR_ARGUMENT},
      {"bad value", [&] { return pagivo_document_set(Doc, "font-size", "big"); },
       PAGIVO_ERR_ARGUMENT},
      {"cut UTF-8 value", [&] { return pagivo_document_set(Doc, "font", BadUtf8); },
       PAGIVO_ERR_ARGUMENT},
      {"overlong UTF-8 path", [&] { return pagivo_document_load_file(Doc, Overlong); },
       PAGIVO_ERR_ARGUMENT},
      {"surrogate in name", [&] { return pagivo_document_set(Doc, Surrogate, "x"); },
       PAGIVO_ERR_ARGUMENT},
      {"NULL path", [&] { return pagivo_document_load_file(Doc, nullptr); }, PAGIVO_ERR_ARGUMENT},
      {"missing file", [&] { return pagivo_document_load_file(Doc, "/no/such.html"); },
       PAGIVO_ERR_LOAD},
      {"NULL bytes with a length", [&] { return pagivo_document_load_html(Doc, nullptr, 5); },
       PAGIVO_ERR_ARGUMENT},
      {"NULL reader", [&] { return pagivo_document_load_stream(Doc, nullptr, nullptr); },
       PAGIVO_ERR_ARGUMENT},
      {"width 0", [&] { return pagivo_document_render(Doc, PAGIVO_PNG, 0, 0, 0, nullptr, 0, &Size); },
       PAGIVO_ERR_ARGUMENT},
      {"unknown format",
       [&] { return pagivo_document_render(Doc, pagivo_format(42), 10, 0, 0, nullptr, 0, &Size); },
       PAGIVO_ERR_ARGUMENT},
      {"NULL size out",
       [&] { return pagivo_document_render(Doc, PAGIVO_PNG, 10, 0, 0, Buf.data(), 100, nullptr); },
       PAGIVO_ERR_ARGUMENT},
      {"too tall", [&] {
         // The arguments are well formed, so a height of 40000 is a failure to render and not an
         // argument error.
         return pagivo_document_render(Doc, PAGIVO_PNG, 10, 0, 40000, nullptr, 0, &Size);
       }, PAGIVO_ERR_RENDER},
      {"NULL pixels",
       [&] { return pagivo_document_paint_rgba(Doc, 10, 0, 10, nullptr, 400, 40); },
       PAGIVO_ERR_ARGUMENT},
      {"paint height 0",
       [&] { return pagivo_document_paint_rgba(Doc, 10, 0, 0, Buf.data(), 100, 40); },
       PAGIVO_ERR_ARGUMENT},
      {"report from NULL", [&] { return pagivo_report_open(nullptr, &Rep); }, PAGIVO_ERR_ARGUMENT},
      {"report into NULL", [&] { return pagivo_report_open("x.xml", nullptr); },
       PAGIVO_ERR_ARGUMENT},
      {"bad template", [&] { return pagivo_report_open_string("<report", 7, nullptr, &Rep); },
       PAGIVO_ERR_LOAD},
      {"document handle as report",
       [&] { return pagivo_report_run(reinterpret_cast<pagivo_report*>(Doc), nullptr); },
       PAGIVO_ERR_CLOSED},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(C.Fn(), C.Want) << C.What;
    EXPECT_STRNE(pagivo_last_error(), "") << C.What;
  }
  EXPECT_EQ(Rep, nullptr);
  // A good call clears the message; the document survived all of it.
  ASSERT_EQ(pagivo_document_measure(Doc, 100, &W, &H), PAGIVO_OK);
  EXPECT_STREQ(pagivo_last_error(), "");
  EXPECT_GT(H, 0);
}

// pagivo_document_close takes the handle by value, so D keeps its old value and can be passed to
// later calls, which must answer PAGIVO_ERR_CLOSED. Closing null is accepted as well.
TEST_F(CApi, AClosedHandleIsRefusedNotFollowed) {
  pagivo_document* D = nullptr;
  ASSERT_EQ(pagivo_document_new(&D), PAGIVO_OK);
  ASSERT_EQ(pagivo_document_load_html(D, "<p>x</p>", 8), PAGIVO_OK);
  pagivo_document_close(D);
  pagivo_document_close(D);  // twice: nothing happens
  pagivo_document_close(nullptr);
  int W, H;
  EXPECT_EQ(pagivo_document_measure(D, 100, &W, &H), PAGIVO_ERR_CLOSED);
  EXPECT_STREQ(pagivo_last_error(), "the handle is closed");
  EXPECT_EQ(pagivo_document_load_html(D, "<p>x</p>", 8), PAGIVO_ERR_CLOSED);
  // A new document never gets the number of a closed one.
  pagivo_document* E = nullptr;
  ASSERT_EQ(pagivo_document_new(&E), PAGIVO_OK);
  // Were the value given out again, the stale D would reach E's document.
  EXPECT_NE(E, D);
  pagivo_document_close(E);
}

TEST_F(CApi, ReportsRunThroughHandles) {
  Write("items.csv", "Name\nalpha\nbeta\n");
  Write("t.xml",
        "<report title='R'><dataset name='Items' type='csv' file='items.csv'/>"
        "<page width='300' height='200' margin='10'><band type='MasterData' dataset='Items' "
        "height='20'><object class='TnzoText' left='0' top='0' width='200' height='18'>"
        "[Items.Name]</object></band></page></report>");
  pagivo_report* R = nullptr;
  ASSERT_EQ(pagivo_report_open((Dir / "t.xml").c_str(), &R), PAGIVO_OK) << pagivo_last_error();
  // The data option needs a dataset name, an equals sign and a path, as in the Items= value set
  // further down; a name alone is refused.
  EXPECT_EQ(pagivo_report_set(R, "data", "Items"), PAGIVO_ERR_ARGUMENT);
  EXPECT_EQ(pagivo_report_set(R, "date", "2026-03-01"), PAGIVO_OK);
  int Pages = 0;
  ASSERT_EQ(pagivo_report_run(R, &Pages), PAGIVO_OK) << pagivo_last_error();
  EXPECT_EQ(Pages, 1);
  size_t Size = 0;
  EXPECT_EQ(pagivo_report_render(R, PAGIVO_PDF, 0, 0, nullptr, 0, &Size),
            PAGIVO_ERR_BUFFER_TOO_SMALL);
  std::vector<uint8_t> Pdf(Size);
  ASSERT_EQ(pagivo_report_render(R, PAGIVO_PDF, 0, 0, Pdf.data(), Pdf.size(), &Size), PAGIVO_OK);
  EXPECT_TRUE(StartsWith(Pdf, "%PDF-"));
  // Pages are numbered from 1 and this report has just one, so page 2 is refused.
  EXPECT_EQ(pagivo_report_render(R, PAGIVO_PNG, 2, 96, nullptr, 0, &Size), PAGIVO_ERR_ARGUMENT);
  pagivo_report_close(R);
  EXPECT_EQ(pagivo_report_run(R, &Pages), PAGIVO_ERR_CLOSED);

  // Data that is missing is the report's error.
  ASSERT_EQ(pagivo_report_open((Dir / "t.xml").c_str(), &R), PAGIVO_OK);
  // Setting the path succeeds although the file does not exist; the missing file is reported only
  // when the report runs.
  ASSERT_EQ(pagivo_report_set(R, "data", ("Items=" + (Dir / "gone.csv").string()).c_str()),
            PAGIVO_OK);
  EXPECT_EQ(pagivo_report_run(R, &Pages), PAGIVO_ERR_REPORT);
  EXPECT_NE(std::string(pagivo_last_error()).find("gone.csv"), std::string::npos)
      << pagivo_last_error();
  pagivo_report_close(R);
}

// Collects what the page and write functions get; stops after StopAt pages (0: never).
struct TCollected {
  std::vector<std::vector<uint8_t>> Pages;
  std::vector<uint8_t> Bytes;
  int StopAt = 0;
  // Static, so it can be passed as a C function pointer, with the object itself coming in as C. A
  // result other than 0 tells the library to stop.
  static int Page(void* C, int Number, const uint8_t* Png, size_t Length) {
    auto* Self = static_cast<TCollected*>(C);
    // Pages must arrive as 1, 2, 3 and so on: with none stored the number must be 1. A page out of
    // order stops the call, which then fails the test.
    if (Number != int(Self->Pages.size()) + 1) return 1;
    Self->Pages.emplace_back(Png, Png + Length);
    // The page is stored before the decision to stop. With StopAt 2, page 1 returns 0, page 2 is
    // stored and returns 1, so two pages are kept.
    return Self->StopAt && int(Self->Pages.size()) >= Self->StopAt ? 1 : 0;
  }
  static int Write(void* C, const uint8_t* Data, size_t Length) {
    static_cast<TCollected*>(C)->Bytes.insert(static_cast<TCollected*>(C)->Bytes.end(), Data,
                                              Data + Length);
    return 0;
  }
};

TEST_F(CApi, PagedPngPagesGoToTheCallersFunction) {
  std::string Html;
  for (int I = 0; I < 120; ++I) Html += "<p>line " + std::to_string(I) + "</p>";
  ASSERT_EQ(Load(Html), PAGIVO_OK);
  ASSERT_EQ(pagivo_document_set(Doc, "page-size", "100x80mm"), PAGIVO_OK);
  TCollected C;
  int Pages = 0;
  ASSERT_EQ(pagivo_document_render_pages(Doc, TCollected::Page, &C, &Pages), PAGIVO_OK)
      << pagivo_last_error();
  ASSERT_GT(Pages, 2);
  ASSERT_EQ(int(C.Pages.size()), Pages);
  for (auto& P : C.Pages) {
    TPicture Pic = DecodePng(P);
    EXPECT_EQ(Pic.W, 378);  // 100mm at 96 pixels per inch
    // 80 mm is 302.36 pixels and 100 mm is 377.95; both expected sizes are rounded up.
    EXPECT_EQ(Pic.H, 303);
  }
  // A function that says stop ends the call with PAGIVO_ERR_WRITE after the page it refused.
  TCollected Stop;
  Stop.StopAt = 2;
  EXPECT_EQ(pagivo_document_render_pages(Doc, TCollected::Page, &Stop, &Pages), PAGIVO_ERR_WRITE);
  EXPECT_EQ(Stop.Pages.size(), 2u);
  // Two pages were handed over, but the refused one is not counted.
  EXPECT_EQ(Pages, 1);
  EXPECT_NE(std::string(pagivo_last_error()), "");
  EXPECT_EQ(pagivo_document_render_pages(Doc, nullptr, nullptr, &Pages), PAGIVO_ERR_ARGUMENT);
  EXPECT_EQ(pagivo_document_render_pages(nullptr, TCollected::Page, &C, &Pages),
            PAGIVO_ERR_ARGUMENT);
}

TEST_F(CApi, ReportsStreamIntoPdfAndPngPages) {
  std::string Rows = "Name\n";
  // 30 rows of 20 need 600, far more than a page 200 high, so the report must break into several
  // pages.
  for (int I = 0; I < 30; ++I) Rows += "row" + std::to_string(I) + "\n";
  Write("items.csv", Rows);
  Write("t.xml",
        "<report title='R'><dataset name='Items' type='csv' file='items.csv'/>"
        "<page width='300' height='200' margin='10'><band type='MasterData' dataset='Items' "
        "height='20'><object class='TnzoText' left='0' top='0' width='200' height='18'>"
        "[Items.Name]</object></band></page></report>");
  const std::string T = (Dir / "t.xml").string();
  pagivo_report* R = nullptr;

  ASSERT_EQ(pagivo_report_open(T.c_str(), &R), PAGIVO_OK);
  TCollected Pdf;
  int Pages = 0;
  ASSERT_EQ(pagivo_report_run_pdf(R, TCollected::Write, &Pdf, &Pages), PAGIVO_OK)
      << pagivo_last_error();
  EXPECT_GT(Pages, 1);
  ASSERT_TRUE(StartsWith(Pdf.Bytes, "%PDF-"));
  std::string Text = PdfText(Pdf.Bytes, Dir);
  if (!Text.empty()) { EXPECT_NE(Text.find("row29"), std::string::npos); }
  size_t Size = 0;
  // After a streamed run the handle can neither be rendered from nor run a second time, which is
  // why the template is opened again for the PNG pages.
  EXPECT_EQ(pagivo_report_render(R, PAGIVO_PDF, 0, 0, nullptr, 0, &Size), PAGIVO_ERR_ARGUMENT);
  int Again = 0;
  EXPECT_EQ(pagivo_report_run_pdf(R, TCollected::Write, &Pdf, &Again), PAGIVO_ERR_ARGUMENT);
  pagivo_report_close(R);

  ASSERT_EQ(pagivo_report_open(T.c_str(), &R), PAGIVO_OK);
  TCollected Png;
  int PngPages = 0;
  ASSERT_EQ(pagivo_report_run_pages(R, 192, TCollected::Page, &Png, &PngPages), PAGIVO_OK)
      << pagivo_last_error();
  EXPECT_EQ(PngPages, Pages);
  ASSERT_EQ(int(Png.Pages.size()), Pages);
  // At 192 pixels per inch, twice 96, the page width of 300 becomes 600.
  EXPECT_EQ(DecodePng(Png.Pages[0]).W, 600);
  pagivo_report_close(R);

  ASSERT_EQ(pagivo_report_open(T.c_str(), &R), PAGIVO_OK);
  // Refused arguments do not use up the report: the same handle still starts a run below.
  EXPECT_EQ(pagivo_report_run_pages(R, 5, TCollected::Page, &Png, &PngPages), PAGIVO_ERR_ARGUMENT);
  EXPECT_EQ(pagivo_report_run_pages(R, 96, nullptr, nullptr, &PngPages), PAGIVO_ERR_ARGUMENT);
  EXPECT_EQ(pagivo_report_run_pdf(R, nullptr, nullptr, &PngPages), PAGIVO_ERR_ARGUMENT);
  TCollected Stop;
  Stop.StopAt = 1;
  EXPECT_EQ(pagivo_report_run_pages(R, 96, TCollected::Page, &Stop, &PngPages), PAGIVO_ERR_WRITE);
  EXPECT_EQ(Stop.Pages.size(), 1u);
  pagivo_report_close(R);
  EXPECT_EQ(pagivo_report_run_pdf(R, TCollected::Write, &Pdf, &Pages), PAGIVO_ERR_CLOSED);
}

}  // namespace
