/*
 * Keeps kills and side effects in order by giving instructions extra source operands, which turns
 * the order into register dependences. One walk over the graph visits the live instructions other
 * than phis. A kill is made to read the register it writes, plus the register of each declared
 * view that is not typed. In a pixel stage an instruction with side effects is made to read kill
 * register 0. Nothing is moved here: the appended sources and their use entries are the whole
 * result.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeKN = 36;
constexpr int32_t kTypeG = 77;
constexpr int32_t kTypeUAV = 92;
constexpr int32_t kOpcodeGdsAlloc = 318;
constexpr int32_t kOpcodeGdsConsume = 319;
constexpr int32_t kOpcodeBallot = 666;
constexpr uint32_t kTypedUav = 3;

// The opcode flag alone is not enough: the destination must also be of type kTypeKN.
// HasDestination() is tested before operand 0 is read as one.
bool IsKill(const IRInst* inst) {
    return inst->Info()->Flag(2, 0) && inst->HasDestination() && inst->GetOperand(0)->regType == kTypeKN;
}

// Instructions that write memory or act outside the lane: a kill must not
// move across them, nor they across a kill.
bool HasSideEffect(const IRInst* inst) {
    const OpcodeInfo* info = inst->Info();
    const int32_t op = inst->Opcode();
    if (info->Flag(1, 4) || info->Flag(1, 5) || info->Flag(4, 7) || info->Flag(8, 0)) return true;
    if (info->Flag(9, 3) || info->Flag(9, 4)) return true;
    for (unsigned bit = 0; bit < 8; ++bit)
        if (info->Flag(7, bit)) return true;
    if (op == kOpcodeGdsAlloc || op == kOpcodeGdsConsume || op == kOpcodeBallot) return true;
    return op == IrScratchStore && inst->HasDestination() && inst->GetOperand(0)->regType == kTypeG;
}

void AppendSource(IRInst* inst, VRegInfo* reg, FrontEndSession* compiler) {
    // The append must come first, because OperandCount() then gives the new source's own index:
    // with two sources before, the use is recorded at 3.
    inst->AppendSrcVReg(reg, compiler);
    reg->AddUse(inst->OperandCount(), inst);
}

} // namespace

void Durnok::OrderSideEffects(CFG* cfg, FrontEndSession* compiler) {
    const bool pixel = cfg->StageKind() == 1;
    const StageDeclarations& decls = cfg->Declarations();
    VRegInfo* pixelKill = nullptr;
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block)) {
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (!(inst->Flags() & IRInst::kFlagLive) || !inst->Info() || inst->Opcode() == IrPhi) continue;
            if (IsKill(inst)) {
                const Operand* dst = inst->GetOperand(0);
                VRegInfo* own = dst->vreg ? dst->vreg : cfg->FindOrCreateVReg(dst->regType, dst->regNum, 0);
                AppendSource(inst, own, compiler);
                // Views written without a format go through memory the kill
                // must see settled.
                for (uint32_t u = 0; u < StageDeclarations::kUavLimit; ++u)
                    if (decls.uavDeclared[u] && decls.uavs[u].kind != kTypedUav)
                        AppendSource(inst, cfg->FindOrCreateVReg(kTypeUAV, static_cast<int32_t>(u), 0), compiler);
            }
            // There is no else here: a kill that also has side effects gets both sets of sources.
            if (!pixel || !HasSideEffect(inst)) continue;
            if (!pixelKill) pixelKill = cfg->FindOrCreateVReg(kTypeKN, 0, 0);
            AppendSource(inst, pixelKill, compiler);
        }
    }
}

} // namespace sc
