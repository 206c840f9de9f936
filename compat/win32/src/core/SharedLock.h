#pragma once
// A lock over one 32-bit word of memory shared between processes of both
// bitnesses. The word holds the owner's thread id, so a lock left behind by a
// thread or process that died is taken over by the next locker instead of
// blocking the machine. Critical sections under it must be short and must
// leave the guarded data consistent at every step they can die in.
#include <atomic>
#include <cstdint>

namespace win32 {

class SharedLock {
public:
    explicit SharedLock(std::atomic<uint32_t>* word) : word_(word) {}
    void lock();
    void unlock();

private:
    std::atomic<uint32_t>* word_;
};

} // namespace win32
