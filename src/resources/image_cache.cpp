/*
 * Both caches sit on the sorted owning list of ThtCache, so replacing, deleting or clearing an
 * entry frees its object and ends the life of pointers handed out for it. Lookups turn a key into
 * an index that may shift with the next insertion or deletion. In the image cache, changes made
 * through AddObject, Clear and ClearUnused end in the listener call.
 */
#include "resources/image_cache.h"

namespace pagivo {

// ---- style-sheet cache ---------------------------------------------------------------------

TMemoryStream* ThtCSSCache::AddStream(const htString& S, TStream& AStream) {
  auto Obj = std::make_unique<ThtCSSObject>();
  AStream.SetPosition(0);
  Obj->CSSStream.CopyFrom(AStream, 0);
  Obj->CSSStream.SetPosition(0);
  TMemoryStream* Result = &Obj->CSSStream;
  int I;
  // The bytes are already copied, so freeing the old entry here cannot disturb them.
  if (FList.Find(S, I)) FList.Delete(I);
  FList.AddObject(S, Obj.release());
  return Result;
}

TMemoryStream* ThtCSSCache::GetStream(int I) const {
  if (I < 0 || I >= FList.Count()) return nullptr;
  auto* Obj = dynamic_cast<ThtCSSObject*>(FList.Objects(I));
  return Obj ? &Obj->CSSStream : nullptr;
}

// ---- image cache ---------------------------------------------------------------------------

int TnzoHtImageCache::AddObject(const htString& S, TnzoHtImage* AObject) {
  if (!AObject) return -1;
  int I;
  if (FList.Find(S, I)) {
    if (FList.Objects(I) != AObject) FList.SetObject(I, AObject);  // frees the old image
  } else {
    I = FList.AddObject(S, AObject);
  }
  Changed();
  return I;
}

int TnzoHtImageCache::AddNullCachedObject(const htString& S, int CachedIndex) {
  auto* Img = new TnzoCachedGraphicImage(nullptr, cgtOriginal);
  Img->SetIndex(CachedIndex);
  return AddObject(S, Img);
}

TnzoHtImage* TnzoHtImageCache::GetImage(int I) const {
  if (I < 0 || I >= FList.Count()) return nullptr;
  return dynamic_cast<TnzoHtImage*>(FList.Objects(I));
}

TnzoHtImage* TnzoHtImageCache::Find(const htString& S) const {
  int I;
  return FList.Find(S, I) ? GetImage(I) : nullptr;
}

void TnzoHtImageCache::Clear() {
  ThtCache::Clear();
  Changed();
}

void TnzoHtImageCache::ClearUnused() {
  bool Removed = false;
  // Walking backwards means a deletion shifts just the entries already visited.
  for (int I = FList.Count() - 1; I >= 0; --I) {
    TnzoHtImage* Img = GetImage(I);
    if (Img && Img->IsUsed()) {
      // Resetting the count makes the image earn its place again before the next call.
      Img->ClearRef();
    } else {
      FList.Delete(I);
      Removed = true;
    }
  }
  if (Removed) Changed();
}

bool TnzoHtImageCache::IsNeedExternalCacheUpdate(TnzoCachedGraphicType CacheType) const {
  for (int I = 0; I < FList.Count(); ++I)
    if (auto* C = dynamic_cast<TnzoCachedGraphicImage*>(FList.Objects(I)))
      if (C->CacheType() != CacheType) return true;
  return false;
}

}  // namespace pagivo
