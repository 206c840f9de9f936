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
#include "ExpansionInfo.h"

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

} // namespace

bool ExpansionInfo::ExpandAppendCounter(uint32_t ilOpcode) {
    static const int32_t alloc = ILOpcodeTable::Lookup("append_buf_alloc");
    static const int32_t consume = ILOpcodeTable::Lookup("append_buf_consume");
    const bool appending = static_cast<int32_t>(ilOpcode) == alloc;
    if (!appending && static_cast<int32_t>(ilOpcode) != consume) return false;
    const uint32_t token = reader_->Tokens()[0];
    // A counter picked by a register, or with extra control words, is not
    // built; nor is the front-end path's.
    if (ILToken::Bit(token, 28) || ILToken::Bit(token, 31)) NotSupported();
    const MachineOperands operands = ReadMachineOperands(0);
    const uint32_t id = (token >> 16) & 0x3FFu;
    if (cfg_->Declarations().uavs[id].kind == 0) NotSupported();
    if (SCShaderInfo* info = compiler_->ShaderInfo()) {
        info->uavUsed[id / 32] |= 1u << (id % 32);
        info->uavWritten[id / 32] |= 1u << (id % 32);
    }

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

} // namespace sc
