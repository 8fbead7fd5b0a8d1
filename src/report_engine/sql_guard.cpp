/*
 * Runs a data set's SQL on an in-memory SQLite connection whose restrictions the constructor puts
 * in place before any script or query. LoadDatabase can then swap in a copy of a database file,
 * RunScript steps its statements to their end, and PrepareQuery followed by repeated Step calls
 * hands rows to the caller. The deadline and the row and byte counters belong to the guard, not to
 * a statement: Start resets them for each script and query, so only one should be in progress at a
 * time.
 */
#include "report_engine/sql_guard.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/strings.h"
#include "report_engine/datasets.h"

namespace pagivo {

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Seconds(double S) {
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%g second%s", S, S == 1 ? "" : "s");
  return Buf;
}

// PRAGMAs that only report the schema; every other one is refused (they can move temporary
// storage to disk, lift the heap limit, or change how files are used).
bool IsSchemaPragma(const char* Name) {
  if (!Name) return false;
  static const char* const KAllowed[] = {"table_info",  "table_xinfo",      "table_list",
                                         "index_list",  "index_info",       "index_xinfo",
                                         "foreign_key_list", "collation_list"};
  for (const char* K : KAllowed)
    if (sqlite3_stricmp(Name, K) == 0) return true;
  return false;
}

}  // namespace

TSqlLimits& SqlLimits() {
  static TSqlLimits Limits;
  return Limits;
}

