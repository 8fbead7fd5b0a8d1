/*
 * Keeps copied style sheets and decoded pictures under sorted keys, and holds the pictures of a
 * document to a pixel budget. A picture comes from SharedPicture or SharedFilePicture, which hand
 * out wrappers around one decoded image, and then goes into AddObject, which takes ownership.
 * FPixels counts entries by underlying picture and feeds FUsedPixels, so AddObject and Forget must
 * stay in balance: one call of Forget for one entry that leaves. FDecoded holds weak pointers and
 * keeps no picture alive.
 */
#include "resources/image_cache.h"

#include <algorithm>
#include <cstdio>

#include "common/exceptions.h"
#include "common/strings.h"
#include "host/md5.h"

namespace pagivo {

// ---- style-sheet cache ---------------------------------------------------------------------

TMemoryStream* ThtCSSCache::AddStream(const htString& S, TStream& AStream) {
  auto Obj = std::make_unique<ThtCSSObject>();
  AStream.SetPosition(0);
  // The copy is finished before the old entry goes, so AStream may even be the stream of the entry
  // being replaced.
  Obj->CSSStream.CopyFrom(AStream, 0);
  Obj->CSSStream.SetPosition(0);
  TMemoryStream* Result = &Obj->CSSStream;
  int I;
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

const void* TnzoHtImageCache::PixelsOf(const ThtCachable* Obj) {
  if (auto* S = dynamic_cast<const TnzoHtSharedImage*>(Obj)) return S->Shared().get();
  return Obj;
}

void TnzoHtImageCache::Forget(const ThtCachable* Obj) {
  auto It = FPixels.find(PixelsOf(Obj));
  if (It == FPixels.end()) return;
  if (--It->second.Entries > 0) return;
  FUsedPixels -= It->second.Pixels;
  FPixels.erase(It);
}

int TnzoHtImageCache::AddObject(const htString& S, TnzoHtImage* AObject) {
  if (!AObject) return -1;
  int I;
  const bool Found = FList.Find(S, I);
  // Storing the same object again must stop here: SetObject would free the image it is about to
  // hold.
  if (Found && FList.Objects(I) == AObject) {
    Changed();
    return I;
  }
  const void* Pixels = PixelsOf(AObject);
  // A picture already held costs nothing more, so a further copy passes even when the budget is
  // full.
  const bool Counted = FPixels.count(Pixels) != 0;
  const int64_t W = std::max(0, AObject->GetImageWidth()), H = std::max(0, AObject->GetImageHeight());
  const int64_t Px = Counted ? 0 : W * H;
  int64_t Replaced = 0;
  if (Found) {
    auto It = FPixels.find(PixelsOf(FList.Objects(I)));
    // The old picture's pixels come free only if no other entry shares them. With a budget of 100,
    // 90 used, 30 replaced and 40 new, 90 - 30 + 40 = 100 still fits.
    if (It != FPixels.end() && It->second.Entries == 1 && It->first != Pixels) Replaced = It->second.Pixels;
  }
  if (PixelBudget >= 0 && Px > 0 && FUsedPixels - Replaced + Px > PixelBudget) {
    delete AObject;
    if (!FWarned) {
      FWarned = true;
      std::fprintf(stderr,
                   "pagivo: picture '%s' not shown: the document's pictures would hold more than %lld "
                   "decoded pixels\n",
                   HtToUtf8(S.size() > 200 ? S.substr(0, 200) + u"..." : S).c_str(),
                   static_cast<long long>(PixelBudget));
    }
    return -1;
  }
  // The new entry is counted before the old one is forgotten. When both share one picture its
  // count goes 1, 2, 1 and the record survives.
  TCounted& C = FPixels[Pixels];
  if (C.Entries++ == 0) {
    C.Pixels = W * H;
    FUsedPixels += C.Pixels;
  }
  if (Found) {
    Forget(FList.Objects(I));
    FList.SetObject(I, AObject);  // frees the old image
  } else {
    I = FList.AddObject(S, AObject);
  }
  Changed();
  return I;
}

std::unique_ptr<TnzoHtImage> TnzoHtImageCache::SharedPicture(const std::string& Bytes,
                                                             ThtImageTransparency Tr) {
  const htString Key = u"md5:" + nzMD5String(std::string_view(Bytes));
  if (auto P = FDecoded[Key].lock()) return std::make_unique<TnzoHtSharedImage>(std::move(P));
  TMemoryStream Stream(Bytes);
  std::shared_ptr<TnzoHtImage> P;
  try {
    P = LoadImageFromStream(&Stream, Tr);
  } catch (const Exception&) {
  }
  if (!P) {
    FDecoded.erase(Key);
    return nullptr;
  }
  // Now and then drop the keys of pictures no entry holds any more.
  if (FDecoded.size() > 64 && FDecoded.size() > 2 * FPixels.size())
    for (auto It = FDecoded.begin(); It != FDecoded.end();) It = It->second.expired() ? FDecoded.erase(It) : std::next(It);
  // The sweep may have dropped this key too, as its weak pointer was still empty; this line puts
  // it back.
  FDecoded[Key] = P;
  return std::make_unique<TnzoHtSharedImage>(std::move(P));
}

std::unique_ptr<TnzoHtImage> TnzoHtImageCache::SharedFilePicture(
    const htString& Key, const std::function<bool(std::string&)>& Read, ThtImageTransparency Tr) {
  if (auto P = FDecoded[Key].lock()) return std::make_unique<TnzoHtSharedImage>(std::move(P));
  std::string Bytes;
  if (!Read(Bytes)) {
    FDecoded.erase(Key);
    return nullptr;
  }
  auto Img = SharedPicture(Bytes, Tr);
  // File key and digest key now lead to the same picture, so two files with equal bytes share one
  // decoding.
  if (auto* S = dynamic_cast<TnzoHtSharedImage*>(Img.get())) FDecoded[Key] = S->Shared();
  return Img;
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
  FPixels.clear();
  FDecoded.clear();
  FUsedPixels = 0;
  FWarned = false;
  Changed();
}

void TnzoHtImageCache::ClearUnused() {
  bool Removed = false;
  // Backwards, so that a deletion does not shift entries yet to be visited; Forget comes first
  // because it needs the object alive.
  for (int I = FList.Count() - 1; I >= 0; --I) {
    TnzoHtImage* Img = GetImage(I);
    if (Img && Img->IsUsed()) {
      Img->ClearRef();
    } else {
      Forget(FList.Objects(I));
      FList.Delete(I);
      Removed = true;
    }
  }
  FWarned = false;
  if (Removed) Changed();
}

bool TnzoHtImageCache::IsNeedExternalCacheUpdate(TnzoCachedGraphicType CacheType) const {
  for (int I = 0; I < FList.Count(); ++I)
    if (auto* C = dynamic_cast<TnzoCachedGraphicImage*>(FList.Objects(I)))
      if (C->CacheType() != CacheType) return true;
  return false;
}

}  // namespace pagivo
