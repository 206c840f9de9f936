#pragma once
// The driver's per-frame capture state, the count of its queries, its count
// of consumed desktop frames, the exclusive-mode flags of the first desktops
// and the number of each of their newest desktop frames are the GPU's, not a
// process's: every process of the machine root sees the same values, so a
// test can watch from outside what a host reports, put a full-screen game on
// a desktop a host captures, and tell which desktop frame was current when
// something happened.
// They live in a small file of the machine root mapped into each process.
#include <atomic>
#include <cstdint>

namespace oxl {

struct CaptureBlock {
    uint32_t magic;
    // 0 until a state is set: the desktops then report ACTIVE (1).
    uint32_t stateSet;
    int32_t state;
    // Calls of OXL2_Desktop_WTVMState_Get with a valid context, by any process.
    uint32_t stateQueries;
    int64_t framesConsumed;
    // Per adapter index below kSharedExclusiveDesktops: bit 0 full screen,
    // bit 1 borderless.
    uint32_t exclusive[4];
    // Per adapter index below kSharedExclusiveDesktops: the number of the
    // newest frame its desktop clock made, plus one (0 before any).
    uint32_t newestFrame[4];
    uint32_t reserved[2];
};
constexpr int kSharedExclusiveDesktops = 4;
static_assert(sizeof(CaptureBlock) == 64, "shared layout");

// The machine root's block, mapped on first use; a process that cannot map
// it (read-only or full disk) keeps a block of its own and says so once on
// standard error.
CaptureBlock* SharedCaptureBlock();

// Atomic access to a field of the mapped block.
template <typename T> std::atomic_ref<T> Field(T& field) { return std::atomic_ref<T>(field); }

} // namespace oxl
