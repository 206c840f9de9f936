#include "system/DisplayAdapterDevices.h"

#include <cstdio>
#include <string>

#include "core/Wide.h"
#include "system/MachineFacts.h"

extern "C" const GUID GUID_DEVCLASS_DISPLAY = {
    0x4d36e968, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

namespace win32::system {
namespace {

// The subsystem part is the subsystem id followed by its vendor: a 16-bit
// subsystem id is the card maker's own number under the GPU's vendor, a
// wider one already holds both halves.
uint32_t SubsystemOf(const GpuFacts& gpu) {
    if (gpu.subsystemId > 0xFFFF) return gpu.subsystemId;
    return (gpu.subsystemId << 16) | (gpu.vendorId & 0xFFFF);
}

std::string VenDev(const GpuFacts& gpu) {
    char text[64];
    std::snprintf(text, sizeof(text), "PCI\\VEN_%04X&DEV_%04X", gpu.vendorId & 0xFFFF, gpu.deviceId & 0xFFFF);
    return text;
}

std::string Subsys(const GpuFacts& gpu) {
    char text[32];
    std::snprintf(text, sizeof(text), "&SUBSYS_%08X", SubsystemOf(gpu));
    return text;
}

std::string Rev(const GpuFacts& gpu) {
    char text[16];
    std::snprintf(text, sizeof(text), "&REV_%02X", gpu.revisionId & 0xFF);
    return text;
}

std::u16string InstanceId(const GpuFacts& gpu) {
    char tail[64];
    // The last part is the device's place on its bus, as PCI enumeration
    // names instances of the same hardware.
    std::snprintf(tail, sizeof(tail), "\\%X&%X&%X", gpu.bus, gpu.device, gpu.function);
    return Widen(VenDev(gpu) + Subsys(gpu) + Rev(gpu) + tail);
}

std::vector<std::u16string> HardwareIds(const GpuFacts& gpu) {
    const std::string base = VenDev(gpu);
    return {Widen(base + Subsys(gpu) + Rev(gpu)), Widen(base + Subsys(gpu)), Widen(base + Rev(gpu)), Widen(base),
            Widen(base + "&CC_030000"),           Widen(base + "&CC_0300")};
}

std::u16string DriverKey(size_t index) {
    char text[64];
    std::snprintf(text, sizeof(text), "\\%04u", static_cast<unsigned>(index));
    return GuidText(GUID_DEVCLASS_DISPLAY) + Widen(text);
}

std::u16string Location(const GpuFacts& gpu) {
    char text[96];
    std::snprintf(text, sizeof(text), "PCI bus %u, device %u, function %u", gpu.bus, gpu.device, gpu.function);
    return Widen(text);
}

} // namespace

std::vector<DeviceRecord> DisplayAdapterDevices() {
    std::vector<DeviceRecord> devices;
    const std::vector<GpuFacts> gpus = ReadGpuFacts();
    for (size_t i = 0; i < gpus.size(); ++i) {
        const GpuFacts& gpu = gpus[i];
        DeviceRecord record;
        record.classGuid = GUID_DEVCLASS_DISPLAY;
        record.enumerator = u"PCI";
        record.instanceId = InstanceId(gpu);
        record.properties[SPDRP_DEVICEDESC] = StringProperty(Widen(gpu.name));
        record.properties[SPDRP_FRIENDLYNAME] = StringProperty(Widen(gpu.name));
        record.properties[SPDRP_HARDWAREID] = MultiStringProperty(HardwareIds(gpu));
        record.properties[SPDRP_DRIVER] = StringProperty(DriverKey(i));
        record.properties[SPDRP_LOCATION_INFORMATION] = StringProperty(Location(gpu));
        record.properties[SPDRP_CLASS] = StringProperty(u"Display");
        record.properties[SPDRP_CLASSGUID] = StringProperty(GuidText(GUID_DEVCLASS_DISPLAY));
        devices.push_back(std::move(record));
    }
    return devices;
}

} // namespace win32::system
