// An HTML object's DataLink given in a template: followed through the protocol the host
// registered, only for a scheme the template's policy allows; expression links at print.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/strings.h"
#include "host/data_links.h"
#include "report/html_view.h"
#include "report_engine/report_template.h"
#include "report_engine/template_writer.h"
#include "text/resource_policy.h"

using namespace pagivo;

namespace {

// Builds its text from the link itself, with no file or network, so the document's source shows
// which link was followed.
struct TNotes : TnzoDataProtocol {
  htString Scheme() const override { return u"notes"; }
  bool LoadStream(const htString& Link, TStream& Stream) override {
    // Dropping six characters removes "notes:", so "notes:one" becomes "<p>note one</p>". A link
    // passed here must be at least that long.
    const std::string s = "<p>note " + HtToUtf8(Link.substr(6)) + "</p>";
    Stream.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
    return true;
  }
};

struct DataLinkTest : ::testing::Test {
  void SetUp() override {
    RegisterHtmlView();
    // The registry outlives the test, so TearDown takes the protocol out again under the same
    // scheme name.
    nzoDataProtocols().Register(std::make_shared<TNotes>());
  }
  void TearDown() override { nzoDataProtocols().Unregister(u"notes"); }
  std::unique_ptr<TnzoReportTemplate> Load(const std::string& Attrs, bool Allow) {
    TResourcePolicy roots;
    if (Allow) roots.AllowScheme("notes");
    return TnzoReportTemplate::LoadFromString(
        "<report><page><band type='ReportTitle' height='40'><object class='TnzoHtmlView' "
        "name='H' width='200' height='30' " + Attrs + "><html>template text</html></object>"
        "</band></page></report>",
        "", roots);
  }
  // Relies on the layout Load writes: the HTML object is the first object of the first band on the
  // first page.
  static TnzoHtmlView& View(TnzoReportTemplate& T) {
    return *dynamic_cast<TnzoHtmlView*>(T.Pages[0].Bands[0].Objects[0]);
  }
};

TEST_F(DataLinkTest, FollowedOnLoadWhenTheSchemeIsAllowed) {
  // With the scheme allowed, the linked text replaces the template's; without it, the template's
  // own text stays. Checking both strings each time rules out a mix of the two.
  for (bool allow : {true, false}) {
    auto T = Load("DataLink='notes:one'", allow);
    const std::string src = HtToUtf8(View(*T).Pagivo().GetDocumentSource());
    EXPECT_EQ(src.find("note one") != std::string::npos, allow) << src;
    EXPECT_EQ(src.find("template text") != std::string::npos, !allow) << src;
  }
}

TEST_F(DataLinkTest, ExpressionLinksAreFollowedAtPrintAndUndoneAfter) {
  auto T = Load("DataLink='[Which]' DataLinkLoadMethod='lmOnPrint'", true);
  // Only "Which" yields a link; other expressions give an empty string.
  T->Report().OnCalc = [](const htString& e) { return e == u"Which" ? htString(u"notes:two") : htString(); };
  TnzoHtmlView& V = View(*T);
  EXPECT_NE(HtToUtf8(V.Pagivo().GetDocumentSource()).find("template text"), std::string::npos);
  // The calls follow the order of a print run. The source goes from "template text" to "note two"
  // in GetData, and AfterPrint brings the first text back.
  V.BeforePrint();
  V.GetData();
  EXPECT_NE(HtToUtf8(V.Pagivo().GetDocumentSource()).find("note two"), std::string::npos);
  V.AfterPrint();
  EXPECT_NE(HtToUtf8(V.Pagivo().GetDocumentSource()).find("template text"), std::string::npos);
  // The link is written back with the template.
  const std::string Xml = SaveTemplateToString(*T, "/tmp/x.xml");
  EXPECT_NE(Xml.find("DataLink=\"[Which]\" DataLinkLoadMethod=\"lmOnPrint\""), std::string::npos) << Xml;
}

}  // namespace
