// Separate documents and reports used from separate threads at the same time. Each thread
// renders its own document (its own fonts and sizes, fallback faces for characters its font
// lacks, pictures, tables, style sheets), first all at once and then one after another; the
// outputs must agree. Built with PAGIVO_TSAN=ON this is the thread sanitizer's test.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "api_util.h"
#include "pagivo/pagivo.h"
#include "pagivo/pagivo_c.h"

using namespace apitest;

namespace {

constexpr int kThreads = 8;

// Document K: sizes and families no other test asks for, so the font layer's caches fill
// while the threads race.
std::string Html(int K) {
  const char* Families[] = {"Liberation Serif", "Liberation Sans", "DejaVu Sans", "Arial",
                            "Courier New",      "DejaVu Serif",    "serif",       "monospace"};
  std::string Size = std::to_string(11 + K) + "." + std::to_string(3 + K) + "px";
  std::string S =
      "<html><head><title>Doc " + std::to_string(K) + "</title><style>body{font-family:'" +
      Families[K] + "';font-size:" + Size + "} td{border:1px solid #" +
      std::to_string(100000 + K * 11111) + "} .b{font-weight:bold} .i{font-style:italic}"
      "</style></head><body><h2>Thread " + std::to_string(K) + "</h2>";
  for (int P = 0; P < 6; ++P)
    S += "<p class='" + std::string(P % 2 ? "b" : "i") + "'>Paragraph " + std::to_string(P) +
         " of document " + std::to_string(K) +
         ": the quick brown fox \xD0\x96\xD0\xB8\xD0\xB2 \xE6\xBC\xA2\xE5\xAD\x97 "
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x82\xAC" + std::to_string(P * K) + "</p>";
  S += "<img src='blue.jpg' width=" + std::to_string(20 + K) + " height=15>";
  // A picture that is missing (the broken-picture sign), one with alpha, a tiled background.
  S += "<img src='missing" + std::to_string(K) + ".png' width=30 height=30 alt='gone'>";
  S += "<img src='alpha.png'><div style='height:20px;background:url(tile.png)'></div>";
  S += "<table>";
  for (int R = 0; R < 5; ++R)
    S += "<tr><td>" + std::to_string(R) + "</td><td style='background:#eef'>cell " +
         std::to_string(R * K) + "</td></tr>";
  return S + "</table></body></html>";
}

struct TOutput {
  std::vector<uint8_t> Png, Pdf;
  pagivo::Size Size;
  size_t PagePngs = 0;
};

TOutput Render(int K, const std::string& Folder) {
  pagivo::Settings S;
  S.FontSize = 9 + K;
  pagivo::Document D(S);
  pagivo::LoadOptions O;
  O.BaseFolder = Folder;
  D.LoadHtml("<meta charset='utf-8'>" + Html(K), O);
  TOutput Out;
  Out.Size = D.Measure(300 + 10 * K);
  Out.Png = D.RenderPng(300 + 10 * K);
  Out.Pdf = D.RenderPdf(300 + 10 * K, 0, 200);
  if (K % 2 == 0) {  // and cut into pages, with a footer
    pagivo::PageOptions P;
    P.PageSize = "100x80mm";
    P.FooterHtml = "<p>[Page] of [TotalPages]</p>";
    Out.PagePngs = D.RenderPagedPng(P).size();
  }
  return Out;
}

int RunReport(const std::string& Template) {
  pagivo::Report R = pagivo::Report::FromFile(Template);
  pagivo::ReportOptions O;
  O.Date = "2026-03-01";
  int Pages = R.Run(O);
  R.RenderPng(1, 72);
  return Pages;
}

struct Threads : TScratch {};

TEST_F(Threads, EightDocumentsAtOnceRenderAsOneByOne) {
  for (const char* F : {"blue.jpg", "alpha.png", "tile.png"}) fs::copy_file(kResources / F, Dir / F);
  Write("items.csv", "Name\nalpha\nbeta\ngamma\n");
  Write("t.xml",
        "<report><dataset name='Items' type='csv' file='items.csv'/>"
        "<page width='300' height='200' margin='10'><band type='MasterData' dataset='Items' "
        "height='20' stretch='true'><object class='TnzoHtmlView' left='0' top='0' width='280' "
        "height='18' AllowExpressions='true'>&lt;b&gt;[Items.Name]&lt;/b&gt; in "
        "&lt;i&gt;HTML&lt;/i&gt;</object></band></page></report>");
  const std::string Folder = Dir.string();
  const std::string Template = (Dir / "t.xml").string();

  std::vector<TOutput> Together(kThreads);
  std::vector<int> ReportPages(kThreads, 0);
  std::vector<std::string> Failures(kThreads);
  std::latch Start(kThreads);
  std::vector<std::thread> Pool;
  for (int K = 0; K < kThreads; ++K)
    Pool.emplace_back([&, K] {
      Start.arrive_and_wait();
      try {
        for (int Round = 0; Round < 2; ++Round) {
          Together[K] = Render(K, Folder);
          if (K % 4 == 3) ReportPages[K] = RunReport(Template);
        }
      } catch (const std::exception& E) {
        Failures[K] = E.what();
      }
    });
  for (auto& T : Pool) T.join();

  for (int K = 0; K < kThreads; ++K) {
    ASSERT_EQ(Failures[K], "") << "thread " << K;
    TOutput Alone = Render(K, Folder);
    EXPECT_EQ(Together[K].Size.Height, Alone.Size.Height) << "thread " << K;
    EXPECT_TRUE(Together[K].Png == Alone.Png) << "thread " << K << ": the pictures differ";
    EXPECT_EQ(Together[K].PagePngs, Alone.PagePngs) << "thread " << K;
    EXPECT_GT(DecodePng(Alone.Png).H, 100);
    EXPECT_TRUE(StartsWith(Together[K].Pdf, "%PDF-"));
    if (K % 4 == 3) { EXPECT_EQ(ReportPages[K], RunReport(Template)); }
  }
}

// One C handle shared by several threads: calls are serialised, and a close in the middle
// makes the others fail cleanly.
TEST_F(Threads, OneCHandleSharedAndClosedUnderLoad) {
  pagivo_document* D = nullptr;
  ASSERT_EQ(pagivo_document_new(&D), PAGIVO_OK);
  const std::string Html = "<p>shared</p><p>handle</p>";
  ASSERT_EQ(pagivo_document_load_html(D, Html.data(), Html.size()), PAGIVO_OK);
  std::atomic<int> Ok{0}, Closed{0}, Other{0};
  std::latch Start(4);
  std::vector<std::thread> Pool;
  for (int K = 0; K < 4; ++K)
    Pool.emplace_back([&, K] {
      Start.arrive_and_wait();
      for (int I = 0; I < 30; ++I) {
        if (K == 0 && I == 15) pagivo_document_close(D);
        int W, H;
        pagivo_status St = K % 2 ? pagivo_document_measure(D, 100 + I, &W, &H)
                                 : pagivo_document_load_html(D, Html.data(), Html.size());
        (St == PAGIVO_OK ? Ok : St == PAGIVO_ERR_CLOSED ? Closed : Other)++;
      }
    });
  for (auto& T : Pool) T.join();
  EXPECT_EQ(Other.load(), 0);
  EXPECT_GE(Ok.load(), 15);
  EXPECT_GE(Closed.load(), 15);
}

}  // namespace
