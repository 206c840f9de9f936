#pragma once
// Graphics pipelines: the application's shader stages compiled by the
// device's compile context into one code object, from which the platform
// builds its pipeline in the same block right behind the core object. The
// pipeline keeps the code object and its topology until it goes.
#include "api/CompiledPipeline.h"
#include "core/GraphicsPipeline.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

class Device;

inline constexpr uint32_t GraphicsPipelineObjectType = 0x20909;

class GraphicsPipeline : public CompiledPipeline<Platform::GraphicsPipelineCreateInfo> {
public:
    GraphicsPipeline(Device* device, GR_OBJECT handle) : CompiledPipeline(device, handle) {}

    uint32_t GetType() const override { return GraphicsPipelineObjectType; }

    // Compiles the checked stages and makes the platform pipeline at
    // `placement`.
    GR_RESULT Init(const GR_GRAPHICS_PIPELINE_CREATE_INFO& info, void* placement);

    uint32_t TopologyIndex() const { return topologyIndex_; }

    static const DispatchBlock& Block();

private:
    uint32_t topologyIndex_ = 0;
};

// The checks made before a graphics pipeline is sized: the stages present,
// the fixed-function description, then each stage.
GR_RESULT CheckGraphicsPipeline(Device* device, const GR_GRAPHICS_PIPELINE_CREATE_INFO& info);

// grCreateGraphicsPipeline.
GR_RESULT CreateGraphicsPipelineEntry(GR_DEVICE device, const GR_GRAPHICS_PIPELINE_CREATE_INFO* pCreateInfo,
                                      GR_PIPELINE* pPipeline);

} // namespace Gr
