#pragma once
#include "api/HostCallbacks.h"
#include "core/StackBuffer.h"

#include <cstddef>

namespace Gr {

// The per-call array that entries convert API structures into: the
// platform's inline array over the host's callbacks, so a call that brings
// more than N elements takes one host block of exactly that count (type
// 0x2E02). When the block cannot be had the array stays on its inline
// storage: the user checks Holds(count) before writing and answers 0x11003
// or records nothing.
template <typename T, size_t N> class TempArray : public Platform::StackBuffer<T, N> {
public:
    explicit TempArray(size_t count)
        : Platform::StackBuffer<T, N>(PlatformAdapterCallbacks(), count, Platform::AllocTemp) {}
};

} // namespace Gr
