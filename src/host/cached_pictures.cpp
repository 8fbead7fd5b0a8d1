/*
 * Keeps shared pictures in a list that only grows, so an index keeps naming the same picture, and
 * an index out of range gives nullptr.
 */
#include "host/cached_pictures.h"

namespace pagivo {

int TnzoPictureStore::AddGraphic(std::shared_ptr<TGraphic> graphic) {
  FGraphics.push_back(std::move(graphic));
  return static_cast<int>(FGraphics.size()) - 1;
}

std::shared_ptr<TGraphic> TnzoPictureStore::GetGraphic(int index) {
  if (index < 0 || index >= static_cast<int>(FGraphics.size())) return nullptr;
  return FGraphics[static_cast<size_t>(index)];
}

}  // namespace pagivo
