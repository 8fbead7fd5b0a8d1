// Damaged CSV files, templates and expressions end in the named errors, never in a crash or
// another kind of exception.
#include <gtest/gtest.h>

#include <random>

#include "common/strings.h"
#include "report_engine/datasets.h"
#include "report_engine/report_calc.h"
#include "report_engine/report_template.h"
#include "report_engine/text_view.h"

using namespace pagivo;

namespace {

// Variants of Seed with bytes replaced, deleted, doubled or cut off.
std::vector<std::string> Mutations(const std::string& seed, int count) {
  // The generator starts from a fixed seed and std::mt19937 yields the same numbers on every
  // platform, so a failing variant comes back on the next run.
  std::mt19937 rng(12345);
  // Characters that carry meaning in CSV, expressions or XML, plus two bytes that are not valid
  // UTF-8 on their own.
  const std::string alphabet = "\"',;[]()<>/=&\n\r\t .0123456789abcXYZ\x80\xff";
  std::vector<std::string> r;
  for (int i = 0; i < count; ++i) {
    std::string s = seed;
    const int edits = 1 + int(rng() % 6);
    // An erase or a cut can empty the string. The loop must then stop, since the modulo below
    // would divide by zero.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t p = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[p] = alphabet[rng() % alphabet.size()]; break;
        case 1: s.erase(p, 1 + rng() % 4); break;
        // Puts a copy of up to eight bytes in front of themselves, so a chosen "ab" becomes
        // "abab"; substr stops at the end of s.
        case 2: s.insert(p, s.substr(p, 1 + rng() % 8)); break;
        case 3: s.resize(p); break;
      }
    }
    r.push_back(s);
  }
  return r;
}

TEST(Robustness, DamagedCsv) {
  const std::string seed = "Name,\"Price\",Since\n\"a, b\",1.5,2025-01-01\nc,\"x\"\"y\",\n";
  for (const std::string& s : Mutations(seed, 3000)) {
    try {
      // Fields are read as well as parsed, so errors that show up only on access count too. An
      // exception of another type gets past the catch and fails the test.
      auto ds = ParseCsvDataSet(s, "m.csv");
      for (ds->First(); !ds->Eof(); ds->Next())
        for (auto& c : ds->Columns()) ds->GetFieldValue(c.Name);
    } catch (const EnzoDataError&) {
    }
  }
}

TEST(Robustness, DamagedExpressions) {
  TnzoReport report;
  TnzoTableDataSet items;
  items.Name = u"Items";
  items.AddColumn(u"Price", ctNumber);
  items.AddRecord({{false, "2.5"}});
  report.AddDataSet(&items);
  TnzoReportCalc calc(report);
  const std::string seed =
      "IIF(Items.\"Price\" > 2 and not (Page = 1), FormatFloat('#,##0.00', Items.Price * 3), "
      "UpperCase(Trim(' x ')) + FormatDateTime('dd mmm yyyy hh:nn', Date + 1.5) + 7 div 2)";
  for (const std::string& s : Mutations(seed, 3000)) {
    try {
      calc.Calc(Utf8ToHt(s));
    } catch (const EnzoCalcError&) {
    }
  }
}

TEST(Robustness, DamagedTemplates) {
  // Without the class registered, variants that still name it would stop at the unknown class, and
  // the damaged properties behind it would go untested.
  RegisterTextView();
  const std::string seed =
      "<report title='t'><dataset name='D' type='csv' file='d.csv'/>"
      "<page width='300' height='400' margin='10'>"
      "<band type='MasterData' dataset='D' height='20' stretch='true'>"
      "<object class='TnzoText' left='1' top='2' width='100' height='18' FontSize='9' "
      "Alignment='center' Frame='left,top'>[Line]</object></band>"
      "<band type='PageFooter' height='20'/></page></report>";
  for (const std::string& s : Mutations(seed, 3000)) {
    try {
      TnzoReportTemplate::LoadFromString(s, "m.xml");
    } catch (const EnzoTemplateError&) {
    }
  }
}

}  // namespace
