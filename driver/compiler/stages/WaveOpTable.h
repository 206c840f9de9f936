#pragma once
// How each wave-wide operation combines two lanes' values, what an inactive
// lane contributes and how a narrow value is widened first; read by both
// families of wave expansions.
#include <cstdint>

namespace sc {

// An opcode that does not exist in a table column.
constexpr uint32_t kNoWaveOpcode = 999;

struct WaveOpEntry {
    uint32_t vectorOpcode;
    uint32_t scalarOpcode;
    // For sizes up to 4 bytes only the low 32 bits count.
    uint64_t identity;
    // 0 plain move, 1/2 sign-extend 8/16 bits, 3/4 zero-extend 8/16 bits,
    // 5 half to single precision.
    uint32_t conversion;
};

enum WaveTypeIndex : uint32_t { kWaveFloat = 0, kWaveUnsigned = 1, kWaveSigned = 2 };
constexpr uint32_t kWaveOpKinds = 7;

// Bytes of the operand of a wave operation (974-995): 1, 2, 4 or 8; 0 for
// any other opcode.
int WaveOpOperandSize(uint32_t opcode);

// The row for an operation kind (0 min ... 6 xor), a type index and an
// operand size; null where the table has no row (kind 7, other sizes).
const WaveOpEntry* FindWaveOpEntry(uint32_t kind, uint32_t type, int size);

} // namespace sc
