#pragma once
#include <cstdint>

namespace sc {

class SCInst;

// How long a consumer waits for its producer: the latency class of each
// instruction and the class-by-class table the DAG's edges are priced from.
namespace SCLatencyModel {

constexpr uint32_t kClassCount = 18;

// One side of a table cell: the base cycles and the rule that adds to them
// (0 none, 1 DPP reader, 2 second-source read under option 126, 3 vector
// memory reader, 4 export reader, 5 wide scalar load, 7 issue length only
// and then the special cases).
struct Entry {
    int16_t base;
    int16_t rule;
};

// The class (0-17) an instruction is priced by: vector ALU 0 (2 for a
// 64-bit result, 6 for a packed form), vector memory 8, scalar ALU and
// program control 9, scalar memory 10, local and global data share 11 and
// 12, control flow 13, export 14, other internal instructions 15,
// fixed-order pseudo instructions 16, anything else 17. `hwTable` is the
// generation's opcode table, whose native formats tell the packed forms.
uint32_t LatencyClass(const SCInst& inst, int hwTable);

// The cell of a producer and a consumer class, through vector registers or
// through scalar registers.
const Entry& TableEntry(uint32_t producer, uint32_t consumer, bool scalar);

// True for an instruction that costs nothing once registers are bound: the
// pseudo instructions, a plain move onto its own source and a combine whose
// parts already lie in order in the destination's registers.
bool IsNoOpMove(const SCInst& inst);

} // namespace SCLatencyModel

} // namespace sc
