#include "system/PortDevices.h"

#include <cstdio>
#include <string>

#include "core/Wide.h"
#include "system/MachineFacts.h"

extern "C" const GUID GUID_DEVCLASS_PORTS = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

namespace win32::system {
namespace {

// Interface classes under which the symbolic names are registered: the USB
// device and the serial port of the board.
const GUID kUsbDeviceInterface = {0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};
const GUID kComPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

std::string Hex4(const char* prefix, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%s%04X", prefix, value & 0xFFFF);
    return text;
}

std::u16string SymbolicName(const std::u16string& instanceId, const GUID& interfaceClass) {
    std::u16string name = u"\\??\\" + instanceId;
    for (size_t i = 4; i < name.size(); ++i) {
        if (name[i] == u'\\') name[i] = u'#';
    }
    return name + u"#" + GuidText(interfaceClass);
}

} // namespace

std::vector<DeviceRecord> PortDevices() {
    std::vector<DeviceRecord> devices;
    const std::vector<PortFacts> ports = ReadPortFacts();
    for (size_t i = 0; i < ports.size(); ++i) {
        const PortFacts& port = ports[i];
        DeviceRecord record;
        record.classGuid = GUID_DEVCLASS_PORTS;
        const std::u16string portName = Widen(port.port);
        std::vector<std::u16string> hardwareIds;
        if (port.usb) {
            const std::string ids = "USB\\" + Hex4("VID_", port.vendorId) + Hex4("&PID_", port.productId);
            record.enumerator = u"USB";
            record.instanceId = Widen(ids + "\\" + port.instance);
            hardwareIds = {Widen(ids + Hex4("&REV_", port.revision)), Widen(ids)};
            record.properties[SPDRP_COMPATIBLEIDS] = MultiStringProperty(
                {u"USB\\Class_02&SubClass_02&Prot_01", u"USB\\Class_02&SubClass_02", u"USB\\Class_02"});
            record.properties[SPDRP_SERVICE] = StringProperty(u"usbser");
            record.deviceValues.emplace_back(u"SymbolicName", SymbolicName(record.instanceId, kUsbDeviceInterface));
        } else {
            record.enumerator = u"ACPI";
            record.instanceId = Widen("ACPI\\PNP0501\\" + port.instance);
            hardwareIds = {u"ACPI\\PNP0501", u"*PNP0501"};
            record.properties[SPDRP_SERVICE] = StringProperty(u"Serial");
            record.deviceValues.emplace_back(u"SymbolicName", SymbolicName(record.instanceId, kComPortInterface));
        }
        record.deviceValues.emplace_back(u"PortName", portName);
        char driver[16];
        std::snprintf(driver, sizeof(driver), "\\%04u", static_cast<unsigned>(i));
        record.properties[SPDRP_HARDWAREID] = MultiStringProperty(hardwareIds);
        record.properties[SPDRP_DEVICEDESC] = StringProperty(Widen(port.name));
        record.properties[SPDRP_FRIENDLYNAME] = StringProperty(Widen(port.name) + u" (" + portName + u")");
        record.properties[SPDRP_DRIVER] = StringProperty(GuidText(GUID_DEVCLASS_PORTS) + Widen(driver));
        record.properties[SPDRP_CLASS] = StringProperty(u"Ports");
        record.properties[SPDRP_CLASSGUID] = StringProperty(GuidText(GUID_DEVCLASS_PORTS));
        devices.push_back(std::move(record));
    }
    return devices;
}

} // namespace win32::system
