/*
 * Opens the host's named mapping once and gives each caller a view of its own, unmapped by the
 * destructor.
 */
#include "DVRSharedMemory.h"

#include <windows.h>

#include <mutex>

namespace UI_Common {

DVRSharedMemory::DVRSharedMemory(DVRSharedMemoryLayout* view) : m_view(view) {}

DVRSharedMemory::~DVRSharedMemory() {
    if (m_view) UnmapViewOfFile(m_view);
}

std::shared_ptr<DVRSharedMemory> DVRSharedMemory::MapInContentFrameBuffer() {
    static std::mutex lock;
    static HANDLE mapping = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    // A failed open leaves the handle null, so the next call tries again.
    if (!mapping) mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kMappingName);
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(DVRSharedMemoryLayout)) : nullptr;
    // The pointer returned is not null even on failure; callers must test View().
    return std::make_shared<DVRSharedMemory>(static_cast<DVRSharedMemoryLayout*>(view));
}

} // namespace UI_Common
