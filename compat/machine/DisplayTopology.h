#pragma once
// The displays of machine.json as the display layers see them: which desktop
// each display shows, the adapter index and GDI name of every desktop, and
// the multi-display surround groups. The display library and the Windows
// layer's display configuration both answer from this one reading, so their
// names and sizes agree.
//
// machine.json, beside "gpus" and "displays":
//   "desktops": [ { "displays": [0, 1], "x": 0, "y": 0, "width": 5760,
//                   "height": 1080, "orientation": 0 } ]
//     optional; without it every display is a desktop of its own, placed at
//     its "position" with its "current" size and "orientation" (degrees).
//   "surrounds": [ { "displays": [0, 1, 2], "nativeModes": [{"width": 5760,
//                    "height": 1080}], "bezelModes": [...],
//                    "transientModes": [...] } ]
// A display may also give "logicalDisplay" (-1 for a display the driver has
// not numbered), "scaling" (0 off, 1 image expansion, 2 expansion keeping
// the aspect ratio) and "dpi" (48-960; 96 when absent or out of range).
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace valtor::machine {

struct TopologyMode {
    int width = 0;
    int height = 0;
};

struct TopologyDisplay {
    int gpu = 0;
    std::string name;
    std::string connector;
    int x = 0, y = 0, width = 0, height = 0, refreshHz = 60;
    int orientation = 0;
    int scaling = 0;
    int dpi = 96;
    bool primary = false;
    int logicalDisplay = 0; // index among its GPU's displays unless given
    int physicalDisplay = 0; // index among its GPU's displays
    int desktop = -1; // index into Topology::desktops
};

struct TopologyDesktop {
    int gpu = 0;
    int adapterIndex = 0;
    std::vector<int> displays;
    int x = 0, y = 0, width = 0, height = 0;
    int orientation = 0;
};

struct TopologySurround {
    int gpu = 0;
    std::vector<int> displays;
    std::vector<TopologyMode> nativeModes, bezelModes, transientModes;
};

// One adapter index of the display library: a GPU output driving one desktop,
// or a GPU without desktops (desktop -1).
struct TopologyAdapter {
    int gpu = 0;
    int desktop = -1;
    std::string gdiName; // "\\.\DISPLAY<index + 1>"
};

struct Topology {
    int gpuCount = 0;
    std::vector<TopologyDisplay> displays;
    std::vector<TopologyDesktop> desktops;
    std::vector<TopologySurround> surrounds;
    std::vector<TopologyAdapter> adapters; // grouped by GPU, in GPU order
    int primaryAdapter = 0;

    // The first adapter index of a GPU (its key in the library's records).
    int FirstAdapterOf(int gpu) const;
    // -1 when no desktop has that GDI name (compared without case).
    int DesktopByName(const std::string& gdiName) const;
};

// The topology of the machine root's machine.json (see ReadMachineJson).
// Entries naming a GPU or display that does not exist are dropped.
bool ReadTopology(Topology* out);

// The same from a machine.json document; false (and an empty topology) when
// it is not an object.
bool TopologyOf(const nlohmann::json& doc, Topology* out);

// The same from a machine.json text; false when it is not JSON.
bool ParseTopology(const std::string& json, Topology* out);

} // namespace valtor::machine
