#include "SCOperandUseMap.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"

#include <cmath>

namespace sc {

SCOperandUseMap::SCOperandUseMap(MachineSession& compiler)
    : compiler_(&compiler),
      map_(16, std::hash<const SCOperand*>(), std::equal_to<const SCOperand*>(),
           ArenaAllocator<std::pair<const SCOperand* const, SCUseEntry>>(&ir::PassArena(compiler))) {
    map_.max_load_factor(1.0f);
}

bool SCOperandUseMap::Recorded(const SCOperand* op) { return op != nullptr && !SCOperand::IsNonRegisterKind(op->kind); }

void SCOperandUseMap::Build() {
    const uint32_t n = ir::InstIdBound(*compiler_);
    map_.reserve(static_cast<size_t>(std::ceil(n / map_.max_load_factor())));
    SCCFG* cfg = ir::CurrentCFG(*compiler_);
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock())
            if ((i->flags & SCInst::FlagRemoved) == 0) AddInstUses(i);
}

void SCOperandUseMap::AddInstUses(SCInst* inst) {
    for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) AddUse(inst->GetSrcOperand(i), inst, i);
}

void SCOperandUseMap::AddUse(const SCOperand* op, SCInst* inst, uint32_t slot) {
    if (Recorded(op)) map_.emplace(op, SCUseEntry{inst, slot});
}

void SCOperandUseMap::RemoveUse(const SCOperand* op, const SCUseEntry& entry) {
    if (!Recorded(op)) return;
    auto range = map_.equal_range(op);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == entry) {
            map_.erase(it);
            return;
        }
    }
}

void SCOperandUseMap::RemoveInstUses(SCInst* inst) {
    for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i) RemoveUse(inst->GetSrcOperand(i), SCUseEntry{inst, i});
}

bool SCOperandUseMap::AnyDstHasUses(const SCInst* inst) const {
    for (uint32_t i = 0; i < inst->GetDstCount(); ++i) {
        const SCOperand* d = inst->GetDst(i);
        if (d != nullptr && map_.find(d) != map_.end()) return true;
    }
    return false;
}

void SCOperandUseMap::CopyUsesOf(const SCOperand* op, SCUseList& list) const {
    list.clear();
    auto range = map_.equal_range(op);
    for (auto it = range.first; it != range.second; ++it) list.push_back(it->second);
}

// Equal keys are neighbours in the map's order: walking on from the first
// stops at the limit, where the whole range would be measured first.
bool SCOperandUseMap::HasMoreUsesThan(const SCOperand* op, uint32_t limit) const {
    uint32_t count = 0;
    for (auto it = map_.find(op); it != map_.end() && it->first == op; ++it)
        if (++count > limit) return true;
    return false;
}

bool SCOperandUseMap::CountUsesInRange(const SCOperand* op, int start, int size, uint32_t limit) const {
    const int end = static_cast<uint16_t>(start + size);
    uint32_t count = 0;
    for (auto it = map_.find(op); it != map_.end() && it->first == op; ++it) {
        const int s = it->second.inst->SrcSubLoc(it->second.slot);
        const int z = it->second.inst->SrcSlotSize(it->second.slot);
        const bool overlaps =
            (s >= start && s < end) || (s + z > start && s + z <= end) || (s <= start && end <= s + z);
        if (overlaps && ++count > limit) return true;
    }
    return false;
}

} // namespace sc
