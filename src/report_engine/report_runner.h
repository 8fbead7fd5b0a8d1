// The report runner: prepares the pages of a report template in memory.
//
// Each <page> of the template starts on a new page. Every page has its page headers at the top
// and its page footers at the bottom (drawn when the page is started and finished); report
// title bands come first, then each data section (see TnzoDataSection), then the summary
// bands. A data section prints its column headers, then per record of its master data set the
// group headers of the groups that start there (a group starts where its condition's value
// changes), the master band, the detail bands under it (their records linked by keys or a
// filter), and the group footers of the groups that end there; then its column footers. An
// empty data set prints the section's no-data bands instead. Column headers and group headers
// with reprint="true" repeat at the top of each page the section (group) continues on.
//
// Totals (Sum, Count, Avg, Min, Max) add up the records their data band prints, from the last
// reset of their scope (report, page, group, or master record for a total over detail bands).
// A total printed in the header of its own scope (report title, page header, group header,
// master band) needs records printed after it: the runner then makes a first pass that only
// measures, and prints in the second with the totals the first one found; the same holds for
// TotalPages.
//
// For every band printed, each shown object gets BeforePrint and GetData; on a stretching band a
// stretchable object grows to CalcHeight (plus its padding), objects below a grown one move
// down by its growth, and the band grows to its objects. A band that does not fit the room left
// goes to the next page; when it is taller than a whole page, a stretching band starts in the
// room left (when at least half an inch is left) and each stretchable object taller than the
// room is split: InitPart, then per page DrawPart and Draw of the piece, until HasNextDataPart
// says the pieces are done; objects below a split one follow its last piece, as far below it as
// the template has them. A band that cannot stretch and is taller than a page is an error.
// Then AfterPrint, and the objects take their template geometry back, so a second run gives
// the same pages.
//
// Errors raise EnzoReportError naming the page, band and object where they happened.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "common/exceptions.h"
#include "report_engine/report_calc.h"
#include "report_engine/report_script.h"
#include "report_engine/report_template.h"
#include "platform/metafile.h"

namespace pagivo {

PAGIVO_EXCEPTION(EnzoReportError, EhtException)

// A prepared page: drawings in page coordinates (report units), replayed in order.
struct TnzoPreparedPage {
  int Width = 0, Height = 0;
  std::vector<std::shared_ptr<TMetafile>> Items;
  // Replays the page scaled into Dest.
  void DrawInto(TCanvas& Canvas, const TRect& Dest) const;
};

class TnzoReportRunner {
 public:
  // The template's data sets must be open.
  explicit TnzoReportRunner(TnzoReportTemplate& Template);
  ~TnzoReportRunner();

  // Prepares the pages (two passes when the report needs totals or the page count ahead).
  void Run();
  std::vector<TnzoPreparedPage> Pages;
  // The passes the last Run made.
  int Passes() const { return FPasses; }

  TnzoReportCalc& Calc() { return *FCalc; }
  // The date and time the report shows as Date and Time (default: when the runner was made).
  void SetNow(long double Now) { FCalc->Vars.Now = Now; }
  // Called after each page is started, with the number of pages so far.
  std::function<void(int)> OnProgress;
  // Called for each piece of a split object, after DrawPart and before it is drawn.
  std::function<void(TnzoStretcheable& Object, int Page)> OnPiece;
  // Called when objects are drawn onto page Page (0-based) at the offset, before their
  // recording is added to the page (the prepared-report writer keeps them).
  std::function<void(int Page, std::span<TnzoView* const> Objects, long double OffsetX,
                     long double OffsetY)>
      OnDraw;
  // Splitting stops with an error after this many pieces of one object.
  int MaxPieces = 10000;

 private:
  struct TGeometry {
    long double Left, Top, Width, Height;
  };
  // A band being printed: its shown objects and their template geometry.
  struct TBandRun {
    const TnzoBand* B = nullptr;
    std::vector<TnzoView*> Objects;
    std::vector<TGeometry> Saved;
  };
  struct TAccumulator;
  enum TScope { scReport, scPage, scGroup, scMaster };

