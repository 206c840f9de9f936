// Desktops of the simulated machine as display maps and targets, the
// surround groups, per-display scaling, and desktop device handles.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>

#include "Context.h"
#include "Immortal.h"

using oxl::Checked;
using oxl::Context;
using valtor::machine::Topology;
using valtor::machine::TopologyDisplay;
using valtor::machine::TopologyMode;

namespace {

OxlDisplayIdentity IdentityOf(const Topology& t, int display) {
    const TopologyDisplay& d = t.displays[static_cast<size_t>(display)];
    const int logicalAdapter =
        d.desktop >= 0 ? t.desktops[static_cast<size_t>(d.desktop)].adapterIndex : t.FirstAdapterOf(d.gpu);
    return OxlDisplayIdentity{d.logicalDisplay, d.physicalDisplay, logicalAdapter, t.FirstAdapterOf(d.gpu)};
}

// The GPU of an adapter index of the context, or the error to answer.
int GpuOf(Context* c, int adapterIndex, int* gpu) {
    const Topology& t = c->model.topology;
    if (adapterIndex < 0 || adapterIndex >= static_cast<int>(t.adapters.size())) return OXL_ERR_INVALID_ADAPTER_INDEX;
    *gpu = t.adapters[static_cast<size_t>(adapterIndex)].gpu;
    return OXL_OK;
}

// The display a caller names by adapter index and logical display index.
const TopologyDisplay* FindDisplay(const Topology& t, int adapterIndex, int displayIndex) {
    for (size_t i = 0; i < t.displays.size(); ++i) {
        const OxlDisplayIdentity id = IdentityOf(t, static_cast<int>(i));
        if (id.logicalAdapter == adapterIndex && id.logicalDisplay == displayIndex && displayIndex >= 0) {
            return &t.displays[i];
        }
    }
    return nullptr;
}

template <typename T>
bool FillModes(Context* c, int ykdIndex, int adapterIndex, const std::vector<TopologyMode>& modes, int* count,
               T** out) {
    if (count) *count = 0;
    if (!out) return true;
    *out = nullptr;
    if (modes.empty()) return true;
    T* block = oxl::AllocArray<T>(c, modes.size());
    if (!block) return false;
    for (size_t i = 0; i < modes.size(); ++i) {
        block[i].adapterIndex = adapterIndex;
        block[i].ykdMapIndex = ykdIndex;
        block[i].modeIndex = static_cast<int32_t>(i);
        block[i].width = modes[i].width;
        block[i].height = modes[i].height;
    }
    if (count) *count = static_cast<int>(modes.size());
    *out = block;
    return true;
}

std::mutex g_deviceMutex;
oxl::Immortal<std::set<uint32_t>> g_devices;
uint32_t g_nextDevice = 0x100;

} // namespace

