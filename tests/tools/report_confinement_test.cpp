// What a report template may read: the files the process really opens (seen through strace),
// not only what ends up in the output, for every way a template names a file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_util.h"

using namespace e2e;

namespace {

// strace that can trace here (a container may forbid ptrace).
bool HaveStrace() {
  static const bool Works =
      std::system("strace -f -qq -e trace=openat -o /dev/null true >/dev/null 2>&1") == 0;
  return Works;
}

// A template folder "tpl" beside a folder "secret" the template must not reach.
struct Confinement : TScratch {
  void SetUp() override {
    TScratch::SetUp();
    fs::create_directories(Dir / "tpl");
    fs::create_directories(Dir / "secret");
    Write("secret/secret.html", "<p>TOPSECRET</p>");
    Write("secret/secret.csv", "name\nTOPSECRET\n");
    Write("secret/secret.sql", "CREATE TABLE t(name); INSERT INTO t VALUES('TOPSECRET');");
    Write("secret/secret.css", "p { color: red }");
    MakeDatabase(Dir / "secret" / "secret.db");
    fs::copy_file(fs::path(kData) / "blue.jpg", Dir / "secret" / "blue.jpg");
  }

  static void MakeDatabase(const fs::path& P) {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open(P.c_str(), &Db), SQLITE_OK);
    sqlite3_exec(Db, "CREATE TABLE t(name TEXT); INSERT INTO t VALUES('TOPSECRET');", nullptr,
                 nullptr, nullptr);
    sqlite3_close(Db);
  }

  // A one-band template: DataSets inside <report>, Object inside the band.
  void Template(const std::string& DataSets, const std::string& Object) {
    Write("tpl/t.xml", "<report>" + DataSets +
                           "<page width=\"400\" height=\"300\" margin=\"10\">"
                           "<band type=\"ReportTitle\" height=\"100\" stretch=\"true\">" +
                           Object + "</band></page></report>");
  }

  // Runs the report under strace when it is there; Opened receives every path the process
  // opened (successfully or not).
  TRun Run(const std::string& Args, std::vector<std::string>& Opened) {
    Opened.clear();
    if (!HaveStrace()) return Pagivo("report tpl/t.xml " + Args, Dir);
    // strace passes the program's exit code on; its own output goes to trace.txt.
    TRun R = Pagivo("report tpl/t.xml " + Args, Dir, "strace -f -qq -e trace=open,openat,creat -o trace.txt");
    std::istringstream T(Slurp(Dir / "trace.txt"));
    for (std::string L; std::getline(T, L);) {
      const size_t Q = L.find('"');
      if (Q == std::string::npos) continue;
      const size_t E = L.find('"', Q + 1);
      if (E != std::string::npos) Opened.push_back(L.substr(Q + 1, E - Q - 1));
    }
    fs::remove(Dir / "trace.txt");
    return R;
  }

  static bool OpenedAny(const std::vector<std::string>& Opened, const std::string& Part) {
    return std::any_of(Opened.begin(), Opened.end(),
                       [&](const std::string& P) { return P.find(Part) != std::string::npos; });
  }

  std::string PdfText(const std::string& Name) {
    const std::string Cmd = "pdftotext '" + (Dir / Name).string() + "' - 2>/dev/null";
    std::string Out;
    if (FILE* P = popen(Cmd.c_str(), "r")) {
      char B[4096];
      for (size_t N; (N = fread(B, 1, sizeof B, P)) > 0;) Out.append(B, N);
      pclose(P);
    }
    return Out;
  }
};

const std::string kHtmlObject =
    R"(<object class="TnzoHtmlView" left="0" top="0" width="380" height="40">)";

struct TRefusedCase {
  const char* Name;
  std::string DataSets, Object, Extra;
  const char* Refused;  // what the one error line names
};

// Each way a template names a file, pointed outside its folder: the run fails on one line
// naming the file, writes no output, and the process never opens the file.
TEST_F(Confinement, FilesOutsideTheRootsAreNeverOpened) {
  const std::string Html = "<object class=\"TnzoHtmlView\" left=\"0\" top=\"0\" width=\"380\" height=\"40\">";
  const std::string Sec = (Dir / "secret").string();
  const std::vector<TRefusedCase> Cases = {
      {"html src, relative", "", Html + "<html src=\"../secret/secret.html\"/></object>", "", "secret.html"},
      {"html src, absolute", "", Html + "<html src=\"" + Sec + "/secret.html\"/></object>", "", "secret.html"},
      {"html src, the environment", "", Html + "<html src=\"/proc/self/environ\"/></object>",
       "--allow-root /", "/proc/self/environ"},
      {"csv file", "<dataset name=\"D\" type=\"csv\" file=\"../secret/secret.csv\"/>",
       Html + "<html>x</html></object>", "", "secret.csv"},
      {"csv file, many parent steps",
       "<dataset name=\"D\" type=\"csv\" file=\"../../../../../../" + Sec + "/secret.csv\"/>",
       Html + "<html>x</html></object>", "", "secret.csv"},
      {"sqlite database",
       "<dataset name=\"D\" type=\"sqlite\" database=\"../secret/secret.db\" query=\"SELECT * FROM t\"/>",
       Html + "<html>x</html></object>", "", "secret.db"},
      {"sqlite script",
       "<dataset name=\"D\" type=\"sqlite\" script=\"../secret/secret.sql\" query=\"SELECT * FROM t\"/>",
       Html + "<html>x</html></object>", "", "secret.sql"},
      {"a device under a root covering /", "<dataset name=\"D\" type=\"csv\" file=\"/dev/zero\"/>",
       Html + "<html>x</html></object>", "--allow-root /", "/dev/zero"},
  };
  for (const TRefusedCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Template(C.DataSets, C.Object);
    std::vector<std::string> Opened;
    TRun R = Run("-o out.pdf -q " + C.Extra, Opened);
    EXPECT_EQ(R.Code, 1);
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_NE(R.Err.find(C.Refused), std::string::npos) << R.Err;
    EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
    EXPECT_FALSE(OpenedAny(Opened, "secret.")) << C.Name;
    EXPECT_FALSE(OpenedAny(Opened, "/proc/self/environ"));
    EXPECT_FALSE(OpenedAny(Opened, "/dev/zero"));
  }
}

