#pragma once
// What the recording host's encoders can do, as it leaves them in the
// recorder key: whether HEVC is offered and the limits behind the pages'
// warnings.
#include <QString>

#include <vector>

namespace UI_Dvr {

struct EncoderCapsEntry {
    int id = -1;
    bool supported = false;
    int maxWidth = 0;
    int maxHeight = 0;
    // bit/s
    int maxBitrate = 0;
    // 16x16 blocks a second
    int maxMacroblockRate = 0;
};

// One entry a ";"-ended piece, "id,supported,width,height,bitrate,blocks";
// a piece of another shape stays an unsupported entry.
std::vector<EncoderCapsEntry> ParseEncoderCaps(const QString& text);

struct EncoderLimits {
    std::vector<EncoderCapsEntry> avc;
    std::vector<EncoderCapsEntry> hevc;
    bool ignoreMacroblockRate = false;
    bool hevcAvailable = false;
    int maxWidth = 3840;
    int maxHeight = 2160;
    int maxBitrate = 0;
    int maxMacroblockRate = 0;

    // From AVCCaps and HEVCCaps; the HEVC limits when that encoder is both
    // offered and chosen for recordings.
    void Read();
    // The largest of each limit over the supported entries.
    static EncoderCapsEntry Maxima(const std::vector<EncoderCapsEntry>& entries);
};

} // namespace UI_Dvr
