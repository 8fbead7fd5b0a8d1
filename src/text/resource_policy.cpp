/*
 * Judges whether a name may be read as a file, opened as a registered resource or used as a data
 * link, and does the file reading itself. Roots become canonical folders when they are set, and a
 * requested path is made canonical before it is compared with them, so containment is a plain text
 * test. ReadFile goes through MayRead, opens the canonical path and repeats the tests on the
 * descriptor before it reads. Refusals pass through Refuse, which reports a reason, while a
 * missing file just gives false.
 */
#include "text/resource_policy.h"

#include <cerrno>
#include <cstring>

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
std::string CanonicalFolder(const std::string& Folder) {
  if (Folder.empty() || Folder.find('\0') != std::string::npos) return std::string();
  char Buf[PATH_MAX];
  if (!realpath(Folder.c_str(), Buf)) return std::string();
  struct stat St;
  if (stat(Buf, &St) != 0 || !S_ISDIR(St.st_mode)) return std::string();
  return Buf;
}

// Compares text only, so both arguments must be canonical. The slash after the root matters: with
// root "/srv/doc", "/srv/doc/a" is inside and "/srv/docs/a" is not.
bool IsInside(const std::string& Path, const std::string& Root) {
  // An unset root must match nothing; the test below would accept any absolute path, as an empty
  // prefix is followed by its leading slash.
  if (Root.empty()) return false;
  if (Root == "/") return true;
  return Path.size() >= Root.size() && Path.compare(0, Root.size(), Root) == 0 &&
         (Path.size() == Root.size() || Path[Root.size()] == '/');
}

// The kernel's folders: what lies there is no file a document or report has any business
// reading, whichever root was given.
bool IsSystemPath(const std::string& Canonical) {
  for (const char* Dir : {"/proc", "/dev", "/sys"})
    if (IsInside(Canonical, Dir)) return true;
  return false;
}

// The same test on an opened file, for a proc or sysfs mounted elsewhere.
bool OnSystemFileSystem(int Fd) {
  struct statfs Fs;
  // When the file system can't be determined, the file counts as a system file and ReadFile
  // refuses it.
  if (fstatfs(Fd, &Fs) != 0) return true;
  return Fs.f_type == PROC_SUPER_MAGIC || Fs.f_type == SYSFS_MAGIC;
}

std::string LowerAscii(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return S;
}

