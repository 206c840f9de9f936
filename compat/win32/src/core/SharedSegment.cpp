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

SharedSegment* SharedSegment::Open(const std::string& name, uint32_t size, uint32_t layoutVersion) {
    // The layout version is part of the file name, so a machine root that was
    // used by an older build keeps working: the new layout gets a file of its own.
    const std::string path = (valtor::machine::Folder("kobj") / (name + ".v" + std::to_string(layoutVersion))).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        return nullptr;
    }
    // The first opener sizes and stamps the file; the lock keeps a second
    // process from seeing it half made.
    ::flock(fd, LOCK_EX);
    struct stat st {};
    ::fstat(fd, &st);
    if (static_cast<uint64_t>(st.st_size) < size && ::ftruncate(fd, size) != 0) {
        std::perror("ftruncate");
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return nullptr;
    }
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        std::perror("mmap");
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return nullptr;
    }
    auto* header = static_cast<SegmentHeader*>(base);
    if (header->magic == 0) {
        header->layoutVersion = layoutVersion;
        header->size = size;
        header->magic = kSegmentMagic;
    }
    bool ok = header->magic == kSegmentMagic && header->layoutVersion == layoutVersion && header->size == size;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    if (!ok) {
        std::fprintf(stderr, "%s: shared segment of another size\n", path.c_str());
        ::munmap(base, size);
        return nullptr;
    }
    // Segments stay mapped until the process ends: handles and windows of the
    // layer point into them from anywhere. The list keeps them reachable.
    static std::mutex mutex;
    static auto* opened = new std::vector<std::unique_ptr<SharedSegment>>();
    std::lock_guard lock(mutex);
    opened->emplace_back(new SharedSegment(base, size));
    return opened->back().get();
}

} // namespace win32
