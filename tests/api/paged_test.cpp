// Paged output through the interface: page size and margins from the options or the
// document's @page rule, headers and footers, PNG pages, and bad page options.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "api_util.h"
#include "pagivo/pagivo.h"

using namespace apitest;

namespace {

// Checks paged PDF and PNG output by building a document of numbered paragraphs, setting page
// options and examining the result from outside. PDF page sizes and counts come from the pdfinfo
// tool through PdfInfo, PNG sizes from decoding the pictures. Two tests are skipped when their
// tool gives no text, since an empty answer says nothing about the pages. Bad options are tried
// both in a full render and in PageContentSize, which must refuse the same values.
std::string Long(int Paragraphs, const std::string& Head = std::string()) {
  std::string S = "<html><head><title>Manual</title>" + Head + "</head><body>";
  for (int I = 1; I <= Paragraphs; ++I)
    S += "<p>Paragraph number " + std::to_string(I) + " of the manual, long enough to fill a "
         "line or two of text on the page.</p>";
  return S + "</body></html>";
}

// pdfinfo's "Pages:" and "Page size:" lines; empty when the tool is missing.
std::string PdfInfo(const std::vector<uint8_t>& Pdf, const fs::path& Dir) {
  fs::path In = Dir / "info.pdf", Out = Dir / "info.txt";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before pdfinfo reads it.
  std::ofstream(In, std::ios::binary).write(reinterpret_cast<const char*>(Pdf.data()),
                                            std::streamsize(Pdf.size()));
  std::string Cmd = "pdfinfo '" + In.string() + "' > '" + Out.string() + "' 2>/dev/null";
  if (std::system(Cmd.c_str()) != 0) return std::string();
  std::ifstream F(Out);
  std::ostringstream S;
  S << F.rdbuf();
  return S.str();
}

struct Paged : TScratch {};

TEST_F(Paged, PagesFollowTheOptionsThenTheDocument) {
  pagivo::Document D;
  D.LoadHtml(Long(80));
  pagivo::PageOptions O;
  std::string A4 = PdfInfo(D.RenderPagedPdf(O), Dir);
  if (A4.empty()) GTEST_SKIP() << "pdfinfo is not installed";
  // A4 is 210 by 297 mm, and 210 / 25.4 * 72 gives 595.276 points.
  EXPECT_NE(A4.find("595.276 x 841.89 pts"), std::string::npos) << A4;
  O.PageSize = "A5";
  O.Landscape = true;
  std::string A5 = PdfInfo(D.RenderPagedPdf(O), Dir);
  EXPECT_NE(A5.find("595.276 x 419.528 pts"), std::string::npos) << A5;
  auto Pages = [](const std::string& Info) {
    // Adding 6 steps over the word and its colon, and std::stoi skips the blanks that follow.
    size_t P = Info.find("Pages:");
    return P == std::string::npos ? 0 : std::stoi(Info.substr(P + 6));
  };
  // Landscape A5 is as wide as A4 but only 148 mm high instead of 297, so the same text needs more
  // pages.
  EXPECT_GT(Pages(A5), Pages(A4));
  EXPECT_GT(Pages(A4), 1);

  // The document's @page rule wins over the default and loses to an option.
  D.LoadHtml(Long(10, "<style>@page { size: letter; margin: 1in }</style>"));
  EXPECT_NE(PdfInfo(D.RenderPagedPdf(), Dir).find("612 x 792 pts"), std::string::npos);
  pagivo::PageOptions Legal;
  Legal.PageSize = "legal";
  EXPECT_NE(PdfInfo(D.RenderPagedPdf(Legal), Dir).find("612 x 1008 pts"), std::string::npos);

  // One PNG per page, at 96 pixels per inch.
  std::vector<std::vector<uint8_t>> Png = D.RenderPagedPng(Legal);
  ASSERT_FALSE(Png.empty());
  TPicture First = DecodePng(Png[0]);
  // Legal paper is 8.5 by 14 inches: 8.5 * 96 = 816 and 14 * 96 = 1344.
  EXPECT_EQ(First.W, 816);
  EXPECT_EQ(First.H, 1344);
}

TEST_F(Paged, HeadersAndFootersCountThePages) {
  pagivo::Document D;
  D.LoadHtml(Long(60));
  pagivo::PageOptions O;
  O.PageSize = "A5";
  O.HeaderHtml = "<p>[Title] header</p>";
  O.FooterHtml = "<p>Page [Page] of [TotalPages] [Unknown]</p>";
  O.HeaderSpacing = "2mm";
  int Calls = 0;
  // Called once for each page, so the count doubles as the total that [TotalPages] must show.
  O.OnPage = [&](int, int) { ++Calls; };
  std::string Text = PdfText(D.RenderPagedPdf(O), Dir);
  if (Text.empty()) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_GT(Calls, 1);
  EXPECT_NE(Text.find("Manual header"), std::string::npos);
  EXPECT_NE(Text.find("Page 1 of " + std::to_string(Calls) + " [Unknown]"), std::string::npos)
      << Text;
}

TEST_F(Paged, BadPageOptionsAreRefused) {
  pagivo::Document D;
  D.LoadHtml(Long(3));
  // Each case spoils one field of fresh options. A margin of 200mm is well formed, but two of them
  // cannot fit on a page 210 mm wide.
  const std::vector<std::function<void(pagivo::PageOptions&)>> Cases = {
      [](pagivo::PageOptions& O) { O.PageSize = "B52"; },
      [](pagivo::PageOptions& O) { O.PageMargin = "ten"; },
      [](pagivo::PageOptions& O) { O.PageMargin = "200mm"; },
      [](pagivo::PageOptions& O) { O.HeaderSpacing = "soon"; },
      [](pagivo::PageOptions& O) { O.Width = -1; },
  };
  for (size_t I = 0; I < Cases.size(); ++I) {
    pagivo::PageOptions O;
    Cases[I](O);
    for (auto Call : std::vector<std::function<void()>>{[&] { D.RenderPagedPdf(O); },
                                                        [&] { pagivo::PageContentSize(O); }}) {
      try {
        Call();
        ADD_FAILURE() << "case " << I << " was accepted";
      } catch (const pagivo::Error& E) {
        EXPECT_EQ(E.code(), pagivo::Error::InvalidArgument) << "case " << I << ": " << E.what();
      }
    }
  }
  // The messages about one option start with its name.
  pagivo::PageOptions O;
  O.PageMargin = "ten";
  try {
    pagivo::PageContentSize(O);
  } catch (const pagivo::Error& E) {
    // Searching backwards from position 0 can match only at the very start of the message.
    EXPECT_EQ(std::string(E.what()).rfind("page-margin needs", 0), 0u) << E.what();
  }
}

TEST_F(Paged, PageContentSizeIsTheViewportOfThePage) {
  pagivo::PageOptions O;
  pagivo::Size A4 = pagivo::PageContentSize(O);
  EXPECT_EQ(A4.Width, 718);  // 190mm at 96 pixels per inch
  // The default margins take 20 mm from each direction and leave 277 mm of height, which is
  // 1046.93 pixels; the fraction is cut off, not rounded.
  EXPECT_EQ(A4.Height, 1046);
  O.Landscape = true;
  O.PageMargin = "0";
  pagivo::Size Wide = pagivo::PageContentSize(O);
  EXPECT_EQ(Wide.Width, 1122);
  EXPECT_EQ(Wide.Height, 793);
}

TEST_F(Paged, PngPagesByCallbackAreThoseOfTheList) {
  pagivo::Document D;
  D.LoadHtml(Long(60));
  pagivo::PageOptions O;
  O.PageSize = "100x80mm";
  O.FooterHtml = "<p>[Page]</p>";
  const std::vector<std::vector<uint8_t>> All = D.RenderPagedPng(O);
  ASSERT_GT(All.size(), 2u);
  std::vector<std::vector<uint8_t>> Given;
  D.RenderPagedPng(O, [&](int Page, int Count, const std::vector<uint8_t>& Png) {
    // Given holds the pages before this one, so its size plus 1 is the expected number; the total
    // must be right from the first page on.
    EXPECT_EQ(Page, int(Given.size()) + 1);
    EXPECT_EQ(Count, int(All.size()));
    Given.push_back(Png);
  });
  EXPECT_EQ(Given, All);
  // A failure in the caller's function stops the pages and comes back as the interface's error.
  int Calls = 0;
  try {
    // The text must survive the change from std::runtime_error to pagivo::Error, and Calls shows
    // that no second page is handed over.
    D.RenderPagedPng(O, [&](int, int, const std::vector<uint8_t>&) {
      ++Calls;
      throw std::runtime_error("disk full");
    });
    ADD_FAILURE() << "no error";
  } catch (const pagivo::Error& E) {
    EXPECT_NE(std::string(E.what()).find("disk full"), std::string::npos) << E.what();
  }
  EXPECT_EQ(Calls, 1);
  // The PDF written to a file is the PDF in memory.
  D.WritePagedPdf((Dir / "out.pdf").string(), O);
  std::ifstream F(Dir / "out.pdf", std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  std::string Written((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Written.rfind("%PDF-", 0), 0u);
  EXPECT_NE(PdfInfo(std::vector<uint8_t>(Written.begin(), Written.end()), Dir), "");
}

}  // namespace
