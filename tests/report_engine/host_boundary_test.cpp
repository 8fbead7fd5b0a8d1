/*
 * Exercises the services that report objects get from their host: link protocols, data links,
 * picture storage, property streaming, expression lookup, ownership, drawing and the registries.
 * Most checks build small local objects, change them through the public calls and read the result
 * back. The registries are reached through functions whose contents persist between calls, so what
 * is registered there is taken out again at the end. Names of schemes, data sets, fields and
 * classes are looked up without regard to case in many of these checks.
 */
#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "common/strings.h"
#include "host/data_links.h"
#include "host/cached_pictures.h"
#include "report_engine/registries.h"
#include "report_engine/report_host.h"
#include "host/stream_helpers.h"
#include "platform/bitmap.h"

using namespace pagivo;

namespace {

// A protocol with a fixed scheme and fixed content. Empty content makes LoadStream fail without
// writing to the stream, otherwise the content is appended in one write.
class TFakeProtocol : public TnzoDataProtocol {
 public:
  TFakeProtocol(htString scheme, std::string content)
      : FScheme(std::move(scheme)), FContent(std::move(content)) {}
  htString Scheme() const override { return FScheme; }
  bool LoadStream(const htString& Link, TStream& Stream) override {
    LastLink = Link;
    if (FContent.empty()) return false;
    Stream.WriteBuffer(FContent.data(), static_cast<int64_t>(FContent.size()));
    return true;
  }
  htString LastLink;

 private:
  htString FScheme;
  std::string FContent;
};

}  // namespace

TEST(DataProtocols, FoundByTheLinksScheme) {
  TnzoDataProtocols protocols;
  auto db = std::make_shared<TFakeProtocol>(u"db", "row");
  protocols.Register(db);
  protocols.Register(std::make_shared<TFakeProtocol>(u"web", ""));
  // The scheme is the text before the colon, with leading spaces and case ignored and no slashes
  // required, so " DB:t.f" finds db. A drive path such as c:\x.png finds nothing because no
  // protocol is registered for it, and a link without a colon has no scheme.
  struct Case { const char16_t* link; const char16_t* scheme; } cases[] = {
      {u"db://t/f", u"db"}, {u" DB:t.f", u"db"}, {u"web://x", u"web"},
      {u"ftp://x", nullptr}, {u"c:\\x.png", nullptr}, {u"x.png", nullptr}, {u"", nullptr},
  };
  for (auto& t : cases) {
    TnzoDataProtocol* p = protocols.GetProtocol(t.link);
    if (!t.scheme) EXPECT_EQ(p, nullptr) << HtToUtf8(t.link);
    else {
      // The pointer is dereferenced on the next line, so a null must end the test here.
      ASSERT_NE(p, nullptr) << HtToUtf8(t.link);
      EXPECT_EQ(p->Scheme(), t.scheme);
    }
  }
  TMemoryStream m;
  EXPECT_TRUE(protocols.GetProtocol(u"db://t/f")->LoadStream(u"db://t/f", m));
  EXPECT_EQ(m.Bytes(), "row");

  // Registering a scheme again replaces the protocol; unregistering removes it.
  protocols.Register(std::make_shared<TFakeProtocol>(u"DB", "other"));
  // A fresh stream keeps the earlier "row" out of the comparison.
  TMemoryStream m2;
  protocols.GetProtocol(u"db:x")->LoadStream(u"db:x", m2);
  EXPECT_EQ(m2.Bytes(), "other");
  // The protocol was last registered as DB; removing it as db works because the case does not
  // count.
  protocols.Unregister(u"db");
  EXPECT_EQ(protocols.GetProtocol(u"db:x"), nullptr);
}

