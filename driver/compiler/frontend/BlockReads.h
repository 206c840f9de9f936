#pragma once

#include "CFG.h"
#include "IRInst.h"
#include "IROpcodes.h"

#include <cstdint>

namespace sc {

// Calls `f(home, at, phi)` for each source of `block` defined in a block:
// `home` is the defining block, `at` the block its reader stands at, the
// block itself, or for a phi `wayOf(i)` of its way in `i` (null when none).
// The walk stops when `f` answers false.
//
//     ForEachRead(block, [&](uint32_t way) { return WayIn(block, way); },
//                 [&](const Block* home, const Block* at, bool phi) { ...; return true; });
template <typename WayOf, typename F> void ForEachRead(const Block* block, WayOf wayOf, F f) {
    for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        const bool phi = inst->Opcode() == IrPhi;
        for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
            const IRInst* def = inst->GetOperandDef(i);
            if (!def || !def->GetBlock()) continue;
            if (!f(def->GetBlock(), phi ? wayOf(static_cast<uint32_t>(i - 1)) : block, phi)) return;
        }
    }
}

} // namespace sc
