// Scalar values that do not fit in the scalar file wait in lanes of vector
// registers: a lane write after the definition, a lane read in front of each
// reader. The vector class later packs the lane writes' registers lane by
// lane, so one vector register holds up to a wave's width of them.
#include "SCRegisterAllocator.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"

#include <unordered_map>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpReadLane = 923, kOpWriteLane = 996;

} // namespace

bool SCRegisterAllocator::SpillScalarsToLanes(uint32_t count) {
    // The lanes' register would be shared by the nested runs of a recursive
    // body, past the saves around its calls.
    if (recursiveCalls) return false;
    const std::vector<SCSpillCandidate> chosen = ChooseSpillValues(kScalarClass, count, false);
    if (chosen.empty()) return false;

    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[kScalarClass];
    std::unordered_map<const SCOperand*, SCOperand*> homes;
    for (const SCSpillCandidate& c : chosen) {
        SCInst* write = SCInst::Create(*compiler, kOpWriteLane);
        write->SetDstOperand(0, NewTemp(kVectorClass, 4));
        write->SetSrcOperandSub(0, c.value, 0, 4, *compiler, 0);
        write->SetSrcImmed(1, 0);
        CreateInstRegAllocData(records, *compiler, write, true)->flags |= SCInstRegAllocData::kMadeByAllocator;
        SCBlock::InsertAfter(c.def->block, c.def, write);
        homes[c.value] = write->GetDst(0);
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
                    CreateInstRegAllocData(records, *compiler, read, true)->flags |=
                        SCInstRegAllocData::kMadeByAllocator;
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
