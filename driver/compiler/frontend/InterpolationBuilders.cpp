/*
 * Turns reads of a stage input into interpolation instructions placed before a given instruction.
 * The two emitters find the input's declaration, let its flag bytes choose opcodes, sources and
 * modifier bits, and drive an InterpolationChain that writes one shared destination, mostly a
 * component at a time. As those writes are partial, each chained instruction after the first also
 * reads the destination, so placement order matters. InterpolateEvaluation starts from existing
 * instructions instead: it traces an evaluation back to its parameter, interpolates that again
 * with the evaluation's own barycentric pair, and turns the evaluation into a move of the result.
 */
#include "ComponentMasks.h"
#include "Durnok.h"

#include "CFG.h"
#include "OpcodeInfo.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kOpLshrInt = 194;
constexpr int32_t kOpFlt32ToFlt16 = 204;
constexpr int32_t kOpInterpXY = 357;
constexpr int32_t kOpInterpZW = 358;
constexpr int32_t kOpInterpLoadP0 = 359;

// Declaration flag bits: byte A bit 2 the value is centred, bit 3 it is
// kept at half precision, bit 4 it shares a slot with a partner; byte B
// bit 2 flat, bit 4 the barycentric pair carries a third weight.
constexpr uint8_t kFlagACentred = 1u << 2;
constexpr uint8_t kFlagAHalf = 1u << 3;
constexpr uint8_t kFlagAPaired = 1u << 4;
constexpr uint8_t kFlagBFlat = 1u << 2;
constexpr uint8_t kFlagBThreeWeights = 1u << 4;

using ComponentMasks::OneComponentMask;

using ComponentMasks::Replicate;

// Byte k of the mask counts as asked when it is nonzero, so an unasked byte must be 0, not the
// 0x44 that destination masks use.
bool Asked(uint32_t mask, int32_t k) { return ((mask >> (8 * k)) & 0xFFu) != 0; }

// Builds a destination mask in which 0x77 writes a component and 0x44 leaves it alone. With bytes
// 0 and 2 asked the result is 0x44774477.
uint64_t MaskOfAsked(uint32_t mask) {
    uint64_t out = 0x44444444u;
    for (int32_t k = 0; k < 4; ++k)
        if (Asked(mask, k)) out = (out & ~(uint64_t{0xFF} << (8 * k))) | (uint64_t{0x77} << (8 * k));
    return out;
}

// Builds one interpolation sequence: every instruction after the first
// reads the destination written so far, is placed before the insertion
// point and registered.
class InterpolationChain {
public:
    InterpolationChain(VRegInfo* dst, IRInst* insertBefore, FrontEndSession* compiler)
        : dst_(dst), where_(insertBefore), compiler_(compiler), cfg_(compiler->GetFrontEndCFG()) {}

    // With k of 0 or more the instruction writes component k alone and the mask argument is
    // ignored; a negative k takes the mask as given. Nothing enters a block until Place.
    IRInst* Make(int32_t opcode, int32_t k, uint64_t mask) {
        IRInst* inst = IRInst::Create(opcode, compiler_, false);
        inst->SetOperandVReg(0, dst_, compiler_);
        inst->SetOperandSwizzle(0, k >= 0 ? OneComponentMask(k) : mask);
        return inst;
    }
    void Source(IRInst* inst, int32_t i, VRegInfo* reg, uint64_t swizzle) {
        inst->SetOperandVReg(i, reg, compiler_);
        inst->SetOperandSwizzle(i, swizzle);
    }
    // Call this once the sources are set, because the chained read of dst_ is appended behind
    // them. An unchained instruction neither gets that read nor counts as the first write.
    void Place(IRInst* inst, bool chain, bool mark) {
        if (chain && made_) inst->AppendSrcVReg(dst_, compiler_);
        if (mark) {
            inst->SetFlags(IRInst::kFlagMarked);
            cfg_->MarkInst(inst);
        }
        where_->GetBlock()->InsertBefore(where_, inst);
        cfg_->RegisterInstOperands(inst);
        if (chain) made_ = true;
    }
    // A half-precision input converts the component just interpolated.
    IRInst* ConvertIfHalf(uint8_t flagsA, int32_t k) {
        if (!(flagsA & kFlagAHalf)) return nullptr;
        // The conversion reads and writes component k of the same register, so it has to come
        // after the instruction that produced that component.
        IRInst* convert = Make(kOpFlt32ToFlt16, k, 0);
        Source(convert, 1, dst_, Replicate(k));
        Place(convert, true, false);
        return convert;
    }
    VRegInfo* Dst() const { return dst_; }
    CFG* Cfg() const { return cfg_; }

private:
    VRegInfo* dst_;
    IRInst* where_;
    FrontEndSession* compiler_;
    CFG* cfg_;
    bool made_ = false;
};

