#pragma once
// The proof a caller of OXL2_Desktop_KZRD_EnableX2 leaves on its thread: four
// 32-bit values in four consecutive thread-local slots that the process
// allocated at its start, set just before the call. Only a program that knows
// them may switch desktop capture on.
#include <cstdint>

namespace oxl {

constexpr uint32_t kCallerProofFirst = 0x51565844u;
constexpr uint32_t kCallerProofSecond = 0x4B5A5244u;
constexpr uint32_t kCallerProofMaskA = 0x5A5A1234u;
constexpr uint32_t kCallerProofMaskB = 0xC3A5F00Fu;

// The four values for a process id, in slot order.
struct CallerProofValues {
    uint32_t value[4];
};
constexpr CallerProofValues CallerProof(uint32_t processId) {
    return {{kCallerProofFirst, processId ^ kCallerProofMaskA, kCallerProofSecond, processId ^ kCallerProofMaskB}};
}

} // namespace oxl
