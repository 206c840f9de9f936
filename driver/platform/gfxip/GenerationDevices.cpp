/*
 * Connects the platform core to the devices of the two hardware generations. Each graphics factory
 * pairs an object size with a function that constructs the device in caller memory and with the
 * generation's five descriptor writers. RegisterGenerationDevices hands both factories and the
 * four DMA factories to the core, which must happen before devices are created through them. A
 * separate constant table describes chips by number.
 */
#include "gfxip/GenerationDevices.h"

#include "core/GfxDevice.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/DmaDevice.h"
#include "gfxip/NewestDevice.h"
#include "gfxip/OlderDevice.h"

#include <new>

namespace GfxIp {

namespace {

const ::Platform::GfxIpFactory kNewest = {
    sizeof(Ardo4::Device),
    [](void* placement, ::Platform::Device* device) -> ::Platform::GfxDevice* {
        // The memory belongs to the caller and must hold at least the size named above.
        return new (placement) Ardo4::Device(device);
    },
    0,
    nullptr,
    {&Ardo4::WriteTypedBufferDescriptors, &Ardo4::WriteUntypedBufferDescriptors, &Ardo4::WriteImageViewDescriptors,
     &Ardo4::WriteFmaskViewDescriptors, &Ardo4::WriteSamplerDescriptors},
};

const ::Platform::GfxIpFactory kOlder = {
    sizeof(Ardo1::Device),
    [](void* placement, ::Platform::Device* device) -> ::Platform::GfxDevice* {
        return new (placement) Ardo1::Device(device);
    },
    0,
    nullptr,
    {&Ardo1::WriteTypedBufferDescriptors, &Ardo1::WriteUntypedBufferDescriptors, &Ardo1::WriteImageViewDescriptors,
     &Ardo1::WriteFmaskViewDescriptors, &Ardo1::WriteSamplerDescriptors},
};

// The PCI device ids are this driver's own numbering of the chips.
constexpr DeviceIdRecord kDeviceIds[DeviceIdRecordCount] = {
    {110, 5, 0, 10, 0x6700, "Qvx 110 A"},    {110, 70, 129, 10, 0x6701, "Qvx 110 B"},
    {120, 20, 129, 10, 0x6800, "Qvx 120 A"}, {120, 40, 128, 10, 0x6801, "Qvx 120 B"},
    {125, 129, 0, 10, 0x6850, "Qvx 125 A"},  {125, 161, 1, 10, 0x6851, "Qvx 125 B"},
    {130, 1, 129, 10, 0x6900, "Qvx 130 A"},  {135, 1, 196, 10, 0x6950, "Qvx 135 A"},
    {130, 21, 0, 10, 0x6901, "Qvx 130 B"},   {130, 60, 204, 10, 0x6902, "Qvx 130 C"},
    {135, 97, 128, 10, 0x6951, "Qvx 135 B"}, {141, 1, 195, 13, 0x7300, "Qvx 141 A"},
    {142, 1, 129, 13, 0x7400, "Qvx 142 A"},  {141, 20, 0, 13, 0x7301, "Qvx 141 B"},
    {141, 0, 0, 13, 0x7302, "Qvx 141 C"},
};

} // namespace

void RegisterGenerationDevices() {
    ::Platform::RegisterGfxIpFactory(::Platform::GfxIpFamilyNewest, &kNewest);
    ::Platform::RegisterGfxIpFactory(::Platform::GfxIpFamilyOlder, &kOlder);
    // DMA levels start at 1, and DmaDeviceFactory returns a factory, not null, for each level in
    // this loop.
    for (uint32_t level = 1; level <= 4; ++level) {
        ::Platform::RegisterDmaIpFactory(level, DmaDeviceFactory(level));
    }
}

const ::Platform::GfxIpFactory& GenerationFactory(::Platform::GfxIpFamily family) {
    // Any family other than the newest gets the older factory; there is no failure result.
    return family == ::Platform::GfxIpFamilyNewest ? kNewest : kOlder;
}

const DeviceIdRecord* GetDeviceIdRecord(uint32_t chip) {
    // Chip 14 is the last valid number; 15 gives null.
    return chip < DeviceIdRecordCount ? &kDeviceIds[chip] : nullptr;
}

} // namespace GfxIp
