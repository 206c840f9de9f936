/*
 * Rewrites the outputs of a pixel program in the front-end IR: colour exports are packed onto
 * consecutive numbers, and depth, stencil and sample mask are brought together in one export. The
 * export records in the CFG are shared state, so passes that remove or replace a recorded export
 * update its record. RecordColorExport fills the table that CompactColorExports walks.
 * MergePixelDepthExports has to run after ClampConservativeDepth and MergeStencilExport, since
 * both make their export read one replicated component, which would wipe out the other values of a
 * merged export. In write masks, byte c is 0x77 where component c is written and 0x44 where it is
 * not.
 */
#include "ComponentMasks.h"
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeEZ = 8;
constexpr int32_t kTypeEZS = 9;
constexpr int32_t kTypeEM = 11;
constexpr int32_t kTypeWP = 38;
constexpr int32_t kTypeEZLE = 106;
constexpr int32_t kTypeEZGE = 107;
constexpr uint32_t kRenderTargets = 8;
constexpr uint32_t kSemanticPosition = 0;
constexpr uint32_t kSemanticSampleIndex = 18;

// Declaration flag byte: the input is read per sample; the input is the
// position.
constexpr uint8_t kFlagPerSample = 0x02;
constexpr uint8_t kFlagPosition = 0x08;

using ComponentMasks::OneComponentMask;

using ComponentMasks::Replicate;

VRegInfo* NewTemp(CFG* cfg, FrontEndSession* compiler) {
    return cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0);
}

// A move of `from` (its register, swizzle and modifiers) into the
// components of `dst` that `mask` writes.
IRInst* CopyOf(const Operand* from, VRegInfo* dst, uint64_t mask, FrontEndSession* compiler) {
    IRInst* move = IRInst::Create(IrMovFloat, compiler, false);
    move->SetOperandVReg(0, dst, compiler);
    move->SetOperandSwizzle(0, mask);
    move->CopyOperandRecord(1, from, compiler);
    // The copied record may carry the link to the definition that `from` was resolved to, so it is
    // dropped here. Callers register the operands once the move is in a block.
    move->GetOperand(1)->def = nullptr;
    return move;
}

// The destination register of `inst` becomes (type, number).
void Redeclare(IRInst* inst, int32_t type, int32_t number, CFG* cfg, FrontEndSession* compiler) {
    VRegInfo* old = inst->GetOperand(0)->vreg;
    VRegInfo* reg = cfg->FindOrCreateVReg(type, number, 0);
    // An unchanged register needs no work. Otherwise the old register drops `inst` from its
    // definitions and the new one gains it, so queries such as DefinitionCount and FirstDef stay
    // right.
    if (old == reg) return;
    if (old) old->RemoveDef(inst);
    inst->SetOperandVReg(0, reg, compiler);
    reg->AddDef(inst);
}

// Walks the entry block up to its exit marker, passing over instructions that are not live or lack
// the tested opcode flag. An input counts if its flag byte says so, or if one of its four packed
// words has a nonzero kind and the sample-index semantic. The semantic of a word of kind 0 is
// ignored.
bool AnyPerSampleInput(CFG* cfg) {
    Block* entry = cfg->EntryBlock();
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        const OpcodeInfo* info = inst->Info();
        if (!(inst->Flags() & IRInst::kFlagLive) || !info || !info->Flag(2, 4)) continue;
        if (inst->InterpFlagsA() & kFlagPerSample) return true;
        for (int32_t k = 0; k < 4; ++k)
            if (IRInst::PackedKind(inst->KindData(k)) != 0 &&
                IRInst::PackedSemantic(inst->KindData(k)) == kSemanticSampleIndex)
                return true;
    }
    return false;
}

