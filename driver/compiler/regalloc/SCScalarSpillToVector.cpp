// Scalar values that do not fit in the scalar file wait in lanes of vector
// registers: a lane write after the definition, a lane read in front of each
// reader. The vector class later packs the lane writes' registers lane by
// lane, so one vector register holds up to a wave's width of them.
#include "SCRegisterAllocator.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpReadLane = 923, kOpWriteLane = 996, kOpUndefined = 325;

struct Candidate {
    SCInst* def = nullptr;
    SCOperand* value = nullptr;
    uint32_t first = 0;
    uint32_t last = 0;
    bool spillable = true;
};

} // namespace

bool SCRegisterAllocator::SpillScalarsToLanes(uint32_t count) {
    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[kScalarClass];
    std::unordered_map<const SCOperand*, Candidate> values;
    uint32_t position = 0;
    for (uint32_t bi = order.Size(); bi-- > 0;)
        for (SCInst* inst = order[bi]->FirstInst(); inst != nullptr; inst = inst->NextInBlock(), ++position) {
            if (!inst->IsLinked()) continue;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                auto found = values.find(inst->GetSrcOperand(s));
                if (found == values.end()) continue;
                // A phi reads at the end of another block; a lane read
                // there is not built.
                if (inst->IsPhi()) found->second.spillable = false;
                found->second.last = position;
            }
            const SCInstRegAllocData* data = InstData(inst);
            const uint32_t op = inst->opcode;
            if (inst->IsPhi() || inst->IsBranch() || inst->IsFixedOrderOpcode() || op == kOpUndefined ||
                op == kOpReadLane || op == 316 || op == 317 || op == 322 ||
                (data != nullptr && (data->flags & SCInstRegAllocData::kMadeByAllocator)))
                continue;
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                SCOperand* value = inst->GetDst(d);
                if (value == nullptr || value->kind != OPERAND_SCALAR_TEMP || value->GetDwordCount() != 1) continue;
                values[value] = Candidate{inst, value, position, position, true};
            }
        }
    std::vector<Candidate*> chosen;
    for (auto& entry : values)
        if (entry.second.spillable && entry.second.last > entry.second.first + 2) chosen.push_back(&entry.second);
    // The longest lives free a register over the most instructions; ties
    // in program order, so a compile spills the same values every time.
    std::sort(chosen.begin(), chosen.end(), [](const Candidate* a, const Candidate* b) {
        const uint32_t la = a->last - a->first, lb = b->last - b->first;
        return la != lb ? la > lb : a->first < b->first;
    });
    if (chosen.size() > count) chosen.resize(count);
    if (chosen.empty()) return false;

    std::unordered_map<const SCOperand*, SCOperand*> homes;
    for (Candidate* c : chosen) {
        SCInst* write = SCInst::Create(*compiler, kOpWriteLane);
        write->SetDstOperand(0, NewTemp(kVectorClass, 4));
        write->SetSrcOperandSub(0, c->value, 0, 4, *compiler, 0);
        write->SetSrcImmed(1, 0);
        CreateInstRegAllocData(*compiler, write, true, true)->flags |= SCInstRegAllocData::kMadeByAllocator;
        SCBlock::InsertAfter(c->def->block, c->def, write);
        homes[c->value] = write->GetDst(0);
    }
    for (uint32_t bi = order.Size(); bi-- > 0;)
        for (SCInst* inst = order[bi]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (!inst->IsLinked() || inst->opcode == kOpWriteLane) continue;
            SCInst* read = nullptr;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                SCOperand* value = inst->GetSrcOperand(s);
                auto home = homes.find(value);
                if (home == homes.end()) continue;
                // One lane read serves every slot of the reader that reads
                // the value.
                if (read == nullptr || read->GetSrcOperand(0) != home->second) {
                    read = SCInst::Create(*compiler, kOpReadLane);
                    read->SetDstOperand(0, NewTemp(kScalarClass, 4));
                    read->SetSrcOperandSub(0, home->second, 0, 4, *compiler, 0);
                    read->SetSrcImmed(1, 0);
                    CreateInstRegAllocData(*compiler, read, true, true)->flags |= SCInstRegAllocData::kMadeByAllocator;
                    SCBlock::InsertBefore(order[bi], inst, read);
                }
                inst->SetSrcOperandSub(s, read->GetDst(0), static_cast<int32_t>(inst->SrcSubLoc(s)),
                                       inst->SrcSlotSize(s), *compiler, inst->GetSrcExtend(s));
            }
        }
    InsertedAllocatorCode(-1);
    return true;
}

} // namespace sc
