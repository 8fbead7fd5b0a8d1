// The report runner: prepares the pages of a report template in memory.
//
// Each <page> of the template starts on a new page. On every page the page header bands are
// at the top and the page footer bands at the bottom (both drawn once the page count is
// known, so "[Page] of [TotalPages]" is right in one pass); report title bands come first,
// then each master data band once per record of its data set, then the summary bands.
//
// For every band printed, each object gets BeforePrint and GetData; on a stretching band a
// stretchable object grows to CalcHeight (plus its padding), objects below a grown one move
// down by its growth, and the band grows to its objects. A
// band that does not fit the room left goes to the next page; when it is taller than a whole
// page, it starts in the room left (when at least half an inch is left) and each stretchable
// object taller than the room is split: InitPart, then per page
// DrawPart and Draw of the piece, until HasNextDataPart says the pieces are done; objects
// below a split one follow its last piece, as far below it as the template has them. Then
// AfterPrint, and the objects take their template geometry back, so a second run gives the
// same pages.
//
// Errors raise EnzoReportError naming the page, band and object where they happened.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/exceptions.h"
#include "report_engine/report_calc.h"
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

  // Prepares the pages (a second pass runs when the body read TotalPages).
  void Run();
  std::vector<TnzoPreparedPage> Pages;

  TnzoReportCalc& Calc() { return *FCalc; }
  // The date and time the report shows as Date and Time (default: when the runner was made).
  void SetNow(long double Now) { FCalc->Vars.Now = Now; }
  // Called after each page is started, with the number of pages so far.
  std::function<void(int)> OnProgress;
  // Called for each piece of a split object, after DrawPart and before it is drawn.
  std::function<void(TnzoStretcheable& Object, int Page)> OnPiece;
  // Splitting stops with an error after this many pieces of one object.
  int MaxPieces = 10000;

 private:
  struct TGeometry {
    long double Left, Top, Width, Height;
  };
  void RunPass();
  void StartPage(const TnzoReportPage& P);
  void PrintBand(const TnzoReportPage& P, const TnzoBand& B);
  void Prepare(const TnzoBand& B, std::vector<TGeometry>& saved);
  long double Measure(const TnzoBand& B);
  void Finish(const TnzoBand& B, const std::vector<TGeometry>& saved);
  void SplitBand(const TnzoReportPage& P, const TnzoBand& B, const std::vector<TGeometry>& saved);
  void DrawObject(TnzoView& O, int Page, long double OffsetX, long double OffsetY);
  void DrawPageBands(size_t FirstPage, size_t EndPage, const TnzoReportPage& P);
  long double BodyTop(const TnzoReportPage& P) const;
  long double BodyBottom(const TnzoReportPage& P) const;
  [[noreturn]] void Fail(const TnzoBand& B, const TnzoView* O, const Exception& e);

  TnzoReportTemplate& FTemplate;
  std::unique_ptr<TnzoReportCalc> FCalc;
  int FCurrentPage = -1;
  long double FCurY = 0;
};

}  // namespace pagivo
