// Direct path: append_buf_alloc and append_buf_consume, the counter of the
// view the control field names. The counter is the view's first dword,
// reached through the view's descriptor (the view's interface entry, which
// the driver fills as for any other access of the view). Each running lane
// takes a slot of its own, ordered by its rank among the running lanes:
//
//   a   = op40 #0                                 the counter's byte offset
//   old, uavMemory = op268 a, #0, #1, res, mem    append: old + rank
//   old, uavMemory = op269.sub a, #0, #1, res, mem
//                                 consume under internal option 91: the
//                                 counter less the count, old - count + rank
//   r0  = op40 old.xxxx
//
// The late stage makes op268 and op269 one atomic for the wave and gives
// each lane its rank. Without option 91 a consume subtracts 1 lane by lane
// and its slot is the returned value less 1:
//
//   one = op40 #1
//   old, uavMemory = op8.sub a, #0, one, res, mem
//   r0  = op150 old.xxxx, #1
//
// The front-end path makes the counter a raw view's atomic of 1 at byte 0
// whose flag word carries the rounding field 4, the mark the translation
// builds the counter from (with the same choice of forms):
//
//   t    = mov 1
//   a    = mov 0
//   u3   = uavatomic t.x444, a.xxxx        add, or subtract for a consume
//   t.x  = projection u3
//   r0   = mov t.xxxx
#include "ExpansionInfo.h"
#include "LaterClaims.h"

#include "frontend/CFG.h"
#include "frontend/ILOpcodeTable.h"
#include "frontend/ILReader.h"
#include "frontend/ILToken.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/StageDeclarations.h"
#include "ir/MachineSession.h"
#include "ir/SCInstHsaMem.h"
#include "ir/SCShaderInfo.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeMovFloat = 40;
constexpr uint32_t kOpcodeAppend = 268, kOpcodeConsume = 269, kOpcodeAtomic = 8;
constexpr uint32_t kAtomicAdd = 3, kAtomicSubtract = 7;
constexpr uint32_t kKindUav = 2, kKindUavMemory = 21;
constexpr uint32_t kBufferDescriptorBytes = 16;
constexpr uint32_t kOptionWaveConsume = 91;
constexpr uint64_t kWriteX = 0x44444477u;
constexpr int32_t kIrUavAtomic = 803;
constexpr int32_t kTypeUavView = 92;
constexpr uint64_t kDataX = 0x04040400u;
constexpr int32_t kFlagWord = 11;
constexpr uint32_t kFlagDwordAccess = 1u << 15;
constexpr uint32_t kSubOperationShift = 22;
constexpr uint32_t kRoundShift = 26;
constexpr uint32_t kRoundTowardZero = 4;

} // namespace

namespace {

int32_t AllocOpcode() {
    static const int32_t alloc = ILOpcodeTable::Lookup("append_buf_alloc");
    return alloc;
}

} // namespace

bool ClaimsAppendCounter(uint32_t ilOpcode) {
    static const int32_t consume = ILOpcodeTable::Lookup("append_buf_consume");
    return static_cast<int32_t>(ilOpcode) == AllocOpcode() || static_cast<int32_t>(ilOpcode) == consume;
}

