// Current display settings and the active display paths, read from
// machine.json on every call so a test that rewrites it is seen at once.
// Every display that shows a desktop is one active path: its source is the
// desktop (numbered per GPU, as the kernel's VidPn sources are), its target
// the display.
#include <algorithm>
#include <cstring>

#include "core/Wide.h"
#include "machine/DisplayTopology.h"
#include "win32/display.h"
#include "win32/kernel.h"

using valtor::machine::Topology;
using valtor::machine::TopologyDisplay;

namespace {

// The 1 added keeps GPU 0 from getting an all-zero LUID. Paths, modes and device requests all use
// this mapping, so their adapter ids can be compared.
LUID AdapterLuid(int gpu) { return LUID{static_cast<DWORD>(gpu + 1), 0}; }

// Used for both the path's target and the target base type request, so the two agree for one
// display. An unknown connector becomes OTHER instead of an error.
UINT32 OutputTechnology(const std::string& connector) {
    if (connector == "HDMI") return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_HDMI;
    if (connector == "DisplayPort") return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_DISPLAYPORT_EXTERNAL;
    if (connector == "DVI") return 4u;
    if (connector == "Miracast") return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_MIRACAST;
    return DISPLAYCONFIG_OUTPUT_TECHNOLOGY_OTHER;
}

// The desktop's number among its GPU's desktops.
UINT32 SourceId(const Topology& t, int desktop) {
    // Counts the earlier desktops on the same GPU: desktops on GPUs 0, 1, 0 get ids 0, 0, 1. The
    // id is unique only together with the adapter's LUID.
    UINT32 id = 0;
    for (int k = 0; k < desktop; ++k) {
        if (t.desktops[static_cast<size_t>(k)].gpu == t.desktops[static_cast<size_t>(desktop)].gpu) ++id;
    }
    return id;
}

bool SameLuid(const LUID& a, const LUID& b) { return a.LowPart == b.LowPart && a.HighPart == b.HighPart; }

} // namespace

