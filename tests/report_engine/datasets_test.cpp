/*
 * Builds data sets from inline JSON and CSV text, from files and from SQLite databases, then
 * checks what a report would read out of them. Each loader returns a data set whose columns
 * already carry names and types; the checks walk its records with First and Next and read fields
 * by name as text, as typed values or as BLOBs. Failures are expected as EnzoDataError, with a
 * message that says where the trouble lies. The SQLite checks create and remove their own database
 * files, so they depend on the order of those steps. The last check covers the test that tells
 * picture bytes from text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include <sqlite3.h>

#include "common/strings.h"
#include "report_engine/datasets.h"
#include "host/picture_formats.h"

using namespace pagivo;

namespace {

// PAGIVO_TEST_DATA must be a string literal defined by the build, without a trailing slash, since
// the folder name is appended with its own.
std::string Data(const std::string& name) { return std::string(PAGIVO_TEST_DATA) + "/report/" + name; }

// Nested objects are columns of dotted names beside their JSON text, typed like the others;
// arrays stay JSON text; a member missing in one record is null there.
TEST(JsonDataSet, NestedObjectsAreDottedColumns) {
  auto ds = ParseJsonDataSet(
      R"([{"sku": "A1", "product": {"name": "Bolt", "price": 1.5, "maker": {"city": "Graz"}},
           "tags": ["x", "y"]},
          {"sku": "B2", "product": {"name": "Nut", "price": 2, "maker": null}}])",
      "field Orders.items");
  std::vector<std::string> names;
  for (const TnzoColumn& c : ds->Columns()) names.push_back(HtToUtf8(c.Name));
  // A parent column comes straight before its members, so the indexes used below are fixed: 3 is
  // product.price and 5 is product.maker.city. A change in the order breaks those type checks too.
  EXPECT_EQ(names, (std::vector<std::string>{"sku", "product", "product.name", "product.price",
                                             "product.maker", "product.maker.city", "tags"}));
  EXPECT_EQ(ds->Columns()[3].Type, ctNumber);
  EXPECT_EQ(ds->Columns()[5].Type, ctText);
  ds->First();
  // Field lookup ignores case: the column is product.maker.city.
  EXPECT_EQ(ds->GetFieldValue(u"Product.Maker.City"), u"Graz");
  // The array text is written anew, not copied from the input: the space after the comma in the
  // source is gone.
  EXPECT_EQ(ds->GetFieldValue(u"tags"), u"[\"x\",\"y\"]");
  EXPECT_EQ(ds->GetFieldValue(u"product.maker"), u"{\"city\":\"Graz\"}");
  ds->Next();
  EXPECT_EQ(ds->GetFieldValue(u"product.price"), u"2");
  // The second record has an explicit null for maker, which makes both the parent and its dotted
  // member null; tags is null because the record lacks it.
  EXPECT_EQ(ds->GetValue(u"product.maker").Kind, vkNull);
  EXPECT_EQ(ds->GetValue(u"product.maker.city").Kind, vkNull);
  EXPECT_EQ(ds->GetValue(u"tags").Kind, vkNull);
  try {
    ParseJsonDataSet("[{\"a\": }]", "field Orders.items");
    ADD_FAILURE() << "malformed JSON read";
  } catch (const EnzoDataError& e) {
    // rfind with position 0 matches just at the start, so this is a prefix test; the parser's own
    // wording after the prefix may vary.
    EXPECT_EQ(HtToUtf8(e.Message()).rfind("field Orders.items: JSON error: ", 0), 0u) << HtToUtf8(e.Message());
  }
}

TEST(CsvDataSet, ReadsQuotedFieldsAndTypesColumns) {
  // The input mixes traps: a byte order mark, which must not become part of the first column name,
  // both CRLF and LF line ends, a blank line that yields no record, and a quoted field that spans
  // two lines.
  auto ds = ParseCsvDataSet(
      "\xEF\xBB\xBFName,Price,Since,Note\r\n"
      "\"Lamp, brass\",12.5,2025-01-02,\"say \"\"hi\"\"\"\r\n"
      "\n"
      "Chair,7,2024-12-31,\"two\nlines\"\n"
      "Stool,,2024-01-01\n",
      "t.csv");
  ASSERT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(ds->Columns()[0].Type, ctText);
  // Stool has no price, yet the column stays a number: an empty field does not turn it into text.
  EXPECT_EQ(ds->Columns()[1].Type, ctNumber);
  EXPECT_EQ(ds->Columns()[2].Type, ctDate);
  ds->First();
  EXPECT_EQ(ds->GetFieldValue(u"name"), u"Lamp, brass");
  EXPECT_EQ(ds->GetFieldValue(u"Note"), u"say \"hi\"");
  EXPECT_EQ(ds->GetValue(u"Price").Kind, vkNumber);
  ds->Next();
  EXPECT_EQ(ds->GetFieldValue(u"Note"), u"two\nlines");
  ds->Next();
  EXPECT_EQ(ds->GetFieldValue(u"Price"), u"");
  EXPECT_EQ(ds->GetValue(u"Note").Kind, vkNull) << "a missing trailing field is null";
  // This step moves past the last record. Reading a field there gives empty text instead of an
  // error.
  ds->Next();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->GetFieldValue(u"Name"), u"");
}

TEST(CsvDataSet, MalformedInputNamesTheLine) {
  // Messages are compared as prefixes. For the quote that never closes, the expected line is 2,
  // where the field begins, not the end of the input where the reader finds out. Column names that
  // differ just in case count as duplicates.
  struct TCase {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"", "t.csv:1: no header row"},
      {"a,b\n1,\"open\n2,3\n", "t.csv:2: quoted field does not end"},
      {"a,b\n1,2\nx\"y,3\n", "t.csv:3: quote inside an unquoted field"},
      {"a,b\n\"1\"x,2\n", "t.csv:2: text after the closing quote"},
      {"a,b\n1,2,3\n", "t.csv:2: 3 fields, but the header names 2"},
      {"a,,b\n", "t.csv:1: empty column name"},
      {"a,A\n", "t.csv:1: column 'A' named twice"},
  };
  for (const TCase& c : cases) {
    try {
      ParseCsvDataSet(c.Text, "t.csv");
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const EnzoDataError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
  }
}

TEST(CsvDataSet, FieldsHaveASizeCap) {
  // The cap is inclusive: a field of exactly MaxCsvFieldBytes passes and one more byte fails. The
  // first field is unquoted and the second quoted, so both forms are covered.
  const std::string Fits = "a,b\n" + std::string(MaxCsvFieldBytes, 'x') + ",1\n";
  EXPECT_EQ(ParseCsvDataSet(Fits, "t.csv")->RecordCount(), 1);
  try {
    ParseCsvDataSet("a,b\n1,\"" + std::string(MaxCsvFieldBytes + 1, 'x') + "\"\n", "t.csv");
    ADD_FAILURE() << "no error for a field past the cap";
  } catch (const EnzoDataError& e) {
    // The number is spelled out, so a change of MaxCsvFieldBytes needs a change here as well.
    EXPECT_EQ(std::string(e.what()), "t.csv:2: field longer than 16777216 bytes");
  }
}

TEST(CsvDataSet, MissingFileIsAClearError) {
  try {
    LoadCsvDataSet(Data("no-such-file.csv"));
    FAIL();
  } catch (const EnzoDataError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot read data file"), std::string::npos);
  }
  auto ds = LoadCsvDataSet(Data("suppliers.csv"));
  EXPECT_EQ(ds->RecordCount(), 2);
}

std::string TinyPng() {
  TnzoPixelBlock px;
  px.Allocate(3, 3);
  return EncodePng(px);
}

TEST(SqliteDataSet, ScriptColumnsAndBlobKinds) {
  auto ds = LoadSqliteScriptDataSet(Data("shop.sql"),
                                    "SELECT id, name, price, added, photo, notes, 1.25 AS x "
                                    "FROM items ORDER BY id");
  ASSERT_EQ(ds->RecordCount(), 2);
  // The expected types follow the order of the SELECT list. The last column is a bare literal, for
  // which SQLite reports no declared type, and it still has to come out as a number.
  const TnzoColumnType expected[] = {ctNumber, ctText, ctNumber, ctDate, ctBlob, ctBlob, ctNumber};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(ds->Columns()[c].Type, expected[c]) << c;
  ds->First();
  EXPECT_EQ(ds->GetFieldValue(u"price"), u"12.5");
  EXPECT_EQ(ds->GetFieldValue(u"x"), u"1.25");
  // A BLOB holding a picture is a picture field; text bytes are a text BLOB.
  EXPECT_TRUE(ds->IsBlobField(u"photo"));
  EXPECT_FALSE(ds->IsMemoField(u"photo"));
  // Whether notes is a wide memo depends on the current record, not on the column: it is false
  // here and true after Next.
  EXPECT_TRUE(ds->IsMemoField(u"notes"));
  EXPECT_FALSE(ds->IsWideMemoField(u"notes"));
  EXPECT_EQ(ds->GetBlobText(u"notes"), u"<p>bright</p>");
  TMemoryStream m;
  ds->AssignBlobTo(u"photo", m);
  // A PNG file starts with the byte 0x89 followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(m.Bytes().substr(1, 3), "PNG");
  ds->Next();
  EXPECT_TRUE(ds->IsWideMemoField(u"notes"));
  EXPECT_EQ(ds->GetBlobText(u"notes"), u"wide");
  EXPECT_EQ(ds->GetFieldValue(u"photo"), u"") << "a null BLOB";
}

TEST(SqliteDataSet, DatabaseFileAndErrors) {
  const std::string db = ::testing::TempDir() + "pagivo_report_test.db";
  // A file left by an earlier run would make the load succeed, so it is removed first. A plain
  // sqlite3_open would create the missing database; the loader must report it instead.
  std::remove(db.c_str());
  try {
    LoadSqliteDataSet(db, "SELECT 1");
    FAIL() << "a missing database is an error";
  } catch (const EnzoDataError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot read data file"), std::string::npos) << e.what();
  }
  try {
    LoadSqliteScriptDataSet(Data("shop.sql"), "SELECT x FROM nowhere");
    FAIL();
  } catch (const EnzoDataError& e) {
    // The message has to hold three things: the stage that failed, SQLite's own text and the name
    // of the script.
    EXPECT_NE(std::string(e.what()).find("SQL error in query"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no such table: nowhere"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("shop.sql"), std::string::npos) << e.what();
  }
  try {
    LoadSqliteScriptDataSet(Data("broken.sql"), "SELECT 1");
    FAIL();
  } catch (const EnzoDataError& e) {
    EXPECT_NE(std::string(e.what()).find("SQL error in script"), std::string::npos) << e.what();
  }
}

TEST(SqliteDataSet, ReadsADatabaseFileReadOnly) {
  const std::string db = ::testing::TempDir() + "pagivo_report_read.db";
  std::remove(db.c_str());
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE t (a TEXT, b REAL); INSERT INTO t VALUES ('x', 2.5);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // The writing connection is closed before the loader opens the same file, so no handle of this
  // test is left on it.
  sqlite3_close(h);
  auto ds = LoadSqliteDataSet(db, "SELECT a, b FROM t");
  ASSERT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->GetFieldValue(u"b"), u"2.5");
  // Read-only: a query that writes fails.
  EXPECT_THROW(LoadSqliteDataSet(db, "INSERT INTO t VALUES ('y', 1)"), EnzoDataError);
  // Counting again shows that the refused INSERT left no row behind.
  EXPECT_EQ(LoadSqliteDataSet(db, "SELECT * FROM t")->RecordCount(), 1);
  std::remove(db.c_str());
}

TEST(SqliteDataSet, NotADatabaseIsAnError) {
  const std::string bogus = ::testing::TempDir() + "pagivo_not_a.db";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(bogus) << "this is not a database, just text that fills the header ....";
  // SQLite can open such a file without complaint and object when the first statement reads it, so
  // the query's failure must be reported too.
  EXPECT_THROW(LoadSqliteDataSet(bogus, "SELECT * FROM t"), EnzoDataError);
  std::remove(bogus.c_str());
}

TEST(PictureBytes, RecognisedWithAndWithoutHeader) {
  const std::string png = TinyPng();
  std::string header = {1, 0, 0, 1, 0, 0, 0, 0};
  // The last four header bytes hold the picture's length, lowest byte first: a size of 0x1234
  // would give 34, 12, 00, 00 in hex.
  for (int k = 0; k < 4; ++k) header[4 + k] = char((png.size() >> (8 * k)) & 255);
  EXPECT_TRUE(IsPictureBytes(png));
  EXPECT_TRUE(IsPictureBytes(header + png));
  EXPECT_FALSE(IsPictureBytes("<p>text</p>"));
  EXPECT_FALSE(IsPictureBytes(""));
}

}  // namespace
