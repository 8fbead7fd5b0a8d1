#include "report_engine/datasets.h"

#include <sqlite3.h>

#include <set>

#include "common/strings.h"
#include "host/picture_formats.h"
#include "report_engine/sql_guard.h"
#include "text/resource_policy.h"

namespace pagivo {

// ---- table data set ----------------------------------------------------------------------

void TnzoTableDataSet::AddColumn(const htString& Name, TnzoColumnType Type) {
  FColumns.push_back({Name, Type});
}

void TnzoTableDataSet::AddRecord(std::vector<TnzoFieldData> Record) {
  Record.resize(FColumns.size());
  FRecords.push_back(std::move(Record));
}

int TnzoTableDataSet::FieldIndex(const htString& Field) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (htSameText(FColumns[i].Name, Field)) return static_cast<int>(i);
  return -1;
}

const TnzoFieldData* TnzoTableDataSet::Current(const htString& Field) const {
  const int i = FieldIndex(Field);
  if (i < 0 || Eof()) return nullptr;
  return &FRecords[FRecNo][i];
}

TnzoValue TnzoTableDataSet::GetValue(const htString& Field) const {
  const TnzoFieldData* f = Current(Field);
  if (!f || f->Null) return TnzoValue();
  const htString text = Utf8ToHt(f->Bytes);
  switch (FColumns[FieldIndex(Field)].Type) {
    case ctNumber: {
      double d;
      if (TryStrToFloat(text, d)) return TnzoValue::Num(d);
      break;
    }
    case ctDate: {
      long double d;
      if (TryTextToDate(text, d)) return TnzoValue::Date(d);
      break;
    }
    default:
      break;
  }
  return TnzoValue::Str(text);
}

bool IsPictureBytes(const std::string& Bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(Bytes.data());
  size_t n = Bytes.size();
  if (n >= 8 && p[0] == 1 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
    const uint32_t size = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 |
                          uint32_t(p[7]) << 24;
    if (size == n - 8) {
      p += 8;
      n -= 8;
    }
  }
  return n > 0 && GetGraphicFormats().FindByFormat(p, n) != nullptr;
}

bool TnzoTableDataSet::IsBlobField(const htString& Field) const {
  const int i = FieldIndex(Field);
  return i >= 0 && FColumns[i].Type == ctBlob;
}

bool TnzoTableDataSet::IsMemoField(const htString& Field) const {
  if (!IsBlobField(Field)) return false;
  const TnzoFieldData* f = Current(Field);
  return !f || !IsPictureBytes(f->Bytes);
}

bool TnzoTableDataSet::IsWideMemoField(const htString& Field) const {
  if (!IsMemoField(Field)) return false;
  const TnzoFieldData* f = Current(Field);
  return f && f->Bytes.size() >= 2 && uint8_t(f->Bytes[0]) == 0xFF && uint8_t(f->Bytes[1]) == 0xFE;
}

void TnzoTableDataSet::AssignBlobTo(const htString& Field, TStream& Stream) {
  const TnzoFieldData* f = Current(Field);
  if (f && !f->Bytes.empty()) Stream.WriteBuffer(f->Bytes.data(), int64_t(f->Bytes.size()));
}

htString TnzoTableDataSet::GetBlobText(const htString& Field) {
  const TnzoFieldData* f = Current(Field);
  if (!f) return htString();
  const std::string& b = f->Bytes;
  if (b.size() >= 2 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xFE) {
    htString r;
    for (size_t i = 2; i + 1 < b.size(); i += 2)
      r.push_back(static_cast<htChar>(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8));
    return r;
  }
  if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToHt(b.substr(3));
  return Utf8ToHt(b);
}

htString TnzoTableDataSet::GetFieldValue(const htString& Field) {
  if (IsBlobField(Field)) return GetBlobText(Field);
  return ValueToText(GetValue(Field));
}

// ---- CSV ---------------------------------------------------------------------------------

namespace {

[[noreturn]] void CsvFail(const std::string& source, int line, const std::string& why) {
  throw EnzoDataError(Utf8ToHt(source + ":" + std::to_string(line) + ": " + why));
}

}  // namespace

