#include "report_engine/report_runner.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <span>

#include "common/math.h"
#include "common/strings.h"

namespace pagivo {

void TnzoPreparedPage::DrawInto(TCanvas& Canvas, const TRect& Dest) const {
  for (const auto& item : Items)
    if (item) Canvas.StretchDraw(Dest, *item);
}

namespace {

// Room (half an inch) a page must have left for a split band to start on it.
constexpr long double kMinSplitRoom = 48;

// The object being worked on, for messages; it stays set while an error unwinds.
thread_local const TnzoView* CurrentObject = nullptr;

struct TCurrent {
  explicit TCurrent(const TnzoView* o) : Prev(CurrentObject), Unwinding(std::uncaught_exceptions()) {
    CurrentObject = o;
  }
  ~TCurrent() {
    if (std::uncaught_exceptions() == Unwinding) CurrentObject = Prev;
  }
  const TnzoView* Prev;
  int Unwinding;
};

// Sets a variable for a while.
template <class T>
struct TKeep {
  TKeep(T& v, T now) : V(v), Old(v) { v = now; }
  ~TKeep() { V = Old; }
  T& V;
  T Old;
};

bool IsDataBand(const TnzoBand& B) {
  return B.BandType == btMasterData || B.BandType == btDetailData;
}

// A band's name in messages: its type and data set, and its name when the template gave one.
htString BandLabel(const TnzoBand& B) {
  htString r = BandTypeName(B.BandType);
  if (!B.DataSetName.empty()) r += u" (" + B.DataSetName + u")";
  const htString type = BandTypeName(B.BandType);
  bool numbered = B.Name.size() > type.size() && htSameText(B.Name.substr(0, type.size()), type);
  for (size_t k = type.size(); numbered && k < B.Name.size(); ++k) numbered = IsDigit(B.Name[k]);
  if (!numbered) r += u" " + B.Name;
  return r;
}

bool SameValue(const TnzoValue& a, const TnzoValue& b) {
  if (a.Kind != b.Kind) return false;
  if (a.Kind == vkString) return a.Text == b.Text;
  return a.Number == b.Number;
}

// -1, 0, 1 as a total's Min and Max order values: numbers and dates by number, text by text.
int Order(const TnzoValue& a, const TnzoValue& b) {
  if (a.Kind == vkString || b.Kind == vkString) {
    const htString x = ValueToText(a), y = ValueToText(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
}

}  // namespace

// ---- totals --------------------------------------------------------------------------------

struct TnzoReportRunner::TAccumulator {
  const TnzoAggregateCall* Call = nullptr;
  std::shared_ptr<const TnzoExpression> Expr;
  const TnzoBand* Band = nullptr;       // the data band it adds up
  TScope Scope = scReport;
  const TnzoBand* ScopeBand = nullptr;  // the group header or master band of its scope
  bool Complete = false;                // printed in its scope's header: needs the whole span
  // The span so far, and the record being printed (counted once its band is placed).
  long double Sum = 0;
  int64_t Count = 0;
  TnzoValue Min, Max;
  bool HasPending = false;
  TnzoValue Pending;
  size_t Occurrence = 0;  // spans of the scope started before this one in the pass
  std::vector<TnzoValue> Finals, Known;  // values of finished spans: this pass, the last one

  void Clear() {
    Sum = 0;
    Count = 0;
    Min = Max = TnzoValue();
    HasPending = false;
  }
  void Add(const TnzoValue& v) {
    if (v.Kind == vkNull) return;
    ++Count;
    if (v.Kind != vkString) Sum += v.Number;
    if (Min.Kind == vkNull || Order(v, Min) < 0) Min = v;
    if (Max.Kind == vkNull || Order(v, Max) > 0) Max = v;
  }
  TnzoValue Value(bool WithPending) const {
    TAccumulator a = *this;
    a.Finals.clear();
    a.Known.clear();
    if (WithPending && HasPending) a.Add(Pending);
    switch (Call->Kind) {
      case akSum: return TnzoValue::Num(a.Sum);
      case akCount: return TnzoValue::Num(static_cast<long double>(a.Count));
      case akAvg:
        return a.Count ? TnzoValue::Num(a.Sum / static_cast<long double>(a.Count)) : TnzoValue();
      case akMin: return a.Min;
      case akMax: return a.Max;
    }
    return TnzoValue();
  }
  void Finish() {
    if (Finals.size() <= Occurrence) Finals.resize(Occurrence + 1);
    Finals[Occurrence] = Value(false);
  }
};

TnzoReportRunner::TnzoReportRunner(TnzoReportTemplate& Template)
    : FTemplate(Template), FCalc(std::make_unique<TnzoReportCalc>(Template.Report())) {
  FCalc->Vars.Now = nzoNow();
  FCalc->Install();
  if (!Template.Locale.empty()) FCalc->Format = TnzoFormatSettings::FromLocale(Template.Locale);
  FCalc->IsBand = [this](const htString& n) {
    const TnzoBand* b = FindBand(n);
    return b && IsDataBand(*b);
  };
  FCalc->OnAggregate = [this](const TnzoAggregateCall& c) { return AggregateValue(c); };
  FCalc->OnVariable = [this](const htString& n, TnzoValue& v) { return Variable(n, v); };
}

TnzoReportRunner::~TnzoReportRunner() = default;

const TnzoBand* TnzoReportRunner::FindBand(const htString& Name) const {
  for (const TnzoReportPage& P : FTemplate.Pages)
    for (const TnzoBand& B : P.Bands)
      if (htSameText(B.Name, Name)) return &B;
  return nullptr;
}

const TnzoDataSection* TnzoReportRunner::SectionOf(const TnzoReportPage& P,
                                                   const TnzoBand& B) const {
  const int k = static_cast<int>(&B - P.Bands.data());
  for (const TnzoDataSection& S : P.Sections) {
    std::vector<int> all = {S.Master};
    for (const auto* v : {&S.ColumnHeaders, &S.ColumnFooters, &S.NoData, &S.Groups,
                          &S.GroupFooters, &S.Details})
      all.insert(all.end(), v->begin(), v->end());
    if (std::find(all.begin(), all.end(), k) != all.end()) return &S;
  }
  return nullptr;
}

bool TnzoReportRunner::Variable(const htString& Name, TnzoValue& Value) {
  for (const TnzoVariableDef& v : FTemplate.Variables) {
    if (!htSameText(v.Name, Name)) continue;
    int& depth = FVariableDepth[htUpperCase(v.Name)];
    if (depth > 0) throw EnzoCalcError(u"variable '" + v.Name + u"' refers to itself");
    // Variables that read variables: a chain of hundreds is an error, not a deep recursion.
    if (FVariableNesting >= 100) throw EnzoCalcError(u"variables nested too deeply at '" + v.Name + u"'");
    ++depth;
    ++FVariableNesting;
    struct TDown {
      int& D;
      int& N;
      ~TDown() { --D, --N; }
    } down{depth, FVariableNesting};
    Value = FCalc->Compile(v.Expression)->Evaluate(*FCalc);
    return true;
  }
  return false;
}

// Finds the totals in an expression printed on band B (and in the variables it reads) and
// gives each an accumulator for that band.
void TnzoReportRunner::Register(const TnzoReportPage& P, const TnzoBand& B, const htString& Text,
                                std::vector<htString>& Stack, int Line, const htString& Where) {
  std::shared_ptr<const TnzoExpression> e;
  try {
    e = FCalc->Compile(Text);
  } catch (const EnzoCalcError&) {
    return;  // reported where it is evaluated, with its page and object
  }
  FPinned.push_back(e);
  auto Error = [&](const htString& why) -> void {
    throw EnzoTemplateError(Utf8ToHt(FTemplate.Where(Line)) + Where + why);
  };
  for (const htString& n : e->Names()) {
    if (htSameText(n, u"TotalPages")) FNeedsTwoPasses = true;
    if (Stack.size() >= 100) break;  // evaluating it reports the nesting
    for (const TnzoVariableDef& v : FTemplate.Variables)
      if (htSameText(v.Name, n) &&
          std::find_if(Stack.begin(), Stack.end(), [&](const htString& s) { return htSameText(s, n); }) ==
              Stack.end()) {
        Stack.push_back(n);
        Register(P, B, v.Expression, Stack, Line, Where);
        Stack.pop_back();
      }
  }
  const TnzoDataSection* S = SectionOf(P, B);
  for (const auto& call : e->Aggregates()) {
    if (FAccByCall.count({call.get(), &B})) continue;
    auto a = std::make_unique<TAccumulator>();
    a->Call = call.get();
    a->Expr = e;
    // The data band: named, or the one the band belongs to, or the page's first.
    if (!call->Band.empty()) {
      a->Band = FindBand(call->Band);
      if (!a->Band || !IsDataBand(*a->Band))
        Error(u"total " + call->Text + u" names no data band ('" + call->Band + u"')");
    } else if (IsDataBand(B)) {
      a->Band = &B;
    } else if (S) {
      a->Band = &P.Bands[size_t(S->Master)];
    } else if (!P.Sections.empty()) {
      a->Band = &P.Bands[size_t(P.Sections.front().Master)];
    } else {
      Error(u"total " + call->Text + u" has no data band to add up on its page");
    }
    // The innermost group around band B.
    const TnzoBand* group = nullptr;
    if (S) {
      const int k = static_cast<int>(&B - P.Bands.data());
      for (size_t g = 0; g < S->Groups.size(); ++g)
        if (S->Groups[g] == k || S->GroupFooters[g] == k) group = &P.Bands[size_t(S->Groups[g])];
      if (!group && !S->Groups.empty() && (IsDataBand(B)))
        group = &P.Bands[size_t(S->Groups.back())];
    }
    const htString reset = htLowerCase(call->Reset);
    if (reset == u"report") {
      a->Scope = scReport;
    } else if (reset == u"page") {
      a->Scope = scPage;
    } else if (reset == u"group") {
      if (!group) Error(u"total " + call->Text + u": band " + B.Name + u" lies in no group");
      a->Scope = scGroup;
      a->ScopeBand = group;
    } else if (!reset.empty()) {
      a->ScopeBand = FindBand(call->Reset);
      if (!a->ScopeBand || a->ScopeBand->BandType != btGroupHeader)
        Error(u"total " + call->Text + u": no GroupHeader band '" + call->Reset + u"'");
      a->Scope = scGroup;
    } else if (B.BandType == btGroupHeader || B.BandType == btGroupFooter) {
      a->Scope = scGroup;
      a->ScopeBand = group;
    } else if (B.BandType == btPageHeader || B.BandType == btPageFooter) {
      a->Scope = scPage;
    } else if (IsDataBand(B) && a->Band != &B) {
      // A total of the detail records under each record of this band.
      a->Scope = scMaster;
      a->ScopeBand = &B;
    } else {
      a->Scope = scReport;
    }
    a->Complete = (a->Scope == scReport && B.BandType == btReportTitle) ||
                  (a->Scope == scPage && B.BandType == btPageHeader) ||
                  ((a->Scope == scGroup || a->Scope == scMaster) && a->ScopeBand == &B);
    if (a->Complete) FNeedsTwoPasses = true;
    FAccByCall[{call.get(), &B}] = a.get();
    FAccByDataBand[a->Band].push_back(a.get());
    FAccs.push_back(std::move(a));
  }
}

void TnzoReportRunner::Setup() {
  if (FSetUp) return;
  FSetUp = true;
  for (const TnzoReportPage& P : FTemplate.Pages)
    for (const TnzoBand& B : P.Bands) {
      std::vector<htString> stack;
      const htString where = u"band " + B.Name + u": ";
      if (!htTrim(B.Visible).empty()) Register(P, B, B.Visible, stack, B.Line, where);
      for (size_t k = 0; k < B.Objects.size(); ++k) {
        const htString ow = where + u"object " + B.Objects[k]->Name() + u": ";
        const int line = k < B.ObjectLines.size() ? B.ObjectLines[k] : B.Line;
        if (k < B.ObjectVisible.size() && !htTrim(B.ObjectVisible[k]).empty())
          Register(P, B, B.ObjectVisible[k], stack, line, ow);
        if (k < B.ObjectExpressions.size())
          for (const htString& e : B.ObjectExpressions[k]) Register(P, B, e, stack, line, ow);
      }
    }
  if (!FTemplate.Scripts.empty()) FScript = MakeReportScript(FTemplate, *FCalc);
}

void TnzoReportRunner::ResetScope(TScope Scope, const TnzoBand* Band) {
  for (auto& a : FAccs) {
    if (a->Scope != Scope || (Band && a->ScopeBand != Band)) continue;
    // The record waiting to be placed belongs to the new span.
    const bool pending = a->HasPending;
    const TnzoValue p = a->Pending;
    a->Finish();
    ++a->Occurrence;
    a->Clear();
    a->HasPending = pending;
    a->Pending = p;
  }
}

void TnzoReportRunner::Accumulate(const TnzoBand& D) {
  auto it = FAccByDataBand.find(&D);
  if (it == FAccByDataBand.end()) return;
  for (TAccumulator* a : it->second) {
    a->Pending = a->Expr->EvaluateArgument(*a->Call, *FCalc);
    a->HasPending = true;
  }
}

void TnzoReportRunner::Commit(const TnzoBand& D) {
  auto it = FAccByDataBand.find(&D);
  if (it == FAccByDataBand.end()) return;
  for (TAccumulator* a : it->second)
    if (a->HasPending) {
      a->HasPending = false;
      a->Add(a->Pending);
    }
}

TnzoValue TnzoReportRunner::AggregateValue(const TnzoAggregateCall& Call) {
  auto it = FAccByCall.find({&Call, FCurrentBand});
  if (it == FAccByCall.end())
    throw EhtException(u"the total " + Call.Text +
                       u" is not in the template's text here (totals in data are not counted)");
  const TAccumulator& a = *it->second;
  if (a.Complete && a.Occurrence < a.Known.size()) return a.Known[a.Occurrence];
  return a.Value(!FHidePending);
}

// ---- the passes ----------------------------------------------------------------------------

void TnzoReportRunner::Run() {
  Setup();
  // Parameters the template gives a default and the caller does not.
  for (const TnzoParameterDef& p : FTemplate.Parameters) {
    bool given = false;
    for (auto& [k, v] : FCalc->Params) given = given || htSameText(k, p.Name);
    if (!given && p.HasDefault) FCalc->Params[p.Name] = p.Default;
  }
  FCalc->Vars.TotalPages = 0;
  FCalc->Vars.TotalPagesAsked = false;
  for (auto& a : FAccs) a->Known.clear();
  FPasses = 0;
  FSent = 0;
  auto Pass = [&](bool drawing) {
    FDrawing = drawing;
    FStreaming = drawing && Sink;
    RunPass();
    ++FPasses;
    for (auto& a : FAccs) a->Known = a->Finals;
    FStreaming = false;
  };
  if (FNeedsTwoPasses) {
    Pass(false);
    FCalc->Vars.TotalPages = static_cast<int>(Pages.size());
    Pass(true);
    return;
  }
  Pass(true);
  if (FCalc->Vars.TotalPagesAsked) {
    // An object's data showed TotalPages: run again with the count now known (with a sink,
    // the pass stopped drawing there and the pages before are the sink's already).
    FCalc->Vars.TotalPages = static_cast<int>(Pages.size());
    Pass(true);
  }
}

// The page loop: every template page with its title, data sections and summary.
void TnzoReportRunner::RunPass() {
  Pages.clear();
  FFlushed = 0;
  FHoldFrom = std::numeric_limits<int>::max();
  FCurrentPage = -1;
  FPass++;
  FKeyIndex.clear();
  FLastPrinted.clear();
  for (auto& a : FAccs) {
    a->Clear();
    a->Occurrence = 0;
    a->Finals.clear();
  }
  for (const TnzoReportPage& P : FTemplate.Pages) {
    if (BodyBottom(P) - BodyTop(P) < 1)
      throw EnzoReportError(u"the page headers and footers leave no room for other bands");
    FPage = &P;
    FActiveSection = nullptr;
    FOpenGroups.clear();
    if (FScript && &P == &FTemplate.Pages.front()) FScript->StartReport();
    StartPage();
    for (const TnzoBand& B : P.Bands)
      if (B.BandType == btReportTitle) PrintBand(B);
    for (const TnzoDataSection& S : P.Sections) RunSection(S);
    for (const TnzoBand& B : P.Bands)
      if (B.BandType == btReportSummary) PrintBand(B);
    EndPage();
  }
  Flush(static_cast<int>(Pages.size()));
  for (auto& a : FAccs) a->Finish();
}

void TnzoReportRunner::RunSection(const TnzoDataSection& S) {
  const TnzoReportPage& P = *FPage;
  const TnzoBand& M = P.Bands[size_t(S.Master)];
  TnzoTableDataSet* ds = FTemplate.DataSet(M.DataSetName);
  if (!ds)
    throw EnzoReportError(u"band " + BandLabel(M) + u": data set '" + M.DataSetName + u"' is not open");
  const int count = ds->RecordCount();
  if (count == 0) {
    for (int k : S.NoData) PrintBand(P.Bands[size_t(k)]);
    return;
  }
  for (int k : S.ColumnHeaders) PrintBand(P.Bands[size_t(k)]);
  FActiveSection = &S;
  FOpenGroups.clear();
  const size_t levels = S.Groups.size();
  auto Conditions = [&](int rec, std::vector<TnzoValue>& out) {
    ds->SetRecNo(rec);
    out.resize(levels);
    for (size_t l = 0; l < levels; ++l) {
      const TnzoBand& G = P.Bands[size_t(S.Groups[l])];
      TKeep<const TnzoBand*> band(FCurrentBand, &G);
      try {
        out[l] = FCalc->Evaluate(G.Condition);
      } catch (const EnzoReportError&) {
        throw;
      } catch (const Exception& e) {
        Fail(G, nullptr, e);
      }
    }
  };
  auto FirstChange = [&](const std::vector<TnzoValue>& a, const std::vector<TnzoValue>& b) {
    for (size_t l = 0; l < levels; ++l)
      if (!SameValue(a[l], b[l])) return l;
    return levels;
  };
  std::vector<TnzoValue> prev, cur, next;
  FCalc->Vars.Line = 0;
  Conditions(0, cur);
  for (int i = 0; i < count; ++i) {
    const size_t starts = i == 0 ? 0 : FirstChange(prev, cur);
    ds->SetRecNo(i);
    if (starts < levels && FCurY > FBodyStart) {
      // Group headers stay with their first record: no header alone at the foot of a page.
      long double h = MeasureBand(M);
      for (size_t l = starts; l < levels; ++l) h += MeasureBand(P.Bands[size_t(S.Groups[l])]);
      ds->SetRecNo(i);
      if (FCurY + h > BodyBottom(P) && h <= BodyBottom(P) - FBodyStart) NewPage();
    }
    for (size_t l = starts; l < levels; ++l) StartGroup(S, l, i);
    ds->SetRecNo(i);
    ++FCalc->Vars.Line;
    PrintRecord(S, M);
    size_t ends = 0;
    if (i + 1 < count) {
      Conditions(i + 1, next);
      ends = FirstChange(cur, next);
    }
    ds->SetRecNo(i);
    for (size_t l = levels; l-- > ends;) EndGroup(S, l);
    prev = std::move(cur);
    cur = std::move(next);
    next.clear();
  }
  // The last record stays readable for the bands after the section.
  ds->SetRecNo(count - 1);
  for (int k : S.ColumnFooters) PrintBand(P.Bands[size_t(k)]);
  FActiveSection = nullptr;
  FOpenGroups.clear();
}

void TnzoReportRunner::StartGroup(const TnzoDataSection& S, size_t Level, int Record) {
  const TnzoBand& G = FPage->Bands[size_t(S.Groups[Level])];
  ResetScope(scGroup, &G);
  FCalc->Vars.Line = 0;
  const bool atTop = FCurY <= FBodyStart;
  if (G.NewPage && Record > 0 && !atTop) {
    NewPage();
  } else if (G.KeepTogether && !atTop) {
    // The whole group on one page when it fits on one and not in the room left.
    const long double h = MeasureGroup(S, Level, Record);
    FTemplate.DataSet(FPage->Bands[size_t(S.Master)].DataSetName)->SetRecNo(Record);
    if (FCurY + h > BodyBottom(*FPage) && h <= BodyBottom(*FPage) - FBodyStart) NewPage();
  }
  PrintBand(G);
  FOpenGroups.push_back(Level);
}

void TnzoReportRunner::EndGroup(const TnzoDataSection& S, size_t Level) {
  const int f = S.GroupFooters[Level];
  if (f >= 0) PrintBand(FPage->Bands[size_t(f)]);
  if (!FOpenGroups.empty()) FOpenGroups.pop_back();
}

void TnzoReportRunner::PrintRecord(const TnzoDataSection& S, const TnzoBand& D) {
  if (!BandVisible(D)) return;
  ResetScope(scMaster, &D);
  {
    TKeep<const TnzoBand*> band(FCurrentBand, &D);
    try {
      Accumulate(D);
    } catch (const EnzoReportError&) {
      throw;
    } catch (const Exception& e) {
      Fail(D, nullptr, e);
    }
  }
  PrintShown(D);
  Commit(D);
  if (TnzoTableDataSet* ds = FTemplate.DataSet(D.DataSetName))
    FLastPrinted[&D] = {ds->RecNo(), FCalc->Vars.Line};
  PrintDetails(S, D);
}

std::vector<int> TnzoReportRunner::DetailRows(const TnzoBand& X, const TnzoBand& Master) {
  TnzoTableDataSet* dd = FTemplate.DataSet(X.DataSetName);
  TnzoTableDataSet* md = FTemplate.DataSet(Master.DataSetName);
  std::vector<int> rows;
  // A JSON set read from a field holds the current master record's document: all its
  // records belong to that record (keys or a filter may still pick among them).
  if (FTemplate.RefreshFromField(dd)) {
    FKeyIndex.erase(&X);
    if (X.Keys.empty() && htTrim(X.Filter).empty()) {
      for (int r = 0; r < dd->RecordCount(); ++r) rows.push_back(r);
      return rows;
    }
  }
  auto KeyOf = [](TnzoTableDataSet* ds, const std::vector<htString>& fields, bool& null) {
    htString k;
    null = false;
    for (const htString& f : fields) {
      const TnzoValue v = ds->GetValue(f);
      null = null || v.Kind == vkNull;
      k += ValueToText(v);
      k.push_back(u'\x1F');
    }
    return k;
  };
  if (!X.Keys.empty()) {
    std::vector<htString> df, mf;
    for (auto& [d, m] : X.Keys) {
      df.push_back(d);
      mf.push_back(m);
    }
    auto it = FKeyIndex.find(&X);
    if (it == FKeyIndex.end()) {
      // One index per detail band and pass: linking costs the records, not their product.
      std::multimap<htString, int> index;
      const int saved = dd->RecNo();
      for (int r = 0; r < dd->RecordCount(); ++r) {
        dd->SetRecNo(r);
        bool null;
        htString k = KeyOf(dd, df, null);
        if (!null) index.emplace(std::move(k), r);
      }
      dd->SetRecNo(saved);
      it = FKeyIndex.emplace(&X, std::move(index)).first;
    }
    bool null;
    const htString k = KeyOf(md, mf, null);
    if (null) return rows;
    auto range = it->second.equal_range(k);
    for (auto r = range.first; r != range.second; ++r) rows.push_back(r->second);
    return rows;
  }
  TKeep<const TnzoBand*> band(FCurrentBand, &X);
  for (int r = 0; r < dd->RecordCount(); ++r) {
    dd->SetRecNo(r);
    try {
      if (Shown(X.Filter)) rows.push_back(r);
    } catch (const EnzoReportError&) {
      throw;
    } catch (const Exception& e) {
      Fail(X, nullptr, e);
    }
  }
  return rows;
}

void TnzoReportRunner::PrintDetails(const TnzoDataSection& S, const TnzoBand& Master) {
  for (int k : S.Details) {
    const TnzoBand& X = FPage->Bands[size_t(k)];
    if (!htSameText(X.Master, Master.Name)) continue;
    TnzoTableDataSet* dd = FTemplate.DataSet(X.DataSetName);
    const std::vector<int> rows = DetailRows(X, Master);
    TKeep<int> line(FCalc->Vars.Line, 0);
    for (int r : rows) {
      dd->SetRecNo(r);
      ++FCalc->Vars.Line;
      PrintRecord(S, X);
    }
  }
}

long double TnzoReportRunner::MeasureBand(const TnzoBand& B) {
  if (!BandVisible(B)) return 0;
  TKeep<const TnzoBand*> band(FCurrentBand, &B);
  TBandRun R;
  R.B = &B;
  CurrentObject = nullptr;
  try {
    Prepare(R);
    const long double h = Measure(R);
    Finish(R);
    return h;
  } catch (const EnzoReportError&) {
    throw;
  } catch (const Exception& e) {
    Fail(B, CurrentObject, e);
  }
}

long double TnzoReportRunner::MeasureDetails(const TnzoDataSection& S, const TnzoBand& Master) {
  long double h = 0;
  for (int k : S.Details) {
    const TnzoBand& X = FPage->Bands[size_t(k)];
    if (!htSameText(X.Master, Master.Name)) continue;
    TnzoTableDataSet* dd = FTemplate.DataSet(X.DataSetName);
    for (int dr : DetailRows(X, Master)) {
      dd->SetRecNo(dr);
      h += MeasureBand(X) + MeasureDetails(S, X);
    }
  }
  return h;
}

long double TnzoReportRunner::MeasureGroup(const TnzoDataSection& S, size_t Level, int Record) {
  const TnzoReportPage& P = *FPage;
  const TnzoBand& M = P.Bands[size_t(S.Master)];
  TnzoTableDataSet* ds = FTemplate.DataSet(M.DataSetName);
  auto Cond = [&](size_t l) {
    const TnzoBand& G = P.Bands[size_t(S.Groups[l])];
    TKeep<const TnzoBand*> band(FCurrentBand, &G);
    return FCalc->Evaluate(G.Condition);
  };
  ds->SetRecNo(Record);
  std::vector<TnzoValue> first(S.Groups.size()), last(S.Groups.size());
  for (size_t l = 0; l <= Level; ++l) first[l] = Cond(l);
  long double h = 0;
  for (int r = Record; r < ds->RecordCount(); ++r) {
    ds->SetRecNo(r);
    bool same = true;
    for (size_t l = 0; l <= Level && same; ++l) same = SameValue(Cond(l), first[l]);
    if (!same) break;
    // Inner groups start where their condition changes.
    for (size_t l = Level; l < S.Groups.size(); ++l) {
      const TnzoValue v = Cond(l);
      if (r == Record || !SameValue(v, last[l])) {
        if (r != Record && l > Level && S.GroupFooters[l] >= 0)
          h += MeasureBand(P.Bands[size_t(S.GroupFooters[l])]);
        h += MeasureBand(P.Bands[size_t(S.Groups[l])]);
      }
      last[l] = v;
    }
    ds->SetRecNo(r);
    h += MeasureBand(M) + MeasureDetails(S, M);
  }
  for (size_t l = S.Groups.size(); l-- > Level;)
    if (S.GroupFooters[l] >= 0) h += MeasureBand(P.Bands[size_t(S.GroupFooters[l])]);
  return h;
}

// ---- pages ---------------------------------------------------------------------------------

long double TnzoReportRunner::BodyTop(const TnzoReportPage& P) const {
  long double y = P.TopMargin;
  for (const TnzoBand& b : P.Bands)
    if (b.BandType == btPageHeader) y += b.Height;
  return y;
}

long double TnzoReportRunner::BodyBottom(const TnzoReportPage& P) const {
  long double y = P.Height - P.BottomMargin;
  for (const TnzoBand& b : P.Bands)
    if (b.BandType == btPageFooter) y -= b.Height;
  return y;
}

void TnzoReportRunner::StartPage() {
  const TnzoReportPage& P = *FPage;
  TnzoPreparedPage page;
  page.Width = static_cast<int>(Round(P.Width));
  page.Height = static_cast<int>(Round(P.Height));
  Pages.push_back(std::move(page));
  FCurrentPage = static_cast<int>(Pages.size()) - 1;
  Flush(FCurrentPage);
  FCalc->Vars.Page = FCurrentPage + 1;
  if (OnProgress) OnProgress(static_cast<int>(Pages.size()));
  ResetScope(scPage, nullptr);
  TKeep<bool> start(FInPageStart, true);
  long double y = P.TopMargin;
  for (const TnzoBand& B : P.Bands)
    if (B.BandType == btPageHeader) {
      DrawFixedBand(B, y);
      y += B.Height;
    }
  FCurY = BodyTop(P);
  // What continues from the page before: the column headers and the groups that reprint.
  if (FActiveSection) {
    for (int k : FActiveSection->ColumnHeaders) PrintBand(P.Bands[size_t(k)]);
    for (size_t l : FOpenGroups) {
      const TnzoBand& G = P.Bands[size_t(FActiveSection->Groups[l])];
      if (G.Reprint) PrintBand(G);
    }
  }
  FBodyStart = FCurY;
}

void TnzoReportRunner::EndPage() {
  const TnzoReportPage& P = *FPage;
  long double y = BodyBottom(P);
  for (const TnzoBand& B : P.Bands)
    if (B.BandType == btPageFooter) {
      DrawFixedBand(B, y);
      y += B.Height;
    }
  if (FScript) FScript->EndPage(FCurrentPage + 1);
}

void TnzoReportRunner::NewPage() {
  // The record being placed belongs to the next page: the footer and the headers do not
  // count it, and the footer reads the last record the page shows.
  TKeep<bool> hide(FHidePending, true);
  {
    struct TBack {
      TnzoTableDataSet* Ds;
      int Rec;
    };
    std::vector<TBack> back;
    const int line = FCalc->Vars.Line;
    const TnzoBand* bands[] = {
        FActiveSection ? &FPage->Bands[size_t(FActiveSection->Master)] : nullptr,
        FCurrentBand && IsDataBand(*FCurrentBand) ? FCurrentBand : nullptr};
    for (const TnzoBand* b : bands) {
      auto last = b ? FLastPrinted.find(b) : FLastPrinted.end();
      TnzoTableDataSet* ds = last != FLastPrinted.end() ? FTemplate.DataSet(b->DataSetName) : nullptr;
      if (!ds) continue;
      back.push_back({ds, ds->RecNo()});
      ds->SetRecNo(last->second.first);
      FCalc->Vars.Line = last->second.second;
    }
    EndPage();
    for (auto k = back.rbegin(); k != back.rend(); ++k) k->Ds->SetRecNo(k->Rec);
    FCalc->Vars.Line = line;
  }
  StartPage();
}

// Once an object read TotalPages in the first pass, the page count is needed and not known:
// what has been sent stays sent (no object on it read the count, and no later band can change
// it), the rest of this pass only measures, and the next one prints.
void TnzoReportRunner::StopIfCountAsked() {
  if (!FStreaming || FPasses > 0 || !FCalc->Vars.TotalPagesAsked) return;
  FStreaming = false;
  FDrawing = false;
}

// Hands the pages before UpTo that no split band holds to the sink and frees their drawings.
void TnzoReportRunner::Flush(int UpTo) {
  StopIfCountAsked();
  if (!FStreaming) return;
  for (UpTo = std::min(UpTo, FHoldFrom); FFlushed < UpTo; ++FFlushed) {
    TnzoPreparedPage& page = Pages[size_t(FFlushed)];
    if (FFlushed >= FSent) {
      Sink->Page(page);
      FSent = FFlushed + 1;
    }
    std::vector<std::shared_ptr<TMetafile>>().swap(page.Items);
  }
}

void TnzoReportRunner::DrawFixedBand(const TnzoBand& B, long double Y) {
  if (!BandVisible(B)) return;
  TKeep<const TnzoBand*> band(FCurrentBand, &B);
  TBandRun R;
  R.B = &B;
  CurrentObject = nullptr;
  try {
    Prepare(R);
    DrawObjects(R.Objects, FCurrentPage, FPage->LeftMargin, Y);
    Finish(R);
  } catch (const EnzoReportError&) {
    throw;
  } catch (const Exception& e) {
    Fail(B, CurrentObject, e);
  }
}

// ---- bands ---------------------------------------------------------------------------------

void TnzoReportRunner::Fail(const TnzoBand& B, const TnzoView* O, const Exception& e) {
  htString where = u"Page " + IntToStr(FCurrentPage + 1) + u", band " + BandLabel(B);
  if (O) where += u", object " + O->Name();
  throw EnzoReportError(where + u": " + e.Message());
}

bool TnzoReportRunner::Shown(const htString& VisibleExpr) {
  if (htTrim(VisibleExpr).empty()) return true;
  const TnzoValue v = FCalc->Evaluate(VisibleExpr);
  if (v.Kind == vkNull) return false;
  if (v.Kind == vkString)
    return !(v.Text.empty() || htSameText(v.Text, u"false") || v.Text == u"0");
  return v.Number != 0;
}

bool TnzoReportRunner::BandVisible(const TnzoBand& B) {
  TKeep<const TnzoBand*> band(FCurrentBand, &B);
  try {
    return Shown(B.Visible);
  } catch (const EnzoReportError&) {
    throw;
  } catch (const Exception& e) {
    Fail(B, nullptr, e);
  }
}

void TnzoReportRunner::Prepare(TBandRun& R) {
  const TnzoBand& B = *R.B;
  R.Objects.clear();
  R.Saved.clear();
  for (size_t k = 0; k < B.Objects.size(); ++k) {
    TnzoView* o = B.Objects[k];
    TCurrent c(o);
    if (k < B.ObjectVisible.size() && !Shown(B.ObjectVisible[k])) continue;
    R.Objects.push_back(o);
    R.Saved.push_back({o->Left, o->Top, o->Width, o->Height});
  }
  for (TnzoView* o : R.Objects) {
    TCurrent c(o);
    if (FScript) FScript->BeforePrint(o);
    o->BeforePrint();
    o->GetData();
  }
  if (FScript) FScript->AfterData(B.Name, BandTypeName(B.BandType));
}

long double TnzoReportRunner::Measure(TBandRun& R) {
  const TnzoBand& B = *R.B;
  // Stretchable objects grow to their content; an object that lies below a grown one (its
  // top at or under that one's template bottom) moves down by the growth.
  struct TItem {
    TnzoView* O;
    long double Top, Bottom, Growth;
  };
  std::vector<TItem> items;
  for (TnzoView* o : R.Objects) items.push_back({o, o->Top, o->Top + o->Height, 0});
  std::stable_sort(items.begin(), items.end(),
                   [](const TItem& a, const TItem& b) { return a.Top < b.Top; });
  long double bh = B.Height;
  for (size_t k = 0; k < items.size(); ++k) {
    TnzoView* o = items[k].O;
    TCurrent c(o);
    long double shift = 0;
    for (size_t m = 0; m < k; ++m)
      if (items[m].Bottom <= items[k].Top) shift = std::max(shift, items[m].Growth);
    o->Top += shift;
    if (B.Stretch)
      if (auto* s = dynamic_cast<TnzoStretcheable*>(o)) {
        const long double need = s->CalcHeight() + s->PartPadding();
        if (need > o->Height) {
          items[k].Growth = need - o->Height;
          o->Height = need;
        }
      }
    items[k].Growth += shift;
    bh = std::max(bh, o->Top + o->Height);
  }
  return bh;
}

void TnzoReportRunner::Finish(TBandRun& R) {
  for (size_t k = 0; k < R.Objects.size(); ++k) {
    TnzoView* o = R.Objects[k];
    TCurrent c(o);
    o->AfterPrint();
    o->Left = R.Saved[k].Left;
    o->Top = R.Saved[k].Top;
    o->Width = R.Saved[k].Width;
    o->Height = R.Saved[k].Height;
  }
}

void TnzoReportRunner::PrintBand(const TnzoBand& B) {
  if (BandVisible(B)) PrintShown(B);
}

void TnzoReportRunner::PrintShown(const TnzoBand& B) {
  const TnzoReportPage& P = *FPage;
  TKeep<const TnzoBand*> band(FCurrentBand, &B);
  TBandRun R;
  R.B = &B;
  CurrentObject = nullptr;
  try {
    Prepare(R);
    long double bh = Measure(R);
    const long double full = BodyBottom(P) - BodyTop(P);
    if (bh > full && !B.Stretch)
      throw EhtException(u"the band is taller than the page (" + IntToStr(int64_t(bh)) + u" > " +
                         IntToStr(int64_t(full)) + u"): its lower objects would be lost");
    // A band that is split starts on this page only when the room left can take a few
    // lines; in a sliver of room a piece could only be cut through its first line.
    const bool sliver = BodyBottom(P) - FCurY < kMinSplitRoom;
    if (FCurY + bh > BodyBottom(P) && FCurY > FBodyStart && !FInPageStart &&
        (bh <= full || sliver)) {
      // Keep the band whole on the next page; its expressions see that page.
      Finish(R);
      NewPage();
      Prepare(R);
      bh = Measure(R);
    }
    if (FCurY + bh <= BodyBottom(P)) {
      DrawObjects(R.Objects, FCurrentPage, P.LeftMargin, FCurY);
      FCurY = FCurY + bh;
    } else if (FInPageStart) {
      throw EhtException(u"the bands repeated at the top of a page leave no room on it");
    } else {
      SplitBand(R);
    }
    Finish(R);
  } catch (const EnzoReportError&) {
    throw;
  } catch (const Exception& e) {
    Fail(B, CurrentObject, e);
  }
}

void TnzoReportRunner::SplitBand(TBandRun& R) {
  const TnzoReportPage& P = *FPage;
  const std::vector<TGeometry>& saved = R.Saved;
  const std::vector<TnzoView*>& objects = R.Objects;
  // Where an object ends: the page and the y on it.
  struct TEnd {
    int Page;
    long double Y;
    bool After(const TEnd& o) const { return Page != o.Page ? Page > o.Page : Y > o.Y; }
  };
  const int startPage = FCurrentPage;
  const long double y0 = FCurY;
  // Pages a later object of the band may still go back to stay open until it is placed.
  const int holdBefore = FHoldFrom;
  FHoldFrom = std::min(FHoldFrom, startPage);
  TEnd last{startPage, y0};
  // The objects in the order of their template tops. One that lies below others (its
  // template top at or under their template bottoms) starts the same distance below the
  // latest place where one of them ended, which after a split is on a later page.
  std::vector<size_t> order(objects.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return saved[a].Top < saved[b].Top; });
  std::vector<TEnd> ends(objects.size(), TEnd{startPage, y0});
  std::vector<size_t> placed;
  auto StartOf = [&](size_t k) {
    TEnd at{startPage, y0 + saved[k].Top};
    for (size_t m : placed) {
      const long double bottom = saved[m].Top + saved[m].Height;
      if (bottom > saved[k].Top) continue;
      const TEnd e{ends[m].Page, ends[m].Y + (saved[k].Top - bottom)};
      if (e.After(at)) at = e;
    }
    return at;
  };
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t k = order[i];
    TnzoView* o = objects[k];
    TCurrent c(o);
    TEnd at = StartOf(k);
    // The objects still to come start no earlier than they would after those placed so far
    // (placing more only moves them down): the pages before stay open no longer.
    int open = holdBefore;
    for (size_t j = i + 1; j < order.size(); ++j) open = std::min(open, StartOf(order[j]).Page);
    placed.push_back(k);
    FHoldFrom = std::min(open, at.Page);
    while (at.Page >= static_cast<int>(Pages.size())) NewPage();
    auto* s = dynamic_cast<TnzoStretcheable*>(o);
    const bool fits = at.Y + o->Height <= BodyBottom(P);
    // A stretchable object that does not fit is split from here, unless only a sliver of
    // the page is left; anything else that does not fit starts the next page.
    const bool split = s && !fits && BodyBottom(P) - at.Y >= kMinSplitRoom;
    if (!fits && !split && at.Y > BodyTop(P)) at = TEnd{at.Page + 1, BodyTop(P)};
    while (at.Page >= static_cast<int>(Pages.size())) NewPage();
    if (!s && o->Height > BodyBottom(P) - BodyTop(P))
      throw EhtException(u"the object is taller than the page (" + IntToStr(int64_t(o->Height)) +
                         u" > " + IntToStr(int64_t(BodyBottom(P) - BodyTop(P))) + u")");
    if (!split && (!s || at.Y + o->Height <= BodyBottom(P))) {
      DrawObject(*o, at.Page, P.LeftMargin, at.Y - o->Top);
      ends[k] = TEnd{at.Page, std::min(at.Y + o->Height, BodyBottom(P))};
      if (ends[k].After(last)) last = ends[k];
      continue;
    }
    s->StartParts(s->CalcHeight());
    s->InitPart();
    int page = at.Page;
    long double top = at.Y;
    TEnd end = at;
    for (int pieces = 0;; ++pieces) {
      if (pieces >= MaxPieces) throw EhtException(u"too many pieces");
      FHoldFrom = std::min(open, page);
      while (page >= static_cast<int>(Pages.size())) NewPage();
      const long double box = BodyBottom(P) - top;
      s->Height = box;
      const long double freeSpace = s->DrawPart();
      const long double used = box - freeSpace;
      const bool more = s->HasNextDataPart(freeSpace);
      if (used > 0) {
        if (OnPiece && FDrawing) OnPiece(*s, page);
        s->Height = std::min(used + s->PartPadding(), box);
        DrawObject(*s, page, P.LeftMargin, top - o->Top);
        end = TEnd{page, top + s->Height};
      } else if (top <= BodyTop(P) && more) {
        throw EhtException(u"the object does not fit on a page");
      }
      if (!more) break;
      ++page;
      top = BodyTop(P);
    }
    ends[k] = end;
    if (end.After(last)) last = end;
  }
  while (last.Page >= static_cast<int>(Pages.size())) NewPage();
  FCurrentPage = last.Page;
  FCalc->Vars.Page = last.Page + 1;
  FCurY = last.Y;
  FHoldFrom = holdBefore;
  Flush(FCurrentPage);
}

void TnzoReportRunner::DrawObject(TnzoView& O, int Page, long double OffsetX,
                                  long double OffsetY) {
  TnzoView* one[] = {&O};
  DrawObjects(one, Page, OffsetX, OffsetY);
}

void TnzoReportRunner::DrawObjects(std::span<TnzoView* const> Objects, int Page,
                                   long double OffsetX, long double OffsetY) {
  StopIfCountAsked();
  if (!FDrawing || Objects.empty()) return;  // a pass that only measures
  TnzoPreparedPage& page = Pages[Page];
  // What the objects show of the page number is the page they are drawn on, also when a split
  // band has already started later pages.
  TKeep<int> now(FCalc->Vars.Page, Page + 1);
  // One recording for the objects of a band drawn together: a recording each costs time and
  // memory on pages of many small objects.
  auto mf = std::make_shared<TMetafile>();
  mf->SetSize(page.Width, page.Height);
  {
    TMetafileCanvas c(*mf);
    for (TnzoView* o : Objects) {
      TCurrent cur(o);
      o->Draw(c, 1, 1, OffsetX, OffsetY);
    }
    c.Close();
  }
  if (OnDraw) OnDraw(Page, Objects, OffsetX, OffsetY);
  page.Items.push_back(std::move(mf));
}

}  // namespace pagivo
