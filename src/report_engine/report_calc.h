// The report's expression evaluator: the text between the report's delimiters ("[...]") is an
// expression over data fields (DataSet."Field" or DataSet.Field), the report variables Date,
// Time, Page, TotalPages and Line, template variables, numbers, strings in single quotes
// ('it''s'), the operators + - * / div mod, = <> < > <= >=, and or not, parentheses, true,
// false and null, functions (FormatFloat, FormatDateTime, string, number and date functions,
// IsNull and Coalesce, Param, Html) and totals over data bands (Sum, Count, Avg, Min, Max).
//
// "+" joins text when either side is text; comparisons compare numbers as numbers and text as
// text (letter case counts). A malformed expression, an unknown name, a bad argument or a
// division by zero raises EnzoCalcError whose message names the expression.
//
// An expression is compiled once into a tree (TnzoExpression) and evaluated as often as
// needed; the report's context keeps the compiled forms of the texts it met.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/exceptions.h"
#include "common/types.h"
#include "report_engine/report_values.h"

namespace pagivo {

class TnzoReport;

PAGIVO_EXCEPTION(EnzoCalcError, EhtException)

struct TExprNode;

enum TnzoAggregateKind { akSum, akCount, akAvg, akMin, akMax };

// A total written in an expression: Sum(expr[, Band[, Reset]]), Count([Band]) or
// Count(expr[, Band[, Reset]]), Avg, Min and Max like Sum. Band and Reset are empty when the
// place the total is printed decides them.
struct TnzoAggregateCall {
  TnzoAggregateKind Kind = akSum;
  const TExprNode* Arg = nullptr;  // nullptr: Count of the band's records
  htString Band;
  htString Reset;
  htString Text;  // the call as written
};

class TnzoCalcContext;

class TnzoExpression {
 public:
  // IsBand tells data band names from other names (Min(x, MasterData1) is a total, Min(x, y)
  // the smaller value). Raises EnzoCalcError.
  static std::shared_ptr<const TnzoExpression> Compile(
      const htString& Text, const std::function<bool(const htString&)>& IsBand = {});
  ~TnzoExpression();

  TnzoValue Evaluate(TnzoCalcContext& Context) const;
  // The value a total adds up for the current record (its argument).
  TnzoValue EvaluateArgument(const TnzoAggregateCall& Call, TnzoCalcContext& Context) const;
  const htString& Text() const { return FText; }
  // The totals it holds, the bare names it reads (variables) and the parameters Param('...')
  // names literally.
  const std::vector<std::unique_ptr<TnzoAggregateCall>>& Aggregates() const { return FAggregates; }
  const std::vector<htString>& Names() const { return FNames; }
  const std::vector<htString>& ParamNames() const { return FParams; }

  [[noreturn]] void Fail(const htString& Why) const;

 private:
  TnzoExpression() = default;
  friend class TExprParser;
  htString FText;
  std::unique_ptr<TExprNode> FRoot;
  std::vector<std::unique_ptr<TnzoAggregateCall>> FAggregates;
  std::vector<htString> FNames, FParams;
};

// What names in an expression refer to.
class TnzoCalcContext {
 public:
  virtual ~TnzoCalcContext() = default;
  // A variable by name (letter case ignored); false when there is none of that name.
  virtual bool GetVariable(const htString& Name, TnzoValue& Value) = 0;
  // A data set's field in the current record; false when there is no such data set or field.
  virtual bool GetField(const htString& DataSet, const htString& Field, TnzoValue& Value) = 0;
  // A parameter's value; false when it was not given.
  virtual bool GetParam(const htString& Name, TnzoValue& Value) { return false; }
  // The value of a total where it is printed now; raises EhtException when there is none.
  virtual TnzoValue GetAggregate(const TnzoAggregateCall& Call);
  virtual const TnzoFormatSettings& FormatSettings() { return DefaultFormatSettings(); }
};

// Evaluates Expr (raises EnzoCalcError).
TnzoValue nzoEvaluate(const htString& Expr, TnzoCalcContext& Context);

// The report variables of a run.
struct TnzoReportVariables {
  long double Now = 0;  // date and time the run started
  int Page = 0;         // page being prepared, from 1
  int TotalPages = 0;   // pages of the report (known in the final pass)
  int Line = 0;         // record number in the data band being printed, from 1 in each group
  bool TotalPagesAsked = false;  // an expression read TotalPages
};

// A report's expression context: its variables and the fields of its data sets (typed when
// the data set is a table data set, as text otherwise). Install makes the report's Calc use it.
class TnzoReportCalc : public TnzoCalcContext {
 public:
  explicit TnzoReportCalc(TnzoReport& Report) : FReport(Report) {}
  ~TnzoReportCalc() override;
  TnzoReportVariables Vars;
  // Parameters by name (letter case ignored): --param NAME=VALUE.
  std::map<htString, htString> Params;
  TnzoFormatSettings Format;
  // Template variables, totals and band names, answered by the runner.
  std::function<bool(const htString& Name, TnzoValue& Value)> OnVariable;
  std::function<TnzoValue(const TnzoAggregateCall& Call)> OnAggregate;
  std::function<bool(const htString& Name)> IsBand;

  bool GetVariable(const htString& Name, TnzoValue& Value) override;
  bool GetField(const htString& DataSet, const htString& Field, TnzoValue& Value) override;
  bool GetParam(const htString& Name, TnzoValue& Value) override;
  TnzoValue GetAggregate(const TnzoAggregateCall& Call) override;
  const TnzoFormatSettings& FormatSettings() override { return Format; }

  // The compiled form of Expr (kept for the next time).
  std::shared_ptr<const TnzoExpression> Compile(const htString& Expr);
  TnzoValue Evaluate(const htString& Expr);
  // The value of Expr as text; as HTML (values read from data escaped, see ValueToHtml).
  htString Calc(const htString& Expr);
  htString CalcHtml(const htString& Expr);
  // Sets the report's OnCalc and OnCalcHtml to this context (removed again on destruction).
  void Install();

 private:
  TnzoReport& FReport;
  bool FInstalled = false;
  std::unordered_map<htString, std::shared_ptr<const TnzoExpression>> FCache;
};

// The current date and time as a date value.
long double nzoNow();

}  // namespace pagivo
