/*
 * Finds or creates the two entry-block definitions that scratch accesses depend on.
 * GetScratchSetup asks FindScratchSetup what the block already holds and creates only what is
 * missing, so a repeated call for the same block gets the same pair. The block is the only store:
 * a definition is recognised by its opcode, first argument and tag, and nothing is cached
 * elsewhere.
 */
#include "SCScratchSetup.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpEntryDefinition = 297;

// The opcode is tested before the cast, since other opcodes need not have this layout. Requiring a
// destination lets the caller read GetDst(0)->kind without a check.
SCInstInternalOp0* AsSetupDefinition(SCInst* inst) {
    if (inst->opcode != kOpEntryDefinition || inst->GetDstCount() == 0) return nullptr;
    auto* def = static_cast<SCInstInternalOp0*>(inst);
    return def->op0ArgA == kScratchDefinition ? def : nullptr;
}

SCInst* NewDefinition(MachineSession& compiler, SCBlock* entry, uint32_t tag, uint32_t kind, int32_t number,
                      int bytes) {
    auto* def = static_cast<SCInstInternalOp0*>(SCInst::Create(compiler, kOpEntryDefinition));
    def->op0ArgA = kScratchDefinition;
    def->op0ArgB = tag;
    def->SetDst(0, kind, number, bytes);
    entry->Prepend(def);
    return def;
}

} // namespace

bool UsesScratchInstructions(const SCTargetInfo& target) { return target.IsNewestStagePath(); }

// Walks the whole block without stopping early, so of several matches the last one is returned. A
// flat scratch destination counts as the resource whatever its tag.
SCScratchSetup FindScratchSetup(SCBlock* entry) {
    SCScratchSetup setup;
    for (SCInst* inst = entry->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        SCInstInternalOp0* def = AsSetupDefinition(inst);
        if (def == nullptr) continue;
        if (def->op0ArgB == kScratchResourceTag || def->GetDst(0)->kind == OPERAND_FLAT_SCRATCH)
            setup.resource = def;
        else if (def->op0ArgB == kScratchOffsetTag || def->op0ArgB == kScratchZeroOffsetTag)
            setup.offset = def;
    }
    return setup;
}

SCScratchSetup GetScratchSetup(MachineSession& compiler, SCBlock* entry) {
    SCScratchSetup setup = FindScratchSetup(entry);
    const bool newest = UsesScratchInstructions(ir::Target(compiler));
    // The offset first, so the resource stands ahead of it in the block.
    if (setup.offset == nullptr) {
        // Both offsets are scalar temporaries of the same size, so the tag alone tells them apart
        // later.
        const uint32_t tag = newest ? kScratchZeroOffsetTag : kScratchOffsetTag;
        setup.offset =
            NewDefinition(compiler, entry, tag, OPERAND_SCALAR_TEMP,
                          static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_SCALAR_TEMP)), kScratchOffsetBytes);
    }
    if (setup.resource == nullptr) {
        // The flat scratch pair is a register of its own: number 0.
        setup.resource = newest ? NewDefinition(compiler, entry, kScratchResourceTag, OPERAND_FLAT_SCRATCH, 0, 8)
                                : NewDefinition(compiler, entry, kScratchResourceTag, OPERAND_SCALAR_TEMP,
                                                static_cast<int32_t>(ir::NextRegNumber(compiler, OPERAND_SCALAR_TEMP)),
                                                kScratchResourceBytes);
    }
    return setup;
}

} // namespace sc
