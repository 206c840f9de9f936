#pragma once
// What compute and graphics pipelines share: the platform pipeline, built
// in the same block right behind the core object from the code object the
// device's compile context compiled, which the pipeline keeps in its
// platform create information until it goes.
#include "api/PlacedObject.h"
#include "core/Pipeline.h"
#include "gr/GrApi.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

class Device;

// What a compiled pipeline gives back when it goes: its platform pipeline,
// then its code object to the compile context that made it.
void ReleaseCompiledPipeline(Device* device, Platform::Pipeline** platform, const void** codeObject);

template <typename CreateInfo> class CompiledPipeline : public PlacedObject<Platform::Pipeline> {
public:
    ~CompiledPipeline() override { ReleaseCompiledPipeline(device_, &platform_, &createInfo_.codeObject); }

    // Pipelines keep their own memory: any binding is accepted and ignored.
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_SUCCESS; }

    const void* CodeObject() const { return createInfo_.codeObject; }
    uint64_t CodeObjectSize() const { return createInfo_.codeObjectSize; }

protected:
    CompiledPipeline(Device* device, GR_OBJECT handle) : PlacedObject(device, handle) {}

    // The compiled code object becomes the pipeline's.
    void KeepCodeObject(const void* code, size_t size) {
        createInfo_.codeObject = code;
        createInfo_.codeObjectSize = size;
    }

    CreateInfo createInfo_ = {};
};

} // namespace Gr
