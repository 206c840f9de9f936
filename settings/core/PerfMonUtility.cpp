/*
 * Reads the load, clocks, temperature, power, fan, video memory and frame rate of a GPU, and the
 * CPU load and memory of the system, through display library entries, PDH and Win32. Each bdf has
 * a cached record in gpus_, refreshed once its sample is older than refreshIntervalMs_. The Check
 * methods probe what a GPU supports; those for fan, power, temperature and load also detect the
 * tuning version and fill the caps on which the matching readers depend, so they have to run
 * first. The readers hand out -1 for a figure they lack. Helpers that take no lock run under their
 * caller's hold of lock_.
 */
#include "PerfMonUtility.h"

#include <chrono>
#include <cstring>

#include "ComponentId.h"
#include "DisplayLibrary.h"
#include "Logger.h"
#include "ServiceLocator.h"
#include "SystemServices.h"
#include "oxl/oxl.h"
#include "win32/pdh.h"

namespace Core {

namespace {

constexpr int kComponent = prefmonitor_runtime_component;
// Metric ids of the sample times.
enum : int { kFrameRate = 1, kClocks = 2, kPower = 3, kFan = 4, kVram = 5, kTemperature = 6, kSnapshot = 7 };
// Keys of systemSampleTimes_, a separate table from the sample times of a GPU, so 1 and 2 may
// repeat here without a clash.
enum : int { kSystemMemory = 1, kSystemCpu = 2 };

// Fn has to match the real signature of the entry. The result is tested for null before it is
// called, so an absent entry is handled like a failed call.
template <typename Fn> Fn Entry(OxlEntry which) { return DisplayLibrary::Get<Fn>(which); }

using CapsFn = int (*)(void*, int, int*, int*, int*);
using PmLogFn = int (*)(void*, int, OxlPMLogData*);
using V7CapsFn = int (*)(void*, int, OxlClockvaneNCapabilities*);
using V5ParamsFn = int (*)(void*, int, OxlClockvane5Parameters*);
using V5ActivityFn = int (*)(void*, int, OxlClockvane5Activity*);
using V5TemperatureFn = int (*)(void*, int, int, OxlClockvane5Temperature*);
using V5FanInfoFn = int (*)(void*, int, int, OxlClockvane5FanSpeedInfo*);
using V5FanFn = int (*)(void*, int, int, OxlClockvane5FanSpeed*);
using V6CapsFn = int (*)(void*, int, OxlClockvane6Capabilities*);
using V6StatusFn = int (*)(void*, int, OxlClockvane6Status*);
using V6ThermalFn = int (*)(void*, int, OxlClockvane6ThermalCaps*);
using IntOutFn = int (*)(void*, int, int*);
using V6FanFn = int (*)(void*, int, OxlClockvane6FanSpeed*);
using PowerFn = int (*)(void*, int, int, int*);
using V7StatusFn = int (*)(void*, int, OxlClockvaneNStatus*);
using V7FanFn = int (*)(void*, int, OxlClockvaneNFanControl*);
using V7TemperatureFn = int (*)(void*, int, int, int*);
using MemoryInfoFn = int (*)(void*, int, OxlMemoryInfo2*);
using SourceFn = int (*)(void*, int, int);
using FrameRateFn = int (*)(void*, int, int, float*);

void* Context() { return DisplayLibrary::GetContext(); }

// A set flag means that there is no valid figure. The old value stays in place, so a reader must
// test the flag before it uses the value.
template <typename T> void Invalidate(T& figure) { figure.flag = true; }
// Clears the flag together with the write, so a stored 0 or -1 still counts as a valid figure.
template <typename T, typename V> void Store(T& figure, V value) {
    figure.value = value;
    figure.flag = false;
}

} // namespace

// With empty Sources the system clock and the SystemServices lookup are used. There is no topology
// then, so FindFrameMetricsSource can only report a source that is already running.
PerfMonUtility::PerfMonUtility() : PerfMonUtility(Sources{}) {}

// The lock has to be initialised before Reset, which takes it. Reset also opens the PDH query, so
// a new object is ready for GetCpuUsage.
PerfMonUtility::PerfMonUtility(Sources sources) : sources_(std::move(sources)) {
    lock_.Initialize();
    Reset();
}

PerfMonUtility::~PerfMonUtility() {
    {
        // The inner block ends the guard before lock_.Close(), so the lock is not closed while it
        // is still held.
        ScopedLock guard(&lock_);
        StopAll();
        // Closing the query also releases the counter that was added to it, so counter_ needs no
        // call of its own.
        if (query_) PdhCloseQuery(query_);
    }
    lock_.Close();
}

// Milliseconds since the epoch, or the injected clock. A sample time of 0 stands for "not sampled
// yet", which works as long as the clock's values exceed the refresh interval; an injected clock
// that starts at 0 would delay the first read.
int64_t PerfMonUtility::Now() {
    if (sources_.now) return sources_.now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Turns a bdf into the adapter index that the library calls take. The injected lookup goes first;
// without it and without the service the index is -1.
int PerfMonUtility::Adapter(int bdf) {
    if (sources_.adapterIndex) return sources_.adapterIndex(bdf);
    SystemServices* system = ServiceLocator::Get<SystemServices>();
    return system ? system->GetGPUAdapterIndex(bdf) : -1;
}

// Creates the record on first use, so an unknown bdf gets a fresh record instead of an error.
PerfMonUtility::GpuMetrics& PerfMonUtility::Record(int bdf) { return gpus_[bdf]; }

// The comparison is strict: with an interval of 1000, a sample taken at 5000 still serves at 6000
// and is stale at 6001. A metric without an entry reads as 0 and so counts as old.
bool PerfMonUtility::Stale(GpuMetrics& m, int metric) { return Now() - m.sampleTimes[metric] > refreshIntervalMs_; }

// Reads the flags out of the raw capability bytes that DetectTuningApiVersion saved. memcpy avoids
// reading an int through a pointer of unsuitable alignment or type. The result means something
// only after a version 7 detection whose capability call succeeded.
int32_t PerfMonUtility::V7Flags(const GpuMetrics& m) const {
    int32_t flags = 0;
    std::memcpy(&flags, m.v7Caps + 4, sizeof flags);
    return flags;
}

// Taken from the same saved bytes as V7Flags and under the same condition. CheckFanSpeedSupport
// accepts the fan only if this is above 0.
int32_t PerfMonUtility::V7FanMax(const GpuMetrics& m) const {
    int32_t max = 0;
    std::memcpy(&max, m.v7Caps + 136, sizeof max);
    return max;
}

void PerfMonUtility::StopAll() {
    for (auto& [bdf, m] : gpus_) {
        // Only metrics that CheckFrameMetricsSupport started are stopped, with the source id it
        // remembered. StopFrameMetrics changes frameMetricsSources_ and not gpus_, so the loop
        // over gpus_ stays valid.
        if (!m.frameMetricsStarted.flag && m.frameMetricsStarted.value == 1) StopFrameMetrics(bdf, m.videoSourceId);
        m.sampleTimes.clear();
    }
}

// Forgets the cached figures, the support answers and the detected versions, so the next Check
// calls probe the hardware again. The constructor uses it for the first set-up too.
void PerfMonUtility::Reset() {
    ScopedLock guard(&lock_);
    refreshIntervalMs_ = 1000;
    for (int id : {0, static_cast<int>(kSystemMemory), static_cast<int>(kSystemCpu)}) systemSampleTimes_[id] = 0;
    // Has to come before gpus_.clear(), because the records say which frame metrics are running
    // and on which source.
    StopAll();
    gpus_.clear();
    frameMetricsSources_.clear();
    sensorSnapshots_.clear();
    if (query_) PdhCloseQuery(query_);
    // Both handles are cleared before the reopening, so after a failure GetCpuUsage finds a null
    // handle and not one that belonged to the closed query.
    query_ = counter_ = nullptr;
    if (PdhOpenQueryW(nullptr, 0, &query_) == ERROR_SUCCESS) {
        // The English name finds the counter whatever the display language of Windows is. This
        // load is computed between two samples, so a first one is collected here and the first
        // GetCpuUsage supplies the second.
        if (PdhAddEnglishCounterW(query_, u"\\Processor(_Total)\\% Processor Time", 0, &counter_) == ERROR_SUCCESS)
            PdhCollectQueryData(query_);
    } else {
        query_ = nullptr;
    }
    GetSystemInfo(&systemInfo_);
}

// Returns the stored version without detecting it: -1 means not detected yet, 0 means no usable
// interface. Run one of the detecting Check methods first.
int PerfMonUtility::TuningApiVersion(int bdf) {
    ScopedLock guard(&lock_);
    return Record(bdf).tuningVersion;
}

// Settles which family of library calls serves this GPU. The result is 0 for none, the version the
// library reports, or 8 for the sensor log. Since 0 differs from -1, a failed detection is not
// repeated until Reset.
void PerfMonUtility::DetectTuningApiVersion(int bdf) {
    GpuMetrics& m = Record(bdf);
    const int adapter = Adapter(bdf);
    m.tuningVersion = 0;
    int supported = 0, enabled = 0, version = 0;
    auto caps = Entry<CapsFn>(OxlEntry::Clockvane_Caps);
    const int result = caps ? caps(Context(), adapter, &supported, &enabled, &version) : -1;
    Logger::LogDebug(kComponent, L"PerfMon Utility: Clockvane version %d found on bdf: %d", version, bdf);
    // The sensor log is tried when the caps call fails without naming a version, or when it names
    // 8. A failed call that still reports 7, for example, goes on as version 7.
    if ((result != 0 && version == 0) || version == 8) {
        auto pmLog = Entry<PmLogFn>(OxlEntry::New_QueryPMLogData_Get);
        OxlPMLogData log{};
        if (pmLog && pmLog(Context(), adapter, &log) == 0) {
            m.tuningVersion = 8;
            // The snapshot is kept so that the Check methods can answer from it without another
            // call. The sample time is not set here, so the first reader still fetches new values.
            Sensors& sensors = sensorSnapshots_[bdf];
            sensors.assign(256, {0, 0});
            // In each pair, first is the support mark that the Check methods compare with 1, and
            // second is the reading that ReadSensorSnapshot hands out.
            for (int k = 0; k < 256; ++k) sensors[k] = {log.sensors[k][0], log.sensors[k][1]};
        }
        // If the sensor log could not be read either, the version stays at the 0 set above.
        return;
    }
    m.tuningVersion = version;
    if (version == 7) {
        auto v7 = Entry<V7CapsFn>(OxlEntry::ClockvaneN_CapabilitiesX2_Get);
        OxlClockvaneNCapabilities record{};
        if (v7 && v7(Context(), adapter, &record) == 0) {
            // Keeps the capability record as raw bytes, from which V7Flags and V7FanMax later pick
            // their fields.
            std::memcpy(m.v7Caps, &record, sizeof m.v7Caps);
            // A set top bit turns the version into 0, so the tuning readers treat the GPU as
            // having no interface: flags of 0x80000001 give 0, flags of 0x00000001 keep 7. The
            // cast makes this a test on unsigned bits.
            if (static_cast<uint32_t>(V7Flags(m)) & 0x80000000u) m.tuningVersion = 0;
        }
    }
}

// Serves the version 8 readers: one library call refreshes six figures together. fanPercent is not
// among them, so version 8 supplies the fan speed in rpm only.
void PerfMonUtility::ReadSensorSnapshot(int bdf) {
    GpuMetrics& m = Record(bdf);
    auto pmLog = Entry<PmLogFn>(OxlEntry::New_QueryPMLogData_Get);
    OxlPMLogData log{};
    Sensors& sensors = sensorSnapshots_[bdf];
    // Guarantees 256 entries, so the sensor indexes below stay in range even if no snapshot was
    // taken before. After a failed call the earlier readings, or these zeros, are stored.
    if (sensors.size() != 256) sensors.assign(256, {0, 0});
    if (pmLog && pmLog(Context(), Adapter(bdf), &log) == 0)
        for (int k = 0; k < 256; ++k) sensors[k] = {log.sensors[k][0], log.sensors[k][1]};
    Store(m.engineClock, sensors[OXL_SENSOR_ENGINE_CLOCK].second);
    Store(m.memoryClock, sensors[OXL_SENSOR_MEMORY_CLOCK].second);
    Store(m.activity, sensors[OXL_SENSOR_ACTIVITY].second);
    Store(m.temperature, static_cast<float>(sensors[OXL_SENSOR_TEMPERATURE].second));
    Store(m.power, static_cast<float>(sensors[OXL_SENSOR_POWER].second));
    Store(m.fanRpm, sensors[OXL_SENSOR_FAN_RPM].second);
    // One stamp covers the whole snapshot. If the power reader refreshes it at 5000, the
    // temperature, fan and clock readers use the same values until 6000 instead of calling again.
    m.sampleTimes[kSnapshot] = Now();
}

// Returns true if at least one of the two figures is valid; the other then comes out as -1. Either
// pointer may be null. With version 0 it returns before the outputs are written, while an
// undetected version writes -1 to both.
bool PerfMonUtility::GetGpuFanSpeed(int bdf, int* percent, int* rpm) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (m.tuningVersion == 0) return false;
    if (Stale(m, m.tuningVersion == 8 ? kSnapshot : kFan)) {
        Invalidate(m.fanPercent);
        Invalidate(m.fanRpm);
        const int adapter = Adapter(bdf);
        switch (m.tuningVersion) {
        case 5: {
            auto fan = Entry<V5FanFn>(OxlEntry::Clockvane5_FanSpeed_Get);
            // Version 5 reports one unit per call, so rpm and percent are asked for separately,
            // each only if its bit is set in fanCaps. One may fail without losing the other.
            // CheckFanSpeedSupport has to have filled fanCaps before.
            for (int type : {OXL_FAN_SPEED_RPM, OXL_FAN_SPEED_PERCENT}) {
                if (!(m.fanCaps.value & type) || !fan) continue;
                OxlClockvane5FanSpeed value{static_cast<int32_t>(sizeof value), type, 0, 0};
                if (fan(Context(), adapter, 0, &value) != 0) continue;
                Store(type == OXL_FAN_SPEED_RPM ? m.fanRpm : m.fanPercent, value.speed);
                m.sampleTimes[kFan] = Now();
            }
            break;
        }
        case 6: {
            auto fan = Entry<V6FanFn>(OxlEntry::Clockvane6_FanSpeed_Get);
            OxlClockvane6FanSpeed value{};
            if (fan && fan(Context(), adapter, &value) == 0) {
                // One call returns both units here, and the caps bits decide which of them are
                // taken. A unit that is not marked readable stays invalid and is reported as -1.
                if (m.fanCaps.value & OXL_CV6_FAN_PERCENT_READABLE) Store(m.fanPercent, value.fanSpeedPercent);
                if (m.fanCaps.value & OXL_CV6_FAN_RPM_READABLE) Store(m.fanRpm, value.fanSpeedRPM);
                m.sampleTimes[kFan] = Now();
            }
            break;
        }
        case 7: {
            auto fan = Entry<V7FanFn>(OxlEntry::ClockvaneN_FanControl_Get);
            OxlClockvaneNFanControl value{};
            if (fan && fan(Context(), adapter, &value) == 0) {
                // The percentage is the current speed against the target speed, not against the
                // fan's maximum, and drops its fraction. 1200 of 1600 gives 75, and a fan still
                // slowing down at 1500 with a target of 1200 gives 125.
                Store(m.fanRpm, value.currentFanSpeed);
                // A fan without a target reports no share of it.
                if (value.targetFanSpeed > 0)
                    Store(m.fanPercent, static_cast<int32_t>(static_cast<double>(value.currentFanSpeed) /
                                                             value.targetFanSpeed * 100.0));
                m.sampleTimes[kFan] = Now();
            }
            break;
        }
        case 8: ReadSensorSnapshot(bdf); break;
        default: break;
        }
    }
    if (percent) *percent = m.fanPercent.flag ? -1 : m.fanPercent.value;
    if (rpm) *rpm = m.fanRpm.flag ? -1 : m.fanRpm.value;
    return !m.fanPercent.flag || !m.fanRpm.flag;
}

// There is no early return for version 0 here: the power is simply left invalid, so the caller
// gets -1 and false.
bool PerfMonUtility::GetGpuPower(int bdf, float* watts) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (Stale(m, m.tuningVersion == 8 ? kSnapshot : kPower)) {
        Invalidate(m.power);
        if (m.tuningVersion >= 5 && m.tuningVersion <= 7) {
            auto power = Entry<PowerFn>(OxlEntry::Clockvane6_CurrentPower_Get);
            int raw = 0;
            if (power && power(Context(), Adapter(bdf), 0, &raw) == 0) {
                // The raw figure is fixed point, with whole watts above the low 8 bits and 256ths
                // of a watt in them. 0x2D80 is 45 + 128/256, which gives 45.5.
                Store(m.power, static_cast<float>((raw & 0xFF) / 256.0 + (raw >> 8)));
                m.sampleTimes[kPower] = Now();
            }
        } else if (m.tuningVersion == 8) {
            ReadSensorSnapshot(bdf);
        }
    }
    if (watts) *watts = m.power.flag ? -1.0f : m.power.value;
    return !m.power.flag;
}

