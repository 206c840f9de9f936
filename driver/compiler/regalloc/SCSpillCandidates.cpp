// The values the spill steps move out of a class's registers: one-dword
// temporaries of the class, the longest-lived first.
#include "SCRegisterAllocator.h"

#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"

#include <algorithm>
#include <unordered_map>

namespace sc {

namespace {

constexpr uint32_t kOpReadLane = 923, kOpUndefined = 325;

} // namespace

std::vector<SCSpillCandidate> SCRegisterAllocator::ChooseSpillValues(int cls, uint32_t count, bool throughPhis) {
    const uint32_t kind = TempKindOfClass(cls);
    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[cls];
    std::unordered_map<const SCOperand*, SCSpillCandidate> values;
    uint32_t position = 0;
    for (uint32_t bi = order.Size(); bi-- > 0;)
        for (SCInst* inst = order[bi]->FirstInst(); inst != nullptr; inst = inst->NextInBlock(), ++position) {
            if (!inst->IsLinked()) continue;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                auto found = values.find(inst->GetSrcOperand(s));
                if (found == values.end()) continue;
                // A phi reads at the end of another block: only spill code
                // that reloads there may take the value.
                if (inst->IsPhi() && !throughPhis) found->second.spillable = false;
                found->second.last = position;
            }
            const SCInstRegAllocData* data = InstData(inst);
            const uint32_t op = inst->opcode;
            // A phi's own value may wait in memory where spill code reloads
            // at the ends of predecessors: it is stored after the block's phis.
            if ((inst->IsPhi() && !throughPhis) || inst->IsBranch() || (inst->IsFixedOrderOpcode() && !inst->IsPhi()) ||
                op == kOpUndefined || op == kOpReadLane || op == 316 || op == 317 || op == 322 ||
                (data != nullptr && (data->flags & SCInstRegAllocData::kMadeByAllocator)))
                continue;
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                SCOperand* value = inst->GetDst(d);
                if (value == nullptr || value->kind != kind || value->GetDwordCount() != 1) continue;
                values[value] = SCSpillCandidate{inst, value, position, position, d, true};
            }
        }
    std::vector<SCSpillCandidate> chosen;
    for (const auto& entry : values)
        if (entry.second.spillable && entry.second.last > entry.second.first + 2) chosen.push_back(entry.second);
    // The longest lives free a register over the most instructions; ties
    // in program order, then by result place: the map above iterates in
    // address order, so two results of one instruction read last by one
    // instruction would otherwise come out in an order that varies by run.
    std::sort(chosen.begin(), chosen.end(), [](const SCSpillCandidate& a, const SCSpillCandidate& b) {
        const uint32_t la = a.last - a.first, lb = b.last - b.first;
        if (la != lb) return la > lb;
        return a.first != b.first ? a.first < b.first : a.place < b.place;
    });
    if (chosen.size() > count) chosen.resize(count);
    return chosen;
}

} // namespace sc
