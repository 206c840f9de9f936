#pragma once
// The application's one source of live performance figures: per GPU the
// frame rate of a video source, fan, power, temperature, clocks with the GPU
// activity and video memory; for the system the processor usage and the
// physical memory. It hides which generation of the tuning interface a GPU
// offers, probes once what each GPU can report, and asks the display
// library at most once per refresh interval per figure and GPU. A figure
// that cannot be read is -1.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "RecursiveLock.h"

namespace Core {

class PerfMonUtility {
public:
    // A display of the current topology: its GPU's bdf and its video source.
    struct DisplaySource {
        int bdf;
        int videoSourceId;
    };
    struct Sources {
        // The display topology; none while the display services are absent.
        std::function<std::vector<DisplaySource>()> topology;
        // A GPU's adapter index, -1 when unknown (the system services by default).
        std::function<int(int bdf)> adapterIndex;
        // Milliseconds since the epoch.
        std::function<int64_t()> now;
    };

    PerfMonUtility();
    explicit PerfMonUtility(Sources sources);
    ~PerfMonUtility();
    PerfMonUtility(const PerfMonUtility&) = delete;
    PerfMonUtility& operator=(const PerfMonUtility&) = delete;

    bool CheckFrameMetricsSupport(int bdf, int sourceId);
    bool CheckFanSpeedSupport(int bdf);
    bool CheckPowerSupport(int bdf);
    bool CheckTemperatureSupport(int bdf);
    bool CheckUtilizationSupport(int bdf);
    bool CheckVramSupport(int bdf);
    int FindFrameMetricsSource(int bdf);
    bool GetFrameRate(int bdf, int sourceId, float* fps);
    bool GetGpuFanSpeed(int bdf, int* percent, int* rpm);
    bool GetGpuPower(int bdf, float* watts);
    bool GetGpuTemperature(int bdf, float* celsius);
    bool GetGpuActivity(int bdf, int* engineClock, int* memoryClock, int* activity);
    bool GetVramUsage(int bdf, int* usedMiB, int* totalMiB);
    bool GetCpuUsage(double* percent);
    bool GetSystemMemory(int* availableKB, int* totalKB);

    // The tuning interface version found for a GPU: -1 not yet detected, 0
    // none usable, 5, 6, 7, or 8 (sensor snapshot).
    int TuningApiVersion(int bdf);

private:
    template <typename T> struct Figure {
        T value{};
        bool flag = true;
    };
    struct GpuMetrics {
        Figure<int32_t> engineClock, memoryClock, utilisationCaps, activity, fanCaps, fanPercent, fanRpm, powerSupport;
        Figure<float> power;
        Figure<int32_t> vramUsed, vramSize, vramSupport;
        Figure<float> frameRate;
        Figure<int32_t> frameMetricsCaps, frameMetricsStarted;
        int32_t videoSourceId = -1;
        Figure<int32_t> temperatureSupport;
        Figure<float> temperature;
        int32_t tuningVersion = -1;
        unsigned char v7Caps[208] = {};
        std::unordered_map<int32_t, int64_t> sampleTimes;
    };
    using Sensors = std::vector<std::pair<int32_t, int32_t>>;

    GpuMetrics& Record(int bdf);
    int Adapter(int bdf);
    int64_t Now();
    bool Stale(GpuMetrics& m, int metric);
    void DetectTuningApiVersion(int bdf);
    void ReadSensorSnapshot(int bdf);
    void StopFrameMetrics(int bdf, int sourceId);
    void StopIdleFrameMetrics(int bdf, int keepSourceId);
    int FindStartedFrameMetricsSource(int bdf);
    bool ReadFrameRate(int bdf, int sourceId, float* fps);
    int VramSizeMiB(int bdf);
    void Reset();
    void StopAll();
    int32_t V7Flags(const GpuMetrics& m) const;
    int32_t V7FanMax(const GpuMetrics& m) const;

    Sources sources_;
    RecursiveLock lock_;
    int64_t refreshIntervalMs_ = 1000;
    std::unordered_map<int32_t, int32_t> frameMetricsSources_;
    std::unordered_map<int32_t, GpuMetrics> gpus_;
    std::unordered_map<int32_t, int64_t> systemSampleTimes_;
    std::unordered_map<int32_t, Sensors> sensorSnapshots_;
    HANDLE query_ = nullptr;
    HANDLE counter_ = nullptr;
    Figure<double> cpuUsage_;
    Figure<int32_t> availableMemory_, totalMemory_;
    SYSTEM_INFO systemInfo_{};
};

} // namespace Core