// Versions 5 to 7 each have their own call but share the conversion below. Version 0 returns false
// with the output untouched.
bool PerfMonUtility::GetGpuTemperature(int bdf, float* celsius) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (m.tuningVersion == 0) return false;
    if (Stale(m, m.tuningVersion == 8 ? kSnapshot : kTemperature)) {
        Invalidate(m.temperature);
        const int adapter = Adapter(bdf);
        int millidegrees = 0;
        bool read = false;
        if (m.tuningVersion == 5) {
            auto get = Entry<V5TemperatureFn>(OxlEntry::Clockvane5_Temperature_Get);
            OxlClockvane5Temperature record{static_cast<int32_t>(sizeof record), 0};
            read = get && get(Context(), adapter, 0, &record) == 0;
            millidegrees = record.temperature;
        } else if (m.tuningVersion == 6) {
            auto get = Entry<IntOutFn>(OxlEntry::Clockvane6_Temperature_Get);
            read = get && get(Context(), adapter, &millidegrees) == 0;
        } else if (m.tuningVersion == 7) {
            auto get = Entry<V7TemperatureFn>(OxlEntry::ClockvaneN_Temperature_Get);
            read = get && get(Context(), adapter, 1, &millidegrees) == 0;
        } else if (m.tuningVersion == 8) {
            ReadSensorSnapshot(bdf);
        }
        // For version 8 read stays false on purpose: ReadSensorSnapshot has already stored the
        // temperature and its own stamp, and that figure must not go through the division by 1000.
        if (read) {
            // The integer division drops the fraction before the conversion to float, so 64750 is
            // stored as 64.
            Store(m.temperature, static_cast<float>(millidegrees / 1000));
            m.sampleTimes[kTemperature] = Now();
        }
    }
    if (celsius) *celsius = m.temperature.flag ? -1.0f : static_cast<float>(static_cast<int>(m.temperature.value));
    return !m.temperature.flag;
}

