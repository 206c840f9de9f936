/*
 * Hands data chunks to a recording and takes them back at reset, moving pointers between an active
 * and a retained list. Next adds one reference to a chunk it gets from the allocator. The
 * reference stays with the chunk while it is retained and is dropped when the chunk goes back.
 */
#include "core/DataChunkList.h"

namespace Platform {

void DataChunkList::Reset(CmdAllocator* allocator, bool returnToAllocator) {
    if (returnToAllocator) {
        // Retained chunks join the active list first, so the single ReuseChunks call below can
        // return both groups as one array.
        while (!retained_.IsEmpty()) {
            if (active_.PushBack(retained_.Back()) != Success) {
                retained_.Back()->refCount.fetch_sub(1);
            }
            retained_.PopBack();
        }
        if (!active_.IsEmpty()) {
            for (uint32_t i = 0; i < active_.Size(); ++i) {
                active_[i]->refCount.fetch_sub(1);
            }
            allocator->ReuseChunks(CmdAllocEmbeddedData, false, active_.Data(), active_.Size());
        }
    } else {
        for (uint32_t i = 0; i < active_.Size(); ++i) {
            CmdStreamChunk* c = active_[i];
            c->Reset();
            if (retained_.PushBack(c) != Success) {
                c->refCount.fetch_sub(1);
                allocator->ReuseChunks(CmdAllocEmbeddedData, false, &c, 1);
            }
        }
    }
    active_.Clear();
}

Result DataChunkList::Next(CmdAllocator* allocator, CmdStreamChunk** out) {
    *out = nullptr;
    CmdStreamChunk* chunk = nullptr;
    Result result = Success;
    if (!retained_.IsEmpty()) {
        // No reference is added, because a retained chunk still holds the one from its first Next.
        chunk = retained_.PopBack();
    } else {
        {
            CmdAllocator::ChunkLockGuard guard(allocator);
            result = allocator->GetNewChunk(CmdAllocator::PoolEmbeddedData, &chunk);
            if (result == Success) {
                chunk->refCount.fetch_add(1);
            }
        }
        if (result != Success) {
            // The pool's error stays in result, so a caller can receive a dummy chunk and a
            // failure code together.
            chunk = allocator->GetDummyChunk();
            if (chunk != nullptr) {
                chunk->refCount.fetch_add(1);
            }
        }
    }
    if (chunk == nullptr) {
        return result != Success ? result : ErrorOutOfMemory;
    }
    if (active_.PushBack(chunk) != Success) {
        chunk->refCount.fetch_sub(1);
        allocator->ReuseChunks(CmdAllocEmbeddedData, false, &chunk, 1);
        return result != Success ? result : ErrorOutOfMemory;
    }
    *out = chunk;
    return result;
}

} // namespace Platform
