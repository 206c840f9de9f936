// Reads of a pixel stage's input range. When the range is placed, each of
// its declarations is interpolated whole at the end of the entry block;
// then every instruction reading an interpolated input register reads a
// temporary holding the interpolated value instead, the one the entry
// block interpolated for the register's location where there is one, else
// a new interpolation made in front of the read (or, in a block that is
// not plain, at the end of the plain block before it).
#include "Durnok.h"

#include "Block.h"
#include "CFG.h"
#include "ComponentMasks.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeBaryCoord = 99;
constexpr int32_t kOpInterpXY = 357;
constexpr int32_t kOpInterpZW = 358;
constexpr int32_t kOpInterpLoadP0 = 359;
constexpr int32_t kOpEvalCentroid = 360;
constexpr int32_t kOpEvalSnapped = 361;
// Declaration flag byte B: bit 2 flat.
constexpr uint8_t kFlat = 1u << 2;
// An interpolation's first kind word: bit 1, it read its partner's slot.
constexpr uint32_t kReadsPartner = 1u << 1;
constexpr uint32_t kLocations = 32;
constexpr uint32_t kAllComponents = 0x01010101u;

bool IsInterpolation(int32_t opcode) { return opcode >= kOpInterpXY && opcode <= kOpInterpLoadP0; }

bool Bit(uint8_t flags, int bit) { return ((flags >> bit) & 1u) != 0; }

} // namespace

void Durnok::RewriteInputReads(IRInst* use, const IRInst* decl, VRegInfo* given, VRegInfo* bary, VRegInfo* input,
                               int32_t selector, FrontEndSession* compiler) {
    if (!use->IsLinked() || IsInterpolation(use->Opcode())) return;
    if (use->Opcode() == kOpEvalCentroid || use->Opcode() == kOpEvalSnapped) return;
    CFG* cfg = compiler->GetFrontEndCFG();
    bool rewritten = false;
    for (int32_t i = 1; i <= use->OperandCount(); ++i) {
        const Operand* operand = use->GetOperand(i);
        if (operand->vreg != input) continue;
        const uint64_t swizzle = operand->component;
        VRegInfo* value = given;
        if (!value) {
            Block* block = use->GetBlock();
            IRInst* where = use;
            if (block && !block->IsSimple() && !block->IsEntry()) {
                Block* before = block->FirstSimplePredecessor();
                if (!before) compiler->Fail(CompileSession::kErrorGeneric, use->Number());
                where = before->ExitMarker();
            }
            const uint32_t mask = ComponentMasks::ChannelSetOfSwizzle(static_cast<uint32_t>(swizzle));
            value = cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0);
            if (input->PerComponentDeclarations()) {
                VRegInfo* pairs[4] = {};
                for (int32_t k = 0; k < 4; ++k) {
                    const uint8_t flags = input->InterpolationMode(k);
                    pairs[k] = cfg->FindOrCreateVReg(
                        kTypeBaryCoord, SelectBarycentric(Bit(flags, 3), Bit(flags, 1), Bit(flags, 0), false), 0);
                }
                EmitPerComponentInterpolation(value, input, pairs, mask, false, where, compiler);
            } else {
                VRegInfo* pair = nullptr;
                if (!(decl->InterpFlagsB() & kFlat)) {
                    pair = bary ? bary : cfg->FindOrCreateVReg(kTypeBaryCoord, selector, 0);
                    if (input->DirectBarycentric()) pair->SetDirectBarycentric(true);
                }
                EmitBarycentricInterpolation(value, input, pair, mask, false, where, compiler);
            }
        }
        use->SetOperandVReg(i, value, compiler);
        use->SetOperandSwizzle(i, swizzle);
        value->AddUse(i, use);
        rewritten = true;
    }
    // The register's uses are a set: the reader leaves it once no operand
    // reads it any more.
    if (rewritten) input->RemoveUse(use);
}

IRInst* Durnok::InterpolateInputDecl(IRInst* definition, VRegInfo* input, FrontEndSession* compiler) {
    if (!definition || !definition->IsLinked() || definition->Opcode() != IrLoadInterp ||
        !definition->InterpReadsInputRange() || !input)
        return nullptr;
    CFG* cfg = compiler->GetFrontEndCFG();
    const uint8_t flags = definition->InterpFlagsB();
    VRegInfo* pair = nullptr;
    if (!(flags & kFlat))
        pair = cfg->FindOrCreateVReg(kTypeBaryCoord,
                                     SelectBarycentric(Bit(flags, 3), Bit(flags, 1), Bit(flags, 0), Bit(flags, 4)), 0);
    VRegInfo* value = cfg->FindOrCreateVReg(kTypeR, compiler->NextDescendingId(), 0);
    Block* entry = cfg->EntryBlock();
    IRInst* made =
        EmitBarycentricInterpolation(value, input, pair, kAllComponents, false, entry->ExitMarker(), compiler);
    // The interpolation stands for the declaration from here on, which
    // need not be kept for its own sake any more.
    if (made) cfg->UnmarkInst(definition);
    return made;
}

void Durnok::InterpolateInputUses(CFG* cfg, FrontEndSession* compiler) {
    if (!(cfg->RangeFlags() & CFG::kRangeInputsToPlace)) return;
    const CFG::NumberRange range = cfg->InterfaceRange();
    // The value the entry block interpolated for each location of the range.
    VRegInfo* element[kLocations] = {};
    Block* entry = cfg->EntryBlock();
    for (IRInst* inst = entry->FirstInstruction(); inst && inst != entry->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        if (!inst->IsLinked() || !IsInterpolation(inst->Opcode())) continue;
        const VRegInfo* source = inst->GetOperand(1)->vreg;
        const IRInst* decl = source ? InputDeclaration(source) : nullptr;
        if (!decl) continue;
        const uint32_t location = (inst->KindData(0) & kReadsPartner) ? decl->PartnerLocation() : decl->LocationWord();
        if (location >= kLocations || static_cast<int32_t>(location) < range.low ||
            static_cast<int32_t>(location) > range.high || element[location])
            continue;
        element[location] = inst->GetDstValue();
    }
    Arena* scratch = compiler->EnsureArena(CompileSession::kArenaScratch);
    ArenaVector<IRInst*> decls(scratch);
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if (inst->IsLinked() && inst->Opcode() == IrLoadInterp && inst->InterpReadsInputRange())
                decls.PushBack(inst);
    for (uint32_t d = 0; d < decls.Size(); ++d) {
        IRInst* decl = decls.At(d);
        VRegInfo* input = decl->GetDstValue();
        if (!input) continue;
        const uint32_t location = decl->LocationWord();
        VRegInfo* given =
            static_cast<int32_t>(decl->InputRegisterType()) == cfg->InterfaceRegType() && location < kLocations
                ? element[location]
                : nullptr;
        const uint8_t flags = decl->InterpFlagsB();
        const int32_t selector = SelectBarycentric(Bit(flags, 3), Bit(flags, 1), Bit(flags, 0), Bit(flags, 4));
        ArenaVector<IRInst*> uses(scratch);
        input->CopyUses(&uses);
        for (uint32_t u = uses.Size(); u-- > 0;)
            RewriteInputReads(uses.At(u), decl, given, nullptr, input, selector, compiler);
    }
}

} // namespace sc
