#pragma once
// The simulated adapters, read from the machine root's machine.json.
#include "machine/AdapterInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kmt {

struct GpuDesc {
    uint32_t vendorId = valtor::machine::kDefaultGpuVendorId;
    uint32_t deviceId = 0;
    uint32_t familyId = 0;
    uint32_t revisionId = 0;
    uint32_t ipVersion = 0;
    uint32_t featureBits = 0;
    bool featureBitsValid = false;
    bool cpuAccessNotices = false;
    uint32_t gpuType = 0; // the GPU feature value of block 2: the platform's GPU type
    uint64_t vaStart = 0x100000;
    uint64_t vaEnd = 0xFFFFFFFFFFull;
};

// A mode the kernel driver lists of its own (a custom resolution), with its
// kernel format code.
struct DriverModeDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshHz = 60;
    uint32_t format = 21;
};

// A display the operating system does not drive, which an application
// takes over (machine.json kmt adapters' "privateDisplays"): its id, the
// kernel format codes it scans out, and whether it is gone.
struct PrivateDisplayDesc {
    uint32_t id = 0;
    std::vector<uint32_t> formats;
    bool removed = false;
};

// The power information the kernel driver keeps (machine.json kmt
// adapters' "power"): its instance count, the feature value of its
// information reply, its entries {id, flags} and its tables by kind 1-6
// (rows of three values); a table kind that "refuseTable" names is refused.
struct PowerEntryDesc {
    uint32_t id = 0;
    uint32_t flags = 0;
};
struct PowerDesc {
    uint32_t instances = 0;
    uint32_t featureValue = 0;
    std::vector<PowerEntryDesc> entries;
    std::vector<std::vector<uint32_t>> tables[6];
    uint32_t refuseTable = 0;
};

struct AdapterDesc {
    std::u16string path;
    bool gpuVa = true; // the GPU-virtual-address kernel interface
    uint32_t driverModel = 0x2000;
    uint32_t modeValue = 1;
    uint32_t capabilities = 0;
    uint32_t adapterType = 0; // answer of query type 15
    bool badChecksum = false;
    bool directRegistry = false; // settings are read through the kernel driver
    uint32_t displayFormat = 0; // private format attribute display modes need (0: any)
    bool interlacedOnly = false; // the display takes interlaced scan-out only
    // With a list the adapter says (block-1 word 500, bit 19) that its
    // kernel driver lists these modes itself (escape 0x3002e03).
    bool driverModesListed = false;
    std::vector<DriverModeDesc> driverModes;
    std::vector<PrivateDisplayDesc> privateDisplays;
    PowerDesc power;
    // The adapter's key below HKEY_LOCAL_MACHINE.
    std::string registryKey;
    std::string driverFolder = "C:\\Windows\\System32\\DriverStore\\valtor\\";
    std::vector<GpuDesc> gpus;
};

// What a display tells of its colour (machine.json "displays"[i]."hdr"):
// luminances, the colour-space (D), transfer (E) and feature (F) bit words,
// one further feature bit and the red, green, blue and white points.
struct DisplayColourDesc {
    bool described = false;
    uint32_t minLuminance = 0;
    uint32_t avgLuminance = 0;
    uint32_t maxLuminance = 0;
    uint32_t colourSpaces = 0;
    uint32_t transfers = 0;
    uint32_t features = 0;
    uint32_t extraFeature = 0;
    uint32_t primaries[8] = {};
};

struct Catalogue {
    bool emulation = false;
    std::vector<AdapterDesc> adapters;
    // By the display's place in machine.json, which is its target id.
    std::vector<DisplayColourDesc> displayColours;
};

// Reads machine.json; without a "kmt" section every GPU of "gpus" becomes one
// adapter of one GPU on the GPU-virtual-address interface.
Catalogue LoadCatalogue();

// The installed driver's key of every adapter exists, as setup leaves it.
void EnsureAdapterKeys(const Catalogue& catalogue);

} // namespace kmt
