#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/strings.h"
#include "text/resource_policy.h"
#include "text/url_utils.h"

using namespace pagivo;
namespace fs = std::filesystem;

namespace {

// A scratch tree:
//   <tmp>/outside.txt
//   <tmp>/doc/a.png, doc/sub/b.png, doc/ten.bin (10 bytes), doc/eleven.bin (11 bytes)
//   doc/link_in -> doc/a.png, doc/link_out -> outside.txt, doc/link_dir -> <tmp>/other
//   doc/fifo (a named pipe), <tmp>/other/c.png, <tmp>/server/img/s.png
class ResourcePolicyTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name over the X characters, so the template has to be a writable
  // array. The folders come before the files because an ofstream does not create missing folders.
  void SetUp() override {
    char tmpl[] = "/tmp/pagivo_policy_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    doc = root + "/doc";
    fs::create_directories(doc + "/sub");
    fs::create_directories(root + "/other");
    fs::create_directories(root + "/server/img");
    Write(root + "/outside.txt", "secret");
    Write(doc + "/a.png", "PNGDATA");
    Write(doc + "/sub/b.png", "B");
    Write(doc + "/ten.bin", "0123456789");
    Write(doc + "/eleven.bin", "0123456789X");
    Write(root + "/other/c.png", "C");
    Write(root + "/server/img/s.png", "S");
    fs::create_symlink(doc + "/a.png", doc + "/link_in");
    fs::create_symlink(root + "/outside.txt", doc + "/link_out");
    fs::create_symlink(root + "/other", doc + "/link_dir");
    ASSERT_EQ(mkfifo((doc + "/fifo").c_str(), 0600), 0);
    policy.SetDocumentFolder(doc);
  }
  void TearDown() override { fs::remove_all(root); }

  // The temporary stream dies at the end of the statement, which flushes and closes the file, so
  // its full size is visible to the policy afterwards.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string root, doc;
  // gtest builds a new fixture object for each test, so roots and caps set in one test do not
  // reach the next.
  TResourcePolicy policy;
};

}  // namespace

TEST_F(ResourcePolicyTest, OnlyRegularFilesInsideTheDocumentFolder) {
  // The path is a std::string so that it can hold a zero byte. The case of length 10 is "a.png", a
  // zero and ".txt"; read as a C string it would end at "a.png", which is an allowed file.
  struct Case { std::string path; bool allowed; } cases[] = {
      {"a.png", true},
      {"sub/b.png", true},
      {"sub/../a.png", true},
      {"./sub/./b.png", true},
      {"link_in", true},                  // a link that stays inside
      {"../outside.txt", false},
      {"sub/../../outside.txt", false},
      {"link_out", false},                // a link that leads out
      {"link_dir/c.png", false},          // a folder link that leads out
      {"sub", false},                     // a folder
      {"fifo", false},
      {"missing.png", false},
      {"", false},
      {std::string("a.png\0.txt", 10), false},
      {root + "/outside.txt", false},
      {doc + "/a.png", true},
      {"/etc/passwd", false},
  };
  for (auto& t : cases) {
    // The preset text shows that a refused call empties the output instead of leaving it alone.
    // For an allowed name, rfind with position 0 tests for a prefix; doc itself is canonicalised
    // first, as the temporary folder may be reached through a link.
    std::string canonical = "junk";
    EXPECT_EQ(policy.MayRead(t.path, &canonical), t.allowed) << t.path;
    if (t.allowed) EXPECT_EQ(canonical.rfind(fs::canonical(doc).string(), 0), 0u) << t.path;
    else EXPECT_EQ(canonical, "") << t.path;
  }
  std::string c;
  ASSERT_TRUE(policy.MayRead(std::string("link_in"), &c));
  EXPECT_EQ(c, fs::canonical(doc + "/a.png").string());
}

TEST_F(ResourcePolicyTest, EscapedParentStepsAreCaughtAfterDecoding) {
  // The engine decodes a document's name once and hands the path over; the policy judges the
  // canonical result.
  for (const char* name : {"%2e%2e/outside.txt", "sub/%2E%2E/%2e%2e/outside.txt",
                           "file://localhost/../outside.txt", "sub\\..\\..\\outside.txt"}) {
    // For example "sub/%2E%2E/%2e%2e/outside.txt" becomes "sub/../../outside.txt", which climbs
    // from doc/sub to the scratch root, one level above the document folder.
    htString path = HTMLToPath(Utf8ToHt(name));
    EXPECT_FALSE(policy.MayRead(path)) << name;
  }
  // Parent steps are not refused as such: this decodes to "sub/../a.png", which ends at doc/a.png.
  EXPECT_TRUE(policy.MayRead(HTMLToPath(u"sub/%2e%2e/a%2Epng")));
  // A doubly escaped name is a literal name, not a parent step.
  EXPECT_FALSE(policy.MayRead(HTMLToPath(u"%252e%252e/outside.txt")));
}

