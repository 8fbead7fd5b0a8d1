// The keyed caches: images by name (or by the digest of a data URL) and the bytes of linked
// style sheets. Each is a sorted list (letter case ignored) that owns what it holds.
//
// The image cache counts the uses of each image in the current document, so that a new load
// keeps only what the latest document asked for (ClearUnused).
#pragma once

#include <functional>
#include <memory>

#include "common/streams.h"
#include "common/string_list.h"
#include "common/types.h"
#include "host/cached_pictures.h"
#include "resources/images.h"

namespace pagivo {

// A sorted list (letter case ignored) of key -> object; it owns its objects.
class ThtCache {
 public:
  ThtCache() : FList(true, false, true) {}
  virtual ~ThtCache() = default;
  ThtCache(const ThtCache&) = delete;
  ThtCache& operator=(const ThtCache&) = delete;

  // Frees every object and empties the list.
  virtual void Clear() { FList.Clear(); }
  virtual void ClearUnused() { Clear(); }
  bool IsFound(const htString& S, int& Index) const { return FList.Find(S, Index); }
  int Count() const { return FList.Count(); }
  const htString& Strings(int I) const { return FList.Strings(I); }

 protected:
  TStringListT<ThtCachable> FList;
};

// One cached style sheet: a copy of its bytes.
class ThtCSSObject : public ThtCachable {
 public:
  TMemoryStream CSSStream;
};

class ThtCSSCache : public ThtCache {
 public:
  // Copies the whole of AStream (from its start) into a new entry under S (replacing an entry
  // of that name); returns the entry's stream, rewound.
  TMemoryStream* AddStream(const htString& S, TStream& AStream);
  // The entry's stream (owned by the cache); nullptr outside the list.
  TMemoryStream* GetStream(int I) const;
};

class TnzoHtImageCache : public ThtCache {
 public:
  // Adds the image (the cache owns it; an entry of that key is replaced) and tells the
  // listener; returns its index. A null image is not added (-1).
  int AddObject(const htString& S, TnzoHtImage* AObject);
  int AddObject(const htString& S, std::unique_ptr<TnzoHtImage> AObject) {
    return AddObject(S, AObject.release());
  }
  // Adds a picture-store placeholder (no picture yet) with that store index.
  int AddNullCachedObject(const htString& S, int CachedIndex);
  // The entry's image; nullptr outside the list.
  TnzoHtImage* GetImage(int I) const;
  // The image under key S, nullptr when none.
  TnzoHtImage* Find(const htString& S) const;
  // Frees every image and tells the listener.
  void Clear() override;
  // Used images lose their use count and stay; unused ones are freed (the listener is told
  // when any was).
  void ClearUnused() override;
  // Some picture-store image is of another kind than CacheType.
  bool IsNeedExternalCacheUpdate(TnzoCachedGraphicType CacheType) const;

  std::function<void()> OnCacheImageChanged;

 private:
  void Changed() {
    if (OnCacheImageChanged) OnCacheImageChanged();
  }
};

}  // namespace pagivo