std::unique_ptr<TnzoTableDataSet> ParseCsvDataSet(const std::string& Bytes,
                                                  const std::string& SourceName) {
  std::string s = Bytes;
  if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
  std::vector<std::vector<std::string>> rows;
  std::vector<int> rowLines;
  size_t p = 0;
  int line = 1;
  while (p < s.size()) {
    std::vector<std::string> row;
    const int rowLine = line;
    for (;;) {
      std::string field;
      if (p < s.size() && s[p] == '"') {
        const int startLine = line;
        ++p;
        for (;;) {
          if (p >= s.size()) CsvFail(SourceName, startLine, "quoted field does not end");
          if (s[p] == '"') {
            if (p + 1 < s.size() && s[p + 1] == '"') {
              field.push_back('"');
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          if (s[p] == '\n') ++line;
          field.push_back(s[p++]);
        }
        if (p < s.size() && s[p] != ',' && s[p] != '\n' && s[p] != '\r')
          CsvFail(SourceName, line, "text after the closing quote of a field");
      } else {
        while (p < s.size() && s[p] != ',' && s[p] != '\n' && s[p] != '\r') {
          if (s[p] == '"') CsvFail(SourceName, line, "quote inside an unquoted field");
          field.push_back(s[p++]);
        }
      }
      row.push_back(std::move(field));
      if (p < s.size() && s[p] == ',') {
        ++p;
        continue;
      }
      break;
    }
    if (p < s.size() && s[p] == '\r') ++p;
    if (p < s.size() && s[p] == '\n') ++p;
    ++line;
    if (row.size() == 1 && row[0].empty()) continue;  // blank line
    rows.push_back(std::move(row));
    rowLines.push_back(rowLine);
  }
  if (rows.empty()) CsvFail(SourceName, 1, "no header row");
  auto ds = std::make_unique<TnzoTableDataSet>();
  std::set<htString> seen;
  for (const std::string& name : rows[0]) {
    htString n = htTrim(Utf8ToHt(name));
    if (n.empty()) CsvFail(SourceName, rowLines[0], "empty column name in the header");
    if (!seen.insert(htUpperCase(n)).second)
      CsvFail(SourceName, rowLines[0], "column '" + HtToUtf8(n) + "' named twice");
    ds->AddColumn(n, ctText);
  }
  const size_t cols = rows[0].size();
  std::vector<bool> allNumbers(cols, true), allDates(cols, true), anyValue(cols, false);
  for (size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].size() > cols)
      CsvFail(SourceName, rowLines[r],
              std::to_string(rows[r].size()) + " fields, but the header names " +
                  std::to_string(cols));
    std::vector<TnzoFieldData> rec(cols);
    for (size_t c = 0; c < rows[r].size(); ++c) {
      rec[c].Null = false;
      rec[c].Bytes = rows[r][c];
      const htString v = htTrim(Utf8ToHt(rows[r][c]));
      if (v.empty()) continue;
      anyValue[c] = true;
      double d;
      long double dt;
      if (!TryStrToFloat(v, d)) allNumbers[c] = false;
      if (!TryTextToDate(v, dt)) allDates[c] = false;
    }
    ds->AddRecord(std::move(rec));
  }
  for (size_t c = 0; c < cols; ++c)
    if (anyValue[c]) ds->Columns()[c].Type = allNumbers[c] ? ctNumber : allDates[c] ? ctDate : ctText;
  return ds;
}

namespace {

// Raises EnzoDataError "Cannot read data file 'NAME'" (with the reason when it was refused).
void ReadDataFile(const std::string& FileName, std::string& Bytes, const TResourcePolicy* Policy) {
  std::string why;
  if (Policy ? Policy->ReadFile(FileName, Bytes, why)
             : TResourcePolicy::ReadNamedFile(FileName, Bytes, why))
    return;
  throw EnzoDataError(Utf8ToHt("Cannot read data file '" + FileName + "'" +
                               (why.empty() ? std::string() : " (" + why + ")")));
}

}  // namespace

