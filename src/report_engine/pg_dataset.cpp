/*
 * Turns one query against a PostgreSQL server into a table data set held in memory.
 * LoadPostgresDataSet first does what needs no server: it checks the connection string, numbers
 * the parameters and collects their values, so a mistake there fails before connecting. It then
 * connects, sets up the session, opens a read-only transaction, sends the query and copies the
 * rows as they arrive, up to the limits. Errors found here are raised through Fail, and owning
 * pointers release the connection and results on a throw.
 */
#include "report_engine/pg_dataset.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <memory>
#include <vector>

#include "common/strings.h"
#include "report_engine/sql_guard.h"

namespace pagivo {

namespace {

[[noreturn]] void Fail(const std::string& Why) { throw EnzoDataError(Utf8ToHt(Why)); }

// libpq's messages run over lines ("connection to server ... failed: FATAL: ..."): one line.
std::string OneLine(const char* Message) {
  std::string r;
  bool space = false;
  for (const char* p = Message ? Message : ""; *p; ++p) {
    const char c = *p;
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      // A run of blanks is only remembered here and written before the next visible character, so
      // blanks at either end vanish: "a\n\t b\n" gives "a b".
      space = !r.empty();
      continue;
    }
    if (space) r += ' ';
    space = false;
    r += c;
  }
  return r.empty() ? "unknown PostgreSQL error" : r;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct TConnCloser {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct TResultCloser {
  void operator()(PGresult* r) const { PQclear(r); }
};
using TConn = std::unique_ptr<PGconn, TConnCloser>;
using TResult = std::unique_ptr<PGresult, TResultCloser>;

// Runs a statement of the session's own; a failure raises with the server's message.
void Exec(PGconn* Conn, const std::string& Sql) {
  TResult r(PQexec(Conn, Sql.c_str()));
  // PQexec can return null, for instance when memory runs out; PQresultStatus reports that as a
  // fatal error, so this test covers it. A statement that returns rows would fail here too.
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) Fail(OneLine(PQerrorMessage(Conn)));
}

// Type numbers of the server's built-in types (pg_type.oid; fixed across versions).
TnzoColumnType ColumnType(Oid Type) {
  switch (Type) {
    case 20: case 21: case 23: case 26: case 700: case 701: case 1700: case 790:
      return ctNumber;
    case 1082: case 1114: case 1184:
      return ctDate;
    case 17:
      return ctBlob;
    default:
      return ctText;
  }
}

}  // namespace

void CheckPostgresConnection(const std::string& Connection) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(Connection.c_str(), &err);
  if (!opts) {
    // The message is copied before it is freed, because Fail throws. If memory ran out err is
    // null, and OneLine supplies its default text.
    const std::string why = OneLine(err);
    PQfreemem(err);
    Fail("bad connection string: " + why);
  }
  bool password = false;
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (std::string(o->keyword) == "password" && o->val && *o->val) password = true;
  PQconninfoFree(opts);
  if (password)
    Fail("the connection string holds a password; a password must never be stored in a "
         "template: give it in PGPASSWORD or a password file (PGPASSFILE, ~/.pgpass)");
}