TEST(DataLink, LinkByMethodExpressionAndSavedState) {
  TnzoDataLink link;
  EXPECT_TRUE(link.IsEmpty());
  // GetLink accepts a null link and answers with empty text, so callers need not check first.
  EXPECT_EQ(TnzoDataLink::GetLink(nullptr, lmOnLoad), u"");
  link.Link = u" db://t/f ";
  // A new link loads on lmOnLoad by default. GetLink trims the spaces and gives the text just for
  // the link's own method; asking for the other one yields empty text.
  EXPECT_EQ(TnzoDataLink::GetLink(&link, lmOnLoad), u"db://t/f");
  EXPECT_EQ(TnzoDataLink::GetLink(&link, lmOnPrint), u"");
  EXPECT_FALSE(TnzoDataLink::IsExpressionLink(&link));
  // Saving covers both the link text and the load method, and restoring brings the text back
  // untrimmed, as the checks below show.
  link.SaveState();
  link.Link = u"[Orders.Url]";
  link.LoadMethod = lmOnPrint;
  EXPECT_TRUE(TnzoDataLink::IsExpressionLink(&link));
  link.RestoreState();
  EXPECT_EQ(link.Link, u" db://t/f ");
  EXPECT_EQ(link.LoadMethod, lmOnLoad);
}

TEST(PictureStore, IndexesFromZero) {
  TnzoPictureStore store;
  auto a = std::make_shared<TBitmap>(2, 2);
  auto b = std::make_shared<TBitmap>(3, 3);
  EXPECT_EQ(store.AddGraphic(a), 0);
  EXPECT_EQ(store.AddGraphic(b), 1);
  EXPECT_EQ(store.GetGraphic(1), b);
  // An index outside 0 to count - 1 gives null, not an exception.
  EXPECT_EQ(store.GetGraphic(2), nullptr);
  EXPECT_EQ(store.GetGraphic(-1), nullptr);
  EXPECT_FALSE(store.HasCachedGraphics());
}

TEST(Filer, WritesOnlyPropertiesWithDataAndReadsThemBack) {
  // One DefineProperties serves both directions: the writer calls the write callbacks and the
  // reader calls the read callbacks. The last argument says whether there is anything to store:
  // here Cache never, Pagivo always, and FilePath when the path is not empty.
  struct TObject : TnzoComponent {
    htString Text = u"<p>x</p>", Path;
    bool HasCache = false;
    std::string ReadBlock;
    void DefineProperties(TnzoFiler& f) override {
      f.DefineBinaryProperty(
          u"Cache", [this](TStream& s) { ReadBlock = s.ReadRest(); },
          [](TStream& s) { s.WriteBuffer("abc", 3); }, HasCache);
      f.DefineBinaryProperty(
          u"Pagivo", [this](TStream& s) { Text = ReadWideStringFromStream(s); },
          [this](TStream& s) { WriteWideStringToStream(s, Text); }, true);
      f.DefineProperty(
          u"FilePath", [this](const htString& v) { Path = v; }, [this] { return Path; },
          !Path.empty());
    }
  };
  TObject a;
  a.Path = u"/doc/a.htm";
  TnzoStoredProperties stored;
  TnzoPropertyWriter writer(stored);
  a.DefineProperties(writer);
  // Cache is absent because HasCache is false; the rest keep the order in which they were defined.
  EXPECT_EQ(stored.Order, (std::vector<htString>{u"Pagivo", u"FilePath"}));

  TObject b;
  // Text has a default equal to the stored value, so it is cleared to prove that reading fills it.
  b.Text.clear();
  TnzoPropertyReader reader(stored);
  b.DefineProperties(reader);
  EXPECT_EQ(b.Text, u"<p>x</p>");
  // The path of b is empty while it is read, so its flag is false, and yet the value arrives: the
  // flag governs writing, and reading goes by what was stored.
  EXPECT_EQ(b.Path, u"/doc/a.htm");
  EXPECT_EQ(b.ReadBlock, "");
}

