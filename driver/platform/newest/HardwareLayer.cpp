#include "newest/HardwareLayer.h"

#include "gfxip/GenerationDevices.h"
#include "newest/SettingsLoader.h"

#include <new>

namespace Ardo4 {

void RegisterHardwareLayer() {
    static const ::Platform::GfxIpFactory factory = [] {
        ::Platform::GfxIpFactory f = GfxIp::GenerationFactory(::Platform::GfxIpFamilyNewest);
        f.settingsLoaderSize = sizeof(SettingsLoaderArdo4);
        f.constructSettingsLoader = [](void* placement, ::Platform::Device* device) -> ::Platform::SettingsLoader* {
            return new (placement) SettingsLoaderArdo4(device);
        };
        return f;
    }();
    ::Platform::RegisterGfxIpFactory(::Platform::GfxIpFamilyNewest, &factory);
}

} // namespace Ardo4
