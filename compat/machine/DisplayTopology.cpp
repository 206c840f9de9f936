#include "machine/DisplayTopology.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "machine/JsonFields.h"
#include "machine/MachineJson.h"

namespace valtor::machine {
namespace {

using nlohmann::json;

using namespace fields;

int Orientation(int degrees) { return degrees == 90 || degrees == 180 || degrees == 270 ? degrees : 0; }

std::vector<TopologyMode> Modes(const json& object, const char* key) {
    std::vector<TopologyMode> modes;
    for (const json& m : Array(object, key)) modes.push_back({Int(m, "width", 0), Int(m, "height", 0)});
    return modes;
}

// Display indices of an entry, keeping only displays of the first one's GPU
// that are not taken yet (a display shows one desktop).
std::vector<int> DisplayList(const json& entry, const Topology& t, bool freeOnly) {
    std::vector<int> list;
    for (const json& v : Array(entry, "displays")) {
        if (!v.is_number_integer()) continue;
        const int d = v.get<int>();
        if (d < 0 || d >= static_cast<int>(t.displays.size())) continue;
        if (freeOnly && t.displays[d].desktop != -1) continue;
        if (!list.empty() && t.displays[d].gpu != t.displays[list[0]].gpu) continue;
        if (std::find(list.begin(), list.end(), d) != list.end()) continue;
        list.push_back(d);
    }
    return list;
}

} // namespace

int Topology::FirstAdapterOf(int gpu) const {
    for (size_t i = 0; i < adapters.size(); ++i) {
        if (adapters[i].gpu == gpu) return static_cast<int>(i);
    }
    return -1;
}

int Topology::DesktopByName(const std::string& gdiName) const {
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string want = lower(gdiName);
    for (const TopologyAdapter& a : adapters) {
        if (a.desktop >= 0 && lower(a.gdiName) == want) return a.desktop;
    }
    return -1;
}

bool ParseTopology(const std::string& text, Topology* out) {
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        *out = Topology();
        return false;
    }
    return TopologyOf(doc, out);
}

bool TopologyOf(const json& doc, Topology* out) {
    *out = Topology();
    if (!doc.is_object()) return false;
    Topology t;
    t.gpuCount = static_cast<int>(Array(doc, "gpus").size());

    std::vector<int> perGpu(static_cast<size_t>(t.gpuCount), 0);
    for (const json& d : Array(doc, "displays")) {
        TopologyDisplay display;
        display.gpu = Int(d, "gpu", 0);
        if (display.gpu < 0 || display.gpu >= t.gpuCount) continue;
        display.name = Text(d, "name");
        display.connector = Text(d, "connector");
        const json& position = Member(d, "position");
        const json& current = Member(d, "current");
        display.x = Int(position, "x", 0);
        display.y = Int(position, "y", 0);
        display.width = Int(current, "width", 0);
        display.height = Int(current, "height", 0);
        display.refreshHz = Int(current, "refreshHz", 60);
        display.orientation = Orientation(Int(d, "orientation", 0));
        display.scaling = std::clamp(Int(d, "scaling", 0), 0, 2);
        display.dpi = Int(d, "dpi", 96);
        if (display.dpi < 48 || display.dpi > 960) display.dpi = 96;
        const auto primary = d.find("primary");
        display.primary = primary != d.end() && primary->is_boolean() && primary->get<bool>();
        display.physicalDisplay = perGpu[static_cast<size_t>(display.gpu)]++;
        display.logicalDisplay = Int(d, "logicalDisplay", display.physicalDisplay);
        t.displays.push_back(display);
    }

    const json& desktops = Array(doc, "desktops");
    if (doc.contains("desktops")) {
        for (const json& entry : desktops) {
            std::vector<int> list = DisplayList(entry, t, true);
            if (list.empty()) continue;
            const TopologyDisplay& first = t.displays[static_cast<size_t>(list[0])];
            TopologyDesktop desk;
            desk.gpu = first.gpu;
            desk.displays = list;
            desk.x = Int(entry, "x", first.x);
            desk.y = Int(entry, "y", first.y);
            desk.width = Int(entry, "width", first.width);
            desk.height = Int(entry, "height", first.height);
            desk.orientation = Orientation(Int(entry, "orientation", first.orientation));
            for (int d : list) t.displays[static_cast<size_t>(d)].desktop = static_cast<int>(t.desktops.size());
            t.desktops.push_back(desk);
        }
    } else {
        for (size_t i = 0; i < t.displays.size(); ++i) {
            const TopologyDisplay& d = t.displays[i];
            t.desktops.push_back({d.gpu, 0, {static_cast<int>(i)}, d.x, d.y, d.width, d.height, d.orientation});
            t.displays[i].desktop = static_cast<int>(i);
        }
    }

    for (int gpu = 0; gpu < t.gpuCount; ++gpu) {
        bool any = false;
        for (size_t k = 0; k < t.desktops.size(); ++k) {
            if (t.desktops[k].gpu != gpu) continue;
            t.desktops[k].adapterIndex = static_cast<int>(t.adapters.size());
            t.adapters.push_back({gpu, static_cast<int>(k), {}});
            any = true;
        }
        if (!any) t.adapters.push_back({gpu, -1, {}});
    }
    for (size_t i = 0; i < t.adapters.size(); ++i) t.adapters[i].gdiName = "\\\\.\\DISPLAY" + std::to_string(i + 1);

    t.primaryAdapter = t.adapters.empty() ? -1 : 0;
    for (const TopologyDisplay& d : t.displays) {
        if (d.primary && d.desktop >= 0) {
            t.primaryAdapter = t.desktops[static_cast<size_t>(d.desktop)].adapterIndex;
            break;
        }
    }

    for (const json& entry : Array(doc, "surrounds")) {
        TopologySurround s;
        s.displays = DisplayList(entry, t, false);
        if (s.displays.empty()) continue;
        s.gpu = t.displays[static_cast<size_t>(s.displays[0])].gpu;
        s.nativeModes = Modes(entry, "nativeModes");
        s.bezelModes = Modes(entry, "bezelModes");
        s.transientModes = Modes(entry, "transientModes");
        t.surrounds.push_back(s);
    }
    *out = std::move(t);
    return true;
}

bool ReadTopology(Topology* out) { return TopologyOf(ReadMachineJson(), out); }

} // namespace valtor::machine
