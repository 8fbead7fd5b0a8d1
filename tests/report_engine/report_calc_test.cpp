/*
 * Runs report expressions through TnzoReportCalc and compares the text, the HTML or the error that
 * comes out. A fixture supplies one record, a fixed clock and fixed page counters, so results do
 * not depend on the day of the run. Expressions reach the data through the report, to which the
 * data set is added; installing the calculator also lets the report's own Calc use it. Separate
 * checks compile expressions without data to see which calls are totals, and test the date
 * conversions that the calculator's values rest on.
 */
#include <gtest/gtest.h>

#include "common/strings.h"
#include "report_engine/datasets.h"
#include "report_engine/report_calc.h"

using namespace pagivo;

namespace {

// GoogleTest builds a new fixture for each test, so records or columns added by one test do not
// reach the next.
class CalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Items.Name = u"Items";
    Items.AddColumn(u"Name", ctText);
    Items.AddColumn(u"Unit Price", ctNumber);
    Items.AddColumn(u"Added", ctDate);
    Items.AddColumn(u"Qty", ctNumber);
    Items.AddRecord({{false, "Lamp"}, {false, "12.5"}, {false, "2025-03-14"}, {false, "3"}});
    Report.AddDataSet(&Items);
    // Dates are counted in days with the time as a fraction, so one sum sets both Date and Time.
    Calc.Vars.Now = EncodeDate(2026, 12, 22) + 0.75L;  // 18:00
    Calc.Vars.Page = 2;
    Calc.Vars.TotalPages = 7;
    Calc.Vars.Line = 4;
  }
  TnzoReport Report;
  TnzoTableDataSet Items;
  // Calc is built from Report, so it must stay declared after it; it is then also destroyed first.
  TnzoReportCalc Calc{Report};
};

struct TCase {
  const char16_t* Expr;
  const char16_t* Expected;
};

TEST_F(CalcTest, EvaluatesExpressions) {
  // Some results rest on rules that are easy to miss: adding 1 to a date moves it one day, text
  // and number compare as equal in '10' = 10, and -0.4 rounded to no decimals loses its minus
  // sign. In date masks nn is minutes and mm the month. Date + 0.5625 is 13.5 hours after
  // midnight, hence 1:30 pm.
  const TCase cases[] = {
      {u"1 + 2 * 3", u"7"},
      {u"(1 + 2) * 3", u"9"},
      {u"7 / 2", u"3.5"},
      {u"7 div 2", u"3"},
      {u"7 mod 3", u"1"},
      {u"-2 + 5", u"3"},
      {u"'it''s ' + 'fine'", u"it's fine"},
      {u"'n=' + 4", u"n=4"},
      {u"Items.\"Unit Price\" * Items.Qty", u"37.5"},
      {u"Items.Name", u"Lamp"},
      {u"items.\"NAME\"", u"Lamp"},
      {u"Items.Added", u"2025-03-14"},
      {u"Items.Added + 1", u"2025-03-15"},
      {u"Page", u"2"},
      {u"TotalPages", u"7"},
      {u"line", u"4"},
      {u"Date", u"2026-12-22"},
      {u"FormatDateTime('hh:nn', Time)", u"18:00"},
      {u"1 < 2", u"True"},
      {u"'abc' = 'abc' and not (2 <> 2)", u"True"},
      {u"1 > 2 or 3 >= 4", u"False"},
      {u"'10' = 10", u"True"},
      {u"'b' > 'a'", u"True"},
      {u"IIF(Items.Qty > 2, 'many', 'few')", u"many"},
      {u"UpperCase(Items.Name) + LowerCase('X')", u"LAMPx"},
      {u"Trim('  a b  ')", u"a b"},
      {u"FormatFloat('#,##0.00', 1234567.891)", u"1,234,567.89"},
      {u"FormatFloat('0.0', 2)", u"2.0"},
      {u"FormatFloat('#.##', 0.5)", u".5"},
      {u"FormatFloat('0', -0.4)", u"0"},
      {u"FormatFloat('0.00;(0.00)', -3)", u"(3.00)"},
      {u"FormatFloat('\"EUR \"0.00', 9.999)", u"EUR 10.00"},
      {u"FormatDateTime('dd/mm/yyyy', Items.Added)", u"14/03/2025"},
      {u"FormatDateTime('d mmmm yyyy, dddd', Items.Added)", u"14 March 2025, Friday"},
      {u"FormatDateTime('mmm yy', Items.Added)", u"Mar 25"},
      {u"FormatDateTime('h:nn am/pm', Date + 0.5625)", u"1:30 pm"},
      {u"1.5e2", u"150"},
  };
  for (const TCase& c : cases) {
    try {
      // Both sides are turned into UTF-8 so that a failure prints readable text.
      EXPECT_EQ(HtToUtf8(Calc.Calc(c.Expr)), HtToUtf8(c.Expected)) << HtToUtf8(c.Expr);
    } catch (const Exception& e) {
      ADD_FAILURE() << HtToUtf8(c.Expr) << ": " << e.what();
    }
  }
}