// Returns true if any of the three figures is valid. For versions 5 to 7 they come from one call
// and are stored together, so a failed call makes all three -1 and leaves the stamp alone, and the
// next call tries again.
bool PerfMonUtility::GetGpuActivity(int bdf, int* engineClock, int* memoryClock, int* activity) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (m.tuningVersion == 0) return false;
    if (Stale(m, m.tuningVersion == 8 ? kSnapshot : kClocks)) {
        // Saved as the fallback for busy: on versions 5 and 6 the load in the record is used only
        // if utilisationCaps allows it, and otherwise this earlier value is stored again.
        // CheckUtilizationSupport fills those caps.
        const int32_t previousActivity = m.activity.value;
        Invalidate(m.engineClock);
        Invalidate(m.memoryClock);
        Invalidate(m.activity);
        const int adapter = Adapter(bdf);
        bool read = false;
        int32_t engine = 0, memory = 0, busy = previousActivity;
        if (m.tuningVersion == 5) {
            auto get = Entry<V5ActivityFn>(OxlEntry::Clockvane5_CurrentActivity_Get);
            OxlClockvane5Activity record{};
            record.size = sizeof record;
            read = get && get(Context(), adapter, &record) == 0;
            // Versions 5 to 7 report clocks a hundred times finer than they are handed out: 145050
            // becomes 1450. The version 8 sensor values are stored without this division.
            engine = record.engineClock / 100;
            memory = record.memoryClock / 100;
            if (m.utilisationCaps.value != 0) busy = record.activityPercent;
        } else if (m.tuningVersion == 6) {
            auto get = Entry<V6StatusFn>(OxlEntry::Clockvane6_CurrentStatus_Get);
            OxlClockvane6Status record{};
            read = get && get(Context(), adapter, &record) == 0;
            engine = record.engineClock / 100;
            memory = record.memoryClock / 100;
            if (m.utilisationCaps.value & OXL_CV6_ACTIVITY_READABLE) busy = record.activityPercent;
        } else if (m.tuningVersion == 7) {
            auto get = Entry<V7StatusFn>(OxlEntry::ClockvaneN_PerformanceStatus_Get);
            OxlClockvaneNStatus record{};
            read = get && get(Context(), adapter, &record) == 0;
            // The version 7 record is a plain array: entries 0 and 1 are the engine and memory
            // clocks, and entry 6 is the load, which is taken without a look at utilisationCaps.
            engine = record.fields[0] / 100;
            memory = record.fields[1] / 100;
            busy = record.fields[6];
        } else if (m.tuningVersion == 8) {
            ReadSensorSnapshot(bdf);
        }
        if (read) {
            Store(m.engineClock, engine);
            Store(m.memoryClock, memory);
            Store(m.activity, busy);
            m.sampleTimes[kClocks] = Now();
        }
    }
    if (engineClock) *engineClock = m.engineClock.flag ? -1 : m.engineClock.value;
    if (memoryClock) *memoryClock = m.memoryClock.flag ? -1 : m.memoryClock.value;
    if (activity) *activity = m.activity.flag ? -1 : m.activity.value;
    return !m.engineClock.flag || !m.memoryClock.flag || !m.activity.flag;
}

