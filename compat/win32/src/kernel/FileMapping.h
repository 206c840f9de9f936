#pragma once
// A page-file-backed file mapping. Its bytes live in a file of the machine
// root (<root>/kobj/map-<slot>-<generation>), created zero-filled at the
// mapping's size by the first creator and deleted when the last process
// drops the mapping; views are MAP_SHARED mappings of that file, so every
// process sees every other's writes at once. A view keeps its mapping open
// after the handle is closed, as on the platform.
#include <cstdint>

#include "kernel/Object.h"
#include "kernel/SlotHold.h"

namespace win32 {

class KernelTable;

class FileMapping : public Object {
public:
    static constexpr ObjectType kType = ObjectType::FileMapping;
    // Adopts a hold on slot `index` and opens (creating if needed) its file;
    // lock held. Valid() tells whether the file could be opened.
    FileMapping(KernelTable* table, uint32_t index);
    ~FileMapping() override;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    uint64_t Size() const { return size_; }
    bool ReadOnly() const { return readOnly_; }

private:
    SlotHold hold_;
    int fd_ = -1;
    uint64_t size_ = 0;
    bool readOnly_ = false;
};

} // namespace win32
