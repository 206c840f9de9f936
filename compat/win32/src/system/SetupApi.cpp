// The device setup interface for display adapters: enough of the device tree
// for a program to find the GPUs of the machine, their ids, place on the bus
// and driver key.
#include <cstring>
#include <string>
#include <vector>

#include "core/Wide.h"
#include "system/DeviceInfoSet.h"
#include "system/DeviceInterfaces.h"
#include "win32/errors.h"
#include "win32/system.h"

extern "C" const GUID GUID_DEVCLASS_DISPLAY = {0x4d36e968, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

namespace {

using win32::system::DeviceInfoSet;
using win32::system::GpuFacts;

// The set and member a call names, with the system's errors for a bad set
// (ERROR_INVALID_HANDLE), a wrong record size (ERROR_INVALID_USER_BUFFER) or
// a record of no member (ERROR_INVALID_PARAMETER).
const GpuFacts* MemberOf(HDEVINFO handle, PSP_DEVINFO_DATA data, size_t* index) {
  DeviceInfoSet* set = DeviceInfoSet::Find(handle);
  if (!set) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return nullptr;
  }
  const GpuFacts* gpu = set->Member(*data, index);
  if (!gpu) SetLastError(ERROR_INVALID_PARAMETER);
  return gpu;
}

std::vector<uint8_t> StringBytes(const std::u16string& text) {
  std::vector<uint8_t> bytes((text.size() + 1) * sizeof(WCHAR), 0);
  std::memcpy(bytes.data(), text.data(), text.size() * sizeof(WCHAR));
  return bytes;
}

std::vector<uint8_t> MultiStringBytes(const std::vector<std::u16string>& texts) {
  std::u16string joined;
  for (const auto& text : texts) {
    joined += text;
    joined.push_back(u'\0');
  }
  return StringBytes(joined);
}

}  // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags) {
  if (flags & DIGCF_DEVICEINTERFACE) {
    return win32::system::OpenInterfaceSet(classGuid, enumerator ? win32::Narrow(enumerator) : std::string(), flags);
  }
  const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
  if (!classGuid && !allClasses) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Adapters are devices of the display setup class on the PCI bus; device
  // interface classes and other enumerators list nothing here.
  bool wanted = !(flags & DIGCF_DEVICEINTERFACE) && (allClasses || *classGuid == GUID_DEVCLASS_DISPLAY);
  if (wanted && enumerator && *enumerator) wanted = win32::EqualsNoCase(enumerator, u"PCI");
  std::vector<GpuFacts> devices;
  if (wanted) devices = win32::system::ReadGpuFacts();
  return DeviceInfoSet::Register(new DeviceInfoSet(std::move(devices)));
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
  data->ClassGuid = GUID_DEVCLASS_DISPLAY;
  data->DevInst = index + 1;
  data->Reserved = index + 1;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD property,
                                              PDWORD regType, PBYTE buffer, DWORD bufferSize,
                                              PDWORD requiredSize) {
  size_t index = 0;
  const GpuFacts* gpu = MemberOf(handle, data, &index);
  if (!gpu) return FALSE;
  if (property >= SPDRP_MAXIMUM_PROPERTY) {
    SetLastError(ERROR_INVALID_REG_PROPERTY);
    return FALSE;
  }
  if (!buffer && bufferSize != 0) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  DWORD type = REG_SZ;
  std::vector<uint8_t> bytes;
  switch (property) {
    case SPDRP_DEVICEDESC:
    case SPDRP_FRIENDLYNAME:
      bytes = StringBytes(win32::Widen(gpu->name));
      break;
    case SPDRP_HARDWAREID:
      type = REG_MULTI_SZ;
      bytes = MultiStringBytes(DeviceInfoSet::HardwareIds(*gpu));
      break;
    case SPDRP_DRIVER:
      bytes = StringBytes(DeviceInfoSet::DriverKey(index));
      break;
    case SPDRP_LOCATION_INFORMATION:
      bytes = StringBytes(DeviceInfoSet::Location(*gpu));
      break;
    case SPDRP_CLASS:
      bytes = StringBytes(u"Display");
      break;
    case SPDRP_CLASSGUID:
      bytes = StringBytes(u"{4d36e968-e325-11ce-bfc1-08002be10318}");
      break;
    default:
      // A property the device does not have.
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
  }
  const DWORD size = static_cast<DWORD>(bytes.size());
  if (requiredSize) *requiredSize = size;
  if (regType) *regType = type;
  if (bufferSize < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, bytes.data(), size);
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO handle, PSP_DEVINFO_DATA data, PWSTR id, DWORD idSize,
                                        PDWORD requiredSize) {
  const GpuFacts* gpu = MemberOf(handle, data, nullptr);
  if (!gpu) return FALSE;
  if (!id && idSize != 0) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  const std::u16string text = DeviceInfoSet::InstanceId(*gpu);
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (requiredSize) *requiredSize = needed;
  if (idSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(id, text.c_str(), needed * sizeof(WCHAR));
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
  if (!DeviceInfoSet::Destroy(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
