#pragma once
// Compute pipelines: the application's compute shader compiled by the
// device's compile context into a code object, from which the platform
// builds its pipeline in the same block right behind the core object. The
// pipeline keeps the code object until it goes.
#include "api/CompiledPipeline.h"
#include "api/bridge/CompileInputs.h"
#include "core/ComputePipeline.h"
#include "gr/GrApi.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

class Device;

inline constexpr uint32_t ComputePipelineObjectType = 0x2090A;

class ComputePipeline : public CompiledPipeline<Platform::ComputePipelineCreateInfo> {
public:
    ComputePipeline(Device* device, GR_OBJECT handle) : CompiledPipeline(device, handle) {}

    uint32_t GetType() const override { return ComputePipelineObjectType; }

    // Checks the stage, compiles it and makes the platform pipeline at
    // `placement`.
    GR_RESULT Init(const GR_COMPUTE_PIPELINE_CREATE_INFO& info, void* placement);

    static const DispatchBlock& Block();
};

// grCreateComputePipeline.
GR_RESULT CreateComputePipelineEntry(GR_DEVICE device, const GR_COMPUTE_PIPELINE_CREATE_INFO* pCreateInfo,
                                     GR_PIPELINE* pPipeline);

// The stage check every pipeline creation makes (expected: 1 compute, 2
// vertex, 3 hull, 4 domain, 5 geometry, 6 pixel).
GR_RESULT CheckShaderStage(Device* device, const GR_PIPELINE_SHADER& stage, uint32_t expected);

// What the compile inputs cannot carry yet: descriptor set mappings become
// user-data entries, and link-time constants constant tables, only once the
// compiler's entry takes the driver's user-data layout.
bool NeedsUserDataMapping(const GR_PIPELINE_SHADER& stage);

// The stage's dynamic memory view as its top-level user-data entry (a
// resource or a UAV in the view's entries), the entry's count: 0 when the
// stage maps no view, else 1.
uint32_t DynamicViewEntry(const GR_PIPELINE_SHADER& stage, UserDataEntry* entry);

// The compile input's flags of a pipeline's API flags and the device's
// settings.
uint16_t PipelineCompileFlags(Device* device, GR_FLAGS flags);

} // namespace Gr