// For example "a = :x AND b = :y AND c = :x" becomes "a = $1 AND b = $2 AND c = $1" with Names x,
// y. Names is not cleared, so it must come in empty for the numbers to start at $1.
std::string NumberPostgresParams(const std::string& Q, std::vector<std::string>& Names) {
  std::string out;
  size_t i = 0;
  const size_t n = Q.size();
  // Copies from i through the next end mark and leaves i behind it; without an end mark the rest
  // of the query is copied. Quotes must be stepped over first, or the opening one would be found
  // as its own end.
  auto CopyUntil = [&](const std::string& end) {
    const size_t e = Q.find(end, i);
    const size_t stop = e == std::string::npos ? n : e + end.size();
    out.append(Q, i, stop - i);
    i = stop;
  };
  while (i < n) {
    const char c = Q[i];
    if (c == '\'' || c == '"') {
      // A doubled quote inside reads as two quoted pieces back to back: the same text.
      out += c;
      ++i;
      CopyUntil(std::string(1, c));
    } else if (c == '-' && i + 1 < n && Q[i + 1] == '-') {
      CopyUntil("\n");
    } else if (c == '/' && i + 1 < n && Q[i + 1] == '*') {
      out += "/*";
      i += 2;
      CopyUntil("*/");
    } else if (c == '$' && (i == 0 || !IsNameChar(Q[i - 1]))) {
      // $tag$ ... $tag$ (a $1 of the author's own is left alone).
      size_t j = i + 1;
      while (j < n && IsNameChar(Q[j]) && !std::isdigit(static_cast<unsigned char>(Q[i + 1]))) ++j;
      // For $$ the tag is "$$" itself. For $1 the digit test keeps j in place, so only the dollar
      // sign is copied and the digit follows on the next turn.
      if (j < n && Q[j] == '$') {
        const std::string tag = Q.substr(i, j - i + 1);
        out += tag;
        i = j + 1;
        CopyUntil(tag);
      } else {
        out += c;
        ++i;
      }
    } else if (c == ':' && i + 1 < n && Q[i + 1] == ':') {
      // Both colons go at once; otherwise the second one in x::int would start a parameter named
      // int.
      out += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && (std::isalpha(static_cast<unsigned char>(Q[i + 1])) || Q[i + 1] == '_')) {
      size_t j = i + 1;
      while (j < n && IsNameChar(Q[j])) ++j;
      const std::string name = Q.substr(i + 1, j - i - 1);
      size_t k = 0;
      while (k < Names.size() && !htSameText(Utf8ToHt(Names[k]), Utf8ToHt(name))) ++k;
      if (k == Names.size()) Names.push_back(name);
      out += "$" + std::to_string(k + 1);
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::unique_ptr<TnzoTableDataSet> LoadPostgresDataSet(const std::string& Connection,
                                                      const std::string& Query,
                                                      const TnzoSqlParams& Params) {
  CheckPostgresConnection(Connection);
  std::vector<std::string> names;
  const std::string sql = NumberPostgresParams(Query, names);
  std::vector<std::string> values;
  for (const std::string& name : names) {
    htString v;
    // An empty Params counts as giving no value, so a query with parameters then fails here.
    if (!Params || !Params(Utf8ToHt(name), v))
      Fail("parameter '" + name + "' is not given (pagivo report --param " + name + "=VALUE)");
    values.push_back(HtToUtf8(v));
  }

  const TSqlLimits& limits = SqlLimits();
  // The template's connection string is expanded after the defaults, so its own values win;
  // the read-only session and the time limit are set once connected, where nothing overrides
  // them.
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* vals[] = {"10", "pagivo", Connection.c_str(), nullptr};
  // The last argument makes libpq expand dbname as a whole connection string. A connect_timeout=3
  // in it thus replaces the 10 listed before it.
  TConn conn(PQconnectdbParams(keys, vals, 1));
  if (!conn) Fail("out of memory connecting to PostgreSQL");
  if (PQstatus(conn.get()) != CONNECTION_OK) Fail(OneLine(PQerrorMessage(conn.get())));
  PQsetClientEncoding(conn.get(), "UTF8");
  // The server takes a timeout of 0 as no limit, so the value is kept at 1 ms or more: 2.5 seconds
  // give 2500, 0 seconds give 1.
  const long ms = std::lround(std::max(1.0, limits.Seconds * 1000));
  Exec(conn.get(), "SET default_transaction_read_only = on");
  Exec(conn.get(), "SET statement_timeout = " + std::to_string(ms));
  // The fixed date style is what allows dates to be cut at 19 characters below.
  Exec(conn.get(), "SET DateStyle = ISO, YMD");
  Exec(conn.get(), "BEGIN TRANSACTION READ ONLY");

  std::vector<const char*> pv;
  // The pointers borrow the text in values, which must not change until the query is sent.
  for (const std::string& v : values) pv.push_back(v.c_str());
  if (!PQsendQueryParams(conn.get(), sql.c_str(), int(pv.size()), nullptr, pv.data(), nullptr,
                         nullptr, 0))
    Fail(OneLine(PQerrorMessage(conn.get())));
  // Row by row, so that the caps hold before the rows pile up in memory.
  PQsetSingleRowMode(conn.get());
  auto ds = std::make_unique<TnzoTableDataSet>();
  bool columns = false, rowsReturned = false;
  int64_t rows = 0, bytes = 0;
  std::string error;
  for (;;) {
    TResult r(PQgetResult(conn.get()));
    if (!r) break;
    const ExecStatusType st = PQresultStatus(r.get());
    // The first error is the one reported: a cancel can bring an error result of its own, which
    // must not replace it.
    if (!error.empty()) continue;  // drain what is left after a cancel
    if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
      // Set by a result set, not by a row: an empty SELECT still delivers its columns here and
      // gives a data set without records.
      rowsReturned = true;
      const int nc = PQnfields(r.get());
      if (!columns) {
        for (int c = 0; c < nc; ++c)
          ds->AddColumn(Utf8ToHt(PQfname(r.get(), c)), ColumnType(PQftype(r.get(), c)));
        columns = true;
      }
      for (int row = 0; row < PQntuples(r.get()); ++row) {
        if (++rows > limits.MaxRows) {
          error = "the query returns more than " + std::to_string(limits.MaxRows) + " rows";
          break;
        }
        std::vector<TnzoFieldData> rec(nc);
        for (int c = 0; c < nc; ++c) {
          if (PQgetisnull(r.get(), row, c)) continue;
          TnzoFieldData& f = rec[c];
          f.Null = false;
          const char* v = PQgetvalue(r.get(), row, c);
          const Oid type = PQftype(r.get(), c);
          if (type == 17) {
            size_t len = 0;
            unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &len);
            if (!b) {
              // This break leaves only the column loop; the error test after it ends the row loop
              // before the record is added.
              error = "cannot read a bytea value";
              break;
            }
            f.Bytes.assign(reinterpret_cast<const char*>(b), len);
            PQfreemem(b);
          } else if (type == 16) {
            f.Bytes = v[0] == 't' ? "true" : "false";
          } else if (ColumnType(type) == ctDate) {
            // "yyyy-mm-dd hh:nn:ss", without fractions of a second or a zone.
            f.Bytes.assign(v, std::min<size_t>(std::strlen(v), 19));
          } else {
            f.Bytes = v;
          }
          bytes += int64_t(f.Bytes.size());
        }
        if (error.empty() && bytes > limits.MaxBytes)
          error = "the query returns more than " + std::to_string(limits.MaxBytes) + " bytes";
        if (!error.empty()) break;
        ds->AddRecord(std::move(rec));
      }
      if (!error.empty()) {
        // Stop the server's work; the rest of the result is drained above.
        if (PGcancel* cancel = PQgetCancel(conn.get())) {
          char buf[256];
          PQcancel(cancel, buf, sizeof buf);
          PQfreeCancel(cancel);
        }
      }
    } else if (st == PGRES_COMMAND_OK) {
      // A statement that returns no rows (SET, a command): nothing to read.
    } else {
      error = OneLine(PQresultErrorMessage(r.get()));
    }
  }
  if (!error.empty()) Fail(error);
  if (!rowsReturned) Fail("the query returns no rows (it must be a SELECT)");
  TResult(PQexec(conn.get(), "ROLLBACK"));
  return ds;
}

}  // namespace pagivo
