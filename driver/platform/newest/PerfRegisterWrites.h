#pragma once
// The register writes of the performance counters and traces: set a
// register, or copy one to memory.
#include <cstdint>

namespace Ardo4 {

// A copy of an immediate for registers 0x2000-0x9FFF, else a set-user-config
// packet; answers the new end.
uint32_t* WritePerfRegister(uint32_t reg, uint32_t value, uint32_t* p);
// Copies a register (read as source kind 0 or 4) to memory, write confirmed.
uint32_t* CopyRegisterToMemory(uint32_t reg, uint32_t sourceKind, uint64_t address, uint32_t* p);

} // namespace Ardo4
