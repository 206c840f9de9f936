/*
 * Decides whether an instruction may take a given operand or component selector, and adjusts or
 * supplies a few operands and instructions. The scratch load check and the pair-write adjustment
 * both trace a source back to its definition; an unknown definition makes the first refuse and the
 * second leave the instruction alone. Selectors and write masks hold one byte per component,
 * lowest byte first. The constant buffer initialisation is made once and kept in a member for
 * later calls.
 */
#include "Durnok.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kOpInterpCustom = 734;
constexpr uint64_t kWriteZW = 0x77774444u;
constexpr uint64_t kReadZWZW = 0x03020302u;

// The instruction that defines source `operand`: its value link in the
// value form, else the register's only definition.
const IRInst* SourceDefinition(const IRInst* inst, int32_t operand) {
    const Operand* source = inst->GetOperand(operand);
    if (!source) return nullptr;
    if (source->def) return source->def;
    if (source->vreg && source->vreg->DefinitionCount() == 1) return source->vreg->FirstDef();
    return nullptr;
}

constexpr int32_t kTypeConstant = 13; // K
constexpr int32_t kTypeNotIndexable = 62;
constexpr uint32_t kTypeIndexable = 0x8;
constexpr uint32_t kNoComponent = 4;
constexpr uint32_t kWritten = 0x77; // 'w'
constexpr uint32_t kWholeRegister = 0x03020100u;

uint32_t SelectorByte(uint32_t selector, unsigned k) { return (selector >> (8 * k)) & 0xFFu; }

// The one component every used byte of `selector` names; -1 when none is
// named or two differ.
int32_t SingleComponent(uint32_t selector) {
    // 0x04040202 gives 2, while 0x03020100 and 0x04040404 both give -1. Bytes above 4 are not
    // filtered out, so a caller has to check the upper bound itself.
    int32_t component = -1;
    for (unsigned k = 0; k < 4; ++k) {
        const uint32_t c = SelectorByte(selector, k);
        if (c == kNoComponent) continue;
        if (component >= 0 && static_cast<uint32_t>(component) != c) return -1;
        component = static_cast<int32_t>(c);
    }
    return component;
}

bool ReadsConstantRegister(const IRInst* inst, int32_t operand) {
    const Operand* source = inst->GetOperand(operand);
    return source && source->vreg && source->vreg->RegType() == kTypeConstant;
}

} // namespace

bool Durnok::AcceptsScratchLoad(const IRInst* inst) const {
    if (inst->Opcode() != IrScratchLoad || CapabilityO()) return true;
    const IRInst* def = SourceDefinition(inst, 2);
    if (!def || !def->HasDestination()) return false;
    const Operand* written = def->GetOperand(0);
    if (!written->vreg) return false;
    const auto type = static_cast<uint32_t>(written->vreg->RegType());
    if (type == kTypeNotIndexable || !RegisterTypeTable::HasFlag(type, kTypeIndexable)) return false;
    // Operand 2 exists here, because SourceDefinition returns null without it. The definition must
    // write the very component the load reads: for component 2, the mask 0x44774444 has 0x77 in
    // byte 2 and passes.
    const int32_t component = SingleComponent(static_cast<uint32_t>(inst->GetOperand(2)->component));
    return component >= 0 && component < 4 &&
           ((written->component >> (8 * static_cast<unsigned>(component))) & 0xFFu) == kWritten;
}

bool Durnok::AcceptsOperandSelector(const IRInst* inst, int32_t operand, uint32_t selector) {
    const int32_t opcode = inst->Opcode();
    // Outside a constant register, a store needs component 0 in the lowest byte and a load needs
    // it in all four.
    if (operand == 2 &&
        ((opcode == IrScratchStore && SelectorByte(selector, 0) != 0) || (opcode == IrScratchLoad && selector != 0)))
        if (!ReadsConstantRegister(inst, 2)) return false;
    if (opcode == IrScratchStore && operand == 1 && selector != kWholeRegister) return false;
    // Still applies to loads from a constant register: 0x01010101 passes and 0x03020100 does not.
    // The selector naming no component also yields -1, so it is let through explicitly.
    if (opcode == IrScratchLoad && operand == 2 && SingleComponent(selector) < 0 && selector != 0x04040404u)
        return false;
    const OpcodeInfo* info = inst->Info();
    if (!info || !info->Flag(0, 7)) return true;
    // With this flag set, each source's current swizzle must keep every used component in its own
    // place: 0x04020100 passes, 0x00000000 fails at byte 1.
    for (int32_t n = 1; n <= inst->OperandCount(); ++n) {
        const auto swizzle = static_cast<uint32_t>(inst->GetOperand(n)->component);
        for (unsigned k = 0; k < 4; ++k) {
            const uint32_t c = SelectorByte(swizzle, k);
            if (c != k && c != kNoComponent) return false;
        }
    }
    return true;
}

IRInst* Durnok::FindLiteralEntry(CFG* cfg, const uint64_t words[4], uint32_t count, uint32_t* selector) {
    if (*selector == 0x04040404u) return nullptr;
    return cfg->FindLiteral(words, count, selector);
}

IRInst* Durnok::GetConstantBufferInit(FrontEndSession* compiler) {
    CFG* cfg = compiler->GetFrontEndCFG();
    // Returning early keeps a second initialisation from being appended to the entry block.
    if (constantBufferInit_) return constantBufferInit_;
    static const int32_t kTypeCB = RegisterTypeTable::Find("cb");
    const int32_t number = StageDescriptorValueB();
    IRInst* init = IRInst::Create(IrMemInit, compiler, false);
    init->SetOperandVReg(0, cfg->FindOrCreateVReg(kTypeCB, number, 0), compiler);
    init->SetOperandSwizzle(0, IRInst::kWriteAll);
    init->SetCountField(static_cast<uint32_t>(number));
    cfg->AppendInst(init, cfg->EntryBlock());
    constantBufferInit_ = init;
    return init;
}

void Durnok::AdjustPairWriteSwizzle(IRInst* inst) {
    const int32_t k = inst->Opcode() == kOpInterpCustom ? 1 : 2;
    const IRInst* def = SourceDefinition(inst, k);
    if (!def || !def->Info() || !def->Info()->Flag(2, 4) || !def->HasDestination()) return;
    // The mask marks only bytes 2 and 3 as written, so the reader is pointed at components 2, 3,
    // 2, 3.
    if (def->GetOperand(0)->component == kWriteZW) inst->SetOperandSwizzle(k, kReadZWZW);
}

} // namespace sc
