// The late stage's scalar memory visit: where the generation needs it and
// the option asks for it, a scalar buffer access reads its descriptor with
// bits 16-29 of the second dword cleared.
#include "SCExpanderLate.h"

#include "IRContext.h"
#include "SCCFG.h"
#include "SCInstScalarMem.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kScalarLoad = 371, kScalarStore = 372;
constexpr uint32_t kRangeCheckOption = 125;

} // namespace

void SCExpanderLate::VisitScalarMem(SCInstScalarMem& inst) {
    if (inst.opcode != kScalarLoad && inst.opcode != kScalarStore) return;
    if (!target->NeedsScalarMemRangeFix() || !ir::TestOption(*compiler, kRangeCheckOption)) return;
    ir::CurrentCFG(*compiler)->EmitSourceFieldFixup(&inst, 0, 1, 16, 0x3fff0000u, 0, nullptr);
    changed = 1;
}

} // namespace sc