// The memory size in MiB; -1 when the library cannot tell, so that no size
// is made up from a record it did not fill.
int PerfMonUtility::VramSizeMiB(int bdf) {
    auto info = Entry<MemoryInfoFn>(OxlEntry::Adapter_MemoryInfo2_Get);
    OxlMemoryInfo2 record{};
    if (!info || info(Context(), Adapter(bdf), &record) != 0) return -1;
    // From bytes to MiB: 8589934592 becomes 8192.
    return static_cast<int>(record.memorySize / 1024 / 1024);
}

// Does not depend on the tuning version, so no detection is needed before it. The usage call
// decides the sample: if it fails, both figures are -1 and the next call retries; if only the size
// is missing, the usage is still returned with a total of -1.
bool PerfMonUtility::GetVramUsage(int bdf, int* usedMiB, int* totalMiB) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (Stale(m, kVram)) {
        Invalidate(m.vramUsed);
        Invalidate(m.vramSize);
        const int size = VramSizeMiB(bdf);
        auto usage = Entry<IntOutFn>(OxlEntry::Adapter_VRAMUsage_Get);
        int used = 0;
        if (usage && usage(Context(), Adapter(bdf), &used) == 0) {
            Store(m.vramUsed, used);
            if (size >= 0) Store(m.vramSize, size);
            m.sampleTimes[kVram] = Now();
        }
    }
    if (usedMiB) *usedMiB = m.vramUsed.flag ? -1 : m.vramUsed.value;
    if (totalMiB) *totalMiB = m.vramSize.flag ? -1 : m.vramSize.value;
    return !m.vramUsed.flag || !m.vramSize.flag;
}

