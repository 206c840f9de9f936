#pragma once
// The encoder settings of a capture fitted to what the GPU's encoder can do:
// from the requested resolution and frame rate downward, the first size,
// rate and preset within the encoder's size limits and macroblock rate.
#include <cstdint>

#include "capture/encoder/EncoderConfig.h"
#include "core/Configurations.h"
#include "devices/EncoderCaps.h"

namespace Core {

struct EncoderChoiceInput {
    CaptureProfile profile{};
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    // Null when the capabilities could not be asked: nothing is chosen.
    const EncoderCaps* caps = nullptr;
    int32_t audioBitRateKbps = 0;
    int32_t audioSampleRate = 0;
};

// Width, height and frame rate stay 0 when nothing fits (logged) or there
// were no capabilities (silent); the audio fields are always filled.
EncoderConfig ChooseEncoderConfig(const EncoderChoiceInput& input);

// The audio fields of the profile's kind from the settings store, then the
// search over the capabilities of the desktop's GPU.
EncoderConfig BuildEncoderConfig(const CaptureProfile& profile, int32_t desktopWidth, int32_t desktopHeight,
                                 const EncoderCaps* caps);

} // namespace Core
