#pragma once
// The target description of each compiler family (1 oldest ... 7 newest),
// a chain in which every generation inherits what it does not replace.
#include <cstdint>

namespace sc {

class Arena;
class SCTargetInfo;

// The description of `family` in the arena; null for a family outside 1-7.
SCTargetInfo* CreateTargetInfo(Arena& arena, uint32_t family);

} // namespace sc
