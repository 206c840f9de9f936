#pragma once
// The simulated hardware behind the library: read from machine.json of the
// machine root when a context is created or refreshed.
//
// Per GPU, beside its identity: "present" and "active" (default 1),
// "aspects" (the aspect list text, default "Valtor3D"), "asicFamilyType" and
// "asicFamilyValid" (family bits, default 1 and 0xFF), "tandemrix"
// ({"supported": 0|1, "state": 0|1}), "dvrSupport" (default 1) and
// "ancillaryDevices" ([{"bus", "device", "function"}], the other GPU of a
// switchable pair), "external" (a GPU in an external enclosure), "headless"
// (default: 1 when no display is on it), "caps" (adapter capability bits,
// default 0), "tuning" ({"version": 5|6|7|8}, default 8) and "tandemrix"
// may list "linkedGpus" (indices of the GPUs its combination links).
// Beside the GPUs: "switchable" ({"mode": 1-4, "hybridAI": 0|1}; the GPU
// with ancillary devices is the high-performance one) and
// "detachableGraphics" (default: whether any GPU is external).
// Per display, beside its topology: "edid" (hexadecimal text; made from
// "manufacturer", "productCode", "serial" and "name" when empty) and
// "connected" (default true). Displays and desktops:
// machine/DisplayTopology.h.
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
    // The plug-and-play instance id the record carries; empty: one made from
    // the PCI location.
    std::string pnpId;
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
    // Whether the driver package can run as the gaming or the professional
    // driver, and whether it runs as the gaming one now.
    int driverSwitchSupported = 0;
    int gamingDriver = 1;
    std::vector<PciLocation> ancillaryDevices;
    bool external = false;
    int headless = -1; // -1: decided by whether a display is on the GPU
    int caps = 0;
    int tuningVersion = 8;
    // Live figures: "coreClockMHz"/"memoryClockMHz" {"default"},
    // "temperatureC" {"current"}, "fan" {"maxRpm", "defaultPercent"},
    // "powerW", "activityPercent", "vramUsedMiB" and "fps" (frames shown on
    // each of its sources; 0 for none). Clocks, temperature and activity
    // wander a little with the clock, as live sensors do, unless "drift"
    // is false.
    int coreClockMHz = 2400;
    int memoryClockMHz = 2250;
    int temperatureC = 48;
    int fanMaxRpm = 3300;
    int fanPercent = 30;
    double powerW = 180.5;
    int activityPercent = 35;
    int vramUsedMiB = -1; // -1: an eighth of the memory
    double fps = 60.0;
    bool drift = true;
    std::vector<int> linkedGpus;
};

// What the library reports of a display beyond the topology; one per
// display of the topology, in its order.
struct DisplayFacts {
    std::string manufacturer;
    std::string edid; // raw bytes
    bool connected = true;
};

struct MachineModel {
    std::vector<Gpu> gpus;
    std::string driverVersion;
    std::string driverRegistryPath;
    valtor::machine::Topology topology;
    std::vector<DisplayFacts> displayFacts;
    int switchableMode = 0; // 0: no switchable pair
    int hybridAI = 0;
    int detachable = 0;

    // The GPU behind an adapter index; null when the index is out of range.
    const Gpu* GpuOfAdapter(int adapterIndex) const;
};

// A base EDID block of 128 bytes for a display that gives none.
std::string MakeEdid(const std::string& manufacturer, int productCode, int serial, const std::string& name);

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
