/*
 * Turns explicit evaluations of pixel inputs, at the centroid or at an offset from the pixel
 * centre, into interpolation code. The evaluations wait in a pending queue, and each drain runs it
 * empty, skipping entries that are unlinked or carry another opcode. One drain looks up the
 * input's declaration and uses its flat and linear flags to pick or compute barycentrics. The
 * other first tries to reduce an evaluation with a zero offset to a move. Ordinary input uses are
 * interpolated before the first of these drains starts.
 */
#include "Durnok.h"

#include "CFG.h"
#include "ComponentMasks.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeBaryCoord = 99;
constexpr int32_t kOpEvalCentroid = 360;
constexpr int32_t kOpEvalSnapped = 361;
constexpr int32_t kOpMulAddIEEE = 209;
constexpr int32_t kOpScratchStore = 126;
// Register-type flag: a directly interpolated input.
constexpr uint32_t kTypeInterpolated = 0x100;
// Declaration flag byte B: bit 2 flat, bit 3 linear.
constexpr uint8_t kFlat = 1u << 2;
// Consulted only when kFlat is clear, because a flat input takes no barycentrics at all.
constexpr uint8_t kLinear = 1u << 3;
// The barycentric registers of the centroid of a linear and of a
// perspective input, and of the pixel centre of each.
constexpr int32_t kCentroidLinear = 5;
// The numbers 5, 2, 4 and 6 are also results of SelectBarycentric, so both places have to agree.
constexpr int32_t kCentroidPerspective = 2;
constexpr int32_t kCentreLinear = 4;
constexpr int32_t kCentrePerspective = 6;

} // namespace

void Durnok::InterpolatePixelInputs(CFG* cfg, FrontEndSession* compiler) {
    InterpolateInputUses(cfg, compiler);
    LowerPendingEvaluations(compiler);
}

// Interpolates into a fresh temporary and makes the evaluation read that temporary, so the
// instruction keeps its own destination.
void Durnok::LowerPendingEvaluations(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    while (void* object = TakePendingObject()) {
        auto* eval = static_cast<IRInst*>(object);
        if (!eval->IsLinked() || (eval->Opcode() != kOpEvalCentroid && eval->Opcode() != kOpEvalSnapped)) continue;
        VRegInfo* input = eval->GetOperand(1)->vreg;
        const IRInst* decl = input ? InputDeclaration(input) : nullptr;
        // The code below uses input and decl without testing them again, so it depends on Fail not
        // returning.
        if (!decl) compiler->Fail(CompileSession::kErrorGeneric, eval->Number());
        // An element of an indexed range is interpolated into scratch
        // memory, whose stores this generation cannot make yet.
        if (!RegisterTypeTable::HasFlag(static_cast<uint32_t>(input->RegType()), kTypeInterpolated))
            compiler->Fail(CompileSession::kErrorNotSupported, kOpScratchStore);
        const uint8_t flags = decl->InterpFlagsB();
        // Stays null for a flat input, whose value does not vary across the primitive.
        VRegInfo* pair = nullptr;
        if (!(flags & kFlat)) {
            if (eval->Opcode() == kOpEvalSnapped) {
                pair = cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0);
                OffsetBarycentrics(pair, eval, (flags & kLinear) != 0, compiler);
            } else {
                pair = cfg->FindOrCreateVReg(kTypeBaryCoord, (flags & kLinear) ? kCentroidLinear : kCentroidPerspective,
                                             0);
            }
        }
        const uint64_t selector = eval->GetOperand(1)->component;
        // Limits the work to the channels that are read: a selector of 0 reads x alone. They keep
        // their places in result, so the same selector serves again for the rewritten operand.
        const uint32_t used = ComponentMasks::ChannelSetOfSwizzle(static_cast<uint32_t>(selector));
        VRegInfo* result = cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0);
        EmitBarycentricInterpolation(result, input, pair, used, false, eval, compiler);
        // Use lists are kept by hand here: the input drops this use before operand 1 is
        // redirected, and result gains it afterwards.
        input->RemoveUse(eval);
        eval->ChangeToOpcode40(compiler);
        eval->SetOperandVReg(1, result, compiler);
        eval->SetOperandSwizzle(1, selector);
        result->AddUse(1, eval);
    }
}