// Owns one descriptor and closes it on every way out of ReadFile. Don't copy it: each copy would
// close the same descriptor.
class TFd {
 public:
  explicit TFd(int Fd) : FFd(Fd) {}
  ~TFd() {
    if (FFd >= 0) close(FFd);
  }
  int Get() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

// ---- roots -------------------------------------------------------------------------------

void TResourcePolicy::SetDocumentFolder(const std::string& Folder) {
  // A folder that can't be resolved leaves this empty. MayRead then resolves relative names
  // against the working folder, but they must still lie inside some root.
  FDocumentFolder = CanonicalFolder(Folder);
}

void TResourcePolicy::SetServerRoot(const std::string& Root) { FServerRoot = CanonicalFolder(Root); }

void TResourcePolicy::AddRoot(const std::string& Root) {
  std::string C = CanonicalFolder(Root);
  if (C.empty()) return;
  for (const std::string& R : FRoots)
    if (R == C) return;
  FRoots.push_back(C);
}

void TResourcePolicy::ClearRoots() { FRoots.clear(); }

std::vector<std::string> TResourcePolicy::Roots() const {
  std::vector<std::string> All;
  if (!FDocumentFolder.empty()) All.push_back(FDocumentFolder);
  if (!FServerRoot.empty()) All.push_back(FServerRoot);
  All.insert(All.end(), FRoots.begin(), FRoots.end());
  return All;
}

// Roots() returns a copy whose entries are already canonical, so they go straight into FRoots.
// Schemes are united while the cap takes the minimum: caps of 10 and 5 give 5. Registered
// resources are not taken over.
void TResourcePolicy::AddRootsOf(const TResourcePolicy& Other) {
  for (const std::string& R : Other.Roots())
    if (std::find(FRoots.begin(), FRoots.end(), R) == FRoots.end()) FRoots.push_back(R);
  if (Other.FMaxFileSize < FMaxFileSize) FMaxFileSize = Other.FMaxFileSize;
  if (Other.OnRefused) OnRefused = Other.OnRefused;
  FSchemes.insert(Other.FSchemes.begin(), Other.FSchemes.end());
}

bool TResourcePolicy::FolderInside(const std::string& Folder) const {
  const std::string C = CanonicalFolder(Folder);
  return !C.empty() && !IsSystemPath(C) && InsideRoot(C);
}

// Returns false in every case, so callers can report and fail in one statement. Calling an empty
// std::function would throw, hence the test.
bool TResourcePolicy::Refuse(const std::string& Name, const std::string& Why) const {
  if (OnRefused) OnRefused(Name, Why);
  return false;
}

bool TResourcePolicy::InsideRoot(const std::string& Canonical) const {
  if (IsInside(Canonical, FDocumentFolder) || IsInside(Canonical, FServerRoot)) return true;
  for (const std::string& R : FRoots)
    if (IsInside(Canonical, R)) return true;
  return false;
}

void TResourcePolicy::SetMaxFileSize(int64_t Bytes) { FMaxFileSize = Bytes < 0 ? 0 : Bytes; }

// ---- files -------------------------------------------------------------------------------

namespace {

// A read that was not refused failed in the system: say its reason (the file is missing, the
// folder may not be searched, ...).
void WhyNotRead(std::string& Why) {
  // errno means something here only because the callers zero it before the attempt. It is still 0
  // when the name was empty or held a NUL, since those return before any system call.
  if (Why.empty()) Why = errno ? std::strerror(errno) : "no file name";
}

}  // namespace

// Resolves first and judges afterwards: with "/srv/doc" as document folder and only root,
// "img/../../x.png" resolves to "/srv/x.png" and is refused as outside. A name that can't be
// resolved gives false without a call to OnRefused.
bool TResourcePolicy::MayRead(const std::string& Path, std::string* Canonical) const {
  if (Canonical) Canonical->clear();
  // DecodeURL can turn "%00" into a NUL, and the system would see the name only up to that point.
  if (Path.empty() || Path.find('\0') != std::string::npos) return false;
  std::string Full = Path;
  if (Full[0] != '/') {
    std::string Base = FDocumentFolder;
    if (Base.empty()) {
      char Cwd[PATH_MAX];
      if (!getcwd(Cwd, sizeof Cwd)) return false;
      Base = Cwd;
    }
    Full = Base + (Base.back() == '/' ? "" : "/") + Full;
  }
  char Buf[PATH_MAX];
  if (!realpath(Full.c_str(), Buf)) return false;
  const std::string C = Buf;
  if (IsSystemPath(C)) return Refuse(Path, "a system file");
  if (!InsideRoot(C)) return Refuse(Path, "outside the folders that may be read");
  struct stat St;
  if (stat(C.c_str(), &St) != 0) return false;
  if (!S_ISREG(St.st_mode)) return Refuse(Path, "not a regular file");
  if (static_cast<int64_t>(St.st_size) > FMaxFileSize)
    return Refuse(Path, "larger than " + std::to_string(FMaxFileSize) + " bytes");
  if (Canonical) *Canonical = C;
  return true;
}

bool TResourcePolicy::MayRead(const htString& Path, std::string* Canonical) const {
  return MayRead(HtToUtf8(Path), Canonical);
}

// Bytes is filled only by the swap at the end, so a failure halfway leaves it empty, not partial.
bool TResourcePolicy::ReadFile(const std::string& Path, std::string& Bytes) const {
  Bytes.clear();
  std::string C;
  if (!MayRead(Path, &C)) return false;
  // O_NONBLOCK: a fifo put in the file's place must not block the open.
  TFd Fd(open(C.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (Fd.Get() < 0) return false;
  // From here the questions go to the descriptor, which stays tied to the opened file even if the
  // name is pointed elsewhere after MayRead.
  struct stat St;
  if (fstat(Fd.Get(), &St) != 0) return false;
  if (!S_ISREG(St.st_mode)) return Refuse(Path, "not a regular file");
  if (static_cast<int64_t>(St.st_size) > FMaxFileSize)
    return Refuse(Path, "larger than " + std::to_string(FMaxFileSize) + " bytes");
  if (OnSystemFileSystem(Fd.Get())) return Refuse(Path, "a system file");
  // Where the opened file really is (a folder on the way may have been swapped for a link).
  char Real[PATH_MAX];
  // The kernel shows each open descriptor as a link in this folder, so resolving it gives the path
  // of the file in hand.
  const std::string Link = "/proc/self/fd/" + std::to_string(Fd.Get());
  if (realpath(Link.c_str(), Real) && (IsSystemPath(Real) || !InsideRoot(Real)))
    return Refuse(Path, "outside the folders that may be read");

  std::string Out;
  Out.reserve(static_cast<size_t>(St.st_size));
  char Chunk[65536];
  for (;;) {
    ssize_t N = read(Fd.Get(), Chunk, sizeof Chunk);
    if (N < 0) return false;
    if (N == 0) break;
    // Tested before appending, so Out never passes the cap: with a cap of 100 and 90 bytes held,
    // 10 more are taken and 20 are refused.
    if (static_cast<int64_t>(Out.size()) + N > FMaxFileSize)  // it grew
      return Refuse(Path, "larger than " + std::to_string(FMaxFileSize) + " bytes");
    Out.append(Chunk, static_cast<size_t>(N));
  }
  Bytes.swap(Out);
  return true;
}

bool TResourcePolicy::ReadFile(const htString& Path, std::string& Bytes) const {
  return ReadFile(HtToUtf8(Path), Bytes);
}

bool TResourcePolicy::ReadFile(const std::string& Path, std::string& Bytes,
                               std::string& Why) const {
  Why.clear();
  // A copy lets this const method capture the reason without calling or changing the policy's own
  // OnRefused.
  TResourcePolicy P = *this;
  P.OnRefused = [&Why](const std::string&, const std::string& W) { Why = W; };
  errno = 0;
  const bool Ok = P.ReadFile(Path, Bytes);
  if (!Ok) WhyNotRead(Why);
  return Ok;
}

bool TResourcePolicy::ReadNamedFile(const std::string& Path, std::string& Bytes,
                                    std::string& Why) {
  Why.clear();
  errno = 0;
  const bool Ok =
      ReadNamedFile(Path, Bytes, [&Why](const std::string&, const std::string& W) { Why = W; });
  if (!Ok) WhyNotRead(Why);
  return Ok;
}

bool TResourcePolicy::ReadNamedFile(const std::string& Path, std::string& Bytes,
                                    const TRefused& OnRefused) {
  Bytes.clear();
  if (Path.empty()) return false;
  // The caller chose the file, links and all: its real folder is the root.
  char Real[PATH_MAX];
  if (Path.find('\0') != std::string::npos || !realpath(Path.c_str(), Real)) return false;
  const std::string Full = Real;
  TResourcePolicy Own;
  Own.OnRefused = OnRefused;
  const size_t Slash = Full.find_last_of('/');
  // For "/data/b.txt" the root is "/data". For "/b.txt" the part before the slash is empty, which
  // would clear the document folder, so "/" is passed.
  Own.SetDocumentFolder(Slash == 0 ? std::string("/") : Full.substr(0, Slash));
  return Own.ReadFile(Full, Bytes);
}

// ---- engine resources --------------------------------------------------------------------

void TResourcePolicy::AddResource(const htString& Name, const htString& Type) {
  // The key must be built just as MayOpenResource builds it: "logo" and "png" give "LOGO.PNG".
  FResources.insert(htUpperCase(Name) + u"." + htUpperCase(Type));
}

bool TResourcePolicy::MayOpenResource(const htString& Url, htString* ResName,
                                      htString* ResType) const {
  // The split goes into locals before the outputs are cleared, so an output may be the same string
  // as Url.
  htString Type, Name;
  HTMLToRes(Url, Type, Name);
  if (ResName) ResName->clear();
  if (ResType) ResType->clear();
  if (Name.empty()) return false;
  if (FResources.count(htUpperCase(Name) + u"." + htUpperCase(Type)) == 0) return false;
  if (ResName) *ResName = Name;
  if (ResType) *ResType = Type;
  return true;
}

// ---- data links --------------------------------------------------------------------------

void TResourcePolicy::AllowScheme(const std::string& Scheme) {
  // Give the scheme without its colon: SplitScheme cuts the colon off before the lookup, so a
  // stored "db:" would never match a link.
  if (!Scheme.empty()) FSchemes.insert(LowerAscii(Scheme));
}

void TResourcePolicy::DisallowScheme(const std::string& Scheme) {
  FSchemes.erase(LowerAscii(Scheme));
}

void TResourcePolicy::ClearSchemes() { FSchemes.clear(); }

bool TResourcePolicy::IsSchemeAllowed(const std::string& Scheme) const {
  return !Scheme.empty() && FSchemes.count(LowerAscii(Scheme)) > 0;
}

bool TResourcePolicy::IsSchemeAllowed(const htString& Scheme) const {
  return IsSchemeAllowed(HtToUtf8(Scheme));
}

bool TResourcePolicy::MayUseLink(const htString& Name) const {
  htString Scheme, Specific;
  // " DB:orders" is trimmed, split into "DB" and "orders", and looked up as "db". A name without a
  // scheme yields an empty one, which IsSchemeAllowed rejects.
  SplitScheme(htTrim(Name), Scheme, Specific);
  return IsSchemeAllowed(Scheme);
}

}  // namespace pagivo
