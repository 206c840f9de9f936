#include "CFG.h"

#include "Block.h"
#include "FrontEndSession.h"
#include "ILCombineContext.h"
#include "IROpcodes.h"
#include "IRInst.h"
#include "Literals.h"
#include "RegisterTypeTable.h"
#include "VRegInfo.h"

#include <cstring>

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeV = 29;
// Undefined default components read as 0.0 rather than staying unwritten.
constexpr uint32_t kOptionDefinedDefaults = 21;
// Loads of the vertex input and initialisations of memory describe the
// whole register, not a value the program computed.
constexpr uint32_t kFlagComputed = 1u << 15;
constexpr uint8_t kNotWritten = 0x44;
constexpr uint8_t kWritten = 0x77;

IRInst* NewWriter(int32_t opcode, VRegInfo* reg, FrontEndSession* compiler) {
    IRInst* inst = IRInst::Create(opcode, compiler, true);
    inst->SetOperandVReg(0, reg, compiler);
    inst->SetOperandSwizzle(0, IRInst::kWriteAll);
    return inst;
}

} // namespace

ILCombineContext* CFG::EnterEntryDefinition(IRInst* inst, VRegInfo* reg) {
    reg->AddDef(inst);
    ILCombineContext* record = ILCombineContext::Create(inst, compiler_);
    // The entry block is the bottom of every walk: its definitions stay
    // current until the walk ends, whichever block asked for them.
    entryBlock_->AddDefinedRegister(reg, record);
    return record;
}

bool CFG::DefaultComponent(uint32_t c, uint32_t* bits) const {
    const uint32_t kind = c < 4 ? declarations_.tempDefaults[c] : 0;
    const float value = kind == 2 ? 1.0f : 0.0f;
    std::memcpy(bits, &value, sizeof value);
    return kind != 0 || compiler_->TestOption(kOptionDefinedDefaults);
}

ILCombineContext* CFG::GetDefaultValue() {
    if (defaultValue_) {
        VRegInfo* holder = defaultValue_->GetDstValue();
        ILCombineContext* current = holder ? holder->LastExtraEntry() : nullptr;
        if (current) return current;
    }
    float values[4] = {};
    uint64_t mask = 0;
    bool partlyUndefined = false;
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t bits = 0;
        const bool unwritten = !DefaultComponent(c, &bits);
        std::memcpy(&values[c], &bits, sizeof bits);
        partlyUndefined |= unwritten;
        mask |= static_cast<uint64_t>(unwritten ? kNotWritten : kWritten) << (8 * c);
    }
    VRegInfo* holder = FindOrCreateVReg(kTypeR, compiler_->NextDescendingId(), 0);
    IRInst* move = NewWriter(IrMovFloat, holder, compiler_);
    move->SetOperandSwizzle(0, mask);
    move->SetSrcLiteralFloat4(this, 1, values);
    // The literal may be new: the walk passed the entry block before it
    // existed, so its load becomes current here.
    const Operand* literal = move->GetOperand(1);
    IRInst* load = literal && literal->vreg ? literal->vreg->FirstDef() : nullptr;
    if (load && !literal->vreg->LastExtraEntry()) EnterEntryDefinition(load, literal->vreg);
    // Right after its literal, which stands among the declarations, so it
    // is defined ahead of every reader, in the entry block too.
    if (load && load->IsLinked() && load->GetBlock() == entryBlock_)
        entryBlock_->InsertInstAfter(load, move);
    else
        entryBlock_->InsertDecl(move);
    if (move->GetBlock() != entryBlock_) entryBlock_->Append(move);
    move->SetILPosition(-2);
    if (load) move->AttachOperandValue(1, load, compiler_);
    if (partlyUndefined) {
        VRegInfo* undefinedReg = FindOrCreateVReg(kTypeR, compiler_->NextDescendingId(), 0);
        IRInst* undefined = NewWriter(IrUndefined, undefinedReg, compiler_);
        // Before the move that completes it, so the move reads a value
        // defined ahead of it.
        entryBlock_->InsertBefore(move, undefined);
        undefinedReg->NumberDefinition(undefined);
        EnterEntryDefinition(undefined, undefinedReg);
        move->SetExtraLastSource(undefined, false, compiler_);
    }
    holder->NumberDefinition(move);
    defaultValue_ = move;
    return EnterEntryDefinition(move, holder);
}

ILCombineContext* CFG::CreateEntryDefinition(VRegInfo* reg) {
    if (!reg || !entryBlock_ || reg->RegNum() < 0) return nullptr;
    const int32_t type = reg->RegType();
    IRInst* inst = nullptr;
    switch (reg->Class()) {
    case RegisterClass::kTempValue:
        if (type != kTypeV) {
            ILCombineContext* value = GetDefaultValue();
            if (value) entryBlock_->AddDefinedRegister(reg, value);
            ++entryDefinitionsMade_;
            return value;
        }
        inst = NewWriter(IrLoad, reg, compiler_);
        inst->ClearFlags(kFlagComputed);
        inst->KindData(2) = static_cast<uint32_t>(reg->RegNum());
        break;
    case RegisterClass::kFixedValue: inst = NewWriter(IrLoadConst, reg, compiler_); break;
    case RegisterClass::kResource: inst = NewWriter(IrLoadTemp, reg, compiler_); break;
    case RegisterClass::kVertexRegister:
        inst = NewWriter(IrLoad, reg, compiler_);
        inst->KindData(2) = static_cast<uint32_t>(reg->RegNum());
        break;
    case RegisterClass::kExportSlot:
        inst = NewWriter(IrMemInit, reg, compiler_);
        inst->ClearFlags(kFlagComputed);
        break;
    case RegisterClass::kImmedConstBuffer: {
        inst = NewWriter(IrLoadConst, reg, compiler_);
        const uint32_t* data = declarations_.immediateConstants;
        const uint32_t count = data ? declarations_.immediateConstantCount : 0;
        for (uint32_t c = 0; c < 4; ++c) {
            const uint64_t index = c + 4ull * static_cast<uint32_t>(reg->RegNum());
            inst->KindData(static_cast<int32_t>(4 + c)) = index < count ? data[index] : 0;
            inst->KindData(static_cast<int32_t>(8 + c)) = Literals::kInteger;
            inst->KindData(0) |= 1u << c;
        }
        break;
    }
    case RegisterClass::kThreadOrBlockInfo: return CreateComputeIdDefinition(reg);
    case RegisterClass::kStandardIndex: return CreateStandardIndexDefinition(reg);
    case RegisterClass::kDomainLocation: return CreateDomainLocationDefinition(reg);
    case RegisterClass::kPrimitiveIndex: return CreatePrimitiveIndexDefinition(reg);
    case RegisterClass::kGsInstanceId: return CreateGsInstanceIdDefinition(reg);
    case RegisterClass::kOutputCPID: return CreateOutputControlPointDefinition(reg);
    case RegisterClass::kInterpolator:
        // Only a pixel input has a value on entry; the outputs of the other
        // stages are written, never read first.
        if (stageKind_ != kStagePixel) return nullptr;
        inst = NewWriter(IrLoadInterp, reg, compiler_);
        inst->KindData(2) = static_cast<uint32_t>(reg->RegNum());
        break;
    default: return nullptr;
    }
    entryBlock_->InsertDecl(inst);
    if (inst->GetBlock() != entryBlock_) entryBlock_->Append(inst);
    reg->NumberDefinition(inst);
    ++entryDefinitionsMade_;
    return EnterEntryDefinition(inst, reg);
}

} // namespace sc
