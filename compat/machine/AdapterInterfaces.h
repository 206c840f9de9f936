#pragma once
// The device interfaces of the display adapters that the simulated kernel
// driver serves. The Windows layer lists them through its device setup
// interface and the simulated driver opens them by the same paths, so both
// take them from this one reading of machine.json.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace valtor::machine {

// PCI vendor id of a GPU entry that names none.
inline constexpr uint32_t kDefaultGpuVendorId = 0x1EB5;

// The path of an adapter without one of its own, from its first GPU and its
// place in the list.
std::string DefaultAdapterInterfacePath(uint32_t vendorId, uint32_t deviceId, size_t index);

// One path per adapter, in order: each object of "kmt.adapters" with its
// "path" or the default one; without a "kmt" object, one adapter per object
// of "gpus". Entries that are not objects are no adapters.
std::vector<std::string> AdapterInterfacePaths(const nlohmann::json& root);

// The same read from the machine root's machine.json (see ReadMachineJson).
std::vector<std::string> ReadAdapterInterfacePaths();

} // namespace valtor::machine
