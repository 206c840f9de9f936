#pragma once
// The simulated hardware behind the library: read from machine.json of the
// machine root when a context is created or refreshed.
//
// Per GPU, beside its identity: "present" and "active" (default 1),
// "aspects" (the aspect list text, default "Valtor3D"), "asicFamilyType" and
// "asicFamilyValid" (family bits, default 1 and 0xFF), "tandemrix"
// ({"supported": 0|1, "state": 0|1}), "dvrSupport" (default 1) and
// "ancillaryDevices" ([{"bus", "device", "function"}], the other GPU of a
// switchable pair). Displays and desktops: machine/DisplayTopology.h.
#include <string>
#include <vector>

#include "machine/DisplayTopology.h"

namespace oxl {

struct PciLocation {
    int bus = 0;
    int device = 0;
    int function = 0;
};

struct Gpu {
    std::string name;
    PciLocation location;
    int vendorId = 0; // as the PCI bus reports it
    int memoryMiB = 0;
    int present = 1;
    int active = 1;
    std::string aspects = "Valtor3D";
    int familyBits = 1;
    int familyValid = 0xFF;
    int tandemrixSupported = 0;
    int tandemrixState = 0;
    int dvrSupport = 1;
    std::vector<PciLocation> ancillaryDevices;
};

struct MachineModel {
    std::vector<Gpu> gpus;
    std::string driverVersion;
    std::string driverRegistryPath;
    valtor::machine::Topology topology;

    // The GPU behind an adapter index; null when the index is out of range.
    const Gpu* GpuOfAdapter(int adapterIndex) const;
};

// The machine root's machine.json, or the default machine when it cannot be
// used (see ReadMachineJson).
MachineModel LoadMachineModel();

// The library reports the maker's GPUs under vendor number 1002, whatever
// their PCI vendor id; other vendors keep theirs.
int LibraryVendorId(int pciVendorId);

// Year, minor number and build of the driver package from its version text
// "YY.MM.N"; false when the text is not of that form.
bool ParsePackageVersion(const std::string& version, int* year, int* minor, int* build);

} // namespace oxl
