// `pagivo report` on small templates: where each band type prints, totals against the lines
// they add up, parameters, escaping, NULLs, locales, CSV options, joins, and bad templates.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.h"

using namespace e2e;

namespace {

// Fixture for the tests that judge a report by its printed text. Pages runs the command in Dir and
// splits the PDF's text at its page ends; Lines then reduces one page to plain strings, so
// expected values can be written without layout spacing.
struct ReportBands : TScratch {
  // Runs the report and gives the text of each page (pdftotext, physical layout).
  std::vector<std::string> Pages(const std::string& Xml, const std::string& Args = "") {
    // The template stays in Dir under this name, and some tests rely on that: after a call to
    // Pages they run t.xml again directly with other arguments.
    Write("t.xml", Xml);
    // Args goes last, after the fixed options, so a test can add parameters or data files without
    // repeating the output name.
    TRun R = Pagivo("report t.xml -o out.pdf -q --date 2026-03-01 " + Args, Dir);
    EXPECT_EQ(R.Code, 0) << R.Err;
    // Nothing may be written to the error stream even when the exit code is 0, so a mere warning
    // fails the test too.
    EXPECT_EQ(R.Err, "");
    const std::string Cmd = "pdftotext -layout '" + (Dir / "out.pdf").string() + "' '" +
                            (Dir / "out.txt").string() + "' 2>/dev/null";
    // EXPECT only records a failure and runs on, so this return keeps a failed run from reading
    // the out.txt of an earlier call in the same test. The caller gets an empty list and has to
    // check its size or use at(0).
    if (R.Code != 0 || std::system(Cmd.c_str()) != 0) return {};
    std::vector<std::string> P;
    std::stringstream S(Slurp(Dir / "out.txt"));
    std::string Page;
    // pdftotext ends each page with a form feed. The one after the last page leaves nothing to
    // read, so it adds no extra entry, and the index in P is the page number less one.
    while (std::getline(S, Page, '\f'))
      if (!Page.empty()) P.push_back(Page);
    return P;
  }
  // Gives the printed lines from top to bottom. Blank lines are dropped, so a test can compare
  // text and order but not the vertical gaps between bands.
  static std::vector<std::string> Lines(const std::string& Page) {
    std::vector<std::string> L;
    std::stringstream S(Page);
    std::string Line;
    while (std::getline(S, Line)) {
      // Runs of spaces (columns of the layout) read as one.
      std::string T;
      // A space is kept only after a character that is not a space, which drops leading ones and
      // shortens runs; the loop below takes off a trailing one. "  ROW   10 " becomes "ROW 10".
      for (char C : Line)
        if (C != ' ' || (!T.empty() && T.back() != ' ')) T += C;
      while (!T.empty() && T.back() == ' ') T.pop_back();
      if (!T.empty()) L.push_back(T);
    }
    return L;
  }
};

// A text object on a band: one line the test can find again.
std::string Text(const std::string& T, int Top = 0) {
  // T goes into the XML as it is, so a caller has to write < and & as entities. Square brackets
  // mark the expressions that the report evaluates.
  return "<object class='TnzoText' top='" + std::to_string(Top) +
         "' width='500' height='14' FontSize='8'>" + T + "</object>";
}

// Attrs is pasted into the tag, and its values need single quotes because the surrounding C++
// strings use double ones. The default height of 14 equals that of a Text object, so one band
// makes one line.
std::string Band(const std::string& Type, const std::string& Attrs, const std::string& Body,
                 int Height = 14) {
  return "<band type='" + Type + "' height='" + std::to_string(Height) + "' " + Attrs + ">" +
         Body + "</band>\n";
}

// Regions A to C with four rows each.
std::string SalesCsv() {
  // Rows come sorted by region, so a group on Sales.region breaks exactly twice. The amounts 10,
  // 20, 30 and 40 give 100 for each region and 300 in all, the numbers expected in the footers and
  // the summary.
  std::string S = "region,amount\n";
  for (const char* R : {"A", "B", "C"})
    for (int k = 1; k <= 4; ++k) S += std::string(R) + "," + std::to_string(k * 10) + "\n";
  return S;
}

TEST_F(ReportBands, EachBandPrintsWhereItBelongs) {
  Write("sales.csv", SalesCsv());
  // A body of 120 (eight rows of 14 and a bit) makes the 12 rows with their group bands run
  // over several pages.
  const std::string Xml =
      "<report><dataset name='Sales' type='csv' file='sales.csv'/>\n"
      "<page width='600' height='200' margin='20'>\n" +
      Band("ReportTitle", "", Text("TITLE")) + Band("PageHeader", "", Text("PH [Page]")) +
      Band("ColumnHeader", "", Text("COLUMNS")) +
      Band("GroupHeader", "condition='Sales.region' reprint='true'", Text("GH [Sales.region]")) +
      Band("MasterData", "dataset='Sales'", Text("ROW [Sales.region][Line] [Sales.amount]")) +
      Band("GroupFooter", "", Text("GF [Sales.region] [Sum(Sales.amount)] [Count()]")) +
      Band("ColumnFooter", "", Text("COLUMNS END")) +
      Band("ReportSummary", "", Text("SUMMARY [Sum(Sales.amount)] last [Sales.region][Line]")) +
      Band("PageFooter", "", Text("PF [Page]/[TotalPages] [Sales.region][Line]")) + "</page></report>";
  // The page is 200 high less two margins of 20, which leaves 160, or eleven bands of 14. Page 2
  // uses all eleven. Page 1 stops at ten: the header of group B would still fit, but without its
  // first row, so it moves on.
  std::vector<std::string> P = Pages(Xml);
  std::vector<std::string> Got;
  // Each page is joined into one string, so the comparison catches a missing, extra or misplaced
  // line as well as a wrong value.
  for (const std::string& Page : P) {
    std::string J;
    for (const std::string& L : Lines(Page)) J += L + "|";
    Got.push_back(J);
  }
  // The column header on every page, the group header kept with its first record and
  // reprinted where its group goes on, totals in the group footers; the page footers and the
  // summary read the last record printed before them.
  EXPECT_EQ(Got, (std::vector<std::string>{
                     "PH 1|TITLE|COLUMNS|GH A|ROW A1 10|ROW A2 20|ROW A3 30|ROW A4 40|GF A 100 4|"
                     "PF 1/3 A4|",
                     "PH 2|COLUMNS|GH B|ROW B1 10|ROW B2 20|ROW B3 30|ROW B4 40|GF B 100 4|GH C|"
                     "ROW C1 10|PF 2/3 C1|",
                     "PH 3|COLUMNS|GH C|ROW C2 20|ROW C3 30|ROW C4 40|GF C 100 4|COLUMNS END|"
                     "SUMMARY 300 last C4|PF 3/3 C4|"}));
}

TEST_F(ReportBands, NewPagePerGroupAndNoDataBand) {
  Write("sales.csv", SalesCsv());
  // A header line with no records gives a data set that has its fields but no rows, which is what
  // brings out the NoData band.
  Write("none.csv", "region,amount\n");
  const std::string Xml =
      "<report><dataset name='Sales' type='csv' file='sales.csv'/>"
      "<dataset name='None' type='csv' file='none.csv'/>\n"
      "<page width='600' height='800' margin='20'>\n" +
      Band("GroupHeader", "condition='Sales.region' newpage='true'", Text("GH [Sales.region]")) +
      Band("MasterData", "dataset='Sales'", Text("ROW [Sales.amount]")) +
      Band("NoData", "", Text("NOTHING TO SHOW")) +
      Band("MasterData", "dataset='None'", Text("NONE [None.amount]")) + "</page></report>";
  std::vector<std::string> P = Pages(Xml);
  // Three groups give exactly three pages: newpage must not leave an empty page before group A,
  // and the NoData text must still fit below group C.
  ASSERT_EQ(P.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Lines(P[size_t(k)])[0], std::string("GH ") + char('A' + k));
  // Only None is empty, and its band follows the Sales band, so the text belongs on the last page
  // and not beside the first group.
  EXPECT_NE(P[2].find("NOTHING TO SHOW"), std::string::npos);
  EXPECT_EQ(P[0].find("NOTHING"), std::string::npos);
}

// 10,000 rows in 7 groups over many pages: each running total, group footer, group header and
// page header (totals printed ahead of their rows), page footer (page total and carried
// forward) and the summary equal the sums of the lines they cover.
TEST_F(ReportBands, TotalsAgreeWithTheirLinesOnTenThousandRows) {
  // The expected sums are kept in whole cents, so adding 10,000 values brings in no floating point
  // error of the test's own.
  std::string Csv = "g,v\n";
  long long Cents = 0;
  for (int i = 0; i < 10000; ++i) {
    // Spreads the values over 0.00 to 999.99 in a fixed order that repeats on each run. Row 1
    // gives 7919 cents, written 79.19.
    const long long C = (i * 7919LL) % 100000;
    // The group number i * 7 / 10000 never falls and runs from 0 to 6: row 1428 gives 9996 / 10000
    // = 0 and row 1429 gives 10003 / 10000 = 1. The zero in front of small cents matters: row 11
    // is 87109 cents and must read 871.09, not 871.9.
    Csv += std::to_string(i * 7 / 10000) + "," + std::to_string(C / 100) + "." +
           (C % 100 < 10 ? "0" : "") + std::to_string(C % 100) + "\n";
    Cents += C;
  }
  Write("rows.csv", Csv);
  const std::string Xml =
      "<report><dataset name='R' type='csv' file='rows.csv'/>\n"
      "<page width='600' height='1123' margin='10'>\n" +
      Band("PageHeader", "", Text("PH [FormatFloat('0.00', Sum(R.v))]"), 12) +
      Band("GroupHeader", "condition='R.g'", Text("GH [R.g] [FormatFloat('0.00', Sum(R.v))]"), 12) +
      Band("MasterData", "dataset='R'",
           Text("L [FormatFloat('0.00', R.v)] [FormatFloat('0.00', Sum(R.v))]"), 12) +
      Band("GroupFooter", "", Text("GF [R.g] [FormatFloat('0.00', Sum(R.v))] [Count()]"), 12) +
      Band("ReportSummary", "", Text("S [FormatFloat('0.00', Sum(R.v, MasterData1))]"), 12) +
      Band("PageFooter", "",
           Text("PF [FormatFloat('0.00', Sum(R.v))] CF [FormatFloat('0.00', Sum(R.v, MasterData1, 'report'))]"),
           12) +
      "</page></report>";
  std::vector<std::string> P = Pages(Xml);
  ASSERT_GE(P.size(), 4u);
  // Turns printed text back into cents. It rounds instead of cutting off, because a value such as
  // 79.19 has no exact binary form and its product with 100 may fall just below 7919.
  auto Num = [](const std::string& S) { return std::llround(std::stod(S) * 100); };
  // Report runs on over all pages, while Group and GroupRows start again at each group header.
  // Ahead begins at -1, which no sum of these values can equal, so a footer with no header before
  // it fails.
  long long Report = 0, Group = 0, Rows = 0, GroupRows = 0, Ahead = -1;
  int Groups = 0;
  for (const std::string& Page : P) {
    // Both are per page and start again here. PageAhead is -1 until a page header is read, so a
    // page without one fails at its footer, even if its rows add up to 0.
    long long PageSum = 0, PageAhead = -1;
    for (const std::string& L : Lines(Page)) {
      // rfind with position 0 tests only the start of the line. The space in each prefix makes it
      // match a whole first word. Lines are read from top to bottom, so the sums hold just what
      // was printed above the line in hand.
      if (L.rfind("PH ", 0) == 0) {
        PageAhead = Num(L.substr(3));
      } else if (L.rfind("L ", 0) == 0) {
        std::istringstream S(L.substr(2));
        std::string Value, Running;
        S >> Value >> Running;
        const long long V = Num(Value);
        // All sums are updated before the check below, since the running total on a row counts
        // that row as well.
        PageSum += V, Group += V, Report += V, ++Rows, ++GroupRows;
        // A total on the data band itself is a running total, this record included.
        EXPECT_EQ(Num(Running), Report) << L;
      } else if (L.rfind("GH ", 0) == 0) {
        // The total is the last word of the header, after the group number. It is printed before
        // any of its rows, so it is kept here and compared only when the group's footer comes.
        Ahead = Num(L.substr(L.rfind(' ') + 1));
        // This header has no reprint attribute, so it marks a real start of a group. With
        // reprinted headers this reset would lose the rows already counted on the page before.
        Group = GroupRows = 0;
      } else if (L.rfind("GF ", 0) == 0) {
        std::istringstream S(L.substr(3));
        std::string G, Sum;
        long long N;
        S >> G >> Sum >> N;
        EXPECT_EQ(Num(Sum), Group) << L;
        EXPECT_EQ(Ahead, Group) << "header total of group " << G;
        EXPECT_EQ(N, GroupRows) << L;
        ++Groups;
      } else if (L.rfind("PF ", 0) == 0) {
        std::istringstream S(L.substr(3));
        std::string PageTotal, Cf, Carried;
        // Cf only takes up the word CF between the two totals. The first total covers the rows of
        // this page, the second all rows from the start of the report to the end of this page.
        S >> PageTotal >> Cf >> Carried;
        EXPECT_EQ(Num(PageTotal), PageSum) << L;
        // The page header was printed above rows that were not yet known to it, so its total can
        // be checked only here, once all the page's rows are added.
        EXPECT_EQ(PageAhead, PageSum) << "the page header's total of its page";
        EXPECT_EQ(Num(Carried), Report) << L;
      } else if (L.rfind("S ", 0) == 0) {
        // Compared with the sum made while writing the CSV, not with the sum of the printed rows,
        // so it does not depend on the lines read so far.
        EXPECT_EQ(Num(L.substr(2)), Cents);
      }
    }
  }
  // The checks in the loop run only for lines that were found. These three counts show that no row
  // or group footer went missing: all rows were read, each group was closed, and the printed
  // values add up to the input.
  EXPECT_EQ(Rows, 10000);
  EXPECT_EQ(Groups, 7);
  EXPECT_EQ(Report, Cents);
}

// --param (and --data) may be given again and again, in both spellings; the same name given
// twice keeps its last value.
TEST_F(ReportBands, RepeatedParametersAllArrive) {
  // In the cases below only the first = after the name separates it from the value, so B=x=y gives
  // "x=y". An empty value still counts as given and prints as nothing, which leaves "B=" at the
  // end of the line.
  const std::string Xml = "<report><page width='600' height='400' margin='20'>\n" +
                          Band("ReportTitle", "", Text("A=[Param('A')] B=[Param('B')]")) +
                          "</page></report>";
  struct TCase {
    const char* Args;
    const char* Line;
  } Cases[] = {
      {"--param A=1 --param=B=x=y", "A=1 B=x=y"},
      {"--param A=1 --param B= --param A=2", "A=2 B="},
  };
  for (const TCase& C : Cases) {
    std::vector<std::string> P = Pages(Xml, C.Args);
    ASSERT_EQ(P.size(), 1u) << C.Args;
    EXPECT_EQ(Lines(P[0])[0], C.Line) << C.Args;
  }
  // Uses the t.xml left by the loop. The option stands last with no value after it, which is an
  // error in the command line itself and is expected to exit with exactly 2.
  TRun R = Pagivo("report t.xml -o out.pdf --param", Dir);
  EXPECT_EQ(R.Code, 2);
  EXPECT_NE(R.Err.find("option '--param' needs NAME=VALUE"), std::string::npos) << R.Err;
}

TEST_F(ReportBands, ParametersAreBoundNotPasted) {
  Write("people.sql",
        "CREATE TABLE people (name TEXT, city TEXT);"
        "INSERT INTO people VALUES ('O''Brien', 'Cork'), ('Smith', 'Leeds'), ('Jones', 'Bath');");
  // The parameter is used in two places: as :Who in the query and through Param in the title, so
  // one run shows both the rows found and the value as it arrived.
  const std::string Xml =
      "<report><parameter name='Who'/>"
      "<dataset name='P' type='sqlite' script='people.sql' "
      "query='SELECT name, city FROM people WHERE name = :Who ORDER BY name'/>\n"
      "<page width='600' height='400' margin='20'>\n" +
      Band("ReportTitle", "", Text("FOR [Param('Who')]")) +
      Band("MasterData", "dataset='P'", Text("HIT [P.name] [P.city]")) + "</page></report>";
  struct TCase {
    const char* Value;
    std::vector<std::string> Hits;
  } Cases[] = {
      {"O'Brien", {"HIT O'Brien Cork"}},
      {"x' OR '1'='1", {}},
      {"Smith", {"HIT Smith Leeds"}},
  };
  for (const TCase& C : Cases) {
    // The value is put in double quotes because it may hold spaces and single quotes, as O'Brien
    // does.
    std::vector<std::string> P = Pages(Xml, "--param \"Who=" + std::string(C.Value) + "\"");
    // The title band prints even when the query finds nothing, so a case without hits still gives
    // one page.
    ASSERT_EQ(P.size(), 1u) << C.Value;
    std::vector<std::string> Hits;
    for (auto& L : Lines(P[0]))
      if (L.rfind("HIT", 0) == 0) Hits.push_back(L);
    // As a bound value, "x' OR '1'='1" is just a name that nobody in the table has, so no row is
    // found. Pasted between quotes into the SQL it would make the condition true for all three
    // people.
    EXPECT_EQ(Hits, C.Hits) << C.Value;
    EXPECT_EQ(Lines(P[0])[0], "FOR " + std::string(C.Value));
  }
  // Not given: one line naming the template's line, the data set and the parameter; no output.
  fs::remove(Dir / "out.pdf");
  TRun R = Pagivo("report t.xml -o out.pdf", Dir);
  EXPECT_NE(R.Code, 0);
  EXPECT_NE(R.Err.find("people.sql: parameter 'Who' is not given (pagivo report --param Who=VALUE)"),
            std::string::npos)
      << R.Err;
  EXPECT_EQ(R.Err.rfind("pagivo report: t.xml:1: data set 'P': ", 0), 0u) << R.Err;
  EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
  // This holds only because the PDF from the last case was removed before the run.
  EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
}

TEST_F(ReportBands, DataIsEscapedInHtmlAndTemplateHtmlStaysHtml) {
  Write("items.csv",
        "name,note,html\n"
        "Adapter <M8> & co,\"<script>x</script>\",<i>italic</i> part\n");
  // CDATA lets the HTML stand in the XML without being read as XML tags. The last expression joins
  // a field with a literal: the field's <M8> must show as text while the <u> from the template
  // still works as markup.
  const std::string Xml =
      "<report><dataset name='Items' type='csv' file='items.csv'/>\n"
      "<page width='600' height='400' margin='20'>\n"
      "<band type='MasterData' dataset='Items' height='100' stretch='true'>"
      "<object class='TnzoHtmlView' name='H' width='500' height='20'><html><![CDATA["
      "<p>NAME [Items.name] NOTE [Items.note] "
      "[IIF(1, '<b>FREE</b>', '')] [Html(Items.html)] [Items.name + ' <u>U</u>']</p>]]></html></object>"
      "<object class='TnzoHtmlView' name='F' top='40' width='500' height='20' DataSet='Items' "
      "DataField='html'/></band></page></report>";
  std::vector<std::string> P = Pages(Xml);
  ASSERT_EQ(P.size(), 1u);
  const std::string& T = P[0];
  // Each string is looked for as the reader would see it. The entities in the second list would
  // show up if data were escaped twice.
  for (const char* S : {"NAME Adapter <M8> & co", "NOTE <script>x</script>", "FREE", "italic part",
                        "Adapter <M8> & co U"})
    EXPECT_NE(T.find(S), std::string::npos) << S << "\n" << T;
  // Markup from the template and from Html() and DataField is not shown as text.
  for (const char* S : {"<b>", "<i>", "<u>", "&amp;", "&lt;"})
    EXPECT_EQ(T.find(S), std::string::npos) << S << "\n" << T;
}

TEST_F(ReportBands, NullsLocalesAndFunctions) {
  // The second record leaves price and day empty, and both are expected to read as NULL, not as 0
  // or as empty text.
  Write("d.csv", "name,price,day\nLamp,1234567.5,2025-03-14\nVoid,,\n");
  // The bars keep neighbouring results apart, so an empty one still shows as "||" in the expected
  // line.
  const std::string Body =
      "[Line]: [FormatFloat('#,##0.00', D.price)]|[FormatDateTime('dddd d mmmm yyyy', D.day)]|"
      "[IsNull(D.price)]|[Coalesce(D.price, 'none')]|[Copy(D.name, 2, 2)]|[Length(D.name)]|"
      "[Pos('m', D.name)]|[StringReplace(D.name, 'a', 'A')]|[Round(2.345, 2)]|[Trunc(-2.7)]|"
      "[Abs(-3)]|[Max(1, 5, 3)]|[Year(D.day)]-[Month(D.day)]-[Day(D.day)]|[DayOfWeek(D.day)]|"
      "[FormatDateTime('yyyy-mm-dd', IncMonth(D.day, 11))]|[Format('%s=%.1f', D.name, D.price)]";
  // The page is 1200 wide with small type so that the long line does not wrap; a wrapped line
  // would give more than the two lines that the test asks for. Locale brings its own leading
  // space.
  auto Xml = [&](const std::string& Locale) {
    return "<report" + Locale + "><dataset name='D' type='csv' file='d.csv'/>"
           "<page width='1200' height='400' margin='20'>" +
           Band("MasterData", "dataset='D'",
                "<object class='TnzoText' width='1150' height='14' FontSize='7'>" + Body +
                    "</object>") +
           "</page></report>";
  };
  std::vector<std::string> En = Lines(Pages(Xml("")).at(0));
  ASSERT_EQ(En.size(), 2u);
  // Positions in text count from 1: Copy('Lamp', 2, 2) gives "am" and Pos('m') gives 3. DayOfWeek
  // counts from Sunday as 1, so a Friday is 6. Trunc cuts towards zero, -2.7 to -2, and eleven
  // months after 14 March 2025 is 14 February 2026.
  EXPECT_EQ(En[0],
            "1: 1,234,567.50|Friday 14 March 2025|False|1234567.5|am|4|3|LAmp|2.35|-2|3|5|"
            "2025-3-14|6|2026-02-14|Lamp=1234567.5");
  // NULL prints empty in the formats, and the functions of a null give null or their default.
  EXPECT_EQ(En[1], "2: ||True|none|oi|4|0|Void|2.35|-2|3|5|--|||Void=0.0");
  std::vector<std::string> De = Lines(Pages(Xml(" locale='de_DE'")).at(0));
  ASSERT_EQ(De.size(), 2u);
  // The length is in bytes, not letters: the text has 37 characters, but the a with dots takes two
  // bytes in UTF-8. Only the two formats that depend on the locale are compared.
  EXPECT_EQ(De[0].substr(0, 38), "1: 1.234.567,50|Freitag 14 März 2025|");
}

TEST_F(ReportBands, CsvOptionsAndAJoinWithSqlite) {
  // Semicolons, single quotes, no header, Windows-1252 bytes (0xE9 is e acute).
  Write("stock.csv", "'A1';'Caf\xE9 table';3\n'B2';'Chair; oak';10\n");
  Write("prices.sql",
        "CREATE TABLE prices (code TEXT, price REAL);"
        "INSERT INTO prices VALUES ('A1', 99.5), ('B2', 12.25);");
  // Without a header line the fields are named Column1, Column2 and so on, in the query as well as
  // in the bands. The semicolon inside 'Chair; oak' is protected by the quote character.
  const std::string Xml =
      "<report><dataset name='Stock' type='csv' file='stock.csv' delimiter=';' quote=\"'\" "
      "header='false' encoding='windows-1252'/>"
      "<dataset name='J' type='sqlite' script='prices.sql' query='SELECT s.Column2 AS item, "
      "s.Column3 * p.price AS worth FROM Stock s JOIN prices p ON p.code = s.Column1 ORDER BY worth'/>"
      "<page width='600' height='400' margin='20'>" +
      Band("MasterData", "dataset='Stock'", Text("S [Stock.Column1] [Stock.Column2] [Stock.Column3]")) +
      Band("MasterData", "dataset='J'", Text("J [J.item] [FormatFloat('0.00', J.worth)]")) +
      Band("ReportSummary", "", Text("T [FormatFloat('0.00', Sum(J.worth, MasterData2))]")) +
      "</page></report>";
  std::vector<std::string> L = Lines(Pages(Xml).at(0));
  // The byte 0xE9 must come out as the UTF-8 pair C3 A9, also through the SQL join. The worth is
  // 10 * 12.25 = 122.50 and 3 * 99.5 = 298.50, smallest first, and the two add up to 421.00.
  EXPECT_EQ(L, (std::vector<std::string>{"S A1 Caf\xC3\xA9 table 3", "S B2 Chair; oak 10",
                                         "J Chair; oak 122.50", "J Caf\xC3\xA9 table 298.50",
                                         "T 421.00"}));
}

// Two database files with a table of the same name each answer their own query, and a query
// on a file also reads the CSV sets.
TEST_F(ReportBands, DatabaseFilesKeepTheirOwnTables) {
  // ASSERT macros return from the function they stand in and need it to return void, so this
  // lambda gives nothing back.
  auto MakeDb = [&](const std::string& Name, const std::string& Sql) {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open((Dir / Name).c_str(), &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the report runs, so the test holds no connection to the file while the command
    // reads it.
    sqlite3_close(Db);
  };
  MakeDb("north.db", "CREATE TABLE items (name TEXT, qty INT); INSERT INTO items VALUES ('N1', 2);");
  MakeDb("south.db", "CREATE TABLE items (name TEXT, qty INT); INSERT INTO items VALUES ('S1', 5);");
  Write("prices.csv", "name,price\nN1,1.5\nS1,4\n");
  const std::string Xml =
      "<report><dataset name='Prices' type='csv' file='prices.csv'/>"
      "<dataset name='North' type='sqlite' database='north.db' query='SELECT i.name, i.qty * p.price AS v "
      "FROM items i JOIN Prices p ON p.name = i.name'/>"
      "<dataset name='South' type='sqlite' database='south.db' query='SELECT name, qty FROM items'/>"
      "<page width='600' height='400' margin='20'>" +
      Band("MasterData", "dataset='North'", Text("N [North.name] [North.v]")) +
      Band("MasterData", "dataset='South'", Text("S [South.name] [South.qty]")) + "</page></report>";
  // The names tell which file answered: N1 exists only in north.db and S1 only in south.db.
  // North's value is 2 * 1.5, and a whole result prints as 3 without decimals.
  EXPECT_EQ(Lines(Pages(Xml).at(0)), (std::vector<std::string>{"N N1 3", "S S1 5"}));
}

// JSON records at a path, typed like CSV, queried with SQL together with a CSV set.
TEST_F(ReportBands, JsonDataSetsAndTheirTables) {
  Write("orders.json",
        R"({"data": {"orders": [
             {"id": 1, "customer": "Ann", "total": 12.5, "paid": true, "tags": ["a", "b"]},
             {"id": 2, "customer": "Bob <b>", "total": 30, "paid": false, "note": null},
             {"id": 3, "customer": "Ann", "total": 7.25, "paid": true}]}})");
  Write("customers.csv", "name,city\nAnn,Cork\nBob <b>,Leeds\n");
  // ByCity names neither a script nor a database file; its query reads just the two other sets, by
  // their data set names.
  const std::string Xml =
      "<report><dataset name='Orders' type='json' file='orders.json' path='data.orders'/>"
      "<dataset name='Customers' type='csv' file='customers.csv'/>"
      "<dataset name='ByCity' type='sqlite' query='SELECT c.city, SUM(o.total) AS sum, COUNT(*) AS n "
      "FROM Orders o JOIN Customers c ON c.name = o.customer GROUP BY c.city ORDER BY c.city'/>"
      "<page width='600' height='400' margin='20'>" +
      Band("MasterData", "dataset='Orders'",
           Text("O [Orders.id] [Orders.customer] [FormatFloat('0.00', Orders.total)] [Orders.paid] "
                "[Coalesce(Orders.tags, '-')] [IsNull(Orders.note)]")) +
      Band("MasterData", "dataset='ByCity'", Text("C [ByCity.city] [ByCity.sum] [ByCity.n]")) +
      "</page></report>";
  std::vector<std::string> L = Lines(Pages(Xml).at(0));
  // A null and a member that is absent read alike: note is null in order 2 and absent in the
  // others, and IsNull gives True for all three. An array prints as JSON text. Cork adds up Ann's
  // two orders, 12.5 + 7.25 = 19.75.
  EXPECT_EQ(L, (std::vector<std::string>{"O 1 Ann 12.50 true [\"a\",\"b\"] True",
                                         "O 2 Bob <b> 30.00 false - True", "O 3 Ann 7.25 true - True",
                                         "C Cork 19.75 2", "C Leeds 30 1"}));
  // Here data is an array, so the path data.orders finds no member of that name.
  Write("bad.json", "{\"data\": [1, 2]}");
  // --data changes only the file of Orders; the path still comes from the template. The output has
  // a new name because out.pdf is already there from the run above.
  TRun R = Pagivo("report t.xml -o bad.pdf --data Orders=bad.json", Dir);
  EXPECT_NE(R.Err.find("data set 'Orders': bad.json: no member 'orders' on the path"), std::string::npos)
      << R.Err;
  EXPECT_FALSE(fs::exists(Dir / "bad.pdf"));
}