// The fragment position: the register of the input declared as position,
// else the window-position input (declared on first need).
VRegInfo* FragmentPosition(CFG* cfg, FrontEndSession* compiler) {
    uint64_t mask = 0;
    if (IRInst* decl = Durnok::FindInputDeclBySemantic(kSemanticPosition, cfg, &mask)) return decl->GetOperand(0)->vreg;
    IRInst* decl = Durnok::DeclareInput(cfg, kTypeWP, 0, compiler);
    // Bits 0x01, 0x02, 0x04 and 0x10 are cleared, and per-sample comes back only if the scan finds
    // a per-sample input: 0x17 ends up as 0x08, or as 0x0A when there is one.
    uint8_t flags = decl->InterpFlagsA() & static_cast<uint8_t>(~(0x01 | 0x02 | 0x04 | 0x10));
    if (AnyPerSampleInput(cfg)) flags |= kFlagPerSample;
    decl->SetInterpFlagsA(flags | kFlagPosition);
    for (int32_t k = 0; k < 4; ++k) decl->KindData(k) = 0x30A0000u;
    return decl->GetOperand(0)->vreg;
}

} // namespace

// The table is indexed by the target the program named. A later export to the same target replaces
// the earlier entry, while the count still goes up.
void Durnok::RecordColorExport(IRInst* exportInst) {
    const uint32_t target = exportInst->LocationWord();
    // Only eight render targets exist; a program naming another cannot be
    // placed (and must not write past the table).
    if (target >= kRenderTargets) compiler_->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(target));
    outputByIndex_[target] = exportInst;
    ++recordedColourExports_;
}

// Renumbers the surviving colour exports from 0 in target order. With exports on targets 1 and 3,
// the first becomes number 0 and the second number 1, renderTargetMap_ starts 1, 3 and the count
// is 2. `next` never exceeds `target`, so a number being taken has already been given up by its
// former export.
void Durnok::CompactColorExports(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    uint32_t next = 0;
    for (uint32_t target = 0; target < kRenderTargets; ++target) {
        IRInst* colour = outputByIndex_[target];
        if (!colour) continue;
        const VRegInfo* value = colour->GetOperand(1)->vreg;
        // An export whose source has no register or no definition carries no value, so it goes
        // away without using up a number. Its CFG record is cleared first, or it would point at a
        // destroyed instruction.
        if (!value || value->DefinitionCount() == 0) {
            outputByIndex_[target] = nullptr;
            if (cfg->Export(CFG::kColourExport) == colour) cfg->SetExport(CFG::kColourExport, nullptr);
            cfg->UnmarkInst(colour);
            colour->Destroy();
            continue;
        }
        Redeclare(colour, colour->GetOperand(0)->regType, static_cast<int32_t>(next), cfg, compiler);
        colour->SetLocationWord(next);
        // The words are rebuilt from their semantic and the new number alone: semantic 6 with
        // `next` at 1 gives 0x60001.
        for (int32_t k = 0; k < 4; ++k)
            colour->KindData(k) = (IRInst::PackedSemantic(colour->KindData(k)) << 16) | next;
        if (next == 0) cfg->SetExport(CFG::kColourExport, colour);
        renderTargetMap_[next] = target;
        ++next;
    }
    colourExportCount_ = next;
}

