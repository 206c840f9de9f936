// Pairs of 16-bit outputs of a vertex or domain stage share one export: the
// low halves of both values are permuted into one 32-bit word per component
// (IrPerm with the selector 0x01000504: the first value's low half low, the
// second's high), the first export writes it with the components either
// wrote and names the second as its partner, and the second goes.
//
// The pairs come from the compile record's list of output pairs when it has
// one (an entry of eight bytes naming two outputs when bit 2 of its byte 4
// is set: byte 1 and bits 3-10 of the word at byte 4), else from the live
// exports marked as half outputs, first with second, third with fourth.
#include "Durnok.h"

#include "Block.h"
#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"
#include "session/CompilerInterface.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr uint32_t kOptionNoHalfPacking = 175;
constexpr int32_t kOpcodePerm = 855;
constexpr int32_t kTypeTemp = 0;
constexpr int32_t kTypeEP = 6;
constexpr int32_t kTypeES = 7;
constexpr int32_t kTypeParameter = 41; // PIVO
constexpr int32_t kTypeEF = 113;
constexpr uint32_t kPairSelector = 0x01000504u;
constexpr uint8_t kWritten = 'w';
constexpr uint8_t kFull = 'f';
constexpr uint8_t kUndefined = 'U';

uint8_t MaskByte(uint64_t mask, unsigned c) { return static_cast<uint8_t>(mask >> (8 * c)); }

} // namespace

IRInst* Durnok::LiveOutputExport(CFG* cfg, int32_t number) const {
    // The export numbers of the position, point size and edge flag stand
    // for their own registers; every other number is a parameter.
    VRegInfo* reg = number == cfg->Alias(CFG::kPositionAlias)    ? cfg->FindVReg(kTypeEP, 0)
                    : number == cfg->Alias(CFG::kPointSizeAlias) ? cfg->FindVReg(kTypeES, 0)
                    : number == cfg->Alias(CFG::kEdgeFlagAlias)  ? cfg->FindVReg(kTypeEF, 0)
                                                                 : cfg->FindVReg(kTypeParameter, number);
    if (!reg) return nullptr;
    Block* exit = cfg->ExitBlock();
    for (IRInst* inst = exit->FirstInstruction(); inst && inst != exit->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        if (inst->IsLinked() && inst->HasDestination() && inst->GetOperand(0)->vreg == reg && inst->GetOperand(1) &&
            inst->GetOperand(1)->vreg)
            return inst;
    return nullptr;
}

void Durnok::PackHalfOutputPairs(FrontEndSession* compiler) {
    if (compiler->TestOption(kOptionNoHalfPacking) || !SupportsHalfPacking()) return;
    const uint32_t stage = StageKind();
    const uint32_t role = HardwareStage();
    if (stage == 0 && role == 0) return;
    if ((stage == 0 || stage == 5) && (role == 2 || role == 7) && !CapabilityU()) return;
    CFG* cfg = compiler->GetFrontEndCFG();
    Arena* scratch = compiler->EnsureArena(CompileSession::kArenaScratch);
    auto* pairs = scratch->New<ArenaVector<IRInst*>>(scratch);
    const CompileParams* record = Record();
    if (record && record->outputPairCount > 0 && record->outputPairs) {
        for (uint32_t i = 0; i < record->outputPairCount; ++i) {
            const uint8_t* entry = record->outputPairs[i];
            if (!(entry[4] & kHalfOutputBit)) continue;
            const uint32_t word = static_cast<uint32_t>(entry[4]) | (static_cast<uint32_t>(entry[5]) << 8) |
                                  (static_cast<uint32_t>(entry[6]) << 16) | (static_cast<uint32_t>(entry[7]) << 24);
            IRInst* first = LiveOutputExport(cfg, entry[1]);
            IRInst* second = LiveOutputExport(cfg, static_cast<int32_t>((word >> 3) & 0xFFu));
            // An output the shader does not write has no value to pack.
            if (!first || !second || first == second) continue;
            first->SetInterpFlagsA(first->InterpFlagsA() | kPackedBit);
            second->SetInterpFlagsA(second->InterpFlagsA() | kPackedBit);
            pairs->PushBack(first);
            pairs->PushBack(second);
        }
    } else {
        Block* exit = cfg->ExitBlock();
        IRInst* open = nullptr;
        for (IRInst* inst = exit->FirstInstruction(); inst && inst != exit->ExitMarker();
             inst = static_cast<IRInst*>(inst->next)) {
            if (!inst->IsLinked() || !(inst->InterpFlagsA() & kHalfOutputBit) || !inst->GetOperand(1) ||
                !inst->GetOperand(1)->vreg)
                continue;
            inst->SetInterpFlagsA(inst->InterpFlagsA() | kPackedBit);
            if (!open) {
                open = inst;
                continue;
            }
            pairs->PushBack(open);
            pairs->PushBack(inst);
            open = nullptr;
        }
    }
    for (uint32_t i = 0; i + 1 < pairs->Size(); i += 2) {
        IRInst* a = pairs->At(i);
        IRInst* b = pairs->At(i + 1);
        if (!a->IsLinked() || !b->IsLinked()) continue;
        // An export the graph records (the position and the like) stays.
        bool recorded = false;
        for (int r = 0; r < CFG::kExportRecordCount; ++r)
            recorded |= cfg->Export(static_cast<CFG::ExportRecord>(r)) == b;
        if (recorded) continue;
        VRegInfo* packed = cfg->FindOrCreateVReg(kTypeTemp, compiler->NextDescendingId(), 0);
        IRInst* perm = IRInst::Create(kOpcodePerm, compiler, true);
        perm->SetOperandVReg(0, packed, compiler);
        perm->SetOperandSwizzle(0, IRInst::kWriteAll);
        perm->SetOperandVReg(1, a->GetOperand(1)->vreg, compiler);
        perm->SetOperandSwizzle(1, a->GetOperand(1)->component);
        perm->SetOperandVReg(2, b->GetOperand(1)->vreg, compiler);
        perm->SetOperandSwizzle(2, b->GetOperand(1)->component);
        const uint32_t selector[4] = {kPairSelector, kPairSelector, kPairSelector, kPairSelector};
        perm->SetOperandSwizzle(3, IRInst::kIdentitySwizzle);
        perm->SetSrcLiteralInt4(cfg, 3, selector);
        perm->SetOperandCount(3);
        perm->SetILPosition(a->ILPosition());
        a->GetBlock()->InsertBefore(a, perm);
        cfg->RegisterInstOperands(perm);
        a->GetOperand(1)->vreg->RemoveUse(a);
        b->GetOperand(1)->vreg->RemoveUse(b);
        a->SetOperandVReg(1, packed, compiler);
        a->SetOperandSwizzle(1, IRInst::kIdentitySwizzle);
        uint64_t mask = a->GetOperand(0)->component;
        const uint64_t other = b->GetOperand(0)->component;
        for (unsigned c = 0; c < 4; ++c) {
            const uint8_t own = MaskByte(mask, c);
            if (own != kFull && own != kUndefined && MaskByte(other, c) == kWritten)
                mask = (mask & ~(uint64_t{0xFFu} << (8 * c))) | (uint64_t{kWritten} << (8 * c));
        }
        a->SetOperandSwizzle(0, mask);
        a->SetPartnerIndex(b->KindData(0) & 0xFFFFu);
        packed->AddUse(1, a);
        cfg->UnmarkInst(b);
        b->ClearFlags(IRInst::kFlagMarked);
        b->Remove();
    }
}

} // namespace sc
