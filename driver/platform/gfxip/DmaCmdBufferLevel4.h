#pragma once
// The command buffer of the newest DMA engine (DMA level 4): packets whose
// opcode is the header's low byte and sub-opcode the next. The shared DMA
// base cuts the work into pieces; this class writes the linear copies,
// fills, inline data writes, event values and waits, timestamps,
// predicates, decrypting copies, the sub-window copies between linear
// layouts (typed buffer copies, linear images and memory), the tiled
// sub-window copies between a swizzled image and a linear layout, and the
// tiled-to-tiled copies, which go through scratch row by row where the
// engine cannot copy the box in one packet.
#include "core/DmaCmdBuffer.h"
#include "gfxip/DmaDevice.h"

#include <cstdint>

namespace GfxIp {

// Not final: tests stand a copy engine that refuses some recordings in.
class DmaCmdBufferLevel4 : public ::Platform::DmaCmdBuffer {
public:
    // The class as RegisterDmaCmdBufferClass takes it.
    static const DmaCmdBufferClass& Class();

    // A linear copy packet moves at most this many bytes.
    static constexpr uint64_t MaxCopyBytes = 0x400000;
    // A fill packet covers at most this many bytes.
    static constexpr uint64_t MaxFillBytes = 0x3FFFFC;
    // Data dwords of one write-data packet: a reservation less its head.
    static constexpr uint32_t MaxWriteDwords = ::Platform::CmdStream::ReserveLimit - 4;
    // A predicate packet, before the dwords it covers.
    static constexpr uint32_t PredicateDwords = 5;
    // What a set event holds, and what a wait polls for.
    static constexpr uint32_t EventSet = 0xDEADBEEF;

    DmaCmdBufferLevel4(::Platform::Device* device, const ::Platform::CmdBufferCreateInfo& createInfo)
        : DmaCmdBuffer(device, createInfo, true) {}

    // Whole dwords only, as write-data packets of at most a reservation
    // each; bytes past the last whole dword are not written.
    void CmdUpdateMemory(const ::Platform::GpuMemory& dst, uint64_t dstOffset, uint64_t dataSize,
                         const uint32_t* data) override;
    // The engine's global clock, 64 bits at the address; it has no pipe
    // points.
    void CmdWriteTimestamp(uint32_t pipePoint, const ::Platform::GpuMemory& dst, uint64_t dstOffset) override;
    // A fence packet writing the value.
    void WriteEventCmd(::Platform::GpuMemory* memory, uint64_t offset, uint32_t pipePoint, uint32_t value) override;
    // One header counting the run and a zero dword; the rest of the run is
    // skipped over unwritten.
    uint32_t* WriteNops(uint32_t* space, uint32_t dwords) const override;

    uint32_t* WritePredicateStart(uint32_t* space) override;
    void PatchPredicateSize(uint32_t dwords, uint32_t* packet) override;
    uint32_t* WriteCopyMemory(uint64_t src, uint64_t dst, uint64_t size, bool aes, uint32_t* space,
                              uint64_t* bytesCopied) override;
    uint32_t* WriteAesKey(const ::Platform::AesKeyRecord& key, const uint8_t* key16, uint32_t* space) override;
    uint32_t* WriteAesCounter(const uint8_t* counter16, uint32_t* space) override;
    uint32_t* WriteAesOffset(uint64_t offset, uint32_t* space) override;
    uint32_t* WriteCopyTypedBuffer(const ::Platform::TypedCopyInfo& info, uint32_t* space) override;
    uint32_t* WriteFillMemory(uint64_t dst, uint64_t size, uint32_t data, uint32_t* space,
                              uint64_t* bytesFilled) override;
    uint32_t* WriteWaitEventSet(const ::Platform::GpuEvent& event, uint32_t* space) override;

    void CopyTiledToTiled(const ::Platform::DmaImageCopyInfo& info) override;
    void CopyTiledToLinear(const ::Platform::DmaImageCopyInfo& info) override;
    void CopyLinearToTiled(const ::Platform::DmaImageCopyInfo& info) override;
    void CopyLinearToLinear(const ::Platform::DmaImageCopyInfo& info) override;
    bool UseScratchImageCopy(const ::Platform::DmaImageCopyInfo&) const override { return false; }
    // Linear rows whose offset, width or pitches are not whole dwords go
    // through scratch; tiled ones never do.
    bool UseScratchMemoryImageCopy(bool tiled, const ::Platform::DmaImageInfo& image,
                                   const ::Platform::DmaBox& box) const override;
    uint32_t* WriteCopyMemoryToLinearImage(const ::Platform::DmaMemorySide& memory,
                                           const ::Platform::DmaImageInfo& image, const ::Platform::DmaBox& box,
                                           uint32_t* space) override;
    uint32_t* WriteCopyMemoryToTiledImage(const ::Platform::DmaMemorySide& memory,
                                          const ::Platform::DmaImageInfo& image, const ::Platform::DmaBox& box,
                                          uint32_t* space) override;
    uint32_t* WriteCopyLinearImageToMemory(const ::Platform::DmaImageInfo& image, const ::Platform::DmaBox& box,
                                           const ::Platform::DmaMemorySide& memory, uint32_t* space) override;
    uint32_t* WriteCopyTiledImageToMemory(const ::Platform::DmaImageInfo& image, const ::Platform::DmaBox& box,
                                          const ::Platform::DmaMemorySide& memory, uint32_t* space) override;

    // True where a tiled-to-tiled box cannot be one packet: either image
    // has mip levels, or the box's extent or either side's offset is not
    // whole 256-byte units of the element size.
    bool CannotCopyTiledToTiled(const ::Platform::DmaImageCopyInfo& info) const;

private:
    // One slice of a tiled side, as its packet fields.
    struct TiledSide {
        uint64_t address;
        uint32_t xy;
        uint32_t zWidth;
        uint32_t heightDepth;
        uint32_t word;
        uint32_t mips; // the header's mip-count and level fields
    };
    // Tiled packets one reservation holds (15 dwords each at most).
    static constexpr uint32_t TiledPacketsPerReservation = ::Platform::CmdStream::ReserveLimit / 15;

    bool TiledSideOf(const ::Platform::DmaImageInfo& info, const ::Platform::DmaBox& box, uint32_t slice,
                     TiledSide* out) const;
    // The tiled sub-window copies of a box, one per array slice; pitches in
    // elements.
    uint32_t* PutTiledCopy(bool toLinear, const ::Platform::DmaImageInfo& image, const ::Platform::DmaBox& box,
                           uint64_t linear, uint32_t linearXy, uint32_t linearZ, uint64_t pitch, uint64_t slicePitch,
                           uint32_t* p);
    // A box between a tiled and a linear image.
    void CopyImageTiled(bool toLinear, const ::Platform::DmaImageInfo& tiled, const ::Platform::DmaBox& tiledBox,
                        const ::Platform::DmaImageInfo& linear, const ::Platform::DmaBox& linearBox);
    void CopyTiledViaScratch(const ::Platform::DmaImageCopyInfo& info);
    // An array side whose box starts past slice 0 names that slice's
    // subresource instead.
    void SliceOf(::Platform::DmaImageInfo* info, ::Platform::DmaBox* box) const;
};

} // namespace GfxIp
