// Vector values that fit in no register wait in the lane's scratch memory:
// a store after the definition, a load in front of each reader. Each value
// takes a slot in a spill area placed after the scratch arrays (values
// whose lives never meet share one), so the per-lane scratch size the
// program's record gives covers them. A
// value its definition makes from immediates alone is made again in front
// of each reader instead: no slot, no memory traffic, and the copy needs no
// register the load would not.
#include "SCRegisterAllocator.h"

#include "IRContext.h"
#include "ObjectDescriptor.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCInterfaceTable.h"
#include "SCOperand.h"
#include "SCScratchSetup.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpBufferLoad = 10, kOpBufferStore = 39, kOpScratchLoad = 243, kOpScratchStore = 259;
constexpr uint32_t kOpScalarMove = 447;
// Whether the definition makes its one value from immediates, labels and
// descriptors alone, with no effect beyond it: a copy in front of a reader
// gives the reader the same value.
bool MadeFromImmediates(const SCInst& def, uint32_t kind) {
    const uint32_t op = def.opcode;
    if (def.IsPhi() || def.IsBranch() || def.IsMemory() || def.IsDataShare() || def.IsExport() ||
        (def.flags & 4u) != 0 || (def.block != nullptr && (def.block->flags & 1u) != 0) || def.GetDstCount() != 1 ||
        op == 295 || op == 297 || op == 298 || op == 317 || def.GetDstKind(0) != kind)
        return false;
    for (uint32_t s = 0; s < def.SrcSlotCount(); ++s) {
        const uint32_t k = def.GetSrcKind(s);
        if (k != OPERAND_IMMEDIATE && k != OPERAND_BLOCK_LABEL && k != 28) return false;
    }
    return true;
}

// The immediate offset field of both access forms.
constexpr uint32_t kLastImmediateOffset = 4095;

void MarkAllocatorCode(Arena& records, MachineSession& compiler, SCInst* inst) {
    CreateInstRegAllocData(records, compiler, inst, true)->flags |= SCInstRegAllocData::kMadeByAllocator;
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
            MarkAllocatorCode(records, *compiler, spillZeroOffset);
            entry->InsertAfterHeaderPseudos(spillZeroOffset);
        }
        SCScratchSetup setup;
        setup.offset = spillZeroOffset;
        return setup;
    }
    const bool existed = FindScratchSetup(entry).offset != nullptr;
    const SCScratchSetup setup = PlacedMainScratchSetup();
    if (!existed) {
        MarkAllocatorCode(records, *compiler, setup.offset);
        MarkAllocatorCode(records, *compiler, setup.resource);
    }
    return setup;
}

// A set-up an earlier pass made (a call stack's, the scratch arrays') holds
// temporaries until the first reader here needs them where the hardware
// puts them.
SCScratchSetup SCRegisterAllocator::PlacedMainScratchSetup() {
    const SCScratchSetup setup = GetScratchSetup(*compiler, cfg->MainFuncEntry());
    if (setup.offset->GetDst(0)->kind != OPERAND_SCALAR_REG || setup.resource->GetDst(0)->kind != OPERAND_SCALAR_REG) {
        PlaceScratchEntryRegisters(setup);
        cfg->scratchOffsetSetup = setup.offset;
    }
    return setup;
}

// The first scalar register above every one the program names.
uint32_t SCRegisterAllocator::NamedScalarEnd() const {
    uint32_t end = 0;
    auto note = [&](const SCOperand* op, uint32_t bytes) {
        if (op != nullptr && op->kind == OPERAND_SCALAR_REG && op->number >= 0)
            end = std::max(end, static_cast<uint32_t>(op->number) + (bytes + 3) / 4);
    };
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDst(d) != nullptr) note(inst->GetDst(d), inst->GetDst(d)->size);
            for (uint32_t i = 0; i < inst->SrcSlotCount(); ++i)
                note(inst->GetSrcOperand(i), inst->SrcSlotSize(i) + inst->SrcSubLoc(i));
        }
    return end;
}

// The hardware writes the wave's scratch offset into the register after the
// user data and the stage's other system inputs, the last of the entry
// order, and the resource follows it at the next four-register boundary a
// buffer resource needs. Both are fixed registers: a temporary there would
// sit where the hardware writes, and an offset placed freely could land on
// user data the driver loaded.
void SCRegisterAllocator::PlaceScratchEntryRegisters(const SCScratchSetup& setup) {
    const SCInterfaceTable* table = compiler->InterfaceTable();
    // Without a user-data layout (programs built directly), the inputs end
    // at the highest register the program names.
    const SCScratchEntryRegisters at = ScratchEntryRegistersAfter(
        table != nullptr ? table->userRegCursor
                         : (mainFunctionInfo != nullptr ? mainFunctionInfo->fixedEnd[kScalarClass] : NamedScalarEnd()));
    setup.offset->SetDst(0, OPERAND_SCALAR_REG, static_cast<int32_t>(at.offset), kScratchOffsetBytes);
    setup.resource->SetDst(0, OPERAND_SCALAR_REG, static_cast<int32_t>(at.resource), kScratchResourceBytes);
    if (at.End() > budget.hwCount[kScalarClass]) ir::RaiseError(*compiler, kErrorOutOfRegisters);
    // Before the preparation its own walk notes them.
    if (mainFunctionInfo == nullptr) return;
    NoteFixedRegisters(setup.offset);
    NoteFixedRegisters(setup.resource);
}

