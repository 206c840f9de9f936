#include "system/DeviceInfoSet.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "core/Wide.h"

namespace win32::system {
namespace {

std::mutex& LiveMutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<DeviceInfoSet*>& LiveSets() {
  static auto* sets = new std::set<DeviceInfoSet*>();
  return *sets;
}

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

}  // namespace

HDEVINFO DeviceInfoSet::Register(DeviceInfoSet* set) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  LiveSets().insert(set);
  return set;
}

DeviceInfoSet* DeviceInfoSet::Find(HDEVINFO handle) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  auto it = LiveSets().find(static_cast<DeviceInfoSet*>(handle));
  return it == LiveSets().end() ? nullptr : *it;
}

bool DeviceInfoSet::Destroy(HDEVINFO handle) {
  DeviceInfoSet* set = nullptr;
  {
    std::lock_guard<std::mutex> lock(LiveMutex());
    auto it = LiveSets().find(static_cast<DeviceInfoSet*>(handle));
    if (it == LiveSets().end()) return false;
    set = *it;
    LiveSets().erase(it);
  }
  delete set;
  return true;
}

const GpuFacts* DeviceInfoSet::Member(const SP_DEVINFO_DATA& data, size_t* index) const {
  // Reserved carries the member's position plus one, DevInst the same
  // number, as set by SetupDiEnumDeviceInfo.
  if (data.Reserved == 0 || data.Reserved > devices_.size() || data.DevInst != data.Reserved) return nullptr;
  if (index) *index = data.Reserved - 1;
  return &devices_[data.Reserved - 1];
}

std::u16string DeviceInfoSet::InstanceId(const GpuFacts& gpu) {
  char tail[64];
  // The last part is the device's place on its bus, as PCI enumeration
  // names instances of the same hardware.
  std::snprintf(tail, sizeof(tail), "\\%X&%X&%X", gpu.bus, gpu.device, gpu.function);
  return Widen(VenDev(gpu) + Subsys(gpu) + Rev(gpu) + tail);
}

std::vector<std::u16string> DeviceInfoSet::HardwareIds(const GpuFacts& gpu) {
  const std::string base = VenDev(gpu);
  return {Widen(base + Subsys(gpu) + Rev(gpu)), Widen(base + Subsys(gpu)), Widen(base + Rev(gpu)), Widen(base),
          Widen(base + "&CC_030000"), Widen(base + "&CC_0300")};
}

std::u16string DeviceInfoSet::DriverKey(size_t index) {
  char text[64];
  std::snprintf(text, sizeof(text), "{4d36e968-e325-11ce-bfc1-08002be10318}\\%04u", static_cast<unsigned>(index));
  return Widen(text);
}

std::u16string DeviceInfoSet::Location(const GpuFacts& gpu) {
  char text[96];
  std::snprintf(text, sizeof(text), "PCI bus %u, device %u, function %u", gpu.bus, gpu.device, gpu.function);
  return Widen(text);
}

}  // namespace win32::system
