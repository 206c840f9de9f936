#include "CaptureBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "machine/MachineRoot.h"

namespace oxl {
namespace {

constexpr uint32_t kMagic = 0x4F584C43; // "OXLC"

CaptureBlock* MapBlock() {
    const std::string path = (valtor::machine::Folder("display") / "capture").string();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Growing is safe against a second process doing the same: both write
    // zeros to the same size, and a larger file is never cut.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              (st.st_size >= static_cast<off_t>(sizeof(CaptureBlock)) || ftruncate(fd, sizeof(CaptureBlock)) == 0);
    void* view = ok ? mmap(nullptr, sizeof(CaptureBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (view == MAP_FAILED) return nullptr;
    auto* block = static_cast<CaptureBlock*>(view);
    uint32_t expected = 0;
    Field(block->magic).compare_exchange_strong(expected, kMagic);
    return block;
}

} // namespace

CaptureBlock* SharedCaptureBlock() {
    static CaptureBlock* const block = [] {
        if (CaptureBlock* mapped = MapBlock()) return mapped;
        std::fprintf(stderr, "display library: the capture state of the machine root cannot be mapped; "
                             "this process keeps its own\n");
        static CaptureBlock own{};
        return &own;
    }();
    return block;
}

} // namespace oxl