// Gathers the depth, stencil and sample-mask values into x, y and z of one temporary that a single
// export then reads. The first one present, in that order, survives, and the records of those
// present all point at it. Returns the temporary's register number, or 0x44444444 with nothing
// changed when fewer than two exist.
uint32_t Durnok::MergePixelDepthExports(CFG* cfg) {
    IRInst* const parts[3] = {cfg->Export(CFG::kDepthExport), cfg->Export(CFG::kStencilExport),
                              cfg->Export(CFG::kSampleMaskExport)};
    const CFG::ExportRecord records[3] = {CFG::kDepthExport, CFG::kStencilExport, CFG::kSampleMaskExport};
    IRInst* target = nullptr;
    int32_t present = 0;
    for (IRInst* part : parts) {
        if (!part) continue;
        if (!target) target = part;
        ++present;
    }
    if (present < 2) return 0x44444444u;
    FrontEndSession* compiler = compiler_;
    VRegInfo* merged = NewTemp(cfg, compiler);
    uint64_t mask = 0x44444444u;
    for (int32_t c = 0; c < 3; ++c) {
        if (!parts[c]) continue;
        // The moves go just before the surviving export, so the other exports' values must be
        // defined by that point. A part keeps its component even when another is absent: depth
        // with sample mask gives the mask 0x44774477, with y unwritten.
        IRInst* move = CopyOf(parts[c]->GetOperand(1), merged, OneComponentMask(c), compiler);
        target->GetBlock()->InsertBefore(target, move);
        cfg->RegisterInstOperands(move);
        mask = (mask & ~(uint64_t{0xFF} << (8 * c))) | (uint64_t{0x77} << (8 * c));
    }
    // Removal waits for a second loop because the moves take their sources from the exports
    // destroyed here.
    for (int32_t c = 0; c < 3; ++c) {
        if (!parts[c]) continue;
        if (parts[c] != target) {
            cfg->UnmarkInst(parts[c]);
            parts[c]->Destroy();
        }
        cfg->SetExport(records[c], target);
    }
    target->SetOperandSwizzle(0, mask);
    // Switched last, because the survivor's own source is overwritten here and the first loop
    // still had to copy it.
    target->ReadInstead(1, merged, IRInst::kIdentitySwizzle, compiler);
    return static_cast<uint32_t>(merged->RegNum());
}

// Turns a conservative depth export into a plain one and bounds its value by the fragment's z:
// type 106 takes the minimum of the two, type 107 the maximum. A depth of 0.7 over a position z of
// 0.5 leaves as 0.5 for type 106 and as 0.7 for type 107.
void Durnok::ClampConservativeDepth(CFG* cfg) {
    IRInst* depth = cfg->Export(CFG::kDepthExport);
    if (!depth) return;
    const int32_t type = depth->GetOperand(0)->regType;
    if (type != kTypeEZLE && type != kTypeEZGE) return;
    FrontEndSession* compiler = compiler_;
    // The mode must be taken from the type before Redeclare replaces it. It is recorded even when
    // option 163 skips the clamp.
    conservativeDepthMode_ = type == kTypeEZLE ? 1 : 2;
    Redeclare(depth, kTypeEZ, depth->GetOperand(0)->regNum, cfg, compiler);
    if (compiler->TestOption(163)) return;
    VRegInfo* position = FragmentPosition(cfg, compiler);
    const Operand* source = depth->GetOperand(1);
    // Looks for the swizzle byte that selects the depth, passing over bytes equal to 4: 0x04040104
    // gives component 1. If all four are 4, component 0 is used.
    uint8_t first = 0;
    for (int32_t c = 0; c < 4; ++c) {
        const uint8_t component = static_cast<uint8_t>(source->component >> (8 * c));
        if (component != 4) {
            first = component;
            break;
        }
    }
    VRegInfo* clamped = NewTemp(cfg, compiler);
    IRInst* clamp = IRInst::Create(conservativeDepthMode_ == 1 ? IrMinDx10 : IrMaxDx10, compiler, false);
    clamp->SetOperandVReg(0, clamped, compiler);
    clamp->SetOperandSwizzle(0, OneComponentMask(0));
    clamp->CopyOperandRecord(1, source, compiler);
    clamp->GetOperand(1)->def = nullptr;
    clamp->SetOperandSwizzle(1, Replicate(first));
    clamp->SetOperandVReg(2, position, compiler);
    // Component 2 is z, which the adjustments in SetupPixelPosition leave alone, as they write
    // only x and y.
    clamp->SetOperandSwizzle(2, Replicate(2));
    depth->GetBlock()->InsertBefore(depth, clamp);
    cfg->RegisterInstOperands(clamp);
    // `source` points at this operand, so the clamp has to copy it before it is replaced.
    depth->ReadInstead(1, clamped, 0, compiler);
}

