#pragma once
// The DMA (copy) engine's command buffer, shared by every generation: it
// cuts copies and fills into packets, wraps predicated commands in one
// predicate packet, waits on events at barriers and runs nested DMA
// command buffers. Each generation supplies only the packet writers.
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "core/ImageCopyRegion.h"
#include "core/TypedBufferCopyRegion.h"

#include <cstdint>

namespace Platform {

class Image;

// The key of an encrypted copy: its key data (the key at byte 16, the
// counter at byte 32) and the offset of the protected memory's start.
struct AesKeyRecord {
    const uint8_t* keyData;
    uint64_t baseOffset;
};

// One typed copy as a generation writes it: sizes, offsets and pitches in
// elements of each side, with 96-bit elements moved as three 4-byte ones.
struct TypedCopyInfo {
    uint64_t srcAddr;
    uint64_t dstAddr;
    uint32_t srcBytesPerElement;
    uint32_t dstBytesPerElement;
    uint64_t srcRowPitch;
    uint64_t srcDepthPitch;
    uint64_t dstRowPitch;
    uint64_t dstDepthPitch;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

// A box of elements within an image subresource.
struct DmaBox {
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

// One side of an image copy: where the subresource lies, its pitches in
// bytes, its extent and padded extent in elements, and the element size.
// 96-bit elements count as three 4-byte ones in every x and width.
struct DmaImageInfo {
    const Image* image;
    uint64_t address;
    uint64_t rowPitch;
    uint64_t depthPitch;
    uint32_t extentWidth;
    uint32_t actualWidth;
    uint32_t bytesPerElement;
    uint32_t extentHeight;
    uint32_t actualHeight;
    uint32_t extentDepth;
    uint32_t subresIndex;
};

// An image to image copy as the generation's image writers get it.
struct DmaImageCopyInfo {
    DmaImageInfo src;
    DmaBox srcBox;
    DmaImageInfo dst;
    DmaBox dstBox;
};

// Linear memory on the other side of an image copy.
struct DmaMemorySide {
    uint64_t address;
    uint64_t rowPitch;
    uint64_t depthPitch;
};

class DmaCmdBuffer : public CmdBuffer {
public:
    // paddingOnBarrier: a barrier that waits writes a dword of padding
    // before its waits (and after image initialisation).
    DmaCmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, bool paddingOnBarrier);
    ~DmaCmdBuffer() override;

    Result Init(const CmdBufferInternalCreateInfo& info) override;
    Result End() override;
    // Also turns predication off and forgets the scratch.
    Result Reset(CmdAllocator* allocator, bool returnMemory) override;
    Result BeginCommandStreams(uint32_t streamFlags, bool resetFirst) override;
    void AddStreamChunkReferences() override { stream_.AddChunkReferences(); }
    uint32_t GetCmdStreamCount() const override { return 1; }
    CmdStream* GetCmdStream(uint32_t) const override { return const_cast<CmdStream*>(&stream_); }
    Result AddPreamble() override { return Success; }

    void CmdCopyMemory(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                       const MemoryCopyRegion* regions) override;
    // Decrypts while copying: every packet carries the key, the counter and
    // the offset of its own first byte within the protected memory.
    void CmdCopyMemoryAes(const GpuMemory& src, const GpuMemory& dst, const AesKeyRecord& key, uint32_t regionCount,
                          const MemoryCopyRegion* regions);
    // A format without a whole-byte element (unknown, or under 8 bits) on
    // either side gives -9 and records nothing of the command.
    void CmdCopyTypedBuffer(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                            const TypedBufferCopyRegion* regions);
    // A fill of 0 bytes writes nothing; one that is not whole dwords gives
    // -9, since the engine fills dwords.
    void CmdFillMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) override;
    // Image copies: each region's two sides are looked up in the images'
    // layouts and the generation writer for their tilings records it; two
    // linear sides may go through scratch when the generation asks. A
    // region naming a subresource the image does not have, or a format
    // without whole-byte elements, gives -9 and records nothing of the
    // command.
    void CmdCopyImage(const Image& src, const Image& dst, uint32_t regionCount, const ImageCopyRegion* regions);
    void CmdCopyMemoryToImage(const GpuMemory& src, const Image& dst, uint32_t regionCount,
                              const MemoryImageCopyRegion* regions);
    void CmdCopyImageToMemory(const Image& src, const GpuMemory& dst, uint32_t regionCount,
                              const MemoryImageCopyRegion* regions);
    // Regions given in tiles of the image: x, y, width and height are
    // scaled by the tile size; z and depth are kept.
    void CmdCopyMemoryToTiledImage(const GpuMemory& src, const Image& dst, uint32_t regionCount,
                                   const MemoryImageCopyRegion* regions);
    void CmdCopyTiledImageToMemory(const Image& src, const GpuMemory& dst, uint32_t regionCount,
                                   const MemoryImageCopyRegion* regions);
    // Fills the extent fields of an image side from its subresource record:
    // texels for formats whose elements are whole power-of-two bytes, else
    // elements (blocks, or the three dwords of a 96-bit element).
    void SetupImageExtent(DmaImageInfo* info) const;
    // Where the subresource starts on the GPU; the generation may place
    // subresources itself.
    virtual uint64_t GetSubresourceAddress(const Image& image, uint32_t subresIndex) const;
    // The tile an image's tiled-region copies count in, in elements: the
    // block of a swizzled layout, else the tile-mode generations' 8 x 8.
    virtual Extent3d TileSize(const Image& image) const;

