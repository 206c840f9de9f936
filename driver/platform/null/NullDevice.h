#pragma once
// A device without hardware: it describes one chip of the null chip table
// so that a program can create devices, memory, queues and command buffers
// and record for a GPU that is not installed. Nothing reaches a kernel
// driver; GPU memory is process memory and submissions retire at once.
#include "core/Device.h"
#include "null/NullChipTable.h"

namespace Platform {

class NullDevice final : public Device {
public:
    // Allocates the device's block (the device, its generation devices) and
    // runs early initialisation; -3 for an entry that is not a chip, -4 when
    // the block cannot be had.
    static Result Create(Platform* platform, uint32_t chipIndex, NullDevice** device);

    Result EarlyInit(const IpLevels& ipLevels) override;
    Result AllocateGds(const void*, void*) override { return Unsupported; }
    Result GetMultiGpuCompatibility(const IDevice*, uint32_t* flags) const override;
    bool ReadSettingInternal(const char*, SettingType, void*, uint32_t, uint32_t) override { return false; }
    Result QueryApplicationGpuAffinity(const void*, void*) override { return Unsupported; }
    Result QueryApplicationProfile(const void*, void*) override { return Unsupported; }
    size_t GetGpuMemoryObjectSize() const override;
    // The "APPDATA" folder of the environment, else the roaming
    // application-data folder the shell names; never null (empty when
    // neither is known).
    const char* GetCacheFilePath() override;
    bool IsNullDevice() const override { return true; }
    Result OsEarlyInit() override { return Success; }
    Result OsLateInit() override { return Success; }
    Result InitQueueInfo() override;
    size_t GetQueueObjectSize() const override;
    Queue* ConstructQueueObject(const QueueCreateInfo& info, void* placement) override;
    GpuMemory* ConstructGpuMemoryObject(void* placement) override;

    const NullChipEntry& Chip() const { return *chip_; }

private:
    NullDevice(Platform* platform, const NullChipEntry* chip, const SubObjectSizes& sizes);

    const NullChipEntry* chip_;
    char cacheFilePath_[260] = {};
};

} // namespace Platform