  // ---- setting up ----
  void Setup();
  void Register(const TnzoReportPage& P, const TnzoBand& B, const htString& Expr,
                std::vector<htString>& Stack, int Line, const htString& Where);
  const TnzoDataSection* SectionOf(const TnzoReportPage& P, const TnzoBand& B) const;
  const TnzoBand* FindBand(const htString& Name) const;

  // ---- the passes ----
  void RunPass();
  void RunSection(const TnzoDataSection& S);
  void StartGroup(const TnzoDataSection& S, size_t Level, int Record);
  void EndGroup(const TnzoDataSection& S, size_t Level);
  void PrintRecord(const TnzoDataSection& S, const TnzoBand& D);
  void PrintDetails(const TnzoDataSection& S, const TnzoBand& Master);
  std::vector<int> DetailRows(const TnzoBand& Detail, const TnzoBand& Master);
  long double MeasureGroup(const TnzoDataSection& S, size_t Level, int Record);
  long double MeasureBand(const TnzoBand& B);
  long double MeasureDetails(const TnzoDataSection& S, const TnzoBand& Master);

  // ---- pages ----
  void StartPage();
  void EndPage();
  void NewPage();
  void DrawFixedBand(const TnzoBand& B, long double Y);
  long double BodyTop(const TnzoReportPage& P) const;
  long double BodyBottom(const TnzoReportPage& P) const;

  // ---- bands ----
  bool Shown(const htString& VisibleExpr);
  bool BandVisible(const TnzoBand& B);
  void PrintBand(const TnzoBand& B);
  void PrintShown(const TnzoBand& B);
  void Prepare(TBandRun& R);
  long double Measure(TBandRun& R);
  void Finish(TBandRun& R);
  void SplitBand(TBandRun& R);
  void DrawObject(TnzoView& O, int Page, long double OffsetX, long double OffsetY);
  void DrawObjects(std::span<TnzoView* const> Objects, int Page, long double OffsetX,
                   long double OffsetY);
  [[noreturn]] void Fail(const TnzoBand& B, const TnzoView* O, const Exception& e);

  // ---- totals ----
  void ResetScope(TScope Scope, const TnzoBand* Band);
  void Accumulate(const TnzoBand& D);
  void Commit(const TnzoBand& D);
  TnzoValue AggregateValue(const TnzoAggregateCall& Call);
  bool Variable(const htString& Name, TnzoValue& Value);

  TnzoReportTemplate& FTemplate;
  std::unique_ptr<TnzoReportCalc> FCalc;
  std::unique_ptr<TnzoReportScript> FScript;  // the template's <script>s, when it has any
  const TnzoReportPage* FPage = nullptr;
  int FCurrentPage = -1;
  long double FCurY = 0, FBodyStart = 0;
  bool FDrawing = true, FHidePending = false, FInPageStart = false, FSetUp = false;
  int FPass = 0, FPasses = 0;
  const TnzoBand* FCurrentBand = nullptr;
  const TnzoDataSection* FActiveSection = nullptr;
  std::vector<size_t> FOpenGroups;  // levels of the active section's open groups
  bool FNeedsTwoPasses = false;

  std::vector<std::unique_ptr<TAccumulator>> FAccs;
  std::map<std::pair<const TnzoAggregateCall*, const TnzoBand*>, TAccumulator*> FAccByCall;
  std::map<const TnzoBand*, std::vector<TAccumulator*>> FAccByDataBand;
  std::vector<std::shared_ptr<const TnzoExpression>> FPinned;
  std::map<htString, int> FVariableDepth;
  int FVariableNesting = 0;
  // Detail rows by key, per detail band (built once per pass).
  std::map<const TnzoBand*, std::multimap<htString, int>> FKeyIndex;
  // The record (and its line number) each data band printed last.
  std::map<const TnzoBand*, std::pair<int, int>> FLastPrinted;
};

}  // namespace pagivo
