// Live figures of the simulated GPUs through each generation of the tuning
// interface (5, 6, N and the sensor snapshot), video memory in use and
// frame metrics per video source. A GPU answers only through the interface
// of its own generation; power is read through the version-6 call by every
// generation before the snapshot.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Context.h"

using oxl::Checked;
using oxl::Context;
using oxl::Gpu;

namespace {

// The GPU of an adapter that offers the given interface generation.
int ResolveVersion(void* context, int adapterIndex, int version, const Gpu** gpu) {
    if (int r = oxl::ResolveAdapter(context, adapterIndex, gpu)) return r;
    return (*gpu)->tuningVersion == version ? OXL_OK : OXL_ERR_NOT_SUPPORTED;
}

// A live reading: the configured value with a small drift that repeats.
int Drift(const Gpu& g, int base, int span) {
    return g.drift ? base + static_cast<int>(std::time(nullptr) % span) : base;
}

struct Figures {
    int engineMHz, memoryMHz, temperatureC, fanRpm, fanPercent, activity;
    double powerW;
};

Figures Read(const Gpu& g) {
    Figures f{};
    f.engineMHz = Drift(g, g.coreClockMHz, 5);
    f.memoryMHz = g.memoryClockMHz;
    f.temperatureC = Drift(g, g.temperatureC, 3);
    f.fanPercent = g.fanPercent;
    f.fanRpm = g.fanMaxRpm * g.fanPercent / 100;
    f.activity = Drift(g, g.activityPercent, 4);
    f.powerW = g.powerW;
    return f;
}

int FixedWatts(double watts) { return static_cast<int>(watts * 256.0); }

} // namespace

OXL_EXPORT int OXL2_Clockvane5_CVParameters_Get(OXL_CONTEXT_HANDLE context, int adapterIndex,
                                                OxlClockvane5Parameters* p) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 5, &g)) return r;
    if (!p) return OXL_ERR_NULL_POINTER;
    std::memset(p, 0, sizeof *p);
    p->size = sizeof *p;
    p->supported = 1;
    p->activityReportingSupported = 1;
    p->discretePerformanceLevels = 3;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane5_CurrentActivity_Get(OXL_CONTEXT_HANDLE context, int adapterIndex,
                                                   OxlClockvane5Activity* a) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 5, &g)) return r;
    if (!a) return OXL_ERR_NULL_POINTER;
    if (a->size != static_cast<int>(sizeof *a)) return OXL_ERR_INVALID_PARAM;
    const Figures f = Read(*g);
    a->engineClock = f.engineMHz * 100;
    a->memoryClock = f.memoryMHz * 100;
    a->activityPercent = f.activity;
    a->currentPerformanceLevel = 2;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane5_Temperature_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*controller*/,
                                               OxlClockvane5Temperature* t) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 5, &g)) return r;
    if (!t) return OXL_ERR_NULL_POINTER;
    t->temperature = Read(*g).temperatureC * 1000;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane5_FanSpeedInfo_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*controller*/,
                                                OxlClockvane5FanSpeedInfo* info) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 5, &g)) return r;
    if (!info) return OXL_ERR_NULL_POINTER;
    *info = OxlClockvane5FanSpeedInfo{
        static_cast<int32_t>(sizeof *info), OXL_FAN_SPEED_PERCENT | OXL_FAN_SPEED_RPM, 0, 100, 0, g->fanMaxRpm};
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane5_FanSpeed_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*controller*/,
                                            OxlClockvane5FanSpeed* speed) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 5, &g)) return r;
    if (!speed) return OXL_ERR_NULL_POINTER;
    const Figures f = Read(*g);
    if (speed->speedType == OXL_FAN_SPEED_RPM)
        speed->speed = f.fanRpm;
    else if (speed->speedType == OXL_FAN_SPEED_PERCENT)
        speed->speed = f.fanPercent;
    else
        return OXL_ERR_INVALID_PARAM;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane6_Capabilities_Get(OXL_CONTEXT_HANDLE context, int adapterIndex,
                                                OxlClockvane6Capabilities* caps) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 6, &g)) return r;
    if (!caps) return OXL_ERR_NULL_POINTER;
    std::memset(caps, 0, sizeof *caps);
    caps->capabilities = OXL_CV6_ACTIVITY_READABLE;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane6_CurrentStatus_Get(OXL_CONTEXT_HANDLE context, int adapterIndex,
                                                 OxlClockvane6Status* status) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 6, &g)) return r;
    if (!status) return OXL_ERR_NULL_POINTER;
    const Figures f = Read(*g);
    std::memset(status, 0, sizeof *status);
    status->engineClock = f.engineMHz * 100;
    status->memoryClock = f.memoryMHz * 100;
    status->activityPercent = f.activity;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane6_ThermalController_Caps(OXL_CONTEXT_HANDLE context, int adapterIndex,
                                                      OxlClockvane6ThermalCaps* caps) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 6, &g)) return r;
    if (!caps) return OXL_ERR_NULL_POINTER;
    std::memset(caps, 0, sizeof *caps);
    caps->capabilities = OXL_CV6_FAN_PERCENT_READABLE | OXL_CV6_FAN_RPM_READABLE;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane6_Temperature_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* millidegrees) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 6, &g)) return r;
    if (!millidegrees) return OXL_ERR_NULL_POINTER;
    *millidegrees = Read(*g).temperatureC * 1000;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane6_FanSpeed_Get(OXL_CONTEXT_HANDLE context, int adapterIndex,
                                            OxlClockvane6FanSpeed* speed) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 6, &g)) return r;
    if (!speed) return OXL_ERR_NULL_POINTER;
    const Figures f = Read(*g);
    *speed = OxlClockvane6FanSpeed{0, f.fanPercent, f.fanRpm, 0};
    return OXL_OK;
}

