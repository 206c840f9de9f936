#include "ExpansionInfo.h"
#include "LaterClaims.h"

#include "frontend/ILOpcodeTable.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

namespace {

constexpr uint32_t kCountBits = 567; // the count of source 0's set bits plus source 1

} // namespace

// i16cbits: the set bits of the element in the low 16 bits (the high bits
// do not count).
bool ClaimsNarrowBitCount(uint32_t ilOpcode) {
    static const int32_t count = ILOpcodeTable::Lookup("i16cbits");
    return static_cast<int32_t>(ilOpcode) == count;
}

bool ExpansionInfo::ExpandNarrowBitCount(uint32_t ilOpcode) {
    if (!ClaimsNarrowBitCount(ilOpcode)) return false;
    if (!FindOpcodeMeaning(kCountBits)) NotSupported();
    const MachineOperands operands = ReadNarrowOperands(1);
    const uint64_t mask = operands.destination.word;
    const Source counted[2] = {ExtendedElement(operands.sources[0], 16, false, mask), Immediate(0)};
    EmitMachineOpcode(kCountBits, -1, operands.value, mask, counted, 2, false);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
