#include "text/resource_policy.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/strings.h"
#include "text/url_utils.h"

namespace pagivo {

namespace {

// realpath of an existing folder; "" when it does not exist or is no folder.
std::string CanonicalFolder(const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return std::string();
  char buf[PATH_MAX];
  if (!realpath(folder.c_str(), buf)) return std::string();
  struct stat st;
  if (stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  return buf;
}

bool IsInside(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (root == "/") return true;
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// The kernel's folders: what lies there is no file a document or report has any business
// reading, whichever root was given.
bool IsSystemPath(const std::string& canonical) {
  for (const char* dir : {"/proc", "/dev", "/sys"})
    if (IsInside(canonical, dir)) return true;
  return false;
}

// The same test on an opened file, for a proc or sysfs mounted elsewhere.
bool OnSystemFileSystem(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return true;
  return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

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
  FDocumentFolder = CanonicalFolder(folder);
}

void TResourcePolicy::SetServerRoot(const std::string& root) { FServerRoot = CanonicalFolder(root); }

void TResourcePolicy::AddRoot(const std::string& root) {
  std::string c = CanonicalFolder(root);
  if (c.empty()) return;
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

void TResourcePolicy::AddRootsOf(const TResourcePolicy& Other) {
  for (const std::string& r : Other.Roots())
    if (std::find(FRoots.begin(), FRoots.end(), r) == FRoots.end()) FRoots.push_back(r);
  if (Other.FMaxFileSize < FMaxFileSize) FMaxFileSize = Other.FMaxFileSize;
  if (Other.OnRefused) OnRefused = Other.OnRefused;
  FSchemes.insert(Other.FSchemes.begin(), Other.FSchemes.end());
}

bool TResourcePolicy::FolderInside(const std::string& folder) const {
  const std::string c = CanonicalFolder(folder);
  return !c.empty() && !IsSystemPath(c) && InsideRoot(c);
}

bool TResourcePolicy::Refuse(const std::string& name, const std::string& why) const {
  if (OnRefused) OnRefused(name, why);
  return false;
}

bool TResourcePolicy::InsideRoot(const std::string& canonical) const {
  if (IsInside(canonical, FDocumentFolder) || IsInside(canonical, FServerRoot)) return true;
  for (const std::string& r : FRoots)
    if (IsInside(canonical, r)) return true;
  return false;
}

void TResourcePolicy::SetMaxFileSize(int64_t bytes) { FMaxFileSize = bytes < 0 ? 0 : bytes; }

// ---- files -------------------------------------------------------------------------------

bool TResourcePolicy::MayRead(const std::string& path, std::string* canonical) const {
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
  if (!realpath(full.c_str(), buf)) return false;
  const std::string c = buf;
  if (IsSystemPath(c)) return Refuse(path, "a system file");
  if (!InsideRoot(c)) return Refuse(path, "outside the folders that may be read");
  struct stat st;
  if (stat(c.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return Refuse(path, "not a regular file");
  if (static_cast<int64_t>(st.st_size) > FMaxFileSize)
    return Refuse(path, "larger than " + std::to_string(FMaxFileSize) + " bytes");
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
  if (fstat(fd.Get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return Refuse(path, "not a regular file");
  if (static_cast<int64_t>(st.st_size) > FMaxFileSize)
    return Refuse(path, "larger than " + std::to_string(FMaxFileSize) + " bytes");
  if (OnSystemFileSystem(fd.Get())) return Refuse(path, "a system file");
  // Where the opened file really is (a folder on the way may have been swapped for a link).
  char real[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd.Get());
  if (realpath(link.c_str(), real) && (IsSystemPath(real) || !InsideRoot(real)))
    return Refuse(path, "outside the folders that may be read");

  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd.Get(), chunk, sizeof chunk);
    if (n < 0) return false;
    if (n == 0) break;
    if (static_cast<int64_t>(out.size()) + n > FMaxFileSize)  // it grew
      return Refuse(path, "larger than " + std::to_string(FMaxFileSize) + " bytes");
    out.append(chunk, static_cast<size_t>(n));
  }
  bytes.swap(out);
  return true;
}

bool TResourcePolicy::ReadFile(const htString& path, std::string& bytes) const {
  return ReadFile(HtToUtf8(path), bytes);
}

bool TResourcePolicy::ReadFile(const std::string& path, std::string& bytes,
                               std::string& why) const {
  why.clear();
  TResourcePolicy p = *this;
  p.OnRefused = [&why](const std::string&, const std::string& w) { why = w; };
  return p.ReadFile(path, bytes);
}

bool TResourcePolicy::ReadNamedFile(const std::string& path, std::string& bytes,
                                    std::string& why) {
  why.clear();
  return ReadNamedFile(path, bytes, [&why](const std::string&, const std::string& w) { why = w; });
}

bool TResourcePolicy::ReadNamedFile(const std::string& path, std::string& bytes,
                                    const TRefused& onRefused) {
  bytes.clear();
  if (path.empty()) return false;
  // The caller chose the file, links and all: its real folder is the root.
  char real[PATH_MAX];
  if (path.find('\0') != std::string::npos || !realpath(path.c_str(), real)) return false;
  const std::string full = real;
  TResourcePolicy own;
  own.OnRefused = onRefused;
  const size_t slash = full.find_last_of('/');
  own.SetDocumentFolder(slash == 0 ? std::string("/") : full.substr(0, slash));
  return own.ReadFile(full, bytes);
}

// ---- engine resources --------------------------------------------------------------------

void TResourcePolicy::AddResource(const htString& name, const htString& type) {
  FResources.insert(htUpperCase(name) + u"." + htUpperCase(type));
}

bool TResourcePolicy::MayOpenResource(const htString& url, htString* resName,
                                      htString* resType) const {
  htString type, name;
  HTMLToRes(url, type, name);
  if (resName) resName->clear();
  if (resType) resType->clear();
  if (name.empty()) return false;
  if (FResources.count(htUpperCase(name) + u"." + htUpperCase(type)) == 0) return false;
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
  SplitScheme(htTrim(name), scheme, specific);
  return IsSchemeAllowed(scheme);
}

}  // namespace pagivo
