#pragma once
#include "core/PerfExperiment.h"
#include "gfxip/ImageRegionSplitting.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

class Device;
class GpuMemory;
class Shader;

// A memory view as the core keeps it: the memory's core object (null for no
// memory), the range and element stride as given, the API format word, and
// the memory's state as an index.
struct MemoryView {
    GpuMemory* memory;
    uint64_t offset;
    uint64_t range;
    uint64_t stride;
    uint32_t format;
    uint32_t stateIndex;
};

// API enumerants that the recording entries, views and the validation layer
// turn into the platform's forms and back.

// Image aspects: colour 0, depth 1, stencil 2, the two video planes 4 and 5.
// Anything else is reported (message 19, with the caller's function) and
// answers GR_RESULT_ERROR_INVALID_VALUE with aspect 0.
uint32_t TranslateAspect(Device* device, GR_ENUM aspect, const char* function, GR_RESULT* result);

// A state index back to the API image state that gives it; the driver names
// those of the presentation states and of memory alone (0xFFFFFFFF without
// a driver), and indices past the table give 0xFFFFFFFF.
GR_ENUM TranslateImageStateBack(uint32_t index);

// The core's form of an API memory view; nothing is checked here.
MemoryView ConvertMemoryView(const GR_MEMORY_VIEW_ATTACH_INFO& view);

// A graphics pipeline's create information as the core builds from it: the
// record as given, and each stage's shader (vertex, hull, domain, geometry,
// pixel) as its core object; null for an absent stage and for a handle that
// is no shader, which is never read as one.
struct GraphicsPipelineInfo {
    GR_GRAPHICS_PIPELINE_CREATE_INFO given;
    Shader* shaders[5];
};
GraphicsPipelineInfo CopyGraphicsPipelineInfo(const GR_GRAPHICS_PIPELINE_CREATE_INFO& info);

// A performance experiment's trace in the platform's form: the kind counted
// from the thread trace (0), the shader engine, and a flag bit per option
// given (0x400500 on) with its value: option 0 the buffer size, 1-11 a word
// each, 12 a switch. Options of other types are skipped; a count without
// its array gives none.
Platform::ThreadTraceInfo ConvertPerfExperimentCreateInfo(const GR_PERF_EXPERIMENT_TRACE_INFO& info);

// Copy regions in the platform's form. Aspects become the platform's
// (depth 1, stencil 2, the video planes 4 and 5, colour and anything else
// 0); one array slice per region. Memory rows of a memory-image copy are
// packed: the row pitch is texel size x width, the depth pitch row pitch x
// height.
void ConvertCopyRegions(uint32_t count, const GR_MEMORY_IMAGE_COPY* regions, uint32_t texelBytes,
                        GfxIp::MemoryImageCopyRegion* out);
void ConvertCopyRegions(uint32_t count, const GR_IMAGE_COPY* regions, GfxIp::ImageCopyRegion* out);

// Object types that are memory (real, virtual, pinned, shared, peer,
// external) and images (plain, presentable, peer, shared, display).
bool IsMemoryObjectType(uint32_t type);
bool IsImageObjectType(uint32_t type);

// Which heaps a requirement may use: kind 0 every heap, 1 the CPU-visible
// ones, 2 the others. Platform heaps the device does not list are dropped;
// the API indices are written in platform order and counted.
uint32_t FilterHeaps(const Device& device, uint32_t kind, uint32_t platformCount, const uint32_t* platformHeaps,
                     uint32_t* apiHeaps);

} // namespace Gr
