/*
 * Turns the engine's style sheet and image caches into byte blocks and back, and moves images
 * between the image cache and the host's picture store. The readers gather a whole block in local
 * entries and change the cache only after the last entry has parsed. Images kept in the store go
 * by index: FillPictureCache assigns the indexes, WriteIndexesToStream saves them,
 * ReadIndexesFromStream makes placeholders from them, and FillFromPictureCache then gives the
 * placeholders their pictures, so these calls depend on that order.
 */
#include "report/stored_caches.h"

#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "host/picture_formats.h"
#include "host/stream_helpers.h"

namespace pagivo {

namespace {

// Reads a stored block from the stream's position to its end and refuses anything that would
// reach past that end. Every read answers false instead of raising.
class TBlockReader {
 public:
  explicit TBlockReader(TStream& S) : FStream(S) {}

  // Worked out anew at each call, so every check counts what earlier reads have used up.
  int64_t Left() { return FStream.Size() - FStream.Position(); }

  // Shifts the bytes into place, so the result does not depend on the machine's byte order: FE FF
  // FF FF gives -2.
  bool Int32(int32_t& V) {
    uint8_t b[4];
    if (Left() < 4 || FStream.Read(b, 4) != 4) return false;
    V = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                             uint32_t(b[3]) << 24);
    return true;
  }

  bool Int64(int64_t& V) {
    uint8_t b[8];
    if (Left() < 8 || FStream.Read(b, 8) != 8) return false;
    uint64_t u = 0;
    // Goes from the last byte to the first, since the last one holds the highest bits.
    for (int k = 7; k >= 0; --k) u = u << 8 | b[k];
    V = static_cast<int64_t>(u);
    return true;
  }

