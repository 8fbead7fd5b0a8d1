/*
 * Reads CSV, JSON, SQLite databases and SQL scripts into one kind of in-memory table that a report
 * walks record by record. Cells are kept as bytes with a null flag, and the column type decides
 * how GetValue interprets them. CSV and JSON columns get their type from all their values, SQL
 * columns from the declaration or else from the first value that is not null. The SQL loaders
 * follow a fixed order: load the database or run the script, add the report's other data sets as
 * temporary tables, then run the query.
 */
#include "report_engine/datasets.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <functional>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "common/strings.h"
#include "host/picture_formats.h"
#include "report_engine/sql_guard.h"
#include "text/buffer.h"
#include "text/resource_policy.h"

namespace pagivo {

// ---- table data set ----------------------------------------------------------------------

void TnzoTableDataSet::AddColumn(const htString& Name, TnzoColumnType Type) {
  FColumns.push_back({Name, Type});
}

void TnzoTableDataSet::AddRecord(std::vector<TnzoFieldData> Record) {
  // Brings the record to exactly one cell per column, with null cells for missing ones, so Current
  // can index by column without a further check. Columns therefore have to be added before the
  // records.
  Record.resize(FColumns.size());
  FRecords.push_back(std::move(Record));
}

// Letter case is ignored and the first match wins, so when a query returns two columns of the same
// name, only the first can be reached by name.
int TnzoTableDataSet::FieldIndex(const htString& Field) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (htSameText(FColumns[i].Name, Field)) return static_cast<int>(i);
  return -1;
}

// Null means an unknown field or no current record; a null cell still gives a pointer, so callers
// test its Null flag themselves. The pointer leads into FRecords and holds only until the records
// change.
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
  // Also reached when a number or date does not parse: "n/a" in a column declared INTEGER comes
  // back as that text instead of failing.
  return TnzoValue::Str(text);
}

bool IsPictureBytes(const std::string& Bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(Bytes.data());
  size_t n = Bytes.size();
  // Skips an 8-byte header in front of the picture: the bytes 1, 0, 0, 1 and a little-endian size.
  // It counts as a header only if the size equals what follows, so 108 bytes need a size of 100;
  // otherwise the format is looked up from the first byte.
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
  // Memo and picture are told apart per record, by content. With no current record, or an empty
  // cell, the field counts as a memo.
  return !f || !IsPictureBytes(f->Bytes);
}

bool TnzoTableDataSet::IsWideMemoField(const htString& Field) const {
  if (!IsMemoField(Field)) return false;
  const TnzoFieldData* f = Current(Field);
  // Only a UTF-16LE byte-order mark makes a memo wide; one without a mark is read as UTF-8 in
  // GetBlobText.
  return f && f->Bytes.size() >= 2 && uint8_t(f->Bytes[0]) == 0xFF && uint8_t(f->Bytes[1]) == 0xFE;
}

void TnzoTableDataSet::AssignBlobTo(const htString& Field, TStream& Stream) {
  const TnzoFieldData* f = Current(Field);
  // The bytes go out unchanged, including a picture header or byte-order mark; an empty cell
  // writes nothing.
  if (f && !f->Bytes.empty()) Stream.WriteBuffer(f->Bytes.data(), int64_t(f->Bytes.size()));
}

htString TnzoTableDataSet::GetBlobText(const htString& Field) {
  const TnzoFieldData* f = Current(Field);
  if (!f) return htString();
  const std::string& b = f->Bytes;
  if (b.size() >= 2 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xFE) {
    htString r;
    // Joins byte pairs, low byte first, so 41 00 after the mark gives "A". The bound i + 1 leaves
    // out an odd last byte.
    for (size_t i = 2; i + 1 < b.size(); i += 2)
      r.push_back(static_cast<htChar>(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8));
    return r;
  }
  if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToHt(b.substr(3));
  return Utf8ToHt(b);
}

