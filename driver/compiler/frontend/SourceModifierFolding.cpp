// Under option 65, while values are numbered: a source fed by a move of an
// interpolated input or a constant reads what the move reads, through the
// move's selects and modifiers combined with its own, where the hardware
// takes that operand. The move itself goes once nothing reads it.
#include "ILCombineContext.h"

#include "CFG.h"
#include "Durnok.h"
#include "FrontEndSession.h"
#include "HwLimits.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr uint32_t kFoldableSource = 0x80u | 0x100u;
constexpr uint32_t kFlagPlaced = 1u << 6;
constexpr uint32_t kNoComponent = 4;
constexpr uint8_t kNotWritten = 0x44;
constexpr int32_t kMaxMoves = 4;
constexpr uint32_t kNegate = 1u;
constexpr uint32_t kAbsolute = 2u;

uint32_t SelectByte(uint64_t swizzle, uint32_t k) { return static_cast<uint32_t>(swizzle >> (8 * k)) & 0xFFu; }

// The move feeding a source whose selects and modifiers the source can
// take over: a plain move of one source, no clamp or other output
// modifier, writing a renameable register not placed on a hardware one (in
// the same block when the type is indexed), of a register whose type
// allows the fold.
const IRInst* FoldableMove(const IRInst* reader, const IRInst* move) {
    if (!move || !move->IsLinked()) return nullptr;
    const OpcodeInfo* info = move->Info();
    constexpr uint32_t kBlocking = IRInst::kFlagClamp | IRInst::kFlagMarked | kFlagPlaced;
    if (!info || !info->Flag(3, 6) || !move->HasDestination() || (move->Flags() & kBlocking)) return nullptr;
    const int32_t sources = (move->Flags() & IRInst::kFlagExtraLastSource) ? 2 : 1;
    if (move->OperandCount() != sources) return nullptr;
    const Operand* dst = move->GetOperand(0);
    const Operand* src = move->GetOperand(1);
    if (!dst->vreg || !src || !src->vreg) return nullptr;
    const auto dstType = static_cast<uint32_t>(dst->vreg->RegType());
    if (!RegisterTypeTable::HasFlag(dstType, RegisterTypeTable::kRenameable)) return nullptr;
    if (RegisterTypeTable::Row(dstType).indexClass != 0 && move->GetBlock() != reader->GetBlock()) return nullptr;
    if (!RegisterTypeTable::HasFlag(static_cast<uint32_t>(src->vreg->RegType()), kFoldableSource)) return nullptr;
    return move;
}

} // namespace

int32_t ILCombineContext::FoldSourceModifiers(IRInst* inst, CFG* cfg, FrontEndSession* compiler) {
    HwLimits* hw = compiler->HardwareObject();
    if (!inst || !hw || inst->Opcode() == IrPhi) return 0;
    int32_t folded = 0;
    for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
        if ((inst->Flags() & IRInst::kFlagExtraLastSource) && i == inst->OperandCount()) break;
        for (int32_t depth = 0; depth < kMaxMoves; ++depth) {
            Operand* operand = inst->GetOperand(i);
            const IRInst* move = FoldableMove(inst, operand ? operand->def : nullptr);
            if (!move || !move->GetOperand(1)->def) break;
            const Operand* dst = move->GetOperand(0);
            const Operand* src = move->GetOperand(1);
            // Each component read must be one the move writes; one read of
            // nothing stays so.
            uint32_t swizzle = 0;
            bool readsUnwritten = false;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t c = SelectByte(operand->component, k);
                uint32_t through = kNoComponent;
                if (c < 4) {
                    if (SelectByte(dst->component, c) == kNotWritten) readsUnwritten = true;
                    through = SelectByte(src->component, c);
                }
                swizzle |= through << (8 * k);
            }
            if (readsUnwritten) break;
            // -(|x|) or -(x) of the move's -(|y|) or -(y).
            const bool readerAbs = (operand->modifiers & kAbsolute) != 0;
            const bool readerNeg = (operand->modifiers & kNegate) != 0;
            const bool moveAbs = (src->modifiers & kAbsolute) != 0;
            const bool moveNeg = (src->modifiers & kNegate) != 0;
            const bool absolute = readerAbs || moveAbs;
            const bool negate = readerAbs ? readerNeg : readerNeg != moveNeg;
            if (!hw->CheckOperandClass(inst, i, src->vreg, negate, absolute)) break;
            const Operand before = *operand;
            operand->component = swizzle;
            if (!Durnok::AcceptsOperandSelector(inst, i, static_cast<uint32_t>(swizzle))) {
                operand->component = before.component;
                break;
            }
            inst->SetOperandVReg(i, src->vreg, compiler);
            inst->ReplaceOperandValue(i, src->def, cfg->KeepsUserLists(), compiler);
            operand = inst->GetOperand(i);
            operand->modifiers =
                (before.modifiers & ~(kNegate | kAbsolute)) | (negate ? kNegate : 0u) | (absolute ? kAbsolute : 0u);
            src->vreg->AddUse(i, inst);
            bool stillReads = false;
            for (int32_t n = 1; n <= inst->OperandCount(); ++n)
                stillReads = stillReads || inst->GetOperand(n)->vreg == before.vreg;
            if (!stillReads && before.vreg) before.vreg->RemoveUse(inst);
            ++folded;
        }
    }
    return folded;
}

} // namespace sc
