#pragma once
// Splitting copies into pieces that each fit one transfer window: memory the
// copy engines reach only through a window of limited size is opened at each
// piece's window base before the piece is copied. Every operation follows
// one two-call protocol: with null output arrays it reports the piece count;
// with arrays of at least that many entries it fills them in order.
#include "core/AllocCallbacks.h"
#include "core/Deque.h"
#include "core/MemoryCopyRegion.h"
#include "core/Result.h"

#include <cstdint>

namespace GfxIp {

using ::Platform::Result;

using ::Platform::MemoryCopyRegion;

struct CopyPiece {
    MemoryCopyRegion region;
    uint64_t windowBase;
};

inline constexpr uint32_t DequeBlockElements = 256;
using RangeDeque = ::Platform::Deque<CopyPiece, DequeBlockElements>;

// The output side of the two-call protocol.
template <typename Region> struct SplitOutput {
    uint32_t* count; // always written on success
    Region* regions; // null: count only
    uint64_t* windowBases;
};

// windowSize W, dstBase B (GPU address of the windowed memory). A window
// smaller than one byte cannot hold a piece: -9.
Result SplitMemoryCopyRegions(const ::Platform::AllocCallbacks& callbacks, uint64_t windowSize, uint64_t dstBase,
                              uint32_t regionCount, const MemoryCopyRegion* regions, SplitOutput<MemoryCopyRegion> out);

// Copies the pieces of a deque out (or counts them) and empties it.
template <typename Piece, typename Region>
void DrainPieces(::Platform::Deque<Piece, DequeBlockElements>* pieces, SplitOutput<Region> out) {
    *out.count = static_cast<uint32_t>(pieces->Count());
    for (uint32_t i = 0; !pieces->IsEmpty(); ++i) {
        const Piece p = pieces->PopFront();
        if (out.regions != nullptr) {
            out.regions[i] = p.region;
            out.windowBases[i] = p.windowBase;
        }
    }
}

} // namespace GfxIp
