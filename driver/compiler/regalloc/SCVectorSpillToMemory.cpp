// Vector values that fit in no register wait in the lane's scratch memory:
// a store after the definition, a load in front of each reader. Each value
// takes a slot of its own in a spill area placed after the scratch arrays,
// so the per-lane scratch size the program's record gives covers them.
#include "SCRegisterAllocator.h"

#include "IRContext.h"
#include "ObjectDescriptor.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCOperand.h"
#include "SCScratchSetup.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpBufferLoad = 10, kOpBufferStore = 39, kOpScratchLoad = 243, kOpScratchStore = 259;
constexpr uint32_t kOpUndefined = 325, kOpScalarMove = 447;
// The immediate offset field of both access forms.
constexpr uint32_t kLastImmediateOffset = 4095;

struct Candidate {
    SCInst* def = nullptr;
    SCOperand* value = nullptr;
    uint32_t first = 0;
    uint32_t last = 0;
};

void MarkAllocatorCode(MachineSession& compiler, SCInst* inst) {
    CreateInstRegAllocData(compiler, inst, true, true)->flags |= SCInstRegAllocData::kMadeByAllocator;
}

} // namespace

SCInst* SCRegisterAllocator::MakeSpillAccess(const SCScratchSetup& setup, bool store, uint32_t byteOffset) {
    const bool scratchForm = UsesScratchInstructions(ir::Target(*compiler));
    SCInst* inst = SCInst::Create(*compiler, scratchForm ? (store ? kOpScratchStore : kOpScratchLoad)
                                                         : (store ? kOpBufferStore : kOpBufferLoad));
    // No vector address: the slot is the immediate offset alone.
    inst->SetSrcImmed(0, 0);
    inst->SetSrcOperand(1, setup.offset->GetDst(0));
    if (scratchForm) {
        static_cast<SCInstFlatBase*>(inst)->offset = static_cast<int32_t>(byteOffset);
    } else {
        auto* buffer = static_cast<SCInstMemBuf*>(inst);
        buffer->offen = 0;
        buffer->idxen = 0;
        buffer->scratchAccess = 1;
        buffer->offset = byteOffset;
        inst->SetSrcOperand(store ? 3 : 2, setup.resource->GetDst(0));
    }
    return inst;
}

// Older generations: the entry's scratch resource and wave offset. Newest:
// no resource, and a zero scalar base, so each slot is its immediate offset
// in the lane's scratch memory.
SCScratchSetup SCRegisterAllocator::SpillScratchSetup(SCBlock* entry) {
    if (UsesScratchInstructions(ir::Target(*compiler))) {
        if (spillZeroOffset == nullptr) {
            spillZeroOffset = SCInst::Create(*compiler, kOpScalarMove);
            spillZeroOffset->SetDstOperand(0, NewTemp(kScalarClass, 4));
            spillZeroOffset->SetSrcImmed(0, 0);
            MarkAllocatorCode(*compiler, spillZeroOffset);
            entry->InsertAfterHeaderPseudos(spillZeroOffset);
        }
        SCScratchSetup setup;
        setup.offset = spillZeroOffset;
        return setup;
    }
    const bool existed = FindScratchSetup(entry).offset != nullptr;
    const SCScratchSetup setup = GetScratchSetup(*compiler, entry);
    if (!existed) {
        MarkAllocatorCode(*compiler, setup.offset);
        MarkAllocatorCode(*compiler, setup.resource);
        cfg->scratchOffsetSetup = setup.offset;
    }
    return setup;
}

