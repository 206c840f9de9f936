// The bounces of image copies through scratch: DMA rows of images must
// start and end on dword boundaries, so a box whose rows do not is widened,
// and the widened rows go through embedded data of the command buffer.
#include "core/DmaCmdBuffer.h"

#include "core/BarrierInfo.h"

#include <algorithm>

namespace Platform {

// Takes the embedded data once and keeps it, so every bounce overwrites the same bytes and needs
// barriers against the one before. The members are set only on success; after a failure the next
// call tries again.
bool DmaCmdBuffer::TakeScratch() {
    if (scratchCpu_ != nullptr) {
        return true;
    }
    const uint32_t dwords = GetEmbeddedDataLimit();
    uint64_t address = 0;
    uint32_t* cpu = dwords == 0 ? nullptr : CmdAllocateEmbeddedData(dwords, 1, &address);
    if (cpu == nullptr || address == 0) {
        SetRecordingError(ErrorOutOfMemory);
        return false;
    }
    scratchCpu_ = cpu;
    scratchAddress_ = address;
    scratchBytes_ = uint64_t{dwords} * 4;
    return true;
}

// Orders the scratch steps: one step's writes must land before the next step reads or overwrites
// the same bytes.
void DmaCmdBuffer::InternalBarrier() {
    static const uint32_t pipePoint = 7;
    BarrierInfo barrier{};
    barrier.pipePointWaitCount = 1;
    barrier.pipePoints = &pipePoint;
    CmdBarrier(barrier);
}

// Uses as many packets as it takes: WriteCopyMemory reports how much of the rest one packet
// covers, and both addresses move on by that.
void DmaCmdBuffer::CopyBytes(uint64_t from, uint64_t to, uint64_t size) {
    while (size > 0) {
        uint64_t copied = 0;
        uint32_t* p = stream_.ReserveCommands();
        stream_.CommitCommands(WriteCopyMemory(from, to, size, false, p, &copied));
        // No progress would loop forever, and more than was asked would wrap the unsigned size.
        if (copied == 0 || copied > size) {
            SetRecordingError(ErrorUnavailable);
            return;
        }
        from += copied;
        to += copied;
        size -= copied;
    }
}

void DmaCmdBuffer::ReadImage(bool tiled, const DmaImageInfo& image, const DmaBox& box, const DmaMemorySide& scratch) {
    uint32_t* p = stream_.ReserveCommands();
    stream_.CommitCommands(tiled ? WriteCopyTiledImageToMemory(image, box, scratch, p)
                                 : WriteCopyLinearImageToMemory(image, box, scratch, p));
}

void DmaCmdBuffer::WriteImage(bool tiled, const DmaMemorySide& scratch, const DmaImageInfo& image, const DmaBox& box) {
    uint32_t* p = stream_.ReserveCommands();
    stream_.CommitCommands(tiled ? WriteCopyMemoryToTiledImage(scratch, image, box, p)
                                 : WriteCopyMemoryToLinearImage(scratch, image, box, p));
}

// Reads the widened rows first even when the image is the target: the memory's bytes are laid over
// them in scratch and the whole rows written back, so elements added by the widening keep their
// values. An empty box returns without an error.
void DmaCmdBuffer::CopyMemoryImageViaScratch(bool toImage, bool tiled, const DmaMemorySide& memory,
                                             const DmaImageInfo& image, const DmaBox& box) {
    const uint64_t b = image.bytesPerElement;
    if (b == 0 || box.width == 0 || box.height == 0 || box.depth == 0 || !TakeScratch()) {
        return;
    }
    // Widened to dword boundaries, but never past the image's padded row.
    const uint64_t rowEnd = std::min<uint64_t>(uint64_t{box.x} + box.width, image.actualWidth);
    // With 1-byte elements, x 5 and width 6, the row is bytes 5 to 11; x0 becomes 4, widenedEnd 12
    // and v 8.
    const uint64_t x0 = (box.x * b & ~uint64_t{3}) / b;
    const uint64_t widenedEnd = std::min<uint64_t>(((rowEnd * b + 3) & ~uint64_t{3}) / b, image.actualWidth);
    const uint64_t v = widenedEnd - x0;
    // A piece is whole dwords and whole elements.
    const uint64_t pieceElements = std::min<uint64_t>(v, (scratchBytes_ & ~uint64_t{3}) / b);
    // The piece loop steps by this count, so it would never end on zero, as when one element is
    // larger than scratch.
    if (pieceElements == 0) {
        SetRecordingError(ErrorInvalidValue);
        return;
    }
    const uint64_t x = box.x;
    const uint64_t end = rowEnd;
    // The box's bytes of one widened row held in scratch from element px.
    auto copyOverlap = [&](uint64_t scratchRow, uint64_t px, uint64_t pw, uint32_t row, uint32_t slice) {
        // Clips the piece to the box. In the example above, px 4 and pw 8 give o0 5 and o1 11: six
        // bytes, one byte into the scratch row but at the start of the memory row, since memory
        // begins at the box.
        const uint64_t o0 = std::max(px, x);
        const uint64_t o1 = std::min(px + pw, end);
        if (o1 <= o0) {
            return;
        }
        const uint64_t onScratch = scratchRow + (o0 - px) * b;
        const uint64_t inMemory =
            memory.address + uint64_t{row} * memory.rowPitch + uint64_t{slice} * memory.depthPitch + (o0 - x) * b;
        if (toImage) {
            CopyBytes(inMemory, onScratch, (o1 - o0) * b);
        } else {
            CopyBytes(onScratch, inMemory, (o1 - o0) * b);
        }
    };
    // If a slice's widened rows fit together, one read and at most one write serve them all;
    // otherwise each row goes alone, in pieces.
    const bool sliceFits = v * b * box.height <= scratchBytes_ && pieceElements == v;
    for (uint32_t slice = 0; slice < box.depth; ++slice) {
        const uint32_t z = box.z + slice;
        if (sliceFits) {
            const DmaMemorySide scratch{scratchAddress_, v * b, v * b * box.height};
            const DmaBox widened{static_cast<uint32_t>(x0), box.y, z, static_cast<uint32_t>(v), box.height, 1};
            ReadImage(tiled, image, widened, scratch);
            InternalBarrier();
            for (uint32_t row = 0; row < box.height; ++row) {
                copyOverlap(scratchAddress_ + row * v * b, x0, v, row, slice);
            }
            // Towards the image, the write must see the overlaid bytes; towards memory, the next
            // slice's read must not overwrite scratch too early.
            InternalBarrier();
            if (toImage) {
                WriteImage(tiled, scratch, image, widened);
                InternalBarrier();
            }
            continue;
        }
        for (uint32_t row = 0; row < box.height; ++row) {
            for (uint64_t px = x0; px < widenedEnd; px += pieceElements) {
                const uint64_t pw = std::min(pieceElements, widenedEnd - px);
                if (px + pw <= x || px >= end) {
                    continue;
                }
                const DmaMemorySide scratch{scratchAddress_, pw * b, pw * b};
                const DmaBox piece{static_cast<uint32_t>(px), box.y + row, z, static_cast<uint32_t>(pw), 1, 1};
                ReadImage(tiled, image, piece, scratch);
                InternalBarrier();
                copyOverlap(scratchAddress_, px, pw, row, slice);
                if (toImage) {
                    InternalBarrier();
                    WriteImage(tiled, scratch, image, piece);
                }
                // The next piece reuses scratch from its start.
                InternalBarrier();
            }
        }
    }
}

// Bounces rows of linear images, segment by segment. Bytes move unconverted, so both element sizes
// must match. Of dstBox only the origin is used; the extents come from srcBox.
void DmaCmdBuffer::CopyImageViaScratch(const DmaImageInfo& src, const DmaBox& srcBox, const DmaImageInfo& dst,
                                       const DmaBox& dstBox) {
    const uint64_t b = src.bytesPerElement;
    if (b == 0 || b != dst.bytesPerElement || !TakeScratch()) {
        SetRecordingError(b == 0 || b != dst.bytesPerElement ? ErrorInvalidValue : ErrorOutOfMemory);
        return;
    }
    // The row rounded up to dwords, or all of scratch if that is smaller: five 2-byte elements are
    // 10 bytes, so 12 bytes and a segment of 6. A zero width gives a zero segment and ends in the
    // error below.
    const uint64_t segmentBytes = std::min<uint64_t>((srcBox.width * b + 3) / 4, scratchBytes_ / 4) * 4;
    const uint64_t segment = segmentBytes / b;
    if (segment == 0) {
        SetRecordingError(ErrorInvalidValue);
        return;
    }
    // The box, cut to what lies inside both images.
    const uint64_t width =
        std::min<uint64_t>({uint64_t{srcBox.width}, src.actualWidth > srcBox.x ? src.actualWidth - srcBox.x : 0,
                            dst.actualWidth > dstBox.x ? dst.actualWidth - dstBox.x : 0});
    // A box that starts at or past either image's right edge has width 0 here, and nothing is
    // recorded.
    for (uint32_t slice = 0; slice < srcBox.depth; ++slice) {
        for (uint32_t row = 0; row < srcBox.height; ++row) {
            for (uint64_t done = 0; done < width; done += segment) {
                const uint32_t w = static_cast<uint32_t>(std::min(segment, width - done));
                const DmaMemorySide scratch{scratchAddress_, w * b, w * b};
                const DmaBox from{static_cast<uint32_t>(srcBox.x + done), srcBox.y + row, srcBox.z + slice, w, 1, 1};
                const DmaBox to{static_cast<uint32_t>(dstBox.x + done), dstBox.y + row, dstBox.z + slice, w, 1, 1};
                ReadImage(false, src, from, scratch);
                InternalBarrier();
                WriteImage(false, scratch, dst, to);
                InternalBarrier();
            }
        }
    }
}

} // namespace Platform
