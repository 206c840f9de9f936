#pragma once
// The audio format a converter or encoder is told through its "In_" or
// "Out_" properties, and the time keeping both share: output time stamps
// run on from the first input's, counted in samples, and are anchored again
// when the input jumps by more than a tenth of a second.
#include <cstdint>

#include "objects/PropertyStore.h"

namespace mediart {

struct AudioFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t sampleFormat = 0;
    int64_t channelLayout = 0;

    // Prefix "In_" or "Out_"; false when a value is missing or out of range.
    static bool Read(const PropertyStore& properties, const char16_t* prefix, AudioFormat* format);
};

class SampleClock {
public:
    // The time of the next output sample, given an input item starting at pts.
    void Input(int64_t pts, int64_t inputSamplesQueued, int32_t sampleRate);
    // Time of `samples` further on, and moves the clock there.
    int64_t Take(int64_t samples, int32_t sampleRate);
    bool Started() const { return started_; }
    void Reset() { started_ = false; }

private:
    bool started_ = false;
    int64_t anchor_ = 0; // 100-ns time of sample 0
    int64_t samples_ = 0; // samples handed out since the anchor
};

} // namespace mediart
