// The resource access policy: which files, engine resources and data links the names found in
// a document (img src, background, link href, CSS url(), base href, "res:" names) may reach.
//
// Files. A name is first resolved into a path by the engine (url_utils.h describes how; the
// escapes are decoded there, once). The policy never decodes again: what it checks is what
// is opened. MayRead makes the path absolute (a relative path counts from the document's
// folder, or from the working folder when there is none) and canonical (realpath: symbolic
// links, "." and ".." folded, so a decoded "%2e%2e" climbs no further than a plain ".."),
// then allows it only when
//   * the canonical path lies inside the document's folder, the server root or one of the
//     roots the caller added (each root is canonicalised when it is set; one that does not
//     exist allows nothing);
//   * it is a regular file (no folder, device, fifo or socket);
//   * it is no larger than MaxFileSize (64 MiB unless set);
//   * it lies outside the kernel's folders /proc, /dev and /sys (and on no proc or sysfs file
//     system), also when a root given covers them: those "files" show the process's
//     environment, memory and devices, and their sizes say nothing (a /proc file reports 0).
// ReadFile opens the canonical path without following a final symbolic link, checks the
// opened file again (regular, size, and its real location inside a root) and reads at most
// MaxFileSize bytes, so a file swapped or grown after the check is still refused.
//
// Engine resources. "res:" names reach only the resources the engine registered with
// AddResource (by name and type, letter case ignored); never a file.
//
// Data links. A name handed to the host's data-link protocols is allowed only when its
// scheme is on the allow-list the host sets with AllowScheme (empty at first).
//
// A denied name behaves exactly like a missing one: the functions answer false and the
// caller goes on as for a file that is not there. A caller that wants to say so sets
// OnRefused: it is called with the name as given and the reason for a name that exists but
// may not be read (never for one that is simply missing).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/types.h"

namespace pagivo {

class TResourcePolicy {
 public:
  static constexpr int64_t DefaultMaxFileSize = int64_t(64) * 1024 * 1024;
  using TRefused = std::function<void(const std::string& Name, const std::string& Why)>;

  // ---- roots (UTF-8 folder names; "" clears the document folder or server root) --------
  void SetDocumentFolder(const std::string& Folder);
  void SetServerRoot(const std::string& Root);
  void AddRoot(const std::string& Root);
  void ClearRoots();  // the added roots only
  // Canonical forms in effect ("" when unset or missing).
  const std::string& DocumentFolder() const { return FDocumentFolder; }
  const std::string& ServerRoot() const { return FServerRoot; }
  std::vector<std::string> Roots() const;  // document folder, server root, added roots
  // Adds every root of Other (its document folder and server root too) as added roots and the
  // data-link schemes it allows, takes the smaller size cap and Other's OnRefused: a document
  // read on behalf of a job reads no more than the job may.
  void AddRootsOf(const TResourcePolicy& Other);
  // True when the folder (canonicalised) lies inside one of the roots.
  bool FolderInside(const std::string& Folder) const;

  // ---- size cap ------------------------------------------------------------------------
  void SetMaxFileSize(int64_t Bytes);  // negative counts as 0
  int64_t MaxFileSize() const { return FMaxFileSize; }

  // ---- files ---------------------------------------------------------------------------
  // True when the file may be read; canonical (when given) receives its canonical path.
  bool MayRead(const std::string& Path, std::string* Canonical = nullptr) const;
  bool MayRead(const htString& Path, std::string* Canonical = nullptr) const;
  // Reads the whole file through the policy; false (bytes emptied) when denied or unreadable.
  bool ReadFile(const std::string& Path, std::string& Bytes) const;
  bool ReadFile(const htString& Path, std::string& Bytes) const;
  // The same, with why receiving the reason of a refusal ("" when the file is simply
  // missing or unreadable); OnRefused is not called.
  bool ReadFile(const std::string& Path, std::string& Bytes, std::string& Why) const;
  // Reads a file its caller named itself (a command-line argument, not a name found in a
  // document): the same rules, with the file's own (real) folder as the only root.
  static bool ReadNamedFile(const std::string& Path, std::string& Bytes,
                            const TRefused& OnRefused = nullptr);
  static bool ReadNamedFile(const std::string& Path, std::string& Bytes, std::string& Why);

  // Called for a name that exists but is refused (see above).
  TRefused OnRefused;

  // ---- engine resources ----------------------------------------------------------------
  void AddResource(const htString& Name, const htString& Type);
  // Splits a "res:" name (HTMLToRes) and allows it only when it names a registered resource.
  bool MayOpenResource(const htString& Url, htString* ResName = nullptr,
                       htString* ResType = nullptr) const;

  // ---- data links ----------------------------------------------------------------------
  void AllowScheme(const std::string& Scheme);  // letter case ignored
  void DisallowScheme(const std::string& Scheme);
  void ClearSchemes();
  bool IsSchemeAllowed(const std::string& Scheme) const;
  bool IsSchemeAllowed(const htString& Scheme) const;
  // True when name has a scheme and that scheme is allowed.
  bool MayUseLink(const htString& Name) const;

 private:
  bool InsideRoot(const std::string& Canonical) const;
  bool Refuse(const std::string& Name, const std::string& Why) const;

  std::string FDocumentFolder;
  std::string FServerRoot;
  std::vector<std::string> FRoots;
  int64_t FMaxFileSize = DefaultMaxFileSize;
  std::set<htString> FResources;  // upper-case "NAME.TYPE"
  std::set<std::string> FSchemes;  // lower case
};

}  // namespace pagivo
