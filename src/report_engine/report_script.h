// Report scripts: Lua 5.4 code from a template's <script> elements, whose functions the
// runner calls at the report's events:
//
//   OnStartReport()          before the first band of each pass
//   OnBeforePrint(object)    before an object of a printed band reads its data
//   OnAfterData(band)        after a band's objects read their data, before it is measured
//   OnEndPage(page)          after a page's footers, with the page number
//
// A script reaches the report through a few globals: Objects.NAME (an object by name; its
// properties are those the script classes register, matched upper-cased; other classes read
// 0 and ignore writes), Field(dataset, field), Var(name), Param(name) and Calc(expression).
//
// Only the safe parts of the standard library are open (base without file access or binary
// chunks, string, table, math, utf8, coroutine; no io, os, package, require or debug). Each
// event call has a time budget (an instruction-count hook) and the state a memory budget (its
// allocator). Errors raise EnzoReportError with one line naming the script, its line and the
// event.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/strings.h"
#include "report_engine/report_values.h"

namespace pagivo {

class TnzoComponent;
class TnzoReportCalc;
class TnzoReportTemplate;

struct TnzoScriptLimits {
  double Seconds = 10;                  // one event call
  size_t MaxMemory = size_t(64) << 20;  // the script's whole state
};
// The limits new scripts take; the command line may change them.
TnzoScriptLimits& ScriptLimits();

struct TnzoScriptSource {
  std::string Name;  // in messages
  std::string Code;
  std::string Where;  // "TEMPLATE:" prefix of messages
  int FirstLine = 1;  // the template line of the code's first line
};

// What scripts may read from the report.
struct TnzoScriptHost {
  std::function<TnzoComponent*(const htString& Name)> FindObject;
  std::function<TnzoValue(const htString& DataSet, const htString& Field)> Field;
  std::function<TnzoValue(const htString& Name)> Var;
  std::function<TnzoValue(const htString& Name)> Param;
  std::function<TnzoValue(const htString& Expr)> Calc;
};

class TnzoReportScript {
 public:
  // Loads and runs every source's top level (raises on a syntax or run error).
  TnzoReportScript(const std::vector<TnzoScriptSource>& Sources, TnzoScriptHost Host,
                   const TnzoScriptLimits& Limits = ScriptLimits());
  ~TnzoReportScript();
  TnzoReportScript(const TnzoReportScript&) = delete;
  TnzoReportScript& operator=(const TnzoReportScript&) = delete;

  void StartReport();
  void BeforePrint(TnzoComponent* Object);
  void AfterData(const htString& BandName, const htString& BandType);
  void EndPage(int Page);

  struct TState;

 private:
  std::unique_ptr<TState> S;
};

// The script of the template's <script> elements, reaching its objects, data sets, variables
// and parameters through Calc.
std::unique_ptr<TnzoReportScript> MakeReportScript(TnzoReportTemplate& Template, TnzoReportCalc& Calc);

}  // namespace pagivo
