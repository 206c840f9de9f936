#pragma once
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Platform {
class IDevice;
struct ClientSettings;
} // namespace Platform

namespace Gr {

// The API settings of one GPU: 56 settings at fixed byte offsets, read from the
// adapter's registry key by hashed name (scope 0), defaults where absent.
class GpuSettings {
public:
    static constexpr size_t Size = 0x3DC;

    // Named offsets the driver reads.
    static constexpr uint32_t AppAdjustments = 0x000;
    static constexpr uint32_t SkipProfileLookup = 0x004;
    static constexpr uint32_t CopyClearFlags = 0x008;
    static constexpr uint32_t ExposedTypeMask = 0x00C;
    static constexpr uint32_t KeepEmptyHeaps = 0x010;
    static constexpr uint32_t ComputeEngineInstance = 0x018;
    // Pipelines keep the application's user-data offsets ("#3600722797").
    static constexpr uint32_t PipelineFlag3 = 0x01C;
    static constexpr uint32_t CmdAllocSize = 0x020;
    static constexpr uint32_t CmdSubAllocSize = 0x024;
    static constexpr uint32_t PrivateDisplayImageFlag = 0x028;
    static constexpr uint32_t HighestGfxIpLevel = 0x02C;
    static constexpr uint32_t OrderCriterion0 = 0x034;
    static constexpr uint32_t OrderCriterion1 = 0x038;
    static constexpr uint32_t PreferredPerformance = 0x03C;
    static constexpr uint32_t PreferredDisplay = 0x040;

    // Fills the defaults, applies the adjustments of the application id and
    // reads every setting the device's registry holds.
    void Read(Platform::IDevice* device, uint32_t applicationId);

    void SetDefaults();
    uint32_t Word(uint32_t offset) const {
        uint32_t v;
        std::memcpy(&v, bytes_ + offset, sizeof v);
        return v;
    }
    void SetWord(uint32_t offset, uint32_t value) { std::memcpy(bytes_ + offset, &value, sizeof value); }
    const char* Text(uint32_t offset) const { return reinterpret_cast<const char*>(bytes_ + offset); }

    // The setting at an offset: its registry key (or null for no setting).
    static const char* KeyAt(uint32_t offset);

private:
    alignas(8) unsigned char bytes_[Size] = {};
};

// The platform's public settings after the GPU's settings are read and
// before the platform commits them (ClientAdjustments.cpp): application 1's
// words when adjustments are on, the application line (the application's
// name and the engine's in brackets, when the line is still empty) and the
// renderer line the overlay shows, and the pair of limit words cleared.
void AdjustClientSettings(Platform::ClientSettings* block, const GpuSettings& settings, uint32_t applicationId,
                          const char* appName, const char* engineName);

// Setting words of the extension table (index = extension bit).
inline constexpr uint32_t ExtensionSettingOffsets[21] = {0x170, 0x160, 0x164, 0x178, 0x17C, 0x180, 0x184,
                                                         0x16C, 0x168, 0x188, 0x190, 0x18C, 0x194, 0x198,
                                                         0x19C, 0x1A0, 0x1A4, 0x1A8, 0x1AC, 0x1B0, 0x1B4};

} // namespace Gr
