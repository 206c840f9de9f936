// The compute stage's thread and group ids as front-end instructions: the
// first read of an id during the value walk makes its definition in the
// entry block from the registers the wave starts with and the group's and
// the dispatch's sizes. With the group 8 x 8 x 1 declared, a read of the
// absolute thread id gives
//
//   P0 = IrLoadTemp                       the thread id in the group
//   I_TID = IrMovFloat P0.xyzw
//   I_TID.__z_ = IrMovFloat 0             a dimension one thread wide
//   P1 = IrLoadTemp                       the group id
//   T_BID = IrMovFloat P1.xyzw
//   A_TID.xyz_ = IrMulAddUint24 T_BID, (8, 8, 1, 0), I_TID
//
// and where a size is not known when compiling, the driver's constants are
// read instead (GetGroupSizeTemp, GetDispatchSizeTemp).
#include "CFG.h"

#include "Block.h"
#include "ComputeIdTypes.h"
#include "FrontEndSession.h"
#include "HwLimits.h"
#include "ILCombineContext.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "VRegInfo.h"

namespace sc {

namespace {

constexpr int32_t kTypeR = 0;
constexpr int32_t kTypeConstantBuffer = 63;
// The hardware names no register for the id.
constexpr int32_t kErrorNoThreadIdRegister = 18;
// Marks a thread-id value whose only component that varies is x.
constexpr uint32_t kFlag2VariesInXOnly = 1u << 7;
// The dispatch size a flattened group id stands for when the dispatch is
// sized at run time.
constexpr uint32_t kRunTimeDispatch = 0x10000;
// The kind-data word of a driver-constant load that names its buffer.
constexpr int32_t kBufferNumberWord = 1;

constexpr uint64_t kWriteX = 0x44444477u;
constexpr uint64_t kWriteY = 0x44447744u;
constexpr uint64_t kWriteZ = 0x44774444u;
constexpr uint64_t kWriteW = 0x77444444u;
constexpr uint64_t kWriteXYZ = 0x44777777u;
constexpr uint64_t kReadXYZZ = 0x02020100u;
constexpr uint8_t kWritten = 0x77;
constexpr uint8_t kNotWritten = 0x44;

constexpr uint64_t Replicate(uint32_t component) { return 0x01010101u * component; }

// A size the declarations fix; 0 (or a value that is no positive size)
// means the driver gives it at run time.
bool Known(uint32_t size) { return static_cast<int32_t>(size) > 0; }

bool WritesPart(uint64_t mask) { return mask != IRInst::kWriteAll; }

} // namespace

IRInst* CFG::NewEntryWriter(int32_t opcode, VRegInfo* dst, uint64_t mask) {
    IRInst* inst = IRInst::Create(opcode, compiler_, true);
    inst->SetOperandVReg(0, dst, compiler_);
    inst->SetOperandSwizzle(0, mask);
    return inst;
}

void CFG::ReadInEntry(IRInst* inst, int32_t i, VRegInfo* reg, uint64_t swizzle) {
    // The definition is found (and made, for another id) before the reader
    // is placed, so it stands ahead of it.
    IRInst* def = ReachingDefinition(reg);
    inst->SetOperandVReg(i, reg, compiler_);
    inst->SetOperandSwizzle(i, swizzle);
    inst->AttachOperandValue(i, def, compiler_);
}

void CFG::ReadLiteralInEntry(IRInst* inst, int32_t i, const uint32_t values[4]) {
    inst->SetOperandSwizzle(i, IRInst::kIdentitySwizzle);
    inst->SetSrcLiteralInt4(this, i, values);
    EnterNewLiteral(inst, i);
}

void CFG::ReadFloatLiteralInEntry(IRInst* inst, int32_t i, const float values[4]) {
    inst->SetOperandSwizzle(i, IRInst::kIdentitySwizzle);
    inst->SetSrcLiteralFloat4(this, i, values);
    EnterNewLiteral(inst, i);
}

void CFG::EnterNewLiteral(IRInst* inst, int32_t i) {
    // A literal made now is declared after the walk passed the entry block:
    // its load becomes current here.
    const Operand* literal = inst->GetOperand(i);
    IRInst* load = literal ? literal->def : nullptr;
    if (load && literal->vreg && !literal->vreg->LastExtraEntry()) EnterEntryDefinition(load, literal->vreg);
}

ILCombineContext* CFG::PlaceComputeIdInst(IRInst* inst) {
    // A register's load is a declaration; what computes from it follows
    // everything the entry block holds, the literals it reads and the ids
    // made before it among them.
    if (inst->Opcode() == IrLoadTemp) entryBlock_->InsertDecl(inst);
    if (inst->GetBlock() != entryBlock_) entryBlock_->Append(inst);
    for (int32_t i = 1; i <= inst->OperandCount(); ++i)
        if (VRegInfo* source = inst->GetOperand(i) ? inst->GetOperand(i)->vreg : nullptr) source->AddUse(i, inst);
    VRegInfo* reg = inst->GetDstValue();
    // A write of some components completes the register's value before it.
    IRInst* before = reg->LastExtraEntry() ? reg->LastExtraEntry()->Inst() : nullptr;
    if (before && WritesPart(inst->GetOperand(0)->component)) inst->SetExtraLastSource(before, false, compiler_);
    reg->NumberDefinition(inst);
    ++entryDefinitionsMade_;
    return EnterEntryDefinition(inst, reg);
}

// The id's register the wave starts with: loaded once, at the start of the
// entry block, for every id that reads it.
IRInst* CFG::ComputeIdPhysicalLoad(VRegInfo* reg, uint32_t* swizzle) {
    const int32_t type = reg->RegType();
    const int32_t number = compiler_->HardwareObject()->ThreadIdRegister(type, swizzle);
    if (number < 0 || number >= kPhysicalRegisters) compiler_->Fail(kErrorNoThreadIdRegister, -1);
    if (physicalLoads_[number]) return physicalLoads_[number];
    VRegInfo* physical = FindOrCreateVReg(kTypePhysical, number, 0);
    IRInst* load = NewEntryWriter(IrLoadTemp, physical, IRInst::kWriteAll);
    load->KindData(0) = 1;
    load->KindData(3) = (load->KindData(3) & ~0xFFu) | 1u;
    load->SetFlags2(type == kTypeThreadId ? kFlag2ThreadIdLoad : kFlag2GroupIdLoad);
    PlaceComputeIdInst(load);
    physicalLoads_[number] = load;
    return load;
}

// Element `element` of the driver's constant buffer in a new temporary.
VRegInfo* CFG::LoadDriverConstants(uint32_t element) {
    const int32_t buffer = compiler_->HardwareObject()->InternalConstantBuffer();
    // A generation without the buffer has no sizes to give.
    if (buffer < 0) compiler_->Fail(CompileSession::kErrorNotSupported, buffer);
    VRegInfo* bufferReg = FindOrCreateVReg(kTypeConstantBuffer, buffer, 0);
    VRegInfo* temp = FindOrCreateVReg(kTypeR, compiler_->NextDescendingId(), 0);
    IRInst* load = NewEntryWriter(IrCbLoad, temp, IRInst::kWriteAll);
    // The buffer's first definition (its initialisation) is made first.
    ReadInEntry(load, 1, bufferReg, IRInst::kIdentitySwizzle);
    const uint32_t offset[4] = {element, element, element, element};
    ReadLiteralInEntry(load, 2, offset);
    load->KindData(kBufferNumberWord) = static_cast<uint32_t>(buffer);
    PlaceComputeIdInst(load);
    return temp;
}

VRegInfo* CFG::GetDispatchSizeTemp() {
    if (!dispatchSizeTemp_) dispatchSizeTemp_ = LoadDriverConstants(0);
    return dispatchSizeTemp_;
}

VRegInfo* CFG::GetGroupSizeTemp() {
    if (groupSizeTemp_) return groupSizeTemp_;
    VRegInfo* size = LoadDriverConstants(1);
    IRInst* plane = NewEntryWriter(IrMulLowUInt, size, kWriteW);
    ReadInEntry(plane, 1, size, Replicate(0));
    ReadInEntry(plane, 2, size, Replicate(1));
    PlaceComputeIdInst(plane);
    IRInst* total = NewEntryWriter(IrMulLowUInt, size, kWriteW);
    ReadInEntry(total, 1, size, Replicate(2));
    ReadInEntry(total, 2, size, Replicate(3));
    PlaceComputeIdInst(total);
    groupSizeTemp_ = size;
    return size;
}

ILCombineContext* CFG::CreateComputeIdDefinition(VRegInfo* reg) {
    const int32_t type = reg->RegType();
    const uint32_t* group = declarations_.groupDims;
    const bool groupKnown = Known(group[0]) && Known(group[1]) && Known(group[2]);
    auto id = [&](int32_t idType) { return FindOrCreateVReg(idType, 0, 0); };
    auto newTemp = [&]() { return FindOrCreateVReg(kTypeR, compiler_->NextDescendingId(), 0); };
    // dst.mask := a x b (or + b), each read through its swizzle.
    auto binary = [&](int32_t opcode, VRegInfo* dst, uint64_t mask, VRegInfo* a, uint64_t sa, VRegInfo* b,
                      uint64_t sb) {
        IRInst* inst = NewEntryWriter(opcode, dst, mask);
        ReadInEntry(inst, 1, a, sa);
        ReadInEntry(inst, 2, b, sb);
        return PlaceComputeIdInst(inst);
    };
    auto literalProduct = [&](int32_t opcode, VRegInfo* dst, uint64_t mask, VRegInfo* a, uint64_t sa, uint32_t value) {
        IRInst* inst = NewEntryWriter(opcode, dst, mask);
        ReadInEntry(inst, 1, a, sa);
        const uint32_t values[4] = {value, value, value, value};
        ReadLiteralInEntry(inst, 2, values);
        return PlaceComputeIdInst(inst);
    };
    // x of `reg` := id.x + id.y x row + id.z x plane; the sizes literals
    // where both are known, else the x and y of `sizes`.
    auto flatten = [&](VRegInfo* idReg, bool known, uint32_t row, uint32_t columns, VRegInfo* sizes) {
        VRegInfo* d = newTemp();
        if (known) {
            literalProduct(IrMulLowUInt, d, kWriteZ, idReg, Replicate(2), row * columns);
            literalProduct(IrMulLowUInt, d, kWriteY, idReg, Replicate(1), row);
        } else {
            binary(IrMulLowUInt, d, kWriteZ, idReg, Replicate(2), sizes, Replicate(0));
            binary(IrMulLowUInt, d, kWriteZ, d, Replicate(2), sizes, Replicate(1));
            binary(IrMulLowUInt, d, kWriteY, idReg, Replicate(1), sizes, Replicate(0));
        }
        binary(IrAddInt, d, kWriteX, d, Replicate(1), d, Replicate(2));
        IRInst* sum = NewEntryWriter(IrAddInt, reg, kWriteX);
        ReadInEntry(sum, 1, idReg, Replicate(0));
        ReadInEntry(sum, 2, d, Replicate(0));
        return sum;
    };

    switch (type) {
    case kTypeThreadId:
    case kTypeGroupId: {
        uint32_t swizzle = 0;
        IRInst* load = ComputeIdPhysicalLoad(reg, &swizzle);
        IRInst* move = NewEntryWriter(IrMovFloat, reg, IRInst::kWriteAll);
        ReadInEntry(move, 1, load->GetDstValue(), swizzle);
        if (type == kTypeGroupId) return PlaceComputeIdInst(move);
        if (group[1] == 1 && group[2] == 1) move->SetFlags2(kFlag2VariesInXOnly);
        ILCombineContext* record = PlaceComputeIdInst(move);
        // A dimension one thread wide has id 0 along it.
        uint64_t mask = 0;
        for (uint32_t c = 0; c < 4; ++c)
            mask |= static_cast<uint64_t>(c < 3 && group[c] == 1 ? kWritten : kNotWritten) << (8 * c);
        if (mask == 0x44444444u) return record;
        IRInst* zero = NewEntryWriter(IrMovFloat, reg, mask);
        const uint32_t zeros[4] = {};
        ReadLiteralInEntry(zero, 1, zeros);
        return PlaceComputeIdInst(zero);
    }
    case kTypeAbsoluteId: {
        if (groupKnown) {
            IRInst* mad = NewEntryWriter(IrMulAddUint24, reg, kWriteXYZ);
            ReadInEntry(mad, 1, id(kTypeGroupId), IRInst::kIdentitySwizzle);
            const uint32_t sizes[4] = {group[0], group[1], group[2], 0};
            ReadLiteralInEntry(mad, 2, sizes);
            ReadInEntry(mad, 3, id(kTypeThreadId), IRInst::kIdentitySwizzle);
            return PlaceComputeIdInst(mad);
        }
        VRegInfo* sizes = GetGroupSizeTemp();
        VRegInfo* t = newTemp();
        const uint64_t masks[3] = {kWriteX, kWriteY, kWriteZ};
        for (uint32_t c = 0; c < 3; ++c)
            binary(IrMulLowUInt, t, masks[c], id(kTypeGroupId), Replicate(c), sizes, Replicate(c));
        return binary(IrAddInt, reg, IRInst::kWriteAll, t, kReadXYZZ, id(kTypeThreadId), kReadXYZZ);
    }
    case kTypeThreadIdFlat: {
        const bool known = Known(group[0]) && Known(group[1]);
        IRInst* sum = flatten(id(kTypeThreadId), known, group[0], group[1], known ? nullptr : GetGroupSizeTemp());
        sum->SetFlags2(kFlag2VariesInXOnly);
        return PlaceComputeIdInst(sum);
    }
    case kTypeGroupIdFlat: {
        uint32_t* dispatch = declarations_.totalGroupDims;
        const bool known = Known(dispatch[0]) && Known(dispatch[1]);
        VRegInfo* sizes = nullptr;
        if (!known) {
            dispatch[0] = kRunTimeDispatch;
            dispatch[1] = kRunTimeDispatch;
            sizes = GetDispatchSizeTemp();
        }
        return PlaceComputeIdInst(flatten(id(kTypeGroupId), known, dispatch[0], dispatch[1], sizes));
    }
    case kTypeAbsoluteIdFlat: {
        VRegInfo* t = newTemp();
        if (groupKnown)
            literalProduct(IrMulLowUInt, t, kWriteX, id(kTypeGroupIdFlat), Replicate(0),
                           group[0] * group[1] * group[2]);
        else
            binary(IrMulLowUInt, t, kWriteX, id(kTypeGroupIdFlat), Replicate(0), GetGroupSizeTemp(), Replicate(3));
        return binary(IrAddInt, reg, kWriteX, t, Replicate(0), id(kTypeThreadIdFlat), Replicate(0));
    }
    default: return nullptr;
    }
}

} // namespace sc
