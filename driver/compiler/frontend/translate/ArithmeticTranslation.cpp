#include "IRTranslator.h"

#include "frontend/CFG.h"
#include "frontend/IRInst.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/VRegInfo.h"
#include "ilexpand/MachineOpcodeMap.h"
#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstVectorAlu.h"
#include "ir/SCTargetInfo.h"
#include "support/Arena.h"

namespace sc {

namespace {

constexpr int32_t kValueType = 0;
constexpr uint32_t kMachineMove = 824;
constexpr uint32_t kMachineCountBits = 567;
constexpr uint32_t kMachineCombine = 307;
constexpr int32_t kLiteralType = 13;

} // namespace

VRegInfo* IRTranslator::MachineValueOf(IRInst* def) const {
    if (!def || !values_ || static_cast<uint32_t>(def->Number()) >= values_->Size()) return nullptr;
    return values_->At(static_cast<uint32_t>(def->Number()));
}

VRegInfo* IRTranslator::SourceValue(IRInst* inst, int32_t i) const {
    // A value the translation made stands for its definition; one it did
    // not make (a literal, a register with no definition in the program)
    // is the register the operand names, as on the direct path.
    IRInst* def = inst->GetOperandDef(i);
    if (VRegInfo* value = MachineValueOf(def)) return value;
    // A definition the translation passed over (an interpolation, an input
    // load) has no machine value yet: reading the register would read what
    // nothing wrote.
    if (def && def->IsLinked()) return nullptr;
    return inst->GetOperand(i)->vreg;
}

// The arithmetic forms: one machine instruction of the opcode the direct
// path gives the front-end opcode, with the same operands. Each definition
// becomes a value of its own, so a source reads the definition the value
// form linked it to, never a later write of the same register.
void IRTranslator::TranslateInst(IRInst* inst, Block*, FrontEndSession*) {
    const int32_t opcode = inst->Opcode();
    // Instructions arrive between the start and the end of a translation;
    // outside it there is no machine block to write to.
    if (!CurrentBlock()) Compiler()->Fail(CompileSession::kErrorGeneric, opcode);
    uint32_t condition = 0;
    int32_t machineOpcode = MachineOpcodeOf(opcode, &condition);
    // Compares (a condition, or a float truth) and the forms whose machine
    // operands differ from the front-end ones are not built yet.
    if (machineOpcode < 0 || condition != 0 || GivesFloatTruth(opcode) || !inst->HasDestination() ||
        static_cast<uint32_t>(machineOpcode) == kMachineCountBits)
        Unsupported(opcode);
    const int32_t alternate = AlternateMachineOpcodeOf(opcode);
    const SCTargetInfo* target = Machine()->TargetInfo();
    if (alternate >= 0 && target && target->IsOpcodeSupported(static_cast<uint32_t>(alternate)))
        machineOpcode = alternate;
    const OpcodeInfo* info = inst->Info();
    const int32_t sources = info ? info->GetOperandCount(inst) : -1;
    const bool carriesPrior = (inst->Flags() & IRInst::kFlagExtraLastSource) != 0;
    if (sources < 0 || (carriesPrior && sources + 1 != inst->OperandCount())) Unsupported(opcode);

    SCInst* machine = SCInst::Create(*Machine(), static_cast<uint32_t>(machineOpcode));
    if (!machine || machine->GetNumSrcs() != sources) Unsupported(opcode);
    SCInstVectorAlu* alu = machine->AsVectorAlu();
    for (int32_t i = 1; i <= sources; ++i) {
        VRegInfo* value = SourceValue(inst, i);
        if (!value) Unsupported(opcode);
        const auto n = static_cast<uint32_t>(i - 1);
        machine->SetSrcValue(n, value);
        machine->SetSrcSwizzle(n, static_cast<uint32_t>(inst->GetOperand(i)->component));
        const bool negate = inst->SrcHasNegate(i);
        const bool absolute = inst->SrcHasAbs(i);
        if (!negate && !absolute) continue;
        // A move copies bits; its modifiers are bit operations of their own.
        if (!alu || static_cast<uint32_t>(machineOpcode) == kMachineMove) Unsupported(opcode);
        if (negate) alu->negMask |= static_cast<uint8_t>(1u << n);
        if (absolute) alu->absMask |= static_cast<uint8_t>(1u << n);
    }
    if (inst->Flags() & IRInst::kFlagClamp) {
        if (!alu) Unsupported(opcode);
        alu->SetClamp(true);
    }
    // A write of some components keeps the others of the value before it:
    // it writes that value again when nothing reads the earlier contents
    // after it, as the direct path writes its register.
    VRegInfo* dst = nullptr;
    if (carriesPrior) {
        IRInst* prior = inst->GetOperandDef(inst->OperandCount());
        dst = MachineValueOf(prior);
        if (!dst || ReadLater(inst, prior)) Unsupported(opcode);
    } else {
        dst = Compiler()->GetFrontEndCFG()->NewFreshVReg(kValueType, Compiler()->NextDescendingId());
    }
    machine->SetDstValue(0, dst);
    *machine->GetDstRegNumRef(0) = static_cast<int32_t>(inst->GetOperand(0)->component);
    CurrentBlock()->Append(machine);
    RecordValue(inst, dst);
}

void IRTranslator::RecordValue(IRInst* def, VRegInfo* value) {
    if (!values_) {
        Arena* arena = Compiler()->EnsureArena(CompileSession::kArenaTranslation);
        values_ = arena->New<ArenaVector<VRegInfo*>>(arena);
    }
    (*values_)[static_cast<uint32_t>(def->Number())] = value;
    MarkHandled();
}

// A shared literal becomes what the direct path makes of a declared one:
// a combine of its four words in the entry block, which dominates every
// use.
void IRTranslator::EmitLiteral(IRInst* inst) {
    if (!CurrentBlock()) Compiler()->Fail(CompileSession::kErrorGeneric, inst->Opcode());
    SCInst* combine = SCInst::Create(*Machine(), kMachineCombine);
    if (!combine || !inst->HasDestination()) Unsupported(inst->Opcode());
    for (uint32_t c = 0; c < 4; ++c) combine->SetSrcImmed(c, inst->KindData(static_cast<int32_t>(4 + c)));
    VRegInfo* value = Compiler()->GetFrontEndCFG()->NewFreshVReg(kLiteralType, Compiler()->NextDescendingId());
    combine->SetDstValue(0, value);
    SCCFG* cfg = Machine()->MachineCFG();
    cfg->FirstBlock()->Append(combine);
    RecordValue(inst, value);
}

bool IRTranslator::ReadLater(IRInst* inst, IRInst* def) const {
    // Blocks translate in list order: whatever follows the instruction in
    // its block and in the blocks after it is translated after it.
    CFG* cfg = Compiler()->GetFrontEndCFG();
    Block* block = inst->GetBlock();
    if (!block || !cfg) return true;
    IRInst* from = inst;
    for (; block; block = cfg->NextBlock(block), from = nullptr) {
        IRInst* last = block->LastInstruction();
        IRInst* later = from ? (from == last ? nullptr : static_cast<IRInst*>(from->next)) : block->FirstInstruction();
        for (; later; later = later == last ? nullptr : static_cast<IRInst*>(later->next)) {
            for (int32_t i = 1; i <= later->OperandCount(); ++i) {
                const bool prior = i == later->OperandCount() && (later->Flags() & IRInst::kFlagExtraLastSource);
                if (later->GetOperandDef(i) == def && !(prior && later == inst)) return true;
            }
        }
    }
    return false;
}

} // namespace sc