bool SCRegisterAllocator::SpillVectorsToMemory(uint32_t count) {
    SCBlock* entry = currentFunctionInfo->entry;
    // A subroutine's slots would need a frame of its own on a call stack.
    if (entry == nullptr || entry != cfg->MainFuncEntry()) return false;
    const uint32_t base = spillArea != nullptr ? static_cast<uint32_t>(spillArea->GetOffsetFromRoot())
                                               : static_cast<uint32_t>((cfg->ScratchSize() + 3) / 4 * 4);
    const uint32_t used = spillSlots * 4;
    if (base + used > kLastImmediateOffset) return false;
    count = std::min(count, (kLastImmediateOffset + 1 - base - used) / 4);

    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[kVectorClass];
    std::unordered_map<const SCOperand*, Candidate> values;
    uint32_t position = 0;
    for (uint32_t bi = order.Size(); bi-- > 0;)
        for (SCInst* inst = order[bi]->FirstInst(); inst != nullptr; inst = inst->NextInBlock(), ++position) {
            if (!inst->IsLinked()) continue;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                auto found = values.find(inst->GetSrcOperand(s));
                if (found != values.end()) found->second.last = position;
            }
            const SCInstRegAllocData* data = InstData(inst);
            const uint32_t op = inst->opcode;
            if (inst->IsBranch() || inst->IsFixedOrderOpcode() || op == kOpUndefined || op == 316 || op == 317 ||
                op == 322 || (data != nullptr && (data->flags & SCInstRegAllocData::kMadeByAllocator)))
                continue;
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                SCOperand* value = inst->GetDst(d);
                if (value == nullptr || value->kind != OPERAND_VECTOR_TEMP || value->GetDwordCount() != 1) continue;
                values[value] = Candidate{inst, value, position, position};
            }
        }
    std::vector<Candidate*> chosen;
    for (auto& entry : values)
        if (entry.second.last > entry.second.first + 2) chosen.push_back(&entry.second);
    // The longest lives free a register over the most instructions; ties
    // in program order, so a compile spills the same values every time.
    std::sort(chosen.begin(), chosen.end(), [](const Candidate* a, const Candidate* b) {
        const uint32_t la = a->last - a->first, lb = b->last - b->first;
        return la != lb ? la > lb : a->first < b->first;
    });
    if (chosen.size() > count) chosen.resize(count);
    if (chosen.empty()) return false;

    const SCScratchSetup setup = SpillScratchSetup(entry);
    if (spillArea == nullptr) spillArea = cfg->NewScratchObjectDescriptor(0, 1);

    std::unordered_map<const SCOperand*, uint32_t> slots;
    std::unordered_map<const SCInst*, bool> stores;
    for (Candidate* c : chosen) {
        const uint32_t byte = base + spillSlots * 4;
        SCInst* store = MakeSpillAccess(setup, true, byte);
        store->SetSrcOperandSub(2, c->value, 0, 4, *compiler, 0);
        MarkAllocatorCode(*compiler, store);
        // A phi's value is stored once every phi of its block has run.
        if (c->def->IsPhi())
            c->def->block->InsertAfterPhis(store);
        else
            SCBlock::InsertAfter(c->def->block, c->def, store);
        slots[c->value] = byte;
        stores[store] = true;
        ++spillSlots;
    }
    cfg->ResizeLastScratch(spillSlots);

    for (uint32_t bi = order.Size(); bi-- > 0;)
        for (SCInst* inst = order[bi]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            // A spill store reads the value itself, right after its
            // definition.
            if (!inst->IsLinked() || stores.count(inst) != 0) continue;
            SCInst* load = nullptr;
            uint32_t loaded = 0;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                auto slot = slots.find(inst->GetSrcOperand(s));
                if (slot == slots.end()) continue;
                // A phi reads at the end of the predecessor its source
                // stands for: the load goes there.
                if (inst->IsPhi()) {
                    SCInst* edgeLoad = MakeSpillAccess(setup, false, slot->second);
                    edgeLoad->SetDstOperand(0, NewTemp(kVectorClass, 4));
                    MarkAllocatorCode(*compiler, edgeLoad);
                    inst->block->Predecessor(s)->InsertBeforeTrailingBranches(edgeLoad);
                    inst->SetSrcOperandSub(s, edgeLoad->GetDst(0), static_cast<int32_t>(inst->SrcSubLoc(s)),
                                           inst->SrcSlotSize(s), *compiler, inst->GetSrcExtend(s));
                    continue;
                }
                // One load serves every slot of the reader that reads the
                // value.
                if (load == nullptr || loaded != slot->second) {
                    load = MakeSpillAccess(setup, false, slot->second);
                    loaded = slot->second;
                    load->SetDstOperand(0, NewTemp(kVectorClass, 4));
                    MarkAllocatorCode(*compiler, load);
                    SCBlock::InsertBefore(order[bi], inst, load);
                }
                inst->SetSrcOperandSub(s, load->GetDst(0), static_cast<int32_t>(inst->SrcSubLoc(s)),
                                       inst->SrcSlotSize(s), *compiler, inst->GetSrcExtend(s));
            }
        }
    InsertedAllocatorCode(-1);
    return true;
}

// The restarts come first: the compile's lower-pressure forms may fit
// without the memory traffic.
bool SCRegisterAllocator::VectorRestartsSpent() const {
    const CompileControl* control = compiler->Control();
    if (control == nullptr) return true;
    const uint32_t modes = control->modeFlags;
    const bool motionLeft =
        ir::CurrentStage(*compiler) == 1 && compiler->FrontEndMotionFigure() > 20 && !(modes & kRestartFlagMotion);
    return !motionLeft && (modes & kRestartFlagLowPressure);
}

// The driver loads the wave's scratch offset and the scratch resource into
// the registers the allocation gave their entry definitions.
void SCRegisterAllocator::NoteScratchOffsetRegister() {
    SCBlock* entry = cfg->MainFuncEntry();
    SCShaderInfo* info = ir::ShaderInfo(*compiler);
    if (entry == nullptr || info == nullptr || UsesScratchInstructions(ir::Target(*compiler))) return;
    const SCScratchSetup setup = FindScratchSetup(entry);
    const auto reg = [](const SCInst* def) -> int16_t {
        return def != nullptr && def->GetDst(0)->kind == OPERAND_SCALAR_REG
                   ? static_cast<int16_t>(def->GetDst(0)->number)
                   : int16_t{-1};
    };
    if (setup.offset == nullptr) return;
    info->scratchWaveOffsetReg = reg(setup.offset);
    info->secondReg = reg(setup.resource);
}

} // namespace sc
