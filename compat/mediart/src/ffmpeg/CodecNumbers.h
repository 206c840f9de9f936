#pragma once
// The codec numbers the host hands over are those of the FFmpeg release the
// component library was first built on (H.264 28, HEVC 174, AAC 86018,
// Opus 86077); the libraries linked here number some of them differently.
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace mediart {

constexpr int64_t kHostH264 = 28, kHostHevc = 174, kHostAac = 86018, kHostOpus = 86077;

// AV_CODEC_ID_NONE for a number the components do not handle.
inline AVCodecID CodecFromHost(int64_t number) {
    switch (number) {
    case kHostH264: return AV_CODEC_ID_H264;
    case kHostHevc: return AV_CODEC_ID_HEVC;
    case kHostAac: return AV_CODEC_ID_AAC;
    case kHostOpus: return AV_CODEC_ID_OPUS;
    default: return AV_CODEC_ID_NONE;
    }
}

} // namespace mediart
