#include "ExpansionInfo.h"
#include "LaterClaims.h"

#include "frontend/ILOpcodeTable.h"
#include "ir/SCOpcodeMeaning.h"

namespace sc {

// The native forms trade accuracy for speed: the angle in radians becomes
// turns with one multiply by the single nearest 1/(2 pi), and the hardware's
// sine or cosine takes it as it is. Far from zero the hardware's own range
// limits show, which is what the IL asks for with these forms (sin_vec and
// cos_vec reduce the angle first).
namespace {

int32_t SineOpcode() {
    static const int32_t sine = ILOpcodeTable::Lookup("sin_native_vec");
    return sine;
}

int32_t CosineOpcode() {
    static const int32_t cosine = ILOpcodeTable::Lookup("cos_native_vec");
    return cosine;
}

} // namespace

bool ClaimsNativeTrig(uint32_t ilOpcode) {
    const auto op = static_cast<int32_t>(ilOpcode);
    return op == SineOpcode() || op == CosineOpcode();
}

bool ExpansionInfo::ExpandNativeTrig(uint32_t ilOpcode) {
    if (!ClaimsNativeTrig(ilOpcode)) return false;
    const int32_t sine = SineOpcode();
    const auto op = static_cast<int32_t>(ilOpcode);
    constexpr uint32_t kMultiply = 832, kSine = 944, kCosine = 613, kTurnsPerRadian = 0x3E22F983u;
    const uint32_t machine = op == sine ? kSine : kCosine;
    if (!FindOpcodeMeaning(kMultiply) || !FindOpcodeMeaning(machine)) NotSupported();
    const MachineOperands operands = ReadMachineOperands(1);
    VRegInfo* turns = NewTempValue();
    const Source scale[2] = {operands.sources[0], Immediate(kTurnsPerRadian)};
    EmitMachineOpcode(kMultiply, -1, turns, operands.destination.word, scale, 2, false);
    const Source angle = ValueSource(turns, 0x03020100u);
    EmitMachineOpcode(machine, -1, operands.value, operands.destination.word, &angle, 1, operands.destination.clamp);
    FinishMachineOperands(operands);
    return true;
}

} // namespace sc
