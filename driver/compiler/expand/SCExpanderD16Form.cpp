// A 16-bit-data buffer or image access on a target that cannot run it as
// such: the 32-bit-data form, each component converted on its way. The
// 16-bit data holds component i in the half at byte 2i.
//
//   load:   d = load16(...)      ->  w = load32(...)  (a dword a component)
//                                    h_i = f16(w_i)
//                                    d = pack(h_0, h_1) [, pack(h_2, h_3)]
//   store:  store16(..., d, ...) ->  w_i = f32(d.half_i)
//                                    store32(..., (w_0 ... w_n-1), ...)
#include "SCExpander.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstBuilders.h"
#include "SCInstImage.h"
#include "SCOperand.h"

#include <vector>

namespace sc {

namespace {

constexpr uint32_t kToHalf = 621, kToSingle = 624, kCombine = 307, kPermute = 855;
constexpr uint8_t kImageHalfData = 0x8, kImageStatus = 0x3;
// The low halves of source 1 (low) and source 0 (high).
constexpr uint32_t kLowHalves = 0x05040100u;

struct D16Pair {
    uint32_t half, components;
};

// The 16-bit-data buffer opcodes and their component counts.
constexpr D16Pair kBufferForms[] = {
    {19, 1},  {20, 2},  {21, 3},  {22, 4},  {48, 1},  {49, 2},  {50, 3},  {51, 4},
    {512, 1}, {513, 2}, {514, 3}, {515, 4}, {524, 1}, {525, 2}, {526, 3}, {527, 4},
};

uint32_t Components(const SCInst& inst) {
    if (inst.IsImage()) {
        if (inst.IsGather4()) return 4;
        uint32_t n = 0;
        for (uint8_t c : static_cast<const SCInstImage&>(inst).channelEnable) n += c != 0 ? 1 : 0;
        return n;
    }
    for (const D16Pair& p : kBufferForms)
        if (p.half == inst.opcode) return p.components;
    return 0;
}

} // namespace

uint32_t SCExpander::D16WideOpcode(uint32_t opcode) {
    for (const D16Pair& p : kBufferForms)
        if (p.half == opcode) return opcode + 4;
    return 0;
}

bool SCExpander::ExpandD16Form(SCInst* inst, uint32_t opcode) {
    MachineSession& c = *compiler;
    const uint32_t n = Components(*inst);
    // Status dwords behind the texels would move with the layout; such an
    // access stays for the encoder to refuse.
    const bool status = inst->IsImage() && (static_cast<SCInstImage*>(inst)->imageControl & kImageStatus) != 0;
    if (n == 0 || status) return false;
    if (inst->IsImage())
        static_cast<SCInstImage*>(inst)->imageControl &= static_cast<uint8_t>(~kImageHalfData);
    else
        inst->opcode = opcode;

    if (inst->IsStore()) {
        // The data is the source just ahead of the resource, as in every
        // store class.
        const uint32_t slot = static_cast<uint32_t>(inst->GetResourceSrcIndex() - 1);
        SCOperand* data = inst->GetSrcOperand(slot);
        const int base = inst->SrcSubLoc(slot);
        SCInst* wide = NewInstOfOpcode(c, kCombine);
        for (uint32_t i = 0; i < n; ++i) {
            SCInst* single = NewVectorInst(kToSingle);
            single->SetSrcOperandSub(0, data, base + 2 * static_cast<int>(i), 2, c, 0);
            InsertBefore(inst, single);
            wide->SetSrcOperandSub(i, single->GetDst(0), 0, 4, c, 0);
        }
        wide->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)),
                     static_cast<int>(4 * n));
        InsertBefore(inst, wide);
        inst->SetSrcOperand(slot, wide->GetDst(0));
        return true;
    }

    // The instruction that ends the sequence takes the access's result
    // first, so that the access can then write a new one.
    const uint32_t dwords = (n + 1) / 2;
    SCInst* taker = NewInstOfOpcode(c, dwords == 1 ? kPermute : kCombine);
    taker->SetDstOperand(0, inst->GetDst(0));
    inst->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(c, OPERAND_VECTOR_TEMP)),
                 static_cast<int>(4 * n));
    SCOperand* wide = inst->GetDst(0);
    SCInst* last = inst;
    auto place = [&](SCInst* made) {
        SCBlock::InsertAfter(inst->block, last, made);
        last = made;
    };
    std::vector<SCInst*> halves;
    for (uint32_t i = 0; i < n; ++i) {
        SCInst* half = NewVectorInst(kToHalf);
        half->SetSrcOperandSub(0, wide, 4 * static_cast<int>(i), 4, c, 0);
        place(half);
        halves.push_back(half);
    }
    for (uint32_t k = 0; k < dwords; ++k) {
        SCInst* pack = dwords == 1 ? taker : NewVectorInst(kPermute);
        if (2 * k + 1 < n)
            pack->SetSrcOperandSub(0, halves[2 * k + 1]->GetDst(0), 0, 4, c, 0);
        else
            pack->SetSrcImmed(0, 0);
        pack->SetSrcOperandSub(1, halves[2 * k]->GetDst(0), 0, 4, c, 0);
        pack->SetSrcImmed(2, kLowHalves);
        place(pack);
        if (dwords > 1) taker->SetSrcOperandSub(k, pack->GetDst(0), 0, 4, c, 0);
    }
    if (dwords > 1) place(taker);
    return true;
}

} // namespace sc
