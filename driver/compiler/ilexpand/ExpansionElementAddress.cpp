#include "ExpansionInfo.h"

#include "frontend/RegisterSetRecord.h"
#include "ir/MachineSession.h"

namespace sc {

namespace {

constexpr int32_t kOpcodeAddInt = 144;
constexpr int32_t kOpcodeMulLowInt = 196;
constexpr int32_t kErrorNoArrayRecord = 37;
constexpr uint64_t kMaskX = 0x44444477u; // "wDDD"
constexpr uint64_t kSwizzleX = 0x00000000u;
constexpr uint64_t kSwizzleY = 0x01010101u;
constexpr uint64_t kSwizzleIdentity = 0x03020100u;

// The operand's own selection of the components `swizzle` names.
uint64_t Compose(uint64_t own, uint64_t swizzle) {
    uint64_t out = 0;
    for (unsigned c = 0; c < 4; ++c) {
        const uint64_t pick = (swizzle >> (8 * c)) & 0xFFu;
        out |= ((own >> (8 * pick)) & 0xFFu) << (8 * c);
    }
    return out;
}

} // namespace

VRegInfo* ExpansionInfo::ExpandIndexedElementAddress(const uint32_t* operandToken, const uint32_t* subIndexToken,
                                                     int32_t arrayId, const RegisterSetRecord& records,
                                                     bool allowMissing) {
    // The arrays lie one after the other: the offset of this one is the
    // sum of the sizes before it.
    uint32_t sum = 0;
    uint32_t kind = 1;
    bool found = false;
    for (uint32_t i = 0; i < records.Count(); ++i) {
        if (records.Id(i) == arrayId) {
            kind = records.Stride(i);
            found = true;
            break;
        }
        sum += records.Size(i);
    }
    if (!found && !allowMissing) compiler_->Fail(kErrorNoArrayRecord, arrayId);
    if (!found) kind = 1;
    // Only the direct path builds the address; the front-end path has no
    // form for it yet.
    if (!machineMode_) NotSupported();
    VRegInfo* result = NewTempValue();
    auto read = [&](const uint32_t* token, uint64_t swizzle, int32_t opcode) {
        Operand operand = DecodeSource(token);
        operand.word = Compose(operand.word, swizzle);
        return MachineSource(operand, opcode);
    };
    Source immediate;
    immediate.immediate = true;
    Source x;
    x.value = result;
    x.swizzle = kSwizzleX;
    if (kind == 1) {
        // One register per element: the index plus the offset.
        immediate.bits = sum;
        const Source sources[2] = {read(operandToken, kSwizzleIdentity, kOpcodeAddInt), immediate};
        EmitMachine(kOpcodeAddInt, result, kMaskX, sources, 2, false);
        return result;
    }
    // Several registers per element: index x registers + sub-index + offset.
    immediate.bits = kind;
    const Source product[2] = {read(operandToken, kSwizzleX, kOpcodeMulLowInt), immediate};
    EmitMachine(kOpcodeMulLowInt, result, kMaskX, product, 2, false);
    const Source sub = subIndexToken ? read(subIndexToken, kSwizzleIdentity, kOpcodeAddInt)
                                     : read(operandToken, kSwizzleY, kOpcodeAddInt);
    const Source plusSub[2] = {sub, x};
    EmitMachine(kOpcodeAddInt, result, kMaskX, plusSub, 2, false);
    immediate.bits = sum;
    const Source plusOffset[2] = {x, immediate};
    EmitMachine(kOpcodeAddInt, result, kMaskX, plusOffset, 2, false);
    return result;
}

} // namespace sc