htString TnzoTableDataSet::GetFieldValue(const htString& Field) {
  // Blobs skip GetValue because their bytes may be UTF-16, which only GetBlobText recognises.
  if (IsBlobField(Field)) return GetBlobText(Field);
  return ValueToText(GetValue(Field));
}

// ---- CSV ---------------------------------------------------------------------------------

namespace {

[[noreturn]] void CsvFail(const std::string& source, int line, const std::string& why) {
  throw EnzoDataError(Utf8ToHt(source + ":" + std::to_string(line) + ": " + why));
}

}  // namespace

namespace {

// The bytes as UTF-8: a byte-order mark says the encoding, else the code page does.
std::string CsvText(const std::string& Bytes, int CodePage, const std::string& SourceName) {
  const bool utf8Bom = Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const bool utf16Bom = Bytes.size() >= 2 && ((uint8_t(Bytes[0]) == 0xFF && uint8_t(Bytes[1]) == 0xFE) ||
                                              (uint8_t(Bytes[0]) == 0xFE && uint8_t(Bytes[1]) == 0xFF));
  if (utf8Bom) return Bytes.substr(3);
  // 65001 is the UTF-8 code page, so the bytes are passed on as they are.
  if (CodePage == 65001 && !utf16Bom) return Bytes;
  TBuffer buf(std::string_view(Bytes), utf16Bom ? 1200 : CodePage, Utf8ToHt(SourceName));
  htString text;
  for (;;) {
    const int before = buf.Position();
    const htChar c = buf.NextChar();
    // A NUL character in the data also reads as 0; only a 0 that leaves the position unchanged is
    // the end.
    if (c == 0 && buf.Position() == before) break;
    text.push_back(c);
  }
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  return HtToUtf8(text);
}

}  // namespace

