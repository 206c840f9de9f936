// Copies, fills and updates of GPU memory on the universal engine: the
// command processor's DMA engine moves the bytes (one data-transfer packet a
// piece), and data writes carry updates inside the stream. The transfers run
// beside later work, so the next synchronising point waits for them.
#include "core/GpuMemory.h"
#include "newest/UniversalCmdBuffer.h"

namespace Ardo4 {

namespace {

// The transfer packet's byte count holds 26 bits; pieces stay whole dwords.
constexpr uint64_t MaxTransferBytes = 0x3FFFFFC;
// Data dwords of one data-write packet that fit a reservation with its head.
constexpr uint32_t UpdatePieceDwords = ::Platform::CmdStream::ReserveLimit - 4;
constexpr uint32_t MemoryDestination = 0; // transfer side: memory
constexpr uint32_t DataSource = 2; // transfer source: the packet's data word
constexpr uint32_t WriteToMemory = 5; // data-write destination: memory

} // namespace

void UniversalCmdBuffer::WriteTransfers(uint64_t dstAddr, uint32_t srcSel, uint64_t srcAddr, uint32_t data,
                                        uint64_t bytes) {
    MemoryTransferInfo info = {};
    info.dstSel = MemoryDestination;
    info.srcSel = srcSel;
    info.srcData = data;
    info.predicate = predicateEnable_ ? 1u : 0u;
    for (uint64_t done = 0; done < bytes;) {
        const uint64_t piece = bytes - done < MaxTransferBytes ? bytes - done : MaxTransferBytes;
        info.dstAddr = dstAddr + done;
        info.srcAddr = srcSel == DataSource ? 0 : srcAddr + done;
        info.numBytes = static_cast<uint32_t>(piece);
        uint32_t* p = deCmdStream_.ReserveCommands();
        deCmdStream_.CommitCommands(p + PacketBuilder::BuildMemoryTransfer(info, p));
        done += piece;
    }
    gfxStateFlags_ |= DmaPending;
}

void UniversalCmdBuffer::CmdCopyMemory(const ::Platform::GpuMemory& src, const ::Platform::GpuMemory& dst,
                                       uint32_t regionCount, const ::Platform::MemoryCopyRegion* regions) {
    for (uint32_t i = 0; i < regionCount; ++i) {
        const ::Platform::MemoryCopyRegion& r = regions[i];
        WriteTransfers(dst.GpuVirtAddr() + r.dstOffset, MemoryDestination, src.GpuVirtAddr() + r.srcOffset, 0, r.size);
    }
}

void UniversalCmdBuffer::CmdFillMemory(const ::Platform::GpuMemory& dst, uint64_t dstOffset, uint64_t fillSize,
                                       uint32_t data) {
    // The engine fills whole dwords from a dword boundary.
    if ((dstOffset | fillSize) % 4 != 0) {
        SetRecordingError(::Platform::ErrorInvalidAlignment);
        return;
    }
    WriteTransfers(dst.GpuVirtAddr() + dstOffset, DataSource, 0, data, fillSize);
}

void UniversalCmdBuffer::CmdUpdateMemory(const ::Platform::GpuMemory& dst, uint64_t dstOffset, uint64_t dataSize,
                                         const uint32_t* data) {
    if ((dstOffset | dataSize) % 4 != 0) {
        SetRecordingError(::Platform::ErrorInvalidAlignment);
        return;
    }
    const uint64_t dwords = dataSize / 4;
    for (uint64_t done = 0; done < dwords;) {
        const auto piece = static_cast<uint32_t>(dwords - done < UpdatePieceDwords ? dwords - done : UpdatePieceDwords);
        uint32_t* p = deCmdStream_.ReserveCommands();
        p += PacketBuilder::BuildMemoryWrite(dst.GpuVirtAddr() + dstOffset + done * 4, piece, 1, 0, data + done,
                                             predicateEnable_ ? 1u : 0u, p);
        deCmdStream_.CommitCommands(p);
        done += piece;
    }
}

} // namespace Ardo4
