/*
 * Drives the HTML report object the way a report host does and checks the resulting document text,
 * properties and part state. A test typically puts one record into the table data set, loads a
 * template and calls BeforePrint, GetData and AfterPrint in that order, with the report's
 * evaluator working out the bracketed expressions in between. The storage tests send a view's
 * state through TnzoStoredProperties with a writer and a reader. While the loading flag is set the
 * text waits in PendingData, so those tests finish with Loaded.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/exceptions.h"
#include "common/strings.h"
#include "report_engine/datasets.h"
#include "host/picture_formats.h"
#include "report_engine/registries.h"
#include "report_engine/report_calc.h"
#include "host/stream_helpers.h"
#include "platform/bitmap.h"
#include "report/html_view.h"

using namespace pagivo;

namespace {

// A report with one table data set "Items" of one record, its expressions evaluated by the
// report's own evaluator, and an HTML view belonging to it.
class HtmlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Items.Name = u"Items";
    Report.AddDataSet(&Items);
    Calc.Install();
    View = std::make_unique<TnzoHtmlView>(&Report);
    View->Width = 300;
    View->Height = 200;
  }
  // Adds one column per pair and then one row holding the values in the same order. A second call
  // in a test would add its columns again, so give the whole record at once. Values are passed as
  // strings for number and BLOB columns too.
  void AddRecord(std::vector<std::pair<htString, std::pair<TnzoColumnType, std::string>>> f) {
    std::vector<TnzoFieldData> rec;
    for (auto& [name, v] : f) {
      Items.AddColumn(name, v.first);
      rec.push_back({false, v.second});
    }
    Items.AddRecord(rec);
  }
  void Load(const htString& html) { View->Pagivo().LoadFromString(html); }
  htString Source() { return View->Pagivo().GetDocumentSource(); }

  // Members are destroyed in reverse order, so View goes first, while the report, evaluator and
  // data set it works with still exist. Calc is bound to Report and has to follow it.
  TnzoReport Report;
  TnzoReportCalc Calc{Report};
  TnzoTableDataSet Items;
  std::unique_ptr<TnzoHtmlView> View;
};

TEST_F(HtmlViewTest, DefaultsOfANewObject) {
  EXPECT_TRUE(View->AllowExpressions());
  EXPECT_EQ(View->ExpressionDelimiters(), u"[,]");
  EXPECT_EQ(View->GapX(), 2.0L);
  EXPECT_EQ(View->GapY(), 1.0L);
  EXPECT_TRUE(View->Wysiwyg());
  EXPECT_EQ(View->EmbeddedObjects(), edNone);
  EXPECT_EQ(View->DefBackground(), RGBColor(255, 255, 255));
  EXPECT_EQ(View->DefFontColor(), clBtnText);
  EXPECT_EQ(View->DefHotSpotColor(), RGBColor(0, 0, 255));
  EXPECT_EQ(View->DefFontName(), u"Serif");
  EXPECT_EQ(View->DefPreFontName(), u"Monospace");
  EXPECT_EQ(View->DefFontSize(), 12);
  EXPECT_EQ(View->MarginHeight(), 5);
  EXPECT_EQ(View->MarginWidth(), 10);
}

TEST_F(HtmlViewTest, FontSizeBelowOneIsClampedToOne) {
  for (int v : {0, -5}) {
    View->SetDefFontSize(v);
    EXPECT_EQ(View->DefFontSize(), 1) << v;
  }
  // A valid size after the clamped ones shows that the lower bound leaves nothing behind.
  View->SetDefFontSize(12);
  EXPECT_EQ(View->DefFontSize(), 12);
}

struct TReplaceCase {
  // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* Name;
  // Opening and closing delimiter in one string, parted by a comma: "{{,}}" means "{{" and "}}".
  // Without a comma nothing is replaced.
  htString Delimiters;
  htString Text;
  htString Expected;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TReplaceCase& C, std::ostream* Os) { *Os << C.Name; }

class Replacement : public HtmlViewTest, public ::testing::WithParamInterface<TReplaceCase> {};

TEST_P(Replacement, ReplacesExpressionsOnce) {
  // Price is stored as the text "12.5" in a number column; doubled by the expression it prints as
  // "25", with no decimals. Open holds text that looks like an expression itself.
  AddRecord({{u"Open", {ctText, "[x]"}}, {u"Name", {ctText, "Lamp"}}, {u"Price", {ctNumber, "12.5"}}});
  View->SetExpressionDelimiters(GetParam().Delimiters);
  Load(GetParam().Text);
  View->BeforePrint();
  View->GetData();
  EXPECT_EQ(Source(), GetParam().Expected);
  View->AfterPrint();
  EXPECT_EQ(Source(), GetParam().Text) << "the template text survives";
}

// In the LongDelimiters case "[1]" stays because brackets are then ordinary text. In
// UnclosedIsLeft the complete "[1+1]" still becomes 2, while "[2" has no end and is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, Replacement,
    ::testing::Values(
        TReplaceCase{"Fields", u"[,]", u"<p>[Items.\"Name\"] costs [Items.Price * 2]</p>",
                     u"<p>Lamp costs 25</p>"},
        // Values holding the opening delimiter are inserted once and not searched again.
        TReplaceCase{"ValuesWithDelimiters", u"[,]", u"<p>[Items.Open][Items.Open] [1+1]</p>",
                     u"<p>[x][x] 2</p>"},
        TReplaceCase{"NoCommaNoReplacement", u"[]", u"<p>[1+1]</p>", u"<p>[1+1]</p>"},
        TReplaceCase{"LongDelimiters", u"{{,}}", u"<p>{{'a' + 'b'}} [1]</p>", u"<p>ab [1]</p>"},
        TReplaceCase{"UnclosedIsLeft", u"[,]", u"<p>[1+1] [2</p>", u"<p>2 [2</p>"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HtmlViewTest, NoReplacementWhenExpressionsAreOff) {
  View->SetAllowExpressions(false);
  Load(u"<p>[1+1]</p>");
  View->GetData();
  EXPECT_EQ(Source(), u"<p>[1+1]</p>");
}

TEST_F(HtmlViewTest, ErrorInTemplateTextReachesTheHost) {
  // No record was added, so Items has no columns and the name cannot be resolved. The error has to
  // carry the expression's text, or a template's author could not find the place.
  Load(u"<p>[Items.Missing]</p>");
  try {
    View->GetData();
    FAIL() << "no error";
  } catch (const EnzoCalcError& e) {
    EXPECT_NE(e.Message().find(u"Items.Missing"), htString::npos) << HtToUtf8(e.Message());
  }
}

TEST_F(HtmlViewTest, DataFieldTextWithBracketsThatAreNoExpressionStaysAsItWas) {
  // In text from a data field a bracket that does not evaluate is kept, where the same in template
  // text raises an error. Here "[1]" gives 1, "[2*3]" gives 6 and "[sic]" stays.
  AddRecord({{u"Note", {ctText, "<p>See [1], [sic] and [2*3]</p>"}}});
  View->DataSet = &Items;
  View->DataField = u"Note";
  View->BeforePrint();
  View->GetData();
  EXPECT_EQ(Source(), u"<p>See 1, [sic] and 6</p>");
}

TEST_F(HtmlViewTest, EveryLoadUsesTheFilePathAsReference) {
  // Relative names in the HTML resolve the same way whether the text came from a data
  // field, from expression replacement or from the restored template.
  AddRecord({{u"Body", {ctText, "<img src=\"[1]x.png\">"}}});
  View->SetFilePath(u"/srv/reports/doc.html");
  // No file name is passed with the text, so the path expected below can only come from
  // SetFilePath.
  Load(u"<p>[1]</p>");
  View->BeforePrint();
  View->GetData();
  EXPECT_EQ(View->Pagivo().CurrentFile(), u"/srv/reports/doc.html");
  View->AfterPrint();
  EXPECT_EQ(View->Pagivo().CurrentFile(), u"/srv/reports/doc.html");
  // From here the text comes from the field instead of the template; its "[1]x.png" has to become
  // "1x.png" with the same reference path.
  View->DataSet = &Items;
  View->DataField = u"Body";
  View->BeforePrint();
  View->GetData();
  EXPECT_EQ(Source(), u"<img src=\"1x.png\">");
  EXPECT_EQ(View->Pagivo().CurrentFile(), u"/srv/reports/doc.html");
}

TEST_F(HtmlViewTest, MissingDataFieldIsAnErrorNamingIt) {
  AddRecord({{u"Body", {ctText, "<p>x</p>"}}});
  View->DataSet = &Items;
  // The column Body exists, so only the misspelt name can cause the error, which must give both
  // the data set's Name and the field.
  View->DataField = u"Bdy";
  try {
    View->GetData();
    FAIL() << "no error";
  } catch (const EhtException& e) {
    EXPECT_EQ(e.Message(), u"data set 'Items' has no field 'Bdy'");
  }
}

TEST_F(HtmlViewTest, TextBlobFieldIsLoadedAsHtml) {
  // A BLOB holding text is taken as the document itself, line break included, not as a picture.
  AddRecord({{u"Body", {ctBlob, "<p>line one\nline two</p>"}}});
  View->DataSet = &Items;
  View->DataField = u"Body";
  View->GetData();
  EXPECT_EQ(Source(), u"<p>line one\nline two</p>");
}

// Gives a valid 2 x 2 PNG with the same value in every pixel byte; the tests need only bytes that
// are recognised as a picture.
std::string TinyPng() {
  TnzoPixelBlock px;
  px.Allocate(2, 2);
  for (auto& b : px.Data) b = 200;
  return EncodePng(px);
}

TEST_F(HtmlViewTest, PictureFieldBecomesTheSameDataUrlWithOrWithoutHeader) {
  const std::string png = TinyPng();
  ASSERT_FALSE(png.empty());
  std::string header = {1, 0, 0, 1, 0, 0, 0, 0};
  const uint32_t n = uint32_t(png.size());
  // Writes the PNG's length into header bytes 4 to 7, lowest byte first: a length of 300 would
  // give 44, 1, 0, 0.
  for (int k = 0; k < 4; ++k) header[4 + k] = char((n >> (8 * k)) & 255);
  AddRecord({{u"Plain", {ctBlob, png}}, {u"Headed", {ctBlob, header + png}}});
  htString plain, headed;
  // The field is named once with quotes and once without; both forms must reach a column.
  ASSERT_TRUE(View->IsLoadPicture(u"Items.\"Plain\"", plain));
  ASSERT_TRUE(View->IsLoadPicture(u"Items.Headed", headed));
  // Equal URLs mean that the eight header bytes were left out before encoding.
  EXPECT_EQ(plain, headed);
  EXPECT_EQ(plain.rfind(u"data:image/png;base64,", 0), 0u) << HtToUtf8(plain);
  // Text BLOBs and plain fields are no pictures.
  Items.Columns().clear();
  htString r;
  // With the columns gone the same reference names no field, so the call returns false and leaves
  // the result empty.
  EXPECT_FALSE(View->IsLoadPicture(u"Items.Plain", r));
  EXPECT_TRUE(r.empty());
}

TEST_F(HtmlViewTest, PictureFieldInTextBecomesAnImageSource) {
  AddRecord({{u"Photo", {ctBlob, TinyPng()}}});
  Load(u"<img src=\"[Items.Photo]\">");
  View->GetData();
  // rfind with position 0 tests whether the source starts with this text.
  EXPECT_EQ(Source().rfind(u"<img src=\"data:image/png;base64,", 0), 0u) << HtToUtf8(Source());
}

TEST_F(HtmlViewTest, SettingsWhileReadingWaitForLoaded) {
  View->ComponentState().Include(csReading);
  View->ComponentState().Include(csLoading);
  EXPECT_TRUE(View->SetContent(u"<p>x</p>", u""));
  View->SetDefFontSize(14);
  EXPECT_EQ(Source(), u"") << "nothing loaded while the template is read";
  EXPECT_EQ(View->PendingData(), u"<p>x</p>");
  // The test leaves both state flags set; Loaded alone has to release the waiting text.
  View->Loaded();
  EXPECT_EQ(Source(), u"<p>x</p>");
  EXPECT_EQ(View->DefFontSize(), 14);
  EXPECT_TRUE(View->PendingData().empty());
}

TEST_F(HtmlViewTest, ReadTemplateLoadsItsTextOnceWithTheSettingsReadWithIt) {
  View->ComponentState().Include(csReading);
  View->ComponentState().Include(csLoading);
  EXPECT_TRUE(View->SetContent(u"<p>some words in the default font</p>", u""));
  View->SetDefFontSize(20);
  View->SetMarginWidth(30);
  View->ComponentState().Exclude(csReading);
  View->ComponentState().Exclude(csLoading);
  // Counted just before Loaded, so that the difference is the loads made by Loaded itself.
  const int Before = View->Pagivo().LoadsDone();
  View->Loaded();
  EXPECT_EQ(View->Pagivo().LoadsDone(), Before + 1);
  // The one load used the settings: the same as setting them first and loading after.
  TnzoHtmlView Direct(&Report);
  Direct.SetDefFontSize(20);
  Direct.SetMarginWidth(30);
  Direct.Pagivo().LoadFromString(u"<p>some words in the default font</p>");
  // The height depends on the width, so both views need the same one before they are compared.
  View->Width = Direct.Width = 300;
  EXPECT_EQ(View->CalcHeight(), Direct.CalcHeight());
  EXPECT_EQ(View->Pagivo().FullDisplaySize(200).cx, Direct.Pagivo().FullDisplaySize(200).cx);
}

TEST_F(HtmlViewTest, StoredTextAndPartStateRoundTrip) {
  Load(u"<p>kept</p>");
  View->SetPart(40, 120);
  View->SetFilePath(u"/tmp/doc.html");
  TnzoStoredProperties stored;
  TnzoPropertyWriter w(stored);
  View->DefineProperties(w);
  ASSERT_EQ(stored.Binary.count(u"Pagivo"), 1u);
  // Two 10-byte reals for the part's start and height, a 4-byte character count, and the 11
  // characters of the text at two bytes each.
  EXPECT_EQ(stored.Binary[u"Pagivo"].size(), 20u + 4u + 2u * 11u);
  EXPECT_EQ(stored.Text[u"FilePath"], u"/tmp/doc.html");

  TnzoHtmlView copy(&Report);
  copy.ComponentState().Include(csLoading);
  TnzoPropertyReader r(stored);
  copy.DefineProperties(r);
  copy.Loaded();
  EXPECT_EQ(copy.Pagivo().GetDocumentSource(), u"<p>kept</p>");
  EXPECT_EQ(copy.PartStart(), 40);
  EXPECT_EQ(copy.PartHeight(), 120);
  EXPECT_EQ(copy.FilePath(), u"/tmp/doc.html");
}

TEST_F(HtmlViewTest, StoredBlockWithOtherRealWidthsIsRead) {
  // The view writes 10-byte reals, but blocks with 8-byte and 16-byte ones must be read too. The
  // reals precede the text, so taking the wrong width would spoil the text as well as the part
  // state.
  for (int width : {8, 16}) {
    TMemoryStream m;
    if (width == 8) {
      WriteExtended8(m, 7);
      WriteExtended8(m, 9);
    } else {
      WriteExtended16(m, 7);
      WriteExtended16(m, 9);
    }
    WriteWideStringToStream(m, u"<b>w</b>");
    TnzoStoredProperties stored;
    stored.Binary[u"Pagivo"] = m.Bytes();
    TnzoHtmlView v(&Report);
    v.ComponentState().Include(csLoading);
    TnzoPropertyReader r(stored);
    v.DefineProperties(r);
    v.Loaded();
    EXPECT_EQ(v.Pagivo().GetDocumentSource(), u"<b>w</b>") << width;
    EXPECT_EQ(v.PartStart(), 7) << width;
    EXPECT_EQ(v.PartHeight(), 9) << width;
  }
}

TEST_F(HtmlViewTest, MalformedStoredBlockIsIgnored) {
  TMemoryStream m;
  WriteExtended10(m, 1);
  WriteExtended10(m, 2);
  const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};  // a count far past the block's end
  m.WriteBuffer(huge, 4);
  TnzoStoredProperties stored;
  stored.Binary[u"Pagivo"] = m.Bytes();
  TnzoPropertyReader r(stored);
  View->DefineProperties(r);
  EXPECT_TRUE(View->PendingData().empty());
  // The two reals ahead of the bad count are well formed, yet the start stays 0 and not 1: the
  // block is dropped whole.
  EXPECT_EQ(View->PartStart(), 0);
}

TEST_F(HtmlViewTest, DrawPartLeavesStateAloneWhenNothingFits) {
  Load(u"<p>x</p>");
  View->Height = 2.4L;  // 2.4 - 2 * 1 rounds to 0
  View->SetPart(10, 0);
  View->InitPart();
  // DrawPart returns the height it left unused, here the whole of it, and the start must not move.
  EXPECT_EQ(View->DrawPart(), 2.4L);
  EXPECT_EQ(View->PartStart(), 10);
}

TEST_F(HtmlViewTest, EmptyDocumentGivesAnEmptyGraphicOfTheContentSize) {
  auto g = View->CreateGraphic();
  ASSERT_TRUE(g);
  // The gaps are taken off on both sides: 300 - 2 * 2 = 296 and 200 - 2 * 1 = 198.
  EXPECT_EQ(g->Width(), 296);
  EXPECT_EQ(g->Height(), 198);
  EXPECT_TRUE(g->Empty());
}

TEST_F(HtmlViewTest, RegisteredByClassName) {
  RegisterHtmlView();
  // The lower-case name shows that classes are found without regard to case.
  auto c = nzoObjects().Create(u"tnzohtmlview", &Report);
  EXPECT_TRUE(dynamic_cast<TnzoHtmlView*>(c.get()));
}

TEST_F(HtmlViewTest, PropertiesFromTemplateText) {
  EXPECT_TRUE(View->SetProperty(u"GapX", u"4"));
  EXPECT_TRUE(View->SetProperty(u"defbackground", u"#102030"));
  EXPECT_TRUE(View->SetProperty(u"AllowExpressions", u"false"));
  EXPECT_TRUE(View->SetProperty(u"Left", u"12.5"));
  // An unknown name is reported by returning false, while a known property with an unreadable
  // value throws.
  EXPECT_FALSE(View->SetProperty(u"NoSuchThing", u"1"));
  EXPECT_THROW(View->SetProperty(u"GapY", u"wide"), EConvertError);
  EXPECT_THROW(View->SetProperty(u"EmbeddedObjects", u"edAll"), EConvertError);
  EXPECT_EQ(View->GapX(), 4.0L);
  EXPECT_EQ(View->DefBackground(), RGBColor(0x10, 0x20, 0x30));
  EXPECT_FALSE(View->AllowExpressions());
  EXPECT_EQ(View->Left, 12.5L);
}

}  // namespace
