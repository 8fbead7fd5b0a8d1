// The font cache is written under the user's cache folder, never under a guessable name in a
// folder others may write to.
#include <gtest/gtest.h>

#include "e2e_util.h"

using namespace e2e;

namespace {

struct FontCache : TScratch {};

// Every file or folder the program creates or opens for writing lies in the scratch folder
// (the user's home and cache folders are in it, and so is the output), and it looks for no
// cache in the shared temporary folder, where anyone could have put one.
const std::string kSourceRoot =
    fs::path(PAGIVO_TEST_DATA).parent_path().parent_path().string() + "/";
const std::string kBuildRoot = fs::path(PAGIVO_BINARY).parent_path().string() + "/";

TEST_F(FontCache, IsWrittenOnlyUnderTheUsersCacheFolder) {
  if (std::system("strace -f -qq -e trace=openat -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is not installed or may not trace here";
  Write("doc.html", "<p>text</p>");
  for (const char* Env : {"XDG_CACHE_HOME=\"$PWD/xdg\" HOME=\"$PWD/home\"", "HOME=\"$PWD/home\""}) {
    SCOPED_TRACE(Env);
    fs::create_directories(Dir / "home");
    const std::string Cmd = "cd '" + Dir.string() + "' && env -u XDG_CACHE_HOME " + Env +
                            " strace -f -qq -e trace=%file -o trace.txt " +
                            PAGIVO_BINARY + " render doc.html -w 100 -o out.png";
    ASSERT_EQ(std::system(Cmd.c_str()), 0);
    std::istringstream T(Slurp(Dir / "trace.txt"));
    for (std::string L; std::getline(T, L);) {
      const bool Writes = L.find("mkdir") != std::string::npos || L.find("O_WRONLY") != std::string::npos ||
                          L.find("O_RDWR") != std::string::npos || L.find("O_CREAT") != std::string::npos;
      const size_t Q = L.find('"');
      if (Q == std::string::npos) continue;
      const std::string Path = L.substr(Q + 1, L.find('"', Q + 1) - Q - 1);
      const bool Ours = Path.rfind(Dir.string(), 0) == 0 || Path[0] != '/' ||
                        Path.rfind("/proc/self/fd/", 0) == 0;  // the output's own temporary
      // The source tree and the build (the font configuration, the program) may themselves
      // lie under /tmp: reading them is no cache in the temporary folder.
      const std::string Dirlike = Path + "/";  // the folders themselves count too
      const bool Project = Dirlike.rfind(kSourceRoot, 0) == 0 || Dirlike.rfind(kBuildRoot, 0) == 0;
      if (Path.rfind("/tmp/", 0) == 0) { EXPECT_TRUE(Ours || (Project && !Writes)) << L; }
      if (Writes && L.find("= -1") == std::string::npos) { EXPECT_TRUE(Ours) << L; }
    }
    fs::remove_all(Dir / "home");
    fs::remove_all(Dir / "xdg");
  }
}

}  // namespace
