// Clearing the pass-data pointers of the whole shader, so that no pass reads
// the scratch data another pass left behind.
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

namespace {

// With this option a stale pointer reads as a pattern a debugger recognises
// instead of a plausible null.
constexpr unsigned kPoisonPhaseData = 9;

} // namespace

void SCCFG::ResetPhaseData() {
    const uint64_t fill = ir::TestOption(*compiler, kPoisonPhaseData) ? 0xdeadbeefdeadbeefull : 0;
    void* const value = reinterpret_cast<void*>(static_cast<uintptr_t>(fill));
    for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock()) {
        b->passData = value;
        if (b->region != nullptr) b->region->passData = value;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            inst->passData = value;
            // Sources are some instruction's destination, or an immediate or
            // label the instruction owns: none is a pass's scratch.
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (SCOperand* dst = inst->GetDst(d)) dst->passData = value;
        }
    }
}

bool SCInst::OrderByFirstDstNumber(const SCInst* a, const SCInst* b) {
    return a->GetDst(0)->number < b->GetDst(0)->number;
}

} // namespace sc