namespace {

// The first `count` values of the list, with the phis that read them and
// the sources of the phis among them (as far as the list has them, and up
// to twice as many values): a phi and its sources spilled in one round may
// share a slot and leave the phi in memory.
std::vector<SCSpillCandidate> WithPhiPartners(std::vector<SCSpillCandidate> all, uint32_t count) {
    std::unordered_map<const SCOperand*, size_t> index;
    std::unordered_map<const SCOperand*, std::vector<size_t>> readers;
    for (size_t i = 0; i < all.size(); ++i) index[all[i].value] = i;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].def->IsPhi())
            for (uint32_t s = 0; s < all[i].def->SrcSlotCount(); ++s)
                readers[all[i].def->GetSrcOperand(s)].push_back(i);
    const size_t limit = std::min<size_t>(all.size(), size_t{count} * 2);
    std::vector<bool> taken(all.size(), false);
    std::vector<size_t> pending;
    for (size_t i = 0; i < std::min<size_t>(all.size(), count); ++i) {
        taken[i] = true;
        pending.push_back(i);
    }
    size_t total = pending.size();
    const auto take = [&](const SCOperand* value) {
        auto found = index.find(value);
        if (found == index.end() || taken[found->second] || total >= limit) return;
        taken[found->second] = true;
        pending.push_back(found->second);
        ++total;
    };
    while (!pending.empty()) {
        const size_t i = pending.back();
        pending.pop_back();
        if (all[i].def->IsPhi())
            for (uint32_t s = 0; s < all[i].def->SrcSlotCount(); ++s) take(all[i].def->GetSrcOperand(s));
        if (auto r = readers.find(all[i].value); r != readers.end())
            for (size_t phi : r->second) take(all[phi].value);
    }
    std::vector<SCSpillCandidate> chosen;
    for (size_t i = 0; i < all.size(); ++i)
        if (taken[i]) chosen.push_back(all[i]);
    return chosen;
}

} // namespace

