// Narrow sources of vector instructions: an 8- or 16-bit field of a
// register, read with its extension. A one-word encoding selects a field
// only through the sub-dword form, on the generations that have it, with
// the modifiers and source kinds that generation's form accepts; elsewhere
// the field is widened to a dword in front of its reader, and a result
// extension is done by a field extract behind the instruction. Otherwise
// the plain encoding would read the whole dword.
#include "IRContext.h"
#include "LegaliserSlots.h"
#include "SCBlock.h"
#include "SCHwOpcodes.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpFieldSigned = 571;

bool IsVectorSource(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

// The slots whose narrow read the instruction's encoding would have to
// select: registers only (an immediate carries its value).
uint32_t NarrowSlots(MachineSession& c, const SCInst& inst) {
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    uint32_t slots = 0;
    const uint32_t n = legalise::SourceCount(inst);
    for (uint32_t s = 0; s < n && s < 8; ++s) {
        const SCOperand* op = inst.GetSrcOperand(s);
        if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) continue;
        if (alu->SrcNeedsExtension(s, c) != 0) slots |= 1u << s;
    }
    return slots;
}

} // namespace

// Whether the generation's sub-dword form encodes the instruction with its
// narrow reads; sourcesInVectors: as it would after its scalar sources were
// moved into vector registers.
bool SCLegalizer::SubDwordFormCarries(MachineSession& c, const SCInst& inst, bool sourcesInVectors) {
    const SCTargetInfo& target = ir::Target(c);
    const SCHwFormat format = HwFormatOf(HwOpcodeTableOfFamily(target.Family()), static_cast<int32_t>(inst.opcode));
    // The long encodings select halves by their own fields.
    if (format != SCHwFormat::VOP1 && format != SCHwFormat::VOP2) return true;
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    if (!target.SubDwordCapability(1) || (alu->Clamp() && !target.SubDwordCapability(4)) ||
        (alu->omod != 0 && !target.SubDwordCapability(8)))
        return false;
    if (sourcesInVectors || target.SubDwordCapability(2)) return true;
    const uint32_t n = legalise::SourceCount(inst);
    for (uint32_t s = 0; s < n && s < 2; ++s)
        if (inst.GetSrcOperand(s) != nullptr && !IsVectorSource(inst.GetSrcKind(s))) return false;
    return true;
}

bool SCLegalizer::HasNarrowRead(MachineSession& c, const SCInst& inst) {
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    return alu != nullptr && (alu->resultSignExtend != 0 || NarrowSlots(c, inst) != 0);
}

void SCLegalizer::ExtendNarrowSources(SCBlock* block, SCInst* inst) {
    const uint32_t slots = NarrowSlots(compiler_, *inst);
    uint32_t signMask = 0;
    uint32_t zeroMask = 0;
    for (uint32_t s = 0; slots >> s != 0; ++s)
        if ((slots >> s) & 1u) {
            if (inst->AsVectorAlu()->SrcNeedsExtension(s, compiler_) == 2)
                signMask |= 1u << s;
            else
                zeroMask |= 1u << s;
        }
    ExtendSourcesByMask(block, inst, signMask, zeroMask);
}

SCInst* SCLegalizer::LegaliseNarrowReads(SCBlock* block, SCInst* inst) {
    if (!HasNarrowRead(compiler_, *inst) || SubDwordFormCarries(compiler_, *inst, false)) return inst;
    if (SubDwordFormCarries(compiler_, *inst, true)) {
        // The form carries the fields once its first two sources are in
        // vector registers.
        for (uint32_t s = 0; s < legalise::SourceCount(*inst) && s < 2; ++s)
            if (inst->GetSrcOperand(s) != nullptr && !IsVectorSource(inst->GetSrcKind(s))) CopyToVector(block, inst, s);
        return inst;
    }
    ExtendNarrowSources(block, inst);
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    // A result written over part of a register keeps the rest: only the
    // sub-dword form writes part of one, so that write stays as it is.
    const int tied = inst->GetPartialDstSrcIndex();
    const SCOperand* kept = tied >= 0 && static_cast<uint32_t>(tied) < inst->SrcSlotCount()
                                ? inst->GetSrcOperand(static_cast<uint32_t>(tied))
                                : nullptr;
    const bool partialWrite = kept != nullptr && kept->kind != OPERAND_KIND_42 && kept->kind != OPERAND_UNDEFINED;
    if (alu->resultSignExtend == 0 || partialWrite || inst->GetDst(0) == nullptr || inst->GetDst(0)->size != 4)
        return inst;
    // The low 8 (code 1) or 16 (code 2) bits of the result, sign-extended.
    SCOperand* dst = inst->GetDst(0);
    SCInst* field = SCInst::Create(compiler_, kOpFieldSigned);
    field->SetDstOperand(0, dst);
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
    field->SetSrcOperand(0, inst->GetDst(0));
    field->SetSrcImmed(1, 0);
    field->SetSrcImmed(2, alu->resultSignExtend == 1 ? 8 : 16);
    field->sourceLocation[0] = inst->sourceLocation[0];
    field->sourceLocation[1] = inst->sourceLocation[1];
    alu->resultSignExtend = 0;
    SCBlock::InsertAfter(block, inst, field);
    return inst;
}

} // namespace sc
