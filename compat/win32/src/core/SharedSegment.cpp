#include "core/SharedSegment.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/MachineRoot.h"

namespace win32 {

namespace {

bool Matches(const SegmentHeader* header, uint32_t size, uint32_t layoutVersion) {
    return header->magic == kSegmentMagic && header->layoutVersion == layoutVersion && header->size == size;
}

void* Map(int fd, uint32_t size) {
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return base == MAP_FAILED ? nullptr : base;
}

} // namespace

SharedSegment* SharedSegment::Open(const std::string& name, uint32_t size, uint32_t layoutVersion) {
    // The layout version is part of the file name, so a machine root that was
    // used by an older build keeps working: the new layout gets a file of its own.
    const std::string path = (valtor::machine::Folder("kobj") / (name + ".v" + std::to_string(layoutVersion))).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        return nullptr;
    }
    auto fail = [&](const char* why, void* base) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why);
        if (base) ::munmap(base, size);
        ::close(fd);
        return nullptr;
    };
    // Every process that maps the segment keeps a shared lock on it for its
    // life (the kernel drops it when the process ends, however it ends). So
    // an exclusive lock, when it can be had, means nobody uses the file, and
    // whoever has it may make the file anew; the others wait for it on their
    // shared lock.
    void* base = nullptr;
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (::fstat(fd, &st) != 0) return fail("cannot read the file", nullptr);
        const bool empty = st.st_size == 0;
        const bool sound = static_cast<uint64_t>(st.st_size) == size && (base = Map(fd, size)) &&
                           Matches(static_cast<SegmentHeader*>(base), size, layoutVersion);
        if (!sound) {
            if (base) ::munmap(base, size);
            base = nullptr;
            // Left by a build of another layout, a crash while it was made, or
            // damage: no process holds it, so nothing is lost by starting over.
            if (!empty) std::fprintf(stderr, "%s: shared state did not match; made anew\n", path.c_str());
            if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, size) != 0) return fail("cannot size the file", nullptr);
            if (!(base = Map(fd, size))) return fail("cannot map the file", nullptr);
        }
        auto* header = static_cast<SegmentHeader*>(base);
        if (header->magic == 0) {
            header->layoutVersion = layoutVersion;
            header->size = size;
            header->magic = kSegmentMagic;
        }
        // Not atomic: a process that takes the lock in between finds the
        // segment made and keeps it.
        ::flock(fd, LOCK_SH);
    } else {
        ::flock(fd, LOCK_SH);
        if (::fstat(fd, &st) != 0) return fail("cannot read the file", nullptr);
        if (static_cast<uint64_t>(st.st_size) != size || !(base = Map(fd, size)) ||
            !Matches(static_cast<SegmentHeader*>(base), size, layoutVersion))
            return fail("shared state does not match this build and running processes hold it; end them and "
                        "start again",
                        base);
    }
    // Segments stay mapped until the process ends: handles and windows of the
    // layer point into them from anywhere. The list keeps them reachable.
    static auto* mutex = new std::mutex;
    static auto* opened = new std::vector<std::unique_ptr<SharedSegment>>();
    std::lock_guard lock(*mutex);
    opened->emplace_back(new SharedSegment(base, size));
    return opened->back().get();
}

SharedSegment* SharedSegment::Require(const std::string& name, uint32_t size, uint32_t layoutVersion) {
    if (SharedSegment* segment = Open(name, size, layoutVersion)) return segment;
    std::fprintf(stderr, "the Windows layer cannot use its shared state \"%s\"; ending\n", name.c_str());
    // Not exit(): this may run inside the first use of a static, and exit
    // handlers of the layer would come back to it.
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace win32
