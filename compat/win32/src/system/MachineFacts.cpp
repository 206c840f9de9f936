#include "system/MachineFacts.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "machine/DisplayTopology.h"
#include "machine/MachineJson.h"

namespace win32::system {
namespace {

using nlohmann::json;

// Only non-negative integers that fit 32 bits are taken.
bool ReadNumber(const json& object, const char* key, uint32_t* out) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return false;
    const auto value = it->get<int64_t>();
    if (value < 0 || value > 0xFFFFFFFFll) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

struct OsType {
    uint32_t type, major, minor;
};
// The system generations the machine description names by number.
constexpr OsType kOsTypes[] = {{1, 6, 1}, {2, 6, 2}, {3, 6, 3}, {4, 10, 0}};

} // namespace

OsFacts ReadOsFacts() {
    OsFacts facts;
    const json doc = valtor::machine::ReadMachineJson();
    if (!doc.is_object()) return facts;
    auto os = doc.find("os");
    if (os == doc.end() || !os->is_object()) return facts;
    uint32_t type = 0;
    if (ReadNumber(*os, "type", &type)) {
        for (const auto& t : kOsTypes) {
            if (t.type == type) {
                facts.major = t.major;
                facts.minor = t.minor;
            }
        }
    }
    ReadNumber(*os, "build", &facts.build);
    uint32_t servicePack = 0;
    if (ReadNumber(*os, "servicePack", &servicePack) && servicePack <= 0xFFFF) {
        facts.servicePackMajor = static_cast<uint16_t>(servicePack);
    }
    uint32_t product = 0;
    if (ReadNumber(*os, "productType", &product) && product >= 1 && product <= 3) {
        facts.productType = static_cast<uint8_t>(product);
    }
    auto composition = os->find("composition");
    if (composition != os->end() && composition->is_boolean()) {
        facts.composition = composition->get<bool>();
    }
    return facts;
}

std::vector<GpuFacts> ReadGpuFacts() {
    std::vector<GpuFacts> gpus;
    const json doc = valtor::machine::ReadMachineJson();
    if (!doc.is_object()) return gpus;
    auto list = doc.find("gpus");
    if (list == doc.end() || !list->is_array()) return gpus;
    for (const json& entry : *list) {
        GpuFacts gpu;
        if (!ReadNumber(entry, "vendorId", &gpu.vendorId) || !ReadNumber(entry, "deviceId", &gpu.deviceId)) continue;
        ReadNumber(entry, "subsystemId", &gpu.subsystemId);
        ReadNumber(entry, "revisionId", &gpu.revisionId);
        ReadNumber(entry, "bus", &gpu.bus);
        ReadNumber(entry, "device", &gpu.device);
        ReadNumber(entry, "function", &gpu.function);
        auto name = entry.find("name");
        if (name != entry.end() && name->is_string()) gpu.name = name->get<std::string>();
        gpus.push_back(std::move(gpu));
    }
    return gpus;
}

namespace {

std::string ReadText(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

bool NormalPortName(const std::string& text, std::string* out) {
    if (text.size() < 4 || text.size() > 6) return false;
    for (size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i]) return false;
    }
    if (text[3] == '0') return false;
    unsigned number = 0;
    for (size_t i = 3; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (number > 255) return false;
    *out = "COM" + text.substr(3);
    return true;
}

std::vector<PortFacts> ReadPortFacts() {
    std::vector<PortFacts> ports;
    const json doc = valtor::machine::ReadMachineJson();
    if (!doc.is_object()) return ports;
    auto list = doc.find("ports");
    if (list == doc.end() || !list->is_array()) return ports;
    for (const json& entry : *list) {
        if (!entry.is_object()) continue;
        PortFacts port;
        if (!NormalPortName(ReadText(entry, "port"), &port.port)) continue;
        bool seen = false;
        for (const PortFacts& other : ports) seen = seen || other.port == port.port;
        if (seen) continue;
        port.usb = ReadNumber(entry, "vendorId", &port.vendorId) && ReadNumber(entry, "productId", &port.productId) &&
                   port.vendorId <= 0xFFFF && port.productId <= 0xFFFF;
        if (!port.usb) port.vendorId = port.productId = 0;
        if (!ReadNumber(entry, "revision", &port.revision) || port.revision > 0xFFFF) port.revision = 0x100;
        port.name = ReadText(entry, "name");
        if (port.name.empty()) port.name = port.usb ? "USB Serial Device" : "Communications Port";
        port.instance = ReadText(entry, "instance");
        // The instance part is one level of the device tree.
        if (port.instance.empty() || port.instance.find_first_of("\\/#") != std::string::npos) {
            port.instance = (port.usb ? "5&2f1e0a7&0&" : "") + std::to_string(ports.size() + 1);
        }
        auto device = entry.find("device");
        if (device != entry.end() && device->is_object()) port.device = device->dump();
        ports.push_back(std::move(port));
    }
    return ports;
}

// Windows has a monitor per desktop: a surround group of displays is one.
std::vector<MonitorFacts> ReadMonitorFacts() {
    std::vector<MonitorFacts> monitors;
    valtor::machine::Topology t;
    if (valtor::machine::ReadTopology(&t)) {
        for (const valtor::machine::TopologyDesktop& desk : t.desktops) {
            if (desk.width <= 0 || desk.height <= 0 || desk.displays.empty()) continue;
            MonitorFacts m;
            m.x = desk.x;
            m.y = desk.y;
            m.width = desk.width;
            m.height = desk.height;
            m.dpi = static_cast<uint32_t>(t.displays[static_cast<size_t>(desk.displays[0])].dpi);
            for (int d : desk.displays) m.primary = m.primary || t.displays[static_cast<size_t>(d)].primary;
            if (static_cast<size_t>(desk.adapterIndex) < t.adapters.size()) {
                m.gdiName = t.adapters[static_cast<size_t>(desk.adapterIndex)].gdiName;
            }
            monitors.push_back(m);
        }
    }
    if (monitors.empty()) {
        MonitorFacts m;
        m.width = 1920;
        m.height = 1080;
        monitors.push_back(m);
    }
    bool anyPrimary = false;
    for (const MonitorFacts& m : monitors) anyPrimary = anyPrimary || m.primary;
    if (!anyPrimary) monitors.front().primary = true;
    return monitors;
}

} // namespace win32::system
