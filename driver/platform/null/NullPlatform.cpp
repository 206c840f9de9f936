/*
 * Creates null devices according to the selector from the create info and adds them to the
 * platform. RegisterNullPlatform installs the factory, the constructor registers the generation
 * code, and ReQueryDevices then makes the devices through CreateNullDevice.
 */
#include "null/NullPlatform.h"

#include "gfxip/GenerationDevices.h"
#include "newest/HardwareLayer.h"
#include "null/NullChipTable.h"
#include "null/NullDevice.h"

namespace Platform {

const PlatformFactory NullPlatform::kFactory = {
    sizeof(NullPlatform),
    [](void* placement, const AllocCallbacks& callbacks, const PlatformCreateInfo& info, bool defaults) -> Platform* {
        return new (placement) NullPlatform(callbacks, info, defaults);
    }};

void RegisterNullPlatform() { RegisterPlatformFactory(true, &NullPlatform::kFactory); }

NullPlatform::NullPlatform(const AllocCallbacks& callbacks, const PlatformCreateInfo& createInfo, bool defaultCallbacks)
    : Platform(callbacks, createInfo, defaultCallbacks), selector_(createInfo.nullGpuSelector) {
    GfxIp::RegisterGenerationDevices();
    Ardo4::RegisterHardwareLayer();
}

// Devices go first, while the platform they belong to still exists. The platform's own storage is
// not released here.
void NullPlatform::Destroy() {
    DestroyDevices();
    this->~NullPlatform();
}

Result NullPlatform::CreateNullDevice(uint32_t chipIndex) {
    NullDevice* device = nullptr;
    Result result = NullDevice::Create(this, chipIndex, &device);
    if (result != Success) {
        return result;
    }
    // A device that could not be added is still owned here, so it is torn down in the same order
    // as in NullDevice::Create.
    result = AddDevice(device);
    if (result != Success) {
        device->Cleanup();
        device->~NullDevice();
        Release(GetAllocCallbacks(), device);
    }
    return result;
}

// Selector 14 names an invalid entry and fails in Create, while 16 and anything above 17 give
// Unsupported.
Result NullPlatform::ReQueryDevices() {
    if (selector_ < NullChipCount) {
        return CreateNullDevice(selector_);
    }
    if (selector_ != NullSelectorAll) {
        return Unsupported;
    }
    Result result = Success;
    for (uint32_t i = 0; i < NullChipCount; ++i) {
        if (IsValidNullChip(*GetNullChip(i))) {
            result = CreateNullDevice(i);
        }
    }
    return result;
}

Result NullPlatform::ReQueryScreens(uint32_t* screenCount, void*[], void*[]) {
    if (screenCount == nullptr) {
        return ErrorInvalidPointer;
    }
    // A null device drives no display.
    *screenCount = 0;
    return Success;
}

} // namespace Platform
