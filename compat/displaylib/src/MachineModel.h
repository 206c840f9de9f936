#pragma once
// The simulated hardware behind the library: read from machine.json of the
// machine root when a context is created or refreshed.
#include <string>
#include <vector>

namespace oxl {

struct Gpu {
  std::string name;
  int bus = 0;
  int device = 0;
  int function = 0;
  int vendorId = 0;
  int memoryMiB = 0;
};

struct MachineModel {
  std::vector<Gpu> gpus;
  std::string driverVersion;
  std::string driverRegistryPath;
};

// False (and an empty model) when the file is missing or malformed.
bool LoadMachineModel(MachineModel* model);

}  // namespace oxl
