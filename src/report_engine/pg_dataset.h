// Data sets read from a PostgreSQL server through libpq.
//
// The connection string ("host=... dbname=... user=...", or a postgresql:// URI) comes from
// the template; what it leaves out comes from the standard PG* environment variables. A
// password is taken only from the environment (PGPASSWORD) or a password file (PGPASSFILE,
// ~/.pgpass): one written into the connection string is refused, so that none is ever stored
// in a template.
//
// The query runs alone in a read-only transaction of a read-only session, with the statement
// timeout and the row and byte caps of the SQL limits (report_engine/sql_guard.h). Its :NAME
// parameters become $1, $2, ... and are sent apart from the SQL (never pasted into it).
// Column types follow the result's types: integers, numerics and floats are number columns,
// dates and timestamps date columns, bytea BLOB columns (pictures among them), booleans the
// text "true" or "false", everything else text.
#pragma once

#include <memory>
#include <string>

#include "report_engine/datasets.h"

namespace pagivo {

// Raises EnzoDataError when Connection holds a password (or cannot be read as a connection
// string).
void CheckPostgresConnection(const std::string& Connection);

// Errors (the server unreachable, a refused login, a failing query, a missing parameter, a
// limit reached) raise EnzoDataError with one line.
std::unique_ptr<TnzoTableDataSet> LoadPostgresDataSet(const std::string& Connection,
                                                      const std::string& Query,
                                                      const TnzoSqlParams& Params = {});

// The query with its :NAME parameters numbered $1, $2, ... (a name used twice keeps its
// number); Names receives them in order. Quoted texts, quoted names, dollar-quoted texts,
// comments and :: casts are left as they are.
std::string NumberPostgresParams(const std::string& Query, std::vector<std::string>& Names);

}  // namespace pagivo
