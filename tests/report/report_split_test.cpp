#include <gtest/gtest.h>

#include <cstring>

#include "common/strings.h"
#include "report_engine/page_output.h"
#include "report_engine/report_runner.h"
#include "report_engine/report_template.h"
#include "report_engine/text_view.h"
#include "platform/bitmap.h"
#include "report/html_view.h"

using namespace pagivo;

namespace {

// Whether every pixel of the row has one colour.
bool Uniform(TBitmap& b, int row) {
  const uint8_t* p = b.ScanLine(row);
  for (int x = 1; x < b.Width(); ++x)
    if (p[3 * x] != p[0] || p[3 * x + 1] != p[1] || p[3 * x + 2] != p[2]) return false;
  return true;
}

std::string LongHtml(int paragraphs) {
  std::string h;
  for (int i = 0; i < paragraphs; ++i)
    h += "<p>Paragraph " + std::to_string(i + 1) +
         ": the quick brown fox jumps over the lazy dog, and then it runs on to the next "
         "field where it jumps once more over another dog that sleeps in the sun.</p>";
  return h;
}

// A report of one HTML object that runs over several pages, run through the real runner.
class HtmlSplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHtmlView();
    RegisterTextView();
    TnzoHtmlView probe;
    probe.Width = 400;
    probe.Pagivo().LoadFromString(Utf8ToHt(LongHtml(60)));
    if (probe.CalcHeight() < 1500) GTEST_SKIP() << "the engine does not lay text out yet";
  }
};

TEST_F(HtmlSplitTest, EveryCutFallsBetweenLinesOfThePaintedOutput) {
  auto t = TnzoReportTemplate::LoadFromString(
      "<report><page width='440' height='600' margin='20'>"
      "<band type='ReportTitle' height='10' stretch='true'>"
      "<object class='TnzoHtmlView' name='Long' width='400' height='10'><html><![CDATA[" +
          LongHtml(60) + "]]></html></object></band></page></report>",
      "t.xml");
  t->OpenDataSets();
  TnzoReportRunner r(*t);
  struct TPiece {
    long double Start, Height;
  };
  std::vector<TPiece> pieces;
  r.OnPiece = [&](TnzoStretcheable& s, int page) {
    auto& v = dynamic_cast<TnzoHtmlView&>(s);
    pieces.push_back({v.PartStart(), v.PartHeight()});
    // The piece as the page shows it.
    std::unique_ptr<TMetafile> g = v.CreateGraphic();
    TBitmap b(g->Width(), g->Height(), pf24bit);
    b.Fill(clWhite);
    b.Canvas().Draw(0, 0, *g);
    if (pieces.size() > 1) {
      EXPECT_TRUE(Uniform(b, 0)) << "piece " << pieces.size() << " starts inside a line";
    }
  };
  r.Run();
  ASSERT_GE(pieces.size(), 3u) << "the object crosses two page boundaries";
  long double next = 0;
  for (auto& p : pieces) {
    EXPECT_EQ(p.Start, next);
    next = p.Start + p.Height;
  }
  TnzoHtmlView whole;
  whole.Width = 400;
  whole.Pagivo().LoadFromString(Utf8ToHt(LongHtml(60)));
  EXPECT_EQ(next, whole.CalcHeight()) << "the pieces cover the document";
}

// Headings, lists, and a bordered table whose vertical rules cross every row it spans, so
// that cuts there fall back to rows of two or three colours.
std::string MixedHtml() {
  std::string h = "<h2>Parts list</h2><ul>";
  for (int i = 1; i <= 12; ++i) h += "<li>Item " + std::to_string(i) + " of the first list</li>";
  h += "</ul><table border='1' cellpadding='2' width='100%'>";
  for (int r = 1; r <= 60; ++r)
    h += "<tr><td>Row " + std::to_string(r) + "</td><td>a cell with some words in it</td></tr>";
  h += "</table>" + LongHtml(8) + "<ol>";
  for (int i = 1; i <= 20; ++i) h += "<li>Step " + std::to_string(i) + "</li>";
  return h + "</ol>";
}

TEST_F(HtmlSplitTest, PiecesTogetherPaintTheWholeDocumentOnce) {
  const std::string html = MixedHtml();
  auto t = TnzoReportTemplate::LoadFromString(
      "<report><page width='440' height='500' margin='20'>"
      "<band type='ReportTitle' height='10' stretch='true'>"
      "<object class='TnzoHtmlView' name='Long' width='400' height='10'><html><![CDATA[" +
          html + "]]></html></object></band></page></report>",
      "t.xml");
  t->OpenDataSets();
  TnzoReportRunner r(*t);
  TnzoHtmlView whole;
  whole.Width = 400;
  whole.Pagivo().LoadFromString(Utf8ToHt(html));
  const int W = 396, H = int(whole.CalcHeight());
  std::unique_ptr<TBitmap> measured = whole.Pagivo().MakeBitmap(0, W, W, H);
  int next = 0, pieces = 0;
  r.OnPiece = [&](TnzoStretcheable& s, int) {
    auto& v = dynamic_cast<TnzoHtmlView&>(s);
    ++pieces;
    EXPECT_EQ(int(v.PartStart()), next) << "piece " << pieces;
    std::unique_ptr<TMetafile> g = v.CreateGraphic();
    ASSERT_EQ(g->Width(), W);
    ASSERT_EQ(g->Height(), int(v.PartHeight()));
    TBitmap b(g->Width(), g->Height(), pf24bit);
    b.Fill(clWhite);
    b.Canvas().Draw(0, 0, *g);
    for (int y = 0; y < b.Height() && next + y < H; ++y)
      ASSERT_EQ(std::memcmp(b.ScanLine(y), measured->ScanLine(next + y), size_t(W) * 3), 0)
          << "piece " << pieces << ", row " << y << " (document row " << next + y << ")";
    next += b.Height();
  };
  r.Run();
  EXPECT_GE(pieces, 3);
  EXPECT_EQ(next, H) << "the pieces cover the document, each row once";
}

