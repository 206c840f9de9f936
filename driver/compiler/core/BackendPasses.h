#pragma once
// The back end's passes in their one fixed order, from the first clean-ups
// through expansion, legalisation, register allocation to the assembler.
#include <cstdint>

namespace sc {

class Compiler;

// How the compiler stands to a row of the order.
enum class BackendPassKind : uint8_t {
    kBuilt, // runs when its option and stage say so
    kSkipped, // an optimisation not built yet: passed over, counted as "not built"
    kRefused, // a required lowering not built yet: a program that needs it ends with 126 naming it
};

struct BackendPassRow {
    uint32_t step; // position in the order
    const char* name; // names the pass in the recording hook and in refusals
    BackendPassKind kind;
};

// Runs the passes over the compiler's current stage and returns the
// assembler's result (0 when it encoded everything).
int32_t RunBackendPasses(Compiler& compiler, uint32_t hardwareStage);

// The rows in order, for the listing in the documentation and for tests.
const BackendPassRow* BackendPassTable(uint32_t* count);

} // namespace sc
