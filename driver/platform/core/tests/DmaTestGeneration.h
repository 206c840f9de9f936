/*
 * Plays the part of a hardware DMA layer: each packet writer puts a short type-3 packet in the
 * command stream, and many also append the full arguments to plain vectors. A test records through
 * the base class's commands, then checks those vectors, lists the packets with ListFirstChunk, or
 * hands ops to HostDma::Run. Packets keep just the low 32 bits of an address, so the replay works
 * from ops and not from the stream. Fills and typed copies are not put in ops, so a replay leaves
 * their effects out. The ranges a replay touches must be given to Map before Run.
 */
#pragma once
// A DMA generation for tests: simple packets whose copies carry at most
// 4 KiB and fills 1 KiB, every copy kept in recording order, and a host
// interpreter that runs those copies on host bytes.
#include "CmdStreamWalker.h"
#include "core/Device.h"
#include "core/DmaCmdBuffer.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Pm4Packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TestDoubles {

using namespace ::Platform;

// A generation whose copy packets carry at most 4 KiB and fill packets at
// most 1 KiB, so long commands take several.
class TestDma final : public DmaCmdBuffer {
public:
    // Each packet kind needs its own opcode to be told apart in a listing. The image writers below
    // also use 0x49, 0x4A and 0x4B as plain literals, so a new opcode must avoid those too.
    static constexpr uint32_t OpPredicate = 0x44;
    static constexpr uint32_t OpCopy = 0x41;
    static constexpr uint32_t OpFill = 0x42;
    static constexpr uint32_t OpWaitEvent = 0x43;
    static constexpr uint32_t OpAesKey = 0x45;
    static constexpr uint32_t OpAesCounter = 0x46;
    static constexpr uint32_t OpAesOffset = 0x47;
    static constexpr uint32_t OpTyped = 0x48;