TEST_F(CalcTest, ErrorsNameTheExpression) {
  // Day 0 is 1899-12-30, so day -700000 falls before year 1 and adding 3000000 days passes year
  // 9999. The nested StringReplace starts with 16 letters and multiplies them by 16 seven times,
  // which would end at 16^8 = 4294967296 characters.
  const char16_t* bad[] = {
      u"",          u"1 +",           u"(1",            u"Items.Missing", u"Nobody.Name",
      u"Foo",       u"Bar(1)",        u"1 / 0",         u"5 mod 0",       u"'open",
      u"1 2",       u"IIF(1, 2)",     u"Items.",        u"\"Name\"",      u"'a' * 2",
      u"#",
      // Dates outside the years 1 to 9999.
      u"FormatDateTime('dd/mm/yyyy', 1e300)", u"FormatDateTime('yyyy', 0 - 700000)",
      u"Items.Added + 3000000",
      // Text that would grow past any memory.
      u"StringReplace(StringReplace(StringReplace(StringReplace(StringReplace(StringReplace("
      u"StringReplace('aaaaaaaaaaaaaaaa', 'a', 'aaaaaaaaaaaaaaaa'), 'a', 'aaaaaaaaaaaaaaaa'), 'a', "
      u"'aaaaaaaaaaaaaaaa'), 'a', 'aaaaaaaaaaaaaaaa'), 'a', 'aaaaaaaaaaaaaaaa'), 'a', "
      u"'aaaaaaaaaaaaaaaa'), 'a', 'aaaaaaaaaaaaaaaa')",
      u"Format('%q', 1)", u"Format('%d')", u"Copy('abc', 1e300)",
  };
  for (const char16_t* e : bad) {
    try {
      Calc.Calc(e);
      ADD_FAILURE() << "no error for " << HtToUtf8(e);
    } catch (const EnzoCalcError& x) {
      // The message must quote the expression as written, whole and between double quotes, even
      // when it is empty.
      EXPECT_NE(x.Message().find(u"\"" + htString(e) + u"\""), htString::npos)
          << HtToUtf8(x.Message());
    }
  }
}

TEST_F(CalcTest, DeepNestingIsAnErrorNotACrash) {
  // The brackets and the prefix operators are two separate ways to nest. The second text ends in
  // an operand, so its depth is the one thing wrong with it.
  htString e(100000, u'(');
  EXPECT_THROW(Calc.Calc(e), EnzoCalcError);
  htString n;
  for (int i = 0; i < 100000; ++i) n += u"not ";
  EXPECT_THROW(Calc.Calc(n + u"1"), EnzoCalcError);
}

TEST_F(CalcTest, InstalledContextAnswersTheReportsCalc) {
  Calc.Install();
  EXPECT_EQ(Report.Calc(u"Page * 10"), u"20");
  // Evaluating Page must leave the flag alone; it is set when TotalPages is read. The check has to
  // stand before that call, since nothing here resets the flag.
  EXPECT_FALSE(Calc.Vars.TotalPagesAsked);
  Report.Calc(u"TotalPages");
  EXPECT_TRUE(Calc.Vars.TotalPagesAsked);
}

