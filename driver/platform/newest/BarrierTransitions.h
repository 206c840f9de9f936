#pragma once
// Image layout transitions of the newest generation's barrier: from an
// image's layout masks and metadata, decide which expand, resummarize,
// decompress or eliminate a transition needs, have the resource-processing
// side record it with temporary state, and add the waits and cache actions
// that must follow.
#include "core/BarrierInfo.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {
class CmdBuffer;
}

namespace Ardo4 {

class CmdStream;
class PacketBuilder;
struct BarrierOperations;
struct BarrierTracking;
struct SyncRequirements;

// Layout-transition operations, as the developer callback reports them.
enum TransitionOp : uint32_t {
    OpDepthExpand = 0x1,
    OpComputeResummarize = 0x2,
    OpGraphicsResummarize = 0x4,
    OpMetadataDecompress = 0x8,
    OpFmaskDecompress = 0x10,
    OpFastClearEliminate = 0x20,
    OpFmaskColorExpand = 0x40,
    OpMetadataInit = 0x80,
};

// What a transition reads of its image. Layout masks are layout words
// (usage bits below bit 24, engine bits above): a layout inside the first
// is compressed (state 2), inside the second partly compressed (state 1).
// Depth and colour aspects use pair 0, the stencil aspect pair 1.
struct ImageTransitionState {
    bool depthStencil;
    bool multisampled;
    bool colorMetadata;
    bool depthMetadata;
    // The metadata holds compression or fast-clear data to initialise.
    bool metadataNeedsInit;
    uint32_t masks[2][2];
    // Of the transition's range: its first subresource is fast-cleared, and
    // the metadata reports its last mip as compressed.
    bool firstFastCleared;
    bool lastMipCompressed;
    uint64_t memoryBase;
    uint64_t memorySize;
};

// The image metadata and the resource-processing manager a barrier's
// transitions need; the hardware layer supplies them.
class TransitionServices {
public:
    virtual ~TransitionServices() = default;
    // False for an image without the metadata a transition reads.
    virtual bool Describe(const ::Platform::BarrierTransition& transition, ImageTransitionState* out) const = 0;
    // Records one operation for the transition's range; "unavailable" when
    // the manager cannot.
    virtual ::Platform::Result Process(::Platform::CmdBuffer* cmdBuffer, TransitionOp op,
                                       const ::Platform::BarrierTransition& transition) = 0;
};

class BarrierTransitions {
public:
    // Bytes of linear-allocator room an operation's saved state takes.
    static constexpr uint64_t TemporaryStateBytes = 1024;

    // 0 decompressed, 1 partly compressed, 2 compressed. A layout without
    // engine bits is never compressed.
    static uint32_t LayoutState(uint32_t layout, uint32_t compressedMask, uint32_t partlyMask);

    // One phase of a depth-stencil or colour transition; what must follow
    // goes into r and the operations into ops. An operation the services
    // cannot record leaves their answer as the barrier's error.
    static void TransitionDepthStencil(::Platform::CmdBuffer* cmdBuffer, BarrierTracking& tracking,
                                       const ::Platform::BarrierTransition& t, const ImageTransitionState& image,
                                       bool early, SyncRequirements* r, BarrierOperations* ops);
    static void TransitionColor(::Platform::CmdBuffer* cmdBuffer, CmdStream& stream, const PacketBuilder& packets,
                                BarrierTracking& tracking, const ::Platform::BarrierTransition& t,
                                const ImageTransitionState& image, bool early, SyncRequirements* r,
                                BarrierOperations* ops);
    // Reports the operation, then has the services record it, with room for
    // the state it saves when asked (the allocator goes back to where it
    // was). Without services the barrier's error becomes "unavailable".
    static void Run(::Platform::CmdBuffer* cmdBuffer, BarrierTracking& tracking, const ::Platform::BarrierTransition& t,
                    TransitionOp op, bool temporaryState, BarrierOperations* ops);
    // What must follow an expand or decompress of t.
    static void AddDecompressRequirements(const ::Platform::BarrierTransition& t, SyncRequirements* r);

    // Reserves room for the state an operation saves and restores and
    // answers the mark to rewind to; null (and -4 for the barrier) when the
    // pages cannot be committed.
    static void* GetTemporaryState(::Platform::CmdBuffer* cmdBuffer, BarrierTracking& tracking);
};

} // namespace Ardo4