TEST_F(HtmlSplitTest, DocumentShorterThanTheRoomIsOnePiece) {
  TnzoHtmlView v;
  v.Width = 400;
  v.Pagivo().LoadFromString(u"<p>short</p>");
  const long double h = v.CalcHeight();
  v.Height = h + 100;
  v.InitPart();
  EXPECT_EQ(v.DrawPart(), v.Height - h);
  EXPECT_EQ(v.PartHeight(), h);
}

TEST_F(HtmlSplitTest, EachRunOfPiecesMeasuresTheTextItShows) {
  // The document's height is measured once per run: a new text needs a new measure.
  TnzoHtmlView v;
  v.Width = 400;
  v.Height = 300;
  v.Pagivo().LoadFromString(Utf8ToHt(LongHtml(60)));
  v.InitPart();
  v.DrawPart();
  EXPECT_LE(v.PartHeight(), 298);
  v.DrawPart();
  EXPECT_GT(v.PartStart(), 0);
  v.Pagivo().LoadFromString(u"<p>short</p>");
  v.SetPart(0, 0);
  v.InitPart();
  const long double h = v.CalcHeight();
  EXPECT_EQ(v.DrawPart(), 300 - h);
  EXPECT_EQ(v.PartHeight(), h);
}

TEST_F(HtmlSplitTest, StartPastTheDocumentsEndGivesAnEmptyPiece) {
  // A part state kept with prepared pages, met again with a shorter text.
  TnzoHtmlView v;
  v.Width = 400;
  v.Height = 300;
  v.Pagivo().LoadFromString(u"<p>short</p>");
  v.SetPart(5000, 0);
  v.InitPart();
  EXPECT_EQ(v.DrawPart(), 300);
  EXPECT_EQ(v.PartStart(), 5000);
  EXPECT_EQ(v.PartHeight(), 0);
}

}  // namespace

namespace {

// The sample catalogue: its data sets open, it runs, and a second run gives the same pages.
TEST(SampleReport, CatalogueRunsTheSameTwice) {
  RegisterHtmlView();
  RegisterTextView();
  const std::string file = std::string(PAGIVO_TEST_DATA) + "/../../examples/report/catalogue.xml";
  auto t = TnzoReportTemplate::LoadFromFile(file);
  t->OpenDataSets();
  EXPECT_EQ(t->DataSet(u"Products")->RecordCount(), 5);
  EXPECT_EQ(t->DataSet(u"Suppliers")->RecordCount(), 3);
  TnzoReportRunner r(*t);
  r.SetNow(46023);  // 2026-01-01
  r.Run();
  ASSERT_GE(r.Pages.size(), 1u);
  std::vector<std::unique_ptr<TBitmap>> first;
  for (auto& p : r.Pages) first.push_back(RenderPage(p));
  r.Run();
  ASSERT_EQ(r.Pages.size(), first.size());
  for (size_t k = 0; k < first.size(); ++k) {
    auto again = RenderPage(r.Pages[k]);
    bool same = true;
    for (int y = 0; same && y < again->Height(); ++y)
      same = std::memcmp(again->ScanLine(y), first[k]->ScanLine(y), size_t(again->Width()) * 3) == 0;
    EXPECT_TRUE(same) << "page " << k + 1;
  }
  // The page footer is drawn on every page (dark pixels in its row).
  TBitmap& last = *first.back();
  bool ink = false;
  for (int y = 1123 - 38 - 24; y < 1123 - 38 && !ink; ++y)
    for (int x = 0; x < last.Width() && !ink; ++x) ink = last.GetPixel(x, y) != clWhite;
  EXPECT_TRUE(ink);
}

}  // namespace

namespace {

// Rows of the band that are one colour, as a string of '.' (uniform) and '#'.
std::string Profile(TBitmap& b) {
  std::string r;
  for (int y = 0; y < b.Height(); ++y) r += Uniform(b, y) ? '.' : '#';
  return r;
}

TEST_F(HtmlSplitTest, PaintedBandHasTheLinesOfTheMeasuredLayout) {
  // Find a width at which one pixel more moves a line break, then paint the object there:
  // its lines must be where the measuring layout (the one the cuts are found on) has them.
  const htString html = Utf8ToHt(LongHtml(6));
  TnzoHtmlView v;
  v.Pagivo().LoadFromString(html);
  int W = 0;
  for (int w = 200; w < 400 && !W; ++w)
    if (v.Pagivo().FullDisplaySize(w).cy != v.Pagivo().FullDisplaySize(w + 1).cy) W = w;
  ASSERT_NE(W, 0) << "no width where the breaks move";
  const int h = v.Pagivo().FullDisplaySize(W).cy;
  v.Width = W + 2 * v.GapX();
  v.Height = h + 2 * v.GapY();
  std::unique_ptr<TMetafile> g = v.CreateGraphic();
  ASSERT_EQ(g->Width(), W);
  ASSERT_EQ(g->Height(), h);
  TBitmap painted(W, h, pf24bit);
  painted.Fill(clWhite);
  painted.Canvas().Draw(0, 0, *g);
  std::unique_ptr<TBitmap> measured = v.Pagivo().MakeBitmap(0, W, W, h);
  EXPECT_EQ(Profile(painted), Profile(*measured));
}

}  // namespace