// Text from data is escaped where it goes into HTML, text the template wrote is not; the plain
// text of a joined value is the same either way.
TEST_F(CalcTest, HtmlRoutesOfValues) {
  Items.AddColumn(u"Note", ctText);
  Items.AddRecord({{false, "A<b> & co"}, {false, "1"}, {false, "2025-01-01"}, {false, "1"},
                   {false, "<i>x</i>"}});
  // The data set stands on the record from SetUp, which was added before the Note column, so one
  // step reaches the new one.
  Items.Next();
  // Escaping is decided piece by piece: in the joined value the literal tags stay as they are
  // while the field between them is escaped. Html() lets a field through unescaped, whereas
  // UpperCase gives text that is escaped even when its argument was a literal.
  struct TRoute {
    const char16_t* Expr;
    const char16_t* Text;
    const char16_t* Html;
  } cases[] = {
      {u"Items.Name", u"A<b> & co", u"A&lt;b&gt; &amp; co"},
      {u"'<b>' + Items.Name + '</b>'", u"<b>A<b> & co</b>", u"<b>A&lt;b&gt; &amp; co</b>"},
      {u"IIF(Items.Qty > 0, '<b>free</b>', '')", u"<b>free</b>", u"<b>free</b>"},
      {u"Html(Items.Note)", u"<i>x</i>", u"<i>x</i>"},
      {u"Items.Note", u"<i>x</i>", u"&lt;i&gt;x&lt;/i&gt;"},
      {u"UpperCase('<b>')", u"<B>", u"&lt;B&gt;"},
      {u"Items.Qty + 1", u"2", u"2"},
  };
  for (const TRoute& c : cases) {
    EXPECT_EQ(HtToUtf8(Calc.Calc(c.Expr)), HtToUtf8(c.Text)) << HtToUtf8(c.Expr);
    EXPECT_EQ(HtToUtf8(Calc.CalcHtml(c.Expr)), HtToUtf8(c.Html)) << HtToUtf8(c.Expr);
  }
}

// Min and Max are totals when they name a data band, else the smaller and larger value.
TEST(ReportCalcCompile, TotalsAreToldFromFunctions) {
  // Compile needs no data, just this callback to tell a band name from other names.
  auto IsBand = [](const htString& n) { return htSameText(n, u"MasterData1"); };
  struct TCase {
    const char16_t* Expr;
    size_t Totals;
    const char16_t* Band;
  } cases[] = {
      {u"Min(1, 2)", 0, u""},
      {u"Min(Items.x, MasterData1)", 1, u"MasterData1"},
      {u"Max(Items.x)", 1, u""},
      {u"Count()", 1, u""},
      {u"Count(MasterData1)", 1, u"MasterData1"},
      {u"Count(Items.x)", 1, u""},
      {u"Sum(Items.x, MasterData1, 'page') + Avg(Items.y)", 2, u"MasterData1"},
  };
  for (const TCase& c : cases) {
    auto e = TnzoExpression::Compile(c.Expr, IsBand);
    ASSERT_EQ(e->Aggregates().size(), c.Totals) << HtToUtf8(c.Expr);
    // An expression without totals has an empty list, so element 0 may be read only when a total
    // is expected. With two totals the first one's band is checked, here that of Sum.
    if (c.Totals) {
      EXPECT_EQ(HtToUtf8(e->Aggregates()[0]->Band), HtToUtf8(c.Band)) << HtToUtf8(c.Expr);
    }
  }
  // Sum needs a value to add up, and its second argument cannot be a plain number.
  EXPECT_THROW(TnzoExpression::Compile(u"Sum()", IsBand), EnzoCalcError);
  EXPECT_THROW(TnzoExpression::Compile(u"Sum(1, 2)", IsBand), EnzoCalcError);
}

TEST(ReportValues, DatesRoundTrip) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  // January 1 of 1900 is day 2, plus 31 for January and 28 for February makes 61, as 1900 was not
  // a leap year.
  EXPECT_EQ(EncodeDate(1900, 3, 1), 61);
  int y, m, d;
  DecodeDate(EncodeDate(2024, 2, 29), y, m, d);
  // Packing the three parts into one number checks them in a single comparison.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  // The first and the last day there are.
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn", EncodeDate(1, 1, 1)), u"0001-01-01 00:00");
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn", EncodeDate(9999, 12, 31) + 0.75L),
            u"9999-12-31 18:00");
  long double v;
  // The time must survive as a fraction of a day precisely enough to give the same second back.
  EXPECT_TRUE(TryTextToDate(u"2025-01-02 03:04:05", v));
  EXPECT_EQ(ValueToText(TnzoValue::Date(v)), u"2025-01-02 03:04:05");
  // Month, day and hour are range-checked, February 30 is refused, and a date without dashes is
  // not taken as a date.
  for (const char16_t* s : {u"2025-13-01", u"2025-02-30", u"20250101", u"x", u"2025-01-01 25:00"})
    EXPECT_FALSE(TryTextToDate(s, v)) << HtToUtf8(s);
}

}  // namespace
