// The second word of the sub-dword (SDWA) form: which bytes of each source
// the instruction reads and how they extend, which bytes of the destination
// it writes and what becomes of the rest.
#include "SCAssembler.h"
#include "SCEmitterFields.h"
#include "SCInstVectorAlu.h"
#include "SCLostramEmitter.h"
#include "SCOperand.h"
#include "SCRegisterCodes.h"

namespace sc {

namespace {

constexpr uint32_t kSdwaCode = 249;

// The selection of `bytes` bytes at byte `offset` of a dword: the whole
// dword (6), one byte (0-3) or one half (4, 5).
uint32_t Selection(uint32_t bytes, uint32_t offset) {
    if (bytes >= 4) return 6;
    if (bytes == 1) return offset & 3u;
    return (offset & 2u) != 0 ? 5 : 4;
}

// The two-bit output-modifier code of a signed modifier byte.
uint32_t ModifierCode(int8_t omod) {
    switch (omod) {
    case -1: return 3;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
    }
}

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

} // namespace

uint32_t SCLostramEmitter::SdwaWord(const SCInstVectorAlu& inst, uint32_t dstBytes, bool pad, bool newest) {
    uint32_t word = 0;
    const SCOperand* s0 = inst.SrcSlotCount() > 0 ? inst.GetSrcOperand(0) : nullptr;
    if (s0 != nullptr && s0->kind == OPERAND_VECTOR_REG) {
        word |= Field(static_cast<uint32_t>(s0->number) + inst.SrcSubLoc(0) / 4, 8);
    } else if (newest && s0 != nullptr && s0->kind != OPERAND_VECTOR_TEMP && Assembler() != nullptr) {
        // The newest generation reads a scalar or constant source 0 itself;
        // a literal cannot follow, the SDWA word takes its place.
        const uint32_t code = Assembler()->SrcCode(inst, 0, 0);
        if (code == 255) Assembler()->SetEncodeFailed();
        word |= (code & 0xFFu) | (1u << 23);
    } else if (Assembler() != nullptr) {
        Assembler()->SetEncodeFailed();
    }
    MachineSession& compiler = *Compiler();
    word |= Selection(inst.SrcSlotSize(0), inst.SrcSubLoc(0)) << 16;
    if (inst.SrcNeedsExtension(0, compiler) == 2) word |= 1u << 19;
    if (inst.negMask & 1u) word |= 1u << 20;
    if (inst.absMask & 1u) word |= 1u << 21;
    if (inst.GetNumSrcs() > 1 && inst.SrcSlotCount() > 1) {
        word |= Selection(inst.SrcSlotSize(1), inst.SrcSubLoc(1)) << 24;
        if (inst.SrcNeedsExtension(1, compiler) == 2) word |= 1u << 27;
        if (inst.negMask & 2u) word |= 1u << 28;
        if (inst.absMask & 2u) word |= 1u << 29;
        const SCOperand* s1 = inst.GetSrcOperand(1);
        if (newest && (s1 == nullptr || !IsVectorKind(s1->kind))) word |= 1u << 31;
    }
    if (inst.IsCompare()) {
        // A compare's result is a lane mask: the newest generation writes
        // one other than VCC from this word, the older ones only VCC.
        const uint32_t dst = Assembler() != nullptr ? Assembler()->LaneMaskDstCode(inst, 0) : kVccCode;
        if (newest && dst != kVccCode)
            word |= ((dst & 0x7Fu) << 8) | (1u << 15);
        else if (!newest && dst != kVccCode && Assembler() != nullptr)
            Assembler()->SetEncodeFailed();
    } else if (inst.resultSignExtend == 1) {
        word |= 0x800u;
    } else if (inst.resultSignExtend == 2) {
        word |= 0xC00u;
    } else {
        // The written part's byte offset: flag bits 27-28.
        word |= Selection(dstBytes, (inst.flags >> 27) & 3u) << 8;
        word |= (pad ? 0u : 2u) << 11;
        if (inst.Clamp()) word |= 1u << 13;
        if (newest) word |= ModifierCode(inst.omod) << 14;
    }
    SetLiteral(word);
    return kSdwaCode;
}

} // namespace sc
