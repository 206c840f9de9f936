#include "core/base/CallerSlots.h"

#include "oxl/CallerProof.h"

namespace Core {

const std::array<DWORD, 4>& CallerSlots() {
    static const std::array<DWORD, 4> slots = [] {
        std::array<DWORD, 4> allocated{};
        for (DWORD& slot : allocated) slot = TlsAlloc();
        return allocated;
    }();
    return slots;
}

bool LeaveCallerProof() {
    const std::array<DWORD, 4>& slots = CallerSlots();
    // The library looks for the values in consecutive slots.
    for (size_t i = 1; i < slots.size(); ++i)
        if (slots[i - 1] == TLS_OUT_OF_INDEXES || slots[i] != slots[i - 1] + 1) return false;
    const oxl::CallerProofValues proof = oxl::CallerProof(GetCurrentProcessId());
    for (size_t i = 0; i < slots.size(); ++i)
        TlsSetValue(slots[i], reinterpret_cast<void*>(static_cast<uintptr_t>(proof.value[i])));
    return true;
}

} // namespace Core
