/*
 * Finds the protocol that serves a link by its scheme, and keeps a link's text and load method
 * with one saved copy of both. The protocols sit in one list shared by the whole process, with at
 * most one entry per scheme.
 */
#include "host/data_links.h"

#include "common/strings.h"
#include "text/url_utils.h"

namespace pagivo {

void TnzoDataProtocols::Register(std::shared_ptr<TnzoDataProtocol> protocol) {
  if (!protocol) return;
  // The old entry must go first: lookup returns the first match, so it would otherwise hide the
  // new one.
  Unregister(protocol->Scheme());
  FProtocols.push_back(std::move(protocol));
}

void TnzoDataProtocols::Unregister(const htString& scheme) {
  for (auto it = FProtocols.begin(); it != FProtocols.end(); ++it)
    if (htSameText((*it)->Scheme(), scheme)) {
      FProtocols.erase(it);
      return;
    }
}

TnzoDataProtocol* TnzoDataProtocols::GetProtocol(const htString& Link) const {
  htString scheme, specific;
  SplitScheme(htTrim(Link), scheme, specific);
  if (scheme.empty()) return nullptr;
  // The list keeps ownership, so the returned pointer may dangle once the protocol is replaced or
  // removed.
  for (const auto& p : FProtocols)
    if (htSameText(p->Scheme(), scheme)) return p.get();
  return nullptr;
}

TnzoDataProtocols& nzoDataProtocols() {
  static TnzoDataProtocols protocols;
  return protocols;
}

bool TnzoDataLink::IsEmpty() const { return htTrim(Link).empty(); }

void TnzoDataLink::SaveState() {
  // There is one slot, not a stack: a second save overwrites the first.
  FSavedLink = Link;
  FSavedMethod = LoadMethod;
}

void TnzoDataLink::RestoreState() {
  Link = FSavedLink;
  LoadMethod = FSavedMethod;
}

htString TnzoDataLink::GetLink(const TnzoDataLink* link, TnzoLinkLoadMethod method) {
  if (!link || link->IsEmpty() || link->LoadMethod != method) return htString();
  return htTrim(link->Link);
}

bool TnzoDataLink::IsExpressionLink(const TnzoDataLink* link) {
  if (!link) return false;
  const htString l = htTrim(link->Link);
  // The size test also keeps front() and back() off an empty text.
  return l.size() >= 2 && l.front() == '[' && l.back() == ']';
}

}  // namespace pagivo
