// The device setup interface over the devices of machine.json: display
// adapters and serial ports, with their ids, properties and registry keys,
// enough for a program to find a device of a class and what it needs of it.
#include <cstring>
#include <string>
#include <vector>

#include "core/Wide.h"
#include "system/DeviceInfoSet.h"
#include "system/DeviceInterfaces.h"
#include "system/DisplayAdapterDevices.h"
#include "system/PortDevices.h"
#include "win32/errors.h"
#include "win32/registry.h"
#include "win32/system.h"

namespace {

using win32::system::DeviceInfoSet;
using win32::system::DeviceRecord;

// The set and member a call names, with the system's errors for a bad set
// (ERROR_INVALID_HANDLE), a wrong record size (ERROR_INVALID_USER_BUFFER) or
// a record of no member (ERROR_INVALID_PARAMETER).
const DeviceRecord* MemberOf(HDEVINFO handle, PSP_DEVINFO_DATA data) {
    DeviceInfoSet* set = DeviceInfoSet::Find(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return nullptr;
    }
    const DeviceRecord* device = set->Member(*data);
    if (!device) SetLastError(ERROR_INVALID_PARAMETER);
    return device;
}

struct SetupClass {
    const char16_t* name;
    const GUID* guid;
    std::vector<DeviceRecord> (*devices)();
};

const SetupClass kClasses[] = {
    {u"Display", &GUID_DEVCLASS_DISPLAY, win32::system::DisplayAdapterDevices},
    {u"Ports", &GUID_DEVCLASS_PORTS, win32::system::PortDevices},
};

HKEY OpenKey(const std::u16string& path, const std::vector<std::pair<std::u16string, std::u16string>>& values,
             REGSAM access) {
    // The key is made from the device's description on every open, so that it
    // always tells what machine.json says now.
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    for (const auto& [name, text] : values) {
        if (status != ERROR_SUCCESS) break;
        status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    }
    if (key) RegCloseKey(key);
    HKEY opened = nullptr;
    if (status == ERROR_SUCCESS) status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &opened);
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    return opened;
}

} // namespace

extern "C" {

BOOL WINAPI SetupDiClassGuidsFromNameW(PCWSTR className, LPGUID list, DWORD listSize, PDWORD requiredSize) {
    if (!className || !requiredSize || (!list && listSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An unknown name is no error: it names no class.
    DWORD count = 0;
    for (const SetupClass& c : kClasses) {
        if (!win32::EqualsNoCase(className, c.name)) continue;
        if (count < listSize) list[count] = *c.guid;
        ++count;
    }
    *requiredSize = count;
    if (count > listSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

HDEVINFO WINAPI SetupDiGetClassDevsExW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags, HDEVINFO existing,
                                       PCWSTR machineName, PVOID reserved) {
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    if ((!classGuid && !allClasses) || reserved) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Only this machine's devices, each call in a new set.
    if (existing || (machineName && *machineName)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    if (flags & DIGCF_DEVICEINTERFACE) {
        return win32::system::OpenInterfaceSet(classGuid, enumerator ? win32::Narrow(enumerator) : std::string(),
                                               flags);
    }
    // Every device is present.
    std::vector<DeviceRecord> devices;
    for (const SetupClass& c : kClasses) {
        if (!allClasses && !(*classGuid == *c.guid)) continue;
        for (DeviceRecord& device : c.devices()) {
            if (enumerator && *enumerator && !win32::EqualsNoCase(enumerator, device.enumerator)) continue;
            devices.push_back(std::move(device));
        }
    }
    return DeviceInfoSet::Register(new DeviceInfoSet(std::move(devices)));
}

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent, DWORD flags) {
    return SetupDiGetClassDevsExW(classGuid, enumerator, parent, flags, nullptr, nullptr, nullptr);
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD index, PSP_DEVINFO_DATA data) {
    DeviceInfoSet* set = DeviceInfoSet::Find(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (index >= set->Count()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->ClassGuid = set->Device(index).classGuid;
    data->DevInst = index + 1;
    data->Reserved = index + 1;
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD property, PDWORD regType,
                                              PBYTE buffer, DWORD bufferSize, PDWORD requiredSize) {
    const DeviceRecord* device = MemberOf(handle, data);
    if (!device) return FALSE;
    if (property >= SPDRP_MAXIMUM_PROPERTY) {
        SetLastError(ERROR_INVALID_REG_PROPERTY);
        return FALSE;
    }
    if (!buffer && bufferSize != 0) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    auto it = device->properties.find(property);
    if (it == device->properties.end()) {
        // A property the device does not have.
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const DWORD size = static_cast<DWORD>(it->second.bytes.size());
    if (requiredSize) *requiredSize = size;
    if (regType) *regType = it->second.type;
    if (bufferSize < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, it->second.bytes.data(), size);
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO handle, PSP_DEVINFO_DATA data, PWSTR id, DWORD idSize,
                                        PDWORD requiredSize) {
    const DeviceRecord* device = MemberOf(handle, data);
    if (!device) return FALSE;
    if (!id && idSize != 0) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const std::u16string& text = device->instanceId;
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (requiredSize) *requiredSize = needed;
    if (idSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(id, text.c_str(), needed * sizeof(WCHAR));
    return TRUE;
}

HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD scope, DWORD hwProfile, DWORD keyType,
                                 REGSAM access) {
    const DeviceRecord* device = MemberOf(handle, data);
    if (!device) return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    // One hardware profile: the current one (0) is the only one there is.
    const bool scopeOk = scope == DICS_FLAG_GLOBAL || (scope == DICS_FLAG_CONFIGSPECIFIC && hwProfile == 0);
    if (!scopeOk || (keyType != DIREG_DEV && keyType != DIREG_DRV)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    if (keyType == DIREG_DEV) {
        return OpenKey(u"SYSTEM\\CurrentControlSet\\Enum\\" + device->instanceId + u"\\Device Parameters",
                       device->deviceValues, access);
    }
    auto driver = device->properties.find(SPDRP_DRIVER);
    if (driver == device->properties.end()) {
        SetLastError(ERROR_INVALID_DATA);
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    std::u16string driverKey(reinterpret_cast<const char16_t*>(driver->second.bytes.data()),
                             driver->second.bytes.size() / sizeof(WCHAR) - 1);
    return OpenKey(u"SYSTEM\\CurrentControlSet\\Control\\Class\\" + driverKey, {}, access);
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
    if (!DeviceInfoSet::Destroy(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
