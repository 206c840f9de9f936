#pragma once
// One shader compiled into one hardware stage through a pooled compiler,
// with the options and the user data the bridge gives a stage of the
// context's generation, and what
// every stage keeps of the result: the program, its register counts and
// the stage checksum. The stage builds read the rest of the output record
// while it lives.
#include "api/bridge/CompileInputs.h"
#include "core/Result.h"
#include "session/ShaderOutput.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sc {
struct CompileParams;
struct ShaderInput;
} // namespace sc

namespace Gr {

class CompileContext;

struct StageProgram {
    std::vector<uint8_t> code;
    uint32_t codeStart = 0;
    uint32_t numVgprs = 0;
    uint32_t numSgprs = 0;
    uint32_t ldsBytes = 0;
    uint32_t scratchBytes = 0;
    uint32_t checksum = 0;
    // Where the compiler put each value the program reads from user data
    // (for the halves of a merged program, the stage's shared list, recorded
    // from the half compiled last).
    std::vector<sc::SCUserDataElement> userElements;
    // The stage's listing when the pipeline asked for one; its text holds
    // no terminating zero.
    bool listed = false;
    std::string listing;

    // Compiles the binding's shader as `hwStage` with the pipeline's flags
    // and hands the output to `take` before it is freed: 0, -4, -20.
    Platform::Result Compile(CompileContext* context, const ShaderBinding& binding, uint32_t hwStage,
                             uint32_t pipelineFlags, const std::function<void(const sc::ShaderOutput&)>& take);

    // A vertex or domain shader and a geometry shader compiled as the two
    // halves of the GS slot's merged program; the flags come from the
    // geometry binding. 0, -4, -20.
    Platform::Result CompileMerged(CompileContext* context, const ShaderBinding& first, const ShaderBinding& geometry,
                                   uint32_t pipelineFlags, const std::function<void(const sc::ShaderOutput&)>& take);

    // A vertex shader and a hull shader compiled as the two halves of the
    // merged HS program; the flags come from the hull binding. 0, -4, -20.
    Platform::Result CompileMergedHull(CompileContext* context, const ShaderBinding& vertex, const ShaderBinding& hull,
                                       uint32_t pipelineFlags,
                                       const std::function<void(const sc::ShaderOutput&)>& take);

    // The listing of the compiled stage while its output lives.
    Platform::Result List(CompileContext* context, const sc::ShaderOutput& output);

    // The register-count fields every program resource word 1 starts with.
    uint32_t RegisterFields() const;

    // The user data a stage of the shader's IL stage starts with on the
    // generation, all of it the driver's: the internal global table, the
    // internal table and the registers the generation keeps ahead of a
    // stage's own (the compiler refuses a stage given fewer). No
    // application entry is mapped into registers yet.
    static uint32_t DriverUserData(uint32_t generation, uint32_t ilStage, uint32_t hwStage);

    // The compile input of the binding's shader as `hwStage`: its tokens,
    // parameters and the options the bridge sets for it.
    static void FillInput(CompileContext* context, const ShaderBinding& binding, uint32_t hwStage, uint32_t userData,
                          uint32_t pipelineFlags, sc::CompileParams* params, sc::ShaderInput* input);

private:
    // The two halves as `firstHw` and `secondHw`, the output taken from the
    // merged family's record `outputSlot`.
    Platform::Result CompileHalves(CompileContext* context, const ShaderBinding& first, const ShaderBinding& second,
                                   uint32_t firstHw, uint32_t secondHw, uint32_t outputSlot, uint32_t pipelineFlags,
                                   const std::function<void(const sc::ShaderOutput&)>& take);
    Platform::Result Run(CompileContext* context, const ShaderBinding& checked, uint32_t pipelineFlags,
                         const std::function<void(const sc::ShaderOutput&)>& take,
                         const std::function<Platform::Result(sc::ShaderOutput*)>& compile);
};

// The pipeline compile flag that asks for the stages' listings.
inline constexpr uint32_t PipelineListingFlag = 1u << 1;

// The trap flag and debug flag of a binding, as the resource words carry them.
inline bool TrapFlag(const ShaderBinding& binding) { return (binding.flags & 1u) != 0; }
inline bool DebugFlag(const ShaderBinding& binding) { return (binding.flags & 2u) != 0; }

} // namespace Gr