extern "C" {

// A null or empty name means the primary adapter's desktop. Mode 0 and the two special numbers
// give the same answer, and mode 1 fails, which ends a caller's enumeration loop.
BOOL WINAPI EnumDisplaySettingsW(LPCWSTR name, DWORD modeNum, LPDEVMODEW mode) {
    if (!mode || mode->dmSize < sizeof(DEVMODEW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Topology t;
    valtor::machine::ReadTopology(&t);
    int desktop = -1;
    if (name && *name) {
        desktop = t.DesktopByName(win32::Narrow(win32::WView(name)));
    } else if (t.primaryAdapter >= 0) {
        desktop = t.adapters[static_cast<size_t>(t.primaryAdapter)].desktop;
    }
    // Each desktop lists one mode, its current one.
    if (desktop < 0 || (modeNum != ENUM_CURRENT_SETTINGS && modeNum != ENUM_REGISTRY_SETTINGS && modeNum != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& d = t.desktops[static_cast<size_t>(desktop)];
    // A desktop may be shown on several displays; the first one supplies the refresh rate. This
    // relies on each desktop having at least one display.
    const TopologyDisplay& first = t.displays[static_cast<size_t>(d.displays[0])];
    // Both sizes belong to the caller, so they are saved across the memset and put back.
    const WORD size = mode->dmSize;
    const WORD extra = mode->dmDriverExtra;
    std::memset(mode, 0, sizeof(DEVMODEW));
    mode->dmSize = size;
    mode->dmDriverExtra = extra;
    const std::u16string device = win32::Widen(t.adapters[static_cast<size_t>(d.adapterIndex)].gdiName);
    // At most 31 characters are copied, so the zeroed 32-character field keeps its terminator.
    std::memcpy(mode->dmDeviceName, device.c_str(), std::min<size_t>(device.size(), 31) * sizeof(WCHAR));
    mode->dmFields =
        DM_POSITION | DM_DISPLAYORIENTATION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmPosition = POINTL{d.x, d.y};
    mode->dmDisplayOrientation = static_cast<DWORD>(d.orientation / 90);
    // A quarter turn swaps the sides: a 1920x1080 desktop at 90 degrees is reported as 1080x1920,
    // with orientation 1.
    const bool sideways = d.orientation == 90 || d.orientation == 270;
    mode->dmPelsWidth = static_cast<DWORD>(sideways ? d.height : d.width);
    mode->dmPelsHeight = static_cast<DWORD>(sideways ? d.width : d.height);
    mode->dmBitsPerPel = 32;
    mode->dmDisplayFrequency = static_cast<DWORD>(first.refreshHz);
    return TRUE;
}

// The counts use the same rules as QueryDisplayConfig, one path per display with a desktop and one
// mode per desktop. Both flags give the same counts, as only active paths exist here.
LONG WINAPI GetDisplayConfigBufferSizes(UINT32 flags, UINT32* numPaths, UINT32* numModes) {
    if (!numPaths || !numModes || (flags != QDC_ALL_PATHS && flags != QDC_ONLY_ACTIVE_PATHS)) {
        return ERROR_INVALID_PARAMETER;
    }
    Topology t;
    valtor::machine::ReadTopology(&t);
    UINT32 paths = 0;
    for (const TopologyDisplay& d : t.displays) paths += d.desktop >= 0 ? 1 : 0;
    *numPaths = paths;
    *numModes = static_cast<UINT32>(t.desktops.size());
    return ERROR_SUCCESS;
}

// Reads the topology again, so it may differ from the one the buffer sizes were taken from. The
// caller passes capacities in the two counts and gets back the numbers written.
LONG WINAPI QueryDisplayConfig(UINT32 flags, UINT32* numPaths, DISPLAYCONFIG_PATH_INFO* paths, UINT32* numModes,
                               DISPLAYCONFIG_MODE_INFO* modes, UINT32* currentTopologyId) {
    // currentTopologyId must be null, because it belongs to a query kind that isn't accepted here.
    if (!numPaths || !numModes || !paths || !modes || currentTopologyId ||
        (flags != QDC_ALL_PATHS && flags != QDC_ONLY_ACTIVE_PATHS)) {
        return ERROR_INVALID_PARAMETER;
    }
    Topology t;
    valtor::machine::ReadTopology(&t);
    UINT32 pathCount = 0;
    for (const TopologyDisplay& d : t.displays) pathCount += d.desktop >= 0 ? 1 : 0;
    // Checked before anything is written, so on this error the counts and arrays are unchanged and
    // the caller can ask for the sizes again.
    if (*numPaths < pathCount || *numModes < t.desktops.size()) return ERROR_INSUFFICIENT_BUFFER;
    // Modes are written in desktop order, one source mode each; the paths below rely on modes[k]
    // being desktop k.
    for (size_t k = 0; k < t.desktops.size(); ++k) {
        const auto& desk = t.desktops[k];
        DISPLAYCONFIG_MODE_INFO& m = modes[k];
        std::memset(&m, 0, sizeof m);
        m.infoType = DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE;
        m.id = SourceId(t, static_cast<int>(k));
        m.adapterId = AdapterLuid(desk.gpu);
        const bool sideways = desk.orientation == 90 || desk.orientation == 270;
        m.sourceMode.width = static_cast<UINT32>(sideways ? desk.height : desk.width);
        m.sourceMode.height = static_cast<UINT32>(sideways ? desk.width : desk.height);
        m.sourceMode.pixelFormat = 4;
        m.sourceMode.position = POINTL{desk.x, desk.y};
    }
    UINT32 n = 0;
    for (size_t i = 0; i < t.displays.size(); ++i) {
        const TopologyDisplay& d = t.displays[i];
        // Displays without a desktop are skipped, so path n and display i can differ; the target
        // id below stays the display's index.
        if (d.desktop < 0) continue;
        DISPLAYCONFIG_PATH_INFO& p = paths[n++];
        std::memset(&p, 0, sizeof p);
        p.sourceInfo.adapterId = AdapterLuid(d.gpu);
        p.sourceInfo.id = SourceId(t, d.desktop);
        // Displays that show the same desktop share this index and the source id, which is how a
        // caller recognises clones.
        p.sourceInfo.modeInfoIdx = static_cast<UINT32>(d.desktop);
        p.targetInfo.adapterId = AdapterLuid(d.gpu);
        p.targetInfo.id = static_cast<UINT32>(i);
        // Only source modes are listed, so the target has no entry to point to.
        p.targetInfo.modeInfoIdx = DISPLAYCONFIG_PATH_MODE_IDX_INVALID;
        p.targetInfo.outputTechnology = OutputTechnology(d.connector);
        // Rotation counts from 1, unlike dmDisplayOrientation: 90 degrees is 2 here and 1 there.
        p.targetInfo.rotation = static_cast<UINT32>(d.orientation / 90 + 1);
        p.targetInfo.scaling = 1;
        p.targetInfo.refreshRate = DISPLAYCONFIG_RATIONAL{static_cast<UINT32>(d.refreshHz), 1};
        p.targetInfo.targetAvailable = TRUE;
        p.flags = DISPLAYCONFIG_PATH_ACTIVE;
    }
    *numPaths = n;
    *numModes = static_cast<UINT32>(t.desktops.size());
    return ERROR_SUCCESS;
}

// The header is the start of a larger structure chosen by type, so each case checks the size
// before it casts and writes beyond the header. The ids are those QueryDisplayConfig gave out.
LONG WINAPI DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
    if (!request) return ERROR_INVALID_PARAMETER;
    Topology t;
    valtor::machine::ReadTopology(&t);
    switch (request->type) {
    case DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_BASE_TYPE: {
        if (request->size < sizeof(DISPLAYCONFIG_TARGET_BASE_TYPE)) return ERROR_INVALID_PARAMETER;
        if (request->id >= t.displays.size()) return ERROR_INVALID_PARAMETER;
        const TopologyDisplay& d = t.displays[request->id];
        // The target id alone would find the display, but the adapter must match it too.
        if (!SameLuid(request->adapterId, AdapterLuid(d.gpu))) return ERROR_INVALID_PARAMETER;
        reinterpret_cast<DISPLAYCONFIG_TARGET_BASE_TYPE*>(request)->baseOutputTechnology =
            OutputTechnology(d.connector);
        return ERROR_SUCCESS;
    }
    case DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME: {
        if (request->size < sizeof(DISPLAYCONFIG_SOURCE_DEVICE_NAME)) return ERROR_INVALID_PARAMETER;
        // Source ids repeat across GPUs, so the search goes by LUID and id together, recomputing
        // each desktop's number the way the paths did.
        for (size_t k = 0; k < t.desktops.size(); ++k) {
            if (!SameLuid(request->adapterId, AdapterLuid(t.desktops[k].gpu)) ||
                SourceId(t, static_cast<int>(k)) != request->id) {
                continue;
            }
            auto* out = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(request);
            const std::u16string name =
                win32::Widen(t.adapters[static_cast<size_t>(t.desktops[k].adapterIndex)].gdiName);
            std::memset(out->viewGdiDeviceName, 0, sizeof out->viewGdiDeviceName);
            std::memcpy(out->viewGdiDeviceName, name.c_str(), std::min<size_t>(name.size(), 31) * sizeof(WCHAR));
            return ERROR_SUCCESS;
        }
        return ERROR_INVALID_PARAMETER;
    }
    default: return ERROR_NOT_SUPPORTED;
    }
}

} // extern "C"
