/*
 * Keeps shared pictures in the order they were added, so an index stays valid as more follow;
 * duplicates get separate indexes.
 */
#include "host/cached_pictures.h"

namespace pagivo {

int TnzoPictureStore::AddGraphic(std::shared_ptr<TGraphic> Graphic) {
  FGraphics.push_back(std::move(Graphic));
  return static_cast<int>(FGraphics.size()) - 1;
}

std::shared_ptr<TGraphic> TnzoPictureStore::GetGraphic(int Index) {
  if (Index < 0 || Index >= static_cast<int>(FGraphics.size())) return nullptr;
  return FGraphics[static_cast<size_t>(Index)];
}

}  // namespace pagivo