std::unique_ptr<TnzoTableDataSet> ParseCsvDataSet(const std::string& Bytes,
                                                  const std::string& SourceName,
                                                  const TnzoCsvOptions& Options) {
  // The work runs in stages: split the text into rows, turn the first row into column names, copy
  // the cells while testing their types, then set the types.
  const std::string s = CsvText(Bytes, Options.CodePage, SourceName);
  const char delim = Options.Delimiter, quote = Options.Quote;
  std::vector<std::vector<std::string>> rows;
  // Runs parallel to rows and gives the line each row starts on. Whatever is inserted into one
  // must be inserted into the other, or errors name the wrong line.
  std::vector<int> rowLines;
  size_t p = 0;
  int line = 1;
  while (p < s.size()) {
    std::vector<std::string> row;
    const int rowLine = line;
    for (;;) {
      std::string field;
      // A Quote of 0 turns quoting off, and quote characters are then ordinary data.
      if (quote && p < s.size() && s[p] == quote) {
        // Kept so that an unclosed quote is reported where it opens and not at the end of the
        // data.
        const int startLine = line;
        ++p;
        for (;;) {
          if (p >= s.size()) CsvFail(SourceName, startLine, "quoted field does not end");
          // Two quotes in a row stand for one inside the field: "a""b" reads as a"b. A single one
          // closes the field.
          if (s[p] == quote) {
            if (p + 1 < s.size() && s[p + 1] == quote) {
              field.push_back(quote);
              p += 2;
              continue;
            }
            ++p;
            break;
          }
          // Line breaks inside quotes belong to the field but still count, which keeps later line
          // numbers right.
          if (s[p] == '\n') ++line;
          field.push_back(s[p++]);
        }
        if (p < s.size() && s[p] != delim && s[p] != '\n' && s[p] != '\r')
          CsvFail(SourceName, line, "text after the closing quote of a field");
      } else {
        while (p < s.size() && s[p] != delim && s[p] != '\n' && s[p] != '\r') {
          if (quote && s[p] == quote) CsvFail(SourceName, line, "quote inside an unquoted field");
          field.push_back(s[p++]);
        }
      }
      if (field.size() > MaxCsvFieldBytes)
        CsvFail(SourceName, line, "field longer than " + std::to_string(MaxCsvFieldBytes) + " bytes");
      row.push_back(std::move(field));
      // A delimiter promises another field even at the end of the line, so "a," gives two fields,
      // the second empty.
      if (p < s.size() && s[p] == delim) {
        ++p;
        continue;
      }
      break;
    }
    // The two tests together take CR LF, LF or a lone CR as one line end.
    if (p < s.size() && s[p] == '\r') ++p;
    if (p < s.size() && s[p] == '\n') ++p;
    ++line;
    // A line with just a quoted empty field is dropped as well, but a line holding only a
    // delimiter has two fields and stays as a record of nulls.
    if (row.size() == 1 && row[0].empty()) continue;  // blank line
    rows.push_back(std::move(row));
    rowLines.push_back(rowLine);
  }
  auto ds = std::make_unique<TnzoTableDataSet>();
  if (!Options.Header) {
    // No header: the columns are numbered, as many as the widest row has.
    size_t widest = 0;
    for (auto& r : rows) widest = std::max(widest, r.size());
    // The made-up header takes the place of a real one, so the code below treats both cases alike.
    // An empty file without a header thus gives a table with no columns instead of the error
    // below.
    rows.insert(rows.begin(), std::vector<std::string>());
    rowLines.insert(rowLines.begin(), 0);
    for (size_t c = 0; c < widest; ++c) rows[0].push_back("Column" + std::to_string(c + 1));
  }
  if (rows.empty()) CsvFail(SourceName, 1, "no header row");
  std::set<htString> seen;
  for (const std::string& name : rows[0]) {
    htString n = htTrim(Utf8ToHt(name));
    if (n.empty()) CsvFail(SourceName, rowLines[0], "empty column name in the header");
    // Compared in upper case because FieldIndex ignores case: the second of "Name" and "NAME"
    // could not be reached.
    if (!seen.insert(htUpperCase(n)).second)
      CsvFail(SourceName, rowLines[0], "column '" + HtToUtf8(n) + "' named twice");
    ds->AddColumn(n, ctText);
  }
  const size_t cols = rows[0].size();
  std::vector<bool> allNumbers(cols, true), allDates(cols, true), anyValue(cols, false);
  for (size_t r = 1; r < rows.size(); ++r) {
    // Only longer rows are refused; in a shorter one the missing cells stay null.
    if (rows[r].size() > cols)
      CsvFail(SourceName, rowLines[r],
              std::to_string(rows[r].size()) + " fields, but the header names " +
                  std::to_string(cols));
    std::vector<TnzoFieldData> rec(cols);
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // The trimmed copy serves the tests only; the cell keeps its spaces when stored.
      const htString v = htTrim(Utf8ToHt(rows[r][c]));
      if (v.empty()) continue;  // an empty field is null
      rec[c].Null = false;
      // Moves the cell out of rows, which is fine as each cell is visited once and not read
      // afterwards.
      rec[c].Bytes = std::move(rows[r][c]);
      anyValue[c] = true;
      double d;
      long double dt;
      if (!TryStrToFloat(v, d)) allNumbers[c] = false;
      if (!TryTextToDate(v, dt)) allDates[c] = false;
    }
    ds->AddRecord(std::move(rec));
  }
  // Null cells have no say. 12 and 3.5 make a number column, 12 and "n/a" a text column, and a
  // column without a value stays text.
  for (size_t c = 0; c < cols; ++c)
    if (anyValue[c]) ds->Columns()[c].Type = allNumbers[c] ? ctNumber : allDates[c] ? ctDate : ctText;
  return ds;
}

namespace {

// Raises EnzoDataError "cannot read data file 'NAME'" (with the reason when it was refused).
void ReadDataFile(const std::string& FileName, std::string& Bytes, const TResourcePolicy* Policy) {
  // With a policy, the policy decides whether the file may be read; without one the named file is
  // read directly. The loaders below all come through here.
  std::string why;
  if (Policy ? Policy->ReadFile(FileName, Bytes, why)
             : TResourcePolicy::ReadNamedFile(FileName, Bytes, why))
    return;
  throw EnzoDataError(Utf8ToHt("cannot read data file '" + FileName + "'" +
                               (why.empty() ? std::string() : " (" + why + ")")));
}

}  // namespace

