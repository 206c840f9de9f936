#include "PacketSpool.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediart {

PacketSpool::~PacketSpool() { Close(); }

bool PacketSpool::Open(const std::string& folder) {
    Close();
    if (folder.empty()) return false;
    folder_ = folder;
    if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return StartSegment();
}

std::string PacketSpool::SegmentPath(uint64_t id) const {
    char name[32];
    std::snprintf(name, sizeof name, "/%08llu.bin", static_cast<unsigned long long>(id));
    return folder_ + name;
}

bool PacketSpool::StartSegment() {
    const uint64_t id = nextId_++;
    const int fd = open(SegmentPath(id).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    segments_.push_back({id, fd, 0});
    return true;
}

bool PacketSpool::Append(const void* bytes, uint32_t size, Place* place) {
    if (segments_.empty()) return false;
    if (segments_.back().size > 0 && segments_.back().size + size > segmentBytes_ && !StartSegment()) return false;
    Segment& segment = segments_.back();
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (uint32_t done = 0; done < size;) {
        const ssize_t n = pwrite(segment.fd, p + done, size - done, static_cast<off_t>(segment.size + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<uint32_t>(n);
    }
    *place = {segment.id, segment.size, size};
    segment.size += size;
    return true;
}

bool PacketSpool::Read(const Place& place, std::vector<uint8_t>* bytes) const {
    for (const Segment& segment : segments_) {
        if (segment.id != place.segment) continue;
        if (place.offset + place.size > segment.size) return false;
        bytes->resize(place.size);
        for (uint32_t done = 0; done < place.size;) {
            const ssize_t n =
                pread(segment.fd, bytes->data() + done, place.size - done, static_cast<off_t>(place.offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<uint32_t>(n);
        }
        return true;
    }
    return false;
}

void PacketSpool::DropBefore(uint64_t oldest) {
    // The newest segment stays: it is the one being written.
    while (segments_.size() > 1 && segments_.front().id < oldest) {
        close(segments_.front().fd);
        unlink(SegmentPath(segments_.front().id).c_str());
        segments_.pop_front();
    }
}

void PacketSpool::Close() {
    for (const Segment& segment : segments_) {
        close(segment.fd);
        unlink(SegmentPath(segment.id).c_str());
    }
    segments_.clear();
    if (!folder_.empty()) rmdir(folder_.c_str());
    folder_.clear();
}

} // namespace mediart
