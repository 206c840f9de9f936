#pragma once
// A block of memory shared by every process of the machine root: a file under
// <root>/kobj mapped into each process. Its contents are fixed-layout records
// (no pointers, no long, no size_t) so 32-bit and 64-bit processes read them
// alike. A new segment is all zeros; the first 64 bytes are the header below.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace win32 {

struct SegmentHeader {
    uint32_t magic; // kSegmentMagic once initialised
    uint32_t layoutVersion; // the owner's layout version
    uint32_t size; // total bytes of the segment
    std::atomic<uint32_t> lock; // word of a SharedLock guarding the tables
    std::atomic<uint32_t> changes; // bumped (and futex-woken) on every state change
    uint32_t reserved[11];
};
static_assert(sizeof(SegmentHeader) == 64, "shared layout");

class SharedSegment {
public:
    // Maps <root>/kobj/<name>.v<layoutVersion>, creating it with `size` zero
    // bytes if missing. A file that does not match (another size or header)
    // is made anew when no live process holds it; while one does, or when the
    // file cannot be mapped, returns null and says why on stderr. The mapping
    // lives as long as the process, and so does its hold on the file.
    static SharedSegment* Open(const std::string& name, uint32_t size, uint32_t layoutVersion);
    // Open, for segments the layer cannot work without: a program that cannot
    // have one ends with the reason and a non-zero exit, rather than running
    // on as if its windows or objects existed.
    static SharedSegment* Require(const std::string& name, uint32_t size, uint32_t layoutVersion);

    SegmentHeader* Header() const { return static_cast<SegmentHeader*>(base_); }
    std::byte* Base() const { return static_cast<std::byte*>(base_); }
    uint32_t Size() const { return size_; }

private:
    SharedSegment(void* base, uint32_t size) : base_(base), size_(size) {}
    void* base_;
    uint32_t size_;
};

constexpr uint32_t kSegmentMagic = 0x564C5452; // "VLTR"

} // namespace win32
