/*
 * Maps the compiler's stage number to a subclass object, adjusts its register strategy under one
 * option and registers it with the compiler before returning it.
 */
#include "IRContext.h"
#include "SCShaderInfoCS.h"
#include "SCShaderInfoDS.h"
#include "SCShaderInfoGS.h"
#include "SCShaderInfoHS.h"
#include "SCShaderInfoPS.h"

namespace sc {

SCShaderInfo* CreateShaderInfo(MachineSession& compiler, SCStageDescriptor& descriptor) {
    Arena& arena = ir::InstArena(compiler);
    SCShaderInfo* info = nullptr;
    switch (compiler.CurrentStage()) {
    case 0: info = arena.New<SCShaderInfoVS>(compiler, 0u, descriptor); break;
    case 1: info = arena.New<SCShaderInfoPS>(compiler, descriptor); break;
    case 2: info = arena.New<SCShaderInfoGS>(compiler, descriptor); break;
    case 4: info = arena.New<SCShaderInfoHS>(compiler, descriptor); break;
    case 5: info = arena.New<SCShaderInfoDS>(compiler, descriptor); break;
    // Stage 3 has no case above, so it becomes compute too.
    default: info = arena.New<SCShaderInfoCS>(compiler, descriptor); break;
    }
    if (ir::TestOption(compiler, 134)) {
        info->intent = 2;
        // A descriptor value of 0 selects 23 (binary 10111), which leaves MinVgprStrategyBit3
        // false.
        info->minVgprStrategy = descriptor.minVgprStrategy ? descriptor.minVgprStrategy : 23;
    }
    compiler.SetShaderInfo(info);
    return info;
}

} // namespace sc
