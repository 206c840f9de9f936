#pragma once
// What the output pipelines read of a desktop's capture parameters: the
// runtime context, the desktop's rotation and the capture's encoder settings.
#include "capture/encoder/EncoderConfig.h"
#include "nqs/NQSRuntime.h"

struct OutputParameters {
    nqs::NQSContext* context = nullptr;
    int32_t rotation = 0; // degrees: 0, 90, 180 or 270
    EncoderConfig encoderConfig;
};
