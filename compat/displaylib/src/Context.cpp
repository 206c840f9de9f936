// The library context and the entry points the simulated machine serves:
// adapters from machine.json and driver-event registration.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Context.h"
#include "Immortal.h"

using oxl::Checked;
using oxl::Context;

namespace {

// Driver events are process-wide: every context of the process shares them.
std::mutex g_mutex;
oxl::Immortal<std::set<Context*>> g_contexts;
// Registrations per library event number: the desktop index each was made
// for (-1 for every desktop) and its handle.
std::map<int, std::set<std::pair<int, HANDLE>>> g_eventHandles;

int Raise(int desktopIndex, int eventNumber) {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_eventHandles.find(eventNumber);
    if (it == g_eventHandles.end()) return 0;
    int n = 0;
    for (const auto& [index, handle] : it->second)
        if (desktopIndex == -1 || index == -1 || index == desktopIndex) n += SetEvent(handle) ? 1 : 0;
    return n;
}

// One record per adapter index: a GPU is listed once for each desktop it
// drives, under the GDI name of that desktop's output.
void FillRecord(const oxl::MachineModel& m, int index, OxlAdapterRecord* r) {
    std::memset(r, 0, sizeof *r);
    const oxl::Gpu& g = *m.GpuOfAdapter(index);
    r->size = sizeof *r;
    r->adapterIndex = index;
    if (!g.pnpId.empty())
        std::snprintf(r->uniqueId, sizeof r->uniqueId, "%s", g.pnpId.c_str());
    else
        std::snprintf(r->uniqueId, sizeof r->uniqueId, "PCI_BUS_%d&DEV_%d&FN_%d", g.location.bus, g.location.device,
                      g.location.function);
    r->bus = g.location.bus;
    r->device = g.location.device;
    r->function = g.location.function;
    r->vendorId = oxl::LibraryVendorId(g.vendorId);
    std::snprintf(r->adapterName, sizeof r->adapterName, "%s", g.name.c_str());
    std::snprintf(r->gdiDisplayName, sizeof r->gdiDisplayName, "%s",
                  m.topology.adapters[static_cast<size_t>(index)].gdiName.c_str());
    r->present = g.present;
    std::snprintf(r->driverPathExtension, sizeof r->driverPathExtension, "%s", m.driverRegistryPath.c_str());
}

// The extended form adds the information bits; its records are larger, so
// the list is walked with the record's own size.
void FillRecord(const oxl::MachineModel& m, int index, OxlAdapterRecordX4* r) {
    FillRecord(m, index, &r->base);
    r->base.size = sizeof *r;
    r->infoMask = OXL_ADAPTER_INFO_EXTERNAL;
    r->infoValue = m.GpuOfAdapter(index)->external ? OXL_ADAPTER_INFO_EXTERNAL : 0;
}

template <typename Record> int AdapterInfo(void* handle, int adapterIndex, int* count, void** out) {
    Context* c = Checked(handle);
    if (!c) return OXL_ERR;
    if (!out) return OXL_ERR_NULL_POINTER;
    *out = nullptr;
    int n = static_cast<int>(c->model.topology.adapters.size());
    if (adapterIndex != -1 && (adapterIndex < 0 || adapterIndex >= n)) return OXL_ERR_INVALID_ADAPTER_INDEX;
    int first = adapterIndex == -1 ? 0 : adapterIndex;
    int records = adapterIndex == -1 ? n : 1;
    if (count) *count = records;
    if (records == 0) return OXL_OK;
    void* block = c->alloc(static_cast<int>(sizeof(Record)) * records);
    if (!block) return OXL_ERR;
    for (int i = 0; i < records; ++i) FillRecord(c->model, first + i, static_cast<Record*>(block) + i);
    *out = block;
    return OXL_OK;
}

} // namespace

Context* oxl::Checked(void* handle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto* c = static_cast<Context*>(handle);
    return g_contexts->count(c) ? c : nullptr;
}

int oxl::ResolveAdapter(void* handle, int adapterIndex, const Gpu** gpu, Context** context) {
    Context* c = Checked(handle);
    if (!c) return OXL_ERR;
    *gpu = c->model.GpuOfAdapter(adapterIndex);
    if (!*gpu) return OXL_ERR_INVALID_ADAPTER_INDEX;
    if (context) *context = c;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Main_ControlX2_Create(OXL_MAIN_MALLOC_CALLBACK callback, int /*enumConnectedAdapters*/,
                                          OXL_CONTEXT_HANDLE* context, int /*threadingModel*/) {
    if (!callback || !context) return OXL_ERR_NULL_POINTER;
    auto* c = new Context;
    c->alloc = callback;
    c->model = oxl::LoadMachineModel();
    std::lock_guard<std::mutex> guard(g_mutex);
    g_contexts->insert(c);
    *context = c;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Main_Control_Destroy(OXL_CONTEXT_HANDLE context) {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto* c = static_cast<Context*>(context);
    if (!g_contexts->erase(c)) return OXL_ERR;
    delete c;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Main_Control_Refresh(OXL_CONTEXT_HANDLE context) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    c->model = oxl::LoadMachineModel();
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_NumberOfAdapters_Get(OXL_CONTEXT_HANDLE context, int* count) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!count) return OXL_ERR_NULL_POINTER;
    *count = static_cast<int>(c->model.topology.adapters.size());
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_AdapterInfoX3_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* count, void** info) {
    return AdapterInfo<OxlAdapterRecord>(context, adapterIndex, count, info);
}

OXL_EXPORT int OXL2_Adapter_AdapterInfoX4_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* count, void** info) {
    return AdapterInfo<OxlAdapterRecordX4>(context, adapterIndex, count, info);
}

OXL_EXPORT int OXL2_Adapter_Active_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* active) {
    Context* c = Checked(context);
    if (!c) return OXL_ERR;
    if (!active) return OXL_ERR_NULL_POINTER;
    const oxl::Gpu* g = c->model.GpuOfAdapter(adapterIndex);
    if (!g) return OXL_ERR_INVALID_ADAPTER_INDEX;
    *active = g->active;
    return OXL_OK;
}

OXL_EXPORT int OXL2_RegisterEventX2(OXL_CONTEXT_HANDLE context, int desktopIndex, int /*client*/, int eventNumber,
                                    HANDLE event) {
    if (!Checked(context)) return OXL_ERR;
    if (!event || eventNumber <= 0 || desktopIndex < -1) return OXL_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(g_mutex);
    g_eventHandles[eventNumber].insert({desktopIndex, event});
    return OXL_OK;
}

OXL_EXPORT int OXL2_UnRegisterEventX2(OXL_CONTEXT_HANDLE context, int desktopIndex, int /*client*/, int eventNumber,
                                      HANDLE event) {
    if (!Checked(context)) return OXL_ERR;
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_eventHandles.find(eventNumber);
    if (it == g_eventHandles.end() || !it->second.erase({desktopIndex, event})) return OXL_ERR_INVALID_PARAM;
    return OXL_OK;
}

OXL_EXPORT int OXLSim_RaiseEvent(int eventNumber) { return Raise(-1, eventNumber); }

OXL_EXPORT int OXLSim_RaiseDesktopEvent(int desktopIndex, int eventNumber) { return Raise(desktopIndex, eventNumber); }