// Every desktop of the adapter's GPU, and the displays that show them.
OXL_EXPORT int OXL2_Display_DisplayMapConfig_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* mapCount,
                                                 OxlDisplayMap** maps, int* targetCount, OxlDisplayTarget** targets,
                                                 int /*options*/) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!mapCount || !maps || !targetCount || !targets) return OXL_ERR_NULL_POINTER;
    *mapCount = *targetCount = 0;
    *maps = nullptr;
    *targets = nullptr;
    int gpu = 0;
    if (int r = GpuOf(c, adapterIndex, &gpu)) return r;
    const Topology& t = c->model.topology;
    std::vector<int> desktops;
    size_t displayCount = 0;
    for (size_t k = 0; k < t.desktops.size(); ++k) {
        if (t.desktops[k].gpu != gpu) continue;
        desktops.push_back(static_cast<int>(k));
        displayCount += t.desktops[k].displays.size();
    }
    if (desktops.empty()) return OXL_OK;
    OxlDisplayMap* mapBlock = oxl::AllocArray<OxlDisplayMap>(c, desktops.size());
    OxlDisplayTarget* targetBlock = oxl::AllocArray<OxlDisplayTarget>(c, displayCount);
    if (!mapBlock || !targetBlock) {
        std::free(mapBlock);
        std::free(targetBlock);
        return OXL_ERR;
    }
    size_t n = 0;
    for (size_t m = 0; m < desktops.size(); ++m) {
        const auto& desk = t.desktops[static_cast<size_t>(desktops[m])];
        OxlDisplayMap& map = mapBlock[m];
        map.mapIndex = desktops[m];
        map.mode.adapterIndex = desk.adapterIndex;
        map.mode.display = IdentityOf(t, desk.displays[0]);
        map.mode.x = desk.x;
        map.mode.y = desk.y;
        map.mode.width = desk.width;
        map.mode.height = desk.height;
        map.mode.colourDepth = 32;
        map.mode.refreshRate = static_cast<float>(t.displays[static_cast<size_t>(desk.displays[0])].refreshHz);
        map.mode.orientation = desk.orientation;
        map.targetCount = static_cast<int32_t>(desk.displays.size());
        for (int d : desk.displays) targetBlock[n++] = OxlDisplayTarget{IdentityOf(t, d), desktops[m], 0, 0};
    }
    *mapCount = static_cast<int>(desktops.size());
    *maps = mapBlock;
    *targetCount = static_cast<int>(displayCount);
    *targets = targetBlock;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Display_YKDMapIndexList_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* count, int** indices,
                                                int /*options*/) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!count || !indices) return OXL_ERR_NULL_POINTER;
    *count = 0;
    *indices = nullptr;
    int gpu = 0;
    if (int r = GpuOf(c, adapterIndex, &gpu)) return r;
    const Topology& t = c->model.topology;
    std::vector<int> list;
    for (size_t i = 0; i < t.surrounds.size(); ++i) {
        if (t.surrounds[i].gpu == gpu) list.push_back(static_cast<int>(i));
    }
    if (list.empty()) return OXL_OK;
    int* block = oxl::AllocArray<int>(c, list.size());
    if (!block) return OXL_ERR;
    for (size_t i = 0; i < list.size(); ++i) block[i] = list[i];
    *count = static_cast<int>(list.size());
    *indices = block;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Display_YKDMapConfigX2_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int ykdIndex,
                                               OxlYkdMap* map, int* targetCount, OxlYkdTarget** targets,
                                               int* nativeCount, OxlYkdMode** native, int* nativeOffsetCount,
                                               OxlYkdOffset** nativeOffsets, int* bezelCount,
                                               OxlYkdBezelTransientMode** bezel, int* transientCount,
                                               OxlYkdBezelTransientMode** transient, int* offsetCount,
                                               OxlYkdOffset** offsets, int /*option*/) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!map || !targetCount || !targets) return OXL_ERR_NULL_POINTER;
    int gpu = 0;
    if (int r = GpuOf(c, adapterIndex, &gpu)) return r;
    const Topology& t = c->model.topology;
    if (ykdIndex < 0 || ykdIndex >= static_cast<int>(t.surrounds.size()) ||
        t.surrounds[static_cast<size_t>(ykdIndex)].gpu != gpu) {
        return OXL_ERR_INVALID_PARAM;
    }
    const auto& s = t.surrounds[static_cast<size_t>(ykdIndex)];
    for (auto* none : {nativeOffsets, offsets}) {
        if (none) *none = nullptr;
    }
    if (nativeOffsetCount) *nativeOffsetCount = 0;
    if (offsetCount) *offsetCount = 0;
    OxlYkdTarget* block = oxl::AllocArray<OxlYkdTarget>(c, s.displays.size());
    if (!block) return OXL_ERR;
    for (size_t i = 0; i < s.displays.size(); ++i) {
        block[i].adapterIndex = adapterIndex;
        block[i].ykdMapIndex = ykdIndex;
        block[i].display = IdentityOf(t, s.displays[i]);
        block[i].column = static_cast<int32_t>(i);
    }
    *map = OxlYkdMap{};
    map->adapterIndex = adapterIndex;
    map->ykdMapIndex = ykdIndex;
    map->rows = 1;
    map->columns = static_cast<int32_t>(s.displays.size());
    map->targetCount = static_cast<int32_t>(s.displays.size());
    if (!FillModes(c, ykdIndex, adapterIndex, s.nativeModes, nativeCount, native) ||
        !FillModes(c, ykdIndex, adapterIndex, s.bezelModes, bezelCount, bezel) ||
        !FillModes(c, ykdIndex, adapterIndex, s.transientModes, transientCount, transient)) {
        std::free(block);
        for (void** p :
             {reinterpret_cast<void**>(native), reinterpret_cast<void**>(bezel), reinterpret_cast<void**>(transient)}) {
            if (p) {
                std::free(*p);
                *p = nullptr;
            }
        }
        return OXL_ERR;
    }
    *targetCount = static_cast<int>(s.displays.size());
    *targets = block;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Display_ImageExpansion_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int displayIndex,
                                               int* supported, int* current, int* defaultValue) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!supported || !current || !defaultValue) return OXL_ERR_NULL_POINTER;
    const TopologyDisplay* d = FindDisplay(c->model.topology, adapterIndex, displayIndex);
    if (!d) return OXL_ERR_INVALID_PARAM;
    *supported = 1;
    *current = d->scaling >= 1 ? 1 : 0;
    *defaultValue = 0;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Display_PreservedAspectRatio_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int displayIndex,
                                                     int* supported, int* current, int* defaultValue) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!supported || !current || !defaultValue) return OXL_ERR_NULL_POINTER;
    const TopologyDisplay* d = FindDisplay(c->model.topology, adapterIndex, displayIndex);
    if (!d) return OXL_ERR_INVALID_PARAM;
    *supported = 1;
    *current = d->scaling == 2 ? 1 : 0;
    *defaultValue = 1;
    return OXL_OK;
}

// Desktop device handles are process-wide, as the driver's are.
OXL_EXPORT int OXL2_Desktop_Device_Create(OXL_CONTEXT_HANDLE context, int adapterIndex, uint32_t* device,
                                          int /*reserved1*/, int /*reserved2*/) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!device) return OXL_ERR_NULL_POINTER;
    *device = 0;
    int gpu = 0;
    if (int r = GpuOf(c, adapterIndex, &gpu)) return r;
    std::lock_guard<std::mutex> guard(g_deviceMutex);
    *device = g_nextDevice++;
    g_devices->insert(*device);
    return OXL_OK;
}

OXL_EXPORT int OXL2_Desktop_Device_Destroy(OXL_CONTEXT_HANDLE context, uint32_t device) {
    if (!Checked(context)) return OXL_ERR;
    std::lock_guard<std::mutex> guard(g_deviceMutex);
    return g_devices->erase(device) ? OXL_OK : OXL_ERR_INVALID_PARAM;
}

// How many desktop device handles are open in this process.
OXL_EXPORT int OXLSim_OpenDesktopDevices() {
    std::lock_guard<std::mutex> guard(g_deviceMutex);
    return static_cast<int>(g_devices->size());
}
