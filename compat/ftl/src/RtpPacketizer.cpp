#include "RtpPacketizer.h"

#include <algorithm>

namespace ftl {

namespace {

constexpr uint8_t kFragmentType = 28;
constexpr uint8_t kStartBit = 0x80, kEndBit = 0x40;

void Put32(Datagram* d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*d)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

} // namespace

uint32_t RtpPacketizer::ClockAt(int64_t timestampUs) const {
    // Wraps as the protocol's 32-bit clock does; negative times wrap too.
    const __int128 ticks = static_cast<__int128>(timestampUs) * clockRate_ / 1000000;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(ticks)));
}

Datagram RtpPacketizer::Start(size_t payload, int64_t timestampUs, bool marker) {
    Datagram d(kHeaderSize + payload);
    d[0] = 0x80; // version 2, no padding, extension or contributors
    d[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType_ & 0x7F));
    d[2] = static_cast<uint8_t>(sequence_ >> 8);
    d[3] = static_cast<uint8_t>(sequence_);
    ++sequence_;
    Put32(&d, 4, ClockAt(timestampUs));
    Put32(&d, 8, sourceId_);
    return d;
}

Datagram RtpPacketizer::Whole(const uint8_t* bytes, size_t length, int64_t timestampUs, bool marker) {
    Datagram d = Start(length, timestampUs, marker);
    std::copy(bytes, bytes + length, d.begin() + kHeaderSize);
    return d;
}

std::vector<Datagram> RtpPacketizer::Nal(const uint8_t* unit, size_t length, int64_t timestampUs, bool endOfFrame) {
    std::vector<Datagram> out;
    if (length == 0) return out;
    const size_t room = maxDatagram_ - kHeaderSize;
    if (length <= room) {
        out.push_back(Whole(unit, length, timestampUs, endOfFrame));
        return out;
    }
    // The unit's header byte is not sent itself: its forbidden and priority
    // bits go into each fragment's indicator, its type into the fragment
    // header, so the receiver rebuilds it.
    const uint8_t indicator = static_cast<uint8_t>((unit[0] & 0xE0) | kFragmentType);
    const uint8_t type = unit[0] & 0x1F;
    const size_t chunk = room - 2;
    for (size_t at = 1; at < length; at += chunk) {
        const size_t n = std::min(chunk, length - at);
        const bool first = at == 1, last = at + n == length;
        Datagram d = Start(n + 2, timestampUs, last && endOfFrame);
        d[kHeaderSize] = indicator;
        d[kHeaderSize + 1] = static_cast<uint8_t>((first ? kStartBit : 0) | (last ? kEndBit : 0) | type);
        std::copy(unit + at, unit + at + n, d.begin() + kHeaderSize + 2);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace ftl
