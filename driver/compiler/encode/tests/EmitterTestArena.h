#pragma once
// An arena on the heap for the emitter tests that need no compiler object.
#include "support/Arena.h"
#include "support/ArenaHost.h"

#include <cstdlib>

namespace sc {

class HeapArenaHost : public ArenaHost {
public:
    void* ClientAllocate(uint32_t bytes) override { return std::calloc(1, bytes); }
    void ClientFree(void* memory) override { std::free(memory); }

protected:
    void Abandon(int32_t, int32_t) override { std::abort(); }
};

struct HeapArena {
    HeapArenaHost host;
    Arena arena{&host};
};

} // namespace sc
