// The device interfaces of the setup interface: the display adapters'
// interface class lists the adapters the simulated kernel driver serves,
// by the paths that D3DKMTOpenAdapterFromDeviceName opens.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/Wide.h"
#include "machine/AdapterInterfaces.h"
#include "system/DeviceInfoSet.h"
#include "system/DeviceInterfaces.h"
#include "win32/errors.h"
#include "win32/system.h"

extern "C" const GUID GUID_DISPLAY_DEVICE_ARRIVAL = {
    0x1ca05180, 0xa699, 0x450a, {0x9a, 0x0c, 0xde, 0x4f, 0xbe, 0x3d, 0xdd, 0x89}};

namespace win32::system {

HDEVINFO OpenInterfaceSet(const GUID* interfaceClass, const std::string& enumerator, DWORD flags) {
    const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
    if (!interfaceClass && !allClasses) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The adapters are PCI devices; every adapter present is in the current
    // hardware profile.
    bool wanted = allClasses || *interfaceClass == GUID_DISPLAY_DEVICE_ARRIVAL;
    if (wanted && !enumerator.empty()) wanted = EqualsNoCase(Widen(enumerator), u"PCI");
    std::vector<std::u16string> paths;
    if (wanted) {
        for (const std::string& path : valtor::machine::ReadAdapterInterfacePaths()) paths.push_back(Widen(path));
    }
    return DeviceInfoSet::Register(new DeviceInfoSet(GUID_DISPLAY_DEVICE_ARRIVAL, std::move(paths)));
}

} // namespace win32::system

namespace {

using win32::system::DeviceInfoSet;

// The interface a caller's record names, with the system's errors for a bad
// set, a wrong record size, a device record (interfaces have no device
// members here) or a record of no interface.
const std::u16string* InterfaceOf(HDEVINFO handle, const SP_DEVICE_INTERFACE_DATA* data,
                                  const SP_DEVINFO_DATA* device) {
    const DeviceInfoSet* set = DeviceInfoSet::Find(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return nullptr;
    }
    if (device) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const auto& paths = set->InterfacePaths();
    if (data->Reserved == 0 || data->Reserved > paths.size() || data->InterfaceClassGuid != set->InterfaceClass()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &paths[data->Reserved - 1];
}

} // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND hwndParent, DWORD flags) {
    const std::u16string wide = enumerator ? win32::Widen(enumerator) : std::u16string();
    return SetupDiGetClassDevsW(classGuid, enumerator ? wide.c_str() : nullptr, hwndParent, flags);
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA device, const GUID* interfaceClass,
                                        DWORD index, PSP_DEVICE_INTERFACE_DATA data) {
    const DeviceInfoSet* set = DeviceInfoSet::Find(handle);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!interfaceClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (device) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (*interfaceClass != set->InterfaceClass() || index >= set->InterfacePaths().size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = set->InterfaceClass();
    data->Flags = SPINT_ACTIVE;
    data->Reserved = index + 1;
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA data,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                             PDWORD requiredSize, PSP_DEVINFO_DATA device) {
    const std::u16string* path = InterfaceOf(handle, data, device);
    if (!path) return FALSE;
    if (!detail && detailSize != 0) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    const size_t pathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    const DWORD needed = static_cast<DWORD>(pathOffset + (path->size() + 1) * sizeof(WCHAR));
    if (requiredSize) *requiredSize = needed;
    if (detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::memcpy(reinterpret_cast<char*>(detail) + pathOffset, path->c_str(), (path->size() + 1) * sizeof(WCHAR));
    return TRUE;
}

} // extern "C"
