#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sc {

// One entry of the IL opcode info table.
struct ILOpcodeInfo {
    // Bits 0-2 sources, 3-4 destinations, 5-7 trailing tokens.
    uint8_t counts;
    bool exists;

    uint32_t Sources() const { return counts & 7u; }
    uint32_t Destinations() const { return (counts >> 3) & 3u; }
    uint32_t Trailing() const { return counts >> 5; }
};

// The IL opcode info table shared by every generation (IL opcodes 0-967 and
// the reader's synthetic opcodes 968-973), with the text mnemonics.
class ILOpcodeTable {
public:
    static constexpr uint32_t kEntryCount = 974;

    static const ILOpcodeInfo& Info(uint32_t opcode) { return opcode < kEntryCount ? kInfo[opcode] : kNone; }
    // Whether the opcode names an instruction (0 and the gaps do not).
    static bool Exists(uint32_t opcode) { return opcode < kEntryCount && Info(opcode).exists; }
    // The mnemonic printed for the opcode; null when it has none.
    static const char* Name(uint32_t opcode);
    // Opcode of a mnemonic (any spelling); -1 when unknown.
    static int32_t Lookup(std::string_view name);

private:
    static const std::array<ILOpcodeInfo, kEntryCount> kInfo;
    static const ILOpcodeInfo kNone;
};

} // namespace sc
