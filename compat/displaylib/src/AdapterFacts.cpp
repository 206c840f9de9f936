// Per-adapter facts of the simulated GPUs: aspects, family, multi-GPU state,
// the switchable-graphics partner, the recording statement, the driver
// package and the primary adapter.
#include <cstdio>

#include "Context.h"

using oxl::Checked;
using oxl::Context;
using oxl::Gpu;

OXL_EXPORT int OXL2_Adapter_Aspects_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, char* aspects, int size) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!aspects) return OXL_ERR_NULL_POINTER;
    if (size <= static_cast<int>(g->aspects.size())) return OXL_ERR_INVALID_PARAM;
    std::snprintf(aspects, static_cast<size_t>(size), "%s", g->aspects.c_str());
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_ASICFamilyType_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* types, int* valids) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!types || !valids) return OXL_ERR_NULL_POINTER;
    *types = g->familyBits;
    *valids = g->familyValid;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_TandemrixX2_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, void* /*combination*/,
                                            OxlTandemrixInfo* info) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!info) return OXL_ERR_NULL_POINTER;
    *info = OxlTandemrixInfo{0, g->tandemrixState, g->tandemrixSupported};
    return OXL_OK;
}

OXL_EXPORT int OXL2_Juxtral_AncillaryDevices_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* count,
                                                 OxlPciLocation** devices) {
    const Gpu* g = nullptr;
    Context* c = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g, &c)) return r;
    if (!count || !devices) return OXL_ERR_NULL_POINTER;
    *count = 0;
    *devices = nullptr;
    if (g->ancillaryDevices.empty()) return OXL_OK;
    OxlPciLocation* block = oxl::AllocArray<OxlPciLocation>(c, g->ancillaryDevices.size());
    if (!block) return OXL_ERR;
    for (size_t i = 0; i < g->ancillaryDevices.size(); ++i) {
        const oxl::PciLocation& l = g->ancillaryDevices[i];
        block[i] = OxlPciLocation{l.bus, l.device, l.function};
    }
    *count = static_cast<int>(g->ancillaryDevices.size());
    *devices = block;
    return OXL_OK;
}

OXL_EXPORT int OXL2_DVRSupport_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* supported) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!supported) return OXL_ERR_NULL_POINTER;
    *supported = g->dvrSupport;
    return OXL_OK;
}

// Whether the GPU's driver package can switch between the gaming and the
// professional driver, and whether the gaming one is installed.
OXL_EXPORT int OXL2_Adapter_IsGamingDriver_Info_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* switchSupported,
                                                    int* gaming) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!switchSupported || !gaming) return OXL_ERR_NULL_POINTER;
    *switchSupported = g->driverSwitchSupported;
    *gaming = g->gamingDriver;
    return OXL_OK;
}

// Year, minor number and build of the installed driver package.
OXL_EXPORT int OXL2_Adapter_Omnipak_Info_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* year, int* minor,
                                             int* build) {
    const Gpu* g = nullptr;
    Context* c = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g, &c)) return r;
    if (!year || !minor || !build) return OXL_ERR_NULL_POINTER;
    return oxl::ParsePackageVersion(c->model.driverVersion, year, minor, build) ? OXL_OK : OXL_ERR;
}

OXL_EXPORT int OXL2_Adapter_Primary_Get(OXL_CONTEXT_HANDLE context, int* primaryAdapterIndex) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!primaryAdapterIndex) return OXL_ERR_NULL_POINTER;
    if (c->model.topology.primaryAdapter < 0) return OXL_ERR;
    *primaryAdapterIndex = c->model.topology.primaryAdapter;
    return OXL_OK;
}
