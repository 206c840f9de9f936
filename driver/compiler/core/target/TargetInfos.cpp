/*
 * Turns a family number into a target object built in the caller's arena, and runs
 * InitCompareTable on it before returning, so callers need not do so.
 */
#include "TargetInfos.h"

#include "SCArdo4Info.h"
#include "support/Arena.h"

namespace sc {

SCTargetInfo* CreateTargetInfo(Arena& arena, uint32_t family) {
    SCTargetInfo* target = nullptr;
    switch (family) {
    case 1: target = arena.New<SCDurnokInfo>(); break;
    case 2: target = arena.New<SCKilmaroInfo>(); break;
    case 3: target = arena.New<SCTorveshInfo>(); break;
    case 4: target = arena.New<SCLostramInfo>(); break;
    case 5: target = arena.New<SCPravelInfo>(); break;
    case 6: target = arena.New<SCArdo31Info>(); break;
    case 7: target = arena.New<SCArdo4Info>(); break;
    // Leaves before the InitCompareTable call, which would otherwise run on null.
    default: return nullptr;
    }
    target->InitCompareTable();
    return target;
}

} // namespace sc