// FilePath outside the roots is refused (one line), and the HTML's own names then count
// from the template's folder: the style sheet and picture beside the secret stay unread.
TEST_F(Confinement, FilePathOutsideTheRootsIsRefused) {
  Template("", kHtmlObject.substr(0, kHtmlObject.size() - 1) +
                   " FilePath=\"../secret/page.html\"><html><![CDATA["
                   "<link rel=stylesheet href=\"secret.css\"><p>shown</p><img src=\"blue.jpg\">"
                   "]]></html></object>");
  std::vector<std::string> Opened;
  TRun R = Run("-o out.pdf -q", Opened);
  ASSERT_EQ(R.Code, 0) << R.Err;
  EXPECT_NE(R.Err.find("../secret/page.html"), std::string::npos) << R.Err;
  EXPECT_FALSE(OpenedAny(Opened, "secret.css"));
  EXPECT_FALSE(OpenedAny(Opened, "secret/blue.jpg"));
}

// --allow-root opens the same names: the refusals above are the policy, not a broken path.
TEST_F(Confinement, AnAddedRootMayBeRead) {
  Template("<dataset name=\"D\" type=\"sqlite\" database=\"../secret/secret.db\" query=\"SELECT name FROM t\"/>",
           kHtmlObject + "<html src=\"../secret/secret.html\"/></object>");
  std::vector<std::string> Opened;
  TRun R = Run("-o out.pdf -q --allow-root secret", Opened);  // from the working folder
  ASSERT_EQ(R.Code, 0) << R.Err;
  EXPECT_NE(PdfText("out.pdf").find("TOPSECRET"), std::string::npos);
  if (HaveStrace()) { EXPECT_TRUE(OpenedAny(Opened, "secret.html")); }
}

// HTML from a data field resolves against the template's folder: a picture beside the
// template is painted.
TEST_F(Confinement, DataFieldHtmlReadsBesideTheTemplate) {
  fs::copy_file(fs::path(kData) / "blue.jpg", Dir / "tpl" / "pic.jpg");
  Write("tpl/rows.csv", "html\n\"<img src=pic.jpg width=40 height=30>\"\n");
  Write("tpl/t.xml",
        "<report><dataset name=\"D\" type=\"csv\" file=\"rows.csv\"/>"
        "<page width=\"200\" height=\"100\" margin=\"0\">"
        "<band type=\"MasterData\" dataset=\"D\" height=\"60\">"
        "<object class=\"TnzoHtmlView\" left=\"0\" top=\"0\" width=\"200\" height=\"60\" "
        "DataSet=\"D\" DataField=\"html\"/></band></page></report>");
  TRun R = Pagivo("report tpl/t.xml -o out.png -q", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  EXPECT_EQ(R.Err, "");
  TPicture P;
  ASSERT_TRUE(ReadPng(Dir / "out.png", P));
  EXPECT_TRUE(P.Any(0, 0, P.W, P.H, [](uint32_t C) { return Near(C, 0x0000FF, 60); }));
}

// Through the program: SQL that would write a file writes none (checked on the files the
// process creates), and an endless query stops at --sql-timeout with one line.
TEST_F(Confinement, SqlWritesNoFileAndStopsInTime) {
  struct Case { std::string Script, Query, Extra, Says; } Cases[] = {
      {"CREATE TABLE t(x); ATTACH 'copy.db' AS c; CREATE TABLE c.u(y);", "SELECT * FROM t", "",
       "refused"},
      {"CREATE TABLE t(x); VACUUM INTO 'copy.db';", "SELECT * FROM t", "", "refused"},
      {"CREATE TABLE t(x);", "VACUUM INTO 'copy.db'", "", "may only read"},
      {"CREATE TABLE t(x);",
       "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c",
       "--sql-timeout 0.2", "the query was stopped after 0.2 seconds"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Script + " / " + C.Query);
    Write("tpl/s.sql", C.Script);
    Template("<dataset name=\"D\" type=\"sqlite\" script=\"s.sql\" query=\"" + C.Query + "\"/>",
             kHtmlObject + "<html>x</html></object>");
    std::vector<std::string> Opened;
    TRun R = Run("-o out.pdf -q " + C.Extra, Opened);
    EXPECT_EQ(R.Code, 1);
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_NE(R.Err.find(C.Says), std::string::npos) << R.Err;
    EXPECT_FALSE(fs::exists(Dir / "tpl" / "copy.db"));
    EXPECT_FALSE(fs::exists(Dir / "copy.db"));
    EXPECT_FALSE(OpenedAny(Opened, "copy.db"));
  }
}

}  // namespace