// Reads straight from the library, past the cache. The searches for idle and running sources need
// this, because the cached rate is kept per GPU and not per source.
bool PerfMonUtility::ReadFrameRate(int bdf, int sourceId, float* fps) {
    auto get = Entry<FrameRateFn>(OxlEntry::Adapter_FrameMetrics_Get);
    return get && get(Context(), Adapter(bdf), sourceId, fps) == 0;
}

bool PerfMonUtility::GetFrameRate(int bdf, int sourceId, float* fps) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (Stale(m, kFrameRate)) {
        float value = 0;
        if (!ReadFrameRate(bdf, sourceId, &value)) {
            Invalidate(m.frameRate);
        } else {
            if (value > 9999.0f) value = 9999.0f;
            // Written as a negated test so that NaN is caught along with zero and negative rates.
            // The -1 is stored as a valid figure, so the method returns true with -1 when nothing
            // is being drawn, and false with -1 when the read failed.
            if (!(value > 0.0f)) value = -1.0f;
            Store(m.frameRate, value);
            m.sampleTimes[kFrameRate] = Now();
        }
    }
    if (fps) *fps = m.frameRate.flag ? -1.0f : m.frameRate.value;
    return !m.frameRate.flag;
}

// The load is the average since the previous collection, so the refresh interval also sets the
// span it covers. The fraction is cut off on the way out: 37.9 is returned as 37.
bool PerfMonUtility::GetCpuUsage(double* percent) {
    ScopedLock guard(&lock_);
    if (Now() - systemSampleTimes_[kSystemCpu] > refreshIntervalMs_) {
        PDH_FMT_COUNTERVALUE value{};
        // The new sample has to be collected before the value is formatted. If either step fails,
        // the figure is invalidated without a new stamp, so the next call tries again.
        if (query_ && counter_ && PdhCollectQueryData(query_) == ERROR_SUCCESS &&
            PdhGetFormattedCounterValue(counter_, PDH_FMT_DOUBLE, nullptr, &value) == ERROR_SUCCESS) {
            Store(cpuUsage_, value.doubleValue);
            systemSampleTimes_[kSystemCpu] = Now();
        } else {
            Invalidate(cpuUsage_);
        }
    }
    if (percent) *percent = cpuUsage_.flag ? -1.0 : static_cast<double>(static_cast<int64_t>(cpuUsage_.value));
    return !cpuUsage_.flag;
}

