// Where the program finds its font configuration: beside an installed program first, the
// source tree's file in the build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fonts.h"

using namespace pagivo;
namespace fs = std::filesystem;

TEST(FontConfigLookup, InstalledFileBesideTheProgramComesFirst) {
  char T[] = "/tmp/pagivo_fontconf_XXXXXX";
  ASSERT_NE(mkdtemp(T), nullptr);
  const fs::path Root = T;
  fs::create_directories(Root / "prefix/bin");
  fs::create_directories(Root / "prefix/share/pagivo");
  fs::create_directories(Root / "elsewhere");
  std::ofstream(Root / "prefix/bin/pagivo") << "";
  std::ofstream(Root / "prefix/share/pagivo/fonts.conf") << "<fontconfig/>";
  fs::create_symlink(Root / "prefix/bin/pagivo", Root / "elsewhere/pagivo");
  const std::string Installed = fs::canonical(Root / "prefix/bin").string() + "/../" + kInstalledFontConfig;

  EXPECT_EQ(FindFontConfig((Root / "prefix/bin/pagivo").string()), Installed);
  // A link to the program (as in /usr/local/bin) finds the file of the real program.
  EXPECT_EQ(FindFontConfig((Root / "elsewhere/pagivo").string()), Installed);
  // A library in a multiarch folder finds it two levels up.
  fs::create_directories(Root / "prefix/lib/x86_64-linux-gnu");
  std::ofstream(Root / "prefix/lib/x86_64-linux-gnu/libpagivo.so") << "";
  EXPECT_EQ(FindFontConfig((Root / "prefix/lib/x86_64-linux-gnu/libpagivo.so").string()),
            fs::canonical(Root / "prefix/lib/x86_64-linux-gnu").string() + "/../../" +
                kInstalledFontConfig);
  // Without an installed file: the build tree's, compiled in.
  fs::remove(Root / "prefix/share/pagivo/fonts.conf");
  const std::string Fallback = FindFontConfig((Root / "prefix/bin/pagivo").string());
  EXPECT_NE(Fallback.find("fonts/fonts.conf"), std::string::npos) << Fallback;
  EXPECT_TRUE(fs::exists(Fallback));
  fs::remove_all(Root);
}
