#pragma once
// Graphics pipelines: the application's shader stages compiled by the
// device's compile context into one code object, from which the platform
// builds its pipeline in the same block right behind the core object. The
// pipeline keeps the code object and its topology until it goes.
#include "api/PlacedObject.h"
#include "core/GraphicsPipeline.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

class Device;

inline constexpr uint32_t GraphicsPipelineObjectType = 0x20909;

class GraphicsPipeline : public PlacedObject<Platform::Pipeline> {
public:
    GraphicsPipeline(Device* device, GR_OBJECT handle) : PlacedObject(device, handle) {}
    ~GraphicsPipeline() override;

    uint32_t GetType() const override { return GraphicsPipelineObjectType; }
    // Pipelines keep their own memory: any binding is accepted and ignored.
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_SUCCESS; }

    // Compiles the checked stages and makes the platform pipeline at
    // `placement`.
    GR_RESULT Init(const GR_GRAPHICS_PIPELINE_CREATE_INFO& info, void* placement);

    uint32_t TopologyIndex() const { return topologyIndex_; }
    const void* CodeObject() const { return createInfo_.codeObject; }
    uint64_t CodeObjectSize() const { return createInfo_.codeObjectSize; }

    static const DispatchBlock& Block();

private:
    uint32_t topologyIndex_ = 0;
    Platform::GraphicsPipelineCreateInfo createInfo_ = {};
};

// The checks made before a graphics pipeline is sized: the stages present,
// the fixed-function description, then each stage.
GR_RESULT CheckGraphicsPipeline(Device* device, const GR_GRAPHICS_PIPELINE_CREATE_INFO& info);

// grCreateGraphicsPipeline.
GR_RESULT CreateGraphicsPipelineEntry(GR_DEVICE device, const GR_GRAPHICS_PIPELINE_CREATE_INFO* pCreateInfo,
                                      GR_PIPELINE* pPipeline);

} // namespace Gr
