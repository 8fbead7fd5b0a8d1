/*
 * Runs small XML report templates against CSV records and checks the page, position, content and
 * order of what gets printed. The fake objects append to the global Events while the runner drives
 * them, and the tests read that log back, through Drawn or directly; whole pages are compared as
 * rendered bitmaps instead. The fixture's Run has to come before such checks, because it loads the
 * template, opens its data, points CurrentRunner at the new runner and prints. Two closing tests
 * use the template loader without a runner, for its error texts and the way data files are found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/strings.h"
#include "report_engine/page_output.h"
#include "report_engine/registries.h"
#include "report_engine/report_runner.h"
#include "report_engine/report_template.h"
#include "report_engine/text_view.h"

using namespace pagivo;

namespace {

// What the fake objects saw: one entry per host call or drawing.
struct TEvent {
  std::string Object, Call;
  int Page = 0;               // the runner's page when it happened
  long double Y = 0, H = 0;   // drawn rectangle (page units)
  long double From = 0, To = 0;  // content rows a piece showed
  std::string Value;
};
// Global because the objects are created by the registry's factories and get no reference to the
// test. The fixture empties it before each test, and its progress hook empties it again when a
// pass begins its first page.
std::vector<TEvent> Events;
// Not owned: it points at the fixture's R and has to be cleared before that runner goes away.
TnzoReportRunner* CurrentRunner = nullptr;
// Gives 0 while no runner is set, so an entry with page 0 was logged outside a run.
int PageNow() { return CurrentRunner ? CurrentRunner->Calc().Vars.Page : 0; }

// A fixed view that logs its calls; with Expr it shows the value of that expression.
class TProbe : public TnzoView {
 public:
  using TnzoView::TnzoView;
  // Value is computed in GetData and only reported in Draw, so a logged value shows the state at
  // the time of GetData, not at the time of drawing.
  htString Expr, Value;
  // Handles its own attribute first and leaves the rest to the base class, which keeps width,
  // height and the like working. The comma expression stores the value and then returns true for
  // "accepted".
  bool SetProperty(const htString& N, const htString& V) override {
    if (htSameText(N, u"Expr")) return Expr = V, true;
    return TnzoView::SetProperty(N, V);
  }
  void Log(const char* call) { Events.push_back({HtToUtf8(Name()), call, PageNow(), 0, 0, 0, 0, {}}); }
  void BeforePrint() override { Log("BeforePrint"); }
  void GetData() override {
    Log("GetData");
    if (!Expr.empty()) Value = GetReport()->Calc(Expr);
  }
  void AfterPrint() override { Log("AfterPrint"); }
  void Draw(TCanvas& C, long double sx, long double sy, long double ox, long double oy) override {
    BeginDraw(C, sx, sy, ox, oy);
    DrawBackground();
    // Top is relative to the band and oy moves it onto the page. For a Top of 5 in a band that
    // starts at 60 the logged Y is 65.
    Events.push_back({HtToUtf8(Name()), "Draw", PageNow(), Top + oy, Height, 0, 0, HtToUtf8(Value)});
  }
};

// A stretchable object of Lines lines of text, each 10 rows of ink and 4 blank rows; pieces
// end between lines. It paints its lines black, so pages can be compared.
class TLines : public TnzoStretcheable {
 public:
  using TnzoStretcheable::TnzoStretcheable;
  int Lines = 0;
  // Start is the content row at which the shown piece begins, PartH the rows it shows and Temp the
  // row where the next piece will begin. SavedStart and SavedH hold the values from before
  // printing.
  long double Start = 0, PartH = 0, Temp = 0, SavedStart = 0, SavedH = 0;
  // Ten rows of ink plus four blank ones. The tests rely on it when they expect cuts at multiples
  // of 14.
  static constexpr int kPitch = 14;
  bool SetProperty(const htString& N, const htString& V) override {
    if (htSameText(N, u"Lines")) return Lines = StrToIntDef(V, 0), true;
    return TnzoStretcheable::SetProperty(N, V);
  }
  void Log(const char* call) { Events.push_back({HtToUtf8(Name()), call, PageNow(), 0, 0, 0, 0, {}}); }
  // Pairs with AfterPrint: whatever the pieces do to Start and PartH in between is undone there.
  // Otherwise the next record would begin with the Start of the last piece, and CalcHeight would
  // come out too small.
  void BeforePrint() override {
    Log("BeforePrint");
    SavedStart = Start;
    SavedH = PartH;
  }
  void GetData() override { Log("GetData"); }
  void AfterPrint() override {
    Log("AfterPrint");
    Start = SavedStart;
    PartH = SavedH;
  }
  // The full height of the content, not of the template: two lines give 28 even where the template
  // says 10.
  long double CalcHeight() override {
    Log("CalcHeight");
    return Lines * kPitch - Start;
  }
  // Begins a series of pieces. Temp takes over Start, and PartH goes to 0 so that nothing counts
  // as shown until DrawPart has taken a piece.
  void InitPart() override {
    Log("InitPart");
    Temp = Start;
    PartH = 0;
  }
  // Takes the next piece that fits into Height and returns the rows left unused. With 40 lines,
  // Temp at 140 and Height 240, 17 whole lines make 238: Start becomes 140, Temp 378 and the
  // result is 2. Despite its name it paints nothing; Draw does that afterwards from Start and
  // PartH.
  long double DrawPart() override {
    Log("DrawPart");
    const long double rest = Lines * kPitch - Temp;
    long double piece = std::floor(Height / kPitch) * kPitch;
    // Less than one line of room: the whole height is returned as unused, and Temp stays put so
    // that no line is lost.
    if (piece <= 0) return Height;
    Start = Temp;
    // The last piece is usually shorter than the room. With 182 rows left and room for 238, it
    // takes 182.
    PartH = std::min(piece, rest);
    Temp += PartH;
    return Height - PartH;
  }
  void Draw(TCanvas& C, long double sx, long double sy, long double ox, long double oy) override {
    BeginDraw(C, sx, sy, ox, oy);
    // PartH is still 0 for an object that was printed whole, without DrawPart; it then shows its
    // full height.
    const long double shown = PartH > 0 ? PartH : Height;
    for (int row = 0; row < Lines; ++row) {
      const long double y = row * kPitch - Start;
      // Leaves out lines that begin before this piece or whose ink would pass its end. Only the
      // ten ink rows have to fit, not the blank ones after them.
      if (y < 0 || y + 10 > shown) continue;
      C.Brush().Color = clBlack;
      C.Brush().Style = bsSolid;
      C.FillRect(Rect(FX, FY + int(y), FX1, FY + int(y) + 10));
    }
    // H is the height the object has at this moment, while From and To are content rows.
    // Consecutive pieces must join up in From and To, whatever their heights.
    Events.push_back({HtToUtf8(Name()), "Draw", PageNow(), Top + oy, Height, Start, Start + shown, {}});
  }
};

// Has to run before a template is loaded that names these classes, since the loader rejects an
// unknown class. The fixture calls it for each of its tests, so the same names are registered
// repeatedly.
void Register() {
  RegisterTextView();
  TnzoObjectInfo p;
  p.ClassName = u"TProbe";
  p.Create = [](TnzoComponent* o) -> std::unique_ptr<TnzoComponent> { return std::make_unique<TProbe>(o); };
  nzoObjects().RegisterObject(p);
  TnzoObjectInfo l;
  l.ClassName = u"TLines";
  l.Create = [](TnzoComponent* o) -> std::unique_ptr<TnzoComponent> { return std::make_unique<TLines>(o); };
  nzoObjects().RegisterObject(l);
}

// PAGIVO_TEST_DATA must be defined by the build as the path of the test data folder.
std::string Data(const std::string& name) { return std::string(PAGIVO_TEST_DATA) + "/report/" + name; }

// A report over the three-record CSV items.csv in tests/data/report: page 200 x 300, margin
// 10, header and footer of 20, so the body runs from 30 to 270.
std::string Template(const std::string& bands, int records = 3) {
  // The record count picks the file, so 7 reads items7.csv. The footer's expression stands in
  // double quotes because it contains single ones, and its TotalPages makes every report built
  // here need the page count unless a test replaces it.
  return "<report>\n<dataset name='Items' type='csv' file='items" + std::to_string(records) +
         ".csv'/>\n<page width='200' height='300' margin='10'>\n"
         "<band type='PageHeader' height='20'><object class='TProbe' name='Head' width='180' "
         "height='20' Expr='Page'/></band>\n"
         "<band type='PageFooter' height='20'><object class='TProbe' name='Foot' width='180' "
         "height='20' Expr=\"'' + Page + '/' + TotalPages\"/></band>\n" +
         bands + "</page>\n</report>\n";
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Register();
    Events.clear();
  }
  // The runner dies with the fixture after this, and PageNow would otherwise follow a dangling
  // pointer.
  void TearDown() override { CurrentRunner = nullptr; }
  // Builds everything anew, so a test may call it several times with different templates.
  // Afterwards Pages holds the result and Events what happened since the last pass began its first
  // page.
  void Run(const std::string& xml) {
    R.reset();  // it refers to the template's report
    // The text comes from xml, so t.xml need not exist. Its path supplies the folder in which the
    // data files are looked up, and the name that appears in error messages.
    T = TnzoReportTemplate::LoadFromString(xml, Data("t.xml"));
    T->OpenDataSets();
    R = std::make_unique<TnzoReportRunner>(*T);
    // Set before the run starts, or the logged entries would carry page 0.
    CurrentRunner = R.get();
    // What the objects saw in the pass that printed (a footer's TotalPages makes two).
    R->OnProgress = [](int pages) {
      if (pages == 1) Events.clear();
    };
    R->Run();
  }
  // Entries come back in drawing order, so for a split object index 0 is the first piece and
  // back() the last.
  std::vector<TEvent> Drawn(const std::string& object) {
    std::vector<TEvent> r;
    for (auto& e : Events)
      if (e.Object == object && e.Call == "Draw") r.push_back(e);
    return r;
  }
  // Declared before R and therefore destroyed after it, as the runner refers to this template's
  // report.
  std::unique_ptr<TnzoReportTemplate> T;
  std::unique_ptr<TnzoReportRunner> R;
};

TEST_F(RunnerTest, BandsAreLaidOutInOrder) {
  Run(Template("<band type='ReportTitle' height='30'><object class='TProbe' name='Title' "
               "width='100' height='30'/></band>\n"
               "<band type='MasterData' dataset='Items' height='40'><object class='TProbe' "
               "name='Row' top='5' width='100' height='30' Expr='Items.Name + Line'/></band>\n"
               "<band type='ReportSummary' height='10'><object class='TProbe' name='Sum' "
               "width='100' height='10'/></band>\n"));
  ASSERT_EQ(R->Pages.size(), 1u);
  EXPECT_EQ(Drawn("Head")[0].Y, 10);
  // The page header takes 10 to 30, so the title starts at 30 and the rows at 60. Three rows of 40
  // end at 180, where the summary begins; the footer sits at 300 - 10 - 20 = 270, independent of
  // the content above it.
  EXPECT_EQ(Drawn("Title")[0].Y, 30);
  auto rows = Drawn("Row");
  ASSERT_EQ(rows.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(rows[k].Y, 60 + 40 * k + 5) << k;
  EXPECT_EQ(rows[0].Value, "a1");
  EXPECT_EQ(rows[2].Value, "c3");
  EXPECT_EQ(Drawn("Sum")[0].Y, 180);
  EXPECT_EQ(Drawn("Foot")[0].Y, 270);
  EXPECT_EQ(Drawn("Foot")[0].Value, "1/1");
}

TEST_F(RunnerTest, ABandThatDoesNotFitStartsTheNextPage) {
  Run(Template("<band type='MasterData' dataset='Items' height='40'><object class='TProbe' "
               "name='Row' width='100' height='40' Expr='Page'/></band>\n",
               7));
  ASSERT_EQ(R->Pages.size(), 2u);
  auto rows = Drawn("Row");
  ASSERT_EQ(rows.size(), 7u);
  // Six rows of 40 fill the body of 240 exactly; the seventh goes on.
  EXPECT_EQ(rows[5].Y, 230);
  EXPECT_EQ(rows[5].Page, 1);
  // The body of the second page starts at 30 again, below the repeated page header.
  EXPECT_EQ(rows[6].Y, 30);
  EXPECT_EQ(rows[6].Value, "2") << "expressions of a moved band see its new page";
  auto feet = Drawn("Foot");
  ASSERT_EQ(feet.size(), 2u);
  EXPECT_EQ(feet[0].Value, "1/2");
  EXPECT_EQ(feet[1].Value, "2/2");
}

TEST_F(RunnerTest, StretchingObjectGrowsItsBandAndMovesWhatLiesBelow) {
  Run(Template("<band type='MasterData' dataset='Items' height='20' stretch='true'>"
               "<object class='TLines' name='Text' width='100' height='10' Lines='2'/>"
               "<object class='TProbe' name='Below' top='12' width='100' height='8'/></band>\n",
               1));
  auto text = Drawn("Text");
  ASSERT_EQ(text.size(), 1u);
  // Two lines need 28 rows where the template gives 10. The growth of 18 also pushes Below from 12
  // to 30 within the band, which is 60 on the page.
  EXPECT_EQ(text[0].H, 28);
  EXPECT_EQ(Drawn("Below")[0].Y, 30 + 12 + 18);
}

TEST_F(RunnerTest, TallObjectIsSplitBetweenLinesOverPages) {
  Run(Template("<band type='ReportTitle' height='100'><object class='TProbe' name='Title' "
               "width='100' height='100'/></band>\n"
               "<band type='ReportSummary' height='10' stretch='true'><object class='TLines' "
               "name='Long' width='100' height='10' Lines='40'/>"
               "</band>\n<band type='ReportSummary' height='10'><object class='TProbe' "
               "name='After' width='100' height='10'/></band>\n"));
  // The title ends at 130 and leaves 140 rows, which is ten whole lines. The 420 rows that remain
  // of the 560 are more than one body of 240 can hold, hence at least three pieces.
  auto pieces = Drawn("Long");
  ASSERT_GE(pieces.size(), 3u);
  EXPECT_EQ(R->Pages.size(), pieces.size());
  // Carries the end of one piece to the start of the next. A gap would mean lost lines, an overlap
  // lines printed twice, and the final value shows that all 40 lines came out.
  long double next = 0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    EXPECT_EQ(pieces[k].From, next) << "piece " << k << " continues where the last ended";
    EXPECT_EQ(std::fmod(static_cast<double>(pieces[k].From), 14.0), 0) << "cut between lines";
    EXPECT_LE(pieces[k].Y + pieces[k].H, 270) << "inside the body";
    EXPECT_EQ(pieces[k].Page, int(k) + 1);
    next = pieces[k].To;
  }
  EXPECT_EQ(next, 40 * 14);
  EXPECT_EQ(pieces[0].Y, 130) << "the first piece uses the room left under the title";
  EXPECT_EQ(pieces[1].Y, 30);
  // The next band follows the last piece on the last page.
  EXPECT_EQ(Drawn("After")[0].Y, pieces.back().Y + pieces.back().H);
  EXPECT_EQ(Drawn("After")[0].Page, int(pieces.size()));
}

TEST_F(RunnerTest, ObjectsBelowASplitObjectFollowItsLastPiece) {
  // Below (template top 12) lies 2 under Long (template bottom 10); Beside shares Long's top.
  Run(Template("<band type='ReportTitle' height='20' stretch='true'>"
               "<object class='TLines' name='Long' width='100' height='10' Lines='40'/>"
               "<object class='TProbe' name='Beside' left='110' width='60' height='20'/>"
               "<object class='TProbe' name='Below' top='12' width='100' height='8'/>"
               "</band>\n<band type='ReportSummary' height='10'><object class='TProbe' "
               "name='After' width='100' height='10'/></band>\n"));
  auto pieces = Drawn("Long");
  ASSERT_GE(pieces.size(), 3u);
  // Asserted before the index below is used; it also shows that Beside is printed once and not
  // repeated with every piece.
  ASSERT_EQ(Drawn("Beside").size(), 1u);
  EXPECT_EQ(Drawn("Beside")[0].Y, 30) << "beside the first piece";
  EXPECT_EQ(Drawn("Beside")[0].Page, 1);
  auto below = Drawn("Below");
  ASSERT_EQ(below.size(), 1u) << "not lost past the first page's end";
  EXPECT_EQ(below[0].Page, int(pieces.size()));
  // The gap of 2 from the template, between bottom 10 and top 12, is kept below the last piece.
  EXPECT_EQ(below[0].Y, pieces.back().Y + pieces.back().H + 2);
  EXPECT_EQ(Drawn("After")[0].Y, below[0].Y + 8) << "the next band follows the lowest object";
}

TEST_F(RunnerTest, SplitBandStartsOnANewPageWhenOnlyASliverIsLeft) {
  Run(Template("<band type='ReportTitle' height='200'><object class='TProbe' name='Title' "
               "width='100' height='200'/></band>\n"
               "<band type='ReportSummary' height='10' stretch='true'><object class='TLines' "
               "name='Long' width='100' height='10' Lines='40'/></band>\n"));
  auto pieces = Drawn("Long");
  ASSERT_FALSE(pieces.empty());
  // The title ends at 230, so 40 rows remain before 270. Two lines would fit there, yet the object
  // is expected to wait for the next page, unlike the 140 rows in the test above that do get a
  // first piece.
  EXPECT_EQ(pieces[0].Page, 2) << "40 rows left under the title are too few to start in";
  EXPECT_EQ(pieces[0].Y, 30);
}

TEST_F(RunnerTest, HostCallsComeInTheDocumentedOrder) {
  Run(Template("<band type='ReportTitle' height='10' stretch='true'><object class='TLines' "
               "name='Long' width='100' height='10' Lines='30'/></band>\n"));
  std::vector<std::string> calls;
  for (auto& e : Events)
    if (e.Object == "Long") calls.push_back(e.Call);
  // 30 lines are 420 rows and need two pieces in a body of 240. That makes BeforePrint, GetData,
  // CalcHeight and InitPart, two pairs of DrawPart and Draw, and AfterPrint: nine calls.
  ASSERT_GE(calls.size(), 8u);
  EXPECT_EQ(calls[0], "BeforePrint");
  EXPECT_EQ(calls[1], "GetData");
  EXPECT_EQ(calls[2], "CalcHeight");
  // Searched for instead of taken as calls[3], so the test does not fix what happens between
  // CalcHeight and InitPart.
  const auto init = std::find(calls.begin(), calls.end(), "InitPart");
  ASSERT_NE(init, calls.end());
  // Steps through the calls in pairs. The condition needs two entries to be left, so the single
  // AfterPrint at the end stays out and is checked on its own.
  for (auto it = init + 1; it + 1 < calls.end(); it += 2) {
    EXPECT_EQ(*it, "DrawPart");
    EXPECT_EQ(*(it + 1), "Draw");
  }
  EXPECT_EQ(calls.back(), "AfterPrint");
}

TEST_F(RunnerTest, RunningTwiceGivesIdenticalPages) {
  const std::string xml = Template(
      "<band type='MasterData' dataset='Items' height='20' stretch='true'>"
      "<object class='TLines' name='Long' width='150' height='10' Lines='12'/>"
      "<object class='TnzoText' left='155' width='40' height='14'>[Line]</object></band>\n");
  Run(xml);
  std::vector<std::unique_ptr<TBitmap>> first;
  // Rendered before the second run, because that run fills the same Pages again.
  for (auto& p : R->Pages) first.push_back(RenderPage(p));
  R->Run();
  ASSERT_EQ(R->Pages.size(), first.size());
  // Each record is 12 * 14 = 168 rows high and three of them exceed one body of 240, so page
  // breaks are part of what is compared.
  ASSERT_GE(first.size(), 2u);
  for (size_t k = 0; k < first.size(); ++k) {
    auto again = RenderPage(R->Pages[k]);
    bool same = again->Width() == first[k]->Width() && again->Height() == first[k]->Height();
    // Sizes are compared first, so no row is read beyond either bitmap. Only width times three
    // bytes count, which leaves out any padding at the end of a row.
    for (int y = 0; same && y < again->Height(); ++y)
      same = std::memcmp(again->ScanLine(y), first[k]->ScanLine(y), size_t(again->Width()) * 3) == 0;
    EXPECT_TRUE(same) << "page " << k + 1;
  }
  // The template kept its geometry.
  for (auto& c : T->Objects()) {
    if (c->Name() == u"Long") {
      EXPECT_EQ(dynamic_cast<TnzoView*>(c.get())->Height, 10);
    }
  }
}

TEST_F(RunnerTest, TotalPagesInTheBodyIsKnownInTheFinalPass) {
  Run(Template("<band type='ReportTitle' height='20'><object class='TProbe' name='Count' "
               "width='100' height='20' Expr='TotalPages'/></band>\n"
               "<band type='MasterData' dataset='Items' height='100'><object class='TProbe' "
               "name='Row' width='100' height='100'/></band>\n"));
  // The title and two rows of 100 fill 220 of the 240 body rows, so the third row opens page 2.
  ASSERT_EQ(R->Pages.size(), 2u);
  EXPECT_EQ(Drawn("Count").back().Value, "2");
}

// A second pass costs a whole run: only what needs it (a total printed ahead of its records,
// or the page count) makes one.
TEST_F(RunnerTest, OnlyTotalsAheadAndThePageCountMakeASecondPass) {
  struct TCase {
    const char* Text;
    int Passes;
  } cases[] = {
      {"[Items.Name]", 1},
      {"[Count()]", 1},
      {"[Page]", 1},
      {"[TotalPages]", 2},
  };
  for (const TCase& c : cases) {
    Events.clear();
    // Written out instead of built with Template, whose footer asks for TotalPages and would make
    // two passes in every case.
    Run("<report><dataset name='Items' type='csv' file='items3.csv'/><page width='200' "
        "height='300' margin='10'><band type='MasterData' dataset='Items' height='20'>"
        "<object class='TnzoText' width='100' height='20'>" + std::string(c.Text) +
        "</object></band></page></report>");
    EXPECT_EQ(R->Passes(), c.Passes) << c.Text;
  }
  // The title prints before the records it counts, so the number is known only after a first pass.
  // The band has no name attribute and is addressed as MasterData1.
  Run("<report><dataset name='Items' type='csv' file='items3.csv'/><page width='200' "
      "height='300' margin='10'><band type='ReportTitle' height='20'><object class='TnzoText' width='100' "
      "height='20'>[Count(MasterData1)]</object></band><band type='MasterData' dataset='Items' "
      "height='20'/></page></report>");
  EXPECT_EQ(R->Passes(), 2);
}

TEST_F(RunnerTest, ExpressionErrorNamesPageBandAndObject) {
  try {
    Run(Template("<band type='MasterData' dataset='Items' height='20'><object class='TnzoText' "
                 "name='Price' width='100' height='20'>[Items.Nope]</object></band>\n"));
    FAIL() << "no error";
  } catch (const EnzoReportError& e) {
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(std::string(e.what()).rfind("Page 1, band MasterData (Items), object Price: "
                                          "error in expression \"Items.Nope\"", 0),
              0u)
        << e.what();
  }
}

TEST_F(RunnerTest, PagesBecomeAPdfAndPngs) {
  Run(Template("<band type='ReportTitle' height='10' stretch='true'><object class='TLines' "
               "name='Long' width='100' height='10' Lines='30'/></band>\n"));
  const std::string pdf = ::testing::TempDir() + "pagivo_runner_test.pdf";
  WriteReportPdf(R->Pages, pdf, "t");
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(pdf, bytes));
  EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
  std::remove(pdf.c_str());
  auto b = RenderPage(R->Pages[0], 192);
  // One page unit is one pixel at 96 dpi; 192 dpi doubles the 200 x 300 page to 400 x 600.
  EXPECT_EQ(b->Width(), 400);
  EXPECT_EQ(b->Height(), 600);
  // The first line of ink sits at the body top, twice as far down at 192 dpi.
  EXPECT_EQ(b->GetPixel(40, 2 * 30 + 4), clBlack);
  EXPECT_EQ(b->GetPixel(40, 2 * 30 - 4), clWhite);
}

// A sink that renders each page it is given and notes how many pages still held drawings then.
struct TKeepRendered : TnzoPageSink {
  TnzoReportRunner* Runner = nullptr;
  // Bitmaps rather than references to the prepared pages, as those lose their drawings once they
  // have been handed over.
  std::vector<std::unique_ptr<TBitmap>> Pages;
  size_t MostHeld = 0;
  std::vector<std::string> Counts;  // the page counts the probes on each page showed
  // Pages grows first, so its size is the number of the page at hand, counted from 1; the
  // comparison with e.Page below depends on that. MostHeld is measured while the runner still
  // holds this page, so the page itself is counted.
  void Page(const TnzoPreparedPage& P) override {
    Pages.push_back(RenderPage(P));
    std::string counts;
    for (auto& e : Events)
      if (e.Call == "Draw" && e.Page == int(Pages.size()) && (e.Object == "Count" || e.Object == "Foot"))
        counts += e.Value.substr(e.Value.find('/') + 1) + " ";
    Counts.push_back(counts);
    size_t held = 0;
    for (auto& p : Runner->Pages) held += !p.Items.empty();
    MostHeld = std::max(MostHeld, held);
  }
};

// The size check comes first and stops the loop from reading rows that one of the bitmaps does not
// have.
bool SamePixels(TBitmap& a, TBitmap& b) {
  bool same = a.Width() == b.Width() && a.Height() == b.Height();
  for (int y = 0; same && y < a.Height(); ++y)
    same = std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) == 0;
  return same;
}

// Streamed pages are the kept ones, each given once and in order, and only the page being
// finished (plus those a split band still draws into) holds drawings when one is handed over.
TEST_F(RunnerTest, StreamedPagesMatchKeptPagesAndAreFreedAsTheyGo) {
  struct TCase {
    const char* Name;
    std::string Bands;
    int Records;
    size_t MostHeld;
    bool PlainFooter = false;  // the footer shows Page only, so it does not ask for the count
  } cases[] = {
      {"rows over pages",
       "<band type='MasterData' dataset='Items' height='40'><object class='TnzoText' "
       "width='100' height='40'>[Items.Name] [Line]</object></band>\n",
       7, 1},
      // A split object alone frees each page as its next piece starts the next one.
      {"split band alone",
       "<band type='MasterData' dataset='Items' height='20' stretch='true'>"
       "<object class='TLines' name='Long' width='100' height='10' Lines='40'/></band>\n",
       3, 1},
      // Beside shares the split object's top: it goes back to the first page after the
      // pieces have started later ones, so those stay open until the band is done.
      {"split band drawing back",
       "<band type='MasterData' dataset='Items' height='20' stretch='true'>"
       "<object class='TLines' name='Long' width='100' height='10' Lines='40'/>"
       "<object class='TnzoText' name='Beside' left='110' width='60' height='20'>"
       "[Line]</object></band>\n",
       3, 4},
      // A probe's TotalPages is found only while running, here on the last page: the pages
      // before it are sent from the first pass, the rest from the second.
      {"page count asked on the last page",
       "<band type='MasterData' dataset='Items' height='40'><object class='TnzoText' "
       "width='100' height='40'>[Items.Name]</object></band>\n"
       "<band type='ReportSummary' height='20'><object class='TProbe' name='Count' "
       "width='100' height='20' Expr='TotalPages'/></band>\n",
       7, 1, true},
      {"page count in the template text",
       "<band type='MasterData' dataset='Items' height='40'><object class='TnzoText' "
       "width='100' height='40'>[Items.Name] [TotalPages]</object></band>\n",
       7, 1},
  };
  // Each case runs twice on one runner: first without a sink to keep the pages, then with one to
  // stream them. The two results must agree pixel by pixel and take the same number of passes.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string xml = Template(c.Bands, c.Records);
    if (c.PlainFooter) {
      // Must match the text in Template exactly. If it is not found, replace throws
      // std::out_of_range instead of quietly testing the wrong footer.
      const std::string foot = "Expr=\"'' + Page + '/' + TotalPages\"";
      xml.replace(xml.find(foot), foot.size(), "Expr='Page'");
    }
    Run(xml);
    std::vector<std::unique_ptr<TBitmap>> kept;
    for (auto& p : R->Pages) kept.push_back(RenderPage(p));
    const int passes = R->Passes();
    TKeepRendered sink;
    sink.Runner = R.get();
    // A plain pointer to a local. The next case's Run creates a new runner, so this one does not
    // print again after the sink is gone.
    R->Sink = &sink;
    R->Run();
    EXPECT_EQ(R->Passes(), passes);
    ASSERT_GE(kept.size(), 2u);
    ASSERT_EQ(sink.Pages.size(), kept.size());
    for (size_t k = 0; k < kept.size(); ++k)
      EXPECT_TRUE(SamePixels(*sink.Pages[k], *kept[k])) << "page " << k + 1;
    // An upper bound, not an exact figure. In the drawing-back case one record is 560 rows high
    // and covers at least three pages, which all have to stay open until Beside is drawn.
    EXPECT_LE(sink.MostHeld, c.MostHeld);
    // The added space in front lets a count of 0 match in first place too, while "10 " does not
    // match because of the blank required before the zero.
    for (size_t k = 0; k < sink.Counts.size(); ++k)
      EXPECT_EQ((" " + sink.Counts[k]).find(" 0 "), std::string::npos)
          << "page " << k + 1 << " was sent before the page count was known";
    // After the run the page entries are still there, but their drawings must have been released,
    // also for the last page.
    for (auto& p : R->Pages) EXPECT_TRUE(p.Items.empty());
  }
}

// ---- template errors ---------------------------------------------------------------------

TEST(ReportTemplate, ErrorsNameTheLine) {
  Register();
  struct TCase {
    const char* Xml;
    const char* Message;
  } cases[] = {
      {"<report>\n<page>\n<band type='Middle'/>\n</page>\n</report>",
       "t.xml:3: unknown band type 'Middle' (the types are ReportTitle, PageHeader"},
      {"<report>\n<page>\n<band type='ReportTitle'>\n<object/>\n</band></page></report>",
       "t.xml:4: an <object> needs a class"},
      {"<report><page><band type='ReportTitle'>\n\n<object class='TWhat'/></band></page></report>",
       "t.xml:3: unknown object class 'TWhat'"},
      {"<report><page><band type='ReportTitle'>\n<object class='TnzoText' Colour='red'/>"
       "</band></page></report>",
       "t.xml:2: class 'TnzoText' has no property 'Colour'"},
      {"<report><page><band type='ReportTitle'>\n<object class='TnzoText' FontSize='huge'/>"
       "</band></page></report>",
       "t.xml:2: 'huge' is not a font size"},
      {"<report>\n<page><band type='MasterData' dataset='Nope'/></page></report>",
       "t.xml:2: band MasterData1: unknown data set 'Nope'"},
      {"<report>\n<page>\n<band type='ReportTitle'>\n</page></report>", "t.xml:4: XML error"},
      {"<report/>", "t.xml:1: the report has no <page>"},
      {"<catalogue/>", "t.xml:1: the root element must be <report>"},
      {"<report>\n<page width='-3'/></report>",
       "t.xml:2: attribute 'width' needs a number from 16 to 30000, not '-3'"},
      {"<report>\n<dataset name='A' type='xls' file='a'/><page/></report>",
       "t.xml:2: data set type must be csv, json, sqlite or postgresql"},
      {"<report>\n<dataset name='A' type='sqlite' database='a.db'/><page/></report>",
       "t.xml:2: an SQLite data set needs a query"},
      {"<report>\n<page margin='400'/></report>", "t.xml:2: the margins leave no room"},
  };
  // A case that raises no error is recorded with ADD_FAILURE, which does not leave the function,
  // so the remaining cases still run.
  for (const TCase& c : cases) {
    try {
      TnzoReportTemplate::LoadFromString(c.Xml, "t.xml");
      ADD_FAILURE() << "no error for " << c.Xml;
    } catch (const EnzoTemplateError& e) {
      // Only the beginning is compared: file, line and the start of the text. That lets the first
      // case stop in the middle of the list of band types.
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
  }
}

TEST(ReportTemplate, DataFilesResolveBesideTheTemplateAndCanBeReplaced) {
  Register();
  auto t = TnzoReportTemplate::LoadFromString(
      "<report><dataset name='Items' type='csv' file='items3.csv'/><page/></report>", Data("t.xml"));
  try {
    auto u = TnzoReportTemplate::LoadFromString(
        "<report><dataset name='Items' type='csv' file='missing.csv'/><page/></report>",
        Data("t.xml"));
    u->OpenDataSets();
    FAIL();
  } catch (const EnzoDataError& e) {
    // Searched for anywhere in the message, because the template was loaded under its full path
    // and t.xml is therefore not at the start.
    EXPECT_NE(std::string(e.what()).find("t.xml:1: data set 'Items': cannot read data file"),
              std::string::npos)
        << e.what();
  }
  // Replaces the file named in the template. Seven records instead of three prove that the
  // replacement was read, and the lookup as "items" shows that case does not matter in data set
  // names.
  t->OpenDataSets({{"Items", Data("items7.csv")}});
  EXPECT_EQ(t->DataSet(u"items")->RecordCount(), 7);
  auto v = TnzoReportTemplate::LoadFromString(
      "<report><dataset name='Items' type='csv' file='items3.csv'/><page/></report>", Data("t.xml"));
  // A replacement for a name the template does not have is an error, so a mistyped name does not
  // go unnoticed.
  EXPECT_THROW(v->OpenDataSets({{"Other", "x.csv"}}), EnzoDataError);
}

}  // namespace