TSqlGuard::TSqlGuard(std::string Source, const TSqlLimits& Limits)
    : FSource(std::move(Source)), FLimits(Limits) {
  // A negative argument only asks for the current limit, and 0 means none is set. The limit is
  // shared by the process and only lowered here: with 1 GiB in force, a guard asking for 2 GiB
  // leaves it at 1 GiB.
  const sqlite3_int64 Heap = sqlite3_hard_heap_limit64(-1);
  if (FLimits.MaxHeap > 0 && (Heap == 0 || Heap > FLimits.MaxHeap))
    sqlite3_hard_heap_limit64(FLimits.MaxHeap);
  if (sqlite3_open_v2(":memory:", &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open can still hand back a handle. Fail throws out of the constructor, so the
    // destructor will not run and the handle must be closed here.
    if (FDb) sqlite3_close(FDb);
    FDb = nullptr;
    Fail("cannot open a database in memory");
  }
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_exec(FDb, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
  sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, FLimits.MaxLength);
  sqlite3_limit(FDb, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_set_authorizer(FDb, &TSqlGuard::Authorize, this);
  sqlite3_progress_handler(FDb, 1000, &TSqlGuard::Progress, this);
  FGuarded = true;
  Start();
}

TSqlGuard::~TSqlGuard() {
  if (FDb) sqlite3_close_v2(FDb);
}

void TSqlGuard::Fail(const std::string& What) const {
  throw EnzoDataError(Utf8ToHt(FSource + ": " + What));
}

void TSqlGuard::Start() {
  FDeadline = Now() + FLimits.Seconds;
  FTimedOut = false;
  FRows = FBytes = 0;
}

int TSqlGuard::Progress(void* Self) {
  auto* G = static_cast<TSqlGuard*>(Self);
  // SQLite calls this about every 1000 virtual machine steps. A nonzero result interrupts the
  // statement, and FTimedOut lets FailStep tell that from other errors.
  if (Now() <= G->FDeadline) return 0;
  G->FTimedOut = true;
  return 1;
}

int TSqlGuard::Authorize(void* Self, int Action, const char* A, const char* B, const char*,
                         const char*) {
  auto* G = static_cast<TSqlGuard*>(Self);
  if (!G->FGuarded) return SQLITE_OK;
  switch (Action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      return IsSchemaPragma(A) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
      return B && sqlite3_stricmp(B, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

void TSqlGuard::FailStep(const char* What) const {
  const std::string The = std::string("the ") + What;
  // Tested before the codes, because an interrupted statement would otherwise be reported as a
  // plain SQL error.
  if (FTimedOut) Fail(The + " was stopped after " + Seconds(FLimits.Seconds));
  const int Rc = sqlite3_extended_errcode(FDb) & 0xFF;
  if (Rc == SQLITE_TOOBIG)
    Fail(The + " made a value longer than " + std::to_string(FLimits.MaxLength) + " bytes");
  if (Rc == SQLITE_NOMEM) Fail(The + " needs more memory than it may use");
  if (Rc == SQLITE_AUTH)
    Fail(The + " was refused: " + sqlite3_errmsg(FDb) +
         " (SQL here reads and builds tables in memory: ATTACH, DETACH, VACUUM and most "
         "PRAGMAs are not allowed)");
  Fail(std::string("SQL error in ") + What + ": " + sqlite3_errmsg(FDb));
}

void TSqlGuard::LoadDatabase(const std::string& Bytes) {
  static const char KMagic[] = "SQLite format 3";
  // sizeof counts the closing zero, so 16 bytes are compared. The file header takes 100 bytes, so
  // a shorter input is refused before bytes 18 and 19 are touched.
  if (Bytes.size() < 100 || std::memcmp(Bytes.data(), KMagic, sizeof KMagic) != 0)
    Fail("cannot open the database: file is not a database");
  // FREEONCLOSE hands this buffer to SQLite, which frees it even when deserializing fails, so it
  // must come from SQLite's allocator and is not freed here.
  auto* Buf = static_cast<unsigned char*>(sqlite3_malloc64(Bytes.size()));
  if (!Buf) Fail("the database needs more memory than it may use");
  std::memcpy(Buf, Bytes.data(), Bytes.size());
  // A database in WAL mode is read here as the plain file it is (its log is not read).
  if (Buf[18] == 2) Buf[18] = 1;
  if (Buf[19] == 2) Buf[19] = 1;
  // sqlite3_deserialize attaches the copy in place of main: let that one through.
  FGuarded = false;
  const int Rc = sqlite3_deserialize(FDb, "main", Buf, sqlite3_int64(Bytes.size()),
                                     sqlite3_int64(Bytes.size()),
                                     SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
  FGuarded = true;
  if (Rc != SQLITE_OK) Fail(std::string("cannot open the database: ") + sqlite3_errmsg(FDb));
}

void TSqlGuard::RunScript(const std::string& Sql) {
  Start();
  const char* P = Sql.c_str();
  const char* End = P + Sql.size();
  while (P < End) {
    sqlite3_stmt* St = nullptr;
    const char* Tail = nullptr;
    if (sqlite3_prepare_v2(FDb, P, int(End - P), &St, &Tail) != SQLITE_OK) FailStep("script");
    P = Tail ? Tail : End;
    if (!St) continue;  // blank or a comment
    int Rc;
    while ((Rc = sqlite3_step(St)) == SQLITE_ROW) {
    }
    if (Rc != SQLITE_DONE) {
      // Finalized first, since FailStep throws; the connection still holds the failed step's error
      // afterwards.
      sqlite3_finalize(St);
      FailStep("script");
    }
    sqlite3_finalize(St);
  }
}

sqlite3_stmt* TSqlGuard::PrepareQuery(const std::string& Sql) {
  Start();
  sqlite3_stmt* St = nullptr;
  if (sqlite3_prepare_v2(FDb, Sql.c_str(), int(Sql.size()), &St, nullptr) != SQLITE_OK)
    FailStep("query");
  if (!St) Fail("the query is empty");
  if (!sqlite3_stmt_readonly(St)) {
    sqlite3_finalize(St);
    Fail("the query may only read, but it would change the database");
  }
  return St;
}

int TSqlGuard::Step(sqlite3_stmt* St) {
  const int Rc = sqlite3_step(St);
  if (Rc == SQLITE_DONE) return Rc;
  if (Rc != SQLITE_ROW) FailStep("query");
  // A failure here leaves St for the caller to finalize. The limit itself is allowed: with MaxRows
  // 3, the fourth row raises.
  if (++FRows > FLimits.MaxRows)
    Fail("the query returned more than " + std::to_string(FLimits.MaxRows) + " rows");
  const int N = sqlite3_column_count(St);
  for (int C = 0; C < N; ++C) {
    // Only text and BLOBs are measured: asking an integer's length would turn it into text.
    const int T = sqlite3_column_type(St, C);
    // A row of an integer, a NULL and a 5-byte text adds 8 + 0 + 5 = 13.
    FBytes += T == SQLITE_TEXT || T == SQLITE_BLOB ? sqlite3_column_bytes(St, C)
              : T == SQLITE_NULL                   ? 0
                                                   : 8;
  }
  if (FBytes > FLimits.MaxBytes)
    Fail("the query returned more than " + std::to_string(FLimits.MaxBytes) + " bytes");
  return Rc;
}

}  // namespace pagivo
