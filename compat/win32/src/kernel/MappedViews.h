#pragma once
// The views this process has mapped, by base address; each keeps its
// mapping alive until UnmapViewOfFile.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "kernel/FileMapping.h"

namespace win32 {

class MappedViews {
public:
    static MappedViews& Instance();

    void Add(void* base, uint64_t size, std::shared_ptr<FileMapping> mapping);
    // Removes the view starting at `base`; false if none does.
    bool Remove(const void* base, uint64_t* size);
    // The view containing `address`: its base and size.
    bool Find(const void* address, void** base, uint64_t* size);

private:
    struct View {
        uint64_t size;
        std::shared_ptr<FileMapping> mapping;
    };
    std::mutex mutex_;
    std::map<uintptr_t, View> views_;
};

} // namespace win32