void Durnok::LoadSampleIndexInput(FrontEndSession* compiler) {
    if (StageKind() != 1) return;
    CFG* cfg = compiler->GetFrontEndCFG();
    uint64_t mask = 0;
    IRInst* decl = FindInputDeclBySemantic(kSemanticSampleIndex, cfg, &mask);
    if (!decl) return;
    VRegInfo* index = NewTemp(cfg, compiler);
    IRInst* load = IRInst::Create(IrLoadInterp, compiler, false);
    load->SetOperandVReg(0, index, compiler);
    load->ClearFlags(IRInst::kFlagNumberFinal);
    // Per-sample is set and 0x10 cleared, and 0x08 is the one bit taken over from the old
    // declaration.
    uint8_t flags = static_cast<uint8_t>((load->InterpFlagsA() | kFlagPerSample) & ~0x10);
    if (decl->InterpFlagsA() & 0x08) flags |= 0x08;
    load->SetInterpFlagsA(flags);
    // This is kind 1 with semantic 0x12, which is kSemanticSampleIndex (18). It sits in word 3, so
    // the value is in w, and the swizzle 0x03030303 below reads it from there.
    load->KindData(3) = 0x1120000u;
    cfg->EntryBlock()->InsertDecl(load);
    cfg->RegisterInstOperands(load);
    SubstituteInputComponents(decl, index, mask, 0x03030303u, cfg, compiler);
}

// Takes y of the first live type 11 export in the exit block, shifts it left by 8 and ORs in the
// stencil value: y = 1 with a stencil of 0x80 gives 0x180. Without a stencil export, the type 11
// export itself becomes one that carries just the shifted bits.
void Durnok::MergeStencilExport(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    Block* exit = cfg->ExitBlock();
    IRInst* operation = nullptr;
    for (IRInst* inst = exit->FirstInstruction(); inst && inst != exit->ExitMarker() && !operation;
         inst = static_cast<IRInst*>(inst->next)) {
        const OpcodeInfo* info = inst->Info();
        if ((inst->Flags() & IRInst::kFlagLive) && info && (info->Flag(1, 4) || info->Flag(1, 5)) &&
            inst->GetOperand(0)->regType == kTypeEM)
            operation = inst;
    }
    if (!operation) return;
    VRegInfo* bits = NewTemp(cfg, compiler);
    IRInst* shift = IRInst::Create(IrLshlInt, compiler, false);
    shift->SetOperandVReg(0, bits, compiler);
    shift->SetOperandSwizzle(0, OneComponentMask(0));
    shift->CopyOperandRecord(1, operation->GetOperand(1), compiler);
    shift->GetOperand(1)->def = nullptr;
    // Byte 1 of the swizzle names the component that y reads. Replicating it brings that value
    // into x, the only component the shift writes.
    shift->SetOperandSwizzle(1, Replicate(static_cast<uint8_t>(operation->GetOperand(1)->component >> 8)));
    const uint32_t eight[4] = {8, 8, 8, 8};
    shift->SetSrcLiteralInt4(cfg, 2, eight);
    // The new code starts the exit block, so the values it reads must be defined before that
    // block.
    exit->InsertAtStart(shift);
    cfg->RegisterInstOperands(shift);
    IRInst* stencil = cfg->Export(CFG::kStencilExport);
    if (stencil) {
        IRInst* merge = IRInst::Create(IrOrInt, compiler, false);
        merge->SetOperandVReg(0, bits, compiler);
        merge->SetOperandSwizzle(0, OneComponentMask(0));
        // The OR reads and rewrites the same temporary, so it has to follow the shift.
        merge->SetOperandVReg(1, bits, compiler);
        merge->SetOperandSwizzle(1, 0);
        merge->CopyOperandRecord(2, stencil->GetOperand(1), compiler);
        merge->GetOperand(2)->def = nullptr;
        exit->InsertInstAfter(shift, merge);
        cfg->RegisterInstOperands(merge);
        stencil->ReadInstead(1, bits, 0, compiler);
        cfg->UnmarkInst(operation);
        operation->Destroy();
        return;
    }
    Redeclare(operation, kTypeEZS, operation->GetOperand(0)->regNum, cfg, compiler);
    operation->ReadInstead(1, bits, 0, compiler);
    cfg->SetExport(CFG::kStencilExport, operation);
}

} // namespace sc