TEST(Report, ExpressionsNamingDataFields) {
  TnzoReport report;
  TnzoMemoryDataSet orders;
  orders.Name = u"Orders";
  orders.SetField(u"Customer", "Anna");
  // The hex escape ends at P, which is not a hex digit, so the value is the byte 0x89 followed by
  // PNG.
  orders.SetField(u"Photo", "\x89PNG", fkBlob);
  orders.SetField(u"Notes", "line", fkMemo);
  report.AddDataSet(&orders);

  struct Case { const char16_t* expr; bool found; const char16_t* field; } cases[] = {
      {u"Orders.Customer", true, u"Customer"}, {u" orders.\"Photo\" ", true, u"Photo"},
      {u"Orders.Missing", false, u""},         {u"Other.Customer", false, u""},
      {u"Customer", false, u""},               {u".Customer", false, u""},
  };
  for (auto& t : cases) {
    // Both outputs start with wrong values to show that a failed lookup resets them to null and
    // empty text.
    TnzoDataSet* ds = &orders;
    htString field = u"junk";
    EXPECT_EQ(report.GetDatasetAndField(t.expr, ds, field), t.found) << HtToUtf8(t.expr);
    EXPECT_EQ(ds, t.found ? &orders : nullptr);
    EXPECT_EQ(field, t.field);
  }
  EXPECT_TRUE(orders.IsBlobField(u"photo"));
  EXPECT_FALSE(orders.IsMemoField(u"photo"));
  // A memo counts as a BLOB as well, so code that wants pictures must also ask IsMemoField.
  EXPECT_TRUE(orders.IsBlobField(u"Notes") && orders.IsMemoField(u"Notes"));
  TMemoryStream m;
  orders.AssignBlobTo(u"Photo", m);
  EXPECT_EQ(m.Bytes(), "\x89PNG");

  EXPECT_EQ(report.Calc(u"Orders.Customer"), u"Anna");
  EXPECT_THROW(report.Calc(u"1 +"), EhtException);
  // Once OnCalc is set it answers in place of the built-in evaluation: the text that threw above
  // now comes back wrapped.
  report.OnCalc = [](const htString& e) { return u"<" + e + u">"; };
  EXPECT_EQ(report.Calc(u"1 +"), u"<1 +>");
}

TEST(Report, ComponentsFindTheirReportThroughOwners) {
  TnzoReport report;
  // Owners are declared before what they own, so destruction runs from the innermost object
  // outward. The object reaches the report in two steps, through the band.
  TnzoView band(&report);
  TnzoView object(&band);
  EXPECT_EQ(object.GetReport(), &report);
  TnzoView loose;
  EXPECT_EQ(loose.GetReport(), nullptr);
  loose.SetReport(&report);
  EXPECT_EQ(loose.GetReport(), &report);
  object.ComponentState().Include(csLoading);
  object.Loaded();
  EXPECT_FALSE(object.ComponentState().Contains(csLoading));
}

TEST(View, BackgroundAndFrameFillThePixelRectangle) {
  TBitmap bmp(60, 60);
  bmp.Canvas().Brush().Color = clWhite;
  bmp.Canvas().FillRect(Rect(0, 0, 60, 60));
  TnzoView v;
  v.Left = 5;
  v.Top = 10;
  v.Width = 20;
  v.Height = 10;
  v.Color = clBlue;
  v.Frame.Left = v.Frame.Bottom = true;
  v.Frame.Color = clRed;
  // The numbers are the two scales, then the two offsets: left is 5 * 2 + 1 = 11 and the width 20
  // * 2 = 40 pixels; top is 10 * 2 + 3 = 23 and the height 20.
  v.BeginDraw(bmp.Canvas(), 2, 2, 1, 3);  // pixels x 11..51, y 23..43
  // The background goes first because it fills the whole rectangle and would cover the frame
  // lines.
  v.DrawBackground();
  v.DrawFrame();
  // Right and bottom edges are exclusive, so x 51 and y 43 stay white. The frame lies inside the
  // rectangle and is one pixel wide here in spite of the scale of 2: x 11 is red and x 12 is blue,
  // and the bottom line is at y 42.
  struct Case { int x, y; TColor c; } cases[] = {
      {10, 30, clWhite}, {11, 30, clRed},   {12, 30, clBlue}, {50, 30, clBlue},
      {51, 30, clWhite}, {30, 22, clWhite}, {30, 23, clBlue}, {30, 42, clRed},
      {30, 43, clWhite},
  };
  for (auto& t : cases) EXPECT_EQ(bmp.Canvas().Pixel(t.x, t.y), t.c) << t.x << "," << t.y;
}

