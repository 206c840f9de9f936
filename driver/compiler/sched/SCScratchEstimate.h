#pragma once

#include <cstdint>

namespace sc {

class MachineSession;

// The register allocator's question before it assigns registers: could the
// shader's whole scratch area live in vector registers, and how many scalar
// and vector registers would that take? False when some access rules it
// out or the registers would not fit; the counts are 0 unless moving the
// area is worth it (memory work beyond the scratch accesses is small
// against the rest).
bool EstimateScratchInRegisters(MachineSession& compiler, uint32_t* scalarRegisters, uint32_t* vectorRegisters);

} // namespace sc