    using DmaCmdBuffer::DmaCmdBuffer;
    // The size stays zero until PatchPredicateSize stores the dword count in the second dword, so
    // the pointer given to the patch must be the start of this packet.
    uint32_t* WritePredicateStart(uint32_t* p) override {
        p[0] = Type3Header(OpPredicate, 1);
        p[1] = 0;
        return p + 2;
    }
    void PatchPredicateSize(uint32_t dwords, uint32_t* packet) override { packet[1] = dwords; }
    // Writes one packet and reports its share through copied. A caller that advances by that
    // amount covers 10000 bytes in three packets of 4096, 4096 and 1808 bytes.
    uint32_t* WriteCopyMemory(uint64_t src, uint64_t dst, uint64_t size, bool, uint32_t* p, uint64_t* copied) override {
        *copied = size < 4096 ? size : 4096;
        p[0] = Type3Header(OpCopy, 3);
        p[1] = static_cast<uint32_t>(src);
        p[2] = static_cast<uint32_t>(dst);
        p[3] = static_cast<uint32_t>(*copied);
        copies.push_back({src, dst, *copied});
        // The initialisers go by position through the ten fields of Op, so a field added in the
        // middle of Op shifts the values here, in Image and in ImageCopy.
        ops.push_back({Op::Copy, src, dst, *copied, {}, {}, {}, {}, {}, {}});
        return p + 4;
    }
    // The packet carries the first key byte alone, so a listing tells two keys apart only when
    // their first bytes differ.
    uint32_t* WriteAesKey(const AesKeyRecord&, const uint8_t* key16, uint32_t* p) override {
        p[0] = Type3Header(OpAesKey, 1);
        p[1] = key16[0];
        return p + 2;
    }
    uint32_t* WriteAesCounter(const uint8_t* counter16, uint32_t* p) override {
        p[0] = Type3Header(OpAesCounter, 1);
        p[1] = counter16[0];
        return p + 2;
    }
    // The vector keeps all 64 bits of the offset, the packet just the low 32; check large offsets
    // against aesOffsets.
    uint32_t* WriteAesOffset(uint64_t offset, uint32_t* p) override {
        aesOffsets.push_back(offset);
        p[0] = Type3Header(OpAesOffset, 1);
        p[1] = static_cast<uint32_t>(offset);
        return p + 2;
    }
    uint32_t* WriteCopyTypedBuffer(const TypedCopyInfo& info, uint32_t* p) override {
        typed.push_back(info);
        p[0] = Type3Header(OpTyped, 1);
        p[1] = info.width;
        return p + 2;
    }
    // With stalled set, the packet is still written but zero bytes are reported, so a caller
    // advancing by filled makes no progress. Otherwise 2500 bytes take packets of 1024, 1024 and
    // 452.
    uint32_t* WriteFillMemory(uint64_t dst, uint64_t size, uint32_t data, uint32_t* p, uint64_t* filled) override {
        *filled = stalled ? 0 : size < 1024 ? size : 1024;
        p[0] = Type3Header(OpFill, 3);
        p[1] = static_cast<uint32_t>(dst);
        p[2] = static_cast<uint32_t>(*filled);
        p[3] = data;
        return p + 4;
    }
    // Keeps the event's address and not a copy, so the event must outlive any later look through
    // waitedEvents. The packet does not say which event it was.
    uint32_t* WriteWaitEventSet(const GpuEvent& event, uint32_t* p) override {
        waitedEvents.push_back(&event);
        p[0] = Type3Header(OpWaitEvent, 1);
        p[1] = 0;
        return p + 2;
    }
    // Linear and tiled images take the same path, and the recorded op does not say which writer
    // was called.
    uint32_t* WriteCopyMemoryToLinearImage(const DmaMemorySide& m, const DmaImageInfo& i, const DmaBox& b,
                                           uint32_t* p) override {
        return Image(Op::ToImage, m, i, b, p);
    }
    uint32_t* WriteCopyMemoryToTiledImage(const DmaMemorySide& m, const DmaImageInfo& i, const DmaBox& b,
                                          uint32_t* p) override {
        return Image(Op::ToImage, m, i, b, p);
    }
    // The arguments arrive image first here, while Image takes the memory side first for both
    // directions.
    uint32_t* WriteCopyLinearImageToMemory(const DmaImageInfo& i, const DmaBox& b, const DmaMemorySide& m,
                                           uint32_t* p) override {
        return Image(Op::FromImage, m, i, b, p);
    }
    uint32_t* WriteCopyTiledImageToMemory(const DmaImageInfo& i, const DmaBox& b, const DmaMemorySide& m,
                                          uint32_t* p) override {
        return Image(Op::FromImage, m, i, b, p);
    }
    // Image to image copies, tagged with the writer that took them.
    void CopyTiledToTiled(const DmaImageCopyInfo& info) override { ImageCopy("TT", info); }
    void CopyTiledToLinear(const DmaImageCopyInfo& info) override { ImageCopy("TL", info); }
    void CopyLinearToTiled(const DmaImageCopyInfo& info) override { ImageCopy("LT", info); }
    void CopyLinearToLinear(const DmaImageCopyInfo& info) override { ImageCopy("LL", info); }
    bool UseScratchImageCopy(const DmaImageCopyInfo&) const override { return scratchImageCopies; }
    // A box of zero width is refused the scratch path even with the flag on.
    bool UseScratchMemoryImageCopy(bool, const DmaImageInfo&, const DmaBox& box) const override {
        return scratchMemoryCopies && box.width != 0;
    }
    // Zero means no override. A test sets scratchDwords to a small value to make data outgrow the
    // limit sooner.
    uint32_t GetEmbeddedDataLimit() const override {
        return scratchDwords != 0 ? scratchDwords : DmaCmdBuffer::GetEmbeddedDataLimit();
    }
    // Every filler is a single dword, so a gap of any length, zero included, is filled exactly.
    uint32_t* WriteNops(uint32_t* p, uint32_t dwords) const override {
        for (uint32_t i = 0; i < dwords; ++i) {
            *p++ = 0xFFFF1000u;
        }
        return p;
    }
    // Writes nothing and records nothing, so event commands leave no trace for a test to find.
    void WriteEventCmd(GpuMemory*, uint64_t, uint32_t, uint32_t) override {}
    // Peer copies: the memory references and locations in order, as
    // "ref n", "at v" and "end".
    void AddMemoryReference(GpuMemory* memory, uint32_t count, const uint64_t* values) override {
        // The reference still goes through the base class, whereas the location and end overrides
        // below note the call and do nothing more.
        DmaCmdBuffer::AddMemoryReference(memory, count, values);
        peerSteps.push_back("ref " + std::to_string(count));
    }
    void AddMemoryLocation(uint64_t value) override { peerSteps.push_back("at " + std::to_string(value)); }
    void EndMemoryReferences(const uint64_t*) override { peerSteps.push_back("end"); }
    std::vector<std::string> peerSteps;

