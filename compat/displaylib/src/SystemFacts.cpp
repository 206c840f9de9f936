// What the system services ask of the platform as a whole and of each GPU
// beyond its identity: headless GPUs, detachable and switchable graphics,
// multi-GPU combinations, capability bits and the tuning interface.
#include <cstring>

#include "Context.h"

using oxl::Checked;
using oxl::Context;
using oxl::Gpu;

namespace {

int GpuIndexOf(const oxl::MachineModel& m, const Gpu* g) { return static_cast<int>(g - m.gpus.data()); }

} // namespace

OXL_EXPORT int OXL2_Adapter_Headless_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* headless) {
    const Gpu* g = nullptr;
    Context* c = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g, &c)) return r;
    if (!headless) return OXL_ERR_NULL_POINTER;
    if (g->headless >= 0) {
        *headless = g->headless ? 1 : 0;
        return OXL_OK;
    }
    const int gpu = GpuIndexOf(c->model, g);
    bool anyDisplay = false;
    for (const auto& d : c->model.topology.displays) anyDisplay = anyDisplay || d.gpu == gpu;
    *headless = anyDisplay ? 0 : 1;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Graphics_IsDetachableGraphicsPlatform_Get(OXL_CONTEXT_HANDLE context, int* detachable) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!detachable) return OXL_ERR_NULL_POINTER;
    *detachable = c->model.detachable ? 1 : 0;
    return OXL_OK;
}

// Non-zero when the switchable pair runs in the hybrid arrangement.
OXL_EXPORT int OXL2_Win_IsHybridAI(OXL_CONTEXT_HANDLE context) {
    Context* c = Checked(context);
    return c && c->model.switchableMode != 0 && c->model.hybridAI ? 1 : 0;
}

// The switchable pair: its mode, the power-saving GPU's location and the
// list of high-performance GPUs (one).
OXL_EXPORT int OXL2_Juxtral_Configuration_Get(OXL_CONTEXT_HANDLE context, int* mode, OxlPciLocation* second, int* count,
                                              OxlPciLocation** list) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!mode || !second || !count || !list) return OXL_ERR_NULL_POINTER;
    *count = 0;
    *list = nullptr;
    if (c->model.switchableMode == 0) return OXL_ERR_NOT_SUPPORTED;
    for (const Gpu& g : c->model.gpus) {
        if (g.ancillaryDevices.empty()) continue;
        OxlPciLocation* block = oxl::AllocArray<OxlPciLocation>(c, 1);
        if (!block) return OXL_ERR;
        block[0] = OxlPciLocation{g.location.bus, g.location.device, g.location.function};
        const oxl::PciLocation& other = g.ancillaryDevices[0];
        *second = OxlPciLocation{other.bus, other.device, other.function};
        *mode = c->model.switchableMode;
        *count = 1;
        *list = block;
        return OXL_OK;
    }
    return OXL_ERR;
}

// The GPU's one combination: its first adapter with those of the GPUs it
// links; none when it links no other GPU.
OXL_EXPORT int OXL2_Adapter_Tandemrix_Caps(OXL_CONTEXT_HANDLE context, int adapterIndex, int* preferred, int* count,
                                           OxlTandemrixCombination** list) {
    const Gpu* g = nullptr;
    Context* c = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g, &c)) return r;
    if (!preferred || !count || !list) return OXL_ERR_NULL_POINTER;
    *preferred = 0;
    *count = 0;
    *list = nullptr;
    if (!g->tandemrixSupported || g->linkedGpus.empty()) return OXL_OK;
    OxlTandemrixCombination* block = oxl::AllocArray<OxlTandemrixCombination>(c, 1);
    if (!block) return OXL_ERR;
    block[0].adapters[block[0].linkedCount++] = c->model.topology.FirstAdapterOf(GpuIndexOf(c->model, g));
    for (int linked : g->linkedGpus) {
        if (block[0].linkedCount == 3) break;
        if (linked < 0 || linked >= static_cast<int>(c->model.gpus.size())) continue;
        block[0].adapters[block[0].linkedCount++] = c->model.topology.FirstAdapterOf(linked);
    }
    *count = 1;
    *list = block;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_Caps(OXL_CONTEXT_HANDLE context, int adapterIndex, int* caps) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!caps) return OXL_ERR_NULL_POINTER;
    *caps = g->caps;
    return OXL_OK;
}

// Whether the GPU can be tuned and through which interface version; version
// 0 means no interface the library offers.
OXL_EXPORT int OXL2_Clockvane_Caps(OXL_CONTEXT_HANDLE context, int adapterIndex, int* supported, int* enabled,
                                   int* version) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!supported || !enabled || !version) return OXL_ERR_NULL_POINTER;
    *supported = g->tuningVersion > 0 ? 1 : 0;
    *enabled = *supported;
    *version = g->tuningVersion;
    return g->tuningVersion > 0 ? OXL_OK : OXL_ERR;
}
