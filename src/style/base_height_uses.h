// A count of the conversions whose result depends on the base height a layout was given
// (percentages of a height). The viewer engine compares the count before and after a layout:
// when it did not move, the layout is the same at any base height and can be reused for
// another one.
#pragma once

#include <cstdint>

namespace pagivo {

inline thread_local uint64_t GBaseHeightUses = 0;

// Called wherever a length is taken as a part of the base height.
inline void NoteBaseHeightUse() { ++GBaseHeightUses; }

}  // namespace pagivo
