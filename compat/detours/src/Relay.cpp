#include "Relay.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace detours {
namespace {

#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr intptr_t kReach = 0x7FFF0000;

bool InReach(const void* from, const void* to) {
    const intptr_t d = reinterpret_cast<intptr_t>(to) - reinterpret_cast<intptr_t>(from);
    return d > -kReach && d < kReach;
}

constexpr size_t kRelaySize = 16; // jmp [rip+0] (6 bytes), absolute address (8)
constexpr size_t kPage = 4096;

struct Relay {
    uint8_t* code;
    void* destination;
};

std::mutex g_mutex;
std::vector<Relay> g_relays;
uint8_t* g_free = nullptr; // next unused relay of the newest page
uint8_t* g_end = nullptr;

uint8_t* MapNear(void* site) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(site) & ~static_cast<uintptr_t>(0xFFFF);
    for (uintptr_t step = 1; step < 0x4000; ++step) {
        for (int sign : {-1, 1}) {
            const uintptr_t hint = base + sign * static_cast<intptr_t>(step * 0x10000);
            void* p = ::mmap(reinterpret_cast<void*>(hint), kPage, PROT_READ | PROT_WRITE | PROT_EXEC,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) continue;
            if (InReach(site, p)) return static_cast<uint8_t*>(p);
            ::munmap(p, kPage);
        }
    }
    return nullptr;
}
#endif

} // namespace

void* RelayFor(void* site, void* destination) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    if (InReach(site, destination)) return destination;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Relay& r : g_relays)
        if (r.destination == destination && InReach(site, r.code)) return r.code;
    if (!g_free || g_free + kRelaySize > g_end || !InReach(site, g_free)) {
        g_free = MapNear(site);
        if (!g_free) return nullptr;
        g_end = g_free + kPage;
    }
    uint8_t* code = g_free;
    const uint8_t jumpIndirect[6] = {0xFF, 0x25, 0, 0, 0, 0};
    std::memcpy(code, jumpIndirect, sizeof jumpIndirect);
    const uint64_t absolute = reinterpret_cast<uintptr_t>(destination);
    std::memcpy(code + sizeof jumpIndirect, &absolute, sizeof absolute);
    __builtin___clear_cache(reinterpret_cast<char*>(code), reinterpret_cast<char*>(code + kRelaySize));
    g_free += kRelaySize;
    g_relays.push_back(Relay{code, destination});
    return code;
#else
    (void)site;
    return destination;
#endif
}

} // namespace detours
