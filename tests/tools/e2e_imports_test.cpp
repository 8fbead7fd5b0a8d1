// Style sheets named by @import are loaded as linked sheets are: through the document's
// resource policy, relative to the sheet that names them, before the rules that follow.
#include <gtest/gtest.h>

#include "e2e_util.h"

using namespace e2e;

namespace {

struct E2eImports : TScratch {
  void SetUp() override {
    TScratch::SetUp();
    fs::create_directories(Dir / "doc/css");
    fs::create_directories(Dir / "outside");
    // main.css -> css/a.css (quoted) -> css/b.css (url(), unquoted, relative to css/).
    Write("doc/main.css", "@import \"css/a.css\";\nh1 { margin: 0 }");
    Write("doc/css/a.css", "@import url(b.css) screen;\nbody { background: #00ff00 }");
    Write("doc/css/b.css", "h1 { color: #ff0000 }");
    Write("doc/loop.css", "@import \"loop.css\"; body { background: #00ff00 }");
    Write("outside/secret.css", "body { background: #00ff00 }");
  }
  bool Green(const std::string& Html) {
    Write("doc/d.html", Html);
    TPicture P = Render("doc/d.html", 80);
    return P.W > 0 && Near(P.At(P.W - 2, P.H - 2), 0x00FF00);
  }
  bool RedText(const std::string& Html) {
    Write("doc/d.html", Html);
    TPicture P = Render("doc/d.html", 80);
    return P.Any(0, 0, P.W, P.H, [](uint32_t C) { return Near(C, 0xFF0000, 40); });
  }
};

TEST_F(E2eImports, ChainsLoadRelativeToTheImportingSheet) {
  EXPECT_TRUE(Green("<link rel=stylesheet href=main.css><h1>X</h1>"));
  EXPECT_TRUE(RedText("<link rel=stylesheet href=main.css><h1>X</h1>"));
  EXPECT_TRUE(Green("<style>@import \"main.css\";</style><h1>X</h1>"));
  EXPECT_TRUE(RedText("<style>@import url('main.css');</style><h1>X</h1>"));
  // A sheet importing itself stops; its own rules still apply.
  EXPECT_TRUE(Green("<style>@import \"loop.css\";</style><h1>X</h1>"));
}

TEST_F(E2eImports, IgnoredWhereCssIgnoresThemOrThePolicyRefuses) {
  struct Case { const char* Html; } Cases[] = {
      {"<style>p { color: blue } @import \"main.css\";</style><h1>X</h1>"},  // after a rule
      {"<style>@import \"main.css\" print;</style><h1>X</h1>"},              // other media
      {"<style>@import \"../outside/secret.css\";</style><h1>X</h1>"},      // outside the folder
      {"<style>@import \"/proc/self/environ\";</style><h1>X</h1>"},
  };
  for (const Case& C : Cases) EXPECT_FALSE(Green(C.Html)) << C.Html;
  // The same sheet from a folder the run allows is read.
  Write("doc/d.html", "<style>@import \"../outside/secret.css\";</style><h1>X</h1>");
  TPicture P = Render("doc/d.html", 80, "--allow-root outside");
  EXPECT_TRUE(Near(P.At(P.W - 2, P.H - 2), 0x00FF00));
}

// The environment read as a style sheet would paint the page (the variable is the first one,
// so the sheet's text starts with it): a root covering / still does not reach /proc, neither
// for a linked sheet nor for an imported one.
TEST_F(E2eImports, TheEnvironmentIsNoStyleSheetUnderARootCoveringEverything) {
  for (const char* Html : {"<link rel=stylesheet href=\"/proc/self/environ\"><p>X</p>",
                           "<style>@import \"/proc/self/environ\";</style><p>X</p>"}) {
    Write("doc/d.html", Html);
    const std::string Cmd = "cd '" + Dir.string() + "' && env -i 'PAGIVO_SHEET={} body { " +
                            "background: #00ff00 }' " + PAGIVO_BINARY +
                            " render doc/d.html -w 50 --allow-root / -o out.png";
    ASSERT_EQ(std::system(Cmd.c_str()), 0);
    TPicture P;
    ASSERT_TRUE(ReadPng(Dir / "out.png", P));
    EXPECT_FALSE(Near(P.At(P.W - 2, 2), 0x00FF00)) << Html;
  }
}

}  // namespace
