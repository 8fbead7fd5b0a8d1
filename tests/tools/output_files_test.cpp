// Output files: nothing half-written is left by a failure, a signal or running out of memory;
// a set of PNG pages appears whole or not at all; a read-only file is not replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e_util.h"

using namespace e2e;

namespace {

struct OutputFiles : TScratch {
  // A report of Rows one-line records, about 14 records a page.
  void ManyPages(int Rows) {
    std::string Csv = "n\n";
    for (int I = 1; I <= Rows; ++I) Csv += std::to_string(I) + "\n";
    Write("d.csv", Csv);
    Write("t.xml",
          "<report><dataset name=\"D\" type=\"csv\" file=\"d.csv\"/>"
          "<page width=\"400\" height=\"300\" margin=\"10\">"
          "<band type=\"MasterData\" dataset=\"D\" height=\"20\">"
          "<object class=\"TnzoText\" left=\"0\" top=\"0\" width=\"380\" height=\"18\">[D.\"n\"]"
          "</object></band></page></report>");
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> R;
    for (auto& E : fs::directory_iterator(Dir)) R.push_back(E.path().filename().string());
    std::sort(R.begin(), R.end());
    return R;
  }
  bool AnyHidden() const {
    for (const std::string& N : Entries())
      if (N.rfind(".pagivo-", 0) == 0) return true;
    return false;
  }
};

// Starts "pagivo ARGS" in Dir; returns its process id.
pid_t Start(const fs::path& Dir, const std::vector<std::string>& Args) {
  const pid_t Pid = fork();
  if (Pid == 0) {
    if (chdir(Dir.c_str()) != 0) _exit(127);
    std::vector<char*> Argv;
    std::string Bin = PAGIVO_BINARY;
    Argv.push_back(Bin.data());
    std::vector<std::string> Copy = Args;
    for (std::string& A : Copy) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    freopen("/dev/null", "w", stderr);
    execv(Bin.c_str(), Argv.data());
    _exit(127);
  }
  return Pid;
}

// Whether the process holds an unnamed temporary file in Dir (an O_TMPFILE shows as
// "DIR/#NUMBER (deleted)").
bool HoldsTemporary(pid_t Pid, const fs::path& Dir) {
  std::error_code Ec;
  for (auto& E : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Ec)) {
    const std::string L = fs::read_symlink(E.path(), Ec).string();
    if (L.rfind(Dir.string() + "/", 0) == 0 && L.find("(deleted)") != std::string::npos) return true;
  }
  return false;
}

// Waits (up to five seconds) until Ready holds while the process runs.
bool WaitFor(pid_t Pid, const std::function<bool()>& Ready) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < End) {
    if (Ready()) return true;
    int St;
    if (waitpid(Pid, &St, WNOHANG) == Pid) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

TEST_F(OutputFiles, SignalsWhileWritingLeaveNothing) {
  ManyPages(1500);
  struct Case { const char* Out; int Signal; bool Set; } Cases[] = {
      {"page-%d.png", SIGTERM, true},
      {"page-%d.png", SIGINT, true},
      {"report.pdf", SIGTERM, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Out);
    const pid_t Pid = Start(Dir, {"report", "t.xml", "-o", C.Out, "-q"});
    const bool Caught = WaitFor(Pid, [&] { return C.Set ? AnyHidden() : HoldsTemporary(Pid, Dir); });
    kill(Pid, C.Signal);
    int St = 0;
    waitpid(Pid, &St, 0);
    if (!Caught) GTEST_SKIP() << "the report ended before it could be stopped while writing";
    EXPECT_TRUE(WIFSIGNALED(St) && WTERMSIG(St) == C.Signal);
    // Nothing, or (when the signal came while the files were being moved into place, which
    // it waits for) everything: never a part.
    const std::vector<std::string> E = Entries();
    if (E.size() > 2) {
      EXPECT_FALSE(AnyHidden());
      EXPECT_EQ(E.size(), C.Set ? 2u + 108u : 3u);
      continue;
    }
    EXPECT_EQ(E, (std::vector<std::string>{"d.csv", "t.xml"}));
  }
}

// A page that cannot be written stops the set before any page appears, and what was there
// stays as it was.
TEST_F(OutputFiles, PageSetsAreWholeOrAbsent) {
  ManyPages(40);  // three pages
  Write("page-2.png", "old");
  chmod((Dir / "page-2.png").c_str(), 0444);
  TRun R = Pagivo("report t.xml -o 'page-%d.png' -q", Dir);
  EXPECT_EQ(R.Code, 1);
  EXPECT_NE(R.Err.find("page-2.png"), std::string::npos) << R.Err;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"d.csv", "page-2.png", "t.xml"}));
  EXPECT_EQ(Slurp(Dir / "page-2.png"), "old");

  chmod((Dir / "page-2.png").c_str(), 0644);
  R = Pagivo("report t.xml -o 'page-%d.png' -q", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"d.csv", "page-1.png", "page-2.png", "page-3.png", "t.xml"}));
}

TEST_F(OutputFiles, ReadOnlyOrOddTargetsAreNotReplaced) {
  ManyPages(3);
  Write("doc.html", "<p>hello</p>");
  struct Case { std::string Args, Target; bool Folder; } Cases[] = {
      {"render doc.html -w 100 -o ro.png", "ro.png", false},
      {"render doc.html -w 100 -o ro.pdf", "ro.pdf", false},
      {"report t.xml -o ro.pdf -q", "ro.pdf", false},
      {"render doc.html -w 100 --format png -o folder", "folder", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Args);
    if (C.Folder) {
      fs::create_directories(Dir / C.Target);
    } else {
      Write(C.Target, "keep");
      chmod((Dir / C.Target).c_str(), 0444);
    }
    TRun R = Pagivo(C.Args, Dir);
    EXPECT_EQ(R.Code, 1);
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_NE(R.Err.find(C.Target), std::string::npos) << R.Err;
    if (!C.Folder) { EXPECT_EQ(Slurp(Dir / C.Target), "keep"); }
    EXPECT_FALSE(AnyHidden());
    fs::remove_all(Dir / C.Target);
  }
}

// Out of memory under an address-space limit: one line, no "terminate called", no file.
TEST_F(OutputFiles, OutOfMemoryIsOneLine) {
  std::string Html;
  for (int I = 0; I < 200000; ++I) Html += "<div>x" + std::to_string(I) + "</div>";
  Write("big.html", Html);
  const std::string Cmd = "cd '" + Dir.string() + "' && (ulimit -v 250000; " + PAGIVO_BINARY +
                          " render big.html -w 800 -o big.png) 2>err.txt";
  const int St = std::system(Cmd.c_str());
  ASSERT_TRUE(WIFEXITED(St));
  if (WEXITSTATUS(St) == 0) GTEST_SKIP() << "the document fit into the limit";
  EXPECT_EQ(WEXITSTATUS(St), 1);
  EXPECT_EQ(Slurp(Dir / "err.txt"), "pagivo render: out of memory\n");
  EXPECT_FALSE(fs::exists(Dir / "big.png"));
  EXPECT_FALSE(AnyHidden());
}

}  // namespace
