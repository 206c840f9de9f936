#pragma once
#include <cstdint>

namespace sc {

class SCInstDAGNode;

// Why a consumer must stay after its producer.
enum SCDepType : uint8_t {
    DataDep = 1, // a read after a write, or an order after a mode change
    ExecDep = 2, // a vector instruction after the last EXEC write
    AntiDep = 3, // a write after earlier reads
    OutputDep = 4, // a write after an earlier write
    OrderDep = 5, // ordering without data: exports, messages, subroutine exits
    BranchDep = 6, // everything before the block's final branch
};

// One dependence, stored twice: in the producer's successor list naming the
// consumer and in the consumer's predecessor list naming the producer.
struct SCDAGEdge {
    SCInstDAGNode* other;
    SCDepType type;
    // Bit 0: the latency counts 1.25-fold in heights and ready cycles.
    uint8_t flags;
    // Cycles the consumer waits after the producer issues; 0 for anti and
    // branch dependences.
    uint16_t latency;
};

} // namespace sc
