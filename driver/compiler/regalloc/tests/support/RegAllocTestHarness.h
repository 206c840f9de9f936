#pragma once
// Programs for the register allocator's tests: builders over the machine-IR
// harness, a generator of structured programs (nested loops and ifs, wide
// values, phis) and one call that allocates and runs the checker.
#include "AllocationChecker.h"
#include "IRTestHarness.h"
#include "SCRegisterAllocator.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sc {

class RegAllocTestHarness {
public:
    // Opcodes with two register sources and one result.
    static constexpr uint32_t kVectorOp = 539;
    static constexpr uint32_t kScalarOp = 452;
    // An export: reads any number of values, writes no register.
    static constexpr uint32_t kSink = 277;

    explicit RegAllocTestHarness(uint32_t chip = IRTestHarness::kChipFamily7);

    IRTestHarness h;
    Compiler& compiler() { return h.compiler(); }
    SCCFG& cfg() { return h.cfg(); }
    SCShaderInfo& info() { return *info_; }

    // Blocks of one function (block 0 entry, last block exit).
    std::vector<SCBlock*> Graph(size_t n, const std::vector<std::pair<int, int>>& edges) { return h.Graph(n, edges); }

    // opcode(sources...) with a fresh temporary of `kind` and `size` bytes.
    SCInst* Op(SCBlock* b, uint32_t opcode, std::initializer_list<SCInst*> sources, uint32_t kind = OPERAND_VECTOR_TEMP,
               int size = 4);
    SCInst* Const(SCBlock* b, uint32_t value, uint32_t kind = OPERAND_VECTOR_TEMP);
    // A value read at a byte offset and size of another one.
    SCInst* Part(SCBlock* b, SCInst* of, uint32_t subLoc, uint32_t bytes, uint32_t kind = OPERAND_VECTOR_TEMP);
    SCInst* Combine(SCBlock* b, std::initializer_list<SCInst*> sources, uint32_t kind = OPERAND_VECTOR_TEMP);
    SCInst* Phi(SCBlock* b, std::initializer_list<SCInst*> sources);
    // A use that keeps values alive to the end (a sink reading them).
    SCInst* Use(SCBlock* b, std::initializer_list<SCInst*> values);

    struct Outcome {
        int32_t error = 0;
        std::string fault;
    };
    // Snapshots, allocates and checks; error is the compile's error code when
    // the allocator ended it.
    Outcome Allocate();
    SCRegisterAllocator* allocator = nullptr;
    // A new allocator of the harness's program, kept to the harness's end:
    // its records go with it, and instructions and blocks point at them.
    SCRegisterAllocator& NewAllocator();
    // A new allocator run up to the numbering of the temporaries, and one run
    // further through the analyses of class `cls`.
    SCRegisterAllocator* Numbered();
    SCRegisterAllocator* Analysed(int cls);

    // A structured program of roughly `size` instructions with values of the
    // given class; `pressure` bounds the values live at once. By default the
    // size counts the straight-line steps only (every loop and join adds a
    // phi per live value on top); with `countEvery` it counts every
    // instruction made, phis, parts and combines included. Returns the
    // number of instructions made.
    uint32_t Generate(uint32_t seed, uint32_t size, uint32_t pressure, bool scalar, bool wide, bool countEvery = false);

private:
    SCStageDescriptor descriptor_{};
    SCShaderInfo* info_ = nullptr;
    // Made after the harness's compiler, so given back before it.
    std::vector<std::unique_ptr<SCRegisterAllocator>> allocators_;
};

} // namespace sc
