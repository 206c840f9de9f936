#pragma once
// The resource processing manager both generations embed in their graphics
// IP device: it owns the internal pipelines and state objects and records
// copies, fills, clears and resolves with them.
#include "core/Result.h"

#include <cstdint>

namespace GfxIp {

class Device;

class BlitManager {
public:
    explicit BlitManager(Device* device) : device_(device) {}
    virtual ~BlitManager() = default;
    BlitManager(const BlitManager&) = delete;
    BlitManager& operator=(const BlitManager&) = delete;

    // Creates the internal pipelines and state objects once the device's
    // settings are final.
    virtual ::Platform::Result LateInit() { return ::Platform::Success; }
    // Frees what LateInit made; safe to call twice.
    virtual void DestroyInternalObjects() {}

    Device* GetDevice() const { return device_; }
    // Dwords of the largest descriptor, the unit of the blit manager's
    // descriptor tables.
    uint32_t DescriptorSlotDwords() const { return descriptorSlotDwords_; }
    void SetDescriptorSlotDwords(uint32_t dwords) { descriptorSlotDwords_ = dwords; }
    const void* RegisterInfo() const { return registerInfo_; }
    void SetRegisterInfo(const void* info) { registerInfo_ = info; }

private:
    Device* device_;
    const void* registerInfo_ = nullptr;
    uint32_t descriptorSlotDwords_ = 0;
};

} // namespace GfxIp