  // The length counts code units, so twice as many bytes are needed; the product is taken in 64
  // bits because a length of 0x40000000 would overflow 32. S changes only once all its bytes are
  // in.
  bool WideString(htString& S) {
    int32_t n;
    if (!Int32(n) || n < 0 || int64_t(n) * 2 > Left()) return false;
    std::string bytes;
    if (!Bytes(int64_t(n) * 2, bytes)) return false;
    S.assign(static_cast<size_t>(n), u'\0');
    // Without the uint8_t casts a signed char would spread its sign into the high byte: E9 00 has
    // to give 0x00E9.
    for (int32_t i = 0; i < n; ++i)
      S[i] = static_cast<htChar>(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return true;
  }

  // The limit is tested before the allocation, so a huge claimed size costs no memory. Zero bytes
  // succeed without a read.
  bool Bytes(int64_t N, std::string& Out) {
    if (N < 0 || N > Left()) return false;
    Out.assign(static_cast<size_t>(N), '\0');
    return N == 0 || FStream.Read(Out.data(), N) == N;
  }

  // A count of entries each at least MinEntry bytes long, which the rest must be able to hold.
  bool Count(int32_t& N, int64_t MinEntry) {
    // With MinEntry 12, a count of 1000 needs 12000 bytes left. This also bounds what callers
    // reserve from the count.
    return Int32(N) && N >= 0 && int64_t(N) * MinEntry <= Left();
  }

 private:
  TStream& FStream;
};

void WriteInt32(TStream& S, int32_t V) {
  uint8_t b[4];
  // Shifts an unsigned copy, so negative values keep their bit pattern: -1 is written as four FF
  // bytes.
  for (int k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(uint32_t(V) >> (8 * k));
  S.WriteBuffer(b, 4);
}

void WriteInt64(TStream& S, int64_t V) {
  uint8_t b[8];
  for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(uint64_t(V) >> (8 * k));
  S.WriteBuffer(b, 8);
}

struct TKeyBytes {
  htString Key;
  std::string Bytes;
};

// Entries of key, 8-byte size and that many bytes.
bool ReadSizedEntries(TStream& Stream, std::vector<TKeyBytes>& Entries) {
  TBlockReader R(Stream);
  int32_t N;
  // The smallest entry is an empty key, which is just its 4-byte length, and an 8-byte size of
  // zero.
  if (!R.Count(N, 4 + 8)) return false;
  Entries.reserve(static_cast<size_t>(N));
  for (int32_t i = 0; i < N; ++i) {
    TKeyBytes E;
    int64_t Size;
    // On failure the entries read so far stay in the vector, so callers must drop it when the
    // answer is false.
    if (!R.WideString(E.Key) || !R.Int64(Size) || !R.Bytes(Size, E.Bytes)) return false;
    Entries.push_back(std::move(E));
  }
  return true;
}

}  // namespace

// ---- style sheets ----------------------------------------------------------------------------

void WriteToStream(const ThtCSSCache& Cache, TStream& Stream) {
  WriteInt32(Stream, Cache.Count());
  for (int I = 0; I < Cache.Count(); ++I) {
    WriteWideStringToStream(Stream, Cache.Strings(I));
    TMemoryStream* S = Cache.GetStream(I);
    // A key without a stream is still written, with size 0, because the count in front already
    // includes it.
    const int64_t Size = S ? S->Size() : 0;
    WriteInt64(Stream, Size);
    if (Size > 0) Stream.WriteBuffer(S->Memory(), Size);
  }
}

bool ReadFromStream(ThtCSSCache& Cache, TStream& Stream) {
  std::vector<TKeyBytes> Entries;
  if (!ReadSizedEntries(Stream, Entries)) return false;
  Cache.Clear();
  for (TKeyBytes& E : Entries) {
    // This stream ends with the loop pass, so the cache has to copy its content rather than keep a
    // reference.
    TMemoryStream S(std::move(E.Bytes));
    Cache.AddStream(E.Key, S);
  }
  return true;
}

// ---- images ----------------------------------------------------------------------------------

bool IsStoredWithImages(TnzoHtImage* Image) {
  if (!Image || Image->IsInternal()) return false;
  // Picture-store images are left out here, as the index block carries them.
  if (dynamic_cast<TnzoCachedGraphicImage*>(Image)) return false;
  return Image->GetGraphic() != nullptr;
}

int WriteToStream(const TnzoHtImageCache& Cache, TStream& Stream) {
  // The number of usable pictures is known only after trying to save each one, so a zero holds the
  // count's place and is overwritten at the end. With five images of which two are skipped, it
  // becomes 3. The stream must therefore allow seeking back.
  const int64_t Start = Stream.Position();
  WriteInt32(Stream, 0);
  int Written = 0;
  for (int I = 0; I < Cache.Count(); ++I) {
    TnzoHtImage* Img = Cache.GetImage(I);
    if (!IsStoredWithImages(Img)) continue;
    // The picture is saved aside first, so one that writes nothing leaves no entry.
    TMemoryStream Picture;
    bool Saved = false;
    try {
      Saved = Img->SaveToStream(Picture);
    } catch (const Exception&) {
      Saved = false;
    }
    if (!Saved || Picture.Size() == 0) continue;
    WriteWideStringToStream(Stream, Cache.Strings(I));
    WriteInt64(Stream, Picture.Size());
    Stream.WriteBuffer(Picture.Memory(), Picture.Size());
    ++Written;
  }
  const int64_t End = Stream.Position();
  Stream.SetPosition(Start);
  WriteInt32(Stream, Written);
  // Goes back behind the last entry; otherwise the caller's next write would land on the first
  // one.
  Stream.SetPosition(End);
  return Written;
}

bool ReadFromStream(TnzoHtImageCache& Cache, TStream& Stream) {
  std::vector<TKeyBytes> Entries;
  if (!ReadSizedEntries(Stream, Entries)) return false;
  Cache.Clear();
  for (TKeyBytes& E : Entries) {
    if (E.Bytes.empty()) continue;
    // Each picture is decoded from its own bytes: the decoder cannot reach the next entry.
    TMemoryStream S(std::move(E.Bytes));
    std::unique_ptr<TnzoHtImage> Img;
    try {
      Img = LoadImageFromStream(&S, itrNone);
    } catch (const Exception&) {
      Img.reset();
    }
    if (Img) Cache.AddObject(E.Key, std::move(Img));
  }
  return true;
}

// ---- picture-store indexes -------------------------------------------------------------------

void WriteIndexesToStream(const TnzoHtImageCache& Cache, TStream& Stream) {
  WriteInt32(Stream, Cache.Count());
  for (int I = 0; I < Cache.Count(); ++I) {
    WriteWideStringToStream(Stream, Cache.Strings(I));
    TnzoHtImage* Img = Cache.GetImage(I);
    // Images without an index are written as well, keeping the entries in step with the count
    // already in front.
    WriteInt32(Stream, Img ? Img->Index() : -1);
  }
}

bool ReadIndexesFromStream(TnzoHtImageCache& Cache, TStream& Stream) {
  TBlockReader R(Stream);
  int32_t N;
  // The smallest entry is an empty key's 4-byte length plus the 4-byte index.
  if (!R.Count(N, 4 + 4)) return false;
  std::vector<std::pair<htString, int32_t>> Entries;
  Entries.reserve(static_cast<size_t>(N));
  for (int32_t i = 0; i < N; ++i) {
    htString Key;
    int32_t Index;
    if (!R.WideString(Key) || !R.Int32(Index)) return false;
    Entries.emplace_back(std::move(Key), Index);
  }
  Cache.Clear();
  for (auto& [Key, Index] : Entries)
    if (Index >= 0) Cache.AddNullCachedObject(Key, Index);
  return true;
}

// ---- picture store ---------------------------------------------------------------------------

void FillPictureCache(const TnzoHtImageCache& Cache, InzoPictureCache& PictureCache) {
  for (int I = 0; I < Cache.Count(); ++I) {
    TnzoHtImage* Img = Cache.GetImage(I);
    // Skipping images that already have an index keeps a second call from adding the same picture
    // to the store again.
    if (!Img || Img->Index() >= 0) continue;
    // The store keeps a picture of its own, made from the image's saved bytes, so that it
    // outlives the cache.
    std::shared_ptr<TGraphic> G;
    try {
      TMemoryStream Bytes;
      if (Img->SaveToStream(Bytes) && Bytes.Size() > 0)
        G = GetGraphicFormats().LoadFromBytes(Bytes.Bytes());
    } catch (const Exception&) {
      G.reset();
    }
    // An image that could not be saved or decoded keeps its negative index, so a later call tries
    // it again.
    if (!G) continue;
    Img->SetIndex(PictureCache.AddGraphic(std::move(G)));
  }
}

void FillFromPictureCache(const TnzoHtImageCache& Cache, TnzoCachedGraphicType CacheType,
                          InzoPictureCache& PictureCache) {
  for (int I = 0; I < Cache.Count(); ++I) {
    // The cast gives null for an empty slot and for other kinds of image, so both are passed over.
    auto* Img = dynamic_cast<TnzoCachedGraphicImage*>(Cache.GetImage(I));
    if (!Img || Img->Index() < 0) continue;
    // Stays null when the store offers no prepared pictures or has none for this index; both cases
    // then take the store's plain picture.
    InzoCachedGraphic* Prepared = nullptr;
    if (PictureCache.HasCachedGraphics())
      Prepared = PictureCache.GetCachedGraphic(CacheType, Img->Index());
    if (Prepared) {
      // Each branch sets one source and clears the other, so a picture left from an earlier call,
      // perhaps with another CacheType, does not linger.
      Img->SetCachedGraphic(Prepared);
      Img->SetGraphic(nullptr);
    } else {
      Img->SetCachedGraphic(nullptr);
      Img->SetGraphic(PictureCache.GetGraphic(Img->Index()));
    }
  }
}

}  // namespace pagivo
