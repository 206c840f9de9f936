#include "MachineModel.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "machine/DisplayTopology.h"
#include "machine/JsonFields.h"
#include "machine/MachineJson.h"

namespace oxl {
namespace {

using nlohmann::json;

using namespace valtor::machine::fields;

PciLocation Location(const json& o) { return {Int(o, "bus", 0), Int(o, "device", 0), Int(o, "function", 0)}; }

// The maker's two PCI vendor ids.
constexpr int kMakerVendorA = 0x1EB5;
constexpr int kMakerVendorB = 0x1DD2;

} // namespace

const Gpu* MachineModel::GpuOfAdapter(int adapterIndex) const {
    if (adapterIndex < 0 || adapterIndex >= static_cast<int>(topology.adapters.size())) return nullptr;
    const int gpu = topology.adapters[static_cast<size_t>(adapterIndex)].gpu;
    return gpu >= 0 && gpu < static_cast<int>(gpus.size()) ? &gpus[static_cast<size_t>(gpu)] : nullptr;
}

int LibraryVendorId(int pciVendorId) {
    return pciVendorId == kMakerVendorA || pciVendorId == kMakerVendorB ? 1002 : pciVendorId;
}

bool ParsePackageVersion(const std::string& version, int* year, int* minor, int* build) {
    int yy = 0, mm = 0, n = 0, used = 0;
    if (std::sscanf(version.c_str(), "%d.%d.%d%n", &yy, &mm, &n, &used) != 3 || yy < 0 || yy > 99) return false;
    *year = 2000 + yy;
    *minor = mm;
    *build = n;
    return true;
}

MachineModel LoadMachineModel() {
    MachineModel model;
    const json root = valtor::machine::ReadMachineJson();
    const json driver = root.contains("driver") ? root["driver"] : json();
    model.driverVersion = Text(driver, "version");
    model.driverRegistryPath = Text(driver, "registryPath");
    if (root.contains("gpus") && root["gpus"].is_array()) {
        for (const json& o : root["gpus"]) {
            Gpu g;
            g.name = Text(o, "name");
            g.location = Location(o);
            g.vendorId = Int(o, "vendorId", 0);
            g.memoryMiB = Int(o, "memoryMiB", 0);
            g.present = Int(o, "present", 1);
            g.active = Int(o, "active", 1);
            g.aspects = Text(o, "aspects", g.aspects);
            g.familyBits = Int(o, "asicFamilyType", g.familyBits);
            g.familyValid = Int(o, "asicFamilyValid", g.familyValid);
            if (o.is_object() && o.contains("tandemrix")) {
                g.tandemrixSupported = Int(o["tandemrix"], "supported", 0);
                g.tandemrixState = Int(o["tandemrix"], "state", 0);
            }
            g.dvrSupport = Int(o, "dvrSupport", 1);
            if (o.is_object() && o.contains("ancillaryDevices") && o["ancillaryDevices"].is_array()) {
                for (const json& a : o["ancillaryDevices"]) g.ancillaryDevices.push_back(Location(a));
            }
            model.gpus.push_back(g);
        }
    }
    valtor::machine::TopologyOf(root, &model.topology);
    return model;
}

} // namespace oxl
