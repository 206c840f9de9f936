#include "SCRegisterAllocator.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCClassOperands.h"
#include "SCCopyGroupMap.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"
#include "support/BitVector.h"
#include "support/HugePages.h"

#include <cstdio>
#include <cstdlib>

namespace sc {

SCRegisterAllocator::SCRegisterAllocator(MachineSession& owner, SCCFG* graph)
    : compiler(&owner), cfg(graph), scratchArena(&ir::PassArena(owner)), irArena(&ir::InstArena(owner)),
      records(irArena->Owner()), coalesceMoves(ir::TestOption(owner, 12)) {
    // The walks read the instructions' records one after another, as they
    // read the instructions: from blocks of whole huge pages, as the
    // instruction arena's.
    records.GrowBlocksUpTo(static_cast<int32_t>(4 * kHugePageSize));
    budget = SCRegisterBudget(ir::Target(owner), 0, 0, ir::TestOption(owner, 15));
    rematerializeM0 = ir::TestOption(owner, 122);
    uint32_t mode = 0;
    const ShaderInput* input = owner.CurrentInput();
    (void)input;
    SCShaderInfo* info = ir::ShaderInfo(owner);
    for (int k = 0; k < 2; ++k) {
        const uint32_t n = budget.hwCount[k];
        attemptRegs[k] = BitVector::Create(n, scratchArena);
        usedRegs[k] = BitVector::Create(n, &records);
        fixedOperandRegs[k] = BitVector::Create(n, &records);
        attemptState[k] = -2;
        budgetMode[k] = mode;
        assignmentTable[k] = records.New<ArenaVector<SCRegAssignment>>(&records);
        levelRecords[k] = records.New<ArenaVector<SCDstAllocRecord*>>(&records);
        levelPositions[k] = records.New<ArenaVector<uint32_t>>(&records);
        levelBlocks[k] = records.New<ArenaVector<uint32_t>>(&records);
        classOperands[k] = records.New<SCClassOperands>(&records);
    }
    copyGroups = records.New<SCCopyGroupMap>(&records);
    if (info != nullptr && (info->flagsWord & 4u) != 0) {
        attemptState[1] = -3;
        budgetMode[1] = 1;
        vectorMode1 = true;
    }
}

int32_t SCRegisterAllocator::GetHighestUsedRegister(int cls) const {
    const BitVector* v = usedRegs[cls];
    if (v == nullptr) return -1;
    for (int64_t w = static_cast<int64_t>(v->WordCount()) - 1; w >= 0; --w) {
        const uint32_t word = v->Word(static_cast<uint64_t>(w));
        if (word != 0) return static_cast<int32_t>(w * 32 + 31 - __builtin_clz(word));
    }
    return -1;
}

void SCRegisterAllocator::Run() {
    LowerCallSites();
    PrepareAllocation();
    // The preparation's walk counted the M0 values unless it found no
    // function to walk.
    if (!AnyM0Constraint()) {
        if (preparedInstructions > 0)
            PlaceM0Values(preparedM0);
        else
            PlaceM0Values();
    }
    SetUpConstraints();
    RenumberTemporaries();
    AllocateFunctions();
    ExpandCombines(true);
    LinkCallEdges(false);
    if (AnyM0Constraint()) PlaceM0Values();
    WriteRegisterCounts();
    ran = true;
}

SCRegisterAllocator::~SCRegisterAllocator() { ForgetRecords(); }

void SCRegisterAllocator::ForgetRecords() {
    if (cfg == nullptr) return;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock()) {
        b->passData = nullptr;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) inst->passData = nullptr;
    }
#ifndef NDEBUG
    // After a whole run, a source's definer outside the blocks (an unlinked
    // instruction whose value is still read) would keep its record too. A
    // run cut short may have left one half taken out.
    if (!ran) return;
    auto stop = [](const char* what, const void* holder) {
        std::fprintf(stderr, "%s %p still points at a register allocator record\n", what, holder);
        std::abort();
    };
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock()) {
        if (records.Holds(b->passData)) stop("block", b);
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (const SCOperand* op = inst->GetDst(d); op != nullptr && records.Holds(op->passData))
                    stop("operand", op);
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                // An immediate's or a label's payload is no definer; any
                // other is an instruction of the program's arena.
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op == nullptr || op->kind == OPERAND_IMMEDIATE || op->kind == OPERAND_BLOCK_LABEL) continue;
                const SCInst* def = op->Definer();
                if (def != nullptr && irArena->Holds(def) && records.Holds(def->passData)) stop("instruction", def);
            }
        }
    }
#endif
}

void SCRegisterAllocator::CleanupPass() {
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock()) CleanupBlock(b);
}

void SCRegisterAllocator::CleanupBlock(SCBlock* b) {
    SCInst* next = nullptr;
    for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = next) {
        next = inst->NextInBlock();
        if ((inst->flags & SCInst::FlagRemoved) != 0) {
            // The internal definitions stay: later passes still read them.
            if (inst->opcode != 297) b->Unlink(inst);
            continue;
        }
        const uint32_t op = inst->opcode;
        if (op != 447 && op != 448 && op != 824 && op != 825) continue;
        if (op == 824 || op == 825) {
            const SCInstVectorAlu* alu = inst->AsVectorAlu();
            // A move onto itself that clamps, scales or modifies its
            // source still changes the value.
            if (alu != nullptr && (alu->negMask != 0 || alu->absMask != 0 || alu->Clamp() || alu->omod != 0)) continue;
        }
        const SCOperand* d = inst->GetDst(0);
        const SCOperand* s = inst->GetSrcOperand(0);
        if (d == nullptr || s == nullptr || d->kind != s->kind) continue;
        if (d->kind != OPERAND_VECTOR_REG && d->kind != OPERAND_SCALAR_REG) continue;
        if (d->number == s->number + static_cast<int32_t>(inst->SrcSubLoc(0) / 4)) inst->flags |= 0x40;
    }
}

void SCRegisterAllocator::WriteRegisterCounts() {
    SCShaderInfo* info = ir::ShaderInfo(*compiler);
    if (info == nullptr) return;
    const uint32_t v = static_cast<uint32_t>(GetHighestUsedRegister(kVectorClass) + 1);
    const uint32_t s = static_cast<uint32_t>(GetHighestUsedRegister(kScalarClass) + 1);
    // Counts only grow: an earlier pass or stage may have raised them.
    if (v > info->numVgprs) info->numVgprs = v;
    if (s > info->numSgprs) info->numSgprs = s;
}

} // namespace sc
