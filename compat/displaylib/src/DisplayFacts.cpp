// The displays on a GPU as the display-information call lists them, and
// their EDID, read block by block.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Context.h"

using oxl::Checked;
using oxl::Context;
using valtor::machine::Topology;

namespace {

// The library's display types (0 to 4) and connector numbers.
int DisplayTypeOf(const std::string& connector) { return connector == "eDP" || connector == "LVDS" ? 3 : 4; }

int ConnectorTypeOf(const std::string& connector) {
    if (connector == "VGA") return 1;
    if (connector == "DVI") return 2;
    if (connector == "HDMI") return 10;
    if (connector == "DisplayPort") return 12;
    if (connector == "eDP") return 14;
    return 0;
}

// The display of the topology with this logical index on the adapter's GPU;
// -1 when none.
int DisplayOf(const Context& c, int adapterIndex, int logicalDisplay) {
    const oxl::Gpu* g = c.model.GpuOfAdapter(adapterIndex);
    if (!g || logicalDisplay < 0) return -1;
    const int gpu = static_cast<int>(g - c.model.gpus.data());
    const Topology& t = c.model.topology;
    for (size_t i = 0; i < t.displays.size(); ++i)
        if (t.displays[i].gpu == gpu && t.displays[i].logicalDisplay == logicalDisplay) return static_cast<int>(i);
    return -1;
}

} // namespace

// Every display on the adapter's GPU, connected or not; forceDetect is
// accepted and changes nothing, as the simulated machine is always current.
OXL_EXPORT int OXL2_Display_DisplayInfo_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* count,
                                            OxlDisplayInfo** list, int /*forceDetect*/) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!count || !list) return OXL_ERR_NULL_POINTER;
    *count = 0;
    *list = nullptr;
    const oxl::Gpu* g = c->model.GpuOfAdapter(adapterIndex);
    if (!g) return OXL_ERR_INVALID_ADAPTER_INDEX;
    const int gpu = static_cast<int>(g - c->model.gpus.data());
    const Topology& t = c->model.topology;
    std::vector<size_t> mine;
    for (size_t i = 0; i < t.displays.size(); ++i)
        if (t.displays[i].gpu == gpu) mine.push_back(i);
    if (mine.empty()) return OXL_OK;
    OxlDisplayInfo* block = oxl::AllocArray<OxlDisplayInfo>(c, mine.size());
    if (!block) return OXL_ERR;
    for (size_t n = 0; n < mine.size(); ++n) {
        const auto& d = t.displays[mine[n]];
        const oxl::DisplayFacts& facts = c->model.displayFacts[mine[n]];
        OxlDisplayInfo& r = block[n];
        const int desktopAdapter = d.desktop >= 0 ? t.desktops[static_cast<size_t>(d.desktop)].adapterIndex : -1;
        r.display =
            OxlDisplayIdentity{d.logicalDisplay, d.physicalDisplay,
                               desktopAdapter >= 0 ? desktopAdapter : t.FirstAdapterOf(gpu), t.FirstAdapterOf(gpu)};
        std::snprintf(r.displayName, sizeof r.displayName, "%s", d.name.c_str());
        std::snprintf(r.manufacturerName, sizeof r.manufacturerName, "%s", facts.manufacturer.c_str());
        r.displayType = DisplayTypeOf(d.connector);
        r.outputType = r.displayType;
        r.connectorType = ConnectorTypeOf(d.connector);
        r.infoMask = OXL_DISPLAY_CONNECTED;
        r.infoValue = facts.connected ? OXL_DISPLAY_CONNECTED : 0;
    }
    *count = static_cast<int>(mine.size());
    *list = block;
    return OXL_OK;
}

// Block 0 is the EDID's first 256 bytes; block k from 1 on the 256 bytes
// from 128 + 256 * (k - 1), so block 1 repeats the first extension. Past the
// end a block has size 0.
OXL_EXPORT int OXL2_Display_EdidData_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int logicalDisplay,
                                         OxlEdidData* request) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!request) return OXL_ERR_NULL_POINTER;
    if (request->size != static_cast<int>(sizeof(OxlEdidData)) || request->blockIndex < 0) return OXL_ERR_INVALID_PARAM;
    if (!c->model.GpuOfAdapter(adapterIndex)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    const int display = DisplayOf(*c, adapterIndex, logicalDisplay);
    if (display < 0 || !c->model.displayFacts[static_cast<size_t>(display)].connected) return OXL_ERR_INVALID_PARAM;
    const std::string& edid = c->model.displayFacts[static_cast<size_t>(display)].edid;
    const long long block = request->blockIndex;
    const long long start = block == 0 ? 0 : 128 + 256 * (block - 1);
    std::memset(request->data, 0, sizeof request->data);
    request->edidSize = 0;
    if (start < static_cast<long long>(edid.size())) {
        const size_t n = std::min(sizeof request->data, edid.size() - static_cast<size_t>(start));
        std::memcpy(request->data, edid.data() + start, n);
        request->edidSize = static_cast<int>(n);
    }
    return OXL_OK;
}