// Visible bands and objects leave rows out, and totals count only the rows printed; detail
// bands linked by a filter; a template variable; a group kept together on one page.
TEST_F(ReportBands, VisibleDetailFilterVariablesAndKeepTogether) {
  Write("sales.csv", SalesCsv());
  Write("notes.csv", "region,text\nA,alpha\nC,gamma one\nC,gamma two\n");
  // The row filter is <> written with entities, since it stands in an XML attribute. It drops the
  // amount 20, which leaves 10 + 30 + 40 = 80, three rows and a largest Double of 80 in each group
  // footer. Line starts again in each group, so FIRST appears once per group.
  const std::string Xml =
      "<report><variable name='Double' expression='Sales.amount * 2'/>"
      "<dataset name='Sales' type='csv' file='sales.csv'/>"
      "<dataset name='Notes' type='csv' file='notes.csv'/>\n"
      "<page width='600' height='240' margin='20'>\n" +
      Band("GroupHeader", "condition='Sales.region' keeptogether='true'", Text("GH [Sales.region]")) +
      Band("MasterData", "dataset='Sales' visible='Sales.amount &lt;&gt; 20'",
           Text("ROW [Sales.amount] [Double]") +
               "<object class='TnzoText' left='200' width='100' height='14' FontSize='8' "
               "Visible='Line = 1'>FIRST</object>") +
      Band("DetailData", "dataset='Notes' filter='Notes.region = Sales.region and Sales.amount = 10'",
           Text("NOTE [Notes.text]")) +
      Band("GroupFooter", "", Text("GF [Sum(Sales.amount)] [Count()] [Max(Double, MasterData1)]")) +
      "</page></report>";
  // The body is 240 less 40, so 200, which takes 14 bands of 14. Group A needs 6 lines, B has no
  // note and needs 5, and C with two notes needs 7.
  std::vector<std::string> P = Pages(Xml);
  std::vector<std::string> Got;
  for (const std::string& Page : P) {
    std::string J;
    for (const std::string& L : Lines(Page)) J += L + "|";
    Got.push_back(J);
  }
  // Groups A and B (11 lines) fill most of a body of 14 lines; C (7 lines) would start in the
  // room left and is kept together on the next page.
  EXPECT_EQ(Got, (std::vector<std::string>{
                     "GH A|ROW 10 20 FIRST|NOTE alpha|ROW 30 60|ROW 40 80|GF 80 3 80|"
                     "GH B|ROW 10 20 FIRST|ROW 30 60|ROW 40 80|GF 80 3 80|",
                     "GH C|ROW 10 20 FIRST|NOTE gamma one|NOTE gamma two|ROW 30 60|ROW 40 80|"
                     "GF 80 3 80|"}));
}

