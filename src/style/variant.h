// The value of one style property slot: unassigned, an integer (lengths, colours, ordinals,
// markers), a real (font sizes in points) or text as the style sheet wrote it.
#pragma once

#include <cstdint>
#include <variant>

#include "common/types.h"

namespace pagivo {

using ThtVariant = std::variant<std::monostate, int32_t, double, htString>;

inline bool VarIsEmpty(const ThtVariant& v) { return v.index() == 0; }
inline bool VarIsInt(const ThtVariant& v) { return v.index() == 1; }
inline bool VarIsFloat(const ThtVariant& v) { return v.index() == 2; }
inline bool VarIsNumeric(const ThtVariant& v) { return v.index() == 1 || v.index() == 2; }
inline bool VarIsStr(const ThtVariant& v) { return v.index() == 3; }

// The integer held, 0 when the slot holds no integer.
inline int32_t VarInt(const ThtVariant& v) { return VarIsInt(v) ? std::get<1>(v) : 0; }
// The number held (integer or real), 0 otherwise.
inline double VarNumber(const ThtVariant& v) {
  return VarIsInt(v) ? std::get<1>(v) : VarIsFloat(v) ? std::get<2>(v) : 0.0;
}
// The text held, empty when the slot holds no text.
inline const htString& VarStr(const ThtVariant& v) {
  static const htString empty;
  return VarIsStr(v) ? std::get<3>(v) : empty;
}
inline bool VarIsStrEqual(const ThtVariant& v, const char16_t* s) { return VarIsStr(v) && std::get<3>(v) == s; }

inline ThtVariant VarFromColor(uint32_t c) { return ThtVariant(static_cast<int32_t>(c)); }
inline uint32_t VarToColor(const ThtVariant& v) { return static_cast<uint32_t>(VarInt(v)); }

}  // namespace pagivo