    struct Copy {
        uint64_t src;
        uint64_t dst;
        uint64_t size;
    };
    std::vector<Copy> copies;
    // Every copy in recording order, for the host-memory interpreter.
    struct Op {
        // The kind decides which fields hold values: Copy uses src, dst and size; ToImage and
        // FromImage use memory, image and box; ImageToImage uses both images, both boxes and
        // writer. The rest stay empty. Inside Op the name Copy means this enumerator, not the
        // struct above.
        enum Kind { Copy, ToImage, FromImage, ImageToImage } kind;
        uint64_t src;
        uint64_t dst;
        uint64_t size;
        DmaMemorySide memory;
        DmaImageInfo image; // the destination of an image to image copy
        DmaBox box;
        DmaImageInfo srcImage;
        DmaBox srcBox;
        std::string writer;
    };
    std::vector<Op> ops;
    uint32_t scratchDwords = 0;
    // Shared by the four memory and image writers. The op holds the whole request, while the
    // packet shows just the direction, by opcode, and the box width in elements.
    uint32_t* Image(Op::Kind kind, const DmaMemorySide& m, const DmaImageInfo& i, const DmaBox& b, uint32_t* p) {
        ops.push_back({kind, 0, 0, 0, m, i, b, {}, {}, {}});
        p[0] = Type3Header(kind == Op::ToImage ? 0x49 : 0x4A, 1);
        p[1] = b.width;
        return p + 2;
    }
    void ImageCopy(const char* writer, const DmaImageCopyInfo& info) {
        ops.push_back({Op::ImageToImage, 0, 0, 0, {}, info.dst, info.dstBox, info.src, info.srcBox, writer});
        // The image to image overrides are handed no packet pointer, so this reserves room in the
        // stream itself and must commit the two dwords it wrote.
        uint32_t* p = Stream().ReserveCommands();
        p[0] = Type3Header(0x4B, 1);
        p[1] = info.srcBox.width;
        Stream().CommitCommands(p + 2);
    }
    bool scratchImageCopies = false;
    bool scratchMemoryCopies = false;
    std::vector<uint64_t> aesOffsets;
    // The events barrier waits were written for, in order.
    std::vector<const GpuEvent*> waitedEvents;
    std::vector<TypedCopyInfo> typed;
    bool stalled = false;
};

