// PostgreSQL data sets through `pagivo report`, against a server of the test's own: a fresh
// cluster in a temporary folder that listens only on a Unix socket there, stopped at the end.
#include <cairo.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e_util.h"

using namespace e2e;

namespace {

struct TServer {
  fs::path Dir, Bin;
  std::string As;   // "runuser -u nobody --" when the tests run as root
  std::string Why;  // why there is no server; empty when it runs
  bool Up = false;

  // Runs Cmd (no single quotes in it) as the server's user.
  int Sh(const std::string& Cmd) const {
    return std::system((As + " sh -c '" + Cmd + "' >>'" + (Dir / "setup.log").string() + "' 2>&1").c_str());
  }
  // Runs the SQL as the cluster's owner.
  int Psql(const std::string& Sql) const {
    std::ofstream(Dir / "setup.sql") << Sql;
    return std::system((Bin.string() + "/psql -X -q -v ON_ERROR_STOP=1 -h " + Dir.string() +
                        " -U pagivo -d shop -f " + (Dir / "setup.sql").string() + " >>" +
                        (Dir / "setup.log").string() + " 2>&1").c_str());
  }

  void Start() {
    for (auto& E : fs::directory_iterator("/usr/lib/postgresql"))
      if (fs::exists(E.path() / "bin" / "initdb")) Bin = E.path() / "bin";
    if (Bin.empty()) return void(Why = "no PostgreSQL server under /usr/lib/postgresql");
    Dir = fs::temp_directory_path() / ("pagivo-pg-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    if (::geteuid() == 0) {
      // The server refuses to run as root.
      const passwd* pw = ::getpwnam("nobody");
      if (!pw) return void(Why = "running as root and there is no user 'nobody' to run the server");
      if (::chown(Dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) return void(Why = "cannot chown the folder");
      As = "runuser -u nobody --";
    }
    const std::string D = Dir.string();
    if (Sh(Bin.string() + "/initdb -D " + D + "/data -U pagivo -A trust -E UTF8 --locale=C --no-sync") != 0)
      return void(Why = "initdb failed (see " + D + "/setup.log)");
    // One role logs in with a password; every other local login is trusted.
    std::ofstream(Dir / "data" / "pg_hba.conf") << "local all secret scram-sha-256\n"
                                                    "local all all trust\n";
    if (Sh(Bin.string() + "/pg_ctl -D " + D + "/data -l " + D + "/server.log -w -o \"-k " + D +
           " -c listen_addresses= -c fsync=off\" start") != 0)
      return void(Why = "the server did not start (see " + D + "/server.log)");
    Up = true;
  }
  void Stop() {
    if (Up) Sh(Bin.string() + "/pg_ctl -D " + Dir.string() + "/data -m immediate -w stop");
    if (!Dir.empty()) fs::remove_all(Dir);
  }
};

TServer* Server = nullptr;

// A 16 x 16 red PNG, as bytea hex.
std::string RedPngHex() {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 16);
  cairo_t* C = cairo_create(S);
  cairo_set_source_rgb(C, 1, 0, 0);
  cairo_paint(C);
  cairo_destroy(C);
  std::string Png;
  cairo_surface_write_to_png_stream(
      S,
      [](void* Out, const unsigned char* D, unsigned N) {
        static_cast<std::string*>(Out)->append(reinterpret_cast<const char*>(D), N);
        return CAIRO_STATUS_SUCCESS;
      },
      &Png);
  cairo_surface_destroy(S);
  std::string Hex;
  for (unsigned char B : Png) {
    static const char* K = "0123456789abcdef";
    Hex += K[B >> 4];
    Hex += K[B & 15];
  }
  return Hex;
}

struct ReportPostgres : TScratch {
  static void SetUpTestSuite() {
    Server = new TServer;
    Server->Start();
    if (!Server->Up) return;
    const std::string Create =
        Server->Bin.string() + "/createdb -h " + Server->Dir.string() + " -U pagivo shop";
    const std::string Sql =
        "CREATE TABLE items (id int, qty bigint, price numeric(10,2), ratio float8, born date, "
        "seen timestamp, ok boolean, name text, photo bytea); "
        "INSERT INTO items VALUES "
        "(1, 5, 12.50, 0.25, DATE '2026-03-01', TIMESTAMP '2026-03-01 10:20:30.5', true, 'Lamp', "
        "decode('" + RedPngHex() + "', 'hex')), "
        "(2, 7, 3.00, 1.5, DATE '2025-12-24', TIMESTAMP '2025-12-24 08:00:00', false, 'Chair <b>', NULL), "
        "(3, 1, 1.00, 2, NULL, NULL, NULL, 'Hidden', NULL); "
        "CREATE ROLE secret LOGIN PASSWORD 'right'; GRANT SELECT ON items TO secret;";
    if (Server->Sh(Create) != 0 || Server->Psql(Sql) != 0) {
      Server->Why = "cannot fill the test database";
    }
  }
  static void TearDownTestSuite() {
    Server->Stop();
    delete Server;
    Server = nullptr;
  }
  void SetUp() override {
    if (!Server->Why.empty()) GTEST_SKIP() << Server->Why;
    TScratch::SetUp();
  }
  // A report of one MasterData band over Query (the connection string given by Conn).
  void Template(const std::string& Conn, const std::string& Query, const std::string& Body) {
    Write("r.xml", "<report><parameter name='MaxId' default='2'/><parameter name='Skip' default=''/>"
                   "<dataset name='Items' type='postgresql' connection='" + Conn +
                   "' query=\"" + Query + "\"/><page width='400' height='300' margin='0'>"
                   "<band type='MasterData' dataset='Items' height='40'>" + Body +
                   "</band></page></report>");
  }
  std::string Conn(const std::string& User = "pagivo") const {
    return "host=" + Server->Dir.string() + " dbname=shop user=" + User;
  }
  TRun Run(const std::string& Env = "", const std::string& Args = "-o out.pdf") {
    return Pagivo("report r.xml " + Args, Dir, Env.empty() ? "" : "env " + Env);
  }
  void ExpectFailed(const TRun& R, const std::string& Part) {
    EXPECT_NE(R.Code, 0);
    EXPECT_NE(R.Err.find("data set 'Items'"), std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find(Part), std::string::npos) << R.Err;
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
  }
};

TEST_F(ReportPostgres, EveryColumnTypeWithBoundParameters) {
  Template(Conn(), "SELECT * FROM items WHERE id &lt;= :MaxId AND name &lt;&gt; :Skip ORDER BY id",
           "<object class='TnzoText' left='0' top='0' width='400' height='16'>"
           "[Items.id]|[Items.qty + 1]|[FormatFloat('0.00', Items.price * 2)]|[Items.ratio * 4]|"
           "[FormatDateTime('yyyy/mm/dd', Items.born)]|[FormatDateTime('hh:nn:ss', Items.seen)]|"
           "[Items.ok]|[Items.name]</object>"
           "<object class='TnzoHtmlView' left='300' top='18' width='60' height='20' MarginWidth='0' "
           "MarginHeight='0'><html><![CDATA[<img src=\"[Items.photo]\" width=16 height=16>]]></html></object>");
  // A parameter's value stays a value: a quote in it changes nothing in the SQL.
  TRun R = Run("", "-o out.pdf --param \"Skip=x' OR '1'='1\"");
  ASSERT_EQ(R.Code, 0) << R.Err;
  const std::string Cmd = "pdftotext -layout '" + (Dir / "out.pdf").string() + "' '" +
                          (Dir / "out.txt").string() + "'";
  ASSERT_EQ(std::system(Cmd.c_str()), 0);
  const std::string T = Slurp(Dir / "out.txt");
  EXPECT_NE(T.find("1|6|25.00|1|2026/03/01|10:20:30|true|Lamp"), std::string::npos) << T;
  EXPECT_NE(T.find("2|8|6.00|6|2025/12/24|08:00:00|false|Chair <b>"), std::string::npos) << T;
  EXPECT_EQ(T.find("Hidden"), std::string::npos) << T;

  // The bytea picture is painted; a NULL one paints nothing.
  R = Run("", "-o 'p.png'");
  ASSERT_EQ(R.Code, 0) << R.Err;
  TPicture P;
  ASSERT_TRUE(ReadPng(Dir / "p.png", P));
  auto Red = [](uint32_t c) { return (c >> 16) > 200 && (c >> 8 & 255) < 60 && (c & 255) < 60; };
  EXPECT_TRUE(P.Any(300, 18, 320, 40, Red));
  EXPECT_FALSE(P.Any(300, 58, 320, 80, Red));
}

TEST_F(ReportPostgres, FailuresAreOneLineAndWriteNothing) {
  struct TCase {
    const char* Name;
    std::string Conn, Query, Env, Expect;
  };
  const std::string Ok = "SELECT id FROM items";
  const TCase Cases[] = {
      {"unreachable", "host=" + Server->Dir.string() + "/none dbname=shop user=pagivo", Ok, "",
       "No such file or directory"},
      {"wrong password", Conn("secret"), Ok, "PGPASSWORD=wrong", "password authentication failed"},
      {"no password", Conn("secret"), Ok, "PGPASSWORD= PGPASSFILE=/nonexistent", "password"},
      {"query error", Conn(), "SELECT nothing FROM items", "", "column \"nothing\" does not exist"},
      {"writes", Conn(), "DELETE FROM items RETURNING id", "", "read-only transaction"},
      {"not a query", Conn(), "SET search_path = public", "", "returns no rows"},
      {"missing parameter", Conn(), "SELECT id FROM items WHERE id = :Nope", "",
       "parameter 'Nope' is not given"},
      {"timeout", Conn(), "SELECT pg_sleep(5)", "", "statement timeout"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Template(C.Conn, C.Query, "<object class='TnzoText' width='100' height='16'>[Items.id]</object>");
    ExpectFailed(Run(C.Env, std::string("-o out.pdf") + (std::string(C.Name) == "timeout" ? " --sql-timeout 0.2" : "")),
                 C.Expect);
  }
  // The right password from the environment logs in.
  Template(Conn("secret"), Ok, "<object class='TnzoText' width='100' height='16'>[Items.id]</object>");
  TRun R = Run("PGPASSWORD=right");
  EXPECT_EQ(R.Code, 0) << R.Err;
}

TEST_F(ReportPostgres, APasswordInTheTemplateIsRefused) {
  for (const std::string Conn : {"host=/tmp dbname=shop password=right",
                                 "postgresql://secret:right@localhost/shop"}) {
    Template(Conn, "SELECT 1 AS id", "<object class='TnzoText' width='100' height='16'>[Items.id]</object>");
    TRun R = Run();
    EXPECT_NE(R.Code, 0);
    EXPECT_NE(R.Err.find("must never be stored in a template"), std::string::npos) << R.Err;
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_EQ(R.Err.find("right"), std::string::npos) << "the password is shown: " << R.Err;
    EXPECT_FALSE(fs::exists(Dir / "out.pdf"));
  }
}

}  // namespace
