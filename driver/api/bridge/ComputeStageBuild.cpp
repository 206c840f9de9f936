/*
 * Compiles the compute shader and holds the result until it is written out. Compile fills the
 * program, the resource words, the thread counts and the user-data mapping; the two writing
 * methods are const and only read them, so they must follow a successful Compile.
 */
#include "api/bridge/ComputeStageBuild.h"

#include "api/bridge/BridgeResults.h"
#include "api/bridge/CodeObjectWriter.h"
#include "api/bridge/CompileContext.h"
#include "api/bridge/IlShader.h"
#include "api/bridge/StagePlacement.h"
#include "core/CodeObjectReader.h"
#include "session/ShaderOutput.h"

#include <cstring>
#include <new>

namespace Gr {

namespace {

// User-data register 0 of the compute stage, on every generation.
constexpr uint32_t kComputeUserData0 = 0x2E40;

} // namespace

Platform::Result ComputeStageBuild::Compile(const ShaderBinding& binding, uint32_t pipelineFlags) {
    // The compiler's output record reaches this class only through the callback, so everything
    // needed from it is copied there. The mapping waits for success because it uses the program's
    // user elements.
    const Platform::Result result =
        program_.Compile(context_, binding, sc::kHwCompute, pipelineFlags,
                         [&](const sc::ShaderOutput& output) { TakeCompileResult(binding, output); });
    return result != Platform::Success ? result : mapping_.Build(binding, program_.userElements, kComputeUserData0);
}

void ComputeStageBuild::TakeCompileResult(const ShaderBinding& binding, const sc::ShaderOutput& output) {
    rsrc1_ = program_.RegisterFields();
    // Fields are ORed over the program's own bits, so each is masked or reduced to one bit first:
    // a float mode of 0xC0 lands as 0xC0000, within bits 12 to 19.
    rsrc1_ |= (output.FloatMode & 0xFFu) << 12;
    rsrc1_ |= 1u << 21;
    rsrc1_ |= output.IeeeMode != 0 ? 1u << 23 : 0u;
    rsrc1_ |= (output.FlatPtr32 & 1u) << 26;
    rsrc2_ = output.COMPUTE_PGM_RSRC2 | (TrapFlag(binding) ? 1u << 6 : 0u);
    threads_[0] = output.NumThreadX & 0xFFFFu;
    threads_[1] = output.NumThreadY & 0xFFFFu;
    threads_[2] = output.NumThreadZ & 0xFFFFu;
}

Platform::Result ComputeStageBuild::PlaceStageCode(CodeObjectWriter* writer) const {
    return PlaceStagePrograms(writer, {{Platform::HwStageCs, &program_}});
}

Platform::Result ComputeStageBuild::WriteRegisters(CodeObjectWriter* writer) const {
    // The checksum register is written only when feature bit 2 is set.
    if ((context_->FeatureFlags() & 4u) != 0) {
        writer->AddRegister(0x2E2A, program_.checksum);
    }
    writer->AddRegister(0x2E12, rsrc1_);
    writer->AddRegister(0x2E13, rsrc2_);
    writer->AddRegister(0x2E07, threads_[0]);
    writer->AddRegister(0x2E08, threads_[1]);
    writer->AddRegister(0x2E09, threads_[2]);
    return WriteStageMetadata(writer, Platform::HwStageCs, program_);
}

} // namespace Gr