std::unique_ptr<TnzoTableDataSet> LoadCsvDataSet(const std::string& FileName,
                                                 const TnzoCsvOptions& Options,
                                                 const TResourcePolicy* Policy) {
  std::string bytes;
  ReadDataFile(FileName, bytes, Policy);
  return ParseCsvDataSet(bytes, FileName, Options);
}

// ---- JSON --------------------------------------------------------------------------------

std::unique_ptr<TnzoTableDataSet> ParseJsonDataSet(const std::string& Bytes,
                                                   const std::string& SourceName,
                                                   const std::string& Path) {
  // Members keep the order of the document (columns come in the order they first appear).
  using json = nlohmann::ordered_json;
  // Throws in every case, and the code after each call relies on that.
  auto Fail = [&](const std::string& why) {
    throw EnzoDataError(Utf8ToHt(SourceName + ": " + why));
  };
  json doc;
  try {
    // The depth limit keeps a hostile document from exhausting the stack.
    int depth = 0;
    json::parser_callback_t guard = [&depth](int, json::parse_event_t e, json&) {
      // The parser calls this at each start and end of an object or array, so depth is the number
      // of open levels: 200 are accepted and the next one stops the parse. Returning true keeps
      // every value.
      if (e == json::parse_event_t::object_start || e == json::parse_event_t::array_start) ++depth;
      if (e == json::parse_event_t::object_end || e == json::parse_event_t::array_end) --depth;
      if (depth > 200) throw EnzoDataError(u"nested too deeply");
      return true;
    };
    doc = json::parse(Bytes, guard);
  } catch (const json::exception& e) {
    std::string what = e.what();
    // Puts the parser's message on a single line.
    for (char& c : what)
      if (c == '\n' || c == '\r') c = ' ';
    Fail("JSON error: " + what);
  } catch (const EnzoDataError& e) {
    // The depth error is thrown without the source name, so it is caught here and raised again
    // with it.
    Fail("JSON error: " + HtToUtf8(e.Message()));
  }
  const json* at = &doc;
  size_t p = 0;
  // "data.items" steps into member data, then into its member items. An empty path skips the loop
  // and takes the document itself. With a trailing dot, p equals the size and the last step looks
  // for a member with an empty name.
  while (!Path.empty() && p <= Path.size()) {
    const size_t q = Path.find('.', p);
    const std::string key = Path.substr(p, q == std::string::npos ? std::string::npos : q - p);
    // The check has to come first: operator[] on a constant object requires that the key exists.
    if (!at->is_object() || !at->contains(key)) Fail("no member '" + key + "' on the path '" + Path + "'");
    at = &(*at)[key];
    if (q == std::string::npos) break;
    p = q + 1;
  }
  if (!at->is_array())
    Fail(Path.empty() ? "the document is no array of records (give the path to one)"
                      : "'" + Path + "' is no array of records");
  auto ds = std::make_unique<TnzoTableDataSet>();
  std::vector<std::string> names;
  std::map<std::string, size_t> index;
  // A record's members, nested objects also member by member under dotted names
  // ("customer", then "customer.name", "customer.address.city", ...).
  std::vector<std::pair<std::string, const json*>> members;
  std::function<void(const json&, const std::string&)> Flatten = [&](const json& o,
                                                                   const std::string& prefix) {
    for (auto it = o.begin(); it != o.end(); ++it) {
      const std::string name = prefix + it.key();
      // Holds pointers into doc, so doc must not change while members is in use. For {"id": 1,
      // "customer": {"city": "Rome"}} the list is id, customer, customer.city. Arrays are not
      // opened.
      members.emplace_back(name, &it.value());
      if (it.value().is_object()) Flatten(it.value(), name + ".");
    }
  };
  // A first pass over all records, because a later one may bring new members and the columns must
  // be complete before any record is added.
  for (size_t r = 0; r < at->size(); ++r) {
    const json& rec = (*at)[r];
    if (!rec.is_object()) Fail("record " + std::to_string(r + 1) + " is no object");
    members.clear();
    Flatten(rec, std::string());
    for (auto& [name, v] : members)
      if (index.emplace(name, names.size()).second) names.push_back(name);
  }
  std::vector<bool> numbers(names.size(), true), dates(names.size(), true), any(names.size(), false);
  for (const std::string& n : names) ds->AddColumn(Utf8ToHt(n), ctText);
  for (const json& rec : *at) {
    std::vector<TnzoFieldData> fields(names.size());
    members.clear();
    Flatten(rec, std::string());
    for (auto& [name, vp] : members) {
      // The first pass has entered every name, so this lookup adds none. A member literally named
      // "a.b" shares its column with b inside a, and the later of the two wins.
      const size_t c = index[name];
      const json& v = *vp;
      if (v.is_null()) continue;
      TnzoFieldData& f = fields[c];
      f.Null = false;
      any[c] = true;
      if (v.is_string()) {
        f.Bytes = v.get<std::string>();
        long double d;
        // A quoted number is still a string: "12" rules out a number column.
        numbers[c] = false;
        if (!TryTextToDate(Utf8ToHt(f.Bytes), d)) dates[c] = false;
      } else if (v.is_number()) {
        // Whole numbers are written digit for digit, since passing large ones through a double
        // could round them.
        f.Bytes = v.is_number_float() ? HtToUtf8(FloatToStr(v.get<double>())) : v.dump();
        dates[c] = false;
      } else {
        // Arrays and nested objects are stored as their JSON text, which makes the column text.
        f.Bytes = v.is_boolean() ? (v.get<bool>() ? "true" : "false") : v.dump();
        numbers[c] = dates[c] = false;
      }
    }
    ds->AddRecord(std::move(fields));
  }
  // A column with 5 in one record and a date text in another loses both flags and becomes text.
  for (size_t c = 0; c < names.size(); ++c)
    if (any[c]) ds->Columns()[c].Type = numbers[c] ? ctNumber : dates[c] ? ctDate : ctText;
  return ds;
}

