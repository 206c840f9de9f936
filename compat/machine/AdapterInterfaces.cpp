#include "machine/AdapterInterfaces.h"

#include <cstdio>

#include "machine/JsonFields.h"
#include "machine/MachineJson.h"

namespace valtor::machine {
namespace {

using nlohmann::json;

uint32_t Id(const json& gpu, const char* key, uint32_t fallback) {
    if (!gpu.is_object()) return fallback;
    auto it = gpu.find(key);
    return it != gpu.end() && it->is_number_unsigned() ? static_cast<uint32_t>(it->get<uint64_t>()) : fallback;
}

std::string PathOfFirstGpu(const json& gpu, size_t index) {
    return DefaultAdapterInterfacePath(Id(gpu, "vendorId", kDefaultGpuVendorId), Id(gpu, "deviceId", 0), index);
}

} // namespace

std::string DefaultAdapterInterfacePath(uint32_t vendorId, uint32_t deviceId, size_t index) {
    char text[160];
    std::snprintf(text, sizeof text, "\\\\?\\PCI#VEN_%04X&DEV_%04X#%zu#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}",
                  vendorId, deviceId, index);
    return text;
}

std::vector<std::string> AdapterInterfacePaths(const json& root) {
    std::vector<std::string> paths;
    const json& kmt = fields::Member(root, "kmt");
    if (kmt.is_object()) {
        for (const json& adapter : fields::Array(kmt, "adapters")) {
            if (!adapter.is_object()) continue;
            const json& gpus = fields::Array(adapter, "gpus");
            json first = json::object();
            for (const json& gpu : gpus) {
                if (gpu.is_object()) {
                    first = gpu;
                    break;
                }
            }
            paths.push_back(fields::Text(adapter, "path", PathOfFirstGpu(first, paths.size())));
        }
        return paths;
    }
    for (const json& gpu : fields::Array(root, "gpus")) {
        if (gpu.is_object()) paths.push_back(PathOfFirstGpu(gpu, paths.size()));
    }
    return paths;
}

std::vector<std::string> ReadAdapterInterfacePaths() { return AdapterInterfacePaths(ReadMachineJson()); }

} // namespace valtor::machine