// Computes centre + dx * offset[o[0]] + dy * offset[o[1]] into pair. Each instruction goes
// directly before eval, so they execute in the order they are placed.
void Durnok::OffsetBarycentrics(VRegInfo* pair, IRInst* eval, bool linear, FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    VRegInfo* centre = cfg->FindOrCreateVReg(kTypeBaryCoord, linear ? kCentreLinear : kCentrePerspective, 0);
    const Operand* offset = eval->GetOperand(2);
    // The two components the offset's selector names first.
    int32_t o[2] = {0, 0};
    // Selector bytes of 4 and above name no component and are skipped. 0x04040302 gives o = {2,
    // 3}; an entry that finds no component stays 0 and reads x.
    for (int32_t c = 0, n = 0; c < 4 && n < 2; ++c) {
        const auto select = static_cast<int32_t>((offset->component >> (8 * c)) & 0xFFu);
        if (select < 4) o[n++] = select;
    }
    // One byte per component, x lowest: 0x77 writes it and 0x44 leaves it, so w is untouched.
    constexpr uint64_t kXYZ = 0x44777777u;
    auto place = [&](IRInst* inst) {
        eval->GetBlock()->InsertBefore(eval, inst);
        cfg->RegisterInstOperands(inst);
    };
    auto temp = [&] { return cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0); };
    VRegInfo* dx = temp();
    VRegInfo* dy = temp();
    place(IRInst::CreateUnary(IrDsx, dx, kXYZ, centre, IRInst::kIdentitySwizzle, compiler));
    place(IRInst::CreateUnary(IrDsy, dy, kXYZ, centre, IRInst::kIdentitySwizzle, compiler));
    auto along = [&](VRegInfo* derivative, int32_t component, VRegInfo* base) {
        IRInst* madd = IRInst::CreateThreeSource(kOpMulAddIEEE, pair, kXYZ, derivative, IRInst::kIdentitySwizzle,
                                                 offset->vreg, 0x01010101u * static_cast<uint32_t>(component), base,
                                                 IRInst::kIdentitySwizzle, compiler);
        place(madd);
    };
    along(dx, o[0], centre);
    // Has to follow the dx step, because it adds to the partial sum left in pair.
    along(dy, o[1], pair);
    if (linear) return;
    VRegInfo* w = temp();
    // Perspective only: 0x02020202 reads z and 0x44444477 writes x, so w.x becomes 1 / pair.z. The
    // multiply then scales x, y and z by it.
    place(IRInst::CreateUnary(IrRecipIEEE, w, 0x44444477u, pair, 0x02020202u, compiler));
    place(IRInst::CreateTwoSource(IrMulIEEE, pair, kXYZ, pair, IRInst::kIdentitySwizzle, w, 0, compiler));
}

void Durnok::ResolvePendingEvaluations(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    // Read before the loop, since draining takes the objects off the queue.
    const bool any = PendingCount() > 0;
    while (void* object = TakePendingObject()) {
        auto* eval = static_cast<IRInst*>(object);
        if (!eval->IsLinked() || (eval->Opcode() != kOpEvalCentroid && eval->Opcode() != kOpEvalSnapped)) continue;
        uint32_t value = 0;
        // The value counts only if the call succeeds. A zero offset leaves the sample at the pixel
        // centre, so a move of operand 1 suffices.
        if (eval->ReadsConstant(2, eval->GetOperand(0)->component, &value) && value == 0)
            eval->ReduceToSourceMove(1, false, compiler);
        else
            InterpolateEvaluation(eval, compiler);
    }
    if (any) cfg->RemoveDeadInstructions();
}

} // namespace sc
