/*
 * Fits a capture profile to the encoder's limits. BuildEncoderConfig reads the audio settings and
 * hands everything to ChooseEncoderConfig, which walks sizes downward; at each size TrySize walks
 * rates and then presets, and Fits judges the single combination. The first fit wins, so size is
 * given up last, after rate and preset. The search works on its arguments alone and keeps no state
 * between calls.
 */
#include "control/EncoderConfigChoice.h"

#include <algorithm>

#include "core/ServiceLocator.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"

namespace Core {
namespace {

constexpr int32_t kFrameRates[2] = {30, 60};
constexpr int32_t kSizes[7][2] = {{0, 0},       {640, 360},   {854, 480},  {1280, 720},
                                  {1920, 1080}, {2560, 1440}, {3840, 2160}};
// Quality first; each preset is held to its own macroblock rate.
constexpr int32_t kPresets[3] = {2, 0, 1};

// Rounds up to a multiple of 4, so 1891 becomes 1892 and 1892 stays.
int32_t RoundUp4(int32_t x) { return (x + 3) & ~3; }

// Presets 1 and 0 have their own limits; any other value is held to the quality limit.
int32_t MacroblockRate(const EncoderCaps& caps, int32_t preset) {
    return preset == 1   ? caps.maxMacroblocksSpeed
           : preset == 0 ? caps.maxMacroblocksBalanced
                         : caps.maxMacroblocksQuality;
}

struct Candidate {
    int32_t width = 0, height = 0, rateIndex = -1, preset = 0;
};

bool Fits(const EncoderCaps& caps, const Candidate& c) {
    if (c.rateIndex < 0 || c.rateIndex > 1 || c.width <= 0 || c.height <= 0) return false;
    // Pixels a second the encoder manages over pixels a frame, in 64 bits so
    // large rates cannot wrap.
    const int64_t framesPerSecond = static_cast<int64_t>(MacroblockRate(caps, c.preset)) * 256 / c.height / c.width;
    return kFrameRates[c.rateIndex] <= framesPerSecond && c.width <= caps.maxWidth && c.height <= caps.maxHeight;
}

// The first fitting candidate at one size, from the requested rate down.
bool TrySize(const EncoderCaps& caps, int32_t width, int32_t height, int32_t rateIndex, Candidate* chosen) {
    // An index above 1 is turned down by Fits and the loop comes down to 60; a negative index
    // tries nothing.
    for (int32_t f = rateIndex; f >= 0; --f) {
        for (int32_t preset : kPresets) {
            const Candidate c{width, height, f, preset};
            if (Fits(caps, c)) {
                *chosen = c;
                return true;
            }
        }
    }
    return false;
}

} // namespace

EncoderConfig ChooseEncoderConfig(const EncoderChoiceInput& in) {
    EncoderConfig config;
    // Stays -1 on every early return, while success replaces it with the profile's kind.
    config.rateControl = -1;
    config.audioBitRate = in.audioBitRateKbps * 1000;
    config.audioSampleRate = in.audioSampleRate;
    if (!in.caps) return config;
    const EncoderCaps& caps = *in.caps;
    const int32_t rateIndex = in.profile.frameRateCode;
    Candidate chosen, requested;
    bool found = false;
    if (in.profile.resolution == 0) {
        // The longer side is taken as the width, so a 1080x1920 desktop is searched as 1920x1080.
        int32_t w = std::max(in.desktopWidth, in.desktopHeight);
        int32_t h = std::min(in.desktopWidth, in.desktopHeight);
        if (w > 0 && h > 0) {
            const double ratio = static_cast<double>(w) / h;
            requested = {w, h, rateIndex, 0};
            // Only the width is brought under its limit here; a height still too large is refused
            // by Fits and shrunk by the loop below.
            if (w > caps.maxWidth) {
                w = RoundUp4(caps.maxWidth);
                h = RoundUp4(static_cast<int32_t>(caps.maxWidth / ratio));
            }
            while (w > 0 && h > 0 && !found) {
                found = TrySize(caps, w, h, rateIndex, &chosen);
                if (found) break;
                // The width must be computed before h changes, as both come from the same reduced
                // height. From 1920x1080 the next try is 1892x1064: 1064 times the ratio is 1891,
                // rounded up. Using the original ratio keeps rounding errors from adding up, and h
                // falls by at least 13 each round, so the loop ends.
                w = RoundUp4(static_cast<int32_t>((h - 16) * ratio));
                h = RoundUp4(h - 16);
            }
        }
    } else if (in.profile.resolution > 0 && in.profile.resolution < 7) {
        requested = {kSizes[in.profile.resolution][0], kSizes[in.profile.resolution][1], rateIndex, 0};
        // Stops at index 1 because entry 0 is the 0x0 placeholder for the desktop's own size.
        for (int32_t i = in.profile.resolution; i >= 1 && !found; --i) {
            found = TrySize(caps, kSizes[i][0], kSizes[i][1], rateIndex, &chosen);
        }
    }
    // A resolution code outside 0 to 6 and a desktop without a size also end here, as neither
    // starts a search.
    if (!found) {
        Logger::LogError(kDvrManagerComponent, "Failed to find encoding config for current capturing preferences");
        return config;
    }
    // Only a smaller size or rate than asked for is worth a warning; a
    // faster preset at the asked size is not.
    if (chosen.width != requested.width || chosen.height != requested.height ||
        chosen.rateIndex != requested.rateIndex) {
        Logger::LogWarning(kDvrManagerComponent,
                           "Can't acomodate user capturing peferences. Throttling down the encoder configs");
    }
    config.width = chosen.width;
    config.height = chosen.height;
    config.frameRate = kFrameRates[chosen.rateIndex];
    config.preset = chosen.preset;
    // Multiplied in 64 bits: a profile rate of 3,000,000 gives 3,000,000,000, which a 32-bit
    // product could not hold, and is then cut to the encoder's maximum.
    config.bitRate = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(in.profile.bitRate) * 1000, static_cast<int64_t>(caps.maxBitrate)));
    config.rateControl = in.profile.kind;
    config.codec = in.profile.encoderType;
    return config;
}

EncoderConfig BuildEncoderConfig(const CaptureProfile& profile, int32_t desktopWidth, int32_t desktopHeight,
                                 const EncoderCaps* caps) {
    Configurations* settings = ServiceLocator::GetConfigurations();
    // Kind 2 takes the stream audio settings, every other kind the file ones.
    const bool stream = profile.kind == 2;
    EncoderChoiceInput input;
    input.profile = profile;
    input.desktopWidth = desktopWidth;
    input.desktopHeight = desktopHeight;
    input.caps = caps;
    input.audioBitRateKbps =
        settings->GetInt(stream ? Configurations::kStreamAudioBitRate : Configurations::kFileAudioBitRate);
    input.audioSampleRate =
        settings->GetInt(stream ? Configurations::kStreamAudioSampleRate : Configurations::kFileAudioSampleRate);
    return ChooseEncoderConfig(input);
}

} // namespace Core
