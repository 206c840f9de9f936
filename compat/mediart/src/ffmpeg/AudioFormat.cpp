/*
 * Reads an audio format out of prefixed properties and turns sample counts into 100-ns time
 * stamps. Input sets or moves the anchor and has to come before the Take it is meant to affect;
 * Take counts on from that anchor.
 */
#include "AudioFormat.h"

#include <string>

#include "objects/HostData.h"

namespace mediart {

bool AudioFormat::Read(const PropertyStore& properties, const char16_t* prefix, AudioFormat* format) {
    const std::u16string p(prefix);
    const int64_t rate = properties.GetInt64((p + u"SampleRate").c_str(), 0);
    const int64_t channels = properties.GetInt64((p + u"Channels").c_str(), 0);
    const int64_t sampleFormat = properties.GetInt64((p + u"SampleFormat").c_str(), -1);
    if (rate < 1000 || rate > 384000 || channels < 1 || channels > 8) return false;
    if (HostAudioBuffer::BytesPerSample(static_cast<int32_t>(sampleFormat)) == 0 || sampleFormat < 0 ||
        sampleFormat > nqs::kAudioFloatPlanar) {
        return false;
    }
    format->sampleRate = static_cast<int32_t>(rate);
    format->channels = static_cast<int32_t>(channels);
    format->sampleFormat = static_cast<int32_t>(sampleFormat);
    format->channelLayout = properties.GetInt64((p + u"ChannelLayout").c_str(), 0);
    return true;
}

void SampleClock::Input(int64_t pts, int64_t inputSamplesQueued, int32_t sampleRate) {
    if (pts < 0) {
        if (!started_) {
            started_ = true;
            anchor_ = 0;
            samples_ = 0;
        }
        return;
    }
    // The time the clock expects for this input's first sample.
    const int64_t expected = anchor_ + (samples_ + inputSamplesQueued) * 10000000 / sampleRate;
    if (!started_ || pts - expected > 1000000 || expected - pts > 1000000) {
        started_ = true;
        // Samples still queued come before pts, so the anchor goes back by their length: pts
        // 5000000 with 480 queued at 48000 gives 4900000.
        anchor_ = pts - inputSamplesQueued * 10000000 / sampleRate;
        samples_ = 0;
    }
}

int64_t SampleClock::Take(int64_t samples, int32_t sampleRate) {
    // Counting from the anchor keeps rounding from adding up: at 48000 the fourth block of 1024
    // starts at 640000, not 3 x 213333 = 639999.
    const int64_t at = anchor_ + samples_ * 10000000 / sampleRate;
    samples_ += samples;
    return at;
}

} // namespace mediart
