#include "kernel/FileMapping.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/KernelTable.h"

namespace win32 {

FileMapping::FileMapping(KernelTable* table, uint32_t index) : Object(kType), hold_(table, index) {
    const ObjectSlot& slot = table->Slot(index);
    size_ = slot.size;
    readOnly_ = slot.flags & kSlotReadOnly;
    const std::string path = KernelTable::MappingPath(index, slot.generation);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        std::perror(path.c_str());
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 ||
        (static_cast<uint64_t>(st.st_size) < size_ && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0)) {
        std::perror(path.c_str());
        ::close(fd_);
        fd_ = -1;
    }
}

FileMapping::~FileMapping() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace win32
