#pragma once
#include <cstdint>

namespace sc {

// One row of the opcode property table (opcodes 0-998). Opcodes carry no
// names: the back end tells them by number.
struct SCOpcodeRow {
    uint8_t roundModeFlag;
    uint16_t latency;
    uint32_t counterpart;
    uint32_t commutative;
    uint32_t classCode;
    int32_t resultSize;
    uint8_t ieeeModeFlag;
    uint32_t srcTypeClass;
    uint32_t resultTypeClass;
    uint64_t srcSizeFlags;
    uint16_t flagWord;
    uint8_t fpModeFlag;
    // Of a class of calls, jumps or kills (internal control flow, internal
    // misc, program flow).
    uint8_t blockEndClass;
    uint32_t opcode;
};

namespace SCOpcodeInfo {

constexpr uint32_t kOpcodeCount = 999;
constexpr int32_t kLaneMaskSize = 0x0fffffff;
constexpr uint32_t kNoOpcode = 310;

enum TypeClass : uint32_t { TypeUntyped = 0, TypeFloat = 2, TypeLaneMask = 3, TypeUnsigned = 4, TypeSigned = 5 };

enum FlagBits : uint16_t {
    FlagTargetBit0 = 0x1,
    FlagCapabilityBit2 = 0x4,
    FlagCarryOut = 0x20,
    FlagCarryIn = 0x40,
    FlagPacksTwo = 0x200,
    FlagPacksFour = 0x400,
};

// The whole table, built at its first use.
const SCOpcodeRow* Rows();

// Asked several times for every instruction a pass looks at: the lookup is
// inline, and the table's address is taken once.
inline const SCOpcodeRow& Row(uint32_t opcode) {
    static const SCOpcodeRow* const rows = Rows();
    return rows[opcode < kOpcodeCount ? opcode : kNoOpcode];
}

// Size in bytes that the source size flags give a slot, 0 when no flag is
// set; laneMaskSize stands in for the lane-mask flag.
int SourceSizeFromFlags(uint64_t flags, uint32_t slot, int laneMaskSize);

bool HonoursRoundMode(uint32_t opcode);
bool HonoursIeeeMode(uint32_t opcode);

} // namespace SCOpcodeInfo

// Byte width of a float opcode's sources (2, 4, 8), 0 for other opcodes.
int FloatSourceWidth(uint32_t opcode);
// Byte width of one element of the result: the result size, halved for the
// pair-of-halves forms and quartered for the four-part ones.
int ResultElementSize(const SCOpcodeRow& row);

} // namespace sc
