#pragma once
// What a hardware layer hands the graphics IP devices: the constructors of
// its objects and the values of its settings that this layer reads. The
// hardware layers sit above this one, so they register these tables when the
// driver starts; a generation device whose layer has not registered a class
// answers "unavailable" for it and constructs nothing.
#include "core/GfxDevice.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>

namespace Platform {
class Device;
}

namespace GfxIp {

class Device;

enum class HwObject : uint32_t {
    UniversalEngine,
    ComputeEngine,
    UniversalQueueContext,
    ComputeQueueContext,
    ComputePipeline,
    GraphicsPipeline,
    ColorBlendState,
    DepthStencilState,
    MsaaState,
    Image,
    BorderColorPalette,
    OcclusionQueryPool,
    PipelineStatsQueryPool,
    QueryPool2,
    IndirectCmdGenerator,
    ColorTargetView,
    DepthStencilView,
    PerfExperiment,
    QueueHardwareContext,
    ComputeCmdBuffer,
    UniversalCmdBuffer,
    Count,
};

inline constexpr uint32_t HwObjectCount = static_cast<uint32_t>(HwObject::Count);

// One class of the hardware layer. construct places the object in the
// caller's memory and runs its initialisation with the create record(s); on
// failure it destroys what it built (without freeing the memory) and returns
// the failure, leaving *object null. Engines are only constructed: the device
// runs their Init.
struct HwObjectFactory {
    size_t size;
    ::Platform::Result (*construct)(void* placement, Device* device, const void* createInfo, const void* extra,
                                    void** object);
};

// Settings of a generation that the devices, the descriptor writers and the
// blit manager read. Defaults are those a layer without overrides has.
struct HwSettings {
    uint32_t modeFlags = 0; // newest: engine reservations, limits flag bit 15, rounded scratch
    uint32_t reservedEntryCount = 0;
    bool scratchQuerySlot = false;
    uint32_t queryAlignment = 4; // older: occlusion reset alignment; not 4 adds a scratch block
    // Sampler tuning; 0 means "not overridden".
    uint32_t samplerPerfMip = 0;
    uint32_t samplerAnisoThreshold = 0;
    uint32_t samplerAnisoBias = 0;
    uint32_t samplerSecondaryBias = 0;
    uint32_t samplerFlag = 0; // bit 0 reaches sampler word 2 bit 30
    bool borderColorOverride = false;
    // Older generation: word 2 bit 29 is set while this switch is off; bit 0
    // of the second switch reaches word 2 bit 30.
    bool samplerSwitchA = false;
    uint32_t samplerSwitchB = 0;
    // Image views: a metadata-compressed subresource keeps its format under
    // the raw-view override while this is on; the filter class (0-2) of
    // views that name none.
    bool compressedViews = false;
    uint32_t defaultFilterClass = 0;
    // Older generations: which compressed views keep their metadata (bit 0
    // for images compressed for shaders, bit 1 for the others), and the
    // performance modifier forced to 7.
    uint32_t compressionWord = 0;
    bool forcedModifier = false;
};

// The hardware format table's buffer columns of one platform format.
struct BufferFormat {
    uint32_t dataFormat; // 4 bits
    uint32_t numericFormat; // 3 bits
};

// The hardware format table's image columns of one platform format.
struct ImageFormat {
    uint32_t dataFormat; // 6 bits
    uint32_t numericFormat; // 4 bits
};

class InternalPipeline;

struct HwLayer {
    HwObjectFactory objects[HwObjectCount];
    // The settings block of the generation's settings loader of a device;
    // null keeps the defaults.
    const HwSettings* (*settings)(const ::Platform::Device* device);
    // The hardware format table, by graphics level and platform format;
    // null or an unknown format gives zero fields.
    bool (*bufferFormat)(uint32_t gfxLevel, uint32_t format, BufferFormat* out);
    bool (*imageFormat)(uint32_t gfxLevel, uint32_t format, ImageFormat* out);
    // Totals and counter blocks the layer derives once the settings are read.
    void (*finalizeChipProperties)(::Platform::ChipProperties* chip);
    // The chip's embedded internal pipelines, created in index order into the
    // 97 compute and 92 graphics entries; slots the chip's tables lack stay
    // null. The first failure is returned; what was made stays for the blit
    // manager to free. Null: the chip has no embedded tables yet.
    ::Platform::Result (*createInternalPipelines)(Device* device, InternalPipeline** compute,
                                                  InternalPipeline** graphics);
};

void RegisterHwLayer(::Platform::GfxIpFamily family, const HwLayer* layer);
const HwLayer* HwLayerFor(::Platform::GfxIpFamily family);

// The layer's settings for a device, or the defaults.
const HwSettings& SettingsOf(::Platform::GfxIpFamily family, const ::Platform::Device* device);
BufferFormat BufferFormatOf(::Platform::GfxIpFamily family, uint32_t gfxLevel, uint32_t format);
ImageFormat ImageFormatOf(::Platform::GfxIpFamily family, uint32_t gfxLevel, uint32_t format);

} // namespace GfxIp
