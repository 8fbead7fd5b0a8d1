// Data sets of the report host: tables held in memory with a current record, read from CSV
// files (a header row, fields separated by commas, quoted fields with "" for a quote), JSON
// files (an array of objects) or from SQLite databases (a query; text, number, date and BLOB
// columns).
//
// Field values are kept as bytes: text as UTF-8, numbers and dates as their text, BLOBs as
// they are. A BLOB that holds a picture (a format the host's graphic formats recognise, with
// or without the 8-byte graphic header) is a picture field; other BLOBs are text BLOBs (the
// memo test), and a text BLOB that begins with the UTF-16LE byte-order mark is a wide text
// BLOB (the wide memo test).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "report_engine/report_host.h"
#include "report_engine/report_values.h"

namespace pagivo {

class TResourcePolicy;

// A data file that cannot be read; the message names the file (and the line for CSV).
PAGIVO_EXCEPTION(EnzoDataError, EhtException)

enum TnzoColumnType { ctText, ctNumber, ctDate, ctBlob };

struct TnzoColumn {
  htString Name;
  TnzoColumnType Type = ctText;
};

struct TnzoFieldData {
  bool Null = true;
  std::string Bytes;
};

class TnzoTableDataSet : public TnzoDataSet {
 public:
  // ---- building ----
  void AddColumn(const htString& Name, TnzoColumnType Type = ctText);
  // A record of one entry per column (missing entries are null).
  void AddRecord(std::vector<TnzoFieldData> Record);
  std::vector<TnzoColumn>& Columns() { return FColumns; }
  const std::vector<TnzoColumn>& Columns() const { return FColumns; }

  // ---- navigation ----
  void First() { FRecNo = 0; }
  void Next() {
    if (FRecNo < RecordCount()) ++FRecNo;
  }
  bool Eof() const { return FRecNo >= RecordCount(); }
  int RecordCount() const { return static_cast<int>(FRecords.size()); }
  int RecNo() const { return FRecNo; }  // 0-based
  void SetRecNo(int R) { FRecNo = R < 0 ? 0 : (R > RecordCount() ? RecordCount() : R); }
  const std::vector<std::vector<TnzoFieldData>>& Records() const { return FRecords; }

  // Column index by name (letter case ignored), -1 when none.
  int FieldIndex(const htString& Field) const;
  // The current record's value of a field, typed by its column (null when out of records).
  TnzoValue GetValue(const htString& Field) const;
  const TnzoFieldData* Current(const htString& Field) const;

  // ---- the report object's view ----
  bool HasField(const htString& Field) const override { return FieldIndex(Field) >= 0; }
  bool IsBlobField(const htString& Field) const override;
  bool IsMemoField(const htString& Field) const override;
  bool IsWideMemoField(const htString& Field) const override;
  void AssignBlobTo(const htString& Field, TStream& Stream) override;
  htString GetBlobText(const htString& Field) override;
  htString GetFieldValue(const htString& Field) override;

 private:
  std::vector<TnzoColumn> FColumns;
  std::vector<std::vector<TnzoFieldData>> FRecords;
  int FRecNo = 0;
};

// Whether bytes hold a picture the graphic formats recognise (the 8-byte graphic header
// skipped when present).
bool IsPictureBytes(const std::string& Bytes);

// How a CSV file is written: the field delimiter, the quote character (0: fields are never
// quoted), whether the first row names the columns (else they are Column1, Column2, ...) and
// the code page of its bytes (a UTF-8 or UTF-16 byte-order mark wins).
struct TnzoCsvOptions {
  char Delimiter = ',';
  char Quote = '"';
  bool Header = true;
  int CodePage = 65001;
};

// CSV: the first row names the columns; a column whose every non-empty value is a number
// (or every one a date, "yyyy-mm-dd") is a number (date) column; an empty field is null.
// SourceName is used in messages ("NAME:LINE: ..."): a quoted field that does not end, a quote
// inside an unquoted field, text after a closing quote, a row with more fields than the
// header, a header with an empty or repeated name, a field longer than MaxCsvFieldBytes, or no
// header at all raise EnzoDataError.
constexpr size_t MaxCsvFieldBytes = size_t(16) * 1024 * 1024;
std::unique_ptr<TnzoTableDataSet> ParseCsvDataSet(const std::string& Bytes,
                                                  const std::string& SourceName,
                                                  const TnzoCsvOptions& Options = {});
// Reads the file (EnzoDataError "cannot read data file 'NAME'" when it cannot, or when Policy
// refuses it). Every data file is read through a resource policy: the template's, or without
// one TResourcePolicy::ReadNamedFile (the caller named the file itself).
std::unique_ptr<TnzoTableDataSet> LoadCsvDataSet(const std::string& FileName,
                                                 const TnzoCsvOptions& Options = {},
                                                 const TResourcePolicy* Policy = nullptr);

// JSON: an array of objects (the document itself, or the array Path names: member names
// separated by dots, "data.orders"). Columns are the members in the order they first appear;
// numbers make number columns (and texts that are all dates date columns); true and false
// read as text; objects and arrays inside a record are kept as their JSON text, and the
// members of an object also each as a column of a dotted name ("customer.address.city"); a missing
// member or null is null. A malformed document, a path that leads to no array, or an element
// that is no object raise EnzoDataError naming SourceName.
std::unique_ptr<TnzoTableDataSet> ParseJsonDataSet(const std::string& Bytes,
                                                   const std::string& SourceName,
                                                   const std::string& Path = std::string());
std::unique_ptr<TnzoTableDataSet> LoadJsonDataSet(const std::string& FileName,
                                                  const std::string& Path = std::string(),
                                                  const TResourcePolicy* Policy = nullptr);

// The value of a query's :NAME parameter; false when it was not given.
using TnzoSqlParams = std::function<bool(const htString& Name, htString& Value)>;
// The report's other data sets by name, which a query may read as tables.
using TnzoSqlTables = std::vector<std::pair<htString, const TnzoTableDataSet*>>;

// SQLite: runs Query on a read-only copy in memory of the database file, or, when ScriptFile
// is given instead, on a new database in memory that the SQL script built. The SQL is
// fenced and bounded (report_engine/sql_guard.h): nothing reaches a file, queries only read.
// Column types come from the declared type (INT, REAL, NUM, DEC, FLOA, DOUB: number; DATE,
// TIME: date; BLOB: BLOB), else from the first non-null value. Errors raise EnzoDataError
// with SQLite's message and the file name.
// Parameters written :NAME in the query are bound to the values Params gives (as text; never
// put into the SQL); one it does not give raises EnzoDataError. The report's other data sets
// the query (or script) names are temporary tables beside the database's own; a table of the
// database keeps its name.
std::unique_ptr<TnzoTableDataSet> LoadSqliteDataSet(const std::string& DatabaseFile,
                                                    const std::string& Query,
                                                    const TResourcePolicy* Policy = nullptr,
                                                    const TnzoSqlParams& Params = {},
                                                    const TnzoSqlTables& Tables = {});
std::unique_ptr<TnzoTableDataSet> LoadSqliteScriptDataSet(const std::string& ScriptFile,
                                                          const std::string& Query,
                                                          const TResourcePolicy* Policy = nullptr,
                                                          const TnzoSqlParams& Params = {},
                                                          const TnzoSqlTables& Tables = {});
// A query over the report's other data sets alone (Source names it in messages).
std::unique_ptr<TnzoTableDataSet> QueryDataSets(const std::string& Query, const std::string& Source,
                                                const TnzoSqlParams& Params = {},
                                                const TnzoSqlTables& Tables = {});

}  // namespace pagivo
