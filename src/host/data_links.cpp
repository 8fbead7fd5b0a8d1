/*
 * Keeps one process-wide list of protocols, looked up by the scheme in a link, and answers
 * questions about a single link's text. Registering first drops the entry of the same scheme, so a
 * scheme has at most one protocol. Lookups hand out a plain pointer that the caller does not own.
 */
#include "host/data_links.h"

#include "common/strings.h"
#include "text/url_utils.h"

namespace pagivo {

void TnzoDataProtocols::Register(std::shared_ptr<TnzoDataProtocol> Protocol) {
  if (!Protocol) return;
  Unregister(Protocol->Scheme());
  FProtocols.push_back(std::move(Protocol));
}

void TnzoDataProtocols::Unregister(const htString& Scheme) {
  for (auto It = FProtocols.begin(); It != FProtocols.end(); ++It)
    if (htSameText((*It)->Scheme(), Scheme)) {
      // Returning at once matters, because erase invalidates the iterator that the loop would go
      // on to advance.
      FProtocols.erase(It);
      return;
    }
}

TnzoDataProtocol* TnzoDataProtocols::GetProtocol(const htString& Link) const {
  htString Scheme, Specific;
  SplitScheme(htTrim(Link), Scheme, Specific);
  if (Scheme.empty()) return nullptr;
  for (const auto& P : FProtocols)
    if (htSameText(P->Scheme(), Scheme)) return P.get();
  return nullptr;
}

TnzoDataProtocols& nzoDataProtocols() {
  static TnzoDataProtocols Protocols;
  return Protocols;
}

bool TnzoDataLink::IsEmpty() const { return htTrim(Link).empty(); }

void TnzoDataLink::SaveState() {
  FSavedLink = Link;
  FSavedMethod = LoadMethod;
}

void TnzoDataLink::RestoreState() {
  Link = FSavedLink;
  LoadMethod = FSavedMethod;
}

htString TnzoDataLink::GetLink(const TnzoDataLink* Link, TnzoLinkLoadMethod Method) {
  if (!Link || Link->IsEmpty() || Link->LoadMethod != Method) return htString();
  return htTrim(Link->Link);
}

bool TnzoDataLink::IsExpressionLink(const TnzoDataLink* Link) {
  if (!Link) return false;
  const htString L = htTrim(Link->Link);
  // The length test comes first, as front and back are undefined on an empty text.
  return L.size() >= 2 && L.front() == '[' && L.back() == ']';
}

}  // namespace pagivo
