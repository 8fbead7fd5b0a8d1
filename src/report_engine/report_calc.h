// The report's expression evaluator: the text between the report's delimiters ("[...]") is an
// expression over data fields (DataSet."Field" or DataSet.Field), the report variables Date,
// Time, Page, TotalPages and Line, numbers, strings in single quotes ('it''s'), the operators
// + - * / div mod, = <> < > <= >=, and or not, parentheses, true and false, and the functions
// FormatFloat, FormatDateTime, UpperCase, LowerCase, Trim and IIF.
//
// "+" joins text when either side is text; comparisons compare numbers as numbers and text as
// text (letter case counts). A malformed expression, an unknown name, a bad argument or a
// division by zero raises EnzoCalcError whose message names the expression.
#pragma once

#include <functional>

#include "common/exceptions.h"
#include "common/types.h"
#include "report_engine/report_values.h"

namespace pagivo {

class TnzoReport;

PAGIVO_EXCEPTION(EnzoCalcError, EhtException)

// What names in an expression refer to.
class TnzoCalcContext {
 public:
  virtual ~TnzoCalcContext() = default;
  // A variable by name (letter case ignored); false when there is none of that name.
  virtual bool GetVariable(const htString& Name, TnzoValue& Value) = 0;
  // A data set's field in the current record; false when there is no such data set or field.
  virtual bool GetField(const htString& DataSet, const htString& Field, TnzoValue& Value) = 0;
};

// Evaluates Expr (raises EnzoCalcError).
TnzoValue nzoEvaluate(const htString& Expr, TnzoCalcContext& Context);

// The report variables of a run.
struct TnzoReportVariables {
  long double Now = 0;  // date and time the run started
  int Page = 0;         // page being prepared, from 1
  int TotalPages = 0;   // pages of the report (known in the final pass)
  int Line = 0;         // record number in the master data band being printed, from 1
  bool TotalPagesAsked = false;  // an expression read TotalPages
};

// A report's expression context: its variables and the fields of its data sets (typed when
// the data set is a table data set, as text otherwise). Install makes the report's Calc use it.
class TnzoReportCalc : public TnzoCalcContext {
 public:
  explicit TnzoReportCalc(TnzoReport& Report) : FReport(Report) {}
  ~TnzoReportCalc() override;
  TnzoReportVariables Vars;

  bool GetVariable(const htString& Name, TnzoValue& Value) override;
  bool GetField(const htString& DataSet, const htString& Field, TnzoValue& Value) override;

  // The value of Expr as text.
  htString Calc(const htString& Expr);
  // Sets the report's OnCalc to this context (removed again on destruction).
  void Install();

 private:
  TnzoReport& FReport;
  bool FInstalled = false;
};

// The current date and time as a date value.
long double nzoNow();

}  // namespace pagivo
