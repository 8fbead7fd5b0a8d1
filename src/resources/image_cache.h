// The keyed caches: images by name (or by the digest of a data URL) and the bytes of linked
// style sheets. Each is a sorted list (letter case ignored) that owns what it holds.
//
// The image cache counts the uses of each image in the current document, so that a new load
// keeps only what the latest document asked for (ClearUnused).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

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
  // What the decoded pictures of a document may hold together: four pictures of the largest
  // size one picture may have.
  static constexpr int64_t DefaultPixelBudget = int64_t(4) * 8192 * 8192;

  // Adds the image (the cache owns it; an entry of that key is replaced) and tells the
  // listener; returns its index. A null image is not added (-1), nor one that would take the
  // pictures held past PixelBudget: that one is freed, shows as broken, and the first such
  // picture since the cache was last cleared is named in one line on standard error.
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
  // The picture in Bytes as a new image sharing its pixels with every other image this cache
  // made of the same bytes while any of them lives: N copies of one picture decode once.
  // nullptr when Bytes hold no picture.
  std::unique_ptr<TnzoHtImage> SharedPicture(const std::string& Bytes, ThtImageTransparency Tr);
  // The same for the file of canonical key Key (CanonicalImageKey): a file already decoded
  // is not read again; else Read fills the bytes (false: no picture).
  std::unique_ptr<TnzoHtImage> SharedFilePicture(const htString& Key,
                                                 const std::function<bool(std::string&)>& Read,
                                                 ThtImageTransparency Tr);
  // The decoded pixels (width x height) of the pictures held; pictures shared by several
  // entries count once.
  int64_t UsedPixels() const { return FUsedPixels; }

  int64_t PixelBudget = DefaultPixelBudget;  // negative: no budget
  std::function<void()> OnCacheImageChanged;

 private:
  void Changed() {
    if (OnCacheImageChanged) OnCacheImageChanged();
  }
  void Forget(const ThtCachable* Obj);
  static const void* PixelsOf(const ThtCachable* Obj);  // the shared picture or Obj itself
  struct TCounted {
    int64_t Pixels = 0;
    int Entries = 0;
  };
  std::unordered_map<const void*, TCounted> FPixels;  // by PixelsOf
  // Decoded pictures by content ("md5:" and the digest of the bytes) and by file key.
  std::unordered_map<htString, std::weak_ptr<TnzoHtImage>> FDecoded;
  int64_t FUsedPixels = 0;
  bool FWarned = false;
};

}  // namespace pagivo
