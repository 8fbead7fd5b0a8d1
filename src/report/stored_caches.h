// The stored forms of the engine's caches, as a report object keeps them in report templates
// and prepared pages, and the exchange of images with the host's picture store.
//
// All integers are little-endian; a wide string is a 32-bit signed count n followed by n
// UTF-16LE code units.
//
//   style sheets:  count (4), then per entry: key (wide string), size (8, signed), the bytes
//   image indexes: count (4), then per entry: key (wide string), picture-store index (4, signed,
//                  -1 when none)
//   images:        count (4), then per entry: key (wide string), size (8, signed), the picture
//                  in its own file format
//
// Reading checks every count, length and size against what is left of the block (in 64-bit
// arithmetic) before anything is allocated or taken into a cache. A block that does not hold
// up is ignored as a whole: the readers answer false and leave the cache as it was, so the
// document fetches its style sheets and images from their sources as if nothing was cached.
// Bytes after the last entry are ignored.
#pragma once

#include "common/streams.h"
#include "host/cached_pictures.h"
#include "resources/image_cache.h"

namespace pagivo {

// ---- style sheets ----------------------------------------------------------------------
// Every entry in the cache's sorted order.
void WriteToStream(const ThtCSSCache& Cache, TStream& Stream);
// Clears the cache and takes every entry of the block (each content copied into a stream the
// cache holds under its key); false (cache untouched) for a bad block.
bool ReadFromStream(ThtCSSCache& Cache, TStream& Stream);

// ---- images ------------------------------------------------------------------------------
// Whether an image goes into the images block: not a picture-store image, not decoded from
// a data URL (the text makes it again), and with a graphic.
bool IsStoredWithImages(TnzoHtImage* Image);
// The stored images in the cache's order; a picture that writes nothing is left out. Returns
// the number of entries written (the block's count).
int WriteToStream(const TnzoHtImageCache& Cache, TStream& Stream);
// Clears the cache and adds every picture of the block under its key. A picture that cannot
// be decoded gives no entry (its image is then fetched from its source); the next entry is
// read at its own place whatever the decoder consumed. False (cache untouched) for a bad
// block.
bool ReadFromStream(TnzoHtImageCache& Cache, TStream& Stream);

// ---- picture-store indexes ---------------------------------------------------------------
// Every image's key and picture-store index.
void WriteIndexesToStream(const TnzoHtImageCache& Cache, TStream& Stream);
// Clears the cache; every entry with an index (0 or more) becomes a placeholder picture-store
// image with that index and no picture yet. An entry without an index (-1) gives no
// placeholder: nothing could ever fill it, so its image is fetched from its source. False
// (cache untouched) for a bad block.
bool ReadIndexesFromStream(TnzoHtImageCache& Cache, TStream& Stream);

// ---- picture store -----------------------------------------------------------------------
// Every image without an index (below 0) that has a picture is added to the store and takes
// the index the store returns.
void FillPictureCache(const TnzoHtImageCache& Cache, InzoPictureCache& PictureCache);
// Every picture-store image with an index draws from the store: from its prepared picture of
// CacheType when the store offers prepared pictures (and has one), else from the store's
// picture for the index.
void FillFromPictureCache(const TnzoHtImageCache& Cache, TnzoCachedGraphicType CacheType,
                          InzoPictureCache& PictureCache);

}  // namespace pagivo
