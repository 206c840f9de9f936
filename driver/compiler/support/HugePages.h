#pragma once

#include <cstddef>
#include <cstdint>

namespace sc {

// Large arena blocks are walked by instruction id, far apart; backed by
// 2 MB pages they cost one translation entry each instead of 512.
constexpr size_t kHugePageSize = size_t{2} << 20;

struct HugePageSpan {
    uintptr_t begin;
    uintptr_t end; // begin == end: no whole huge page inside
};

// The whole huge pages inside [address, address + bytes).
HugePageSpan HugePagesInside(uintptr_t address, size_t bytes);

// Asks the kernel to back the whole huge pages of a fresh block with huge
// pages, and drops whatever backs those the process has not dropped before:
// a block the client's heap hands out over memory that smaller requests
// faulted in 4 KB pages would otherwise keep them, and the advice alone
// changes nothing there. Nothing in a fresh block is read before it is
// written, so what it held is not missed. A kernel that refuses (or lacks
// huge pages) leaves the block as it was.
void AdviseHugePages(void* memory, size_t bytes);

} // namespace sc
