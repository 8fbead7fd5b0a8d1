// The fence around data-set SQL: nothing reaches a file, queries only read, and every query
// and script stops at its limits with one clear line.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/strings.h"
#include "report_engine/datasets.h"
#include "report_engine/sql_guard.h"

using namespace pagivo;
namespace fs = std::filesystem;

namespace {

// A scratch folder that is also the working folder, so that a relative file name a statement
// might create would land in it.
struct SqlGuard : ::testing::Test {
  fs::path Dir, OldCwd;
  void SetUp() override {
    // An array, not a pointer to a literal, because mkdtemp writes the generated name over the X
    // characters.
    char T[] = "/tmp/pagivo_sql_XXXXXX";
    ASSERT_NE(mkdtemp(T), nullptr);
    Dir = T;
    // Taken before the change of folder, which applies to the whole process and would otherwise
    // affect later tests.
    OldCwd = fs::current_path();
    fs::current_path(Dir);
  }
  void TearDown() override {
    // Leaves the folder before deleting it, so that the process is not left in a working folder
    // that no longer exists.
    fs::current_path(OldCwd);
    fs::remove_all(Dir);
  }
  void Write(const std::string& Name, const std::string& Bytes) {
    std::ofstream(Dir / Name, std::ios::binary) << Bytes;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> R;
    for (auto& E : fs::directory_iterator(Dir)) R.push_back(E.path().filename().string());
    // The order of a directory_iterator is unspecified; sorting makes two listings comparable.
    std::sort(R.begin(), R.end());
    return R;
  }
  // The message of the EnzoDataError Fn raises ("" when it raises none).
  template <class F>
  static std::string ErrorOf(F&& Fn) {
    // Other exception types are not caught here, so they fail the test instead of looking like an
    // expected message.
    try {
      Fn();
    } catch (const EnzoDataError& E) {
      return HtToUtf8(E.Message());
    }
    return std::string();
  }
  // Calls SQLite directly, without the guard, because the test databases need statements such as a
  // journal mode change.
  void MakeDatabase(const std::string& Name, const char* Sql) {
    sqlite3* Db = nullptr;
    ASSERT_EQ(sqlite3_open((Dir / Name).c_str(), &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(Db);
  }
};

const char* kTable = "CREATE TABLE t(x INTEGER, name TEXT); INSERT INTO t VALUES(1, 'one');\n";

TEST_F(SqlGuard, ScriptsReachNoFile) {
  struct Case { const char* Script; const char* Says; } Cases[] = {
      {"ATTACH 'copy.db' AS c; CREATE TABLE c.u(y);", "refused"},
      {"ATTACH DATABASE 'file:copy.db?mode=rwc' AS c;", "refused"},
      {"VACUUM INTO 'copy.db';", "refused"},
      {"VACUUM;", "refused"},
      {"DETACH main;", "refused"},
      {"PRAGMA temp_store = FILE;", "refused"},
      {"PRAGMA hard_heap_limit = 0;", "refused"},
      {"SELECT load_extension('copy');", "not authorized"},
  };
  for (const Case& C : Cases) {
    // The harmless statements come first, so the script has already run in part when it meets the
    // forbidden one.
    Write("s.sql", std::string(kTable) + C.Script);
    const std::string E = ErrorOf([&] { LoadSqliteScriptDataSet("s.sql", "SELECT * FROM t"); });
    EXPECT_NE(E.find(C.Says), std::string::npos) << C.Script << " -> " << E;
    EXPECT_EQ(E.find('\n'), std::string::npos);
    // The script itself must remain the only file: neither copy.db nor any temporary file may have
    // appeared.
    EXPECT_EQ(Files(), std::vector<std::string>{"s.sql"}) << C.Script;
  }
}

TEST_F(SqlGuard, QueriesOnlyRead) {
  Write("s.sql", kTable);
  // The table exists and the statements are valid SQL, so what stops them is that they write, not
  // a mistake in the text.
  for (const char* Q : {"DELETE FROM t", "INSERT INTO t VALUES(2, 'two')", "UPDATE t SET x = 3",
                        "CREATE TABLE u(y)", "DROP TABLE t", "VACUUM INTO 'copy.db'",
                        "ATTACH 'copy.db' AS c"}) {
    const std::string E = ErrorOf([&] { LoadSqliteScriptDataSet("s.sql", Q); });
    EXPECT_NE(E, "") << Q;
    EXPECT_EQ(E.rfind("s.sql: ", 0), 0u) << E;
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"s.sql"});
  // Reading, also the schema, goes through.
  auto Ds = LoadSqliteScriptDataSet("s.sql", "SELECT name FROM pragma_table_info('t') ORDER BY cid");
  // One record per column of t, which has x and name.
  ASSERT_EQ(Ds->RecordCount(), 2);
}

// A database file is read once as bytes; SQLite neither writes it nor makes a journal or
// log beside it, also for a database in WAL mode and for a query that tries to write.
TEST_F(SqlGuard, DatabaseFilesAreReadAsCopies) {
  MakeDatabase("plain.db", kTable);
  MakeDatabase("wal.db", "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(7);");
  const auto Before = fs::last_write_time(Dir / "plain.db");
  // Taken after both databases are closed. Closing the last connection to a WAL database normally
  // folds the log back in and removes it, so a log in the later listing would come from the
  // loader.
  const auto Listing = Files();
  auto Ds = LoadSqliteDataSet("plain.db", "SELECT name FROM t");
  ASSERT_EQ(Ds->RecordCount(), 1);
  Ds->First();
  EXPECT_EQ(Ds->GetFieldValue(u"name"), u"one");
  auto W = LoadSqliteDataSet("wal.db", "SELECT x FROM t");
  ASSERT_EQ(W->RecordCount(), 1);
  EXPECT_NE(ErrorOf([&] { LoadSqliteDataSet("plain.db", "DELETE FROM t"); }), "");
  EXPECT_NE(ErrorOf([&] { LoadSqliteDataSet("plain.db", "VACUUM INTO 'x.db'"); }), "");
  EXPECT_EQ(Files(), Listing);
  // An unchanged listing would not reveal a write into the file itself; the time stamp covers
  // that.
  EXPECT_EQ(fs::last_write_time(Dir / "plain.db"), Before);
  Write("text.db", std::string(200, 'x'));
  EXPECT_NE(ErrorOf([&] { LoadSqliteDataSet("text.db", "SELECT 1"); }).find("not a database"),
            std::string::npos);
}

TEST_F(SqlGuard, QueriesAndScriptsStopAtTheirLimits) {
  // Small enough for the test to finish quickly, and set so that each case below meets the one
  // limit its message names.
  TSqlLimits L;
  L.Seconds = 0.2;
  L.MaxRows = 50;
  L.MaxBytes = 10000;
  L.MaxLength = 1 << 20;
  // A recursion without an end condition: it yields 1, 2, 3 and so on until something stops it.
  const char* Endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
  // count(*) over endless rows never delivers a record, so only the time limit can end it, while
  // selecting x passes 50 rows. Forty values of 500 characters stay below 50 rows but reach 20000
  // bytes. The blob exceeds 1 << 20 = 1048576 bytes in a single value.
  struct Case { std::string Sql; bool Script; const char* Says; } Cases[] = {
      {std::string(Endless) + "SELECT count(*) FROM c", false, "the query was stopped after 0.2 seconds"},
      {std::string(Endless) + "SELECT x FROM c", false, "the query returned more than 50 rows"},
      {std::string(Endless) + "SELECT printf('%.500c', 'a') FROM c LIMIT 40", false,
       "the query returned more than 10000 bytes"},
      {"SELECT zeroblob(1e9)", false, "the query made a value longer than 1048576 bytes"},
      {std::string("CREATE TABLE n AS ") + Endless + "SELECT x FROM c", true,
       "the script was stopped after 0.2 seconds"},
  };
  for (const Case& C : Cases) {
    const std::string E = ErrorOf([&] {
      TSqlGuard G("src.sql", L);
      if (C.Script) {
        G.RunScript(C.Sql);
        return;
      }
      sqlite3_stmt* St = G.PrepareQuery(C.Sql);
      // Finalizes the statement even when Step throws. Being declared after G, it is destroyed
      // first, so the statement is gone before the guard is.
      struct Fin { sqlite3_stmt* S; ~Fin() { sqlite3_finalize(S); } } F{St};
      while (G.Step(St) == SQLITE_ROW) {
      }
    });
    // Compares the whole message, so extra text or a second line would fail as well.
    EXPECT_EQ(E, std::string("src.sql: ") + C.Says) << C.Sql;
  }
}

}  // namespace