// HTML read from a data field resolves its pictures against the template's folder.
TEST_F(ReportBands, DataFieldPicturesResolveBesideTheTemplate) {
  fs::create_directories(Dir / "sub");
  fs::copy_file(fs::path(PAGIVO_TEST_DATA) / ".." / ".." / "examples" / "report" / "logo.png",
                Dir / "sub" / "pic.png");
  // The command runs in Dir while the picture lies in sub, so the bare name pic.png is found only
  // when it is resolved from the template's folder.
  Write("sub/items.csv", "html\n\"<img src='pic.png' width='64' height='64'>\"\n");
  Write("sub/t.xml",
        "<report><dataset name='I' type='csv' file='items.csv'/><page width='200' height='200' "
        "margin='0'><band type='MasterData' dataset='I' height='80'><object class='TnzoHtmlView' "
        "width='100' height='80' DataSet='I' DataField='html' MarginWidth='0' MarginHeight='0'/>"
        "</band></page></report>");
  TRun R = Pagivo("report sub/t.xml -o out.png", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  TPicture Pic;
  ASSERT_TRUE(ReadPng(Dir / "out.png", Pic));
  // The logo's yellow disc.
  EXPECT_TRUE(Pic.Any(0, 0, 80, 80, [](uint32_t c) {
    // The colour is red, green and blue from the high byte down. The limit on blue tells the
    // yellow from white paper, whose blue of 255 fails it.
    return (c >> 16 & 255) > 200 && (c >> 8 & 255) > 180 && (c & 255) < 170;
  }))
      << "the picture is missing";
}

// One bad template and the error expected for it. Message needs to be only a part of the error
// line, so a case can leave out the parts it does not care about.
struct TBad {
  const char* Name;
  const char* Bands;  // inside <page>
  const char* Args;
  const char* Message;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TBad& C, std::ostream* Os) { *Os << C.Name; }

// Joins the fixture's helpers with the gtest parameter, so GetParam gives the current case inside
// the test body.
class BadTemplates : public ReportBands, public ::testing::WithParamInterface<TBad> {};

TEST_P(BadTemplates, OneLineNamingThePlaceAndNoOutput) {
  Write("sales.csv", SalesCsv());
  Write("notes.csv", "region,text\nA,first\n");
  Write("t.xml", std::string("<report>\n<dataset name='Sales' type='csv' file='sales.csv'/>\n"
                             "<dataset name='Notes' type='csv' file='notes.csv'/>\n"
                             "<page width='600' height='400' margin='20'>\n") +
                     GetParam().Bands + "\n</page></report>\n");
  TRun R = Pagivo(std::string("report t.xml -o out.pdf ") + GetParam().Args, Dir);
  EXPECT_NE(R.Code, 0);
  // A code of -1 is treated as a crash and reported apart, since the check for a code other than 0
  // would let it pass.
  EXPECT_NE(R.Code, -1) << "crashed: " << R.Err;
  EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
  EXPECT_NE(R.Err.find(GetParam().Message), std::string::npos) << R.Err;
  EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
}

// Bands and objects without a name are called by type and number in the messages, such as
// GroupHeader1 or TnzoText1. The limit of 360 is the page height of 400 less two margins of 20.
// The lambda at the end makes Name part of the test's name, so it has to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTemplates,
    ::testing::Values(
        TBad{"UnknownBand", "<band type='Middle'/>", "", "t.xml:5: unknown band type 'Middle'"},
        TBad{"GroupWithoutCondition",
             "<band type='GroupHeader'/>\n<band type='MasterData' dataset='Sales'/>", "",
             "t.xml:5: band GroupHeader1: a GroupHeader band needs a condition"},
        TBad{"TotalOverMissingBand",
             "<band type='MasterData' dataset='Sales'/>\n<band type='ReportSummary'>"
             "<object class='TnzoText' width='100' height='10'>[Sum(Sales.amount, MasterData9)]"
             "</object></band>",
             "", "t.xml:6: band ReportSummary1: object TnzoText1: total Sum(Sales.amount, MasterData9) names no data band"},
        TBad{"ParameterNotGiven",
             "<band type='ReportTitle'><object class='TnzoText' name='Who' width='100' "
             "height='10'>[Param('Customer')]</object></band>",
             "", "object Who: error in expression \"Param('Customer')\": parameter 'Customer' is not given"},
        TBad{"DetailLinkNamesMissingField",
             "<band type='MasterData' dataset='Sales'/>\n"
             "<band type='DetailData' dataset='Notes' keys='area=region'/>",
             "", "t.xml:6: band DetailData1: data set 'Notes' has no field 'area'"},
        TBad{"BandTallerThanThePage",
             "<band type='ReportTitle' height='500'/>", "",
             "band ReportTitle: the band is taller than the page (500 > 360)"},
        TBad{"FooterWithoutGroup",
             "<band type='MasterData' dataset='Sales'/>\n<band type='GroupFooter'/>", "",
             "t.xml:6: band GroupFooter1: a GroupFooter band without a GroupHeader"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