int32_t InterpOpcode(int32_t k) { return k < 2 ? kOpInterpXY : kOpInterpZW; }

} // namespace

// A recorded pixel load wins; otherwise the first definition serves, but only if it is an
// interpolation load. Both emitters treat null as a compile failure.
const IRInst* Durnok::InputDeclaration(const VRegInfo* input) {
    if (input->PixelLoad()) return input->PixelLoad();
    const IRInst* first = input->DefinitionCount() > 0 ? input->FirstDef() : nullptr;
    return first && first->Opcode() == IrLoadInterp ? first : nullptr;
}

// Component k is interpolated with its own pair bary[k]; entries for unasked components are not
// read. Returns the last interpolation, even when a half conversion follows it, or null when the
// mask asks for nothing.
IRInst* Durnok::EmitPerComponentInterpolation(VRegInfo* dst, VRegInfo* input, VRegInfo* const bary[4], uint32_t mask,
                                              bool mark, IRInst* insertBefore, FrontEndSession* compiler) {
    const IRInst* decl = InputDeclaration(input);
    if (!decl) compiler->Fail(CompileSession::kErrorGeneric, input->RegNum());
    InterpolationChain chain(dst, insertBefore, compiler);
    IRInst* last = nullptr;
    for (int32_t k = 0; k < 4; ++k) {
        if (!Asked(mask, k)) continue;
        IRInst* inst = chain.Make(InterpOpcode(k), k, 0);
        chain.Source(inst, 1, input, Replicate(k));
        chain.Source(inst, 2, bary[k], 0x01010100u);
        if (decl->InterpFlagsA() & kFlagACentred) inst->KindData(0) |= 1u;
        chain.Place(inst, true, mark);
        chain.ConvertIfHalf(decl->InterpFlagsA(), k);
        last = inst;
    }
    return last;
}

IRInst* Durnok::EmitBarycentricInterpolation(VRegInfo* dst, VRegInfo* input, VRegInfo* bary, uint32_t mask, bool mark,
                                             IRInst* insertBefore, FrontEndSession* compiler) {
    const IRInst* decl = InputDeclaration(input);
    if (!decl) compiler->Fail(CompileSession::kErrorGeneric, input->RegNum());
    InterpolationChain chain(dst, insertBefore, compiler);
    const uint8_t flagsA = decl->InterpFlagsA();
    const uint8_t flagsB = decl->InterpFlagsB();
    // An input whose partner location equals its own location word is handled as unpaired: it
    // reads its own register, with no shift and no bit 1 in the kind data.
    const bool paired = (flagsA & kFlagAPaired) && decl->PartnerLocation() != decl->LocationWord();
    VRegInfo* source = input;
    if (paired) {
        source = chain.Cfg()->FindVReg(input->RegType(), static_cast<int32_t>(decl->PartnerLocation()));
        // The partner's register holds both halves; without it there is
        // nothing to read the value from.
        if (!source) compiler->Fail(CompileSession::kErrorGeneric, static_cast<int32_t>(decl->PartnerLocation()));
    }
    IRInst* last = nullptr;
    if (flagsB & kFlagBFlat) {
        for (int32_t k = 0; k < 4; ++k) {
            if (!Asked(mask, k)) continue;
            IRInst* load = chain.Make(kOpInterpLoadP0, k, 0);
            chain.Source(load, 1, source, Replicate(k));
            chain.Place(load, true, mark);
            IRInst* convert = chain.ConvertIfHalf(flagsA, k);
            last = convert ? convert : load;
        }
        // The wanted half sits in the upper 16 bits, so one shift over the asked components brings
        // it down: 0xABCD1234 becomes 0x0000ABCD. It is unchained because it already reads dst as
        // source 1.
        if (paired && last) {
            IRInst* shift = chain.Make(kOpLshrInt, -1, MaskOfAsked(mask));
            chain.Source(shift, 1, dst, IRInst::kIdentitySwizzle);
            const uint32_t sixteen[4] = {16, 16, 16, 16};
            shift->SetSrcLiteralInt4(chain.Cfg(), 2, sixteen);
            chain.Place(shift, false, false);
        }
        return last;
    }
    // Here the barycentrics themselves are the value, so one move replaces the loop. The swizzle
    // reads x, y, z, z with a third weight and x, y, x, y without.
    if (input->DirectBarycentric()) {
        IRInst* move = chain.Make(IrMovFloat, -1, MaskOfAsked(mask));
        chain.Source(move, 1, bary, (flagsB & kFlagBThreeWeights) ? 0x02020100u : 0x01000100u);
        chain.Place(move, false, mark);
        return move;
    }
    for (int32_t k = 0; k < 4; ++k) {
        if (!Asked(mask, k)) continue;
        IRInst* inst = chain.Make(InterpOpcode(k), k, 0);
        chain.Source(inst, 1, source, Replicate(k));
        chain.Source(inst, 2, bary, 0x01010100u);
        if (flagsA & kFlagACentred) inst->KindData(0) |= 1u;
        if (paired) inst->KindData(0) |= 2u;
        chain.Place(inst, true, mark);
        chain.ConvertIfHalf(flagsA, k);
        last = inst;
    }
    return last;
}