std::unique_ptr<TnzoTableDataSet> LoadJsonDataSet(const std::string& FileName,
                                                  const std::string& Path,
                                                  const TResourcePolicy* Policy) {
  std::string bytes;
  ReadDataFile(FileName, bytes, Policy);
  return ParseJsonDataSet(bytes, FileName, Path);
}

// ---- SQLite ------------------------------------------------------------------------------

namespace {

// Finalizes the statement on every way out, including an exception from a failure.
struct TStmt {
  sqlite3_stmt* St = nullptr;
  ~TStmt() {
    if (St) sqlite3_finalize(St);
  }
};

// Looks for parts of the declared type, and the first hit decides: TIMESTAMP is a date,
// DECIMAL(10,2) a number, VARCHAR(20) text. Expressions have no declaration and start as text
// until RunQuery sees a value.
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

std::unique_ptr<TnzoTableDataSet> RunQuery(TSqlGuard& guard, const std::string& query,
                                           const TnzoSqlParams& params) {
  TStmt st;
  // Parameters have to be bound before the first step, and a name used several times in the query
  // is one parameter, asked for once.
  st.St = guard.PrepareQuery(query);
  // Parameters are bound, never written into the SQL: a value is only ever a value.
  for (int k = 1; k <= sqlite3_bind_parameter_count(st.St); ++k) {
    const char* pn = sqlite3_bind_parameter_name(st.St, k);
    // A plain ? has no name and ?5 is named "?5", so both are refused. The name passed on leaves
    // out the prefix character.
    if (!pn || (pn[0] != ':' && pn[0] != '@' && pn[0] != '$'))
      guard.Fail("the query's parameters must be named, :NAME");
    const htString name = Utf8ToHt(pn + 1);
    htString value;
    if (!params || !params(name, value))
      guard.Fail("parameter '" + HtToUtf8(name) + "' is not given (pagivo report --param " +
                 HtToUtf8(name) + "=VALUE)");
    const std::string v = HtToUtf8(value);
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because v ends with this pass
    // of the loop. Every value is bound as text; compared with an INTEGER column, "5" is converted
    // by the column's affinity.
    if (sqlite3_bind_text(st.St, k, v.data(), int(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      guard.Fail("cannot bind parameter '" + HtToUtf8(name) + "'");
  }
  auto ds = std::make_unique<TnzoTableDataSet>();
  const int n = sqlite3_column_count(st.St);
  std::vector<bool> declared(n);
  for (int c = 0; c < n; ++c) {
    const char* decl = sqlite3_column_decltype(st.St, c);
    declared[c] = decl && *decl;
    const char* name = sqlite3_column_name(st.St, c);
    ds->AddColumn(Utf8ToHt(name ? name : ""), DeclaredType(decl));
  }
  // Columns with a declared type are settled from the start. The others, such as COUNT(*), wait
  // for their first value that is not null.
  std::vector<bool> typed(declared);
  for (;;) {
    if (guard.Step(st.St) == SQLITE_DONE) break;
    std::vector<TnzoFieldData> rec(n);
    for (int c = 0; c < n; ++c) {
      // The type is read before the value, since fetching the text may convert the value and leave
      // its type undefined.
      const int t = sqlite3_column_type(st.St, c);
      if (t == SQLITE_NULL) continue;
      rec[c].Null = false;
      if (t == SQLITE_BLOB) {
        const void* b = sqlite3_column_blob(st.St, c);
        const int len = sqlite3_column_bytes(st.St, c);
        if (b && len > 0) rec[c].Bytes.assign(static_cast<const char*>(b), size_t(len));
      } else {
        // The text is fetched before its length, so that the length is that of the converted text.
        const unsigned char* txt = sqlite3_column_text(st.St, c);
        const int len = sqlite3_column_bytes(st.St, c);
        if (txt && len > 0) rec[c].Bytes.assign(reinterpret_cast<const char*>(txt), size_t(len));
        if (t == SQLITE_FLOAT) {
          // The shortest text that reads back the same value.
          rec[c].Bytes = HtToUtf8(FloatToStr(sqlite3_column_double(st.St, c)));
        }
      }
      // COUNT(*) gives an integer in the first row, so its column becomes a number. Later rows do
      // not change it, and a column of nulls stays text.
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


// Whether Sql names the table (letter case ignored) anywhere.
bool Mentions(const std::string& Sql, const htString& Name) {
  // A plain substring test: "Item" is also found in "line_items", which merely creates a table the
  // query does not use.
  return htPos(htUpperCase(Name), htUpperCase(Utf8ToHt(Sql))) > 0;
}

// Names cannot be bound as parameters, so they are quoted, with inner quotes doubled: a"b becomes
// "a""b".
std::string QuoteName(const htString& Name) {
  std::string r = "\"";
  for (char c : HtToUtf8(Name)) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

// The report's other data sets the SQL names, as temporary tables beside the database's own
// (a table of the database keeps its name: it is not hidden).
void AddTables(TSqlGuard& guard, const TnzoSqlTables& Tables, const std::string& Sql) {
  sqlite3* db = guard.Db();
  auto Fail = [&](const htString& name) {
    guard.Fail("cannot make table '" + HtToUtf8(name) + "': " + sqlite3_errmsg(db));
  };
  for (const auto& [name, data] : Tables) {
    // A set without columns is skipped too, as SQLite has no table without columns.
    if (!data || !Mentions(Sql, name) || data->Columns().empty()) continue;
    {
      TStmt exists;
      // SQLite looks up an unqualified name among temporary tables first, so creating one with the
      // same name would hide the database's table; the data set is left out instead.
      const char* q = "SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE";
      const std::string n = HtToUtf8(name);
      if (sqlite3_prepare_v2(db, q, -1, &exists.St, nullptr) != SQLITE_OK) Fail(name);
      sqlite3_bind_text(exists.St, 1, n.data(), int(n.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(exists.St) == SQLITE_ROW) continue;
    }
    std::string create = "CREATE TEMP TABLE " + QuoteName(name) + " (";
    std::string insert = "INSERT INTO temp." + QuoteName(name) + " VALUES (";
    const auto& cols = data->Columns();
    for (size_t c = 0; c < cols.size(); ++c) {
      // Indexed by the column type, so the order must match TnzoColumnType. DeclaredType maps each
      // of these words back to the same type, so a column selected directly keeps its type in the
      // result.
      static const char* kTypes[] = {"TEXT", "NUMERIC", "DATE", "BLOB"};
      create += (c ? ", " : "") + QuoteName(cols[c].Name) + " " + kTypes[cols[c].Type];
      insert += c ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(name);
    // One transaction around the inserts spares SQLite a commit for each row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    TStmt st;
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &st.St, nullptr) != SQLITE_OK) Fail(name);
    for (const auto& rec : data->Records()) {
      for (size_t c = 0; c < cols.size(); ++c) {
        const int k = int(c) + 1;
        // The bytes are bound without a copy (SQLITE_STATIC), which works because the record
        // outlives the step. Numbers are bound as text, and the NUMERIC column turns "12" into 12.
        if (c >= rec.size() || rec[c].Null) sqlite3_bind_null(st.St, k);
        else if (cols[c].Type == ctBlob)
          sqlite3_bind_blob(st.St, k, rec[c].Bytes.data(), int(rec[c].Bytes.size()), SQLITE_STATIC);
        else
          sqlite3_bind_text(st.St, k, rec[c].Bytes.data(), int(rec[c].Bytes.size()), SQLITE_STATIC);
      }
      if (sqlite3_step(st.St) != SQLITE_DONE) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        Fail(name);
      }
      // A statement must be reset before it can be bound and run again. Each row binds every
      // parameter, so no old value is left over.
      sqlite3_reset(st.St);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
}

}  // namespace

std::unique_ptr<TnzoTableDataSet> LoadSqliteDataSet(const std::string& DatabaseFile,
                                                    const std::string& Query,
                                                    const TResourcePolicy* Policy,
                                                    const TnzoSqlParams& Params,
                                                    const TnzoSqlTables& Tables) {
  std::string bytes;
  ReadDataFile(DatabaseFile, bytes, Policy);
  TSqlGuard guard(DatabaseFile);
  guard.LoadDatabase(bytes);
  // Preparing a query resolves its table names, so the temporary tables must exist before
  // RunQuery.
  AddTables(guard, Tables, Query);
  return RunQuery(guard, Query, Params);
}

std::unique_ptr<TnzoTableDataSet> LoadSqliteScriptDataSet(const std::string& ScriptFile,
                                                          const std::string& Query,
                                                          const TResourcePolicy* Policy,
                                                          const TnzoSqlParams& Params,
                                                          const TnzoSqlTables& Tables) {
  std::string script;
  ReadDataFile(ScriptFile, script, Policy);
  TSqlGuard guard(ScriptFile);
  guard.RunScript(script);
  // The script's text is searched along with the query, so a data set named only there gets its
  // table as well. The tables come after the script has run, so its own statements cannot read
  // them.
  AddTables(guard, Tables, script + "\n" + Query);
  return RunQuery(guard, Query, Params);
}

// Has no database of its own: the query sees just the data sets it names, as temporary tables.
std::unique_ptr<TnzoTableDataSet> QueryDataSets(const std::string& Query, const std::string& Source,
                                                const TnzoSqlParams& Params,
                                                const TnzoSqlTables& Tables) {
  TSqlGuard guard(Source);
  AddTables(guard, Tables, Query);
  return RunQuery(guard, Query, Params);
}

}  // namespace pagivo
