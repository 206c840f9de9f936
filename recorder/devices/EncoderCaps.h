#pragma once
// What a GPU's hardware video encoder can do, as asked once when the GPU's
// device set is prepared. The defaults are 1920 x 1088 at 30 frames a second
// (8,160 macroblocks a frame) and 100 Mbit/s: what a GPU whose encoder cannot
// be asked is assumed to manage.
#include <cstdint>

struct EncoderCaps {
    bool supported = false;
    int32_t minWidth = 16;
    int32_t maxWidth = 1920;
    int32_t minHeight = 16;
    int32_t maxHeight = 1088;
    int32_t maxMacroblocksSpeed = 244800;
    int32_t maxMacroblocksBalanced = 244800;
    int32_t maxMacroblocksQuality = 244800;
    int32_t maxBitrate = 100000000;
};
