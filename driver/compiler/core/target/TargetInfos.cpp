#include "TargetInfos.h"

#include "ir/SCTargetInfo.h"
#include "support/Arena.h"

namespace sc {

SCTargetInfo* CreateTargetInfo(Arena& arena, uint32_t family) {
    if (family < 1 || family > 7) return nullptr;
    return arena.New<SCTargetInfo>(static_cast<int>(family));
}

} // namespace sc
