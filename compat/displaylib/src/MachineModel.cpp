#include "MachineModel.h"

#include <cctype>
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

// Hexadecimal text as bytes; false for an odd length or a non-digit.
bool HexBytes(const std::string& text, std::string* out) {
    out->clear();
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1 || !std::isxdigit(text[i]) ||
            !std::isxdigit(text[i + 1]))
            return false;
        out->push_back(static_cast<char>(value));
    }
    return true;
}

} // namespace

std::string MakeEdid(const std::string& manufacturer, int productCode, int serial, const std::string& name) {
    std::string e(128, '\0');
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i) e[i] = static_cast<char>(header[i]);
    // Three letters of five bits each, 'A' being 1.
    unsigned id = 0;
    for (size_t i = 0; i < 3; ++i) {
        const char c = i < manufacturer.size() ? manufacturer[i] : 'A';
        id = (id << 5) | (static_cast<unsigned>(std::toupper(static_cast<unsigned char>(c)) - 'A' + 1) & 0x1F);
    }
    e[8] = static_cast<char>(id >> 8);
    e[9] = static_cast<char>(id & 0xFF);
    e[10] = static_cast<char>(productCode & 0xFF);
    e[11] = static_cast<char>((productCode >> 8) & 0xFF);
    for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<char>((serial >> (8 * i)) & 0xFF);
    e[16] = 1;
    e[17] = 34; // 2024
    e[18] = 1;
    e[19] = 4;
    // The monitor-name descriptor in the last of the four slots.
    const size_t slot = 108;
    e[slot + 3] = static_cast<char>(0xFC);
    for (size_t i = 0; i < 13; ++i) e[slot + 5 + i] = i < name.size() ? name[i] : (i == name.size() ? '\n' : ' ');
    unsigned sum = 0;
    for (size_t i = 0; i < 127; ++i) sum += static_cast<unsigned char>(e[i]);
    e[127] = static_cast<char>((256 - sum % 256) % 256);
    return e;
}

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
            g.pnpId = Text(o, "pnpId", "");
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
            if (o.is_object() && o.contains("driverSwitch")) {
                g.driverSwitchSupported = Int(o["driverSwitch"], "supported", 0);
                g.gamingDriver = Int(o["driverSwitch"], "gaming", 1);
            }
            const auto external = o.is_object() ? o.find("external") : o.end();
            g.external = o.is_object() && external != o.end() && external->is_boolean() && external->get<bool>();
            g.headless = Int(o, "headless", -1);
            g.caps = Int(o, "caps", 0);
            g.coreClockMHz = Int(Member(o, "coreClockMHz"), "default", g.coreClockMHz);
            g.memoryClockMHz = Int(Member(o, "memoryClockMHz"), "default", g.memoryClockMHz);
            g.temperatureC = Int(Member(o, "temperatureC"), "current", g.temperatureC);
            g.fanMaxRpm = Int(Member(o, "fan"), "maxRpm", g.fanMaxRpm);
            g.fanPercent = Int(Member(o, "fan"), "defaultPercent", g.fanPercent);
            g.activityPercent = Int(o, "activityPercent", g.activityPercent);
            g.vramUsedMiB = Int(o, "vramUsedMiB", g.vramUsedMiB);
            if (o.is_object() && o.contains("powerW") && o["powerW"].is_number()) g.powerW = o["powerW"].get<double>();
            if (o.is_object() && o.contains("fps") && o["fps"].is_number()) g.fps = o["fps"].get<double>();
            g.drift = !(o.is_object() && o.contains("drift") && o["drift"].is_boolean() && !o["drift"].get<bool>());
            if (o.is_object() && o.contains("tuning")) g.tuningVersion = Int(o["tuning"], "version", 8);
            if (o.is_object() && o.contains("tandemrix") && o["tandemrix"].contains("linkedGpus") &&
                o["tandemrix"]["linkedGpus"].is_array()) {
                for (const json& n : o["tandemrix"]["linkedGpus"])
                    if (n.is_number_integer()) g.linkedGpus.push_back(n.get<int>());
            }
            if (o.is_object() && o.contains("ancillaryDevices") && o["ancillaryDevices"].is_array()) {
                for (const json& a : o["ancillaryDevices"]) g.ancillaryDevices.push_back(Location(a));
            }
            model.gpus.push_back(g);
        }
    }
    valtor::machine::TopologyOf(root, &model.topology);
    // The same displays as the topology keeps: those on a GPU that exists.
    if (root.contains("displays") && root["displays"].is_array()) {
        for (const json& d : root["displays"]) {
            const int gpu = Int(d, "gpu", 0);
            if (gpu < 0 || gpu >= static_cast<int>(model.gpus.size())) continue;
            DisplayFacts facts;
            facts.manufacturer = Text(d, "manufacturer");
            if (!HexBytes(Text(d, "edid"), &facts.edid) || facts.edid.empty())
                facts.edid =
                    MakeEdid(facts.manufacturer, Int(d, "productCode", 0), Int(d, "serial", 0), Text(d, "name"));
            const auto connected = d.find("connected");
            facts.connected = connected == d.end() || !connected->is_boolean() || connected->get<bool>();
            model.displayFacts.push_back(facts);
        }
    }
    bool anyExternal = false;
    for (const Gpu& g : model.gpus) anyExternal = anyExternal || g.external;
    model.detachable = Int(root, "detachableGraphics", anyExternal ? 1 : 0);
    if (root.contains("switchable") && root["switchable"].is_object()) {
        model.switchableMode = Int(root["switchable"], "mode", 1);
        model.hybridAI = Int(root["switchable"], "hybridAI", 0);
    }
    return model;
}

} // namespace oxl