OXL_EXPORT int OXL2_Clockvane6_CurrentPower_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*type*/, int* raw) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!raw) return OXL_ERR_NULL_POINTER;
    if (g->tuningVersion < 5 || g->tuningVersion > 7) return OXL_ERR_NOT_SUPPORTED;
    *raw = FixedWatts(Read(*g).powerW);
    return OXL_OK;
}

OXL_EXPORT int OXL2_ClockvaneN_CapabilitiesX2_Get(OXL_CONTEXT_HANDLE context, int adapterIndex,
                                                  OxlClockvaneNCapabilities* caps) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 7, &g)) return r;
    if (!caps) return OXL_ERR_NULL_POINTER;
    std::memset(caps, 0, sizeof *caps);
    caps->size = sizeof *caps;
    caps->flags = 0x1F;
    caps->fanSpeedMax = g->fanMaxRpm;
    return OXL_OK;
}

OXL_EXPORT int OXL2_ClockvaneN_PerformanceStatus_Get(OXL_CONTEXT_HANDLE context, int adapterIndex,
                                                     OxlClockvaneNStatus* status) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 7, &g)) return r;
    if (!status) return OXL_ERR_NULL_POINTER;
    const Figures f = Read(*g);
    std::memset(status, 0, sizeof *status);
    status->fields[0] = f.engineMHz * 100;
    status->fields[1] = f.memoryMHz * 100;
    status->fields[6] = f.activity;
    return OXL_OK;
}

OXL_EXPORT int OXL2_ClockvaneN_FanControl_Get(OXL_CONTEXT_HANDLE context, int adapterIndex,
                                              OxlClockvaneNFanControl* fan) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 7, &g)) return r;
    if (!fan) return OXL_ERR_NULL_POINTER;
    std::memset(fan, 0, sizeof *fan);
    fan->currentFanSpeed = Read(*g).fanRpm;
    fan->targetFanSpeed = g->fanMaxRpm;
    return OXL_OK;
}

OXL_EXPORT int OXL2_ClockvaneN_Temperature_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int /*type*/,
                                               int* millidegrees) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 7, &g)) return r;
    if (!millidegrees) return OXL_ERR_NULL_POINTER;
    *millidegrees = Read(*g).temperatureC * 1000;
    return OXL_OK;
}

OXL_EXPORT int OXL2_New_QueryPMLogData_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, OxlPMLogData* log) {
    const Gpu* g = nullptr;
    if (int r = ResolveVersion(context, adapterIndex, 8, &g)) return r;
    if (!log) return OXL_ERR_NULL_POINTER;
    const Figures f = Read(*g);
    std::memset(log->sensors, 0, sizeof log->sensors);
    auto set = [log](int sensor, int value) {
        log->sensors[sensor][0] = 1;
        log->sensors[sensor][1] = value;
    };
    set(OXL_SENSOR_ENGINE_CLOCK, f.engineMHz);
    set(OXL_SENSOR_MEMORY_CLOCK, f.memoryMHz);
    set(OXL_SENSOR_TEMPERATURE, f.temperatureC);
    set(OXL_SENSOR_FAN_RPM, f.fanRpm);
    set(OXL_SENSOR_POWER, static_cast<int>(f.powerW));
    set(OXL_SENSOR_ACTIVITY, f.activity);
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_MemoryInfo2_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, OxlMemoryInfo2* info) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!info) return OXL_ERR_NULL_POINTER;
    std::memset(info, 0, sizeof *info);
    info->memorySize = static_cast<int64_t>(g->memoryMiB) * 1024 * 1024;
    std::snprintf(info->memoryType, sizeof info->memoryType, "GDDR6");
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_VRAMUsage_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int* usedMiB) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!usedMiB) return OXL_ERR_NULL_POINTER;
    *usedMiB = g->vramUsedMiB >= 0 ? g->vramUsedMiB : g->memoryMiB / 8;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_FrameMetrics_Caps(OXL_CONTEXT_HANDLE context, int adapterIndex, int* caps) {
    const Gpu* g = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g)) return r;
    if (!caps) return OXL_ERR_NULL_POINTER;
    *caps = 1;
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_FrameMetrics_Start(OXL_CONTEXT_HANDLE context, int adapterIndex, int source) {
    const Gpu* g = nullptr;
    Context* c = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g, &c)) return r;
    if (source < 0) return OXL_ERR_INVALID_PARAM;
    c->frameMetrics.insert({adapterIndex, source});
    return OXL_OK;
}

OXL_EXPORT int OXL2_Adapter_FrameMetrics_Stop(OXL_CONTEXT_HANDLE context, int adapterIndex, int source) {
    const Gpu* g = nullptr;
    Context* c = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g, &c)) return r;
    c->frameMetrics.erase({adapterIndex, source});
    return OXL_OK;
}

// Frames per second on a source whose metrics run; refused otherwise.
OXL_EXPORT int OXL2_Adapter_FrameMetrics_Get(OXL_CONTEXT_HANDLE context, int adapterIndex, int source, float* fps) {
    const Gpu* g = nullptr;
    Context* c = nullptr;
    if (int r = oxl::ResolveAdapter(context, adapterIndex, &g, &c)) return r;
    if (!fps) return OXL_ERR_NULL_POINTER;
    if (!c->frameMetrics.count({adapterIndex, source})) return OXL_ERR;
    *fps = static_cast<float>(g->fps);
    return OXL_OK;
}
