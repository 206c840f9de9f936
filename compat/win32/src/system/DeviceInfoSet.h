#pragma once
// A device information set of the setup interface: the devices of the asked
// classes present when it was made (display adapters and serial ports of
// machine.json). An HDEVINFO is the address of one of these, checked against
// the live sets before use so that a stale or made-up value fails with
// ERROR_INVALID_HANDLE instead of being followed.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "win32/system.h"

namespace win32::system {

struct DeviceProperty {
    DWORD type = REG_SZ;
    std::vector<uint8_t> bytes;
};

// One device as the system's device tree holds it.
struct DeviceRecord {
    GUID classGuid{};
    // The bus that enumerated it ("PCI", "USB", "ACPI"), as SetupDiGetClassDevs
    // filters by it.
    std::u16string enumerator;
    std::u16string instanceId;
    std::map<DWORD, DeviceProperty> properties;
    // String values of the device's hardware key (DIREG_DEV).
    std::vector<std::pair<std::u16string, std::u16string>> deviceValues;
};

// Property bytes of a string (with its terminator) and of a string list
// (each terminated, then an empty string).
DeviceProperty StringProperty(const std::u16string& text);
DeviceProperty MultiStringProperty(const std::vector<std::u16string>& texts);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
std::u16string GuidText(const GUID& guid);

class DeviceInfoSet {
public:
    explicit DeviceInfoSet(std::vector<DeviceRecord> devices) : devices_(std::move(devices)) {}
    // A set of the device interfaces of one interface class, by their paths.
    DeviceInfoSet(const GUID& interfaceClass, std::vector<std::u16string> interfacePaths)
        : interfaceClass_(interfaceClass), interfacePaths_(std::move(interfacePaths)) {}

    static HDEVINFO Register(DeviceInfoSet* set);
    // The live set an HDEVINFO names, or null.
    static DeviceInfoSet* Find(HDEVINFO handle);
    // Forgets and deletes the set; false when it is not live.
    static bool Destroy(HDEVINFO handle);

    size_t Count() const { return devices_.size(); }
    const DeviceRecord& Device(size_t index) const { return devices_[index]; }

    const GUID& InterfaceClass() const { return interfaceClass_; }
    const std::vector<std::u16string>& InterfacePaths() const { return interfacePaths_; }

    // The member a caller's SP_DEVINFO_DATA names, or null.
    const DeviceRecord* Member(const SP_DEVINFO_DATA& data) const;

private:
    std::vector<DeviceRecord> devices_;
    GUID interfaceClass_ = {};
    std::vector<std::u16string> interfacePaths_;
};

} // namespace win32::system