TEST_F(ResourcePolicyTest, DevicesAreRefusedEvenInsideARoot) {
  // With /dev as a root the location no longer rules these names out, so the refusal has to come
  // from the file kind. Reading /dev/zero to its end would never finish.
  policy.AddRoot("/dev");
  EXPECT_FALSE(policy.MayRead(std::string("/dev/null")));
  EXPECT_FALSE(policy.MayRead(std::string("/dev/zero")));
  std::string bytes = "x";
  EXPECT_FALSE(policy.ReadFile(std::string("/dev/zero"), bytes));
  EXPECT_EQ(bytes, "");
}

// A root covering / still reads no kernel file: /proc files claim a size of 0, so the size cap
// cannot stop them, and they hold the environment and the memory map.
TEST_F(ResourcePolicyTest, KernelFoldersAreRefusedUnderARootCoveringThem) {
  policy.AddRoot("/");
  std::vector<std::pair<std::string, std::string>> refused;
  policy.OnRefused = [&](const std::string& n, const std::string& why) { refused.push_back({n, why}); };
  for (const char* p : {"/proc/self/environ", "/proc/self/maps", "/proc/version", "/dev/null",
                        "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    std::string bytes = "x";
    EXPECT_FALSE(policy.ReadFile(std::string(p), bytes)) << p;
    EXPECT_EQ(bytes, "");
  }
  // Through a link from inside a root, too.
  fs::create_symlink("/proc/self/environ", doc + "/env");
  EXPECT_FALSE(policy.MayRead(std::string("env")));
  EXPECT_TRUE(policy.MayRead(root + "/outside.txt"));  // the root itself works
  // Each refusal was reported with its name; a missing file is no refusal.
  const size_t n = refused.size();
  EXPECT_GE(n, 5u);
  EXPECT_EQ(refused[0].first, "/proc/self/environ");
  EXPECT_EQ(refused[0].second, "a system file");
  EXPECT_FALSE(policy.MayRead(root + "/missing.txt"));
  EXPECT_EQ(refused.size(), n);
}

// A file the caller named itself: anywhere, links followed, but still a regular file outside
// the kernel's folders.
TEST_F(ResourcePolicyTest, NamedFiles) {
  std::string bytes;
  EXPECT_TRUE(TResourcePolicy::ReadNamedFile(doc + "/link_out", bytes));  // leads outside doc
  EXPECT_EQ(bytes, "secret");
  const fs::path old = fs::current_path();
  fs::current_path(doc);
  EXPECT_TRUE(TResourcePolicy::ReadNamedFile("sub/b.png", bytes));
  fs::current_path(old);
  EXPECT_EQ(bytes, "B");
  std::string why;
  for (const char* p : {"/proc/self/environ", "/dev/null"}) {
    why.clear();
    EXPECT_FALSE(TResourcePolicy::ReadNamedFile(p, bytes, [&](const std::string&, const std::string& w) { why = w; })) << p;
    EXPECT_NE(why, "") << p;
  }
  EXPECT_FALSE(TResourcePolicy::ReadNamedFile(doc + "/fifo", bytes));
  EXPECT_FALSE(TResourcePolicy::ReadNamedFile(doc, bytes));
  EXPECT_FALSE(TResourcePolicy::ReadNamedFile(doc + "/missing", bytes));
}

// A document read for a job gets the job's roots and size cap, no more.
TEST_F(ResourcePolicyTest, RootsOfAnotherPolicy) {
  TResourcePolicy job;
  job.SetServerRoot(root + "/server");
  job.AddRoot(root + "/other");
  job.SetMaxFileSize(5);
  TResourcePolicy mine;
  mine.AddRootsOf(job);
  EXPECT_TRUE(mine.MayRead(root + "/other/c.png"));
  EXPECT_TRUE(mine.MayRead(root + "/server/img/s.png"));
  EXPECT_FALSE(mine.MayRead(doc + "/a.png"));      // not a root of the job
  EXPECT_EQ(mine.MaxFileSize(), 5);
  EXPECT_TRUE(job.FolderInside(root + "/other"));
  EXPECT_FALSE(job.FolderInside(root));
  EXPECT_FALSE(job.FolderInside(root + "/other/../doc"));
}

TEST_F(ResourcePolicyTest, ServerRootAndAddedRoots) {
  const std::string s = root + "/server/img/s.png", c = root + "/other/c.png";
  EXPECT_FALSE(policy.MayRead(s));
  EXPECT_FALSE(policy.MayRead(c));

  policy.SetServerRoot(root + "/server/");
  EXPECT_TRUE(policy.MayRead(s));
  // The server-root rule of the path form leads there too.
  EXPECT_TRUE(policy.MayRead(HTMLServerToPath(u"/img/s.png", Utf8ToHt(root + "/server"))));

  policy.AddRoot(doc + "/link_dir");  // a root given through a link is canonicalised
  EXPECT_TRUE(policy.MayRead(c));
  // OnlyRegularFilesInsideTheDocumentFolder refuses this same name; it passes here because the
  // link's target folder has become a root.
  EXPECT_TRUE(policy.MayRead(std::string("link_dir/c.png")));
  // The three are the document folder, the server root and the target of link_dir.
  EXPECT_EQ(policy.Roots().size(), 3u);

  // ClearRoots drops the added root but not the document folder, which is the one root still
  // counted at the end of the test.
  policy.ClearRoots();
  EXPECT_FALSE(policy.MayRead(c));
  policy.SetServerRoot("");
  EXPECT_FALSE(policy.MayRead(s));

  policy.AddRoot(root + "/no_such_folder");  // a missing root allows nothing
  policy.AddRoot(doc + "/a.png");            // nor does a file
  EXPECT_EQ(policy.Roots().size(), 1u);
}

TEST_F(ResourcePolicyTest, NothingIsReadableWithoutRoots) {
  TResourcePolicy none;
  EXPECT_FALSE(none.MayRead(doc + "/a.png"));
  std::string bytes;
  EXPECT_FALSE(none.ReadFile(doc + "/a.png", bytes));
  // Relative names count from the working folder when there is no document folder.
  const fs::path old = fs::current_path();
  // The working folder belongs to the whole process, so it is put back before TearDown deletes
  // doc. The checks in between are EXPECT, not ASSERT, so a failure still reaches the line that
  // restores it.
  fs::current_path(doc);
  EXPECT_FALSE(none.MayRead(std::string("a.png")));
  none.AddRoot(doc);
  EXPECT_TRUE(none.MayRead(std::string("a.png")));
  fs::current_path(old);
}

TEST_F(ResourcePolicyTest, SizeCapAndReading) {
  EXPECT_EQ(policy.MaxFileSize(), 64 * 1024 * 1024);
  // The cap is inclusive: with 10, the 10-byte file is read and the 11-byte file is refused.
  policy.SetMaxFileSize(10);
  std::string bytes = "junk";
  EXPECT_TRUE(policy.ReadFile(std::string("ten.bin"), bytes));
  EXPECT_EQ(bytes, "0123456789");
  EXPECT_FALSE(policy.MayRead(std::string("eleven.bin")));
  EXPECT_FALSE(policy.ReadFile(std::string("eleven.bin"), bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_TRUE(policy.ReadFile(htString(u"a.png"), bytes));
  EXPECT_EQ(bytes, "PNGDATA");
  // A negative cap is stored as 0, which still admits an empty file. bytes holds "PNGDATA" before
  // that read, so the check also shows that old content is dropped.
  policy.SetMaxFileSize(-5);
  EXPECT_EQ(policy.MaxFileSize(), 0);
  Write(doc + "/empty", "");
  EXPECT_TRUE(policy.ReadFile(std::string("empty"), bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(policy.ReadFile(std::string("fifo"), bytes));
}

// The suite name differs from the fixture's because gtest does not accept TEST and TEST_F in one
// suite.
TEST(ResourcePolicy, ResourcesOnlyWhenRegistered) {
  TResourcePolicy policy;
  EXPECT_FALSE(policy.MayOpenResource(u"res:///errorimage.bmp"));
  // Name and type are matched without regard to case and come back in lower case. Both have to
  // match: errorimage.png is denied although errorimage is registered as a BMP.
  policy.AddResource(u"ErrorImage", u"BMP");
  htString name, type;
  EXPECT_TRUE(policy.MayOpenResource(u"res:///errorimage.bmp", &name, &type));
  EXPECT_EQ(name, u"errorimage");
  EXPECT_EQ(type, u"bmp");
  struct Case { const char16_t* url; } denied[] = {
      {u"res:///other.bmp"}, {u"res:///errorimage.png"}, {u"res:///../errorimage.bmp"},
      {u"res:///"}, {u"res:"}, {u""},
  };
  for (auto& t : denied) {
    EXPECT_FALSE(policy.MayOpenResource(t.url, &name, &type)) << HtToUtf8(t.url);
    EXPECT_EQ(name, u"");
  }
}

TEST(ResourcePolicy, DataLinkSchemesFromTheAllowList) {
  TResourcePolicy policy;
  EXPECT_FALSE(policy.MayUseLink(u"db://table/field"));
  policy.AllowScheme("DB");
  EXPECT_TRUE(policy.IsSchemeAllowed(std::string("db")));
  EXPECT_TRUE(policy.IsSchemeAllowed(htString(u"Db")));
  // Blanks around a name are ignored, and a single letter before the colon counts as a drive, not
  // a scheme.
  struct Case { const char16_t* name; bool allowed; } cases[] = {
      {u"db://table/field", true}, {u" DB:field ", true}, {u"http://x/y.png", false},
      {u"c:\\x.png", false},       {u"plain.png", false}, {u"", false},
  };
  for (auto& t : cases) EXPECT_EQ(policy.MayUseLink(t.name), t.allowed) << HtToUtf8(t.name);
  EXPECT_FALSE(policy.IsSchemeAllowed(std::string()));
  // Removal ignores case too: the scheme was added as "DB".
  policy.DisallowScheme("db");
  EXPECT_FALSE(policy.MayUseLink(u"db://table/field"));
  policy.AllowScheme("a");
  policy.AllowScheme("b");
  policy.ClearSchemes();
  EXPECT_FALSE(policy.IsSchemeAllowed(std::string("a")));
}