bool PerfMonUtility::GetSystemMemory(int* availableKB, int* totalKB) {
    ScopedLock guard(&lock_);
    if (Now() - systemSampleTimes_[kSystemMemory] > refreshIntervalMs_) {
        MEMORYSTATUSEX status{};
        // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
        status.dwLength = sizeof status;
        const bool read = GlobalMemoryStatusEx(&status) != FALSE;
        const int64_t available = read ? static_cast<int64_t>(status.ullAvailPhys / 1024) : 0;
        const int64_t total = read ? static_cast<int64_t>(status.ullTotalPhys / 1024) : 0;
        if (available > 0 && total > 0) {
            // The sizes in KB are capped to fit the int outputs: 4 TiB is 4294967296 KB and is
            // reported as 2147483647.
            Store(availableMemory_, static_cast<int32_t>(std::min<int64_t>(available, INT32_MAX)));
            Store(totalMemory_, static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
        } else {
            Invalidate(availableMemory_);
            Invalidate(totalMemory_);
        }
        // Stamped after a failure too, unlike the CPU load, so a failed read keeps reporting -1
        // until the interval has passed.
        systemSampleTimes_[kSystemMemory] = Now();
    }
    if (availableKB) *availableKB = availableMemory_.flag ? -1 : availableMemory_.value;
    if (totalKB) *totalKB = totalMemory_.flag ? -1 : totalMemory_.value;
    return !availableMemory_.flag || !totalMemory_.flag;
}

// Apart from answering, it stores in fanCaps the bits by which GetGpuFanSpeed picks its units for
// versions 5 and 6. For version 8 the answer is taken from the stored snapshot on each call.
bool PerfMonUtility::CheckFanSpeedSupport(int bdf) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (m.tuningVersion == -1) DetectTuningApiVersion(bdf);
    if (m.tuningVersion == 8) {
        const Sensors& s = sensorSnapshots_[bdf];
        Store(m.fanCaps, s.size() == 256 ? s[OXL_SENSOR_FAN_RPM].first : 0);
        return m.fanCaps.value == 1;
    }
    // A positive answer is kept until Reset. A failed probe leaves the flag set, so the next call
    // probes again.
    if (!m.fanCaps.flag) return true;
    const int adapter = Adapter(bdf);
    if (m.tuningVersion == 5) {
        auto info = Entry<V5FanInfoFn>(OxlEntry::Clockvane5_FanSpeedInfo_Get);
        OxlClockvane5FanSpeedInfo record{};
        if (info && info(Context(), adapter, 0, &record) == 0) {
            Logger::LogDebug(kComponent,
                             L"PerfMon Utility: GPU Fan Speed Caps on bdf: %d - Clockvane 5 OXL Call Successful", bdf);
            // Flags of 0 name no readable unit, so they are not stored and the fan counts as
            // unsupported.
            if (record.flags != 0) Store(m.fanCaps, record.flags);
        } else {
            Logger::LogDebug(
                kComponent, L"PerfMon Utility: GPU Fan Speed Caps on bdf: %d - Clockvane 5 OXL Call Unsuccessful", bdf);
        }
    } else if (m.tuningVersion == 6) {
        auto thermal = Entry<V6ThermalFn>(OxlEntry::Clockvane6_ThermalController_Caps);
        OxlClockvane6ThermalCaps caps{};
        if (thermal && thermal(Context(), adapter, &caps) == 0) {
            auto fan = Entry<V6FanFn>(OxlEntry::Clockvane6_FanSpeed_Get);
            OxlClockvane6FanSpeed value{};
            // The caps alone are not enough for version 6: a trial read of the fan also has to
            // succeed before they are stored.
            if (fan && fan(Context(), adapter, &value) == 0) {
                Logger::LogDebug(kComponent,
                                 L"PerfMon Utility: GPU Fan Speed Caps on bdf: %d - Clockvane 6 OXL Call Successful",
                                 bdf);
                Store(m.fanCaps, caps.capabilities);
            } else {
                Logger::LogDebug(kComponent,
                                 L"PerfMon Utility: GPU Fan Speed Caps on bdf: %d - Clockvane 6 OXL Call unSuccessful",
                                 bdf);
            }
        }
    } else if (m.tuningVersion == 7) {
        // Uses the record saved at detection, so no library call is made here despite the wording
        // of the log lines.
        if (V7FanMax(m) > 0) Store(m.fanCaps, V7Flags(m));
        Logger::LogDebug(kComponent,
                         m.fanCaps.flag
                             ? L"PerfMon Utility: GPU Fan Speed Caps on bdf: %d - Clockvane 7 OXL Call unSuccessful"
                             : L"PerfMon Utility: GPU Fan Speed Caps on bdf: %d - Clockvane 7 OXL Call Successful",
                         bdf);
    }
    return !m.fanCaps.flag;
}

// The first answer, yes or no, is kept until Reset. Version 8 takes the support mark from the
// snapshot; otherwise one trial read decides, and its power value is dropped.
bool PerfMonUtility::CheckPowerSupport(int bdf) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (m.powerSupport.flag) {
        if (m.tuningVersion == -1) DetectTuningApiVersion(bdf);
        if (m.tuningVersion == 8) {
            const Sensors& s = sensorSnapshots_[bdf];
            Store(m.powerSupport, s.size() == 256 ? s[OXL_SENSOR_POWER].first : 0);
            Logger::LogDebug(kComponent, L"PerfMon Utility: GPU Power flag %d", m.powerSupport.value);
        } else {
            auto power = Entry<PowerFn>(OxlEntry::Clockvane6_CurrentPower_Get);
            int raw = 0;
            Store(m.powerSupport, power && power(Context(), Adapter(bdf), 0, &raw) == 0 ? 1 : 0);
            Logger::LogDebug(kComponent,
                             m.powerSupport.value == 1 && bdf != -1
                                 ? L"PerfMon Utility: GPU Power Caps on bdf: %d - OXL Call Successful"
                                 : L"PerfMon Utility: GPU Power Caps on bdf: %d - OXL Call Unsuccessful",
                             bdf);
        }
    }
    return m.powerSupport.value == 1;
}

