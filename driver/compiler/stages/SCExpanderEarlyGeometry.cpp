// The early stage's geometry-stage visits: the abstract output-memory state
// (operand kind 40) that links a geometry shader's emits, cuts and output
// stores becomes the concrete state of the memory its outputs go to, the data
// share on the newest path (kind 19), the ring buffer otherwise (kind 22);
// each emit or cut message becomes the scalar message instruction, which
// carries the state on.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCExpanderEarly.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstScalarAlu.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"

namespace sc {

namespace {

// Swaps the state-defining instructions of a geometry shader one at a time while keeping the chain
// of readers intact. Each visit checks the stage, builds a replacement whose result has the kind
// the shader record selects, and places it beside the old instruction. Readers are then moved over
// through the shared use map, and only after that is the old instruction retired. Definitions may
// be replaced in any order, because a replacement still reading an old state is itself a
// registered use.
constexpr uint32_t kGeometryStage = 2;
constexpr uint32_t kOutputState = 40;
constexpr uint32_t kDataShareState = 19;
constexpr uint32_t kBufferState = 22;
constexpr uint32_t kEntryValue = 297;
constexpr uint32_t kPhi = 311;
constexpr uint32_t kScalarMessage = 478;
// The flag-word bits an instruction's replacement keeps.
constexpr uint32_t kKeptFlags = ((1u << 27) - 1) & ~SCInst::kOwnOperandFlags;

bool DefinesOutputState(const SCInst& inst) {
    return inst.GetDstCount() > 0 && inst.GetDst(0) != nullptr && inst.GetDst(0)->kind == kOutputState;
}

} // namespace

// Ring stores in the export visit take their result kind from here too, so the whole chain agrees
// on one memory. With no shader record it falls back to the buffer state.
uint32_t SCExpanderEarly::GeometryMemoryStateKind() {
    const SCShaderInfo* info = ir::ShaderInfo(*compiler);
    return info != nullptr && info->NeedsNewestTargetStagePath() ? kDataShareState : kBufferState;
}

void SCExpanderEarly::RedirectUses(SCInst* from, SCInst* to) {
    SCOperand* old = from->GetDst(0);
    SCOperand* now = to->GetDst(0);
    // Registers the replacement's own sources, so that when one of their definers is replaced
    // later, this instruction is found and patched as well.
    useMap.AddInstUses(to);
    SCUseList uses{ArenaAllocator<SCUseEntry>(&ir::PassArena(*compiler))};
    // Iterates over a copy, since the loop removes entries from the very list it would otherwise
    // be walking.
    useMap.CopyUsesOf(old, uses);
    for (const SCUseEntry& use : uses) {
        if (use.inst == to) continue;
        use.inst->SetSrcOperand(use.slot, now);
        useMap.RemoveUse(old, use);
        useMap.AddUse(now, use.inst, use.slot);
    }
}

// Call after RedirectUses: this drops the instruction's own source uses and unlinks it, but does
// nothing for readers of its result.
void SCExpanderEarly::RetireReplaced(SCInst* inst) {
    if (SCCFG* cfg = ir::CurrentCFG(*compiler)) cfg->RemoveInstById(inst);
    useMap.RemoveInstUses(inst);
    inst->block->Unlink(inst);
    changed = 1;
}

void SCExpanderEarly::VisitInternalMessage(SCInstInternalMessage& inst) {
    if (ir::CurrentStage(*compiler) != kGeometryStage) return;
    auto* message = static_cast<SCInstScalarOppMisc*>(NewScalarInst(kScalarMessage));
    // Bits in the kept mask come from the old instruction; the remaining bits stay as the new one
    // was created.
    message->flags = (message->flags & ~kKeptFlags) | (inst.flags & kKeptFlags);
    // At least one dword: a missing or 2-byte result gives 4, a 16-byte one stays 16.
    const int size = inst.GetDst(0) != nullptr && inst.GetDst(0)->size > 4 ? inst.GetDst(0)->size : 4;
    message->SetDst(0, GeometryMemoryStateKind(), 0, size);
    // Copies at most the first three sources.
    const uint32_t sources = inst.SrcSlotCount() > 2 ? 3 : inst.SrcSlotCount();
    for (uint32_t s = 0; s < sources; ++s) CopySrcWithModifiers(message, s, &inst, s);
    message->oppArgA = inst.messageKind;
    message->oppArgB = inst.messageArg;
    if (SCCFG* cfg = ir::CurrentCFG(*compiler)) cfg->FindOrAddInstById(message);
    InsertBefore(&inst, message);
    RedirectUses(&inst, message);
    RetireReplaced(&inst);
}

void SCExpanderEarly::VisitInternalOp0(SCInstInternalOp0& inst) {
    if (ir::CurrentStage(*compiler) != kGeometryStage || !DefinesOutputState(inst)) return;
    ReplaceOutputStateDecl(&inst);
}

void SCExpanderEarly::ReplaceOutputStateDecl(SCInst* inst) {
    SCInst* decl = SCInst::Create(*compiler, kEntryValue);
    decl->SetDst(0, GeometryMemoryStateKind(), 0, 4);
    SCBlock::InsertAfter(inst->block, inst, decl);
    RedirectUses(inst, decl);
    RetireReplaced(inst);
}

void SCExpanderEarly::VisitInternalOpn(SCInstInternalOpn& inst) {
    if (inst.opcode == kPhi && ir::CurrentStage(*compiler) == kGeometryStage && DefinesOutputState(inst))
        ReplaceOutputStatePhi(&inst);
}

void SCExpanderEarly::ReplaceOutputStatePhi(SCInst* inst) {
    SCInst* phi = SCInst::Create(*compiler, kPhi);
    const int size = inst->GetDst(0)->size > 4 ? inst->GetDst(0)->size : 4;
    phi->SetDst(0, GeometryMemoryStateKind(), 0, size);
    // A loop's back edge may still name an unreplaced state here; RedirectUses updates that slot
    // when its definer is visited.
    for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) CopySrcWithModifiers(phi, s, inst, s);
    SCBlock::InsertAfter(inst->block, inst, phi);
    RedirectUses(inst, phi);
    RetireReplaced(inst);
}

} // namespace sc
