// Data links: a report object's link to outside content, and the registry of the protocols
// that fetch it ("db:", "http:", ... as the host installs them).
#pragma once

#include <memory>
#include <vector>

#include "common/streams.h"
#include "common/types.h"

namespace pagivo {

// When a link is followed: as the object loads, or each time it prints.
enum TnzoLinkLoadMethod { lmOnLoad, lmOnPrint };

class TnzoDataProtocol {
 public:
  virtual ~TnzoDataProtocol() = default;
  // The scheme this protocol serves (before the colon), letter case ignored.
  virtual htString Scheme() const = 0;
  // Writes the content the link names into Stream; false when there is none.
  virtual bool LoadStream(const htString& Link, TStream& Stream) = 0;
};

class TnzoDataProtocols {
 public:
  // Adds a protocol, replacing one of the same scheme.
  void Register(std::shared_ptr<TnzoDataProtocol> Protocol);
  void Unregister(const htString& Scheme);
  void Clear() { FProtocols.clear(); }
  // The protocol for the link's scheme, nullptr when the link has no scheme or none serves it.
  // (The engine asks its resource policy first whether the scheme is allowed at all.)
  TnzoDataProtocol* GetProtocol(const htString& Link) const;

 private:
  std::vector<std::shared_ptr<TnzoDataProtocol>> FProtocols;
};
TnzoDataProtocols& nzoDataProtocols();

// A report object's data link.
class TnzoDataLink {
 public:
  htString Link;  // a name with a scheme, or an expression between the report's delimiters
  TnzoLinkLoadMethod LoadMethod = lmOnLoad;

  void Assign(const TnzoDataLink& V) {
    Link = V.Link;
    LoadMethod = V.LoadMethod;
  }
  bool IsEmpty() const;
  bool IsStored() const { return !IsEmpty(); }
  // BeforePrint saves the link's state, AfterPrint restores it.
  void SaveState();
  void RestoreState();

  // The link text when it is followed with that method, else empty.
  static htString GetLink(const TnzoDataLink* Link, TnzoLinkLoadMethod Method);
  // Whether the link is an expression ("[...]") rather than a name.
  static bool IsExpressionLink(const TnzoDataLink* Link);

 private:
  htString FSavedLink;
  TnzoLinkLoadMethod FSavedMethod = lmOnLoad;
};

}  // namespace pagivo