bool PerfMonUtility::CheckTemperatureSupport(int bdf) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (m.tuningVersion == -1) DetectTuningApiVersion(bdf);
    if (m.temperatureSupport.flag) {
        const int adapter = Adapter(bdf);
        // called tells whether a library call decides the answer. It is cleared for version 8,
        // which reads the snapshot, and for a GPU without a known version, where nothing is stored
        // and the flag stays set.
        bool called = true, ok = false;
        if (m.tuningVersion == 5) {
            auto get = Entry<V5ParamsFn>(OxlEntry::Clockvane5_CVParameters_Get);
            OxlClockvane5Parameters record{};
            ok = get && get(Context(), adapter, &record) == 0;
        } else if (m.tuningVersion == 6) {
            auto get = Entry<V6CapsFn>(OxlEntry::Clockvane6_Capabilities_Get);
            OxlClockvane6Capabilities record{};
            ok = get && get(Context(), adapter, &record) == 0;
        } else if (m.tuningVersion == 7) {
            auto get = Entry<V7TemperatureFn>(OxlEntry::ClockvaneN_Temperature_Get);
            int value = 0;
            ok = get && get(Context(), adapter, 1, &value) == 0;
        } else if (m.tuningVersion == 8) {
            called = false;
            const Sensors& s = sensorSnapshots_[bdf];
            Store(m.temperatureSupport, s.size() == 256 ? s[OXL_SENSOR_TEMPERATURE].first : 0);
            Logger::LogDebug(kComponent, L"PerfMon Utility: GPU Temp flag %d", m.temperatureSupport.value);
        } else {
            called = false;
        }
        if (called) {
            // Both outcomes clear the flag, so the library is not asked again before Reset. Only 1
            // counts as support in the return below.
            Store(m.temperatureSupport, ok ? 1 : -1);
            Logger::LogDebug(kComponent,
                             L"PerfMon Utility: GPU Temperature Caps on bdf: %d - Clockvane %d OXL Call %ls.", bdf,
                             m.tuningVersion, ok ? L"Successful" : L"Unsuccessful");
        }
    }
    return m.temperatureSupport.value == 1;
}

// For versions 5 to 7 the result says that the caps are available, not that they are non-zero;
// GetGpuActivity tests the value itself. For version 8 the support mark has to be 1.
bool PerfMonUtility::CheckUtilizationSupport(int bdf) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (m.tuningVersion == -1) DetectTuningApiVersion(bdf);
    if (m.tuningVersion == 8) {
        const Sensors& s = sensorSnapshots_[bdf];
        Store(m.utilisationCaps, s.size() == 256 ? s[OXL_SENSOR_ACTIVITY].first : 0);
        return m.utilisationCaps.value == 1;
    }
    // Once GetGpuActivity has delivered a valid load, the stored caps are trusted as they are.
    // Until then each call discards them and probes again.
    if (!m.activity.flag) return !m.utilisationCaps.flag;
    Invalidate(m.utilisationCaps);
    const int adapter = Adapter(bdf);
    if (m.tuningVersion == 5) {
        auto get = Entry<V5ParamsFn>(OxlEntry::Clockvane5_CVParameters_Get);
        OxlClockvane5Parameters record{};
        record.size = sizeof record;
        const bool ok = get && get(Context(), adapter, &record) == 0;
        Logger::LogDebug(kComponent, L"PerfMon Utility: GPU Utilization Caps on bdf: %d - Clockvane 5 OXL Call %ls",
                         bdf, ok ? L"Successful" : L"Unsuccessful");
        if (ok) Store(m.utilisationCaps, record.activityReportingSupported);
    } else if (m.tuningVersion == 6) {
        auto get = Entry<V6CapsFn>(OxlEntry::Clockvane6_Capabilities_Get);
        OxlClockvane6Capabilities record{};
        const bool ok = get && get(Context(), adapter, &record) == 0;
        Logger::LogDebug(kComponent, L"PerfMon Utility: GPU Utilization Caps on bdf: %d - Clockvane 6 OXL Call %ls",
                         bdf, ok ? L"Successful" : L"Unsuccessful");
        if (ok) Store(m.utilisationCaps, record.capabilities);
    } else if (m.tuningVersion == 7) {
        m.utilisationCaps.flag = false;
        // The flags come from the record saved at detection. If they are 0 the earlier value
        // stays, but with the flag cleared version 7 still answers true.
        if (V7Flags(m) != 0) m.utilisationCaps.value = V7Flags(m);
        Logger::LogDebug(kComponent,
                         L"PerfMon Utility: GPU Utilization Caps on bdf: %d - Clockvane 7 OXL Call Successful", bdf);
    }
    return !m.utilisationCaps.flag;
}

bool PerfMonUtility::CheckVramSupport(int bdf) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    if (m.vramSupport.flag) {
        const int size = VramSizeMiB(bdf);
        auto usage = Entry<IntOutFn>(OxlEntry::Adapter_VRAMUsage_Get);
        int used = 0;
        if (size >= 0 && usage && usage(Context(), Adapter(bdf), &used) == 0) {
            // A plausibility test: 9000 MiB used on a card of 8192 MiB counts as no support even
            // though both calls succeeded. The answer is kept until Reset either way.
            if (used <= size) {
                Logger::LogDebug(
                    kComponent,
                    L"PerfMon Utility: GPU VRAM Caps on bdf: %d - OXL Call Successful and data seems correct.", bdf);
                Store(m.vramSupport, 1);
            } else {
                Logger::LogDebug(kComponent,
                                 L"PerfMon Utility: GPU VRAM Caps on bdf: %d - OXL Call Successful, but data is "
                                 L"incorrect. Count as a fail.",
                                 bdf);
                Store(m.vramSupport, 0);
            }
        } else {
            Logger::LogDebug(kComponent, L"PerfMon Utility: GPU VRAM Caps on bdf: %d - OXL Call Unsuccessful.", bdf);
            Store(m.vramSupport, 0);
        }
    }
    return m.vramSupport.value == 1;
}

void PerfMonUtility::StopFrameMetrics(int bdf, int sourceId) {
    auto stop = Entry<SourceFn>(OxlEntry::Adapter_FrameMetrics_Stop);
    // The source is marked as stopped only if the library confirms it. After a failed stop it
    // still counts as started, so later searches go on considering it.
    if (stop && stop(Context(), Adapter(bdf), sourceId) == 0) frameMetricsSources_[sourceId] = 0;
}

