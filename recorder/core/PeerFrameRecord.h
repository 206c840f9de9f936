#pragma once
// One overlay picture as the overlay program reads it from an overlay's
// named 64 MiB mapping: a 40-byte header, the rows, 8 zero bytes. The
// program's windows are found by a window property named like the mapping
// and told about new pictures with window messages.
#include <cstdint>
#include <vector>

namespace Core {

struct PeerFrameHeader {
    uint64_t totalSize; // 48 + stride x bitmap height
    int32_t x; // virtual-screen pixels
    int32_t y;
    int32_t width; // placement
    int32_t height;
    int32_t alpha; // 0 to 255
    int32_t bitmapWidth;
    int32_t bitmapHeight;
    int32_t stride; // bytes per row; pixels 32-bit, blue-green-red-alpha
};
static_assert(sizeof(PeerFrameHeader) == 40, "peer record layout");

constexpr uint32_t kPeerMappingSize = 64u * 1024 * 1024;
constexpr uint32_t kPeerRecordTrailer = 8;
// To a peer window: show (wParam 5) or hide (0); a new record of wParam
// bytes; present the last record; close.
constexpr unsigned kPeerMsgShow = 0x800A;
constexpr unsigned kPeerMsgPresent = 0x800B;
constexpr unsigned kPeerMsgClose = 0x800C;
constexpr unsigned kPeerMsgFrame = 0x800D;

// The size of a record of `height` rows of `stride` bytes, in 64 bits so no
// picture size can wrap it.
inline uint64_t PeerRecordSize(int32_t stride, int32_t height) {
    return sizeof(PeerFrameHeader) + uint64_t(uint32_t(stride)) * uint64_t(uint32_t(height)) + kPeerRecordTrailer;
}

// The whole record, header filled from `header` (its total size is set
// here) and the rows copied.
std::vector<uint8_t> BuildPeerFrameRecord(PeerFrameHeader header, const uint8_t* rows);

} // namespace Core
