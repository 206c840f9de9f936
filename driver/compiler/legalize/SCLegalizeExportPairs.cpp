// The 16-bit export formats send two channels in one register, the first
// in its low half: the compressed export names one register a pair. A
// pair the expansion packed already reads one register's halves in order;
// 16-bit channels in registers of their own are packed here, by a pack of
// two halves where the generation has it (float formats only: it reads its
// halves as floats), else by a byte permute, else by a bit-field insert.
#include "SCLegalizer.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpVectorMove = 824, kOpScalarMove = 447;
constexpr uint32_t kOpPackHalves = 854, kOpBytePermute = 855, kOpAlignByte = 548, kOpBitFieldInsert = 573;
constexpr uint32_t kOpShiftLeft = 741, kOpShiftRight = 748;

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

} // namespace

SCInst* SCLegalizer::NewVectorTemp(uint32_t opcode) {
    SCInst* made = SCInst::Create(compiler_, opcode);
    made->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
    return made;
}

// The slot reads the whole dword its half sits in.
void SCLegalizer::ReadChannelDword(SCInst* made, uint32_t slot, const SCInst* inst, uint32_t channel) {
    made->SetSrcOperandSub(slot, inst->GetSrcOperand(channel), inst->SrcSubLoc(channel) & ~3u, 4, compiler_, 0);
}

void SCLegalizer::PackExportPair(SCBlock* block, SCInst* inst, uint32_t a, bool floatLike) {
    auto* exp = static_cast<SCInstExport*>(inst);
    if (!exp->channelEnable[a] && !exp->channelEnable[a + 1]) return;
    // A channel the export leaves out sends 0.
    for (uint32_t c = a; c <= a + 1; ++c) {
        const SCOperand* op = inst->GetSrcOperand(c);
        if (!exp->channelEnable[c] && (op == nullptr || (SCOperand::IsNonRegisterKind(op->kind) && !op->IsImmediate())))
            inst->SetSrcImmed(c, 0);
    }
    SCOperand* low = inst->GetSrcOperand(a);
    SCOperand* high = inst->GetSrcOperand(a + 1);
    if (low == nullptr || high == nullptr) return;
    const uint32_t lowAt = inst->SrcSubLoc(a);
    const uint32_t highAt = inst->SrcSubLoc(a + 1);
    // Halves of one register in order: the pair as the export reads it.
    if (low == high && !low->IsImmediate() && lowAt % 4 == 0 && highAt == lowAt + 2) return;
    const SCTargetInfo& target = ir::Target(compiler_);
    SCInst* packed = nullptr;
    if (low->IsImmediate() && high->IsImmediate()) {
        packed = NewVectorTemp(kOpVectorMove);
        packed->SetSrcImmed(0, static_cast<uint32_t>(high->payload << 16) |
                                   (static_cast<uint32_t>(low->payload) & 0xffffu));
    } else {
        // The halves are read from vector registers.
        for (uint32_t c = a; c <= a + 1; ++c)
            if (!IsVectorKind(inst->GetSrcKind(c))) {
                const uint16_t size = inst->SrcSlotSize(c);
                CopyToVector(block, inst, c);
                inst->SetSrcSlotSize(c, size);
            }
        low = inst->GetSrcOperand(a);
        high = inst->GetSrcOperand(a + 1);
        if (low == high && inst->SrcSubLoc(a) % 4 == 2 && inst->SrcSubLoc(a + 1) == inst->SrcSubLoc(a) - 2) {
            // One register's halves swapped: the register rotated by two bytes.
            packed = NewVectorTemp(kOpAlignByte);
            ReadChannelDword(packed, 0, inst, a);
            ReadChannelDword(packed, 1, inst, a);
            packed->SetSrcImmed(2, 2);
        } else if (floatLike && target.IsOpcodeNative(kOpPackHalves, false)) {
            packed = NewVectorTemp(kOpPackHalves);
            packed->CopySrcFrom(0, a, inst, compiler_);
            packed->CopySrcFrom(1, a + 1, inst, compiler_);
            packed->SetSrcSlotSize(0, 2);
            packed->SetSrcSlotSize(1, 2);
        } else if (target.IsOpcodeNative(kOpBytePermute, false)) {
            // Selector bytes 0-3 take the second source's bytes, 4-7 the
            // first's.
            const uint32_t lowBytes = inst->SrcSubLoc(a) % 4 == 2 ? 0x0302u : 0x0100u;
            const uint32_t highBytes = inst->SrcSubLoc(a + 1) % 4 == 2 ? 0x0706u : 0x0504u;
            SCInst* selector = SCInst::Create(compiler_, kOpScalarMove);
            selector->SetDst(0, OPERAND_SCALAR_TEMP,
                             static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)), 4);
            selector->SetSrcImmed(0, highBytes << 16 | lowBytes);
            SCBlock::InsertBefore(block, inst, selector);
            packed = NewVectorTemp(kOpBytePermute);
            ReadChannelDword(packed, 0, inst, a + 1);
            ReadChannelDword(packed, 1, inst, a);
            packed->SetSrcOperand(2, selector->GetDst(0));
        } else {
            // The low channel brought to the low half, the high one to the
            // high half, and the two halves joined under a mask of the low
            // half held in a scalar register (a long form carries no
            // literal).
            SCOperand* parts[2] = {nullptr, nullptr};
            for (uint32_t half = 0; half < 2; ++half) {
                const uint32_t c = a + half;
                const bool atHigh = inst->SrcSubLoc(c) % 4 == 2;
                if (atHigh == (half == 1)) {
                    parts[half] = nullptr;
                    continue;
                }
                SCInst* shift = NewVectorTemp(half == 0 ? kOpShiftRight : kOpShiftLeft);
                ReadChannelDword(shift, 0, inst, c);
                shift->SetSrcImmed(1, 16);
                SCBlock::InsertBefore(block, inst, shift);
                parts[half] = shift->GetDst(0);
            }
            SCInst* mask = SCInst::Create(compiler_, kOpScalarMove);
            mask->SetDst(0, OPERAND_SCALAR_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_SCALAR_TEMP)), 4);
            mask->SetSrcImmed(0, 0xffffu);
            SCBlock::InsertBefore(block, inst, mask);
            packed = NewVectorTemp(kOpBitFieldInsert);
            packed->SetSrcOperand(0, mask->GetDst(0));
            for (uint32_t half = 0; half < 2; ++half) {
                if (parts[half] != nullptr)
                    packed->SetSrcOperand(1 + half, parts[half]);
                else
                    ReadChannelDword(packed, 1 + half, inst, a + half);
            }
        }
    }
    packed->sourceLocation[0] = inst->sourceLocation[0];
    packed->sourceLocation[1] = inst->sourceLocation[1];
    SCBlock::InsertBefore(block, inst, packed);
    for (uint32_t half = 0; half < 2; ++half) {
        inst->SetSrcOperandSub(a + half, packed->GetDst(0), static_cast<int32_t>(2 * half), 2, compiler_, 0);
        exp->channelEnable[a + half] = 1;
    }
}

} // namespace sc