bool ExpansionInfo::ExpandAppendCounter(uint32_t ilOpcode) {
    if (!ClaimsAppendCounter(ilOpcode)) return false;
    const bool appending = static_cast<int32_t>(ilOpcode) == AllocOpcode();
    const uint32_t token = reader_->Tokens()[0];
    // A counter picked by a register, or with extra control words, is not
    // built.
    if (ILToken::Bit(token, 28) || ILToken::Bit(token, 31)) NotSupported();
    const uint32_t id = (token >> 16) & 0x3FFu;
    if (cfg_->Declarations().uavs[id].kind == 0) NotSupported();
    if (SCShaderInfo* info = compiler_->ShaderInfo()) {
        info->uavUsed[id / 32] |= 1u << (id % 32);
        info->uavWritten[id / 32] |= 1u << (id % 32);
    }

    if (!machineMode_) {
        FrontEndAppendCounter(appending, id);
        return true;
    }
    const MachineOperands operands = ReadMachineOperands(0);
    const bool perWave = appending || compiler_->TestOption(kOptionWaveConsume);
    VRegInfo* offset = NewTempValue();
    const Source zero = Immediate(0);
    EmitMachine(kOpcodeMovFloat, offset, kWriteX, &zero, 1, false);
    SCInstMemBuf* atomic = NewBufferAccess(perWave ? (appending ? kOpcodeAppend : kOpcodeConsume) : kOpcodeAtomic);
    atomic->SetSrcValue(0, offset);
    atomic->SetSrcSwizzle(0, 0);
    atomic->SetSrcImmed(1, 0);
    if (perWave) {
        // The amount each running lane takes, the same for all of them; the
        // wave's atomic takes the total off the counter for a consume.
        atomic->SetSrcImmed(2, 1);
        atomic->atomicOp = appending ? kAtomicAdd : kAtomicSubtract;
    } else {
        VRegInfo* one = NewTempValue();
        const Source unit = Immediate(1);
        EmitMachine(kOpcodeMovFloat, one, kWriteX, &unit, 1, false);
        atomic->SetSrcValue(2, one);
        atomic->SetSrcSwizzle(2, 0);
        atomic->atomicOp = kAtomicSubtract;
    }
    atomic->SetSrcOperand(3, EmitInterfaceRead(kKindUav, id, kBufferDescriptorBytes));
    atomic->SetSrcOperand(4, MemoryToken(&uavMemoryToken_, kKindUavMemory));
    atomic->glc = 1;
    VRegInfo* old = NewTempValue();
    atomic->SetDstValue(0, old);
    *atomic->GetDstRegNumRef(0) = static_cast<int32_t>(IRInst::kWriteAll);
    atomic->SetDst(1, kKindUavMemory, 0, 4);
    PlaceMachineInst(atomic, scCurBlock_);

    if (perWave) {
        const Source result = ValueSource(old, 0);
        EmitMachine(kOpcodeMovFloat, operands.value, operands.destination.word, &result, 1, operands.destination.clamp);
    } else {
        const Source difference[2] = {ValueSource(old, 0), Immediate(1)};
        EmitMachine(IrSubInt, operands.value, operands.destination.word, difference, 2, operands.destination.clamp);
    }
    FinishMachineOperands(operands);
    return true;
}

void ExpansionInfo::FrontEndAppendCounter(bool appending, uint32_t id) {
    if (reader_->DestinationCount() != 1 || reader_->SourceCount() != 0) Malformed();
    const Operand destination = DecodeDestination(reader_->Destination(0));
    FrontEndSource one{nullptr, 0};
    one.integer = true;
    one.integerValue = 1;
    FrontEndSource zero{nullptr, 0};
    zero.integer = true;
    VRegInfo* amount = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {one})->GetDstValue();
    VRegInfo* offset = FrontEndEmit(IrMovFloat, nullptr, kWriteX, {zero})->GetDstValue();
    IRInst* inst = IRInst::Create(kIrUavAtomic, compiler_, false);
    VRegInfo* view = cfg_->FindOrCreateVReg(kTypeUavView, static_cast<int32_t>(id), 0);
    inst->SetOperandVReg(0, view, compiler_);
    inst->SetOperandSwizzle(0, IRInst::kWriteAll);
    inst->SetOperandVReg(1, amount, compiler_);
    inst->SetOperandSwizzle(1, kDataX);
    inst->SetOperandVReg(2, offset, compiler_);
    inst->SetOperandSwizzle(2, 0);
    inst->SetOperandCount(2);
    inst->SetCountField(id);
    inst->KindData(kFlagWord) |= kFlagDwordAccess | ((appending ? kAtomicAdd : kAtomicSubtract) << kSubOperationShift) |
                                 (kRoundTowardZero << kRoundShift);
    inst->SetILPosition(static_cast<int32_t>(reader_->CurrentPosition()));
    cfg_->AppendInst(inst, current_);
    IRInst* projection = FrontEndEmit(IrProjection, amount, kWriteX, {{view, IRInst::kIdentitySwizzle}});
    FrontEndMoveToDestination(destination, projection->GetDstValue(), 0);
}

} // namespace sc
