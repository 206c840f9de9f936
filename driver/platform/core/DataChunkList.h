#pragma once
// Chunks of GPU-visible data a command buffer places beside its commands
// (embedded constants, generated commands): the chunks of the recording,
// and those kept across a reset so the next recording takes them first.
#include "core/CmdAllocator.h"
#include "core/CmdStream.h"
#include "core/Result.h"

namespace Platform {

struct AllocCallbacks;

class DataChunkList {
public:
    explicit DataChunkList(const AllocCallbacks* callbacks) : active_(callbacks), retained_(callbacks) {}
    ~DataChunkList() {
        active_.FreeStorage();
        retained_.FreeStorage();
    }
    DataChunkList(const DataChunkList&) = delete;
    DataChunkList& operator=(const DataChunkList&) = delete;

    // Either every chunk goes back to the allocator, or each is reset and
    // kept for the next recording (a chunk the list cannot keep goes back).
    void Reset(CmdAllocator* allocator, bool returnToAllocator);
    // A kept chunk first, else a new one from the embedded-data pool (the
    // dummy chunk when the pool fails). The first failure is returned; the
    // chunk is null when not even a dummy could be had or tracked, and an
    // untracked chunk is handed back at once, since nothing would release it.
    Result Next(CmdAllocator* allocator, CmdStreamChunk** chunk);

    const ChunkVector& Active() const { return active_; }
    uint32_t Size() const { return active_.Size(); }
    bool IsEmpty() const { return active_.IsEmpty(); }
    CmdStreamChunk* operator[](uint32_t i) const { return active_[i]; }

private:
    ChunkVector active_;
    ChunkVector retained_;
};

} // namespace Platform
