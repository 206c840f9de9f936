/*
 * Gives instructions literal sources, reads literal sources back channel by channel, and holds a
 * few rewrites and queries on operands. The setters pack four values into tagged words and meet in
 * SetSrcLiteral, which points the operand at a literal definition obtained from the graph. The
 * readers go the other way through Literals::SourceComponents and look only at channels a write
 * mask enables. Use lists of registers and use counts of definitions are shared state, so code
 * that replaces or drops an operand has to keep them in step.
 */
#include "IRInst.h"

#include "Block.h"
#include "CFG.h"
#include "FrontEndSession.h"
#include "IROpcodes.h"
#include "Literals.h"
#include "OpcodeInfo.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"

#include <bit>

namespace sc {

namespace {

constexpr uint32_t kNegate = 1u;
constexpr uint32_t kAbsolute = 2u;

// Channel 0 is the lowest byte of the mask, and 'D' is 0x44: 0x44447777 writes channels 0 and 1
// and leaves 2 and 3 alone.
bool Written(uint64_t mask, int32_t channel) { return static_cast<uint8_t>(mask >> (8 * channel)) != 'D'; }

// An all-ones exponent with a zero mantissa is an infinity, so 0x7F800000 does not count while
// 0x7FC00000 does.
bool IsNaN(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

} // namespace

void IRInst::SetSrcLiteral(CFG* cfg, int32_t n, const uint64_t words[4]) {
    uint32_t swizzle = 0;
    IRInst* literal = cfg->GetLiteral(4, words, &swizzle);
    Operand* operand = GetOperand(n);
    // Only an instruction in a block is entered in use lists here, so the old register is released
    // under the same condition as the literal's register is entered below. This has to come before
    // SetOperandVReg replaces the register.
    const bool registered = operand && block_ && operand->vreg;
    if (registered) operand->vreg->RemoveUse(this);
    SetOperandVReg(n, literal->GetDstValue(), cfg->GetCompiler());
    // Looked up again because the first lookup may have found no operand.
    operand = GetOperand(n);
    operand->def = literal;
    operand->component = swizzle;
    operand->modifiers &= ~(kNegate | kAbsolute);
    if (n > operandCount_) operandCount_ = n;
    if (block_) literal->GetDstValue()->AddUse(n, this);
}

void IRInst::SetSrcLiteralFloat4(CFG* cfg, int32_t n, const float values[4]) {
    uint64_t words[4];
    // The float's bits are stored unconverted, so 1.0f goes in as 0x3F800000 and a negative zero
    // keeps its sign.
    for (int c = 0; c < 4; ++c) words[c] = Literals::Word(Literals::kFloat, std::bit_cast<uint32_t>(values[c]));
    SetSrcLiteral(cfg, n, words);
}

void IRInst::SetSrcLiteralInt4(CFG* cfg, int32_t n, const uint32_t values[4]) {
    uint64_t words[4];
    for (int c = 0; c < 4; ++c) words[c] = Literals::Word(Literals::kInteger, values[c]);
    SetSrcLiteral(cfg, n, words);
}

IRInst* IRInst::MakeSrcLiteralInt4(int32_t i, const uint32_t values[4], IRInst* inst, FrontEndSession* compiler) {
    // The swizzle is written through GetOperand without a check, so operand `i` must exist
    // already.
    inst->SetOperandSwizzle(i, kIdentitySwizzle);
    inst->SetSrcLiteralInt4(compiler->GetFrontEndCFG(), i, values);
    return inst->GetOperandDef(i);
}

bool IRInst::ReadsConstant(int32_t n, uint64_t writeMask, uint32_t* value) const {
    uint64_t words[4];
    if (!Literals::SourceComponents(this, n, words)) return false;
    bool any = false;
    uint32_t common = 0;
    for (int32_t c = 0; c < 4; ++c) {
        if (!Written(writeMask, c)) continue;
        uint32_t v = Literals::Value(words[c]);
        // The test is on the bit pattern whatever the literal's kind, so an integer 0x80000000
        // becomes zero too.
        if (v == 0x80000000u) v = 0;
        if (any && v != common) return false;
        common = v;
        any = true;
    }
    // A mask that writes nothing gives no constant.
    if (!any) return false;
    if (value) *value = common;
    return true;
}

bool IRInst::LiteralComponents(int32_t n, uint32_t kind, uint32_t values[4], int32_t size) const {
    uint64_t words[4];
    if (!Literals::SourceComponents(this, n, words)) return false;
    const uint64_t mask = body_->operands[0].component;
    const uint32_t modifiers = GetOperand(n)->modifiers;
    // For sizes other than 2 and 4 the sign mask is zero, so the modifiers change nothing.
    const uint32_t sign = size == 4 ? 0x80000000u : (size == 2 ? 0x8000u : 0u);
    for (int32_t c = 0; c < 4; ++c) {
        if (!Written(mask, c)) continue;
        // A mismatch can come after earlier channels were stored, so `values` is meaningful only
        // when the answer is true. Channels not written are never filled in.
        if (kind != 0 && Literals::Kind(words[c]) != kind) return false;
        uint32_t v = Literals::Value(words[c]);
        // Absolute value goes first, so both modifiers together give -|v|: 0xC0000000 (-2.0)
        // becomes 0x40000000, then 0xC0000000 again.
        if (modifiers & kAbsolute) v &= ~sign;
        if (modifiers & kNegate) v ^= sign;
        values[c] = v;
    }
    return true;
}

bool IRInst::IsCommutativeOpcode(int32_t opcode) {
    switch (opcode) {
    case IrAddFloat:
    case IrMulFloat:
    case IrMaxFloat:
    case IrMinFloat:
    case IrSetEFloat:
    case IrSetNEFloat:
    case IrAdd:
    case IrMul:
    case IrSetE:
    case IrSetNE:
    case IrMulIEEE:
    case IrSetE_Dx10:
    case IrSetNE_Dx10:
    case IrSetEInt:
    case IrSetNEInt:
    case IrAndInt:
    case IrOrInt:
    case IrXorInt:
    case IrAddInt:
    case IrAddUInt:
    case IrMaxInt:
    case IrMinInt:
    case IrMaxUInt:
    case IrMinUInt: return true;
    default: return false;
    }
}

namespace {

// A literal operand's first selected value, when the operand reads one.
bool LiteralValue(const IRInst* inst, int32_t n, uint32_t* value) {
    uint64_t words[4];
    if (!Literals::SourceComponents(inst, n, words)) return false;
    *value = Literals::Value(words[0]);
    return true;
}

bool IsSmallConstant(uint32_t v) {
    // The float patterns of 1, -1, 2 and -2, then the same four as integers; the literal's kind is
    // not consulted.
    return v == 0x3F800000u || v == 0xBF800000u || v == 0x40000000u || v == 0xC0000000u || v == 1u ||
           v == 0xFFFFFFFFu || v == 2u || v == 0xFFFFFFFEu;
}

bool TypeHasFlag7(const IRInst* inst, int32_t n) {
    const Operand* operand = inst->GetOperand(n);
    // The type of the defining instruction's destination takes precedence over the one in the
    // operand itself. The range check below keeps a negative or too large type from indexing the
    // table.
    int32_t type = operand->def ? operand->def->GetOperand(0)->regType : operand->regType;
    return type >= 0 && static_cast<uint32_t>(type) < RegisterTypeTable::kRowCount &&
           RegisterTypeTable::HasFlag(static_cast<uint32_t>(type), 1u << 7);
}

} // namespace

bool IRInst::CanonicalizeCommutativeSources(FrontEndSession*) {
    const int32_t op = Opcode();
    if (!IsCommutativeOpcode(op) || op == 125 || op == 126 || operandCount_ < 2) return false;
    uint32_t a = 0;
    uint32_t b = 0;
    const bool literalA = LiteralValue(this, 1, &a);
    const bool literalB = LiteralValue(this, 2, &b);
    if ((literalA && IsNaN(a)) || (literalB && IsNaN(b))) return false;
    const bool swap =
        (literalA && IsSmallConstant(a) && !literalB) || (!TypeHasFlag7(this, 1) && TypeHasFlag7(this, 2));
    if (!swap) return false;
    // Whole records change places, so each source keeps its swizzle and modifiers.
    Operand first = *GetOperand(1);
    *GetOperand(1) = *GetOperand(2);
    *GetOperand(2) = first;
    return true;
}

IRInst* IRInst::ComponentDefinition(IRInst* def, int32_t component, int32_t* select) {
    // Each step goes to an earlier definition; the bound only guards a
    // cycle a broken graph could hold.
    for (int32_t steps = 0; def && steps < 4096; ++steps) {
        // Checked on every step, because a swizzle byte can name no component, as the 4s of
        // kNoChannels do.
        if (component < 0 || component > 3) return nullptr;
        if (!Written(def->body_->operands[0].component, component)) {
            // The channel is not written here, so its value comes from the extra last source,
            // which sits at index operandCount_. Without one, nothing defines it.
            if (!(def->flags_ & kFlagExtraLastSource)) return nullptr;
            const Operand* previous = def->GetOperand(def->operandCount_);
            component = static_cast<uint8_t>(previous->component >> (8 * component));
            def = previous->def;
            continue;
        }
        const int32_t op = def->Opcode();
        const Operand* source = def->operandCount_ >= 1 ? def->GetOperand(1) : nullptr;
        if ((op == IrMovFloat || op == IrMov) && source && source->def && (source->modifiers & 3u) == 0) {
            // The swizzle byte at the wanted component names the one to follow: component 1
            // through 0x03020001 continues as component 0.
            component = static_cast<uint8_t>(source->component >> (8 * component));
            def = source->def;
            continue;
        }
        if (select) *select = component;
        return def;
    }
    return nullptr;
}

int32_t IRInst::ConditionKind() const {
    const int32_t op = Opcode();
    if (op == IrCmp1D || op == IrCmp1S) return static_cast<int32_t>(body_->kindData[0]);
    // The subtractions rely on each opcode group being numbered consecutively in relation order.
    if (op >= IrSetEFloat && op <= IrSetNEFloat) return op - IrSetEFloat;
    if (op >= IrKillEFloat && op <= IrKillNEFloat) return 8 + op - IrKillEFloat;
    if (op >= IrKillE && op <= IrKillNE) return 12 + op - IrKillE;
    return 18;
}

void IRInst::ReduceToSourceMove(int32_t n, bool keepUses, FrontEndSession* compiler) {
    if (n < 1 || n > operandCount_) return;
    const bool extra = (flags_ & kFlagExtraLastSource) != 0;
    // The extra last source survives the rewrite, so it is left out of the uses dropped below.
    const int32_t sources = operandCount_ - (extra ? 1 : 0);
    if (!keepUses) {
        CFG* cfg = OwningCfg() ? OwningCfg() : compiler->GetFrontEndCFG();
        for (int32_t i = 1; i <= sources; ++i) {
            if (i != n && cfg) DropOperandUse(i, cfg);
        }
    }
    // Both records are copied before operands 1 and 2 are overwritten. With four operands, the
    // last one extra, and `n` 3, operand 3 moves to 1, operand 4 to 2, and the count becomes 2.
    const Operand kept = *GetOperand(n);
    const Operand last = extra ? *GetOperand(operandCount_) : Operand{};
    SetOpcodeInfo(IrMovFloat, compiler);
    *EnsureOperand(1, compiler) = kept;
    operandCount_ = 1;
    if (extra) {
        *EnsureOperand(2, compiler) = last;
        operandCount_ = 2;
    }
}

void IRInst::Destroy() {
    // The count includes an extra last source, so its uses go too. The operands keep their
    // pointers, so a second call would lower the definitions' use counts again.
    for (int32_t i = 1; i <= operandCount_; ++i) {
        Operand* operand = GetOperand(i);
        if (!operand) continue;
        if (operand->vreg) operand->vreg->RemoveUse(this);
        if (operand->def) operand->def->DropUse();
    }
    if (HasDestination() && body_->operands[0].vreg) body_->operands[0].vreg->RemoveDef(this);
    if (block_ || next || prev) Remove();
}

} // namespace sc
