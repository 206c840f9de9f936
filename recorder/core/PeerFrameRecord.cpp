#include "core/PeerFrameRecord.h"

#include <cstring>

namespace Core {

std::vector<uint8_t> BuildPeerFrameRecord(PeerFrameHeader header, const uint8_t* rows) {
    header.totalSize = PeerRecordSize(header.stride, header.bitmapHeight);
    std::vector<uint8_t> record(static_cast<size_t>(header.totalSize), 0);
    std::memcpy(record.data(), &header, sizeof header);
    const size_t pixels = record.size() - sizeof header - kPeerRecordTrailer;
    if (pixels > 0 && rows) std::memcpy(record.data() + sizeof header, rows, pixels);
    return record;
}

} // namespace Core