    // Predication follows a query or a memory word; neither turns it off.
    void CmdSetPredication(const PredicationParams& params) override;
    void CmdBarrier(const BarrierInfo& barrier) override;
    // Runs each nested DMA command buffer's stream from this one, keeping
    // its chunks and embedded data alive as long as this one's.
    void CmdExecuteNestedCmdBuffers(uint32_t count, DmaCmdBuffer* const* nested);

    // The generation's packet writers. Each writes at `space` and answers the
    // new end; the copy and fill writers report how many bytes their packet
    // covers, at most `size`.
    virtual uint32_t* WritePredicateStart(uint32_t* space) = 0;
    virtual void PatchPredicateSize(uint32_t dwords, uint32_t* packet) = 0;
    virtual uint32_t* WriteCopyMemory(uint64_t src, uint64_t dst, uint64_t size, bool aes, uint32_t* space,
                                      uint64_t* bytesCopied) = 0;
    virtual uint32_t* WriteAesKey(const AesKeyRecord& key, const uint8_t* key16, uint32_t* space) = 0;
    virtual uint32_t* WriteAesCounter(const uint8_t* counter16, uint32_t* space) = 0;
    virtual uint32_t* WriteAesOffset(uint64_t offset, uint32_t* space) = 0;
    virtual uint32_t* WriteCopyTypedBuffer(const TypedCopyInfo& info, uint32_t* space) = 0;
    virtual uint32_t* WriteFillMemory(uint64_t dst, uint64_t size, uint32_t data, uint32_t* space,
                                      uint64_t* bytesFilled) = 0;
    virtual uint32_t* WriteWaitEventSet(const GpuEvent& event, uint32_t* space) = 0;

    // Image rows the engine can only move whole dwords of: the rows of box
    // are widened to dword boundaries, read from the image into scratch
    // (so the bytes outside the box survive), the box's bytes copied to or
    // from memory there and, towards the image, the widened rows written
    // back; internal barriers order each step.
    void CopyMemoryImageViaScratch(bool toImage, bool tiled, const DmaMemorySide& memory, const DmaImageInfo& image,
                                   const DmaBox& box);
    // A linear image to linear image copy through scratch, row segment by
    // row segment; the last segment never passes the box or either image.
    void CopyImageViaScratch(const DmaImageInfo& src, const DmaBox& srcBox, const DmaImageInfo& dst,
                             const DmaBox& dstBox);

    // The generation's image to image writers, one per pair of tilings;
    // each reserves its own command space.
    virtual void CopyTiledToTiled(const DmaImageCopyInfo& info) = 0;
    virtual void CopyTiledToLinear(const DmaImageCopyInfo& info) = 0;
    virtual void CopyLinearToTiled(const DmaImageCopyInfo& info) = 0;
    virtual void CopyLinearToLinear(const DmaImageCopyInfo& info) = 0;
    // Whether the engine cannot copy the box directly (unaligned rows).
    virtual bool UseScratchImageCopy(const DmaImageCopyInfo& info) const = 0;
    virtual bool UseScratchMemoryImageCopy(bool tiled, const DmaImageInfo& image, const DmaBox& box) const = 0;

