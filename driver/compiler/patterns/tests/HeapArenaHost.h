#pragma once
// An arena owner for the pattern tests: plain heap memory, and an exhausted
// arena throws instead of unwinding to a compile entry.
#include "support/ArenaHost.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace sc {

class HeapArenaHost : public ArenaHost {
public:
    void* ClientAllocate(uint32_t bytes) override { return std::malloc(bytes); }
    void ClientFree(void* memory) override { std::free(memory); }

protected:
    void Abandon(int32_t code, int32_t) override { throw std::runtime_error("arena error " + std::to_string(code)); }
};

} // namespace sc
