#pragma once
// The platform without hardware: made when the create info asks for null
// devices (flag bit 2), it makes devices from the null chip table by the
// create info's selector instead of asking a kernel driver for GPUs.
#include "core/Platform.h"

namespace Platform {

class NullPlatform final : public Platform {
public:
    NullPlatform(const AllocCallbacks& callbacks, const PlatformCreateInfo& createInfo, bool defaultCallbacks);

    void Destroy() override;
    size_t GetScreenObjectSize() const override { return 0; }
    Result ReservedControl() override { return Unsupported; }
    Result SendScreenControl(const ScreenControlRequest*) override { return Unsupported; }
    Result InitOs() override { return Success; }
    // Selector 0-15: the device of that entry; 17: one per valid entry
    // (failures skipped, the last creation's result kept); else none and 1.
    Result ReQueryDevices() override;
    Result ReQueryScreens(uint32_t* screenCount, void* storage[], void* screens[]) override;

    uint32_t Selector() const { return selector_; }

    static const PlatformFactory kFactory;

private:
    Result CreateNullDevice(uint32_t chipIndex);

    uint32_t selector_;
};

// Registers the null platform with the core; calling it again changes
// nothing. The generation devices and the newest hardware layer are
// registered with it, as the Windows platform registers them.
void RegisterNullPlatform();

} // namespace Platform
