#pragma once
// What the shared-segment fuzz targets have in common: a segment of the
// machine root mapped as a faulty or hostile process of the root would map
// it, put back to how this process left it after setting up, then patched by
// the input. Input: patches of (table, record, offset in the record, length,
// bytes) over the first records of each table. The segment's own header
// with its lock word is never patched: a process that breaks the lock
// stalls the root by design.
//
//   static SegmentPatch* patch;   // in LLVMFuzzerInitialize, after setup:
//   patch = new SegmentPatch(MapSegment("kernel.v1", sizeof(Layout)),
//                            {{offsetof(Layout, slots), sizeof(Slot), 16}, ...});
//   patch->Apply(data, size);     // in LLVMFuzzerTestOneInput, then the calls
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "machine/MachineRoot.h"

namespace fuzz {

struct PatchTable {
    size_t offset; // of the table in the segment
    size_t recordSize;
    size_t records; // how many of its first records the input may change
};

// <root>/kobj/<file> mapped shared and writable; the target cannot run
// without it, so a missing segment ends the process with the reason.
inline void* MapSegment(const std::string& file, size_t size) {
    const std::string path = (valtor::machine::Folder("kobj") / file).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    void* view = fd < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fd >= 0) ::close(fd);
    if (view == MAP_FAILED) {
        std::fprintf(stderr, "no segment %s to fuzz\n", path.c_str());
        std::abort();
    }
    return view;
}

class SegmentPatch {
public:
    // Keeps the first records of each table as they are now: every input
    // starts from them, whatever the calls of the last input changed there.
    // The calls a target makes must stay within those records.
    SegmentPatch(void* base, std::vector<PatchTable> tables) : base_(static_cast<uint8_t*>(base)), tables_(tables) {
        for (const PatchTable& table : tables_)
            kept_.emplace_back(base_ + table.offset, base_ + table.offset + table.records * table.recordSize);
    }

    void Apply(const uint8_t* data, size_t size) {
        for (size_t t = 0; t < tables_.size(); ++t)
            std::memcpy(base_ + tables_[t].offset, kept_[t].data(), kept_[t].size());
        while (size >= 5 && !tables_.empty()) {
            const PatchTable& table = tables_[data[0] % tables_.size()];
            const size_t record = data[1] % table.records;
            const size_t offset = (data[2] | data[3] << 8) % table.recordSize;
            const size_t length = std::min<size_t>({size_t{data[4]}, size - 5, table.recordSize - offset});
            std::memcpy(base_ + table.offset + record * table.recordSize + offset, data + 5, length);
            data += 5 + length;
            size -= 5 + length;
        }
    }

private:
    uint8_t* base_;
    std::vector<PatchTable> tables_;
    std::vector<std::vector<uint8_t>> kept_;
};

} // namespace fuzz
