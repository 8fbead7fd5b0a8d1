/*
 * Decides whether a path, a "res:" name or a link scheme is permitted, and reads the files that
 * are. Roots are made canonical when they are set and paths when they are checked, so deciding
 * whether a file lies inside a root is a plain string comparison. ReadFile goes through MayRead
 * first and then repeats the tests on the opened descriptor, because the file system can change
 * between the two steps. Resource names and schemes are folded to one letter case both when stored
 * and when looked up.
 */
#include "text/resource_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "common/strings.h"
#include "text/url_utils.h"

namespace pagivo {

namespace {

// realpath of an existing folder; "" when it does not exist or is no folder.
std::string CanonicalFolder(const std::string& folder) {
  // A NUL inside the name would end it early for the system calls, so they would see a shorter
  // path than the string holds.
  if (folder.empty() || folder.find('\0') != std::string::npos) return std::string();
  char buf[PATH_MAX];
  if (!realpath(folder.c_str(), buf)) return std::string();
  struct stat st;
  if (stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  return buf;
}

// Compares whole path components and expects both arguments in canonical form. With root
// "/srv/doc", "/srv/doc/a.png" passes, while "/srv/docs/a.png" fails because the character at
// index 8 is 's' and not '/'.
bool IsInside(const std::string& path, const std::string& root) {
  // An unset root allows nothing; as an empty prefix it would match every absolute path.
  if (root.empty()) return false;
  // "/" already ends in the separator that the test below looks for after the root, so "/etc"
  // would fail there.
  if (root == "/") return true;
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// Changes only A-Z, whatever the locale, and leaves the bytes of multi-byte UTF-8 characters
// alone.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Owns the descriptor, so each early return in ReadFile closes it.
class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) close(FFd);
  }
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

// ---- roots -------------------------------------------------------------------------------

void TResourcePolicy::SetDocumentFolder(const std::string& folder) {
  // A folder that cannot be resolved stores "", which also replaces the folder set before.
  FDocumentFolder = CanonicalFolder(folder);
}

void TResourcePolicy::SetServerRoot(const std::string& root) { FServerRoot = CanonicalFolder(root); }

void TResourcePolicy::AddRoot(const std::string& root) {
  std::string c = CanonicalFolder(root);
  if (c.empty()) return;
  // Duplicates are compared in canonical form, so two spellings of one folder give one entry.
  for (const std::string& r : FRoots)
    if (r == c) return;
  FRoots.push_back(c);
}

void TResourcePolicy::ClearRoots() { FRoots.clear(); }

std::vector<std::string> TResourcePolicy::Roots() const {
  std::vector<std::string> all;
  if (!FDocumentFolder.empty()) all.push_back(FDocumentFolder);
  if (!FServerRoot.empty()) all.push_back(FServerRoot);
  all.insert(all.end(), FRoots.begin(), FRoots.end());
  return all;
}

// The path must already be canonical: a remaining ".." would pass the prefix test.
bool TResourcePolicy::InsideRoot(const std::string& canonical) const {
  if (IsInside(canonical, FDocumentFolder) || IsInside(canonical, FServerRoot)) return true;
  for (const std::string& r : FRoots)
    if (IsInside(canonical, r)) return true;
  return false;
}

// With a cap of 0 only empty files pass, since a size equal to the cap is accepted.
void TResourcePolicy::SetMaxFileSize(int64_t bytes) { FMaxFileSize = bytes < 0 ? 0 : bytes; }

// ---- files -------------------------------------------------------------------------------

bool TResourcePolicy::MayRead(const std::string& path, std::string* canonical) const {
  // Cleared first, so that every refusal below leaves the output empty.
  if (canonical) canonical->clear();
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::string full = path;
  if (full[0] != '/') {
    std::string base = FDocumentFolder;
    if (base.empty()) {
      char cwd[PATH_MAX];
      if (!getcwd(cwd, sizeof cwd)) return false;
      base = cwd;
    }
    full = base + (base.back() == '/' ? "" : "/") + full;
  }
  char buf[PATH_MAX];
  // Links are resolved before the root test, so the target of a link decides and not the place of
  // the link. A missing file fails here.
  if (!realpath(full.c_str(), buf)) return false;
  const std::string c = buf;
  if (!InsideRoot(c)) return false;
  struct stat st;
  if (stat(c.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<int64_t>(st.st_size) > FMaxFileSize) return false;
  if (canonical) *canonical = c;
  return true;
}

bool TResourcePolicy::MayRead(const htString& path, std::string* canonical) const {
  return MayRead(HtToUtf8(path), canonical);
}

bool TResourcePolicy::ReadFile(const std::string& path, std::string& bytes) const {
  bytes.clear();
  std::string c;
  if (!MayRead(path, &c)) return false;
  // O_NONBLOCK: a fifo put in the file's place must not block the open.
  TFd fd(open(c.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) return false;
  struct stat st;
  // fstat describes the file that was actually opened, whatever its name points to by now.
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<int64_t>(st.st_size) > FMaxFileSize)
    return false;
  // Where the opened file really is (a folder on the way may have been swapped for a link).
  char real[PATH_MAX];
  // On Linux this entry is a link to the open file, so resolving it gives the file's present
  // location.
  const std::string link = "/proc/self/fd/" + std::to_string(fd.Get());
  if (realpath(link.c_str(), real) && !InsideRoot(real)) return false;

  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd.Get(), chunk, sizeof chunk);
    if (n < 0) return false;
    if (n == 0) break;
    // Tested before appending, so the collected data never exceeds the cap even when the file
    // grows while it is read.
    if (static_cast<int64_t>(out.size()) + n > FMaxFileSize) return false;  // it grew
    out.append(chunk, static_cast<size_t>(n));
  }
  // The caller's string gets its content only after the last read succeeded, so a failure never
  // leaves half a file in it.
  bytes.swap(out);
  return true;
}

bool TResourcePolicy::ReadFile(const htString& path, std::string& bytes) const {
  return ReadFile(HtToUtf8(path), bytes);
}

// ---- engine resources --------------------------------------------------------------------

void TResourcePolicy::AddResource(const htString& name, const htString& type) {
  FResources.insert(htUpperCase(name) + u"." + htUpperCase(type));
}

bool TResourcePolicy::MayOpenResource(const htString& url, htString* resName,
                                      htString* resType) const {
  // Locals take the parts, so url is fully read before the outputs are cleared.
  htString type, name;
  HTMLToRes(url, type, name);
  if (resName) resName->clear();
  if (resType) resType->clear();
  if (name.empty()) return false;
  if (FResources.count(htUpperCase(name) + u"." + htUpperCase(type)) == 0) return false;
  // The outputs keep the letter case used in the name; only the lookup key is upper case.
  if (resName) *resName = name;
  if (resType) *resType = type;
  return true;
}

// ---- data links --------------------------------------------------------------------------

void TResourcePolicy::AllowScheme(const std::string& scheme) {
  if (!scheme.empty()) FSchemes.insert(LowerAscii(scheme));
}

void TResourcePolicy::DisallowScheme(const std::string& scheme) {
  FSchemes.erase(LowerAscii(scheme));
}

void TResourcePolicy::ClearSchemes() { FSchemes.clear(); }

bool TResourcePolicy::IsSchemeAllowed(const std::string& scheme) const {
  return !scheme.empty() && FSchemes.count(LowerAscii(scheme)) > 0;
}

bool TResourcePolicy::IsSchemeAllowed(const htString& scheme) const {
  return IsSchemeAllowed(HtToUtf8(scheme));
}

bool TResourcePolicy::MayUseLink(const htString& name) const {
  htString scheme, specific;
  // A scheme needs at least two characters, so a drive path such as "C:\x" has none and is
  // refused.
  SplitScheme(htTrim(name), scheme, specific);
  return IsSchemeAllowed(scheme);
}

}  // namespace pagivo