    // The generation's image writers: a box of the image to or from linear
    // memory with the given pitches.
    virtual uint32_t* WriteCopyMemoryToLinearImage(const DmaMemorySide& memory, const DmaImageInfo& image,
                                                   const DmaBox& box, uint32_t* space) = 0;
    virtual uint32_t* WriteCopyMemoryToTiledImage(const DmaMemorySide& memory, const DmaImageInfo& image,
                                                  const DmaBox& box, uint32_t* space) = 0;
    virtual uint32_t* WriteCopyLinearImageToMemory(const DmaImageInfo& image, const DmaBox& box,
                                                   const DmaMemorySide& memory, uint32_t* space) = 0;
    virtual uint32_t* WriteCopyTiledImageToMemory(const DmaImageInfo& image, const DmaBox& box,
                                                  const DmaMemorySide& memory, uint32_t* space) = 0;

    // Waits for the engine's earlier work before what follows (the steps of
    // a copy through scratch).
    void InternalBarrier();
    // Takes the scratch on first use; false (and -4 for the recording) when
    // no embedded data can be had.
    bool TakeScratch();
    // The scratch's bytes, once taken by TakeScratch (0 before).
    uint64_t ScratchBytes() const { return scratchBytes_; }
    CmdStream& Stream() { return stream_; }
    // The scratch the bounces use, once taken (0 before).
    uint64_t ScratchAddress() const { return scratchAddress_; }
    uint32_t* ScratchCpu() const { return scratchCpu_; }
    bool PredicationEnabled() const { return predicationEnabled_; }
    uint64_t PredicationAddress() const { return predicationAddress_; }

private:
    // Opens the predicate packet of a command when predication is on.
    uint32_t* BeginPredicated();
    void EndPredicated(uint32_t* packet);
    // Copies one region in as many packets as the writer needs; false when
    // a packet made no progress (the recording has failed).
    bool CopyRegion(const GpuMemory& src, const GpuMemory& dst, const MemoryCopyRegion& region,
                    const AesKeyRecord* key);
    // Copies into peer memory on a device that cuts them: the pieces, each
    // behind its location, between the memory's reference and its end.
    // False when the copy is to be made whole (no cutting, or no room for
    // the pieces, which also sets -4).
    bool CopyMemoryToPeer(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                          const MemoryCopyRegion* regions);
    bool CopyImageToPeer(const Image& src, const Image& dst, uint32_t regionCount, const ImageCopyRegion* regions);
    bool CopyMemoryImageToPeer(bool toImage, const GpuMemory& memory, const Image& image, uint32_t regionCount,
                               const MemoryImageCopyRegion* regions);
    // The shared steps of the three: split(count, pieces, values) is the
    // device's two-call cut, copy(piece) records one piece.
    template <typename Region, typename Split, typename Copy>
    bool CopyCutForPeer(const GpuMemory& dst, Split split, Copy copy);
    void CopyImageRegion(const Image& src, const Image& dst, const ImageCopyRegion& region);
    void CopyMemoryImageRegion(bool toImage, const GpuMemory& memory, const Image& image,
                               const MemoryImageCopyRegion& region);

    // One side of an image copy; false for a subresource the image lacks or
    // an element size the engine cannot move.
    bool BuildImageInfo(const Image& image, const SubresId& subres, DmaImageInfo* info) const;
    void CopyMemoryImage(bool toImage, const GpuMemory& memory, const Image& image, uint32_t regionCount,
                         const MemoryImageCopyRegion* regions);
    void CopyTiledRegions(bool toImage, const GpuMemory& memory, const Image& image, uint32_t regionCount,
                          const MemoryImageCopyRegion* regions);
    void CopyBytes(uint64_t from, uint64_t to, uint64_t size);
    void ReadImage(bool tiled, const DmaImageInfo& image, const DmaBox& box, const DmaMemorySide& scratch);
    void WriteImage(bool tiled, const DmaMemorySide& scratch, const DmaImageInfo& image, const DmaBox& box);

    CmdStream stream_;
    uint64_t scratchAddress_ = 0;
    uint32_t* scratchCpu_ = nullptr;
    uint64_t scratchBytes_ = 0;
    bool predicationEnabled_ = false;
    uint64_t predicationAddress_ = 0;
    bool paddingOnBarrier_;
};

} // namespace Platform
