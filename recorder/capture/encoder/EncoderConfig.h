#pragma once
// The encoder settings of one capture, chosen by the controller from the
// capture profile and the encoder's capabilities.
#include <cstdint>

struct EncoderConfig {
    int32_t codec = 1; // 1 AVC, 2 HEVC
    int32_t audioCodecId = 86018; // 86077 (Opus) for an FTL stream
    uint8_t ftlStream = 0;
    int32_t rateControl = 2; // 2 constant bit rate, else peak-constrained variable
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameRate = 0;
    int32_t bitRate = 0;
    int32_t audioSampleRate = 44100;
    int32_t audioBitRate = 160000;
    int32_t preset = 0; // 0 balanced, 1 speed, 2 quality
};