IRInst* Durnok::InterpolateEvaluation(IRInst* eval, FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    const bool keepUsers = cfg && cfg->KeepsUserLists();
    // Source 1 of the evaluation leads to an interpolation, with at most one move stepped over,
    // and source 1 of that interpolation is the parameter.
    IRInst* interpolation = eval->GetOperandDef(1);
    if (interpolation && interpolation->Info() && interpolation->Info()->Flag(3, 6))
        interpolation = interpolation->GetOperandDef(1);
    IRInst* parameter = interpolation ? interpolation->GetOperandDef(1) : nullptr;
    IRInst* pair = eval->GetOperandDef(2);
    // Each of the three is read below; a value the walk never linked cannot
    // be interpolated again.
    if (!parameter || !pair) compiler->Fail(CompileSession::kErrorGeneric, eval->Number());
    const uint64_t swizzle = eval->GetOperand(1)->component;
    IRInst* last = nullptr;
    for (int32_t k = 0; k < 4; ++k) {
        bool selected = false;
        // Only components the swizzle names are interpolated, once each: 0x02000000 reads x, x, x,
        // z and gives one XY instruction for component 0 and one ZW instruction for component 2.
        for (int32_t c = 0; c < 4; ++c) selected |= static_cast<int32_t>((swizzle >> (8 * c)) & 0xFFu) == k;
        if (!selected) continue;
        IRInst* inst = IRInst::Create(InterpOpcode(k), compiler, false);
        inst->SetOperandRegister(0, inst->Number(), 0, compiler);
        inst->SetOperandSwizzle(0, OneComponentMask(k));
        inst->ReplaceOperandValue(1, parameter, keepUsers, compiler);
        inst->SetOperandSwizzle(1, Replicate(k));
        inst->ReplaceOperandValue(2, pair, keepUsers, compiler);
        inst->SetOperandSwizzle(2, 0x04040100u);
        // The new reads count even without user lists: the evaluation's own
        // reads go below, and a parameter or pair left uncounted would be
        // removed while these still read it.
        if (!keepUsers) {
            parameter->AddUse(cfg->UseCountBase());
            pair->AddUse(cfg->UseCountBase());
        }
        if (inst->OperandCount() < 2) inst->SetOperandCount(2);
        if (last) {
            // Linking the previous component's instruction as an extra source keeps it in use,
            // since the final move refers to the last one only.
            inst->SetExtraLastSource(last, keepUsers, compiler);
            if (!keepUsers) last->AddUse(cfg->UseCountBase());
        }
        eval->GetBlock()->InsertBefore(eval, inst);
        last = inst;
    }
    // The count is taken before the opcode changes, and a negative one from the opcode table falls
    // back to the instruction's own.
    int32_t sources = eval->Info() ? eval->Info()->GetOperandCount(eval) : -1;
    if (sources < 0) sources = eval->OperandCount();
    for (int32_t i = 1; i <= sources; ++i) {
        IRInst* def = eval->GetOperandDef(i);
        if (!def) continue;
        def->DropUse();
        def->RemoveIfDead(compiler, false);
    }
    // The old links were released above; the move reads the last
    // interpolation through the evaluation's own swizzle.
    for (int32_t i = 1; i <= sources; ++i)
        if (eval->GetOperand(i)) eval->AttachOperandValue(i, nullptr, compiler);
    eval->ChangeToOpcode40(compiler);
    if (last) {
        eval->SetOperandRegister(1, last->Number(), 0, compiler);
        eval->GetOperand(1)->vreg = nullptr;
        eval->ReplaceOperandValue(1, last, keepUsers, compiler);
        if (!keepUsers) last->AddUse(cfg->UseCountBase());
    }
    // Component k was interpolated into component k, so the evaluation's original swizzle still
    // picks the same components.
    eval->SetOperandSwizzle(1, swizzle);
    return last;
}

} // namespace sc