void PerfMonUtility::StopIdleFrameMetrics(int bdf, int keepSourceId) {
    std::vector<int> idle;
    for (const auto& [source, started] : frameMetricsSources_) {
        if (source == keepSourceId || started != 1) continue;
        float fps = 0;
        // Only a successful read without a positive rate proves a source idle; one whose read
        // fails is left running. The ids are gathered first because StopFrameMetrics writes to the
        // map being walked.
        if (ReadFrameRate(bdf, source, &fps) && !(fps > 0.0f)) idle.push_back(source);
    }
    for (int source : idle) StopFrameMetrics(bdf, source);
}

// Returns the first source marked as started that delivers a positive rate at this moment, or -1.
// A started source on which nothing is drawn is passed over.
int PerfMonUtility::FindStartedFrameMetricsSource(int bdf) {
    for (const auto& [source, started] : frameMetricsSources_) {
        float fps = 0;
        if (started == 1 && ReadFrameRate(bdf, source, &fps) && fps > 0.0f) return source;
    }
    return -1;
}

// More than a query: for a sourceId of 0 or above it also starts the frame metrics that
// GetFrameRate reads. A source that is already running is answered from the record, without a
// restart.
bool PerfMonUtility::CheckFrameMetricsSupport(int bdf, int sourceId) {
    ScopedLock guard(&lock_);
    GpuMetrics& m = Record(bdf);
    // Uses find rather than the index operator, so that asking about a source does not add an
    // entry for it.
    auto started = [&] {
        auto it = frameMetricsSources_.find(sourceId);
        return it != frameMetricsSources_.end() && it->second == 1;
    };
    if (m.frameMetricsCaps.flag || !started()) {
        // Stores "no" in advance, so a failed caps call leaves a definite answer. This also clears
        // the flag, which is why only the value is set further down.
        Store(m.frameMetricsCaps, 0);
        const int adapter = Adapter(bdf);
        auto caps = Entry<IntOutFn>(OxlEntry::Adapter_FrameMetrics_Caps);
        int value = 0;
        if (caps && caps(Context(), adapter, &value) == 0) {
            Logger::LogDebug(
                kComponent,
                L"PerfMon Utility: Frame Metrics Caps on bdf: %d on vidPnSourceId: %d - OXL Call Successful", bdf,
                sourceId);
            if (value == 1 && sourceId >= 0) {
                // Cleared before the attempt, so that after a failed start StopAll does not try to
                // stop metrics that are not running.
                Store(m.frameMetricsStarted, 0);
                StopIdleFrameMetrics(bdf, sourceId);
                auto stop = Entry<SourceFn>(OxlEntry::Adapter_FrameMetrics_Stop);
                auto start = Entry<SourceFn>(OxlEntry::Adapter_FrameMetrics_Start);
                // Ends a run that may still be active on this source before the new start. Its
                // result is ignored, as there may be nothing to stop.
                if (stop) stop(Context(), adapter, sourceId);
                if (start && start(Context(), adapter, sourceId) == 0) {
                    Logger::LogDebug(
                        kComponent,
                        L"PerfMon Utility: Frame Metrics Start on bdf: %d on vidPnSourceId: %d - OXL Call Successful",
                        bdf, sourceId);
                    Store(m.frameMetricsStarted, 1);
                    m.videoSourceId = sourceId;
                    // The cached rate may belong to another source. The sample time is left alone,
                    // so GetFrameRate can report -1 until the interval since its last successful
                    // read is over.
                    Invalidate(m.frameRate);
                    frameMetricsSources_[sourceId] = 1;
                } else {
                    Logger::LogDebug(
                        kComponent,
                        L"PerfMon Utility: Frame Metrics Start on bdf: %d vidPnSourceId: %d - OXL Call Unsuccessful",
                        bdf, sourceId);
                }
            }
            m.frameMetricsCaps.value = value;
        }
    }
    if (sourceId > 0) return m.frameMetricsCaps.value == 1 && started();
    return m.frameMetricsCaps.value == 1;
}

// Looks for the source on which something is being drawn: first among those already started, then
// by a short trial on each display of this GPU. The pauses happen with the lock held, up to 300 ms
// per display, so other calls on this object wait meanwhile.
int PerfMonUtility::FindFrameMetricsSource(int bdf) {
    ScopedLock guard(&lock_);
    Record(bdf);
    const int running = FindStartedFrameMetricsSource(bdf);
    if (running >= 0) return running;
    // Without a topology there is no list of displays to try, so only a running source could have
    // been found.
    if (!sources_.topology) return -1;
    const int adapter = Adapter(bdf);
    auto caps = Entry<IntOutFn>(OxlEntry::Adapter_FrameMetrics_Caps);
    auto stop = Entry<SourceFn>(OxlEntry::Adapter_FrameMetrics_Stop);
    auto start = Entry<SourceFn>(OxlEntry::Adapter_FrameMetrics_Start);
    for (const DisplaySource& display : sources_.topology()) {
        if (display.bdf != bdf || display.videoSourceId < 0) continue;
        int value = 0;
        if (!caps || caps(Context(), adapter, &value) != 0 || value == 0) continue;
        if (stop) stop(Context(), adapter, display.videoSourceId);
        Sleep(100);
        if (!start || start(Context(), adapter, display.videoSourceId) != 0) continue;
        // Gives the library time to measure a rate after the start; the read follows directly.
        Sleep(100);
        float fps = -1.0f;
        if (!ReadFrameRate(bdf, display.videoSourceId, &fps)) continue;
        // The trial is stopped even if it found a rate, so the returned source is not running. The
        // caller still has to start it, which CheckFrameMetricsSupport does.
        StopFrameMetrics(bdf, display.videoSourceId);
        Sleep(100);
        if (fps > 0.0f) return display.videoSourceId;
    }
    return -1;
}

} // namespace Core