TEST(Registries, RegisterFindAndUnregister) {
  EXPECT_EQ(nzoResources().Get(u"obHTML"), u"HTML");
  EXPECT_EQ(nzoResources().Get(3851), u"Load");
  // An unknown key comes back as its own text, so a missing resource shows up as its name.
  EXPECT_EQ(nzoResources().Get(u"noSuchKey"), u"noSuchKey");

  TnzoObjects& objects = nzoObjects();
  objects.RegisterObject({u"TTestView", [](TnzoComponent* o) {
                            return std::unique_ptr<TnzoComponent>(new TnzoView(o));
                          }, u"Test", u"", 0, 84});
  ASSERT_NE(objects.Find(u"ttestview"), nullptr);
  EXPECT_EQ(objects.Find(u"ttestview")->ImageIndex, 84);
  EXPECT_NE(objects.Create(u"TTestView", nullptr), nullptr);
  objects.UnregisterObject(u"TTestView");
  // Creating an unregistered class gives null, so callers have to check the result.
  EXPECT_EQ(objects.Create(u"TTestView", nullptr), nullptr);

  nzoHideProperties().Hide(u"TTestView", u"FilePath");
  EXPECT_TRUE(nzoHideProperties().IsHidden(u"TTESTVIEW", u"filepath"));
  nzoHideProperties().Unhide(u"TTestView", u"FilePath");
  EXPECT_FALSE(nzoHideProperties().IsHidden(u"TTestView", u"FilePath"));

  TnzoView view;
  nzoComponentEditors().Register(u"TnzoView", [](TnzoComponent* c) {
    return std::make_unique<TnzoComponentEditor>(c);
  });
  // The editor is chosen by the component's class name, so the registration above must use exactly
  // the class of view.
  auto editor = nzoComponentEditors().Create(&view);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Component(), &view);
  nzoComponentEditors().Unregister(u"TnzoView");
  EXPECT_EQ(nzoComponentEditors().Create(&view), nullptr);

  nzoRegEditorsClasses().Register(u"TnzoInPlaceDataLinkEditor", u"TTestView", ievInPlace);
  ASSERT_EQ(nzoRegEditorsClasses().Find(u"TTestView").size(), 1u);
  nzoRegEditorsClasses().Unregister(u"TnzoInPlaceDataLinkEditor", u"TTestView");
  EXPECT_TRUE(nzoRegEditorsClasses().Find(u"TTestView").empty());

  ksRTTIModules().Add({u"TTestView", u"TnzoStretcheable", {{u"MarginWidth", u"Integer"}},
                       [](TnzoComponent*, const htString& n) -> TnzoScriptValue {
                         // The getter compares with the upper-case spelling, so the property has
                         // to be asked for in that form although it is declared as MarginWidth.
                         // Any other name gives a default value.
                         return n == u"MARGINWIDTH" ? TnzoScriptValue(int64_t(10)) : TnzoScriptValue();
                       },
                       nullptr});
  const TnzoScriptClass* cls = ksRTTIModules().Find(u"TTestView");
  ASSERT_NE(cls, nullptr);
  // std::get throws unless the variant holds exactly this type, which is why the getter builds its
  // result from an int64_t.
  EXPECT_EQ(std::get<int64_t>(cls->GetProp(nullptr, u"MARGINWIDTH")), 10);
  ksRTTIModules().Remove(u"TTestView");
  EXPECT_EQ(ksRTTIModules().Find(u"TTestView"), nullptr);
}
