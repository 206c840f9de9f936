#pragma once
// Failures tests ask of single thunk calls: the next call of a named thunk
// answers the given status and does nothing else.
#include <cstdint>

namespace kmt {

void InjectFailure(const char* thunk, uint32_t status);
void ClearInjectedFailures();
// The status to answer for this call of the thunk, or 0 to run it.
uint32_t TakeInjectedFailure(const char* thunk);

} // namespace kmt

// A failure a test injected for this thunk answers instead of the kernel.
#define KMT_INJECT(name)                                                                                               \
    if (const uint32_t injected = kmt::TakeInjectedFailure(#name)) {                                                   \
        return static_cast<NTSTATUS>(injected);                                                                        \
    }