// Runs what a DMA command buffer recorded on host memory: ranges of GPU
// addresses backed by host bytes. Image rows must start and end on dword
// boundaries, as the engine requires.
class HostDma {
public:
    // The host bytes are borrowed and must outlive each Run. Overlapping ranges are not refused;
    // the one mapped first wins.
    void Map(uint64_t gpu, uint8_t* host, uint64_t size) { ranges_.push_back({gpu, host, size}); }
    uint8_t* At(uint64_t gpu, uint64_t size) const {
        for (const Range& r : ranges_) {
            // The whole span must lie in one range. With 0x100 bytes mapped at 0x1000, 16 bytes at
            // 0x10F0 end exactly at the limit and pass, while 17 fail. A span across two adjoining
            // ranges fails as well.
            if (gpu >= r.gpu && gpu + size <= r.gpu + r.size) {
                return r.host + (gpu - r.gpu);
            }
        }
        // This marks the test failed but does not stop it, so callers must check for null before
        // they touch the bytes.
        ADD_FAILURE() << "no memory at 0x" << std::hex << gpu << " for " << std::dec << size << " bytes";
        return nullptr;
    }
    // Order matters: a later op may read what an earlier one wrote, as when data passes through
    // scratch memory.
    void Run(const std::vector<TestDma::Op>& ops) const {
        for (const TestDma::Op& op : ops) {
            if (op.kind == TestDma::Op::Copy) {
                uint8_t* from = At(op.src, op.size);
                uint8_t* to = At(op.dst, op.size);
                if (from != nullptr && to != nullptr) {
                    // Source and destination may overlap in host memory, which memcpy does not
                    // allow.
                    std::memmove(to, from, op.size);
                }
                continue;
            }
            if (op.kind == TestDma::Op::ImageToImage) {
                RunImageCopy(op);
                continue;
            }
            const uint64_t b = op.image.bytesPerElement;
            const uint64_t rowBytes = op.box.width * b;
            // With 2-byte elements, x = 1 starts at byte 2 and is reported, x = 2 starts at byte 4
            // and passes; a width of 3 gives 6 bytes and is reported. The copy goes on after a
            // report.
            EXPECT_EQ(op.box.x * b % 4, 0u) << "row start off a dword";
            EXPECT_EQ(rowBytes % 4, 0u) << "row end off a dword";
            EXPECT_LE(op.box.x + op.box.width, op.image.actualWidth) << "past the image's row";
            for (uint32_t z = 0; z < op.box.depth; ++z) {
                for (uint32_t y = 0; y < op.box.height; ++y) {
                    // The box origin moves the image side only; the memory address already points
                    // at the first row. With 4-byte elements, a row pitch of 256 and a box at x =
                    // 2, y = 1, z = 0, the first row starts 264 bytes into the image.
                    const uint64_t image = op.image.address + (op.box.z + z) * op.image.depthPitch +
                                           (op.box.y + y) * op.image.rowPitch + op.box.x * b;
                    const uint64_t memory = op.memory.address + z * op.memory.depthPitch + y * op.memory.rowPitch;
                    uint8_t* i = At(image, rowBytes);
                    uint8_t* m = At(memory, rowBytes);
                    if (i == nullptr || m == nullptr) {
                        // Leaves Run altogether, so the ops after this one are not replayed.
                        return;
                    }
                    if (op.kind == TestDma::Op::ToImage) {
                        std::memmove(i, m, rowBytes);
                    } else {
                        std::memmove(m, i, rowBytes);
                    }
                }
            }
        }
    }

private:
    // Both sides laid out as rows, as the test images are whatever their
    // tiling says.
    void RunImageCopy(const TestDma::Op& op) const {
        const uint64_t b = op.image.bytesPerElement;
        // One element size and one row length serve both sides, so they have to agree. Height and
        // depth come from the destination box; those of the source box are not compared.
        EXPECT_EQ(b, op.srcImage.bytesPerElement);
        EXPECT_EQ(op.box.width, op.srcBox.width);
        EXPECT_LE(op.srcBox.x + op.srcBox.width, op.srcImage.actualWidth) << "past the source's row";
        EXPECT_LE(op.box.x + op.box.width, op.image.actualWidth) << "past the destination's row";
        const uint64_t rowBytes = op.box.width * b;
        for (uint32_t z = 0; z < op.box.depth; ++z) {
            for (uint32_t y = 0; y < op.box.height; ++y) {
                uint8_t* from = At(op.srcImage.address + (op.srcBox.z + z) * op.srcImage.depthPitch +
                                       (op.srcBox.y + y) * op.srcImage.rowPitch + op.srcBox.x * b,
                                   rowBytes);
                uint8_t* to = At(op.image.address + (op.box.z + z) * op.image.depthPitch +
                                     (op.box.y + y) * op.image.rowPitch + op.box.x * b,
                                 rowBytes);
                if (from == nullptr || to == nullptr) {
                    // Ends this copy alone; Run carries on with the next op.
                    return;
                }
                std::memmove(to, from, rowBytes);
            }
        }
    }

    struct Range {
        uint64_t gpu;
        uint8_t* host;
        uint64_t size;
    };
    std::vector<Range> ranges_;
};

// A system-memory GPU memory of the device, its placement kept in places
// and the memory listed in memories for the fixture to destroy.
inline GpuMemory* MakeTestMemory(Device* device, uint64_t size, std::vector<std::vector<char>>* places,
                                 std::vector<GpuMemory*>* memories) {
    GpuMemoryCreateInfo info{};
    info.size = size;
    info.heapCount = 1;
    info.heaps[0] = GpuHeapSysCache;
    // The object is built inside these bytes, so they must stay until it is destroyed. When places
    // grows, the inner vectors are moved and keep their buffers, so earlier objects stay where
    // they are.
    places->emplace_back(device->GetGpuMemorySize(info, nullptr));
    GpuMemory* m = nullptr;
    EXPECT_EQ(device->CreateGpuMemory(info, places->back().data(), &m), Success);
    memories->push_back(m);
    return m;
}

// The packets of a DMA command buffer's first chunk, as the walker lists them.
inline std::string ListFirstChunk(TestDma* cb) {
    PlatformTest::GpuMemoryMap map;
    const CmdStreamChunk* c = cb->Stream().FirstChunk();
    // The whole chunk is readable to the walker, but the walk covers just its finalDwords. Packets
    // that went into later chunks are not listed, so keep recordings short enough for one.
    map.Add(c->GpuVirtAddr(), c->cpuAddr, c->ChunkSizeDwords());
    PlatformTest::CmdStreamWalker walker(map.Reader());
    EXPECT_TRUE(walker.Walk(c->GpuVirtAddr(), c->finalDwords)) << walker.Error();
    return walker.Listing();
}

} // namespace TestDoubles
