/*
 * Answers questions about a hardware generation from its family number, the shared opcode tables
 * and short constant lists. Operand questions turn a value into its source code or compare an
 * offset with the family's range, while opcode questions look up a row and then apply exceptions
 * by family. The register budget works both ways, from registers to waves and back, with rounding
 * directions chosen so that the two agree. Limits and capabilities are read through virtual calls,
 * so a derived generation that overrides one changes the results computed here as well. No method
 * changes the object.
 */
#include "SCTargetInfo.h"

#include "SCHwOpcodes.h"
#include "SCOpcodeInfo.h"
#include "SCOperand.h"

#include <algorithm>
#include <iterator>

namespace sc {

int SCTargetInfo::GetRegKindSize(uint32_t kind) const { return OperandKindSize(kind); }

// Integers 0 to 64 map to 128-192 and -1 to -16 to 193-208, so -1 gives 192 + 1 = 193. Floats
// match by exact bit pattern: 0.0 is integer 0 and gets 128, but -0.0 (0x80000000) gets 255.
int SCTargetInfo::InlineConstantCode32(uint32_t value) const {
    const int32_t s = static_cast<int32_t>(value);
    if (s >= 0 && s <= 64) return 128 + s;
    if (s >= -16 && s <= -1) return 192 - s;
    switch (value) {
    case 0x3f000000: return 240; // 0.5
    case 0xbf000000: return 241;
    case 0x3f800000: return 242; // 1.0
    case 0xbf800000: return 243;
    case 0x40000000: return 244; // 2.0
    case 0xc0000000: return 245;
    case 0x40800000: return 246; // 4.0
    case 0xc0800000: return 247;
    default: return 255;
    }
}

// The value is signed at 16 bits: 0xffff is -1 and gets 193, whereas the same bits zero-extended
// to the 32-bit query are 65535 and get 255.
int SCTargetInfo::InlineConstantCode16(uint16_t value) const {
    const int16_t s = static_cast<int16_t>(value);
    if (s >= 0 && s <= 64) return 128 + s;
    if (s >= -16 && s <= -1) return 192 - s;
    switch (value) {
    case 0x3800: return 240;
    case 0xb800: return 241;
    case 0x3c00: return 242;
    case 0xbc00: return 243;
    case 0x4000: return 244;
    case 0xc000: return 245;
    case 0x4400: return 246;
    case 0xc400: return 247;
    default: return 255;
    }
}

// All 64 bits must match. 0x00000000ffffffff gets 255 although its low half alone would be -1, and
// a single-precision pattern such as 0x3f800000 is not taken for 1.0.
int SCTargetInfo::InlineConstantCode64(uint64_t value) const {
    const int64_t s = static_cast<int64_t>(value);
    if (s >= 0 && s <= 64) return 128 + static_cast<int>(s);
    if (s >= -16 && s <= -1) return 192 - static_cast<int>(s);
    switch (value) {
    case 0x3fe0000000000000ull: return 240;
    case 0xbfe0000000000000ull: return 241;
    case 0x3ff0000000000000ull: return 242;
    case 0xbff0000000000000ull: return 243;
    case 0x4000000000000000ull: return 244;
    case 0xc000000000000000ull: return 245;
    case 0x4010000000000000ull: return 246;
    case 0xc010000000000000ull: return 247;
    default: return 255;
    }
}

// One shared bit is enough: on families 4-6 a mask of 0x3 answers yes through bit 0 although bit 1
// is absent. Ask for one bit at a time when each is required; an empty mask answers no.
bool SCTargetInfo::SubDwordCapability(uint32_t mask) const {
    uint32_t caps = 0;
    if (family_ >= 7)
        caps = 0x1f;
    else if (family_ >= 4)
        caps = 0x5;
    return (caps & mask) != 0;
}

// SupportsIntegerClamp forwards here by default, so an opcode added to either list gains the clamp
// too.
bool SCTargetInfo::SupportsIntSourceModifiers(uint32_t opcode) const {
    static const uint32_t kMiddle[] = {536, 537, 545, 546, 583, 759, 761, 764, 767, 768, 771, 773, 776, 827,
                                       828, 829, 839, 846, 914, 934, 935, 936, 937, 958, 959, 965, 966};
    static const uint32_t kNewest[] = {542, 543, 760, 772, 859, 861, 882, 884, 908, 910, 938, 963, 964};
    if (family_ < 4) return false;
    if (std::find(std::begin(kMiddle), std::end(kMiddle), opcode) != std::end(kMiddle)) return true;
    return family_ == 7 && std::find(std::begin(kNewest), std::end(kNewest), opcode) != std::end(kNewest);
}

int SCTargetInfo::OpcodeAttr2(uint32_t opcode) const { return SCOpcodeInfo::Row(opcode).latency; }

bool SCTargetInfo::OpcodeFlagBit0(uint32_t opcode) const { return (SCOpcodeInfo::Row(opcode).flagWord & 1u) != 0; }

bool SCTargetInfo::TestOpcodeClassFlag(uint32_t opcode) const {
    if (SCOpcodeInfo::Row(opcode).fpModeFlag != 0 || opcode == 758 || opcode == 766) return true;
    return (opcode == 621 || opcode == 624 || opcode == 650) && SupportsHalfFloatModes();
}

// The listed opcodes are decided before the table is consulted, so their own fpModeFlag has no
// effect on this answer.
bool SCTargetInfo::TestOpcodeClassFlagExt(uint32_t opcode) const {
    static const uint32_t kMinMax[] = {777, 778, 783, 784, 785, 794, 795, 800, 801, 806, 807, 808};
    if (std::find(std::begin(kMinMax), std::end(kMinMax), opcode) != std::end(kMinMax)) return MinMaxHonoursFloatMode();
    return TestOpcodeClassFlag(opcode);
}

// The ranges differ by address form, so changing an access's form means checking its offset again:
// on family 7, -8 is legal for global but not for flat or scratch.
bool SCTargetInfo::IsLegalFlatOffset(int32_t offset) const {
    if (family_ <= 3) return false;
    if (family_ <= 6) return offset == 0;
    return offset >= 0 && offset <= 4095;
}

bool SCTargetInfo::IsLegalGlobalOffset(int32_t offset) const {
    return family_ == 7 && offset >= -4096 && offset <= 4095;
}

bool SCTargetInfo::IsLegalScratchOffset(int32_t offset) const { return family_ == 7 && offset >= 0 && offset <= 4095; }

bool SCTargetInfo::IsOpcodeNative(uint32_t opcode, bool threeOperandOnly) const {
    const int table = HwOpcodeTableOfFamily(family_);
    const auto op = static_cast<int32_t>(opcode);
    if (HwOpcodeOf(table, op) < 0) return false;
    if (!threeOperandOnly) return true;
    const SCHwFormat format = HwFormatOf(table, op);
    return format == SCHwFormat::VOP3 || format == SCHwFormat::VOP3P;
}

bool SCTargetInfo::HasOpcode(uint32_t opcode) const { return IsOpcodeNative(opcode, false); }

// Rounds up to the granule of 4 before dividing: 24 registers allow 256 / 24 = 10 waves, but 25
// occupy 28 and allow 9. Requests above the maximum count as the maximum.
uint32_t SCTargetInfo::ClampRegisterCount(uint32_t vectorRegisters) const {
    const uint32_t max = MaxVectorRegisters();
    const uint32_t n = RoundRegisterCount(vectorRegisters < max ? vectorRegisters : max, true);
    if (n == 0) return 10;
    const uint32_t waves = 256 / n;
    return waves == 0 ? 1 : (waves > 10 ? 10 : waves);
}

// Unlike the vector count, this one is not capped at the maximum: 81 registers round to 88 and
// allow 9 waves, and anything over 800 still answers 1.
uint32_t SCTargetInfo::WavesForScalarRegisters(uint32_t scalarRegisters) const {
    const uint32_t n = RoundRegisterCount(scalarRegisters, false);
    if (n == 0) return 10;
    const uint32_t waves = 800 / n;
    return waves == 0 ? 1 : (waves > 10 ? 10 : waves);
}

// Rounding down keeps the promise to the wave count: 3 waves give 85, then 84, which
// ClampRegisterCount turns back into 3. Rounding up to 88 would leave only 2.
uint32_t SCTargetInfo::VectorRegistersForWaves(uint32_t waves) const {
    const uint32_t max = MaxVectorRegisters();
    if (waves == 0) return max;
    const uint32_t n = RoundDownRegisterCount(256 / (waves < 10 ? waves : 10), true);
    return n < max ? n : max;
}

// The maximum can be the tighter bound: 7 waves give 114, rounded down to 112, then cut to the
// default limit of 104.
uint32_t SCTargetInfo::RegisterCountForWaves(uint32_t waves) const {
    const uint32_t max = MaxScalarRegisters();
    if (waves == 0) return max;
    const uint32_t n = RoundDownRegisterCount(800 / (waves < 10 ? waves : 10), false);
    return n < max ? n : max;
}

namespace {

struct HwIdField {
    uint8_t width;
    uint8_t offset;
};

// The oldest generation's shader engine id is one bit, the later ones' two.
constexpr HwIdField kHwIdFields[] = {{4, 0}, {2, 4}, {4, 8}, {1, 12}, {2, 13}, {4, 16}, {3, 24}, {3, 27}};

} // namespace

// Check for 0 before building a selector: HwIdRegisterField encodes width - 1, so a zero width
// would wrap to 31 and select 32 bits.
uint32_t SCTargetInfo::HwIdFieldSize(uint32_t field) const {
    if (field >= std::size(kHwIdFields)) return 0;
    if (field == 4 && family_ == 1) return 1;
    return kHwIdFields[field].width;
}

uint32_t SCTargetInfo::HwIdFieldOffset(uint32_t field) const {
    return field < std::size(kHwIdFields) ? kHwIdFields[field].offset : 0;
}

} // namespace sc
