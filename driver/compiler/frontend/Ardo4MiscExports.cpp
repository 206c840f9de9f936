/*
 * Folds the separate miscellaneous exports into one vector. FindMiscExports fills the slots and
 * picks the target export; the new instructions go in front of that target in the exit block, and
 * each value's semantic is recorded on it. The register being built and the mask of its written
 * components are carried along and handed to FinishMiscMerge at the end.
 */
#include "ComponentMasks.h"
#include "Ardo4.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kOpBitInsertUint = 186;
constexpr uint32_t kOptionClampViewport = 193;
constexpr uint32_t kSemanticBothIndexes = 25;
constexpr int32_t kViewport = 1;
constexpr int32_t kRenderTarget = 0;

using ComponentMasks::OneComponentMask;
using ComponentMasks::Replicate;

} // namespace

void Ardo4::MergeMiscVectorExports(CFG* cfg) {
    MiscExport exports[4];
    IRInst* target = FindMiscExports(cfg, exports);
    if (!target) return;
    FrontEndSession* compiler = compiler_;
    Block* exit = cfg->ExitBlock();
    auto temp = [&] { return cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0); };
    // Instructions land before the target in the order of these calls, so a value has to be placed
    // before its reader. Operands are registered here, so they must all be set by now.
    auto place = [&](IRInst* inst) {
        exit->InsertBefore(target, inst);
        cfg->RegisterInstOperands(inst);
    };
    // The value fills all four channels, so it reads the same whichever component the instruction
    // writes.
    auto literal = [&](IRInst* inst, int32_t i, uint32_t value) {
        const uint32_t values[4] = {value, value, value, value};
        inst->SetSrcLiteralInt4(cfg, i, values);
    };
    // A new instruction writing component `k` of `dst`.
    auto make = [&](int32_t opcode, VRegInfo* dst, int32_t k) {
        IRInst* inst = IRInst::Create(opcode, compiler, false);
        inst->SetOperandVReg(0, dst, compiler);
        inst->SetOperandSwizzle(0, OneComponentMask(k));
        return inst;
    };
    // Operand `i` reads what export `e` exports, its written component.
    auto readExport = [&](IRInst* inst, int32_t i, const MiscExport& e) {
        // Operand 1 is the exported vector, and byte e.component of its swizzle names the
        // component that feeds that channel. With swizzle 0x03020100 and component 2 the byte is
        // 2, so the new operand reads component 2 in every channel.
        const Operand* value = e.inst->GetOperand(1);
        inst->CopyOperandRecord(i, value, compiler);
        // The copied record brings the old operand's def pointer along; it is cleared before
        // place() registers the operand.
        inst->GetOperand(i)->def = nullptr;
        inst->SetOperandSwizzle(i, Replicate(static_cast<uint8_t>(value->component >> (8 * e.component))));
    };
    auto record = [&](const MiscExport& e, int32_t t) {
        const uint32_t word = e.inst->KindData(e.component);
        target->KindData(t) = (IRInst::PackedSemantic(word) << 16) | IRInst::PackedIndex(word);
    };

    VRegInfo* merged = temp();
    // One byte per component: 0x44 until it is written, then 0x77. Writing component 2 replaces
    // bits 16 to 23.
    uint64_t mask = 0x44444444u;
    auto written = [&](int32_t t) { mask = (mask & ~(uint64_t{0xFF} << (8 * t))) | (uint64_t{0x77} << (8 * t)); };
    auto moveInto = [&](const MiscExport& e, int32_t t) {
        IRInst* move = make(IrMovFloat, merged, t);
        readExport(move, 1, e);
        place(move);
        record(e, t);
        written(t);
    };

    // Goes first because the viewport step reads this index back from z of the merged register.
    if (exports[kRenderTarget].inst) moveInto(exports[kRenderTarget], 2);
    if (const MiscExport& viewport = exports[kViewport]; viewport.inst) {
        VRegInfo* clamped = nullptr;
        if (compiler->TestOption(kOptionClampViewport)) {
            // One register serves twice: it holds the comparison result, then the chosen index,
            // which the select writes after reading the flag. Index 5 compares as 0 and stays 5;
            // index 16 compares as non-zero and becomes 0.
            clamped = temp();
            IRInst* tooLarge = make(IrSetGEUint, clamped, 0);
            readExport(tooLarge, 1, viewport);
            literal(tooLarge, 2, 16);
            place(tooLarge);
            IRInst* select = make(IrCndEInt, clamped, 0);
            select->SetOperandVReg(1, clamped, compiler);
            select->SetOperandSwizzle(1, 0);
            readExport(select, 2, viewport);
            literal(select, 3, 0);
            place(select);
        }
        VRegInfo* packed = temp();
        IRInst* shift = make(IrLshlInt, packed, 2);
        if (clamped) {
            shift->SetOperandVReg(1, clamped, compiler);
            shift->SetOperandSwizzle(1, 0);
        } else {
            readExport(shift, 1, viewport);
        }
        // Moves the index into the high half: 3 becomes 0x30000.
        literal(shift, 2, 16);
        place(shift);
        // Stands if there is no render-target export; otherwise the combined semantic below
        // overwrites it.
        record(viewport, 2);
        if (exports[kRenderTarget].inst) {
            IRInst* insert = make(kOpBitInsertUint, packed, 2);
            literal(insert, 1, 15);
            insert->SetOperandVReg(2, packed, compiler);
            insert->SetOperandSwizzle(2, Replicate(2));
            insert->SetOperandVReg(3, merged, compiler);
            insert->SetOperandSwizzle(3, Replicate(2));
            place(insert);
            target->KindData(2) =
                (kSemanticBothIndexes << 16) | IRInst::PackedIndex(viewport.inst->KindData(viewport.component));
        }
        // From here on the packed register is the merged one. The two moves below must come after
        // this switch, since anything written to x or y of the earlier register would be left
        // behind.
        merged = packed;
        // Matters when only the viewport is exported; with a render-target export the component is
        // already marked.
        written(2);
    }
    if (exports[2].inst) moveInto(exports[2], 0);
    if (exports[3].inst) moveInto(exports[3], 1);
    FinishMiscMerge(cfg, exports, target, merged, mask);
}

} // namespace sc
