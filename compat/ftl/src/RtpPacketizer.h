#pragma once
// Media packets of one stream of the broadcast: RTP datagrams with the
// stream's payload type, sequence numbers, clock and source id. A video NAL
// unit too large for one datagram goes out as fragmentation units (type 28),
// each carrying the unit's header bits; the marker bit ends a frame.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ftl {

using Datagram = std::vector<uint8_t>;

class RtpPacketizer {
public:
    static constexpr size_t kHeaderSize = 12;

    RtpPacketizer(uint8_t payloadType, uint32_t sourceId, uint32_t clockRate, size_t maxDatagram)
        : payloadType_(payloadType), sourceId_(sourceId), clockRate_(clockRate), maxDatagram_(maxDatagram) {}

    // One NAL unit (without start code): a single datagram when it fits,
    // otherwise fragments; the last carries the marker when endOfFrame.
    std::vector<Datagram> Nal(const uint8_t* unit, size_t length, int64_t timestampUs, bool endOfFrame);
    // A packet sent whole (Opus frames), with the marker as given.
    Datagram Whole(const uint8_t* bytes, size_t length, int64_t timestampUs, bool marker);
    // The stream clock's reading at a time in microseconds.
    uint32_t ClockAt(int64_t timestampUs) const;

private:
    Datagram Start(size_t payload, int64_t timestampUs, bool marker);

    uint8_t payloadType_;
    uint32_t sourceId_;
    uint32_t clockRate_;
    size_t maxDatagram_;
    uint16_t sequence_ = 0;
};

} // namespace ftl
