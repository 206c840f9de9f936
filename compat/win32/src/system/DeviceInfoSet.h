#pragma once
// A device information set of the setup interface: the display adapters of
// machine.json present when it was made. An HDEVINFO is the address of one of
// these, checked against the live sets before use so that a stale or made-up
// value fails with ERROR_INVALID_HANDLE instead of being followed.
#include <cstdint>
#include <string>
#include <vector>

#include "system/MachineFacts.h"
#include "win32/system.h"

namespace win32::system {

class DeviceInfoSet {
 public:
  explicit DeviceInfoSet(std::vector<GpuFacts> devices) : devices_(std::move(devices)) {}
  // A set of the device interfaces of one interface class, by their paths.
  DeviceInfoSet(const GUID& interfaceClass, std::vector<std::u16string> interfacePaths)
      : interfaceClass_(interfaceClass), interfacePaths_(std::move(interfacePaths)) {}

  static HDEVINFO Register(DeviceInfoSet* set);
  // The live set an HDEVINFO names, or null.
  static DeviceInfoSet* Find(HDEVINFO handle);
  // Forgets and deletes the set; false when it is not live.
  static bool Destroy(HDEVINFO handle);

  size_t Count() const { return devices_.size(); }
  const GpuFacts& Device(size_t index) const { return devices_[index]; }

  const GUID& InterfaceClass() const { return interfaceClass_; }
  const std::vector<std::u16string>& InterfacePaths() const { return interfacePaths_; }

  // The member a caller's SP_DEVINFO_DATA names, or null.
  const GpuFacts* Member(const SP_DEVINFO_DATA& data, size_t* index = nullptr) const;

  // Texts of the adapter at `index`, as the system's device tree has them.
  static std::u16string InstanceId(const GpuFacts& gpu);
  static std::vector<std::u16string> HardwareIds(const GpuFacts& gpu);
  static std::u16string DriverKey(size_t index);
  static std::u16string Location(const GpuFacts& gpu);

 private:
  std::vector<GpuFacts> devices_;
  GUID interfaceClass_ = {};
  std::vector<std::u16string> interfacePaths_;
};

}  // namespace win32::system
