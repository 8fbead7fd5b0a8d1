// The fence around the SQL a report template brings: the database a query runs on lives in
// memory, nothing a statement does reaches a file, and every query and script is bounded.
//
//   * The database is an in-memory one: either empty (a script builds its tables) or a
//     read-only copy of a database file's bytes (LoadDatabase), which the caller read through
//     the resource policy. SQLite itself opens no file for it.
//   * An authorizer denies ATTACH and DETACH, every PRAGMA but a few that only report the
//     schema, and the function load_extension; the attached-database limit is 0, so VACUUM
//     (VACUUM INTO attaches its target) fails as well. Temporary tables and sorting stay in
//     memory. A query runs only when SQLite says the statement reads and never writes.
//   * Each script and each query has a time budget (a progress handler stops it), a longest
//     text or BLOB (SQLITE_LIMIT_LENGTH), and a query a cap on rows and on the bytes of its
//     values. SQLite's heap is capped process-wide (sqlite3_hard_heap_limit64).
//
// Every failure raises EnzoDataError with one line: "SOURCE: what happened".
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace pagivo {

struct TSqlLimits {
  double Seconds = 30;                         // one script, or one query with its rows
  int64_t MaxRows = 1000000;                   // rows one query returns
  int64_t MaxBytes = int64_t(256) << 20;       // bytes of the values one query returns
  int MaxLength = 64 << 20;                    // longest text or BLOB a statement makes
  int64_t MaxHeap = int64_t(1) << 30;          // SQLite's whole heap in this process
};

// The limits new guards take; the command line may change them before any data set opens.
TSqlLimits& SqlLimits();

class TSqlGuard {
 public:
  // An empty database in memory with the fence in place. Source names the data set's file
  // in messages.
  explicit TSqlGuard(std::string Source, const TSqlLimits& Limits = SqlLimits());
  ~TSqlGuard();
  TSqlGuard(const TSqlGuard&) = delete;
  TSqlGuard& operator=(const TSqlGuard&) = delete;

  sqlite3* Db() const { return FDb; }
  const std::string& Source() const { return FSource; }

  // Makes Bytes (the content of an SQLite database file) the main database, read-only.
  void LoadDatabase(const std::string& Bytes);
  // Runs an SQL script (statements separated by ';') that builds tables in memory.
  void RunScript(const std::string& Sql);
  // Prepares a query that only reads (the caller finalizes the statement) and starts its
  // time budget.
  sqlite3_stmt* PrepareQuery(const std::string& Sql);
  // sqlite3_step with the limits: SQLITE_ROW or SQLITE_DONE, else it raises.
  int Step(sqlite3_stmt* St);

  [[noreturn]] void Fail(const std::string& What) const;

 private:
  void Start();  // starts the time budget
  [[noreturn]] void FailStep(const char* What) const;
  static int Progress(void* Self);
  static int Authorize(void* Self, int Action, const char* A, const char* B, const char* Db,
                       const char* Trigger);

  std::string FSource;
  TSqlLimits FLimits;
  sqlite3* FDb = nullptr;
  bool FGuarded = false;  // the authorizer is in place
  double FDeadline = 0;   // monotonic seconds
  bool FTimedOut = false;
  int64_t FRows = 0, FBytes = 0;
};

}  // namespace pagivo