std::unique_ptr<TnzoTableDataSet> LoadCsvDataSet(const std::string& FileName,
                                                 const TResourcePolicy* Policy) {
  std::string bytes;
  ReadDataFile(FileName, bytes, Policy);
  return ParseCsvDataSet(bytes, FileName);
}

// ---- SQLite ------------------------------------------------------------------------------

namespace {

struct TStmt {
  sqlite3_stmt* St = nullptr;
  ~TStmt() {
    if (St) sqlite3_finalize(St);
  }
};

TnzoColumnType DeclaredType(const char* decl) {
  if (!decl) return ctText;
  std::string d = decl;
  for (char& c : d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos) return ctDate;
  if (d.find("BLOB") != std::string::npos) return ctBlob;
  for (const char* k : {"INT", "REAL", "NUM", "DEC", "FLOA", "DOUB"})
    if (d.find(k) != std::string::npos) return ctNumber;
  if (d.find("CHAR") != std::string::npos || d.find("TEXT") != std::string::npos ||
      d.find("CLOB") != std::string::npos)
    return ctText;
  return ctText;
}

std::unique_ptr<TnzoTableDataSet> RunQuery(TSqlGuard& guard, const std::string& query) {
  TStmt st;
  st.St = guard.PrepareQuery(query);
  auto ds = std::make_unique<TnzoTableDataSet>();
  const int n = sqlite3_column_count(st.St);
  std::vector<bool> declared(n);
  for (int c = 0; c < n; ++c) {
    const char* decl = sqlite3_column_decltype(st.St, c);
    declared[c] = decl && *decl;
    const char* name = sqlite3_column_name(st.St, c);
    ds->AddColumn(Utf8ToHt(name ? name : ""), DeclaredType(decl));
  }
  std::vector<bool> typed(declared);
  for (;;) {
    if (guard.Step(st.St) == SQLITE_DONE) break;
    std::vector<TnzoFieldData> rec(n);
    for (int c = 0; c < n; ++c) {
      const int t = sqlite3_column_type(st.St, c);
      if (t == SQLITE_NULL) continue;
      rec[c].Null = false;
      if (t == SQLITE_BLOB) {
        const void* b = sqlite3_column_blob(st.St, c);
        const int len = sqlite3_column_bytes(st.St, c);
        if (b && len > 0) rec[c].Bytes.assign(static_cast<const char*>(b), size_t(len));
      } else {
        const unsigned char* txt = sqlite3_column_text(st.St, c);
        const int len = sqlite3_column_bytes(st.St, c);
        if (txt && len > 0) rec[c].Bytes.assign(reinterpret_cast<const char*>(txt), size_t(len));
        if (t == SQLITE_FLOAT) {
          // The shortest text that reads back the same value.
          rec[c].Bytes = HtToUtf8(FloatToStr(sqlite3_column_double(st.St, c)));
        }
      }
      if (!typed[c]) {
        ds->Columns()[c].Type = t == SQLITE_BLOB ? ctBlob
                                : (t == SQLITE_INTEGER || t == SQLITE_FLOAT) ? ctNumber
                                                                              : ctText;
        typed[c] = true;
      }
    }
    ds->AddRecord(std::move(rec));
  }
  return ds;
}

}  // namespace

std::unique_ptr<TnzoTableDataSet> LoadSqliteDataSet(const std::string& DatabaseFile,
                                                    const std::string& Query,
                                                    const TResourcePolicy* Policy) {
  std::string bytes;
  ReadDataFile(DatabaseFile, bytes, Policy);
  TSqlGuard guard(DatabaseFile);
  guard.LoadDatabase(bytes);
  return RunQuery(guard, Query);
}

std::unique_ptr<TnzoTableDataSet> LoadSqliteScriptDataSet(const std::string& ScriptFile,
                                                          const std::string& Query,
                                                          const TResourcePolicy* Policy) {
  std::string script;
  ReadDataFile(ScriptFile, script, Policy);
  TSqlGuard guard(ScriptFile);
  guard.RunScript(script);
  return RunQuery(guard, Query);
}

}  // namespace pagivo
