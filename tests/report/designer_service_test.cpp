/*
 * Sends requests straight to the design service's Handle, with no server in between, and checks
 * both the replies and the template file on disk. Each fixture test gets its own folder holding a
 * template, its data, and files and links that stay inside the folder or lead out of it. Get and
 * Post add the token, so a test that wants a request without it builds the request by hand. Many
 * tests compare the template byte for byte with kTemplate, so an unwanted save shows up even when
 * the reply looks right.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/designer_service.h"
#include "report_engine/report_template.h"

using namespace pagivo;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Object ids in the requests follow the order here: 0 is the text object "Label" and 1 the HTML
// object "Desc". The tests also rely on the margin, the positions and the field names, so a change
// here must be carried through to them.
const char* kTemplate = R"(<report title="T">
  <dataset name="Items" type="csv" file="items.csv"/>
  <page width="400" height="300" margin="10">
    <band type="MasterData" dataset="Items" height="40">
      <object class="TnzoText" name="Label" left="0" top="0" width="60" height="16">x</object>
      <object class="TnzoHtmlView" name="Desc" left="60" top="0" width="200" height="30"><html><![CDATA[<p>[Items."name"]</p>]]></html></object>
    </band>
  </page>
</report>
)";

// Binary mode on both reading and writing keeps line ends as they are, which the exact comparisons
// need.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

class DesignServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    Root = fs::temp_directory_path() /
           ("pagivo-design-service-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder left by a run that was broken off is cleared
    // first.
    fs::remove_all(Root);
    Folder = Root / "report";
    fs::create_directories(Folder / "sub");
    WriteAll(Folder / "t.xml", kTemplate);
    WriteAll(Folder / "items.csv", "name,qty\nChair,2\nTable,1\n");
    WriteAll(Folder / "part.html", "<p>part</p>");
    WriteAll(Folder / "sub" / "inner.htm", "<p>inner</p>");
    // Lies beside the report folder, not in it, and serves as the target of the names that must be
    // refused.
    WriteAll(Root / "secret.html", "secret");
    // The three links cover different cases: out.html is a file link leading out, in.html a file
    // link that stays inside, and up a folder link to the parent. A name such as up/secret.html
    // therefore leaves the folder without containing "..".
    fs::create_symlink(Root / "secret.html", Folder / "out.html");
    fs::create_symlink(Folder / "part.html", Folder / "in.html");
    fs::create_directory_symlink(Root, Folder / "up");
    // Copied into a string because the pointer from getenv may not outlive the setenv that
    // follows. An unset and an empty variable both become "", and TearDown unsets it in either
    // case.
    OldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    // Built last, when the template exists and the config folder points into Root, so the user's
    // own font list is not touched. The index page carries __TOKEN__ as a placeholder, which the
    // service fills in when it serves the page.
    Service = std::make_unique<TnzoDesignService>((Folder / "t.xml").string(), Token,
                                                  std::vector<TnzoDesignAsset>{
                                                      {"index.html", "text/html", "<p>__TOKEN__</p>"},
                                                      {"designer.js", "text/javascript", "js"}});
  }
  void TearDown() override {
    // The service goes before the folder it works on is deleted.
    Service.reset();
    if (OldXdg.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", OldXdg.c_str(), 1);
    fs::remove_all(Root);
  }

  // Leaves Method at the request's default, which the service takes as a read.
  TnzoDesignResponse Get(const std::string& Path, std::map<std::string, std::string> Query = {}) {
    TnzoDesignRequest r;
    r.Path = Path;
    r.Query = std::move(Query);
    r.Token = Token;
    return Service->Handle(r);
  }
  TnzoDesignResponse Post(const std::string& Path, const json& Body) {
    TnzoDesignRequest r;
    r.Method = "POST";
    r.Path = Path;
    r.Body = Body.dump();
    r.Token = Token;
    return Service->Handle(r);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // status the body is still parsed, so a reply that is not JSON ends the test with an exception.
  json Object(int Id) {
    TnzoDesignResponse r = Get("/api/object", {{"id", std::to_string(Id)}});
    EXPECT_EQ(r.Status, 200) << r.Body;
    return json::parse(r.Body);
  }

  const std::string Token = "0123456789abcdef0123456789abcdef";
  fs::path Root, Folder;
  std::string OldXdg;
  std::unique_ptr<TnzoDesignService> Service;
};

TEST(DesignToken, ComparesWholeTokens) {
  const std::string t = "00112233445566778899aabbccddeeff";
  EXPECT_TRUE(TnzoDesignService::SameToken(t, t));
  // The near misses are an empty token, one a character short, one a character long, one that
  // differs in the first character and one that differs in the last. A comparison that stopped at
  // the shorter length or skipped either end would fail here.
  for (const std::string& other : std::vector<std::string>{
           "", t.substr(0, 31), t + "0", "10112233445566778899aabbccddeeff",
           "00112233445566778899aabbccddeefe"})
    EXPECT_FALSE(TnzoDesignService::SameToken(other, t)) << other;
  // Equal strings, yet no match: an empty token on both sides must not count as a valid one.
  EXPECT_FALSE(TnzoDesignService::SameToken("", ""));
}

TEST(DesignToken, NewTokensAreRandomHex) {
  std::set<std::string> seen;
  // The set drops duplicates, so it reaches 20 entries only if no token repeats.
  for (int i = 0; i < 20; ++i) {
    const std::string t = TnzoDesignService::NewToken();
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST_F(DesignServiceTest, EveryRequestNeedsTheToken) {
  // Unknown paths and the PUT method are in the list on purpose: without the token they too answer
  // 403, so the token is checked before the path or method is looked at. The last token has the
  // right length and characters but is shifted by one place.
  for (const char* method : {"GET", "POST", "PUT"})
    for (const char* path : {"/", "/designer.js", "/api/report", "/api/ok", "/nothing"})
      for (const std::string& token : {std::string(), std::string("wrong"), Token.substr(1) + "0"}) {
        TnzoDesignRequest r;
        r.Method = method;
        r.Path = path;
        r.Token = token;
        // This body would change object 1 if /api/ok accepted it, which gives the file comparison
        // after the loop its meaning.
        r.Body = R"({"id":1,"source":"changed"})";
        EXPECT_EQ(Service->Handle(r).Status, 403) << method << " " << path << " '" << token << "'";
      }
  EXPECT_EQ(ReadAll(Folder / "t.xml"), kTemplate);
  // The header or the query parameter carries it; the page gets it written into its links.
  TnzoDesignRequest q;
  // Token stays empty here, so the query parameter alone has to be enough.
  q.Path = "/";
  q.Query = {{"token", Token}};
  TnzoDesignResponse page = Service->Handle(q);
  EXPECT_EQ(page.Status, 200);
  EXPECT_EQ(page.Body, "<p>" + Token + "</p>");
  EXPECT_EQ(Get("/designer.js").Body, "js");
  // The same path gave 403 without the token; only a caller who has it learns that nothing is
  // there.
  EXPECT_EQ(Get("/nothing").Status, 404);
}

TEST_F(DesignServiceTest, NamesOutsideTheFolderAreRefused) {
  // Being inside the folder is not enough: "sub" is a folder and missing.html does not exist, and
  // both are refused. "./part.html" shows that a harmless dot is accepted, and
  // "sub/../../secret.html" that the name is judged by where it ends, not by how it begins.
  const struct {
    const char* Name;
    bool Allowed;
  } cases[] = {
      {"part.html", true},          {"sub/inner.htm", true},   {"in.html", true},
      {"./part.html", true},        {"../secret.html", false}, {"sub/../../secret.html", false},
      {"..", false},                {"/etc/passwd", false},    {"out.html", false},
      {"up/secret.html", false},    {"sub", false},            {"missing.html", false},
      {"part.html\n", false},       {"C:\\secret.html", false}, {"~/x", false},
      {"", false},
  };
  // Each name is tried on ResolveName directly and again through /api/file, so the route is shown
  // to apply the same rule.
  for (const auto& c : cases) {
    std::string path, why;
    EXPECT_EQ(Service->ResolveName(c.Name, path, why), c.Allowed) << c.Name << ": " << why;
    const TnzoDesignResponse r = Get("/api/file", {{"name", c.Name}});
    EXPECT_EQ(r.Status, c.Allowed ? 200 : 403) << c.Name;
    // The closing quote matters: the file's text would appear in JSON as secret", while an error
    // message that repeats a name such as ../secret.html does not match.
    EXPECT_EQ(r.Body.find("secret\""), std::string::npos) << c.Name;
  }
  EXPECT_EQ(json::parse(Get("/api/file", {{"name", "in.html"}}).Body)["text"], "<p>part</p>");
  // The Load list shows the folder's HTML files, not the links that lead out.
  const json files = json::parse(Get("/api/files").Body)["files"];
  // in.html may be read by name, as the line above shows, but it is not listed either. The
  // comparison also fixes the order.
  EXPECT_EQ(files, json::array({"part.html", "sub/inner.htm"}));
  // The file the dialog's text came from must lie inside too.
  const TnzoDesignResponse r =
      Post("/api/ok", {{"id", 1}, {"source", "x"}, {"fileName", "../secret.html"}, {"fontSize", "12"}});
  // Here the name is one of the dialog's settings, so the answer is 400, where /api/file gives
  // 403.
  EXPECT_EQ(r.Status, 400);
  EXPECT_EQ(ReadAll(Folder / "t.xml"), kTemplate);
}

TEST_F(DesignServiceTest, OkSavesTheObjectAndCancelAfterPreviewsChangesNothing) {
  const json before = Object(1);
  EXPECT_EQ(before["source"], "<p>[Items.\"name\"]</p>");
  EXPECT_EQ(before["fieldExpressions"]["Items"]["qty"], "[Items.\"qty\"]");
  // Both colours go back exactly as the service reported them, while the other settings differ
  // from the template's. That lets the test tell changed values from untouched ones in the saved
  // file.
  const json form = {{"id", 1},          {"source", "<b>New</b> [Items.\"qty\"]"},
                     {"fontSize", "20"}, {"background", "#ffcc00"},
                     {"fontName", "DejaVu Serif"}, {"marginWidth", "3"},
                     {"fontColor", before["fontColor"]}, {"hotSpotColor", before["hotSpotColor"]},
                     {"boxWidth", 300},  {"boxHeight", 80}, {"useControlWidth", true},
                     {"showControlSize", true}};
  // The second preview starts from whatever the first left behind, so state that leaks from one to
  // the next has a chance to show.
  for (int i = 0; i < 2; ++i) {
    const TnzoDesignResponse p = Post("/api/preview", form);
    ASSERT_EQ(p.Status, 200) << p.Body;
    EXPECT_EQ(p.ContentType, "image/png");
    // A PNG file starts with one non-text byte and then the letters PNG.
    EXPECT_EQ(p.Body.substr(1, 3), "PNG");
  }
  EXPECT_EQ(Post("/api/cancel", {{"id", 1}}).Status, 200);
  EXPECT_EQ(ReadAll(Folder / "t.xml"), kTemplate);
  // Compares the whole reply, so any setting a preview left in the object would show.
  EXPECT_EQ(Object(1), before);

  // Refused settings leave the dialog open and the template alone.
  for (const json& bad : {json{{"fontSize", "0"}}, json{{"fontSize", "1x"}}, json{{"fontSize", ""}},
                          json{{"marginWidth", "-1"}}, json{{"background", "red"}}}) {
    // Each bad value replaces one key of a form that is accepted further down, so the refusal can
    // only come from that key.
    json f = form;
    f.update(bad);
    EXPECT_EQ(Post("/api/ok", f).Status, 400) << bad.dump();
  }
  EXPECT_EQ(ReadAll(Folder / "t.xml"), kTemplate);

  const TnzoDesignResponse ok = Post("/api/ok", form);
  ASSERT_EQ(ok.Status, 200) << ok.Body;
  const std::string saved = ReadAll(Folder / "t.xml");
  // The three brackets are the text's own "]" followed by the "]]>" that ends the CDATA section.
  EXPECT_NE(saved.find("<![CDATA[<b>New</b> [Items.\"qty\"]]]>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("DefFontSize=\"20\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("MarginWidth=\"3\""), std::string::npos) << saved;
  // Colours sent back as they were shown stay as they were (the default font colour is the
  // system's text colour, which the page shows as black).
  EXPECT_EQ(saved.find("DefFontColor"), std::string::npos) << saved;
  // Absent for the same reason as the font colour: an attribute would mean the colour had been
  // taken as a new choice.
  EXPECT_EQ(saved.find("DefHotSpotColor"), std::string::npos) << saved;
  // What was saved loads again as the dialog left it, and the recent fonts are kept.
  auto t = TnzoReportTemplate::LoadFromFile((Folder / "t.xml").string());
  // Saving one object must keep its neighbour in the band.
  EXPECT_EQ(t->Pages[0].Bands[0].Objects.size(), 2u);
  const json after = Object(1);
  EXPECT_EQ(after["source"], "<b>New</b> [Items.\"qty\"]");
  EXPECT_EQ(after["fontSize"], "20");
  EXPECT_EQ(after["background"], "#ffcc00");
  EXPECT_EQ(after["recentFonts"][0], "DejaVu Serif");
  // A result of 0 from rfind with start 0 means "begins with", so the font just chosen is the
  // first line of the list.
  EXPECT_EQ(ReadAll(Root / "config" / "nzoria" / "mrufont").rfind("DejaVu Serif\n", 0), 0u);
  // No temporary file is left beside the template.
  for (const auto& e : fs::directory_iterator(Folder))
    EXPECT_NE(e.path().filename().string().rfind(".pagivo", 0), 0u) << e.path();
}

TEST_F(DesignServiceTest, AFailedSaveLeavesTheObjectAsItWas) {
  // (OK still remembers the fonts chosen.)
  auto object = [&] {
    json j = Object(1);
    // Left in, the list would make the comparisons fail although the object itself is unchanged.
    j.erase("recentFonts");
    return j;
  };
  const json before = object();
  const json form = {{"id", 1}, {"source", "<p>changed</p>"}, {"fontSize", "14"}};
  // A read-only template is not replaced.
  fs::permissions(Folder / "t.xml", fs::perms::owner_read | fs::perms::group_read);
  TnzoDesignResponse r = Post("/api/ok", form);
  EXPECT_EQ(r.Status, 500);
  EXPECT_NE(r.Body.find("read-only"), std::string::npos) << r.Body;
  EXPECT_EQ(object(), before);
  // A menu choice saves at once, so it meets the same read-only file. The check mark read next
  // must be back to true, not left at the value that could not be saved.
  EXPECT_EQ(Post("/api/menu", {{"id", 1}, {"tag", 1}, {"checked", false}}).Status, 500);
  EXPECT_EQ(json::parse(Get("/api/menu", {{"id", "1"}}).Body)["items"][2]["checked"], true);
  // Needed before the next step, which writes the file itself.
  fs::permissions(Folder / "t.xml", fs::perms::owner_write, fs::perm_options::add);
  // Nor is one another program changed meanwhile.
  const std::string other = std::string(kTemplate) + "<!-- edited elsewhere -->\n";
  // An XML comment after the root element leaves the template well formed, so only the difference
  // from what the service loaded can stop this save.
  WriteAll(Folder / "t.xml", other);
  r = Post("/api/ok", form);
  EXPECT_EQ(r.Status, 500);
  EXPECT_NE(r.Body.find("changed by another program"), std::string::npos) << r.Body;
  // The other program's version stays on disk, and the object in memory keeps its old values.
  EXPECT_EQ(ReadAll(Folder / "t.xml"), other);
  EXPECT_EQ(object(), before);
}

TEST_F(DesignServiceTest, InsertedTextUsesTheObjectsDelimiters) {
  // A single pair of angle brackets around the whole expression is dropped, so "<Items.qty>"
  // becomes "[Items.qty]". With a second "<" inside, as in "<a<b>", the text is kept whole and
  // only the delimiters are added.
  const struct {
    const char* Expression;
    const char* Text;
  } cases[] = {
      {"<Items.qty>", "[Items.qty]"},
      {"Items.qty * 2", "[Items.qty * 2]"},
      {"<a<b>", "[<a<b>]"},
  };
  for (const auto& c : cases) {
    const TnzoDesignResponse r = Post("/api/expression", {{"id", 1}, {"expression", c.Expression}});
    ASSERT_EQ(r.Status, 200) << r.Body;
    EXPECT_EQ(json::parse(r.Body)["text"], c.Text) << c.Expression;
  }
  const TnzoDesignResponse a = Post(
      "/api/aggregate", {{"id", 1}, {"function", "Sum"}, {"expression", "Items.qty"}, {"band", "MasterData1"}, {"reset", "page"}});
  EXPECT_EQ(json::parse(a.Body)["text"], "[Sum(Items.qty, MasterData1, 'page')]");
  EXPECT_EQ(Post("/api/aggregate", {{"id", 1}, {"function", "Drop"}, {"expression", "x"}}).Status, 400);
  // Only HTML objects have the dialog.
  EXPECT_EQ(Get("/api/object", {{"id", "0"}}).Status, 404);
  EXPECT_EQ(Get("/api/object", {{"id", "7"}}).Status, 404);
}

TEST_F(DesignServiceTest, MenuItemsSetTheObjectAndSave) {
  const json menu = json::parse(Get("/api/menu", {{"id", "1"}}).Body);
  ASSERT_EQ(menu["items"].size(), 3u);
  EXPECT_EQ(menu["items"][0]["caption"], "Hyperlink");
  EXPECT_EQ(menu["items"][2]["caption"], "Allow Expressions");
  EXPECT_EQ(menu["items"][2]["checked"], true);
  // Tag 1 is the Allow Expressions item. The change is on disk when the reply arrives, with no
  // separate OK.
  EXPECT_EQ(Post("/api/menu", {{"id", 1}, {"tag", 1}, {"checked", false}}).Status, 200);
  EXPECT_NE(ReadAll(Folder / "t.xml").find("AllowExpressions=\"false\""), std::string::npos);
  EXPECT_EQ(json::parse(Get("/api/menu", {{"id", "1"}}).Body)["items"][2]["checked"], false);
  EXPECT_EQ(Post("/api/menu", {{"id", 1}, {"tag", 50}, {"url", "https://example.org/"}}).Status, 200);
  EXPECT_NE(ReadAll(Folder / "t.xml").find("URL=\"https://example.org/\""), std::string::npos);
}

TEST_F(DesignServiceTest, PicturesAndRunsLeaveTheTemplateAlone) {
  const json report = json::parse(Get("/api/report").Body);
  const json& objects = report["pages"][0]["bands"][0]["objects"];
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[1]["name"], "Desc");
  EXPECT_EQ(objects[1]["left"], 70);  // the page margin and the object's left
  // The field names come from the first line of items.csv.
  EXPECT_EQ(report["dataSets"][0]["fields"], json::array({"name", "qty"}));
  const TnzoDesignResponse pic = Get("/api/page.png", {{"page", "0"}});
  EXPECT_EQ(pic.Status, 200);
  // Pages count from 0 and the template has one, so 1 is already past the end.
  EXPECT_EQ(Get("/api/page.png", {{"page", "1"}}).Status, 404);
  EXPECT_EQ(Get("/api/run/page.png", {{"page", "0"}}).Status, 404);  // not run yet
  const TnzoDesignResponse run = Post("/api/run", json::object());
  ASSERT_EQ(run.Status, 200) << run.Body;
  // Two data rows of a band 40 high take 80 of a page 300 high, so everything fits on one page.
  EXPECT_EQ(json::parse(run.Body)["pages"].size(), 1u);
  EXPECT_EQ(Get("/api/run/page.png", {{"page", "0"}}).Status, 200);
  EXPECT_EQ(ReadAll(Folder / "t.xml"), kTemplate);
  // Compares text, not parsed JSON, so it also needs the service to write keys in the order and
  // spacing that dump uses.
  EXPECT_EQ(Get("/api/report").Body, report.dump());
}

}  // namespace
