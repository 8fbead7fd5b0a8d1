// The report examples, run as a user runs them: their totals are checked against the data
// they are made from, added up here from the CSV files.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.h"

using namespace e2e;

namespace {

// The inputs stay in the source tree, two levels above the test data folder, and are only read
// here. What a run writes goes to the scratch folder Dir.
const fs::path kExamples = fs::path(PAGIVO_TEST_DATA) / ".." / ".." / "examples" / "report";

// Splits at every comma and knows no quoting, so it suits only files whose fields hold no commas.
// An empty last field is not returned: "a,b," gives two fields. Callers index the columns
// directly, so each row must have as many as they use.
std::vector<std::vector<std::string>> Csv(const std::string& Name) {
  std::vector<std::vector<std::string>> R;
  std::stringstream S(Slurp(kExamples / Name));
  std::string Line;
  std::getline(S, Line);  // header
  while (std::getline(S, Line)) {
    std::vector<std::string> F;
    std::stringstream L(Line);
    std::string Field;
    while (std::getline(L, Field, ',')) F.push_back(Field);
    R.push_back(F);
  }
  return R;
}

// "1,234.50" as cents.
long long Cents(const std::string& S) {
  std::string D;
  for (char C : S)
    if (C != ',') D += C;
  // Rounding matters: 0.29 * 100 is 28.999999999999996 in a double, and a plain cast would give
  // 28. Text that does not start with a number makes stod throw, which fails the test.
  return std::llround(std::stod(D) * 100);
}

// The reverse of Cents: 123450 gives Whole "1234", a comma before the digit at k = 1 because 3
// digits remain, then ".50". The amount must not be negative, since C % 100 takes the sign of C.
std::string Money(long long C) {
  std::string Whole = std::to_string(C / 100), Grouped;
  for (size_t k = 0; k < Whole.size(); ++k) {
    // Without the test for k, "123" would start with a comma, as 3 % 3 is 0 at its first digit.
    if (k && (Whole.size() - k) % 3 == 0) Grouped += ',';
    Grouped += Whole[k];
  }
  char Frac[8];
  std::snprintf(Frac, sizeof Frac, ".%02lld", C % 100);
  return Grouped + Frac;
}

// Run prints one example to PDF and returns its text, which the tests search for strings built
// from the CSV sums. A failed run or conversion returns an empty text, so the searches that follow
// fail too.
struct ReportExamples : TScratch {
  std::string Run(const std::string& Template, const std::string& Args = "") {
    TRun R = Pagivo("report '" + (kExamples / Template).string() + "' -o out.pdf -q " + Args, Dir);
    EXPECT_EQ(R.Code, 0) << R.Err;
    // With -layout, pdftotext keeps the page's arrangement, so a label and its amount on one line
    // can be searched as one string. It puts a form feed after each page.
    const std::string Cmd = "pdftotext -layout '" + (Dir / "out.pdf").string() + "' '" +
                            (Dir / "out.txt").string() + "' 2>/dev/null";
    if (R.Code != 0 || std::system(Cmd.c_str()) != 0) return "";
    return Slurp(Dir / "out.txt");
  }
  static bool Has(const std::string& T, const std::string& S) { return T.find(S) != std::string::npos; }
};

TEST_F(ReportExamples, InvoiceTotalsAndPages) {
  long long Sub = 0;
  // Quantity times unit price, summed in whole cents so that no rounding error builds up over the
  // lines.
  for (auto& F : Csv("invoice_lines.csv")) Sub += std::stoll(F[2]) * Cents(F[3]);
  // The tax is rounded once, on the subtotal, not line by line: 12343 cents give 2468.6, so 2469.
  const long long Tax = std::llround(Sub * 0.2);
  const std::string T = Run("invoice.xml", "--param \"Customer=Ms K. O'Neill\"");
  EXPECT_TRUE(Has(T, "Subtotal " + Money(Sub))) << T;
  EXPECT_TRUE(Has(T, "Tax 20% " + Money(Tax)));
  EXPECT_TRUE(Has(T, "Total " + Money(Sub + Tax) + " EUR"));
  EXPECT_TRUE(Has(T, "To: Ms K. O'Neill"));
  // Two pages, each with the column header and its page number; item names keep their <M8>.
  std::vector<std::string> Pages;
  std::stringstream S(T);
  std::string P;
  while (std::getline(S, P, '\f'))
    if (P.find_first_not_of(" \n") != std::string::npos) Pages.push_back(P);
  // An assertion that stops the test, because Pages[1] is read below.
  ASSERT_EQ(Pages.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(Has(Pages[k], "Pos")) << k;
    EXPECT_TRUE(Has(Pages[k], "Page " + std::to_string(k + 1) + " of 2")) << k;
  }
  EXPECT_TRUE(Has(T, "Bracket 001 <M6> & fittings"));
  EXPECT_TRUE(Has(Pages[1], "carried forward " + Money(Sub)));
}

TEST_F(ReportExamples, SalesGroupSumsCountsAndGrandTotal) {
  // The month's key includes its region, as in "North/May", so the same month in two regions keeps
  // two sums.
  std::map<std::string, long long> Region, Month;
  std::map<std::string, int> RegionN, MonthN;
  long long Grand = 0;
  int N = 0;
  for (auto& F : Csv("sales.csv")) {
    const long long C = Cents(F[3]);
    Region[F[0]] += C, RegionN[F[0]]++;
    Month[F[0] + "/" + F[1]] += C, MonthN[F[0] + "/" + F[1]]++;
    Grand += C, ++N;
  }
  const std::string T = Run("sales.xml");
  for (auto& [R, C] : Region) {
    EXPECT_TRUE(Has(T, "Region " + R + ": " + std::to_string(RegionN[R]) + " sales, " + Money(C))) << R;
    EXPECT_TRUE(Has(T, "region total " + Money(C))) << R;
  }
  // Only the part after the slash is printed in the report, so the region is cut off the key
  // again.
  for (auto& [M, C] : Month)
    EXPECT_TRUE(Has(T, "Month " + M.substr(M.find('/') + 1) + ": " + std::to_string(MonthN[M]) +
                           " sales, " + Money(C)))
        << M;
  EXPECT_TRUE(Has(T, "Grand total: " + std::to_string(N) + " sales, " + Money(Grand))) << T;
}

// The products of shop.sql: "INSERT INTO products VALUES (id, 'name', 'category', price, ...".
struct TProduct {
  // Category holds the key that stands in the first column of categories.csv, not the title that
  // is printed.
  std::string Name, Category;
  long long Cents;
};
// A small parser for that one statement form. It reads the first four values of each INSERT and
// relies on a comma after each of them.
std::vector<TProduct> ShopProducts() {
  std::vector<TProduct> R;
  const std::string Sql = Slurp(kExamples / "shop.sql");
  const std::string Key = "INSERT INTO products VALUES (";
  for (size_t At = Sql.find(Key); At != std::string::npos; At = Sql.find(Key, At + 1)) {
    std::vector<std::string> F;
    size_t P = At + Key.size();
    for (int k = 0; k < 4; ++k) {
      while (Sql[P] == ' ') ++P;
      // A quoted value ends after its closing quote, so a comma inside a name does not split it;
      // any other value ends at the next comma. A doubled quote inside a name is not understood.
      size_t E = Sql[P] == '\'' ? Sql.find('\'', P + 1) + 1 : Sql.find(',', P);
      std::string V = Sql.substr(P, E - P);
      if (!V.empty() && V[0] == '\'') V = V.substr(1, V.size() - 2);
      F.push_back(V);
      P = Sql.find(',', E) + 1;
    }
    R.push_back({F[1], F[2], Cents(F[3])});
  }
  return R;
}

TEST_F(ReportExamples, MasterDetailCatalogue) {
  const std::vector<TProduct> Products = ShopProducts();
  // With no products the checks inside the loop below would pass without testing anything.
  ASSERT_FALSE(Products.empty());
  const std::string T = Run("master_detail.xml");
  long long Worth = 0;
  for (auto& F : Csv("categories.csv")) {
    int N = 0;
    // -1 stands for "no price yet"; it works because prices are not negative.
    long long Min = -1;
    for (auto& P : Products)
      if (P.Category == F[0]) {
        ++N;
        if (Min < 0 || P.Cents < Min) Min = P.Cents;
        EXPECT_TRUE(Has(T, P.Name)) << P.Name;
      }
    // A category without products has no lowest price, so its heading ends right after the count:
    // "(0 products)".
    const std::string Head = F[1] + " (" + std::to_string(N) + " products" +
                             (N ? ", from " + Money(Min) + " EUR)" : std::string(")"));
    EXPECT_TRUE(Has(T, Head)) << Head << "\n" << T;
  }
  for (auto& P : Products) Worth += P.Cents;
  EXPECT_TRUE(Has(T, std::to_string(Products.size()) + " products in " +
                         std::to_string(Csv("categories.csv").size()) + " categories, worth " +
                         Money(Worth) + " EUR"))
      << T;
  // Detail lines are numbered under each category, and the note stands once (the empty one).
  EXPECT_TRUE(Has(T, "1. Atelier workbench") && Has(T, "2. Standing desk"));
  // Equal first and last positions mean at most one occurrence. They are also equal when the text
  // is missing, which the next line rules out.
  EXPECT_EQ(T.find("not in stock yet"), T.rfind("not in stock yet"));
  EXPECT_NE(T.find("not in stock yet"), std::string::npos);
}

TEST_F(ReportExamples, LabelsCarryTheirBarcodesAndContents) {
  const std::string T = Run("labels.xml");
  for (const char* Part : {"Ms K. O'Neill", "Cork, Ireland", "Gdańsk, Poland", "Brass hinge",
                           "Oak shelf, 80 cm", "Wood screw 4 × 30", "2.4 kg", "answers;\xE2\x80\xA6"})
    EXPECT_TRUE(Has(T, Part)) << Part << "\n" << T;
  EXPECT_FALSE(Has(T, "upright")) << "the note is cut with an ellipsis";
  // Ann's items under her label, Jan's under his.
  EXPECT_LT(T.find("Oak shelf"), T.find("Jan Nowak"));
  // This also catches a missing "Jan Nowak": find would return npos, and no position is greater
  // than that.
  EXPECT_GT(T.find("Wood screw"), T.find("Jan Nowak"));
  // The logo drawn on every label is stored once in the prepared report, which prints the same.
  TRun K = Pagivo("report '" + (kExamples / "labels.xml").string() + "' -o a.png --prepared l.prepared", Dir);
  ASSERT_EQ(K.Code, 0) << K.Err;
  const std::string Prepared = Slurp(Dir / "l.prepared"), Logo = Slurp(kExamples / "logo.png");
  // An empty string is found at every position, which would make the count below meaningless.
  ASSERT_FALSE(Logo.empty());
  size_t Copies = 0;
  for (size_t At = Prepared.find(Logo); At != std::string::npos; At = Prepared.find(Logo, At + 1)) ++Copies;
  EXPECT_EQ(Copies, 1u);
  K = Pagivo("print l.prepared -o b.png", Dir);
  ASSERT_EQ(K.Code, 0) << K.Err;
  EXPECT_TRUE(Slurp(Dir / "a.png") == Slurp(Dir / "b.png"));
  // The skip comes this late so that the text and the prepared report are still checked on
  // machines without zbarimg.
  if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zbarimg";
  TRun R = Pagivo("report '" + (kExamples / "labels.xml").string() + "' -o p.png --dpi 150", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  const std::string Cmd = "zbarimg -q '" + (Dir / "p.png").string() + "' > '" +
                          (Dir / "codes.txt").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(Cmd.c_str()), 0);
  const std::string Codes = Slurp(Dir / "codes.txt");
  for (const char* Code : {"CODE-128:PGV-1001-A", "CODE-128:PGV-1002-B",
                           "QR-Code:https://track.example.com/PGV-1002-B"})
    EXPECT_TRUE(Has(Codes, Code)) << Codes;
}

}  // namespace
