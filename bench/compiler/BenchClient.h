#pragma once
// The client the benchmarks that compile IL programs whole go through
// (bench_compiler, bench_compiler_ilexpand, bench_compiler_driver and
// bench_compiler_steps): the test client's memory and code buffers, with the
// front-end graph checks off, so the figures time the compile a driver runs
// and not the checks tests add. The benchmarks of single passes build their
// programs in the machine IR and run no front end, so they keep the test
// client or harness as it is.
#include "core/CompilerEntry.h"
#include "session/ChipFamily.h"
#include "tools/FakeClient.h"

#include <cstdint>
#include <vector>

namespace sc::bench {

class BenchClient : public FakeClient {
public:
    BenchClient() { CheckGraphs(false); }

    // A compiler whose code goes into one buffer reused by every compile, as
    // a driver that uploads the code at once would do: the benchmark
    // measures the compiler, not malloc.
    Compiler* CreateReusingCode(uint32_t chip) {
        CompilerCreateInfo info = CreateInfo(chip);
        info.allocCodeBuffer = ReusedCodeBuffer;
        return CreateCompiler(&info, Reserved());
    }

private:
    static void* ReusedCodeBuffer(void*, uint32_t bytes, CodeBufferDesc* desc, uint32_t) {
        static std::vector<uint32_t> buffer;
        buffer.resize((bytes + 3) / 4 + 8);
        if (desc) {
            desc->buffer = buffer.data();
            desc->length = bytes;
        }
        return buffer.data();
    }
};

// A chip of the newest generation, which encodes every operation the
// generated shaders use.
inline uint32_t NewestChip() {
    for (uint32_t chip = 1; chip < 64; ++chip)
        if (MapChipFamily(chip) == 7) return chip;
    return 0;
}

} // namespace sc::bench
