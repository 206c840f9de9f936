#pragma once
// The bytes of buffered packets in files of a scratch folder, so a long
// replay at a high bit rate keeps its packets on disk instead of in memory.
// Packets are appended to the newest of a row of segment files; a segment is
// removed once nothing older than its successor is kept.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace mediart {

class PacketSpool {
public:
    struct Place {
        uint64_t segment = 0;
        uint64_t offset = 0;
        uint32_t size = 0;
    };

    explicit PacketSpool(uint64_t segmentBytes = 16u << 20) : segmentBytes_(segmentBytes) {}
    ~PacketSpool();
    PacketSpool(const PacketSpool&) = delete;
    PacketSpool& operator=(const PacketSpool&) = delete;

    // Makes the folder (user-only) when missing; false when it cannot.
    bool Open(const std::string& folder);
    // False when the bytes could not be written (a full disk).
    bool Append(const void* bytes, uint32_t size, Place* place);
    bool Read(const Place& place, std::vector<uint8_t>* bytes) const;
    // Segments before the one holding `oldest` are no longer needed.
    void DropBefore(uint64_t oldest);
    // Every segment file and the folder itself (when empty) removed.
    void Close();
    size_t SegmentCount() const { return segments_.size(); }

private:
    struct Segment {
        uint64_t id;
        int fd;
        uint64_t size;
    };
    std::string SegmentPath(uint64_t id) const;
    bool StartSegment();

    const uint64_t segmentBytes_;
    std::string folder_;
    std::deque<Segment> segments_;
    uint64_t nextId_ = 0;
};

} // namespace mediart
