#pragma once
// The process-wide store of the pipeline's running measurements, counters 0
// to 17: written by capture, compositing, encoder, queue and muxer elements
// on their threads, read by the controller and the overlays. Every reader
// sees 0 until the first sample.
//
// Each id belongs to one kind (integer, long or real); an operation of
// another kind on it finds no window, changes nothing and answers 0.
#include <cstdint>
#include <map>
#include <memory>

#include "control/base/StatWindow.h"
#include "core/base/RecursiveLock.h"

class PipelineStatistics {
public:
    enum Counter : int32_t {
        kCaptureState = 0,
        kCaptureFrames = 1,
        kOverlayTime = 2,
        kNv12CaptureTime = 3,
        kCaptureBufferTime = 4,
        kEncodeTime = 5,
        kCaptureBuffers = 6,
        kOutputQueueFill = 7,
        kOutputQueueItems = 8,
        kOutputQueueBytes = 9,
        kRecordSeconds = 10,
        kEncodeWidth = 11,
        kEncodeHeight = 12,
        kEncodeFrameRate = 13,
        kEncodeBitrate = 14,
        kEncodeCodec = 15,
        kMuxerVideoTime = 16,
        kMuxerAudioTime = 17,
    };

    PipelineStatistics();

    void SetValue(int32_t id, int32_t value);
    int32_t GetValue(int32_t id);
    // Average of counter 9, the bytes through the output queue per sample.
    int32_t GetValue9();

    void AddSample(int32_t id, int64_t value);
    int64_t GetAverage(int32_t id);
    int64_t GetLastSample(int32_t id);

    void SetDouble(double value);
    double GetDouble();

    void Reset(int32_t id);
    void ResetAll();

private:
    // Integer sums are kept in 64 bits: a window of 120 byte counts of a
    // fast output passes 32 bits long before any one sample does.
    using IntWindow = StatWindow<int32_t, int64_t>;
    using LongWindow = StatWindow<int64_t, int64_t>;
    using RealWindow = StatWindow<double, double>;

    IntWindow* Int(int32_t id);
    LongWindow* Long(int32_t id);

    Core::RecursiveLock lock_;
    std::map<int32_t, std::unique_ptr<IntWindow>> ints_;
    std::map<int32_t, std::unique_ptr<LongWindow>> longs_;
    std::map<int32_t, std::unique_ptr<RealWindow>> reals_;
};
