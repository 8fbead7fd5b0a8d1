// The picture store of prepared pages: pictures kept by index, so that stored pages refer to
// a picture instead of holding a copy of it, and prepared forms of them by kind.
#pragma once

#include <memory>
#include <vector>

#include "platform/canvas.h"

namespace pagivo {

// The kinds of picture the store can prepare from a stored one; the first is the original.
enum TnzoCachedGraphicType { cgtOriginal, cgtPreview, cgtPrint, cgtExport };

class InzoCachedGraphic {
 public:
  virtual ~InzoCachedGraphic() = default;
  virtual TGraphic* Graphic() = 0;
  virtual TnzoCachedGraphicType CacheType() const = 0;
};

class InzoPictureCache {
 public:
  virtual ~InzoPictureCache() = default;
  // Adds a picture and returns its index (0, 1, ...).
  virtual int AddGraphic(std::shared_ptr<TGraphic> Graphic) = 0;
  // The picture stored under index, nullptr when none.
  virtual std::shared_ptr<TGraphic> GetGraphic(int Index) = 0;
  // Whether the store offers prepared pictures by kind.
  virtual bool HasCachedGraphics() const = 0;
  // The prepared picture of that kind for index, nullptr when none.
  virtual InzoCachedGraphic* GetCachedGraphic(TnzoCachedGraphicType Type, int Index) = 0;
};

// A picture store in memory; it offers no prepared kinds (callers use GetGraphic).
class TnzoPictureStore : public InzoPictureCache {
 public:
  int AddGraphic(std::shared_ptr<TGraphic> Graphic) override;
  std::shared_ptr<TGraphic> GetGraphic(int Index) override;
  bool HasCachedGraphics() const override { return false; }
  InzoCachedGraphic* GetCachedGraphic(TnzoCachedGraphicType Type, int Index) override {
    return nullptr;
  }
  int Count() const { return static_cast<int>(FGraphics.size()); }

 private:
  std::vector<std::shared_ptr<TGraphic>> FGraphics;
};

}  // namespace pagivo