bool SCRegisterAllocator::SpillVectorsToMemory(uint32_t count) {
    SCBlock* entry = currentFunctionInfo->entry;
    // A subroutine's slots would need a frame of its own on a call stack.
    if (entry == nullptr || entry != cfg->MainFuncEntry() || recursiveCalls) return false;
    std::vector<SCSpillCandidate> chosen = WithPhiPartners(ChooseSpillValues(kVectorClass, UINT32_MAX, true), count);
    std::unordered_map<const SCOperand*, SCInst*> remade;
    const auto stored = std::stable_partition(chosen.begin(), chosen.end(), [&](const SCSpillCandidate& c) {
        return MadeFromImmediates(*c.def, OPERAND_VECTOR_TEMP);
    });
    for (auto c = chosen.begin(); c != stored; ++c) remade[c->value] = c->def;
    chosen.erase(chosen.begin(), stored);
    uint32_t base = 0;
    if (!chosen.empty()) {
        // The area starts where the scratch layout places it (after the
        // arrays and any space the stage keeps free at the start).
        if (spillArea == nullptr) spillArea = cfg->NewScratchObjectDescriptor(0, 1);
        base = static_cast<uint32_t>(spillArea->GetOffsetFromRoot());
        const uint32_t used = spillSlots * 4;
        const uint32_t room = base + used > kLastImmediateOffset ? 0 : (kLastImmediateOffset + 1 - base - used) / 4;
        chosen.resize(std::min<size_t>(chosen.size(), room));
    }
    if (chosen.empty() && remade.empty()) return false;
    std::unordered_map<const SCOperand*, uint32_t> slots;
    std::unordered_set<const SCInst*> stores;
    SCScratchSetup setup;
    if (!chosen.empty()) setup = SpillScratchSetup(entry);
    // A spilled phi whose sources are all spilled may keep its value in
    // memory: its sources' stores meet at the join.
    std::vector<SCSpillJoin> joins;
    {
        std::unordered_map<const SCOperand*, size_t> spilled;
        for (size_t i = 0; i < chosen.size(); ++i) spilled[chosen[i].value] = i;
        for (size_t i = 0; i < chosen.size(); ++i) {
            const SCInst* phi = chosen[i].def;
            if (!phi->IsPhi() || phi->SrcSlotCount() != phi->block->PredecessorCount()) continue;
            SCSpillJoin join;
            join.phi = i;
            for (uint32_t s = 0; s < phi->SrcSlotCount() && join.phi == i; ++s) {
                auto found = spilled.find(phi->GetSrcOperand(s));
                if (found == spilled.end() || found->second == i || phi->SrcSubLoc(s) != 0)
                    join.phi = SIZE_MAX;
                else
                    join.sources.push_back(found->second);
            }
            if (join.phi == i) joins.push_back(std::move(join));
        }
    }
    uint32_t sharedSlots = 0;
    const std::vector<uint32_t> slotOf = ShareSpillSlots(chosen, joins, &sharedSlots);
    std::unordered_set<const SCInst*> memoryPhis;
    for (const SCSpillJoin& join : joins)
        if (join.joined) memoryPhis.insert(chosen[join.phi].def);
    for (size_t i = 0; i < chosen.size(); ++i) {
        const SCSpillCandidate& c = chosen[i];
        const uint32_t byte = base + (spillSlots + slotOf[i]) * 4;
        slots[c.value] = byte;
        // A phi kept in memory has its value in the slot already.
        if (memoryPhis.count(c.def) != 0) continue;
        SCInst* store = MakeSpillAccess(setup, true, byte);
        store->SetSrcOperandSub(2, c.value, 0, 4, *compiler, 0);
        MarkAllocatorCode(records, *compiler, store);
        // A phi's value is stored once every phi of its block has run.
        if (c.def->IsPhi())
            c.def->block->InsertAfterPhis(store);
        else
            SCBlock::InsertAfter(c.def->block, c.def, store);
        stores.insert(store);
    }
    spillSlots += sharedSlots;
    if (!chosen.empty()) cfg->ResizeLastScratch(spillSlots);

    ArenaVector<SCBlock*>& order = *currentFunctionInfo->blockOrder[kVectorClass];
    for (uint32_t bi = order.Size(); bi-- > 0;)
        for (SCInst* inst = order[bi]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            // A spill store reads the value itself, right after its
            // definition.
            if (!inst->IsLinked() || stores.count(inst) != 0 || memoryPhis.count(inst) != 0) continue;
            SCInst* load = nullptr;
            uint32_t loaded = 0;
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                if (auto again = remade.find(inst->GetSrcOperand(s)); again != remade.end()) {
                    // A phi's copy goes to the end of the predecessor its
                    // source stands for.
                    SCInst* copy = again->second->CloneWithOperands(ir::InstArena(*compiler), *compiler);
                    copy->SetDstOperand(0, NewTemp(kVectorClass, 4));
                    MarkAllocatorCode(records, *compiler, copy);
                    if (inst->IsPhi())
                        inst->block->Predecessor(s)->InsertBeforeTrailingBranches(copy);
                    else
                        SCBlock::InsertBefore(order[bi], inst, copy);
                    cfg->FindOrAddInstById(copy);
                    inst->SetSrcOperandSub(s, copy->GetDst(0), static_cast<int32_t>(inst->SrcSubLoc(s)),
                                           inst->SrcSlotSize(s), *compiler, inst->GetSrcExtend(s));
                    continue;
                }
                auto slot = slots.find(inst->GetSrcOperand(s));
                if (slot == slots.end()) continue;
                // A phi reads at the end of the predecessor its source
                // stands for: the load goes there.
                if (inst->IsPhi()) {
                    SCInst* edgeLoad = MakeSpillAccess(setup, false, slot->second);
                    edgeLoad->SetDstOperand(0, NewTemp(kVectorClass, 4));
                    MarkAllocatorCode(records, *compiler, edgeLoad);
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
                    MarkAllocatorCode(records, *compiler, load);
                    SCBlock::InsertBefore(order[bi], inst, load);
                }
                inst->SetSrcOperandSub(s, load->GetDst(0), static_cast<int32_t>(inst->SrcSubLoc(s)),
                                       inst->SrcSlotSize(s), *compiler, inst->GetSrcExtend(s));
            }
        }
    for (const SCInst* phi : memoryPhis) {
        auto* inst = const_cast<SCInst*>(phi);
        cfg->RemoveInstById(inst);
        inst->block->Unlink(inst);
        inst->flags |= SCInst::FlagRemoved;
    }
    // Every reader now has its own copy: the first definitions go, unless
    // something outside the function's blocks still reads them.
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr && !remade.empty(); b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) remade.erase(inst->GetSrcOperand(s));
    for (const auto& [value, def] : remade) {
        cfg->RemoveInstById(def);
        def->block->Unlink(def);
        def->flags |= SCInst::FlagRemoved;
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
