#pragma once

#include <cstdint>
#include <cstdlib>

namespace sc {

// What an arena needs from whoever owns it: the client's memory and a way to
// end the compile when that memory runs out. The compiler object implements
// it; the arena never learns more about its owner.
class ArenaHost {
public:
    // Internal error code of an exhausted or impossible allocation.
    static constexpr int32_t kErrorOutOfMemory = 2;

    virtual void* ClientAllocate(uint32_t bytes) = 0;
    virtual void ClientFree(void* memory) = 0;
    // Records the error and unwinds to the compile entry.
    [[noreturn]] void Fail(int32_t code, int32_t value) {
        Abandon(code, value);
        std::abort(); // not reached: Abandon unwinds
    }

protected:
    ~ArenaHost() = default;
    // Records the error and unwinds; never returns.
    virtual void Abandon(int32_t code, int32_t value) = 0;
};

} // namespace sc
